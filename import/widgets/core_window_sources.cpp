// Data sources of the workspace: finding and dropping them, loading them into the data
// dictionary, the data and source choosers and the shared file dialog's memory.
#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMetaMethod>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTreeView>
#include <QUrl>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "common/paths.h"
#include "import/range_fill.h"
#include "import/reader.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/mult_window.h"
#include "plotting/figure/figure.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// This must stay the same key as in the preview and XY+Z files, since they share one file_dialog
// memory.
const QString kStateKey = QStringLiteral("fileDialogState");
const QString kLoadFailed = QStringLiteral("Make sure that the data loaded with correct preset! Folder might be empty!");
const QString kAddFailed = QStringLiteral("Make sure that the data added with correct preset!");
// Every note from this file uses this same duration.
constexpr double kNoteDuration = 0.5;

void note(QStatusBar* bar, const QString& text, const QString& color) {
  showPopInfo(false, bar, text, nullptr, kNoteDuration, color);
}

// Several folders or files at once: the dialog's own views take extended selection.
void allowMultipleSelection(QFileDialog* dialog) {
  // The child named "listView" and the tree view exist in the Qt-drawn dialog. When neither is
  // found, nothing changes.
  if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (auto* tree = dialog->findChild<QTreeView*>()) tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Runs a handler of another area by name when it has been built; a default-argument form
// counts as the no-argument one. Returns whether it ran.
bool invokeByName(QObject* target, const char* name) {
  if (!target) return false;
  const QMetaObject* mo = target->metaObject();
  // The loop starts at methodOffset, so only methods declared by the target's own class are
  // searched, not those of its bases. The first one with a matching name and zero parameters is
  // invoked.
  for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
    const QMetaMethod m = mo->method(i);
    if (m.name() == name && m.parameterCount() == 0) return m.invoke(target, Qt::DirectConnection);
  }
  return false;
}

void placeChooser(multWindow* chooser, const QWidget* anchor, const QWidget* workspace, const QRect& initial) {
  // Example: a 1200x900 workspace gives a 400x300 chooser. It is placed at the anchor's top-left
  // corner, shifted left by 5% of the initial width, i.e. 50 px for a 1000 px wide initial rect.
  chooser->resize(static_cast<int>(workspace->width() / 3.0), static_cast<int>(workspace->height() / 3.0));
  const QPoint at = anchor->mapToGlobal(QPoint(0, 0));
  chooser->move(at.x() - static_cast<int>(0.05 * initial.width()), at.y());
}

}  // namespace

void coreWindow::getFolderLoc(bool) {
  try {
    const QByteArray state = settings->value(kStateKey).toByteArray();
    if (!state.isEmpty()) file_dialog->restoreState(state);
    QAction* checked = importTypes->checkedAction();
    // The mode is read from the checked action's text, so the text must be exactly "Folders",
    // "Folder" or "Files". Any other text does nothing.
    const QString mode = checked ? checked->text() : QString();
    if (mode == QLatin1String("Folders")) {
      file_dialog->setFileMode(QFileDialog::Directory);
      // The Qt-drawn dialog is forced here so that allowMultipleSelection can find its views.
      file_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
      allowMultipleSelection(file_dialog.get());
      if (file_dialog->exec() == QDialog::Accepted) {
        executeFiles(file_dialog->selectedFiles());
        settings->setValue(kStateKey, file_dialog->saveState());
      }
    } else if (mode == QLatin1String("Folder")) {
      // The static chooser does not use file_dialog, so the state saved below is the one restored
      // above.
      const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"));
      if (!folder.isEmpty())
        executeFiles({folder});
      else if (filesLoc->count() == 0)
        for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(false);
      settings->setValue(kStateKey, file_dialog->saveState());
    } else if (mode == QLatin1String("Files")) {
      const QString ext = impw->dendwith->currentText();
      file_dialog->setNameFilter(ext + QStringLiteral("(*") + ext + QStringLiteral(")"));
      file_dialog->setFileMode(QFileDialog::ExistingFiles);
      allowMultipleSelection(file_dialog.get());
      if (!state.isEmpty()) file_dialog->restoreState(state);
      if (file_dialog->exec() == QDialog::Accepted) {
        executeFiles(file_dialog->selectedFiles());
        settings->setValue(kStateKey, file_dialog->saveState());
      }
    }
  } catch (...) {
    genLogforException();
  }
}

// Each entry is stored as path, kSourceSeparator, then the preset name, e.g. "/data/run1" plus the
// separator plus "csv". In Folder mode only the first path is kept.
void coreWindow::executeFiles(const QStringList& paths) {
  QAction* checked = importTypes->checkedAction();
  const QString mode = checked ? checked->text() : QString();
  const QString preset = impw->listprefs->currentText();
  QStringList entries;
  if (mode == QLatin1String("Folders") || mode == QLatin1String("Files"))
    entries = paths;
  else if (mode == QLatin1String("Folder") && !paths.isEmpty())
    entries = {paths.first()};
  // An unknown mode or an empty list leaves the source list and the buttons untouched.
  if (entries.isEmpty()) return;
  for (const QString& p : entries) filesLoc->addItem(p + kSourceSeparator + preset);
  // The last added entry becomes current, so Refresh and Add act on it.
  filesLoc->setCurrentIndex(filesLoc->count() - 1);
  for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(true);
}

void coreWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are taken; otherwise dropEvent would see no paths.
  if (event->mimeData()->hasUrls())
    event->accept();
  else
    event->ignore();
}

void coreWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  // The first path alone decides the mode for the whole drop. Dropping a file followed by a folder
  // sends both through Files mode.
  const QFileInfo first(paths.first());
  if (first.isFile())
    findFiles->setChecked(true);
  else if (first.isDir())
    findFolders->setChecked(true);
  QAction* checked = importTypes->checkedAction();
  // A first path that is neither a file nor a directory, such as a non-local URL, leaves the mode
  // unchanged. Unless that mode is Files or Folders, the drop is refused.
  if (checked != findFiles && checked != findFolders) return;
  executeFiles(paths);
  event->acceptProposedAction();
  note(statusBar(), QStringLiteral("All sources dropped successfully!"), QStringLiteral("green"));
}

void coreWindow::cleanBtn(bool) {
  dataBox->clear();
  filesLoc->clear();
  d = DataDict();
  for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(false);
}

// The preset text after the separator only strips off the path here. The layout itself takes
// listprefs_main's current text.
coreWindow::SourceRead coreWindow::readSourceEntry(const QString& entry) const {
  const qsizetype cut = entry.indexOf(kSourceSeparator);
  const QString path = getResourcePath(cut < 0 ? entry : entry.left(cut));
  QAction* checked = importTypes->checkedAction();
  if (!checked) throw Error("Choose a find mode (Data > Find) before loading");
  // The Files action reads single files, and both folder modes read as Multiple.
  const ReadMode mode = checked == findFiles ? ReadMode::Files : ReadMode::Multiple;
  ImportLayout layout = impw->importLayout();
  layout.presetName = listprefs_main->currentText();
  ReadResult r = readDelimited(layout, path, mode, Tables::Drop);
  SourceRead out;
  for (qsizetype i = 0; i < r.names.size(); ++i) {
    const QString key = dataSetKey(r.names[i], r.folders.value(i), layout.presetName);
    // Every read name must have produced its key in r.data, otherwise the whole entry fails.
    if (!r.data.contains(key)) throw Error(QStringLiteral("No data set was read under the key %1").arg(key));
    out.keys << key;
  }
  // The keys are sorted so the combo lists them in order, and so the first key is the same one
  // every time.
  std::sort(out.keys.begin(), out.keys.end());
  out.data = std::move(r.data);
  out.warnings = r.warnings;
  return out;
}

void coreWindow::rangeFill(const DataSet& set) {
  const RangeTexts r = rangeTexts(set, impw->xyz->isChecked());
  xminValue->setText(r.xmin);
  xmaxValue->setText(r.xmax);
  yminValue->setText(r.ymin);
  ymaxValue->setText(r.ymax);
}

// Refresh replaces the whole dictionary with this one source. Its first sorted key sets the x and
// y range fields.
void coreWindow::refreshBtn(bool) {
  try {
    SourceRead r = readSourceEntry(filesLoc->currentText());
    if (r.keys.isEmpty()) {
      note(statusBar(), QStringLiteral("No data found"), QStringLiteral("orange"));
      return;
    }
    dataBox->clear();
    d = std::move(r.data);
    rangeFill(d.at(r.keys.first()));
    dataBox->addItems(r.keys);
    dataBox->setCurrentIndex(0);
    plotControlsAction->setChecked(true);
    // Rows dropped or an unclosed quote: the orange note stands in place of the success.
    if (!showReadWarnings(r.warnings)) note(statusBar(), QStringLiteral("Data loaded!"), QStringLiteral("green"));
  } catch (...) {
    genLogforException();
    note(statusBar(), kLoadFailed, QStringLiteral("red"));
  }
}

void coreWindow::addBtn(bool) {
  try {
    SourceRead r = readSourceEntry(filesLoc->currentText());
    // An entry without data sets changes nothing and shows no note.
    if (r.keys.isEmpty()) return;
    dataBox->addItems(r.keys);
    // findText returns the first match, so if this key was already listed, the earlier copy is
    // selected.
    dataBox->setCurrentIndex(dataBox->findText(r.keys.first()));
    mergeDataDict(d, r.data);
    plotControlsAction->setChecked(true);
    if (!showReadWarnings(r.warnings)) note(statusBar(), QStringLiteral("Folder added!"), QStringLiteral("green"));
  } catch (...) {
    genLogforException();
    note(statusBar(), kAddFailed, QStringLiteral("red"));
  }
}

void coreWindow::loadallBtn(bool) { addallBtn(true); }

// With loadMode true (Load all), the combo and dictionary are emptied first; with false, sources
// are added to what is loaded. A throw from any source stops the loop, and sources read before it
// stay added.
void coreWindow::addallBtn(bool loadMode, bool) {
  try {
    if (loadMode) {
      dataBox->clear();
      d.clear();
    }
    if (filesLoc->count() == 0) throw Error("The source list is empty: find or drop sources first");
    QString lastFirstKey;
    QStringList warnings;
    bool found = false;
    for (int i = 0; i < filesLoc->count(); ++i) {
      SourceRead r = readSourceEntry(filesLoc->itemText(i));
      warnings << r.warnings;
      // Cleared on every pass: if the last source has no keys, the index falls back to 0 even when
      // earlier sources had keys.
      lastFirstKey.clear();
      if (r.keys.isEmpty()) continue;
      found = true;
      dataBox->addItems(r.keys);
      mergeDataDict(d, r.data);
      lastFirstKey = r.keys.first();
    }
    dataBox->setCurrentIndex(lastFirstKey.isEmpty() ? 0 : dataBox->findText(lastFirstKey));
    // The range fields are only refilled in load mode; adding keeps the ones already shown.
    if (loadMode && !d.empty() && d.contains(dataBox->currentText())) rangeFill(d.at(dataBox->currentText()));
    plotControlsAction->setChecked(true);
    if (!found)
      note(statusBar(), QStringLiteral("No data found"), QStringLiteral("orange"));
    else if (!showReadWarnings(warnings))
      note(statusBar(), QStringLiteral("Folders added!"), QStringLiteral("green"));
  } catch (...) {
    genLogforException();
    note(statusBar(), kAddFailed, QStringLiteral("red"));
  }
}

void coreWindow::dataBoxActivated(int index) {
  try {
    const QString key = dataBox->itemText(index);
    // A map of the XY+Z maker carries no preset part: applying one would leave an empty name
    // in listprefs_main for the keys of the next Load.
    const QString preset = presetOfKey(key);
    if (!preset.isEmpty()) {
      // Switching the preset keeps listprefs_main matched to the chosen data set, so later reads
      // use the same layout.
      listprefs_main->setCurrentIndex(listprefs_main->findText(preset));
      prefimp_main();
    }
    // nd holds only the chosen key, so the XYZ replot below draws that one map.
    nd = QStringList{key};
    if (!impw->xyz->isChecked()) return;
    if (ax2D) customAxClear(ax2D);
    // Only after an XYZ plot action are the slice values, range and background points there.
    if (ax2D && !t.empty() && !twr.empty()) {
      // The colour map follows the dark theme box.
      const QString colours = darkCheck->isChecked() ? QStringLiteral("twilight") : QStringLiteral("jet");
      plotxyz(d, 0, nd, t, twr, ax2D, QStringLiteral("-"), colours, true, tsc);
    }
    if (m2D) m2D->draw();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::multDataBtn(bool) {
  multWindow* chooser = multDataChooser.get();
  placeChooser(chooser, dataBox, this, uisize_main);
  chooser->list->clear();
  for (int i = 0; i < dataBox->count(); ++i) chooser->list->addItem(dataBox->itemText(i));
  // The chooser opens on the data set currently shown in dataBox.
  chooser->list->setCurrentRow(dataBox->currentIndex());
  // Only the minimized bit is cleared, so a minimized chooser is restored and other state flags
  // are kept.
  chooser->setWindowState(chooser->windowState() & ~Qt::WindowMinimized);
  chooser->activateWindow();
  chooser->raise();
  chooser->show();
}

void coreWindow::dataChooserItemChanged(int row) {
  try {
    const QListWidgetItem* item = multDataChooser->list->item(row);
    if (!item) throw Error("No data set is chosen in the data chooser");
    dataBox->setCurrentIndex(dataBox->findText(item->text()));
    // Each handler runs only if it exists. The FFT and fit handlers are tried on coreWindow first,
    // then on their own windows. The fit handler runs only while fitcb is unchecked.
    invokeByName(this, "submitButtonPushed");
    if (!invokeByName(this, "fftSubmitButtonPushed")) invokeByName(fftw, "fftSubmitButtonPushed");
    if (!fitw->fitcb->isChecked())
      if (!invokeByName(this, "fitSubmitButtonPushed")) invokeByName(fitw, "fitSubmitButtonPushed");
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::multDataAddBtn(bool) {
  // The exact, case-sensitive match keeps one copy of each name in dataList.
  for (const QListWidgetItem* item : multDataChooser->list->selectedItems())
    if (dataList->findItems(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
      dataList->addItem(item->text());
}

void coreWindow::multSourceBtn(QObject* comboObject, QObject* chooserObject) {
  auto* combo = qobject_cast<QComboBox*>(comboObject);
  auto* chooser = qobject_cast<multWindow*>(chooserObject);
  // qobject_cast gives null for a wrong type, and then nothing happens.
  if (!combo || !chooser) return;
  placeChooser(chooser, combo, this, uisize_main);
  chooser->list->clear();
  for (int i = 0; i < combo->count(); ++i) chooser->list->addItem(combo->itemText(i));
  chooser->setWindowState(chooser->windowState() & ~Qt::WindowMinimized);
  chooser->activateWindow();
  chooser->raise();
  chooser->show();
}

void coreWindow::multSourceRemBtn(QObject* chooserObject, QObject* comboObject) {
  auto* combo = qobject_cast<QComboBox*>(comboObject);
  auto* chooser = qobject_cast<multWindow*>(chooserObject);
  if (!combo || !chooser) return;
  QStringList texts;
  // The texts are copied first, because the chooser list is cleared and rebuilt once the combo has
  // changed.
  for (const QListWidgetItem* item : chooser->list->selectedItems()) texts << item->text();
  if (texts.isEmpty()) return;
  for (const QString& text : texts) {
    // Only the first exact match of each text is removed.
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) combo->removeItem(at);
  }
  chooser->list->clear();
  for (int i = 0; i < combo->count(); ++i) chooser->list->addItem(combo->itemText(i));
}

}  // namespace kv
