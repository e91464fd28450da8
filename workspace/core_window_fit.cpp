// The Fit page's area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "analysis/fit_run.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makeFitArea() {
  fitNeeds needs;
  needs.app = app;
  needs.mainDialog = this;
  needs.popt = &popt;
  needs.lat = &lat;
  needs.x_fit_global = &x_fit_global;
  needs.y_fit_global = &y_fit_global;
  needs.y_fitData_global = &y_fitData_global;
  needs.sliceAxes = [this](bool right) { return right ? figures().axspec : figures().axdyn; };
  needs.sliceLooks = [this](bool right) {
    return right ? std::pair(markery->currentText(), markerlsy->currentText())
                 : std::pair(markerx->currentText(), markerlsx->currentText());
  };
  needs.legendOn = [this] { return legcb->isChecked(); };
  needs.legendColumns = [this] { return legCols->value(); };
  needs.refineOn = [this] { return refinecb->isChecked(); };
  needs.figureFontSize = [this] { return fontsizeval->value(); };
  needs.execPyFuns = [this] { return execPyFuns(); };
  needs.funOptBtnClicked = [this] { funOptBtnClicked(); };
  needs.funimp_main = [this] { funimp_main(); };
  needs.copyfig = [this](PlotCanvas* canvas) { copyfig(canvas); };
  fit_ = std::make_unique<fitArea>(std::move(needs), wiring);
  fitw = fit_->fitw;
}

fitArea& coreWindow::fit() const { return *fit_; }

std::optional<QString> coreWindow::py2tex(const QString& formula) { return fitArea::py2tex(formula); }
void coreWindow::xdataboxchanged(QWidget* refWindow) { fitArea::xdataboxchanged(refWindow); }
void coreWindow::ydataboxchanged(QWidget* refWindow) { fitArea::ydataboxchanged(refWindow); }
void coreWindow::addremparam(bool) { wiring.run("addremparam", [this] { fit_->addremparam(); }); }
void coreWindow::resizeAxis(PlotCanvas* canvas, double fontValue) { fitArea::resizeAxis(canvas, fontValue); }
void coreWindow::fitSubmitButtonPushed(bool) { fit_->fitSubmitButtonPushed(); }

// What the FFT page's formula background asks of the Fit page.
std::vector<double> coreWindow::fitSliderValues() const {
  const long long n = parameterCountOf(fitw->parsValue->text());
  std::vector<double> out;
  if (n <= 0) return out;
  if (n > fitw->psliders.size())
    throw Error("The parameter count " + std::to_string(n) + " exceeds the " + std::to_string(fitw->psliders.size()) +
                " parameter sliders");
  for (long long i = 0; i < n; ++i) {
    const std::optional<double> v = pyFloat(fitw->psliders[static_cast<qsizetype>(i)]->slval->text());
    if (!v) throw Error("The value of parameter slider " + std::to_string(i) + " is not a number");
    out.push_back(*v);
  }
  return out;
}

QString coreWindow::fitFormulaField() const { return fitw->fValue->text(); }

std::optional<QString> coreWindow::fitRunNotAFit() const {
  // In the order the Fit page's run tests its boxes.
  if (fitw->nonecb->isChecked()) return QStringLiteral("a plot of the data");
  if (fitw->simulatecb->isChecked()) return QStringLiteral("a simulation");
  if (fitw->trycb->isChecked()) return QStringLiteral("a try");
  if (fitw->fitcb->isChecked()) return std::nullopt;
  return QStringLiteral("nothing");
}

}  // namespace kv
