#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

#include "common/errors.h"
#include "common/widgets/my_functions.h"
#include "decorator/widgets/decorate_area.h"
#include "import/import_preset.h"
#include "import/preset_list.h"
#include "import/reader.h"
#include "import/widgets/imp_options_window.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

QStringList presetNames(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(QLatin1Char(','));
}

// A list is taken only once every name has its record, so a list that cannot be used never
// replaces the one the window has.
void checkImportList(const QStringList& items) {
  for (const QString& name : presetNames(items)) importRecordOf(items, name);
}

void showImportList(coreWindow& ws, const QStringList& items, bool takeDefault) {
  checkImportList(items);
  ws.impw_list = items;
  const QStringList names = sortedPresetNames(items);
  ws.impw->listprefs->clear();
  ws.listprefs_main->clear();
  ws.impw->listprefs->addItems(names);
  ws.listprefs_main->addItems(names);
  if (takeDefault) ws.defPreset = importDefaultName(items);
  ws.prefimp();
  ws.prefimp_main();
}

void selectByText(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

}  // namespace

void coreWindow::impOptBtnClicked(QWidget* buttonClicked) {
  try {
    if (!buttonClicked) throw Error("No button to open the import options at");
    const QPoint corner = buttonClicked->mapToGlobal(QPoint(0, 0));
    const QPoint beside(static_cast<int>(corner.x() - 0.05 * uisize_main.width()), corner.y());
    // Beside the button, but inside the screen's free area: a button at the right edge of a
    // full-width window would put most of the window off screen.
    const auto placeInside = [&] {
      const QScreen* screen = buttonClicked->screen();
      if (!screen) return beside;
      const QRect free = screen->availableGeometry();
      const QSize size = impw->frameGeometry().size().expandedTo(impw->size());
      return QPoint(std::clamp(beside.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())),
                    std::clamp(beside.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
    };
    impw->move(placeInside());
    windowRaiser(impw);
    impw->show();
    // The frame is known only once shown.
    impw->move(placeInside());
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::prefimp() {
  if (impw_list.isEmpty()) return;
  const QString name = impw->listprefs->currentText();
  const qsizetype k = presetNames(impw_list).indexOf(name);
  if (k < 0) throw Error(QStringLiteral("No import preset named %1").arg(name));
  selectByText(listprefs_main, name);
  const QString record = importRecordOf(impw_list, name);
  ImportLayout layout = impw->importLayout();
  applyRecord(parseImportPreset(record), layout);
  // Set in field order: checking xy or xyz switches the data mode before the later fields land.
  impw->setImportLayout(layout);
}

void coreWindow::prefimp_main() {
  try {
    selectByText(impw->listprefs, listprefs_main->currentText());
    prefimp();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::prefimp_Dec() {
  try {
    selectByText(impw->listprefs, decorate().importPresetChoice());
    prefimp();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::addpresetBtn(bool) {
  const QString name = presetNameFromText(impw->newPreset->text());
  // A nameless preset could not be chosen and would break the names line of the saved list.
  if (name.isEmpty()) return;
  const QString record = writeImportPreset(captureRecord(impw->importLayout()));
  if (addImportPreset(impw_list, name, record, impw->listprefs->currentText())) {
    showPopInfo(false, statusBar(), QStringLiteral("Preset %1 replaced").arg(name), nullptr, 0.5,
                QStringLiteral("green"));
    return;
  }
  impw->listprefs->addItem(name);
  listprefs_main->addItem(name);
}

void coreWindow::rempresetBtn(bool) {
  try {
    const QString name = impw->listprefs->currentText();
    removeImportPreset(impw_list, name);
    impw->listprefs->removeItem(impw->listprefs->findText(name));
    // By name: listprefs_main may show another preset when it was chosen there last.
    listprefs_main->removeItem(listprefs_main->findText(name));
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::loadDefimpBtn() {
  const QString path = defaultImportListPath();
  showImportList(*this, loadImportList(path), true);
  impw->presetloc->setText(path);
}

void coreWindow::loadIntimpBtn() {
  showImportList(*this, loadImportList(builtinImportListPath()), true);
  impw->presetloc->setText(QStringLiteral("presets_default.txt"));
}

void coreWindow::loadimpBtn(bool) {
  try {
    showImportList(*this, loadImportList(impw->presetloc->text()), true);
  } catch (...) {
    // The presets the window has stay: they may hold additions not saved yet.
    genLogforException();
    showPopInfo(true, statusBar(), QStringLiteral("Select preset location"), mbar, std::nullopt, QStringLiteral("red"));
  }
}

void coreWindow::selectimpBtn(bool) {
  const QString path =
      QFileDialog::getOpenFileName(impw, QStringLiteral("Select Preset File"), QString(), QStringLiteral("txt(*.txt)"));
  impw->presetloc->setText(path);
  if (path.isEmpty()) return;
  try {
    showImportList(*this, loadImportList(path), false);
  } catch (...) {
    return;
  }
  windowRaiser(impw);
}

namespace {

// Every failure is logged; one that leaves the user's list unwritten also gets the red note.
void notSaved(coreWindow& ws) {
  genLogforException();
  showPopInfo(false, ws.statusBar(), QStringLiteral("Preset list not saved"), nullptr, 0.5, QStringLiteral("red"));
}

}  // namespace

void coreWindow::savePresBtn(bool) {
  setImportDefault(impw_list, impw->listprefs->currentText());
  const QString path =
      QFileDialog::getSaveFileName(impw, QStringLiteral("Create New File"), QString(), QStringLiteral("txt(*.txt)"));
  if (path.isEmpty()) {
    genLogforException(QStringLiteral("Error"), QStringLiteral("No file chosen to save the preset list to"));
    return;
  }
  try {
    writePresetListFile(path, impw_list);
  } catch (...) {
    notSaved(*this);
  }
}

void coreWindow::saveDefPresetBtn(bool) {
  setImportDefault(impw_list, impw->listprefs->currentText());
  try {
    const QString path = defaultImportListPath();
    writePresetListFile(path, impw_list);
    impw->presetloc->setText(path);
  } catch (...) {
    notSaved(*this);
  }
}

ReadResult coreWindow::xyzdatagenerator(const QString& filesloc, const QString& addmode) {
  ReadMode mode = ReadMode::Multiple;
  if (addmode == QLatin1String("Files")) mode = ReadMode::Files;
  else if (addmode == QLatin1String("single")) mode = ReadMode::Single;
  else if (addmode != QLatin1String("multiple")) throw Error(QStringLiteral("Unknown reading mode %1").arg(addmode));
  ImportLayout layout = impw->importLayout();
  layout.presetName = listprefs_main->currentText();
  return readDelimited(layout, filesloc, mode);
}

bool coreWindow::showReadWarnings(const QStringList& warnings) {
  if (warnings.isEmpty()) return false;
  showPopInfo(false, statusBar(), warnings.join(QStringLiteral("; ")), nullptr, 0.5, QStringLiteral("orange"));
  return true;
}

}  // namespace kv
