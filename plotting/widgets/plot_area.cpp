// The plot area: the form's plot controls, its connections, the canvases and dark style, graph
// options and colour lists.
#include "plotting/widgets/plot_area.h"

#include <tuple>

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
#include <QSpinBox>

#include "common/errors.h"
#include "common/widgets/my_functions.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/opts_window.h"

namespace kv {

namespace {

// A name that does not parse falls back to black instead of failing.
QColor colorNamed(const QString& name) { return parseColor(name).value_or(QColor(Qt::black)); }

}  // namespace

// The three figure layouts are checked before anything else is made, and a missing one throws
// FormError. After that come the two colour dialogs (black, empty list) and the default captions:
// left X against Z, right Y against Z, and a map of X and Y with Z on its bar.
plotArea::plotArea(plotNeeds n, const plotControls& controls, const connectionRegistry& wr)
    : form(controls), needs(std::move(n)), wiring(wr) {
  layout2D = needs.layout2D;
  layoutDyn = needs.layoutDyn;
  layoutSpec = needs.layoutSpec;
  if (!layout2D || !layoutDyn || !layoutSpec) throw FormError("The plot area is given no figure layouts");

  clxdlgL = std::make_unique<clrDlg>(QStringLiteral("Left Figure"), needs.uisize_main, QStringLiteral("#000000"), QStringList{});
  clxdlgR = std::make_unique<clrDlg>(QStringLiteral("Right Figure"), needs.uisize_main, QStringLiteral("#000000"), QStringList{});
  xleftlb = QStringLiteral("X");
  yleftlb = QStringLiteral("Z");
  xrightlb = QStringLiteral("Y");
  yrightlb = QStringLiteral("Z");
  xtoplb = QStringLiteral("X");
  ytoplb = QStringLiteral("Y");
  ztoplb = QStringLiteral("Z");
}

plotArea::~plotArea() = default;

// True only for XYZ data, as the import layout reports it at the time of each call.
bool plotArea::xyz() const { return needs.importLayout().mode == DataMode::XYZ; }

void plotArea::connectPage() {
  using A = plotArea;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, form.submitButton, clicked, this, &A::submitButtonPushed);
  KV_CONNECT(wiring, form.legcb, &QCheckBox::stateChanged, this, &A::submitButtonPushed);
  KV_CONNECT(wiring, form.fontsizeval, &QSpinBox::valueChanged, this, &A::fontBtn, signalValue);
  KV_CONNECT(wiring, form.refinecb, &QCheckBox::stateChanged, this, &A::refineBtn);
  KV_CONNECT(wiring, clrBtndyn, clicked, this, &A::clrDlgOpendyn);
  KV_CONNECT(wiring, clrBtnspec, clicked, this, &A::clrDlgOpenspec);
  KV_CONNECT(wiring, sliderx, &QSlider::valueChanged, this, &A::sliderxvaluechange);
  KV_CONNECT(wiring, sliderx, &QSlider::sliderReleased, this, &A::sliderxvaluereleased);
  KV_CONNECT(wiring, slidery, &QSlider::valueChanged, this, &A::slideryvaluechange);
  KV_CONNECT(wiring, slidery, &QSlider::sliderReleased, this, &A::slideryvaluereleased);
  KV_CONNECT(wiring, form.darkCheck, &QCheckBox::stateChanged, this, &A::darkChanged);
  // Each limit button passes adjustlimits its own field, its name for XYZ data ("t" or "w"), its
  // name for XY data ("x" or "y"), and "min" or "max".
  const std::tuple<QPushButton*, QLineEdit*, const char*, const char*, const char*> limits[] = {
      {form.getxminButton, form.xminValue, "t", "x", "min"},
      {form.getxmaxButton, form.xmaxValue, "t", "x", "max"},
      {form.getyminButton, form.yminValue, "w", "y", "min"},
      {form.getymaxButton, form.ymaxValue, "w", "y", "max"}};
  for (const auto& [button, field, xyzName, xyName, which] : limits)
    KV_CONNECT(wiring, button, clicked, this, &A::adjustlimits, field, QString::fromLatin1(xyzName),
               QString::fromLatin1(xyName), QString::fromLatin1(which));
  KV_CONNECT(wiring, optleft, clicked, this, &A::optsDyn);
  KV_CONNECT(wiring, optright, clicked, this, &A::optsSpec);
  KV_CONNECT(wiring, opt2D, clicked, this, &A::opts2D);
}

// ---- canvases and dark style ----

void plotArea::addPlotCanvas() { addPlotCanvas(contStyleToUse, axcolor2D); }

void plotArea::addPlotCanvas(const QString& contourStyleToUse, const QString& contourLabelColor) {
  // The style is set first so that the figures made next take it.
  setCurrentStyle(contourStyleToUse);
  looks how;
  how.minWidth = 240;
  how.minHeight = 170;
  // The legend column count is read from the spin box each time a figure asks, so later changes
  // apply.
  how.legendColumns = [this] { return form.legCols->value(); };
  makeFigures(figureOwner(), needs.app, how);
  // Only the map canvas reports clicks.
  connect(m2D, &PlotCanvas::buttonPressed, this, &plotArea::onClick2D);
  zoomRangeFields f;
  // The three toolbars each get a copy of the same fields. skip reads both formula boxes at every
  // zoom, so a formula switched on later still blocks writes, and current looks up the data set
  // anew each time.
  f.skip = [this] { return form.fycb->isChecked() || form.fxcb->isChecked(); };
  f.maps = [this] { return xyz(); };
  f.left = axdyn;
  f.right = axspec;
  f.current = [this] { return d().find(needs.currentKey()); };
  f.xminValue = form.xminValue;
  f.xmaxValue = form.xmaxValue;
  f.yminValue = form.yminValue;
  f.ymaxValue = form.ymaxValue;
  f.statusBar = needs.statusBar;
  for (NavigationToolbar_new* tb : {m2DTlb, mdynTlb, mspecTlb}) tb->rangeFields = f;

  TickParams tp;
  tp.direction = QStringLiteral("in");
  tp.pad = -25;
  tp.labelColor = colorNamed(contourLabelColor);
  ax2D->tickParams(tp);

  c_map_ax->setYLabel(ztoplb);
  c_map_ax->setLabelRotation(AxisWhich::Y, 0);

  setSliceLabels(xleftlb, yleftlb, xrightlb, yrightlb);
  ax2D->setYLabel(ytoplb);
  ax2D->setXLabel(xtoplb);
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);

  // Only the two slice figures are laid out tightly here.
  figdyn->tightLayout();
  figspec->tightLayout();
}

// The layouts' widget: the figures and controls are its children once laid out, so they are made there.
QWidget* plotArea::figureOwner() const { return layout2D->parentWidget(); }

void plotArea::addMenuToPlots() { makeControls(figureOwner()); }

void plotArea::makeSliders() { mapSlicesFrame::makeSliders(figureOwner()); }

// XY data hide the map's left and bottom ticks and labels and empty its captions; XYZ data show
// them with the top captions.
void plotArea::decorateMapAxes(bool xyz) {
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
void decorateMap(plotArea& ws, bool xyz) {
  // The colour bar shows only left ticks and labels, its frame and its Z caption, and it shows
  // them only for XYZ data.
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

// Only XY data clear the map and its bar and drop the pointers to their lines, contour, bar and
// grid; XYZ data keep the map. The slices are cleared subject to their Hold boxes, so both option
// windows must exist. Then all three figures are redecorated and redrawn.
void plotArea::resetMapFigure() {
  const bool xyz = this->xyz();
  if (!xyz) {
    ax2D->clear();
    line2Dx = line2Dy = nullptr;
    cs2D = nullptr;
    // The bar of an earlier map goes with it: an XY workspace shows no colour scale.
    c_map_ax->clear();
    cb2D = nullptr;
    mapGrid = {};
  }
  customAxClear(axdyn, optsDynW->holdcb->isChecked());
  customAxClear(axspec, optsSpecW->holdcb->isChecked());
  decorateMap(*this, xyz);
  setSliceLabels(xleftlb, yleftlb, xrightlb, yrightlb);
  fig2D->draw();
  figdyn->draw();
  figspec->draw();
}

// Both sliders are disabled first. The style and axis colour come from the dark box:
// dark_background with white, or default with black.
void plotArea::darkChanged() {
  sliderx->setEnabled(false);
  slidery->setEnabled(false);
  if (form.darkCheck->isChecked()) {
    contStyleToUse = QStringLiteral("dark_background");
    axcolor2D = QStringLiteral("w");
  } else {
    contStyleToUse = QStringLiteral("default");
    axcolor2D = QStringLiteral("k");
  }
  // The figures are remade because a style reaches a figure only when it is made. Every pointer
  // into the old figures is nulled beforehand.
  dropFigures();
  lineplotdyn = lineplotspec = linedyn = linespec = linespec0 = nullptr;
  cs2D = nullptr;
  cb2D = nullptr;
  addPlotCanvas(contStyleToUse, axcolor2D);
  // The map is decorated only once an import mode is set, and the data are then drawn again.
  if (needs.importLayout().mode != DataMode::Unset) decorateMap(*this, xyz());
  submitButtonPushed();
}

// ---- graph options and colour lists ----

void plotArea::optsDyn(bool) {
  const QSize ws = needs.workspaceSize();
  // The box is a quarter of the workspace width by its height over 3.5; for example, 1600x900
  // gives 400x257.
  optsShowLeft(QSize(int(ws.width() / 4.0), int(ws.height() / 3.5)));
}

void plotArea::optsSpec(bool) {
  const QSize ws = needs.workspaceSize();
  optsShowRight(QSize(int(ws.width() / 4.0), int(ws.height() / 3.5)), needs.uisize_main.width());
}

void plotArea::opts2D(bool) {
  const QSize ws = needs.workspaceSize();
  // The map's box is one twelfth of the width, so 1600 gives 133.
  optsShowMap(QSize(int(ws.width() / 12.0), int(ws.height() / 3.5)), needs.uisize_main.width());
}

void plotArea::optsShow(QWidget* anchor, QWidget* window) {
  // Nothing happens if either widget is null.
  if (!anchor || !window) return;
  const QSize ws = needs.workspaceSize();
  // The window opens at the anchor, shifted by -0.075 of the main window width; for example, a
  // width of 1000 gives -75.
  showAtButton(window, anchor, QSize(int(ws.width() / 12.0), int(ws.height() / 3.5)),
               -0.075 * needs.uisize_main.width());
}

void plotArea::clrDlgOpendyn(bool) { clrDlgShowLeft(); }

// Only the right dialog is given the main window width.
void plotArea::clrDlgOpenspec(bool) { clrDlgShowRight(needs.uisize_main.width()); }

}  // namespace kv
