#include "plotting/figure/figure.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QSvgGenerator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/value_range.h"
#include "plotting/figure/figure_private.h"

namespace kv {

namespace {

constexpr const char* kMapsLayer = "maps";
constexpr const char* kCursorLayer = "cursors";
constexpr const char* kTextLayer = "legend";

struct MapState {
  std::unique_ptr<LayerItem> item;
  MapRenderer r;
  QRectF extent;
};

struct LegendState {
  std::unique_ptr<LayerItem> item;
  QRectF bounds;
  QPointF anchor{-1, -1};
  bool fixed = false;
};


bool isCursorRole(LineRole r) { return r == LineRole::VerticalCursor || r == LineRole::HorizontalCursor; }

QColor withAlpha(QColor c, std::optional<double> a) {
  if (a) c.setAlphaF(float(std::clamp(*a, 0.0, 1.0)));
  return c;
}

std::pair<double, double> nonsingular(double a, double b) {
  if (a != b) return {a, b};
  if (a == 0) return {-0.05, 0.05};
  return {a - 0.05 * std::abs(a), b + 0.05 * std::abs(b)};
}

}  // namespace

struct FigureAccess {
  static MapState* map(const MapArtist* m) { return static_cast<MapState*>(m->plottable_); }
  static TextState* text(const Text* t) { return static_cast<TextState*>(t->item_); }
  static LegendState* legend(const Legend* l) { return static_cast<LegendState*>(l->item_); }
  static CurvePlottable* curve(const Line* l) { return static_cast<CurvePlottable*>(l->curve_); }
  static AxesPrivate* axes(const Axes* a) { return a->d.get(); }
};

namespace {
MapState* mapState(const MapArtist* m) { return FigureAccess::map(m); }
TextState* textState(const Text* t) { return FigureAccess::text(t); }
LegendState* legendState(const Legend* l) { return FigureAccess::legend(l); }
CurvePlottable* curveOf(const Line* l) { return FigureAccess::curve(l); }
}  // namespace

// ---------------------------------------------------------------- Line

Line::Line(Axes* axes, LineProps props) : axes_(axes), props_(std::move(props)) {
  const FormatSpec spec = parseFormat(props_.format);
  marker_ = spec.marker;
  lineStyle_ = props_.lineStyle ? *props_.lineStyle : spec.lineStyle;
  if (lineStyle_ == QLatin1String("None") || lineStyle_ == QLatin1String("none")) lineStyle_.clear();
  if (lineStyle_ == QLatin1String("solid")) lineStyle_ = QStringLiteral("-");
  if (lineStyle_ == QLatin1String("dashed")) lineStyle_ = QStringLiteral("--");
  if (lineStyle_ == QLatin1String("dotted")) lineStyle_ = QStringLiteral(":");
  if (lineStyle_ == QLatin1String("dashdot")) lineStyle_ = QStringLiteral("-.");
  if (props_.color) color_ = *props_.color;
  else if (spec.color) color_ = *spec.color;
  color_ = withAlpha(color_, props_.alpha);
}

Line::~Line() = default;

void Line::setData(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) {
    throw Error(QStringLiteral("x and y must have the same length (%1 and %2)").arg(x.size()).arg(y.size()));
  }
  x_.assign(x.begin(), x.end());
  y_.assign(y.begin(), y.end());
  sync();
}

void Line::setYData(std::span<const double> y) {
  if (y.size() != x_.size()) {
    throw Error(QStringLiteral("x and y must have the same length (%1 and %2)").arg(x_.size()).arg(y.size()));
  }
  y_.assign(y.begin(), y.end());
  sync();
}

QColor Line::color() const { return color_; }
void Line::setColor(const QColor& c) {
  color_ = c;
  sync(false);
}
void Line::setAlpha(double a) {
  color_.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  props_.alpha = a;
  sync(false);
}
QChar Line::marker() const { return marker_; }
void Line::setMarker(QChar m) {
  marker_ = m;
  sync(false);
}
double Line::markerSize() const { return props_.markerSize; }
void Line::setMarkerSize(double pt) {
  props_.markerSize = pt;
  sync(false);
}
QColor Line::markerFaceColor() const {
  if (props_.fillStyle == QLatin1String("none")) return Qt::transparent;
  return props_.markerFaceColor ? withAlpha(*props_.markerFaceColor, props_.alpha) : color_;
}
QColor Line::markerEdgeColor() const {
  return props_.markerEdgeColor ? withAlpha(*props_.markerEdgeColor, props_.alpha) : color_;
}
double Line::markerEdgeWidth() const { return props_.markerEdgeWidth; }
QString Line::fillStyle() const { return props_.fillStyle; }
QString Line::lineStyle() const { return lineStyle_; }
void Line::setLineStyle(const QString& ls) {
  lineStyle_ = ls;
  sync(false);
}
double Line::lineWidth() const { return props_.lineWidth; }
void Line::setLineWidth(double pt) {
  props_.lineWidth = pt;
  sync(false);
}
QString Line::label() const { return props_.label; }
void Line::setLabel(const QString& s) { props_.label = s; }
LineRole Line::role() const { return props_.role; }
bool Line::isVisible() const { return curveOf(this) && curveOf(this)->visible(); }
void Line::setVisible(bool v) {
  if (auto* c = curveOf(this)) c->setVisible(v);
}

void Line::sync(bool withData) {
  auto* c = curveOf(this);
  if (!c) return;
  Figure* fig = axes_->figure();
  if (withData) {
    extentValid_ = false;
    QVector<QCPCurveData> data;
    if (span_ == 1 && !x_.empty()) {
      const QCPRange r = c->valueAxis()->range();
      data.push_back(QCPCurveData(0, x_[0], r.lower - r.size()));
      data.push_back(QCPCurveData(1, x_[0], r.upper + r.size()));
    } else if (span_ == 2 && !y_.empty()) {
      const QCPRange r = c->keyAxis()->range();
      data.push_back(QCPCurveData(0, r.lower - r.size(), y_[0]));
      data.push_back(QCPCurveData(1, r.upper + r.size(), y_[0]));
    } else if (x_.size() < CurvePlottable::kOwnPoints) {
      data.reserve(qsizetype(x_.size()));
      for (size_t i = 0; i < x_.size(); ++i) data.push_back(QCPCurveData(double(i), x_[i], y_[i]));
    }
    const bool own = span_ == 0 && x_.size() >= CurvePlottable::kOwnPoints;
    c->xs = own ? &x_ : nullptr;
    c->ys = own ? &y_ : nullptr;
    c->data()->set(data, true);
  }
  QPen pen(color_, std::max(0.0, fig->px(props_.lineWidth)));
  pen.setJoinStyle(Qt::RoundJoin);
  if (lineStyle_.isEmpty()) {
    c->setLineStyle(QCPCurve::lsNone);
  } else {
    c->setLineStyle(QCPCurve::lsLine);
    if (lineStyle_ == QLatin1String("--")) pen.setDashPattern({3.7, 1.6});
    else if (lineStyle_ == QLatin1String(":")) pen.setDashPattern({1.0, 1.65});
    else if (lineStyle_ == QLatin1String("-.")) pen.setDashPattern({6.4, 1.6, 1.0, 1.6});
    pen.setCapStyle(lineStyle_ == QLatin1String("-") ? Qt::SquareCap : Qt::FlatCap);
  }
  c->setPen(pen);
  c->marker = marker_;
  c->markerPx = fig->px(props_.markerSize);
  c->edgePx = fig->px(props_.markerEdgeWidth);
  c->face = markerFaceColor();
  c->edge = markerEdgeColor();
  c->setScatterStyle(marker_.isNull() ? QCPScatterStyle(QCPScatterStyle::ssNone)
                                      : QCPScatterStyle(QCPScatterStyle::ssDisc, c->markerPx));
}

// ---------------------------------------------------------------- maps and colour bars

MapArtist::~MapArtist() { delete mapState(this); }
int MapArtist::renderCount() const { return mapState(this)->r.renderCount; }
QRectF MapArtist::extent() const { return mapState(this)->extent; }
QColor MapArtist::bandColor(int band) const {
  const auto& c = mapState(this)->r.bandColors;
  if (c.empty()) return cmap_.at(levels_ > 1 ? double(band) / (levels_ - 1) : 0);
  return QColor::fromRgb(c[size_t(std::clamp(band, 0, int(c.size()) - 1))]);
}

void ColorBar::setTicksVisible(bool on) {
  TickParams p;
  p.axis = AxisWhich::Y;
  p.left = on;
  p.labelLeft = on;
  p.right = false;
  p.labelRight = false;
  cax_->tickParams(p);
}
void ColorBar::setFrameOn(bool on) { cax_->setFrameOn(on); }
void ColorBar::setLabel(const QString& text) { cax_->setYLabel(text); }

// ---------------------------------------------------------------- texts and legends

Text::Text(Axes* axes, const QString& s, QPointF pos, TextProps props, std::optional<ArrowProps> arrow, QPointF target)
    : axes_(axes), text_(s), props_(std::move(props)), arrow_(std::move(arrow)) {
  auto* st = new TextState;
  st->pos = pos;
  st->target = target;
  item_ = st;
}
Text::~Text() { delete textState(this); }
void Text::setText(const QString& s) { text_ = s; }
QPointF Text::position() const { return textState(this)->pos; }
void Text::setPosition(QPointF p) { textState(this)->pos = p; }
void Text::setFontSize(double pt) { props_.fontSize = pt; }
void Text::setColor(const QColor& c) { props_.color = c; }
void Text::setFontFamily(const QString& family) { props_.fontFamily = family; }
void Text::setBold(bool bold) { props_.bold = bold; }
QPointF Text::arrowTarget() const { return textState(this)->target; }
QString Text::layoutError() const {
  if (!containsMath(text_)) return {};
  try {
    MathTextLayout::layout(text_, QFont());
  } catch (const MathTextError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}
QRectF Text::boundingRect() const { return textState(this)->bounds; }
bool Text::isVisible() const { return textState(this)->item->visible(); }
void Text::setVisible(bool v) { textState(this)->item->setVisible(v); }
void Text::sync() {}

Legend::Legend(Axes* axes, std::vector<std::pair<Line*, QString>> entries, LegendProps props)
    : axes_(axes), entries_(std::move(entries)), props_(std::move(props)) {
  item_ = new LegendState;
}
Legend::~Legend() { delete legendState(this); }
QStringList Legend::texts() const {
  QStringList out;
  for (const auto& e : entries_) out << e.second;
  return out;
}
std::vector<Line*> Legend::entryLines() const {
  std::vector<Line*> out;
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}
void Legend::setFontSize(double pt) { props_.fontSize = pt; }
void Legend::setFont(const QString& family, bool bold) {
  props_.fontFamily = family;
  props_.bold = bold;
}
QRectF Legend::boundingRect() const { return legendState(this)->bounds; }
QPointF Legend::anchor() const { return legendState(this)->anchor; }
void Legend::setAnchor(QPointF f) {
  legendState(this)->anchor = f;
  legendState(this)->fixed = true;
}

// ---------------------------------------------------------------- AxesPrivate

QColor AxesPrivate::fg() const { return fig->style().foreground; }

QFont AxesPrivate::tickFont(int which) const {
  const double pt = ax[which].labelSize > 0 ? ax[which].labelSize : fig->defaultFontSize();
  return fig->d->font(pt, ax[which].labelBold);
}

double AxesPrivate::tickOutPx(int which) const {
  const AxisState& s = ax[which];
  if (s.direction == QLatin1String("in")) return 0;
  if (s.direction == QLatin1String("inout")) return fig->px(s.length) / 2;
  return fig->px(s.length);
}

QColor AxesPrivate::nextCycleColor() {
  const auto& cyc = fig->style().cycle;
  return cyc[size_t(cycleIndex++) % cyc.size()];
}

void AxesPrivate::applyAxisLook() {
  const QColor frame = frameColor.isValid() ? frameColor : fg();
  QPen base(frame, fig->px(frameWidth));
  base.setCapStyle(Qt::SquareCap);
  rect->setBackground(face.isValid() ? QBrush(face) : QBrush(fig->style().axesFace));
  if (!axisOn) rect->setBackground(Qt::NoBrush);
  struct Side {
    QCPAxis* a;
    int which;
    SideState s;
  };
  const Side sides[4] = {{xb(), 0, bottom}, {xt(), 0, top}, {yl(), 1, left}, {yr(), 1, right}};
  for (const Side& sd : sides) {
    const AxisState& st = ax[sd.which];
    QCPAxis* a = sd.a;
    a->setVisible(axisOn);
    a->setLabel(QString());
    a->setBasePen(frameOn ? base : QPen(Qt::NoPen));
    a->setTicker(st.ticker);
    a->setTicks(sd.s.ticks || sd.s.labels);
    a->setTickLabels(sd.s.labels);
    const double len = sd.s.ticks ? fig->px(st.length) : 0;
    const double mlen = sd.s.ticks && minorOn ? fig->px(st.minorLength) : 0;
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
    a->grid()->setVisible(grid && (a == xb() || a == yl()));
    a->grid()->setPen(QPen(fig->style().grid, fig->px(0.8)));
    a->grid()->setSubGridVisible(false);
    a->grid()->setZeroLinePen(Qt::NoPen);
  }
}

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
    if (!std::isnan(e[size_t(which) * 2])) {
      lo = std::min(lo, e[size_t(which) * 2]);
      hi = std::max(hi, e[size_t(which) * 2 + 1]);
    }
  }
  double a, b;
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
  const auto ns = nonsingular(a, b);
  QCPAxis* axis = which == 0 ? xb() : yl();
  internalRange = true;
  axis->setRange(ns.first, ns.second);
  internalRange = false;
}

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
  for (int w = 0; w < 2; ++w) {
    const double fontPt = ax[w].labelSize > 0 ? ax[w].labelSize : fig->defaultFontSize();
    const double lenPt = (w == 0 ? wPx : hPx) * ptPerPx;
    ax[w].ticker->maxIntervals = std::clamp(int(std::floor(lenPt / (fontPt * (w == 0 ? 3 : 2)))), 1, 9);
    QVector<double> ticks;
    QVector<QString> labels;
    QCPAxis* a = w == 0 ? xb() : yl();
    ax[w].ticker->generate(a->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
  }
  keepInsideLabelsApart();
  for (const auto& l : lines) {
    if (l->span_) l->sync();
  }
  for (int w = 0; w < 2; ++w) {
    Text* off = ax[w].offset.get();
    const int e = ax[w].ticker->exponent;
    const bool labelsShown = w == 0 ? (bottom.labels || top.labels) : (left.labels || right.labels);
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

QPointF AxesPrivate::pixelToCoords(Coords c, QPointF px) const {
  if (c == Coords::Data) return {xb()->pixelToCoord(px.x()), yl()->pixelToCoord(px.y())};
  if (c == Coords::Axes) {
    const QRect r = rect->rect();
    return {(px.x() - r.left()) / std::max(1, r.width()), (r.bottom() + 1 - px.y()) / std::max(1, r.height())};
  }
  const QRect vp = fig->d->plot->viewport();
  return {px.x() / std::max(1, vp.width()), 1.0 - px.y() / std::max(1, vp.height())};
}

QPointF AxesPrivate::textAnchorPixel(const Text* t) const {
  const QPointF p = textState(t)->pos;
  if (t->coords() == Coords::Data) return {xb()->coordToPixel(p.x()), yl()->coordToPixel(p.y())};
  if (t->coords() == Coords::Axes) {
    const QRect r = rect->rect();
    return {r.left() + p.x() * r.width(), r.bottom() + 1 - p.y() * r.height()};
  }
  const QRect vp = fig->d->plot->viewport();
  return {p.x() * vp.width(), (1 - p.y()) * vp.height()};
}

void AxesPrivate::drawText(QCPPainter* p, Text* t) {
  TextState* st = textState(t);
  if (t->text().isEmpty()) {
    st->bounds = QRectF();
    return;
  }
  const TextProps& pr = t->props();
  const double pt = pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize();
  const QFont font = fig->d->font(pt, pr.bold, pr.fontFamily);
  MathTextLayout lay;
  st->error.clear();
  try {
    lay = MathTextLayout::layout(t->text(), font);
  } catch (const MathTextError& e) {
    st->error = QString::fromUtf8(e.what());
    fig->d->layoutErrors << st->error;
    QString plain = t->text();
    plain.replace(QLatin1String("$"), QLatin1String("\\$"));
    lay = MathTextLayout::layout(plain, font);
  }
  const QPointF anchor = st->anchorFn ? st->anchorFn() : textAnchorPixel(t);
  const QRectF block = alignedBlock(pr, lay);
  const double padPx = pr.box ? pr.boxPad * fig->px(pt) : 0;
  const QRectF boxRect = block.adjusted(-padPx, -padPx, padPx, padPx);
  QTransform tr;
  tr.translate(anchor.x(), anchor.y());
  tr.rotate(-pr.rotation);
  st->bounds = tr.mapRect(boxRect);
  const QColor color = pr.color ? *pr.color : fg();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (t->hasArrow()) {
    const ArrowProps& ar = *t->arrow_;
    const QPointF tgt(xb()->coordToPixel(st->target.x()), yl()->coordToPixel(st->target.y()));
    QPointF start = st->bounds.center();
    QVector<QPointF> path{start};
    if (ar.connection.startsWith(QLatin1String("angle"))) {
      double angleA = 0, angleB = 60;
      for (const QString& part : ar.connection.split(QLatin1Char(','))) {
        const auto kv = part.split(QLatin1Char('='));
        if (kv.size() != 2) continue;
        const auto v = pyFloat(kv[1].trimmed().toStdString());
        if (!v) continue;
        if (kv[0].trimmed() == QLatin1String("angleA")) angleA = *v;
        if (kv[0].trimmed() == QLatin1String("angleB")) angleB = *v;
      }
      // Corner where the line leaving the text at angleA meets the one reaching the point at angleB (y up).
      const double ca = std::cos(qDegreesToRadians(angleA)), sa = -std::sin(qDegreesToRadians(angleA));
      const double cb = std::cos(qDegreesToRadians(angleB)), sb = -std::sin(qDegreesToRadians(angleB));
      const double det = ca * sb - sa * cb;
      if (std::abs(det) > 1e-12) {
        const double dx = tgt.x() - start.x(), dy = tgt.y() - start.y();
        const double s = (dx * sb - dy * cb) / det;
        path.push_back(QPointF(start.x() + s * ca, start.y() + s * sa));
      }
    }
    path.push_back(tgt);
    // Start at the edge of the text's box, not at its centre.
    const QPointF next = path[1];
    if (st->bounds.contains(next)) {
      path.removeFirst();
    } else {
      double lo = 0, hi = 1;
      for (int k = 0; k < 30; ++k) {
        const double mid = (lo + hi) / 2;
        const QPointF q = start + (next - start) * mid;
        if (st->bounds.contains(q)) lo = mid;
        else hi = mid;
      }
      path[0] = start + (next - start) * hi;
    }
    if (path.size() >= 2) {
      QPen pen(ar.color, fig->px(ar.lineWidth));
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      p->setPen(pen);
      p->setBrush(Qt::NoBrush);
      // Leave two points free at the target.
      QPointF end = path.back();
      const QPointF prev = path[path.size() - 2];
      const QPointF dir = end - prev;
      const double len = std::hypot(dir.x(), dir.y());
      if (len > 0) {
        const QPointF u = dir / len;
        end -= u * fig->px(2);
        path.back() = end;
        p->drawPolyline(path.data(), int(path.size()));
        if (ar.style.contains(QLatin1Char('>'))) {
          const double hl = 0.4 * fig->px(pt), hw = 0.2 * fig->px(pt);
          const QPointF nrm(-u.y(), u.x());
          const QPointF head[3] = {end - u * hl + nrm * hw, end, end - u * hl - nrm * hw};
          p->drawPolyline(head, 3);
        }
      }
    }
  }
  p->setTransform(tr, true);
  if (pr.box) {
    QPen pen(pr.boxEdge, fig->px(pr.boxEdgeWidth));
    p->setPen(pr.boxEdgeWidth > 0 ? pen : QPen(Qt::NoPen));
    p->setBrush(pr.boxFace);
    p->drawRect(boxRect);
  }
  lay.draw(*p, block.topLeft(), color, pr.hAlign & (Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight));
  p->restore();
}

void AxesPrivate::drawLegend(QCPPainter* p) {
  Legend* lg = legend.get();
  LegendState* st = legendState(lg);
  const LegendProps& pr = lg->props();
  const double pt = pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize();
  const QFont font = fig->d->font(pt, pr.bold, pr.fontFamily);
  const double fs = fig->px(pt);
  struct Entry {
    Line* line;
    MathTextLayout lay;
  };
  std::vector<Entry> entries;
  for (const auto& [line, text] : lg->entries_) {
    MathTextLayout lay;
    try {
      lay = MathTextLayout::layout(text, font);
    } catch (const MathTextError& e) {
      fig->d->layoutErrors << QString::fromUtf8(e.what());
      QString plain = text;
      plain.replace(QLatin1String("$"), QLatin1String("\\$"));
      lay = MathTextLayout::layout(plain, font);
    }
    entries.push_back({line, lay});
  }
  if (entries.empty()) {
    st->bounds = QRectF();
    return;
  }
  const int ncol = std::max(1, pr.columns);
  const int n = int(entries.size());
  const int rows = (n + ncol - 1) / ncol;
  const double handleLen = 2.0 * fs, handleText = 0.8 * fs, labelSpacing = 0.5 * fs, borderPad = 0.4 * fs,
               colSpacing = 2.0 * fs, axesPad = 0.5 * fs;
  // A legend wider than its axes would run over the tick labels or off the canvas: plain entries
  // too long for their column are shortened at the end ("…"), keeping the start that names them.
  {
    const double room = (rect->rect().width() - 2 * axesPad - 2 * borderPad - (ncol - 1) * colSpacing) / ncol -
                        handleLen - handleText;
    const QFontMetricsF fm(font);
    for (size_t k = 0; k < entries.size(); ++k) {
      const QString& text = lg->entries_[k].second;
      if (room <= 0 || entries[k].lay.width() <= room || containsMath(text)) continue;
      const QString cut = fm.elidedText(text, Qt::ElideRight, room);
      try {
        entries[k].lay = MathTextLayout::layout(cut, font);
      } catch (const MathTextError&) {
      }
    }
  }
  std::vector<double> colWidth(size_t(ncol), 0.0);
  std::vector<double> rowHeight(size_t(rows), 0.0);
  for (int k = 0; k < n; ++k) {
    const int c = k / rows, r = k % rows;
    colWidth[size_t(c)] = std::max(colWidth[size_t(c)], handleLen + handleText + entries[size_t(k)].lay.width());
    rowHeight[size_t(r)] = std::max({rowHeight[size_t(r)], entries[size_t(k)].lay.height(), 0.7 * fs});
  }
  double w = 2 * borderPad, h = 2 * borderPad;
  for (double cw : colWidth) w += cw;
  w += (ncol - 1) * colSpacing;
  for (double rh : rowHeight) h += rh;
  h += (rows - 1) * labelSpacing;
  const QRectF box = QRectF(rect->rect()).adjusted(axesPad, axesPad, -axesPad, -axesPad);
  auto placeAt = [&](const QString& loc) {
    double x = box.right() - w, y = box.top();
    const bool left = loc.contains(QLatin1String("left")), right = loc.contains(QLatin1String("right"));
    const bool upper = loc.contains(QLatin1String("upper")), lower = loc.contains(QLatin1String("lower"));
    if (left) x = box.left();
    else if (right) x = box.right() - w;
    else x = box.center().x() - w / 2;
    if (upper) y = box.top();
    else if (lower) y = box.bottom() - h;
    else y = box.center().y() - h / 2;
    if (loc == QLatin1String("right")) x = box.right() - w;
    return QRectF(x, y, w, h);
  };
  QRectF where;
  if (st->fixed && st->anchor.x() >= -1e9) {
    const QRect r = rect->rect();
    where = QRectF(r.left() + st->anchor.x() * r.width(), r.bottom() + 1 - st->anchor.y() * r.height() - h, w, h);
  } else if (pr.loc == QLatin1String("best") || pr.loc.isEmpty()) {
    static const char* order[] = {"upper right", "upper left",   "lower left",   "lower right", "right",
                                  "center left", "center right", "lower center", "upper center", "center"};
    std::vector<QRectF> cands;
    for (const char* loc : order) cands.push_back(placeAt(QString::fromLatin1(loc)));
    const std::vector<long long> bad = crowding(cands);
    long long best = -1;
    for (size_t k = 0; k < cands.size(); ++k) {
      if (best < 0 || bad[k] < best) {
        best = bad[k];
        where = cands[k];
      }
      if (bad[k] == 0) break;
    }
  } else {
    where = placeAt(pr.loc);
  }
  st->bounds = where;
  {
    const QRect r = rect->rect();
    st->anchor = QPointF((where.left() - r.left()) / std::max(1, r.width()),
                         (r.bottom() + 1 - where.bottom()) / std::max(1, r.height()));
  }
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (pr.frameOn) {
    QColor faceC = face.isValid() ? face : fig->style().axesFace;
    faceC.setAlphaF(float(pr.frameAlpha));
    QColor edgeC(0xcc, 0xcc, 0xcc);
    edgeC.setAlphaF(float(pr.frameAlpha));
    p->setPen(QPen(edgeC, fig->px(1.0)));
    p->setBrush(faceC);
    p->drawRoundedRect(where, 0.2 * fs, 0.2 * fs);
  }
  double x = where.left() + borderPad;
  for (int c = 0; c < ncol; ++c) {
    double y = where.top() + borderPad;
    for (int r = 0; r < rows; ++r) {
      const int k = c * rows + r;
      if (k >= n) break;
      const Entry& e = entries[size_t(k)];
      const double midY = y + rowHeight[size_t(r)] / 2;
      Line* l = e.line;
      if (auto* curve = curveOf(l)) {
        if (!l->lineStyle().isEmpty()) {
          p->setPen(curve->pen());
          p->drawLine(QPointF(x, midY), QPointF(x + handleLen, midY));
        }
        if (!l->marker().isNull()) {
          const bool lineMarker = QStringLiteral("+x|").contains(l->marker());
          QPen pen(curve->edge, curve->edgePx);
          if (curve->edge.alpha() == 0 || curve->edgePx <= 0) pen = Qt::NoPen;
          CurvePlottable::drawMarker(p, l->marker(), QPointF(x + handleLen / 2, midY), curve->markerPx, pen,
                                     lineMarker ? QBrush(Qt::NoBrush) : QBrush(curve->face));
        }
      }
      e.lay.draw(*p, QPointF(x + handleLen + handleText, midY - e.lay.height() / 2), fg());
      y += rowHeight[size_t(r)] + labelSpacing;
    }
    x += colWidth[size_t(c)] + colSpacing;
  }
  p->restore();
}

CurvePlottable* AxesPrivate::makeCurve(LineRole role) {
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
  if (!c) return;
  if (isCursorRole(line->role())) {
    // Keep the plottable: taking it off its layer would invalidate the layer's buffer.
    c->setVisible(false);
    cursorPool.push_back(c);
  } else {
    fig->d->plot->removePlottable(c);
  }
  line->curve_ = nullptr;
}

// ---------------------------------------------------------------- Axes

Axes::Axes(Figure* fig, const QRectF& position) : figure_(fig), d(std::make_unique<AxesPrivate>()) {
  d->q = this;
  d->fig = fig;
  d->frac = position;
  d->asked = position;
  QCustomPlot* plot = fig->d->plot;
  d->rect = new QCPAxisRect(plot, true);
  d->rect->setLayer(QStringLiteral("background"));
  d->rect->setAutoMargins(QCP::msNone);
  d->rect->setMargins(QMargins());
  d->rect->setMinimumSize(1, 1);
  d->rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  d->rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  fig->d->layout->add(d->rect, position);
  for (int w = 0; w < 2; ++w) d->ax[w].ticker = QSharedPointer<ScalarTicker>::create();
  auto makeInternal = [&](Qt::Alignment h, Qt::Alignment v, double rot) {
    TextProps p;
    p.hAlign = h;
    p.vAlign = v;
    p.rotation = rot;
    auto t = std::unique_ptr<Text>(new Text(this, QString(), {}, p, std::nullopt, {}));
    auto* st = textState(t.get());
    st->item = std::make_unique<LayerItem>(plot, QString::fromLatin1(kTextLayer));
    Text* raw = t.get();
    st->item->drawFn = [this, raw](QCPPainter* p) { d->drawText(p, raw); };
    return t;
  };
  d->title = makeInternal(Qt::AlignHCenter, Qt::AlignBottom, 0);
  d->ax[0].label = makeInternal(Qt::AlignHCenter, Qt::AlignTop, 0);
  d->ax[1].label = makeInternal(Qt::AlignHCenter, Qt::AlignBottom, 90);
  d->ax[0].offset = makeInternal(Qt::AlignRight, Qt::AlignTop, 0);
  d->ax[1].offset = makeInternal(Qt::AlignLeft, Qt::AlignBottom, 0);
  AxesPrivate* dp = d.get();
  textState(d->title.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    const double up = dp->xTop ? dp->tickExtents().top() : 0;
    return QPointF(r.center().x() + 0.5, r.top() - up - dp->fig->px(6));
  };
  textState(d->ax[0].label.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    const AxisState& s = dp->ax[0];
    if (s.labelAtCoords) {
      const QPointF at(r.left() + s.labelCoords.x() * r.width(), r.bottom() + 1 - s.labelCoords.y() * r.height());
      return dp->clearOfTickLabels(0, at);
    }
    const QMarginsF e = dp->tickExtents();
    if (dp->xTop) return QPointF(r.center().x() + 0.5, r.top() - e.top() - dp->fig->px(4));
    return QPointF(r.center().x() + 0.5, r.bottom() + 1 + e.bottom() + dp->fig->px(4));
  };
  textState(d->ax[1].label.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    const AxisState& s = dp->ax[1];
    if (s.labelAtCoords) {
      const QPointF at(r.left() + s.labelCoords.x() * r.width(), r.bottom() + 1 - s.labelCoords.y() * r.height());
      return dp->clearOfTickLabels(1, at);
    }
    const QMarginsF e = dp->tickExtents();
    if (dp->yRight) return QPointF(r.right() + 1 + e.right() + dp->fig->px(4), r.center().y() + 0.5);
    return QPointF(r.left() - e.left() - dp->fig->px(4), r.center().y() + 0.5);
  };
  textState(d->ax[0].offset.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    const QMarginsF e = dp->tickExtents();
    const QPointF at(r.right() + 1, r.bottom() + 1 + e.bottom() + dp->fig->px(1));
    return dp->insideCanvas(dp->ax[0].offset.get(), at);
  };
  textState(d->ax[1].offset.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    if (dp->yRight) return dp->insideCanvas(dp->ax[1].offset.get(), QPointF(r.right() + 1, r.top() - dp->fig->px(2)));
    return dp->insideCanvas(dp->ax[1].offset.get(), QPointF(r.left(), r.top() - dp->fig->px(2)));
  };
  QObject::connect(d->xb(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), d->rect, [dp](const QCPRange&) {
    if (!dp->internalRange) dp->ax[0].autoscale = false;
  });
  QObject::connect(d->yl(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), d->rect, [dp](const QCPRange&) {
    if (!dp->internalRange) dp->ax[1].autoscale = false;
  });
  d->coordFormatter = [](double x, double y) {
    return QStringLiteral("x=%1 y=%2").arg(QString::fromStdString(pyFormat("%.4g", x)),
                                          QString::fromStdString(pyFormat("%.4g", y)));
  };
  d->applyAxisLook();
  d->internalRange = true;
  d->xb()->setRange(0, 1);
  d->yl()->setRange(0, 1);
  d->internalRange = false;
}

Axes::~Axes() {
  QCustomPlot* plot = figure_->d->plot;
  for (auto& l : d->lines) {
    if (auto* c = curveOf(l.get())) plot->removePlottable(c);
    l->curve_ = nullptr;
  }
  for (auto* c : d->cursorPool) plot->removePlottable(c);
}

Line* Axes::plot(std::span<const double> x, std::span<const double> y, const LineProps& props) {
  if (x.size() != y.size()) {
    throw Error(QStringLiteral("x and y must have the same length (%1 and %2)").arg(x.size()).arg(y.size()));
  }
  auto line = std::unique_ptr<Line>(new Line(this, props));
  if (!line->color_.isValid()) line->color_ = withAlpha(d->nextCycleColor(), props.alpha);
  line->curve_ = d->makeCurve(props.role);
  line->x_.assign(x.begin(), x.end());
  line->y_.assign(y.begin(), y.end());
  line->sync();
  d->lines.push_back(std::move(line));
  return d->lines.back().get();
}

Line* AxesPrivate::addSpanLine(int span, std::vector<double> x, std::vector<double> y, const LineProps& propsIn) {
  LineProps props = propsIn;
  if (props.role == LineRole::Data) props.role = LineRole::Other;
  auto line = std::unique_ptr<Line>(new Line(q, props));
  if (!line->color_.isValid()) {
    line->color_ = withAlpha(fig->style().name == QLatin1String("dark_background") ? QColor(Qt::white)
                                                                                 : fig->style().cycle[0],
                             props.alpha);
  }
  line->span_ = span;
  line->curve_ = makeCurve(props.role);
  line->x_ = std::move(x);
  line->y_ = std::move(y);
  line->sync();
  lines.push_back(std::move(line));
  return lines.back().get();
}

Line* Axes::axvline(double x, const LineProps& props) { return d->addSpanLine(1, {x, x}, {0, 1}, props); }

Line* Axes::axhline(double y, const LineProps& props) { return d->addSpanLine(2, {0, 1}, {y, y}, props); }

std::vector<Line*> Axes::lines() const {
  std::vector<Line*> out;
  for (const auto& l : d->lines) out.push_back(l.get());
  return out;
}

void Axes::moveToEnd(Line* line) {
  auto it = std::find_if(d->lines.begin(), d->lines.end(), [&](const auto& p) { return p.get() == line; });
  if (it == d->lines.end()) return;
  auto keep = std::move(*it);
  d->lines.erase(it);
  d->lines.push_back(std::move(keep));
  if (auto* c = curveOf(line); c && !isCursorRole(line->role())) {
    QCPLayer* layer = c->layer();
    c->setLayer(figure_->d->plot->layer(QStringLiteral("overlay")));
    c->setLayer(layer);
  }
}

void Axes::removeLine(Line* line) {
  auto it = std::find_if(d->lines.begin(), d->lines.end(), [&](const auto& p) { return p.get() == line; });
  if (it == d->lines.end()) return;
  if (d->legend) {
    auto& en = d->legend->entries_;
    en.erase(std::remove_if(en.begin(), en.end(), [&](const auto& e) { return e.first == line; }), en.end());
  }
  d->releaseCurve(line);
  d->lines.erase(it);
}

namespace {

// Ascending copy of an axis; reports whether it was reversed. Throws when not monotonic.
std::vector<double> ascendingAxis(std::span<const double> v, bool& reversed, const char* name) {
  for (double a : v) {
    if (!std::isfinite(a)) throw Error(QStringLiteral("the %1 grid holds a value that is not finite").arg(QLatin1String(name)));
  }
  reversed = v.size() > 1 && v.front() > v.back();
  std::vector<double> out(v.begin(), v.end());
  if (reversed) std::reverse(out.begin(), out.end());
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] < out[i - 1]) throw Error(QStringLiteral("the %1 grid is not monotonic").arg(QLatin1String(name)));
  }
  return out;
}

}  // namespace

MapArtist* Axes::contourf(std::span<const double> x, std::span<const double> y, std::span<const double> z, int levels,
                          const QString& cmap) {
  if (x.size() < 2 || y.size() < 2) throw Error(QStringLiteral("a filled contour needs at least a 2 x 2 grid"));
  if (z.size() != x.size() * y.size()) {
    throw Error(QStringLiteral("z has %1 values, the grid %2 x %3").arg(z.size()).arg(y.size()).arg(x.size()));
  }
  const size_t n = x.size();
  return contourf(x, y, [z, n](size_t row, double* out) { std::copy_n(z.data() + row * n, n, out); }, levels, cmap);
}

MapArtist* Axes::contourf(std::span<const double> x, std::span<const double> y, const MapRows& rows, int levels,
                          const QString& cmap) {
  if (x.size() < 2 || y.size() < 2) throw Error(QStringLiteral("a filled contour needs at least a 2 x 2 grid"));
  if (levels < 1) throw Error(QStringLiteral("a filled contour needs at least one band"));
  auto art = std::unique_ptr<MapArtist>(new MapArtist(this, cmap));
  auto* st = new MapState;
  art->plottable_ = st;
  bool rx = false, ry = false;
  st->r.x = ascendingAxis(x, rx, "x");
  st->r.y = ascendingAxis(y, ry, "y");
  const size_t n = x.size(), m = y.size();
  st->r.nx = int(n);
  st->r.ny = int(m);
  st->r.values = d->valuesFor(n * m);
  st->r.cache = std::move(d->spareImage);
  MapValues& v = *st->r.values;
  v.nx_ = n;
  v.ny_ = m;
  v.rx_ = rx;
  v.ry_ = ry;
  // Rows are written straight into the map's own buffer in ascending order; the range is taken
  // from each row while it is still in the cache.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t j = 0; j < m; ++j) {
    double* dst = v.z_.data() + (ry ? m - 1 - j : j) * n;
    rows(j, dst);
    if (rx) std::reverse(dst, dst + n);
    widenRange(dst, n, 0.0, lo, hi);
  }
  if (!(lo <= hi)) throw Error(QStringLiteral("the map holds no finite value"));
  art->zmin_ = lo;
  art->zmax_ = hi;
  art->levels_ = levels;
  st->r.zmin = lo;
  st->r.zmax = hi;
  st->r.levels = levels;
  st->r.cmap = &art->cmap_;
  st->r.bandColors.resize(size_t(levels));
  for (int b = 0; b < levels; ++b) st->r.bandColors[size_t(b)] = art->cmap_.rgbAt(levels > 1 ? double(b) / (levels - 1) : 0);
  st->extent = QRectF(QPointF(st->r.x.front(), st->r.y.front()), QPointF(st->r.x.back(), st->r.y.back()));
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kMapsLayer));
  AxesPrivate* dp = d.get();
  MapState* sp = st;
  st->item->drawFn = [dp, sp](QCPPainter* p) { sp->r.draw(p, dp->xb(), dp->yl(), dp->rect->rect()); };
  st->item->clipFn = [dp] { return dp->rect->rect(); };
  d->maps.push_back(std::move(art));
  return d->maps.back().get();
}

MapArtist* Axes::imshow(std::span<const double> z, int rows, int cols, const QString& cmap, std::optional<QRectF> extent,
                        std::optional<double> vmin, std::optional<double> vmax) {
  if (rows < 1 || cols < 1 || z.size() != size_t(rows) * size_t(cols)) {
    throw Error(QStringLiteral("an image of %1 x %2 needs %3 values, got %4").arg(rows).arg(cols).arg(rows * cols).arg(z.size()));
  }
  auto art = std::unique_ptr<MapArtist>(new MapArtist(this, cmap));
  auto* st = new MapState;
  art->plottable_ = st;
  art->isImage_ = true;
  // extent as left, right, bottom, top (QRectF x = left, width = right - left, y = bottom, height = top - bottom).
  double l = -0.5, r = cols - 0.5, b = rows - 0.5, t = -0.5;
  if (extent) {
    l = extent->left();
    r = extent->left() + extent->width();
    b = extent->top();
    t = extent->top() + extent->height();
  }
  const bool flipX = l > r, flipY = b > t;  // row 0 is drawn at the top end t
  const double xl = std::min(l, r), xr = std::max(l, r), yb = std::min(b, t), yt = std::max(b, t);
  st->r.image = true;
  st->r.nx = cols;
  st->r.ny = rows;
  st->r.x.resize(size_t(cols) + 1);
  st->r.y.resize(size_t(rows) + 1);
  for (int i = 0; i <= cols; ++i) st->r.x[size_t(i)] = xl + (xr - xl) * i / cols;
  for (int j = 0; j <= rows; ++j) st->r.y[size_t(j)] = yb + (yt - yb) * j / rows;
  st->r.values = d->valuesFor(z.size());
  st->r.values->nx_ = size_t(cols);
  st->r.values->ny_ = size_t(rows);
  st->r.values->ry_ = !flipY;
  st->r.values->rx_ = flipX;
  std::vector<double>& iz = st->r.values->z_;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int j = 0; j < rows; ++j) {
    // Ascending-y row j holds image row rows-1-j unless the extent runs downwards.
    const int src = flipY ? j : rows - 1 - j;
    for (int i = 0; i < cols; ++i) {
      const double v = z[size_t(src) * size_t(cols) + size_t(flipX ? cols - 1 - i : i)];
      iz[size_t(j) * size_t(cols) + size_t(i)] = v;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (!(lo <= hi)) lo = 0, hi = 1;
  art->zmin_ = vmin.value_or(lo);
  art->zmax_ = vmax.value_or(hi);
  art->levels_ = 0;
  st->r.zmin = art->zmin_;
  st->r.zmax = art->zmax_;
  st->r.cmap = &art->cmap_;
  st->extent = QRectF(QPointF(xl, yb), QPointF(xr, yt));
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kMapsLayer));
  AxesPrivate* dp = d.get();
  MapState* sp = st;
  st->item->drawFn = [dp, sp](QCPPainter* p) { sp->r.draw(p, dp->xb(), dp->yl(), dp->rect->rect()); };
  st->item->clipFn = [dp] { return dp->rect->rect(); };
  d->maps.push_back(std::move(art));
  // Images show row 0 at the top by default, as image viewers do.
  if (!extent && d->ax[1].autoscale) {
    d->internalRange = true;
    d->yl()->setRangeReversed(true);
    d->internalRange = false;
  }
  return d->maps.back().get();
}

std::shared_ptr<const MapValues> MapArtist::values() const { return mapState(this)->r.values; }

void AxesPrivate::dropMaps() {
  for (const auto& m : maps) {
    MapRenderer& r = mapState(m.get())->r;
    // The largest is the one worth keeping; it is written again only once nobody else reads it.
    if (r.values && (!spareValues || r.values->z_.capacity() >= spareValues->z_.capacity()))
      spareValues = std::move(r.values);
    if (!r.cache.isNull() && r.cache.sizeInBytes() >= spareImage.sizeInBytes()) spareImage = std::move(r.cache);
  }
  maps.clear();
}

std::shared_ptr<MapValues> AxesPrivate::valuesFor(size_t count) {
  std::shared_ptr<MapValues> v = std::move(spareValues);
  // Pages written before cost far less than fresh ones; a much larger buffer is given back instead.
  if (!v || v.use_count() != 1 || v->z_.capacity() < count || v->z_.capacity() > 2 * count + 4096)
    v = std::make_shared<MapValues>();
  v->z_.resize(count);
  return v;
}

std::vector<MapArtist*> Axes::maps() const {
  std::vector<MapArtist*> out;
  for (const auto& m : d->maps) out.push_back(m.get());
  return out;
}

ColorBar* Axes::colorbar(MapArtist* map, const ColorBarProps& props) {
  if (!map) throw Error(QStringLiteral("a colour bar needs a map"));
  // The bar is a map of its own over the same value range with the same bands. Everything is read
  // from the map first: it may be one of the maps these axes are about to drop.
  const double lo = map->zmin(), hi = map->zmax() > map->zmin() ? map->zmax() : map->zmin() + 1;
  const double zmin = map->zmin(), zmax = map->zmax();
  const bool isImage = map->isImage();
  const int levels = std::max(1, map->levels());
  const QString cmapName = map->colorMapName();
  d->dropMaps();
  const std::vector<double> gx{0, 1}, gy{lo, hi};
  MapArtist* bar;
  if (props.vertical) {
    const std::vector<double> gz{lo, lo, hi, hi};
    bar = isImage ? nullptr : contourf(gx, gy, gz, levels, cmapName);
    if (!bar) {
      std::vector<double> img(256);
      for (int k = 0; k < 256; ++k) img[size_t(k)] = hi - (hi - lo) * k / 255.0;
      bar = imshow(img, 256, 1, cmapName, QRectF(0, lo, 1, hi - lo), lo, hi);
    }
  } else {
    const std::vector<double> gz{lo, hi, lo, hi};
    bar = isImage ? nullptr : contourf(gy, gx, gz, levels, cmapName);
    if (!bar) {
      std::vector<double> img(256);
      for (int k = 0; k < 256; ++k) img[size_t(k)] = lo + (hi - lo) * k / 255.0;
      bar = imshow(img, 1, 256, cmapName, QRectF(lo, 0, hi - lo, 1), lo, hi);
    }
  }
  // Exact range ends, so that the bar's bands match the map's.
  if (!isImage) {
    auto* st = mapState(bar);
    st->r.zmin = zmin;
    st->r.zmax = zmax;
    bar->zmin_ = zmin;
    bar->zmax_ = zmax;
  }
  const int along = props.vertical ? 1 : 0, across = props.vertical ? 0 : 1;
  d->setLim(across, 0, 1, true);
  d->setLim(along, lo, hi, true);
  d->ax[along].ticker->fixed = !props.ticks.empty();
  d->ax[along].ticker->fixedTicks = props.ticks;
  // Ticks given one by one (the ends of the range) read in full: a shared factor over a thin bar
  // has no room beside its label and its top value.
  d->ax[along].ticker->sciOn = props.ticks.empty();
  TickParams tp;
  tp.axis = AxisWhich::Both;
  tp.bottom = tp.top = tp.left = tp.right = false;
  tp.labelBottom = tp.labelTop = tp.labelLeft = tp.labelRight = false;
  tickParams(tp);
  TickParams on;
  on.axis = props.vertical ? AxisWhich::Y : AxisWhich::X;
  if (props.vertical) {
    const bool right = props.side == QLatin1String("right");
    on.left = !right;
    on.labelLeft = !right;
    on.right = right;
    on.labelRight = right;
    d->yRight = right;
  } else {
    const bool top = props.side == QLatin1String("top");
    on.bottom = !top;
    on.labelBottom = !top;
    on.top = top;
    on.labelTop = top;
    d->xTop = top;
  }
  on.color = props.tickColor;
  on.labelColor = props.tickColor;
  tickParams(on);
  setFrameOn(props.frameOn);
  if (props.vertical) {
    setYLabel(props.label);
    setLabelRotation(AxisWhich::Y, props.labelRotation);
    if (props.labelPosition.x() >= 0) setYLabelCoords(props.labelPosition.x(), props.labelPosition.y());
  } else {
    setXLabel(props.label);
    if (props.labelPosition.x() >= 0) setXLabelCoords(props.labelPosition.x(), props.labelPosition.y());
  }
  d->colorBar = std::make_unique<ColorBar>();
  d->colorBar->mappable_ = map;
  d->colorBar->bar_ = bar;
  d->colorBar->cax_ = this;
  return d->colorBar.get();
}

ColorBar* Axes::colorBar() const { return d->colorBar.get(); }

Text* Axes::text(double x, double y, const QString& s, const TextProps& props) {
  auto t = std::unique_ptr<Text>(new Text(this, s, QPointF(x, y), props, std::nullopt, {}));
  auto* st = textState(t.get());
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kTextLayer));
  Text* raw = t.get();
  AxesPrivate* dp = d.get();
  st->item->drawFn = [dp, raw](QCPPainter* p) { dp->drawText(p, raw); };
  if (props.clipOn) st->item->clipFn = [dp] { return dp->rect->rect(); };
  d->texts.push_back(std::move(t));
  return raw;
}

Text* Axes::annotate(const QString& s, QPointF xy, QPointF xytext, const TextProps& textProps, const ArrowProps& arrow) {
  auto t = std::unique_ptr<Text>(new Text(this, s, xytext, textProps, arrow, xy));
  auto* st = textState(t.get());
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kTextLayer));
  Text* raw = t.get();
  AxesPrivate* dp = d.get();
  st->item->drawFn = [dp, raw](QCPPainter* p) { dp->drawText(p, raw); };
  d->texts.push_back(std::move(t));
  return raw;
}

std::vector<Text*> Axes::texts() const {
  std::vector<Text*> out;
  for (const auto& t : d->texts) out.push_back(t.get());
  return out;
}

void Axes::removeText(Text* t) {
  auto& v = d->texts;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == t; }), v.end());
}

Legend* Axes::legend(const QStringList& texts, const LegendProps& props) {
  std::vector<std::pair<Line*, QString>> entries;
  for (qsizetype i = 0; i < texts.size() && size_t(i) < d->lines.size(); ++i) {
    const QString& s = texts[i];
    if (s.isEmpty() || s.startsWith(QLatin1Char('_'))) continue;
    entries.emplace_back(d->lines[size_t(i)].get(), s);
  }
  d->legend.reset(new Legend(this, std::move(entries), props));
  auto* st = legendState(d->legend.get());
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kTextLayer));
  AxesPrivate* dp = d.get();
  st->item->drawFn = [dp](QCPPainter* p) { dp->drawLegend(p); };
  return d->legend.get();
}

Legend* Axes::legend(const LegendProps& props) {
  QStringList texts;
  for (const auto& l : d->lines) texts << l->label();
  return legend(texts, props);
}

Legend* Axes::currentLegend() const { return d->legend.get(); }
void Axes::removeLegend() { d->legend.reset(); }

void Axes::setTitle(const QString& s, double fontSize) {
  d->title->setText(s);
  if (fontSize > 0) d->title->setFontSize(fontSize);
}
QString Axes::title() const { return d->title->text(); }
void Axes::setXLabel(const QString& s, double fontSize) {
  d->ax[0].label->setText(s);
  if (fontSize > 0) d->ax[0].label->setFontSize(fontSize);
}
void Axes::setYLabel(const QString& s, double fontSize) {
  d->ax[1].label->setText(s);
  if (fontSize > 0) d->ax[1].label->setFontSize(fontSize);
}
QString Axes::xlabel() const { return d->ax[0].label->text(); }
QString Axes::ylabel() const { return d->ax[1].label->text(); }
Text* Axes::xlabelText() const { return d->ax[0].label.get(); }
Text* Axes::ylabelText() const { return d->ax[1].label.get(); }
Text* Axes::titleText() const { return d->title.get(); }
void Axes::setXLabelCoords(double x, double y) {
  d->ax[0].labelAtCoords = true;
  d->ax[0].labelCoords = {x, y};
}
void Axes::setYLabelCoords(double x, double y) {
  d->ax[1].labelAtCoords = true;
  d->ax[1].labelCoords = {x, y};
}
void Axes::setLabelRotation(AxisWhich axis, double degrees) {
  if (axis != AxisWhich::Y) d->ax[0].label->props_.rotation = degrees;
  if (axis != AxisWhich::X) {
    TextProps& p = d->ax[1].label->props_;
    p.rotation = degrees;
    if (std::abs(degrees) < 1e-9) {
      // Unrotated: beside the axis, right-aligned to it, centred on its middle.
      p.hAlign = Qt::AlignRight;
      p.vAlign = Qt::AlignVCenter;
    } else {
      p.hAlign = Qt::AlignHCenter;
      p.vAlign = Qt::AlignBottom;
    }
  }
}
void Axes::setLabelColor(AxisWhich axis, const QColor& c) {
  if (axis != AxisWhich::Y) d->ax[0].label->setColor(c);
  if (axis != AxisWhich::X) d->ax[1].label->setColor(c);
}
void Axes::setLabelFontSize(AxisWhich axis, double pt) {
  if (axis != AxisWhich::Y) d->ax[0].label->setFontSize(pt);
  if (axis != AxisWhich::X) d->ax[1].label->setFontSize(pt);
}
double Axes::labelFontSize(AxisWhich axis) const {
  const Text* t = axis == AxisWhich::X ? d->ax[0].label.get() : d->ax[1].label.get();
  return t->props().fontSize > 0 ? t->props().fontSize : figure_->defaultFontSize();
}

void Axes::tickParams(const TickParams& p) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && p.axis == AxisWhich::Y) || (w == 1 && p.axis == AxisWhich::X)) continue;
    AxisState& s = d->ax[w];
    if (p.direction) s.direction = *p.direction;
    if (p.minor) {
      if (p.length) s.minorLength = *p.length;
      if (p.width) s.minorWidth = *p.width;
    } else {
      if (p.length) s.length = *p.length;
      if (p.width) s.width = *p.width;
    }
    if (p.pad) s.pad = *p.pad;
    if (p.labelSize) s.labelSize = *p.labelSize;
    if (p.labelBold) s.labelBold = *p.labelBold;
    if (p.color) s.color = *p.color;
    if (p.labelColor) s.labelColor = *p.labelColor;
    if (w == 0) {
      if (p.bottom) d->bottom.ticks = *p.bottom;
      if (p.top) d->top.ticks = *p.top;
      if (p.labelBottom) d->bottom.labels = *p.labelBottom;
      if (p.labelTop) d->top.labels = *p.labelTop;
    } else {
      if (p.left) d->left.ticks = *p.left;
      if (p.right) d->right.ticks = *p.right;
      if (p.labelLeft) d->left.labels = *p.labelLeft;
      if (p.labelRight) d->right.labels = *p.labelRight;
    }
  }
  d->applyAxisLook();
}

void Axes::setMinorTicksOn(bool on) {
  d->minorOn = on;
  d->applyAxisLook();
}

double Axes::tickLabelSize(AxisWhich axis) const {
  const AxisState& s = d->ax[axis == AxisWhich::X ? 0 : 1];
  return s.labelSize > 0 ? s.labelSize : figure_->defaultFontSize();
}

bool Axes::tickLabelBold(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].labelBold; }

void Axes::setScientific(AxisWhich axis, bool on, int lower, int upper) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && axis == AxisWhich::Y) || (w == 1 && axis == AxisWhich::X)) continue;
    d->ax[w].ticker->sciOn = on;
    d->ax[w].ticker->sciLower = lower;
    d->ax[w].ticker->sciUpper = upper;
  }
}

QString Axes::offsetText(AxisWhich axis) const {
  const Text* t = d->ax[axis == AxisWhich::X ? 0 : 1].offset.get();
  return t->isVisible() ? t->text() : QString();
}

QStringList Axes::tickLabels(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].ticker->lastLabels; }
std::vector<double> Axes::ticks(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].ticker->lastTicks; }
void Axes::setTicks(AxisWhich axis, const std::vector<double>& t) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && axis == AxisWhich::Y) || (w == 1 && axis == AxisWhich::X)) continue;
    d->ax[w].ticker->fixed = !t.empty();
    d->ax[w].ticker->fixedTicks = t;
  }
}

void Axes::setXAxisTop(bool top) {
  d->xTop = top;
  d->ax[0].label->props_.vAlign = top ? Qt::AlignBottom : Qt::AlignTop;
  d->top.ticks = top;
  d->top.labels = top;
  d->bottom.ticks = !top;
  d->bottom.labels = !top;
  d->applyAxisLook();
}

void Axes::setYAxisRight(bool right) {
  d->yRight = right;
  if (std::abs(d->ax[1].label->props_.rotation) > 1e-9) d->ax[1].label->props_.vAlign = right ? Qt::AlignTop : Qt::AlignBottom;
  d->right.ticks = right;
  d->right.labels = right;
  d->left.ticks = !right;
  d->left.labels = !right;
  d->applyAxisLook();
}

void Axes::setAxisOn(bool on) {
  d->axisOn = on;
  for (int w = 0; w < 2; ++w) d->ax[w].label->setVisible(on);
  d->applyAxisLook();
}
bool Axes::axisOn() const { return d->axisOn; }
void Axes::setFrameOn(bool on) {
  d->frameOn = on;
  d->applyAxisLook();
}
void Axes::setFrameWidth(double pt) {
  d->frameWidth = pt;
  d->applyAxisLook();
}
void Axes::setFrameColor(const QColor& c) {
  d->frameColor = c;
  d->applyAxisLook();
}
void Axes::setFacecolor(const QColor& c) {
  d->face = c;
  d->applyAxisLook();
}
void Axes::setGrid(bool on) {
  d->grid = on;
  d->applyAxisLook();
}

void Axes::setXLim(double a, double b) { d->setLim(0, a, b, true); }
void Axes::setYLim(double a, double b) { d->setLim(1, a, b, true); }

std::pair<double, double> Axes::xlim() const {
  if (d->ax[0].autoscale) d->autoscaleNow(0);
  const QCPRange r = d->xb()->range();
  return d->xb()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}
std::pair<double, double> Axes::ylim() const {
  if (d->ax[1].autoscale) d->autoscaleNow(1);
  const QCPRange r = d->yl()->range();
  return d->yl()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

void Axes::autoscale(AxisWhich axis) {
  if (axis != AxisWhich::Y) {
    d->ax[0].autoscale = true;
    d->autoscaleNow(0);
  }
  if (axis != AxisWhich::X) {
    d->ax[1].autoscale = true;
    d->autoscaleNow(1);
  }
}

void Axes::setAutoscaleOn(bool on) {
  d->ax[0].autoscale = on;
  d->ax[1].autoscale = on;
}

QRectF Axes::position() const { return d->frac; }
void Axes::setPosition(const QRectF& r) {
  d->asked = r;
  d->place(r);
}
void AxesPrivate::place(const QRectF& r) {
  frac = r;
  fig->d->layout->setFraction(rect, r);
}
QRectF Axes::pixelRect() const {
  const QRect vp = figure_->d->plot->viewport();
  const QRectF& f = d->frac;
  return QRectF(f.left() * vp.width(), (1 - f.top() - f.height()) * vp.height(), f.width() * vp.width(),
                f.height() * vp.height());
}
QPointF Axes::dataToPixel(double x, double y) const { return {d->xb()->coordToPixel(x), d->yl()->coordToPixel(y)}; }
QPointF Axes::pixelToData(QPointF px) const { return {d->xb()->pixelToCoord(px.x()), d->yl()->pixelToCoord(px.y())}; }

void Axes::setCoordFormatter(std::function<QString(double, double)> f) { d->coordFormatter = std::move(f); }
QString Axes::formatCoord(double x, double y) const { return d->coordFormatter ? d->coordFormatter(x, y) : QString(); }

void Axes::clear() {
  while (!d->lines.empty()) removeLine(d->lines.back().get());
  d->dropMaps();
  d->texts.clear();
  d->legend.reset();
  d->colorBar.reset();
  d->title->setText(QString());
  d->title->setFontSize(0);
  for (int w = 0; w < 2; ++w) {
    AxisState& s = d->ax[w];
    s.label->setText(QString());
    s.label->setFontSize(0);
    s.labelAtCoords = false;
    s.direction = QStringLiteral("out");
    s.length = 3.5;
    s.width = 0.8;
    s.pad = 3.5;
    s.labelSize = 0;
    s.labelBold = false;
    s.minorLength = 2.0;
    s.minorWidth = 0.6;
    s.color = QColor();
    s.labelColor = QColor();
    s.ticker->sciOn = true;
    s.ticker->sciLower = -5;
    s.ticker->sciUpper = 6;
    s.ticker->fixed = false;
    s.ticker->fixedTicks.clear();
    s.autoscale = true;
  }
  setLabelRotation(AxisWhich::X, 0);
  setLabelRotation(AxisWhich::Y, 90);
  d->bottom = {true, true};
  d->left = {true, true};
  d->top = {false, false};
  d->right = {false, false};
  d->xTop = d->yRight = false;
  d->minorOn = false;
  d->cycleIndex = 0;
  d->internalRange = true;
  d->xb()->setRangeReversed(false);
  d->yl()->setRangeReversed(false);
  d->xb()->setRange(0, 1);
  d->yl()->setRange(0, 1);
  d->internalRange = false;
  d->applyAxisLook();
}

// ---------------------------------------------------------------- Figure

QFont FigurePrivate::font(double pt, bool bold, const QString& fam) const {
  QFont f(fam.isEmpty() ? family : fam);
  f.setPixelSize(std::max(1, int(std::lround(pt * dpi / 72.0))));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void FigurePrivate::prepare() {
  layoutErrors.clear();
  for (auto& a : axes) a->d->prepare();
}

Figure::Figure(PlotCanvas* canvas, double w, double h, double dpi) : d(std::make_unique<FigurePrivate>()) {
  d->canvas = canvas;
  d->wIn = w;
  d->hIn = h;
  d->dpi = dpi > 0 ? dpi : 100;
  d->style = currentStyle();
  d->plot = new QCustomPlot(canvas);
  QCustomPlot* plot = d->plot;
  plot->setAttribute(Qt::WA_OpaquePaintEvent, false);
  plot->plotLayout()->clear();
  plot->plotLayout()->setMargins(QMargins());
  d->layout = new FractionLayout;
  plot->plotLayout()->addElement(0, 0, d->layout);
  plot->addLayer(QString::fromLatin1(kMapsLayer), plot->layer(QStringLiteral("main")), QCustomPlot::limBelow);
  plot->addLayer(QString::fromLatin1(kCursorLayer), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
  plot->setCurrentLayer(QStringLiteral("main"));
  // The zoom rectangle's layer is buffered only while zoom mode is on (the toolbar sets it).
  plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  plot->setBackground(QBrush(d->style.figureFace));
  d->face = d->style.figureFace;
  // An opaque face covers the whole widget, so the windows below it need not be painted first.
  plot->setAttribute(Qt::WA_OpaquePaintEvent, d->face.isValid() && d->face.alpha() == 255);
  plot->setAntialiasedElements(QCP::aePlottables | QCP::aeItems | QCP::aeScatters);
  plot->setNotAntialiasedElements(QCP::aeAxes | QCP::aeGrid | QCP::aeSubGrid);
  plot->setPlottingHint(QCP::phFastPolylines, true);
  // The axes box is fitted to its texts at every draw: new limits bring tick labels of other widths.
  QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [this] {
    ++d->replots;
    d->fitAxes();
    d->prepare();
  });
}

Figure::~Figure() {
  d->axes.clear();
}

double Figure::dpi() const { return d->dpi; }
QSizeF Figure::sizeInches() const {
  const QRect vp = d->plot->viewport();
  return QSizeF(vp.width() / d->dpi, vp.height() / d->dpi);
}
void Figure::setSizeInches(double w, double h) {
  d->wIn = w;
  d->hIn = h;
  d->canvas->resize(QSize(int(std::lround(w * d->dpi)), int(std::lround(h * d->dpi))));
  d->canvas->updateGeometry();
}
double Figure::px(double points) const { return points * d->dpi / 72.0; }
const FigureStyle& Figure::style() const { return d->style; }
Axes* Figure::axes() const { return d->axes.empty() ? nullptr : d->axes.front().get(); }
std::vector<Axes*> Figure::allAxes() const {
  std::vector<Axes*> out;
  for (const auto& a : d->axes) out.push_back(a.get());
  return out;
}
Axes* Figure::addAxes(const QRectF& r) {
  d->axes.push_back(std::unique_ptr<Axes>(new Axes(this, r)));
  return d->axes.back().get();
}
void Figure::removeAxes(Axes* ax) {
  auto it = std::find_if(d->axes.begin(), d->axes.end(), [&](const auto& p) { return p.get() == ax; });
  if (it == d->axes.end()) return;
  QCPAxisRect* rect = ax->d->rect;
  ax->clear();
  d->axes.erase(it);
  d->layout->take(rect);
  delete rect;
}

void Figure::tightLayout(double padPoints) {
  d->tightPad = padPoints;
  if (d->holds > 0) {
    d->heldTight = true;
    return;
  }
  ++d->tightLayouts;
  d->fitAxes();
}

QMarginsF FigurePrivate::neededMargins(AxesPrivate* a) const {
  const QMarginsF e = a->tickExtents();
  const auto textSpace = [&](Text* t, bool vertical) {
    if (t->text().isEmpty() || !t->isVisible()) return 0.0;
    const double pt = t->props().fontSize > 0 ? t->props().fontSize : fontPt;
    MathTextLayout lay;
    try {
      lay = MathTextLayout::layout(t->text(), font(pt, t->props().bold, t->props().fontFamily));
    } catch (const MathTextError&) {
      lay = MathTextLayout::layout(QString(t->text()).replace(QLatin1String("$"), QLatin1String("\\$")), font(pt));
    }
    const bool rotated = std::abs(std::fmod(t->props().rotation, 180.0)) > 45;
    const double size = (vertical != rotated) ? lay.height() : lay.width();
    return size + px(4);
  };
  double left = e.left(), right = e.right(), top = e.top(), bottom = e.bottom();
  if (!a->ax[1].labelAtCoords) (a->yRight ? right : left) += textSpace(a->ax[1].label.get(), false);
  if (!a->ax[0].labelAtCoords) (a->xTop ? top : bottom) += textSpace(a->ax[0].label.get(), true);
  top += textSpace(a->title.get(), true) > 0 ? textSpace(a->title.get(), true) + px(2) : 0;
  // Room for the power-of-ten factors whether or not the ticks need one yet: a factor that
  // appears with the next limits must not be cut off at the edge. Tick labels inside the axes
  // (the map's) ask for no room outside.
  const auto offsetSpace = [&](int w) {
    const double pt = a->ax[w].labelSize > 0 ? a->ax[w].labelSize : fontPt;
    return MathTextLayout::layout(QStringLiteral("$\\times10^{-8}$"), font(pt)).height() + px(4);
  };
  const bool yLabels = a->axisOn && (a->left.labels || a->right.labels) && a->ax[1].pad >= 0;
  const bool xLabels = a->axisOn && (a->bottom.labels || a->top.labels) && a->ax[0].pad >= 0;
  if (yLabels) top = std::max(top, offsetSpace(1) + px(2));
  if (xLabels && a->bottom.labels) bottom = std::max(bottom, e.bottom() + offsetSpace(0));
  const QRectF box = a->q->pixelRect();
  // Tick labels at the ends of the x axis reach beyond the box by half their width.
  if (xLabels) {
    const QFontMetricsF fm(a->tickFont(0));
    const QStringList& xl = a->ax[0].ticker->lastLabels;
    const auto& xt = a->ax[0].ticker->lastTicks;
    for (qsizetype i = 0; i < xl.size() && size_t(i) < xt.size(); ++i) {
      const double fx = (xt[size_t(i)] - a->xb()->range().lower) / a->xb()->range().size();
      const double pxX = box.left() + (a->xb()->rangeReversed() ? 1 - fx : fx) * box.width();
      const double half = fm.horizontalAdvance(xl[i]) / 2;
      left = std::max(left, half - (pxX - box.left()));
      right = std::max(right, pxX + half - box.right());
    }
  }
  // Likewise the tick labels at the ends of the y axis, by half their height.
  if (yLabels) {
    const double half = QFontMetricsF(a->tickFont(1)).height() / 2;
    const QCPRange yr = a->yl()->range();
    for (double v : a->ax[1].ticker->lastTicks) {
      const double fy = (v - yr.lower) / yr.size();
      const double pxY = box.bottom() - (a->yl()->rangeReversed() ? 1 - fy : fy) * box.height();
      top = std::max(top, half - (pxY - box.top()));
      bottom = std::max(bottom, pxY + half - box.bottom());
    }
  }
  // Free texts at data positions outside the box (a figure label beside the frame) keep on the
  // canvas: they move with the box, so the room is taken at the box being fitted.
  const auto fracOf = [](const QCPAxis* axis, double v) {
    const QCPRange r = axis->range();
    double f = axis->scaleType() == QCPAxis::stLogarithmic && r.lower > 0 && v > 0
                   ? std::log(v / r.lower) / std::log(r.upper / r.lower)
                   : (v - r.lower) / r.size();
    return axis->rangeReversed() ? 1 - f : f;
  };
  for (const auto& t : a->texts) {
    const TextProps& pr = t->props();
    if (t->text().isEmpty() || !t->isVisible() || pr.coords != Coords::Data || pr.clipOn) continue;
    const QPointF pos = textState(t.get())->pos;
    const double fx = fracOf(a->xb(), pos.x()), fy = fracOf(a->yl(), pos.y());
    if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
    const double pt = pr.fontSize > 0 ? pr.fontSize : fontPt;
    MathTextLayout lay;
    try {
      lay = MathTextLayout::layout(t->text(), font(pt, pr.bold, pr.fontFamily));
    } catch (const MathTextError&) {
      lay = MathTextLayout::layout(QString(t->text()).replace(QLatin1String("$"), QLatin1String("\\$")), font(pt));
    }
    QTransform tr;
    tr.translate(box.left() + fx * box.width(), box.bottom() - fy * box.height());
    tr.rotate(-pr.rotation);
    const QRectF r = tr.mapRect(alignedBlock(pr, lay));
    left = std::max(left, box.left() - r.left());
    right = std::max(right, r.right() - box.right());
    top = std::max(top, box.top() - r.top());
    bottom = std::max(bottom, r.bottom() - box.bottom());
  }
  return QMarginsF(left, top, right, bottom);
}

void FigurePrivate::fitAxes() {
  if (axes.empty()) return;
  const QRect vp = plot->viewport();
  if (vp.width() < 2 || vp.height() < 2) return;
  AxesPrivate* a = axes.front()->d.get();
  // Tight: every side from the texts. Otherwise the box asked for holds wherever it leaves the
  // texts room enough, and gives way only where they would be cut off at the canvas edge.
  const double pad = px(tightPad.value_or(4));
  const QRectF asked = a->asked;
  for (int iter = 0; iter < 3; ++iter) {
    a->prepare();
    const QMarginsF m = neededMargins(a);
    // Without a tight layout a side whose texts need no room keeps its edge (a map edge to edge).
    const auto room = [&](double need) { return need > 0 || tightPad ? need + pad : 0.0; };
    double l = room(m.left()) / vp.width(), r = 1 - room(m.right()) / vp.width();
    double b = room(m.bottom()) / vp.height(), t = 1 - room(m.top()) / vp.height();
    if (!tightPad) {
      l = std::max(l, asked.left());
      r = std::min(r, asked.left() + asked.width());
      b = std::max(b, asked.top());
      t = std::min(t, asked.top() + asked.height());
    }
    if (r - l < 0.05 || t - b < 0.05) return;
    const QRectF box(l, b, r - l, t - b);
    if (std::abs(box.left() - a->frac.left()) < 1e-9 && std::abs(box.width() - a->frac.width()) < 1e-9 &&
        std::abs(box.top() - a->frac.top()) < 1e-9 && std::abs(box.height() - a->frac.height()) < 1e-9)
      return;
    a->place(box);
  }
}

void Figure::subplotsAdjust(double left, double bottom, double right, double top) {
  d->tightPad.reset();
  if (Axes* ax = axes()) ax->setPosition(QRectF(left, bottom, right - left, top - bottom));
}

void Figure::setDefaultFontSize(double pt) { d->fontPt = pt; }
double Figure::defaultFontSize() const { return d->fontPt; }
void Figure::setFontFamily(const QString& family) { d->family = family; }
QString Figure::fontFamily() const { return d->family; }
void Figure::setFacecolor(const QColor& c) {
  d->face = c;
  d->plot->setBackground(QBrush(c));
  d->plot->setAttribute(Qt::WA_OpaquePaintEvent, c.isValid() && c.alpha() == 255);
}

void Figure::draw() {
  if (d->holds > 0) {
    d->heldDraw = true;
    return;
  }
  d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

void Figure::drawCursors() {
  for (auto& a : d->axes) {
    for (auto& l : a->d->lines) {
      if (l->span_ && isCursorRole(l->role())) l->sync();
    }
  }
  d->plot->layer(QString::fromLatin1(kCursorLayer))->replot();
}

namespace {

struct TransparentScope {
  FigurePrivate* d;
  bool on;
  std::vector<QBrush> saved;
  TransparentScope(FigurePrivate* fd, bool transparent) : d(fd), on(transparent) {
    if (!on) return;
    d->plot->setBackground(Qt::NoBrush);
    for (auto& a : d->axes) {
      saved.push_back(FigureAccess::axes(a.get())->rect->background());
      FigureAccess::axes(a.get())->rect->setBackground(Qt::NoBrush);
    }
  }
  ~TransparentScope() {
    if (!on) return;
    d->plot->setBackground(QBrush(d->face));
    for (size_t i = 0; i < d->axes.size(); ++i) FigureAccess::axes(d->axes[i].get())->rect->setBackground(saved[i]);
  }
};

void layoutNow(QCustomPlot* plot) {
  plot->plotLayout()->setOuterRect(plot->viewport());
  plot->plotLayout()->update(QCPLayoutElement::upPreparation);
  plot->plotLayout()->update(QCPLayoutElement::upMargins);
  plot->plotLayout()->update(QCPLayoutElement::upLayout);
}

}  // namespace

QImage Figure::toImage(double dpiOut, bool transparent) {
  const double scale = dpiOut > 0 ? dpiOut / d->dpi : 1.0;
  d->fitAxes();
  d->prepare();
  layoutNow(d->plot);
  TransparentScope ts(d.get(), transparent);
  const QRect vp = d->plot->viewport();
  QImage img(int(std::lround(vp.width() * scale)), int(std::lround(vp.height() * scale)), QImage::Format_ARGB32_Premultiplied);
  img.fill(transparent ? QColor(Qt::transparent) : d->face);
  QCPPainter painter(&img);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.scale(scale, scale);
  d->plot->toPainter(&painter, vp.width(), vp.height());
  painter.end();
  const int dpm = int(std::lround((dpiOut > 0 ? dpiOut : d->dpi) / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  return img;
}

void Figure::savePng(const QString& path, double dpiOut, bool transparent) {
  const QImage img = toImage(dpiOut, transparent);
  if (!img.save(path, "PNG")) throw Error(QStringLiteral("could not write the figure to %1").arg(path));
}

void Figure::saveSvg(const QString& path, bool transparent) {
  d->fitAxes();
  d->prepare();
  layoutNow(d->plot);
  TransparentScope ts(d.get(), transparent);
  const QRect vp = d->plot->viewport();
  QSvgGenerator gen;
  gen.setFileName(path);
  gen.setSize(vp.size());
  gen.setViewBox(QRect(QPoint(0, 0), vp.size()));
  gen.setResolution(int(std::lround(d->dpi)));
  QCPPainter painter;
  if (!painter.begin(&gen)) throw Error(QStringLiteral("could not write the figure to %1").arg(path));
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  if (!transparent) painter.fillRect(QRect(QPoint(0, 0), vp.size()), d->face);
  d->plot->toPainter(&painter, vp.width(), vp.height());
  painter.end();
  if (!QFileInfo::exists(path)) throw Error(QStringLiteral("could not write the figure to %1").arg(path));
}

QStringList Figure::layoutErrors() const { return d->layoutErrors; }
QWidget* Figure::plotWidget() const { return d->plot; }
PlotCanvas* Figure::canvas() const { return d->canvas; }

// ---------------------------------------------------------------- PlotCanvas

struct PlotCanvas::Drag {
  Text* text = nullptr;
  Legend* legend = nullptr;
  QPointF last;
};

PlotCanvas::PlotCanvas(QWidget* parent, QApplication* application, double width, double height, double dpi, double left,
                       double bottom, double right, double top, bool dec)
    : QWidget(parent), app(application), isDec(dec), drag_(std::make_unique<Drag>()) {
  figure = new Figure(this, width, height, dpi);
  axes = figure->addAxes(QRectF(left, bottom, right - left, top - bottom));
  const QSize s(int(std::lround(width * figure->dpi())), int(std::lround(height * figure->dpi())));
  resize(s);
  figure->plotWidget()->setGeometry(QRect(QPoint(0, 0), s));
  figure->d->plot->setViewport(QRect(QPoint(0, 0), s));
  figure->plotWidget()->installEventFilter(this);
  figure->plotWidget()->setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PlotCanvas::~PlotCanvas() { delete figure; }

QSize PlotCanvas::sizeHint() const {
  return QSize(int(std::lround(figure->d->wIn * figure->dpi())), int(std::lround(figure->d->hIn * figure->dpi())));
}

void PlotCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  figure->d->plot->setViewport(rect());
  // A layout made at another size would cut labels off or leave gaps. It comes before the
  // plotting widget's resize, whose redraw then shows it.
  figure->d->fitAxes();
  figure->plotWidget()->setGeometry(rect());
}

FigureMouseEvent PlotCanvas::makeEvent(QPointF pos, Qt::MouseButton b) const {
  FigureMouseEvent e;
  e.pos = pos;
  e.button = b;
  const auto all = figure->allAxes();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->pixelRect().contains(pos)) {
      e.inaxes = *it;
      const QPointF dd = (*it)->pixelToData(pos);
      e.xdata = dd.x();
      e.ydata = dd.y();
      break;
    }
  }
  return e;
}

bool PlotCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (watched != figure->plotWidget()) return QWidget::eventFilter(watched, event);
  const auto type = event->type();
  // A new plotting widget queues a render of itself; in a page or tool built hidden that costs a
  // set of full-size buffers per canvas for nothing, so it waits until the canvas is shown.
  if (type == QEvent::MetaCall && window() != this && !window()->isVisible()) {
    figure->d->renderPending = true;
    return true;
  }
  // Held, the plotting widget's resize waits for the release's one redraw.
  if (type == QEvent::Resize && figure->d->holds > 0) {
    figure->d->heldDraw = true;
    return true;
  }
  if (type == QEvent::Show && (figure->d->heldDraw || figure->d->heldTight)) {
    // That redraw stands for the first render too.
    figure->d->renderPending = false;
    QMetaObject::invokeMethod(figure->plotWidget(), [f = figure] { f->d->flushHeld(); }, Qt::QueuedConnection);
    return false;
  }
  if (type == QEvent::Show && figure->d->renderPending) {
    figure->d->renderPending = false;
    QMetaObject::invokeMethod(figure->plotWidget(), [f = figure] { f->draw(); }, Qt::QueuedConnection);
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const QPointF pos = me->position();
  if (type == QEvent::MouseButtonPress) {
    emit buttonPressed(makeEvent(pos, me->button()));
    if (me->button() == Qt::LeftButton) {
      for (Axes* ax : figure->allAxes()) {
        if (Legend* lg = ax->currentLegend(); lg && lg->props().draggable && lg->boundingRect().contains(pos)) {
          drag_->legend = lg;
          drag_->last = pos;
          return true;
        }
        for (Text* t : ax->texts()) {
          if (t->props().draggable && t->isVisible() && t->boundingRect().contains(pos)) {
            drag_->text = t;
            drag_->last = pos;
            return true;
          }
        }
      }
    }
    return false;
  }
  if (type == QEvent::MouseMove) {
    if (drag_->legend || drag_->text) {
      const QPointF delta = pos - drag_->last;
      drag_->last = pos;
      if (drag_->legend) {
        Axes* ax = drag_->legend->axes();
        const QRectF r = ax->pixelRect();
        const QPointF a = drag_->legend->anchor();
        drag_->legend->setAnchor(QPointF(a.x() + delta.x() / r.width(), a.y() - delta.y() / r.height()));
      } else {
        Text* t = drag_->text;
        AxesPrivate* ad = FigureAccess::axes(t->axes());
        const QPointF anchor = ad->textAnchorPixel(t) + delta;
        t->setPosition(ad->pixelToCoords(t->coords(), anchor));
      }
      figure->draw();
      return true;
    }
    emit mouseMoved(makeEvent(pos, Qt::NoButton));
    return false;
  }
  const bool dragging = drag_->legend || drag_->text;
  drag_->legend = nullptr;
  drag_->text = nullptr;
  emit buttonReleased(makeEvent(pos, me->button()));
  return dragging;
}

void copyFileUrlToClipboard(const QString& path) {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace kv
