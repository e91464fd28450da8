#include "plotting/figure/layout_check.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "plotting/figure/figure_private.h"

namespace kv {

struct LayoutReader {
  static AxesPrivate* of(Axes* ax) { return ax->d.get(); }
};

namespace {

// Less than a pixel of contact is antialiasing, not a collision.
constexpr double kTolerance = 1.0;

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

void addTickLabels(std::vector<PlacedText>& out, const QString& prefix, QCPAxis* a, std::vector<PlacedText>& cut) {
  const char* side = a->axisType() == QCPAxis::atLeft     ? "left"
                     : a->axisType() == QCPAxis::atRight  ? "right"
                     : a->axisType() == QCPAxis::atTop    ? "top"
                                                          : "bottom";
  // Inside the axes (negative padding, as on the map) a label at the very end of an axis is left
  // out by design; outside it, a label left out was pushed off the canvas by the layout.
  const bool inside = a->tickLabelPadding() < 0;
  for (TickLabelBox& b : tickLabelBoxes(a)) {
    PlacedText t{prefix + QStringLiteral("%1 tick label %2").arg(QLatin1String(side), quoted(b.text)), b.rect};
    if (!b.cut) out.push_back(std::move(t));
    else if (!inside) cut.push_back(std::move(t));
  }
}

// The rectangle a text takes when drawn at this anchor, as drawText lays it out.
QRectF textRectAt(const Text* t, const QFont& font, QPointF anchor) {
  const TextProps& pr = t->props();
  MathTextLayout lay;
  try {
    lay = MathTextLayout::layout(t->text(), font);
  } catch (const MathTextError&) {
    lay = MathTextLayout::layout(QString(t->text()).replace(QLatin1String("$"), QLatin1String("\\$")), font);
  }
  QTransform tr;
  tr.translate(anchor.x(), anchor.y());
  tr.rotate(-pr.rotation);
  return tr.mapRect(alignedBlock(pr, lay));
}

// Two boxes meet when they overlap by more than half a pixel both ways (less is antialiasing).
bool hit(const QRectF& r, const QRectF& o) {
  const QRectF both = r.intersected(o);
  return both.width() > 0.5 && both.height() > 0.5;
}

bool covers(const QRectF& r, const std::vector<QRectF>& obstacles) {
  return std::any_of(obstacles.begin(), obstacles.end(), [&](const QRectF& o) { return hit(r, o); });
}

// The shortest move of at along one of dirs that clears every obstacle and stays on the canvas,
// stepping past the obstacles it still meets; none when no direction gets clear.
std::optional<QPointF> shortestClearShift(const QRectF& at, const std::vector<QRectF>& obstacles,
                                          const std::vector<QPointF>& dirs, const QRectF& canvas) {
  double best = -1;
  QPointF bestShift;
  for (const QPointF& dir : dirs) {
    double shift = 0;
    QRectF r = at;
    for (int round = 0; round < 64 && covers(r, obstacles); ++round) {
      double step = 0;
      for (const QRectF& o : obstacles) {
        if (!hit(r, o)) continue;
        if (dir.x() > 0) step = std::max(step, o.right() - r.left());
        if (dir.x() < 0) step = std::max(step, r.right() - o.left());
        if (dir.y() > 0) step = std::max(step, o.bottom() - r.top());
        if (dir.y() < 0) step = std::max(step, r.bottom() - o.top());
      }
      shift += step;
      r = at.translated(dir * shift);
    }
    if (covers(r, obstacles) || !canvas.contains(r)) continue;
    if (best < 0 || shift < best) {
      best = shift;
      bestShift = dir * shift;
    }
  }
  if (best < 0) return std::nullopt;
  return bestShift;
}

void addText(std::vector<PlacedText>& out, const QString& what, const Text* t) {
  if (!t || t->text().isEmpty() || !t->isVisible()) return;
  const QRectF r = t->boundingRect();
  if (r.width() <= 0 || r.height() <= 0) return;
  out.push_back({what + QLatin1Char(' ') + quoted(t->text()), r});
}

std::vector<PlacedText> collect(Figure& figure, std::vector<PlacedText>* dropped) {
  figure.draw();
  std::vector<PlacedText> out, cut;
  const auto all = figure.allAxes();
  for (size_t k = 0; k < all.size(); ++k) {
    Axes* ax = all[k];
    AxesPrivate* d = LayoutReader::of(ax);
    const QString prefix = QStringLiteral("axes %1 ").arg(k);
    if (d->axisOn) {
      for (QCPAxis* a : {d->xb(), d->xt(), d->yl(), d->yr()}) addTickLabels(out, prefix, a, cut);
    }
    addText(out, prefix + QStringLiteral("title"), d->title.get());
    addText(out, prefix + QStringLiteral("x label"), d->ax[0].label.get());
    addText(out, prefix + QStringLiteral("y label"), d->ax[1].label.get());
    addText(out, prefix + QStringLiteral("x offset"), d->ax[0].offset.get());
    addText(out, prefix + QStringLiteral("y offset"), d->ax[1].offset.get());
    for (const Text* t : ax->texts()) addText(out, prefix + QStringLiteral("text"), t);
    if (const Legend* lg = ax->currentLegend()) {
      const QRectF r = lg->boundingRect();
      if (r.width() > 0 && r.height() > 0)
        out.push_back({prefix + QStringLiteral("legend ") + quoted(lg->texts().join(QLatin1Char(','))), r});
    }
  }
  if (dropped) *dropped = std::move(cut);
  return out;
}

}  // namespace

std::vector<TickLabelBox> tickLabelBoxes(QCPAxis* a) {
  std::vector<TickLabelBox> out;
  if (!a->visible() || !a->ticks() || !a->tickLabels()) return out;
  const QVector<double> ticks = a->tickVector();
  const QVector<QString> labels = a->tickVectorLabels();
  const QRect ar = a->axisRect()->rect();
  const QRect vp = a->parentPlot()->viewport();
  // The widget's own placement: beyond the outward tick length and the padding, centred on the
  // tick, from the font's bounding box of the text.
  const int dist = std::max(0, std::max(a->tickLengthOut(), a->subTickLengthOut())) + a->tickLabelPadding();
  const QFontMetrics fm(a->tickLabelFont());
  const bool horizontal = a->orientation() == Qt::Horizontal;
  for (qsizetype i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
    const QString& s = labels[i];
    if (s.isEmpty()) continue;
    QRect b = fm.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, s);
    b.moveTopLeft(QPoint(0, 0));
    const double pos = a->coordToPixel(ticks[i]);
    QPointF anchor;
    QPoint off;
    switch (a->axisType()) {
      case QCPAxis::atLeft:
        anchor = QPointF(ar.left() - dist, pos);
        off = QPoint(-b.width(), int(-b.height() / 2.0));
        break;
      case QCPAxis::atRight:
        anchor = QPointF(ar.right() + dist, pos);
        off = QPoint(0, int(-b.height() / 2.0));
        break;
      case QCPAxis::atTop:
        anchor = QPointF(pos, ar.top() - dist);
        off = QPoint(int(-b.width() / 2.0), -b.height());
        break;
      default:
        anchor = QPointF(pos, ar.bottom() + dist);
        off = QPoint(int(-b.width() / 2.0), 0);
        break;
    }
    TickLabelBox box{s, QRectF(anchor + QPointF(off), QSizeF(b.size()))};
    box.cut = horizontal ? (box.rect.left() < vp.left() || box.rect.right() > vp.right())
                         : (box.rect.top() < vp.top() || box.rect.bottom() > vp.bottom());
    out.push_back(std::move(box));
  }
  return out;
}

QPointF AxesPrivate::clearOfTickLabels(int which, QPointF anchor) const {
  const AxisState& s = ax[which];
  const Text* label = s.label.get();
  if (!s.labelAtCoords || !label || label->text().isEmpty()) return anchor;
  // The label's own axis counts as one band across the whole axes, so the label never stands
  // in the row (or column) of its tick labels, where it would read as one of them.
  const double gap = fig->px(2);
  const QRectF box = QRectF(rect->rect());
  std::vector<QRectF> obstacles;
  for (QCPAxis* a : {xb(), xt(), yl(), yr()}) {
    const bool own = (which == 0) == (a->orientation() == Qt::Horizontal);
    QRectF band;
    for (const TickLabelBox& b : tickLabelBoxes(a)) {
      if (b.cut) continue;
      if (own) band = band.isNull() ? b.rect : band.united(b.rect);
      else obstacles.push_back(b.rect.adjusted(-gap, -gap, gap, gap));
    }
    if (band.isNull()) continue;
    if (which == 0) band = band.united(QRectF(box.left(), band.top(), box.width(), band.height()));
    else band = band.united(QRectF(band.left(), box.top(), band.width(), box.height()));
    obstacles.push_back(band.adjusted(-gap, -gap, gap, gap));
  }
  // The x label is drawn first: the y label keeps off it as it stands now.
  if (which == 1 && ax[0].labelAtCoords) {
    const QRectF x = ax[0].label->boundingRect();
    if (!ax[0].label->text().isEmpty() && x.width() > 0) obstacles.push_back(x.adjusted(-gap, -gap, gap, gap));
  }
  // The tick labels of the figure's other axes (a colour bar's values over the map) count too.
  for (const auto& other : fig->d->axes) {
    const AxesPrivate* o = other->d.get();
    if (o == this || !o->axisOn) continue;
    for (QCPAxis* a : {o->xb(), o->xt(), o->yl(), o->yr()})
      for (const TickLabelBox& b : tickLabelBoxes(a))
        if (!b.cut) obstacles.push_back(b.rect.adjusted(-gap, -gap, gap, gap));
  }
  const TextProps& pr = label->props();
  const QFont font = fig->d->font(pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize(), pr.bold, pr.fontFamily);
  const QRectF at = textRectAt(label, font, anchor);
  if (!covers(at, obstacles)) return anchor;
  // A label moves across its own axis (an x label up or down, a y label sideways); one placed
  // beyond an end of its axis, as a colour bar's label above the bar, moves further beyond it.
  const double along = which == 0 ? s.labelCoords.x() : s.labelCoords.y();
  std::vector<QPointF> dirs;
  if (along > 1) dirs = {which == 0 ? QPointF(1, 0) : QPointF(0, -1)};
  else if (along < 0) dirs = {which == 0 ? QPointF(-1, 0) : QPointF(0, 1)};
  else if (which == 0) dirs = {QPointF(0, -1), QPointF(0, 1)};
  else dirs = {QPointF(1, 0), QPointF(-1, 0)};
  // Wholly inside: a label that would touch the edge stands better on the other side.
  const std::optional<QPointF> shift = shortestClearShift(at, obstacles, dirs, QRectF(fig->d->plot->viewport()));
  return shift ? anchor + *shift : anchor;
}

void AxesPrivate::keepInsideLabelsApart() {
  for (auto& s : ax) s.ticker->blankAt.clear();
  if (!axisOn) return;
  const QRect vp = fig->d->plot->viewport();
  // The box as the coming layout places it (the widget's own rectangle is still the last one).
  const QRectF box(frac.left() * vp.width(), (1 - frac.top() - frac.height()) * vp.height(), frac.width() * vp.width(),
                   frac.height() * vp.height());
  struct Side {
    QCPAxis* axis;
    bool shown;
  };
  std::vector<QRectF> rects[2];
  std::vector<double> ticksOf[2];
  bool inside[2] = {false, false};
  for (int w = 0; w < 2; ++w) {
    if (ax[w].pad >= 0) continue;
    inside[w] = true;
    QCPAxis* main = w == 0 ? xb() : yl();
    QVector<double> ticks;
    QVector<QString> labels;
    ax[w].ticker->generate(main->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
    const QFontMetrics fm(tickFont(w));
    std::vector<QSize> sizes;
    double extent = 0;
    for (const QString& s : labels) {
      QRect b = fm.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, s);
      sizes.push_back(b.size());
      extent = std::max(extent, double(w == 0 ? b.height() : b.width()));
    }
    const double inward = std::ceil(std::max(fig->px(-ax[w].pad), extent + fig->px(2)));
    const Side sides[2] = {{w == 0 ? xb() : yl(), w == 0 ? bottom.labels : left.labels},
                           {w == 0 ? xt() : yr(), w == 0 ? top.labels : right.labels}};
    const QCPRange range = main->range();
    const bool reversed = main->rangeReversed();
    for (const Side& sd : sides) {
      const int out = std::max(0, std::max(sd.axis->tickLengthOut(), sd.axis->subTickLengthOut()));
      sd.axis->setTickLabelPadding(-int(inward) - out);
      if (!sd.shown) continue;
      for (qsizetype i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
        if (labels[i].isEmpty()) continue;
        double f = (ticks[i] - range.lower) / range.size();
        if (reversed) f = 1 - f;
        const QSizeF sz = sizes[size_t(i)];
        QRectF r;
        if (w == 0) {
          const double px = box.left() + f * box.width();
          const double y = sd.axis == xb() ? box.bottom() - inward : box.top() + inward - sz.height();
          r = QRectF(px - sz.width() / 2, y, sz.width(), sz.height());
        } else {
          const double py = box.bottom() - f * box.height();
          const double x = sd.axis == yl() ? box.left() + inward - sz.width() : box.right() - inward;
          r = QRectF(x, py - sz.height() / 2, sz.width(), sz.height());
        }
        rects[w].push_back(r);
        ticksOf[w].push_back(ticks[i]);
      }
    }
  }
  if (!inside[0] || !inside[1]) return;
  for (size_t j = 0; j < rects[1].size(); ++j) {
    for (const QRectF& xr : rects[0]) {
      const QRectF both = rects[1][j].intersected(xr);
      if (both.width() > kTolerance && both.height() > kTolerance) {
        ax[1].ticker->blankAt.push_back(ticksOf[1][j]);
        break;
      }
    }
  }
}

QPointF AxesPrivate::insideCanvas(const Text* t, QPointF anchor) const {
  if (!t || t->text().isEmpty()) return anchor;
  const TextProps& pr = t->props();
  const QFont font = fig->d->font(pr.fontSize > 0 ? pr.fontSize : fig->defaultFontSize(), pr.bold, pr.fontFamily);
  const QRectF r = textRectAt(t, font, anchor);
  const QRect vp = fig->d->plot->viewport();
  double dx = 0, dy = 0;
  if (r.right() > vp.width()) dx = vp.width() - r.right();
  if (r.left() + dx < 0) dx = -r.left();
  if (r.bottom() > vp.height()) dy = vp.height() - r.bottom();
  if (r.top() + dy < 0) dy = -r.top();
  return anchor + QPointF(dx, dy);
}

QString LayoutProblem::text() const {
  const auto rect = [](const QRectF& r) {
    return QStringLiteral("[%1,%2 %3x%4]")
        .arg(std::lround(r.left()))
        .arg(std::lround(r.top()))
        .arg(std::lround(r.width()))
        .arg(std::lround(r.height()));
  };
  if (outside) return a.what + QLatin1Char(' ') + rect(a.rect) + QStringLiteral(" leaves the canvas");
  return a.what + QLatin1Char(' ') + rect(a.rect) + QStringLiteral(" overlaps ") + b.what + QLatin1Char(' ') +
         rect(b.rect);
}

std::vector<PlacedText> placedTexts(Figure& figure) { return collect(figure, nullptr); }

std::vector<LayoutProblem> layoutProblems(Figure& figure) {
  std::vector<PlacedText> dropped;
  const std::vector<PlacedText> texts = collect(figure, &dropped);
  const QRect vp = static_cast<QCustomPlot*>(figure.plotWidget())->viewport();
  const QRectF canvas = QRectF(vp).adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
  std::vector<LayoutProblem> out;
  for (const PlacedText& t : dropped) out.push_back({true, t, {}});
  for (const PlacedText& t : texts) {
    if (!canvas.contains(t.rect)) out.push_back({true, t, {}});
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const QRectF both = texts[i].rect.intersected(texts[j].rect);
      if (both.width() > kTolerance && both.height() > kTolerance) out.push_back({false, texts[i], texts[j]});
    }
  }
  return out;
}

QStringList layoutProblemTexts(PlotCanvas& canvas) {
  QStringList out;
  for (const LayoutProblem& p : layoutProblems(*canvas.figure)) out << p.text();
  return out;
}

}  // namespace kv
