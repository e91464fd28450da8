// The Decorate area's presets: applying, adding, removing, loading and saving preset lists.
#include "decorator/widgets/decorate_area.h"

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
#include "decorator/widgets/plot_decorator.h"
#include "import/import_preset.h"
#include "import/preset_list.h"

namespace kv {

namespace {

// The settings key under which the file dialog state is stored.
const QString kStateKey = QStringLiteral("fileDialogState");
// Seconds each preset pop-up stays up.
constexpr double kNoteDuration = 0.5;

// The workspace's file dialog state into its settings, as every chooser of the workspace leaves it.
void rememberDialogState(const decorateNeeds& needs) {
  // The state is stored only when the workspace supplied both the settings and the dialog.
  if (needs.settings && needs.fileDialog) needs.settings->setValue(kStateKey, needs.fileDialog()->saveState());
}

}  // namespace

QString decorateArea::getCurrentDecorPresets() const {
  plotDecorator* p = plotDec;
  DecorSettings s;
  s.ratio = p->ratioBox->currentText();
  s.figLabel = p->figLabel->text();
  s.loc1Coef = p->loc1Coef->value();
  s.loc2Coef = p->loc2Coef->value();
  s.title = p->title->text();
  s.xLabel = p->xLabel->text();
  s.yLabel = p->yLabel->text();
  s.legends = p->legends->text();
  s.fontNames = {p->labelFname->currentText(), p->titleFname->currentText(), p->xyFname->currentText(),
                 p->legendsFname->currentText()};
  // This order must match applyPresetField's sizes array, fields 12 to 22, where allFonts is index
  // 5 and field 17. The loop runs over s.sizes, so the array must hold at least that many boxes.
  const QSpinBox* sizes[] = {p->labelFont, p->titleFont, p->xyFont, p->legFont, p->frameW, p->allFonts,
                             p->xyMinorTicksL, p->xyMinorTicksW, p->xyTicksL, p->xyTicks, p->xyTicksW};
  for (size_t i = 0; i < s.sizes.size(); ++i) s.sizes[i] = sizes[i]->value();
  s.minorTicks = p->minorTickcb->isChecked();
  s.bold = {p->labelBold->isChecked(), p->titleBold->isChecked(), p->xyBold->isChecked(), p->legendsBold->isChecked(),
            p->xyTickBold->isChecked()};
  // With neither rgb nor cmy checked, the mode is written as "none".
  s.colourMode = p->rgbMode->isChecked()   ? QStringLiteral("rgb")
                 : p->cmyMode->isChecked() ? QStringLiteral("cmy")
                                        : QStringLiteral("none");
  s.custColors = p->custColors->isChecked();
  s.custMarkers = p->custMarkers->isChecked();
  for (int i = 0; i < p->cList->count(); ++i) s.colours << p->cList->item(i)->text();
  for (int i = 0; i < p->mList->count(); ++i) s.markers << p->mList->item(i)->text();
  s.shows = {p->labelcb->isChecked(), p->titlecb->isChecked(), p->xcb->isChecked(), p->ycb->isChecked(),
             p->legendscb->isChecked()};
  return writeDecorPresetLine(s);
}

void decorateArea::applyPresetField(int i, const QString& text) {
  plotDecorator* p = plotDec;
  DecorSettings s;
  // The field is parsed into a blank DecorSettings. Only the member for field i is meaningful, so
  // each case reads only its own member.
  if (!readDecorPresetField(s, i, text)) return;
  // A text the combo does not list gives findText -1, and setCurrentIndex(-1) leaves the combo
  // with no selection.
  auto select = [](QComboBox* box, const QString& t) { box->setCurrentIndex(box->findText(t)); };
  QSpinBox* const sizes[] = {p->labelFont, p->titleFont, p->xyFont, p->legFont, p->frameW, p->allFonts,
                             p->xyMinorTicksL, p->xyMinorTicksW, p->xyTicksL, p->xyTicks, p->xyTicksW};
  QComboBox* const families[] = {p->labelFname, p->titleFname, p->xyFname, p->legendsFname};
  QCheckBox* const bolds[] = {p->labelBold, p->titleBold, p->xyBold, p->legendsBold, p->xyTickBold};
  QCheckBox* const shows[] = {p->labelcb, p->titlecb, p->xcb, p->ycb, p->legendscb};
  // Fields are laid out as follows: 0–7 texts, 8–11 font families, 12–22 sizes, 23 minor ticks,
  // 24–28 bold boxes, 29 colour mode, 30–31 custom switches, 32–33 lists and 34–38 show boxes.
  switch (i) {
    case 0: select(p->ratioBox, s.ratio); return;
    case 1: p->figLabel->setText(s.figLabel); return;
    case 2: p->loc1Coef->setValue(s.loc1Coef); return;
    case 3: p->loc2Coef->setValue(s.loc2Coef); return;
    case 4: p->title->setText(s.title); return;
    case 5: p->xLabel->setText(s.xLabel); return;
    case 6: p->yLabel->setText(s.yLabel); return;
    case 7: p->legends->setText(s.legends); return;
    case 23: p->minorTickcb->setChecked(s.minorTicks); return;
    // Any mode other than rgb or cmy checks noneMode.
    case 29:
      (s.colourMode == QLatin1String("rgb")   ? p->rgbMode
       : s.colourMode == QLatin1String("cmy") ? p->cmyMode
                                               : p->noneMode)
          ->setChecked(true);
      return;
    case 30: p->custColors->setChecked(s.custColors); return;
    case 31: p->custMarkers->setChecked(s.custMarkers); return;
    case 32:
      p->cList->clear();
      p->cList->addItems(s.colours);
      for (int r = 0; r < p->cList->count(); ++r) {
        QListWidgetItem* item = p->cList->item(r);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // Each colour item gets its background from its own text's fractions and becomes editable,
        // like items added by hand.
        const auto c = decorColourFractions(item->text());
        item->setBackground(QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                             static_cast<float>(c[2])));
      }
      return;
    case 33:
      p->mList->clear();
      p->mList->addItems(s.markers);
      for (int r = 0; r < p->mList->count(); ++r)
        p->mList->item(r)->setFlags(p->mList->item(r)->flags() | Qt::ItemIsEditable);
      return;
    default: break;
  }
  // Field 17 maps to sizes[5], which is allFonts. Field numbers beyond 38 fall through every
  // branch and are ignored.
  if (i >= 8 && i <= 11) select(families[i - 8], s.fontNames[static_cast<size_t>(i - 8)]);
  else if (i >= 12 && i <= 22) sizes[i - 12]->setValue(s.sizes[static_cast<size_t>(i - 12)]);
  else if (i >= 24 && i <= 28) bolds[i - 24]->setChecked(s.bold[static_cast<size_t>(i - 24)]);
  else if (i >= 34 && i <= 38) shows[i - 34]->setChecked(s.shows[static_cast<size_t>(i - 34)]);
}

void decorateArea::prefimp() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  // A failure ends the applying at its field; the fields before it stay applied.
  wiring.run("prefimp", [this, p] {
    // If no preset line carries that name, nothing is applied.
    const std::optional<QString> line = decorPresetLineOf(impw_list, p->listprefs->currentText());
    if (!line) return;
    const QStringList fields = decorPresetFields(*line);
    // In field order, each widget's handlers running before the next field lands; but allFonts
    // (17), which copies itself into the size boxes, comes before the sizes of its own fields.
    std::vector<int> order;
    for (int i = 0; i < fields.size(); ++i) order.push_back(i);
    // With 39 fields the order runs 0–11, then 17, then 12–16, then 18–38. The size fields after
    // allFonts thus overwrite what it copied into them. A line of 17 fields or fewer keeps plain
    // order.
    if (fields.size() > 17) {
      order.erase(order.begin() + 17);
      order.insert(order.begin() + 12, 17);
    }
    for (int i : order) applyPresetField(i, fields[i]);
  });
}

void decorateArea::presetNote(const QString& text) {
  plotDecorator* p = plotDec;
  showPopInfo(true, nullptr, text, p->listprefs_main, kNoteDuration, QStringLiteral("green"));
}

void decorateArea::fillPresetList(const QStringList& items) {
  plotDecorator* p = plotDec;
  impw_list = items;
  p->listprefs->clear();
  p->listprefs->addItems(sortedPresetNames(impw_list));
  // An empty list leaves no current name (index -1).
  p->listprefs->setCurrentIndex(p->listprefs->count() > 0 ? 0 : -1);
}

void decorateArea::takeDefaultPreset() {
  try {
    defPreset = decorDefaultName(impw_list);
  } catch (const Error&) {
    defPreset = QStringLiteral("default");
    genLogforException();
  }
}

void decorateArea::loadDefimpBtn() {
  plotDecorator* p = plotDec;
  // There is no catch here, so a read failure goes to the caller; loadPresets turns it into the
  // built-in list.
  const QString path = userDecorPresetPath();
  p->presetloc->setText(path);
  fillPresetList(readDecorPresetFile(path));
  takeDefaultPreset();
  prefimp();
}

void decorateArea::loadIntimpBtn() {
  plotDecorator* p = plotDec;
  p->presetloc->setText(QStringLiteral("decors_default.txt"));
  // bar is nullptr when the workspace gives no status bar provider.
  QStatusBar* bar = needs.statusBar ? needs.statusBar() : nullptr;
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
  // The current preset is applied in both cases, from whichever list was loaded.
  prefimp();
}

void decorateArea::selectimpBtn(bool) {
  plotDecorator* p = plotDec;
  // A cancelled dialog gives an empty path, which is still written into presetloc before the
  // return.
  const QString path = QFileDialog::getOpenFileName(plotDec, QString(), QStringLiteral("Select Preset File"),
                                                    QStringLiteral("txt(*.txt)"));
  rememberDialogState(needs);
  p->presetloc->setText(path);
  if (path.isEmpty()) return;
  // Unlike the other loads, a selected file does not change defPreset.
  fillPresetList(readDecorPresetFile(path));
  presetNote(QStringLiteral("Loading selected..."));
  prefimp();
}

void decorateArea::loadimpBtn(bool) {
  plotDecorator* p = plotDec;
  try {
    // presetloc's text may have been typed by hand. An Error while reading it or naming the
    // default falls back to the built-in list.
    fillPresetList(readDecorPresetFile(p->presetloc->text()));
    takeDefaultPreset();
    prefimp();
    presetNote(QStringLiteral("Loading presets..."));
  } catch (const Error&) {
    genLogforException();
    // If the fallback fails too, that failure is logged, and the red note is shown either way.
    try {
      loadIntimpBtn();
    } catch (const std::exception&) {
      genLogforException();
    }
    showPopInfo(true, nullptr, QStringLiteral("Select preset location"), needs.mbar, kNoteDuration,
                QStringLiteral("red"));
  }
}

void decorateArea::addpresetBtn(bool) {
  plotDecorator* p = plotDec;
  // "#" would start a comment in the file, like blanks and commas it becomes "_".
  const QString name = presetNameFromText(p->newPreset->text()).replace(QLatin1Char('#'), QLatin1Char('_'));
  // A nameless preset would leave an empty name in the names line, which a saved file drops.
  if (name.isEmpty()) return;
  // A name the list holds is replaced, never listed twice.
  if (p->listprefs->findText(name) < 0) p->listprefs->addItem(name);
  p->listprefs->setCurrentIndex(p->listprefs->findText(name));
  addDecorPreset(impw_list, name, getCurrentDecorPresets(), p->listprefs->currentText());
  presetNote(QStringLiteral("Added to list"));
}

void decorateArea::rempresetBtn(bool) {
  plotDecorator* p = plotDec;
  // A list without presets could not be saved or read back.
  if (decorPresetNames(impw_list).size() <= 1) {
    showPopInfo(true, nullptr, QStringLiteral("The last preset cannot be removed"), p->listprefs_main, kNoteDuration,
                QStringLiteral("orange"));
    return;
  }
  // The preset is removed from impw_list and from the combo by the same current name.
  removeDecorPreset(impw_list, p->listprefs->currentText());
  p->listprefs->removeItem(p->listprefs->currentIndex());
  presetNote(QStringLiteral("Removed successfully!"));
}

void decorateArea::saveDefPresetBtn(bool) {
  plotDecorator* p = plotDec;
  try {
    // setDecorDefault marks the current name in impw_list before the write, so the written file
    // carries it as default.
    setDecorDefault(impw_list, p->listprefs->currentText());
    const QString path = userDecorPresetPath();
    writeDecorPresetFile(path, impw_list);
    // presetloc shows the user file only after the write succeeded.
    p->presetloc->setText(path);
    presetNote(QStringLiteral("Saving default..."));
  } catch (const Error&) {
    genLogforException();
    saveFailedNote();
  }
}

void decorateArea::savePresBtn(bool) {
  plotDecorator* p = plotDec;
  try {
    setDecorDefault(impw_list, p->listprefs->currentText());
    const QString path = QFileDialog::getSaveFileName(plotDec, QString(), QStringLiteral("Create New File"),
                                                      QStringLiteral("txt(*.txt)"));
    rememberDialogState(needs);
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

void decorateArea::saveFailedNote() {
  plotDecorator* p = plotDec;
  // This must run inside a catch handler, since current_exception gives the failure being handled
  // there.
  showPopInfo(true, nullptr, QStringLiteral("Presets not saved: ") + failureMessage(std::current_exception()),
              p->listprefs_main, kNoteDuration, QStringLiteral("red"));
}

void decorateArea::connectPresets() {
  plotDecorator* p = plotDec;
  using A = decorateArea;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, p->savepresetsButton, clicked, this, &A::savePresBtn);
  KV_CONNECT(wiring, p->selectimpButton, clicked, this, &A::selectimpBtn);
  KV_CONNECT(wiring, p->loadimpButton, clicked, this, &A::loadimpBtn);
  // activated fires only on a user's choice, so filling the combo in code does not apply a preset.
  KV_CONNECT(wiring, p->listprefs, &QComboBox::activated, this, &A::prefimp);
  KV_CONNECT(wiring, p->addpresetButton, clicked, this, &A::addpresetBtn);
  KV_CONNECT(wiring, p->defpresetButton, clicked, this, &A::saveDefPresetBtn);
  KV_CONNECT(wiring, p->rempresetButton, clicked, this, &A::rempresetBtn);
}

void decorateArea::loadPresets() {
  plotDecorator* p = plotDec;
  try {
    // No user file yet is the first start, not a failure.
    if (!QFileInfo::exists(userDecorPresetPath())) {
      loadIntimpBtn();
    } else {
      try {
        // A user file that fails to read is logged and replaced by the built-in list.
        loadDefimpBtn();
      } catch (const Error&) {
        genLogforException();
        loadIntimpBtn();
      }
    }
    // After any load, the default's name is selected without being applied. A name the combo lacks
    // gives -1 and no selection.
    p->listprefs->setCurrentIndex(p->listprefs->findText(defPreset));
  } catch (const std::exception&) {
    // Whatever goes wrong here, the workspace is built: the page starts from the coded preset.
    genLogforException();
    fillPresetList(codedDecorPresetItems());
    takeDefaultPreset();
    p->listprefs->setCurrentIndex(p->listprefs->findText(defPreset));
  }
}

}  // namespace kv
