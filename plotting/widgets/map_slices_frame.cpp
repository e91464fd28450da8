/*
 * Builds and runs the widgets of the map-and-slices frame. makeFigures makes the three canvases,
 * their toolbars and the colour-bar axes inside the caller's layouts; makeSliders and makeControls
 * add the sliders and the buttons over the figures, and the show helpers open the options and
 * colour windows at those buttons. The three layout pointers must be set before any make call, and
 * makeFigures must run before makeControls, because it records imageTool_, which the map's control
 * frame reads. dropFigures undoes makeFigures so that a style switch can rebuild the figures.
 */
#include "plotting/widgets/map_slices_frame.h"

#include <algorithm>
#include <initializer_list>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QSlider>

#include "plotting/figure/figure.h"
#include "common/widgets/window_placement.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/opts_window.h"

namespace kv {

// The size is applied only when one is given; the colour list windows pass none and keep their own
// size.
void showAtButton(QWidget* window, const QWidget* anchor, std::optional<QSize> size, double dx) {
  if (size) window->resize(*size);
  showAtAnchor(window, anchor, dx);
}

namespace {

const QString kOptionsTip = QStringLiteral("Press for more Options");

// Each frame button is at most 32 pixels tall, with the caller's maximum width.
QPushButton* frameButton(QWidget* parent, const char* name, const QString& text, int width) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMaximumSize(width, 32);
  return b;
}

// Only the map canvas is built with the extra arguments 0, 0, 1, 1.
PlotCanvas* canvasIn(QWidget* owner, QApplication* app, const char* name, bool map) {
  auto* c = map ? new PlotCanvas(owner, app, 7.41, 4.61, 100, 0, 0, 1, 1) : new PlotCanvas(owner, app, 7.41, 4.61, 100);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

// The right figure's windows open 5% of the reference width to the left, the map's 7.5%.
double rightShift(int referenceWidth) { return -0.05 * referenceWidth; }
// For a reference width of 1920 this gives -144 pixels, and rightShift gives -96.
double mapShift(int referenceWidth) { return -0.075 * referenceWidth; }

// The options button, the custom colour switch and the colour list button over a slice figure.
QFrame* sliceControls(QWidget* owner, const char* frameName, const char* optName, const char* cbName,
                      const char* btnName, const QString& border, QPushButton*& opt, QCheckBox*& cb,
                      QPushButton*& btn) {
  auto* frame = new QFrame(owner);
  frame->setObjectName(QString::fromLatin1(frameName));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(0);
  grid->setHorizontalSpacing(10);
  opt = frameButton(frame, optName, QStringLiteral("..."), 40);
  opt->setToolTip(kOptionsTip);
  grid->addWidget(opt, 0, 0);
  cb = new QCheckBox(frame);
  cb->setObjectName(QString::fromLatin1(cbName));
  cb->setMaximumSize(21, 30);
  cb->setToolTip(QStringLiteral("Check this to use custom colors"));
  grid->addWidget(cb, 0, 3);
  btn = frameButton(frame, btnName, QStringLiteral("Colors"), 75);
  // The border width text is put into the style sheet through arg, so "1.5" gives a 1.5px border
  // and "1" a 1px one.
  btn->setStyleSheet(QStringLiteral("border :%1px solid ;border-top-color : red; border-left-color :pink;"
                                    "border-right-color :yellow;border-bottom-color : green")
                         .arg(border));
  grid->addWidget(btn, 0, 4);
  return frame;
}

}  // namespace

mapSlicesFrame::mapSlicesFrame() = default;
mapSlicesFrame::~mapSlicesFrame() = default;

// Records imageTool_ first, then puts each canvas in row 1 of its layout (the map across columns 1
// and 2, each slice figure across columns 0 and 1). It then keeps the figure and axes pointers,
// clears the axes, puts each toolbar in row 0 and adds the colour-bar axes at the map's right
// side.
void mapSlicesFrame::makeFigures(QWidget* owner, QApplication* app, const looks& how) {
  imageTool_ = how.imageTool;
  m2D = canvasIn(owner, app, "m2D", true);
  layout2D->addWidget(m2D, 1, 1, 1, 2);
  mspec = canvasIn(owner, app, "mspec", false);
  layoutSpec->addWidget(mspec, 1, 0, 1, 2);
  mdyn = canvasIn(owner, app, "mdyn", false);
  layoutDyn->addWidget(mdyn, 1, 0, 1, 2);
  // If only one of the two bounds is positive, the other is passed as 0.
  if (how.minWidth > 0 || how.minHeight > 0)
    for (PlotCanvas* c : {m2D, mspec, mdyn}) c->setMinimumSize(how.minWidth, how.minHeight);
  fig2D = m2D->figure;
  ax2D = m2D->axes;
  figspec = mspec->figure;
  axspec = mspec->axes;
  figdyn = mdyn->figure;
  axdyn = mdyn->axes;
  ax2D->clear();
  axspec->clear();
  axdyn->clear();

  // The image tool's ranges are its region bounds, written by the map's toolbar in image mode.
  const bool zoomWrites = !how.imageTool;
  const auto toolbar = [&](PlotCanvas* c, Axes* ax, const char* name, bool image) {
    toolbarOptions o;
    o.autoZoomRange = zoomWrites;
    o.imageMode = image;
    o.imageFlavour = how.imageTool;
    auto* tb = new NavigationToolbar_new(c, ax, app, o);
    tb->setObjectName(QString::fromLatin1(name));
    tb->legendColumns = how.legendColumns;
    return tb;
  };
  m2DTlb = toolbar(m2D, ax2D, "m2DTlb", how.imageTool);
  layout2D->addWidget(m2DTlb, 0, 1);
  mspecTlb = toolbar(mspec, axspec, "mspecTlb", false);
  layoutSpec->addWidget(mspecTlb, 0, 0);
  mdynTlb = toolbar(mdyn, axdyn, "mdynTlb", false);
  layoutDyn->addWidget(mdynTlb, 0, 0);
  navDyn = mdynTlb;

  c_map_ax = fig2D->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
}

// Toolbars are deleted before their canvases, and every pointer into them, including the
// colour-bar axes and the cursor lines, is then nulled, so that a later makeFigures starts clean.
// The sliders, control frames and windows stay.
void mapSlicesFrame::dropFigures() {
  for (QWidget* old : std::initializer_list<QWidget*>{m2DTlb, mdynTlb, mspecTlb, m2D, mdyn, mspec}) delete old;
  m2DTlb = mdynTlb = mspecTlb = navDyn = nullptr;
  m2D = mdyn = mspec = nullptr;
  fig2D = figdyn = figspec = nullptr;
  ax2D = axdyn = axspec = c_map_ax = nullptr;
  line2Dx = line2Dy = nullptr;
}

// A slider's position is divided by its precision to give a value: sliderx at 250 gives 2.5, and
// slidery at 50 gives 2.5.
void mapSlicesFrame::makeSliders(QWidget* owner) {
  sliderx = new QSlider(Qt::Horizontal, owner);
  sliderx->setObjectName(QStringLiteral("sliderx"));
  layout2D->addWidget(sliderx, 2, 1, 1, 2);
  sliderxPrec = 100;
  slidery = new QSlider(Qt::Vertical, owner);
  slidery->setObjectName(QStringLiteral("slidery"));
  layout2D->addWidget(slidery, 1, 0);
  slideryPrec = 20;
}

void mapSlicesFrame::makeControls(QWidget* owner) {
  controlsFrameDyn = sliceControls(owner, "controlsFrameDyn", "optleft", "clrCbdyn", "clrBtndyn", QStringLiteral("1.5"),
                                   optleft, clrCbdyn, clrBtndyn);
  layoutDyn->addWidget(controlsFrameDyn, 0, 1);
  controlsFrameSpec = sliceControls(owner, "controlsFrameSpec", "optright", "clrCbspec", "clrBtnspec",
                                    QStringLiteral("1"), optright, clrCbspec, clrBtnspec);
  layoutSpec->addWidget(controlsFrameSpec, 0, 1);

  controlsFrame2D = new QFrame(owner);
  controlsFrame2D->setObjectName(QStringLiteral("controlsFrame2D"));
  auto* grid = new QGridLayout(controlsFrame2D);
  // Only in the image tool does the map's control frame lose its margins.
  if (imageTool_) grid->setContentsMargins(0, 0, 0, 0);
  opt2D = frameButton(controlsFrame2D, "opt2D", QStringLiteral("..."), 40);
  opt2D->setToolTip(kOptionsTip);
  grid->addWidget(opt2D, 0, 0);
  layout2D->addWidget(controlsFrame2D, 0, 2);
}

void mapSlicesFrame::optsShowLeft(QSize size) { showAtButton(optsDynW.get(), optleft, size, 0); }

void mapSlicesFrame::optsShowRight(QSize size, int referenceWidth) {
  showAtButton(optsSpecW.get(), optright, size, rightShift(referenceWidth));
}

void mapSlicesFrame::optsShowMap(QSize size, int referenceWidth) {
  showAtButton(opts2DW.get(), opt2D, size, mapShift(referenceWidth));
}

void mapSlicesFrame::clrDlgShowLeft() { showAtButton(clxdlgL.get(), optleft, std::nullopt, 0); }

void mapSlicesFrame::clrDlgShowRight(int referenceWidth) {
  showAtButton(clxdlgR.get(), optright, std::nullopt, rightShift(referenceWidth));
}

// Only windows that exist and are visible are closed; null ones are skipped.
void mapSlicesFrame::closeFigureWindows() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{optsDynW.get(), optsSpecW.get(), opts2DW.get(), clxdlgL.get(), clxdlgR.get()})
    if (w && w->isVisible()) w->close();
}

double mapSlicesFrame::sliderxValue() const { return double(sliderx->value()) / sliderxPrec; }

double mapSlicesFrame::slideryValue() const { return double(slidery->value()) / slideryPrec; }

// The old line is removed only if ax still lists it, since a clear may already have dropped it.
// The pointer is nulled either way, and then a new vertical (axvline) or horizontal (axhline)
// cursor is made with the role, colour and alpha.
void mapSlicesFrame::placeCursor(Axes* ax, Line*& line, double v, bool vertical, const QColor& color,
                                 std::optional<double> alpha) {
  if (line) {
    const auto lines = ax->lines();
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) ax->removeLine(line);
    line = nullptr;
  }
  line = vertical ? ax->axvline(v, cursorProps(LineRole::VerticalCursor, color, alpha))
                  : ax->axhline(v, cursorProps(LineRole::HorizontalCursor, color, alpha));
}

// The axes and line arguments go unused: the whole cursor layer of the figure is redrawn, and
// pending events are processed so that the screen updates while the mouse is still held.
void mapSlicesFrame::draw_blit(PlotCanvas* canvas, Axes*, Line*) {
  canvas->figure->drawCursors();
  QCoreApplication::processEvents();
}

void mapSlicesFrame::setSliceLabels(const QString& xLeft, const QString& yLeft, const QString& xRight,
                                    const QString& yRight) {
  axdyn->setXLabel(xLeft);
  axdyn->setYLabel(yLeft);
  axspec->setXLabel(xRight);
  axspec->setYLabel(yRight);
}

}  // namespace kv
