// The map under axis formulas, as a user meets it: a press on the map takes the column and row
// drawn under the pointer, the cursors stand where the slices' columns and rows are drawn, and
// the pointer read-out follows the map drawn.
#include <cmath>

#include <algorithm>
#include <functional>

#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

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
    EXPECT_EQ(fig.sliderx->value(), 60000);

    const double x = r.f(600);
    EXPECT_NEAR(at(fig.line2Dx), x, 1e-9);
    EXPECT_NEAR(atY(fig.line2Dy), r.g(1.0), 1e-9);
    EXPECT_NEAR(at(ws->drawn().linedyn), x, 1e-9);
    EXPECT_NEAR(at(ws->drawn().linespec), r.g(1.0), 1e-9);
    EXPECT_TRUE(within(at(fig.line2Dx), fig.ax2D->xlim()));
    EXPECT_TRUE(within(atY(fig.line2Dy), fig.ax2D->ylim()));

    // The sliders move the slices and the cursors with them, on the map and the slice figures.
    fig.sliderx->setValue(70000);
    EXPECT_EQ(ws->drawn().lineplotspec->ydata(), columnAt(700));
    EXPECT_NEAR(at(fig.line2Dx), r.f(700), 1e-9);
    EXPECT_NEAR(at(ws->drawn().linedyn), r.f(700), 1e-9);
    emit fig.sliderx->sliderReleased();
    EXPECT_NEAR(at(fig.line2Dx), r.f(700), 1e-9);
    fig.slidery->setValue(60);
    EXPECT_NEAR(atY(fig.line2Dy), r.g(3.0), 1e-9);
    EXPECT_NEAR(at(ws->drawn().linespec), r.g(3.0), 1e-9);
    emit fig.slidery->sliderReleased();
    EXPECT_NEAR(atY(fig.line2Dy), r.g(3.0), 1e-9);
    EXPECT_NEAR(at(fig.line2Dx), r.f(700), 1e-9);
  }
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
