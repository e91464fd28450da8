// The FFT page's area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fft_window.h"
#include "common/number_text.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makeFftArea() {
  fftNeeds needs;
  needs.app = app;
  needs.sliceAxes = [this](bool right) { return right ? figures().axspec : figures().axdyn; };
  needs.sliceLineLooks = [this](bool right) {
    return dataLineProps((right ? markery : markerx)->currentText(), (right ? markerlsy : markerlsx)->currentText());
  };
  needs.figureSettings = [this] {
    fftFigureSettings s;
    s.legends = legcb->isChecked();
    s.fontSize = std::trunc(pyFloat(fontsizeval->text()).value_or(fontsizeval->value()));
    s.legendColumns = legCols->value();
    s.refine = refinecb->isChecked();
    s.scientific = sliceScientific();
    return s;
  };
  needs.addLabel = [this](Axes* ax, optsWindow* opts) { addLabel(ax, opts); };
  needs.optsShow = [this](QWidget* anchor, QWidget* window) { optsShow(anchor, window); };
  needs.copyfig = [this](PlotCanvas* canvas) { copyfig(canvas); };
  needs.xdataboxchanged = [this](QWidget* page) { xdataboxchanged(page); };
  needs.ydataboxchanged = [this](QWidget* page) { ydataboxchanged(page); };
  needs.fitSliderValues = [this] { return fitSliderValues(); };
  needs.fitFormula = [this] { return fitFormulaField(); };
  needs.fitSubmitButtonPushed = [this] { fitSubmitButtonPushed(); };
  needs.lastFit = [this] { return popt; };
  needs.fitRunNotAFit = [this] { return fitRunNotAFit(); };
  needs.fitLatex = [this] { return lat; };
  needs.resizeAxis = [this](PlotCanvas* canvas, double size) { resizeAxis(canvas, size); };
  needs.execPyFuns = [this] { return execPyFuns(); };
  fft_ = std::make_unique<fftArea>(std::move(needs), wiring);
}

fftArea& coreWindow::fft() const { return *fft_; }
QWidget* coreWindow::fftPage() const { return fft_ ? fft_->fftw : nullptr; }
fftWindow* coreWindow::fftPageWindow() const { return fft_->fftw; }
std::vector<QWidget*> coreWindow::fftSubWindows() const { return fft_->subWindows(); }

void coreWindow::fftSubmitButtonPushed() {
  wiring.run({"fftSubmitButtonPushed", "FFT failed: %1"}, [this] { fft_->fftSubmitButtonPushed(); });
}

}  // namespace kv
