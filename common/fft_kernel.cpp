#include "common/fft_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "common/errors.h"
#include "common/fft_plans.h"
#include "common/side_by_side.h"

namespace kv {

namespace {

double magnitude(const fftw_complex c) {
  const double s = c[0] * c[0] + c[1] * c[1];
  // Squares beyond the range of doubles (or below it) need the careful form.
  return std::isfinite(s) && s > 1e-290 ? std::sqrt(s) : std::hypot(c[0], c[1]);
}

void checkLength(Eigen::Index n) {
  if (n < 1) throw Error("An FFT needs at least one point");
  if (n > kMaxFftLength) throw Error("An FFT of " + std::to_string(n) + " points does not fit in memory");
}

void magnitudesInto(Samples y, Eigen::Index n, Eigen::ArrayXd& mag) {
  checkLength(n);
  std::lock_guard<std::mutex> guard(plans().lock());
  plans().makeRoom(1);
  spectraInto({{y, &mag}}, n, nullptr);
}

Eigen::ArrayXd magnitudesOf(Samples y, Eigen::Index n) {
  Eigen::ArrayXd mag;
  magnitudesInto(y, n, mag);
  return mag;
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
                      Eigen::ArrayXd& out) {
  const Eigen::Index M = w.size(), shift = (M - 1) / 2, B = blockLength(M), S = B - M + 1;
  checkLength(B);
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
  const Eigen::Index L = smoothLength(N + M - 1);
  checkLength(L);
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

void checkConvolution(Eigen::Index N, const Eigen::ArrayXd& w, Eigen::Index count) {
  if (w.size() < 1) throw Error("The smoothing window must hold at least one point");
  if (count < 0 || count > N) throw Error("A convolution gives at most as many values as its data");
}

}  // namespace

void spectraInto(const std::vector<std::pair<Samples, Eigen::ArrayXd*>>& series, Eigen::Index n, Plan* larger) {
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

Eigen::ArrayXd fftMagnitudes(const Eigen::ArrayXd& y, Eigen::Index n) { return magnitudesOf({y.data(), y.size()}, n); }

ConvolutionMethod convolutionMethod(Eigen::Index n, Eigen::Index m, bool finite) {
  if (m <= kDirectWindow || !finite) return ConvolutionMethod::Direct;
  const Eigen::Index L = smoothLength(n + m - 1), B = blockLength(m);
  if (L > 2 * B && B <= kMaxFftLength) return ConvolutionMethod::Blocks;
  if (L > kMaxFftLength) return ConvolutionMethod::Direct;
  return ConvolutionMethod::Transform;
}

void convolveCentred(Samples data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out,
                     std::optional<ConvolutionMethod> method) {
  checkConvolution(data.size, window, count);
  // Only a window long enough for the transforms needs the data read for their finiteness.
  const ConvolutionMethod m =
      method ? *method
             : convolutionMethod(data.size, window.size(),
                                 window.size() <= kDirectWindow ||
                                     Eigen::Map<const Eigen::ArrayXd>(data.data, data.size).isFinite().all());
  switch (m) {
    case ConvolutionMethod::Direct:
      return directConvolution(data.data, data.size, window, count, out);
    case ConvolutionMethod::Transform:
      return transformConvolution(data.data, data.size, window, count, out);
    case ConvolutionMethod::Blocks:
      return blockConvolution(data.data, data.size, window, count, out);
  }
}

void convolveCentred(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out,
                     std::optional<ConvolutionMethod> method) {
  convolveCentred(Samples{data.data(), data.size()}, window, count, out, method);
}

}  // namespace kv
