// The data preview: a sample file shown as its cleaned table; whole rows or columns picked in it
// set the orientation of the axis being picked.
#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableView>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "import/data_table_model.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"

namespace kv {

namespace {

const QString kDialogStateKey = QStringLiteral("fileDialogState");
constexpr int kMeasuredRows = 100;
constexpr int kMeasuredColumns = 40;

}  // namespace

void importArea::selectPrefSampleBtn(bool) {
  // Chosen or not, the options window comes back to the front.
  const auto raise = qScopeGuard([this] {
    windowRaiser(impw);
    impw->show();
  });
  wiring.run("selectPrefSampleBtn", [this] {
    QFileDialog* dialog = needs.fileDialog->get();
    const QString ext = impw->dendwith->currentText();
    dialog->setNameFilters({ext + QStringLiteral("(*") + ext + QStringLiteral(")")});
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (needs.settings->contains(kDialogStateKey))
      dialog->restoreState(needs.settings->value(kDialogStateKey).toByteArray());
    if (dialog->exec() == QDialog::Accepted) {
      filelocPreview = dialog->selectedFiles();
      needs.settings->setValue(kDialogStateKey, dialog->saveState());
    }
    // A cancelled first choice is logged only; the options window comes back as it was.
    if (!filelocPreview || filelocPreview->isEmpty()) {
      genLogforException(QStringLiteral("Error"), QStringLiteral("No sample file was chosen"));
      return;
    }
    impw->sfileloc->setText(filelocPreview->first());
    dataSelect = QStringLiteral("none");
    showPreset();
  });
}

void importArea::showPreviewDf(bool) {
  wiring.run({"showPreviewDf", "Cannot show the preview: %1"}, [this] {
    if (!filelocPreview || filelocPreview->isEmpty()) throw Error("Choose a sample file first");
    ReadResult read = readSampleFile(impw->importLayout(), filelocPreview->first());
    if (read.tables.empty()) throw Error("The sample file gave no table");

    // The old model and its selection model go once the new ones are in place.
    QAbstractItemModel* oldModel = view->model();
    QItemSelectionModel* oldSelections = view->selectionModel();
    auto* model = new dataTableModel(std::move(read.tables.front()), view);
    view->setModel(model);
    view->resize(800, 600);
    // The first columns, the ones in view, as wide as their first rows' texts: each column costs a
    // measure of those rows, so a table of thousands of columns still opens at once.
    for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()})
      header->setResizeContentsPrecision(kMeasuredRows);
    for (int c = 0; c < std::min(model->columnCount(), kMeasuredColumns); ++c) view->resizeColumnToContents(c);
    if (oldSelections && oldSelections != view->selectionModel()) oldSelections->deleteLater();
    if (oldModel && oldModel != model) oldModel->deleteLater();

    selections = view->selectionModel();
    connect(selections, &QItemSelectionModel::selectionChanged, this, [this] { tableSelectionChanged(); });
    windowRaiser(dfPrevDlg.get());
    dfPrevDlg->show();
  });
}

void importArea::xSelection(bool) {
  dataSelect = QStringLiteral("x");
  showPreviewDf();
}

void importArea::ySelection(bool) {
  dataSelect = QStringLiteral("y");
  showPreviewDf();
}

void importArea::zSelection(bool) {
  dataSelect = QStringLiteral("z");
  showPreviewDf();
}

void importArea::tableSelectionChanged() {
  if (!selections) return;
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
