// Long curves on a raster device: drawn into a scratch image that goes onto the layer in one
// piece, and a run of many of them drawn by several threads, each into its own transparent layer
// laid over the scratch image in the curves' order.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "common/side_by_side.h"
#include "plotting/figure/dense_drawing.h"
#include "plotting/figure/figure_private.h"

namespace kv {

namespace {

// Points a run must hold before it is shared out: below, threads cost more than they save.
constexpr size_t kSideBySidePoints = 200000;

std::atomic<bool> sideBySideOn{true};

// Long curves of one layer are drawn into this image, which goes onto the layer's painter in
// one piece before anything else is drawn there, so the drawing order stays.
struct Scratch {
  QImage image;
  std::unique_ptr<QCPPainter> painter;
  QPainter* target = nullptr;
  QRect dirty;  // device pixels
  int batch = 0;  // the run drawn side by side that the scratch image holds, 0: none
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void flushScratch() {
  Scratch& s = scratch();
  s.batch = 0;
  if (!s.target) return;
  s.painter->end();
  s.painter.reset();
  QPainter* p = s.target;
  s.target = nullptr;
  const QRect d = s.dirty & s.image.rect();
  s.dirty = QRect();
  if (d.isEmpty()) return;
  const double dpr = s.image.devicePixelRatio();
  p->save();
  p->resetTransform();
  p->setClipping(false);
  p->drawImage(QRectF(QPointF(d.topLeft()) / dpr, QSizeF(d.size()) / dpr), s.image, QRectF(d));
  p->restore();
  for (int y = d.top(); y <= d.bottom(); ++y)
    std::memset(reinterpret_cast<uint32_t*>(s.image.scanLine(y)) + d.left(), 0, size_t(d.width()) * 4);
}

bool usesScratch(const QCPLayerable* l) {
  const auto* c = dynamic_cast<const CurvePlottable*>(l);
  return c && c->xs;
}

// The linear map of an axis to canvas pixels: pixel = base + scale * coordinate.
struct PixelMap {
  double kb, ks, vb, vs;
};

PixelMap pixelMapOf(const QCPAxis* key, const QCPAxis* value) {
  const QCPRange kr = key->range(), vr = value->range();
  const double k0 = key->coordToPixel(kr.lower), k1 = key->coordToPixel(kr.upper);
  const double v0 = value->coordToPixel(vr.lower), v1 = value->coordToPixel(vr.upper);
  const double ks = (k1 - k0) / kr.size(), vs = (v1 - v0) / vr.size();
  return {k0 - kr.lower * ks, ks, v0 - vr.lower * vs, vs};
}

// The canvas pixels of the points; false if one lies so far out that only the library's own
// handling of far points draws it right.
bool nearPixels(const QCPAxis* key, const QCPAxis* value, const std::vector<double>& xs,
                const std::vector<double>& ys, QVector<QPointF>& pixels) {
  const PixelMap m = pixelMapOf(key, value);
  pixels.resize(qsizetype(xs.size()));
  bool near = true;
  const double* x = xs.data();
  const double* y = ys.data();
  QPointF* out = pixels.data();
  for (size_t i = 0; i < xs.size(); ++i) {
    out[i] = QPointF(m.kb + m.ks * x[i], m.vb + m.vs * y[i]);
    if (std::abs(out[i].x()) > 1e6 || std::abs(out[i].y()) > 1e6) near = false;
  }
  return near;
}

// The same test without the pixels.
bool allNear(const QCPAxis* key, const QCPAxis* value, const std::vector<double>& xs, const std::vector<double>& ys) {
  const PixelMap m = pixelMapOf(key, value);
  bool near = true;
  for (size_t i = 0; i < xs.size(); ++i)
    near &= !(std::abs(m.kb + m.ks * xs[i]) > 1e6 || std::abs(m.vb + m.vs * ys[i]) > 1e6);
  return near;
}

// A painter on another image set up like the plotting painter it stands in for.
void setUpLike(QCPPainter* sp, QCPPainter* painter) {
  sp->setModes(painter->modes());
  sp->setRenderHints(painter->renderHints());
  // The antialiasing state first: switching it moves a plotting painter by half a pixel, which
  // the transform taken next already holds.
  sp->setAntialiasing(painter->antialiasing());
  sp->setTransform(painter->transform());
  if (painter->hasClipping()) sp->setClipRect(painter->clipBoundingRect());
  else sp->setClipping(false);
}

// The scratch image's painter, set up like the plotting painter it stands in for.
QCPPainter* scratchPainterFor(QCPPainter* painter, QPaintDevice* dev) {
  Scratch& s = scratch();
  if (s.target != painter) {
    flushScratch();
    const QSize size(dev->width(), dev->height());
    if (s.image.width() < size.width() || s.image.height() < size.height()) {
      s.image = QImage(size.expandedTo(s.image.size()), QImage::Format_ARGB32_Premultiplied);
      s.image.fill(Qt::transparent);
    }
    s.image.setDevicePixelRatio(dev->devicePixelRatioF());
    s.painter = std::make_unique<QCPPainter>(&s.image);
    s.target = painter;
  }
  QCPPainter* sp = s.painter.get();
  setUpLike(sp, painter);
  return sp;
}

// The device pixels the painter may draw on: its clip, or all of the device.
QRect drawnArea(QCPPainter* painter, QPaintDevice* dev) {
  const double dpr = dev->devicePixelRatioF();
  const QRectF area = painter->hasClipping() ? painter->combinedTransform().mapRect(painter->clipBoundingRect())
                                             : QRectF(0, 0, dev->width() / dpr, dev->height() / dpr);
  return QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect();
}

}  // namespace

void setSideBySideDrawing(bool on) { sideBySideOn = on; }
bool sideBySideDrawing() { return sideBySideOn; }

void CurvePlottable::paintPixels(QCPPainter* sp, const QVector<QPointF>& pixels) {
  sp->save();
  applyDefaultAntialiasingHint(sp);
  if (mLineStyle != lsNone && pixels.size() >= 2) {
    sp->setPen(mPen);
    sp->setBrush(Qt::NoBrush);
    drawCurveLine(sp, pixels);
  }
  if (!mScatterStyle.isNone()) {
    applyScattersAntialiasingHint(sp);
    drawScatterPlot(sp, pixels, mScatterStyle);
  }
  sp->restore();
}

// This curve and the visible ones after it in its layer that the plotting painter would set up
// alike (same axes, clip and antialiasing), shared out in runs of curves, one per thread: each
// thread draws its curves in order into its own transparent layer, and the layers are laid over
// the scratch image in order. Laid on one by one or layer by layer, the pixels differ only by the
// rounding of their eight-bit blends where curves of different layers cross. False (nothing
// drawn) when the run is too small to share or this curve holds points too far out.
bool CurvePlottable::drawRunSideBySide(QCPPainter* painter, QPaintDevice* dev) {
  const size_t cores = std::min<size_t>(coresForSplit(), kDrawSlots);
  if (!sideBySideOn || cores < 2) return false;
  const std::vector<CurvePlottable*> run = runToShare(cores);
  if (run.empty()) return false;
  drawSideBySide(run, std::min(cores, run.size()), painter, dev);
  return true;
}

// The run that drawRunSideBySide shares out among at most `cores` threads: empty when it is too
// small to share or this curve holds points too far out.
std::vector<CurvePlottable*> CurvePlottable::runToShare(size_t cores) {
  const QList<QCPLayerable*> siblings = layer()->children();
  std::vector<CurvePlottable*> run;
  size_t points = 0;
  for (qsizetype k = siblings.indexOf(this); k >= 0 && k < siblings.size(); ++k) {
    if (!siblings[k]->realVisibility()) continue;
    auto* c = dynamic_cast<CurvePlottable*>(siblings[k]);
    if (!c || !c->xs || c->keyAxis() != keyAxis() || c->valueAxis() != valueAxis() ||
        c->antialiased() != antialiased() || c->clipRect() != clipRect())
      break;
    run.push_back(c);
    points += c->xs->size();
  }
  if (run.size() < 2 || points < kSideBySidePoints || !allNear(keyAxis(), valueAxis(), *xs, *ys)) return {};
  // The run ends before a curve with points far out: the library draws that one, in its turn.
  std::vector<char> near(run.size(), 1);
  inPieces(run.size() - 1, 1, [&](size_t, size_t b, size_t e) {
    for (size_t i = b + 1; i < e + 1; ++i)
      near[i] = allNear(run[i]->keyAxis(), run[i]->valueAxis(), *run[i]->xs, *run[i]->ys);
  });
  run.resize(size_t(std::find(near.begin(), near.end(), 0) - near.begin()));
  points = 0;
  for (const CurvePlottable* c : run) points += c->xs->size();
  const size_t parts = std::min(cores, run.size());
  if (parts < 2 || points < kSideBySidePoints) return {};
  return run;
}

// The run in `parts` pieces side by side, laid over the scratch image, and each curve of it marked
// as drawn.
void CurvePlottable::drawSideBySide(const std::vector<CurvePlottable*>& run, size_t parts, QCPPainter* painter,
                                    QPaintDevice* dev) {
  size_t points = 0;
  for (const CurvePlottable* c : run) points += c->xs->size();
  // Runs of about equal points; the first goes straight into the scratch image.
  std::vector<size_t> from{0};
  for (size_t i = 0, sum = 0; i < run.size(); ++i) {
    sum += run[i]->xs->size();
    if (from.size() < parts && sum * parts >= points * from.size() && i + 1 < run.size()) from.push_back(i + 1);
  }
  from.push_back(run.size());
  QCPPainter* sp = scratchPainterFor(painter, dev);
  Scratch& s = scratch();
  static std::array<QImage, kDrawSlots> layers;
  std::vector<std::function<void()>> tasks;
  for (size_t k = 0; k + 1 < from.size(); ++k)
    tasks.push_back([&, k] {
      const DrawSlot slot{int(k)};
      QCPPainter* p = sp;
      std::unique_ptr<QCPPainter> own;
      if (k > 0) {
        QImage& layer = layers[k];
        if (layer.size() != s.image.size()) {
          layer = QImage(s.image.size(), QImage::Format_ARGB32_Premultiplied);
          adviseHugePages(layer.bits(), size_t(layer.sizeInBytes()));
          layer.fill(Qt::transparent);
        }
        layer.setDevicePixelRatio(s.image.devicePixelRatio());
        own = std::make_unique<QCPPainter>(&layer);
        setUpLike(own.get(), painter);
        p = own.get();
      }
      QVector<QPointF>& pixels = drawPixels();
      for (size_t i = from[k]; i < from[k + 1]; ++i) {
        nearPixels(run[i]->keyAxis(), run[i]->valueAxis(), *run[i]->xs, *run[i]->ys, pixels);
        run[i]->paintPixels(p, pixels);
      }
    });
  sideBySide(tasks);

  const QRect area = drawnArea(painter, dev) & s.image.rect();
  // The images' pixels are taken here, on this thread: the threads below only write to them.
  std::vector<uchar*> bits{s.image.bits()};
  for (size_t k = 1; k + 1 < from.size(); ++k) bits.push_back(layers[k].bits());
  const qsizetype stride = s.image.bytesPerLine();
  if (!area.isEmpty())
    inPieces(size_t(area.height()), 8, [&](size_t, size_t b, size_t e) {
      for (int y = area.top() + int(b); y < area.top() + int(e); ++y) {
        auto row = [&](size_t k) { return reinterpret_cast<uint32_t*>(bits[k] + y * stride) + area.left(); };
        for (size_t k = 1; k < bits.size(); ++k) layOver(row(0), row(k), area.width());
      }
    });
  s.dirty |= area;
  static int batches = 0;
  s.batch = ++batches == 0 ? ++batches : batches;
  for (CurvePlottable* c : run) c->batch = s.batch;
}

void CurvePlottable::draw(QCPPainter* painter) {
  QPaintEngine* e = painter->paintEngine();
  QPaintDevice* dev = painter->device();
  Scratch& s = scratch();
  // Drawn already, with the run of curves it belongs to.
  const bool inRun = batch != 0 && batch == s.batch && s.target == painter;
  const bool raster = e && e->type() == QPaintEngine::Raster && dev &&
                      !painter->modes().testFlag(QCPPainter::pmVectorized) &&
                      painter->combinedTransform().type() <= QTransform::TxScale &&
                      keyAxis()->scaleType() == QCPAxis::stLinear && valueAxis()->scaleType() == QCPAxis::stLinear;
  if (!inRun && !(raster && xs && drawRunSideBySide(painter, dev))) {
    QVector<QPointF>& pixels = drawPixels();
    const bool near = xs && raster && nearPixels(keyAxis(), valueAxis(), *xs, *ys, pixels);
    if (!near) {
      flushScratch();
      if (!xs) {
        QCPCurve::draw(painter);
        return;
      }
      // Vector output and far points: the library's drawing, from points filled in for it.
      QVector<QCPCurveData> data;
      data.reserve(qsizetype(xs->size()));
      for (size_t i = 0; i < xs->size(); ++i) data.push_back(QCPCurveData(double(i), (*xs)[i], (*ys)[i]));
      mDataContainer->set(data, true);
      QCPCurve::draw(painter);
      mDataContainer->clear();
      return;
    }
    paintPixels(scratchPainterFor(painter, dev), pixels);
    scratch().dirty |= drawnArea(painter, dev);
  }
  // The next thing this layer draws, if it is not another such curve, must find the curves drawn.
  const QList<QCPLayerable*> siblings = layer()->children();
  const qsizetype i = siblings.indexOf(this);
  for (qsizetype k = i + 1; k < siblings.size(); ++k) {
    if (!siblings[k]->realVisibility()) continue;
    if (usesScratch(siblings[k])) return;
    break;
  }
  flushScratch();
}

}  // namespace kv
