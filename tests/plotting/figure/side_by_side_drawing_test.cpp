// Many long curves are drawn by several threads, each into its own layer laid over the others in
// the curves' order. Against the same figure drawn on one thread, the pixels may differ only by
// the rounding of eight-bit blends where curves of different layers cross.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plotting/figure/dense_drawing.h"
#include "plotting/figure/figure.h"

namespace {

struct Difference {
  int most = 0;        // the largest difference of a channel
  long long pixels = 0;  // pixels that differ at all
};

Difference differenceOf(const QImage& ia, const QImage& ib) {
  const QImage a = ia.convertToFormat(QImage::Format_ARGB32), b = ib.convertToFormat(QImage::Format_ARGB32);
  Difference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
      const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
      const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      d.most = std::max(d.most, m);
      d.pixels += m > 0;
    }
  return d;
}

TEST(SideBySideDrawing, LayersGiveThePixelsOfOneThreadUpToBlendRounding) {
  kv::setCurrentStyle(QStringLiteral("default"));
  kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
  const int curves = 40, n = 5000;  // 200 000 points: shared out
  for (int k = 0; k < curves; ++k) {
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      x[size_t(i)] = 100.0 * i / (n - 1);
      const double u = (x[size_t(i)] - 30 - 0.5 * k) / 8;
      y[size_t(i)] = std::exp(-u * u) + 0.01 * k + 0.02 * std::sin(i * 12.9898 + k * 78.233);
    }
    // A point far out, which only the library's drawing handles: the runs shared out end there.
    if (k == 25) y[100] = 1e9;
    kv::LineProps props;
    props.lineWidth = 1 + 0.5 * (k % 3);
    props.markerSize = 3.5;
    props.markerEdgeWidth = 0.5;
    if (k % 4 == 1) props.alpha = 0.5;
    if (k == 2) props.lineStyle = QStringLiteral("--");
    if (k % 7 == 3) props.fillStyle = QStringLiteral("none");
    kv::Line* line = c.axes->plot(x, y, props);
    if (k % 2 == 0) line->setMarker(k % 6 == 0 ? QLatin1Char('s') : QLatin1Char('o'));
  }
  c.axes->setYLim(-0.2, 1.6);
  kv::setSideBySideDrawing(false);
  const QImage one = c.figure->toImage(), oneHigh = c.figure->toImage(150);
  kv::setSideBySideDrawing(true);
  const QImage shared = c.figure->toImage(), sharedHigh = c.figure->toImage(150);
  for (const auto& [a, b] : {std::pair{one, shared}, std::pair{oneHigh, sharedHigh}}) {
    const Difference d = differenceOf(a, b);
    // At most one unit of rounding for each of the three layers laid over the first, on few pixels.
    EXPECT_LE(d.most, 3);
    EXPECT_LE(double(d.pixels), 0.01 * a.width() * a.height()) << d.pixels << " of " << a.width() * a.height();
  }
  // Shared out again, the figure is drawn as before: the layers were left clean.
  EXPECT_EQ(c.figure->toImage(), shared);
}

}  // namespace
