// One figure per feature of the figure layer, each checked for texts that collide or leave the
// canvas; with $KV_GALLERY_DIR set each is also written there as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <numbers>

#include "plotting/figure/figure.h"
#include "plotting/figure/layout_check.h"

namespace {

// Yields an empty string when KV_GALLERY_DIR is unset, and every caller treats that as "write no
// PNGs and make no directory".
QString galleryDir() { return qEnvironmentVariable("KV_GALLERY_DIR"); }

// The layout check runs whether or not the gallery directory is set, so each gallery test also
// checks layout on every run. A failure prints the figure's name and then one problem per line.
// The PNG is written only when the directory is set.
void save(kv::PlotCanvas& c, const QString& name) {
  const QStringList problems = kv::layoutProblemTexts(c);
  EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << "\n" << problems.join(QLatin1Char('\n')).toStdString();
  if (!galleryDir().isEmpty()) c.figure->savePng(QDir(galleryDir()).filePath(name + QStringLiteral(".png")));
}

// Gives n values from a to b with both ends included, spaced (b - a) / (n - 1) apart; for example,
// linspace(0, 10, 11) gives 0, 1, ..., 10.
std::vector<double> linspace(double a, double b, int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = a + (b - a) * i / (n - 1);
  return v;
}

class Gallery : public ::testing::Test {
 protected:
  // Creates the gallery directory, parents included, before any save. The style is reset because a
  // test may switch the shared current style.
  void SetUp() override {
    if (!galleryDir().isEmpty()) QDir().mkpath(galleryDir());
    kv::setCurrentStyle(QStringLiteral("default"));
  }
};

TEST_F(Gallery, LinesMarkersLegend) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
  auto x = linspace(0, 10, 40);
  const char* fmts[] = {"o-", "s", "--", "-.", ":", "r:", "v-", "^", "D-", "*"};
  QStringList names;
  for (int k = 0; k < 10; ++k) {
    std::vector<double> y;
    // Curve k is a sine shifted in phase by 0.4k and raised by 0.3k, so the ten curves stack
    // without lying on top of one another; curve 9 sits 2.7 higher than curve 0.
    for (double t : x) y.push_back(std::sin(t + k * 0.4) + k * 0.3);
    kv::LineProps p;
    p.format = QString::fromLatin1(fmts[k]);
    p.markerSize = 5;
    // Odd k gets hollow markers and even k gets filled ones, so both fill styles appear across the
    // ten formats.
    p.fillStyle = k % 2 ? QStringLiteral("none") : QStringLiteral("full");
    p.markerEdgeWidth = 1.5;
    c.axes->plot(x, y, p);
    // Each name quotes its format string, for example curve 1 "s", so the legend text also holds
    // quote characters.
    names << QStringLiteral("curve %1 \"%2\"").arg(k).arg(QString::fromLatin1(fmts[k]));
  }
  // The fourth curve's name becomes _nolegend_ while the other nine keep their own entries in the
  // two-column legend.
  names[3] = QStringLiteral("_nolegend_");
  kv::LegendProps lp;
  lp.columns = 2;
  lp.frameAlpha = 0;
  lp.fontSize = 8;
  c.axes->legend(names, lp);
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  c.axes->setYLabel(QStringLiteral("Counts"));
  c.axes->setTitle(QStringLiteral("Markers, line styles and a two-column legend"));
  // The layout is made only after all labels, the title and the legend exist, so it can take all
  // of them into account.
  c.figure->tightLayout();
  save(c, QStringLiteral("01_lines"));
}

TEST_F(Gallery, MapWithColourBarAndCursors) {
  // The same map is drawn once in each style and saved under a name carrying the style; the style
  // is reset after the loop.
  for (const char* style : {"default", "dark_background"}) {
    kv::setCurrentStyle(QString::fromLatin1(style));
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0, 0, 1, 1);
    auto x = linspace(400, 800, 300);
    auto y = linspace(-5, 20, 200);
    std::vector<double> z;
    for (double yy : y)
      for (double xx : x) z.push_back(std::exp(-std::pow((xx - 600) / 60, 2)) * std::exp(-std::abs(yy) / 8) + 0.05 * std::sin(xx / 10));
    const bool dark = QString::fromLatin1(style) == QLatin1String("dark_background");
    auto* map = c.axes->contourf(x, y, z, 100, dark ? QStringLiteral("twilight") : QStringLiteral("jet"));
    kv::TickParams tp;
    tp.direction = QStringLiteral("in");
    // An inward direction with a negative pad places the tick labels inside the axes box.
    tp.pad = -25;
    tp.labelColor = dark ? QColor(Qt::white) : QColor(Qt::black);
    c.axes->tickParams(tp);
    c.axes->setYLabel(QStringLiteral("Delay (ps)"));
    c.axes->setXLabel(QStringLiteral("Energy (eV)"));
    c.axes->setYLabelCoords(0.075, 0.5);
    c.axes->setXLabelCoords(0.5, 0.125);
    c.axes->setXLim(400, 800);
    c.axes->setYLim(-5, 20);
    // Figure fractions put the bar at x 0.96 to 0.97 and y 0.3 to 0.8.
    kv::Axes* cax = c.figure->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
    kv::ColorBarProps cb;
    // The bar shows only two ticks, at the map's lowest and highest values.
    cb.ticks = {map->zmin(), map->zmax()};
    cb.side = QStringLiteral("left");  // as the workspace has it: right of a bar at 0.96 is off the canvas
    cb.label = QStringLiteral("Counts");
    cb.labelPosition = QPointF(0.1, 1.05);
    cb.labelRotation = 0;
    cax->colorbar(map, cb);
    kv::LineProps cur;
    cur.format = QStringLiteral(":");
    cur.color = QColor(Qt::white);
    cur.alpha = 0.35;
    cur.role = kv::LineRole::VerticalCursor;
    // Two cursor lines cross at x = 620 and y = 3, drawn with the same props and differing only in
    // role.
    c.axes->axvline(620, cur);
    cur.role = kv::LineRole::HorizontalCursor;
    c.axes->axhline(3, cur);
    save(c, QStringLiteral("02_map_%1").arg(QString::fromLatin1(style)));
  }
  kv::setCurrentStyle(QStringLiteral("default"));
}

TEST_F(Gallery, NonUniformDescendingGridWithHole) {
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
  std::vector<double> x{10, 7, 6, 2, 0};
  std::vector<double> y{5, 4, 1, 0};
  std::vector<double> z;
  for (double yy : y)
    for (double xx : x) z.push_back(xx + yy);
  // Row 1 and column 2 is the node at y = 4, x = 6.
  z[1 * 5 + 2] = std::nan("");
  auto* m = c.axes->contourf(x, y, z, 10);
  kv::Axes* cax = c.figure->addAxes(QRectF(0.9, 0.12, 0.03, 0.78));
  // The main axes are narrowed to end at 0.85 so they stop short of the bar at 0.9.
  c.axes->setPosition(QRectF(0.1, 0.12, 0.75, 0.78));
  cax->colorbar(m, {});
  c.axes->setTitle(QStringLiteral("10 bands, descending non-uniform grid, NaN node"));
  save(c, QStringLiteral("03_grid"));
}

TEST_F(Gallery, TextsAnnotationsScientific) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0.075, 0.1);
  auto x = linspace(400, 700, 301);
  std::vector<double> y;
  // Two Gaussians, at 532.44 and at 610 with 0.4 of the height, scaled to about 1e-4.
  for (double t : x) y.push_back(1e-4 * (std::exp(-std::pow((t - 532.44) / 8, 2)) + 0.4 * std::exp(-std::pow((t - 610) / 15, 2))));
  c.axes->plot(x, y);
  c.axes->setScientific(kv::AxisWhich::Y, true, -2, 2);
  kv::TextProps tp;
  tp.coords = kv::Coords::Axes;
  tp.hAlign = Qt::AlignRight;
  tp.vAlign = Qt::AlignTop;
  tp.box = true;
  kv::ArrowProps ar;
  ar.connection = QStringLiteral("angle,angleA=0,angleB=60");
  // The text sits at axes x 532.44 / 700 ≈ 0.76 and y 0.98, hangs from its top-right corner, and
  // an angled arrow points to the peak at (532.44, 1e-4).
  c.axes->annotate(QStringLiteral("532.4"), QPointF(532.44, 1e-4), QPointF(532.44 / 700, 0.98), tp, ar);
  kv::TextProps rot;
  rot.rotation = 30;
  rot.color = QColor(Qt::darkGreen);
  c.axes->text(450, 5e-5, QStringLiteral("rotated 30°, $\\Delta E = \\frac{\\hbar}{\\tau}$"), rot);
  kv::TextProps fig;
  fig.coords = kv::Coords::Figure;
  fig.fontSize = 14;
  fig.bold = true;
  // Figure coordinates place the bold panel tag near the canvas's top-left corner, outside the
  // axes.
  c.axes->text(0.01, 0.95, QStringLiteral("(a)"), fig);
  c.axes->setTitle(QStringLiteral("Sample A, run 2"), 12);
  c.axes->setXLabel(QStringLiteral("Wavelength (nm)"));
  c.axes->setYLabel(QStringLiteral("Intensity $I_{0}^{2}$ (a.u.)"));
  c.axes->setMinorTicksOn(true);
  c.figure->tightLayout();
  save(c, QStringLiteral("04_texts"));
}

TEST_F(Gallery, ReversedAndRightTopAxes) {
  kv::PlotCanvas c(nullptr, nullptr, 6, 4, 100);
  auto x = linspace(0, 10, 50);
  std::vector<double> y;
  for (double t : x) y.push_back(t * t - 20);
  c.axes->plot(x, y, {.format = QStringLiteral("o-"), .markerSize = 4});
  // Limits of (10, 0) reverse the x axis, while y spans -20 to 80.
  c.axes->setXLim(10, 0);
  c.axes->setYAxisRight(true);
  c.axes->setXAxisTop(true);
  c.axes->setXLabel(QStringLiteral("reversed x on top"));
  c.axes->setYLabel(QStringLiteral("y on the right"));
  c.axes->setFrameWidth(2);
  kv::TickParams tp;
  tp.direction = QStringLiteral("inout");
  tp.length = 8;
  tp.width = 1.5;
  c.axes->tickParams(tp);
  c.figure->tightLayout();
  save(c, QStringLiteral("05_reversed"));
}

TEST_F(Gallery, EquationAxesOff) {
  // A wide, short canvas with no axes holds one centred equation at font size 20, a little below
  // the middle.
  kv::PlotCanvas c(nullptr, nullptr, 17.41, 2, 100);
  c.axes->setAxisOn(false);
  kv::TextProps tp;
  tp.coords = kv::Coords::Axes;
  tp.hAlign = Qt::AlignHCenter;
  tp.vAlign = Qt::AlignVCenter;
  tp.fontSize = 20;
  c.axes->text(0.5, 0.4, QStringLiteral(R"($p_0 \; \operatorname{exp}\left(\frac{- x}{p_1}\right) + \sqrt{x + 1} - \left\lfloor\frac{x}{2}\right\rfloor \cdot \alpha^{2}_{i} \pm \infty$)"), tp);
  save(c, QStringLiteral("06_equation"));
}

TEST_F(Gallery, ImageGrey) {
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
  const int rows = 60, cols = 80;
  std::vector<double> img;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) img.push_back(k < 40 ? 0.2 : 0.8 + 0.01 * r);
  // The extent rectangle starting at (10, 5) and sized 80 by 60 maps the image to x 10 to 90 and y
  // 5 to 65.
  auto* im = c.axes->imshow(img, rows, cols, QStringLiteral("gray"), QRectF(10, 5, 80, 60));
  (void)im;
  kv::TickParams tp;
  tp.direction = QStringLiteral("in");
  tp.pad = -25;
  tp.labelColor = Qt::red;
  c.axes->tickParams(tp);
  c.axes->setTitle(QStringLiteral("imshow, extent 10..90 x 5..65"));
  save(c, QStringLiteral("07_image"));
}

}  // namespace
