#pragma once
// The FFT page's area of a workspace: the page fftw with its two options windows, and the
// handlers that read the page into a request, run it (runFft) and draw the result. It connects
// the page's controls itself, through guardedConnect, and asks the rest of the workspace only
// through fftNeeds.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QObject>
#include <QPointer>
#include <QString>

#include "analysis/fft_run.h"
#include "common/widgets/guarded_connect.h"

class QApplication;
class QWidget;

namespace kv {

class Axes;
class PlotCanvas;
struct LineProps;
class PyUnit;
class fftWindow;
class optsWindow;
struct dataBoxes;

// The workspace's figure settings a run follows.
struct fftFigureSettings {
  bool legends = false;       // the workspace's legend box: draggable legends in its font size
  double fontSize = 0;        // the workspace's font size
  int legendColumns = 1;
  bool refine = false;        // labels from the source figure, fonts and a tight layout
  bool scientific = false;    // with refine: either slice figure's scientific y
};

// What the FFT page asks of the rest of its workspace: each a typed query or call of the area
// that answers it, filled in by the workspace when it builds the page.
struct fftNeeds {
  QApplication* app = nullptr;
  // Plotting: the slice figure the page reads (right: the right one, else the left) and the look
  // of its data lines; null while that figure is not built.
  std::function<Axes*(bool right)> sliceAxes;
  std::function<LineProps(bool right)> sliceLineLooks;
  std::function<fftFigureSettings()> figureSettings;
  // The label, title and legend texts of an options window on one axes.
  std::function<void(Axes*, optsWindow*)> addLabel;
  std::function<void(QWidget* anchor, QWidget* window)> optsShow;
  // Export: the figure copy.
  std::function<void(PlotCanvas*)> copyfig;
  // The Fit page: its data boxes kept in step with the page's, the parameter values of its
  // sliders (throws when it has fewer sliders than parameters), its formula text, its run (first
  // mode checked), the parameters of the last fit, the name of the run its mode makes when that is
  // not a fit, the LaTeX of its formula and the font pass of a canvas.
  std::function<void(dataBoxes* page)> xdataboxchanged, ydataboxchanged;
  std::function<std::vector<double>()> fitSliderValues;
  std::function<QString()> fitFormula;
  std::function<void()> fitSubmitButtonPushed;
  std::function<std::vector<double>()> lastFit;
  std::function<std::optional<QString>()> fitRunNotAFit;
  std::function<QString()> fitLatex;
  std::function<void(PlotCanvas*, double fontSize)> resizeAxis;
  // Import: the user function file the formula's pyF names, run anew.
  std::function<std::shared_ptr<PyUnit>()> execPyFuns;
};

class fftArea : public QObject {
 public:
  explicit fftArea(fftNeeds needs, const connectionRegistry& wiring);
  ~fftArea() override;

  // Connects the page's controls to the handlers (the workspace's wiring of the page).
  void connectPage();

  // Handlers. A failure is an exception: the connection logs it and shows the red note
  // "FFT failed: <reason>"; a run that another action starts (the data chooser) logs it only.
  // The run over the chosen slice figure's data lines: a failure leaves the figures and the file
  // as they were.
  void fftSubmitButtonPushed();
  // The equation figure follows dcFunRemcb, showing the Fit page's LaTeX.
  void showHideFunFFT();
  // (frequencies, magnitudes) of y over x on the page's frequency grid; writes zeroPadShow.
  std::pair<Eigen::ArrayXd, Eigen::ArrayXd> takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x);

  // The sub-windows that close with the project window.
  std::vector<QWidget*> subWindows() const;

  fftWindow* fftw = nullptr;
  std::unique_ptr<optsWindow> optsFFTMainW, optsFFTW;
  // The x and y values the last run gathered.
  Eigen::ArrayXd xdata, ydata;
  // The last run's series and spectra: each run writes over them (a spin box starts a run at
  // every step, and fresh memory is slow to touch).
  FftResult fftResult;

  fftNeeds needs;
  connectionRegistry wiring;

 private:
  // The request of the page's widgets over the source figure's joined lines (gathered into
  // xdata and ydata); the range's ends when a range is cut.
  FftRequest readRequest(bool right, std::pair<double, double>& range);
  void gatherLines(Axes* src);
  void readBackground(FftRequest& rq);
  void drawResult(bool right, const std::pair<double, double>& range, const FftRequest& rq, Axes* src);
  void finishFigures(Axes* src, const fftFigureSettings& fig);
  // The page, unless the tab widget that last held it deleted it.
  QPointer<fftWindow> page_;
};

}  // namespace kv
