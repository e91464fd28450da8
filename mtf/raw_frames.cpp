#include "mtf/raw_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include <QFile>
#include <QtEndian>

namespace kv::mtf {

namespace {

// Longest grid the resampling builds; beyond it the bins asked for would not fit in memory.
constexpr Eigen::Index kMaxGrid = Eigen::Index(1) << 26;

long long truncated(double v) {
  if (!std::isfinite(v)) throw Error(QStringLiteral("A region bound is not a number"));
  return static_cast<long long>(std::trunc(std::clamp(v, -9e18, 9e18)));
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

// Bits of a distance whose unsigned order is the order of the distances.
std::uint64_t orderKey(double d) {
  const auto u = std::bit_cast<std::uint64_t>(d);
  return (u >> 63) ? ~u : (u | (std::uint64_t(1) << 63));
}
double fromKey(std::uint64_t k) {
  return std::bit_cast<double>((k >> 63) ? (k & ~(std::uint64_t(1) << 63)) : ~k);
}

// Stable radix sort by key, 16 bits a pass; passes where every key has the same digit are skipped.
void radixSort(std::vector<ProjectionBuffers::Pair>& a, std::vector<ProjectionBuffers::Pair>& tmp) {
  const size_t n = a.size();
  tmp.resize(n);
  std::vector<size_t> count(65536);
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = 16 * pass;
    std::fill(count.begin(), count.end(), 0);
    for (const auto& p : a) ++count[(p.key >> shift) & 0xffff];
    if (count[(a.front().key >> shift) & 0xffff] == n) continue;
    size_t sum = 0;
    for (auto& c : count) {
      const size_t k = c;
      c = sum;
      sum += k;
    }
    for (const auto& p : a) tmp[count[(p.key >> shift) & 0xffff]++] = p;
    a.swap(tmp);
  }
}

// The distance of a region pixel from the region's first pixel along the edge normal.
struct Normal {
  double sa, ca;
  double at(Eigen::Index j, Eigen::Index i) const {
    const double d = sa * double(j) + ca * double(i);
    return d == 0 ? 0.0 : d;  // one zero, so -0 and 0 count as the same distance
  }
};

// The projection resampled on a grid of step s without sorting: every sample goes to the grid
// cell it falls in, and each cell keeps its lowest and highest distance with the smallest
// intensity among equal distances; a grid point then takes the nearer of the highest sample
// below it and the lowest at or above it, as the nearest-sample rule over sorted pairs does.
void binnedProjection(const FrameSource& f, const Region& g, const Normal& nm, double s, ProjectionBuffers& w) {
  const Eigen::Index rn = g.rows(), cn = g.cols();
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
  for (Eigen::Index j : {Eigen::Index(0), rn - 1})
    for (Eigen::Index i : {Eigen::Index(0), cn - 1}) {
      x0 = std::min(x0, nm.at(j, i));
      x1 = std::max(x1, nm.at(j, i));
    }
  const double span = (x1 - x0) / s;
  if (!std::isfinite(span) || span >= double(kMaxGrid)) throw Error(QStringLiteral("Too many resampling bins"));
  const Eigen::Index len = std::max<Eigen::Index>(0, Eigen::Index(std::trunc(span)));
  const double inf = std::numeric_limits<double>::infinity();
  w.cells.assign(size_t(len) + 1, {inf, 0, -inf, 0});
  auto grid = [x0, s](Eigen::Index k) { return x0 + double(k) * s; };
  w.row.resize(size_t(cn));
  for (Eigen::Index j = 0; j < rn; ++j) {
    f.row(g.r0 + j, g.c0, cn, w.row.data());
    for (Eigen::Index i = 0; i < cn; ++i) {
      const double d = nm.at(j, i), v = w.row[size_t(i)];
      auto k = Eigen::Index((d - x0) / s);
      k = std::clamp<Eigen::Index>(k, 0, len);
      while (k > 0 && d < grid(k)) --k;
      while (k < len && d >= grid(k + 1)) ++k;
      ProjectionBuffers::Cell& c = w.cells[size_t(k)];
      if (d < c.loD || (d == c.loD && v < c.loV)) c.loD = d, c.loV = v;
      if (d > c.hiD || (d == c.hiD && v < c.hiV)) c.hiD = d, c.hiV = v;
    }
  }
  w.d.resize(len);
  w.v.resize(len);
  // First the lowest sample at or above each grid point (sweeping down), then the highest one
  // below it (sweeping up); the nearer wins, the lower one on a tie.
  double aboveD = w.cells[size_t(len)].loD, aboveV = w.cells[size_t(len)].loV;
  for (Eigen::Index k = len; k-- > 0;) {
    const ProjectionBuffers::Cell& c = w.cells[size_t(k)];
    if (c.loD < inf) aboveD = c.loD, aboveV = c.loV;
    w.d[k] = aboveD;
    w.v[k] = aboveV;
  }
  double belowD = -inf, belowV = 0;
  for (Eigen::Index k = 0; k < len; ++k) {
    if (k > 0 && w.cells[size_t(k - 1)].hiD > -inf) belowD = w.cells[size_t(k - 1)].hiD, belowV = w.cells[size_t(k - 1)].hiV;
    const double gk = grid(k);
    if (belowD > -inf && (w.d[k] == inf || std::abs(belowD - gk) <= std::abs(w.d[k] - gk))) w.v[k] = belowV;
    w.d[k] = gk;
  }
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

QString framePath(const QString& folder, long long n) {
  return folder + QStringLiteral("/frame_") + QString::number(n) + QStringLiteral(".bin");
}

void readRawFrame(const QString& path, RawFrame& into) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Could not read the frame file %1").arg(path));
  unsigned char head[4];
  if (f.read(reinterpret_cast<char*>(head), 4) != 4)
    throw Error(QStringLiteral("The frame file %1 has no size header").arg(path));
  const Eigen::Index w = head[0] | (head[1] << 8), h = head[2] | (head[3] << 8);
  const qint64 bytes = 2 * qint64(w) * qint64(h);
  if (f.size() != 4 + bytes)
    throw Error(QStringLiteral("The frame file %1 does not hold %2 x %3 pixels").arg(path).arg(w).arg(h));
  into.pixels.resize(size_t(w * h));
  if (f.read(reinterpret_cast<char*>(into.pixels.data()), bytes) != bytes)
    throw Error(QStringLiteral("Could not read the pixels of the frame file %1").arg(path));
  if constexpr (std::endian::native != std::endian::little)
    for (auto& p : into.pixels) p = qFromLittleEndian(p);
  into.width = w;
  into.height = h;
}

Region regionOf(const CookSettings& s, Eigen::Index h, Eigen::Index w) {
  auto clip = [](double v, Eigen::Index n) { return Eigen::Index(std::clamp<long long>(truncated(v), 0, n)); };
  Region g;
  g.r0 = clip(s.ymin, h);
  g.r1 = std::max(g.r0, clip(s.ymax, h));
  g.c0 = clip(s.xmin, w);
  g.c1 = std::max(g.c0, clip(s.xmax, w));
  return g;
}

Eigen::Index pixelAt(double position, Eigen::Index n) {
  if (!(position >= 0) || !(position < double(n))) return -1;
  return Eigen::Index(std::floor(position));
}

void checkGainTile(Eigen::Index h, Eigen::Index w, const CookSettings& s) {
  if (s.rgbMode && (h % 2 || w % 2))
    throw Error(QStringLiteral("The colour gains need an even frame size, not %1 x %2").arg(w).arg(h));
}

Frame correctFrame(const RawFrame& raw, const CookSettings& s) {
  checkGainTile(raw.height, raw.width, s);
  Frame f(raw.height, raw.width);
  for (Eigen::Index r = 0; r < raw.height; ++r)
    for (Eigen::Index c = 0; c < raw.width; ++c) f(r, c) = correctedValue(raw.row(r)[c], r, c, s);
  return f;
}

void FrameSource::row(Eigen::Index r, Eigen::Index c0, Eigen::Index n, double* out) const {
  if (!raw_) {
    const double* p = sum_->data() + r * w_ + c0;
    for (Eigen::Index i = 0; i < n; ++i) out[i] = p[i] * scale_;
    return;
  }
  const std::uint16_t* p = raw_->row(r) + c0;
  const double dark = s_->dark;
  if (!s_->rgbMode) {
    for (Eigen::Index i = 0; i < n; ++i) out[i] = double(p[i]) - dark;
    return;
  }
  for (Eigen::Index i = 0; i < n; ++i) out[i] = correctedValue(p[i], r, c0 + i, *s_);
}

std::pair<double, double> FrameSource::range(const Region& g) const {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  auto take = [&](double v) {
    if (v < lo) lo = v;  // NaN compares false both ways
    if (v > hi) hi = v;
  };
  if (raw_) {
    // The correction is monotone in the count, so each gain cell's extremes come from its
    // smallest and largest count: one pass over the 16-bit counts (two interleaved ones with gains).
    const int parities = s_->rgbMode ? 2 : 1;
    for (int pr = 0; pr < (s_->rgbMode ? 2 : 1); ++pr) {
      for (int pc = 0; pc < parities; ++pc) {
        std::uint16_t mn = 0xffff, mx = 0;
        bool any = false;
        for (Eigen::Index r = g.r0 + ((g.r0 & 1) != pr && parities == 2 ? 1 : 0); r < g.r1; r += parities) {
          const std::uint16_t* p = raw_->row(r);
          const Eigen::Index c0 = g.c0 + ((g.c0 & 1) != pc && parities == 2 ? 1 : 0);
          if (parities == 1) {
            for (Eigen::Index c = c0; c < g.c1; ++c) {
              mn = std::min(mn, p[c]);
              mx = std::max(mx, p[c]);
            }
          } else {
            for (Eigen::Index c = c0; c < g.c1; c += 2) {
              mn = std::min(mn, p[c]);
              mx = std::max(mx, p[c]);
            }
          }
          any = any || c0 < g.c1;
        }
        if (!any) continue;
        take(correctedValue(mn, pr, pc, *s_));
        take(correctedValue(mx, pr, pc, *s_));
      }
    }
  } else {
    for (Eigen::Index r = g.r0; r < g.r1; ++r)
      for (Eigen::Index c = g.c0; c < g.c1; ++c) take((*sum_)(r, c) * scale_);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return lo <= hi ? std::pair{lo, hi} : std::pair{nan, nan};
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

void lineProfile(const FrameSource& frame, const Region& g, const CookSettings& s, bool alongRow,
                 Eigen::ArrayXd& positions, Eigen::ArrayXd& values) {
  const Eigen::Index h = frame.rows(), w = frame.cols();
  if (alongRow) {
    const Eigen::Index r = pixelAt(s.yValue, h);
    if (r < 0) throw Error(QStringLiteral("Row %1 is outside the frame (rows 0 to %2)").arg(s.yValue).arg(h - 1));
    positions = Eigen::ArrayXd::LinSpaced(g.cols(), double(g.c0), double(g.c1 - 1));
    values.resize(g.cols());
    frame.row(r, g.c0, g.cols(), values.data());
  } else {
    const Eigen::Index c = pixelAt(s.xValue, w);
    if (c < 0) throw Error(QStringLiteral("Column %1 is outside the frame (columns 0 to %2)").arg(s.xValue).arg(w - 1));
    positions = Eigen::ArrayXd::LinSpaced(g.rows(), double(g.r0), double(g.r1 - 1));
    values.resize(g.rows());
    for (Eigen::Index k = 0; k < g.rows(); ++k) values[k] = frame.at(g.r0 + k, c);
  }
}

void cookFrame(const FrameSource& frame, const CookSettings& s, ProjectionBuffers& work, Profile& out) {
  const Eigen::Index h = frame.rows(), w = frame.cols();
  if (h < 2 || w < 2) throw Error(QStringLiteral("A frame needs at least two rows and two columns"));
  checkGainTile(h, w, s);
  const Region g = regionOf(s, h, w);
  if (g.empty()) throw Error(QStringLiteral("The region of interest holds no pixel"));

  if (s.edgeProjection) {
    if (g.rows() < 2 || g.cols() < 2) throw Error(QStringLiteral("The region needs at least two rows and two columns"));
    const double a = s.angleDeg * std::numbers::pi / 180.0;
    const Normal nm{std::sin(a), std::cos(a)};
    const bool bins = !s.uniformLargestGap && s.uniformBins && std::trunc(s.nbin) != 0;
    if (bins) {
      binnedProjection(frame, g, nm, 1.0 / std::trunc(s.nbin), work);
      out.distances = work.d;
      out.intensities = work.v;
    } else {
      const Eigen::Index rn = g.rows(), cn = g.cols(), n = rn * cn;
      work.pairs.resize(size_t(n));
      work.row.resize(size_t(cn));
      for (Eigen::Index j = 0; j < rn; ++j) {
        frame.row(g.r0 + j, g.c0, cn, work.row.data());
        for (Eigen::Index i = 0; i < cn; ++i) work.pairs[size_t(j * cn + i)] = {orderKey(nm.at(j, i)), work.row[size_t(i)]};
      }
      radixSort(work.pairs, work.scratch);
      // Equal distances in ascending intensity.
      for (size_t k = 0; k < work.pairs.size();) {
        size_t e = k + 1;
        while (e < work.pairs.size() && work.pairs[e].key == work.pairs[k].key) ++e;
        if (e - k > 1)
          std::sort(work.pairs.begin() + std::ptrdiff_t(k), work.pairs.begin() + std::ptrdiff_t(e),
                    [](const auto& p, const auto& q) { return p.value < q.value; });
        k = e;
      }
      work.d.resize(n);
      work.v.resize(n);
      for (Eigen::Index k = 0; k < n; ++k) {
        work.d[k] = fromKey(work.pairs[size_t(k)].key);
        work.v[k] = work.pairs[size_t(k)].value;
      }
      if (s.uniformLargestGap || s.uniformBins) {
        std::tie(out.distances, out.intensities) = dataRegularizer(work.d, work.v, 0);
      } else {
        out.distances = work.d;
        out.intensities = work.v;
      }
    }
  } else {
    lineProfile(frame, g, s, s.rowProfile, out.distances, out.intensities);
  }
  out.distances *= s.pixelSize;
  if (s.reverse) {
    out.intensities.reverseInPlace();
    out.distances.reverseInPlace();
    out.distances = -out.distances;
  }
}

}  // namespace kv::mtf
