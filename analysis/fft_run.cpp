#include "analysis/fft_run.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/fft_kernel.h"
#include "common/fft_plans.h"
#include "common/nearest_index.h"
#include "common/number_text.h"
#include "common/side_by_side.h"
#include "common/window_functions.h"

namespace kv {

namespace {

// The part of a series that the range keeps (all of it without one), without copying it.
using Cut = Samples;

Cut cutOf(const Eigen::ArrayXd& a, const std::optional<std::pair<Eigen::Index, Eigen::Index>>& range) {
  if (!range) return {a.data(), a.size()};
  return {a.data() + range->first, range->second - range->first};
}

double stepOf(Cut x) { return x.size < 2 ? 0.0 : (x.data[x.size - 1] - x.data[0]) / double(x.size - 1); }

Eigen::Index lengthFor(Cut x, double freqStep) {
  if (x.size == 0) throw Error("No points to transform");
  if (freqStep == 0) return x.size;
  double q = 1.0 / (2.0 * stepOf(x)) / freqStep;
  // Rounding in dt must not drop a point: 499.99999999999994 stands for 500.
  const double whole = std::round(q);
  if (std::abs(q - whole) <= 1e-9 * std::abs(whole)) q = whole;
  const double half = std::trunc(q);
  if (!std::isfinite(half))
    throw Error("The frequency step " + noteNumber(freqStep) + " gives no finite FFT length");
  const double n = 2.0 * half;
  if (n <= 0)
    throw Error("The frequency step " + noteNumber(freqStep) + " gives an FFT length of " + noteNumber(n));
  if (n > double(kMaxFftLength))
    throw Error("The frequency step " + noteNumber(freqStep) + " gives an FFT length of " + noteNumber(n) + ", above " +
                std::to_string(kMaxFftLength));
  return Eigen::Index(n);
}

// Frequencies k / (n dt) from k = 0, m of them; k = 0 is frequency 0 whatever dt is.
void frequenciesInto(Eigen::Index m, Eigen::Index n, double dt, Eigen::ArrayXd& f) {
  f.resize(m);
  for (Eigen::Index k = 0; k < m; ++k) f[k] = k == 0 ? 0.0 : double(k) / (double(n) * dt);
}

Eigen::ArrayXd frequencies(Eigen::Index m, Eigen::Index n, double dt) {
  Eigen::ArrayXd f;
  frequenciesInto(m, n, dt, f);
  return f;
}

}  // namespace

double sampleStep(const Eigen::ArrayXd& x) {
  if (x.size() == 0) throw Error("No points to transform");
  return stepOf({x.data(), x.size()});
}

Eigen::Index fftLength(const Eigen::ArrayXd& x, double freqStep) { return lengthFor({x.data(), x.size()}, freqStep); }

FftSpectrum takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x, double freqStep) {
  if (y.size() != x.size()) throw Error("x and y of the FFT differ in length");
  FftSpectrum s;
  s.n = fftLength(x, freqStep);
  s.padded = freqStep == 0 ? 0 : s.n - x.size();
  s.mag = fftMagnitudes(y, s.n);
  s.freq = frequencies(s.mag.size(), s.n, sampleStep(x));
  return s;
}

namespace {

void smoothInto(const double* data, Eigen::Index N, const QString& windowName, long long windowLength,
                Eigen::ArrayXd& out) {
  if (N == 0) throw Error("No points to smooth");
  if (windowLength < 1) throw Error("The smoothing window must hold at least one point");
  const Eigen::Index M = std::min<Eigen::Index>(Eigen::Index(windowLength), N);
  Eigen::ArrayXd w = windowFunction(windowName, M);
  // The weights are of order one: a sum this small is zero but for rounding (blackman of 2).
  const double sum = w.sum();
  if (!(std::abs(sum) > 1e-12))
    throw Error(QStringLiteral("The %1 window of %2 points sums to zero").arg(windowName).arg(M));
  w /= sum;
  convolveCentred(Samples{data, N}, w, N, out);
}

// What the autocorrelation needs of a series: its values less their mean, or zeros for a constant
// series (the mean of equal values need not round back to that value; its lag 0 must be 0).
struct Centred {
  const double* y;
  Eigen::Index n;
  double mean = 0;
  bool constant = false;
  double norm2 = 0;  // sum of squares after centring
};

Centred centred(const double* y, Eigen::Index n) {
  Centred c{y, n};
  const Eigen::Map<const Eigen::ArrayXd> a(y, n);
  c.constant = (a == y[0]).all();
  c.mean = a.mean();
  c.norm2 = c.constant ? 0.0 : (a - c.mean).square().sum();
  return c;
}

// The centred series followed by zeros, transformed, in the lane's spectrum.
void centredSpectrum(const Plan& p, const Lane& l, const Centred& c) {
  for (Eigen::Index k = 0; k < c.n; ++k) l.real[k] = c.constant ? 0.0 : c.y[k] - c.mean;
  std::fill(l.real + c.n, l.real + p.n, 0.0);
  p.forwardIn(l);
}

void squareInPlace(fftw_complex* s, Eigen::Index half) {
  for (Eigen::Index k = 0; k < half; ++k) {
    s[k][0] = s[k][0] * s[k][0] + s[k][1] * s[k][1];
    s[k][1] = 0;
  }
}

// The power spectrum in the lane, transformed back: lags divided by lag 0 into out (sized
// before). The transforms' scale and the division by N cancel in the ratio. A zero series
// transforms to exact zeros, so its lag 0 is 0 and every lag 0/0.
void lagsInto(const Plan& p, const Lane& l, Eigen::ArrayXd& out) {
  p.backwardIn(l);
  const double lag0 = l.real[0];
  for (Eigen::Index k = 0; k < out.size(); ++k) out[k] = l.real[k] / lag0;
}

Eigen::Index correlationLength(Eigen::Index N) {
  if (N == 0) throw Error("No points for an autocorrelation");
  const Eigen::Index L = smoothLength(2 * N - 1);
  if (L > kMaxFftLength) throw Error("An autocorrelation of " + std::to_string(N) + " points does not fit in memory");
  return L;
}

void autocorrelationInto(const double* y, Eigen::Index N, Eigen::ArrayXd& out) {
  const Eigen::Index L = correlationLength(N);
  const Centred c = centred(y, N);
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(1);
  Plan& p = plans().get(L);
  p.forward();
  p.backward();
  const Lane& l = p.lane(0);
  centredSpectrum(p, l, c);
  squareInPlace(l.spectrum, p.half());
  out.resize(N);
  lagsInto(p, l, out);
}

// The autocorrelations of data, background and residual = data - background, written over the
// three arrays; the three transforms of each step run side by side. The residual's spectrum is
// the difference of the other two (the transform is linear), which saves a transform of twice
// the series' length, unless the residual is so much smaller than the data that the difference
// would lose its digits. Returns the plan, whose lanes the spectra may borrow.
Plan& autocorrelateThree(const double* data, Eigen::ArrayXd& dataOut, Eigen::ArrayXd& background,
                         Eigen::ArrayXd& residual) {
  const Eigen::Index N = background.size();
  const Eigen::Index L = correlationLength(N);
  Centred d{}, b{}, r{};
  sideBySide({[&] { d = centred(data, N); }, [&] { b = centred(background.data(), N); },
              [&] { r = centred(residual.data(), N); }});
  Plan& p = plans().get(L);
  p.forward();
  p.backward();
  const Lane& D = p.lane(0);
  const Lane& B = p.lane(1);
  const Lane& R = p.lane(2);
  const bool fromDifference = !r.constant && r.norm2 >= 1e-6 * d.norm2;
  sideBySide({[&] { centredSpectrum(p, D, d); }, [&] { centredSpectrum(p, B, b); },
              [&] {
                if (!fromDifference) centredSpectrum(p, R, r);
              }});
  const Eigen::Index half = p.half();
  fftw_complex* const ds = D.spectrum;
  fftw_complex* const bs = B.spectrum;
  fftw_complex* const rs = R.spectrum;
  for (Eigen::Index k = 0; k < half; ++k) {
    if (fromDifference) {
      const double re = ds[k][0] - bs[k][0], im = ds[k][1] - bs[k][1];
      rs[k][0] = re * re + im * im;
    } else {
      rs[k][0] = r.constant ? 0.0 : rs[k][0] * rs[k][0] + rs[k][1] * rs[k][1];
    }
    rs[k][1] = 0;
    ds[k][0] = ds[k][0] * ds[k][0] + ds[k][1] * ds[k][1];
    ds[k][1] = 0;
    bs[k][0] = bs[k][0] * bs[k][0] + bs[k][1] * bs[k][1];
    bs[k][1] = 0;
  }
  dataOut.resize(N);
  sideBySide({[&] { lagsInto(p, D, dataOut); }, [&] { lagsInto(p, B, background); },
              [&] { lagsInto(p, R, residual); }});
  return p;
}

}  // namespace

Eigen::ArrayXd smoothBackground(const Eigen::ArrayXd& data, const QString& windowName, long long windowLength) {
  Eigen::ArrayXd out;
  smoothInto(data.data(), data.size(), windowName, windowLength, out);
  return out;
}

Eigen::ArrayXd autocorrelation(const Eigen::ArrayXd& y) {
  Eigen::ArrayXd r;
  autocorrelationInto(y.data(), y.size(), r);
  return r;
}

std::pair<Eigen::Index, Eigen::Index> rangeCut(const Eigen::Ref<const Eigen::ArrayXd>& x, double a, double b) {
  const Eigen::Index i = v2in(x, a);
  const Eigen::Index j = v2in(x, b);
  if (j <= i) throw Error("The x range " + noteNumber(a) + " to " + noteNumber(b) + " holds no point");
  return {i, j};
}

void runFft(const FftRequest& rq, FftResult& out) {
  const Eigen::Index N = Eigen::Index(rq.x.size());
  if (N == 0) throw Error("The data lines of the chosen figure hold no point");
  if (Eigen::Index(rq.data.size()) != N) throw Error("The data lines hold unequal numbers of x and y values");
  const Eigen::Map<const Eigen::ArrayXd> x(rq.x.data(), N), data(rq.data.data(), N);

  std::optional<std::pair<Eigen::Index, Eigen::Index>> range;
  if (rq.timeRange) range = rangeCut(x, rq.timeRange->first, rq.timeRange->second);
  const Cut xcut = range ? Cut{x.data() + range->first, range->second - range->first} : Cut{x.data(), N};
  // Fails early, before any series is worked on, for a step that gives no grid.
  const Eigen::Index n = lengthFor(xcut, rq.freqStep);

  switch (rq.background) {
    case FftBackground::Smoothing:
      smoothInto(data.data(), N, rq.windowName, rq.windowLength, out.background);
      break;
    case FftBackground::Formula:
      if (!rq.formula) throw Error("No fit formula for the background");
      out.background = (*rq.formula)(Eigen::ArrayXd(x), rq.parameters);
      if (out.background.size() != N) throw Error("The fit formula does not give one value per x");
      break;
    case FftBackground::None:
      out.background.setZero(N);
      break;
  }
  out.residual.resize(N);
  out.residual = data - out.background;
  // The plan cache is held from here to the end: the spectra may borrow the correlation's lanes.
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(2);
  Plan* correlation = nullptr;
  if (rq.correlate) {
    correlation = &autocorrelateThree(data.data(), out.data, out.background, out.residual);
  } else {
    out.data.resize(N);
    out.data = data;
  }
  spectraInto({{cutOf(out.data, range), &out.dataFFT},
               {cutOf(out.background, range), &out.backgroundFFT},
               {cutOf(out.residual, range), &out.residualFFT}},
              n, correlation);
  frequenciesInto(out.dataFFT.size(), n, stepOf(xcut), out.freq);
  out.padded = rq.freqStep == 0 ? 0 : n - xcut.size;
}

FftResult runFft(const FftRequest& rq) {
  FftResult out;
  runFft(rq, out);
  return out;
}

QString fftFileName(bool correlate) {
  return correlate ? QStringLiteral("dataCorFFT.csv") : QStringLiteral("dataFFT.csv");
}

std::vector<ColumnPairView> fftColumns(const Eigen::ArrayXd& x, const FftResult& r) {
  auto view = [](const Eigen::ArrayXd& a) { return std::span<const double>(a.data(), size_t(a.size())); };
  const QString xl = QStringLiteral("x"), yl = QStringLiteral("y");
  return {{QStringLiteral("Data"), xl, yl, view(x), view(r.data)},
          {QStringLiteral("DC"), xl, yl, view(x), view(r.background)},
          {QStringLiteral("AC"), xl, yl, view(x), view(r.residual)},
          {QStringLiteral("Data FFT"), xl, yl, view(r.freq), view(r.dataFFT)},
          {QStringLiteral("DC FFT"), xl, yl, view(r.freq), view(r.backgroundFFT)},
          {QStringLiteral("AC FFT"), xl, yl, view(r.freq), view(r.residualFFT)}};
}

}  // namespace kv
