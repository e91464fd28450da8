#pragma once
#include <optional>
// Inside of the figure layer; only its own .cpp files include this (it pulls in qcustomplot.h).
#include <qcustomplot.h>

#include <functional>
#include <memory>
#include <vector>

#include "plotting/figure/figure.h"
#include "plotting/mathtext/mathtext.h"

namespace kv {

// A layer child whose drawing is a function; texts, legends and maps are drawn this way.
class LayerItem : public QCPLayerable {
 public:
  LayerItem(QCustomPlot* plot, const QString& layer) : QCPLayerable(plot, layer) {}
  std::function<void(QCPPainter*)> drawFn;
  std::function<QRect()> clipFn;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(true); }
  void draw(QCPPainter* painter) override {
    if (drawFn) drawFn(painter);
  }
  QRect clipRect() const override { return clipFn ? clipFn() : QCPLayerable::clipRect(); }
};

// Banded map (bilinear inside each grid cell, then N equal bands) or image (nearest cell, continuous
// colours), rendered at the axes' pixel size and cached until data, ranges or size change.
struct MapRenderer {
  std::vector<double> x, y;  // ascending node positions (contour) or cell edges (image)
  std::vector<double> z;     // y.size() (or rows) x x.size() (or cols), row-major, ascending y
  int nx = 0, ny = 0;        // nodes (contour) or cells (image)
  bool image = false;
  double zmin = 0, zmax = 1;
  int levels = 100;
  std::vector<QRgb> bandColors;  // contour
  const ColorMap* cmap = nullptr;
  int renderCount = 0;
  QImage cache;
  QString cacheKey;
  void draw(QCPPainter* painter, QCPAxis* keyAxis, QCPAxis* valueAxis, const QRect& clip);

 private:
  void render(QCPAxis* keyAxis, QCPAxis* valueAxis, const QRect& area, double scale);
};

// Lines keep their points in the given order; markers are drawn by us for full control of their shape.
class CurvePlottable : public QCPCurve {
 public:
  CurvePlottable(QCPAxis* key, QCPAxis* value) : QCPCurve(key, value) {}
  QChar marker;
  double markerPx = 6;
  double edgePx = 1;
  QColor face, edge;
  // A line of kOwnPoints points or more keeps them only in its Line and is drawn from there:
  // its data container stays empty except while vector output draws it.
  static constexpr size_t kOwnPoints = 2000;
  const std::vector<double>* xs = nullptr;
  const std::vector<double>* ys = nullptr;
  static void drawMarker(QPainter* p, QChar m, QPointF c, double size, const QPen& pen, const QBrush& brush);

 protected:
  // Long curves on a raster device go through a shared scratch image (dense_drawing.cpp).
  void draw(QCPPainter* painter) override;
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style) const override;
  void drawCurveLine(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

// Places children at rectangles given as fractions of its own rectangle (y upwards).
class FractionLayout : public QCPLayout {
 public:
  struct Entry {
    QCPLayoutElement* el;
    QRectF frac;
  };
  std::vector<Entry> entries;
  void add(QCPLayoutElement* el, const QRectF& frac) {
    entries.push_back({el, frac});
    adoptElement(el);
  }
  int elementCount() const override { return int(entries.size()); }
  QCPLayoutElement* elementAt(int index) const override {
    return index >= 0 && index < int(entries.size()) ? entries[size_t(index)].el : nullptr;
  }
  QCPLayoutElement* takeAt(int index) override {
    if (index < 0 || index >= int(entries.size())) return nullptr;
    QCPLayoutElement* el = entries[size_t(index)].el;
    entries.erase(entries.begin() + index);
    releaseElement(el);
    return el;
  }
  bool take(QCPLayoutElement* element) override {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].el == element) {
        takeAt(int(i));
        return true;
      }
    }
    return false;
  }
  void setFraction(QCPLayoutElement* el, const QRectF& frac) {
    for (auto& e : entries) {
      if (e.el == el) e.frac = frac;
    }
  }
  QRect pixelRectFor(const QRectF& f) const {
    const QRect r = rect();
    const double l = r.left() + f.left() * r.width();
    const double t = r.top() + (1.0 - f.top() - f.height()) * r.height();
    return QRectF(l, t, f.width() * r.width(), f.height() * r.height()).toRect();
  }

 protected:
  void updateLayout() override {
    for (auto& e : entries) e.el->setOuterRect(pixelRectFor(e.frac));
  }
};

// Tick positions as the usual scientific plotting defaults choose them (at most n intervals of
// 1, 2, 2.5 or 5 times a power of ten) with shared-precision labels and an optional power of ten.
class ScalarTicker : public QCPAxisTicker {
 public:
  int maxIntervals = 9;
  bool sciOn = true;
  int sciLower = -5, sciUpper = 6;
  bool fixed = false;
  std::vector<double> fixedTicks;
  int exponent = 0;  // of the last labels made; 0: none
  QStringList lastLabels;
  std::vector<double> lastTicks;

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
  QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                     int precision) override;
};

struct TextState {
  std::unique_ptr<LayerItem> item;
  QRectF bounds;  // canvas pixels, last draw
  QString error;
  // For labels, titles and offset texts: the anchor is computed at draw time.
  std::function<QPointF()> anchorFn;
  QPointF pos;  // in its coordinates
  QPointF target;
};

struct SideState {
  bool ticks = false, labels = false;
};

struct AxisState {
  QString direction = QStringLiteral("out");
  double length = 3.5, width = 0.8, pad = 3.5, labelSize = 0;  // points; 0 label size: default
  bool labelBold = false;
  double minorLength = 2.0, minorWidth = 0.6;
  QColor color, labelColor;  // invalid: foreground
  QSharedPointer<ScalarTicker> ticker;
  std::unique_ptr<Text> label;
  std::unique_ptr<Text> offset;
  bool labelAtCoords = false;
  QPointF labelCoords;
  double labelRotation = 0;
  bool autoscale = true;
};

struct AxesPrivate {
  Axes* q = nullptr;
  Figure* fig = nullptr;
  QCPAxisRect* rect = nullptr;
  QRectF frac;
  std::vector<std::unique_ptr<Line>> lines;
  std::vector<CurvePlottable*> cursorPool;  // hidden cursor curves kept so their layer stays buffered
  std::vector<std::unique_ptr<MapArtist>> maps;
  std::vector<std::unique_ptr<Text>> texts;
  std::unique_ptr<Legend> legend;
  std::unique_ptr<ColorBar> colorBar;
  std::unique_ptr<Text> title;
  AxisState ax[2];  // x, y
  SideState bottom{true, true}, top{false, false}, left{true, true}, right{false, false};
  bool minorOn = false;
  bool axisOn = true, frameOn = true;
  double frameWidth = 0.8;
  QColor frameColor, face;
  bool grid = false;
  bool xTop = false, yRight = false;
  int cycleIndex = 0;
  std::function<QString(double, double)> coordFormatter;

  QCPAxis* xb() const { return rect->axis(QCPAxis::atBottom); }
  QCPAxis* xt() const { return rect->axis(QCPAxis::atTop); }
  QCPAxis* yl() const { return rect->axis(QCPAxis::atLeft); }
  QCPAxis* yr() const { return rect->axis(QCPAxis::atRight); }

  void applyAxisLook();
  void prepare();  // before every draw: ranges, tick counts, autoscale
  QColor fg() const;
  QFont tickFont(int which) const;
  double tickOutPx(int which) const;
  // Pixels taken outside the box by ticks and tick labels, per side (left, top, right, bottom).
  QMarginsF tickExtents() const;
  void autoscaleNow(int which);
  void setLim(int which, double a, double b, bool fromUser);
  CurvePlottable* makeCurve(LineRole role);
  // A vertical (span 1) or horizontal (span 2) line across the axes, points in data and axes units.
  Line* addSpanLine(int span, std::vector<double> x, std::vector<double> y, const LineProps& propsIn);
  void releaseCurve(Line* line);
  void drawText(QCPPainter* p, Text* t);
  void drawLegend(QCPPainter* p);
  // How much of the data lines each rectangle (canvas pixels) would hide: their points inside
  // and the pieces of their segments crossing it, counted on a grid of two-pixel cells.
  std::vector<long long> crowding(const std::vector<QRectF>& rects) const;
  QPointF textAnchorPixel(const Text* t) const;
  QPointF pixelToCoords(Coords c, QPointF px) const;
  QColor nextCycleColor();
  bool internalRange = false;
};

struct FigurePrivate {
  PlotCanvas* canvas = nullptr;
  QCustomPlot* plot = nullptr;
  FractionLayout* layout = nullptr;
  double wIn = 5, hIn = 4, dpi = 100;
  FigureStyle style;
  QString family = QStringLiteral("DejaVu Sans");
  double fontPt = 10;
  // Set once a tight layout was asked for: a resized canvas lays its axes out again.
  std::optional<double> tightPad;
  // The plotting widget's own first render was dropped while the canvas's window was hidden.
  bool renderPending = false;
  int replots = 0, tightLayouts = 0;  // counted for the benchmarks
  // While held (holdDraws), draws and tight layouts wait here for the last release.
  int holds = 0;
  bool heldDraw = false, heldTight = false;
  void flushHeld();
  std::vector<std::unique_ptr<Axes>> axes;
  QStringList layoutErrors;
  bool transparent = false;
  QColor face;
  void prepare();
  QFont font(double pt, bool bold = false, const QString& family = {}) const;
};

}  // namespace kv
