/*
 * Owns the FFT page and its two options windows, and runs the page's FFT. connectPage wires the
 * page's controls to the handlers through the registry. A run flows from fftSubmitButtonPushed to
 * readRequest, which gathers the source lines into xdata and ydata and reads the range, step and
 * background. It then calls runFft, which writes over fftResult, and drawResult, which plots,
 * writes the table and finishes the figures. The request's x and data spans view xdata and ydata,
 * so those arrays must not change until the run has ended.
 */
#include "analysis/widgets/fft_area.h"

#include <cmath>
#include <future>
#include <string>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include "analysis/fft_run.h"
#include "analysis/fit_run.h"
#include "analysis/widgets/equation_figure.h"
#include "analysis/widgets/fft_window.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "import/py_funs.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/opts_window.h"
#include "state/column_csv.h"

namespace kv {

namespace {

// Parses the field's text with pyFloat. Text that does not parse throws, quoting both the field's
// role and its text.
double numberIn(const QLineEdit* field, const char* what) {
  const std::optional<double> v = pyFloat(field->text());
  if (!v) throw Error(std::string(what) + " \"" + field->text().toStdString() + "\" is not a number");
  return *v;
}

// The form may make zeroPadValue either an integer or a real spin box. Any other kind of box
// throws.
double spinValue(const QAbstractSpinBox* box) {
  if (const auto* s = qobject_cast<const QSpinBox*>(box)) return s->value();
  if (const auto* s = qobject_cast<const QDoubleSpinBox*>(box)) return s->value();
  throw Error("The frequency step is not a number box");
}

// Starts from the slice's line looks, then sets the colour, hollow markers of size 5 and the
// legend label.
LineProps curveProps(LineProps p, const QColor& color, const QString& label) {
  p.color = color;
  p.markerSize = 5;
  p.fillStyle = QStringLiteral("none");
  p.markerEdgeWidth = 1.5;
  p.label = label;
  return p;
}

// Starts from default props with a solid line format, so none of the slice's markers or style
// carry over.
LineProps solidProps(const QColor& color, const QString& label) {
  LineProps p;
  p.format = QStringLiteral("-");
  return curveProps(p, color, label);
}

// The spans view the Eigen arrays' own storage, passing their sizes as element counts.
void plotArray(Axes* ax, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const LineProps& p) {
  ax->plot(std::span<const double>(x.data(), static_cast<size_t>(x.size())),
           std::span<const double>(y.data(), static_cast<size_t>(y.size())), p);
}

// Every failure of a run is told as one of the FFT run.
const char* const kRunNote = "FFT failed: %1";

}  // namespace

// The page is made without a parent. page_ watches it so that the destructor can tell whether a
// tab widget has already deleted it.
fftArea::fftArea(fftNeeds n, const connectionRegistry& w) : needs(std::move(n)), wiring(w) {
  fftw = new fftWindow(needs.app);
  page_ = fftw;
  wiring.nameOwner(fftw, QStringLiteral("fftw"));
  optsFFTW = std::make_unique<optsWindow>(QStringLiteral("FFT"), false);
  optsFFTMainW = std::make_unique<optsWindow>(QStringLiteral("FFT"), false);
}

// If the page is gone, the QPointer yields null and the delete does nothing.
fftArea::~fftArea() { delete page_.data(); }

void fftArea::connectPage() {
  fftWindow* p = fftw;
  using A = fftArea;
  const auto clicked = &QAbstractButton::clicked;
  // The page is passed as its dataBoxes base, so the Fit page's boxes can follow the chosen
  // figure.
  KV_CONNECT(wiring, p->xdatabox, &QComboBox::currentTextChanged, this, needs.xdataboxchanged, p);
  KV_CONNECT(wiring, p->ydatabox, &QComboBox::currentTextChanged, this, needs.ydataboxchanged, p);
  // The submit button, the smoothing window and the frequency step box each start a run. Any
  // failure shows kRunNote on this page.
  KV_CONNECT_NOTED(wiring, p->fftSubmitBtn, clicked, this, onPage(kRunNote, p), &A::fftSubmitButtonPushed);
  KV_CONNECT_NOTED(wiring, p->smWindow, &QSpinBox::valueChanged, this, onPage(kRunNote, p), &A::fftSubmitButtonPushed);
  // The step box is connected through the signal of its actual type. A box of neither type gets no
  // connection.
  if (auto* box = qobject_cast<QSpinBox*>(p->zeroPadValue))
    KV_CONNECT_NOTED(wiring, box, &QSpinBox::valueChanged, this, onPage(kRunNote, p), &A::fftSubmitButtonPushed);
  else if (auto* real = qobject_cast<QDoubleSpinBox*>(p->zeroPadValue))
    KV_CONNECT_NOTED(wiring, real, &QDoubleSpinBox::valueChanged, this, onPage(kRunNote, p), &A::fftSubmitButtonPushed);
  // Releasing a member of the background group shows or hides the equation frame.
  KV_CONNECT(wiring, p->buttonGroup, &QButtonGroup::buttonReleased, this, &A::showHideFunFFT);
  KV_CONNECT(wiring, p->cpmainbtn, clicked, this, needs.copyfig, p->mainfigcanvas);
  KV_CONNECT(wiring, p->cpfftbtn, clicked, this, needs.copyfig, p->fitfigcanvas);
  // The options windows are read when used: the tab state may replace their settings.
  KV_CONNECT(wiring, p->optleft, clicked, this, needs.optsShow, static_cast<QWidget*>(p->optleft),
             lazyArg{"optsFFTMainW", [this]() -> QWidget* { return optsFFTMainW.get(); }});
  // The lambdas fetch each options window only when the button is clicked, so a window that has
  // been replaced is still found.
  KV_CONNECT(wiring, p->optright, clicked, this, needs.optsShow, static_cast<QWidget*>(p->optright),
             lazyArg{"optsFFTW", [this]() -> QWidget* { return optsFFTW.get(); }});
}

std::vector<QWidget*> fftArea::subWindows() const { return {optsFFTMainW.get(), optsFFTW.get()}; }

// The page's step box gives the frequency step. The padded length that the spectrum reports is
// written to zeroPadShow.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> fftArea::takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) {
  const FftSpectrum s = kv::takeFFT(y, x, spinValue(fftw->zeroPadValue));
  fftw->zeroPadShow->setText(QString::fromStdString(std::to_string(s.padded)));
  return {s.freq, s.mag};
}

// ---- the run ----

void fftArea::gatherLines(Axes* src) {
  // The first pass only counts points, so that both arrays are resized once. The second pass
  // copies the lines end to end. For example, Data lines of 100 and 50 points give 150 entries,
  // and the second line starts at index 100. Both arrays are sized and advanced by the x counts.
  size_t points = 0;
  bool anyLine = false;
  for (Line* l : src->lines())
    if (l->role() == LineRole::Data) {
      anyLine = true;
      points += l->xdata().size();
    }
  // This throws before the resize, so the arrays from the last run stay as they were.
  if (!anyLine) throw Error("The chosen figure shows no data line");
  xdata.resize(Eigen::Index(points));
  ydata.resize(Eigen::Index(points));
  Eigen::Index at = 0;
  for (Line* l : src->lines())
    if (l->role() == LineRole::Data) {
      std::copy(l->xdata().begin(), l->xdata().end(), xdata.data() + at);
      std::copy(l->ydata().begin(), l->ydata().end(), ydata.data() + at);
      at += Eigen::Index(l->xdata().size());
    }
}

// Smoothing wins when both background boxes are checked. When neither is checked, the request
// keeps its default background.
void fftArea::readBackground(FftRequest& rq) {
  fftWindow* page = fftw;
  if (page->dcSmoothRemcb->isChecked()) {
    rq.background = FftBackground::Smoothing;
    rq.windowName = page->windowMode->currentText().toLower();
    rq.windowLength = page->smWindow->value();
  } else if (page->dcFunRemcb->isChecked()) {
    rq.background = FftBackground::Formula;
    // The slider values are used unless fitFun asks for a fresh fit, whose parameters then replace
    // them.
    rq.parameters = needs.fitSliderValues();
    if (page->fitFun->isChecked()) {
      const QPointer<fftWindow> alive(page);
      needs.fitSubmitButtonPushed();
      // The Fit page's run may have waited for a user function while the window was closed.
      if (!alive) throw Error("The FFT page was closed while its run waited for a user function");
      // It tells its own failure and returns; a Stop in it ends this run too, before the last
      // fit's values, or the lack of one, could take its place.
      PyHost::instance().endIfStopped();
      rq.parameters = needs.lastFit();
      if (rq.parameters.empty()) throw Error("No fit has been made in this workspace");
      // The run goes on after this note, using the parameters of the last fit.
      if (const std::optional<QString> mode = needs.fitRunNotAFit())
        genLogforException(QStringLiteral("Note"),
                           QStringLiteral("The Fit page ran %1, not a fit: the FFT background uses the "
                                          "parameters of the last fit")
                               .arg(*mode));
    }
    // The formula is built whenever the formula background is chosen, with or without a fresh fit.
    rq.formula = std::make_shared<const FitFormula>(needs.fitFormula(), needs.execPyFuns);
  }
}

FftRequest fftArea::readRequest(bool right, std::pair<double, double>& range) {
  fftWindow* page = fftw;
  Axes* src = needs.sliceAxes(right);
  // A null source throws before xdata and ydata are touched.
  if (!src) throw Error("The slice figure is not built");
  gatherLines(src);
  FftRequest rq;
  rq.x = {xdata.data(), size_t(xdata.size())};
  rq.data = {ydata.data(), size_t(ydata.size())};
  // When no range is cut, range keeps the caller's {0, 0} and the request has no time range.
  if (page->tRangecb->isChecked()) {
    range.first = numberIn(page->tRange1, "The lower x of the range");
    range.second = numberIn(page->tRange2, "The upper x of the range");
    rq.timeRange = range;
  }
  rq.freqStep = spinValue(page->zeroPadValue);
  rq.correlate = page->corrcb->isChecked();
  readBackground(rq);
  return rq;
}

void fftArea::fftSubmitButtonPushed() {
  // The spin boxes a tab state record sets start no run the user did not ask for.
  if (wiring.runsHeld()) return;
  // One run of the user's code, seen and stopped whole (refused while another waits); the window
  // processes events while it waits, so the page may be gone on return.
  const PyRun run(fftw);
  fftWindow* page = fftw;
  // Any y box text other than "yright" reads the left slice figure.
  const bool right = page->ydatabox->currentText() == QLatin1String("yright");
  std::pair<double, double> range{0, 0};
  const FftRequest rq = readRequest(right, range);
  runFft(rq, fftResult);
  page->zeroPadShow->setText(QString::fromStdString(std::to_string(fftResult.padded)));
  // The source axes is fetched again, because the run may have processed events that rebuilt the
  // slice figure.
  drawResult(right, range, rq, needs.sliceAxes(right));
}

void fftArea::drawResult(bool right, const std::pair<double, double>& range, const FftRequest& rq, Axes* src) {
  fftWindow* page = fftw;
  const FftResult& r = fftResult;
  const Eigen::ArrayXd& x = xdata;
  Axes* axMain = page->axMain;
  Axes* axFFT = page->axFFT;
  const fftFigureSettings fig = needs.figureSettings();
  // Clearing resets the tick format too; the page keeps its own.
  for (Axes* ax : {axMain, axFFT}) {
    ax->clear();
    ax->setScientific(AxisWhich::Y, true, -2, 2);
  }
  const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5);
  const LineProps looks = needs.sliceLineLooks(right);
  // Only the series whose boxes are checked are drawn. All three signal-side series share the x of
  // the gathered data.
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

  // When the workspace's legend setting is also on, finishFigures calls legend again with its font
  // size and dragging.
  if (page->showLegends->isChecked()) {
    LegendProps lp;
    lp.frameOn = false;
    lp.columns = fig.legendColumns;
    axFFT->legend(lp);
    axMain->legend(lp);
  }
  if (page->tRangecb->isChecked()) {
    // Dotted, translucent red lines mark both ends of the cut range on the signal figure.
    const LineProps edge{
        .color = QColor(Qt::red), .alpha = 0.35, .lineStyle = QStringLiteral(":"), .role = LineRole::Other};
    axMain->axvline(range.first, edge);
    axMain->axvline(range.second, edge);
  }

  // The table is written while the figures are finished and drawn: both only read the result, and
  // the run ends when both are done (a failed write then throws here, after the drawing).
  const QString path = makeFolderinDocuments(QStringLiteral("Data")) + QLatin1Char('/') + fftFileName(rq.correlate);
  // The columns are captured by value. rows is the longer of the series and the spectrum: for
  // example, 150 points and 76 frequencies give 150 rows.
  std::future<void> table = std::async(std::launch::async, [path, columns = fftColumns(x, r),
                                                            rows = std::max(x.size(), r.freq.size())] {
    writeColumnPairViews(path, columns, rows);
  });
  finishFigures(src, fig);
  // get rethrows a failed write. If finishFigures throws first, the std::async future still waits
  // in its destructor until the write ends.
  table.get();
}

void fftArea::finishFigures(Axes* src, const fftFigureSettings& fig) {
  fftWindow* page = fftw;
  Axes* axMain = page->axMain;
  Axes* axFFT = page->axFFT;
  if (fig.legends) {
    LegendProps lp;
    lp.fontSize = fig.fontSize;
    lp.frameOn = false;
    lp.columns = fig.legendColumns;
    lp.draggable = true;
    axMain->legend(lp);
    axFFT->legend(lp);
  }
  // Each options window that exists adds its labels, title and legend texts to its axes.
  if (optsFFTW) needs.addLabel(axFFT, optsFFTW.get());
  if (optsFFTMainW) needs.addLabel(axMain, optsFFTMainW.get());

  if (fig.refine) {
    axMain->setXLabel(src->xlabel());
    axMain->setYLabel(src->ylabel());
    axFFT->setXLabel(page->freqLabel->text());
    axFFT->setYLabel(QStringLiteral("Intensity (a.u.)"));
    // With refine, the workspace's scientific choice replaces the page's default tick format set
    // in drawResult.
    for (Axes* ax : {axMain, axFFT}) ax->setScientific(AxisWhich::Y, fig.scientific, -2, 2);
    needs.resizeAxis(page->mainfigcanvas, fig.fontSize);
    needs.resizeAxis(page->fitfigcanvas, fig.fontSize);
  }
  page->mMain->draw();
  page->mFFT->draw();
}

void fftArea::showHideFunFFT() {
  fftWindow* page = fftw;
  // When unchecked, the frame is hidden and no formula is drawn. When checked, drawEquation may
  // throw after drawing a blank axes.
  if (!page->dcFunRemcb->isChecked()) {
    page->frameFun->hide();
    return;
  }
  page->frameFun->setVisible(true);
  drawEquation(page->axFun, page->mFun, needs.fitLatex());
}

}  // namespace kv
