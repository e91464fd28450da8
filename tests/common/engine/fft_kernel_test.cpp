#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/fft_kernel.h"
#include "tests/support/direct_dft.h"

namespace kv {
namespace {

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

}  // namespace
}  // namespace kv
