#pragma once
// Lines and markers of many points on a raster device, drawn in time that does not grow with
// the overlap: markers are copies of one cached image per style, size and quarter-pixel offset;
// the segments of solid lines are inked by their exact coverage, all of a line at once.
// Vector output (SVG) never comes here and keeps every marker and segment as paths.
#include <cstdint>
#include <functional>

#include <QBrush>
#include <QChar>
#include <QPen>
#include <QPointF>
#include <QVector>

class QPainter;

namespace kv {

// Paints one marker centred at c (the shapes of the marker codes).
using MarkerPainter = std::function<void(QPainter*, QChar, QPointF, double, const QPen&, const QBrush&)>;

// The markers at the points; false (nothing drawn) when the painter is not a raster one or maps
// with rotation or shear, and the caller paints paths. A marker at the same quarter pixel as an
// earlier one of the same call is the same image on the same pixels and is left out.
bool stampMarkers(QPainter* p, const QVector<QPointF>& points, QChar marker, double size, const QPen& pen,
                  const QBrush& brush, const MarkerPainter& paint);

// The polyline (painter units, NaN points leaving gaps) stroked with the painter's solid pen as
// the plotting library's fast lines are: segment by segment, each laid on by itself. False
// (nothing drawn) when the painter does not paint an image's pixels antialiased with a uniform
// scale, or its pen would not be drawn as plain lines by the raster painter.
bool strokeSegments(QPainter* p, const QVector<QPointF>& points);

// Stamps drawn and marker images made since the program started (the benchmarks read them).
struct StampCounts {
  long long stamped = 0, skipped = 0, imagesMade = 0;
};
StampCounts stampCounts();

// The drawing here keeps its buffers from call to call, one set per slot: slot 0 is the GUI
// thread's, and a helper thread drawing side by side with others holds its own slot while its
// DrawSlot lives.
inline constexpr int kDrawSlots = 4;
class DrawSlot {
 public:
  explicit DrawSlot(int slot);
  ~DrawSlot();
  DrawSlot(const DrawSlot&) = delete;
  DrawSlot& operator=(const DrawSlot&) = delete;

 private:
  int previous_;
};

// The calling thread's buffer for a curve's points in device pixels.
QVector<QPointF>& drawPixels();

// Lays the n premultiplied pixels of src over those of dst, as a painter draws an image, and
// leaves src transparent.
void layOver(uint32_t* dst, uint32_t* src, int n);

// Whether runs of long curves may be drawn by several threads at once (on by default); off, every
// curve is drawn on the calling thread, as tests compare.
void setSideBySideDrawing(bool on);
bool sideBySideDrawing();

}  // namespace kv
