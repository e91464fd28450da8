// The map under axis formulas, as a user meets it: a press on the map takes the column and row
// drawn under the pointer, the cursors stand where the slices' columns and rows are drawn, over
// the map's own values there, the sliders run the way the drawn axes run with their handles under
// the cursors, and the pointer read-out follows the map drawn.
#include <cmath>

#include <algorithm>
#include <functional>

#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "common/number_text.h"
#include "plotting/figure/navigation_toolbar.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/plotting/widgets/plot_fixture.h"

namespace kv {
namespace {

class AxisFormulaMap : public PlotWindow {
 protected:
  // A spectrum map: x 400..800 nm every 10 nm, y 0..5 every 0.05, z = x + 1000 y, so a slice
  // tells which column or row it is.
  void SetUp() override {
    PlotWindow::SetUp();
    const Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(41, 400, 800);
    const Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(101, 0, 5);
    RowMajorArray z(w.size(), t.size());
    for (Eigen::Index i = 0; i < w.size(); ++i)
      for (Eigen::Index j = 0; j < t.size(); ++j) z(i, j) = t[j] + 1000 * w[i];
    addMap(DataSet::map(QStringLiteral("spectra"), t, w, z));
    setFields("500", "2", "400", "800", "0", "5");
    setMode(ws->singleMode);
    ws->figures().m2D->resize(741, 461);
  }
  void formulas(const QString& fx, const QString& fy) {
    fill(ws->fxList, {fx.isEmpty() ? QStringLiteral("x") : fx});
    fill(ws->fyList, {fy.isEmpty() ? QStringLiteral("y") : fy});
    if (ws->fxcb->isChecked() != !fx.isEmpty()) ws->fxcb->click();
    if (ws->fycb->isChecked() != !fy.isEmpty()) ws->fycb->click();
  }
  QWidget* mapWidget() const { return ws->figures().fig2D->plotWidget(); }
  void mouse(QEvent::Type type, QPointF p) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, p, mapWidget()->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(mapWidget(), &e);
  }
  // A press and release on the map at a point of its drawn axes.
  void pressMap(double x, double y) {
    const QPointF p = ws->figures().ax2D->dataToPixel(x, y);
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseButtonRelease, p);
  }
  static double at(const Line* l) { return l->xdata().front(); }
  static double atY(const Line* l) { return l->ydata().front(); }
  static std::vector<double> columnAt(double x) {
    std::vector<double> out;
    for (int i = 0; i <= 100; ++i) out.push_back(x + 1000 * (i * 0.05));
    return out;
  }
  static bool within(double v, std::pair<double, double> lim) {
    return v >= std::min(lim.first, lim.second) && v <= std::max(lim.first, lim.second);
  }
  // The map's own value drawn under both map cursors, as its read-out tells it.
  double zUnderCursors() const {
    const auto& fig = ws->figures();
    const QString text = fig.ax2D->formatCoord(at(fig.line2Dx), atY(fig.line2Dy));
    return pyFloat(text.section(QStringLiteral("z="), 1)).value_or(std::nan(""));
  }
  // Where a slider's handle is drawn, and how far along its axis (left to right, bottom to top,
  // 0 to 1) its centre stands.
  static QRect handle(QSlider* s) {
    struct Open : QSlider {
      using QSlider::initStyleOption;
    };
    QStyleOptionSlider opt;
    (s->*&Open::initStyleOption)(&opt);
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  }
  static double handleAlong(QSlider* s) {
    const QRect h = handle(s);
    if (s->orientation() == Qt::Horizontal) return double(h.left()) / (s->width() - h.width());
    return 1 - double(h.top()) / (s->height() - h.height());
  }
  static double cursorAlong(double v, std::pair<double, double> lim) {
    return (v - std::min(lim.first, lim.second)) / std::abs(lim.second - lim.first);
  }
  // A drag of a slider's handle by (dx, dy) pixels, let go there.
  static void drag(QSlider* s, QPoint by) {
    const QPoint from = handle(s).center();
    QTest::mousePress(s, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(s, from + by * step / 4);
    QTest::mouseRelease(s, Qt::LeftButton, {}, from + by);
  }
};

// The press at the drawn place of the 600 nm column and the 1.0 row, whichever way each formula
// turns its axis: the fields take the column's and row's own values, the slices are theirs, and
// every cursor stands on the map where they are drawn.
TEST_F(AxisFormulaMap, APressTakesTheColumnAndRowDrawnUnderThePointer) {
  const auto identity = [](double v) { return v; };
  const struct {
    const char* what;
    QString fx, fy;
    std::function<double(double)> f, g;
  } rows[] = {
      {"f(x) that reverses x (nm to eV)", "1239.84/x", "", [](double x) { return 1239.84 / x; }, identity},
      {"f(x) that keeps the order (nm to um)", "x/1000", "", [](double x) { return x / 1000; }, identity},
      {"f(y) that reverses y", "", "10-2*y", identity, [](double y) { return 10 - 2 * y; }},
      {"both", "1239.84/x", "y*1000", [](double x) { return 1239.84 / x; }, [](double y) { return y * 1000; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    setFields("500", "2", "400", "800", "0", "5");
    formulas(r.fx, r.fy);
    plot();
    ASSERT_EQ(status(), "Success!");
    // Without a formula the press lies inside the step of 600 (x: 0.01, y: the 0.05 of the slider).
    const double px = r.fx.isEmpty() ? 600.004 : r.f(600);
    const double py = r.fy.isEmpty() ? 1.02 : r.g(1.0);
    pressMap(px, py);
    ASSERT_EQ(status(), "Success!");

    const auto& fig = ws->figures();
    EXPECT_EQ(ws->xValue->text().toStdString(), "600.0");
    EXPECT_EQ(ws->yValue->text().toStdString(), "1.0");
    const std::vector<double> right = ws->drawn().lineplotspec->ydata();
    EXPECT_EQ(right, columnAt(600));
    const std::vector<double> left = ws->drawn().lineplotdyn->ydata();
    ASSERT_FALSE(left.empty());
    EXPECT_DOUBLE_EQ(*std::min_element(left.begin(), left.end()), 400 + 1000);

    const double x = r.f(600);
    EXPECT_NEAR(at(fig.line2Dx), x, 1e-9);
    EXPECT_NEAR(atY(fig.line2Dy), r.g(1.0), 1e-9);
    EXPECT_NEAR(at(ws->drawn().linedyn), x, 1e-9);
    EXPECT_NEAR(at(ws->drawn().linespec), r.g(1.0), 1e-9);
    EXPECT_TRUE(within(at(fig.line2Dx), fig.ax2D->xlim()));
    EXPECT_TRUE(within(atY(fig.line2Dy), fig.ax2D->ylim()));
    EXPECT_DOUBLE_EQ(zUnderCursors(), 600 + 1000 * 1.0);
  }
}

// The sliders dragged and stepped with keys, whichever way each formula turns its axis: the cursor
// goes the way the handle goes, the handle stays under it, and the fields and slices take the own
// value of the column (row) the cursor stands on. Without a formula the slider counts own values.
TEST_F(AxisFormulaMap, TheSlidersRunTheWayTheDrawnAxesRun) {
  pw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pw.get()));
  const struct {
    const char* what;
    QString fx, fy;
  } rows[] = {
      {"f(x) that reverses x (nm to eV)", "1239.84/x", ""},
      {"f(x) that keeps the order (nm to um)", "x/1000", ""},
      {"f(y) that reverses y", "", "10-2*y"},
      {"both", "1239.84/x", "y*1000"},
      {"no formula", "", ""},
  };
  const auto& fig = ws->figures();
  QSlider* sx = fig.sliderx;
  QSlider* sy = fig.slidery;
  // Each cursor stands on the column (row) whose own value its field holds under a formula, at the
  // field's value without one, over the map's value there, and as far along its axis as its
  // slider's handle (within a column's or row's step); the slices are of those columns and rows.
  const auto expectOnTheirColumnAndRow = [&](bool fx, bool fy, const char* after) {
    SCOPED_TRACE(after);
    const double x = pyFloat(ws->xValue->text()).value(), y = pyFloat(ws->yValue->text()).value();
    const double column = 10 * std::round(x / 10), row = std::round(y * 20) / 20;
    if (fx) EXPECT_DOUBLE_EQ(x, column) << "x " << x << " is no column's own value";
    else EXPECT_DOUBLE_EQ(at(fig.line2Dx), x);
    if (fy) EXPECT_DOUBLE_EQ(y, row) << "y " << y << " is no row's own value";
    else EXPECT_DOUBLE_EQ(atY(fig.line2Dy), y);
    EXPECT_EQ(ws->drawn().lineplotspec->ydata(), columnAt(column));
    EXPECT_DOUBLE_EQ(zUnderCursors(), column + 1000 * row);
    EXPECT_NEAR(handleAlong(sx), cursorAlong(at(fig.line2Dx), fig.ax2D->xlim()), 0.03);
    EXPECT_NEAR(handleAlong(sy), cursorAlong(atY(fig.line2Dy), fig.ax2D->ylim()), 0.03);
    EXPECT_DOUBLE_EQ(at(ws->drawn().linedyn), at(fig.line2Dx));
    EXPECT_DOUBLE_EQ(at(ws->drawn().linespec), atY(fig.line2Dy));
  };
  const auto pixelX = [&] { return fig.ax2D->dataToPixel(at(fig.line2Dx), atY(fig.line2Dy)).x(); };
  const auto pixelY = [&] { return fig.ax2D->dataToPixel(at(fig.line2Dx), atY(fig.line2Dy)).y(); };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    setFields("500", "2", "400", "800", "0", "5");
    formulas(r.fx, r.fy);
    plot();
    ASSERT_EQ(status(), "Success!");
    ASSERT_EQ(pyFloat(ws->xValue->text()), 500.0);
    const bool fx = !r.fx.isEmpty(), fy = !r.fy.isEmpty();
    expectOnTheirColumnAndRow(fx, fy, "the plot");

    double before = pixelX();
    drag(sx, {sx->width() / 4, 0});
    EXPECT_GT(pixelX(), before + 20) << "dragged right, the cursor went from " << before << " to " << pixelX();
    expectOnTheirColumnAndRow(fx, fy, "a drag of the x slider");
    EXPECT_EQ(ws->drawn().t, std::vector<double>{pyFloat(ws->xValue->text()).value()});
    EXPECT_NEAR(ws->drawn().linedyn->color().alphaF(), 0.25, 0.01);  // let go: at rest

    // Right steps the handle until the field changes: under a formula to the next column drawn on
    // the right, without one by the slider's step.
    const QString x = ws->xValue->text();
    before = pixelX();
    for (int i = 0; i < 1000 && ws->xValue->text() == x; ++i) QTest::keyClick(sx, Qt::Key_Right);
    EXPECT_GT(pixelX(), before);
    EXPECT_NEAR(std::abs(pyFloat(ws->xValue->text()).value() - pyFloat(x).value()), fx ? 10 : 0.01, 1e-9)
        << x.toStdString() << " became " << ws->xValue->text().toStdString();
    expectOnTheirColumnAndRow(fx, fy, "Right");

    before = pixelY();
    drag(sy, {0, -sy->height() / 4});
    EXPECT_LT(pixelY(), before - 20) << "dragged up, the cursor went from " << before << " to " << pixelY();
    expectOnTheirColumnAndRow(fx, fy, "a drag of the y slider");
    EXPECT_EQ(ws->drawn().w, std::vector<double>{pyFloat(ws->yValue->text()).value()});
  }
  // Without a formula the positions are the Part's: value × precision.
  EXPECT_EQ(sx->value(), qRound(pyFloat(ws->xValue->text()).value() * 100));
  EXPECT_EQ(sy->value(), qRound(pyFloat(ws->yValue->text()).value() * 20));
}

// A map mirrored in x under a formula that reverses x: the cursor stands on the half that is not
// the mirror's, over the column it names, and its slider runs along that half.
TEST_F(AxisFormulaMap, TheMirroredMapKeepsItsCursorOnItsOwnHalf) {
  pw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pw.get()));
  formulas("1239.84/x", "");
  ws->figures().opts2DW->mirrorX->setChecked(true);
  plot();
  ASSERT_EQ(status(), "Success!");
  const auto& fig = ws->figures();
  EXPECT_NEAR(fig.ax2D->xlim().first, -1239.84 / 400, 1e-9);
  EXPECT_NEAR(at(fig.line2Dx), 1239.84 / 500, 1e-9);
  EXPECT_DOUBLE_EQ(zUnderCursors(), 500 + 1000 * 2);

  const double before = at(fig.line2Dx);
  drag(fig.sliderx, {fig.sliderx->width() / 4, 0});
  const double x = pyFloat(ws->xValue->text()).value();
  EXPECT_GT(at(fig.line2Dx), before);
  EXPECT_LT(x, 500);
  EXPECT_NEAR(at(fig.line2Dx), 1239.84 / x, 1e-9);
  EXPECT_EQ(ws->drawn().lineplotspec->ydata(), columnAt(x));
  EXPECT_DOUBLE_EQ(zUnderCursors(), x + 1000 * 2);
}

// The read-out says what lies under the pointer on the map drawn now: a map drawn again without
// the formula is read in its own units at once, with the pointer where it was.
TEST_F(AxisFormulaMap, TheReadOutFollowsTheMapDrawn) {
  formulas("1239.84/x", "");
  plot();
  ASSERT_EQ(status(), "Success!");
  const QPointF p = ws->figures().ax2D->dataToPixel(1239.84 / 600, 2.02);
  mouse(QEvent::MouseMove, p);
  const QString eV = ws->figures().m2DTlb->coordinatesText();
  ASSERT_TRUE(eV.startsWith("x=2.06")) << eV.toStdString();

  formulas("", "");
  plot();
  ASSERT_EQ(status(), "Success!");
  const QPointF d = ws->figures().ax2D->pixelToData(p);
  EXPECT_EQ(ws->figures().m2DTlb->coordinatesText().toStdString(),
            ws->figures().ax2D->formatCoord(d.x(), d.y()).toStdString());
  EXPECT_TRUE(within(d.x(), {400, 800})) << d.x();
}

}  // namespace
}  // namespace kv
