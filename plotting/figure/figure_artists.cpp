#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "plotting/figure/dense_drawing.h"
#include "plotting/figure/figure_private.h"

namespace kv {

namespace {

struct AxisSamples {
  std::vector<int> idx;       // cell index, -1 outside the data
  std::vector<float> frac;    // position inside the cell (contour)
};

// For each pixel centre along one axis: the cell it falls in, found by binary search.
AxisSamples sampleAxis(QCPAxis* axis, bool horizontal, int start, int count, double scale,
                       const std::vector<double>& nodes, bool image) {
  AxisSamples s;
  s.idx.resize(size_t(count));
  s.frac.resize(size_t(count));
  const double lo = nodes.front(), hi = nodes.back();
  const int cells = int(nodes.size()) - 1;
  for (int k = 0; k < count; ++k) {
    const double pix = start + (k + 0.5) / scale;
    const double v = horizontal ? axis->pixelToCoord(pix) : axis->pixelToCoord(pix);
    if (!(v >= lo && v <= hi)) {
      s.idx[size_t(k)] = -1;
      continue;
    }
    auto it = std::upper_bound(nodes.begin(), nodes.end(), v);
    int i = int(it - nodes.begin()) - 1;
    i = std::clamp(i, 0, cells - 1);
    s.idx[size_t(k)] = i;
    if (!image) {
      const double w = nodes[size_t(i) + 1] - nodes[size_t(i)];
      s.frac[size_t(k)] = w > 0 ? float((v - nodes[size_t(i)]) / w) : 0.f;
    }
  }
  return s;
}

}  // namespace

void MapRenderer::draw(QCPPainter* painter, QCPAxis* keyAxis, QCPAxis* valueAxis, const QRect& clip) {
  if (x.size() < 2 || y.size() < 2) return;
  const QPointF p0 = QPointF(keyAxis->coordToPixel(x.front()), valueAxis->coordToPixel(y.front()));
  const QPointF p1 = QPointF(keyAxis->coordToPixel(x.back()), valueAxis->coordToPixel(y.back()));
  QRectF dataRect = QRectF(p0, p1).normalized();
  QRect area = dataRect.intersected(QRectF(clip)).toAlignedRect().intersected(clip);
  if (area.isEmpty()) return;
  double scale = painter->transform().m11();
  if (painter->modes().testFlag(QCPPainter::pmVectorized) || scale <= 0) scale = 1;
  const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                          .arg(keyAxis->range().lower, 0, 'g', 17)
                          .arg(keyAxis->range().upper, 0, 'g', 17)
                          .arg(valueAxis->range().lower, 0, 'g', 17)
                          .arg(valueAxis->range().upper, 0, 'g', 17)
                          .arg(int(keyAxis->rangeReversed()) * 2 + int(valueAxis->rangeReversed()))
                          .arg(area.x())
                          .arg(area.y())
                          .arg(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()))
                          .arg(scale);
  if (cache.isNull() || key != cacheKey) {
    render(keyAxis, valueAxis, area, scale);
    cacheKey = key;
  }
  painter->drawImage(QRectF(area), cache);
}

void MapRenderer::render(QCPAxis* keyAxis, QCPAxis* valueAxis, const QRect& area, double scale) {
  ++renderCount;
  const int w = std::max(1, int(std::lround(area.width() * scale)));
  const int h = std::max(1, int(std::lround(area.height() * scale)));
  // The image of the last render is painted over when its size still fits: no fresh pixels.
  if (cache.width() != w || cache.height() != h || cache.format() != QImage::Format_ARGB32_Premultiplied)
    cache = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  cache.fill(Qt::transparent);
  const double* z = values->z_.get();
  const AxisSamples cols = sampleAxis(keyAxis, true, area.left(), w, scale, x, image);
  const AxisSamples rows = sampleAxis(valueAxis, false, area.top(), h, scale, y, image);
  const size_t n = size_t(image ? nx : nx);
  const double range = zmax - zmin;
  const double toBand = range > 0 ? levels / range : 0;
  const double toUnit = range > 0 ? 1.0 / range : 0;
  const int top = levels - 1;
  for (int r = 0; r < h; ++r) {
    const int j = rows.idx[size_t(r)];
    if (j < 0) continue;
    auto* line = reinterpret_cast<QRgb*>(cache.scanLine(r));
    if (image) {
      const double* row = z + size_t(j) * n;
      for (int c = 0; c < w; ++c) {
        const int i = cols.idx[size_t(c)];
        if (i < 0) continue;
        const double v = row[i];
        if (v != v) continue;
        line[c] = cmap->rgbAt((v - zmin) * toUnit);
      }
    } else {
      const float fy = rows.frac[size_t(r)];
      const double* r0 = z + size_t(j) * n;
      const double* r1 = r0 + n;
      for (int c = 0; c < w; ++c) {
        const int i = cols.idx[size_t(c)];
        if (i < 0) continue;
        const double fx = cols.frac[size_t(c)];
        const double a = r0[i] + fx * (r0[i + 1] - r0[i]);
        const double b = r1[i] + fx * (r1[i + 1] - r1[i]);
        const double v = a + fy * (b - a);
        if (v != v) continue;  // a NaN node makes its cells see-through
        int band = int((v - zmin) * toBand);
        band = std::clamp(band, 0, top);
        line[c] = bandColors[size_t(band)];
      }
    }
  }
}

void CurvePlottable::drawMarker(QPainter* p, QChar m, QPointF c, double s, const QPen& pen, const QBrush& brush) {
  const double r = s / 2;
  p->setPen(pen);
  p->setBrush(brush);
  auto polygon = [&](int n, double radius, double startDeg) {
    QPolygonF poly;
    for (int k = 0; k < n; ++k) {
      const double a = qDegreesToRadians(startDeg + 360.0 * k / n);
      poly << QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
    }
    p->drawPolygon(poly);
  };
  switch (m.toLatin1()) {
    case 'o': p->drawEllipse(c, r, r); break;
    case '.': p->drawEllipse(c, r * 0.5, r * 0.5); break;
    case ',': p->fillRect(QRectF(c.x() - 0.5, c.y() - 0.5, 1, 1), pen.color()); break;
    case 's': p->drawRect(QRectF(c.x() - r * 0.85, c.y() - r * 0.85, r * 1.7, r * 1.7)); break;
    case '^': polygon(3, r, 90); break;
    case 'v': polygon(3, r, -90); break;
    case '<': polygon(3, r, 180); break;
    case '>': polygon(3, r, 0); break;
    case 'p': polygon(5, r, 90); break;
    case 'h': polygon(6, r, 90); break;
    case 'H': polygon(6, r, 0); break;
    case 'D': polygon(4, r * 0.9, 90); break;
    case 'd': {
      QPolygonF poly;
      poly << QPointF(c.x(), c.y() - r * 0.9) << QPointF(c.x() + r * 0.55, c.y()) << QPointF(c.x(), c.y() + r * 0.9)
           << QPointF(c.x() - r * 0.55, c.y());
      p->drawPolygon(poly);
      break;
    }
    case '*': {
      QPolygonF poly;
      for (int k = 0; k < 10; ++k) {
        const double a = qDegreesToRadians(90 + 36.0 * k);
        const double rr = (k % 2 == 0) ? r : r * 0.4;
        poly << QPointF(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
      }
      p->drawPolygon(poly);
      break;
    }
    case '+':
      p->drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      p->drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
      break;
    case 'x': {
      const double k = r * 0.7071;
      p->drawLine(QPointF(c.x() - k, c.y() - k), QPointF(c.x() + k, c.y() + k));
      p->drawLine(QPointF(c.x() - k, c.y() + k), QPointF(c.x() + k, c.y() - k));
      break;
    }
    case '|': p->drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r)); break;
    default: break;
  }
}

void CurvePlottable::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle&) const {
  if (marker.isNull()) return;
  const bool lineMarker = marker == QLatin1Char('+') || marker == QLatin1Char('x') || marker == QLatin1Char('|');
  QPen pen(lineMarker && edge.alpha() == 0 ? face : edge, edgePx);
  if (pen.color().alpha() == 0 || edgePx <= 0) pen = Qt::NoPen;
  const QBrush brush = lineMarker ? QBrush(Qt::NoBrush) : QBrush(face);
  painter->setAntialiasing(true);
  if (!painter->modes().testFlag(QCPPainter::pmVectorized) &&
      stampMarkers(painter, points, marker, markerPx, pen, brush, &CurvePlottable::drawMarker))
    return;
  for (const QPointF& pt : points) {
    if (!qIsFinite(pt.x()) || !qIsFinite(pt.y())) continue;
    drawMarker(painter, marker, pt, markerPx, pen, brush);
  }
}

namespace {

// The points of a screen polyline that keep every dropped point within tol pixels of the segment
// drawn in its place: far fewer segments to stroke for dense data, with no visible change. Each new
// point narrows the cone of directions from the last kept point that pass within tol of all points
// since; a point outside the cone, or one going back along it, ends the segment at the point before.
QVector<QPointF> simplified(const QVector<QPointF>& pts, double tol) {
  QVector<QPointF> out;
  out.reserve(pts.size() / 4 + 2);
  auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
  auto cross = [](const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); };
  const qsizetype n = pts.size();
  qsizetype i = 0;
  while (i < n) {
    if (!finite(pts[i])) {
      out.push_back(pts[i++]);
      continue;
    }
    QPointF anchor = pts[i];
    out.push_back(anchor);
    bool cone = false;
    QPointF left, right;  // directions bounding the cone, right clockwise of left (only their signs are compared)
    double reach = 0;     // the farthest distance from the anchor seen in this segment
    qsizetype last = i;   // the last point taken into the segment
    for (++i; i < n && finite(pts[i]); ++i) {
      const QPointF v = pts[i] - anchor;
      // Screen points lie within a few million pixels: the plain root cannot overflow.
      const double d = std::sqrt(v.x() * v.x() + v.y() * v.y());
      bool fits = d <= tol && !cone;
      if (!fits && d > tol) {
        const bool inside = !cone || (cross(right, v) >= 0 && cross(v, left) >= 0);
        fits = inside && d >= reach - tol;
      } else if (!fits) {
        fits = d >= reach - tol;  // near the anchor, inside any cone
      }
      if (!fits) {
        // The segment ends at the point before; the current point starts the next cone.
        anchor = pts[last];
        out.push_back(anchor);
        cone = false;
        reach = 0;
        --i;
        last = i;
        continue;
      }
      last = i;
      reach = std::max(reach, d);
      if (d > tol) {
        // v turned by the angle whose sine is tol / d, either way, d times as long.
        const double c = std::sqrt(d * d - tol * tol);
        const QPointF l(v.x() * c - v.y() * tol, v.x() * tol + v.y() * c);
        const QPointF r(v.x() * c + v.y() * tol, -v.x() * tol + v.y() * c);
        if (!cone) {
          left = l;
          right = r;
          cone = true;
        } else {
          if (cross(l, left) > 0) left = l;
          if (cross(right, r) > 0) right = r;
        }
      }
    }
    if (out.back() != pts[last]) out.push_back(pts[last]);
  }
  return out;
}

}  // namespace

QVector<QPointF> columnEnvelope(const QVector<QPointF>& pts) {
  return columnEnvelope(pts.size(), [&](qsizetype i) { return pts[i]; });
}

void CurvePlottable::drawCurveLine(QCPPainter* painter, const QVector<QPointF>& lines) const {
  if (lines.size() < 2 || mLineStyle == lsNone || painter->pen().style() == Qt::NoPen) return;
  if (painter->modes().testFlag(QCPPainter::pmVectorized) || lines.size() < 64) {
    QCPCurve::drawCurveLine(painter, lines);
    return;
  }
  const QPen pen = painter->pen();
  if (pen.style() != Qt::SolidLine) {
    // A dash pattern runs along the line: its swings are stroked as they are.
    QCPCurve::drawCurveLine(painter, simplified(columnEnvelope(lines), 0.15));
    return;
  }
  std::vector<QRectF> bars;
  const QVector<QPointF> rest = columnEnvelope(lines.size(), [&](qsizetype i) { return lines[i]; }, &bars);
  // A bar is what a pen of this width inks across its band: the swings cross it side by side.
  applyDefaultAntialiasingHint(painter);
  const double half = std::max(pen.widthF(), 1.0) / 2;
  const QColor ink = pen.color();
  for (const QRectF& b : bars) painter->fillRect(b.adjusted(-half, 0, half, 0), ink);
  const QVector<QPointF> line = simplified(rest, 0.15);
  // The library's fast lines are drawn segment by segment; so are ours, in a fraction of the time.
  if (mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) &&
      !painter->modes().testFlag(QCPPainter::pmNoCaching) && strokeSegments(painter, line))
    return;
  QCPCurve::drawCurveLine(painter, line);
}

namespace {

double niceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m * mag >= raw * (1 - 1e-9)) return m * mag;
  }
  return 10 * mag;
}

// Decimals as the usual scalar formatter chooses them: enough for the range of the ticks, then
// as few as keep every tick exact.
int decimalsFor(const std::vector<double>& locs) {
  if (locs.empty()) return 0;
  const auto [mn, mx] = std::minmax_element(locs.begin(), locs.end());
  double range = *mx - *mn;
  if (range == 0) range = std::abs(*mx);
  if (range == 0) return 0;
  const int oom = int(std::floor(std::log10(range)));
  int sig = std::max(0, 3 - oom);
  while (sig > 0) {
    bool same = true;
    const double f = std::pow(10.0, sig - 1);
    const double fthis = std::pow(10.0, sig);
    for (double v : locs) {
      if (std::abs(std::round(v * f) / f - std::round(v * fthis) / fthis) > 1e-9 * std::max(1.0, std::abs(v))) {
        same = false;
        break;
      }
    }
    if (!same) break;
    --sig;
  }
  return sig;
}

}  // namespace

double ScalarTicker::getTickStep(const QCPRange& range) {
  return niceStep(range.size() / std::max(1, maxIntervals));
}

int ScalarTicker::getSubTickCount(double tickStep) {
  const double mag = std::pow(10.0, std::floor(std::log10(tickStep)));
  const double m = std::round(tickStep / mag * 10) / 10;
  return (m == 1 || m == 5 || m == 10) ? 4 : 3;
}

QVector<double> ScalarTicker::createTickVector(double tickStep, const QCPRange& range) {
  if (fixed) {
    QVector<double> out;
    for (double t : fixedTicks) out.push_back(t);
    std::sort(out.begin(), out.end());
    return out;
  }
  QVector<double> out;
  const double first = std::floor(range.lower / tickStep);
  const double last = std::ceil(range.upper / tickStep);
  for (double k = first; k <= last && out.size() < 10000; k += 1) {
    double v = k * tickStep;
    if (std::abs(v) < tickStep * 1e-10) v = 0;
    out.push_back(v);
  }
  return out;
}

QVector<QString> ScalarTicker::createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) {
  std::vector<double> locs(ticks.begin(), ticks.end());
  exponent = 0;
  if (sciOn && !locs.empty()) {
    double big = 0;
    for (double v : locs) big = std::max(big, std::abs(v));
    if (big > 0) {
      const int oom = int(std::floor(std::log10(big)));
      if (oom <= sciLower || oom >= sciUpper) exponent = oom;
    }
  }
  const double f = std::pow(10.0, -exponent);
  std::vector<double> scaled;
  for (double v : locs) scaled.push_back(v * f);
  const int dec = decimalsFor(scaled);
  const std::string fmt = "%." + std::to_string(dec) + "f";
  QVector<QString> out;
  lastLabels.clear();
  lastTicks = locs;
  for (size_t i = 0; i < scaled.size(); ++i) {
    const double v = scaled[i];
    const bool blank = std::any_of(blankAt.begin(), blankAt.end(), [&](double b) {
      return std::abs(b - locs[i]) <= 1e-9 * std::max(1.0, std::abs(b));
    });
    if (blank) {
      out.push_back(QString());
      lastLabels << QString();
      continue;
    }
    QString s = QString::fromStdString(pyFormat(fmt, v));
    if (s.startsWith(QLatin1Char('-'))) {
      bool allZero = true;
      for (QChar c : s.mid(1)) {
        if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
      }
      s = allZero ? s.mid(1) : QStringLiteral("\u2212") + s.mid(1);
    }
    out.push_back(s);
    lastLabels << s;
  }
  return out;
}

}  // namespace kv
