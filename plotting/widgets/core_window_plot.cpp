// The workspace's figures: canvases and dark style, the plot action, map and slice drawing,
// graph options and colour lists.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "common/widgets/my_functions.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/opts_window.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Resolves a colour name through parseColor and falls back to black when the name does not parse,
// so a tick label colour is set even for an unknown name.
QColor colorNamed(const QString& name) { return parseColor(name).value_or(QColor(Qt::black)); }

}  // namespace

// ---- canvases and dark style ----

void coreWindow::addPlotCanvas() { addPlotCanvas(contStyleToUse, axcolor2D); }

// Builds the workspace's three figures in the given style: the map canvas, made with the extra
// arguments 0, 0, 1, 1 that the slice canvases lack, the left and right slice canvases, their
// toolbars and the colour-bar axes, and then labels every axes. darkChanged calls it after
// deleting the old widgets and nulling the pointers that were set here.
void coreWindow::addPlotCanvas(const QString& contourStyleToUse, const QString& contourLabelColor) {
  setCurrentStyle(contourStyleToUse);
  m2D = new PlotCanvas(this, app, 7.41, 4.61, 100, 0, 0, 1, 1);
  m2D->setObjectName(QStringLiteral("m2D"));
  layout2D->addWidget(m2D, 1, 1, 1, 2);
  mspec = new PlotCanvas(this, app, 7.41, 4.61, 100);
  mspec->setObjectName(QStringLiteral("mspec"));
  layoutSpec->addWidget(mspec, 1, 0, 1, 2);
  mdyn = new PlotCanvas(this, app, 7.41, 4.61, 100);
  mdyn->setObjectName(QStringLiteral("mdyn"));
  layoutDyn->addWidget(mdyn, 1, 0, 1, 2);
  // Below this a figure cannot hold its tick labels, axis labels and factors apart: the window
  // stops shrinking there instead.
  for (PlotCanvas* c : {m2D, mspec, mdyn}) c->setMinimumSize(240, 170);
  fig2D = m2D->figure;
  ax2D = m2D->axes;
  figspec = mspec->figure;
  axspec = mspec->axes;
  figdyn = mdyn->figure;
  axdyn = mdyn->axes;

  // Only the map canvas reports button presses, to onClick2D; the slice canvases get no click
  // handler here.
  connect(m2D, &PlotCanvas::buttonPressed, this, &coreWindow::onClick2D);

  ax2D->clear();
  axspec->clear();
  axdyn->clear();
  // The map's ticks point inward with a pad of -25, and their labels take the caller's colour,
  // which darkChanged sets to "w" for the dark style and "k" otherwise.
  TickParams tp;
  tp.direction = QStringLiteral("in");
  tp.pad = -25;
  tp.labelColor = colorNamed(contourLabelColor);
  ax2D->tickParams(tp);

  m2DTlb = new NavigationToolbar_new(m2D, ax2D, this, this, app);
  m2DTlb->setObjectName(QStringLiteral("m2DTlb"));
  layout2D->addWidget(m2DTlb, 0, 1);
  mspecTlb = new NavigationToolbar_new(mspec, axspec, this, this, app);
  mspecTlb->setObjectName(QStringLiteral("mspecTlb"));
  layoutSpec->addWidget(mspecTlb, 0, 0);
  mdynTlb = new NavigationToolbar_new(mdyn, axdyn, this, this, app);
  mdynTlb->setObjectName(QStringLiteral("mdynTlb"));
  layoutDyn->addWidget(mdynTlb, 0, 0);
  // navDyn is the same toolbar object as mdynTlb under a second name, and darkChanged nulls both
  // together.
  navDyn = mdynTlb;

  // The colour-bar axes is the rectangle (0.96, 0.3, 0.01, 0.5) of the map figure: a thin strip at
  // the figure's right side.
  c_map_ax = fig2D->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
  c_map_ax->setYLabel(ztoplb);
  c_map_ax->setLabelRotation(AxisWhich::Y, 0);

  axspec->setXLabel(xrightlb);
  axspec->setYLabel(yrightlb);
  axdyn->setXLabel(xleftlb);
  axdyn->setYLabel(yleftlb);
  ax2D->setYLabel(ytoplb);
  ax2D->setXLabel(xtoplb);
  // These label coordinates match the ones in decorateMapAxes, so a redecorated map keeps its
  // labels where they were.
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);

  // Only the slice figures get a tight layout; the map keeps the layout its canvas was made with.
  figdyn->tightLayout();
  figspec->tightLayout();
}

void coreWindow::addMenuToPlots() {
  const QString tip = QStringLiteral("Press for more Options");
  // The lambda writes the caller's member pointers through references, so the members are set once
  // it returns; each slice frame goes to row 0, column 1 of its figure's grid.
  auto makeSliceFrame = [&](QGridLayout* grid, const char* frameName, QFrame*& frame, QPushButton*& opt, const char* optName,
                            QCheckBox*& cb, const char* cbName, QPushButton*& btn, const char* btnName, const QString& css) {
    frame = new QFrame(this);
    frame->setObjectName(QString::fromLatin1(frameName));
    auto* inner = new QGridLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setVerticalSpacing(0);
    inner->setHorizontalSpacing(10);
    opt = new QPushButton(QStringLiteral("..."), frame);
    opt->setObjectName(QString::fromLatin1(optName));
    opt->setMaximumSize(40, 32);
    opt->setToolTip(tip);
    inner->addWidget(opt, 0, 0);
    cb = new QCheckBox(frame);
    cb->setObjectName(QString::fromLatin1(cbName));
    cb->setMaximumSize(21, 30);
    cb->setToolTip(QStringLiteral("Check this to use custom colors"));
    inner->addWidget(cb, 0, 3);
    btn = new QPushButton(QStringLiteral("Colors"), frame);
    btn->setObjectName(QString::fromLatin1(btnName));
    btn->setMaximumSize(75, 32);
    btn->setStyleSheet(css);
    inner->addWidget(btn, 0, 4);
    grid->addWidget(frame, 0, 1);
  };
  // The four sides of the Colors button's border each have their own colour; the left figure's
  // border is 1.5px and the right one's is 1px.
  const QString sides = QStringLiteral(
      " solid ;border-top-color : red; border-left-color :pink;border-right-color :yellow;border-bottom-color : green");
  makeSliceFrame(layoutDyn, "controlsFrameDyn", controlsFrameDyn, optleft, "optleft", clrCbdyn, "clrCbdyn", clrBtndyn,
                 "clrBtndyn", QStringLiteral("border :1.5px") + sides);
  makeSliceFrame(layoutSpec, "controlsFrameSpec", controlsFrameSpec, optright, "optright", clrCbspec, "clrCbspec",
                 clrBtnspec, "clrBtnspec", QStringLiteral("border :1px") + sides);

  controlsFrame2D = new QFrame(this);
  controlsFrame2D->setObjectName(QStringLiteral("controlsFrame2D"));
  auto* inner = new QGridLayout(controlsFrame2D);
  opt2D = new QPushButton(QStringLiteral("..."), controlsFrame2D);
  opt2D->setObjectName(QStringLiteral("opt2D"));
  opt2D->setMaximumSize(40, 32);
  opt2D->setToolTip(tip);
  inner->addWidget(opt2D, 0, 0);
  layout2D->addWidget(controlsFrame2D, 0, 2);
}

// In XYZ mode the map's left and bottom ticks, tick labels and axis labels show; otherwise all of
// them are switched off and the axis labels are set to empty text.
void coreWindow::decorateMapAxes(bool xyz) {
  TickParams tp;
  tp.direction = QStringLiteral("in");
  tp.pad = -25;
  tp.labelColor = colorNamed(axcolor2D);
  tp.left = xyz;
  tp.bottom = xyz;
  tp.labelLeft = xyz;
  tp.labelBottom = xyz;
  ax2D->tickParams(tp);
  ax2D->setYLabel(xyz ? ytoplb : QString());
  ax2D->setXLabel(xyz ? xtoplb : QString());
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);
}

namespace {

// The map and colour-bar decoration of a data mode: XYZ shows ticks, labels and the bar's frame.
void decorateMap(coreWindow& ws, bool xyz) {
  // The colour bar keeps ticks only on its left side, and only in XYZ mode; its frame and its z
  // label follow the same switch.
  ws.decorateMapAxes(xyz);
  TickParams cp;
  cp.left = xyz;
  cp.right = false;
  cp.bottom = false;
  cp.top = false;
  cp.labelLeft = xyz;
  cp.labelRight = false;
  cp.labelBottom = false;
  cp.labelTop = false;
  ws.c_map_ax->tickParams(cp);
  ws.c_map_ax->setFrameOn(xyz);
  ws.c_map_ax->setYLabel(xyz ? ws.ztoplb : QString());
  ws.c_map_ax->setLabelRotation(AxisWhich::Y, 0);
}

}  // namespace

// Clears the figures for a new plot. For data other than XYZ, the map and the colour bar are
// emptied and the cursor, contour and bar pointers are nulled, so that none of them refers to an
// item of the cleared axes; an XYZ map keeps its contents. Each slice axes is cleared through
// customAxClear with the state of its figure's hold check box.
void coreWindow::resetMapFigure() {
  const bool xyz = importLayout().isXYZ();
  if (!xyz) {
    ax2D->clear();
    line2Dx = line2Dy = nullptr;
    cs2D = nullptr;
    // The bar of an earlier map goes with it: an XY workspace shows no colour scale.
    c_map_ax->clear();
    cb2D = nullptr;
  }
  customAxClear(axdyn, optsDynW->holdcb->isChecked());
  customAxClear(axspec, optsSpecW->holdcb->isChecked());
  decorateMap(*this, xyz);
  axdyn->setXLabel(xleftlb);
  axdyn->setYLabel(yleftlb);
  axspec->setXLabel(xrightlb);
  axspec->setYLabel(yrightlb);
  fig2D->draw();
  figdyn->draw();
  figspec->draw();
}

// Switches between the dark and the default style by rebuilding every figure. It disables the
// sliders, deletes the old toolbars and canvases, nulls every pointer into them, remakes the
// canvases with the new style and label colour, decorates the map for the data mode and then runs
// submitButtonPushed.
void coreWindow::darkChanged() {
  sliderx->setEnabled(false);
  slidery->setEnabled(false);
  if (darkCheck->isChecked()) {
    contStyleToUse = QStringLiteral("dark_background");
    axcolor2D = QStringLiteral("w");
  } else {
    contStyleToUse = QStringLiteral("default");
    axcolor2D = QStringLiteral("k");
  }
  for (QWidget* old : std::initializer_list<QWidget*>{m2DTlb, mdynTlb, mspecTlb, m2D, mdyn, mspec}) delete old;
  m2DTlb = mdynTlb = mspecTlb = navDyn = nullptr;
  lineplotdyn = lineplotspec = linedyn = linespec = linespec0 = line2Dx = line2Dy = nullptr;
  cs2D = nullptr;
  cb2D = nullptr;
  addPlotCanvas(contStyleToUse, axcolor2D);
  // A data mode that is neither XY nor XYZ leaves the map as addPlotCanvas decorated it.
  if (importLayout().mode == DataMode::XY)
    decorateMap(*this, false);
  else if (importLayout().isXYZ())
    decorateMap(*this, true);
  submitButtonPushed();
}

// ---- graph options and colour lists ----

namespace {

// Sizes a window, moves it to the screen position of the anchor's top-left corner shifted dx
// pixels to the side (a negative dx moves it left), then raises and shows it.
void placeOptions(QWidget* window, const QWidget* anchor, int width, int height, int dx) {
  const QPoint at = anchor->mapToGlobal(QPoint(0, 0));
  window->resize(width, height);
  window->move(at.x() + dx, at.y());
  windowRaiser(window);
  window->show();
}

}  // namespace

void coreWindow::optsDyn(bool) {
  placeOptions(optsDynW.get(), optleft, int(this->width() / 4.0), int(this->height() / 3.5), 0);
}

void coreWindow::optsSpec(bool) {
  // The right slice options window also moves left by 5% of uisize_main's width: a width of 1920
  // gives -96 pixels.
  placeOptions(optsSpecW.get(), optright, int(this->width() / 4.0), int(this->height() / 3.5),
               -int(0.05 * uisize_main.width()));
}

// The map options window is a twelfth of the width wide and moves left by 7.5% of uisize_main's
// width: 1600 gives 133 pixels wide, and 1920 gives a shift of -144.
void coreWindow::opts2D(bool) {
  placeOptions(opts2DW.get(), opt2D, int(this->width() / 12.0), int(this->height() / 3.5),
               -int(0.075 * uisize_main.width()));
}

// Gives any window at any anchor the map options' size and shift; a null anchor or window does
// nothing.
void coreWindow::optsShow(QWidget* anchor, QWidget* window) {
  if (!anchor || !window) return;
  placeOptions(window, anchor, int(this->width() / 12.0), int(this->height() / 3.5), -int(0.075 * uisize_main.width()));
}

// Colour list windows keep their own size, and only their position is set, at the corner of the
// options button; the right one is also moved 5% of uisize_main's width to the left.
void coreWindow::clrDlgOpendyn(bool) {
  const QPoint at = optleft->mapToGlobal(QPoint(0, 0));
  clxdlgL->move(at);
  windowRaiser(clxdlgL.get());
  clxdlgL->show();
}

void coreWindow::clrDlgOpenspec(bool) {
  const QPoint at = optright->mapToGlobal(QPoint(0, 0));
  clxdlgR->move(at.x() - int(0.05 * uisize_main.width()), at.y());
  windowRaiser(clxdlgR.get());
  clxdlgR->show();
}

// True when either slice options window exists and its scientific check box is ticked; a missing
// window or check box counts as unticked.
bool coreWindow::sliceScientific() const {
  return (optsDynW && optsDynW->sciCb && optsDynW->sciCb->isChecked()) ||
         (optsSpecW && optsSpecW->sciCb && optsSpecW->sciCb->isChecked());
}

}  // namespace kv
