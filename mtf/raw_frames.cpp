#include "mtf/raw_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include <QFile>
#include <QtEndian>

#include "common/nearest_index.h"
#include "common/number_text.h"

namespace kv::mtf {

namespace {

// Longest grid the resampling builds; beyond it the bins asked for would not fit in memory.
constexpr Eigen::Index kMaxGrid = Eigen::Index(1) << 26;

long long truncated(double v) {
  if (!std::isfinite(v)) throw Error(QStringLiteral("A region bound is not a number"));
  return static_cast<long long>(std::trunc(std::clamp(v, -9e18, 9e18)));
}

// The distance of a region pixel from the region's first pixel along the edge normal.
struct Normal {
  double sa, ca;
  double at(Eigen::Index j, Eigen::Index i) const {
    const double d = sa * double(j) + ca * double(i);
    return d == 0 ? 0.0 : d;  // one zero, so -0 and 0 count as the same distance
  }
};

// Smallest and largest distance of the region: they lie at its corners, since rounding keeps the
// distance monotone along every row and every column.
std::pair<double, double> extentOf(const Region& g, const Normal& nm) {
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
  for (Eigen::Index j : {Eigen::Index(0), g.rows() - 1})
    for (Eigen::Index i : {Eigen::Index(0), g.cols() - 1}) {
      x0 = std::min(x0, nm.at(j, i));
      x1 = std::max(x1, nm.at(j, i));
    }
  return {x0, x1};
}

// The work on a region is split into bands of cells (a cell being any index that grows with the
// distance), each taken whole by one thread so that no two threads write one cell; a band of
// fewer pixels than this is not worth a thread.
constexpr size_t kBandPixels = 1024;

struct Bands {
  size_t count, cells;
  size_t begin(size_t p) const { return cells * p / count; }
};
Bands bandsOf(size_t cells, Eigen::Index pixels) {
  return {std::max<size_t>(1, std::min(cells, pieceCount(size_t(pixels), kBandPixels))), cells};
}

// The columns of region row j whose cell lies in [kb, ke), a run since the distance is monotone
// along a row: rising where the normal's column part is positive or zero, falling elsewhere.
template <class CellOf>
std::pair<Eigen::Index, Eigen::Index> runOf(const Normal& nm, Eigen::Index j, Eigen::Index cn, const CellOf& cellOf,
                                            size_t kb, size_t ke) {
  auto first = [&](auto holds) {  // the first column from which on holds(cell) is true
    Eigen::Index lo = 0, hi = cn;
    while (lo < hi) {
      const Eigen::Index mid = lo + (hi - lo) / 2;
      if (holds(cellOf(nm.at(j, mid))))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  if (nm.ca >= 0) return {first([kb](size_t k) { return k >= kb; }), first([ke](size_t k) { return k >= ke; })};
  return {first([ke](size_t k) { return k < ke; }), first([kb](size_t k) { return k < kb; })};
}

// visit(d, v) for every region pixel whose cell lies in [kb, ke), in the order a pass over the
// whole region meets them (row by row, columns ascending), so that a cell sees its samples in the
// same order however the region is split. Without a frame, v is 0 and no pixel is read.
template <class CellOf, class Visit>
void eachPixelIn(const FrameSource* f, const Region& g, const Normal nm, const CellOf cellOf, size_t kb, size_t ke,
                 double* row, Visit visit) {
  // Everything the loop reads is its own copy, which no write to a cell can change.
  for (Eigen::Index j = 0; j < g.rows(); ++j) {
    const auto [a, b] = runOf(nm, j, g.cols(), cellOf, kb, ke);
    if (a >= b) continue;
    if (f) {
      f->row(g.r0 + j, g.c0 + a, b - a, row);
      for (Eigen::Index i = a; i < b; ++i) visit(nm.at(j, i), row[i - a]);
    } else {
      for (Eigen::Index i = a; i < b; ++i) visit(nm.at(j, i), 0.0);
    }
  }
}

// One row buffer for each thread a split may use, each long enough for a row of the region.
void holdRows(ProjectionBuffers& w, Eigen::Index cn) {
  if (w.rows.size() < coresForSplit()) w.rows.resize(coresForSplit());
  for (auto& r : w.rows)
    if (r.size() < size_t(cn)) r.resize(size_t(cn));
}

// A profile longer than the tool takes, refused before it is built.
void checkLength(Eigen::Index samples, const char* instead) {
  if (samples <= kMaxProfileSamples) return;
  throw Error(QStringLiteral("The profile would hold %1 samples: the image tool takes at most %2 a frame; %3")
                  .arg(qpyFormat("%d", double(samples)), qpyFormat("%d", double(kMaxProfileSamples)),
                       QString::fromLatin1(instead)));
}

// The largest gap between consecutive distances of the region, as sorting them finds it, without
// sorting: buckets of half the mean gap split the distances' range, so two distances in one
// bucket are closer than the largest gap, which therefore lies between the highest distance of
// a bucket and the lowest of the next bucket holding any. Those are the same two doubles that
// follow each other once sorted, so the gap is the same to the bit. 0 when all are equal. The
// search runs once for a region and angle, so its buckets (twice the pixels) are not kept.
double largestGap(const Region& g, const Normal& nm, double x0, double x1) {
  const auto n = size_t(g.rows() * g.cols());
  if (!(x1 > x0) || n < 2) return 0;
  const size_t nb = 2 * (n - 1);
  const double perUnit = double(nb) / (x1 - x0);
  auto bucketOf = [x0, perUnit, nb](double d) { return std::min(nb - 1, size_t((d - x0) * perUnit)); };
  struct Span {
    double lo, hi;
  };
  const auto store = std::make_unique_for_overwrite<Span[]>(nb);
  Span* buckets = store.get();
  adviseHugePages(buckets, nb * sizeof(Span));
  const Bands bands = bandsOf(nb, Eigen::Index(n));
  struct Part {
    double gap = 0, lo = 0, hi = 0;  // largest gap inside the band; its lowest and highest distance
    bool any = false;
  };
  std::vector<Part> parts(bands.count);
  const double inf = std::numeric_limits<double>::infinity();
  eachInTurn(bands.count, [&](size_t p, size_t) {
    const size_t kb = bands.begin(p), ke = bands.begin(p + 1);
    std::fill(buckets + kb, buckets + ke, Span{inf, -inf});
    eachPixelIn(nullptr, g, nm, bucketOf, kb, ke, nullptr, [buckets, bucketOf](double d, double) {
      Span& b = buckets[bucketOf(d)];
      b.lo = std::min(b.lo, d);
      b.hi = std::max(b.hi, d);
    });
    Part& r = parts[p];
    for (size_t k = kb; k < ke; ++k) {
      const Span& b = buckets[k];
      if (!(b.lo <= b.hi)) continue;
      if (r.any)
        r.gap = std::max(r.gap, b.lo - r.hi);
      else
        r.lo = b.lo;
      r.hi = b.hi;
      r.any = true;
    }
  });
  double gap = 0, hi = 0;
  bool any = false;
  for (const Part& r : parts) {
    if (!r.any) continue;
    if (any) gap = std::max(gap, r.lo - hi);
    gap = std::max(gap, r.gap);
    hi = r.hi;
    any = true;
  }
  return gap;
}

// The projection resampled on a grid of len points x0 + k s without sorting: every sample goes to
// the grid cell it falls in, and each cell keeps its lowest and highest distance with the smallest
// intensity among equal distances; a grid point then takes the nearer of the highest sample below
// it and the lowest at or above it, as the nearest-sample rule over sorted pairs does.
void binnedProjection(const FrameSource& f, const Region& g, const Normal& nm, double x0, double s, Eigen::Index len,
                      ProjectionBuffers& w, Profile& out) {
  using Cell = ProjectionBuffers::Cell;
  const double inf = std::numeric_limits<double>::infinity();
  auto grid = [x0, s](Eigen::Index k) { return x0 + double(k) * s; };
  const double perStep = 1 / s;
  auto cellOf = [x0, perStep, len, grid](double d) {
    // Any first guess will do: the grid's own points decide the cell.
    auto k = Eigen::Index((d - x0) * perStep);
    k = std::clamp<Eigen::Index>(k, 0, len);
    while (k > 0 && d < grid(k)) --k;
    while (k < len && d >= grid(k + 1)) ++k;
    return size_t(k);
  };
  out.distances.resize(len);
  out.intensities.resize(len);
  if (len == 0) return;
  Cell* cells = w.cells.hold(size_t(len) + 1);
  const Bands bands = bandsOf(size_t(len) + 1, g.rows() * g.cols());
  holdRows(w, g.cols());
  struct Ends {
    Eigen::Index first = -1, last = -1;  // the band's lowest and highest cell holding a sample
  };
  std::vector<Ends> ends(bands.count);
  eachInTurn(bands.count, [&](size_t p, size_t t) {
    const size_t kb = bands.begin(p), ke = bands.begin(p + 1);
    std::fill(cells + kb, cells + ke, Cell{inf, 0, -inf, 0});
    eachPixelIn(&f, g, nm, cellOf, kb, ke, w.rows[t].data(), [cells, cellOf](double d, double v) {
      Cell& c = cells[cellOf(d)];
      if (d < c.loD || (d == c.loD && v < c.loV)) c.loD = d, c.loV = v;
      if (d > c.hiD || (d == c.hiD && v < c.hiV)) c.hiD = d, c.hiV = v;
    });
    for (size_t k = kb; k < ke; ++k)
      if (cells[k].loD < inf) {
        if (ends[p].first < 0) ends[p].first = Eigen::Index(k);
        ends[p].last = Eigen::Index(k);
      }
  });
  // What each band's sweeps start from: the lowest sample above the band, the highest below it.
  struct Sample {
    double d, v;
  };
  std::vector<Sample> above(bands.count), below(bands.count);
  Sample next{inf, 0};
  for (size_t p = bands.count; p-- > 0;) {
    above[p] = next;
    if (ends[p].first >= 0) next = {cells[ends[p].first].loD, cells[ends[p].first].loV};
  }
  Sample prev{-inf, 0};
  for (size_t p = 0; p < bands.count; ++p) {
    below[p] = prev;
    if (ends[p].last >= 0) prev = {cells[ends[p].last].hiD, cells[ends[p].last].hiV};
  }
  double* od = out.distances.data();
  double* ov = out.intensities.data();
  auto sweep = [&](size_t p, size_t) {
    const auto kb = Eigen::Index(bands.begin(p)), ke = Eigen::Index(bands.begin(p + 1));
    // First the lowest sample at or above each grid point (sweeping down), then the highest one
    // below it (sweeping up); the nearer wins, the lower one on a tie.
    Sample a = above[p];
    for (Eigen::Index k = ke; k-- > kb;) {
      const Cell& c = cells[k];
      if (c.loD < inf) a = {c.loD, c.loV};
      if (k < len) od[k] = a.d, ov[k] = a.v;
    }
    Sample b = below[p];
    for (Eigen::Index k = kb; k < std::min(ke, len); ++k) {
      if (k > kb && cells[k - 1].hiD > -inf) b = {cells[k - 1].hiD, cells[k - 1].hiV};
      const double gk = grid(k);
      if (b.d > -inf && (od[k] == inf || std::abs(b.d - gk) <= std::abs(od[k] - gk))) ov[k] = b.v;
      od[k] = gk;
    }
  };
  // Sweeping a short grid costs less than starting threads for it.
  if (len >= Eigen::Index(1) << 16) {
    eachInTurn(bands.count, sweep);
  } else {
    for (size_t p = 0; p < bands.count; ++p) sweep(p, 0);
  }
}

// The region's (distance, intensity) pairs by ascending distance, equal distances by ascending
// intensity: bands of the distance's range side by side, each sorted on its own into its place.
void sortedProjection(const FrameSource& f, const Region& g, const Normal& nm, double x0, double x1,
                      ProjectionBuffers& w, Profile& out) {
  using Pair = ProjectionBuffers::Pair;
  const Eigen::Index n = g.rows() * g.cols();
  const size_t count = bandsOf(size_t(n), n).count;
  const double perUnit = x1 > x0 ? double(count) / (x1 - x0) : 0;
  auto bandOf = [x0, perUnit, count](double d) { return std::min(count - 1, size_t((d - x0) * perUnit)); };
  std::vector<size_t> start(count + 1, 0);
  eachInTurn(count, [&](size_t p, size_t) {
    size_t c = 0;
    for (Eigen::Index j = 0; j < g.rows(); ++j) {
      const auto [a, b] = runOf(nm, j, g.cols(), bandOf, p, p + 1);
      c += size_t(std::max<Eigen::Index>(0, b - a));
    }
    start[p + 1] = c;
  });
  for (size_t p = 0; p < count; ++p) start[p + 1] += start[p];
  Pair* pairs = w.pairs.hold(size_t(n));
  holdRows(w, g.cols());
  out.distances.resize(n);
  out.intensities.resize(n);
  double* od = out.distances.data();
  double* ov = out.intensities.data();
  eachInTurn(count, [&](size_t p, size_t t) {
    Pair* o = pairs + start[p];
    eachPixelIn(&f, g, nm, bandOf, p, p + 1, w.rows[t].data(), [&o](double d, double v) { *o++ = {d, v}; });
    std::sort(pairs + start[p], o, [](const Pair& a, const Pair& b) { return a.d < b.d || (a.d == b.d && a.v < b.v); });
    for (size_t k = start[p]; k < start[p + 1]; ++k) od[k] = pairs[k].d, ov[k] = pairs[k].v;
  });
}

}  // namespace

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
    gy[k] = y[v2inSorted(x, gx[k])];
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
    const auto [x0, x1] = extentOf(g, nm);
    const bool bins = !s.uniformLargestGap && s.uniformBins && std::trunc(s.nbin) != 0;
    if (bins || s.uniformLargestGap || s.uniformBins) {
      double step = 0;
      if (bins) {
        step = 1.0 / std::trunc(s.nbin);
      } else {
        // The gap is found without building the grid, so a grid too long is refused before it is.
        ProjectionBuffers::Gap& last = work.gap;
        if (last.rows != g.rows() || last.cols != g.cols() || last.sa != nm.sa || last.ca != nm.ca)
          last = {g.rows(), g.cols(), nm.sa, nm.ca, largestGap(g, nm, x0, x1)};
        step = last.step;
        if (!(step > 0) || !std::isfinite(step)) throw Error(QStringLiteral("The resampling step is zero"));
      }
      const double span = (x1 - x0) / step;
      if (!std::isfinite(span) || span >= 0x1p53) throw Error(QStringLiteral("Too many resampling bins"));
      const Eigen::Index len = span > 0 ? Eigen::Index(std::trunc(span)) : 0;
      checkLength(len, bins ? "choose fewer bins a pixel or a smaller region"
                            : "choose a smaller region or a resampling by bins a pixel");
      binnedProjection(frame, g, nm, x0, step, len, work, out);
    } else {
      checkLength(g.rows() * g.cols(), "choose a resampling or a smaller region");
      sortedProjection(frame, g, nm, x0, x1, work, out);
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
