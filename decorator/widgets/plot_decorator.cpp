/*
 * Builds the Decorate page from its form file, puts each form widget into a member by object name,
 * and adds in code the plot canvas, its navigation toolbar and a copy button. Some sizes come from
 * the primary screen (the figure width and height spin boxes, the toolbar height) and one from the
 * workspace geometry (the plot frame's minimum size). Drawing is coalesced: holdDrawsUntilIdle
 * holds the figure's draws and queues a zero-delay timer whose drawHeldNow releases them once. The
 * drawsHeld_ flag keeps at most one release pending. Construction, show, resize and splitter
 * changes all go through this hold, so each redraws the figure once.
 */
#include "decorator/widgets/plot_decorator.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QResizeEvent>
#include <QTimer>

#include "common/widgets/ui_loader.h"
#include "common/widgets/tab_page.h"
#include "common/widgets/typed_child.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

plotDecorator::plotDecorator(QApplication* a, const QString& sourceData, const QRect& workspaceGeometry,
                             const connectionRegistry& wiring)
    : QDialog(nullptr), app(a) {
  // Named before anything is connected, so the connections name the page's widgets by it.
  wiring.nameOwner(this, QStringLiteral("plotDec"));
  // The form must be loaded before bindForm, because bindForm finds the widgets among this
  // dialog's children by object name.
  loadForm(QStringLiteral("plotDecorator.ui"), this);
  setWindowTitle(QStringLiteral("Plot Decorator"));

  // bindForm must run before addFigure, which uses layoutMain and yAxisNotation.
  bindForm();

  // Without an application this rectangle is empty, so fW, fH and the toolbar's maximum height all
  // come out as 0.
  currWindowSize = app ? app->primaryScreen()->geometry() : QRect();
  // The page's sizes follow the workspace as it was built, whenever the page is built.
  currWindowSize2 = workspaceGeometry;

  // The two shortcuts are created here and stored in loadDefShortcut and saveDefShortcut.
  addDefaultShortcuts(this, loadDefShortcut, saveDefShortcut);

  // The source passed in becomes the first entry of the file combo.
  filesLoc->addItem(sourceData);

  // addFigure must come before holdDrawsUntilIdle, which reaches the figure through mMain.
  addFigure();
  // Built hidden: what construction draws waits for the first show.
  holdDrawsUntilIdle();
  // The copy button sits at row 0, column 1, beside the toolbar at (0, 0). The canvas fills row 1
  // across four columns.
  cpmainbtn = new QPushButton(QStringLiteral("C"), this);
  cpmainbtn->setObjectName(QStringLiteral("cpmainbtn"));
  cpmainbtn->setToolTip(QStringLiteral("Press to Copy to Clipboard"));
  cpmainbtn->setMaximumSize(32, 32);
  layoutMain->addWidget(cpmainbtn, 0, 1);
  axMain->setFrameWidth(1.25);

  // With a 1920×1080 screen, the width is 1920 × 0.578 / 1.25 = 887.8, truncated to 887. The
  // height is 1080 × 0.517 / 1.25 = 446.7, truncated to 446.
  fW->setValue(static_cast<int>(currWindowSize.width() * 0.578 / 1.25));
  fH->setValue(static_cast<int>(currWindowSize.height() * 0.517 / 1.25));

  // These sections start hidden. fonts, labels and colorsFrame stay as the form left them until
  // showAll changes them.
  decorations->hide();
  figSizes->hide();
  misc->hide();
  // A workspace of 1600×900 gives a minimum plot frame of 560×315.
  framePlot->setMinimumSize(static_cast<int>(currWindowSize2.width() * 0.35),
                            static_cast<int>(currWindowSize2.height() * 0.35));
}

// Each string must match an object name in plotDecorator.ui. These names tie the form to the
// members and to the workspace's connections.
void plotDecorator::bindForm() {
  layoutMain = child<QGridLayout>(this, "layoutMain");
  mainFrame = child<QFrame>(this, "mainFrame");
  mainSplitter = child<QSplitter>(this, "mainSplitter");
  plotSplitter = child<QSplitter>(this, "plotSplitter");
  framePlot = child<QFrame>(this, "framePlot");
  fW = child<QSpinBox>(this, "fW");
  fH = child<QSpinBox>(this, "fH");
  keepRatio = child<QCheckBox>(this, "keepRatio");
  wAspect = child<QLineEdit>(this, "wAspect");
  hAspect = child<QLineEdit>(this, "hAspect");
  ratioBox = child<QComboBox>(this, "ratioBox");

  imports = child<QWidget>(this, "imports");
  decorations = child<QWidget>(this, "decorations");
  fonts = child<QWidget>(this, "fonts");
  figSizes = child<QWidget>(this, "figSizes");
  labels = child<QWidget>(this, "labels");
  misc = child<QWidget>(this, "misc");
  colorsFrame = child<QWidget>(this, "colorsFrame");
  importscb = child<QCheckBox>(this, "importscb");
  decorationscb = child<QCheckBox>(this, "decorationscb");
  fontscb = child<QCheckBox>(this, "fontscb");
  sizescb = child<QCheckBox>(this, "sizescb");
  labelscb = child<QCheckBox>(this, "labelscb");
  misccb = child<QCheckBox>(this, "misccb");
  colorscb = child<QCheckBox>(this, "colorscb");
  allcb = child<QCheckBox>(this, "allcb");

  filesLoc = child<QComboBox>(this, "filesLoc");
  selectButton = child<QPushButton>(this, "selectButton");
  sourceButton = child<QPushButton>(this, "sourceButton");
  impOptionsBtn = child<QPushButton>(this, "impOptionsBtn");
  refreshButton = child<QPushButton>(this, "refreshButton");
  listprefs_main = child<QComboBox>(this, "listprefs_main");
  dataBox = child<QComboBox>(this, "dataBox");
  rcList = child<QListWidget>(this, "rcList");
  submitButton = child<QPushButton>(this, "submitButton");

  custColors = child<QCheckBox>(this, "custColors");
  custMarkers = child<QCheckBox>(this, "custMarkers");
  rgbMode = child<QRadioButton>(this, "rgbMode");
  cmyMode = child<QRadioButton>(this, "cmyMode");
  noneMode = child<QRadioButton>(this, "noneMode");
  buttonGroup = child<QButtonGroup>(this, "buttonGroup");

  custcb = child<QCheckBox>(this, "custcb");
  xlimcb = child<QCheckBox>(this, "xlimcb");
  xrCb = child<QCheckBox>(this, "xrCb");
  xnormcb = child<QCheckBox>(this, "xnormcb");
  fxcb = child<QCheckBox>(this, "fxcb");
  fycb = child<QCheckBox>(this, "fycb");
  ylimcb = child<QCheckBox>(this, "ylimcb");
  xminValue = child<QLineEdit>(this, "xminValue");
  xmaxValue = child<QLineEdit>(this, "xmaxValue");
  xbgValue = child<QLineEdit>(this, "xbgValue");
  xnormValue = child<QLineEdit>(this, "xnormValue");
  yminValue = child<QLineEdit>(this, "yminValue");
  ymaxValue = child<QLineEdit>(this, "ymaxValue");
  fxyValue = child<QLineEdit>(this, "fxyValue");
  xrList = child<QListWidget>(this, "xrList");
  fxList = child<QListWidget>(this, "fxList");
  fyList = child<QListWidget>(this, "fyList");
  xraddButton = child<QPushButton>(this, "xraddButton");
  xrremButton = child<QPushButton>(this, "xrremButton");
  fxaddButton = child<QPushButton>(this, "fxaddButton");
  fxremButton = child<QPushButton>(this, "fxremButton");
  fyaddButton = child<QPushButton>(this, "fyaddButton");
  fyremButton = child<QPushButton>(this, "fyremButton");

  cList = child<QListWidget>(this, "cList");
  mList = child<QListWidget>(this, "mList");
  clrtext = child<QLineEdit>(this, "clrtext");
  chooseColor = child<QPushButton>(this, "chooseColor");
  clrAdd = child<QPushButton>(this, "clrAdd");
  clrRem = child<QPushButton>(this, "clrRem");
  mAdd = child<QPushButton>(this, "mAdd");
  mRem = child<QPushButton>(this, "mRem");
  mcust1 = child<QComboBox>(this, "mcust1");
  mcust2 = child<QComboBox>(this, "mcust2");
  marker = child<QComboBox>(this, "marker");
  markerLine = child<QComboBox>(this, "markerLine");
  markerFilled = child<QComboBox>(this, "markerFilled");
  mS = child<QSpinBox>(this, "mS");
  mE = child<QSpinBox>(this, "mE");
  mL = child<QSpinBox>(this, "mL");
  yAxisNotation = child<QComboBox>(this, "yAxisNotation");

  xcb = child<QCheckBox>(this, "xcb");
  ycb = child<QCheckBox>(this, "ycb");
  titlecb = child<QCheckBox>(this, "titlecb");
  labelcb = child<QCheckBox>(this, "labelcb");
  legendscb = child<QCheckBox>(this, "legendscb");
  xLabel = child<QLineEdit>(this, "xLabel");
  yLabel = child<QLineEdit>(this, "yLabel");
  title = child<QLineEdit>(this, "title");
  figLabel = child<QLineEdit>(this, "figLabel");
  legends = child<QLineEdit>(this, "legends");
  loc1Coef = child<QSpinBox>(this, "loc1Coef");
  loc2Coef = child<QSpinBox>(this, "loc2Coef");
  legCols = child<QSpinBox>(this, "legCols");

  labelFont = child<QSpinBox>(this, "labelFont");
  titleFont = child<QSpinBox>(this, "titleFont");
  xyFont = child<QSpinBox>(this, "xyFont");
  legFont = child<QSpinBox>(this, "legFont");
  frameW = child<QSpinBox>(this, "frameW");
  allFonts = child<QSpinBox>(this, "allFonts");
  xyMinorTicksL = child<QSpinBox>(this, "xyMinorTicksL");
  xyMinorTicksW = child<QSpinBox>(this, "xyMinorTicksW");
  xyTicksL = child<QSpinBox>(this, "xyTicksL");
  xyTicks = child<QSpinBox>(this, "xyTicks");
  xyTicksW = child<QSpinBox>(this, "xyTicksW");
  minorTickcb = child<QCheckBox>(this, "minorTickcb");
  labelBold = child<QCheckBox>(this, "labelBold");
  titleBold = child<QCheckBox>(this, "titleBold");
  xyBold = child<QCheckBox>(this, "xyBold");
  legendsBold = child<QCheckBox>(this, "legendsBold");
  xyTickBold = child<QCheckBox>(this, "xyTickBold");
  labelFname = child<QComboBox>(this, "labelFname");
  titleFname = child<QComboBox>(this, "titleFname");
  xyFname = child<QComboBox>(this, "xyFname");
  legendsFname = child<QComboBox>(this, "legendsFname");

  listprefs = child<QComboBox>(this, "listprefs");
  presetloc = child<QLineEdit>(this, "presetloc");
  newPreset = child<QLineEdit>(this, "newPreset");
  selectimpButton = child<QPushButton>(this, "selectimpButton");
  loadimpButton = child<QPushButton>(this, "loadimpButton");
  addpresetButton = child<QPushButton>(this, "addpresetButton");
  defpresetButton = child<QPushButton>(this, "defpresetButton");
  rempresetButton = child<QPushButton>(this, "rempresetButton");
  savepresetsButton = child<QPushButton>(this, "savepresetsButton");
}

void plotDecorator::addFigure() {
  mainfigcanvas = new PlotCanvas(this, app, 7.41, 4.61, 150, 0.075, 0.1);
  mainfigcanvas->setObjectName(QStringLiteral("mainfigcanvas"));
  // mMain and mainfigcanvas point to the same canvas, so either name reaches it.
  mMain = mainfigcanvas;
  axMain = mMain->axes;
  layoutMain->addWidget(mMain, 1, 0, 1, 4);
  // The notation is read from the combo's text once, at build time. "Scientific notation" turns on
  // scientific Y ticks with limits -2 and 2, and any other text turns them off.
  if (yAxisNotation->currentText() == QLatin1String("Scientific notation")) axMain->setScientific(AxisWhich::Y, true, -2, 2);
  else axMain->setScientific(AxisWhich::Y, false);

  // No graph mode and no range write-back: zoom and pan only change the view.
  mainTlb = new NavigationToolbar_new(mMain, axMain, app, {.isGraph = false, .autoZoomRange = false});
  // The toolbar calls this each time it needs the legend column count, so it always reads legCols'
  // current value.
  mainTlb->legendColumns = [this] { return legCols->value(); };
  mainTlb->setObjectName(QStringLiteral("mainTlb"));
  // The toolbar's height is capped at 3% of the screen height, for example 32 pixels on a
  // 1080-pixel screen.
  mainTlb->setMaximumSize(22500, static_cast<int>(currWindowSize.height() * 0.03));
  layoutMain->addWidget(mainTlb, 0, 0);
}

void plotDecorator::showAll(bool on) {
  // Only these three sections are toggled. The sections hidden in the constructor are left alone.
  for (QWidget* w : {fonts, labels, colorsFrame}) w->setVisible(on);
  for (QCheckBox* cb : {labelscb, fontscb, colorscb}) cb->setChecked(on);
}

void plotDecorator::showHideItems(QWidget* frame, bool flag) { frame->setVisible(flag); }

// ---- figure size ----

void plotDecorator::splitterValueChanged(QSplitter* splitter, int size, const QString& kind) {
  holdDrawsUntilIdle();
  // For example, with a mainFrame 1000 wide and a size of 600, the panes become [600, 400]. Any
  // other kind changes no sizes but still tightens the layout.
  if (kind == QLatin1String("width")) splitter->setSizes({size, mainFrame->width() - size});
  else if (kind == QLatin1String("height")) splitter->setSizes({size, mainFrame->height() - size});
  makeTight();
}

void plotDecorator::holdDrawsUntilIdle() {
  // Only the first call in an event-loop turn holds draws and queues the timer. Later calls return
  // here, so holdDraws is not repeated and timers do not stack.
  if (drawsHeld_) return;
  drawsHeld_ = true;
  mMain->figure->holdDraws();
  // The zero-delay timer fires once the current events are handled. Because this dialog is the
  // timer's context, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, [this] { drawHeldNow(); });
}

void plotDecorator::drawHeldNow() {
  // If drawHeldNow was already called directly, the queued timer finds the flag cleared and does
  // nothing.
  if (!drawsHeld_) return;
  drawsHeld_ = false;
  mMain->figure->releaseDraws();
}

void plotDecorator::makeTight() {
  // The hold comes first, so the tight layout and draw below join the single draw made when the
  // hold is released.
  holdDrawsUntilIdle();
  mMain->figure->tightLayout();
  mMain->draw();
}

void plotDecorator::resizeEvent(QResizeEvent* event) {
  holdDrawsUntilIdle();
  // Reapplying the spin box values keeps the figure panes at fW by fH pixels while the frame
  // around them changes size.
  splitterValueChanged(mainSplitter, fW->value(), QStringLiteral("width"));
  splitterValueChanged(plotSplitter, fH->value(), QStringLiteral("height"));
  makeTight();
  // The base handler runs after the splitters are resized and the layout is tightened.
  QDialog::resizeEvent(event);
}

void plotDecorator::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Inserted as a tab, the page is shown and then sized, styled and given its preset by the tab
  // widget: all of that is drawn once.
  holdDrawsUntilIdle();
}

}  // namespace kv
