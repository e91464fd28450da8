#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include <QStringList>

#include "analysis/fft_run.h"
#include "common/fft_kernel.h"
#include "tests/support/direct_dft.h"

namespace kv {
namespace {

using kvtest::directDft;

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

struct GridCase {
  double step;
  Eigen::Index n, padded, m;
};

TEST(FftGrid, FrequencyStepSetsLengthPaddingAndSpectrumSize) {
  // 100 points from 0 to 0.099 span 99 steps of 0.001: 1 / (2 dt) = 500.
  const Eigen::ArrayXd x = steps(100, 0, 0.001);
  const Eigen::ArrayXd y = Eigen::sin(2 * M_PI * 100 * x);
  EXPECT_NEAR(sampleStep(x), 0.001, 1e-15);
  for (const GridCase& c : {GridCase{0, 100, 0, 50}, GridCase{10, 100, 0, 50}, GridCase{5, 200, 100, 100},
                            GridCase{1, 1000, 900, 500}, GridCase{60, 16, -84, 8}, GridCase{3, 332, 232, 166}}) {
    SCOPED_TRACE(c.step);
    const FftSpectrum s = takeFFT(y, x, c.step);
    EXPECT_EQ(s.n, c.n);
    EXPECT_EQ(s.padded, c.padded);
    ASSERT_EQ(s.freq.size(), c.m);
    ASSERT_EQ(s.mag.size(), c.m);
    EXPECT_EQ(s.freq[0], 0.0);
    EXPECT_NEAR(s.freq[1], 1.0 / (static_cast<double>(c.n) * 0.001), 1e-9);
    EXPECT_TRUE((s.mag - directDft(y, c.n)).abs().maxCoeff() < 1e-9);
  }
}

TEST(FftGrid, SinePeakSitsAtItsFrequencyWithAndWithoutPadding) {
  // 1000 samples 1 ms apart of a 50 Hz sine: whole periods, all the energy in one bin of N / 2.
  const Eigen::ArrayXd x = steps(1000, 0, 0.001);
  const Eigen::ArrayXd y = Eigen::sin(2 * M_PI * 50 * x);
  for (double step : {0.0, 1.0}) {
    SCOPED_TRACE(step);
    const FftSpectrum s = takeFFT(y, x, step);
    EXPECT_EQ(s.n, 1000);
    EXPECT_EQ(s.padded, 0);
    const Eigen::Index k = argmax(s.mag);
    EXPECT_NEAR(s.freq[k], 50.0, 50.0 * 1e-9);
    EXPECT_NEAR(s.mag[k], 500.0, 500.0 * 1e-9);
  }
  // Padded to a finer grid the peak stays at 50 Hz.
  for (double step : {0.5, 0.25}) {
    const FftSpectrum s = takeFFT(3.0 * y, x, step);
    EXPECT_EQ(s.n, Eigen::Index(1000 / step));
    EXPECT_NEAR(s.freq[argmax(s.mag)], 50.0, 1e-9);
  }
}

TEST(FftGrid, AQuotientNextToAWholeNumberKeepsItsPoint) {
  // 0.007 k over 99 steps gives dt = 0.007000000000000001; 1 / (2 dt) / (1/7) = 499.99999999999994.
  const Eigen::ArrayXd x = steps(100, 0, 0.007);
  EXPECT_EQ(fftLength(x, 1.0 / 7), 1000);
  // A quotient that is not that close truncates as usual: 1 / (2 * 0.007) / 0.0715 = 999.000999...
  EXPECT_EQ(fftLength(x, 0.0715), 1998);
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
  EXPECT_EQ(one.freq[0], 0.0);  // frequency 0 whatever the step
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

TEST(Smoothing, WindowsWhoseWeightsSumToZeroAreRefusedByName) {
  const Eigen::ArrayXd data = steps(10, 1, 1);
  for (const char* name : {"hann", "bartlett", "bohman", "barthann", "blackman"}) {
    SCOPED_TRACE(name);
    try {
      smoothBackground(data, QString::fromLatin1(name), 2);
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("The ") + name + " window of 2 points sums to zero");
    }
    // Two points of data cut a longer window to two points as well.
    EXPECT_THROW(smoothBackground(data.head(2), QString::fromLatin1(name), 11), Error);
    EXPECT_TRUE(smoothBackground(data, QString::fromLatin1(name), 3).isFinite().all());
  }
  EXPECT_TRUE(smoothBackground(data, "triang", 2).isFinite().all());
}

// The page's window, normalised to sum 1 and cut to the data, convolved centred (each way of
// convolving is held against the direct sums beside the kernel).
TEST(Smoothing, LongWindowsGiveTheDirectSums) {
  Eigen::ArrayXd data(700);
  for (Eigen::Index k = 0; k < data.size(); ++k) data[k] = std::sin(0.05 * double(k)) + 1e-3 * double(k % 7);
  for (Eigen::Index m : {129, 200, 501, 700, 5000}) {
    SCOPED_TRACE(m);
    const Eigen::Index M = std::min<Eigen::Index>(m, data.size());
    Eigen::ArrayXd w(M);
    for (Eigen::Index i = 0; i < M; ++i) w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(M - 1));
    w /= w.sum();
    const Eigen::ArrayXd got = smoothBackground(data, "hann", m);
    const Eigen::ArrayXd want = kvtest::centredSums(data, w, data.size());
    ASSERT_EQ(got.size(), data.size());
    for (Eigen::Index k = 0; k < data.size(); k += 13) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
  }
}

// The page's run on small series whose results can be checked by hand.
FftRequest request(const Eigen::ArrayXd& x, const Eigen::ArrayXd& data) {
  FftRequest rq;
  rq.x = {x.data(), size_t(x.size())};
  rq.data = {data.data(), size_t(data.size())};
  return rq;
}

std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

void expectNear(const Eigen::ArrayXd& got, const std::vector<double>& want) {
  ASSERT_EQ(size_t(got.size()), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[Eigen::Index(i)], want[i], 1e-12) << i;
}

TEST(FftRun, BackgroundsResidualsAndAutocorrelations) {
  const Eigen::ArrayXd x = steps(5, 0, 1);
  Eigen::ArrayXd spike3(5), spike4(5);
  spike3 << 0, 0, 3, 0, 0;
  spike4 << 0, 0, 4, 0, 0;
  FftRequest rq = request(x, spike3);
  rq.background = FftBackground::Smoothing;
  rq.windowName = "boxcar";
  rq.windowLength = 3;
  FftResult r = runFft(rq);
  expectNear(r.background, {0, 1, 1, 1, 0});
  expectNear(r.residual, {0, -1, 2, -1, 0});
  expectNear(r.data, {0, 0, 3, 0, 0});

  rq = request(x, spike4);
  rq.background = FftBackground::Smoothing;
  rq.windowName = "hann";
  rq.windowLength = 5;
  expectNear(runFft(rq).background, {0, 1, 2, 1, 0});

  // No background chosen: a zero background, the residual is the data, the spectra are the data's.
  rq.background = FftBackground::None;
  r = runFft(rq);
  expectNear(r.background, {0, 0, 0, 0, 0});
  expectNear(r.residual, {0, 0, 4, 0, 0});
  expectNear(r.dataFFT, vec(directDft(spike4, 5)));
  expectNear(r.residualFFT, vec(directDft(spike4, 5)));
  expectNear(r.backgroundFFT, {0, 0, 0});

  const Eigen::ArrayXd x4 = steps(4, 0, 1);
  Eigen::ArrayXd ramp(4);
  ramp << 1, 2, 3, 4;
  rq = request(x4, ramp);
  rq.correlate = true;
  r = runFft(rq);
  expectNear(r.data, {1, 0.25, -0.3, -0.45});
  EXPECT_TRUE(r.background.isNaN().all());  // a zero series has no autocorrelation
  expectNear(r.residual, {1, 0.25, -0.3, -0.45});
  expectNear(r.dataFFT, vec(directDft(r.data, 4)));
}

// With autocorrelations the three series are those of data, background and residual, each as
// the series' own autocorrelation gives it (checked against direct sums above), also when the
// residual is far smaller than the data, and when a run writes over the result of an earlier one.
TEST(FftRun, TheThreeAutocorrelationsAreEachSeriesOwn) {
  const Eigen::ArrayXd x = steps(3000, 0, 0.001);
  const Eigen::ArrayXd data = Eigen::sin(2 * M_PI * 50 * x) + 0.3 * Eigen::sin(2 * M_PI * 3 * x) + 2;
  FftRequest rq = request(x, data);
  rq.correlate = true;
  rq.background = FftBackground::Smoothing;
  rq.windowName = "hann";
  rq.windowLength = 41;
  const Eigen::ArrayXd bg = smoothBackground(data, "hann", 41);
  auto expectSame = [](const Eigen::ArrayXd& got, const Eigen::ArrayXd& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    EXPECT_LT((got - want).abs().maxCoeff(), tol);
  };
  FftResult r;
  runFft(rq, r);
  expectSame(r.data, autocorrelation(data), 1e-12);
  expectSame(r.background, autocorrelation(bg), 1e-12);
  expectSame(r.residual, autocorrelation(data - bg), 1e-12);
  expectSame(r.residualFFT, fftMagnitudes(autocorrelation(data - bg), 3000), 1e-9);

  // A formula background that leaves a residual 10^-12 of the data: its autocorrelation is still
  // that of the residual, not of rounding in the data's transform. The same result is reused.
  const double* kept = r.data.data();
  rq.background = FftBackground::Formula;
  rq.formula = std::make_shared<const FitFormula>("np.sin(2*np.pi*50*x)+0.3*np.sin(2*np.pi*3*x)+2+p[0]*np.cos(2*np.pi*7*x)");
  rq.parameters = {1e-12};
  rq.correlate = false;
  const Eigen::ArrayXd residual = runFft(rq).residual;
  rq.correlate = true;
  runFft(rq, r);
  EXPECT_EQ(r.data.data(), kept);
  expectSame(r.residual, autocorrelation(residual), 1e-9);
  EXPECT_NEAR(r.residual[143], std::cos(2 * M_PI * 7 * x[143]) * (3000 - 143) / 3000, 1e-2);
}

TEST(FftRun, FormulaBackgroundOverTheWholeX) {
  const Eigen::ArrayXd x = steps(8, 0, 0.5);
  const Eigen::ArrayXd data = 3 + x * x;
  FftRequest rq = request(x, data);
  rq.background = FftBackground::Formula;
  rq.formula = std::make_shared<const FitFormula>("p[0]+p[1]*x");
  rq.parameters = {3, 0.5};
  rq.timeRange = std::pair(1.0, 3.0);  // the cut touches only the spectra
  const FftResult r = runFft(rq);
  expectNear(r.background, vec(3 + 0.5 * x));
  expectNear(r.residual, vec(x * x - 0.5 * x));
  EXPECT_EQ(r.freq.size(), 2);  // x = 1.0 to 2.5: four points
  expectNear(r.residualFFT, vec(directDft((x * x - 0.5 * x).segment(2, 4), 4)));

  rq.formula = std::make_shared<const FitFormula>("p[2]*x");
  EXPECT_THROW(runFft(rq), Error);
}

TEST(FftRun, RangeStepAndInputFailures) {
  const Eigen::ArrayXd x = steps(100, 0, 0.001), y = Eigen::sin(2 * M_PI * 100 * x);
  struct Case {
    const char* what;
    std::function<void(FftRequest&)> arrange;
  };
  const Eigen::ArrayXd empty;
  const std::vector<Case> cases = {
      {"no point", [&](FftRequest& r) { r = request(empty, empty); }},
      {"empty range", [](FftRequest& r) { r.timeRange = std::pair(0.05, 0.01); }},
      {"step above half the sampling rate", [](FftRequest& r) { r.freqStep = 600; }},
      {"grid beyond memory", [](FftRequest& r) { r.freqStep = 1e-6; }},
      {"window of no point", [](FftRequest& r) { r.background = FftBackground::Smoothing, r.windowName = "hann", r.windowLength = 0; }},
      {"unknown window", [](FftRequest& r) { r.background = FftBackground::Smoothing, r.windowName = "kaiser", r.windowLength = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FftRequest rq = request(x, y);
    c.arrange(rq);
    EXPECT_THROW(runFft(rq), Error);
  }
  // A range of 0.01 to 0.03: the spectra of 20 points on a step of 10 Hz, padded to 100.
  FftRequest rq = request(x, y);
  rq.timeRange = std::pair(0.01, 0.03);
  rq.freqStep = 10;
  const FftResult r = runFft(rq);
  EXPECT_EQ(r.padded, 80);
  EXPECT_EQ(r.dataFFT.size(), 50);
  EXPECT_EQ(r.data.size(), 100);
  expectNear(r.dataFFT, vec(directDft(y.segment(10, 20), 100)));
}

TEST(FftRun, TheFileHoldsTwelveColumnsOverTheWholeX) {
  const Eigen::ArrayXd x = steps(6, 0, 1), y = steps(6, 2, 0.5);
  FftRequest rq = request(x, y);
  rq.timeRange = std::pair(1.0, 4.0);
  const FftResult r = runFft(rq);
  const std::vector<ColumnPairView> cols = fftColumns(x, r);
  ASSERT_EQ(cols.size(), 6u);
  QStringList titles;
  for (const ColumnPairView& c : cols) {
    titles << c.title.value_or("?");
    EXPECT_EQ(c.xLabel, "x");
    EXPECT_EQ(c.yLabel, "y");
  }
  EXPECT_EQ(titles, (QStringList{"Data", "DC", "AC", "Data FFT", "DC FFT", "AC FFT"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cols[size_t(i)].x.size(), 6u);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(cols[size_t(i)].x.size(), 2u);  // three points cut
  EXPECT_EQ(fftFileName(false), "dataFFT.csv");
  EXPECT_EQ(fftFileName(true), "dataCorFFT.csv");
}

}  // namespace
}  // namespace kv
