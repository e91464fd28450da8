/*
 * Holds the setters and getters for an axes panel's look: title and labels, tick style, scientific
 * notation, axis sides, frame, limits, autoscale, position, coordinate conversion and reset.
 * Axis-look setters store their values in AxesPrivate and then call applyAxisLook to carry them to
 * the axes; label setters change Text objects that are read at draw time. An AxisWhich of X
 * touches only index 0 and Y only index 1, while any other value touches both. clear brings every
 * setting back to its default.
 */
#include <algorithm>
#include <cmath>

#include "plotting/figure/figure.h"
#include "plotting/figure/figure_private.h"

namespace kv {

// A fontSize of 0 or less keeps the current size; a stored size of 0 means the figure's default,
// as labelFontSize shows.
void Axes::setTitle(const QString& s, double fontSize) {
  d->title->setText(s);
  if (fontSize > 0) d->title->setFontSize(fontSize);
}
QString Axes::title() const { return d->title->text(); }
void Axes::setXLabel(const QString& s, double fontSize) {
  d->ax[0].label->setText(s);
  if (fontSize > 0) d->ax[0].label->setFontSize(fontSize);
}
void Axes::setYLabel(const QString& s, double fontSize) {
  d->ax[1].label->setText(s);
  if (fontSize > 0) d->ax[1].label->setFontSize(fontSize);
}
QString Axes::xlabel() const { return d->ax[0].label->text(); }
QString Axes::ylabel() const { return d->ax[1].label->text(); }
Text* Axes::xlabelText() const { return d->ax[0].label.get(); }
Text* Axes::ylabelText() const { return d->ax[1].label.get(); }
Text* Axes::titleText() const { return d->title.get(); }
// The coordinates are fractions of the axes box with y upward, and they replace the automatic
// placement until clear resets labelAtCoords.
void Axes::setXLabelCoords(double x, double y) {
  d->ax[0].labelAtCoords = true;
  d->ax[0].labelCoords = {x, y};
}
void Axes::setYLabelCoords(double x, double y) {
  d->ax[1].labelAtCoords = true;
  d->ax[1].labelCoords = {x, y};
}
// The x label only rotates. The y label's alignment follows its angle, so that either way it
// extends away from the box.
void Axes::setLabelRotation(AxisWhich axis, double degrees) {
  if (axis != AxisWhich::Y) d->ax[0].label->props_.rotation = degrees;
  if (axis != AxisWhich::X) {
    TextProps& p = d->ax[1].label->props_;
    p.rotation = degrees;
    if (std::abs(degrees) < 1e-9) {
      // Unrotated: beside the axis, right-aligned to it, centred on its middle.
      p.hAlign = Qt::AlignRight;
      p.vAlign = Qt::AlignVCenter;
    } else {
      p.hAlign = Qt::AlignHCenter;
      p.vAlign = Qt::AlignBottom;
    }
  }
}
void Axes::setLabelColor(AxisWhich axis, const QColor& c) {
  if (axis != AxisWhich::Y) d->ax[0].label->setColor(c);
  if (axis != AxisWhich::X) d->ax[1].label->setColor(c);
}
void Axes::setLabelFontSize(AxisWhich axis, double pt) {
  if (axis != AxisWhich::Y) d->ax[0].label->setFontSize(pt);
  if (axis != AxisWhich::X) d->ax[1].label->setFontSize(pt);
}
double Axes::labelFontSize(AxisWhich axis) const {
  const Text* t = axis == AxisWhich::X ? d->ax[0].label.get() : d->ax[1].label.get();
  return t->props().fontSize > 0 ? t->props().fontSize : figure_->defaultFontSize();
}

// Only fields set in p change anything. p.minor decides whether length and width go to the minor
// or the major ticks, and the side flags apply per axis. applyAxisLook runs once at the end.
void Axes::tickParams(const TickParams& p) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && p.axis == AxisWhich::Y) || (w == 1 && p.axis == AxisWhich::X)) continue;
    AxisState& s = d->ax[w];
    if (p.direction) s.direction = *p.direction;
    if (p.minor) {
      if (p.length) s.minorLength = *p.length;
      if (p.width) s.minorWidth = *p.width;
    } else {
      if (p.length) s.length = *p.length;
      if (p.width) s.width = *p.width;
    }
    if (p.pad) s.pad = *p.pad;
    if (p.labelSize) s.labelSize = *p.labelSize;
    if (p.labelBold) s.labelBold = *p.labelBold;
    if (p.color) s.color = *p.color;
    if (p.labelColor) s.labelColor = *p.labelColor;
    if (w == 0) {
      if (p.bottom) d->bottom.ticks = *p.bottom;
      if (p.top) d->top.ticks = *p.top;
      if (p.labelBottom) d->bottom.labels = *p.labelBottom;
      if (p.labelTop) d->top.labels = *p.labelTop;
    } else {
      if (p.left) d->left.ticks = *p.left;
      if (p.right) d->right.ticks = *p.right;
      if (p.labelLeft) d->left.labels = *p.labelLeft;
      if (p.labelRight) d->right.labels = *p.labelRight;
    }
  }
  d->applyAxisLook();
}

void Axes::setMinorTicksOn(bool on) {
  d->minorOn = on;
  d->applyAxisLook();
}

double Axes::tickLabelSize(AxisWhich axis) const {
  const AxisState& s = d->ax[axis == AxisWhich::X ? 0 : 1];
  return s.labelSize > 0 ? s.labelSize : figure_->defaultFontSize();
}

bool Axes::tickLabelBold(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].labelBold; }

// The ticker keeps lower and upper; clear resets them to -5 and 6 with notation on.
void Axes::setScientific(AxisWhich axis, bool on, int lower, int upper) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && axis == AxisWhich::Y) || (w == 1 && axis == AxisWhich::X)) continue;
    d->ax[w].ticker->sciOn = on;
    d->ax[w].ticker->sciLower = lower;
    d->ax[w].ticker->sciUpper = upper;
  }
}

// A hidden offset text reads as empty.
QString Axes::offsetText(AxisWhich axis) const {
  const Text* t = d->ax[axis == AxisWhich::X ? 0 : 1].offset.get();
  return t->isVisible() ? t->text() : QString();
}

QStringList Axes::tickLabels(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].ticker->lastLabels; }
std::vector<double> Axes::ticks(AxisWhich axis) const { return d->ax[axis == AxisWhich::X ? 0 : 1].ticker->lastTicks; }
// An empty list turns the axis back to automatic ticks.
void Axes::setTicks(AxisWhich axis, const std::vector<double>& t) {
  for (int w = 0; w < 2; ++w) {
    if ((w == 0 && axis == AxisWhich::Y) || (w == 1 && axis == AxisWhich::X)) continue;
    d->ax[w].ticker->fixed = !t.empty();
    d->ax[w].ticker->fixedTicks = t;
  }
}

// Ticks and labels move wholly to one side. The x label is aligned so that it grows away from the
// box: bottom-aligned above it when on top.
void Axes::setXAxisTop(bool top) {
  d->xTop = top;
  d->ax[0].label->props_.vAlign = top ? Qt::AlignBottom : Qt::AlignTop;
  d->top.ticks = top;
  d->top.labels = top;
  d->bottom.ticks = !top;
  d->bottom.labels = !top;
  d->applyAxisLook();
}

void Axes::setYAxisRight(bool right) {
  d->yRight = right;
  // Only a rotated label changes alignment here; an unrotated one keeps the right and
  // vertical-centre alignment from setLabelRotation.
  if (std::abs(d->ax[1].label->props_.rotation) > 1e-9) d->ax[1].label->props_.vAlign = right ? Qt::AlignTop : Qt::AlignBottom;
  d->right.ticks = right;
  d->right.labels = right;
  d->left.ticks = !right;
  d->left.labels = !right;
  d->applyAxisLook();
}

// Both axis labels are hidden along with the axes, but the title stays.
void Axes::setAxisOn(bool on) {
  d->axisOn = on;
  for (int w = 0; w < 2; ++w) d->ax[w].label->setVisible(on);
  d->applyAxisLook();
}
bool Axes::axisOn() const { return d->axisOn; }
void Axes::setFrameOn(bool on) {
  d->frameOn = on;
  d->applyAxisLook();
}
void Axes::setFrameWidth(double pt) {
  d->frameWidth = pt;
  d->applyAxisLook();
}
void Axes::setFrameColor(const QColor& c) {
  d->frameColor = c;
  d->applyAxisLook();
}
void Axes::setFacecolor(const QColor& c) {
  d->face = c;
  d->applyAxisLook();
}
void Axes::setGrid(bool on) {
  d->grid = on;
  d->applyAxisLook();
}

void Axes::setXLim(double a, double b) { d->setLim(0, a, b, true); }
void Axes::setYLim(double a, double b) { d->setLim(1, a, b, true); }

// Pending autoscaling runs first so the limits match the current data. A reversed axis reports its
// ends swapped: range 0..3 comes back as (3, 0).
std::pair<double, double> Axes::xlim() const {
  if (d->ax[0].autoscale) d->autoscaleNow(0);
  const QCPRange r = d->xb()->range();
  return d->xb()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}
std::pair<double, double> Axes::ylim() const {
  if (d->ax[1].autoscale) d->autoscaleNow(1);
  const QCPRange r = d->yl()->range();
  return d->yl()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

// Turns autoscaling back on for the chosen axes and applies it at once; setAutoscaleOn only sets
// the flags.
void Axes::autoscale(AxisWhich axis) {
  if (axis != AxisWhich::Y) {
    d->ax[0].autoscale = true;
    d->autoscaleNow(0);
  }
  if (axis != AxisWhich::X) {
    d->ax[1].autoscale = true;
    d->autoscaleNow(1);
  }
}

void Axes::setAutoscaleOn(bool on) {
  d->ax[0].autoscale = on;
  d->ax[1].autoscale = on;
}

QRectF Axes::position() const { return d->frac; }
// asked keeps the position last requested here, while place, which others may call, moves only
// frac and the layout cell.
void Axes::setPosition(const QRectF& r) {
  d->asked = r;
  d->place(r);
}
void AxesPrivate::place(const QRectF& r) {
  frac = r;
  fig->d->layout->setFraction(rect, r);
}
// frac measures y upward from the bottom and pixels count downward: (0.1, 0.1, 0.8, 0.8) in a 1000
// x 500 viewport gives (100, 50, 800, 400).
QRectF Axes::pixelRect() const {
  const QRect vp = figure_->d->plot->viewport();
  const QRectF& f = d->frac;
  return QRectF(f.left() * vp.width(), (1 - f.top() - f.height()) * vp.height(), f.width() * vp.width(),
                f.height() * vp.height());
}
QPointF Axes::dataToPixel(double x, double y) const { return {d->xb()->coordToPixel(x), d->yl()->coordToPixel(y)}; }
QPointF Axes::pixelToData(QPointF px) const { return {d->xb()->pixelToCoord(px.x()), d->yl()->pixelToCoord(px.y())}; }

void Axes::setCoordFormatter(std::function<QString(double, double)> f) { d->coordFormatter = std::move(f); }
QString Axes::formatCoord(double x, double y) const { return d->coordFormatter ? d->coordFormatter(x, y) : QString(); }

// Lines go one at a time through removeLine, so their large arrays reach the spare pool, and
// dropMaps keeps the map buffers too. Every style field then takes its default, the colour cycle
// restarts, and the ranges are reset inside internalRange so autoscale stays on.
void Axes::clear() {
  while (!d->lines.empty()) removeLine(d->lines.back().get());
  d->dropMaps();
  d->texts.clear();
  d->legend.reset();
  d->colorBar.reset();
  d->title->setText(QString());
  d->title->setFontSize(0);
  for (int w = 0; w < 2; ++w) {
    AxisState& s = d->ax[w];
    s.label->setText(QString());
    s.label->setFontSize(0);
    s.labelAtCoords = false;
    s.direction = QStringLiteral("out");
    s.length = 3.5;
    s.width = 0.8;
    s.pad = 3.5;
    s.labelSize = 0;
    s.labelBold = false;
    s.minorLength = 2.0;
    s.minorWidth = 0.6;
    s.color = QColor();
    s.labelColor = QColor();
    s.ticker->sciOn = true;
    s.ticker->sciLower = -5;
    s.ticker->sciUpper = 6;
    s.ticker->fixed = false;
    s.ticker->fixedTicks.clear();
    s.autoscale = true;
  }
  // Rotation is applied through setLabelRotation so each label's alignment is reset to match its
  // angle.
  setLabelRotation(AxisWhich::X, 0);
  setLabelRotation(AxisWhich::Y, 90);
  d->bottom = {true, true};
  d->left = {true, true};
  d->top = {false, false};
  d->right = {false, false};
  d->xTop = d->yRight = false;
  d->minorOn = false;
  d->cycleIndex = 0;
  d->internalRange = true;
  d->xb()->setRangeReversed(false);
  d->yl()->setRangeReversed(false);
  d->xb()->setRange(0, 1);
  d->yl()->setRange(0, 1);
  d->internalRange = false;
  d->applyAxisLook();
}

}  // namespace kv
