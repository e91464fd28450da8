#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "analysis/fft_run.h"

namespace kv {
namespace {

Eigen::ArrayXd steps(Eigen::Index n, double first, double step) {
  Eigen::ArrayXd x(n);
  for (Eigen::Index i = 0; i < n; ++i) x[i] = first + step * static_cast<double>(i);
  return x;
}

Eigen::Index argmax(const Eigen::ArrayXd& a) {
  Eigen::Index k = 0;
  a.maxCoeff(&k);
  return k;
}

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

struct GridCase {
  double step;
  Eigen::Index n, padded, m;
};

TEST(FftGrid, FrequencyStepSetsLengthPaddingAndSpectrumSize) {
  // 100 points from 0 to 0.099: dt = 0.099 / 100, so 1 / (2 dt) = 505.05...
  const Eigen::ArrayXd x = steps(100, 0, 0.001);
  const Eigen::ArrayXd y = Eigen::sin(2 * M_PI * 100 * x);
  for (const GridCase& c : {GridCase{0, 100, 0, 50}, GridCase{10, 100, 0, 50}, GridCase{5, 202, 102, 101},
                            GridCase{1, 1010, 910, 505}, GridCase{60, 16, -84, 8}}) {
    SCOPED_TRACE(c.step);
    const FftSpectrum s = takeFFT(y, x, c.step);
    EXPECT_EQ(s.n, c.n);
    EXPECT_EQ(s.padded, c.padded);
    ASSERT_EQ(s.freq.size(), c.m);
    ASSERT_EQ(s.mag.size(), c.m);
    EXPECT_EQ(s.freq[0], 0.0);
    EXPECT_NEAR(s.freq[1], 1.0 / (static_cast<double>(c.n) * 0.00099), 1e-9);
    EXPECT_TRUE((s.mag - directDft(y, c.n)).abs().maxCoeff() < 1e-9);
  }
}

TEST(FftGrid, SinePeakSitsAtItsFrequencyWithAndWithoutPadding) {
  // 1000 samples 1 ms apart of a 50 Hz sine; the step rule (span / N) scales the axis by N / (N - 1).
  const Eigen::ArrayXd x = steps(1000, 0, 0.001);
  const Eigen::ArrayXd y = 3.0 * Eigen::sin(2 * M_PI * 50 * x);
  const double expected = 50.0 * 1000.0 / 999.0;
  for (double step : {0.0, 0.5, 0.25}) {
    SCOPED_TRACE(step);
    const FftSpectrum s = takeFFT(y, x, step);
    const double binWidth = s.freq[1];
    EXPECT_NEAR(s.freq[argmax(s.mag)], expected, binWidth);
    if (step > 0) EXPECT_GT(s.n, 1000);
  }
  // Whole periods without padding: all the energy in one bin, of height amplitude * N / 2.
  const FftSpectrum s = takeFFT(y, x, 0);
  EXPECT_EQ(argmax(s.mag), 50);
  EXPECT_NEAR(s.mag[50], 1500.0, 1e-6);
}

TEST(FftGrid, DegenerateStepsAndDirections) {
  const Eigen::ArrayXd down = steps(10, 1, -0.1);
  const FftSpectrum s = takeFFT(Eigen::ArrayXd::Ones(10), down, 0);
  EXPECT_LT(s.freq[1], 0.0);  // x decreasing: negative frequencies
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Ones(10), down, 1), Error);
  const Eigen::ArrayXd flat = Eigen::ArrayXd::Constant(4, 2.0);
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Ones(4), flat, 1), Error);         // dt = 0: no finite length
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Ones(100), steps(100, 0, 0.001), 600), Error);  // above 1 / (2 dt)
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Ones(100), steps(100, 0, 1e-12), 1), Error);    // would not fit in memory
  EXPECT_THROW(takeFFT(Eigen::ArrayXd(), Eigen::ArrayXd(), 0), Error);
  const FftSpectrum one = takeFFT(Eigen::ArrayXd::Constant(1, 4.0), Eigen::ArrayXd::Constant(1, 1.0), 0);
  ASSERT_EQ(one.mag.size(), 1);
  EXPECT_EQ(one.mag[0], 4.0);
  EXPECT_TRUE(std::isnan(one.freq[0]));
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

TEST(Windows, SymmetricFormsByName) {
  struct Case {
    const char* name;
    Eigen::Index m;
    std::vector<double> w;
  };
  const std::vector<Case> cases = {
      {"hann", 5, {0, 0.5, 1, 0.5, 0}},
      {"hamming", 5, {0.08, 0.54, 1, 0.54, 0.08}},
      {"blackman", 5, {0, 0.34, 1, 0.34, 0}},
      {"bartlett", 5, {0, 0.5, 1, 0.5, 0}},
      {"bartlett", 4, {0, 2.0 / 3, 2.0 / 3, 0}},
      {"triang", 5, {1.0 / 3, 2.0 / 3, 1, 2.0 / 3, 1.0 / 3}},
      {"triang", 4, {0.25, 0.75, 0.75, 0.25}},
      {"boxcar", 3, {1, 1, 1}},
      {"hann", 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.m));
    const Eigen::ArrayXd w = windowFunction(QString::fromLatin1(c.name), c.m);
    ASSERT_EQ(w.size(), c.m);
    for (Eigen::Index i = 0; i < c.m; ++i) EXPECT_NEAR(w[i], c.w[static_cast<size_t>(i)], 1e-12);
  }
  EXPECT_THROW(windowFunction("kaiser", 5), Error);  // needs a parameter
  EXPECT_THROW(windowFunction("Hann", 5), Error);    // names are looked up lower-cased by the caller
  EXPECT_THROW(windowFunction("hann", 0), Error);
}

TEST(Smoothing, CentredConvolutionAsLongAsTheData) {
  Eigen::ArrayXd data(5);
  data << 1, 2, 3, 4, 5;
  Eigen::ArrayXd box(5);
  box << 1, 2, 3, 4, 3;  // zeros beyond both ends
  EXPECT_TRUE((smoothBackground(data, "boxcar", 3) - box).abs().maxCoeff() < 1e-12);
  // One point: the background is the data.
  EXPECT_TRUE((smoothBackground(data, "hann", 1) == data).all());
  // Longer than the series: as long as the series.
  EXPECT_TRUE((smoothBackground(data, "boxcar", 50) - smoothBackground(data, "boxcar", 5)).abs().maxCoeff() == 0);
  // An even window is centred as the convolution's "same" part: a spike at 2 spreads over 1..4.
  Eigen::ArrayXd spike = Eigen::ArrayXd::Zero(7);
  spike[2] = 4;
  Eigen::ArrayXd spread(7);
  spread << 0, 1, 1, 1, 1, 0, 0;
  EXPECT_TRUE((smoothBackground(spike, "boxcar", 4) - spread).abs().maxCoeff() < 1e-12);
  EXPECT_THROW(smoothBackground(data, "boxcar", 0), Error);
  EXPECT_THROW(smoothBackground(data, "nowindow", 3), Error);
}

TEST(Smoothing, SplitsSlowBackgroundFromFastResidual) {
  // A line plus an oscillation of period 10 points; a boxcar of one period removes the oscillation.
  const Eigen::ArrayXd x = steps(200, 0, 1);
  const Eigen::ArrayXd slow = 0.05 * x + 1;
  const Eigen::ArrayXd fast = Eigen::sin(2 * M_PI * x / 10.0);
  const Eigen::ArrayXd data = slow + fast;
  const Eigen::ArrayXd bg = smoothBackground(data, "boxcar", 10);
  const Eigen::ArrayXd residual = data - bg;
  // Away from the ends (where zeros enter the window), background ~ line, residual ~ oscillation.
  for (Eigen::Index k = 10; k < 190; ++k) {
    EXPECT_NEAR(bg[k], slow[k] - 0.025, 1e-9) << k;  // the even window sits half a point early
    EXPECT_NEAR(residual[k], fast[k] + 0.025, 1e-9) << k;
  }
  // The residual's spectrum peaks at the oscillation (20 periods in the series).
  const FftSpectrum rs = takeFFT(residual, x, 0);
  EXPECT_EQ(argmax(rs.mag.tail(rs.mag.size() - 1)) + 1, 20);
}

TEST(Autocorrelation, KnownSeriesAndDirectSums) {
  Eigen::ArrayXd y(4);
  y << 1, 2, 3, 4;
  Eigen::ArrayXd expected(4);
  expected << 1, 0.25, -0.3, -0.45;  // sums over N, not N - lag
  EXPECT_TRUE((autocorrelation(y) - expected).abs().maxCoeff() < 1e-12);

  // A cosine of period 8 points: lag 4 anti-correlated, lag 8 correlated again (less, by (N - 8) / N).
  const Eigen::ArrayXd c = Eigen::cos(2 * M_PI * steps(64, 0, 1) / 8.0);
  const Eigen::ArrayXd r = autocorrelation(c);
  ASSERT_EQ(r.size(), 64);
  EXPECT_NEAR(r[0], 1.0, 1e-12);
  EXPECT_NEAR(r[4], -60.0 / 64, 1e-9);
  EXPECT_NEAR(r[8], 56.0 / 64, 1e-9);

  Eigen::ArrayXd z(9);
  z << 0.3, -1.2, 4.0, 2.2, -0.7, 0.1, 5.5, -3.3, 1.0;
  const double mean = z.mean();
  double lag0 = 0;
  for (Eigen::Index t = 0; t < 9; ++t) lag0 += (z[t] - mean) * (z[t] - mean);
  const Eigen::ArrayXd rz = autocorrelation(z);
  for (Eigen::Index k = 0; k < 9; ++k) {
    double s = 0;
    for (Eigen::Index t = 0; t + k < 9; ++t) s += (z[t] - mean) * (z[t + k] - mean);
    EXPECT_NEAR(rz[k], s / lag0, 1e-12) << k;
  }
}

TEST(Autocorrelation, ConstantOrNanSeriesGiveNan) {
  EXPECT_TRUE(autocorrelation(Eigen::ArrayXd::Constant(10, 0.1)).isNaN().all());
  EXPECT_TRUE(autocorrelation(Eigen::ArrayXd::Constant(1, 3.0)).isNaN().all());
  Eigen::ArrayXd y = steps(6, 0, 1);
  y[3] = NAN;
  EXPECT_TRUE(autocorrelation(y).isNaN().all());
  EXPECT_THROW(autocorrelation(Eigen::ArrayXd()), Error);
}

TEST(RangeCut, NearestIndicesHalfOpen) {
  Eigen::ArrayXd x = steps(10, 0, 1);
  x[4] = NAN;
  EXPECT_EQ(rangeCut(x, 2.2, 6.6), (std::pair<Eigen::Index, Eigen::Index>(2, 7)));
  EXPECT_EQ(rangeCut(x, 4.0, 8), (std::pair<Eigen::Index, Eigen::Index>(3, 8)));  // NaN never chosen; tie: first
  EXPECT_EQ(rangeCut(x, -5, 50), (std::pair<Eigen::Index, Eigen::Index>(0, 9)));
  EXPECT_THROW(rangeCut(x, 6, 2), Error);
  EXPECT_THROW(rangeCut(x, 3, 3), Error);
  EXPECT_THROW(rangeCut(x, NAN, 3), Error);
}

}  // namespace
}  // namespace kv
