#include "mtf/raw_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

#include <QFile>

namespace kv::mtf {

namespace {

// Longest grid the resampling builds; beyond it the bins asked for would not fit in memory.
constexpr Eigen::Index kMaxGrid = Eigen::Index(1) << 26;

long long truncated(double v) {
  if (!std::isfinite(v)) throw Error(QStringLiteral("A region bound is not a number"));
  return static_cast<long long>(std::trunc(v));
}

// Nearest sample of ascending x: the lower index on ties, and among equal distances the first.
Eigen::Index nearestSorted(const Eigen::ArrayXd& x, double v) {
  const double* b = x.data();
  const double* e = b + x.size();
  const double* hi = std::lower_bound(b, e, v);
  if (hi == b) return 0;
  if (hi == e) return std::lower_bound(b, e, *(e - 1)) - b;
  const double* lo = hi - 1;
  if (std::abs(*lo - v) <= std::abs(*hi - v)) return std::lower_bound(b, e, *lo) - b;
  return hi - b;
}

}  // namespace

Eigen::Index nearestIndex(std::span<const double> a, double v) {
  Eigen::Index best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i])) continue;
    const double d = std::abs(a[i] - v);
    if (best < 0 || d < bestD) {
      best = Eigen::Index(i);
      bestD = d;
    }
  }
  if (best < 0) throw Error(QStringLiteral("No number to look up the nearest index in"));
  return best;
}

std::pair<Eigen::Index, Eigen::Index> sliceRange(long long start, long long stop, Eigen::Index n) {
  auto norm = [n](long long v) {
    if (v < 0) v += n;
    return std::clamp<long long>(v, 0, n);
  };
  const long long a = norm(start), b = norm(stop);
  return {Eigen::Index(a), Eigen::Index(std::max<long long>(0, b - a))};
}

QString framePath(const QString& folder, long long n) {
  return folder + QStringLiteral("/frame_") + QString::number(n) + QStringLiteral(".bin");
}

Frame readRawFrame(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Could not read the frame file %1").arg(path));
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 4) throw Error(QStringLiteral("The frame file %1 has no size header").arg(path));
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData());
  auto word = [u](qsizetype k) { return unsigned(u[2 * k]) | (unsigned(u[2 * k + 1]) << 8); };
  const Eigen::Index w = word(0), h = word(1);
  if (bytes.size() != 4 + 2 * qsizetype(w) * qsizetype(h))
    throw Error(QStringLiteral("The frame file %1 does not hold %2 x %3 pixels").arg(path).arg(w).arg(h));
  Frame out(h, w);
  double* p = out.data();
  for (qsizetype k = 0; k < qsizetype(w) * qsizetype(h); ++k) p[k] = word(2 + k);
  return out;
}

Frame correctFrame(const Frame& raw, const CookSettings& s) {
  Frame f = raw - s.dark;
  if (s.rgbMode) {
    const Eigen::Index h = f.rows(), w = f.cols();
    if (h % 2 || w % 2)
      throw Error(QStringLiteral("The colour gains need an even frame size, not %1 x %2").arg(w).arg(h));
    const double tile[2][2] = {{s.g1, s.b}, {s.r, s.g2}};
    for (Eigen::Index r = 0; r < h; ++r)
      for (Eigen::Index c = 0; c < w; ++c) f(r, c) /= tile[r % 2][c % 2];
  }
  return f;
}

std::pair<Eigen::ArrayXd, Eigen::ArrayXd> dataRegularizer(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
                                                         double nbin) {
  const Eigen::Index n = x.size();
  if (n == 0 || y.size() != n) throw Error(QStringLiteral("Nothing to resample"));
  double step;
  if (nbin == 0) {
    if (n < 2) throw Error(QStringLiteral("One sample has no gap to resample with"));
    step = (x.tail(n - 1) - x.head(n - 1)).maxCoeff();
  } else {
    step = 1.0 / nbin;
  }
  if (!(step > 0) || !std::isfinite(step)) throw Error(QStringLiteral("The resampling step is zero"));
  const double span = (x[n - 1] - x[0]) / step;
  if (!std::isfinite(span) || span >= double(kMaxGrid)) throw Error(QStringLiteral("Too many resampling bins"));
  const Eigen::Index len = std::max<Eigen::Index>(0, Eigen::Index(std::trunc(span)));
  Eigen::ArrayXd gx(len), gy(len);
  for (Eigen::Index k = 0; k < len; ++k) {
    gx[k] = x[0] + double(k) * step;
    gy[k] = y[nearestSorted(x, gx[k])];
  }
  return {std::move(gx), std::move(gy)};
}

std::pair<Eigen::ArrayXd, Eigen::ArrayXd> lineProfile(const Frame& frame, const Eigen::ArrayXd& rows,
                                                     const Eigen::ArrayXd& cols, const CookSettings& s,
                                                     bool alongRow) {
  const Eigen::Index h = frame.rows(), w = frame.cols();
  // The region counts from 1 here.
  const long long lo = truncated(alongRow ? s.xmin : s.ymin) - 1;
  const long long hi = truncated(alongRow ? s.xmax : s.ymax) - 1;
  const Eigen::ArrayXd& index = alongRow ? cols : rows;
  const auto [p0, pn] = sliceRange(lo, hi, index.size());
  const auto [v0, vn] = sliceRange(lo, hi, alongRow ? w : h);
  if (pn != vn) throw Error(QStringLiteral("The region runs past the frame"));
  Eigen::ArrayXd values(vn);
  if (alongRow) {
    const Eigen::Index r = nearestIndex(rows, s.yValue);
    if (r >= h) throw Error(QStringLiteral("Row %1 is past the last row of the frame").arg(r));
    values = frame.row(r).segment(v0, vn).transpose();
  } else {
    const Eigen::Index c = nearestIndex(cols, s.xValue);
    if (c >= w) throw Error(QStringLiteral("Column %1 is past the last column of the frame").arg(c));
    values = frame.col(c).segment(v0, vn);
  }
  return {index.segment(p0, pn), std::move(values)};
}

CookedFrame cookFrame(const Frame& raw, const CookSettings& s) {
  CookedFrame out;
  out.frame = correctFrame(raw, s);
  const Eigen::Index h = out.frame.rows(), w = out.frame.cols();
  if (h < 2 || w < 2) throw Error(QStringLiteral("A frame needs at least two rows and two columns"));
  out.rows = Eigen::ArrayXd::LinSpaced(h + 1, 0, double(h));
  out.cols = Eigen::ArrayXd::LinSpaced(w + 1, 0, double(w));

  if (s.edgeProjection) {
    const auto [r0, rn] = sliceRange(truncated(s.ymin), truncated(s.ymax), h);
    const auto [c0, cn] = sliceRange(truncated(s.xmin), truncated(s.xmax), w);
    if (rn < 2 || cn < 2) throw Error(QStringLiteral("The region needs at least two rows and two columns"));
    const double a = s.angleDeg * std::numbers::pi / 180.0;
    const double sa = std::sin(a), ca = std::cos(a);
    const Eigen::Index n = rn * cn;
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(size_t(n));
    for (Eigen::Index j = 0; j < rn; ++j)
      for (Eigen::Index i = 0; i < cn; ++i) pairs.emplace_back(sa * double(j) + ca * double(i), out.frame(r0 + j, c0 + i));
    std::sort(pairs.begin(), pairs.end());
    Eigen::ArrayXd d(n), v(n);
    for (Eigen::Index k = 0; k < n; ++k) {
      d[k] = pairs[size_t(k)].first;
      v[k] = pairs[size_t(k)].second;
    }
    if (s.uniformLargestGap) {
      std::tie(d, v) = dataRegularizer(d, v, 0);
    } else if (s.uniformBins) {
      std::tie(d, v) = dataRegularizer(d, v, std::trunc(s.nbin));
    }
    out.distances = std::move(d);
    out.intensities = std::move(v);
  } else {
    std::tie(out.distances, out.intensities) = lineProfile(out.frame, out.rows, out.cols, s, s.rowProfile);
  }
  out.distances *= s.pixelSize;
  if (s.reverse) {
    out.intensities.reverseInPlace();
    out.distances = (-out.distances.reverse()).eval();
  }
  return out;
}

CookedFrame cookData(const QString& sourceFile, const CookSettings& s) { return cookFrame(readRawFrame(sourceFile), s); }

}  // namespace kv::mtf
