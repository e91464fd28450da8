/*
 * Places and paints an axes' texts, annotation arrows and legend in pixel space. A text's anchor
 * comes from data, axes-fraction or figure-fraction coordinates. drawText lays the text out,
 * records its turned box in the text's state and draws any arrow from that box's edge to the
 * target. drawLegend lays entries out in a column-major grid and asks legendRect for a place: a
 * fixed anchor, a named location, or the least crowded of ten candidates as measured by crowding.
 * It then stores that place back as an axes-fraction anchor. A text the typesetter refuses is
 * drawn with its dollars escaped, and its message is appended to the figure's layout errors.
 */
#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "plotting/figure/figure_private.h"

namespace kv {

// Axes coordinates run from 0 to 1 with y up inside the axes rect; QRect::bottom is top + height -
// 1, hence the + 1. With top 10 and height 100, y = 0 maps to 110 and y = 1 maps to 10. Any other
// coordinate kind is a fraction of the whole viewport, also with y up.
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

namespace {

// Lays a text out; one the typesetter refuses is laid out with its dollars as plain text, and its
// message goes to the figure's layout errors (and to `error` when given).
MathTextLayout layoutOrPlain(const QString& text, const QFont& font, QStringList& errors, QString* error = nullptr) {
  // Every failing call appends to errors, so each redraw of the same text adds its message again.
  // The fallback escapes each dollar so the text lays out as written.
  try {
    return MathTextLayout::layout(text, font);
  } catch (const MathTextError& e) {
    const QString why = QString::fromUtf8(e.what());
    if (error) *error = why;
    errors << why;
    QString plain = text;
    plain.replace(QLatin1String("$"), QLatin1String("\\$"));
    return MathTextLayout::layout(plain, font);
  }
}

// The arrow's path from the edge of the text's box to the target, through the corner an
// "angle" connection asks for.
QVector<QPointF> arrowPath(const ArrowProps& ar, const QRectF& bounds, QPointF tgt) {
  QPointF start = bounds.center();
  QVector<QPointF> path{start};
  if (ar.connection.startsWith(QLatin1String("angle"))) {
    double angleA = 0, angleB = 60;
    // Reads comma-separated key=value parts such as "angleA=0"; a part without exactly one "=", or
    // whose number does not parse, is skipped and the default stays.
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
    // Sines are negated because pixel y grows downward. The corner solves start + s·a = tgt + u·b
    // by Cramer's rule for s; when both directions are parallel the determinant is near zero and
    // no corner is added, so the arrow runs straight.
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
  // If the first point after the centre lies inside the box, the centre is dropped and the arrow
  // starts from that point. Otherwise 30 halvings find where the segment leaves the box to within
  // 2^-30 of its length, and hi, always outside, becomes the start.
  if (bounds.contains(next)) {
    path.removeFirst();
  } else {
    double lo = 0, hi = 1;
    for (int k = 0; k < 30; ++k) {
      const double mid = (lo + hi) / 2;
      const QPointF q = start + (next - start) * mid;
      if (bounds.contains(q)) lo = mid;
      else hi = mid;
    }
    path[0] = start + (next - start) * hi;
  }
  return path;
}

// The arrow's line, stopping two points short of the target, and its head for a "->" style.
void drawArrow(QCPPainter* p, const ArrowProps& ar, QVector<QPointF> path, const Figure* fig, double pt) {
  if (path.size() < 2) return;
  QPen pen(ar.color, fig->px(ar.lineWidth));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
  QPointF end = path.back();
  const QPointF prev = path[path.size() - 2];
  const QPointF dir = end - prev;
  const double len = std::hypot(dir.x(), dir.y());
  // A last segment of zero length gives no direction, so nothing is drawn at all.
  if (len <= 0) return;
  const QPointF u = dir / len;
  end -= u * fig->px(2);
  path.back() = end;
  p->drawPolyline(path.data(), int(path.size()));
  if (ar.style.contains(QLatin1Char('>'))) {
    // The head is sized from the font, 0.4 of its pixel size long and 0.2 wide on each side, with
    // its tip at the shortened end. It is an open stroke of two lines, not a filled triangle.
    const double hl = 0.4 * fig->px(pt), hw = 0.2 * fig->px(pt);
    const QPointF nrm(-u.y(), u.x());
    const QPointF head[3] = {end - u * hl + nrm * hw, end, end - u * hl - nrm * hw};
    p->drawPolyline(head, 3);
  }
}

struct LegendEntry {
  Line* line;
  MathTextLayout lay;
};

// A legend's entries in columns, with its spacings in pixels (for a font of fs pixels) and size.
struct LegendGrid {
  std::vector<LegendEntry> entries;
  double handleLen, handleText, labelSpacing, borderPad, colSpacing, axesPad;
  int ncol = 1, rows = 0;
  std::vector<double> colWidth{}, rowHeight{};
  double w = 0, h = 0;
};

LegendGrid legendGrid(std::vector<LegendEntry> entries, int columns, double fs, double axesWidth, const QFont& font,
                      const std::vector<std::pair<Line*, QString>>& texts) {
  // The six spacings are filled by position in field order: handle length 2, handle-to-text gap
  // 0.8, label spacing 0.5, border pad 0.4, column spacing 2 and axes pad 0.5 font sizes.
  // Reordering those fields would change which spacing gets which value.
  LegendGrid g{std::move(entries), 2.0 * fs, 0.8 * fs, 0.5 * fs, 0.4 * fs, 2.0 * fs, 0.5 * fs};
  g.ncol = std::max(1, columns);
  const int n = int(g.entries.size());
  g.rows = (n + g.ncol - 1) / g.ncol;
  // A legend wider than its axes would run over the tick labels or off the canvas: plain entries
  // too long for their column are shortened at the end ("…"), keeping the start that names them.
  const double room = (axesWidth - 2 * g.axesPad - 2 * g.borderPad - (g.ncol - 1) * g.colSpacing) / g.ncol -
                      g.handleLen - g.handleText;
  // Example for room: with axes 400 px wide, fs 10 and one column, (400 - 10 - 8) - 20 - 8 = 354
  // px are left for the text. texts must run parallel to entries, index for index.
  const QFontMetricsF fm(font);
  for (size_t k = 0; k < g.entries.size(); ++k) {
    const QString& text = texts[k].second;
    if (room <= 0 || g.entries[k].lay.width() <= room || containsMath(text)) continue;
    const QString cut = fm.elidedText(text, Qt::ElideRight, room);
    try {
      g.entries[k].lay = MathTextLayout::layout(cut, font);
    } catch (const MathTextError&) {
      // The shortened text does not lay out: the entry keeps its whole text.
    }
  }
  g.colWidth.assign(size_t(g.ncol), 0.0);
  g.rowHeight.assign(size_t(g.rows), 0.0);
  // Entries fill the columns top to bottom (column k / rows, row k % rows): 5 entries in 2 columns
  // give 3 rows, with entries 0–2 in the first column and 3–4 in the second. Every row is at least
  // 0.7 font sizes high, so an empty label still takes a row.
  for (int k = 0; k < n; ++k) {
    const int c = k / g.rows, r = k % g.rows;
    g.colWidth[size_t(c)] = std::max(g.colWidth[size_t(c)], g.handleLen + g.handleText + g.entries[size_t(k)].lay.width());
    g.rowHeight[size_t(r)] = std::max({g.rowHeight[size_t(r)], g.entries[size_t(k)].lay.height(), 0.7 * fs});
  }
  g.w = 2 * g.borderPad;
  g.h = 2 * g.borderPad;
  for (double cw : g.colWidth) g.w += cw;
  g.w += (g.ncol - 1) * g.colSpacing;
  for (double rh : g.rowHeight) g.h += rh;
  g.h += (g.rows - 1) * g.labelSpacing;
  return g;
}

// The rectangle a legend of w x h pixels takes at a named place inside the box.
QRectF legendAt(const QString& loc, const QRectF& box, double w, double h) {
  double x = box.right() - w, y = box.top();
  // The words are looked for anywhere in loc, and a side that is not named means centred on that
  // axis. So "lower center" sits centred at the bottom, and "right" alone sits centred vertically
  // at the right edge.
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
}

void drawLegendHandle(QCPPainter* p, Line* l, double x, double midY, double handleLen) {
  // A line with no curve gets no handle. The line segment spans the whole handle and the marker
  // sits at its middle; "+", "x" and "|" are strokes only and get no fill, and an invisible or
  // zero-width edge gets no outline.
  auto* curve = curveOf(l);
  if (!curve) return;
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

}  // namespace

void AxesPrivate::drawText(QCPPainter* p, Text* t) {
  TextState* st = textState(t);
  // An annotation of a point outside the limits (after a zoom or a pan) is not drawn: its arrow
  // would point out of the axes.
  const bool pointOutside = t->hasArrow() && !(xb()->range().contains(st->target.x()) &&
                                               yl()->range().contains(st->target.y()));
  // An empty text or a hidden annotation clears its bounds, so its state records nothing drawn.
  if (t->text().isEmpty() || pointOutside) {
    st->bounds = QRectF();
    return;
  }
  const TextProps& pr = t->props();
  const double pt = pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize();
  const QFont font = fig->d->font(pt, pr.bold, pr.fontFamily);
  // Cleared first so that st->error holds only this draw's message.
  st->error.clear();
  const MathTextLayout lay = layoutOrPlain(t->text(), font, fig->d->layoutErrors, &st->error);
  const QPointF anchor = st->anchorFn ? st->anchorFn() : textAnchorPixel(t);
  const QRectF block = alignedBlock(pr, lay);
  // Box padding is measured in font sizes, so it grows with the text.
  const double padPx = pr.box ? pr.boxPad * fig->px(pt) : 0;
  const QRectF boxRect = block.adjusted(-padPx, -padPx, padPx, padPx);
  QTransform tr;
  tr.translate(anchor.x(), anchor.y());
  // The angle is negated because Qt turns clockwise on a y-down canvas, so a positive rotation
  // turns the text counter-clockwise on screen. bounds is the axis-aligned box around the turned,
  // padded block.
  tr.rotate(-pr.rotation);
  st->bounds = tr.mapRect(boxRect);
  const QColor color = pr.color ? *pr.color : fg();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The arrow is drawn before the text's transform is set, in plain pixels, and it leaves from the
  // edge of the turned box.
  if (t->hasArrow()) {
    const QPointF tgt(xb()->coordToPixel(st->target.x()), yl()->coordToPixel(st->target.y()));
    drawArrow(p, *t->arrow_, arrowPath(*t->arrow_, st->bounds, tgt), fig, pt);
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

QRectF AxesPrivate::legendRect(double w, double h, double axesPad) const {
  LegendState* st = legendState(legend.get());
  const LegendProps& pr = legend->props();
  const QRectF box = QRectF(rect->rect()).adjusted(axesPad, axesPad, -axesPad, -axesPad);
  // A fixed legend is placed by its anchor: the lower-left corner as a fraction of the axes rect
  // with y up, in the same form drawLegend stores after each draw.
  if (st->fixed && st->anchor.x() >= -1e9) {
    const QRect r = rect->rect();
    return QRectF(r.left() + st->anchor.x() * r.width(), r.bottom() + 1 - st->anchor.y() * r.height() - h, w, h);
  }
  // A named location other than "best" is used directly; an empty loc is treated as "best".
  if (pr.loc != QLatin1String("best") && !pr.loc.isEmpty()) return legendAt(pr.loc, box, w, h);
  static const char* order[] = {"upper right", "upper left",   "lower left",   "lower right", "right",
                                "center left", "center right", "lower center", "upper center", "center"};
  std::vector<QRectF> cands;
  for (const char* loc : order) cands.push_back(legendAt(QString::fromLatin1(loc), box, w, h));
  // Each candidate is scored by how many line points and cell crossings fall under it. The first
  // with none wins at once; otherwise the lowest count wins, ties going to the earlier place in
  // order, so counts 5, 3, 3, ... pick "upper left".
  const std::vector<long long> bad = crowding(cands);
  QRectF where;
  long long best = -1;
  for (size_t k = 0; k < cands.size(); ++k) {
    if (best < 0 || bad[k] < best) {
      best = bad[k];
      where = cands[k];
    }
    if (bad[k] == 0) break;
  }
  return where;
}

void AxesPrivate::drawLegend(QCPPainter* p) {
  Legend* lg = legend.get();
  LegendState* st = legendState(lg);
  const LegendProps& pr = lg->props();
  const double pt = pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize();
  const QFont font = fig->d->font(pt, pr.bold, pr.fontFamily);
  const double fs = fig->px(pt);
  std::vector<LegendEntry> entries;
  // Every draw lays out each label again, and any failure adds to the figure's layout errors.
  for (const auto& [line, text] : lg->entries_) entries.push_back({line, layoutOrPlain(text, font, fig->d->layoutErrors)});
  if (entries.empty()) {
    st->bounds = QRectF();
    return;
  }
  // lg->entries_ is passed as texts, so its indices match those of entries.
  const LegendGrid g = legendGrid(std::move(entries), pr.columns, fs, rect->rect().width(), font, lg->entries_);
  const QRectF where = legendRect(g.w, g.h, g.axesPad);
  st->bounds = where;
  {
    const QRect r = rect->rect();
    // legendRect reverses these two fractions exactly while the axes rect is unchanged, so a fixed
    // legend reopens at this same place; max(1, …) keeps an empty rect from dividing by zero.
    st->anchor = QPointF((where.left() - r.left()) / std::max(1, r.width()),
                         (r.bottom() + 1 - where.bottom()) / std::max(1, r.height()));
  }
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (pr.frameOn) {
    // The frame face falls back to the style's axes face; face and edge both take the frame alpha,
    // and the corners are rounded by 0.2 font sizes.
    QColor faceC = face.isValid() ? face : fig->style().axesFace;
    faceC.setAlphaF(float(pr.frameAlpha));
    QColor edgeC(0xcc, 0xcc, 0xcc);
    edgeC.setAlphaF(float(pr.frameAlpha));
    p->setPen(QPen(edgeC, fig->px(1.0)));
    p->setBrush(faceC);
    p->drawRoundedRect(where, 0.2 * fs, 0.2 * fs);
  }
  const int n = int(g.entries.size());
  double x = where.left() + g.borderPad;
  for (int c = 0; c < g.ncol; ++c) {
    double y = where.top() + g.borderPad;
    for (int r = 0; r < g.rows; ++r) {
      // Same column-major order as legendGrid; the last column may be short, hence the break.
      const int k = c * g.rows + r;
      if (k >= n) break;
      const LegendEntry& e = g.entries[size_t(k)];
      const double midY = y + g.rowHeight[size_t(r)] / 2;
      drawLegendHandle(p, e.line, x, midY, g.handleLen);
      // Each label is centred vertically on its row's midline beside the handle and drawn in the
      // foreground colour.
      e.lay.draw(*p, QPointF(x + g.handleLen + g.handleText, midY - e.lay.height() / 2), fg());
      y += g.rowHeight[size_t(r)] + g.labelSpacing;
    }
    x += g.colWidth[size_t(c)] + g.colSpacing;
  }
  p->restore();
}

}  // namespace kv
