// What keeps big figures cheap to redraw: held draws, cached extents, and the counts the
// benchmarks read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <emmintrin.h>

#include "plotting/figure/figure_private.h"

namespace kv {

int Figure::replotCount() const { return d->replots; }
int Figure::tightLayoutCount() const { return d->tightLayouts; }

void Figure::holdDraws() { ++d->holds; }

void Figure::releaseDraws() {
  if (d->holds > 0) --d->holds;
  if (d->holds == 0) d->flushHeld();
}

void FigurePrivate::flushHeld() {
  if (holds > 0 || (!heldDraw && !heldTight)) return;
  // A hidden canvas keeps them until it is shown.
  if (!canvas->isVisible()) return;
  Figure* f = canvas->figure;
  if (heldTight && tightPad) f->tightLayout(*tightPad);
  heldTight = false;
  heldDraw = false;
  f->draw();
}

const std::array<double, 4>& Line::extent() const {
  if (extentValid_) return extent_;
  extent_ = {NAN, NAN, NAN, NAN};
  // Two values at a time, without branches: a value not finite stands in as one that changes
  // nothing. Long lines are scanned once per new data, on the way to their first draw.
  auto scan = [](const std::vector<double>& v, double& lo, double& hi) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d up = _mm_set1_pd(inf), down = _mm_set1_pd(-inf);
    __m128d l = up, h = down;
    auto take = [&](__m128d d) {
      const __m128d finite = _mm_cmple_pd(_mm_and_pd(d, magnitude), largest);  // false for NaN
      l = _mm_min_pd(l, _mm_or_pd(_mm_and_pd(finite, d), _mm_andnot_pd(finite, up)));
      h = _mm_max_pd(h, _mm_or_pd(_mm_and_pd(finite, d), _mm_andnot_pd(finite, down)));
    };
    size_t i = 0;
    for (; i + 2 <= v.size(); i += 2) take(_mm_loadu_pd(v.data() + i));
    if (i < v.size()) take(_mm_set1_pd(v[i]));
    double ls[2], hs[2];
    _mm_storeu_pd(ls, l);
    _mm_storeu_pd(hs, h);
    const double least = std::min(ls[0], ls[1]), most = std::max(hs[0], hs[1]);
    if (least <= most) lo = least, hi = most;
  };
  scan(x_, extent_[0], extent_[1]);
  scan(y_, extent_[2], extent_[3]);
  extentValid_ = true;
  return extent_;
}

namespace {

// Counts per cell of kCell pixels from the area's top left, kept as counts[(row + 1) * (gw + 1) +
// col + 1] so that they turn into sums over the cells up and left in place.
struct CellGrid {
  QRectF area;
  double cell = 4;
  int gw = 0, gh = 0;
  std::vector<int64_t> counts;

  int colOf(double px) const { return int(std::floor((px - area.left()) / cell)); }
  int rowOf(double py) const { return int(std::floor((py - area.top()) / cell)); }
  bool cellOf(double px, double py, int& cx, int& cy) const {
    cx = colOf(px);
    cy = rowOf(py);
    return cx >= 0 && cy >= 0 && cx < gw && cy < gh;
  }
  void bump(int cx, int cy) { ++counts[size_t(cy + 1) * size_t(gw + 1) + size_t(cx + 1)]; }
};

// The cells a rectangle covers.
struct CellBlock {
  int ax, ay, bx, by;
};

CellBlock blockOf(const QRectF& r, const CellGrid& g) {
  const int ax = std::clamp(int(std::floor((r.left() - g.area.left()) / g.cell)), 0, g.gw - 1);
  const int ay = std::clamp(int(std::floor((r.top() - g.area.top()) / g.cell)), 0, g.gh - 1);
  const int bx = std::clamp(int(std::ceil((r.right() - g.area.left()) / g.cell)) - 1, ax, g.gw - 1);
  const int by = std::clamp(int(std::ceil((r.bottom() - g.area.top()) / g.cell)) - 1, ay, g.gh - 1);
  return {ax, ay, bx, by};
}

// The segment a-b counts once in every cell it passes, its end cell included. Only cells inside
// the blocks are read afterwards, so the walk takes only the steps that can reach the rows of a
// block its columns meet (a dense line swings through rows no legend could take); inside the
// blocks the counts are those of the whole walk.
void walkSegment(CellGrid& g, const std::vector<CellBlock>& blocks, const QPointF& a, const QPointF& b,
                 std::vector<std::pair<int, int>>& rowsMet, std::vector<std::pair<int, int>>& ranges) {
  // One cell wider each side: a sample at an end may round across a cell's edge.
  const int acx = g.colOf(a.x()), bcx = g.colOf(b.x()), acy = g.rowOf(a.y()), bcy = g.rowOf(b.y());
  const int loX = std::min(acx, bcx) - 1, hiX = std::max(acx, bcx) + 1;
  const int loY = std::min(acy, bcy) - 1, hiY = std::max(acy, bcy) + 1;
  rowsMet.clear();
  for (const CellBlock& k : blocks)
    if (k.ax <= hiX && k.bx >= loX && k.ay <= hiY && k.by >= loY) rowsMet.emplace_back(k.ay, k.by);
  if (rowsMet.empty()) return;
  const double len = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) / g.cell;
  const int steps = int(std::min(std::ceil(len), double(g.gw + g.gh)));
  // The steps whose rows may lie in each row span, two steps wider each side.
  ranges.clear();
  const double dy = b.y() - a.y();
  for (const auto& [ra, rb] : rowsMet) {
    if (steps == 0 || std::abs(dy) * steps < 1e-300) {
      ranges.emplace_back(0, steps);
      continue;
    }
    const double ta = (g.area.top() + ra * g.cell - a.y()) / dy, tb = (g.area.top() + (rb + 1) * g.cell - a.y()) / dy;
    const double lo = std::min(ta, tb) * steps, hi = std::max(ta, tb) * steps;
    if (!(hi >= -2) || !(lo <= steps + 2)) continue;
    ranges.emplace_back(std::max(0, int(std::floor(std::max(lo, -2.0))) - 2),
                        std::min(steps, int(std::ceil(std::min(hi, steps + 2.0))) + 2));
  }
  std::sort(ranges.begin(), ranges.end());
  // Steps between the ranges pass only cells outside the blocks, so a cell is never counted twice.
  int lastX = -2, lastY = -2, done = -1;
  for (const auto& [from, to] : ranges)
    for (int k = std::max(from, done + 1); k <= to; ++k) {
      done = k;
      const double t = steps ? double(k) / steps : 1.0;
      int sx, sy;
      if (!g.cellOf(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()), sx, sy)) continue;
      if (sx == lastX && sy == lastY) continue;
      g.bump(sx, sy);
      lastX = sx;
      lastY = sy;
    }
}

}  // namespace

std::vector<long long> AxesPrivate::crowding(const std::vector<QRectF>& rects) const {
  std::vector<long long> out(rects.size(), 0);
  CellGrid g;
  for (const QRectF& r : rects) g.area |= r;
  g.gw = int(std::ceil(g.area.width() / g.cell)) + 1;
  g.gh = int(std::ceil(g.area.height() / g.cell)) + 1;
  if (rects.empty() || g.gw <= 0 || g.gh <= 0 || double(g.gw) * g.gh > 4e7) return out;
  g.counts.assign(size_t(g.gw + 1) * size_t(g.gh + 1), 0);
  std::vector<CellBlock> blocks;
  for (const QRectF& r : rects) blocks.push_back(blockOf(r, g));
  std::vector<std::pair<int, int>> rowsMet, ranges;
  // Linear axes map by a scale and a shift; the others point by point.
  auto mapping = [](QCPAxis* a) {
    const QCPRange r = a->range();
    const double p0 = a->coordToPixel(r.lower), p1 = a->coordToPixel(r.upper);
    return std::pair{p0 - r.lower * (p1 - p0) / r.size(), (p1 - p0) / r.size()};
  };
  const bool linear = xb()->scaleType() == QCPAxis::stLinear && yl()->scaleType() == QCPAxis::stLinear;
  const auto [x0, xs] = mapping(xb());
  const auto [y0, ys] = mapping(yl());
  // Dense lines are followed through every few points: the cells they pass stay the same.
  size_t total = 0;
  for (const auto& l : lines)
    if (!l->span_ && l->isVisible()) total += l->xdata().size();
  const size_t stride = std::max<size_t>(1, total / 250000);
  for (const auto& l : lines) {
    if (l->span_ || !l->isVisible()) continue;
    const auto& xv = l->xdata();
    const auto& yv = l->ydata();
    QPointF prev;
    bool havePrev = false, prevIn = false;
    int pcx = 0, pcy = 0;
    const size_t n = xv.size();
    // Every stride-th point and the last one.
    for (size_t i = 0; i < n; i = i + 1 == n ? n : std::min(i + stride, n - 1)) {
      const QPointF p = linear ? QPointF(x0 + xs * xv[i], y0 + ys * yv[i])
                               : QPointF(xb()->coordToPixel(xv[i]), yl()->coordToPixel(yv[i]));
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
        havePrev = false;
        continue;
      }
      int cx, cy;
      const bool in = g.cellOf(p.x(), p.y(), cx, cy);
      if (in) g.bump(cx, cy);
      if (havePrev && in && prevIn && pcx == cx && pcy == cy) g.bump(cx, cy);
      else if (havePrev) walkSegment(g, blocks, prev, p, rowsMet, ranges);
      prev = p;
      prevIn = in;
      pcx = cx;
      pcy = cy;
      havePrev = true;
    }
  }
  const size_t row = size_t(g.gw + 1);
  for (int y = 1; y <= g.gh; ++y)
    for (int x = 1; x <= g.gw; ++x) {
      const size_t i = size_t(y) * row + size_t(x);
      g.counts[i] += g.counts[i - 1] + g.counts[i - row] - g.counts[i - row - 1];
    }
  auto at = [&](int x, int y) { return g.counts[size_t(y) * row + size_t(x)]; };
  for (size_t k = 0; k < rects.size(); ++k) {
    const CellBlock& b = blocks[k];
    out[k] = at(b.bx + 1, b.by + 1) - at(b.ax, b.by + 1) - at(b.bx + 1, b.ay) + at(b.ax, b.ay);
  }
  return out;
}

}  // namespace kv
