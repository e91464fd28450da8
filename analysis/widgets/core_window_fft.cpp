// The FFT page's run and its equation figure.
#include <cmath>
#include <iostream>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QSpinBox>

#include "analysis/fft_run.h"
#include "analysis/fit_run.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/opts_window.h"
#include "state/column_csv.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Parses the field's text with pyFloat. Text it does not accept throws an Error that names the
// field through `what` and quotes the text, and the run's catch shows that message in the status
// bar.
double numberIn(const QLineEdit* field, const char* what) {
  const std::optional<double> v = pyFloat(field->text());
  if (!v) throw Error(std::string(what) + " \"" + field->text().toStdString() + "\" is not a number");
  return *v;
}

// The frequency-step box may be an integer or a floating spin box. qobject_cast finds which one it
// is and returns its value as a double; any other kind of box throws.
double spinValue(const QAbstractSpinBox* box) {
  if (const auto* s = qobject_cast<const QSpinBox*>(box)) return s->value();
  if (const auto* s = qobject_cast<const QDoubleSpinBox*>(box)) return s->value();
  throw Error("The frequency step is not a number box");
}

// The value fields of the first n parameter sliders of the Fit page.
std::vector<double> sliderValues(const fitWindow* page, long long n) {
  // A count of zero or less gives an empty list. A count above the number of sliders throws before
  // any slider is read. Each slider's value text must parse, or the error names its index; e.g. n
  // = 2 with texts "1.5" and "2e3" gives {1.5, 2000}.
  std::vector<double> out;
  if (n <= 0) return out;
  if (n > page->psliders.size())
    throw Error("The parameter count " + std::to_string(n) + " exceeds the " + std::to_string(page->psliders.size()) +
                " parameter sliders");
  for (long long i = 0; i < n; ++i) {
    const std::optional<double> v = pyFloat(page->psliders[static_cast<qsizetype>(i)]->slval->text());
    if (!v) throw Error("The value of parameter slider " + std::to_string(i) + " is not a number");
    out.push_back(*v);
  }
  return out;
}

// Takes the data line's looks by value and overrides only colour, marker size, hollow fill, edge
// width and label. The Signal, Residual and FFT curves therefore keep the user's marker and line
// style and differ only in colour.
LineProps curveProps(LineProps p, const QColor& color, const QString& label) {
  p.color = color;
  p.markerSize = 5;
  p.fillStyle = QStringLiteral("none");
  p.markerEdgeWidth = 1.5;
  p.label = label;
  return p;
}

// Starts from default LineProps with a solid "-" format rather than the data line's looks, for the
// two background curves.
LineProps solidProps(const QColor& color, const QString& label) {
  LineProps p;
  p.format = QStringLiteral("-");
  return curveProps(p, color, label);
}

// Wraps the arrays' storage in spans for Axes::plot; no copy is made at this point.
void plotArray(Axes* ax, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const LineProps& p) {
  ax->plot(std::span<const double>(x.data(), static_cast<size_t>(x.size())),
           std::span<const double>(y.data(), static_cast<size_t>(y.size())), p);
}

// The Fit page's run mode, in the order its run tests the boxes.
const char* fitModeName(const fitWindow* page) {
  // Returns a description only when the Fit page is set to something other than a fit; nullptr
  // means the fit box is the one in effect. The tests run in the same order as the Fit page's run,
  // so a checked nonecb wins over every other box.
  if (page->nonecb->isChecked()) return "a plot of the data";
  if (page->simulatecb->isChecked()) return "a simulation";
  if (page->trycb->isChecked()) return "a try";
  if (page->fitcb->isChecked()) return nullptr;
  return "nothing";
}

}  // namespace

std::pair<Eigen::ArrayXd, Eigen::ArrayXd> coreWindow::takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) {
  // The step box's value is passed as the third argument, and the padded length the library
  // reports is shown in the page; frequencies and magnitudes are returned as a pair.
  const FftSpectrum s = kv::takeFFT(y, x, spinValue(fftw->zeroPadValue));
  fftw->zeroPadShow->setText(QString::fromStdString(std::to_string(s.padded)));
  return {s.freq, s.mag};
}

void coreWindow::fftSubmitButtonPushed() {
  // Every bad input below throws. The single catch logs the exception and turns it into a red
  // status-bar note prefixed "FFT failed: ".
  try {
    fftWindow* page = fftw;
    FftRequest rq;
    // Gather the source figure's data lines, end to end.
    const bool right = page->ydatabox->currentText() == QLatin1String("yright");
    Axes* src = right ? axspec : axdyn;
    if (!src) throw Error("The slice figure is not built");
    // The first pass only counts the points of Data-role lines, so xdata and ydata are sized once.
    // The second pass copies each line in order, so several lines are joined end to end, e.g.
    // lines of 100 and 50 points give 150 points, with the second line starting at index 100.
    size_t points = 0;
    bool anyLine = false;
    for (Line* l : src->lines())
      if (l->role() == LineRole::Data) {
        anyLine = true;
        points += l->xdata().size();
      }
    if (!anyLine) throw Error("The chosen figure shows no data line");
    page->xdata.resize(Eigen::Index(points));
    page->ydata.resize(Eigen::Index(points));
    Eigen::Index at = 0;
    for (Line* l : src->lines())
      if (l->role() == LineRole::Data) {
        std::copy(l->xdata().begin(), l->xdata().end(), page->xdata.data() + at);
        std::copy(l->ydata().begin(), l->ydata().end(), page->ydata.data() + at);
        at += Eigen::Index(l->xdata().size());
      }
    const Eigen::ArrayXd& x = page->xdata;
    // rq.x and rq.data are spans over the page's own arrays, so those arrays must keep their size
    // until runFft has used them.
    rq.x = {x.data(), size_t(x.size())};
    rq.data = {page->ydata.data(), size_t(page->ydata.size())};

    // a and b stay 0 without a range. They are reused below for the range markers, which are drawn
    // only under the same checkbox.
    double a = 0, b = 0;
    if (page->tRangecb->isChecked()) {
      a = numberIn(page->tRange1, "The lower x of the range");
      b = numberIn(page->tRange2, "The upper x of the range");
      rq.timeRange = std::pair(a, b);
    }
    rq.freqStep = spinValue(page->zeroPadValue);
    rq.correlate = page->corrcb->isChecked();
    // Smoothing is tested first, so it wins when both background boxes are checked. With neither
    // box checked, rq.background keeps its default.
    if (page->dcSmoothRemcb->isChecked()) {
      rq.background = FftBackground::Smoothing;
      rq.windowName = page->windowMode->currentText().toLower();
      rq.windowLength = page->smWindow->value();
    } else if (page->dcFunRemcb->isChecked()) {
      rq.background = FftBackground::Formula;
      // The Fit page's slider values are the default parameters; in fit-function mode they are
      // replaced by popt below.
      rq.parameters = sliderValues(fitw, parameterCountOf(fitw->parsValue->text()));
      if (page->fitFun->isChecked()) {
        // Runs the Fit page's own run first. When that page is not in fit mode, popt keeps the
        // values of an earlier fit, and the note logged below says so.
        fitSubmitButtonPushed();
        if (popt.empty()) throw Error("No fit has been made in this workspace");
        rq.parameters = popt;
        if (const char* mode = fitModeName(fitw))
          genLogforException(QStringLiteral("Note"),
                             QStringLiteral("The Fit page ran %1, not a fit: the FFT background uses the "
                                            "parameters of the last fit")
                                 .arg(QLatin1String(mode)));
      }
      // The formula is built from the Fit page's formula field, together with a callback that runs
      // execPyFuns.
      rq.formula = std::make_shared<const FitFormula>(fitw->fValue->text(), [this] { return execPyFuns(); });
    }

    // The result is written into page->fftResult, so it stays on the page after this call.
    runFft(rq, page->fftResult);
    const FftResult& r = page->fftResult;
    page->zeroPadShow->setText(QString::fromStdString(std::to_string(r.padded)));

    Axes* axMain = page->axMain;
    Axes* axFFT = page->axFFT;
    // Clearing resets the tick format too; the page keeps its own.
    for (Axes* ax : {axMain, axFFT}) {
      ax->clear();
      ax->setScientific(AxisWhich::Y, true, -2, 2);
    }
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5);
    // Marker and line-style boxes are taken from the same side as the source figure, so the signal
    // keeps the look it has there.
    const LineProps looks = dataLineProps((right ? markery : markerx)->currentText(),
                                          (right ? markerlsy : markerlsx)->currentText());
    if (page->showDatacb->isChecked()) plotArray(axMain, x, r.data, curveProps(looks, grey, QStringLiteral("Signal")));
    if (page->showDCcb->isChecked()) plotArray(axMain, x, r.background, solidProps(Qt::red, QStringLiteral("Background")));
    if (page->showRescb->isChecked())
      plotArray(axMain, x, r.residual, curveProps(looks, Qt::blue, QStringLiteral("Residual")));
    if (page->showDataFFTcb->isChecked())
      plotArray(axFFT, r.freq, r.dataFFT, curveProps(looks, grey, QStringLiteral("Signal FFT")));
    if (page->showDCFFTcb->isChecked())
      plotArray(axFFT, r.freq, r.backgroundFFT, solidProps(Qt::red, QStringLiteral("Background FFT")));
    if (page->showResFFTcb->isChecked())
      plotArray(axFFT, r.freq, r.residualFFT, curveProps(looks, Qt::blue, QStringLiteral("Residual FFT")));

    // Both this legend and the one under legcb may run; the later call sets the workspace font
    // size and makes the legend draggable.
    if (page->showLegends->isChecked()) {
      LegendProps lp;
      lp.frameOn = false;
      lp.columns = legCols->value();
      axFFT->legend(lp);
      axMain->legend(lp);
    }
    if (page->tRangecb->isChecked()) {
      LineProps edge;
      edge.lineStyle = QStringLiteral(":");
      edge.color = Qt::red;
      edge.alpha = 0.35;
      edge.role = LineRole::Other;
      axMain->axvline(a, edge);
      axMain->axvline(b, edge);
    }

    // The file name depends on whether this is a correlation. The row count is the longer of the
    // time and frequency arrays, because the two differ in length.
    writeColumnPairViews(makeFolderinDocuments(QStringLiteral("Data")) + QLatin1Char('/') + fftFileName(rq.correlate),
                         fftColumns(x, r), std::max(x.size(), r.freq.size()));

    if (legcb->isChecked()) {
      LegendProps lp;
      // Font size: the field text parsed with pyFloat, falling back to the spin box value when it
      // does not parse, then truncated toward zero, e.g. "11.7" gives 11.
      lp.fontSize = std::trunc(pyFloat(fontsizeval->text()).value_or(fontsizeval->value()));
      lp.frameOn = false;
      lp.columns = legCols->value();
      lp.draggable = true;
      axMain->legend(lp);
      axFFT->legend(lp);
    }
    // Option windows that exist add their labels to the matching axes.
    if (optsFFTW) addLabel(axFFT, optsFFTW.get());
    if (optsFFTMainW) addLabel(axMain, optsFFTMainW.get());

    if (refinecb->isChecked()) {
      axMain->setXLabel(src->xlabel());
      axMain->setYLabel(src->ylabel());
      axFFT->setXLabel(page->freqLabel->text());
      axFFT->setYLabel(QStringLiteral("Intensity (a.u.)"));
      // The scientific y format is switched on when either slice figure's option window has its
      // box checked. This replaces the fixed setting applied when the axes were cleared.
      const bool sci = (optsDynW && optsDynW->sciCb && optsDynW->sciCb->isChecked()) ||
                       (optsSpecW && optsSpecW->sciCb && optsSpecW->sciCb->isChecked());
      for (Axes* ax : {axMain, axFFT}) ax->setScientific(AxisWhich::Y, sci, -2, 2);
      const double fs = std::trunc(pyFloat(fontsizeval->text()).value_or(fontsizeval->value()));
      resizeAxis(page->mainfigcanvas, fs);
      resizeAxis(page->fitfigcanvas, fs);
    }
    // Both canvases are drawn once, after all curves, legends and labels are in place.
    page->mMain->draw();
    page->mFFT->draw();
  } catch (...) {
    genLogforException();
    showPopInfo(false, statusBar(), QStringLiteral("FFT failed: ") + failureMessage(std::current_exception()),
                nullptr, 0.5, QStringLiteral("red"));
  }
}

// With the formula background off, the frame is only hidden. Otherwise the equation axes are
// rebuilt with the LaTeX text `lat`, centred at (0.5, 0.4) in axes coordinates.
void coreWindow::showHideFunFFT() {
  fftWindow* page = fftw;
  if (!page->dcFunRemcb->isChecked()) {
    page->frameFun->hide();
    return;
  }
  page->frameFun->setVisible(true);
  Axes* ax = page->axFun;
  ax->clear();
  ax->setAxisOn(false);
  ax->setFrameOn(false);
  TextProps tp;
  tp.coords = Coords::Axes;
  tp.fontSize = 12;
  tp.hAlign = Qt::AlignHCenter;
  tp.vAlign = Qt::AlignVCenter;
  // lat is whatever renderFitFormula last stored: LaTeX, or the prepared formula itself when
  // py2tex refused it.
  Text* eq = ax->text(0.5, 0.4, QStringLiteral("$") + lat + QStringLiteral("$"), tp);
  // A formula the typesetter refuses is not shown as raw text; the console gets the reason.
  const QString problem = eq->layoutError();
  if (!problem.isEmpty()) {
    std::cerr << "The formula cannot be drawn as math text: " << problem.toStdString() << std::endl;
    // Removing the text leaves the equation axes blank.
    ax->removeText(eq);
  }
  page->mFun->draw();
}

}  // namespace kv
