// The data preview: a sample file shown as its cleaned table; whole rows or columns picked in it
// set the orientation of the axis being picked.
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "import/data_table_model.h"
#include "import/reader.h"
#include "import/widgets/imp_options_window.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// The same settings key is used by the sources and XY+Z files, so all three restore and save one
// shared file dialog state.
const QString kDialogStateKey = QStringLiteral("fileDialogState");

}  // namespace

// Chosen paths are kept in filelocPreview, and only the first is shown and later previewed. The
// second lambda given to guarded raises and shows impw again.
void coreWindow::selectPrefSampleBtn(bool) {
  guarded(
      [this] {
        const QString ext = impw->dendwith->currentText();
        // The filter is built from the chosen extension text as given; for example "txt" gives
        // "txt(*txt)", which matches any name ending in txt.
        file_dialog->setNameFilters({ext + QStringLiteral("(*") + ext + QStringLiteral(")")});
        file_dialog->setFileMode(QFileDialog::ExistingFiles);
        if (settings->contains(kDialogStateKey)) file_dialog->restoreState(settings->value(kDialogStateKey).toByteArray());
        if (file_dialog->exec() == QDialog::Accepted) {
          filelocPreview = file_dialog->selectedFiles();
          settings->setValue(kDialogStateKey, file_dialog->saveState());
        }
        // A cancelled dialog leaves filelocPreview as it was, so this throws only when no sample
        // has been chosen at all.
        if (!filelocPreview || filelocPreview->isEmpty()) throw Error("No sample file was chosen");
        impw->sfileloc->setText(filelocPreview->first());
        windowRaiser(impw);
        // With "none", tableSelectionChanged ignores picks until an axis button sets x or y.
        dataSelect = QStringLiteral("none");
        showPreset();
        impw->show();
      },
      [this] {
        windowRaiser(impw);
        impw->show();
      })();
}

void coreWindow::showPreviewDf(bool) {
  try {
    if (!filelocPreview || filelocPreview->isEmpty()) throw Error("Choose a sample file first");
    // The current import layout is applied, and only the first table of the result is shown.
    ReadResult read = readSampleFile(impw->importLayout(), filelocPreview->first());
    if (read.tables.empty()) throw Error("The sample file gave no table");

    // The old model and its selection model go once the new ones are in place.
    QAbstractItemModel* oldModel = view->model();
    QItemSelectionModel* oldSelections = view->selectionModel();
    auto* model = new dataTableModel(std::move(read.tables.front()), view);
    view->setModel(model);
    view->resize(800, 600);
    // setModel gives the view a new selection model, so the old one is released only when it was
    // really replaced. deleteLater leaves the actual deletion to the event loop.
    if (oldSelections && oldSelections != view->selectionModel()) oldSelections->deleteLater();
    if (oldModel && oldModel != model) oldModel->deleteLater();

    // Each preview makes a fresh selection model, so the signal must be connected again every
    // time.
    selections = view->selectionModel();
    connect(selections, &QItemSelectionModel::selectionChanged, this, [this] { tableSelectionChanged(); });
    windowRaiser(dfPrevDlg.get());
    dfPrevDlg->show();
  } catch (...) {
    genLogforException();
    // An empty reason falls back to the generic text below.
    const QString why = failureMessage(std::current_exception());
    showPopInfo(false, statusBar(), QStringLiteral("Cannot show the preview: ") + (why.isEmpty() ? QStringLiteral("the sample file cannot be read") : why),
                nullptr, 5000.0, QStringLiteral("red"));
  }
}

void coreWindow::xSelection(bool) {
  dataSelect = QStringLiteral("x");
  showPreviewDf();
}

void coreWindow::ySelection(bool) {
  dataSelect = QStringLiteral("y");
  showPreviewDf();
}

void coreWindow::zSelection(bool) {
  dataSelect = QStringLiteral("z");
  // tableSelectionChanged returns early for "z", so picks made in this mode check no button.
  showPreviewDf();
}

void coreWindow::tableSelectionChanged() {
  if (!selections) return;
  // Each pointer is set by the x or y branch before use; any other dataSelect value leaves before
  // they are touched.
  QRadioButton *row = nullptr, *col = nullptr, *none = nullptr;
  if (dataSelect == QLatin1String("x")) {
    row = impw->xrowcb;
    col = impw->xcolcb;
    none = impw->xnonecb;
  } else if (dataSelect == QLatin1String("y")) {
    row = impw->yrowcb;
    col = impw->ycolcb;
    none = impw->ynonecb;
  } else {
    return;
  }
  // Whole rows win over whole columns.
  if (!selections->selectedRows().isEmpty()) row->setChecked(true);
  else if (!selections->selectedColumns().isEmpty()) col->setChecked(true);
  else none->setChecked(true);
}

}  // namespace kv
