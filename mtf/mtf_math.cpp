#include "mtf/mtf_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <QFile>
#include <QList>

#include "common/fft_kernel.h"
#include "common/number_text.h"
#include "common/window_functions.h"

namespace kv::mtf {

namespace {

// Longest transform taken: with three spectra a frame, each drawn, a 2048 x 1536 stream keeps
// its frames within a tenth of a second up to here (mtf_stream_bench measures the finest step).
constexpr double kMaxFftLength = double(1 << 16);

}  // namespace

void differentiate(Eigen::ArrayXd& f, const Eigen::ArrayXd& x) {
  const Eigen::Index k = f.size();
  if (k < 2 || x.size() != k) throw Error(QStringLiteral("A derivative needs at least two samples"));
  // Each point needs the value before it as it was: kept as the sweep overwrites it.
  double before = f[0];
  f[0] = (f[1] - f[0]) / (x[1] - x[0]);
  for (Eigen::Index i = 1; i + 1 < k; ++i) {
    const double here = f[i];
    const double a = x[i] - x[i - 1], b = x[i + 1] - x[i];
    f[i] = (a * a * f[i + 1] + (b * b - a * a) * here - b * b * before) / (a * b * (a + b));
    before = here;
  }
  f[k - 1] = (f[k - 1] - before) / (x[k - 1] - x[k - 2]);
}

Eigen::ArrayXd smoothingWindow(const QString& windowName, double windowLength, Eigen::Index n) {
  if (!std::isfinite(windowLength)) throw Error(QStringLiteral("The smoothing window is not a number"));
  const Eigen::Index m = std::min<Eigen::Index>(Eigen::Index(std::trunc(std::clamp(windowLength, -1e15, 1e15))), n);
  Eigen::ArrayXd w = windowFunction(windowName.toLower(), m);
  w /= w.sum();
  return w;
}

void smoothenData(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& w, bool derivative,
                  Smoothed& out) {
  const Eigen::Index n = y.size();
  if (x.size() != n) throw Error(QStringLiteral("Distances and values differ in length"));
  const auto keep = Eigen::Index(std::trunc(double(n) - 0.1 * double(n)));
  // Where the direct sums are cheap they stay, to the bit; beyond, the convolution that goes
  // through transforms for a long window (whose sums over many samples take seconds a frame).
  convolveCentred(y, w, keep, out.smooth,
                  double(keep) * double(w.size()) <= kDirectSmoothingProducts
                      ? std::optional(ConvolutionMethod::Direct)
                      : std::nullopt);
  out.residual.resize(keep);
  out.residual = y.head(keep) - out.smooth;
  out.x = x.head(keep);
  if (derivative) {
    differentiate(out.smooth, out.x);
    differentiate(out.residual, out.x);
  }
}

Smoothed smoothenData(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QString& windowName, double windowLength,
                      bool derivative) {
  if (x.size() != y.size()) throw Error(QStringLiteral("Distances and values differ in length"));
  Smoothed out;
  smoothenData(x, y, smoothingWindow(windowName, windowLength, y.size()), derivative, out);
  return out;
}

double sampleSpacingMm(const Eigen::ArrayXd& x) {
  const Eigen::Index count = x.size();
  if (count < 2) throw Error(QStringLiteral("A transform needs at least two distances"));
  return (x[count - 1] - x[0]) / double(count - 1) / 1000.0;
}

double finestStep(const Eigen::ArrayXd& x) {
  const double nyquist = 1.0 / (2.0 * sampleSpacingMm(x));
  return std::ceil(std::abs(nyquist) / (kMaxFftLength / 2) * 1e4) / 1e4;
}

Spectrum takeFFT(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep) {
  const double dt = sampleSpacingMm(x);
  if (dt == 0) throw Error(QStringLiteral("The distances are all equal"));
  const double nyquist = 1.0 / (2.0 * dt), half = nyquist / lpmmStep;
  if (!std::isfinite(half) || 2 * std::trunc(half) > kMaxFftLength) {
    const double least = finestStep(x);
    throw Error(QStringLiteral("The frequency step gives no usable transform length: the MTF grid holds at most %1 "
                               "frequencies, here a step of at least %2 lp/mm")
                    .arg(qint64(kMaxFftLength / 2))
                    .arg(qpyFormat("%.4f", least)));
  }
  const auto n = Eigen::Index(2 * std::trunc(half));
  if (n <= 0) throw Error(QStringLiteral("The frequency step is above the highest frequency of the profile"));

  Spectrum out;
  // The n / 2 magnitudes from frequency 0 (n is even), through the transforms kept by size: the
  // finest steps give lengths of large prime factors, whose plans cost more than the transform.
  out.mag = fftMagnitudes(y, n);
  out.freq.resize(n / 2);
  for (Eigen::Index k = 0; k < n / 2; ++k) out.freq[k] = double(k) / (double(n) * dt);
  return out;
}

LensMtf parseLensMtf(const QByteArray& text) {
  QList<QList<double>> rows;
  for (QByteArray line : text.split('\n')) {
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    QList<double> row;
    for (const QByteArray& field : line.split(',')) {
      const auto v = pyFloat(std::string_view(field.trimmed().constData(), size_t(field.trimmed().size())));
      if (!v) throw Error(QStringLiteral("The lens MTF file holds a field that is not a number: %1").arg(QString::fromUtf8(field)));
      row.push_back(*v);
    }
    if (row.size() < 2) throw Error(QStringLiteral("Each line of the lens MTF file needs a frequency and a value"));
    if (!rows.isEmpty() && row.size() != rows.front().size())
      throw Error(QStringLiteral("The lines of the lens MTF file differ in their number of fields"));
    rows.push_back(row);
  }
  if (rows.size() < 2) throw Error(QStringLiteral("The lens MTF file needs at least two lines"));
  LensMtf lens;
  lens.freq.resize(rows.size());
  lens.mtf.resize(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    lens.freq[i] = rows[i][0];
    lens.mtf[i] = rows[i][1];
  }
  lens.step = (lens.freq[lens.freq.size() - 1] - lens.freq[0]) / double(rows.size() - 1);
  return lens;
}

LensMtf readLensMtf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Could not read the lens MTF file %1").arg(path));
  return parseLensMtf(f.readAll());
}

Spectrum useLensMTF(const Spectrum& s, const LensMtf& lens) {
  const Eigen::Index m = std::min(s.mag.size(), lens.mtf.size());
  Spectrum out;
  out.freq = s.freq.head(m);
  out.mag = s.mag.head(m) / lens.mtf.head(m);
  return out;
}

Spectrum mtfOf(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep, const LensMtf* lens) {
  Spectrum s = takeFFT(x, y, lpmmStep);
  double top = std::numeric_limits<double>::quiet_NaN();
  for (double v : s.mag)
    if (!std::isnan(v) && (std::isnan(top) || v > top)) top = v;
  s.mag /= top;
  return lens ? useLensMTF(s, *lens) : s;
}

Eigen::ArrayXd smoothingTransfer(Eigen::Index n, Eigen::Index count, const Eigen::ArrayXd& w, bool derivative) {
  if (n <= 0 || count > n) throw Error(QStringLiteral("The transfer function needs a transform as long as its grid"));
  // exp(-2 pi i k j / n) repeats every n samples: a window longer than n is folded onto n.
  Eigen::ArrayXd folded = Eigen::ArrayXd::Zero(n);
  for (Eigen::Index j = 0; j < w.size(); ++j) folded[j % n] += w[j];
  const Eigen::ArrayXd mag = fftMagnitudes(folded, n);  // bins 0 to (n - 1) / 2
  // The bin at n / 2 of an even n, which those stop short of: the window's alternating sum.
  double middle = 0;
  if (n % 2 == 0 && count > n / 2) {
    for (Eigen::Index j = 0; j < n; ++j) middle += j % 2 ? -folded[j] : folded[j];
    middle = std::abs(middle);
  }
  Eigen::ArrayXd t(count);
  for (Eigen::Index k = 0; k < count; ++k) {
    // Bins past n / 2 are the conjugates of those below.
    const Eigen::Index b = std::min(k, n - k);
    double v = b < mag.size() ? mag[b] : middle;
    const double wt = 2 * std::numbers::pi * double(k) / double(n);
    if (derivative && wt != 0) v *= std::abs(std::sin(wt) / wt);
    t[k] = v;
  }
  return t;
}

void divideByTransfer(Spectrum& s, const Eigen::ArrayXd& transfer) {
  const Eigen::Index n = std::min(s.mag.size(), transfer.size());
  s.mag.head(n) /= transfer.head(n).max(kTransferFloor);
}

Eigen::ArrayXd pixelFootprint(const Eigen::ArrayXd& freq, double pixelSize) {
  const Eigen::ArrayXd u = std::numbers::pi * freq * pixelSize / 1000.0;
  return u.sin() / u;
}

}  // namespace kv::mtf
