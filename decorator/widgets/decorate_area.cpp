/*
 * Builds the Decorate page lazily on the first call to page(), wires its widgets to the drawing
 * slots, and draws curves from loaded data sets on the page's main axes. Data flows as follows:
 * refreshBtnDec reads a folder into dDec and fills dataBox; a new key lists its curves through
 * loadRowsandCols; selecting curves runs decSubmitButton. decSubmitButton builds a
 * DecorDrawRequest, draws each curve, and then restyles through applyMarkers and applyFonts.
 * plotDecLines is shared between decSubmitButton, which fills it, and applyMarkers, which restyles
 * and may remake its lines. Most methods dereference plotDec without a check, so page() must have
 * run first.
 */
#include "decorator/widgets/decorate_area.h"

#include <cmath>
#include <numeric>
#include <string>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>

#include "common/array_span.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/widgets/my_functions.h"
#include "decorator/decor_draw.h"
#include "decorator/widgets/plot_decorator.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

namespace {

// The same key the presets page uses when it saves the shared file dialog's state.
const QString kStateKey = QStringLiteral("fileDialogState");


// The four entries are red, green, blue and alpha fractions, in the 0 to 1 range fromRgbF expects.
QColor colourOf(const std::array<double, 4>& c) { return QColor::fromRgbF(c[0], c[1], c[2], c[3]); }

QStringList itemTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QString wholeText(long long n) { return QString::fromStdString(std::to_string(n)); }

// Parses a field with pyFloat and throws an Error that names the field's objectName when the text
// is not a number. A value that is not finite is still returned; decSubmitButton checks for that.
double numberOf(const QLineEdit* field) {
  const auto v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("The field %1 does not hold a number: %2").arg(field->objectName(), field->text()));
  return *v;
}

}  // namespace

// Only stores its inputs; the page itself is made on the first call to page().
decorateArea::decorateArea(decorateNeeds n, const connectionRegistry& w, const QString& sourceData)
    : needs(std::move(n)), wiring(w), sourceData_(sourceData) {}

// Returns the page, building and wiring it on the first call. connectPage runs after loadPresets,
// so the values the presets set while loading are not yet wired to applyFonts or applyMarkers. An
// import-preset box given earlier to followImportPresets is followed once the page exists, and
// needs.pageBuilt is told last.
plotDecorator* decorateArea::page() {
  if (plotDec) return plotDec;
  plotDec = new plotDecorator(needs.app, sourceData_, needs.mainGeometry, wiring);
  page_ = plotDec;
  connectFigure();
  plotDec->showAll(false);
  connectPresets();
  loadPresets();
  connectPage();
  if (presetNames_) follow(presetNames_);
  if (needs.pageBuilt) needs.pageBuilt(plotDec);
  return plotDec;
}

decorateArea::~decorateArea() { delete page_.data(); }

// Connects the page's buttons and style widgets to this object's slots through wiring.
void decorateArea::connectPage() {
  plotDecorator* p = plotDec;
  using A = decorateArea;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, p->impOptionsBtn, clicked, this, needs.impOptBtnClicked, static_cast<QWidget*>(p->impOptionsBtn));
  KV_CONNECT(wiring, p->sourceButton, clicked, this, needs.multSourceBtn, static_cast<QObject*>(p->filesLoc),
             lazyArg{"multSourceChooserDec", needs.multSourceChooserDec});
  KV_CONNECT(wiring, p->cpmainbtn, clicked, this, &A::copyfigDec, p->mainfigcanvas, QStringLiteral("svg"));
  KV_CONNECT(wiring, p->listprefs_main, &QComboBox::activated, this, needs.prefimp_Dec);
  KV_CONNECT(wiring, p->selectButton, clicked, this, &A::getFolderLocGeneral, p->filesLoc);
  KV_CONNECT_NOTED(wiring, p->refreshButton, clicked, this, "Data not loaded: %1", &A::refreshBtnDec);
  KV_CONNECT(wiring, p->submitButton, clicked, this, &A::decSubmitButton);
  // signalValue passes the new key text on as loadRowsandCols' argument.
  KV_CONNECT(wiring, p->dataBox, &QComboBox::currentTextChanged, this, &A::loadRowsandCols, signalValue);
  KV_CONNECT(wiring, p->rcList, &QListWidget::itemSelectionChanged, this, &A::decSubmitButton);
  // Each marker control restyles the existing lines in place and does not redraw the data.
  for (QSpinBox* box : {p->mS, p->mE, p->mL}) KV_CONNECT(wiring, box, &QSpinBox::valueChanged, this, &A::applyMarkers);
  for (QComboBox* box : {p->markerFilled, p->marker, p->markerLine})
    KV_CONNECT(wiring, box, &QComboBox::currentTextChanged, this, &A::applyMarkers);
  for (QSpinBox* box : {p->labelFont, p->titleFont, p->xyFont, p->legFont, p->frameW, p->xyTicks, p->xyTicksL,
                        p->xyTicksW, p->xyMinorTicksL, p->xyMinorTicksW})
    KV_CONNECT(wiring, box, &QSpinBox::valueChanged, this, &A::applyFonts);
  for (QCheckBox* box : {p->minorTickcb, p->labelBold, p->xyBold, p->titleBold, p->xyTickBold, p->legendsBold})
    KV_CONNECT(wiring, box, &QCheckBox::stateChanged, this, &A::applyFonts);
  for (QComboBox* box : {p->labelFname, p->titleFname, p->xyFname, p->legendsFname})
    KV_CONNECT(wiring, box, &QComboBox::currentTextChanged, this, &A::applyFonts);
  // applyFontsAll sets boxes that are themselves wired above to applyFonts, and mS, mE and mL to
  // applyMarkers. One allFonts change therefore also runs those slots once for each box whose
  // value changes.
  KV_CONNECT(wiring, p->allFonts, &QSpinBox::valueChanged, this, &A::applyFontsAll);
  for (QCheckBox* box : {p->labelcb, p->titlecb, p->xcb, p->ycb, p->legendscb})
    KV_CONNECT(wiring, box, &QCheckBox::stateChanged, this, &A::applyFontsLabels, senderChecked);
  // Once for the button that turns off and once for the one that turns on.
  KV_CONNECT(wiring, p->buttonGroup, &QButtonGroup::buttonToggled, this, &A::decSubmitButton);
}

// Sets both splitters from fW and fH, applies fonts, the workspace's import preset, a tight layout
// and this page's preset, and finally applies fonts again. That final pass makes the last styling
// follow every earlier step.
void decorateArea::pageInserted() {
  // The font pass has its own guard, so the later steps run after it fails.
  const auto fonts = [this] { wiring.run("applyFonts", [this] { applyFonts(); }); };
  wiring.run("pageInserted", [this, &fonts] {
    plotDecorator* p = plotDec;
    const QString width = QStringLiteral("width");
    p->splitterValueChanged(p->mainSplitter, p->fW->value(), width);
    p->splitterValueChanged(p->plotSplitter, p->fH->value(), QStringLiteral("height"));
    splitterMoved(p->fW, p->framePlot->width(), width);
    fonts();
    needs.prefimp_Dec();
    p->makeTight();
    prefimp();
    fonts();
  });
}

// Reads listprefs_main, which follow() makes share its model with the workspace's preset box.
QString decorateArea::importPresetChoice() const { return plotDec->listprefs_main->currentText(); }

// If the page is not built yet, the box is only stored, and page() follows it after building.
void decorateArea::followImportPresets(QComboBox* names) {
  presetNames_ = names;
  if (plotDec) follow(names);
}

// The connection goes one way: picking a name in the workspace box moves the page's box, but not
// the reverse.
void decorateArea::follow(QComboBox* names) {
  // One list of names for both boxes; the page shows whichever preset the workspace shows.
  plotDec->listprefs_main->setModel(names->model());
  plotDec->listprefs_main->setCurrentIndex(names->currentIndex());
  connect(names, &QComboBox::currentIndexChanged, plotDec->listprefs_main, &QComboBox::setCurrentIndex);
}

bool decorateArea::keepsRatio() const { return plotDec->keepRatio->isChecked(); }

// Writes the fW:fH ratio in lowest terms. For example, 1200 and 900 have a gcd of 300, which gives
// 4 and 3. A size of zero or below leaves both fields unchanged.
void decorateArea::aspectFromSizes() {
  const long long w = plotDec->fW->value(), h = plotDec->fH->value();
  if (w <= 0 || h <= 0) return;
  const long long g = std::gcd(w, h);
  plotDec->wAspect->setText(wholeText(w / g));
  plotDec->hAspect->setText(wholeText(h / g));
}

// ---- drawing ----

void decorateArea::customAxisClearDec(Axes* ax, bool keepTitle) {
  // Clears the axes for a redraw: removes the legend, every line and, unless keepTitle is set, the
  // title.
  ax->removeLegend();
  if (!keepTitle) ax->setTitle(QString());
  for (Line* l : ax->lines()) ax->removeLine(l);
}

void decorateArea::customAutoScale(Axes* ax) { ax->autoscale(AxisWhich::Both); }

// Redraws the selected curves from the widgets' current state. The request is filled first, then
// the axes are cleared, curves are drawn, markers and legend restyled, limits and label set, and
// fonts applied last.
void decorateArea::decSubmitButton() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  Axes* ax = p->axMain;
  DecorDrawRequest r;
  r.key = p->dataBox->currentText();
  r.rows = itemTexts(p->rcList);
  // Selected curves are passed as row indices into r.rows.
  for (QListWidgetItem* item : p->rcList->selectedItems()) r.selected.push_back(p->rcList->row(item));
  r.custColors = p->custColors->isChecked();
  r.colourItems = itemTexts(p->cList);
  r.custMarkers = p->custMarkers->isChecked();
  r.markerItems = itemTexts(p->mList);
  r.rangeList = p->xrCb->isChecked();
  r.rangeItems = itemTexts(p->xrList);
  r.custcb = p->custcb->isChecked();
  r.commonRange = p->xlimcb->isChecked();
  r.xmin = p->xminValue->text();
  r.xmax = p->xmaxValue->text();
  r.background = p->xbgValue->text();
  r.normalise = p->xnormcb->isChecked();
  r.normPoint = p->xnormValue->text();
  r.fxOn = p->fxcb->isChecked();
  r.fyOn = p->fycb->isChecked();
  r.fxItems = itemTexts(p->fxList);
  r.fyItems = itemTexts(p->fyList);
  r.colourMode = p->rgbMode->isChecked()   ? QStringLiteral("rgb")
                 : p->cmyMode->isChecked() ? QStringLiteral("cmy")
                                           : QStringLiteral("none");
  r.fill = p->markerFilled->currentText();
  r.mS = p->mS->value();
  r.mE = p->mE->value();
  r.mL = p->mL->value();

  customAxisClearDec(ax, true);
  // The lines it named are gone; the marker pass must not reach them after a failed draw.
  plotDecLines.clear();
  const FigureStyle& style = ax->figure()->style();
  QList<Line*> drawn;
  // The curves before a failure stay drawn; the failure ends the draw there.
  decorDrawing(r, dDec().find(r.key), [&](DecorCurve&& c) {
    LineProps props;
    props.label = c.label;
    // A curve without its own colour takes the style cycle's entry by position. With a ten-colour
    // cycle, the third curve takes cycle[2] and the twelfth takes cycle[1].
    props.color = c.colour ? colourOf(*c.colour) : style.cycle[size_t(drawn.size()) % style.cycle.size()];
    props.lineStyle = c.lineStyle;
    props.fillStyle = c.fillStyle;
    props.markerSize = c.markerSize;
    props.markerEdgeWidth = c.markerEdgeWidth;
    props.lineWidth = c.lineWidth;
    Line* line = ax->plot(spanOf(c.x()), spanOf(c.y()), props);
    if (!c.marker.isNull()) line->setMarker(c.marker);
    drawn << line;
  });
  // plotDecLines is set only after decorDrawing returns.
  plotDecLines = drawn;
  // The marker pass has its own guard: the draw goes on after it fails.
  wiring.run("applyMarkers", [this] { applyMarkers(); });
  addInfoToAx(p->legends->text(), QStringLiteral("legends"));
  customAutoScale(ax);
  // Any previous annotation text is removed on every draw.
  if (ann) {
    ax->removeText(ann);
    ann = nullptr;
  }
  if (p->ylimcb->isChecked()) {
    // A y limit that is not a number throws here. The curves stay drawn, but the label, notation
    // and font steps below do not run.
    const double a = numberOf(p->yminValue), b = numberOf(p->ymaxValue);
    // The library refuses limits that are not finite; the view then stays.
    if (std::isfinite(a) && std::isfinite(b)) ax->setYLim(a, b);
  }
  addInfoToAx(p->figLabel->text(), QStringLiteral("label"));
  if (p->yAxisNotation->currentText() == QLatin1String("Scientific notation")) ax->setScientific(AxisWhich::Y, true, -2, 2);
  else ax->setScientific(AxisWhich::Y, false);
  wiring.run("applyFonts", [this] { applyFonts(); });
}

// Restyles the drawn lines from the marker widgets. With custMarkers checked, each line keeps its
// own marker, line style and fill style; size and line width always apply. For example, with lines
// A, B and C where only B needs remaking, B's copy is plotted last and C is then moved to the end,
// so the order stays A, B, C.
void decorateArea::applyMarkers() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  const QChar markerCode = decorMarkerCode(p->marker->currentText());
  const QString lineStyle = decorLineStyleCode(p->markerLine->currentText());
  const QString fill = decorFillStyleCode(p->markerFilled->currentText());
  const double ms = decorMarkerSize(p->mS->value());
  const double mew = decorMarkerEdgeWidth(p->mE->value());
  const double lw = decorTenth(p->mL->value());
  const bool own = p->custMarkers->isChecked();
  Axes* ax = p->axMain;
  // The figure layer sets a line's edge width and fill style only when the line is made, so
  // such a change makes the line anew; the lines after it move behind it to keep their order.
  bool remade = false;
  for (Line*& line : plotDecLines) {
    if (!own) {
      line->setMarker(markerCode);
      line->setLineStyle(lineStyle);
    }
    line->setMarkerSize(ms);
    line->setLineWidth(lw);
    const QString wantFill = own ? line->fillStyle() : fill;
    if (line->markerEdgeWidth() != mew || line->fillStyle() != wantFill) {
      LineProps props;
      props.color = line->color();
      props.label = line->label();
      props.lineStyle = line->lineStyle();
      props.markerSize = ms;
      props.lineWidth = lw;
      props.markerEdgeWidth = mew;
      props.fillStyle = wantFill;
      Line* copy = ax->plot(line->xdata(), line->ydata(), props);
      copy->setMarker(line->marker());
      ax->removeLine(line);
      // line refers to plotDecLines' slot, so the list now holds the copy and not the removed
      // line.
      line = copy;
      remade = true;
    } else if (remade) {
      ax->moveToEnd(line);
    }
  }
  decUpdateLegend();
  p->mMain->draw();
}

// Rebuilds the legend from the legends field, then reapplies the fonts so the new legend takes the
// legend font.
void decorateArea::decUpdateLegend() {
  plotDec->holdDrawsUntilIdle();
  addInfoToAx(plotDec->legends->text(), QStringLiteral("legends"));
  wiring.run("applyFonts", [this] { applyFonts(); });
}

// Applies every font, frame and tick widget to the main axes, then lays out and draws. Every extra
// text on the axes takes the label font settings.
void decorateArea::applyFonts() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  Axes* ax = p->axMain;
  for (Text* t : ax->texts()) {
    t->setFontSize(p->labelFont->value());
    t->setFontFamily(p->labelFname->currentText());
    t->setBold(p->labelBold->isChecked());
  }
  Text* title = ax->titleText();
  title->setFontSize(decorTitleSize(p->titleFont->value()));
  title->setFontFamily(p->titleFname->currentText());
  title->setBold(p->titleBold->isChecked());
  for (Text* label : {ax->xlabelText(), ax->ylabelText()}) {
    label->setFontSize(p->xyFont->value());
    label->setFontFamily(p->xyFname->currentText());
    label->setBold(p->xyBold->isChecked());
  }
  // A legend is styled only if the axes currently have one.
  if (Legend* legend = ax->currentLegend()) {
    legend->setFontSize(p->legFont->value());
    legend->setFont(p->legendsFname->currentText(), p->legendsBold->isChecked());
  }
  ax->setFrameWidth(decorTenth(p->frameW->value()));
  TickParams major;
  major.length = decorTickLength(p->xyTicksL->value());
  major.width = decorTenth(p->xyTicksW->value());
  major.labelSize = p->xyTicks->value();
  major.labelBold = p->xyTickBold->isChecked();
  ax->tickParams(major);
  // When minor ticks are off, their length and width boxes are not applied.
  if (p->minorTickcb->isChecked()) {
    ax->setMinorTicksOn(true);
    TickParams minor;
    minor.minor = true;
    minor.length = decorTickLength(p->xyMinorTicksL->value());
    minor.width = decorTenth(p->xyMinorTicksW->value());
    ax->tickParams(minor);
  } else {
    ax->setMinorTicksOn(false);
  }
  // Tick labels take the figure's family, which is the axis labels' family.
  ax->figure()->setFontFamily(p->xyFname->currentText());
  p->makeTight();
  p->mMain->draw();
}

// Copies allFonts into eleven boxes, including the frame, tick and marker boxes, then applies the
// fonts.
void decorateArea::applyFontsAll() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  const int v = p->allFonts->value();
  for (QSpinBox* box : {p->labelFont, p->titleFont, p->xyFont, p->legFont, p->frameW, p->xyTicks, p->xyTicksL,
                        p->xyTicksW, p->mS, p->mE, p->mL})
    box->setValue(v);
  applyFonts();
}

// Unchecking a show box does not restyle anything here.
void decorateArea::applyFontsLabels(bool checkMark) {
  plotDec->holdDrawsUntilIdle();
  if (checkMark) applyFonts();
}

// Saves the canvas's figure to a fixed file, tempimg.<format> in "Saved Figures", which each copy
// overwrites, and puts the file's URL on the clipboard. Any format other than png, in any letter
// case, is saved as svg.
void decorateArea::copyfigDec(PlotCanvas* fromcanvas, const QString& formatFig) {
  // The file shows the figure as laid out after the last change.
  if (fromcanvas == plotDec->mMain) plotDec->drawHeldNow();
  // Figures made from now on take Times at the workspace's font size, as after the toolbars' copy.
  NavigationToolbar_new::setSvgCopyStyle(QStringLiteral("Times"), needs.figureFontSize());
  const QString path =
      QDir(makeFolderinDocuments(QStringLiteral("Saved Figures"))).filePath(QStringLiteral("tempimg.") + formatFig);
  if (formatFig.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) fromcanvas->figure->savePng(path, 1200, true);
  else fromcanvas->figure->saveSvg(path, true);
  copyFileUrlToClipboard(path);
}

// ---- reading ----

void decorateArea::getFolderLocGeneral(QComboBox* sourcesList) {
  // Lets the user add a folder to sourcesList through the workspace's shared dialog, restoring and
  // saving its state under kStateKey. The state is saved even when the dialog is cancelled or
  // sourcesList is null.
  QFileDialog* dialog = needs.fileDialog();
  const QByteArray state = needs.settings->value(kStateKey).toByteArray();
  if (!state.isEmpty()) dialog->restoreState(state);
  // The dialog is shared with the workspace's own finders: its caption goes back afterwards.
  const QString caption = dialog->windowTitle();
  dialog->setWindowTitle(QStringLiteral("Select Directory"));
  dialog->setFileMode(QFileDialog::Directory);
  const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
  dialog->setWindowTitle(caption);
  needs.settings->setValue(kStateKey, dialog->saveState());
  if (!chosen || !sourcesList) return;
  // The same folder may stand twice: entries are not looked up.
  sourcesList->addItem(dialog->selectedFiles().first());
  sourcesList->setCurrentIndex(sourcesList->count() - 1);
}

// Reads the folder with the workspace's current import layout.
DecorReadResult decorateArea::xyDecDataGenerator(const QString& filesloc) {
  return kv::xyDecDataGenerator(needs.importLayout(), filesloc);
}

// Reads the folder named in filesLoc into dDec and lists its keys, with a status note that names
// any files that could not be read.
void decorateArea::refreshBtnDec(bool) {
  plotDec->holdDrawsUntilIdle();
  QStatusBar* bar = needs.statusBar ? needs.statusBar() : nullptr;
  const auto note = [bar](const QString& text, const char* colour) {
    showPopInfo(false, bar, text, nullptr, 0.5, QString::fromLatin1(colour));
  };
  const QString entry = plotDec->filesLoc->currentText();
  // Relative entries, the empty one included, name places under the resource folder.
  const QString folder = getResourcePath(entry);
  DecorReadResult read = xyDecDataGenerator(folder);
  // dDec is replaced only once the whole folder was read.
  dDec() = std::move(read.data);
  const QString skipped = read.skipped.join(QStringLiteral(", "));
  if (dDec().empty()) {
    // Nothing stays listed that no longer names a data set.
    plotDec->dataBox->clear();
    plotDec->rcList->clear();
    note(skipped.isEmpty() ? QStringLiteral("No data loaded: no %1 file in %2")
                                 .arg(needs.importLayout().extension, QDir(folder).dirName())
                           : QStringLiteral("No data loaded: could not read %1").arg(skipped),
         "orange");
    return;
  }
  plotDec->dataBox->clear();
  // The first key becomes current, which lists its curves and draws the first.
  plotDec->dataBox->addItems(sortedDecorKeys(dDec()));
  // This runs loadRowsandCols once more under its own guard, so a failure there does not stop the
  // axis labels and note below.
  wiring.run("loadRowsandCols", [this] { loadRowsandCols(plotDec->dataBox->currentText()); });
  const DecorDataSet* current = dDec().find(plotDec->dataBox->currentText());
  // The set's first two labels, when present, become the x and y axis labels.
  if (current && current->xyLabels.size() >= 1) plotDec->xLabel->setText(current->xyLabels[0]);
  if (current && current->xyLabels.size() >= 2) plotDec->yLabel->setText(current->xyLabels[1]);
  if (skipped.isEmpty()) note(QStringLiteral("Data loaded!"), "green");
  else note(QStringLiteral("Data loaded! Could not read %1").arg(skipped), "orange");
}

// Lists the curve titles of data set dictStr in rcList. An unknown key, the empty text included,
// throws an Error. Selecting row 0 emits itemSelectionChanged, which connectPage wires to
// decSubmitButton, so the first curve is drawn.
void decorateArea::loadRowsandCols(const QString& dictStr) {
  plotDec->holdDrawsUntilIdle();
  const DecorDataSet* set = dDec().find(dictStr);
  if (!set) throw Error(QStringLiteral("No decorator data set \"%1\"").arg(dictStr));
  QListWidget* list = plotDec->rcList;
  list->clear();
  list->addItems(set->curveTitles());
  list->setCurrentRow(0);
  // An edited title is that curve's legend label at the next draw.
  for (int r = 0; r < list->count(); ++r) list->item(r)->setFlags(list->item(r)->flags() | Qt::ItemIsEditable);
}

}  // namespace kv
