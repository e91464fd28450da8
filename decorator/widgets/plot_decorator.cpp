#include "decorator/widgets/plot_decorator.h"

#include <functional>
#include <tuple>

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

#include <QColorDialog>
#include <QResizeEvent>
#include <QTimer>

#include "common/exception_log.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/tab_page.h"
#include "common/number_text.h"
#include "decorator/decor_draw.h"
#include "decorator/widgets/decorate_needs.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

namespace {

std::optional<long long> wholeNumber(const QString& text) { return pyInt(text); }

}  // namespace

plotDecorator::plotDecorator(QApplication* a, const QString& sourceData, const decorateNeeds& needs,
                             const connectionRegistry& wiring)
    : QDialog(nullptr), app(a), needs_(needs), wiring_(wiring) {
  // Named before anything is connected, so the connections name the page's widgets by it.
  wiring_.nameOwner(this, QStringLiteral("plotDec"));
  loadForm(QStringLiteral("plotDecorator.ui"), this);
  setWindowTitle(QStringLiteral("Plot Decorator"));

  bindForm();

  currWindowSize = app ? app->primaryScreen()->geometry() : QRect();
  // The page's sizes follow the workspace as it was built, whenever the page is built.
  currWindowSize2 = needs.mainGeometry;
  clrgen_hex = QStringLiteral("#FFFFFF");
  clrgen_rgb = {1, 1, 1};

  addDefaultShortcuts(this, loadDefShortcut, saveDefShortcut);

  filesLoc->addItem(sourceData);

  addFigure();
  // Built hidden: what construction draws waits for the first show.
  holdDrawsUntilIdle();
  cpmainbtn = new QPushButton(QStringLiteral("C"), this);
  cpmainbtn->setObjectName(QStringLiteral("cpmainbtn"));
  cpmainbtn->setToolTip(QStringLiteral("Press to Copy to Clipboard"));
  cpmainbtn->setMaximumSize(32, 32);
  layoutMain->addWidget(cpmainbtn, 0, 1);
  axMain->setFrameWidth(1.25);

  fW->setValue(static_cast<int>(currWindowSize.width() * 0.578 / 1.25));
  fH->setValue(static_cast<int>(currWindowSize.height() * 0.517 / 1.25));

  decorations->hide();
  figSizes->hide();
  misc->hide();
  connectControls();
  showAll(false);

  framePlot->setMinimumSize(static_cast<int>(currWindowSize2.width() * 0.35),
                            static_cast<int>(currWindowSize2.height() * 0.35));
  loadPresets();
}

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
  mMain = mainfigcanvas;
  axMain = mMain->axes;
  layoutMain->addWidget(mMain, 1, 0, 1, 4);
  if (yAxisNotation->currentText() == QLatin1String("Scientific notation")) axMain->setScientific(AxisWhich::Y, true, -2, 2);
  else axMain->setScientific(AxisWhich::Y, false);

  // No graph mode and no range write-back: zoom and pan only change the view.
  mainTlb = new NavigationToolbar_new(mMain, axMain, app, {.isGraph = false, .autoZoomRange = false});
  mainTlb->legendColumns = [this] { return legCols->value(); };
  mainTlb->setObjectName(QStringLiteral("mainTlb"));
  mainTlb->setMaximumSize(22500, static_cast<int>(currWindowSize.height() * 0.03));
  layoutMain->addWidget(mainTlb, 0, 0);
}

void plotDecorator::connectControls() {
  using P = plotDecorator;
  const connectionRegistry& w = wiring_;
  const auto clicked = &QAbstractButton::clicked;
  if (needs_.loadDefBtn) KV_CONNECT(w, loadDefShortcut, &QShortcut::activated, this, needs_.loadDefBtn);
  if (needs_.saveDefBtn) KV_CONNECT(w, saveDefShortcut, &QShortcut::activated, this, needs_.saveDefBtn);
  // A drag reports the splitter's position; the size taken is the frame's own.
  KV_CONNECT(w, mainSplitter, &QSplitter::splitterMoved, this, &P::splitterMoved, fW,
             lazyArg{"<width of framePlot>", [this] { return framePlot->width(); }}, QStringLiteral("width"));
  KV_CONNECT(w, plotSplitter, &QSplitter::splitterMoved, this, &P::splitterMoved, fH,
             lazyArg{"<height of framePlot>", [this] { return framePlot->height(); }}, QStringLiteral("height"));

  const std::array<std::tuple<QCheckBox*, QLineEdit*, const char*>, 5> shows{{{xcb, xLabel, "x"},
                                                                             {ycb, yLabel, "y"},
                                                                             {titlecb, title, "title"},
                                                                             {labelcb, figLabel, "label"},
                                                                             {legendscb, legends, "legends"}}};
  const auto textOf = [](QLineEdit* field) {
    return lazyArg{QStringLiteral("<text of %1>").arg(field->objectName()), [field] { return field->text(); }};
  };
  for (const auto& [box, field, kind] : shows)
    KV_CONNECT(w, box, &QCheckBox::stateChanged, this, &P::addInfoToAx, textOf(field), QString::fromLatin1(kind));
  const std::array<std::pair<QCheckBox*, QWidget*>, 7> sections{{{importscb, imports},
                                                                 {decorationscb, decorations},
                                                                 {fontscb, fonts},
                                                                 {sizescb, figSizes},
                                                                 {labelscb, labels},
                                                                 {misccb, misc},
                                                                 {colorscb, colorsFrame}}};
  for (const auto& [box, frame] : sections)
    KV_CONNECT(w, box, &QCheckBox::stateChanged, this, &P::showHideItems, frame, signalValue);
  KV_CONNECT(w, legends, &QLineEdit::textChanged, this, &P::addInfoToAx, signalValue, QStringLiteral("legends"));
  KV_CONNECT(w, rcList, &QListWidget::itemChanged, this, &P::addInfoToAx, textOf(legends), QStringLiteral("legends"));
  for (const auto& [box, field, kind] : shows) {
    if (field == legends) continue;
    KV_CONNECT(w, field, &QLineEdit::textChanged, this, &P::addInfoToAx, signalValue, QString::fromLatin1(kind));
  }
  KV_CONNECT(w, allcb, &QCheckBox::stateChanged, this, &P::showAll, signalValue);
  KV_CONNECT(w, clrtext, &QLineEdit::textChanged, this, &P::textColorChanged);
  KV_CONNECT(w, chooseColor, clicked, this, &P::openColorDialog);
  for (QSpinBox* box : {loc1Coef, loc2Coef}) KV_CONNECT(w, box, &QSpinBox::valueChanged, this, &P::updateLabelLoc);

  for (const char* kind : {"legends", "x", "y", "title", "label"}) {
    const QString k = QString::fromLatin1(kind);
    for (const auto& [box, field, name] : shows)
      if (k == QLatin1String(name)) addInfoToAx(field->text(), k);
  }

  KV_CONNECT(w, clrAdd, clicked, this, &P::claddBtn);
  KV_CONNECT(w, clrRem, clicked, this, &P::clremBtn);
  KV_CONNECT(w, mAdd, clicked, this, &P::maddBtn);
  KV_CONNECT(w, mRem, clicked, this, &P::mremBtn);
  KV_CONNECT(w, fyaddButton, clicked, this, &P::addToList, fyList, textOf(fxyValue));
  KV_CONNECT(w, fxaddButton, clicked, this, &P::addToList, fxList, textOf(fxyValue));
  KV_CONNECT(w, fxremButton, clicked, this, &P::remFromList, fxList);
  KV_CONNECT(w, fyremButton, clicked, this, &P::remFromList, fyList);
  KV_CONNECT(w, xraddButton, clicked, this, &P::addToList, xrList,
             lazyArg{"<texts of xminValue and xmaxValue joined by \",\">",
                     [this] { return xminValue->text() + QLatin1Char(',') + xmaxValue->text(); }});
  KV_CONNECT(w, xrremButton, clicked, this, &P::remFromList, xrList);
  KV_CONNECT(w, ratioBox, &QComboBox::currentTextChanged, this, &P::ratioChanged);
}

void plotDecorator::showAll(bool on) {
  for (QWidget* w : {fonts, labels, colorsFrame}) w->setVisible(on);
  for (QCheckBox* cb : {labelscb, fontscb, colorscb}) cb->setChecked(on);
}

void plotDecorator::showHideItems(QWidget* frame, bool flag) { frame->setVisible(flag); }

// ---- figure size ----

void plotDecorator::splitterValueChanged(QSplitter* splitter, int size, const QString& kind) {
  holdDrawsUntilIdle();
  if (kind == QLatin1String("width")) splitter->setSizes({size, mainFrame->width() - size});
  else if (kind == QLatin1String("height")) splitter->setSizes({size, mainFrame->height() - size});
  makeTight();
}

void plotDecorator::splitterMoved(QSpinBox* box, int size, const QString& kind) {
  holdDrawsUntilIdle();
  box->setValue(size);
  if (keepRatio->isChecked()) {
    const auto aW = wholeNumber(wAspect->text()), aH = wholeNumber(hAspect->text());
    if (!aW || !aH) return;
    if (kind == QLatin1String("width")) {
      if (*aW == 0) return;
      fH->setValue(static_cast<int>(static_cast<double>(size) * static_cast<double>(*aH) / static_cast<double>(*aW)));
      splitterValueChanged(plotSplitter, fH->value(), QStringLiteral("height"));
    } else if (kind == QLatin1String("height")) {
      if (*aH == 0) return;
      fW->setValue(static_cast<int>(static_cast<double>(size) * static_cast<double>(*aW) / static_cast<double>(*aH)));
      splitterValueChanged(mainSplitter, fW->value(), QStringLiteral("width"));
    }
  } else {
    const auto w = wholeNumber(fW->cleanText()), h = wholeNumber(fH->cleanText());
    if (!w || !h || (*w == 0 && *h == 0)) return;
    const QStringList parts = calculate_aspect(*w, *h).split(QLatin1Char(':'));
    wAspect->setText(parts[0]);
    hAspect->setText(parts[1]);
  }
  makeTight();
}

void plotDecorator::ratioChanged() {
  holdDrawsUntilIdle();
  const QString text = ratioBox->currentText();
  const QStringList parts = text.split(QLatin1Char(':'));
  wAspect->setText(parts[0]);
  if (parts.size() < 2) return;
  hAspect->setText(parts[1]);
  splitterMoved(fW, framePlot->width(), QStringLiteral("width"));
  splitterMoved(fH, framePlot->height(), QStringLiteral("height"));
}

QString plotDecorator::calculate_aspect(long long width, long long height) { return decorAspectText(width, height); }

void plotDecorator::holdDrawsUntilIdle() {
  if (drawsHeld_) return;
  drawsHeld_ = true;
  mMain->figure->holdDraws();
  QTimer::singleShot(0, this, [this] { drawHeldNow(); });
}

void plotDecorator::drawHeldNow() {
  if (!drawsHeld_) return;
  drawsHeld_ = false;
  mMain->figure->releaseDraws();
}

void plotDecorator::makeTight() {
  holdDrawsUntilIdle();
  mMain->figure->tightLayout();
  mMain->draw();
}

void plotDecorator::resizeEvent(QResizeEvent* event) {
  holdDrawsUntilIdle();
  splitterValueChanged(mainSplitter, fW->value(), QStringLiteral("width"));
  splitterValueChanged(plotSplitter, fH->value(), QStringLiteral("height"));
  makeTight();
  QDialog::resizeEvent(event);
}

void plotDecorator::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Inserted as a tab, the page is shown and then sized, styled and given its preset by the tab
  // widget: all of that is drawn once.
  holdDrawsUntilIdle();
}

// ---- texts of the figure ----

void plotDecorator::removeTexts() {
  for (Text* t : axMain->texts()) axMain->removeText(t);
  ann = nullptr;
}

void plotDecorator::addInfoToAx(const QString& text, const QString& kind) {
  holdDrawsUntilIdle();
  try {
    if (kind == QLatin1String("x")) {
      axMain->setXLabel(xcb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("y")) {
      axMain->setYLabel(ycb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("title")) {
      axMain->setTitle(titlecb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("label")) {
      if (labelcb->isChecked()) {
        removeTexts();
        ann = addLabel(axMain, text);
      } else if (ann) {
        axMain->removeText(ann);
        ann = nullptr;
      }
    } else if (kind == QLatin1String("legends")) {
      if (legendscb->isChecked()) {
        QStringList own;
        for (Line* l : axMain->lines()) own << l->label();
        LegendProps props;
        props.fontSize = legFont->value();
        props.columns = legCols->value();
        props.frameOn = false;
        props.draggable = true;
        axMain->legend(decorLegendTexts(text, own), props);
      } else {
        axMain->removeLegend();
      }
    }
    makeTight();
  } catch (const std::exception&) {
    genLogforException();
  }
}

Text* plotDecorator::addLabel(Axes* ax, const QString& text) {
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  const auto [x, y] = decorLabelPosition(x0, x1, y0, y1, loc1Coef->value(), loc2Coef->value());
  TextProps props;
  props.fontSize = labelFont->value();
  props.bold = labelBold->isChecked();
  props.draggable = true;
  return ax->text(x, y, text, props);
}

void plotDecorator::updateLabelLoc() {
  if (!labelcb->isChecked()) return;
  holdDrawsUntilIdle();
  removeTexts();
  ann = addLabel(axMain, figLabel->text());
  mMain->draw();
}

// ---- colour, marker, formula and range lists ----

namespace {

// Empty list: appended; items selected: one after each; otherwise at the top.
void insertByRule(QListWidget* list, const std::function<QListWidgetItem*()>& make) {
  if (list->count() == 0) {
    list->addItem(make());
  } else if (!list->selectedItems().isEmpty()) {
    for (QListWidgetItem* sel : list->selectedItems()) list->insertItem(list->row(sel) + 1, make());
  } else {
    list->insertItem(0, make());
  }
  for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsEditable);
}

void removeByRule(QListWidget* list) {
  const QList<QListWidgetItem*> sel = list->selectedItems();
  if (!sel.isEmpty()) {
    for (QListWidgetItem* it : sel) delete list->takeItem(list->row(it));
  } else if (list->count() > 0) {
    delete list->takeItem(0);
  }
}

QString colourText(const std::array<double, 3>& rgb) {
  return QStringLiteral("(%1-%2-%3)")
      .arg(QString::fromStdString(pyFormat("%.1f", rgb[0] * 255)), QString::fromStdString(pyFormat("%.1f", rgb[1] * 255)),
           QString::fromStdString(pyFormat("%.1f", rgb[2] * 255)));
}

}  // namespace

void plotDecorator::openColorDialog() {
  const QColor c = QColorDialog::getColor(Qt::white, this);
  if (c.isValid()) {
    clrgen_hex = c.name();
    clrgen_rgb = {c.redF(), c.greenF(), c.blueF()};
  }
  clrtext->setText(colourText(clrgen_rgb));
  clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") + clrgen_hex);
}

void plotDecorator::textColorChanged() {
  const auto parts = decorColourItem(clrtext->text());
  if (!parts) return;
  try {
    const auto c = decorColourOf(*parts);
    clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") + QColor::fromRgbF(c[0], c[1], c[2]).name());
  } catch (const Error&) {
  }
}

void plotDecorator::claddBtn() {
  insertByRule(cList, [this] {
    auto* item = new QListWidgetItem(clrtext->text());
    item->setBackground(QColor(clrgen_hex));
    return item;
  });
}

void plotDecorator::clremBtn() { removeByRule(cList); }

void plotDecorator::maddBtn() {
  const QString text = mcust1->currentText() + QStringLiteral("_and_") + mcust2->currentText();
  insertByRule(mList, [text] { return new QListWidgetItem(text); });
}

void plotDecorator::mremBtn() { removeByRule(mList); }

void plotDecorator::addToList(QListWidget* list, const QString& text) {
  insertByRule(list, [text] { return new QListWidgetItem(text); });
}

void plotDecorator::remFromList(QListWidget* thisList) { removeByRule(thisList); }

}  // namespace kv
