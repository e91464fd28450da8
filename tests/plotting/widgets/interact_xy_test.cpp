/*
 * Tests xy-curve plotting in the workspace: curves drawn in order with their marker style, limits
 * and legend, background subtraction and its length rule, the quarter-turn option, rainbow and
 * custom colour lists, the colour list window under two ways of closing, and the plot action with
 * peak marks. The InteractXY fixture switches the workspace to xy data, adds two 21-point curves
 * over 0..2, and draws through plotxymode on the left or right figure.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include "common/paths.h"
#include <cmath>

#include <QSpinBox>

#include "common/widgets/typed_child.h"
#include "import/operators.h"
#include "plotting/colour_wheel.h"
#include "plotting/widgets/peak_marks.h"
#include "tests/plotting/widgets/plot_fixture.h"

namespace kv {
namespace {

class InteractXY : public PlotWindow {
 protected:
  // Curves A = x*x and B = 2x, with ranges 0..2 in x and 0..1 in y, and legend and x normalisation
  // off, so each test turns on only what it checks.
  void SetUp() override {
    PlotWindow::SetUp();
    // click also emits clicked, which setChecked alone does not.
    if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
    addCurve("A", [](double x) { return x * x; });
    addCurve("B", [](double x) { return 2 * x; });
    setFields("0", "0", "0", "2", "0", "1");
    ws->xnormValue->setText("0");
    ws->xnormcb->setChecked(false);
    ws->legcb->setChecked(false);
  }
  // Adds or replaces a curve of n points evenly over 0..hi with y = f(x); the key enters the data
  // box only once.
  void addCurve(const QString& key, const std::function<double(double)>& f, int n = 21, double hi = 2) {
    Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(n, 0, hi), y(n);
    for (int i = 0; i < n; ++i) y[i] = f(x[i]);
    ws->d[key] = DataSet::curve(key, x, y);
    if (ws->dataBox->findText(key) < 0) ws->dataBox->addItem(key);
  }
  // Clears and draws the keys on the left figure (axdyn) or the right one (axspec), with the drawn
  // range set to 0, 2, 0, 1, and returns the line plotxymode gives back.
  Line* draw(const QStringList& keys, bool left = true) {
    ws->drawn().nd = keys;
    ws->drawn().xyr = {0, 2, 0, 1};
    ws->customAxClear(left ? ws->figures().axdyn : ws->figures().axspec);
    return ws->plotxymode(left ? ws->figures().figdyn : ws->figures().figspec,
                          left ? ws->figures().axdyn : ws->figures().axspec, false, {0});
  }
  // f at the 21 points 0, 0.1, ..., 2, matching a curve made by addCurve with its defaults.
  static std::vector<double> of(const std::function<double(double)>& f) {
    std::vector<double> out;
    for (int i = 0; i <= 20; ++i) out.push_back(f(i * 0.1));
    return out;
  }
  // Element-wise comparison within 1e-12, with the index in each failure message.
  static void expectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
  }
};

TEST_F(InteractXY, CurvesDrawInOrderWithTheirStyleLimitsAndLegend) {
  ws->legcb->setChecked(true);
  Line* last = draw({"A", "B"});
  const auto lines = ws->figures().axdyn->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(last, lines[1]);
  expectNear(lines[0]->ydata(), of([](double x) { return x * x; }));
  expectNear(lines[1]->ydata(), of([](double x) { return 2 * x; }));
  EXPECT_EQ(lines[0]->markerSize(), 5);
  EXPECT_EQ(lines[0]->fillStyle(), QStringLiteral("none"));
  EXPECT_EQ(lines[0]->markerEdgeWidth(), 1.5);
  EXPECT_NE(lines[0]->color(), lines[1]->color());
  EXPECT_EQ(ws->drawn().legendtext_dyn, QStringList({"A", "B"}));
  EXPECT_TRUE(ws->drawn().legendtext_spec.isEmpty());
  EXPECT_EQ(ws->figures().axdyn->xlim(), std::make_pair(0.0, 2.0));
  EXPECT_NEAR(ws->figures().axdyn->ylim().first, 0, 1e-12);
  // Both curves reach 4 at x = 2; the top y limit is 4.2, 0.2 above that.
  EXPECT_NEAR(ws->figures().axdyn->ylim().second, 4.2, 1e-12);
  ASSERT_NE(ws->figures().axdyn->currentLegend(), nullptr);
  EXPECT_EQ(ws->figures().axdyn->currentLegend()->texts().size(), 2);
  EXPECT_NEAR(ws->figures().axdyn->currentLegend()->props().frameAlpha, 0.25, 1e-12);
  EXPECT_FALSE(ws->figures().axdyn->currentLegend()->props().draggable);
  EXPECT_EQ(ws->drawn().minmax_xy, QList<double>({0, 4, 0, 4}));
  EXPECT_TRUE(ws->figures().axspec->lines().empty());
}

TEST_F(InteractXY, BackgroundOperatorsAndTheirLengthRule) {
  // The background widgets, by their names in the workspace's form.
  auto* bgdataList = child<QListWidget>(ws, "bgdataList");
  auto* bgdataCb = child<QCheckBox>(ws, "bgdataCb");
  bgdataCb->setEnabled(true);
  bgdataCb->setChecked(true);
  // One entry subtracting B; backgroundEntryText builds the entry's text.
  fill(bgdataList, {backgroundEntryText("Subtract", "B")});
  draw({"A"});
  // A minus B point by point: x*x - 2x.
  expectNear(ws->figures().axdyn->lines()[0]->ydata(), of([](double x) { return x * x - 2 * x; }));

  // A background that ends before the curve's cut: the curve stays, with the orange note.
  addCurve("C", [](double) { return 1.0; }, 11, 1);
  fill(bgdataList, {backgroundEntryText("Subtract", "C")});
  pw->statusBar()->clearMessage();
  ws->customAxClear(ws->figures().axdyn);
  draw({"A"});
  expectNear(ws->figures().axdyn->lines()[0]->ydata(), of([](double x) { return x * x; }));
  EXPECT_EQ(status(), QString::fromLatin1(kOperatedLengthNote));
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains(QLatin1String("orange")));

  // A curve without an entry of its own is drawn unchanged with the same note.
  fill(bgdataList, {backgroundEntryText("Subtract", "B")});
  pw->statusBar()->clearMessage();
  ws->customAxClear(ws->figures().axdyn);
  draw({"A", "B"});
  expectNear(ws->figures().axdyn->lines()[1]->ydata(), of([](double x) { return 2 * x; }));
  EXPECT_EQ(status(), QString::fromLatin1(kOperatedLengthNote));
}

// With rotateCb the line's x data is the former y and its y data the former x, and the x limits
// run from 4.2 down to 0.
TEST_F(InteractXY, QuarterTurnPutsTheFormerYAcrossFromRightToLeft) {
  ws->figures().optsDynW->rotateCb->setChecked(true);
  draw({"A"});
  Line* l = ws->figures().axdyn->lines()[0];
  expectNear(l->xdata(), of([](double x) { return x * x; }));
  expectNear(l->ydata(), of([](double x) { return x; }));
  EXPECT_NEAR(ws->figures().axdyn->xlim().first, 4.2, 1e-12);
  EXPECT_NEAR(ws->figures().axdyn->xlim().second, 0, 1e-12);
  EXPECT_EQ(ws->figures().axdyn->ylim(), std::make_pair(0.0, 2.0));
  ws->figures().optsDynW->rotateCb->setChecked(false);
}

TEST_F(InteractXY, RainbowCustomColoursAndShortColourLists) {
  for (const char* k : {"C", "D"}) addCurve(k, [](double x) { return x; });
  ws->rgbcol->setChecked(true);
  draw({"A", "B", "C", "D"}, false);
  const auto lines = ws->figures().axspec->lines();
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Line i of n = 4 takes the hue i/4 through h2rgb.
    const Rgb c = h2rgb(i / 4.0);
    EXPECT_NEAR(lines[size_t(i)]->color().redF(), c[0], 0.01) << i;
    EXPECT_NEAR(lines[size_t(i)]->color().greenF(), c[1], 0.01) << i;
    EXPECT_NEAR(lines[size_t(i)]->color().blueF(), c[2], 0.01) << i;
  }
  EXPECT_EQ(ws->drawn().legendtext_spec.size(), 4);
  ws->rgbcol->setChecked(false);

  ws->customAxClear(ws->figures().axspec);
  ws->figures().clrCbspec->setChecked(true);
  // Two colours given directly as RGB triples in 0..1.
  ws->figures().clxdlgR->cListItems = {{1, 0, 0}, {0, 0, 1}};
  draw({"A", "B"}, false);
  EXPECT_EQ(ws->figures().axspec->lines()[0]->color().rgb(), QColor(Qt::red).rgb());
  EXPECT_EQ(ws->figures().axspec->lines()[1]->color().rgb(), QColor(Qt::blue).rgb());
  ws->customAxClear(ws->figures().axspec);
  EXPECT_THROW(draw({"A", "B", "C"}, false), Error);  // the list has no third colour
}

// The colours typed into the left colour list reach the next Plot however its window is closed;
// Return in the colour field opens no colour chooser and keeps what was typed.
TEST_F(InteractXY, TheColourListReachesThePlotHoweverItsWindowCloses) {
  // Multi-data mode with A and B listed; the colour check box is clicked as a user would.
  fill(ws->dataList, {"A", "B"});
  setMode(ws->multD);
  pw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pw.get()));
  QTest::mouseClick(ws->figures().clrCbdyn, Qt::LeftButton);
  ASSERT_TRUE(ws->figures().clrCbdyn->isChecked());
  clrDlg* dlg = ws->figures().clxdlgL.get();

  struct Way {
    const char* how;
    std::function<void()> close;
    QStringList typed;  // added with "+" in this order, each at the top of the list
    std::vector<QColor> drawn;
  };
  // Each add goes to the top, so the drawn order is the typed order reversed: red then blue draws
  // blue, red.
  const Way ways[] = {
      {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
       {"(255.0, 0.0, 0.0)", "(0.0, 0.0, 255.0)"}, {Qt::blue, Qt::red}},
      {"the window's close", [dlg] { dlg->close(); },
       {"(0.0, 255.0, 0.0)", "(255.0, 0.0, 255.0)"}, {Qt::magenta, Qt::green}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    QTest::mouseClick(ws->figures().clrBtndyn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    while (dlg->cList->count() > 0) QTest::mouseClick(dlg->remBtn, Qt::LeftButton);
    for (const QString& colour : way.typed) {
      QTest::mouseClick(dlg->clrtext, Qt::LeftButton);
      // Ctrl+A selects the old text so the typed colour replaces it.
      QTest::keyClick(dlg->clrtext, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(dlg->clrtext, colour);
      // A window that Return opened would wait for its answer inside the key press: it is taken here.
      QString opened;
      bool looked = false;
      // A zero-delay timer also runs inside any nested loop that Return starts, so it can see and
      // close a modal; in either case it records that it ran.
      QTimer::singleShot(0, dlg, [&] {
        if (QWidget* m = kvtest::currentModal()) {
          opened = m->windowTitle();
          m->close();
        }
        looked = true;
      });
      QTest::keyClick(dlg->clrtext, Qt::Key_Return);
      // Waits for the timer so the check covers the whole handling of Return.
      ASSERT_TRUE(kvtest::waitUntil([&] { return looked; }));
      EXPECT_EQ(opened.toStdString(), "") << "Return opened a window";
      EXPECT_EQ(dlg->clrtext->text().toStdString(), colour.toStdString());
      QTest::mouseClick(dlg->addBtn, Qt::LeftButton);
    }
    // Focus must still be inside the colour window, so the Escape of the first way reaches it.
    ASSERT_TRUE(QApplication::focusWidget() && dlg->isAncestorOf(QApplication::focusWidget()));
    way.close();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !dlg->isVisible(); }));

    pw->statusBar()->clearMessage();
    // Plots with the real submit button; the lines must carry the list's colours.
    QTest::mouseClick(ws->submitButton, Qt::LeftButton);
    EXPECT_EQ(status().toStdString(), "Success!");
    const auto lines = dataLines(ws->figures().axdyn);
    ASSERT_EQ(lines.size(), way.drawn.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]->color().rgb(), way.drawn[i].rgb()) << i;
  }
}

TEST_F(InteractXY, PlotActionDrawsOnTheChosenFigureAndMarksPeaks) {
  const double centres[] = {532.44, 600};
  // 30001 points over 400..700, a step of 0.01, with gaussian peaks at 532.44 and 600 of heights 1
  // and 0.8.
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(30001, 400, 700), y(x.size());
  for (Eigen::Index i = 0; i < x.size(); ++i)
    y[i] = std::exp(-std::pow((x[i] - centres[0]) / 5, 2)) + 0.8 * std::exp(-std::pow((x[i] - centres[1]) / 5, 2));
  ws->d[QStringLiteral("G")] = DataSet::curve(QStringLiteral("G"), x, y);
  ws->dataBox->addItem(QStringLiteral("G"));
  ws->dataBox->setCurrentText(QStringLiteral("G"));
  // The x range 400..700 covers both peaks.
  setFields("0", "0", "400", "700", "0", "1");
  // With plot right only axspec gets the line.
  ws->graphsel->setCurrentText(QStringLiteral("plot right"));
  ws->figures().optsSpecW->showPeaksCb->setChecked(true);
  ws->figures().optsSpecW->peaksNo->setValue(2);
  setMode(ws->singleMode);
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  ASSERT_EQ(ws->figures().axspec->lines().size(), 1u);
  EXPECT_TRUE(ws->figures().axdyn->lines().empty());
  QStringList marks;
  for (Text* t : ws->figures().axspec->texts())
    if (t->hasArrow()) marks << t->text();
  // Marks are labelled with one decimal.
  EXPECT_EQ(marks, QStringList({"532.4", "600.0"}));
  for (Text* t : ws->figures().axspec->texts()) {
    if (!t->hasArrow()) continue;
    EXPECT_TRUE(t->props().box);
    EXPECT_EQ(t->coords(), Coords::Axes);
    EXPECT_TRUE(t->props().draggable);
  }
  Text* first = nullptr;
  for (Text* t : ws->figures().axspec->texts())
    if (t->text() == QLatin1String("532.4")) first = t;
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->arrowTarget().x(), 532.44, 1e-9);
  // The mark's text sits at x = 532.44/700 and at the top, y = 1, in axes coordinates, while its
  // arrow points at the data x.
  EXPECT_NEAR(first->position().x(), 532.44 / 700, 1e-9);
  EXPECT_NEAR(first->position().y(), 1.0, 1e-9);

  // n = 0 marks nothing; more than there are marks them all; no lines fails.
  PlotCanvas c;
  c.axes->plot(std::span<const double>(x.data(), size_t(x.size())), std::span<const double>(y.data(), size_t(y.size())));
  showMaxPeaks(c.axes, &c, 0);
  EXPECT_TRUE(c.axes->texts().empty());
  showMaxPeaks(c.axes, &c, 9);
  EXPECT_EQ(c.axes->texts().size(), 2u);
  PlotCanvas empty;
  EXPECT_THROW(showMaxPeaks(empty.axes, &empty, 1), Error);
}

}  // namespace
}  // namespace kv
