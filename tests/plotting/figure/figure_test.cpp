/*
 * Exercises the kv figure API end to end: canvases, axes, lines, filled maps, colour bars,
 * legends, text, export, clipboard, toolbar and mouse events. Almost every case builds a
 * PlotCanvas, which carries a figure and one axes, feeds it data and then calls toImage or draw,
 * which lays the figure out and renders it, before reading pixels or laid-out state. The current
 * style is process-wide state read when a canvas is built, so the fixture resets it before each
 * case. near compares colours with a tolerance, because antialiasing and colour maps rarely give
 * exact values.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "plotting/figure/figure.h"
#include "tests/plotting/figure/line_pieces.h"
#include "plotting/figure/navigation_toolbar.h"

namespace {

// A quiet NaN, used throughout as a missing data value.
const double kNaN = std::nan("");

// setCurrentStyle changes global state, and one case switches to dark_background. Without this
// reset, every case run after it would build dark figures with a different colour cycle.
class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::setCurrentStyle(QStringLiteral("default")); }
};

// True when each of red, green and blue differs by at most tol. Alpha is ignored. For example,
// (10,20,30) against (12,18,33) fails at tol 2 because blue is off by 3.
bool near(QRgb a, QRgb b, int tol = 2) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// The arguments give 7.41 by 4.61 inches at 100 dpi, which is 741 by 461 pixels. Default margins
// are figure fractions with y measured from the bottom, so the top edge is (1-0.9)*461 = 46.1 px.
// At 300 dpi the image grows to 7.41*300 = 2223 by 4.61*300 = 1383.
TEST_F(FigureTest, CanvasSizeAndMarginsFollowInchesAndDpi) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
  EXPECT_EQ(c.sizeHint(), QSize(741, 461));
  const QRectF r = c.axes->pixelRect();
  EXPECT_NEAR(r.left(), 0.075 * 741, 1);
  EXPECT_NEAR(r.right(), 0.95 * 741, 1);
  EXPECT_NEAR(r.top(), (1 - 0.9) * 461, 1);
  EXPECT_NEAR(r.bottom(), (1 - 0.12) * 461, 1);
  EXPECT_EQ(c.figure->toImage().size(), QSize(741, 461));
  EXPECT_EQ(c.figure->toImage(300).size(), QSize(2223, 1383));
}

TEST_F(FigureTest, LinesKeepOrderAndRawPoints) {
  kv::PlotCanvas c;
  const std::vector<double> x{5, 4, 3, 1, 2}, y{1, kNaN, 3, 4, 5};
  kv::Line* a = c.axes->plot(x, y, {.format = QStringLiteral("o-"), .label = QStringLiteral("a")});
  kv::Line* b = c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  // A vertical line is stored as two points with the same x, as checked below.
  kv::Line* v = c.axes->axvline(2.5, {.role = kv::LineRole::VerticalCursor});
  EXPECT_EQ(a->xdata(), x);
  ASSERT_EQ(a->ydata().size(), 5u);
  EXPECT_TRUE(std::isnan(a->ydata()[1]));
  EXPECT_EQ(a->ydata()[4], 5);
  // lines() returns the axes' lines in the order they were added, cursor lines included.
  EXPECT_EQ(c.axes->lines(), (std::vector<kv::Line*>{a, b, v}));
  EXPECT_EQ(v->role(), kv::LineRole::VerticalCursor);
  EXPECT_EQ(v->xdata(), (std::vector<double>{2.5, 2.5}));
  // Default colours come from the style's cycle, in order.
  EXPECT_EQ(a->color(), QColor("#1f77b4"));
  EXPECT_EQ(b->color(), QColor("#ff7f0e"));

  // moveToEnd puts a last and leaves the others in their relative order.
  c.axes->moveToEnd(a);
  EXPECT_EQ(c.axes->lines(), (std::vector<kv::Line*>{b, v, a}));
  c.axes->removeLine(v);
  EXPECT_EQ(c.axes->lines(), (std::vector<kv::Line*>{b, a}));
  // setYData replaces y only. Its length must still equal x's, so the one-value call below throws.
  a->setYData(std::vector<double>{9, 8, 7, 6, 5});
  EXPECT_EQ(a->xdata(), x);
  EXPECT_EQ(a->ydata()[0], 9);
  EXPECT_THROW(a->setYData(std::vector<double>{1}), kv::Error);
  EXPECT_THROW(c.axes->plot(std::vector<double>{1, 2}, std::vector<double>{1}), kv::Error);
  // NaN in the data and the changes above must still render without throwing.
  EXPECT_NO_THROW(c.figure->toImage());
}

// Axes cleared and drawn again in the same turn of the event loop reuse the removed lines' point
// memory: the lines hold and show exactly what the same lines drawn on fresh axes hold and show,
// whether a removed array fits the new line (same or a little shorter) or not (longer, far shorter).
TEST_F(FigureTest, LinesDrawnAfterAClearMatchLinesOnFreshAxes) {
  // Builds n points with x evenly spaced in [0, 1) and y a sine plus a faster, smaller cosine.
  // Each f gives a different curve, so a mixed-up array would show.
  auto wave = [](size_t n, double f) {
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = double(i) / double(n);
      y[i] = std::sin(f * x[i]) + 0.1 * std::cos(37 * f * x[i]);
    }
    return std::pair{x, y};
  };
  kv::PlotCanvas reused(nullptr, nullptr, 6, 4, 100), fresh(nullptr, nullptr, 6, 4, 100);
  // First pass: four lines of 100000, 60000, 50000 and 3000 points, all removed by the clear
  // below.
  for (auto [n, f] : {std::pair<size_t, double>{100000, 3}, {60000, 5}, {50000, 7}, {3000, 9}})
    reused.axes->plot(wave(n, f).first, wave(n, f).second);
  reused.axes->clear();
  const struct {
    size_t n;
    double f;
  } redraw[] = {{100000, 11}, {55000, 13}, {120000, 17}, {4000, 19}};
  std::vector<std::pair<std::vector<double>, std::vector<double>>> drawn;
  // The data is generated once and kept, so both canvases are fed identical vectors.
  for (const auto& r : redraw) drawn.push_back(wave(r.n, r.f));
  for (const auto& [x, y] : drawn) {
    reused.axes->plot(x, y);
    fresh.axes->plot(x, y);
  }
  const std::vector<kv::Line*> a = reused.axes->lines(), b = fresh.axes->lines();
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a[k]->xdata(), b[k]->xdata());
    EXPECT_EQ(a[k]->ydata(), b[k]->ydata());
  }
  // Whole images must be equal pixel for pixel, not just close.
  EXPECT_EQ(reused.figure->toImage(), fresh.figure->toImage());
  // After the event loop has turned the spares are gone; drawing goes on as before.
  QApplication::processEvents();
  reused.axes->clear();
  fresh.axes->clear();
  reused.axes->plot(drawn[1].first, drawn[1].second);
  fresh.axes->plot(drawn[1].first, drawn[1].second);
  EXPECT_EQ(reused.figure->toImage(), fresh.figure->toImage());
}

// Each row gives a format string, the marker it must yield (0 for none), the line style and the
// colour name (empty for none). An empty format gives a solid line, while a marker-only format
// gives no line at all.
TEST_F(FigureTest, FormatStrings) {
  struct Row {
    const char* fmt;
    char marker;
    const char* line;
    const char* color;
  };
  const Row rows[] = {
      {"o-", 'o', "-", ""}, {"s", 's', "", ""},    {"--", 0, "--", ""},   {"-.", 0, "-.", ""},
      {":", 0, ":", ""},    {"r:", 0, ":", "#ff0000"}, {"", 0, "-", ""},  {".", '.', "", ""},
      {",", ',', "", ""},   {"v--", 'v', "--", ""}, {"^", '^', "", ""},   {"<", '<', "", ""},
      {">", '>', "", ""},   {"p", 'p', "", ""},    {"*", '*', "", ""},    {"h", 'h', "", ""},
      {"H", 'H', "", ""},   {"+", '+', "", ""},    {"x", 'x', "", ""},    {"D", 'D', "", ""},
      {"d", 'd', "", ""},   {"|", '|', "", ""},    {"ko-", 'o', "-", "#000000"}, {"-.g", 0, "-.", "#008000"},
  };
  // Colour letters may come first ("ko-") or last ("-.g"). r, k and g map to #ff0000, #000000 and
  // #008000.
  for (const Row& r : rows) {
    const kv::FormatSpec s = kv::parseFormat(QString::fromLatin1(r.fmt));
    EXPECT_EQ(s.marker, r.marker ? QChar(QLatin1Char(r.marker)) : QChar()) << r.fmt;
    EXPECT_EQ(s.lineStyle, QString::fromLatin1(r.line)) << r.fmt;
    if (*r.color) {
      ASSERT_TRUE(s.color) << r.fmt;
      EXPECT_EQ(s.color->name(), QString::fromLatin1(r.color)) << r.fmt;
    } else {
      EXPECT_FALSE(s.color) << r.fmt;
    }
  }
  // An unknown letter, two markers, two line styles or two colours all throw.
  for (const char* bad : {"q", "o-s", "--:", "rg"}) EXPECT_THROW(kv::parseFormat(QString::fromLatin1(bad)), kv::Error) << bad;
}

// Limits are kept in the order given, so (10, 0) reverses the x axis.
TEST_F(FigureTest, LimitsReadBackInDisplayOrder) {
  kv::PlotCanvas c;
  c.axes->setXLim(10, 0);
  EXPECT_EQ(c.axes->xlim(), std::make_pair(10.0, 0.0));
  // The figure is rendered before the pixel mapping is read.
  c.figure->toImage();
  EXPECT_LT(c.axes->dataToPixel(10, 0).x(), c.axes->dataToPixel(0, 0).x());  // 10 on the left
  c.axes->setYLim(-1, 3);
  EXPECT_EQ(c.axes->ylim(), std::make_pair(-1.0, 3.0));
  c.axes->setYLim(5, 5);  // equal ends are widened
  // Equal ends are widened by 5 % of the value: 5 ± 0.25.
  EXPECT_EQ(c.axes->ylim(), std::make_pair(4.75, 5.25));
  EXPECT_THROW(c.axes->setXLim(kNaN, 1), kv::Error);

  kv::PlotCanvas auto_;
  // Autoscale pads by 5 % of the data span on each side. For x 0..10 the span is 10, giving
  // -0.5..10.5. For y 10..20 it gives 9.5..20.5.
  auto_.axes->plot(std::vector<double>{0, 10}, std::vector<double>{10, 20});
  const auto [x0, x1] = auto_.axes->xlim();
  const auto [y0, y1] = auto_.axes->ylim();
  EXPECT_DOUBLE_EQ(x0, -0.5);
  EXPECT_DOUBLE_EQ(x1, 10.5);
  EXPECT_DOUBLE_EQ(y0, 9.5);
  EXPECT_DOUBLE_EQ(y1, 20.5);
}

// A 3 x 3 grid, x descending and non-uniform (4, 1, 0), y descending (2, 1, 0), z = x, with the
// node at x = 4, y = 2 missing: four bands of width 1 between 0 and 4.
TEST_F(FigureTest, BandedMapOnDescendingNonUniformGridWithHole) {
  kv::PlotCanvas c(nullptr, nullptr, 4, 2, 100, 0, 0, 1, 1);
  const std::vector<double> x{4, 1, 0}, y{2, 1, 0};
  // z is row-major, with rows following y as given (2, 1, 0) and columns following x (4, 1, 0).
  // The NaN is therefore the node at x = 4, y = 2.
  const std::vector<double> z{kNaN, 1, 0,  //
                              4, 1, 0,     //
                              4, 1, 0};
  // Four levels over z 0..4 give bands of width (4-0)/4 = 1.
  kv::MapArtist* m = c.axes->contourf(x, y, z, 4);
  EXPECT_EQ(m->zmin(), 0);
  EXPECT_EQ(m->zmax(), 4);
  // Limits cover the grid in ascending order even though the grid was given descending.
  EXPECT_EQ(c.axes->xlim(), std::make_pair(0.0, 4.0));
  EXPECT_EQ(c.axes->ylim(), std::make_pair(0.0, 2.0));
  const QImage img = c.figure->toImage();
  // Reads the rendered pixel under a data point, truncating the pixel coordinates.
  auto at = [&](double dx, double dy) {
    const QPointF p = c.axes->dataToPixel(dx, dy);
    return img.pixel(int(p.x()), int(p.y()));
  };
  EXPECT_TRUE(near(at(0.5, 0.5), m->bandColor(0).rgb()));
  EXPECT_TRUE(near(at(0.5, 1.5), m->bandColor(0).rgb()));
  EXPECT_TRUE(near(at(1.5, 0.5), m->bandColor(1).rgb()));  // a uniform-grid renderer puts band 0 here
  EXPECT_TRUE(near(at(2.5, 0.5), m->bandColor(2).rgb()));
  EXPECT_TRUE(near(at(3.5, 0.5), m->bandColor(3).rgb()));
  EXPECT_TRUE(near(at(3.5, 1.5), qRgb(255, 255, 255)));  // the cell at the missing node is see-through
  EXPECT_TRUE(near(at(1.5, 1.5), qRgb(255, 255, 255)));
  // Jet's ends: dark blue for the lowest band, dark red for the highest.
  EXPECT_GT(qBlue(m->bandColor(0).rgb()), 120);
  EXPECT_GT(qRed(m->bandColor(3).rgb()), 120);
  // Non-monotonic x throws. So does a z of 2 values for a 3 x 3 grid.
  EXPECT_THROW(c.axes->contourf(std::vector<double>{0, 2, 1}, y, z, 4), kv::Error);
  EXPECT_THROW(c.axes->contourf(x, y, std::vector<double>{1, 2}, 4), kv::Error);
}

// A map given row by row draws as the same map given whole, whichever way its axes run, and keeps
// its values in the order given. Values still read by someone are never written over by a later map.
TEST_F(FigureTest, MapGivenRowByRowKeepsItsValuesAndNoHeldValuesAreOverwritten) {
  // Both orders of x and both orders of y: four combinations, each checked against the whole-array
  // form.
  const std::vector<double> xs[] = {{0, 1, 3}, {3, 1, 0}}, ys[] = {{0, 2}, {2, 0}};
  // value(row, col) = 10*row + col, so the largest value is at row 1, column 2, which is 12.
  const auto value = [](size_t row, size_t col) { return 10.0 * double(row) + double(col); };
  for (const auto& x : xs)
    for (const auto& y : ys) {
      kv::PlotCanvas whole(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1), rows(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1);
      std::vector<double> z;
      // z is laid out row by row, each row running along x.
      for (size_t j = 0; j < 2; ++j)
        for (size_t i = 0; i < 3; ++i) z.push_back(value(j, i));
      whole.axes->contourf(x, y, z, 8);
      // The row form calls the callback with a row index and a buffer to fill with that row's
      // three values.
      kv::MapArtist* m = rows.axes->contourf(
          x, y, [&](size_t row, double* out) { for (size_t i = 0; i < 3; ++i) out[i] = value(row, i); }, 8);
      EXPECT_EQ(m->zmin(), 0);
      EXPECT_EQ(m->zmax(), 12);
      // values() hands back shared ownership of the map's values, in the rows and columns given.
      const auto v = m->values();
      ASSERT_EQ(v->rows(), 2u);
      ASSERT_EQ(v->cols(), 3u);
      for (size_t j = 0; j < 2; ++j)
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v->at(j, i), value(j, i)) << x[0] << y[0];
      EXPECT_EQ(rows.figure->toImage(), whole.figure->toImage()) << x[0] << y[0];
    }

  kv::PlotCanvas c(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1);
  const std::vector<double> x{0, 1, 2}, y{0, 1};
  // held keeps the first map's values alive after the axes are cleared.
  const std::shared_ptr<const kv::MapValues> held = c.axes->contourf(x, y, std::vector<double>(6, 1.0), 4)->values();
  // Two further maps filled with 2 and then 3 are drawn after each clear. Neither may write into
  // the held values, which must still read 1.
  for (double fill : {2.0, 3.0}) {
    c.axes->clear();
    c.axes->contourf(x, y, std::vector<double>(6, fill), 4);
    c.draw();
  }
  EXPECT_EQ(held->at(1, 2), 1.0);
  // After the clears only the last map remains on the axes.
  EXPECT_EQ(c.axes->maps()[0]->values()->at(1, 2), 3.0);
}

TEST_F(FigureTest, ColourBarBandsMatchTheMap) {
  // The main axes take 0.8 of the width. The colour bar axes below sit at x 0.85..0.90 and y
  // 0.1..0.9 of the figure.
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100, 0, 0, 0.8, 1);
  // z runs from -2 to 10, so 6 levels give bands of width 2.
  std::vector<double> x{0, 1}, y{0, 1}, z{-2, 3, 7, 10};
  kv::MapArtist* m = c.axes->contourf(x, y, z, 6, QStringLiteral("twilight"));
  kv::Axes* cax = c.figure->addAxes(QRectF(0.85, 0.1, 0.05, 0.8));
  kv::ColorBar* cb = cax->colorbar(m, {.ticks = {m->zmin(), m->zmax()}, .side = QStringLiteral("left")});
  ASSERT_NE(cb->bandsDrawn(), nullptr);
  EXPECT_EQ(cb->bandsDrawn()->levels(), 6);
  for (int b = 0; b < 6; ++b) EXPECT_EQ(cb->bandsDrawn()->bandColor(b), m->bandColor(b));
  // The colour bar axes span the map's z range, and the ticks are exactly the two given.
  EXPECT_EQ(cax->ylim(), std::make_pair(-2.0, 10.0));
  const QImage img = c.figure->toImage();
  EXPECT_EQ(cax->ticks(kv::AxisWhich::Y), (std::vector<double>{-2, 10}));
  const QRectF bar = cax->pixelRect();
  // Samples the middle of each band along the bar's centre line. Band b sits (b+0.5)/6 of the
  // height above the bottom, so band 0 is at 1/12.
  for (int b = 0; b < 6; ++b) {
    const double frac = (b + 0.5) / 6;
    const QRgb px = img.pixel(int(bar.center().x()), int(bar.bottom() - frac * bar.height()));
    EXPECT_TRUE(near(px, m->bandColor(b).rgb())) << b;
  }
}

TEST_F(FigureTest, CursorMovesDoNotRenderTheMapAgain) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0, 0, 1, 1);
  // A 200 x 100 map with z equal to the column index, under a white dotted vertical cursor.
  std::vector<double> x(200), y(100), z(20000);
  for (int i = 0; i < 200; ++i) x[size_t(i)] = i;
  for (int j = 0; j < 100; ++j) y[size_t(j)] = j;
  for (size_t k = 0; k < z.size(); ++k) z[k] = double(k % 200);
  kv::MapArtist* m = c.axes->contourf(x, y, z);
  kv::LineProps cur{.format = QStringLiteral(":"), .color = QColor(Qt::white), .role = kv::LineRole::VerticalCursor};
  kv::Line* line = c.axes->axvline(50, cur);
  c.draw();
  // renderCount counts map renders. The first draw renders the map once.
  const int afterFirst = m->renderCount();
  EXPECT_EQ(afterFirst, 1);
  // A hundred cursor moves, each redrawn with drawCursors only. The map render count must stay the
  // same.
  for (int k = 0; k < 100; ++k) {
    line->setData(std::vector<double>{50.0 + k, 50.0 + k}, std::vector<double>{0, 1});
    c.figure->drawCursors();
  }
  // Removing a cursor and adding a new one, as the sliders do, reuses the cursor layer.
  c.axes->removeLine(line);
  kv::Line* again = c.axes->axvline(120, cur);
  c.figure->drawCursors();
  EXPECT_EQ(m->renderCount(), afterFirst);
  EXPECT_EQ(c.axes->lines().back(), again);
  const QImage img = c.figure->toImage();
  EXPECT_EQ(m->renderCount(), afterFirst);  // same size: drawn from the cache
  // The cursor stands at x = 120: some white dots on that column.
  const int px = int(c.axes->dataToPixel(120, 0).x());
  int white = 0;
  for (int yy = 0; yy < img.height(); ++yy) {
    bool any = false;
    for (int dx = -1; dx <= 1; ++dx) any = any || near(img.pixel(px + dx, yy), qRgb(255, 255, 255), 60);
    white += any ? 1 : 0;
  }
  EXPECT_GT(white, 50);
}

TEST_F(FigureTest, SvgKeepsTextAsText) {
  QTemporaryDir dir;
  kv::PlotCanvas c;
  c.axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{1, 3, 2}, {.label = QStringLiteral("first curve")});
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  c.axes->setYLabel(QStringLiteral("Counts"));
  c.axes->setTitle(QStringLiteral("Sample A"));
  c.axes->legend();
  const QString path = dir.filePath(QStringLiteral("f.svg"));
  c.figure->saveSvg(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(svg.contains(QLatin1String("<text")));
  // "1.0" is a tick label, so tick text must be written as text too.
  for (const char* s : {"Energy (eV)", "Counts", "Sample A", "first curve", "1.0"}) {
    EXPECT_TRUE(svg.contains(QLatin1String(s))) << s;
  }
}

TEST_F(FigureTest, TransparentAndOpaquePng) {
  QTemporaryDir dir;
  kv::PlotCanvas c;
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  const QString path = dir.filePath(QStringLiteral("f.png"));
  // savePng takes path, dpi and transparency. 1500 by 1200 at 300 dpi means a 5 by 4 inch default
  // figure.
  c.figure->savePng(path, 300, true);
  QImage t(path);
  EXPECT_EQ(t.size(), QSize(1500, 1200));
  EXPECT_EQ(qAlpha(t.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(t.pixel(1200, 900)), 0);  // inside the axes too
  c.figure->savePng(path, 100, false);
  QImage o(path);
  EXPECT_EQ(qAlpha(o.pixel(2, 2)), 255);
  // A path into a folder that does not exist throws kv::Error.
  EXPECT_THROW(c.figure->savePng(dir.filePath(QStringLiteral("no/such/folder/f.png"))), kv::Error);
}

TEST_F(FigureTest, ClipboardHoldsOnlyTheFileUrl) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tempimg.png"));
  // Creates an empty file, so the URL points at something that exists.
  QFile(path).open(QIODevice::WriteOnly);
  kv::copyFileUrlToClipboard(path);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_EQ(mime->urls().size(), 1);
  EXPECT_EQ(mime->urls().front().toLocalFile(), path);
  EXPECT_FALSE(mime->hasImage());
}

TEST_F(FigureTest, LegendPairsTextsWithLinesByOrder) {
  kv::PlotCanvas c;
  std::vector<kv::Line*> ls;
  for (int k = 0; k < 4; ++k) ls.push_back(c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{double(k), double(k)}));
  kv::Legend* lg = c.axes->legend({QStringLiteral("a"), QString(), QStringLiteral("_nolegend_"), QStringLiteral("d"),
                                   QStringLiteral("beyond the lines")});
  EXPECT_EQ(lg->texts(), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
  EXPECT_EQ(lg->entryLines(), (std::vector<kv::Line*>{ls[0], ls[3]}));
}

TEST_F(FigureTest, BestLegendPlaceAvoidsTheData) {
  kv::PlotCanvas c(nullptr, nullptr, 6, 4, 100);
  // Dense data in the upper right and upper left; the lower half is free.
  std::vector<double> x, y;
  // y stays within 8 ± 1 while the limits are 0..10, so the data fills only the top band.
  for (int i = 0; i <= 200; ++i) {
    x.push_back(i / 20.0);
    y.push_back(8 + std::sin(i / 5.0));
  }
  c.axes->plot(x, y, {.label = QStringLiteral("signal")});
  c.axes->setYLim(0, 10);
  kv::Legend* lg = c.axes->legend();
  c.figure->toImage();
  // The anchor's y is an axes fraction measured upward, so below 0.4 means the lower part.
  EXPECT_LT(lg->anchor().y(), 0.4);
  const QRectF box = lg->boundingRect();
  // No data point may fall inside the legend's box.
  for (size_t i = 0; i < x.size(); ++i) EXPECT_FALSE(box.contains(c.axes->dataToPixel(x[i], y[i])));
}

TEST_F(FigureTest, DraggingMovesLegendAndText) {
  kv::PlotCanvas c(nullptr, nullptr, 6, 4, 100);
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1}, {.label = QStringLiteral("a")});
  kv::Legend* lg = c.axes->legend({.loc = QStringLiteral("upper left"), .draggable = true});
  kv::Text* t = c.axes->text(0.5, 0.5, QStringLiteral("drag me"), {.coords = kv::Coords::Axes, .draggable = true});
  c.figure->toImage();
  QWidget* w = c.figure->plotWidget();
  // Move events carry no changed button. Presses and releases carry the left button. buttons is
  // the held state.
  auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  const QPointF a0 = lg->anchor();
  const QPointF start = lg->boundingRect().center();
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(100, 60), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, start + QPointF(100, 60), Qt::NoButton);
  // Dragging 100 px right and 60 px down raises the anchor's x and lowers its y, since y counts
  // upward.
  EXPECT_GT(lg->anchor().x(), a0.x() + 0.1);
  EXPECT_LT(lg->anchor().y(), a0.y() - 0.1);

  const QPointF ts = t->boundingRect().center();
  send(QEvent::MouseButtonPress, ts, Qt::LeftButton);
  send(QEvent::MouseMove, ts + QPointF(-50, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, ts + QPointF(-50, 0), Qt::NoButton);
  // In a 600 px wide figure, a 50 px drag is about 0.1 of the axes width, which takes x from 0.5
  // below 0.45. A purely horizontal drag keeps y.
  EXPECT_LT(t->position().x(), 0.45);
  EXPECT_NEAR(t->position().y(), 0.5, 1e-6);
}

TEST_F(FigureTest, ScientificTicksShareAPowerOfTen) {
  kv::PlotCanvas c;
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1e-4});
  c.axes->setYLim(0, 1e-4);
  c.axes->setScientific(kv::AxisWhich::Y, true, -2, 2);
  c.figure->toImage();
  // With the shared power shown as an offset, 0 to 1e-4 is labelled 0.0 to 1.0.
  EXPECT_EQ(c.axes->offsetText(kv::AxisWhich::Y), QStringLiteral("$\\times10^{-4}$"));
  EXPECT_EQ(c.axes->tickLabels(kv::AxisWhich::Y).front(), QStringLiteral("0.0"));
  EXPECT_EQ(c.axes->tickLabels(kv::AxisWhich::Y).back(), QStringLiteral("1.0"));
  c.axes->setScientific(kv::AxisWhich::Y, false);
  c.figure->toImage();
  EXPECT_TRUE(c.axes->offsetText(kv::AxisWhich::Y).isEmpty());
  // With scientific notation off, the top label carries the full value.
  EXPECT_EQ(c.axes->tickLabels(kv::AxisWhich::Y).back(), QStringLiteral("0.00010"));
  // Negative tick labels use the minus sign.
  c.axes->setXLim(-2, 2);
  c.figure->toImage();
  // U+2212 is the minus sign, used instead of a hyphen.
  EXPECT_EQ(c.axes->tickLabels(kv::AxisWhich::X).front(), QStringLiteral("\u22122.0"));
}

TEST_F(FigureTest, StylesAreTakenWhenTheFigureIsBuilt) {
  // light is built before the style change, so it keeps the default white background.
  kv::PlotCanvas light;
  kv::setCurrentStyle(QStringLiteral("dark_background"));
  kv::PlotCanvas dark;
  kv::Line* l = dark.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  // The first colour of dark_background's cycle, which has 10 colours as checked below.
  EXPECT_EQ(l->color(), QColor("#8dd3c7"));
  EXPECT_EQ(dark.figure->toImage().pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(light.figure->toImage().pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(kv::namedStyle(QStringLiteral("dark_background")).cycle.size(), 10u);
  // An unknown style name throws.
  EXPECT_THROW(kv::setCurrentStyle(QStringLiteral("ggplot")), kv::Error);
}

TEST_F(FigureTest, BrokenMathTextIsReportedAndDrawnPlain) {
  kv::PlotCanvas c;
  kv::Text* good = c.axes->text(0.5, 0.5, QStringLiteral("$p_0 \\; \\operatorname{exp}\\left(\\frac{- x}{p_1}\\right)$"),
                                {.coords = kv::Coords::Axes});
  // A double superscript cannot be laid out. The text reports an error and is drawn as plain text.
  kv::Text* bad = c.axes->text(0.5, 0.2, QStringLiteral("$x^{y}^{z}$"), {.coords = kv::Coords::Axes});
  c.figure->toImage();
  EXPECT_TRUE(good->layoutError().isEmpty());
  EXPECT_FALSE(bad->layoutError().isEmpty());
  // The figure gathers the errors of all its texts: one here.
  ASSERT_EQ(c.figure->layoutErrors().size(), 1);
  EXPECT_GT(bad->boundingRect().width(), 10);
  // The good text holds a fraction, so it lays out taller than the plain fallback.
  EXPECT_GT(good->boundingRect().height(), bad->boundingRect().height());  // the fraction is taller
}

TEST_F(FigureTest, TightLayoutKeepsLabelsInside) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
  c.axes->plot(std::vector<double>{0, 1000}, std::vector<double>{-12345, 67890});
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  c.axes->setYLabel(QStringLiteral("Counts"));
  c.axes->setTitle(QStringLiteral("Title"));
  c.figure->tightLayout();
  c.figure->toImage();
  const QRectF fig(0, 0, 741, 461);
  // After the tight layout, the x label, y label and title must each lie fully inside the 741 by
  // 461 figure.
  for (kv::Text* t : {c.axes->xlabelText(), c.axes->ylabelText(), c.axes->titleText()}) {
    EXPECT_TRUE(fig.contains(t->boundingRect())) << t->text().toStdString();
  }
  // The y label must not overlap the plotting area either.
  EXPECT_FALSE(c.axes->ylabelText()->boundingRect().intersects(c.axes->pixelRect()));
}

TEST_F(FigureTest, ToolbarModesAndReadout) {
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
  c.axes->setXLim(0, 10);
  c.axes->setYLim(0, 10);
  kv::NavigationToolbar tb(&c);
  QSignalSpy spy(&tb, &kv::NavigationToolbar::modeChanged);
  tb.action(kv::NavigationToolbar::Button::Zoom)->trigger();
  EXPECT_EQ(tb.mode(), kv::NavigationToolbar::Mode::Zoom);
  // Choosing Pan unchecks Zoom. Triggering Pan again turns all modes off, so three mode changes
  // are signalled.
  tb.action(kv::NavigationToolbar::Button::Pan)->trigger();
  EXPECT_EQ(tb.mode(), kv::NavigationToolbar::Mode::Pan);
  EXPECT_FALSE(tb.action(kv::NavigationToolbar::Button::Zoom)->isChecked());
  tb.action(kv::NavigationToolbar::Button::Pan)->trigger();
  EXPECT_EQ(tb.mode(), kv::NavigationToolbar::Mode::None);
  EXPECT_EQ(spy.count(), 3);

  // pushView records the current limits. back and forward step through the records, and home
  // returns to the first.
  tb.pushView();
  c.axes->setXLim(2, 8);
  tb.pushView();
  tb.back();
  EXPECT_EQ(c.axes->xlim(), std::make_pair(0.0, 10.0));
  tb.forward();
  EXPECT_EQ(c.axes->xlim(), std::make_pair(2.0, 8.0));
  tb.home();
  EXPECT_EQ(c.axes->xlim(), std::make_pair(0.0, 10.0));

  // The readout uses the formatter, so a pointer over (3, 7) shows "3 7".
  c.axes->setCoordFormatter([](double x, double y) { return QStringLiteral("%1 %2").arg(std::round(x)).arg(std::round(y)); });
  c.figure->toImage();
  QWidget* w = c.figure->plotWidget();
  const QPointF p = c.axes->dataToPixel(3, 7);
  QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  EXPECT_EQ(tb.coordinatesText(), QStringLiteral("3 7"));

  kv::NavigationToolbar eq(&c, nullptr, {kv::NavigationToolbar::Button::Home, kv::NavigationToolbar::Button::Pan,
                                         kv::NavigationToolbar::Button::Save}, false);
  // Only the listed buttons get actions. An absent one is returned as nullptr.
  EXPECT_EQ(eq.actions().size(), 3);
  EXPECT_EQ(eq.action(kv::NavigationToolbar::Button::Zoom), nullptr);
}

TEST_F(FigureTest, MousePressReportsTheAxesUnderThePointer) {
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0, 0, 1, 1);
  c.axes->setXLim(0, 10);
  c.axes->setYLim(0, 5);
  kv::Axes* cax = c.figure->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
  c.figure->toImage();
  std::vector<kv::FigureMouseEvent> got;
  QObject::connect(&c, &kv::PlotCanvas::buttonPressed, [&](const kv::FigureMouseEvent& e) { got.push_back(e); });
  QWidget* w = c.figure->plotWidget();
  // One right-button press inside the main axes, one at the centre of the narrow axes added above.
  for (QPointF p : {c.axes->dataToPixel(2.7, 0.25), cax->pixelRect().center()}) {
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  ASSERT_EQ(got.size(), 2u);
  // Each event names the axes under the pointer and carries data coordinates within about one
  // pixel.
  EXPECT_EQ(got[0].inaxes, c.axes);
  EXPECT_NEAR(got[0].xdata, 2.7, 0.02);
  EXPECT_NEAR(got[0].ydata, 0.25, 0.02);
  EXPECT_EQ(got[0].button, Qt::RightButton);
  EXPECT_EQ(got[1].inaxes, cax);
}

}  // namespace

namespace {

TEST_F(FigureTest, ColourBarOfAMapOnItsOwnAxesReadsTheMapBeforeReplacingIt) {
  kv::PlotCanvas c(nullptr, nullptr, 4, 3, 100);
  const std::vector<double> g{0, 1}, z{2, 3, 4, 5};
  // A 2 x 2 map with z from 2 to 5, and a colour bar put on the same axes.
  kv::MapArtist* m = c.axes->contourf(g, g, z, 10, QStringLiteral("jet"));
  kv::ColorBar* bar = c.axes->colorbar(m, kv::ColorBarProps{});
  ASSERT_NE(bar, nullptr);
  // Those axes end with y-limits equal to the map's z range, which can only come from the map.
  const auto lim = c.axes->ylim();
  EXPECT_DOUBLE_EQ(lim.first, 2);
  EXPECT_DOUBLE_EQ(lim.second, 5);
}

}  // namespace

namespace {

// Dense lines are drawn from fewer points; what reaches the screen must not change visibly. Pieces
// of fewer than 64 points are drawn point for point, so they show the exact line.
TEST_F(FigureTest, DenseLinesLookTheSameAsWhenDrawnPointForPoint) {
  // A slow sine with a faster ripple and a 2-unit step at i 1501..1509, which a lossy reduction
  // would flatten.
  const int n = 3000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = i;
    y[size_t(i)] = std::sin(i * 0.01) + 0.3 * std::sin(i * 0.2) + (i > 1500 && i < 1510 ? 2.0 : 0.0);
  }
  auto render = [&](bool pieces) {
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
    kv::LineProps props;
    props.color = QColor(31, 119, 180);
    if (!pieces) {
      c.axes->plot(x, y, props);
    } else {
      // Pieces of 50 points advance by 49, so neighbours share an end point and the line has no
      // gaps: 0..49, 49..98, and so on. The last piece is clamped to n.
      for (int s = 0; s + 1 < n; s += 49) {
        const int e = std::min(n, s + 50);
        c.axes->plot(std::vector<double>(x.begin() + s, x.begin() + e), std::vector<double>(y.begin() + s, y.begin() + e),
                     props);
      }
    }
    c.axes->setXLim(0, n - 1);
    c.axes->setYLim(-2, 3.5);
    return c.figure->toImage();
  };
  const QImage whole = render(false), exact = render(true);
  ASSERT_EQ(whole.size(), exact.size());
  // Where and how much line there is, column by column: a lost spike or a shifted stretch shows,
  // the shading of antialiased edges (which overlapping short segments darken) hardly does.
  auto ink = [](const QImage& img, int col) {
    double sum = 0;
    for (int row = 0; row < img.height(); ++row) sum += 255 - qRed(img.pixel(col, row));
    return sum;
  };
  // The canvases above are gone. A fresh canvas of the same size has the same default margins.
  const QRectF area = kv::PlotCanvas(nullptr, nullptr, 7.41, 4.61, 100).axes->pixelRect();
  double total = 0, totalExact = 0;
  for (int col = int(area.left()) + 3; col < int(area.right()) - 3; ++col) {
    const double a = ink(whole, col), b = ink(exact, col);
    total += a;
    totalExact += b;
    // Each column may differ by 25 % of its ink plus 200 levels. The sum over all columns must
    // agree within 8 %.
    EXPECT_NEAR(a, b, 0.25 * b + 200) << "column " << col;
  }
  EXPECT_NEAR(total, totalExact, 0.08 * totalExact);
}

}  // namespace

namespace {

// Data far denser than the screen, zig-zagging within each pixel column, with one-point spikes
// inside a column: drawn from a few points per column it must cover the same pixels.
TEST_F(FigureTest, LinesDenserThanTheScreenCoverTheSamePixels) {
  // About 60000 points over some 650 pixel columns, roughly 90 points per column. sin(i*0.9)
  // reverses within each column, and the one-point spikes are at 15023 (-1.5) and 30046 (+3).
  const int n = 60000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = i;
    y[size_t(i)] = 0.5 * std::sin(i * 0.9) * (1 + 0.5 * std::sin(i * 2e-4)) + (i == 30046 ? 3.0 : i == 15023 ? -1.5 : 0.0);
  }
  auto render = [&](bool pieces) {
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
    kvtest::plotInPieces(c.axes, x, y, pieces);
    c.axes->setXLim(0, n - 1);
    c.axes->setYLim(-2, 4);
    return c.figure->toImage();
  };
  const QImage whole = render(false), exact = render(true);
  ASSERT_EQ(whole.size(), exact.size());
  const QRectF area = kv::PlotCanvas(nullptr, nullptr, 7.41, 4.61, 100).axes->pixelRect();
  // The rows each column inks inside the frame, from the first to the last row darker than half.
  auto span = [&](const QImage& img, int col) {
    // -1 for both ends when the column has no pixel darker than half. Three rows at each edge are
    // skipped to keep the frame out.
    int top = -1, bottom = -1;
    for (int row = int(area.top()) + 3; row < int(area.bottom()) - 3; ++row)
      if (qRed(img.pixel(col, row)) < 128) {
        if (top < 0) top = row;
        bottom = row;
      }
    return std::pair(top, bottom);
  };
  for (int col = int(area.left()) + 3; col < int(area.right()) - 3; ++col) {
    const auto [t1, b1] = span(whole, col);
    const auto [t2, b2] = span(exact, col);
    // Ends of the inked span must match within one row.
    EXPECT_NEAR(t1, t2, 1) << "column " << col;
    EXPECT_NEAR(b1, b2, 1) << "column " << col;
  }
}

// The best place for a legend is judged by the columns a dense line covers: a line filling the
// upper half leaves the legend below it.
TEST_F(FigureTest, ABestLegendAvoidsADenseLine) {
  // y stays within 1..2 while the limits are -2..2, so the line fills the top quarter.
  const int n = 200000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = i;
    y[size_t(i)] = 1 + std::abs(std::sin(i * 0.7));
  }
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
  kv::LineProps props;
  props.label = QStringLiteral("dense");
  c.axes->plot(x, y, props);
  c.axes->setXLim(0, n - 1);
  c.axes->setYLim(-2, 2);
  kv::Legend* lg = c.axes->legend();
  c.figure->toImage();
  ASSERT_NE(lg, nullptr);
  // Pixel y grows downward, so a top below the centre puts the whole legend in the lower half.
  EXPECT_GT(lg->boundingRect().top(), c.axes->pixelRect().center().y());
}

}  // namespace

namespace {

// Limits come from the finite values alone, however many there are (two at a time and one left).
TEST_F(FigureTest, AutoscaleTakesTheFiniteValuesOnly) {
  // Worked limits: finite {1,3,2} span 2, padded 0.1 each side, give 0.9..3.1. {5,1,3} gives
  // 0.8..5.2. {4,-6} gives -6.5..4.5. -2 widens by 0.1 to -2.1..-1.9, then pads 0.01.
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    std::vector<double> y;
    double lo, hi;
  };
  const Row rows[] = {
      {{1, kNaN, 3, inf, -inf, 2}, 0.9, 3.1},  // 5 % of the span beyond each end
      {{5, 1, 3}, 0.8, 5.2},
      {{kNaN, 4, -inf, -6, inf}, -6.5, 4.5},
      {{kNaN, inf, -inf}, 0, 1},  // nothing finite: the default view
      {{-2}, -2.11, -1.89},       // one value: widened by 5 % of itself first
  };
  for (const Row& r : rows) {
    kv::PlotCanvas c(nullptr, nullptr, 4, 3, 100);
    std::vector<double> x(r.y.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = double(i);
    c.axes->plot(x, r.y);
    // autoscale is called explicitly, after the plot, to recompute the limits from the data.
    c.axes->autoscale();
    EXPECT_NEAR(c.axes->ylim().first, r.lo, 1e-12) << r.y.size();
    EXPECT_NEAR(c.axes->ylim().second, r.hi, 1e-12) << r.y.size();
  }
}

}  // namespace
