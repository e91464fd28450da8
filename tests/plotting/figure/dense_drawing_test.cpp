#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "plotting/figure/dense_drawing.h"
#include "plotting/figure/figure.h"
#include "tests/plotting/figure/line_pieces.h"

namespace {

class DenseDrawing : public ::testing::Test {
 protected:
  void SetUp() override { kv::setCurrentStyle(QStringLiteral("default")); }
};

// Scattered centres over the axes, a few of them overlapping.
void scatter(int n, std::vector<double>& x, std::vector<double>& y) {
  for (int i = 0; i < n; ++i) {
    x.push_back(0.03 + 0.94 * std::fmod(i * 0.6180339887, 1.0));
    y.push_back(0.03 + 0.94 * std::fmod(i * 0.7548776662, 1.0));
  }
}

// Markers copied from images must give the pixels that painting each circle gives. The reference
// paints circles of the marker's size with Qt itself, at the centres the axes map the points to
// (the plotting library shifts antialiased drawing by half a pixel).
TEST_F(DenseDrawing, StampedCirclesShowThePixelsOfPaintedOnes) {
  for (int n : {300, 2500}) {  // below and above the length drawn from the line's own points
    std::vector<double> x, y;
    scatter(n, x, y);
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 150, 0, 0, 1, 1);
    c.axes->setAxisOn(false);
    c.axes->setXLim(0, 1);
    c.axes->setYLim(0, 1);
    const QColor colour(214, 39, 40);
    kv::LineProps props;
    props.color = colour;
    props.markerSize = 3.5;
    props.markerEdgeWidth = 0.5;
    props.lineStyle = QString();
    kv::Line* line = c.axes->plot(x, y, props);
    line->setMarker(QLatin1Char('o'));
    const QImage drawn = c.figure->toImage();

    QImage painted(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    {
      QPainter p(&painted);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(0.5, 0.5);
      p.setPen(QPen(colour, 0.5 * 150 / 72));
      p.setBrush(colour);
      const double r = 3.5 * 150 / 72 / 2;
      for (int i = 0; i < n; ++i) p.drawEllipse(c.axes->dataToPixel(x[size_t(i)], y[size_t(i)]), r, r);
    }
    double sum = 0;
    int worst = 0, inked = 0;
    for (int row = 0; row < drawn.height(); ++row)
      for (int col = 0; col < drawn.width(); ++col) {
        const QRgb a = drawn.pixel(col, row), b = painted.pixel(col, row);
        if (a == 0xffffffff && b == 0xffffffff) continue;
        ++inked;
        for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
          sum += std::abs(d);
          worst = std::max(worst, std::abs(d));
        }
      }
    // Centres kept to a quarter pixel move an edge by at most an eighth of a pixel: a few levels
    // on edge pixels (a quarter-pixel shift gives more than 80 and a mean near 10).
    EXPECT_LE(worst, 48) << n;
    EXPECT_LT(sum / (3.0 * inked), 4.0) << n;
  }
}

// See-through markers stamped on top of each other darken as painted ones do: the colour's own
// alpha is counted once, in each marker's coverage.
TEST_F(DenseDrawing, SeeThroughStampedMarkersShowThePixelsOfPaintedOnes) {
  std::vector<double> x, y;
  scatter(2500, x, y);
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100, 0, 0, 1, 1);
  c.axes->setAxisOn(false);
  c.axes->setXLim(0, 1);
  c.axes->setYLim(0, 1);
  kv::LineProps props;
  props.color = QColor(0, 0, 255);
  props.alpha = 0.5;
  props.markerSize = 4;
  props.markerEdgeWidth = 0;
  props.lineStyle = QString();
  c.axes->plot(x, y, props)->setMarker(QLatin1Char('o'));
  const QImage drawn = c.figure->toImage();
  QImage painted(drawn.size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::white);
  {
    QPainter p(&painted);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0.5, 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 255, 128));
    const double r = 4 * 100 / 72.0 / 2;
    for (size_t i = 0; i < x.size(); ++i) p.drawEllipse(c.axes->dataToPixel(x[i], y[i]), r, r);
  }
  // A marker's middle on white: half blue. Counted twice, the alpha gives a quarter.
  double worst = 0;
  for (int row = 0; row < drawn.height(); ++row)
    for (int col = 0; col < drawn.width(); ++col)
      worst = std::max(worst, double(std::abs(qRed(drawn.pixel(col, row)) - qRed(painted.pixel(col, row)))));
  EXPECT_LE(worst, 48);
}

TEST_F(DenseDrawing, SvgKeepsEveryMarkerAndSegmentAsVector) {
  QTemporaryDir dir;
  std::vector<double> x, y;
  scatter(2500, x, y);
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
  kv::Line* line = c.axes->plot(x, y);
  line->setMarker(QLatin1Char('o'));
  const QString path = dir.filePath(QStringLiteral("f.svg"));
  c.figure->saveSvg(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray svg = f.readAll();
  EXPECT_GE(svg.count("<circle"), 2500);
  EXPECT_EQ(svg.count("<image"), 0);
  // The line is one polyline through all points, not an image.
  EXPECT_GE(svg.count("<polyline") + svg.count("<path"), 1);
}

TEST_F(DenseDrawing, HeldDrawsAreDoneOnceAtTheLastRelease) {
  kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
  c.show();
  QApplication::processEvents();
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  kv::Figure* f = c.figure;
  const int draws = f->replotCount(), tights = f->tightLayoutCount();
  f->holdDraws();
  f->holdDraws();
  f->draw();
  f->tightLayout();
  c.resize(400, 300);
  f->draw();
  f->releaseDraws();
  EXPECT_EQ(f->replotCount(), draws);
  f->releaseDraws();
  EXPECT_EQ(f->replotCount(), draws + 1);
  EXPECT_EQ(f->tightLayoutCount(), tights + 1);

  // A hidden canvas draws what was held when it is shown again.
  c.hide();
  f->holdDraws();
  f->draw();
  f->releaseDraws();
  EXPECT_EQ(f->replotCount(), draws + 1);
  c.show();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(f->replotCount(), draws + 2);
}

// A canvas that keeps a tight layout lays out before its plotting widget's own resize redraw, so
// what the widget shows after a resize is the new layout, not the one of the old size.
TEST_F(DenseDrawing, AResizedCanvasShowsItsNewTightLayout) {
  kv::PlotCanvas c(nullptr, nullptr, 6, 4, 100);
  c.axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{0, 10000, 20000});
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  c.axes->setYLabel(QStringLiteral("Counts per second"));
  c.show();
  c.figure->tightLayout();
  c.draw();
  QApplication::processEvents();
  c.resize(300, 180);
  QApplication::processEvents();
  const QImage shown = c.figure->plotWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage laidOut = c.figure->toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), laidOut.size());
  // Where the frame runs: the darkest column of the left half and row of the lower half.
  auto frame = [](const QImage& img) {
    auto darkest = [&](bool column, int from, int to) {
      int best = from, most = -1;
      for (int i = from; i < to; ++i) {
        int dark = 0;
        for (int j = 0; j < (column ? img.height() : img.width()); ++j)
          dark += qGray(column ? img.pixel(i, j) : img.pixel(j, i)) < 100;
        if (dark > most) {
          most = dark;
          best = i;
        }
      }
      return best;
    };
    return QPoint(darkest(true, 0, img.width() / 2), darkest(false, img.height() / 2, img.height()));
  };
  EXPECT_EQ(frame(shown), frame(laidOut));
}

}  // namespace

namespace {

// Solid lines inked segment by segment must give the pixels the raster painter gives drawing
// each segment by itself: short and long segments (the longest go to the painter), zero length,
// both cap styles, a see-through colour, a clip and a gap.
TEST_F(DenseDrawing, InkedSegmentsShowThePixelsOfPaintedOnes) {
  struct Case {
    const char* name;
    double width;
    Qt::PenCapStyle cap;
    int alpha;
    int count;
    double step, swing;  // across and up and down between points
    bool clipped;
  };
  const Case cases[] = {
      {"dense swings", 2.5, Qt::SquareCap, 255, 1500, 0.3, 4, false},
      {"see-through", 2.08, Qt::SquareCap, 102, 1500, 0.3, 4, false},
      {"flat ends", 3.0, Qt::FlatCap, 255, 300, 1.7, 9, false},
      {"long segments", 1.6, Qt::SquareCap, 255, 12, 45, 150, false},
      {"clipped", 4.0, Qt::SquareCap, 255, 400, 1.2, 30, true},
      {"points on each other", 2.5, Qt::SquareCap, 255, 200, 0, 0, false},
  };
  for (const Case& k : cases) {
    QVector<QPointF> pts;
    for (int i = 0; i < k.count; ++i)
      pts.push_back(QPointF(20.3 + i * k.step + (k.step == 0 ? i % 7 : 0),
                            200.6 + k.swing * std::sin(i * 2.1) + (k.step == 0 ? i % 5 : 0)));
    // A gap: neither segment next to it is drawn.
    pts[k.count / 2] = QPointF(qQNaN(), qQNaN());
    QPen pen(QColor(31, 119, 180, k.alpha), k.width);
    pen.setCapStyle(k.cap);
    auto draw = [&](bool inked) {
      QImage img(560, 420, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(pen);
      if (k.clipped) p.setClipRect(QRect(100, 180, 150, 30));
      if (inked) {
        EXPECT_TRUE(kv::strokeSegments(&p, pts)) << k.name;
      } else {
        for (qsizetype i = 1; i < pts.size(); ++i)
          if (!qIsNaN(pts[i - 1].x()) && !qIsNaN(pts[i].x())) p.drawLine(pts[i - 1], pts[i]);
      }
      return img;
    };
    const QImage inked = draw(true), painted = draw(false);
    long touched = 0, far = 0;
    double sum = 0;
    for (int row = 0; row < inked.height(); ++row)
      for (int col = 0; col < inked.width(); ++col) {
        const QRgb a = inked.pixel(col, row), b = painted.pixel(col, row);
        if (a == 0xffffffff && b == 0xffffffff) continue;
        ++touched;
        const int d =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        sum += d;
        far += d > 24;
      }
    ASSERT_GT(touched, 0) << k.name;
    // Both compute each pixel's share exactly, to a few levels; the painter now and then leaves
    // out the last row of a nearly upright segment's end.
    EXPECT_LT(sum / double(touched), 3.0) << k.name;
    EXPECT_LE(double(far), 0.005 * double(touched)) << k.name;
    if (k.clipped) {
      for (int row = 0; row < inked.height(); ++row) {
        for (int col = 0; col < inked.width(); ++col) {
          if (!QRect(100, 180, 150, 30).contains(col, row)) {
            ASSERT_EQ(inked.pixel(col, row), 0xffffffff) << col << "," << row;
          }
        }
      }
    }
  }
}

// On the screen a long line's segments are inked by us, a short one's by the plotting library
// and the painter: a long line drawn whole must show the pixels it shows drawn in short pieces.
// The lines: swings no point of which can be left out, with a gap and a stretch beyond the axes;
// and one that steps back and forth between two pixel columns, so that nearly every point is kept.
TEST_F(DenseDrawing, LongLinesOnTheScreenShowThePixelsOfShortOnes) {
  struct Case {
    const char* name;
    int n;
    std::function<double(int)> x, y;
  };
  const Case cases[] = {
      {"swings", 2400, [](int i) { return double(i); },
       [](int i) {
         if (i == 1200) return std::nan("");
         return (i % 2 ? 1 : -1) * (0.2 + 0.15 * std::sin(i * 0.37)) + (i > 1800 && i < 1810 ? 4.0 : 0.0);
       }},
      {"back and forth", 20000, [](int i) { return i % 2 ? 1180.0 : 1186.0; },
       [](int i) { return -0.9 + 2.7 * i / 20000.0 + 0.02 * std::sin(i * 0.37); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> x(size_t(k.n)), y(size_t(k.n));
    for (int i = 0; i < k.n; ++i) x[size_t(i)] = k.x(i), y[size_t(i)] = k.y(i);
    auto shown = [&](bool pieces) {
      kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
      kvtest::plotInPieces(c.axes, x, y, pieces);
      c.axes->setXLim(0, 2399);
      c.axes->setYLim(-1, 2);
      c.show();
      c.draw();
      QApplication::processEvents();
      return c.figure->plotWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage whole = shown(false), exact = shown(true);
    ASSERT_EQ(whole.size(), exact.size());
    long touched = 0, far = 0;
    double sum = 0;
    for (int row = 0; row < whole.height(); ++row)
      for (int col = 0; col < whole.width(); ++col) {
        const QRgb a = whole.pixel(col, row), b = exact.pixel(col, row);
        if (a == b && qRed(a) == 255) continue;
        ++touched;
        const int d =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        sum += d;
        far += d > 24;
      }
    EXPECT_LT(sum / double(touched), 3.0);
    EXPECT_LE(double(far), 0.005 * double(touched));
  }
}

}  // namespace
