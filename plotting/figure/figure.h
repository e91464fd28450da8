#pragma once
// The figure layer: every figure of the program draws through these classes. The plotting
// library stays behind them (no header here includes it).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/errors.h"
#include "plotting/figure/figure_style.h"

class QApplication;

namespace kv {

class Axes;
class Figure;
class PlotCanvas;
struct FigurePrivate;
struct AxesPrivate;
struct FigureAccess;

enum class LineRole { Data, VerticalCursor, HorizontalCursor, ZeroLine, Other };
enum class Coords { Data, Axes, Figure };  // data units, axes fractions, figure fractions

struct LineProps {
  QString format{};                      // "o-", "r:", "s", ... ; empty: solid line
  std::optional<QColor> color{};         // overrides the format's colour and the cycle
  std::optional<double> alpha{};         // overrides the colour's alpha
  double markerSize = 6;                 // points
  QString fillStyle = QStringLiteral("full");  // "full" or "none" (hollow markers)
  std::optional<QColor> markerFaceColor{};
  std::optional<QColor> markerEdgeColor{};
  double markerEdgeWidth = 1.0;          // points
  double lineWidth = 1.5;                // points
  std::optional<QString> lineStyle{};    // overrides the format's: "-", "--", "-.", ":", "" (none)
  QString label{};
  LineRole role = LineRole::Data;
};

class Line {
 public:
  ~Line();
  const std::vector<double>& xdata() const { return x_; }
  const std::vector<double>& ydata() const { return y_; }
  void setData(std::span<const double> x, std::span<const double> y);  // throws on unequal lengths
  void setYData(std::span<const double> y);                            // positions kept

  QColor color() const;  // with its alpha
  void setColor(const QColor& c);
  void setAlpha(double a);
  QChar marker() const;  // null: none
  void setMarker(QChar m);
  double markerSize() const;
  void setMarkerSize(double pt);
  QColor markerFaceColor() const;  // transparent for hollow markers
  QColor markerEdgeColor() const;
  double markerEdgeWidth() const;
  QString fillStyle() const;
  QString lineStyle() const;  // "-", "--", "-.", ":" or ""
  void setLineStyle(const QString& ls);
  double lineWidth() const;
  void setLineWidth(double pt);
  QString label() const;
  void setLabel(const QString& s);
  LineRole role() const;
  bool isVisible() const;
  void setVisible(bool v);
  Axes* axes() const { return axes_; }

 private:
  friend struct FigureAccess;
  friend class Axes;
  friend class Figure;
  friend struct AxesPrivate;
  Line(Axes* axes, LineProps props);
  // Pushes the style to the plottable, and the points too unless only the style changed.
  void sync(bool withData = true);
  // Smallest and largest finite x and y (NaN when none), kept until the points change.
  const std::array<double, 4>& extent() const;
  Axes* axes_;
  LineProps props_;
  QChar marker_;
  QString lineStyle_;
  QColor color_;
  std::vector<double> x_, y_;
  int span_ = 0;           // 1: vertical line across the axes, 2: horizontal
  void* curve_ = nullptr;  // the plottable that draws it
  mutable std::array<double, 4> extent_{};
  mutable bool extentValid_ = false;
};

// The values a map keeps, row j at the j-th y and column i at the i-th x as its maker gave them.
// Shared: a read-out may hold them after the map is gone.
class MapValues {
 public:
  size_t rows() const { return ny_; }
  size_t cols() const { return nx_; }
  double at(size_t row, size_t col) const { return z_[(ry_ ? ny_ - 1 - row : row) * nx_ + (rx_ ? nx_ - 1 - col : col)]; }

 private:
  friend class Axes;
  friend struct MapRenderer;
  friend struct AxesPrivate;
  // Stored with ascending x and y. Never filled before it is written: a map-sized buffer is
  // written once, by its maker.
  std::unique_ptr<double[]> z_;
  size_t capacity_ = 0;
  size_t nx_ = 0, ny_ = 0;
  bool rx_ = false, ry_ = false;
};

// A banded map (filled contour) or an image; both are drawn by our own cached image plottable.
class MapArtist {
 public:
  ~MapArtist();
  double zmin() const { return zmin_; }
  double zmax() const { return zmax_; }
  int levels() const { return levels_; }
  const ColorMap& colorMap() const { return cmap_; }
  QString colorMapName() const { return cmap_.name(); }
  // Colour of band i of levels (the colour bar shows the same bands).
  QColor bandColor(int band) const;
  // How many times the map has been rendered afresh (not drawn from its cache).
  int renderCount() const;
  bool isImage() const { return isImage_; }
  QRectF extent() const;  // x min..max, y min..max in data units
  std::shared_ptr<const MapValues> values() const;
  Axes* axes() const { return axes_; }

 private:
  friend struct FigureAccess;
  friend class Axes;
  friend struct AxesPrivate;
  MapArtist(Axes* axes, const QString& cmap) : axes_(axes), cmap_(cmap) {}
  Axes* axes_;
  ColorMap cmap_;
  double zmin_ = 0, zmax_ = 1;
  int levels_ = 0;
  bool isImage_ = false;
  void* plottable_ = nullptr;
};
using ContourSet = MapArtist;
using ImageArtist = MapArtist;

struct ColorBarProps {
  std::vector<double> ticks{};            // empty: automatic ticks
  QString side = QStringLiteral("right");  // tick side: "left", "right" (vertical) or "bottom"/"top"
  bool vertical = true;
  QString label{};
  QPointF labelPosition{-1, -1};          // axes fractions; negative: beside the bar
  double labelRotation = 90;
  std::optional<QColor> tickColor{};
  bool frameOn = true;
};

class ColorBar {
 public:
  MapArtist* mappable() const { return mappable_; }
  Axes* axes() const { return cax_; }
  MapArtist* bandsDrawn() const { return bar_; }  // the bar's own band image
  void setTicksVisible(bool on);
  void setFrameOn(bool on);
  void setLabel(const QString& text);

 private:
  friend class Axes;
  MapArtist* mappable_ = nullptr;
  MapArtist* bar_ = nullptr;
  Axes* cax_ = nullptr;
};

struct TextProps {
  Coords coords = Coords::Data;
  double fontSize = 0;          // points; 0: the figure's default size
  QString fontFamily{};         // empty: the figure's family
  bool bold = false;
  std::optional<QColor> color{};  // default: the style's foreground
  double rotation = 0;          // degrees, counter-clockwise
  Qt::Alignment hAlign = Qt::AlignLeft;  // of the text block at its anchor
  Qt::Alignment vAlign = Qt::AlignBaseline;  // AlignTop, AlignVCenter, AlignBottom, AlignBaseline
  bool box = false;             // a square box behind the text
  double boxPad = 0.3;          // in font sizes
  QColor boxFace = Qt::white;
  QColor boxEdge = Qt::black;
  double boxEdgeWidth = 0.72;   // points
  bool draggable = false;
  bool clipOn = false;
};

struct ArrowProps {
  QString style = QStringLiteral("->");  // "->" or "-" (no head)
  QString connection{};                   // "" straight, or "angle,angleA=0,angleB=60"
  QColor color = Qt::black;
  double lineWidth = 1.0;                 // points
};

class Text {
 public:
  ~Text();
  QString text() const { return text_; }
  void setText(const QString& s);
  QPointF position() const;  // in its own coordinates
  void setPosition(QPointF p);
  Coords coords() const { return props_.coords; }
  const TextProps& props() const { return props_; }
  void setFontSize(double pt);
  void setColor(const QColor& c);
  void setFontFamily(const QString& family);
  void setBold(bool bold);
  bool hasArrow() const { return arrow_.has_value(); }
  QPointF arrowTarget() const;  // data units
  // Empty when the text can be laid out; otherwise the typesetter's message (the text is then drawn plain).
  QString layoutError() const;
  QRectF boundingRect() const;  // in canvas pixels, after the last draw
  bool isVisible() const;
  void setVisible(bool v);
  Axes* axes() const { return axes_; }

 private:
  friend struct FigureAccess;
  friend class Axes;
  friend struct AxesPrivate;
  Text(Axes* axes, const QString& s, QPointF pos, TextProps props, std::optional<ArrowProps> arrow, QPointF target);
  void sync();
  Axes* axes_;
  QString text_;
  TextProps props_;
  std::optional<ArrowProps> arrow_;
  void* item_ = nullptr;
};

struct LegendProps {
  double fontSize = 0;          // points; 0: figure default
  QString fontFamily{};         // empty: the figure's family
  bool bold = false;
  int columns = 1;
  bool frameOn = true;
  double frameAlpha = 0.8;
  QString loc = QStringLiteral("best");  // "best", "upper right", "upper left", "lower left",
                                          // "lower right", "right", "center left", "center right",
                                          // "lower center", "upper center", "center"
  bool draggable = false;
};

class Legend {
 public:
  ~Legend();
  // The entry texts shown, in order.
  QStringList texts() const;
  std::vector<Line*> entryLines() const;
  const LegendProps& props() const { return props_; }
  void setFontSize(double pt);
  void setFont(const QString& family, bool bold);
  // Where it is drawn, in canvas pixels (after the last draw).
  QRectF boundingRect() const;
  // The chosen place, as its lower-left corner in axes fractions (after the last draw).
  QPointF anchor() const;
  void setAnchor(QPointF axesFraction);  // fixes the place (as a drag does)
  Axes* axes() const { return axes_; }

 private:
  friend struct FigureAccess;
  friend class Axes;
  friend struct AxesPrivate;
  Legend(Axes* axes, std::vector<std::pair<Line*, QString>> entries, LegendProps props);
  Axes* axes_;
  std::vector<std::pair<Line*, QString>> entries_;
  LegendProps props_;
  void* item_ = nullptr;
};

enum class AxisWhich { X, Y, Both };

struct TickParams {
  AxisWhich axis = AxisWhich::Both;
  bool minor = false;  // the settings are for the minor ticks
  std::optional<QString> direction;  // "in", "out", "inout"
  std::optional<double> length;      // points
  std::optional<double> width;       // points
  std::optional<double> pad;         // points between tick and label (negative: inside)
  std::optional<double> labelSize;   // points
  std::optional<bool> labelBold;
  std::optional<QColor> color;       // ticks
  std::optional<QColor> labelColor;
  std::optional<bool> bottom, top, left, right;                  // ticks on these sides
  std::optional<bool> labelBottom, labelTop, labelLeft, labelRight;  // tick labels on these sides
};

class Axes {
 public:
  ~Axes();
  Figure* figure() const { return figure_; }

  // Lines, in drawing order.
  Line* plot(std::span<const double> x, std::span<const double> y, const LineProps& props = {});
  Line* axvline(double x, const LineProps& props = {});
  Line* axhline(double y, const LineProps& props = {});
  std::vector<Line*> lines() const;
  void moveToEnd(Line* line);
  void removeLine(Line* line);

  // A banded map of z (y.size() rows of x.size() columns, row i at y[i]) on monotonic grids,
  // ascending or descending; NaN nodes leave their cells see-through. Throws on bad sizes.
  MapArtist* contourf(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                      int levels = 100, const QString& cmap = QStringLiteral("jet"));
  // The same with z given row by row: rows(j, out) writes the x.size() values of row j; a large
  // map calls it from several threads at once, for different rows. The map's own buffer is the
  // only copy made, and a map dropped by these axes lends its buffer to the next.
  using MapRows = std::function<void(size_t row, double* out)>;
  MapArtist* contourf(std::span<const double> x, std::span<const double> y, const MapRows& rows, int levels = 100,
                      const QString& cmap = QStringLiteral("jet"));
  // An image of rows x cols values (row 0 on top), over extent left, right, bottom, top
  // (default: pixel centres at whole numbers, rows downwards).
  MapArtist* imshow(std::span<const double> z, int rows, int cols, const QString& cmap = QStringLiteral("gray"),
                    std::optional<QRectF> extent = std::nullopt, std::optional<double> vmin = std::nullopt,
                    std::optional<double> vmax = std::nullopt);
  std::vector<MapArtist*> maps() const;
  // Draws a colour bar of the map into these axes (the colour-bar axes).
  ColorBar* colorbar(MapArtist* map, const ColorBarProps& props = {});
  ColorBar* colorBar() const;

  // Texts and annotations.
  Text* text(double x, double y, const QString& s, const TextProps& props = {});
  Text* annotate(const QString& s, QPointF xy, QPointF xytext, const TextProps& textProps = {},
                 const ArrowProps& arrow = {});
  std::vector<Text*> texts() const;
  void removeText(Text* t);

  // Legends pair texts with lines() by order; an empty text or "_nolegend_" makes no entry.
  Legend* legend(const QStringList& texts, const LegendProps& props = {});
  Legend* legend(const LegendProps& props = {});  // from the lines' labels
  Legend* currentLegend() const;
  void removeLegend();

  void setTitle(const QString& s, double fontSize = 0);
  QString title() const;
  void setXLabel(const QString& s, double fontSize = 0);
  void setYLabel(const QString& s, double fontSize = 0);
  QString xlabel() const;
  QString ylabel() const;
  Text* xlabelText() const;
  Text* ylabelText() const;
  Text* titleText() const;
  // Label placed at an axes-fraction point instead of beside the tick labels.
  void setXLabelCoords(double x, double y);
  void setYLabelCoords(double x, double y);
  void setLabelRotation(AxisWhich axis, double degrees);
  void setLabelColor(AxisWhich axis, const QColor& c);
  void setLabelFontSize(AxisWhich axis, double pt);
  double labelFontSize(AxisWhich axis) const;

  void tickParams(const TickParams& p);
  void setMinorTicksOn(bool on);
  double tickLabelSize(AxisWhich axis) const;
  bool tickLabelBold(AxisWhich axis) const;
  // Tick labels shared by a power of ten when the largest tick's order of magnitude is
  // <= lower or >= upper (scientific on), plain otherwise.
  void setScientific(AxisWhich axis, bool on, int lower = -2, int upper = 2);
  QString offsetText(AxisWhich axis) const;  // "×10^n" text shown, after the last draw
  QStringList tickLabels(AxisWhich axis) const;  // after the last draw
  std::vector<double> ticks(AxisWhich axis) const;
  void setTicks(AxisWhich axis, const std::vector<double>& ticks);  // fixed positions; empty: automatic
  void setXAxisTop(bool top);    // ticks, tick labels and label at the top
  void setYAxisRight(bool right);

  void setAxisOn(bool on);
  bool axisOn() const;
  void setFrameOn(bool on);
  void setFrameWidth(double pt);
  void setFrameColor(const QColor& c);
  void setFacecolor(const QColor& c);
  void setGrid(bool on);

  // Limits; a lower end above the upper reverses the axis; equal ends are widened.
  void setXLim(double a, double b);
  void setYLim(double a, double b);
  std::pair<double, double> xlim() const;  // in display order: left end, right end
  std::pair<double, double> ylim() const;  // bottom end, top end
  // Limits from the artists: lines with a 5 % margin, maps and images at their extent.
  void autoscale(AxisWhich axis = AxisWhich::Both);
  void setAutoscaleOn(bool on);

  // Axes box in figure fractions (left, bottom, width, height).
  QRectF position() const;
  void setPosition(const QRectF& r);
  QRectF pixelRect() const;  // the axes box in canvas pixels
  QPointF dataToPixel(double x, double y) const;
  QPointF pixelToData(QPointF pixel) const;

  // The pointer read-out text; default "x=... y=...".
  void setCoordFormatter(std::function<QString(double, double)> f);
  QString formatCoord(double x, double y) const;

  void clear();  // artists, texts, legend, labels, title, limits and tick settings back to defaults

 private:
  friend struct FigureAccess;
  friend class Figure;
  friend class Line;
  friend class Text;
  friend class Legend;
  friend class MapArtist;
  friend class ColorBar;
  friend struct AxesPrivate;
  friend struct FigurePrivate;
  friend struct LayoutReader;
  Axes(Figure* fig, const QRectF& position);
  Figure* figure_;
  std::unique_ptr<AxesPrivate> d;
};

class Figure {
 public:
  ~Figure();
  double dpi() const;
  QSizeF sizeInches() const;
  void setSizeInches(double w, double h);
  // Points to canvas pixels at this figure's dpi.
  double px(double points) const;
  const FigureStyle& style() const;
  Axes* axes() const;  // the first axes
  std::vector<Axes*> allAxes() const;
  Axes* addAxes(const QRectF& leftBottomWidthHeight);
  void removeAxes(Axes* ax);
  // Fits the first axes box so that its labels, tick labels and title just fit in the figure.
  void tightLayout(double padPoints = 4);
  void subplotsAdjust(double left, double bottom, double right, double top);
  void setDefaultFontSize(double pt);
  double defaultFontSize() const;
  void setFontFamily(const QString& family);
  QString fontFamily() const;
  void setFacecolor(const QColor& c);

  void draw();         // full redraw
  // Until the last release, draw() and tightLayout() only note that they are due, and a resize
  // redraws nothing; the last release then lays out and redraws once (a hidden canvas when it
  // is next shown). Nested holds count.
  void holdDraws();
  void releaseDraws();
  void drawCursors();  // redraws only the cursor lines over the buffered rest
  QImage toImage(double dpi = 0, bool transparent = false);  // dpi 0: the figure's
  void savePng(const QString& path, double dpi = 0, bool transparent = false);  // throws kv::Error
  void saveSvg(const QString& path, bool transparent = false);                  // throws kv::Error
  // The typesetter's messages of texts that fell back to plain text at the last draw.
  QStringList layoutErrors() const;
  // Full redraws and tight layouts since the figure was made.
  int replotCount() const;
  int tightLayoutCount() const;

  QWidget* plotWidget() const;  // the drawing widget; it receives the mouse
  PlotCanvas* canvas() const;

 private:
  friend class PlotCanvas;
  friend class Axes;
  friend struct AxesPrivate;
  friend struct FigurePrivate;
  Figure(PlotCanvas* canvas, double w, double h, double dpi);
  std::unique_ptr<FigurePrivate> d;
};

struct FigureMouseEvent {
  Axes* inaxes = nullptr;  // the axes under the pointer (last added wins), or null
  double xdata = 0, ydata = 0;
  QPointF pos;             // canvas pixels
  Qt::MouseButton button = Qt::NoButton;
};

class PlotCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit PlotCanvas(QWidget* parent = nullptr, QApplication* app = nullptr, double width = 5, double height = 4,
                      double dpi = 100, double left = 0.075, double bottom = 0.12, double right = 0.95,
                      double top = 0.9, bool isDec = false);
  ~PlotCanvas() override;
  QSize sizeHint() const override;

  Figure* figure = nullptr;
  Axes* axes = nullptr;
  QApplication* app = nullptr;
  bool isDec = false;

  void draw() { figure->draw(); }

 signals:
  void buttonPressed(const kv::FigureMouseEvent& e);
  void buttonReleased(const kv::FigureMouseEvent& e);
  void mouseMoved(const kv::FigureMouseEvent& e);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class Figure;
  friend class NavigationToolbar;
  FigureMouseEvent makeEvent(QPointF pos, Qt::MouseButton b) const;
  struct Drag;
  std::unique_ptr<Drag> drag_;
};

// Puts on the clipboard only the local-file URL of the given file (no image, no text).
void copyFileUrlToClipboard(const QString& path);

}  // namespace kv
