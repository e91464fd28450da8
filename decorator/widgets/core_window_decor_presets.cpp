// The workspace's half of the Decorate page's reading: choosing source folders, reading them into
// dDec and listing a file's curves.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSettings>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/paths.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/imp_options_window.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

const QString kStateKey = QStringLiteral("fileDialogState");

}  // namespace

QOrderedMap<DecorDataSet>& coreWindow::dDec() {
  if (!dDecStore) dDecStore = std::make_shared<DecorDict>();
  return *dDecStore;
}

void coreWindow::getFolderLocGeneral(QComboBox* sourcesList) {
  try {
    const QByteArray state = settings->value(kStateKey).toByteArray();
    if (!state.isEmpty()) file_dialog->restoreState(state);
    // The dialog is shared with the workspace's own finders: its caption goes back afterwards.
    const QString caption = file_dialog->windowTitle();
    file_dialog->setWindowTitle(QStringLiteral("Select Directory"));
    file_dialog->setFileMode(QFileDialog::Directory);
    const bool chosen = file_dialog->exec() == QDialog::Accepted && !file_dialog->selectedFiles().isEmpty();
    file_dialog->setWindowTitle(caption);
    settings->setValue(kStateKey, file_dialog->saveState());
    if (!chosen || !sourcesList) return;
    // The same folder may stand twice: entries are not looked up.
    sourcesList->addItem(file_dialog->selectedFiles().first());
    sourcesList->setCurrentIndex(sourcesList->count() - 1);
  } catch (...) {
    genLogforException();
  }
}

DecorReadResult coreWindow::xyDecDataGenerator(const QString& filesloc) {
  return kv::xyDecDataGenerator(impw->importLayout(), filesloc);
}

void coreWindow::refreshBtnDec(bool) {
  plotDec->holdDrawsUntilIdle();
  const auto note = [this](const QString& text, const char* colour) {
    showPopInfo(false, statusBar(), text, mbar, 0.5, QString::fromLatin1(colour));
  };
  try {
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
                                   .arg(impw->importLayout().extension, QDir(folder).dirName())
                             : QStringLiteral("No data loaded: could not read %1").arg(skipped),
           "orange");
      return;
    }
    plotDec->dataBox->clear();
    // The first key becomes current, which lists its curves and draws the first.
    plotDec->dataBox->addItems(sortedDecorKeys(dDec()));
    loadRowsandCols(plotDec->dataBox->currentText());
    const DecorDataSet* current = dDec().find(plotDec->dataBox->currentText());
    if (current && current->xyLabels.size() >= 1) plotDec->xLabel->setText(current->xyLabels[0]);
    if (current && current->xyLabels.size() >= 2) plotDec->yLabel->setText(current->xyLabels[1]);
    if (skipped.isEmpty()) note(QStringLiteral("Data loaded!"), "green");
    else note(QStringLiteral("Data loaded! Could not read %1").arg(skipped), "orange");
  } catch (...) {
    genLogforException();
    note(QStringLiteral("Data not loaded: ") + failureMessage(std::current_exception()), "red");
  }
}

void coreWindow::loadRowsandCols(const QString& dictStr) {
  plotDec->holdDrawsUntilIdle();
  try {
    const DecorDataSet* set = dDec().find(dictStr);
    if (!set) throw Error(QStringLiteral("No decorator data set \"%1\"").arg(dictStr));
    QListWidget* list = plotDec->rcList;
    list->clear();
    list->addItems(set->curveTitles());
    list->setCurrentRow(0);
    // An edited title is that curve's legend label at the next draw.
    for (int r = 0; r < list->count(); ++r) list->item(r)->setFlags(list->item(r)->flags() | Qt::ItemIsEditable);
  } catch (...) {
    genLogforException();
  }
}

}  // namespace kv
