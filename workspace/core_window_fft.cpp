// The FFT page's area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "analysis/fit_run.h"
#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/area_links.h"
#include "workspace/core_window.h"

namespace kv {

// Collects what the FFT area may use from the rest of the workspace into an fftNeeds, then hands
// it and the wiring to a new fftArea. The lambdas capture this and read widgets and the Fit area
// only when called, so fit_ and fitw must exist by the time the FFT area calls them.
void coreWindow::makeFftArea() {
  fftNeeds needs;
  needs.app = app;
  // true picks the right figure's axes (axspec), false the left figure's (axdyn).
  needs.sliceAxes = [this](bool right) { return right ? figures().axspec : figures().axdyn; };
  needs.sliceLineLooks = [this](bool right) {
    return dataLineProps((right ? markery : markerx)->currentText(), (right ? markerlsy : markerlsx)->currentText());
  };
  needs.figureSettings = [this] {
    fftFigureSettings s;
    s.legends = legcb->isChecked();
    // The field's text is parsed as a number, and the spin box's value is used when that fails.
    // The result is truncated toward zero, so "11.7" gives 11.
    s.fontSize = std::trunc(pyFloat(fontsizeval->text()).value_or(fontsizeval->value()));
    s.legendColumns = legCols->value();
    s.refine = refinecb->isChecked();
    s.scientific = kv::sliceScientific(*this);
    return s;
  };
  needs.addLabel = [this](Axes* ax, optsWindow* opts) { addLabel(ax, opts); };
  needs.optsShow = [this](QWidget* anchor, QWidget* window) { optsShow(anchor, window); };
  needs.copyfig = [this](PlotCanvas* canvas) { copyfig(canvas); };
  needs.xdataboxchanged = kv::xdataboxchanged;
  needs.ydataboxchanged = kv::ydataboxchanged;
  // These read the Fit area's current sliders, formula text, last fit result and LaTeX at each
  // call, not a copy taken now.
  needs.fitSliderValues = [this] { return fit_->sliderValues(); };
  needs.fitFormula = [this] { return fitw->fValue->text(); };
  needs.fitSubmitButtonPushed = [this] { kv::fitSubmitButtonPushed(*this); };
  needs.lastFit = [this] { return fit_->popt; };
  needs.fitRunNotAFit = [this] { return fit_->runNotAFit(); };
  needs.fitLatex = [this] { return fit_->lat; };
  needs.resizeAxis = kv::resizeAxis;
  needs.execPyFuns = [this] { return kv::execPyFuns(*this); };
  fft_ = std::make_unique<fftArea>(std::move(needs), wiring);
}

// Dereferences without a check, so it is only valid after makeFftArea. fftPageWindow and
// fftSubWindows below are the same, while fftPage returns nullptr before the area exists.
fftArea& coreWindow::fft() const { return *fft_; }
QWidget* coreWindow::fftPage() const { return fft_ ? fft_->fftw : nullptr; }
fftWindow* coreWindow::fftPageWindow() const { return fft_->fftw; }
std::vector<QWidget*> coreWindow::fftSubWindows() const { return fft_->subWindows(); }

// Runs the area's submit inside wiring under a handler named after it, with the FFT page attached
// and a message template holding a %1 placeholder.
void fftSubmitButtonPushed(coreWindow& ws) {
  handlerName handler("fftSubmitButtonPushed", "FFT failed: %1");
  handler.page = ws.fftPage();
  ws.wiring.run(handler, [&ws] { ws.fft().fftSubmitButtonPushed(); });
}

}  // namespace kv
