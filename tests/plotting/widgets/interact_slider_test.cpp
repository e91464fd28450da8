/*
 * Tests the map window's x and y sliders and presses on the map. The fixture's map gives each
 * column distinct values, so a slice shows by its numbers which column it came from; column(x)
 * builds the expected right slice. A slider position becomes a field value at 100 steps per unit
 * for x and 20 for y. In the single mode, a moving slider re-slices the map live and draws its
 * cursors opaque without rendering the map again. Only the release stores the slice in drawn().t
 * or drawn().w and fades the cursors. In other modes, or before any plot, a move only sets the
 * field and shifts cursors.
 */
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include "common/paths.h"
#include <QMouseEvent>
#include <QSlider>

#include "common/number_text.h"
#include "plotting/figure/navigation_toolbar.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/plotting/widgets/plot_fixture.h"

namespace kv {
namespace {

class InteractSliders : public PlotWindow {
 protected:
  // x 0..10 step 0.01 (1001 columns), y 0..5 step 0.05 (101 rows), z = 100 x + y.
  void SetUp() override {
    PlotWindow::SetUp();
    Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(1001, 0, 10);
    Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(101, 0, 5);
    RowMajorArray z(w.size(), t.size());
    for (Eigen::Index i = 0; i < w.size(); ++i)
      for (Eigen::Index j = 0; j < t.size(); ++j) z(i, j) = 100 * t[j] + w[i] + 1;
    addMap(DataSet::map(QStringLiteral("fine"), t, w, z));
    // The cursors start at x = 3 and y = 1, so the first plot slices column 3 and row 1.
    setFields("3", "1");
    setMode(ws->singleMode);
  }
  // One value per row i = 0..100 at y = 0.05 i, following SetUp's z: column(7) runs 701, 701.05,
  // ..., 706.
  static std::vector<double> column(double x) {
    std::vector<double> out;
    for (int i = 0; i <= 100; ++i) out.push_back(100 * x + i * 0.05 + 1);
    return out;
  }
  // The size assertion stops the loop from indexing past the shorter vector; each mismatch reports
  // its index.
  static void expectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
  }
  // Emits the signal directly, so a test can run a drag as separate setValue moves and then let go
  // at a chosen moment.
  void release(QSlider* s) { emit s->sliderReleased(); }
};

// The text is the shortest one that still keeps a decimal point: position 100 gives 1.0 rather
// than 1.
TEST_F(InteractSliders, ValueTextsAreTheShortestWithADecimalPoint) {
  ws->figures().sliderx->setRange(-1000, 1000);
  ws->figures().slidery->setRange(-1000, 1000);
  const std::pair<int, const char*> xs[] = {{123, "1.23"}, {100, "1.0"}, {-250, "-2.5"}, {1, "0.01"}};
  for (const auto& [pos, text] : xs) {
    ws->figures().sliderx->setValue(pos);
    EXPECT_EQ(ws->xValue->text(), QString::fromLatin1(text)) << pos;
  }
  // y steps are 0.05 each: 247 × 0.05 = 12.35 and -20 × 0.05 = -1.0.
  const std::pair<int, const char*> ys[] = {{247, "12.35"}, {1, "0.05"}, {-20, "-1.0"}};
  for (const auto& [pos, text] : ys) {
    ws->figures().slidery->setValue(pos);
    EXPECT_EQ(ws->yValue->text(), QString::fromLatin1(text)) << pos;
  }
}

TEST_F(InteractSliders, XDragInSelectedReslicesLiveWithoutRenderingTheMap) {
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  Line* right = ws->drawn().lineplotspec;
  ASSERT_NE(right, nullptr);
  const std::vector<double> positions = right->xdata();
  expectNear(right->ydata(), column(3));
  // The render count taken here shows later that live slicing never redraws the map image.
  const int renders = ws->drawn().cs2D->renderCount();

  // Positions 300, 350, ..., 700 walk the value from 3.0 to 7.0, as a drag would.
  for (int pos = 300; pos <= 700; pos += 50) ws->figures().sliderx->setValue(pos);
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("7.0"));
  expectNear(right->ydata(), column(7));
  // Only the values are recomputed; the row positions along the slice stay the same.
  EXPECT_EQ(right->xdata(), positions);
  EXPECT_EQ(ws->drawn().cs2D->renderCount(), renders);
  // Dragged cursors are opaque and stay the last lines of their axes.
  EXPECT_EQ(ws->figures().axdyn->lines().back(), ws->drawn().linedyn);
  EXPECT_EQ(ws->drawn().linedyn->color().alpha(), 255);
  EXPECT_EQ(ws->figures().line2Dx->color().alpha(), 255);
  EXPECT_DOUBLE_EQ(ws->figures().line2Dx->xdata().front(), 7.0);
  EXPECT_DOUBLE_EQ(ws->drawn().linedyn->xdata().front(), 7.0);

  const auto yLimits = ws->figures().axspec->ylim();
  release(ws->figures().sliderx);
  EXPECT_EQ(ws->drawn().t, std::vector<double>{7.0});
  EXPECT_EQ(ws->figures().axspec->ylim(), yLimits);  // an x drag leaves the right figure's limits
  // Once released, the slice cursor fades to alpha 0.25 and both map cursors to 0.35.
  EXPECT_NEAR(ws->drawn().linedyn->color().alphaF(), 0.25, 0.01);
  EXPECT_NEAR(ws->figures().line2Dx->color().alphaF(), 0.35, 0.01);
  EXPECT_NEAR(ws->figures().line2Dy->color().alphaF(), 0.35, 0.01);
  EXPECT_DOUBLE_EQ(ws->figures().line2Dy->ydata().front(), 1.0);
  EXPECT_EQ(ws->figures().axdyn->lines().back(), ws->drawn().linedyn);
  expectNear(right->ydata(), column(7));  // the release recomputes nothing
  EXPECT_EQ(ws->drawn().cs2D->renderCount(), renders);
}

TEST_F(InteractSliders, YDragInSelectedFollowsTheRowAndItsLimits) {
  plot();
  Line* left = ws->drawn().lineplotdyn;
  const std::vector<double> positions = left->xdata();
  ws->figures().slidery->setValue(60);  // y = 3
  EXPECT_EQ(ws->yValue->text(), QStringLiteral("3.0"));
  ASSERT_EQ(left->ydata().size(), positions.size());
  for (size_t j = 0; j < positions.size(); ++j) EXPECT_NEAR(left->ydata()[j], 100 * positions[j] + 3 + 1, 1e-9);
  // Row y = 3 runs from 100·0 + 3 + 1 = 4 to 100·10 + 3 + 1 = 1004; each limit is padded by 5 % of
  // its own size, giving 3.8 and 1054.2.
  const double lo = 4, hi = 1004;
  EXPECT_NEAR(ws->figures().axdyn->ylim().first, lo - 0.05 * lo, 1e-9);
  EXPECT_NEAR(ws->figures().axdyn->ylim().second, hi + 0.05 * hi, 1e-9);
  EXPECT_EQ(ws->figures().axspec->lines().back(), ws->drawn().linespec);
  EXPECT_DOUBLE_EQ(ws->drawn().linespec->xdata().front(), 3.0);
  EXPECT_DOUBLE_EQ(ws->figures().line2Dy->ydata().front(), 3.0);
  release(ws->figures().slidery);
  EXPECT_EQ(ws->drawn().w, std::vector<double>{3.0});
  EXPECT_NEAR(ws->drawn().linespec->color().alphaF(), 0.25, 0.01);
}

TEST_F(InteractSliders, LiveSliceRunsThePlotsChainAndNormalising) {
  ws->fycb->setChecked(true);
  fill(ws->fyList, {"y*2"});
  ws->frzcb->setChecked(true);
  fill(ws->frzList, {"z*10"});
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  Line* right = ws->drawn().lineplotspec;
  const std::vector<double> positions = right->xdata();
  // f(y) = y*2 turns the last row y = 5 into 10.
  EXPECT_NEAR(positions.back(), 10, 1e-9);  // the drawn positions went through f(y)
  ws->figures().sliderx->setValue(500);
  EXPECT_EQ(right->xdata(), positions);
  // The live slice also goes through z*10, so column 5's values 501..506 become 5010..5060.
  std::vector<double> expected = column(5);
  for (double& v : expected) v *= 10;
  expectNear(right->ydata(), expected);

  // Normalising by the largest value, also when the value field holds no number.
  ws->fycb->setChecked(false);
  ws->frzcb->setChecked(false);
  ws->ynormcb->setChecked(true);
  ws->ynormValue->setText("0");
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  // Position 400 is x = 4, whose column runs 401..406; with "abc" in the value field the slice is
  // divided by its largest value, so the front is 401/406.
  ws->ynormValue->setText("abc");
  ws->figures().sliderx->setValue(400);
  const auto& ys = ws->drawn().lineplotspec->ydata();
  EXPECT_NEAR(*std::max_element(ys.begin(), ys.end()), 1.0, 1e-12);
  EXPECT_NEAR(ys.front(), 401.0 / 406.0, 1e-12);
  // With a number in the field, the slice is divided by its value at that y, row 60, which becomes
  // 1.
  ws->ynormValue->setText("3");
  ws->figures().sliderx->setValue(450);
  EXPECT_NEAR(ws->drawn().lineplotspec->ydata()[60], 1.0, 1e-12);  // y = 3
}

TEST_F(InteractSliders, OtherModesMoveOnlyTheCursors) {
  fill(ws->dataList, {"fine"});
  fill(ws->yList, {"1"});
  fill(ws->xList, {"3"});
  setMode(ws->multD);
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  const std::vector<double> before = ws->drawn().lineplotspec->ydata();
  // 800 is x = 8.0 and 40 is y = 40 × 0.05 = 2.0; the slices drawn in the multD mode stay as they
  // were.
  ws->figures().sliderx->setValue(800);
  ws->figures().slidery->setValue(40);
  EXPECT_EQ(ws->drawn().lineplotspec->ydata(), before);
  EXPECT_DOUBLE_EQ(ws->drawn().linedyn->xdata().front(), 8.0);
  EXPECT_DOUBLE_EQ(ws->drawn().linespec->xdata().front(), 2.0);
  EXPECT_DOUBLE_EQ(ws->figures().line2Dx->xdata().front(), 8.0);
  EXPECT_DOUBLE_EQ(ws->figures().line2Dy->ydata().front(), 2.0);
}

TEST_F(InteractSliders, BeforeAnyPlotAMoveOnlySetsTheFieldAndLogsNothing) {
  // setValue clamps to the slider's range, so the range is widened to include position 420.
  ws->figures().sliderx->setRange(0, 1000);
  const QString log = QDir(userFolder()).filePath(QStringLiteral(".logs/Exception logs.txt"));
  // QFileInfo reports 0 bytes for a missing file, so the comparison holds even if no log exists
  // yet.
  const qint64 before = QFileInfo(log).size();
  ws->figures().sliderx->setValue(420);
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("4.2"));
  EXPECT_EQ(QFileInfo(log).size(), before);  // an expected condition, no failure
  EXPECT_TRUE(ws->figures().axdyn->lines().empty());
}

TEST_F(InteractSliders, PressOnTheMapTakesXInFullAndPlotsThere) {
  plot();
  FigureMouseEvent e;
  e.inaxes = ws->figures().ax2D;
  e.xdata = 2.7;
  e.ydata = 0.25;
  e.button = Qt::LeftButton;
  // A synthetic event straight to onClick2D takes its x and y exactly, with no pixel rounding.
  ws->onClick2D(e);
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("2.7"));
  EXPECT_EQ(ws->yValue->text(), QStringLiteral("0.25"));
  expectNear(ws->drawn().lineplotspec->ydata(), column(2.7));
  // After x min is lowered to -5, a press at -1.5 is taken as it is.
  ws->xminValue->setText("-5");
  e.xdata = -1.5;
  ws->onClick2D(e);
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("-1.5"));

  // A real press on the colour bar or while zooming changes nothing.
  ws->xminValue->setText("0");
  ws->xValue->setText("3");
  // A fixed size and a draw give the axes real pixel geometry, so dataToPixel and the presses
  // agree.
  ws->figures().m2D->resize(741, 461);
  ws->figures().fig2D->draw();
  QWidget* pw2 = ws->figures().fig2D->plotWidget();
  auto press = [&](QPointF p) {
    QMouseEvent ev(QEvent::MouseButtonPress, p, pw2->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pw2, &ev);
    QMouseEvent up(QEvent::MouseButtonRelease, p, pw2->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pw2, &up);
  };
  // A press on the colour bar's axes leaves the field untouched.
  press(ws->figures().c_map_ax->pixelRect().center());
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("3"));
  // The first zoom call turns zooming on, so the press goes to the zoom and not to the slice; the
  // second call turns it off.
  ws->figures().m2DTlb->zoom();
  press(ws->figures().ax2D->dataToPixel(6.5, 2));
  EXPECT_EQ(ws->xValue->text(), QStringLiteral("3"));
  ws->figures().m2DTlb->zoom();
  press(ws->figures().ax2D->dataToPixel(6.5, 2));
  // A real press goes through pixels, so x and y are only checked to within about a column and a
  // row.
  EXPECT_NEAR(pyFloat(ws->xValue->text()).value(), 6.5, 0.05);
  EXPECT_NEAR(pyFloat(ws->yValue->text()).value(), 2, 0.1);
}

}  // namespace
}  // namespace kv
