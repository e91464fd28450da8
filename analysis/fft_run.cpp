#include "analysis/fft_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include <fftw3.h>

#include "common/number_text.h"
#include "common/nearest_index.h"
#include "common/side_by_side.h"
#include "common/window_functions.h"

namespace kv {

namespace {

// Beyond this the transform and its buffers would not fit in memory; FFTW aborts when an
// allocation fails, so the length is refused before.
constexpr Eigen::Index kMaxFftLength = Eigen::Index(1) << 26;

// One size's transforms from a real buffer of n values to a spectrum of n / 2 + 1 and back, over
// up to three lanes of such buffers so that independent transforms can run side by side. Out of
// place: FFTW's in-place plans of large sizes copy and allocate scratch memory at every run.
// Planning with FFTW_ESTIMATE is cheap but not free (the twiddle factors of a large size take
// tens of milliseconds), and the spin boxes start a run at every step, so plans and buffers are
// kept by size, each made only once it is needed. The plans are made on the calling thread
// (FFTW's planner is not thread-safe); running them on other lanes from other threads is safe.
struct Lane {
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
};

struct Plan {
  static constexpr int kLanes = 3;
  Eigen::Index n = 0;
  Lane lanes[kLanes];
  fftw_plan forwardPlan = nullptr;   // real -> spectrum
  fftw_plan backwardPlan = nullptr;  // spectrum -> real, overwriting the spectrum
  fftw_complex* kernel = nullptr;    // a window's spectrum, which blocks of a convolution share
  Eigen::Index half() const { return n / 2 + 1; }
  static void fail(Eigen::Index n) {
    throw Error("Not enough memory for an FFT of " + std::to_string(n) + " points");
  }
  Lane& lane(int i) {
    Lane& l = lanes[i];
    if (!l.real) l.real = fftw_alloc_real(size_t(n));
    if (!l.spectrum) l.spectrum = fftw_alloc_complex(size_t(half()));
    if (!l.real || !l.spectrum) fail(n);
    return l;
  }
  fftw_plan forward() {
    if (!forwardPlan) forwardPlan = fftw_plan_dft_r2c_1d(int(n), lane(0).real, lanes[0].spectrum, FFTW_ESTIMATE);
    if (!forwardPlan) fail(n);
    return forwardPlan;
  }
  fftw_complex* kernelBuffer() {
    if (!kernel) kernel = fftw_alloc_complex(size_t(half()));
    if (!kernel) fail(n);
    return kernel;
  }
  fftw_plan backward() {
    if (!backwardPlan) backwardPlan = fftw_plan_dft_c2r_1d(int(n), lane(0).spectrum, lanes[0].real, FFTW_ESTIMATE);
    if (!backwardPlan) fail(n);
    return backwardPlan;
  }
  // Lanes of the same size and alignment as those the plans were made on; the plans exist.
  void forwardIn(const Lane& l) const { fftw_execute_dft_r2c(forwardPlan, l.real, l.spectrum); }
  void backwardIn(const Lane& l) const { fftw_execute_dft_c2r(backwardPlan, l.spectrum, l.real); }
};

class PlanCache {
 public:
  ~PlanCache() { clear(); }

  // The caller holds lock(). Plans stay valid until the next makeRoom.
  Plan& get(Eigen::Index n) {
    auto it = plans_.find(n);
    if (it != plans_.end()) return it->second;
    Plan p;
    p.n = n;
    return plans_.emplace(n, p).first->second;
  }

  // Room for k more sizes among at most 16: all are dropped when there is not.
  void makeRoom(size_t k) {
    if (plans_.size() + k > 16) clear();
  }

  std::mutex& lock() { return mutex_; }

 private:
  static void release(Plan& p) {
    if (p.forwardPlan) fftw_destroy_plan(p.forwardPlan);
    if (p.backwardPlan) fftw_destroy_plan(p.backwardPlan);
    fftw_free(p.kernel);
    for (Lane& l : p.lanes) {
      fftw_free(l.real);
      fftw_free(l.spectrum);
    }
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

// Fills the lane's real buffer with y followed by zeros (n values) and transforms it.
void forwardOf(const Plan& p, const Lane& l, Eigen::Index n, const double* y, Eigen::Index count) {
  const Eigen::Index given = std::min(n, count);
  std::copy_n(y, given, l.real);
  std::fill(l.real + given, l.real + n, 0.0);
  p.forwardIn(l);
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
    throw Error("The frequency step " + noteNumber(freqStep) + " gives no finite FFT length");
  const double n = 2.0 * half;
  if (n <= 0)
    throw Error("The frequency step " + noteNumber(freqStep) + " gives an FFT length of " + noteNumber(n));
  if (n > double(kMaxFftLength))
    throw Error("The frequency step " + noteNumber(freqStep) + " gives an FFT length of " + noteNumber(n) + ", above " +
                std::to_string(kMaxFftLength));
  return Eigen::Index(n);
}

void checkLength(Eigen::Index n) {
  if (n < 1) throw Error("An FFT needs at least one point");
  if (n > kMaxFftLength) throw Error("An FFT of " + std::to_string(n) + " points does not fit in memory");
}

// |DFT| over n points of each series into its array (resized to n - floor(n/2); storage kept
// from an earlier run is reused), side by side. Lanes of a larger plan serve when given. The
// caller holds the plan cache.
void spectraInto(const std::vector<std::pair<Cut, Eigen::ArrayXd*>>& series, Eigen::Index n, Plan* larger) {
  checkLength(n);
  const Eigen::Index m = n - n / 2;
  Plan& p = plans().get(n);
  p.forward();
  Plan& room = larger && larger->n >= n ? *larger : p;
  std::vector<std::function<void()>> tasks;
  for (size_t i = 0; i < series.size() && i < size_t(Plan::kLanes); ++i) {
    const Lane& l = room.lane(int(i));
    const auto [y, mag] = series[i];
    mag->resize(m);
    tasks.push_back([&p, &l, n, m, y, mag] {
      forwardOf(p, l, n, y.data, y.size);
      for (Eigen::Index k = 0; k < m; ++k) (*mag)[k] = magnitude(l.spectrum[k]);
    });
  }
  sideBySide(tasks);
}

void magnitudesInto(Cut y, Eigen::Index n, Eigen::ArrayXd& mag) {
  checkLength(n);
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(1);
  spectraInto({{y, &mag}}, n, nullptr);
}

Eigen::ArrayXd magnitudesOf(Cut y, Eigen::Index n) {
  Eigen::ArrayXd mag;
  magnitudesInto(y, n, mag);
  return mag;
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

// Above this many products per point the convolution goes through transforms.
constexpr Eigen::Index kDirectWindow = 128;

// background[k] = sum_i w[i] data[k + shift - i] over the data there is; with the window reversed,
// each output is a dot product of contiguous runs. Inside, where the whole window lies on the
// data, four outputs are summed side by side: each product then takes one load of four
// neighbouring data, and the sums run over i in the same order as at the ends.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void convolveInside(const double* data, const double* wr, Eigen::Index M, Eigen::Index from, Eigen::Index to,
                    Eigen::Index start, double* out) {
  typedef double Four __attribute__((vector_size(32)));
  Eigen::Index k = from;
  for (; k + 4 <= to; k += 4) {
    const double* d = data + (k + start);
    Four s = {0, 0, 0, 0};
    for (Eigen::Index i = 0; i < M; ++i) {
      Four v;
      std::memcpy(&v, d + i, sizeof v);
      s += wr[i] * v;
    }
    std::memcpy(out + k, &s, sizeof s);
  }
  for (; k < to; ++k) {
    double s = 0;
    for (Eigen::Index i = 0; i < M; ++i) s += wr[i] * data[k + start + i];
    out[k] = s;
  }
}

// The first count (at most N) outputs.
void directConvolution(const double* data, Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count,
                       Eigen::ArrayXd& out) {
  const Eigen::Index M = w.size(), shift = (M - 1) / 2;
  const Eigen::ArrayXd wr = w.reverse();
  out.resize(count);
  // Output k reads data from k + shift - (M - 1) to k + shift.
  auto edge = [&](Eigen::Index k) {
    const Eigen::Index lo = std::max<Eigen::Index>(0, k + shift - (M - 1));
    const Eigen::Index hi = std::min<Eigen::Index>(N - 1, k + shift);
    double s = 0;
    for (Eigen::Index j = lo; j <= hi; ++j) s += wr[j - (k + shift - (M - 1))] * data[j];
    out[k] = s;
  };
  const Eigen::Index first = std::min(count, M - 1 - shift), last = std::max(first, std::min(count, N - shift));
  for (Eigen::Index k = 0; k < first; ++k) edge(k);
  // Long series in three parts side by side.
  const Eigen::Index parts = (last - first) * M > 4000000 ? 3 : 1, step = (last - first + parts - 1) / parts;
  std::vector<std::function<void()>> tasks;
  for (Eigen::Index from = first; from < last; from += step)
    tasks.push_back([&, from] {
      convolveInside(data, wr.data(), M, from, std::min(last, from + step), shift - (M - 1), out.data());
    });
  sideBySide(tasks);
  for (Eigen::Index k = last; k < count; ++k) edge(k);
}

// The product of two spectra, into the first.
void multiplyInto(fftw_complex* a, const fftw_complex* b, Eigen::Index half) {
  for (Eigen::Index k = 0; k < half; ++k) {
    const double re = a[k][0] * b[k][0] - a[k][1] * b[k][1];
    const double im = a[k][0] * b[k][1] + a[k][1] * b[k][0];
    a[k][0] = re;
    a[k][1] = im;
  }
}

// Blocks of a convolution of data much longer than its window: four window lengths, so that three
// quarters of each block are outputs, and at least 65536 points.
Eigen::Index blockLength(Eigen::Index M) { return smoothLength(std::max<Eigen::Index>(4 * M, Eigen::Index(1) << 16)); }

// Overlap-save over blocks of B points, side by side in the plan's lanes: a transform of the
// whole series costs more a point, once it outgrows the caches, and runs on one thread. Block b
// gives the full convolution's values from j0 = shift + b S on (S = B - M + 1), the circular
// convolution of the B data from j0 - (M - 1) on, where no value wraps around.
void blockConvolution(const double* data, Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count,
                      Eigen::Index B, Eigen::ArrayXd& out) {
  const Eigen::Index M = w.size(), shift = (M - 1) / 2, S = B - M + 1;
  out.resize(count);
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(1);
  Plan& p = plans().get(B);
  p.forward();
  p.backward();
  fftw_complex* const kernel = p.kernelBuffer();
  const Lane& first = p.lane(0);
  forwardOf(p, first, B, w.data(), M);
  std::copy_n(&first.spectrum[0][0], 2 * p.half(), &kernel[0][0]);
  const Eigen::Index blocks = (count + S - 1) / S;
  const int lanes = int(std::min<Eigen::Index>(Plan::kLanes, blocks));
  const double scale = 1.0 / double(B);
  std::vector<std::function<void()>> tasks;
  for (int t = 0; t < lanes; ++t) {
    const Lane& l = p.lane(t);
    tasks.push_back([&, t] {
      for (Eigen::Index b = t; b < blocks; b += lanes) {
        const Eigen::Index from = shift + b * S - (M - 1);
        const Eigen::Index lo = std::clamp<Eigen::Index>(-from, 0, B), hi = std::clamp<Eigen::Index>(N - from, lo, B);
        std::fill(l.real, l.real + lo, 0.0);
        std::copy(data + from + lo, data + from + hi, l.real + lo);
        std::fill(l.real + hi, l.real + B, 0.0);
        p.forwardIn(l);
        multiplyInto(l.spectrum, kernel, p.half());
        p.backwardIn(l);
        const Eigen::Index n = std::min(S, count - b * S);
        for (Eigen::Index k = 0; k < n; ++k) out[b * S + k] = l.real[M - 1 + k] * scale;
      }
    });
  }
  sideBySide(tasks);
}

void transformConvolution(const double* data, Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count,
                          Eigen::ArrayXd& out) {
  const Eigen::Index M = w.size(), shift = (M - 1) / 2;
  const Eigen::Index L = smoothLength(N + M - 1), B = blockLength(M);
  if (L > 2 * B && B <= kMaxFftLength) return blockConvolution(data, N, w, count, B, out);
  if (L > kMaxFftLength) return directConvolution(data, N, w, count, out);
  out.resize(count);
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(1);
  Plan& p = plans().get(L);
  p.forward();
  p.backward();
  const Lane& a = p.lane(0);
  const Lane& b = p.lane(1);
  sideBySide({[&] { forwardOf(p, a, L, data, N); }, [&] { forwardOf(p, b, L, w.data(), M); }});
  multiplyInto(a.spectrum, b.spectrum, p.half());
  p.backwardIn(a);
  const double scale = 1.0 / double(L);
  for (Eigen::Index k = 0; k < count; ++k) out[k] = a.real[k + shift] * scale;
}

// Direct sums for a short window; a NaN or infinity would spread over the whole series through
// the transforms.
void convolveInto(const double* data, Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count,
                  Eigen::ArrayXd& out) {
  if (w.size() <= kDirectWindow || !Eigen::Map<const Eigen::ArrayXd>(data, N).isFinite().all())
    return directConvolution(data, N, w, count, out);
  transformConvolution(data, N, w, count, out);
}

void checkConvolution(Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count) {
  if (w.size() < 1) throw Error("The smoothing window must hold at least one point");
  if (count < 0 || count > N) throw Error("A convolution gives at most as many values as its data");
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
  convolveInto(data, N, w, N, out);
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

void convolveDirect(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out) {
  checkConvolution(data.size(), window, count);
  directConvolution(data.data(), data.size(), window, count, out);
}

void convolveCentred(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count,
                     Eigen::ArrayXd& out) {
  checkConvolution(data.size(), window, count);
  convolveInto(data.data(), data.size(), window, count, out);
}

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
