#pragma once
#include <optional>
// Inside of the figure layer; only its own .cpp files include this (it pulls in qcustomplot.h).
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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
  // y.size() (or rows) x x.size() (or cols), row-major, ascending y
  std::shared_ptr<MapValues> values = std::make_shared<MapValues>();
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
  int batch = 0;  // the run drawn side by side that drew this curve (curve_draw.cpp)
  static void drawMarker(QPainter* p, QChar m, QPointF c, double size, const QPen& pen, const QBrush& brush);

 protected:
  // Long curves on a raster device go through a shared scratch image, many of them side by side
  // (curve_draw.cpp).
  void draw(QCPPainter* painter) override;
  void paintPixels(QCPPainter* sp, const QVector<QPointF>& pixels);
  bool drawRunSideBySide(QCPPainter* painter, QPaintDevice* dev);
  std::vector<CurvePlottable*> runToShare(size_t cores);
  void drawSideBySide(const std::vector<CurvePlottable*>& run, size_t parts, QCPPainter* painter, QPaintDevice* dev);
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
  std::vector<double> blankAt;  // ticks whose labels are left empty: they would cover others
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
  QRectF frac;   // where the box stands now
  QRectF asked;  // where its owner put it; the layout moves it only where texts would be cut
  void place(const QRectF& r);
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
  // What the last dropped map leaves for the next one of its size: its values and its image.
  std::shared_ptr<MapValues> spareValues;
  QImage spareImage;
  void dropMaps();
  std::shared_ptr<MapValues> valuesFor(size_t count);
  // The point arrays of removed lines, kept until the event loop turns: a page that clears its
  // axes and draws them again copies its new lines into memory it already has.
  std::vector<std::vector<double>> spareArrays;
  QObject spareKeeper;  // ends the wait for the release with the axes
  bool spareReleaseAsked = false;
  void keepArrays(Line* line);
  // An empty array with room for n points, from the spares when one fits.
  std::vector<double> arrayFor(size_t n);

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
  void makeInternalTexts();
  MapArtist* barBands(bool vertical, bool isImage, double lo, double hi, int levels, const QString& cmapName);
  void barTicks(const ColorBarProps& props);
  void drawText(QCPPainter* p, Text* t);
  void drawLegend(QCPPainter* p);
  // Where the legend of w x h pixels stands: where it was dragged, at its place, or the least crowded place.
  QRectF legendRect(double w, double h, double axesPad) const;
  // How much of the data lines each rectangle (canvas pixels) would hide: their points inside
  // and the pieces of their segments crossing it, counted on a grid of two-pixel cells.
  std::vector<long long> crowding(const std::vector<QRectF>& rects) const;
  QPointF textAnchorPixel(const Text* t) const;
  // An axis label placed at axes fractions, moved just off the tick labels it would cover
  // (layout_check.cpp); the anchor is returned unchanged when nothing is covered.
  QPointF clearOfTickLabels(int which, QPointF anchor) const;
  // Tick labels meant to stand inside the axes (negative padding) stay inside however wide they
  // are, and where the x and y rows meet in a corner the y label gives way (layout_check.cpp).
  void keepInsideLabelsApart();
  // The anchor moved so that the text stays inside the canvas (a factor over a thin colour bar).
  QPointF insideCanvas(const Text* t, QPointF anchor) const;
  QPointF pixelToCoords(Coords c, QPointF px) const;
  QColor nextCycleColor();
  bool internalRange = false;
};

// A text's block relative to its anchor, as its alignment places it (before rotation).
inline QRectF alignedBlock(const TextProps& pr, const MathTextLayout& lay) {
  double ox = 0, oy = 0;
  if (pr.hAlign & Qt::AlignHCenter) ox = -lay.width() / 2;
  else if (pr.hAlign & Qt::AlignRight) ox = -lay.width();
  if (pr.vAlign & Qt::AlignTop) oy = 0;
  else if (pr.vAlign & Qt::AlignVCenter) oy = -lay.height() / 2;
  else if (pr.vAlign & Qt::AlignBottom) oy = -lay.height();
  else oy = -lay.firstAscent();
  return QRectF(ox, oy, lay.width(), lay.height());
}

// A tick label as the plotting widget draws it at the current layout, in canvas pixels; cut: it
// would reach beyond the canvas, so the widget leaves it out.
struct TickLabelBox {
  QString text;
  QRectF rect;
  bool cut = false;
};
std::vector<TickLabelBox> tickLabelBoxes(QCPAxis* axis);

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
  double px(double points) const { return points * dpi / 72.0; }
  // Room the texts of an axes need outside its box, in pixels, without the pad.
  QMarginsF neededMargins(AxesPrivate* a) const;
  // Places the first axes: all four sides from its texts under a tight layout, otherwise the box
  // asked for, moved in only on a side where its texts would be cut at the canvas edge.
  void fitAxes();
};

namespace envelope {

// A run of points inside one pixel column: its first, lowest, highest and last point, with their
// indices, and its extent across.
struct Run {
  QPointF at[4];
  qsizetype idx[4] = {-1, -1, -1, -1};
  double left = 0, right = 0;
};

// The band every swing of the run crosses, from the turns of the swings over at least half the
// run's height: the lowest top and the highest bottom (pixels). Wiggles on the way do not count.
// False when there are too few swings.
template <class At>
bool findBand(At& at, const Run& run, double& bandTop, double& bandBottom) {
  const double reach = 0.5 * (run.at[2].y() - run.at[1].y());
  bandTop = -std::numeric_limits<double>::infinity();
  bandBottom = std::numeric_limits<double>::infinity();
  int tops = 0, bottoms = 0, going = 0;  // going: +1 down the screen, -1 up, 0 not yet known
  QPointF lo = run.at[0], hi = run.at[0], extreme = run.at[0];
  auto top = [&](QPointF t) { bandTop = std::max(bandTop, t.y()), ++tops, going = 1; };
  auto bottom = [&](QPointF b) { bandBottom = std::min(bandBottom, b.y()), ++bottoms, going = -1; };
  for (qsizetype k = run.idx[0] + 1; k <= run.idx[3]; ++k) {
    const QPointF p = at(k);
    if (going == 0) {
      if (p.y() < lo.y()) lo = p;
      if (p.y() > hi.y()) hi = p;
      if (p.y() - lo.y() >= reach) top(lo), extreme = p;
      else if (hi.y() - p.y() >= reach) bottom(hi), extreme = p;
    } else if (going > 0) {
      if (p.y() >= extreme.y()) extreme = p;
      else if (extreme.y() - p.y() >= reach) bottom(extreme), extreme = p;
    } else {
      if (p.y() <= extreme.y()) extreme = p;
      else if (p.y() - extreme.y() >= reach) top(extreme), extreme = p;
    }
  }
  return tops >= 2 && bottoms >= 2 && bandTop < bandBottom;
}

// The parts of segment p-q above and below the band, as pieces of the polyline given to put.
template <class Put>
void outsideBand(Put& put, QPointF p, QPointF q, double bandTop, double bandBottom) {
  auto piece = [&](QPointF a, QPointF b) { put(a), put(b), put(QPointF(qQNaN(), qQNaN())); };
  if (q.y() < p.y()) std::swap(p, q);  // p the upper end
  if (q.y() <= bandTop || p.y() >= bandBottom) return piece(p, q);
  auto cross = [&](double y) { return QPointF(p.x() + (q.x() - p.x()) * (y - p.y()) / (q.y() - p.y()), y); };
  if (p.y() < bandTop) piece(p, cross(bandTop));
  if (q.y() > bandBottom) piece(cross(bandBottom), q);
}

}  // namespace envelope

// A polyline in pixels where each run of points inside one pixel column that swings up and
// down there again and again is cut to its first, lowest, highest and last point (in their
// order): such a run inks the column from its lowest to its highest point however it is drawn,
// and data far denser than the screen then costs a few points per column. Other runs are kept
// whole. at(i) gives the i-th of n points.
//
// With bars, the band of such a run that every swing crosses (from the lowest of its tops to the
// highest of its bottoms) is given as a bar over the run's width, and the polyline
// keeps only the parts of those four points' segments outside the band (NaN between pieces):
// filling a bar costs a fraction of stroking the swings over it, and the ends of the swings are
// still stroked as before. A run whose extremes stand out of its band (a spike) is left whole.
template <class At>
QVector<QPointF> columnEnvelope(qsizetype n, At at, std::vector<QRectF>* bars = nullptr) {
  // Written in place, with room for what a wide canvas keeps of a dense line (a few points per
  // pixel column): appending one by one costs more than the rest of the work, and room for all n
  // points would be a line-sized buffer written with zeros, mostly never used. A line that keeps
  // more grows it by doubling.
  QVector<QPointF> out(std::min<qsizetype>(n, qsizetype(1) << 13));
  QPointF* to = out.data();
  qsizetype used = 0;
  auto put = [&](const QPointF& p) {
    if (used == out.size()) out.resize(2 * used + 16), to = out.data();
    to[used++] = p;
  };
  auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
  const QPointF gap(qQNaN(), qQNaN());
  envelope::Run run;
  QPointF* pt = run.at;
  qsizetype* idx = run.idx;
  int turns = 0, dir = 0;  // reversals of the vertical direction within the run
  auto flush = [&] {
    if (idx[0] < 0) return;
    if (turns < 4) {
      for (qsizetype k = idx[0]; k <= idx[3]; ++k) put(at(k));
    } else {
      const bool lowFirst = idx[1] <= idx[2];
      const int order[4] = {0, lowFirst ? 1 : 2, lowFirst ? 2 : 1, 3};
      double bandTop = 0, bandBottom = 0;
      // Only where the extremes stand close to the band: a spike is drawn as before.
      if (bars && envelope::findBand(at, run, bandTop, bandBottom) &&
          bandTop - pt[1].y() <= 2 + 0.25 * (bandBottom - bandTop) &&
          pt[2].y() - bandBottom <= 2 + 0.25 * (bandBottom - bandTop)) {
        bars->emplace_back(QPointF(run.left, bandTop), QPointF(run.right, bandBottom));
        // The pieces join nothing on either side: the line into the run and out of it start anew.
        put(pt[0]);
        put(gap);
        for (int k = 0; k < 3; ++k)
          if (idx[order[k]] != idx[order[k + 1]])
            envelope::outsideBand(put, pt[order[k]], pt[order[k + 1]], bandTop, bandBottom);
        put(pt[3]);
      } else {
        qsizetype last = -1;
        for (int k : order)
          if (idx[k] != last) put(pt[k]), last = idx[k];
      }
    }
    idx[0] = -1;
  };
  double col = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF p = at(i);
    if (!finite(p)) {
      flush();
      put(p);
      continue;
    }
    if (idx[0] >= 0 && std::floor(p.x()) == col) {
      const int d = p.y() > pt[3].y() ? 1 : p.y() < pt[3].y() ? -1 : 0;
      if (d != 0 && dir != 0 && d != dir) ++turns;
      if (d != 0) dir = d;
      if (p.y() < pt[1].y()) pt[1] = p, idx[1] = i;
      if (p.y() > pt[2].y()) pt[2] = p, idx[2] = i;
      pt[3] = p, idx[3] = i;
      run.left = std::min(run.left, p.x());
      run.right = std::max(run.right, p.x());
      continue;
    }
    flush();
    col = std::floor(p.x());
    turns = dir = 0;
    run.left = run.right = p.x();
    for (int k = 0; k < 4; ++k) pt[k] = p, idx[k] = i;
  }
  flush();
  out.resize(used);
  return out;
}
QVector<QPointF> columnEnvelope(const QVector<QPointF>& pts);

// The figure's own layers of the plotting widget.
inline constexpr const char* kMapsLayer = "maps";
inline constexpr const char* kCursorLayer = "cursors";
inline constexpr const char* kTextLayer = "legend";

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

inline bool isCursorRole(LineRole r) { return r == LineRole::VerticalCursor || r == LineRole::HorizontalCursor; }

inline QColor withAlpha(QColor c, std::optional<double> a) {
  if (a) c.setAlphaF(float(std::clamp(*a, 0.0, 1.0)));
  return c;
}

inline std::pair<double, double> nonsingular(double a, double b) {
  if (a != b) return {a, b};
  if (a == 0) return {-0.05, 0.05};
  return {a - 0.05 * std::abs(a), b + 0.05 * std::abs(b)};
}

struct FigureAccess {
  static MapState* map(const MapArtist* m) { return static_cast<MapState*>(m->plottable_); }
  static TextState* text(const Text* t) { return static_cast<TextState*>(t->item_); }
  static LegendState* legend(const Legend* l) { return static_cast<LegendState*>(l->item_); }
  static CurvePlottable* curve(const Line* l) { return static_cast<CurvePlottable*>(l->curve_); }
  static AxesPrivate* axes(const Axes* a) { return a->d.get(); }
};

inline MapState* mapState(const MapArtist* m) { return FigureAccess::map(m); }
inline TextState* textState(const Text* t) { return FigureAccess::text(t); }
inline LegendState* legendState(const Legend* l) { return FigureAccess::legend(l); }
inline CurvePlottable* curveOf(const Line* l) { return FigureAccess::curve(l); }

}  // namespace kv
