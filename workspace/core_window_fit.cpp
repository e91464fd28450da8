// The Fit page's area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "analysis/fit_run.h"
#include "analysis/widgets/fit_area.h"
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
  needs.sliceAxes = [this](bool right) { return right ? axspec : axdyn; };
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
void coreWindow::faddBtn(bool) { wiring.run("faddBtn", [this] { fit_->faddBtn(); }); }
void coreWindow::fremBtn(bool) { wiring.run("fremBtn", [this] { fit_->fremBtn(); }); }
void coreWindow::funEdited() { wiring.run("funEdited", [this] { fit_->funEdited(); }); }
void coreWindow::addremparam(bool) { wiring.run("addremparam", [this] { fit_->addremparam(); }); }
void coreWindow::quickparamaddBtn(bool) { wiring.run("quickparamaddBtn", [this] { fit_->quickparamaddBtn(); }); }
void coreWindow::paramchanged(const QString& text, int index) {
  wiring.run("paramchanged", [&] { fit_->paramchanged(text, index); });
}
QString coreWindow::fitFormulaText() const { return fit_->fitFormulaText(); }
void coreWindow::renderFitFormula(const QString& prepared) { fit_->renderFitFormula(prepared); }
void coreWindow::resizeAxis(PlotCanvas* canvas, double fontValue) { fitArea::resizeAxis(canvas, fontValue); }
FitFormula coreWindow::fitEvaluator(const QString& text) { return fit_->fitEvaluator(text); }
void coreWindow::fitSubmitButtonPushed(bool) { fit_->fitSubmitButtonPushed(); }
void coreWindow::residShowFun(bool) { wiring.run("residShowFun", [this] { fit_->residShowFun(); }); }
void coreWindow::modelsUpdate(bool) { wiring.run("modelsUpdate", [this] { fit_->modelsUpdate(); }); }
void coreWindow::modelsClear(bool) { wiring.run("modelsClear", [this] { fit_->modelsClear(); }); }
void coreWindow::modelsCompare(bool) { wiring.run("modelsCompare", [this] { fit_->modelsCompare(); }); }
void coreWindow::comparisonInfoAdd(bool) { wiring.run("comparisonInfoAdd", [this] { fit_->comparisonInfoAdd(); }); }
void coreWindow::comparisonInfoRem(bool) { wiring.run("comparisonInfoRem", [this] { fit_->comparisonInfoRem(); }); }

}  // namespace kv
