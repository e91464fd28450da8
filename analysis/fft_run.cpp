#include "analysis/fft_run.h"

#include <cmath>
#include <complex>
#include <map>
#include <mutex>

#include <fftw3.h>

#include "common/number_text.h"
#include "import/array_utils.h"

namespace kv {

namespace {

// Beyond this the transform and its buffers would not fit in memory; FFTW aborts when an
// allocation fails, so the length is refused before.
constexpr Eigen::Index kMaxFftLength = Eigen::Index(1) << 26;

// One planned transform with its own aligned buffers; planning with FFTW_ESTIMATE is cheap but
// not free, and the spin boxes start a run at every step, so plans are kept by size.
struct Plan {
  fftw_plan plan = nullptr;
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
  Eigen::Index n = 0;
};

class PlanCache {
 public:
  ~PlanCache() { clear(); }

  // forward: real -> spectrum; backward: spectrum -> real. The caller holds lock().
  Plan& get(Eigen::Index n, bool forward) {
    auto& cache = forward ? forward_ : backward_;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    if (forward_.size() + backward_.size() >= 32) clear();
    Plan p;
    p.n = n;
    p.real = fftw_alloc_real(static_cast<size_t>(n));
    p.spectrum = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    if (!p.real || !p.spectrum) {
      fftw_free(p.real);
      fftw_free(p.spectrum);
      throw Error("Not enough memory for an FFT of " + std::to_string(n) + " points");
    }
    const int ni = static_cast<int>(n);
    p.plan = forward ? fftw_plan_dft_r2c_1d(ni, p.real, p.spectrum, FFTW_ESTIMATE)
                     : fftw_plan_dft_c2r_1d(ni, p.spectrum, p.real, FFTW_ESTIMATE);
    if (!p.plan) {
      fftw_free(p.real);
      fftw_free(p.spectrum);
      throw Error("No FFT plan for " + std::to_string(n) + " points");
    }
    return cache.emplace(n, p).first->second;
  }

  std::mutex& lock() { return mutex_; }

 private:
  void clear() {
    for (auto* table : {&forward_, &backward_}) {
      for (auto& [n, p] : *table) {
        fftw_destroy_plan(p.plan);
        fftw_free(p.real);
        fftw_free(p.spectrum);
      }
      table->clear();
    }
  }
  std::map<Eigen::Index, Plan> forward_, backward_;
  std::mutex mutex_;  // the FFTW planner is not thread-safe
};

PlanCache& plans() {
  static PlanCache cache;
  return cache;
}

Eigen::Index goodLength(Eigen::Index atLeast) {
  Eigen::Index n = 1;
  while (n < atLeast) n *= 2;
  return n;
}

}  // namespace

double sampleStep(const Eigen::ArrayXd& x) {
  if (x.size() == 0) throw Error("No points to transform");
  return (x[x.size() - 1] - x[0]) / static_cast<double>(x.size());
}

Eigen::Index fftLength(const Eigen::ArrayXd& x, double freqStep) {
  if (x.size() == 0) throw Error("No points to transform");
  if (freqStep == 0) return x.size();
  const double dt = sampleStep(x);
  const double half = std::trunc(1.0 / (2.0 * dt) / freqStep);
  if (!std::isfinite(half))
    throw Error("The frequency step " + pyRepr(freqStep) + " gives no finite FFT length");
  const double n = 2.0 * half;
  if (n <= 0)
    throw Error("The frequency step " + pyRepr(freqStep) + " gives an FFT length of " +
                pyRepr(n));
  if (n > static_cast<double>(kMaxFftLength))
    throw Error("The frequency step " + pyRepr(freqStep) + " gives an FFT length of " +
                pyRepr(n) + ", above " + std::to_string(kMaxFftLength));
  return static_cast<Eigen::Index>(n);
}

Eigen::ArrayXd fftMagnitudes(const Eigen::ArrayXd& y, Eigen::Index n) {
  if (n < 1) throw Error("An FFT needs at least one point");
  if (n > kMaxFftLength) throw Error("An FFT of " + std::to_string(n) + " points does not fit in memory");
  const Eigen::Index m = n - n / 2;
  std::lock_guard<std::mutex> guard(plans().lock());
  Plan& p = plans().get(n, true);
  const Eigen::Index given = std::min(n, y.size());
  std::copy(y.data(), y.data() + given, p.real);
  std::fill(p.real + given, p.real + n, 0.0);
  fftw_execute(p.plan);
  Eigen::ArrayXd mag(m);
  for (Eigen::Index k = 0; k < m; ++k) mag[k] = std::hypot(p.spectrum[k][0], p.spectrum[k][1]);
  return mag;
}

FftSpectrum takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x, double freqStep) {
  if (y.size() != x.size()) throw Error("x and y of the FFT differ in length");
  FftSpectrum s;
  s.n = fftLength(x, freqStep);
  s.padded = freqStep == 0 ? 0 : s.n - x.size();
  const double dt = sampleStep(x);
  s.mag = fftMagnitudes(y, s.n);
  s.freq.resize(s.mag.size());
  for (Eigen::Index k = 0; k < s.freq.size(); ++k)
    s.freq[k] = static_cast<double>(k) / (static_cast<double>(s.n) * dt);
  return s;
}

Eigen::ArrayXd windowFunction(const QString& name, Eigen::Index points) {
  const Eigen::Index M = points;
  if (M < 1) throw Error("A window needs at least one point");
  const std::string n = name.toStdString();
  Eigen::ArrayXd w(M);
  if (n == "boxcar") return Eigen::ArrayXd::Ones(M);
  if (n == "triang") {
    // Never zero at the ends, unlike the Bartlett window.
    for (Eigen::Index i = 0; i < M; ++i) {
      const Eigen::Index k = std::min(i, M - 1 - i) + 1;
      w[i] = M % 2 == 0 ? (2.0 * k - 1.0) / M : 2.0 * k / (M + 1.0);
    }
    return w;
  }
  const bool cosine = n == "hann" || n == "hamming" || n == "blackman";
  if (!cosine && n != "bartlett") throw Error("Unknown window function: " + n);
  if (M == 1) return Eigen::ArrayXd::Ones(1);
  const double d = static_cast<double>(M - 1);
  for (Eigen::Index i = 0; i < M; ++i) {
    const double t = 2.0 * M_PI * static_cast<double>(i) / d;
    if (n == "hann") w[i] = 0.5 - 0.5 * std::cos(t);
    else if (n == "hamming") w[i] = 0.54 - 0.46 * std::cos(t);
    else if (n == "blackman") w[i] = 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
    else w[i] = 1.0 - std::abs(2.0 * static_cast<double>(i) / d - 1.0);
  }
  return w;
}

Eigen::ArrayXd smoothBackground(const Eigen::ArrayXd& data, const QString& windowName, long long windowLength) {
  const Eigen::Index N = data.size();
  if (N == 0) throw Error("No points to smooth");
  if (windowLength < 1) throw Error("The smoothing window must hold at least one point");
  const Eigen::Index M = std::min<Eigen::Index>(static_cast<Eigen::Index>(windowLength), N);
  Eigen::ArrayXd w = windowFunction(windowName, M);
  w /= w.sum();
  const Eigen::Index shift = (M - 1) / 2;
  Eigen::ArrayXd out(N);
  for (Eigen::Index k = 0; k < N; ++k) {
    double s = 0;
    const Eigen::Index lo = std::max<Eigen::Index>(0, k + shift - (N - 1));
    const Eigen::Index hi = std::min<Eigen::Index>(M - 1, k + shift);
    for (Eigen::Index i = lo; i <= hi; ++i) s += w[i] * data[k + shift - i];
    out[k] = s;
  }
  return out;
}

Eigen::ArrayXd autocorrelation(const Eigen::ArrayXd& y) {
  const Eigen::Index N = y.size();
  if (N == 0) throw Error("No points for an autocorrelation");
  Eigen::ArrayXd c = y - y.mean();
  // The mean of equal values need not round back to that value; the lag-0 value must be 0 then.
  if ((y == y[0]).all()) c.setZero();
  const Eigen::Index L = goodLength(2 * N);
  Eigen::ArrayXd r(N);
  {
    std::lock_guard<std::mutex> guard(plans().lock());
    Plan& f = plans().get(L, true);
    std::copy(c.data(), c.data() + N, f.real);
    std::fill(f.real + N, f.real + L, 0.0);
    fftw_execute(f.plan);
    Plan& b = plans().get(L, false);
    for (Eigen::Index k = 0; k < L / 2 + 1; ++k) {
      b.spectrum[k][0] = f.spectrum[k][0] * f.spectrum[k][0] + f.spectrum[k][1] * f.spectrum[k][1];
      b.spectrum[k][1] = 0;
    }
    fftw_execute(b.plan);
    for (Eigen::Index k = 0; k < N; ++k) r[k] = b.real[k] / static_cast<double>(L) / static_cast<double>(N);
  }
  // A zero series transforms to exact zeros, so its lag 0 is 0 and every lag 0/0.
  return r / r[0];
}

std::pair<Eigen::Index, Eigen::Index> rangeCut(const Eigen::ArrayXd& x, double a, double b) {
  const Eigen::Index i = v2in(x, a);
  const Eigen::Index j = v2in(x, b);
  if (j <= i) throw Error("The x range " + pyRepr(a) + " to " + pyRepr(b) + " holds no point");
  return {i, j};
}

}  // namespace kv
