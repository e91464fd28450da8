#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/fft_kernel.h"

namespace kv {
namespace {

// Plain DFT magnitudes over n points, for comparison.
Eigen::ArrayXd directDft(const Eigen::ArrayXd& y, Eigen::Index n) {
  Eigen::ArrayXd out(n - n / 2);
  for (Eigen::Index k = 0; k < out.size(); ++k) {
    std::complex<double> s = 0;
    for (Eigen::Index t = 0; t < std::min(n, y.size()); ++t)
      s += y[t] * std::polar(1.0, -2.0 * M_PI * static_cast<double>(k * t) / static_cast<double>(n));
    out[k] = std::abs(s);
  }
  return out;
}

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

}  // namespace
}  // namespace kv
