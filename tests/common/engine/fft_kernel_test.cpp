#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/errors.h"
#include "common/fft_kernel.h"
#include "tests/support/direct_dft.h"

namespace kv {
namespace {

using kvtest::centredSums;
using kvtest::directDft;

TEST(FftMagnitudes, TruncatesOrPadsLikeTheDirectTransform) {
  Eigen::ArrayXd y(7);
  y << 1, -2, 0.5, 3, 0, -1, 2;
  for (Eigen::Index n : {1, 4, 7, 9, 12}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE((fftMagnitudes(y, n) - directDft(y, n)).abs().maxCoeff() < 1e-12);
  }
  y[2] = NAN;
  EXPECT_TRUE(fftMagnitudes(y, 8).isNaN().all());
}

// Smooth data with a ripple that no window averages away, and a window of unequal weights summing to 1.
Eigen::ArrayXd series(Eigen::Index n, double rate) {
  Eigen::ArrayXd y(n);
  for (Eigen::Index k = 0; k < n; ++k) y[k] = std::sin(rate * double(k)) + 1e-3 * double(k % 7);
  return y;
}
Eigen::ArrayXd weights(Eigen::Index m) {
  Eigen::ArrayXd w(m);
  for (Eigen::Index i = 0; i < m; ++i) w[i] = 1.0 + 0.5 * std::cos(0.3 * double(i)) + 0.01 * double(i % 3);
  return w / w.sum();
}

constexpr ConvolutionMethod kMethods[] = {ConvolutionMethod::Direct, ConvolutionMethod::Transform,
                                          ConvolutionMethod::Blocks};

void expectSums(const Eigen::ArrayXd& got, const Eigen::ArrayXd& want) {
  ASSERT_EQ(got.size(), want.size());
  if (want.size() == 0) return;
  ASSERT_TRUE(got.isFinite().all());
  Eigen::Index worst = 0;
  (got - want).abs().maxCoeff(&worst);
  EXPECT_NEAR(got[worst], want[worst], 1e-12) << "at " << worst << " of " << want.size();
}

// Each method on its own, at the ends where the window leaves the data: one point, even and odd
// windows, windows as long as the data and longer, fewer outputs than data.
TEST(Convolution, EachMethodGivesTheDirectSums) {
  const struct {
    Eigen::Index n, m, count;
  } cases[] = {{1, 1, 1}, {7, 2, 7}, {7, 5, 4}, {9, 9, 9}, {5, 12, 5}, {10, 3, 0}, {200, 129, 200}, {1000, 300, 999}};
  for (const auto& c : cases) {
    const Eigen::ArrayXd data = series(c.n, 0.05), w = weights(c.m);
    for (ConvolutionMethod method : kMethods) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << ", m " << c.m << ", method " << int(method));
      Eigen::ArrayXd out;
      convolveCentred(data, w, c.count, out, method);
      expectSums(out, centredSums(data, w, c.count));
    }
  }
}

// A series far longer than its window: the direct sums run in parts side by side and the blocks
// meet at seams; every value stays. Left to choose, the kernel takes the blocks.
TEST(Convolution, ALongSeriesGivesTheDirectSumsToTheLastValue) {
  const Eigen::ArrayXd data = series(300000, 1e-4), w = weights(301);
  const Eigen::ArrayXd want = centredSums(data, w, data.size());
  Eigen::ArrayXd by[3];
  for (ConvolutionMethod method : kMethods) {
    SCOPED_TRACE(int(method));
    convolveCentred(data, w, data.size(), by[int(method)], method);
    expectSums(by[int(method)], want);
  }
  ASSERT_EQ(convolutionMethod(data.size(), w.size(), true), ConvolutionMethod::Blocks);
  Eigen::ArrayXd chosen;
  convolveCentred(data, w, data.size(), chosen);
  // Three computations, each rounding its own way: the choice ran the blocks.
  EXPECT_TRUE((chosen == by[int(ConvolutionMethod::Blocks)]).all());
  EXPECT_FALSE((chosen == by[int(ConvolutionMethod::Transform)]).all());
  EXPECT_FALSE((chosen == by[int(ConvolutionMethod::Direct)]).all());
}

TEST(Convolution, TheMethodFollowsTheWindowTheLengthAndTheDataFiniteness) {
  const struct {
    Eigen::Index n, m;
    bool finite;
    ConvolutionMethod method;
  } cases[] = {
      {1000, 128, true, ConvolutionMethod::Direct},
      {1000, 129, true, ConvolutionMethod::Transform},
      {1000, 129, false, ConvolutionMethod::Direct},   // a NaN would spread through the transforms
      {100000, 301, true, ConvolutionMethod::Transform},
      {300000, 301, true, ConvolutionMethod::Blocks},
      {300000, 301, false, ConvolutionMethod::Direct},
      {Eigen::Index(1) << 26, Eigen::Index(1) << 25, true, ConvolutionMethod::Direct},  // no transform fits
  };
  for (const auto& c : cases)
    EXPECT_EQ(convolutionMethod(c.n, c.m, c.finite), c.method) << c.n << " " << c.m << " " << c.finite;

  // Not finite, left to choose: the NaN reaches only as far as the window does.
  Eigen::ArrayXd data = series(700, 0.05);
  data[350] = NAN;
  Eigen::ArrayXd out;
  convolveCentred(data, weights(201), data.size(), out);
  EXPECT_TRUE(std::isnan(out[350]) && std::isnan(out[260]));
  EXPECT_TRUE(std::isfinite(out[100]) && std::isfinite(out[600]));
}

TEST(Convolution, RefusesAnEmptyWindowAndMoreValuesThanData) {
  const Eigen::ArrayXd data = series(5, 1);
  Eigen::ArrayXd out;
  for (ConvolutionMethod method : kMethods) {
    EXPECT_THROW(convolveCentred(data, Eigen::ArrayXd(), 5, out, method), Error);
    EXPECT_THROW(convolveCentred(data, weights(3), 6, out, method), Error);
  }
}

}  // namespace
}  // namespace kv
