// links: kv_figure
// Figures of the figure layer: map first draw, cursor moves, many lines, SVG export.
#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plotting/figure/figure.h"

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds from a to b as a double.
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Falls back to the offscreen platform only when the caller has not chosen one, so the bench
  // runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

  // A 2000 x 2000 grid: x runs 400 to 799.8 in steps of 0.2, y runs -5 to 19.9875 in steps of
  // 0.0125.
  const int n = 2000;
  std::vector<double> x(n), y(n), z(size_t(n) * n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = 400 + 0.2 * i;
    y[size_t(i)] = -5 + 0.0125 * i;
  }
  // z is row-major: row j, column i sits at j * n + i.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) z[size_t(j) * n + size_t(i)] = std::sin(i * 0.01) * std::cos(j * 0.007);

  {
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0, 0, 1, 1);
    c.show();
    const auto t0 = Clock::now();
    // The timing covers building the map with 100 levels and its first draw.
    kv::MapArtist* m = c.axes->contourf(x, y, z, 100, QStringLiteral("jet"));
    c.draw();
    const auto t1 = Clock::now();
    std::printf("map 2000x2000 at %dx%d, contourf + first draw: %.1f ms (limit 150)\n", c.width(), c.height(), ms(t0, t1));

    kv::LineProps cur{.format = QStringLiteral(":"), .color = QColor(Qt::white), .alpha = 0.35,
                      .role = kv::LineRole::VerticalCursor};
    kv::Line* line = c.axes->axvline(500, cur);
    c.draw();
    // Baseline taken after the cursor line's first draw; the 300 moves are checked against it, and
    // any map re-render shows as a nonzero difference.
    const int before = m->renderCount();
    std::vector<double> times;
    for (int k = 0; k < 300; ++k) {
      // Cursor positions 420 to 719, all inside the map's x range.
      const double at = 420 + k;
      const auto a = Clock::now();
      line->setData(std::vector<double>{at, at}, std::vector<double>{0, 1});
      // Only the cursors are redrawn here, not the whole figure.
      c.figure->drawCursors();
      QApplication::processEvents();
      times.push_back(ms(a, Clock::now()));
    }
    std::printf("cursor move: median %.3f ms (limit 2), map re-renders over 300 moves: %d (must be 0)\n",
                median(times), m->renderCount() - before);
  }

  {
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100);
    c.show();
    std::vector<double> lx(2000), ly(2000);
    for (int k = 0; k < 100; ++k) {
      for (int i = 0; i < 2000; ++i) {
        lx[size_t(i)] = i;
        ly[size_t(i)] = std::sin(i * 0.01 + k) + k * 0.1;
      }
      c.axes->plot(lx, ly);
    }
    // This first draw is untimed; the 20 redraws after it are timed.
    c.draw();
    std::vector<double> times;
    for (int r = 0; r < 20; ++r) {
      const auto a = Clock::now();
      c.draw();
      times.push_back(ms(a, Clock::now()));
    }
    std::printf("100 lines x 2000 points, one redraw: median %.1f ms (limit 30)\n", median(times));
  }

  {
    QTemporaryDir dir;
    kv::PlotCanvas c(nullptr, nullptr, 7.41, 4.61, 100, 0, 0, 1, 1);
    std::vector<double> sx(500), sz(500);
    // The map takes the first 500 x and y values and the first 250000 z values, which are rows 0
    // to 124 of the 2000-wide grid laid out as 500 x 500.
    kv::MapArtist* m = c.axes->contourf(std::vector<double>(x.begin(), x.begin() + 500),
                                        std::vector<double>(y.begin(), y.begin() + 500),
                                        [&] {
                                          std::vector<double> s(250000);
                                          for (size_t k = 0; k < s.size(); ++k) s[k] = z[k];
                                          return s;
                                        }(),
                                        100);
    (void)m;
    // sz rises from y[0], -5, by 0.01 per point to -0.01.
    for (int i = 0; i < 500; ++i) {
      sx[size_t(i)] = x[size_t(i)];
      sz[size_t(i)] = y[0] + 0.01 * i;
    }
    c.axes->plot(sx, sz);
    c.axes->plot(sx, std::vector<double>(500, 0.0));
    c.axes->setXLabel(QStringLiteral("Energy (eV)"));
    c.axes->setYLabel(QStringLiteral("Delay (ps)"));
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
      const auto a = Clock::now();
      // Each repeat overwrites the same file; the temporary directory goes with it at scope end.
      c.figure->saveSvg(dir.filePath(QStringLiteral("f.svg")));
      times.push_back(ms(a, Clock::now()));
    }
    std::printf("SVG of a map and two lines: median %.1f ms (limit 200)\n", median(times));
  }
  return 0;
}
