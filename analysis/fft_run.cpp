#include "analysis/fft_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <fftw3.h>

#include "common/number_text.h"
#include "common/window_functions.h"
#include "import/array_utils.h"

namespace kv {

namespace {

// Beyond this the transform and its buffers would not fit in memory; FFTW aborts when an
// allocation fails, so the length is refused before.
constexpr Eigen::Index kMaxFftLength = Eigen::Index(1) << 26;

// One size's forward and backward plans over shared aligned buffers, plus a spare spectrum for
// products of two transforms. Planning with FFTW_ESTIMATE is cheap but not free, and the spin
// boxes start a run at every step, so plans are kept by size.
struct Plan {
  fftw_plan forward = nullptr;   // real -> spectrum
  fftw_plan backward = nullptr;  // spectrum -> real (overwrites spectrum)
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
  fftw_complex* spare = nullptr;
};

class PlanCache {
 public:
  ~PlanCache() { clear(); }

  // The caller holds lock().
  Plan& get(Eigen::Index n) {
    auto it = plans_.find(n);
    if (it != plans_.end()) return it->second;
    if (plans_.size() >= 16) clear();
    Plan p;
    const size_t half = size_t(n / 2 + 1);
    p.real = fftw_alloc_real(size_t(n));
    p.spectrum = fftw_alloc_complex(half);
    p.spare = fftw_alloc_complex(half);
    if (p.real && p.spectrum && p.spare) {
      p.forward = fftw_plan_dft_r2c_1d(int(n), p.real, p.spectrum, FFTW_ESTIMATE);
      p.backward = fftw_plan_dft_c2r_1d(int(n), p.spectrum, p.real, FFTW_ESTIMATE);
    }
    if (!p.forward || !p.backward) {
      release(p);
      throw Error("Not enough memory for an FFT of " + std::to_string(n) + " points");
    }
    return plans_.emplace(n, p).first->second;
  }

  std::mutex& lock() { return mutex_; }

 private:
  static void release(Plan& p) {
    if (p.forward) fftw_destroy_plan(p.forward);
    if (p.backward) fftw_destroy_plan(p.backward);
    fftw_free(p.real);
    fftw_free(p.spectrum);
    fftw_free(p.spare);
  }
  void clear() {
    for (auto& [n, p] : plans_) release(p);
    plans_.clear();
  }
  std::map<Eigen::Index, Plan> plans_;
  std::mutex mutex_;  // the FFTW planner is not thread-safe
};

PlanCache& plans() {
  static PlanCache cache;
  return cache;
}

// The smallest length of only the factors 2, 3 and 5 that holds atLeast points: FFTW is fast
// on those, and it wastes far less than the next power of two.
Eigen::Index smoothLength(Eigen::Index atLeast) {
  Eigen::Index best = Eigen::Index(1);
  while (best < atLeast) best *= 2;
  for (Eigen::Index p5 = 1; p5 < best; p5 *= 5)
    for (Eigen::Index p35 = p5; p35 < best; p35 *= 3) {
      Eigen::Index n = p35;
      while (n < atLeast) n *= 2;
      best = std::min(best, n);
    }
  return best;
}

// Fills the plan's real buffer with y followed by zeros and transforms it.
void forwardOf(Plan& p, Eigen::Index n, const double* y, Eigen::Index count) {
  const Eigen::Index given = std::min(n, count);
  std::copy_n(y, given, p.real);
  std::fill(p.real + given, p.real + n, 0.0);
  fftw_execute(p.forward);
}

double magnitude(const fftw_complex c) {
  const double s = c[0] * c[0] + c[1] * c[1];
  // Squares beyond the range of doubles (or below it) need the careful form.
  return std::isfinite(s) && s > 1e-290 ? std::sqrt(s) : std::hypot(c[0], c[1]);
}

// The part of a series that the range keeps (all of it without one), without copying it.
struct Cut {
  const double* data;
  Eigen::Index size;
};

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
    throw Error("The frequency step " + pyRepr(freqStep) + " gives no finite FFT length");
  const double n = 2.0 * half;
  if (n <= 0)
    throw Error("The frequency step " + pyRepr(freqStep) + " gives an FFT length of " + pyRepr(n));
  if (n > double(kMaxFftLength))
    throw Error("The frequency step " + pyRepr(freqStep) + " gives an FFT length of " + pyRepr(n) + ", above " +
                std::to_string(kMaxFftLength));
  return Eigen::Index(n);
}

Eigen::ArrayXd magnitudesOf(Cut y, Eigen::Index n) {
  if (n < 1) throw Error("An FFT needs at least one point");
  if (n > kMaxFftLength) throw Error("An FFT of " + std::to_string(n) + " points does not fit in memory");
  const Eigen::Index m = n - n / 2;
  Eigen::ArrayXd mag(m);
  std::lock_guard<std::mutex> guard(plans().lock());
  Plan& p = plans().get(n);
  forwardOf(p, n, y.data, y.size);
  for (Eigen::Index k = 0; k < m; ++k) mag[k] = magnitude(p.spectrum[k]);
  return mag;
}

// Frequencies k / (n dt) from k = 0, m of them; k = 0 is frequency 0 whatever dt is.
Eigen::ArrayXd frequencies(Eigen::Index m, Eigen::Index n, double dt) {
  Eigen::ArrayXd f(m);
  for (Eigen::Index k = 0; k < m; ++k) f[k] = k == 0 ? 0.0 : double(k) / (double(n) * dt);
  return f;
}

// Above this many products per point the convolution goes through transforms.
constexpr Eigen::Index kDirectWindow = 128;

Eigen::ArrayXd directConvolution(const Eigen::ArrayXd& data, const Eigen::ArrayXd& w) {
  const Eigen::Index N = data.size(), M = w.size(), shift = (M - 1) / 2;
  // background[k] = sum_i w[i] data[k + shift - i]: with the window reversed, a dot product
  // of contiguous runs, which vectorises.
  const Eigen::ArrayXd wr = w.reverse();
  Eigen::ArrayXd out(N);
  for (Eigen::Index k = 0; k < N; ++k) {
    const Eigen::Index lo = std::max<Eigen::Index>(0, k + shift - (M - 1));  // first data index
    const Eigen::Index hi = std::min<Eigen::Index>(N - 1, k + shift);        // last data index
    const Eigen::Index len = hi - lo + 1;
    const Eigen::Index wFrom = lo - (k + shift - (M - 1));
    out[k] = len > 0 ? (wr.segment(wFrom, len) * data.segment(lo, len)).sum() : 0.0;
  }
  return out;
}

Eigen::ArrayXd transformConvolution(const Eigen::ArrayXd& data, const Eigen::ArrayXd& w) {
  const Eigen::Index N = data.size(), M = w.size(), shift = (M - 1) / 2;
  const Eigen::Index L = smoothLength(N + M - 1);
  if (L > kMaxFftLength) return directConvolution(data, w);
  Eigen::ArrayXd out(N);
  std::lock_guard<std::mutex> guard(plans().lock());
  Plan& p = plans().get(L);
  const Eigen::Index half = L / 2 + 1;
  forwardOf(p, L, w.data(), M);
  std::copy_n(&p.spectrum[0][0], 2 * half, &p.spare[0][0]);
  forwardOf(p, L, data.data(), N);
  for (Eigen::Index k = 0; k < half; ++k) {
    const double re = p.spectrum[k][0] * p.spare[k][0] - p.spectrum[k][1] * p.spare[k][1];
    const double im = p.spectrum[k][0] * p.spare[k][1] + p.spectrum[k][1] * p.spare[k][0];
    p.spectrum[k][0] = re;
    p.spectrum[k][1] = im;
  }
  fftw_execute(p.backward);
  const double scale = 1.0 / double(L);
  for (Eigen::Index k = 0; k < N; ++k) out[k] = p.real[k + shift] * scale;
  return out;
}

}  // namespace

double sampleStep(const Eigen::ArrayXd& x) {
  if (x.size() == 0) throw Error("No points to transform");
  return stepOf({x.data(), x.size()});
}

Eigen::Index fftLength(const Eigen::ArrayXd& x, double freqStep) { return lengthFor({x.data(), x.size()}, freqStep); }

Eigen::ArrayXd fftMagnitudes(const Eigen::ArrayXd& y, Eigen::Index n) { return magnitudesOf({y.data(), y.size()}, n); }

FftSpectrum takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x, double freqStep) {
  if (y.size() != x.size()) throw Error("x and y of the FFT differ in length");
  FftSpectrum s;
  s.n = fftLength(x, freqStep);
  s.padded = freqStep == 0 ? 0 : s.n - x.size();
  s.mag = fftMagnitudes(y, s.n);
  s.freq = frequencies(s.mag.size(), s.n, sampleStep(x));
  return s;
}

Eigen::ArrayXd smoothBackground(const Eigen::ArrayXd& data, const QString& windowName, long long windowLength) {
  const Eigen::Index N = data.size();
  if (N == 0) throw Error("No points to smooth");
  if (windowLength < 1) throw Error("The smoothing window must hold at least one point");
  const Eigen::Index M = std::min<Eigen::Index>(Eigen::Index(windowLength), N);
  Eigen::ArrayXd w = windowFunction(windowName, M);
  // The weights are of order one: a sum this small is zero but for rounding (blackman of 2).
  const double sum = w.sum();
  if (!(std::abs(sum) > 1e-12))
    throw Error(QStringLiteral("The %1 window of %2 points sums to zero").arg(windowName).arg(M));
  w /= sum;
  // A NaN or infinity would spread over the whole series through the transforms.
  if (M <= kDirectWindow || !data.isFinite().all()) return directConvolution(data, w);
  return transformConvolution(data, w);
}

namespace {

// The autocorrelation written over the series itself: a run on long series makes three of
// them, and fresh memory is slow to touch.
void autocorrelateInPlace(Eigen::ArrayXd& y) {
  const Eigen::Index N = y.size();
  if (N == 0) throw Error("No points for an autocorrelation");
  const Eigen::Index L = smoothLength(2 * N - 1);
  if (L > kMaxFftLength) throw Error("An autocorrelation of " + std::to_string(N) + " points does not fit in memory");
  // The mean of equal values need not round back to that value; the lag-0 value must be 0 then.
  const bool constant = (y == y[0]).all();
  const double mean = y.mean();
  std::lock_guard<std::mutex> guard(plans().lock());
  Plan& p = plans().get(L);
  for (Eigen::Index k = 0; k < N; ++k) p.real[k] = constant ? 0.0 : y[k] - mean;
  std::fill(p.real + N, p.real + L, 0.0);
  fftw_execute(p.forward);
  for (Eigen::Index k = 0; k < L / 2 + 1; ++k) {
    p.spectrum[k][0] = p.spectrum[k][0] * p.spectrum[k][0] + p.spectrum[k][1] * p.spectrum[k][1];
    p.spectrum[k][1] = 0;
  }
  fftw_execute(p.backward);
  // The transforms' scale and the division by N cancel in the ratio to lag 0. A zero series
  // transforms to exact zeros, so its lag 0 is 0 and every lag 0/0.
  const double lag0 = p.real[0];
  for (Eigen::Index k = 0; k < N; ++k) y[k] = p.real[k] / lag0;
}

}  // namespace

Eigen::ArrayXd autocorrelation(const Eigen::ArrayXd& y) {
  Eigen::ArrayXd r = y;
  autocorrelateInPlace(r);
  return r;
}

std::pair<Eigen::Index, Eigen::Index> rangeCut(const Eigen::Ref<const Eigen::ArrayXd>& x, double a, double b) {
  const Eigen::Index i = v2in(x, a);
  const Eigen::Index j = v2in(x, b);
  if (j <= i) throw Error("The x range " + pyRepr(a) + " to " + pyRepr(b) + " holds no point");
  return {i, j};
}

FftResult runFft(const FftRequest& rq) {
  const Eigen::Index N = Eigen::Index(rq.x.size());
  if (N == 0) throw Error("The data lines of the chosen figure hold no point");
  if (Eigen::Index(rq.data.size()) != N) throw Error("The data lines hold unequal numbers of x and y values");
  const Eigen::Map<const Eigen::ArrayXd> x(rq.x.data(), N), data(rq.data.data(), N);

  std::optional<std::pair<Eigen::Index, Eigen::Index>> range;
  if (rq.timeRange) range = rangeCut(x, rq.timeRange->first, rq.timeRange->second);
  const Cut xcut = range ? Cut{x.data() + range->first, range->second - range->first} : Cut{x.data(), N};
  // Fails early, before any series is worked on, for a step that gives no grid.
  const Eigen::Index n = lengthFor(xcut, rq.freqStep);

  FftResult out;
  out.data = data;
  switch (rq.background) {
    case FftBackground::Smoothing:
      out.background = smoothBackground(out.data, rq.windowName, rq.windowLength);
      break;
    case FftBackground::Formula:
      if (!rq.formula) throw Error("No fit formula for the background");
      out.background = (*rq.formula)(Eigen::ArrayXd(x), rq.parameters);
      if (out.background.size() != N) throw Error("The fit formula does not give one value per x");
      break;
    case FftBackground::None:
      out.background = Eigen::ArrayXd::Zero(N);
      break;
  }
  out.residual = out.data - out.background;
  if (rq.correlate) {
    autocorrelateInPlace(out.data);
    autocorrelateInPlace(out.background);
    autocorrelateInPlace(out.residual);
  }
  out.dataFFT = magnitudesOf(cutOf(out.data, range), n);
  out.backgroundFFT = magnitudesOf(cutOf(out.background, range), n);
  out.residualFFT = magnitudesOf(cutOf(out.residual, range), n);
  out.freq = frequencies(out.dataFFT.size(), n, stepOf(xcut));
  out.padded = rq.freqStep == 0 ? 0 : n - xcut.size;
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
