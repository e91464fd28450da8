/*
 * Builds one axes panel on the figure's QCustomPlot: a QCPAxisRect placed at a fractional position
 * in the figure's layout, with the curves, filled-contour and image maps, texts, legend and colour
 * bar that AxesPrivate owns. Large data buffers are recycled. Removed lines hand their big vectors
 * to a spare pool that arrayFor draws from, and a zero-delay timer empties that pool on the next
 * event-loop pass. Dropped maps leave their largest value buffer and image cache for the next map.
 * Range changes made by the code itself are wrapped in internalRange, because the rangeChanged
 * handlers otherwise switch autoscale off for that axis. Texts and maps draw through LayerItem
 * callbacks that capture the AxesPrivate pointer.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <QTimer>

#include "common/number_text.h"
#include "common/side_by_side.h"
#include "common/value_range.h"
#include "plotting/figure/figure.h"
#include "plotting/figure/figure_private.h"

namespace kv {

// Both frac and asked start at the requested position; setPosition later updates both, while place
// updates only frac.
Axes::Axes(Figure* fig, const QRectF& position) : figure_(fig), d(std::make_unique<AxesPrivate>()) {
  d->q = this;
  d->fig = fig;
  d->frac = position;
  d->asked = position;
  QCustomPlot* plot = fig->d->plot;
  d->rect = new QCPAxisRect(plot, true);
  d->rect->setLayer(QStringLiteral("background"));
  // With automatic margins off and zero margins, the rect fills exactly its layout cell; labels,
  // title and offset factors are placed outside it by the anchor functions in makeInternalTexts.
  d->rect->setAutoMargins(QCP::msNone);
  d->rect->setMargins(QMargins());
  d->rect->setMinimumSize(1, 1);
  d->rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  d->rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  fig->d->layout->add(d->rect, position);
  // Index 0 is always the x axis and 1 the y axis, here and in every ax[] access below.
  for (int w = 0; w < 2; ++w) d->ax[w].ticker = QSharedPointer<ScalarTicker>::create();
  d->makeInternalTexts();
  AxesPrivate* dp = d.get();
  // A range change not flagged as internal, such as a user drag or zoom, marks the x axis as no
  // longer autoscaled.
  QObject::connect(d->xb(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), d->rect, [dp](const QCPRange&) {
    if (!dp->internalRange) dp->ax[0].autoscale = false;
  });
  QObject::connect(d->yl(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), d->rect, [dp](const QCPRange&) {
    if (!dp->internalRange) dp->ax[1].autoscale = false;
  });
  // Four significant digits in %g style: for example x 0.123456 and y 12345.6 read as x=0.1235
  // y=1.235e+04.
  d->coordFormatter = [](double x, double y) {
    return QStringLiteral("x=%1 y=%2").arg(QString::fromStdString(pyFormat("%.4g", x)),
                                          QString::fromStdString(pyFormat("%.4g", y)));
  };
  d->applyAxisLook();
  // The initial 0..1 range is flagged as internal so that both axes stay autoscaled.
  d->internalRange = true;
  d->xb()->setRange(0, 1);
  d->yl()->setRange(0, 1);
  d->internalRange = false;
}

// The title, the axis labels and the power-of-ten factors: texts placed at each draw.
void AxesPrivate::makeInternalTexts() {
  QCustomPlot* plot = fig->d->plot;
  // Each internal text starts empty and gets its own LayerItem on the text layer; its anchorFn
  // supplies the pixel anchor afresh at every draw, so it follows layout and tick-label changes.
  auto makeInternal = [&](Qt::Alignment h, Qt::Alignment v, double rot) {
    TextProps p;
    p.hAlign = h;
    p.vAlign = v;
    p.rotation = rot;
    auto t = std::unique_ptr<Text>(new Text(q, QString(), {}, p, std::nullopt, {}));
    auto* st = textState(t.get());
    st->item = std::make_unique<LayerItem>(plot, QString::fromLatin1(kTextLayer));
    Text* raw = t.get();
    st->item->drawFn = [this, raw](QCPPainter* p) { drawText(p, raw); };
    return t;
  };
  // Bottom-aligned, so the title's lower edge rests on its anchor above the box.
  title = makeInternal(Qt::AlignHCenter, Qt::AlignBottom, 0);
  ax[0].label = makeInternal(Qt::AlignHCenter, Qt::AlignTop, 0);
  ax[1].label = makeInternal(Qt::AlignHCenter, Qt::AlignBottom, 90);
  // The x offset factor ends at the box's right edge; the y factor starts at its top-left or
  // top-right corner.
  ax[0].offset = makeInternal(Qt::AlignRight, Qt::AlignTop, 0);
  ax[1].offset = makeInternal(Qt::AlignLeft, Qt::AlignBottom, 0);
  AxesPrivate* dp = this;
  textState(title.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    // The tick-label extent above the box is added only when the x axis sits on top, since only
    // then do labels occupy that space.
    const double up = dp->xTop ? dp->tickExtents().top() : 0;
    return QPointF(r.center().x() + 0.5, r.top() - up - dp->fig->px(6));
  };
  // A label set at coordinates of the axes box, moved clear of the tick labels.
  const auto atCoords = [dp](int which) {
    const QRect r = dp->rect->rect();
    const QPointF c = dp->ax[which].labelCoords;
    // labelCoords are fractions of the box with y measured upward from the bottom edge: with left
    // 100, width 400, bottom+1 at 300 and height 200, coords (0.5, -0.1) give (300, 320) before
    // clearOfTickLabels adjusts the point.
    return dp->clearOfTickLabels(which, QPointF(r.left() + c.x() * r.width(), r.bottom() + 1 - c.y() * r.height()));
  };
  textState(ax[0].label.get())->anchorFn = [dp, atCoords] {
    if (dp->ax[0].labelAtCoords) return atCoords(0);
    const QRect r = dp->rect->rect();
    const QMarginsF e = dp->tickExtents();
    // The x label goes 4 scaled pixels beyond the tick labels on whichever side the x axis is
    // drawn.
    if (dp->xTop) return QPointF(r.center().x() + 0.5, r.top() - e.top() - dp->fig->px(4));
    return QPointF(r.center().x() + 0.5, r.bottom() + 1 + e.bottom() + dp->fig->px(4));
  };
  textState(ax[1].label.get())->anchorFn = [dp, atCoords] {
    if (dp->ax[1].labelAtCoords) return atCoords(1);
    const QRect r = dp->rect->rect();
    const QMarginsF e = dp->tickExtents();
    if (dp->yRight) return QPointF(r.right() + 1 + e.right() + dp->fig->px(4), r.center().y() + 0.5);
    return QPointF(r.left() - e.left() - dp->fig->px(4), r.center().y() + 0.5);
  };
  textState(ax[0].offset.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    const QMarginsF e = dp->tickExtents();
    const QPointF at(r.right() + 1, r.bottom() + 1 + e.bottom() + dp->fig->px(1));
    return dp->insideCanvas(dp->ax[0].offset.get(), at);
  };
  textState(ax[1].offset.get())->anchorFn = [dp] {
    const QRect r = dp->rect->rect();
    if (dp->yRight) return dp->insideCanvas(dp->ax[1].offset.get(), QPointF(r.right() + 1, r.top() - dp->fig->px(2)));
    return dp->insideCanvas(dp->ax[1].offset.get(), QPointF(r.left(), r.top() - dp->fig->px(2)));
  };
}

// Each curve is removed from the plot, which deletes it, and each line's curve pointer is nulled
// so nothing reaches a deleted plottable when the lines are destroyed with d.
Axes::~Axes() {
  QCustomPlot* plot = figure_->d->plot;
  for (auto& l : d->lines) {
    if (auto* c = curveOf(l.get())) plot->removePlottable(c);
    l->curve_ = nullptr;
  }
  for (auto* c : d->cursorPool) plot->removePlottable(c);
}

// Empty spans are accepted; only unequal lengths throw.
Line* Axes::plot(std::span<const double> x, std::span<const double> y, const LineProps& props) {
  if (x.size() != y.size()) {
    throw Error(QStringLiteral("x and y must have the same length (%1 and %2)").arg(x.size()).arg(y.size()));
  }
  auto line = std::unique_ptr<Line>(new Line(this, props));
  // Only lines without a valid colour take the next cycle colour, so an explicit colour leaves the
  // cycle where it is.
  if (!line->color_.isValid()) line->color_ = withAlpha(d->nextCycleColor(), props.alpha);
  line->curve_ = d->makeCurve(props.role);
  // arrayFor returns an empty vector that may already have capacity; assign then fills it without
  // a fresh allocation when it fits.
  line->x_ = d->arrayFor(x.size());
  line->x_.assign(x.begin(), x.end());
  line->y_ = d->arrayFor(y.size());
  line->y_.assign(y.begin(), y.end());
  line->sync();
  d->lines.push_back(std::move(line));
  return d->lines.back().get();
}

namespace {

// Arrays shorter than this are not worth keeping: their memory is no first-touch cost.
constexpr size_t kSpareFrom = size_t(1) << 15;
// Cap on the spare pool; when more are kept, only the largest stay.
constexpr size_t kSpareArrays = 12;
// A kept buffer serves n values when it holds them without being much larger: pages written
// before cost far less than fresh ones, but a far larger buffer would hold memory for nothing.
constexpr bool spareFits(size_t capacity, size_t n) { return capacity >= n && capacity <= 2 * n + 4096; }

}  // namespace

// Moves each of the line's arrays with capacity of at least 32768 doubles into the pool. The timer
// request is made at most once until it fires, so the pool lives only until control returns to the
// event loop. Only plots made in the same pass as the removals, such as a clear followed by new
// plots, reuse the buffers.
void AxesPrivate::keepArrays(Line* line) {
  for (std::vector<double>* a : {&line->x_, &line->y_}) {
    if (a->capacity() < kSpareFrom) continue;
    spareArrays.push_back(std::move(*a));
    // A moved-from vector has no guaranteed state; clear makes it a defined empty vector.
    a->clear();
  }
  // Sorting by descending capacity before cutting to 12 keeps the largest buffers.
  if (spareArrays.size() > kSpareArrays) {
    std::sort(spareArrays.begin(), spareArrays.end(),
              [](const auto& a, const auto& b) { return a.capacity() > b.capacity(); });
    spareArrays.resize(kSpareArrays);
  }
  if (!spareReleaseAsked && !spareArrays.empty()) {
    spareReleaseAsked = true;
    QTimer::singleShot(0, &spareKeeper, [this] {
      spareArrays.clear();
      spareReleaseAsked = false;
    });
  }
}

// Takes the smallest spare buffer that fits: for n = 100000, buffers with capacity 100000 through
// 204096 qualify. Returns an empty vector with no capacity when none fits, and removes the chosen
// buffer from the pool.
std::vector<double> AxesPrivate::arrayFor(size_t n) {
  auto best = spareArrays.end();
  for (auto it = spareArrays.begin(); it != spareArrays.end(); ++it) {
    const size_t cap = it->capacity();
    if (spareFits(cap, n) && (best == spareArrays.end() || cap < best->capacity())) best = it;
  }
  if (best == spareArrays.end()) return {};
  std::vector<double> out = std::move(*best);
  spareArrays.erase(best);
  out.clear();
  return out;
}

// span tells the line which kind of span it is: axvline passes 1 and axhline passes 2. A Data role
// is changed to Other.
Line* AxesPrivate::addSpanLine(int span, std::vector<double> x, std::vector<double> y, const LineProps& propsIn) {
  LineProps props = propsIn;
  if (props.role == LineRole::Data) props.role = LineRole::Other;
  auto line = std::unique_ptr<Line>(new Line(q, props));
  // The default colour does not advance the colour cycle: white under the style named
  // dark_background, otherwise the cycle's first colour.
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

// Reordering the list changes the order in which legend(props) collects labels. Moving the curve
// to another layer and back appends it to the end of its own layer, so it draws above that layer's
// other curves; cursor-role curves are left where they are.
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

// Order matters: legend entries pointing at the line go first, then the curve is released and the
// arrays are kept, and only then does erase destroy the Line and its vectors. Unknown pointers are
// ignored.
void Axes::removeLine(Line* line) {
  auto it = std::find_if(d->lines.begin(), d->lines.end(), [&](const auto& p) { return p.get() == line; });
  if (it == d->lines.end()) return;
  if (d->legend) {
    auto& en = d->legend->entries_;
    en.erase(std::remove_if(en.begin(), en.end(), [&](const auto& e) { return e.first == line; }), en.end());
  }
  d->releaseCurve(line);
  d->keepArrays(line);
  d->lines.erase(it);
}

namespace {

// Values a piece of a map's fill holds at least: below two of these a map is filled on one thread.
constexpr size_t kRowsGrain = size_t(1) << 18;

// Ascending copy of an axis; reports whether it was reversed. Throws when not monotonic.
std::vector<double> ascendingAxis(std::span<const double> v, bool& reversed, const char* name) {
  // Finiteness is checked before monotonicity, so NaN or infinity gets its own message.
  for (double a : v) {
    if (!std::isfinite(a)) throw Error(QStringLiteral("the %1 grid holds a value that is not finite").arg(QLatin1String(name)));
  }
  // Direction is judged from the ends only: {3, 2, 1} becomes {1, 2, 3} with reversed set. {2, 1,
  // 3} is not reversed and then fails the check below. Equal neighbours pass.
  reversed = v.size() > 1 && v.front() > v.back();
  std::vector<double> out(v.begin(), v.end());
  if (reversed) std::reverse(out.begin(), out.end());
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] < out[i - 1]) throw Error(QStringLiteral("the %1 grid is not monotonic").arg(QLatin1String(name)));
  }
  return out;
}

}  // namespace

// z is row-major with x.size() values per row, row j belonging to y[j]. The row callback reads
// straight from the caller's span during this call only.
MapArtist* Axes::contourf(std::span<const double> x, std::span<const double> y, std::span<const double> z, int levels,
                          const QString& cmap) {
  if (x.size() < 2 || y.size() < 2) throw Error(QStringLiteral("a filled contour needs at least a 2 x 2 grid"));
  if (z.size() != x.size() * y.size()) {
    throw Error(QStringLiteral("z has %1 values, the grid %2 x %3").arg(z.size()).arg(y.size()).arg(x.size()));
  }
  const size_t n = x.size();
  return contourf(x, y, [z, n](size_t row, double* out) { std::copy_n(z.data() + row * n, n, out); }, levels, cmap);
}

// rows(j, out) must write x.size() values for grid row j. Rows are stored so that both axes
// ascend: with a descending y grid, source row j lands at stored row m-1-j, and a descending x
// grid reverses each row in place.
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
  // The value buffer may be a reused one from valuesFor, and the image cache takes over whatever
  // spare image is held, possibly a null one.
  st->r.values = d->valuesFor(n * m);
  st->r.cache = std::move(d->spareImage);
  MapValues& v = *st->r.values;
  v.nx_ = n;
  v.ny_ = m;
  v.rx_ = rx;
  v.ry_ = ry;
  // Rows are written straight into the map's own buffer in ascending order, in pieces of rows
  // side by side: the buffer is fresh memory the first time, and its pages cost far more to
  // fault in than to write. The range is taken from each row while it is still in the cache.
  struct Range {
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  };
  // The grain is counted in rows: for n = 1000 columns, 262144 / 1000 + 1 gives 263 rows per
  // piece.
  const size_t grain = kRowsGrain / std::max<size_t>(n, 1) + 1;
  std::vector<Range> ranges(pieceCount(m, grain));
  // Each piece writes only its own rows and its own ranges[k], so pieces share no written state.
  inPieces(m, grain, [&](size_t k, size_t b, size_t e) {
    Range& r = ranges[k];
    for (size_t j = b; j < e; ++j) {
      double* dst = v.z_.get() + (ry ? m - 1 - j : j) * n;
      rows(j, dst);
      if (rx) std::reverse(dst, dst + n);
      widenRange(dst, n, 0.0, r.lo, r.hi);
    }
  });
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Range& r : ranges) {
    lo = std::min(lo, r.lo);
    hi = std::max(hi, r.hi);
  }
  // The range stays at +inf..-inf when no value is finite, and the comparison is then false.
  if (!(lo <= hi)) throw Error(QStringLiteral("the map holds no finite value"));
  art->zmin_ = lo;
  art->zmax_ = hi;
  art->levels_ = levels;
  st->r.zmin = lo;
  st->r.zmax = hi;
  st->r.levels = levels;
  st->r.cmap = &art->cmap_;
  st->r.bandColors.resize(size_t(levels));
  // Band colours are spread evenly over the colour map: 5 levels sample it at 0, 0.25, 0.5, 0.75
  // and 1, and a single level at 0.
  for (int b = 0; b < levels; ++b) st->r.bandColors[size_t(b)] = art->cmap_.rgbAt(levels > 1 ? double(b) / (levels - 1) : 0);
  st->extent = QRectF(QPointF(st->r.x.front(), st->r.y.front()), QPointF(st->r.x.back(), st->r.y.back()));
  st->item = std::make_unique<LayerItem>(figure_->d->plot, QString::fromLatin1(kMapsLayer));
  AxesPrivate* dp = d.get();
  MapState* sp = st;
  // The callbacks hold raw pointers to the AxesPrivate and MapState, which must outlive the draw
  // item.
  st->item->drawFn = [dp, sp](QCPPainter* p) { sp->r.draw(p, dp->xb(), dp->yl(), dp->rect->rect()); };
  st->item->clipFn = [dp] { return dp->rect->rect(); };
  d->maps.push_back(std::move(art));
  return d->maps.back().get();
}

// z is row-major with row 0 first. Without an extent, pixel centres fall on whole numbers: 3 rows
// and 4 columns span x -0.5..3.5 and y 2.5 down to -0.5.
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
  // A default extent has b greater than t, so flipY is set and ascending-y row j holds image row
  // j. Together with the reversed y axis below, this shows row 0 at the top.
  const bool flipX = l > r, flipY = b > t;  // row 0 is drawn at the top end t
  const double xl = std::min(l, r), xr = std::max(l, r), yb = std::min(b, t), yt = std::max(b, t);
  st->r.image = true;
  st->r.nx = cols;
  st->r.ny = rows;
  st->r.x.resize(size_t(cols) + 1);
  st->r.y.resize(size_t(rows) + 1);
  // There are cols+1 evenly spaced cell edges: 4 columns over -0.5..3.5 give -0.5, 0.5, 1.5, 2.5,
  // 3.5.
  for (int i = 0; i <= cols; ++i) st->r.x[size_t(i)] = xl + (xr - xl) * i / cols;
  for (int j = 0; j <= rows; ++j) st->r.y[size_t(j)] = yb + (yt - yb) * j / rows;
  st->r.values = d->valuesFor(z.size());
  st->r.values->nx_ = size_t(cols);
  st->r.values->ny_ = size_t(rows);
  st->r.values->ry_ = !flipY;
  st->r.values->rx_ = flipX;
  double* iz = st->r.values->z_.get();
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int j = 0; j < rows; ++j) {
    // Ascending-y row j holds image row rows-1-j unless the extent runs downwards.
    const int src = flipY ? j : rows - 1 - j;
    for (int i = 0; i < cols; ++i) {
      const double v = z[size_t(src) * size_t(cols) + size_t(flipX ? cols - 1 - i : i)];
      iz[size_t(j) * size_t(cols) + size_t(i)] = v;
      // NaN fails both comparisons and never widens the range; an all-NaN image falls back to 0..1
      // below.
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (!(lo <= hi)) lo = 0, hi = 1;
  art->zmin_ = vmin.value_or(lo);
  art->zmax_ = vmax.value_or(hi);
  // A zero level count marks a continuous colour scale rather than bands.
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

// Destroys all maps but keeps the largest value buffer and the largest image cache for the next
// map. Ties go to the later map, and a null spare image counts as 0 bytes, so the first non-null
// cache is always taken.
void AxesPrivate::dropMaps() {
  for (const auto& m : maps) {
    MapRenderer& r = mapState(m.get())->r;
    // The largest is the one worth keeping; it is written again only once nobody else reads it.
    if (r.values && (!spareValues || r.values->capacity_ >= spareValues->capacity_))
      spareValues = std::move(r.values);
    if (!r.cache.isNull() && r.cache.sizeInBytes() >= spareImage.sizeInBytes()) spareImage = std::move(r.cache);
  }
  maps.clear();
}

// The spare is handed out only when nothing else holds it, for example through MapArtist::values,
// and its capacity fits count. Otherwise a fresh, uninitialised buffer is made, which the callers
// fill completely.
std::shared_ptr<MapValues> AxesPrivate::valuesFor(size_t count) {
  std::shared_ptr<MapValues> v = std::move(spareValues);
  // Pages written before cost far less than fresh ones; a much larger buffer is given back instead.
  if (!v || v.use_count() != 1 || !spareFits(v->capacity_, count)) {
    v = std::make_shared<MapValues>();
    v->z_ = std::make_unique_for_overwrite<double[]>(count);
    v->capacity_ = count;
    adviseHugePages(v->z_.get(), count * sizeof(double));
  }
  return v;
}

std::vector<MapArtist*> Axes::maps() const {
  std::vector<MapArtist*> out;
  for (const auto& m : d->maps) out.push_back(m.get());
  return out;
}

// Builds a colour bar inside these axes for map. Any maps these axes already hold, a previous bar
// included, are dropped first. A constant map at 5 gets bar limits 5..6 so the axis has a nonzero
// length, while contour bars keep the map's exact zmin and zmax.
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
  MapArtist* bar = d->barBands(props.vertical, isImage, lo, hi, levels, cmapName);
  // Exact range ends, so that the bar's bands match the map's.
  if (!isImage) {
    auto* st = mapState(bar);
    st->r.zmin = zmin;
    st->r.zmax = zmax;
    bar->zmin_ = zmin;
    bar->zmax_ = zmax;
  }
  // along is the axis parallel to the bar's length, which is y for a vertical bar; the short axis
  // is fixed at 0..1.
  const int along = props.vertical ? 1 : 0, across = props.vertical ? 0 : 1;
  d->setLim(across, 0, 1, true);
  d->setLim(along, lo, hi, true);
  // An empty tick list leaves the ticker automatic.
  d->ax[along].ticker->fixed = !props.ticks.empty();
  d->ax[along].ticker->fixedTicks = props.ticks;
  // Ticks given one by one (the ends of the range) read in full: a shared factor over a thin bar
  // has no room beside its label and its top value.
  d->ax[along].ticker->sciOn = props.ticks.empty();
  d->barTicks(props);
  setFrameOn(props.frameOn);
  if (props.vertical) {
    setYLabel(props.label);
    setLabelRotation(AxisWhich::Y, props.labelRotation);
    // A negative x in labelPosition means the default placement beside the ticks.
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

// The bar's own bands over lo..hi: the map's bands, or a gradient image for an image map.
MapArtist* AxesPrivate::barBands(bool vertical, bool isImage, double lo, double hi, int levels, const QString& cmapName) {
  const std::vector<double> gx{0, 1}, gy{lo, hi};
  MapArtist* bar;
  if (vertical) {
    const std::vector<double> gz{lo, lo, hi, hi};
    bar = isImage ? nullptr : q->contourf(gx, gy, gz, levels, cmapName);
    if (!bar) {
      std::vector<double> img(256);
      for (int k = 0; k < 256; ++k) img[size_t(k)] = hi - (hi - lo) * k / 255.0;
      bar = q->imshow(img, 256, 1, cmapName, QRectF(0, lo, 1, hi - lo), lo, hi);
    }
  } else {
    const std::vector<double> gz{lo, hi, lo, hi};
    bar = isImage ? nullptr : q->contourf(gy, gx, gz, levels, cmapName);
    if (!bar) {
      std::vector<double> img(256);
      for (int k = 0; k < 256; ++k) img[size_t(k)] = lo + (hi - lo) * k / 255.0;
      bar = q->imshow(img, 1, 256, cmapName, QRectF(lo, 0, hi - lo, 1), lo, hi);
    }
  }
  return bar;
}

// Ticks and their labels on the bar's long side only, on the side asked for.
void AxesPrivate::barTicks(const ColorBarProps& props) {
  TickParams tp;
  tp.axis = AxisWhich::Both;
  tp.bottom = tp.top = tp.left = tp.right = false;
  tp.labelBottom = tp.labelTop = tp.labelLeft = tp.labelRight = false;
  q->tickParams(tp);
  TickParams on;
  on.axis = props.vertical ? AxisWhich::Y : AxisWhich::X;
  if (props.vertical) {
    const bool right = props.side == QLatin1String("right");
    on.left = !right;
    on.labelLeft = !right;
    on.right = right;
    on.labelRight = right;
    yRight = right;
  } else {
    const bool top = props.side == QLatin1String("top");
    on.bottom = !top;
    on.labelBottom = !top;
    on.top = top;
    on.labelTop = top;
    xTop = top;
  }
  on.color = props.tickColor;
  on.labelColor = props.tickColor;
  q->tickParams(on);
}

ColorBar* Axes::colorBar() const { return d->colorBar.get(); }

// Only texts made here with clipOn are clipped to the box; annotations are never clipped.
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

// Erasing destroys the Text and its draw item; an unknown pointer changes nothing.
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

// Collects each line's label in list order, which moveToEnd can change.
Legend* Axes::legend(const LegendProps& props) {
  QStringList texts;
  for (const auto& l : d->lines) texts << l->label();
  return legend(texts, props);
}

Legend* Axes::currentLegend() const { return d->legend.get(); }
void Axes::removeLegend() { d->legend.reset(); }

}  // namespace kv
