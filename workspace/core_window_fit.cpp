// The Fit page's area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/area_links.h"
#include "workspace/core_window.h"

namespace kv {

// Builds the Fit area's needs. referenceWidth is copied once from uisize_main now, while the other
// entries read the workspace's widgets each time they are called.
void coreWindow::makeFitArea() {
  fitNeeds needs;
  needs.app = app;
  needs.referenceWidth = uisize_main.width();
  needs.sliceAxes = [this](bool right) { return right ? figures().axspec : figures().axdyn; };
  // Returns the marker and line-style texts of the right figure (markery, markerlsy) when right is
  // true, and of the left one otherwise.
  needs.sliceLooks = [this](bool right) {
    return right ? std::pair(markery->currentText(), markerlsy->currentText())
                 : std::pair(markerx->currentText(), markerlsx->currentText());
  };
  needs.legendOn = [this] { return legcb->isChecked(); };
  needs.legendColumns = [this] { return legCols->value(); };
  needs.refineOn = [this] { return refinecb->isChecked(); };
  // Takes the spin box value directly, unlike the FFT area's figureSettings, which parses the
  // field's text first.
  needs.figureFontSize = [this] { return fontsizeval->value(); };
  needs.execPyFuns = [this] { return kv::execPyFuns(*this); };
  needs.funOptBtnClicked = [this] { kv::funOptBtnClicked(*this); };
  needs.funimp_main = [this] { kv::funimp_main(*this); };
  needs.copyfig = [this](PlotCanvas* canvas) { copyfig(canvas); };
  fit_ = std::make_unique<fitArea>(std::move(needs), wiring);
  // Caches the area's page window in fitw, which the FFT, formulas and import callbacks
  // dereference when called.
  fitw = fit_->fitw;
}

fitArea& coreWindow::fit() const { return *fit_; }

std::optional<QString> coreWindow::py2tex(const QString& formula) { return fitArea::py2tex(formula); }
void xdataboxchanged(dataBoxes* refWindow) { fitArea::xdataboxchanged(refWindow); }
void ydataboxchanged(dataBoxes* refWindow) { fitArea::ydataboxchanged(refWindow); }
// The bool argument is ignored. The call runs inside wiring under the name "addremparam".
void coreWindow::addremparam(bool) { wiring.run("addremparam", [this] { fit_->addremparam(); }); }
void resizeAxis(PlotCanvas* canvas, double fontValue) { fitArea::resizeAxis(canvas, fontValue); }
// Calls the area directly, without the wiring and handler that fftSubmitButtonPushed goes through.
void fitSubmitButtonPushed(coreWindow& ws) { ws.fit().fitSubmitButtonPushed(); }

}  // namespace kv
