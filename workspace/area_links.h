#pragma once
// What one area's needs ask of another area, under the names the answering area carries. Each is
// defined in the workspace file of the area that answers (workspace/core_window_<area>.cpp), so
// the file filling an area's needs includes no other area's header. Only workspace files use it.
#include <memory>

class QObject;
class QWidget;

namespace kv {

class coreWindow;
class PlotCanvas;
class PyUnit;
struct dataBoxes;

// The Decorate page asks the import area (core_window_import.cpp).
void impOptBtnClicked(coreWindow& ws, QWidget* buttonClicked);
void prefimp_Dec(coreWindow& ws);
void multSourceBtn(coreWindow& ws, QObject* combo, QObject* chooser);
// The import area and the FFT page ask the Fit page (core_window_fit.cpp).
void fitSubmitButtonPushed(coreWindow& ws);
void xdataboxchanged(dataBoxes* refWindow);
void ydataboxchanged(dataBoxes* refWindow);
void resizeAxis(PlotCanvas* canvas, double fontValue);
// The import area asks the FFT page; a failure is the red note "FFT failed: <reason>" (core_window_fft.cpp).
void fftSubmitButtonPushed(coreWindow& ws);
// The FFT page asks whether either slice figure's sciCb is on (core_window_plot.cpp).
bool sliceScientific(const coreWindow& ws);
// The Fit and FFT pages ask the formulas area (core_window_formulas.cpp).
void funOptBtnClicked(coreWindow& ws);
void funimp_main(coreWindow& ws);
std::shared_ptr<PyUnit> execPyFuns(coreWindow& ws);

}  // namespace kv
