// A map large enough to be filled by several threads, a range of rows each: every value lands
// where one thread would put it, the range is the whole map's, and a failing row fails the call.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "plotting/figure/figure.h"

namespace {

TEST(MapFill, RowsFilledSideBySideKeepEveryValueAndTheWholeRange) {
  kv::setCurrentStyle(QStringLiteral("default"));
  const size_t nx = 1000, ny = 700;  // 700 000 values: several ranges of rows
  std::vector<double> up(nx), down(ny);
  for (size_t i = 0; i < nx; ++i) up[i] = double(i);
  for (size_t j = 0; j < ny; ++j) down[j] = double(ny - j);
  const auto value = [](size_t row, size_t col) {
    if ((row * 7 + col) % 1009 == 0) return std::numeric_limits<double>::quiet_NaN();
    return std::sin(0.01 * double(row * nx + col)) * double(row + 1);
  };
  std::vector<double> z(nx * ny);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t j = 0; j < ny; ++j)
    for (size_t i = 0; i < nx; ++i) {
      const double v = z[j * nx + i] = value(j, i);
      if (v == v) lo = std::min(lo, v), hi = std::max(hi, v);
    }
  for (bool reversedX : {false, true}) {
    std::vector<double> x = up;
    if (reversedX) std::reverse(x.begin(), x.end());
    kv::PlotCanvas whole(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1), rows(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1);
    kv::MapArtist* a = whole.axes->contourf(x, down, z, 20);
    kv::MapArtist* b = rows.axes->contourf(
        x, down, [&](size_t row, double* out) { std::copy_n(z.data() + row * nx, nx, out); }, 20);
    for (kv::MapArtist* m : {a, b}) {
      EXPECT_EQ(m->zmin(), lo);
      EXPECT_EQ(m->zmax(), hi);
      const auto v = m->values();
      ASSERT_EQ(v->rows(), ny);
      ASSERT_EQ(v->cols(), nx);
      size_t wrong = 0;
      for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i) {
          const double want = z[j * nx + i], got = v->at(j, i);
          wrong += !(want == got || (want != want && got != got));
        }
      EXPECT_EQ(wrong, 0u) << "x reversed " << reversedX;
    }
    EXPECT_EQ(rows.figure->toImage(), whole.figure->toImage());
  }

  // A row that fails on a helper thread fails the call, and the axes keep no half-made map.
  kv::PlotCanvas c(nullptr, nullptr, 3, 2, 100, 0, 0, 1, 1);
  EXPECT_THROW(c.axes->contourf(
                   up, down,
                   [&](size_t row, double* out) {
                     if (row == ny - 3) throw kv::Error(QStringLiteral("row failed"));
                     std::copy_n(z.data() + row * nx, nx, out);
                   },
                   20),
               kv::Error);
  EXPECT_TRUE(c.axes->maps().empty());
}

}  // namespace
