// The Decorate page's presets: applying, adding, removing, loading and saving preset lists.
#include <vector>

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "decorator/decor_presets.h"
#include "decorator/widgets/decorate_needs.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/import_preset.h"
#include "import/preset_list.h"

namespace kv {

namespace {

// The settings key under which the shared file dialog's state is kept; decorate_area.cpp reads and
// writes the same key for its folder chooser.
const QString kStateKey = QStringLiteral("fileDialogState");
// Passed as the duration argument of every pop-up note this page shows.
constexpr double kNoteDuration = 0.5;

// The workspace's file dialog state into its settings, as every chooser of the workspace leaves it.
void rememberDialogState(const decorateNeeds& needs) {
  // Either member may be empty, and then nothing is stored.
  if (needs.settings && needs.fileDialog) needs.settings->setValue(kStateKey, needs.fileDialog()->saveState());
}

}  // namespace

// Reads every decoration widget into one DecorSettings and returns it as a single preset line
// through writeDecorPresetLine. The sizes array here must list the spin boxes in the same order as
// the one in applyPresetField, because field 12 + k of a line is written back to that array's
// entry k; if the two orders differ, a saved preset restores its sizes into the wrong boxes.
QString plotDecorator::getCurrentDecorPresets() const {
  DecorSettings s;
  s.ratio = ratioBox->currentText();
  s.figLabel = figLabel->text();
  s.loc1Coef = loc1Coef->value();
  s.loc2Coef = loc2Coef->value();
  s.title = title->text();
  s.xLabel = xLabel->text();
  s.yLabel = yLabel->text();
  s.legends = legends->text();
  s.fontNames = {labelFname->currentText(), titleFname->currentText(), xyFname->currentText(),
                 legendsFname->currentText()};
  const QSpinBox* sizes[] = {labelFont, titleFont, xyFont, legFont, frameW, allFonts,
                             xyMinorTicksL, xyMinorTicksW, xyTicksL, xyTicks, xyTicksW};
  // The loop runs to s.sizes.size(), so the local array must hold at least that many boxes; it
  // holds eleven.
  for (size_t i = 0; i < s.sizes.size(); ++i) s.sizes[i] = sizes[i]->value();
  s.minorTicks = minorTickcb->isChecked();
  s.bold = {labelBold->isChecked(), titleBold->isChecked(), xyBold->isChecked(), legendsBold->isChecked(),
            xyTickBold->isChecked()};
  // When neither rgbMode nor cmyMode is checked, the mode is stored as "none".
  s.colourMode = rgbMode->isChecked()   ? QStringLiteral("rgb")
                 : cmyMode->isChecked() ? QStringLiteral("cmy")
                                        : QStringLiteral("none");
  s.custColors = custColors->isChecked();
  s.custMarkers = custMarkers->isChecked();
  for (int i = 0; i < cList->count(); ++i) s.colours << cList->item(i)->text();
  for (int i = 0; i < mList->count(); ++i) s.markers << mList->item(i)->text();
  s.shows = {labelcb->isChecked(), titlecb->isChecked(), xcb->isChecked(), ycb->isChecked(),
             legendscb->isChecked()};
  return writeDecorPresetLine(s);
}

// Parses only field i of a preset line into a fresh DecorSettings and writes that one value to its
// widget. If readDecorPresetField fails, nothing changes. Index map: 0 to 7 are text and number
// fields, 8 to 11 font families, 12 to 22 sizes, 23 minor ticks, 24 to 28 bold boxes, 29 colour
// mode, 30 and 31 the custom flags, 32 colours, 33 markers, and 34 to 38 show boxes. Any other
// index is ignored. For example, i = 17 sets sizes[5], which is allFonts.
void plotDecorator::applyPresetField(int i, const QString& text) {
  DecorSettings s;
  if (!readDecorPresetField(s, i, text)) return;
  // A name the box lacks gives findText -1, and setCurrentIndex(-1) leaves the box with no current
  // item.
  auto select = [](QComboBox* box, const QString& t) { box->setCurrentIndex(box->findText(t)); };
  QSpinBox* const sizes[] = {labelFont, titleFont, xyFont, legFont, frameW, allFonts,
                             xyMinorTicksL, xyMinorTicksW, xyTicksL, xyTicks, xyTicksW};
  QComboBox* const families[] = {labelFname, titleFname, xyFname, legendsFname};
  QCheckBox* const bolds[] = {labelBold, titleBold, xyBold, legendsBold, xyTickBold};
  QCheckBox* const shows[] = {labelcb, titlecb, xcb, ycb, legendscb};
  switch (i) {
    case 0: select(ratioBox, s.ratio); return;
    case 1: figLabel->setText(s.figLabel); return;
    case 2: loc1Coef->setValue(s.loc1Coef); return;
    case 3: loc2Coef->setValue(s.loc2Coef); return;
    case 4: title->setText(s.title); return;
    case 5: xLabel->setText(s.xLabel); return;
    case 6: yLabel->setText(s.yLabel); return;
    case 7: legends->setText(s.legends); return;
    case 23: minorTickcb->setChecked(s.minorTicks); return;
    // Any mode other than "rgb" or "cmy" checks noneMode.
    case 29:
      (s.colourMode == QLatin1String("rgb")   ? rgbMode
       : s.colourMode == QLatin1String("cmy") ? cmyMode
                                               : noneMode)
          ->setChecked(true);
      return;
    case 30: custColors->setChecked(s.custColors); return;
    case 31: custMarkers->setChecked(s.custMarkers); return;
    case 32:
      cList->clear();
      cList->addItems(s.colours);
      // Each colour row becomes editable, and its background is painted from the first three
      // fractions decorColourFractions returns for the row's text.
      for (int r = 0; r < cList->count(); ++r) {
        QListWidgetItem* item = cList->item(r);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        const auto c = decorColourFractions(item->text());
        item->setBackground(QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                             static_cast<float>(c[2])));
      }
      return;
    case 33:
      mList->clear();
      mList->addItems(s.markers);
      for (int r = 0; r < mList->count(); ++r) mList->item(r)->setFlags(mList->item(r)->flags() | Qt::ItemIsEditable);
      return;
    default: break;
  }
  // The offset in each range maps the field index to its array slot; for example, field 26 goes to
  // bolds[2], which is xyBold.
  if (i >= 8 && i <= 11) select(families[i - 8], s.fontNames[static_cast<size_t>(i - 8)]);
  else if (i >= 12 && i <= 22) sizes[i - 12]->setValue(s.sizes[static_cast<size_t>(i - 12)]);
  else if (i >= 24 && i <= 28) bolds[i - 24]->setChecked(s.bold[static_cast<size_t>(i - 24)]);
  else if (i >= 34 && i <= 38) shows[i - 34]->setChecked(s.shows[static_cast<size_t>(i - 34)]);
}

// Applies the preset named in listprefs, field by field, from its stored line. If impw_list has no
// line for that name, nothing changes.
void plotDecorator::prefimp() {
  holdDrawsUntilIdle();
  // A failure ends the applying at its field; the fields before it stay applied.
  wiring_.run("prefimp", [this] {
    const std::optional<QString> line = decorPresetLineOf(impw_list, listprefs->currentText());
    if (!line) return;
    const QStringList fields = decorPresetFields(*line);
    // In field order, each widget's handlers running before the next field lands; but allFonts
    // (17), which copies itself into the size boxes, comes before the sizes of its own fields.
    std::vector<int> order;
    for (int i = 0; i < fields.size(); ++i) order.push_back(i);
    // With 17 or fewer fields there is no field 17 to move. Otherwise the order becomes 0 to 11,
    // then 17, then 12 to 16, then 18 onward. This lets the stored individual sizes overwrite what
    // allFonts spread over the size boxes.
    if (fields.size() > 17) {
      order.erase(order.begin() + 17);
      order.insert(order.begin() + 12, 17);
    }
    for (int i : order) applyPresetField(i, fields[i]);
  });
}

void plotDecorator::presetNote(const QString& text) {
  showPopInfo(true, nullptr, text, listprefs_main, kNoteDuration, QStringLiteral("green"));
}

// impw_list keeps the raw preset items, while the combo shows only the sorted names. The first
// name becomes current, or none when the list is empty. This does not apply any preset.
void plotDecorator::fillPresetList(const QStringList& items) {
  impw_list = items;
  listprefs->clear();
  listprefs->addItems(sortedPresetNames(impw_list));
  listprefs->setCurrentIndex(listprefs->count() > 0 ? 0 : -1);
}

// If decorDefaultName throws, the error is logged and the default falls back to the name
// "default".
void plotDecorator::takeDefaultPreset() {
  try {
    defPreset = decorDefaultName(impw_list);
  } catch (const Error&) {
    defPreset = QStringLiteral("default");
    genLogforException();
  }
}

// Loads the user's preset file and applies the first listed preset. Nothing is caught here: a read
// failure reaches the caller, which in loadPresets falls back to the built-in file.
void plotDecorator::loadDefimpBtn() {
  const QString path = userDecorPresetPath();
  presetloc->setText(path);
  fillPresetList(readDecorPresetFile(path));
  takeDefaultPreset();
  prefimp();
}

// presetloc shows the built-in file's name even when the coded preset is used instead.
void plotDecorator::loadIntimpBtn() {
  presetloc->setText(QStringLiteral("decors_default.txt"));
  QStatusBar* bar = needs_.statusBar ? needs_.statusBar() : nullptr;
  try {
    fillPresetList(readDecorPresetFile(builtinDecorPresetPath()));
    takeDefaultPreset();
    showPopInfo(false, bar, QStringLiteral("Default view loaded!"), nullptr, kNoteDuration, QStringLiteral("green"));
  } catch (const Error&) {
    // The installation lacks its file: the page still works, from the coded preset.
    genLogforException();
    fillPresetList(codedDecorPresetItems());
    takeDefaultPreset();
    // Queued, so that the window's own first messages do not hide it at once.
    QTimer::singleShot(0, this, [bar = QPointer<QStatusBar>(bar)] {
      showPopInfo(false, bar, QStringLiteral("The built-in decorator presets are missing: a coded default stands in"),
                  nullptr, kNoteDuration, QStringLiteral("orange"));
    });
  }
  prefimp();
}

// A cancelled dialog returns an empty path. That clears presetloc, and the current list stays.
// defPreset is not re-read here, so it keeps the previous list's default.
void plotDecorator::selectimpBtn(bool) {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("Select Preset File"),
                                                    QStringLiteral("txt(*.txt)"));
  rememberDialogState(needs_);
  presetloc->setText(path);
  if (path.isEmpty()) return;
  fillPresetList(readDecorPresetFile(path));
  presetNote(QStringLiteral("Loading selected..."));
  prefimp();
}

// Reloads from whatever path presetloc holds. After a failure, the built-in presets are loaded,
// and the red note appears whether or not that fallback worked.
void plotDecorator::loadimpBtn(bool) {
  try {
    fillPresetList(readDecorPresetFile(presetloc->text()));
    takeDefaultPreset();
    prefimp();
    presetNote(QStringLiteral("Loading presets..."));
  } catch (const Error&) {
    genLogforException();
    // The fallback has its own handler, so its failure is logged instead of escaping the slot.
    try {
      loadIntimpBtn();
    } catch (const std::exception&) {
      genLogforException();
    }
    showPopInfo(true, nullptr, QStringLiteral("Select preset location"), needs_.mbar, kNoteDuration,
                QStringLiteral("red"));
  }
}

void plotDecorator::addpresetBtn(bool) {
  // "#" would start a comment in the file, like blanks and commas it becomes "_".
  const QString name = presetNameFromText(newPreset->text()).replace(QLatin1Char('#'), QLatin1Char('_'));
  // A nameless preset would leave an empty name in the names line, which a saved file drops.
  if (name.isEmpty()) return;
  // A name the list holds is replaced, never listed twice.
  if (listprefs->findText(name) < 0) listprefs->addItem(name);
  listprefs->setCurrentIndex(listprefs->findText(name));
  // After the setCurrentIndex above, the fourth argument is the new name.
  addDecorPreset(impw_list, name, getCurrentDecorPresets(), listprefs->currentText());
  presetNote(QStringLiteral("Added to list"));
}

void plotDecorator::rempresetBtn(bool) {
  // A list without presets could not be saved or read back.
  if (decorPresetNames(impw_list).size() <= 1) {
    showPopInfo(true, nullptr, QStringLiteral("The last preset cannot be removed"), listprefs_main, kNoteDuration,
                QStringLiteral("orange"));
    return;
  }
  // The name is removed from impw_list before its combo row is removed, while currentText still
  // names it.
  removeDecorPreset(impw_list, listprefs->currentText());
  listprefs->removeItem(listprefs->currentIndex());
  presetNote(QStringLiteral("Removed successfully!"));
}

// Marks the current preset as default in memory, then writes the whole list to the user file,
// which loadPresets reads at the next start. The default mark stays changed in memory even if the
// write fails.
void plotDecorator::saveDefPresetBtn(bool) {
  try {
    setDecorDefault(impw_list, listprefs->currentText());
    const QString path = userDecorPresetPath();
    writeDecorPresetFile(path, impw_list);
    presetloc->setText(path);
    presetNote(QStringLiteral("Saving default..."));
  } catch (const Error&) {
    genLogforException();
    saveFailedNote();
  }
}

void plotDecorator::savePresBtn(bool) {
  try {
    // The default mark is set before the dialog opens, so it changes in memory even when the user
    // cancels.
    setDecorDefault(impw_list, listprefs->currentText());
    const QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("Create New File"),
                                                      QStringLiteral("txt(*.txt)"));
    rememberDialogState(needs_);
    // A cancelled dialog is logged as the failed write of an empty path; the user chose it.
    if (path.isEmpty()) {
      genLogforException(QStringLiteral("kv::Error"), QStringLiteral("No file was chosen to save the presets in"));
      return;
    }
    writeDecorPresetFile(path, impw_list);
    presetNote(QStringLiteral("Saving..."));
  } catch (const Error&) {
    genLogforException();
    saveFailedNote();
  }
}

// Builds its message from std::current_exception, so it must be called inside a catch handler, as
// both savers do.
void plotDecorator::saveFailedNote() {
  showPopInfo(true, nullptr, QStringLiteral("Presets not saved: ") + failureMessage(std::current_exception()),
              listprefs_main, kNoteDuration, QStringLiteral("red"));
}

void plotDecorator::loadPresets() {
  using P = plotDecorator;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring_, savepresetsButton, clicked, this, &P::savePresBtn);
  KV_CONNECT(wiring_, selectimpButton, clicked, this, &P::selectimpBtn);
  KV_CONNECT(wiring_, loadimpButton, clicked, this, &P::loadimpBtn);
  // activated is emitted only for choices the user makes, not for setCurrentIndex. For that
  // reason, fillPresetList never applies a preset by itself, and the loaders call prefimp
  // explicitly.
  KV_CONNECT(wiring_, listprefs, &QComboBox::activated, this, &P::prefimp);
  KV_CONNECT(wiring_, addpresetButton, clicked, this, &P::addpresetBtn);
  KV_CONNECT(wiring_, defpresetButton, clicked, this, &P::saveDefPresetBtn);
  KV_CONNECT(wiring_, rempresetButton, clicked, this, &P::rempresetBtn);

  try {
    // No user file yet is the first start, not a failure.
    if (!QFileInfo::exists(userDecorPresetPath())) {
      loadIntimpBtn();
    } else {
      try {
        loadDefimpBtn();
      } catch (const Error&) {
        genLogforException();
        loadIntimpBtn();
      }
    }
    // A default name the combo lacks leaves no current item.
    listprefs->setCurrentIndex(listprefs->findText(defPreset));
  } catch (const std::exception&) {
    // Whatever goes wrong here, the workspace is built: the page starts from the coded preset.
    genLogforException();
    fillPresetList(codedDecorPresetItems());
    takeDefaultPreset();
    listprefs->setCurrentIndex(listprefs->findText(defPreset));
  }
}

}  // namespace kv
