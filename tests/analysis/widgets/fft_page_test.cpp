// The FFT page driven through its controls on a workspace with a loaded slice.
#include <array>
#include <cmath>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QTextStream>

#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/py_fun_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/number_text.h"
#include "common/window_functions.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/full_disk.h"

namespace kv {
namespace {

constexpr double kStep = 0.001;  // 100 samples from 0 to 0.099

// n values 0, h, 2h, ...
Eigen::ArrayXd steps(Eigen::Index n, double h) {
  Eigen::ArrayXd x(n);
  for (Eigen::Index k = 0; k < n; ++k) x[k] = h * double(k);
  return x;
}

// Fixture for the FFT page, built on the PlotWindow fixture's workspace (ws) and main window (pw).
// SetUp binds page; the helpers then load or draw data on the left figure, set up the Fit page's
// formula, press the page's run button, and read back the drawn lines, the written CSV table and
// the exception log.
class FftPage : public PlotWindow {
 public:
  void SetUp() override {
    PlotWindow::SetUp();
    // A fatal ASSERT here makes googletest skip the test body, so no test goes on with a null
    // page.
    page = ws->fft().fftw;
    ASSERT_NE(page, nullptr);
  }

  // Rows y = 0 and y = 1 of a 100 Hz sine over 2 + the sine.
  void loadSineSlice() {
    // LinSpaced gives 0, 0.001, …, 0.099: 100 samples kStep apart, so the 100 Hz sine runs exactly
    // 10 whole periods.
    Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(100, 0, 99 * kStep);
    Eigen::ArrayXd w(2);
    w << 0, 1;
    RowMajorArray d(2, 100);
    for (Eigen::Index j = 0; j < 100; ++j) {
      // Over 10 whole periods the sine samples sum to zero, so row 0 has mean 2.
      // RunOverALoadedSliceDrawsSplitsAndWritesTheTable relies on this for its DC value of 200.
      d(0, j) = 2 + std::sin(2 * M_PI * 100 * t[j]);
      // Row 1 is row 0 doubled, so the two rows of the map differ.
      d(1, j) = 2 * d(0, j);
    }
    addMap(DataSet::map("sine", t, w, d));
    // The slice at x = 0.05 is what the right figure shows, as
    // SourceBoxesKeepInStepAndChooseTheFigure relies on. The left figure gets the 100-point line
    // checked below.
    setFields("0.05", "0", "0", "0.099", "0", "1");
    setMode(ws->singleMode);
    plot();
    // Each later step reads the left figure's line, so a failed plot stops the test here.
    ASSERT_EQ(status(), "Success!");
    ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
    // This one 100-point line on axdyn is the series the FFT page takes when its source is the
    // left figure.
    ASSERT_EQ(dataLines(ws->figures().axdyn)[0]->xdata().size(), 100u);
  }

  // Data lines drawn straight on the left figure, as a plot would leave them.
  void drawLines(const std::vector<Eigen::ArrayXd>& xs, const std::vector<Eigen::ArrayXd>& ys) {
    // Clearing first keeps lines from an earlier plot out of the series. The page joins every data
    // line it finds.
    ws->figures().axdyn->clear();
    for (size_t i = 0; i < xs.size(); ++i)
      ws->figures().axdyn->plot(std::span<const double>(xs[i].data(), size_t(xs[i].size())),
                                std::span<const double>(ys[i].data(), size_t(ys[i].size())));
  }

  // Tests read results right after this call, so a run, with its drawing and table write,
  // completes within the click.
  void run() { page->fftSubmitBtn->click(); }

  // Fit formula and sliders (value, minimum, maximum each).
  void setFormula(const QString& formula, const std::vector<std::array<double, 3>>& sliders) {
    ws->fitw->fValue->setText(formula);
    // The parameter count goes in as text; addremparam then builds one slider per parameter, and
    // the ASSERT checks that count.
    ws->fitw->parsValue->setText(QString::fromStdString(std::to_string(sliders.size())));
    ws->addremparam();
    ASSERT_EQ(ws->fit().psliders.size(), qsizetype(sliders.size()));
    for (size_t i = 0; i < sliders.size(); ++i) {
      sliderObj* s = ws->fit().psliders[qsizetype(i)];
      // Each slider's maximum and minimum are written before its value, so the value goes in last,
      // after its range.
      s->slmax->setText(qpyRepr(sliders[i][2]));
      s->slmin->setText(qpyRepr(sliders[i][1]));
      s->slval->setText(qpyRepr(sliders[i][0]));
    }
    // After this the run subtracts the formula instead of the smoothed background.
    page->dcSmoothRemcb->setChecked(false);
    page->dcFunRemcb->setChecked(true);
  }

  // Only lines with the Data role are listed. The dotted range marks of
  // JoinedLinesRangeCutAndRangeMarks have another role and are left out.
  static QStringList labels(Axes* ax) {
    QStringList out;
    for (Line* l : ax->lines())
      if (l->role() == LineRole::Data) out << l->label();
    return out;
  }
  // Returns the first line with that label, or nullptr when none has it. Callers that may miss a
  // line assert before using it.
  static Line* lineLabelled(Axes* ax, const QString& label) {
    for (Line* l : ax->lines())
      if (l->label() == label) return l;
    return nullptr;
  }
  // The Data folder under the user folder, where the page writes dataFFT.csv, or dataCorFFT.csv
  // for autocorrelation.
  static QString dataFile(const QString& name) { return userFolder() + "/Data/" + name; }
  static QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A file ending in a newline splits into a trailing empty string. Dropping it makes the count
    // equal the written rows. A missing file gives an empty list, so a size check fails instead of
    // reading past its end.
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  // A missing log has size 0. Tests compare the size before and after a run to tell that the run
  // wrote an entry.
  static qint64 logSize() { return QFileInfo(exceptionLogPath()).size(); }

  fftWindow* page = nullptr;
};

// Each cell is a layout, a widget and the row, column and spans it must hold there. The FFT and
// main canvases sit under their toolbar row across four columns, the equation canvas across two.
TEST_F(FftPage, FiguresToolbarsAndWiringAreInPlace) {
  struct Cell {
    QGridLayout* grid;
    QWidget* widget;
    int row, col, rowSpan, colSpan;
  };
  const Cell cells[] = {{page->layoutFFT, page->fitfigcanvas, 1, 0, 1, 4}, {page->layoutFFT, page->fftTlb, 0, 0, 1, 1},
                        {page->layoutFFT, page->cpfftbtn, 0, 1, 1, 1},     {page->layoutFFT, page->optright, 0, 3, 1, 1},
                        {page->layoutMain, page->mainfigcanvas, 1, 0, 1, 4}, {page->layoutMain, page->mainTlb, 0, 0, 1, 1},
                        {page->layoutMain, page->optleft, 0, 3, 1, 1},     {page->layoutFun, page->eqcanvas, 1, 0, 1, 2},
                        {page->layoutFun, page->eqTlb, 0, 0, 1, 1},        {page->layoutFun, page->cpeqbtn, 0, 1, 1, 1}};
  for (const Cell& c : cells) {
    ASSERT_NE(c.widget, nullptr);
    // indexOf gives -1 when the widget is not in that layout, and the ASSERT stops there before
    // getItemPosition is called with it.
    const int index = c.grid->indexOf(c.widget);
    ASSERT_GE(index, 0) << c.widget->objectName().toStdString();
    int r, col, rs, cs;
    c.grid->getItemPosition(index, &r, &col, &rs, &cs);
    EXPECT_EQ(std::tuple(r, col, rs, cs), std::tuple(c.row, c.col, c.rowSpan, c.colSpan))
        << c.widget->objectName().toStdString();
  }
  EXPECT_EQ(page->windowTitle(), "Get FFT of y-axis");
  EXPECT_NEAR(page->figFFT->sizeInches().width(), 7.41, 1e-9);
  EXPECT_NEAR(page->figMain->sizeInches().height(), 4.61, 1e-9);
  // The equation strip is capped at 5% of the primary screen's height, truncated to whole pixels.
  EXPECT_EQ(page->eqcanvas->maximumHeight(), int(0.05 * qApp->primaryScreen()->geometry().height()));
  // The equation toolbar offers panning but no zoom.
  EXPECT_EQ(page->eqTlb->action(NavigationToolbar::Button::Zoom), nullptr);
  EXPECT_NE(page->eqTlb->action(NavigationToolbar::Button::Pan), nullptr);
  EXPECT_FALSE(page->mainTlb->autoZoomRange);
  EXPECT_FALSE(page->axFun->axisOn());
  // The equation frame stays hidden until the formula background box is clicked on, as
  // EquationFigureFollowsTheFormulaBox shows.
  EXPECT_TRUE(page->frameFun->isHidden());
}

TEST_F(FftPage, RunOverALoadedSliceDrawsSplitsAndWritesTheTable) {
  loadSineSlice();
  // A frequency step of 0 means no padding: the spectrum uses the 100 points as they are.
  page->zeroPadValue->setProperty("value", 0);
  run();

  ASSERT_EQ(ws->fft().xdata.size(), 100);
  // The page's series is the drawn line's data, compared exactly at one index.
  EXPECT_EQ(ws->fft().ydata[25], ws->drawn().lineplotdyn->ydata()[25]);
  EXPECT_EQ(labels(page->axMain), (QStringList{"Signal", "Background", "Residual"}));
  EXPECT_EQ(labels(page->axFFT), (QStringList{"Signal FFT", "Residual FFT"}));  // the form leaves DC FFT off
  EXPECT_EQ(lineLabelled(page->axMain, "Signal")->color(), QColor::fromRgbF(0.5, 0.5, 0.5));
  EXPECT_EQ(lineLabelled(page->axMain, "Background")->color(), QColor(Qt::red));
  EXPECT_EQ(lineLabelled(page->axMain, "Residual")->color(), QColor(Qt::blue));
  EXPECT_EQ(lineLabelled(page->axMain, "Background")->marker(), QChar());
  // zeroPadShow gives the number of points added to the series, 0 here.
  EXPECT_EQ(page->zeroPadShow->text(), "0");

  // Background plus residual give the signal back.
  const Line* sig = lineLabelled(page->axMain, "Signal");
  const Line* bg = lineLabelled(page->axMain, "Background");
  const Line* res = lineLabelled(page->axMain, "Residual");
  // Background plus residual must give back the signal, so the residual is the signal minus the
  // background.
  for (size_t k = 0; k < 100; ++k) EXPECT_NEAR(bg->ydata()[k] + res->ydata()[k], sig->ydata()[k], 1e-12);

  // 50 values from 0 in steps of 1 / (N dt); the sine's peak at 10 periods over the series.
  const Line* spec = lineLabelled(page->axFFT, "Signal FFT");
  // 100 points give 100 − 100/2 = 50 spectrum values.
  ASSERT_EQ(spec->xdata().size(), 50u);
  // The frequency step is 1 / (100 × 0.001) = 10 Hz, so the 100 Hz sine falls in bin 10.
  EXPECT_NEAR(spec->xdata()[1], 1 / (100 * 0.001), 1e-9);
  const auto& mag = spec->ydata();
  // The search starts at bin 1 because the DC bin, 200, is larger than the sine's peak of 1 × 100
  // / 2 = 50.
  const size_t peak = size_t(std::max_element(mag.begin() + 1, mag.end()) - mag.begin());
  EXPECT_EQ(peak, 10u);
  // The DC bin is the sum of the signal: 100 samples of mean 2 give 200.
  EXPECT_NEAR(mag[0], 200, 1e-9);  // the mean of 2 over 100 points

  const QStringList rows = fileLines(dataFile("dataFFT.csv"));
  // Two header rows and 100 value rows: the table is as long as its longest column, here the
  // series.
  ASSERT_EQ(rows.size(), 102);
  // Six groups (data, background, residual and their three spectra), each an x and a y column.
  EXPECT_EQ(rows[0], "Data,,DC,,AC,,Data FFT,,DC FFT,,AC FFT,");
  EXPECT_EQ(rows[1], "x,y,x,y,x,y,x,y,x,y,x,y");
  EXPECT_EQ(rows[2].split(',').value(0), "0.0");
  EXPECT_EQ(rows[2].split(',').size(), 12);
  // Column 6, the signal spectrum's x, holds only 50 values, so its last row is padded with "nan"
  // while the data columns go on.
  EXPECT_EQ(rows[101].split(',').value(6), "nan");  // spectra end after 50 rows
  EXPECT_NE(rows[101].split(',').value(0), "nan");

  // A frequency step of 3 pads to 332 points: 166 spectrum rows, so 166 value rows.
  page->zeroPadValue->setProperty("value", 3);
  EXPECT_EQ(page->zeroPadShow->text(), "232");
  EXPECT_EQ(lineLabelled(page->axFFT, "Signal FFT")->xdata().size(), 166u);
  // The 166 spectrum rows now outnumber the 100 series rows: 166 + 2 header rows = 168.
  EXPECT_EQ(fileLines(dataFile("dataFFT.csv")).size(), 168);
  // A step of 60 keeps 16 points.
  page->zeroPadValue->setProperty("value", 60);
  EXPECT_EQ(page->zeroPadShow->text(), "-84");
  EXPECT_EQ(lineLabelled(page->axFFT, "Signal FFT")->xdata().size(), 8u);
}

TEST_F(FftPage, JoinedLinesRangeCutAndRangeMarks) {
  // Two lines over the same span are joined, not merged.
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(50, 0, 0.049);
  drawLines({x, x}, {Eigen::sin(2 * M_PI * 40 * x), Eigen::cos(2 * M_PI * 40 * x)});
  page->tRangecb->setChecked(true);
  page->tRange1->setText("0.01");
  page->tRange2->setText("0.03");
  run();
  ASSERT_EQ(ws->fft().xdata.size(), 100);
  // The second line's first x, 0, follows the first line's 50 points: the lines are appended in
  // order, not sorted or merged.
  EXPECT_EQ(ws->fft().xdata[50], 0.0);
  // The range cut limits only what is transformed. The drawn signal keeps all 100 points.
  EXPECT_EQ(lineLabelled(page->axMain, "Signal")->xdata().size(), 100u);  // the whole series is drawn
  // Nearest to 0.01 is index 10, nearest to 0.03 index 30: 20 points, 10 spectrum values.
  EXPECT_EQ(lineLabelled(page->axFFT, "Signal FFT")->xdata().size(), 10u);
  std::vector<double> marks;
  for (Line* l : page->axMain->lines())
    if (l->role() != LineRole::Data) {
      marks.push_back(l->xdata().front());
      EXPECT_EQ(l->lineStyle(), ":");
      EXPECT_NEAR(l->color().alphaF(), 0.35, 0.01);
    }
  EXPECT_EQ(marks, (std::vector<double>{0.01, 0.03}));
  // The table keeps the whole series in its first six columns; the spectra hold 10 rows.
  const QStringList rows = fileLines(dataFile("dataFFT.csv"));
  ASSERT_EQ(rows.size(), 102);
  EXPECT_EQ(rows[0], "Data,,DC,,AC,,Data FFT,,DC FFT,,AC FFT,");
  // In every value row, the three x columns repeat the joined series' x. The spectra fill rows 2
  // to 11 (10 values) and hold "nan" from row 12 on.
  for (int r = 2; r < 102; ++r) {
    const QStringList cells = rows[r].split(',');
    ASSERT_EQ(cells.size(), 12) << r;
    for (int c : {0, 2, 4}) EXPECT_EQ(cells[c], qpyRepr(ws->fft().xdata[r - 2])) << r << " " << c;
    for (int c : {6, 7, 8, 9, 10, 11}) EXPECT_EQ(cells[c] == "nan", r >= 12) << r << " " << c;
  }
}

TEST_F(FftPage, AutocorrelationTakesThePlaceOfTheSeries) {
  loadSineSlice();
  page->corrcb->setChecked(true);
  // Removing the table first makes the check below show that this run wrote no dataFFT.csv.
  QFile::remove(dataFile("dataFFT.csv"));
  run();
  // With autocorrelation on, the table goes to dataCorFFT.csv instead.
  EXPECT_TRUE(QFile::exists(dataFile("dataCorFFT.csv")));
  EXPECT_FALSE(QFile::exists(dataFile("dataFFT.csv")));
  ASSERT_NE(page->axMain->currentLegend(), nullptr);
  EXPECT_EQ(page->axMain->currentLegend()->texts(), (QStringList{"Signal", "Background", "Residual"}));
  const Line* sig = lineLabelled(page->axMain, "Signal");
  // The Signal line now holds the autocorrelation, one value per lag, normalised so lag 0 is 1.
  ASSERT_EQ(sig->ydata().size(), 100u);
  EXPECT_NEAR(sig->ydata()[0], 1.0, 1e-12);
  EXPECT_NEAR(sig->ydata()[10], 0.9, 1e-9);  // one full period later: (N - 10) / N
}

TEST_F(FftPage, FormulaBackgroundEvaluatesTheFitFormulaOverX) {
  loadSineSlice();
  page->dcSmoothRemcb->setChecked(false);
  page->dcFunRemcb->setChecked(true);
  // With try on and fit off, the formula is evaluated as typed, here with no parameters, not
  // fitted.
  page->tryFun->setChecked(true);
  page->fitFun->setChecked(false);
  ws->fitw->fValue->setText("2+0*x");
  ws->fitw->parsValue->setText("0");
  run();
  const Line* bg = lineLabelled(page->axMain, "Background");
  ASSERT_NE(bg, nullptr);
  // The formula 2 + 0·x gives exactly 2 at every x, so the test compares exactly.
  for (double v : bg->ydata()) EXPECT_EQ(v, 2.0);
  const Line* res = lineLabelled(page->axMain, "Residual");
  // Residual = (2 + sin) − 2, the sine at t = 0.025.
  EXPECT_NEAR(res->ydata()[25], std::sin(2 * M_PI * 100 * 0.025), 1e-9);
}

TEST_F(FftPage, FormulaBackgroundWithSliderOrFittedValues) {
  loadSineSlice();
  // Slider values p0 = 1.5 in [0, 10] and p1 = 10 in [−100, 100]. With fitFun off these are the
  // values the formula uses.
  setFormula("p[0]+p[1]*x", {{1.5, 0, 10}, {10, -100, 100}});
  page->fitFun->setChecked(false);
  run();
  const std::vector<double> x = lineLabelled(page->axMain, "Signal")->xdata();
  std::vector<double> bg = lineLabelled(page->axMain, "Background")->ydata();
  // Checked at every tenth x: background = 1.5 + 10·x.
  for (size_t k = 0; k < x.size(); k += 10) EXPECT_NEAR(bg[k], 1.5 + 10 * x[k], 1e-12);

  // Fitted values: the Fit page's run goes first, in its fit mode; a line fits the sine's mean, 2.
  for (QCheckBox* b : {ws->fitw->nonecb, ws->fitw->simulatecb, ws->fitw->trycb, ws->fitw->fitcb})
    b->setChecked(b == ws->fitw->fitcb);
  ws->fitw->ydatabox->setCurrentText("yleft");
  // Clearing popt makes the size check below prove that this run made a new fit.
  ws->fit().popt.clear();
  page->fitFun->setChecked(true);
  run();
  ASSERT_EQ(ws->fit().popt.size(), 2u);
  bg = lineLabelled(page->axMain, "Background")->ydata();
  for (size_t k = 0; k < x.size(); k += 10) EXPECT_NEAR(bg[k], ws->fit().popt[0] + ws->fit().popt[1] * x[k], 1e-9);
  // A line fitted to 2 + sin over 10 whole periods sits near 2 at the middle of the span, x =
  // 0.05.
  EXPECT_NEAR(ws->fit().popt[0] + ws->fit().popt[1] * 0.05, 2.0, 0.1);
}

TEST_F(FftPage, LegendsOptionsAndRefinedLabels) {
  loadSineSlice();
  ws->legcb->setChecked(true);
  ws->fontsizeval->setValue(13);
  ws->refinecb->setChecked(true);
  ws->fft().optsFFTW->graphTitle->setText("Spectra");
  ws->fft().optsFFTMainW->graphLegends->setText("raw,,rest");
  page->freqLabel->setText("f (Hz)");
  run();
  ASSERT_NE(page->axFFT->currentLegend(), nullptr);
  // The legend is draggable, uses the workspace's font size of 13 and has no frame.
  EXPECT_TRUE(page->axFFT->currentLegend()->props().draggable);
  EXPECT_EQ(page->axFFT->currentLegend()->props().fontSize, 13);
  EXPECT_FALSE(page->axFFT->currentLegend()->props().frameOn);
  EXPECT_EQ(page->axFFT->title(), "Spectra");
  // The empty middle entry of "raw,,rest" leaves the background out of the legend, so three lines
  // show two texts.
  EXPECT_EQ(page->axMain->currentLegend()->texts(), (QStringList{"raw", "rest"}));
  // The main axes take their axis labels from the left figure's axes.
  EXPECT_EQ(page->axMain->xlabel(), ws->figures().axdyn->xlabel());
  EXPECT_EQ(page->axMain->ylabel(), ws->figures().axdyn->ylabel());
  EXPECT_EQ(page->axFFT->xlabel(), "f (Hz)");
  // The spectrum's y label has this default. Only its x label follows freqLabel.
  EXPECT_EQ(page->axFFT->ylabel(), "Intensity (a.u.)");
  EXPECT_EQ(page->axFFT->labelFontSize(AxisWhich::X), 13);
}

TEST_F(FftPage, FailuresShowARedNoteNamingTheReasonAndAreLogged) {
  struct Case {
    const char* what;
    std::function<void(FftPage*)> arrange;
    const char* reason;
  };
  // Each case names the failure, arranges it on a page whose last run succeeded, and gives the
  // start of the reason expected after "FFT failed: ".
  const std::vector<Case> cases = {
      {"range not a number",
       [](FftPage* t) {
         t->page->tRangecb->setChecked(true);
         t->page->tRange1->setText("abc");
       },
       "The lower x of the range \"abc\" is not a number"},
      {"empty range",
       [](FftPage* t) {
         t->page->tRangecb->setChecked(true);
         t->page->tRange1->setText("0.05");
         t->page->tRange2->setText("0.01");
       },
       "The x range 0.05 to 0.01 holds no point"},
      {"step too large", [](FftPage* t) { t->page->zeroPadValue->setProperty("value", 600); },
       "The frequency step 600.0 gives an FFT length of 0.0"},
      {"x falling, its length shown without a sign",
       [](FftPage* t) {
         // x falls from 0 in steps of −0.001. The note shows the length as 0.0, with no minus
         // sign.
         t->drawLines({steps(100, -0.001)}, {steps(100, 1)});
         t->page->zeroPadValue->setProperty("value", 600);
       },
       "The frequency step 600.0 gives an FFT length of 0.0"},
      {"grid beyond memory", [](FftPage* t) { t->drawLines({steps(100, 1e-9)}, {steps(100, 1)}); t->page->zeroPadValue->setProperty("value", 1); },
       "The frequency step 1.0 gives an FFT length of 1000000000.0, above 67108864"},
      {"formula fails",
       [](FftPage* t) {
         t->page->dcSmoothRemcb->setChecked(false);
         t->page->dcFunRemcb->setChecked(true);
         t->ws->fitw->parsValue->setText("0");
         // The formula reads p[3] with no parameters. Its reason is given as empty, so only the
         // prefix is checked, and the size check below still asks for some text after it.
         t->ws->fitw->fValue->setText("p[3]*x");
       },
       ""},
      {"more parameters than sliders",
       [](FftPage* t) {
         t->setFormula("p[0]+0*x", {{1, 0, 2}});
         // The count is raised after the sliders are built, so two parameters meet one slider.
         t->ws->fitw->parsValue->setText("2");
       },
       "The parameter count 2 exceeds the 1 parameter sliders"},
      {"a parameter count beyond the limit",
       [](FftPage* t) {
         t->setFormula("p[0]+0*x", {{1, 0, 2}});
         // A count of 1e300 is refused by the upper limit of 50.
         t->ws->fitw->parsValue->setText("1e300");
       },
       "The number of parameters is at most 50"},
      {"fitted values before any fit",
       [](FftPage* t) {
         t->setFormula("p[0]+0*x", {{1, 0, 2}});
         for (QCheckBox* b : {t->ws->fitw->nonecb, t->ws->fitw->simulatecb, t->ws->fitw->trycb, t->ws->fitw->fitcb})
           b->setChecked(b == t->ws->fitw->nonecb);
         t->ws->fit().popt.clear();
         t->page->fitFun->setChecked(true);
       },
       "No fit has been made in this workspace"},
      {"a window of two points that sums to zero",
       [](FftPage* t) {
         // A symmetric Hann window of two points is 0, 0 (its ends are zero), so its sum is zero
         // and smoothing cannot divide by it.
         t->drawLines({steps(2, 0.001)}, {steps(2, 1)});
         t->page->windowMode->setCurrentText("Hann");
       },
       "The hann window of 2 points sums to zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh slice and resets the page to smoothing only, no range, no
    // padding and no fitted values, then runs once so it has a drawing to keep.
    loadSineSlice();
    page->tRangecb->setChecked(false);
    page->dcSmoothRemcb->setChecked(true);
    page->dcFunRemcb->setChecked(false);
    page->fitFun->setChecked(false);
    page->zeroPadValue->setProperty("value", 0);
    run();
    ASSERT_EQ(labels(page->axMain).size(), 3);
    // With the table removed and the status and log size taken, the checks after the failing run
    // see only what that run did.
    QFile::remove(dataFile("dataFFT.csv"));
    pw->statusBar()->clearMessage();
    const qint64 before = logSize();
    c.arrange(this);
    run();
    EXPECT_GT(logSize(), before);
    EXPECT_FALSE(QFile::exists(dataFile("dataFFT.csv")));
    EXPECT_TRUE(status().startsWith("FFT failed: " + QString::fromUtf8(c.reason))) << status().toStdString();
    EXPECT_GT(status().size(), QString("FFT failed: ").size());
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("red"));
    // The failing run leaves the last successful drawing in place.
    EXPECT_EQ(labels(page->axMain).size(), 3);  // the last run's drawing stays
  }
}

// The table is written while the figures are drawn; a write that fails still ends the run with
// the red note, after the drawing.
TEST_F(FftPage, ATableThatCannotBeWrittenIsARedNote) {
  loadSineSlice();
  QFile::remove(dataFile("dataFFT.csv"));
  // A folder at the table's path makes opening the file for writing fail.
  ASSERT_TRUE(QDir().mkpath(dataFile("dataFFT.csv")));  // a folder where the file would go
  pw->statusBar()->clearMessage();
  const qint64 before = logSize();
  run();
  EXPECT_GT(logSize(), before);
  EXPECT_TRUE(status().startsWith("FFT failed: cannot write ")) << status().toStdString();
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("red"));
  // The figures are drawn before the write fails, so they show the new run.
  EXPECT_EQ(labels(page->axMain), (QStringList{"Signal", "Background", "Residual"}));
  // Once the folder is gone, the same run succeeds, clears the status and writes the full table.
  ASSERT_TRUE(QDir(dataFile("dataFFT.csv")).removeRecursively());
  pw->statusBar()->clearMessage();
  run();
  EXPECT_TRUE(status().isEmpty()) << status().toStdString();
  EXPECT_EQ(fileLines(dataFile("dataFFT.csv")).size(), 102);
}

// A disk that fills while the table is written: the note is red and the last run's file stays
// as it was, with nothing else left beside it; once there is room again a step writes it.
TEST_F(FftPage, ADiskFillingDuringTheWriteKeepsTheLastTableWhole) {
  loadSineSlice();
  // Window 5 and a run leave a table on disk to compare against.
  page->smWindow->setValue(5);
  run();
  auto bytes = [](const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes(dataFile("dataFFT.csv"));
  // The table must be large enough that half its size is a real limit on the write.
  ASSERT_GT(before.size(), 1000);
  pw->statusBar()->clearMessage();
  {
    kvtest::FullDisk full(rlim_t(before.size() / 2));
    // The key press steps the window and reruns while the scope's limit is in force, so the write
    // runs out of room.
    QTest::keyClick(page->smWindow, Qt::Key_Up);
  }
  EXPECT_TRUE(status().startsWith("FFT failed: cannot write ")) << status().toStdString();
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("red"));
  // The earlier file is byte for byte unchanged.
  EXPECT_TRUE(bytes(dataFile("dataFFT.csv")) == before);
  // Only the table itself remains, hidden files included: no partial or temporary file is left
  // beside it.
  EXPECT_TRUE(QDir(dataFile("")).entryList({"dataFFT*"}, QDir::Files | QDir::Hidden) == QStringList{"dataFFT.csv"});
  pw->statusBar()->clearMessage();
  // With the limit gone, one more step reruns and writes a new table, which differs since the
  // window has changed.
  QTest::keyClick(page->smWindow, Qt::Key_Up);
  EXPECT_TRUE(status().isEmpty()) << status().toStdString();
  EXPECT_EQ(fileLines(dataFile("dataFFT.csv")).size(), 102);
  EXPECT_FALSE(bytes(dataFile("dataFFT.csv")) == before);
}

TEST_F(FftPage, NoDataLineShowsARedNote) {
  // Before any plot the left figure holds no line.
  ASSERT_TRUE(dataLines(ws->figures().axdyn).empty());
  pw->statusBar()->clearMessage();
  const qint64 before = logSize();
  run();
  EXPECT_GT(logSize(), before);
  EXPECT_FALSE(QFile::exists(dataFile("dataFFT.csv")));
  EXPECT_EQ(status(), "FFT failed: The chosen figure shows no data line");
}

TEST_F(FftPage, ASineOfFiftyHertzPeaksAtFiftyHertz) {
  // x = 0.001 k for k < 1000: 999 steps of 1 ms.
  drawLines({steps(1000, 0.001)}, {Eigen::sin(2 * M_PI * 50 * steps(1000, 0.001))});
  // Both background boxes off: the background is zero.
  page->dcSmoothRemcb->setChecked(false);
  page->dcFunRemcb->setChecked(false);
  for (int step : {0, 1}) {
    SCOPED_TRACE(step);
    page->zeroPadValue->setProperty("value", step);
    pw->statusBar()->clearMessage();
    run();
    ASSERT_TRUE(status().isEmpty()) << status().toStdString();
    // Steps 0 and 1 both leave the 1000 points unpadded.
    EXPECT_EQ(page->zeroPadShow->text(), "0");
    // With frequency step 1 the grid has n = 1000 points: 500 from 0 Hz.
    const Line* spec = lineLabelled(page->axFFT, "Signal FFT");
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->xdata().size(), 500u);
    const auto& mag = spec->ydata();
    const size_t k = size_t(std::max_element(mag.begin(), mag.end()) - mag.begin());
    // The peak lands on 50 Hz within a relative 1e-9.
    EXPECT_NEAR(spec->xdata()[k], 50.0, 50 * 1e-9);
    // All the energy falls in one bin: amplitude 1 × 1000 / 2 = 500.
    EXPECT_NEAR(mag[k], 500.0, 500 * 1e-9);
  }
  // No background box: a zero background, the residual is the data and has its spectrum.
  for (double v : lineLabelled(page->axMain, "Background")->ydata()) ASSERT_EQ(v, 0.0);
  // With a zero background, the residual and its spectrum equal the signal's exactly.
  EXPECT_EQ(lineLabelled(page->axMain, "Residual")->ydata(), lineLabelled(page->axMain, "Signal")->ydata());
  EXPECT_EQ(lineLabelled(page->axFFT, "Residual FFT")->ydata(), lineLabelled(page->axFFT, "Signal FFT")->ydata());
  EXPECT_TRUE(QFile::exists(dataFile("dataFFT.csv")));
}

TEST_F(FftPage, EveryOfferedWindowSmooths) {
  loadSineSlice();
  QStringList offered;
  // The offered names, lower-cased, must be the same set as the smoothing code knows. Sorting both
  // makes the order irrelevant.
  for (int i = 0; i < page->windowMode->count(); ++i) offered << page->windowMode->itemText(i).toLower();
  QStringList known;
  for (const QString& n : windowNames()) known << n;
  offered.sort();
  known.sort();
  EXPECT_EQ(offered, known);
  page->smWindow->setValue(9);
  for (int i = 0; i < page->windowMode->count(); ++i) {
    page->windowMode->setCurrentIndex(i);
    SCOPED_TRACE(page->windowMode->currentText().toStdString());
    pw->statusBar()->clearMessage();
    run();
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
    const Line* bg = lineLabelled(page->axMain, "Background");
    ASSERT_NE(bg, nullptr);
    // A 9-point window over the sine pulls the middle of the background within 0.5 of the mean, 2.
    EXPECT_NEAR(bg->ydata()[50], 2.0, 0.5);  // the sine smoothed toward its mean
  }
}

TEST_F(FftPage, FittedBackgroundAfterATryIsNotedInTheLog) {
  loadSineSlice();
  setFormula("p[0]+p[1]*x", {{1.5, 0, 10}, {10, -100, 100}});
  for (QCheckBox* b : {ws->fitw->nonecb, ws->fitw->simulatecb, ws->fitw->trycb, ws->fitw->fitcb})
    b->setChecked(b == ws->fitw->fitcb);
  page->fitFun->setChecked(true);
  // In fit mode the page runs the Fit page's fit first, filling popt with two values.
  run();
  ASSERT_EQ(ws->fit().popt.size(), 2u);
  const std::vector<double> fitted = ws->fit().popt;
  auto logText = [] {
    QFile f(exceptionLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  // After a real fit the log has no note about a try.
  EXPECT_FALSE(logText().contains("not a fit"));

  for (QCheckBox* b : {ws->fitw->nonecb, ws->fitw->simulatecb, ws->fitw->trycb, ws->fitw->fitcb})
    b->setChecked(b == ws->fitw->trycb);
  // In try mode the fit is not redone: popt keeps the earlier values, the log says so, and the
  // background uses them.
  run();
  EXPECT_TRUE(logText().contains("The Fit page ran a try, not a fit: the FFT background uses the parameters of the last fit"));
  EXPECT_EQ(ws->fit().popt, fitted);
  const std::vector<double> x = lineLabelled(page->axMain, "Signal")->xdata();
  ASSERT_NE(lineLabelled(page->axMain, "Background"), nullptr);
  const std::vector<double> bg = lineLabelled(page->axMain, "Background")->ydata();
  for (size_t k = 0; k < x.size(); k += 10) EXPECT_NEAR(bg[k], fitted[0] + fitted[1] * x[k], 1e-9);
}

TEST_F(FftPage, EachSpinStepOfTheWindowRunsAgain) {
  loadSineSlice();
  // Window 5 is set. Each Up press below adds 1 and reruns, so the backgrounds come from windows 6
  // and 7.
  page->smWindow->setValue(5);
  std::vector<std::vector<double>> backgrounds;
  for (int step = 0; step < 2; ++step) {
    // The table is removed before each press, so its return proves that the press itself ran the
    // page.
    QFile::remove(dataFile("dataFFT.csv"));
    QTest::keyClick(page->smWindow, Qt::Key_Up);
    EXPECT_TRUE(QFile::exists(dataFile("dataFFT.csv"))) << step;
    backgrounds.push_back(lineLabelled(page->axMain, "Background")->ydata());
  }
  EXPECT_EQ(page->smWindow->value(), 7);
  EXPECT_NE(backgrounds[0], backgrounds[1]);
}

TEST_F(FftPage, EquationFigureFollowsTheFormulaBox) {
  // The text of the first text item on the equation axes, or empty when there is none.
  auto shownText = [this]() -> QString {
    const auto texts = page->axFun->texts();
    return texts.empty() ? QString() : texts.front()->text();
  };
  // Before any fit term: an empty formula.
  page->dcFunRemcb->click();
  EXPECT_FALSE(page->frameFun->isHidden());
  EXPECT_TRUE(shownText().isEmpty() || shownText() == "$$");

  ws->fit().lat = "p_0 + p_1 \\; x";
  page->dcFunRemcb->click();  // unchecked: hidden
  EXPECT_TRUE(page->frameFun->isHidden());
  page->dcFunRemcb->click();
  EXPECT_FALSE(page->frameFun->isHidden());
  // The formula is shown wrapped in $ signs, centred at (0.5, 0.4) in size 12.
  EXPECT_EQ(shownText(), "$p_0 + p_1 \\; x$");
  ASSERT_FALSE(page->axFun->texts().empty());
  EXPECT_EQ(page->axFun->texts().front()->position(), QPointF(0.5, 0.4));
  EXPECT_EQ(page->axFun->texts().front()->props().fontSize, 12);

  // A text the typesetter refuses shows no formula, and a red note says why, as on the Fit page.
  ws->fit().lat = "p_0_1";
  // Clicking off and on again redraws with the new text. The status is cleared between, so the
  // note comes from the redraw.
  page->dcFunRemcb->click();
  pw->statusBar()->clearMessage();
  page->dcFunRemcb->click();
  EXPECT_TRUE(shownText().isEmpty());
  EXPECT_TRUE(status().startsWith("The formula cannot be typeset: ")) << status().toStdString();
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red"));

  // The smoothing box with the formula box off hides it too; setting the box in code does not show it.
  page->dcFunRemcb->click();
  ASSERT_FALSE(page->dcFunRemcb->isChecked());
  page->frameFun->show();
  page->dcSmoothRemcb->click();
  EXPECT_TRUE(page->frameFun->isHidden());
  // Ticking the box from code, without a click, leaves the frame hidden: the frame follows clicks.
  page->dcFunRemcb->setChecked(true);
  EXPECT_TRUE(page->frameFun->isHidden());
}

// Ticking the formula background on the shown page opens the equation figure with room for its
// formula: the whole line is in view, not the strip's toolbar alone.
TEST_F(FftPage, TheEquationFigureOpensWithRoomForItsFormula) {
  pw->show();
  // The action opens the FFT page. The wait lets the page actually show before it is clicked.
  ws->fftTaker->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return page->isVisible(); }));
  ws->fit().lat = "p_0 + p_1 \\; x";
  ASSERT_FALSE(page->dcFunRemcb->isChecked());
  // A real mouse click, so the frame is shown through the same path a user takes.
  QTest::mouseClick(page->dcFunRemcb, Qt::LeftButton);
  ASSERT_TRUE(page->frameFun->isVisible());
  const auto texts = page->axFun->texts();
  ASSERT_EQ(texts.size(), 1u);
  // The canvas as much of it as the page shows, and the formula as last drawn there; both settle
  // once the splitter has laid the strip out.
  const auto shown = [&] { return QRectF(page->eqcanvas->figure->plotWidget()->visibleRegion().boundingRect()); };
  const auto line = [&] { return texts.front()->boundingRect(); };
  // Waits until the formula has been drawn and its box lies inside the shown part. On failure it
  // prints both extents.
  EXPECT_TRUE(kvtest::waitUntil([&] { return !line().isEmpty() && shown().contains(line()); }))
      << "the equation figure shows " << shown().height() << " px; the formula is drawn at " << line().top() << ".."
      << line().bottom() << " px";
}

// On a fresh page Tab from the box before them stops at both background boxes, and Shift+Tab
// back; the arrow keys move between them; Space on the formula box sets it and shows its
// equation figure.
TEST_F(FftPage, TabReachesBothBackgroundBoxesOfAFreshPage) {
  pw->show();
  ws->fftTaker->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return page->isVisible(); }));
  // Keys go to the focused widget of the active window, so the window must be active first.
  pw->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pw.get()));
  // The autocorrelation box comes just before the two background boxes in tab order.
  page->corrcb->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), page->corrcb);
  // The keys go where a keyboard's go: to the focused widget. A spin box's field stands for its box.
  const auto press = [](int times, Qt::KeyboardModifiers mods) {
    QStringList reached;
    for (int k = 0; k < times; ++k) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
      QWidget* w = QApplication::focusWidget();
      // A spin box's focus lands on its inner field, so the field is reported by its spin box's
      // name.
      if (w && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) w = w->parentWidget();
      reached << (w ? w->objectName() : QStringLiteral("(none)"));
    }
    return reached.join(' ').toStdString();
  };
  EXPECT_EQ(press(5, Qt::NoModifier), "dcSmoothRemcb windowMode smWindow dcFunRemcb tryFun");
  // Shift+Tab retraces the same path back to the smoothing box.
  EXPECT_EQ(press(4, Qt::ShiftModifier), "dcFunRemcb smWindow windowMode dcSmoothRemcb");

  // The arrow keys move between the two boxes as well.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), page->dcFunRemcb);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), page->dcSmoothRemcb);

  // Three tabs from the smoothing box (window, width, formula box) bring focus to the formula box.
  press(3, Qt::NoModifier);
  ASSERT_EQ(QApplication::focusWidget(), page->dcFunRemcb);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(page->dcFunRemcb->isChecked());
  // Space ticks the formula box while the smoothing box stays ticked: both backgrounds can be on
  // together.
  EXPECT_TRUE(page->dcSmoothRemcb->isChecked());
  EXPECT_TRUE(page->frameFun->isVisible());
}

TEST_F(FftPage, SourceBoxesKeepInStepAndChooseTheFigure) {
  // Choosing a side in one box sets the same side in the other, in both directions.
  page->xdatabox->setCurrentText("xright");
  EXPECT_EQ(page->ydatabox->currentText(), "yright");
  page->ydatabox->setCurrentText("yleft");
  EXPECT_EQ(page->xdatabox->currentText(), "xleft");

  loadSineSlice();  // the right figure shows the x = 0.05 slice over y: two points
  page->ydatabox->setCurrentText("yright");
  run();
  // With the right side chosen, the series is the right figure's first line, here the slice over
  // y.
  EXPECT_EQ(ws->fft().xdata.size(), Eigen::Index(dataLines(ws->figures().axspec).front()->xdata().size()));
}

TEST_F(FftPage, ExampleFileFunctionsAreOfferedAsFitTerms) {
  // Points the function-file field at the example file in the resources.
  ws->formulas().funw->pyfileloc->setText(getResourcePath("funs/funs_fit.py"));
  ws->formulas().viewPyFuns();
  QStringList listed;
  const pyFunWindow* py = ws->formulas().pyFunsDlg;
  for (int i = 0; i < py->funsList->count(); ++i) listed << py->funsList->item(i)->text();
  // The dialog lists each function from the file under the prefix pyF.
  EXPECT_EQ(listed, (QStringList{"pyF.elliot_cont(x,p)", "pyF.elliot_ex(x,p)"}));
  // Adding them puts them into the preset list without the prefix.
  ws->formulas().addPyFuns();
  QStringList presets;
  const QComboBox* listfuns = ws->formulas().funw->listfuns;
  for (int i = 0; i < listfuns->count(); ++i) presets << listfuns->itemText(i);
  EXPECT_TRUE(presets.contains("elliot_cont(x,p)"));
  EXPECT_TRUE(presets.contains("elliot_ex(x,p)"));
}

}  // namespace
}  // namespace kv
