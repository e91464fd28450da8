/*
 * Lets the program build figures whose lines, texts, legends and axes boxes are drawn by a
 * QCustomPlot held inside the figure. A Line keeps its own copies of x and y, and sync pushes the
 * style (and the points, unless only the style changed) to the plottable it draws through; without
 * a plottable, sync does nothing. The Figure builds the plot, its layers and its single
 * FractionLayout, then refits the first axes box to its texts before every replot.
 * FigurePrivate::fitAxes, neededMargins and the two grow helpers turn tick extents, labels,
 * titles, end tick labels and free texts into margins. Images and SVG files go through the same
 * fit, prepare and layout steps before painting.
 */
#include "plotting/figure/figure.h"

#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "plotting/figure/figure_private.h"

namespace kv {

// An explicit lineStyle wins over the format's, and the long names become the short codes.
// Example: format "r:" with lineStyle "dashed" gives "--". A props colour wins over the format's;
// with neither, color_ keeps its default.
Line::Line(Axes* axes, LineProps props) : axes_(axes), props_(std::move(props)) {
  const FormatSpec spec = parseFormat(props_.format);
  marker_ = spec.marker;
  lineStyle_ = props_.lineStyle ? *props_.lineStyle : spec.lineStyle;
  // An empty style is what sync turns into QCPCurve::lsNone.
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

// The lengths are checked before anything is assigned, so a throwing call leaves the old points in
// place.
void Line::setData(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) {
    throw Error(QStringLiteral("x and y must have the same length (%1 and %2)").arg(x.size()).arg(y.size()));
  }
  x_.assign(x.begin(), x.end());
  y_.assign(y.begin(), y.end());
  sync();
}

// Checked against the stored x, which is kept.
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
// props_.alpha is updated as well, so that explicit marker face and edge colours follow the same
// alpha.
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
  // A hollow fill style overrides any markerFaceColor.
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
// A line without a plottable reports itself as hidden.
bool Line::isVisible() const { return curveOf(this) && curveOf(this)->visible(); }
void Line::setVisible(bool v) {
  if (auto* c = curveOf(this)) c->setVisible(v);
}

// With withData, the cached extent is dropped and the plottable's data is rebuilt. Spanning lines
// get two points reaching one range size beyond each end of the other axis; for example, a y range
// of 0..10 gives a vertical line from -10 to 20. Short lines are copied with their index as key.
// Long lines (kOwnPoints or more) hand over pointers to x_ and y_ instead, with empty data.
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
    // The pointers are set again at every data sync and nulled for spanning or short lines, since
    // assign may have moved the vectors.
    const bool own = span_ == 0 && x_.size() >= CurvePlottable::kOwnPoints;
    c->xs = own ? &x_ : nullptr;
    c->ys = own ? &y_ : nullptr;
    // The keys are the indices 0, 1, 2 and so on, so the data is passed as already sorted.
    c->data()->set(data, true);
  }
  // The width is converted from points to pixels and floored at 0. Example: 1.5 pt at 100 dpi
  // gives 2.08 px.
  QPen pen(color_, std::max(0.0, fig->px(props_.lineWidth)));
  pen.setJoinStyle(Qt::RoundJoin);
  if (lineStyle_.isEmpty()) {
    c->setLineStyle(QCPCurve::lsNone);
  } else {
    c->setLineStyle(QCPCurve::lsLine);
    // Qt measures dash patterns in pen widths, so the dashes scale with lineWidth.
    if (lineStyle_ == QLatin1String("--")) pen.setDashPattern({3.7, 1.6});
    else if (lineStyle_ == QLatin1String(":")) pen.setDashPattern({1.0, 1.65});
    else if (lineStyle_ == QLatin1String("-.")) pen.setDashPattern({6.4, 1.6, 1.0, 1.6});
    // Only solid lines get square caps; the dashed styles get flat caps, because square caps would
    // lengthen every dash by a pen width.
    pen.setCapStyle(lineStyle_ == QLatin1String("-") ? Qt::SquareCap : Qt::FlatCap);
  }
  c->setPen(pen);
  c->marker = marker_;
  c->markerPx = fig->px(props_.markerSize);
  c->edgePx = fig->px(props_.markerEdgeWidth);
  c->face = markerFaceColor();
  c->edge = markerEdgeColor();
  // The scatter style is only a disc of markerPx when there is a marker, and ssNone otherwise; the
  // marker code itself goes over in c->marker.
  c->setScatterStyle(marker_.isNull() ? QCPScatterStyle(QCPScatterStyle::ssNone)
                                      : QCPScatterStyle(QCPScatterStyle::ssDisc, c->markerPx));
}

// ---------------------------------------------------------------- maps and colour bars

MapArtist::~MapArtist() { delete mapState(this); }
int MapArtist::renderCount() const { return mapState(this)->r.renderCount; }
QRectF MapArtist::extent() const { return mapState(this)->extent; }
// With no rendered band colours, the colour map is sampled at band/(levels-1); for example, levels
// 5 and band 2 give 0.5. Otherwise the band is clamped into the table (band 12 of 10 colours gives
// colour 9). The empty check must come first, because clamp with an upper bound of -1 would be
// invalid.
QColor MapArtist::bandColor(int band) const {
  const auto& c = mapState(this)->r.bandColors;
  if (c.empty()) return cmap_.at(levels_ > 1 ? double(band) / (levels_ - 1) : 0);
  return QColor::fromRgb(c[size_t(std::clamp(band, 0, int(c.size()) - 1))]);
}

// Only the Y axis is touched: left ticks and labels follow on, right ones are always off, and the
// other optional fields stay unset.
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
  // The TextState is owned through item_ and deleted in the destructor.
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
// Only texts containing math are typeset here, with a default QFont and the layout discarded; only
// whether the typesetter throws matters.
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
// Nothing to push: the text's properties are read where it is drawn.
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
// Marking the place as fixed is what makes an anchor set here behave like a drag.
void Legend::setAnchor(QPointF f) {
  legendState(this)->anchor = f;
  legendState(this)->fixed = true;
}

// Points become whole pixels at the figure's dpi, at least 1; for example, 10 pt at 100 dpi gives
// 13.9, rounded to 14 px. An empty family means the figure's.
QFont FigurePrivate::font(double pt, bool bold, const QString& fam) const {
  QFont f(fam.isEmpty() ? family : fam);
  f.setPixelSize(std::max(1, int(std::lround(pt * dpi / 72.0))));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// The messages are cleared first, so after a draw they hold only that draw's fallbacks.
void FigurePrivate::prepare() {
  layoutErrors.clear();
  for (auto& a : axes) a->d->prepare();
}

// A dpi of 0 or less falls back to 100. The default plot layout is replaced by one FractionLayout.
// The maps layer sits below main and the cursor layer above it, so drawCursors can replot the
// cursors alone.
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
  // Plottables, items and markers are antialiased; axes and grids are not, so that they stay
  // pixel-sharp.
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

// The axes are destroyed first, while the rest of FigurePrivate (the plot and its layout) still
// exists.
Figure::~Figure() {
  d->axes.clear();
}

double Figure::dpi() const { return d->dpi; }
// The size is read from the plot's viewport rather than from wIn and hIn, so it reflects the
// widget as laid out.
QSizeF Figure::sizeInches() const {
  const QRect vp = d->plot->viewport();
  return QSizeF(vp.width() / d->dpi, vp.height() / d->dpi);
}
void Figure::setSizeInches(double w, double h) {
  d->wIn = w;
  d->hIn = h;
  // Example: 5 × 4 inches at 100 dpi resizes the canvas to 500 × 400 px.
  d->canvas->resize(QSize(int(std::lround(w * d->dpi)), int(std::lround(h * d->dpi))));
  d->canvas->updateGeometry();
}
// 72 points to the inch; 12 pt at 100 dpi gives 16.7 px.
double Figure::px(double points) const { return points * d->dpi / 72.0; }
const FigureStyle& Figure::style() const { return d->style; }
Axes* Figure::axes() const { return d->axes.empty() ? nullptr : d->axes.front().get(); }
std::vector<Axes*> Figure::allAxes() const {
  std::vector<Axes*> out;
  for (const auto& a : d->axes) out.push_back(a.get());
  return out;
}
Axes* Figure::addAxes(const QRectF& r) {
  // Axes has a private constructor that Figure may call, hence new inside the unique_ptr.
  d->axes.push_back(std::unique_ptr<Axes>(new Axes(this, r)));
  return d->axes.back().get();
}
// An unknown pointer is ignored. The rect is read before erase destroys the Axes. It is then taken
// out of the layout, which gives up its ownership, and deleted here.
void Figure::removeAxes(Axes* ax) {
  auto it = std::find_if(d->axes.begin(), d->axes.end(), [&](const auto& p) { return p.get() == ax; });
  if (it == d->axes.end()) return;
  QCPAxisRect* rect = ax->d->rect;
  ax->clear();
  d->axes.erase(it);
  d->layout->take(rect);
  delete rect;
}

// The pad is stored even while draws are held, so the deferred layout uses it; only the fit itself
// waits.
void Figure::tightLayout(double padPoints) {
  d->tightPad = padPoints;
  if (d->holds > 0) {
    d->heldTight = true;
    return;
  }
  ++d->tightLayouts;
  d->fitAxes();
}

namespace {

// Each tick's fraction along the axis gives its pixel position, and a side's margin grows to
// whatever part of the label would stick out. Example: box left 80 px, a label at 85 px with
// half-width 20 needs a left margin of 15. The pairs are walked only as far as both the labels and
// the ticks go.
void growForEndTickLabels(AxesPrivate* a, const QRectF& box, bool xLabels, bool yLabels, QMarginsF& m) {
  // Tick labels at the ends of the x axis reach beyond the box by half their width.
  if (xLabels) {
    const QFontMetricsF fm(a->tickFont(0));
    const QStringList& xl = a->ax[0].ticker->lastLabels;
    const auto& xt = a->ax[0].ticker->lastTicks;
    for (qsizetype i = 0; i < xl.size() && size_t(i) < xt.size(); ++i) {
      const double fx = (xt[size_t(i)] - a->xb()->range().lower) / a->xb()->range().size();
      const double pxX = box.left() + (a->xb()->rangeReversed() ? 1 - fx : fx) * box.width();
      const double half = fm.horizontalAdvance(xl[i]) / 2;
      m.setLeft(std::max(m.left(), half - (pxX - box.left())));
      m.setRight(std::max(m.right(), pxX + half - box.right()));
    }
  }
  // Likewise the tick labels at the ends of the y axis, by half their height.
  if (yLabels) {
    const double half = QFontMetricsF(a->tickFont(1)).height() / 2;
    const QCPRange yr = a->yl()->range();
    for (double v : a->ax[1].ticker->lastTicks) {
      const double fy = (v - yr.lower) / yr.size();
      const double pxY = box.bottom() - (a->yl()->rangeReversed() ? 1 - fy : fy) * box.height();
      m.setTop(std::max(m.top(), half - (pxY - box.top())));
      m.setBottom(std::max(m.bottom(), pxY + half - box.bottom()));
    }
  }
}

// Texts that are empty, hidden, not in data coordinates or clipped are skipped.
void growForFreeTexts(const FigurePrivate& fig, AxesPrivate* a, const QRectF& box, QMarginsF& m) {
  // Free texts at data positions outside the box (a figure label beside the frame) keep on the
  // canvas: they move with the box, so the room is taken at the box being fitted.
  const auto fracOf = [](const QCPAxis* axis, double v) {
    // Log axes with positive values use log fractions; for example, a range 1..100 and v = 10 give
    // 0.5. Otherwise the fraction is linear, and reversed axes flip it.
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
    // A non-finite fraction, such as one from a zero-size range, is skipped rather than stretching
    // the margins.
    if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
    const double pt = pr.fontSize > 0 ? pr.fontSize : fig.fontPt;
    MathTextLayout lay;
    try {
      lay = MathTextLayout::layout(t->text(), fig.font(pt, pr.bold, pr.fontFamily));
    } catch (const MathTextError&) {
      // When the typesetter fails, the $ signs are escaped and the text is laid out plain, in the
      // default weight and family.
      lay = MathTextLayout::layout(QString(t->text()).replace(QLatin1String("$"), QLatin1String("\\$")), fig.font(pt));
    }
    QTransform tr;
    tr.translate(box.left() + fx * box.width(), box.bottom() - fy * box.height());
    // Pixel y runs downwards, so the counter-clockwise rotation is applied negated.
    tr.rotate(-pr.rotation);
    const QRectF r = tr.mapRect(alignedBlock(pr, lay));
    m.setLeft(std::max(m.left(), box.left() - r.left()));
    m.setRight(std::max(m.right(), r.right() - box.right()));
    m.setTop(std::max(m.top(), box.top() - r.top()));
    m.setBottom(std::max(m.bottom(), r.bottom() - box.bottom()));
  }
}

}  // namespace

// Sums the tick extents, the axis labels and the title per side, then lets the offset factors, end
// tick labels and free texts only raise sides.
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
    // A text turned by more than 45° (mod 180) takes its width across the axis instead of its
    // height. For example, a y label at 90° has vertical false and rotated true, so its height is
    // used.
    const bool rotated = std::abs(std::fmod(t->props().rotation, 180.0)) > 45;
    const double size = (vertical != rotated) ? lay.height() : lay.width();
    return size + px(4);
  };
  double left = e.left(), right = e.right(), top = e.top(), bottom = e.bottom();
  // A label placed at axes coordinates takes no margin. The y label goes to the right side when
  // yRight is set.
  if (!a->ax[1].labelAtCoords) (a->yRight ? right : left) += textSpace(a->ax[1].label.get(), false);
  if (!a->ax[0].labelAtCoords) (a->xTop ? top : bottom) += textSpace(a->ax[0].label.get(), true);
  // The title adds 2 pt beyond its own space, but only when it has any.
  top += textSpace(a->title.get(), true) > 0 ? textSpace(a->title.get(), true) + px(2) : 0;
  // Room for the power-of-ten factors whether or not the ticks need one yet: a factor that
  // appears with the next limits must not be cut off at the edge. Tick labels inside the axes
  // (the map's) ask for no room outside.
  const auto offsetSpace = [&](int w) {
    const double pt = a->ax[w].labelSize > 0 ? a->ax[w].labelSize : fontPt;
    // A fixed sample factor is measured, so that the room does not depend on which exponent
    // currently shows.
    return MathTextLayout::layout(QStringLiteral("$\\times10^{-8}$"), font(pt)).height() + px(4);
  };
  // A negative pad puts the labels inside the axes, so they ask for no room outside.
  const bool yLabels = a->axisOn && (a->left.labels || a->right.labels) && a->ax[1].pad >= 0;
  const bool xLabels = a->axisOn && (a->bottom.labels || a->top.labels) && a->ax[0].pad >= 0;
  if (yLabels) top = std::max(top, offsetSpace(1) + px(2));
  // The x factor sits under the bottom tick labels, so it adds to their extent rather than to the
  // label's space.
  if (xLabels && a->bottom.labels) bottom = std::max(bottom, e.bottom() + offsetSpace(0));
  const QRectF box = a->q->pixelRect();
  QMarginsF m(left, top, right, bottom);
  growForEndTickLabels(a, box, xLabels, yLabels, m);
  growForFreeTexts(*this, a, box, m);
  return m;
}

// Only the first axes are fitted, and nothing is done on a viewport under 2 px. Placing the box
// changes the ticks and labels, which change the margins, so the fit repeats up to 3 times. It
// stops early when the box no longer moves, or keeps the last placement when fewer than 5 % of the
// canvas would remain.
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
    // asked is (left, bottom, width, height), so its top() is the bottom edge. Each side takes
    // whichever of the asked and the needed edges lies further inward.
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

// Clearing the tight pad makes later fits keep this box. Example: edges 0.1, 0.1, 0.9, 0.9 give
// (0.1, 0.1, 0.8, 0.8).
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
  // Only a valid, fully opaque face lets Qt skip painting what lies below the widget.
  d->plot->setAttribute(Qt::WA_OpaquePaintEvent, c.isValid() && c.alpha() == 255);
}

void Figure::draw() {
  if (d->holds > 0) {
    d->heldDraw = true;
    return;
  }
  // The plot is repainted at once instead of on a queued update.
  d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

void Figure::drawCursors() {
  for (auto& a : d->axes) {
    for (auto& l : a->d->lines) {
      // Spanning cursors take their ends from the current ranges in sync, so they are rebuilt
      // before the cursor layer alone is replotted.
      if (l->span_ && isCursorRole(l->role())) l->sync();
    }
  }
  d->plot->layer(QString::fromLatin1(kCursorLayer))->replot();
}

namespace {

// Clears the plot and axes-rect backgrounds for a transparent export and restores them when the
// scope ends, also when saveSvg throws. The saved brushes are matched to the axes by index.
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

// Runs the layout's preparation, margin and layout passes directly on the current viewport, so the
// export paints up-to-date positions without a replot.
void layoutNow(QCustomPlot* plot) {
  plot->plotLayout()->setOuterRect(plot->viewport());
  plot->plotLayout()->update(QCPLayoutElement::upPreparation);
  plot->plotLayout()->update(QCPLayoutElement::upMargins);
  plot->plotLayout()->update(QCPLayoutElement::upLayout);
}

}  // namespace

QImage Figure::toImage(double dpiOut, bool transparent) {
  // Example: 300 dpi out from a 100 dpi figure gives a scale of 3, so 500 × 400 px becomes 1500 ×
  // 1200. The painter is scaled, so the plot still draws in canvas units.
  const double scale = dpiOut > 0 ? dpiOut / d->dpi : 1.0;
  d->fitAxes();
  d->prepare();
  layoutNow(d->plot);
  // Declared after the layout steps, so the backgrounds are restored when the image is returned.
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
  // dpi to dots per metre; 300 dpi gives 11811.
  const int dpm = int(std::lround((dpiOut > 0 ? dpiOut : d->dpi) / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  return img;
}

// A failed write becomes a kv::Error naming the path.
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
  // Size and view box are both in canvas pixels, so the SVG matches the widget one to one.
  gen.setSize(vp.size());
  gen.setViewBox(QRect(QPoint(0, 0), vp.size()));
  gen.setResolution(int(std::lround(d->dpi)));
  QCPPainter painter;
  if (!painter.begin(&gen)) throw Error(QStringLiteral("could not write the figure to %1").arg(path));
  painter.setMode(QCPPainter::pmVectorized);
  // Each setMode call turns its flag on, so vectorized and no-caching both hold.
  painter.setMode(QCPPainter::pmNoCaching);
  if (!transparent) painter.fillRect(QRect(QPoint(0, 0), vp.size()), d->face);
  d->plot->toPainter(&painter, vp.width(), vp.height());
  painter.end();
  // Checked as well as begin, so a file that never appeared still throws.
  if (!QFileInfo::exists(path)) throw Error(QStringLiteral("could not write the figure to %1").arg(path));
}

QStringList Figure::layoutErrors() const { return d->layoutErrors; }
QWidget* Figure::plotWidget() const { return d->plot; }
PlotCanvas* Figure::canvas() const { return d->canvas; }

}  // namespace kv
