/*
 * Implements the per-axes work behind each draw. prepare autoscales each axis that still has
 * autoscale on and copies the bottom and left ranges onto the top and right axes. It then restyles
 * all four axes through applyAxisLook and regenerates ticks from the current ranges, so that
 * tickExtents, the offset texts and keepInsideLabelsApart read fresh ticker state. Range changes
 * made here are bracketed by internalRange, which is true only while they run. Cursor curves are
 * pooled on release and handed out again by makeCurve.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/value_range.h"
#include "plotting/figure/figure_private.h"

namespace kv {

QColor AxesPrivate::fg() const { return fig->style().foreground; }

QFont AxesPrivate::tickFont(int which) const {
  // A label size of zero or less means the figure's default size.
  const double pt = ax[which].labelSize > 0 ? ax[which].labelSize : fig->defaultFontSize();
  return fig->d->font(pt, ax[which].labelBold);
}

// Only the part of a tick outside the box counts. At 100 dpi a 3.5 pt tick is about 4.86 px: "in"
// gives 0, "inout" gives 2.43, and any other direction gives 4.86.
double AxesPrivate::tickOutPx(int which) const {
  const AxisState& s = ax[which];
  if (s.direction == QLatin1String("in")) return 0;
  if (s.direction == QLatin1String("inout")) return fig->px(s.length) / 2;
  return fig->px(s.length);
}

QColor AxesPrivate::nextCycleColor() {
  const auto& cyc = fig->style().cycle;
  // cycleIndex is never reset, so the modulo wraps it. With 10 colours, the 11th call returns
  // colour 0 again.
  return cyc[size_t(cycleIndex++) % cyc.size()];
}

void AxesPrivate::applyAxisLook() {
  const QColor frame = frameColor.isValid() ? frameColor : fg();
  QPen base(frame, fig->px(frameWidth));
  base.setCapStyle(Qt::SquareCap);
  rect->setBackground(face.isValid() ? QBrush(face) : QBrush(fig->style().axesFace));
  // With the axis off, even an explicit face colour is dropped.
  if (!axisOn) rect->setBackground(Qt::NoBrush);
  struct Side {
    QCPAxis* a;
    int which;
    SideState s;
  };
  // Top and bottom share the x state (0) and left and right share the y state (1). Only the on/off
  // flags differ per side.
  const Side sides[4] = {{xb(), 0, bottom}, {xt(), 0, top}, {yl(), 1, left}, {yr(), 1, right}};
  for (const Side& sd : sides) {
    const AxisState& st = ax[sd.which];
    QCPAxis* a = sd.a;
    a->setVisible(axisOn);
    a->setLabel(QString());
    a->setBasePen(frameOn ? base : QPen(Qt::NoPen));
    a->setTicker(st.ticker);
    // Ticks stay enabled when only labels are wanted, because the widget draws labels only with
    // ticks on. The zero length below then hides the marks.
    a->setTicks(sd.s.ticks || sd.s.labels);
    a->setTickLabels(sd.s.labels);
    const double len = sd.s.ticks ? fig->px(st.length) : 0;
    const double mlen = sd.s.ticks && minorOn ? fig->px(st.minorLength) : 0;
    // The length is split by direction. With "inout", 4.86 px gives 2.43 px in and 2.43 px out,
    // each rounded to 2.
    double in = 0, out = 0, min = 0, mout = 0;
    if (st.direction == QLatin1String("in")) {
      in = len;
      min = mlen;
    } else if (st.direction == QLatin1String("inout")) {
      in = out = len / 2;
      min = mout = mlen / 2;
    } else {
      out = len;
      mout = mlen;
    }
    a->setTickLength(int(std::lround(in)), int(std::lround(out)));
    a->setSubTickLength(int(std::lround(min)), int(std::lround(mout)));
    a->setSubTicks(minorOn && sd.s.ticks);
    const QColor tc = st.color.isValid() ? st.color : fg();
    a->setTickPen(QPen(tc, fig->px(st.width)));
    a->setSubTickPen(QPen(tc, fig->px(st.minorWidth)));
    a->setTickLabelFont(tickFont(sd.which));
    a->setTickLabelColor(st.labelColor.isValid() ? st.labelColor : fg());
    a->setTickLabelPadding(int(std::lround(fig->px(st.pad))));
    a->setOffset(0);
    a->setPadding(0);
    a->setLabelPadding(0);
    // Only the bottom and left axes draw grid lines, so each grid line is drawn once.
    a->grid()->setVisible(grid && (a == xb() || a == yl()));
    a->grid()->setPen(QPen(fig->style().grid, fig->px(0.8)));
    a->grid()->setSubGridVisible(false);
    a->grid()->setZeroLinePen(Qt::NoPen);
  }
}

// Maps make the range sticky, so it hugs their extents with no margin. Lines are counted if
// visible, or if they are cursors even when hidden. Span lines count only along the axis they vary
// on.
void AxesPrivate::autoscaleNow(int which) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool sticky = false;
  double slo = lo, shi = hi;
  for (const auto& m : maps) {
    const QRectF e = m->extent();
    const double a = which == 0 ? e.left() : e.top();
    const double b = which == 0 ? e.right() : e.bottom();
    slo = std::min(slo, std::min(a, b));
    shi = std::max(shi, std::max(a, b));
    sticky = true;
  }
  for (const auto& l : lines) {
    if (!l->isVisible() && !isCursorRole(l->role())) continue;
    if (l->span_ == 1 && which == 1) continue;
    if (l->span_ == 2 && which == 0) continue;
    const auto& e = l->extent();
    // Line extents are laid out as x low, x high, y low, y high. A NaN low value means the line
    // has no data on this axis.
    if (!std::isnan(e[size_t(which) * 2])) {
      lo = std::min(lo, e[size_t(which) * 2]);
      hi = std::max(hi, e[size_t(which) * 2 + 1]);
    }
  }
  double a, b;
  // Lines spanning 0..10 give -0.5..10.5, a 5% margin. With a map spanning -2..5 the margin is
  // dropped instead: -2..10. With no data at all the range is 0..1.
  if (lo <= hi) {
    const auto ns = nonsingular(lo, hi);
    const double span = ns.second - ns.first;
    a = ns.first - 0.05 * span;
    b = ns.second + 0.05 * span;
    if (sticky) {
      a = std::min(lo, slo);
      b = std::max(hi, shi);
    }
  } else if (sticky) {
    a = slo;
    b = shi;
  } else {
    a = 0;
    b = 1;
  }
  // Applied again because a sticky extent can still be a single value.
  const auto ns = nonsingular(a, b);
  QCPAxis* axis = which == 0 ? xb() : yl();
  internalRange = true;
  axis->setRange(ns.first, ns.second);
  internalRange = false;
}

// A reversed pair (a > b) is stored ascending, with the axis flagged reversed. Equal limits are
// widened: 3,3 becomes 2.85..3.15, and 0,0 becomes -0.05..0.05. User limits switch autoscale off,
// so later calls to prepare keep them.
void AxesPrivate::setLim(int which, double a, double b, bool fromUser) {
  if (!std::isfinite(a) || !std::isfinite(b)) throw Error(QStringLiteral("axis limits must be finite numbers"));
  bool reversed = a > b;
  auto ns = nonsingular(std::min(a, b), std::max(a, b));
  QCPAxis* axis = which == 0 ? xb() : yl();
  internalRange = true;
  axis->setRangeReversed(reversed);
  axis->setRange(ns.first, ns.second);
  internalRange = false;
  if (fromUser) ax[which].autoscale = false;
}

void AxesPrivate::prepare() {
  if (ax[0].autoscale) autoscaleNow(0);
  if (ax[1].autoscale) autoscaleNow(1);
  xt()->setRange(xb()->range());
  xt()->setRangeReversed(xb()->rangeReversed());
  yr()->setRange(yl()->range());
  yr()->setRangeReversed(yl()->rangeReversed());
  applyAxisLook();
  const QRect vp = fig->d->plot->viewport();
  const double wPx = frac.width() * vp.width(), hPx = frac.height() * vp.height();
  const double ptPerPx = 72.0 / fig->dpi();
  // Tick counts follow the box's length in points. A 400 px wide box at 100 dpi is 288 pt, and 288
  // / (10 pt × 3) floors to 9. A 100 px tall box gives 72 / 20, which is 3. The result is clamped
  // to 1..9.
  for (int w = 0; w < 2; ++w) {
    const double fontPt = ax[w].labelSize > 0 ? ax[w].labelSize : fig->defaultFontSize();
    const double lenPt = (w == 0 ? wPx : hPx) * ptPerPx;
    ax[w].ticker->maxIntervals = std::clamp(int(std::floor(lenPt / (fontPt * (w == 0 ? 3 : 2)))), 1, 9);
    QVector<double> ticks;
    QVector<QString> labels;
    QCPAxis* a = w == 0 ? xb() : yl();
    // The output vectors are thrown away. The call is made so the ticker's last labels and
    // exponent match the current range before they are read below.
    ax[w].ticker->generate(a->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
  }
  keepInsideLabelsApart();
  // Span lines are re-synced only once the ranges are final.
  for (const auto& l : lines) {
    if (l->span_) l->sync();
  }
  for (int w = 0; w < 2; ++w) {
    Text* off = ax[w].offset.get();
    const int e = ax[w].ticker->exponent;
    const bool labelsShown = w == 0 ? (bottom.labels || top.labels) : (left.labels || right.labels);
    // An exponent of 3 gives the math text ×10^3. The offset text is hidden without an exponent,
    // without labels on either side of that axis, or with the axis off.
    off->setText(e != 0 ? QStringLiteral("$\\times10^{%1}$").arg(e) : QString());
    textState(off)->item->setVisible(e != 0 && labelsShown && axisOn);
    off->setFontSize(ax[w].labelSize > 0 ? ax[w].labelSize : fig->defaultFontSize());
  }
}

QMarginsF AxesPrivate::tickExtents() const {
  QMarginsF m;
  for (int w = 0; w < 2; ++w) {
    const QFontMetricsF fm(tickFont(w));
    double size = 0;
    // An x label row needs its font height; a y column needs its widest label's advance.
    for (const QString& s : ax[w].ticker->lastLabels) size = std::max(size, w == 0 ? fm.height() : fm.horizontalAdvance(s));
    if (w == 0 && ax[w].ticker->lastLabels.isEmpty()) size = 0;
    const double out = tickOutPx(w);
    const double pad = fig->px(ax[w].pad);
    const SideState sa = w == 0 ? bottom : left;
    const SideState sb = w == 0 ? top : right;
    auto ext = [&](const SideState& s) {
      if (!axisOn) return 0.0;
      double e = s.ticks ? out : 0;
      // Labels set inside the axes (negative padding) take no room outside them.
      if (s.labels && size > 0 && pad >= 0) e = std::max(e, (s.ticks ? out : 0) + pad + size);
      return std::max(0.0, e);
    };
    if (w == 0) {
      m.setBottom(ext(sa));
      m.setTop(ext(sb));
    } else {
      m.setLeft(ext(sa));
      m.setRight(ext(sb));
    }
  }
  return m;
}

// Axes coordinates run upwards from the box's bottom-left corner. QRect's bottom is inclusive,
// hence the +1. For a box with left 50 and width 400, x pixel 250 gives 0.5. The max(1, …) guards
// against empty rects.
QPointF AxesPrivate::pixelToCoords(Coords c, QPointF px) const {
  if (c == Coords::Data) return {xb()->pixelToCoord(px.x()), yl()->pixelToCoord(px.y())};
  if (c == Coords::Axes) {
    const QRect r = rect->rect();
    return {(px.x() - r.left()) / std::max(1, r.width()), (r.bottom() + 1 - px.y()) / std::max(1, r.height())};
  }
  const QRect vp = fig->d->plot->viewport();
  return {px.x() / std::max(1, vp.width()), 1.0 - px.y() / std::max(1, vp.height())};
}

CurvePlottable* AxesPrivate::makeCurve(LineRole role) {
  // A pooled cursor curve is reused as it is, already on the cursor layer.
  if (isCursorRole(role) && !cursorPool.empty()) {
    CurvePlottable* c = cursorPool.back();
    cursorPool.pop_back();
    c->setVisible(true);
    return c;
  }
  auto* c = new CurvePlottable(xb(), yl());
  c->setSelectable(QCP::stNone);
  c->setAntialiased(true);
  if (isCursorRole(role)) {
    // Buffered from the first cursor on: a figure without cursors composes one buffer less.
    QCPLayer* layer = fig->d->plot->layer(QString::fromLatin1(kCursorLayer));
    layer->setMode(QCPLayer::lmBuffered);
    c->setLayer(layer);
  }
  return c;
}

void AxesPrivate::releaseCurve(Line* line) {
  auto* c = curveOf(line);
  // A line with no curve is left alone.
  if (!c) return;
  if (isCursorRole(line->role())) {
    // Keep the plottable: taking it off its layer would invalidate the layer's buffer.
    c->setVisible(false);
    cursorPool.push_back(c);
  } else {
    fig->d->plot->removePlottable(c);
  }
  // After this, curveOf(line) is null, so a second release does nothing.
  line->curve_ = nullptr;
}

}  // namespace kv
