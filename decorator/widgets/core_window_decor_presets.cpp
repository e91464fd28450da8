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
#include "common/my_functions.h"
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
  // Unguarded by design: a failure ends the refresh at that step, without a note or log entry,
  // and dDec is replaced only after the whole folder was read.
  plotDec->holdDrawsUntilIdle();
  try {
    const QString entry = plotDec->filesLoc->currentText();
    // Relative entries, the empty one included, name places under the resource folder.
    const QString folder = getResourcePath(entry);
    DecorReadResult read = xyDecDataGenerator(folder);
    dDec() = std::move(read.data);
    if (!read.names.isEmpty()) {
      plotDec->dataBox->clear();
      // The first key becomes current, which lists its curves and draws the first.
      plotDec->dataBox->addItems(sortedDecorKeys(dDec()));
    }
    loadRowsandCols(plotDec->dataBox->currentText());
    const DecorDataSet* current = dDec().find(plotDec->dataBox->currentText());
    if (!current) throw Error("The data box names no decorator data set");
    if (current->xyLabels.size() < 2) throw Error("The label row holds fewer than two cells");
    plotDec->xLabel->setText(current->xyLabels[0]);
    plotDec->yLabel->setText(current->xyLabels[1]);
    showPopInfo(false, statusBar(), QStringLiteral("Data loaded!"), mbar, 0.5, QStringLiteral("green"));
  } catch (...) {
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
