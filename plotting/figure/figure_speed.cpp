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

std::vector<long long> AxesPrivate::crowding(const std::vector<QRectF>& rects) const {
  std::vector<long long> out(rects.size(), 0);
  QRectF area;
  for (const QRectF& r : rects) area |= r;
  constexpr double kCell = 4;
  const int gw = int(std::ceil(area.width() / kCell)) + 1, gh = int(std::ceil(area.height() / kCell)) + 1;
  if (rects.empty() || gw <= 0 || gh <= 0 || double(gw) * gh > 4e7) return out;
  // counts[(row + 1) * (gw + 1) + col + 1], then turned into sums over the cells up and left.
  std::vector<int64_t> counts(size_t(gw + 1) * size_t(gh + 1), 0);
  auto cellOf = [&](double px, double py, int& cx, int& cy) {
    cx = int(std::floor((px - area.left()) / kCell));
    cy = int(std::floor((py - area.top()) / kCell));
    return cx >= 0 && cy >= 0 && cx < gw && cy < gh;
  };
  auto bump = [&](int cx, int cy) { ++counts[size_t(cy + 1) * size_t(gw + 1) + size_t(cx + 1)]; };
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
      const bool in = cellOf(p.x(), p.y(), cx, cy);
      if (in) bump(cx, cy);
      int px, py;
      if (havePrev && in && cellOf(prev.x(), prev.y(), px, py) && px == cx && py == cy) {
        bump(cx, cy);
      } else if (havePrev) {
        // The segment counts once in every cell it passes, its end cell included.
        const double len = std::max(std::abs(p.x() - prev.x()), std::abs(p.y() - prev.y())) / kCell;
        const int steps = int(std::min(std::ceil(len), double(gw + gh)));
        int lastX = -2, lastY = -2;
        for (int k = 0; k <= steps; ++k) {
          const double t = steps ? double(k) / steps : 1.0;
          int sx, sy;
          if (!cellOf(prev.x() + t * (p.x() - prev.x()), prev.y() + t * (p.y() - prev.y()), sx, sy)) continue;
          if (sx == lastX && sy == lastY) continue;
          bump(sx, sy);
          lastX = sx;
          lastY = sy;
        }
      }
      prev = p;
      havePrev = true;
    }
  }
  for (int y = 1; y <= gh; ++y)
    for (int x = 1; x <= gw; ++x) {
      const size_t i = size_t(y) * size_t(gw + 1) + size_t(x);
      counts[i] += counts[i - 1] + counts[i - size_t(gw + 1)] - counts[i - size_t(gw + 1) - 1];
    }
  auto sum = [&](int ax, int ay, int bx, int by) {  // cells ax..bx, ay..by
    auto at = [&](int x, int y) { return counts[size_t(y) * size_t(gw + 1) + size_t(x)]; };
    return at(bx + 1, by + 1) - at(ax, by + 1) - at(bx + 1, ay) + at(ax, ay);
  };
  for (size_t k = 0; k < rects.size(); ++k) {
    const QRectF& r = rects[k];
    const int ax = std::clamp(int(std::floor((r.left() - area.left()) / kCell)), 0, gw - 1);
    const int ay = std::clamp(int(std::floor((r.top() - area.top()) / kCell)), 0, gh - 1);
    const int bx = std::clamp(int(std::ceil((r.right() - area.left()) / kCell)) - 1, ax, gw - 1);
    const int by = std::clamp(int(std::ceil((r.bottom() - area.top()) / kCell)) - 1, ay, gh - 1);
    out[k] = sum(ax, ay, bx, by);
  }
  return out;
}

}  // namespace kv
