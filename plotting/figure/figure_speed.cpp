// What keeps big figures cheap to redraw: held draws, cached extents, and the counts the
// benchmarks read.
#include <algorithm>
#include <cmath>
#include <cstdint>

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
  auto scan = [](const std::vector<double>& v, double& lo, double& hi) {
    for (double d : v) {
      if (!std::isfinite(d)) continue;
      if (!(d >= lo)) lo = d;
      if (!(d <= hi)) hi = d;
    }
  };
  scan(x_, extent_[0], extent_[1]);
  scan(y_, extent_[2], extent_[3]);
  extentValid_ = true;
  return extent_;
}

namespace {

// Counts on a grid of four-pixel cells over an area, then summed over rectangles of cells.
class CellGrid {
 public:
  static constexpr double kCell = 4;
  explicit CellGrid(const QRectF& area)
      : area_(area), gw_(int(std::ceil(area.width() / kCell)) + 1), gh_(int(std::ceil(area.height() / kCell)) + 1) {
    // counts_[(row + 1) * (gw + 1) + col + 1], turned into sums over the cells up and left by integrate().
    if (usable()) counts_.assign(size_t(gw_ + 1) * size_t(gh_ + 1), 0);
  }
  bool usable() const { return gw_ > 0 && gh_ > 0 && double(gw_) * gh_ <= 4e7; }

  bool cellOf(QPointF p, int& cx, int& cy) const {
    cx = int(std::floor((p.x() - area_.left()) / kCell));
    cy = int(std::floor((p.y() - area_.top()) / kCell));
    return cx >= 0 && cy >= 0 && cx < gw_ && cy < gh_;
  }
  void bump(int cx, int cy) { ++counts_[size_t(cy + 1) * size_t(gw_ + 1) + size_t(cx + 1)]; }

  // The segment counts once in every cell it passes, its end cell included.
  void addSegment(QPointF from, QPointF to) {
    const double len = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / kCell;
    const int steps = int(std::min(std::ceil(len), double(gw_ + gh_)));
    int lastX = -2, lastY = -2;
    for (int k = 0; k <= steps; ++k) {
      const double t = steps ? double(k) / steps : 1.0;
      int sx, sy;
      if (!cellOf(QPointF(from.x() + t * (to.x() - from.x()), from.y() + t * (to.y() - from.y())), sx, sy)) continue;
      if (sx == lastX && sy == lastY) continue;
      bump(sx, sy);
      lastX = sx;
      lastY = sy;
    }
  }

  void integrate() {
    for (int y = 1; y <= gh_; ++y)
      for (int x = 1; x <= gw_; ++x) {
        const size_t i = size_t(y) * size_t(gw_ + 1) + size_t(x);
        counts_[i] += counts_[i - 1] + counts_[i - size_t(gw_ + 1)] - counts_[i - size_t(gw_ + 1) - 1];
      }
  }

  // After integrate(): the count over the cells the rectangle touches.
  long long sumOver(const QRectF& r) const {
    const int ax = std::clamp(int(std::floor((r.left() - area_.left()) / kCell)), 0, gw_ - 1);
    const int ay = std::clamp(int(std::floor((r.top() - area_.top()) / kCell)), 0, gh_ - 1);
    const int bx = std::clamp(int(std::ceil((r.right() - area_.left()) / kCell)) - 1, ax, gw_ - 1);
    const int by = std::clamp(int(std::ceil((r.bottom() - area_.top()) / kCell)) - 1, ay, gh_ - 1);
    auto at = [&](int x, int y) { return counts_[size_t(y) * size_t(gw_ + 1) + size_t(x)]; };
    return at(bx + 1, by + 1) - at(ax, by + 1) - at(bx + 1, ay) + at(ax, ay);
  }

 private:
  QRectF area_;
  int gw_, gh_;
  std::vector<int64_t> counts_;
};

}  // namespace

std::vector<long long> AxesPrivate::crowding(const std::vector<QRectF>& rects) const {
  std::vector<long long> out(rects.size(), 0);
  QRectF area;
  for (const QRectF& r : rects) area |= r;
  CellGrid grid(area);
  if (rects.empty() || !grid.usable()) return out;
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
    bool havePrev = false;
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
      const bool in = grid.cellOf(p, cx, cy);
      if (in) grid.bump(cx, cy);
      int px, py;
      if (havePrev && in && grid.cellOf(prev, px, py) && px == cx && py == cy) grid.bump(cx, cy);
      else if (havePrev) grid.addSegment(prev, p);
      prev = p;
      havePrev = true;
    }
  }
  grid.integrate();
  for (size_t k = 0; k < rects.size(); ++k) out[k] = grid.sumOver(rects[k]);
  return out;
}

}  // namespace kv
