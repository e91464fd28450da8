// Data sources of the workspace: finding them, loading them into the data dictionary, the data
// and source choosers and the shared file dialog's memory.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include "common/errors.h"
#include "common/paths.h"
#include "common/widgets/file_view_selection.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/window_placement.h"
#include "import/range_fill.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"

namespace kv {

namespace {

// The same settings key is used by the preview and XY+Z maker files, so the shared file dialog's
// folder and view are remembered across Find, sample and group choices.
const QString kStateKey = QStringLiteral("fileDialogState");
// Failure texts given to wiring.run for Refresh (a load) and for Add and Add all.
const char* const kLoadFailed = "Make sure that the data loaded with correct preset! Folder might be empty!";
const char* const kAddFailed = "Make sure that the data added with correct preset!";

// A third of the workspace each way; showBeside places it.
void sizeChooser(multWindow* chooser, QSize workspace) {
  // The division is done in double, then truncated: a 1000x700 workspace gives a 333x233 chooser.
  chooser->resize(static_cast<int>(workspace.width() / 3.0), static_cast<int>(workspace.height() / 3.0));
}

// Empty when no find mode is checked; then no branch of getFolderLoc or executeFiles matches, and
// nothing happens.
QString checkedText(const QActionGroup* group) {
  const QAction* checked = group->checkedAction();
  return checked ? checked->text() : QString();
}

}  // namespace

void importArea::getFolderLoc(bool) {
  wiring.run("getFolderLoc", [this] {
    QFileDialog* dialog = needs.fileDialog->get();
    QSettings* settings = needs.settings;
    // A saved state is restored before the mode is set, so the last folder and view come back in
    // every mode.
    const QByteArray state = settings->value(kStateKey).toByteArray();
    if (!state.isEmpty()) dialog->restoreState(state);
    const QString mode = checkedText(needs.importTypes);
    if (mode == QLatin1String("Folders")) {
      dialog->setFileMode(QFileDialog::Directory);
      // The non-native dialog is switched on before the view's selection is made extended, which
      // lets several folders be picked at once.
      dialog->setOption(QFileDialog::DontUseNativeDialog, true);
      setFileViewSelection(dialog, QAbstractItemView::ExtendedSelection);
      if (dialog->exec() == QDialog::Accepted) {
        executeFiles(dialog->selectedFiles());
        // The state is saved only on an accepted choice; a cancel leaves the stored one as it was.
        settings->setValue(kStateKey, dialog->saveState());
      }
    } else if (mode == QLatin1String("Folder")) {
      // Folder mode asks the workspace's chooser, not the shared dialog, yet the shared dialog's
      // state is still saved below.
      const QString folder = needs.chooseFolder(QStringLiteral("Select Directory"));
      // A cancel disables the load buttons only when there are no sources left; existing entries
      // keep them usable.
      if (!folder.isEmpty())
        executeFiles({folder});
      else if (needs.filesLoc->count() == 0)
        for (QPushButton* b : {needs.addButton, needs.addallButton, needs.refreshButton, needs.refreshAllButton})
          b->setEnabled(false);
      settings->setValue(kStateKey, dialog->saveState());
    } else if (mode == QLatin1String("Files")) {
      const QString ext = impw->dendwith->currentText();
      dialog->setNameFilter(ext + QStringLiteral("(*") + ext + QStringLiteral(")"));
      dialog->setFileMode(QFileDialog::ExistingFiles);
      setFileViewSelection(dialog, QAbstractItemView::ExtendedSelection);
      if (!state.isEmpty()) dialog->restoreState(state);
      if (dialog->exec() == QDialog::Accepted) {
        executeFiles(dialog->selectedFiles());
        settings->setValue(kStateKey, dialog->saveState());
      }
    }
  });
}

// Turns chosen paths into source entries of the form path, separator, preset, using the preset
// shown in impw's listprefs.
void importArea::executeFiles(const QStringList& paths) {
  const QString mode = checkedText(needs.importTypes);
  const QString preset = impw->listprefs->currentText();
  QStringList entries;
  // Folders and Files take every path; Folder takes only the first, so {"/a", "/b"} gives the
  // single entry for "/a".
  if (mode == QLatin1String("Folders") || mode == QLatin1String("Files"))
    entries = paths;
  else if (mode == QLatin1String("Folder") && !paths.isEmpty())
    entries = {paths.first()};
  // With no entries (unknown mode or empty input), the list and the buttons stay as they were.
  if (entries.isEmpty()) return;
  QComboBox* filesLoc = needs.filesLoc;
  for (const QString& p : entries) filesLoc->addItem(p + kSourceSeparator + preset);
  // The last added entry becomes current, so Refresh and Add act on it.
  filesLoc->setCurrentIndex(filesLoc->count() - 1);
  for (QPushButton* b : {needs.addButton, needs.addallButton, needs.refreshButton, needs.refreshAllButton})
    b->setEnabled(true);
}

// Empties the source list, the data box and the workspace dictionary together; the XY+Z maker's
// groups are not touched.
void importArea::cleanBtn(bool) {
  needs.dataBox->clear();
  needs.filesLoc->clear();
  *needs.d = DataDict();
  for (QPushButton* b : {needs.addButton, needs.addallButton, needs.refreshButton, needs.refreshAllButton})
    b->setEnabled(false);
}

SourceRead importArea::readSourceEntry(const QString& entry) const {
  // The entry's path part goes through getResourcePath before it is checked on disk.
  const QString path = getResourcePath(sourcePathOf(entry));
  // Read as what the entry names on disk: one list may hold files and folders (Find > Files, then
  // Find > Folder, or a drop), whichever find mode is checked now.
  const QFileInfo source(path);
  if (!source.exists()) throw Error(QStringLiteral("No file or folder at %1").arg(path));
  // A folder is read as Multiple, anything else as Files.
  return readSource(readLayout(), path, source.isDir() ? ReadMode::Multiple : ReadMode::Files);
}

void importArea::rangeFill(const DataSet& set) {
  needs.setLimits(rangeTexts(set, impw->xyz->isChecked()));
}

// Failures of refresh reach the log and the red note with kLoadFailed.
void importArea::refreshBtn(bool) { wiring.run({"refreshBtn", kLoadFailed}, [this] { refresh(); }); }

void importArea::refresh() {
  // Only the current entry is read, and its data replaces the whole dictionary, unlike Add, which
  // merges.
  SourceRead r = readSourceEntry(needs.filesLoc->currentText());
  // An empty read leaves the dictionary and the data box as they were.
  if (r.keys.isEmpty()) {
    note(QStringLiteral("No data found"), QStringLiteral("orange"));
    return;
  }
  DataDict& d = *needs.d;
  needs.dataBox->clear();
  d = std::move(r.data);
  // The limit fields take the ranges of the first key, which is first in sorted order.
  rangeFill(d.at(r.keys.first()));
  needs.dataBox->addItems(r.keys);
  needs.dataBox->setCurrentIndex(0);
  needs.plotControlsAction->setChecked(true);
  // Rows dropped or an unclosed quote: the orange note stands in place of the success.
  if (!showReadWarnings(r.warnings)) note(QStringLiteral("Data loaded!"), QStringLiteral("green"));
}

void importArea::addBtn(bool) { wiring.run({"addBtn", kAddFailed}, [this] { addSource(); }); }

// Merges the current entry's data into the dictionary and appends its keys; a key added twice
// appears twice in the data box, and findText picks the earliest one.
void importArea::addSource() {
  SourceRead r = readSourceEntry(needs.filesLoc->currentText());
  // No data means a silent return, with no orange note as in refresh.
  if (r.keys.isEmpty()) return;
  needs.dataBox->addItems(r.keys);
  needs.dataBox->setCurrentIndex(needs.dataBox->findText(r.keys.first()));
  mergeDataDict(*needs.d, r.data);
  needs.plotControlsAction->setChecked(true);
  if (!showReadWarnings(r.warnings)) note(QStringLiteral("Folder added!"), QStringLiteral("green"));
}

// Load all is Add all with loadMode set: the box and dictionary are emptied first.
void importArea::loadallBtn(bool) { addallBtn(true); }

// The second flag is ignored.
void importArea::addallBtn(bool loadMode, bool) {
  wiring.run({"addallBtn", kAddFailed}, [this, loadMode] { addAll(loadMode); });
}

void importArea::addAll(bool loadMode) {
  DataDict& d = *needs.d;
  QComboBox* dataBox = needs.dataBox;
  QComboBox* filesLoc = needs.filesLoc;
  // This clearing happens before the empty-list check, so Load all on an empty list still empties
  // the box and dictionary, then throws.
  if (loadMode) {
    dataBox->clear();
    d.clear();
  }
  if (filesLoc->count() == 0) throw Error("The source list is empty: find or drop sources first");
  QString lastFirstKey;
  QStringList warnings;
  bool found = false;
  // If a read throws, the loop stops, but the entries merged before it stay in the box and the
  // dictionary.
  for (int i = 0; i < filesLoc->count(); ++i) {
    SourceRead r = readSourceEntry(filesLoc->itemText(i));
    warnings << r.warnings;
    // Cleared for each entry, so it keeps a key only when the last entry gave data: with A giving
    // keys and B empty, the box falls back to index 0.
    lastFirstKey.clear();
    if (r.keys.isEmpty()) continue;
    found = true;
    dataBox->addItems(r.keys);
    mergeDataDict(d, r.data);
    lastFirstKey = r.keys.first();
  }
  dataBox->setCurrentIndex(lastFirstKey.isEmpty() ? 0 : dataBox->findText(lastFirstKey));
  // Limits are filled only when loading, and only if the current key is in the dictionary.
  if (loadMode && !d.empty() && d.contains(dataBox->currentText())) rangeFill(d.at(dataBox->currentText()));
  needs.plotControlsAction->setChecked(true);
  if (!found)
    note(QStringLiteral("No data found"), QStringLiteral("orange"));
  else if (!showReadWarnings(warnings))
    note(QStringLiteral("Folders added!"), QStringLiteral("green"));
}

// A data set picked in the box first brings its preset into listprefs_main and applies it, then
// hands the key to plotting.
void importArea::dataBoxActivated(int index) {
  wiring.run("dataBoxActivated", [this, index] {
    const QString key = needs.dataBox->itemText(index);
    // A map of the XY+Z maker carries no preset part: applying one would leave an empty name
    // in listprefs_main for the keys of the next Load.
    const QString preset = presetOfKey(key);
    if (!preset.isEmpty()) {
      needs.listprefs_main->setCurrentIndex(needs.listprefs_main->findText(preset));
      prefimp_main();
    }
    needs.dataSetChosen(key);
  });
}

// The chooser lists the data box's keys in order, with the box's current key as its current row.
void importArea::multDataBtn(bool) {
  multWindow* chooser = multDataChooser.get();
  QComboBox* dataBox = needs.dataBox;
  sizeChooser(chooser, needs.workspaceSize());
  chooser->list->clear();
  for (int i = 0; i < dataBox->count(); ++i) chooser->list->addItem(dataBox->itemText(i));
  chooser->list->setCurrentRow(dataBox->currentIndex());
  showBeside(chooser, dataBox, needs.uisize_main.width());
}

// The chosen row sets the data box, then runs the plot, FFT and, while fitcb is off, Fit submits.
void importArea::dataChooserItemChanged(int row) {
  wiring.run("dataChooserItemChanged", [this, row] {
    const QListWidgetItem* item = multDataChooser->list->item(row);
    if (!item) throw Error("No data set is chosen in the data chooser");
    needs.dataBox->setCurrentIndex(needs.dataBox->findText(item->text()));
    needs.submitButtonPushed();
    needs.fftSubmitButtonPushed();
    if (!needs.fitcbChecked()) needs.fitSubmitButtonPushed();
  });
}

void importArea::multDataAddBtn(bool) {
  // Each selected key goes to the data list, which ignores keys it already holds.
  for (const QListWidgetItem* item : multDataChooser->list->selectedItems()) needs.addToDataList(item->text());
}

// Works for any source combo and chooser pair; a wrong type in either makes it do nothing.
void importArea::multSourceBtn(QObject* comboObject, QObject* chooserObject) {
  auto* combo = qobject_cast<QComboBox*>(comboObject);
  auto* chooser = qobject_cast<multWindow*>(chooserObject);
  if (!combo || !chooser) return;
  sizeChooser(chooser, needs.workspaceSize());
  chooser->list->clear();
  for (int i = 0; i < combo->count(); ++i) chooser->list->addItem(combo->itemText(i));
  showBeside(chooser, combo, needs.uisize_main.width());
}

// The arguments come in the opposite order to multSourceBtn.
void importArea::multSourceRemBtn(QObject* chooserObject, QObject* comboObject) {
  auto* combo = qobject_cast<QComboBox*>(comboObject);
  auto* chooser = qobject_cast<multWindow*>(chooserObject);
  if (!combo || !chooser) return;
  QStringList texts;
  for (const QListWidgetItem* item : chooser->list->selectedItems()) texts << item->text();
  if (texts.isEmpty()) return;
  for (const QString& text : texts) {
    // Each selected text removes one exact, case-sensitive match; the list is then rebuilt from
    // what remains.
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) combo->removeItem(at);
  }
  chooser->list->clear();
  for (int i = 0; i < combo->count(); ++i) chooser->list->addItem(combo->itemText(i));
}

}  // namespace kv
