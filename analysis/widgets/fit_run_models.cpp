// Stored models of the Fit page and their comparison by relative likelihood.
#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "analysis/widgets/fit_window.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

bool holdsText(const QComboBox* box, const QString& text) {
  // Item texts are compared exactly.
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i) == text) return true;
  return false;
}

double storedAIC(const fitWindow* page, const QString& name) {
  // The index into modelsList is also the index into modelAICs, since both grow together.
  const qsizetype i = page->modelsList.indexOf(name);
  if (i < 0) throw Error("No stored model is named \"" + name.toStdString() + "\"");
  return page->modelAICs[i];
}

// The text inserted when the list is empty, else after each selected row, else at the top.
void insertRows(QListWidget* list, const QString& text) {
  if (list->count() == 0) {
    list->addItem(text);
    return;
  }
  std::vector<int> rows;
  for (const QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
  if (rows.empty()) {
    list->insertItem(0, text);
    return;
  }
  // Rows take the text from the bottom up, so each insertion leaves the rows above it in place.
  // For example, with rows 1 and 3 selected, the text goes in at 4 and then at 2.
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) list->insertItem(row + 1, text);
}

}  // namespace

// Any exception, including the missing fit thrown below, takes the red path: a log entry and the
// note to fit first.
void coreWindow::modelsUpdate(bool) {
  modelsWindow* w = fitw->modelsW;
  const QString name = fitw->modelName->text();
  try {
    if (holdsText(w->modelList1, name)) {
      showPopInfo(true, statusBar(), QStringLiteral("Model already exist!"), fitw->notesedit, 0.5,
                  QStringLiteral("orange"));
      return;
    }
    if (!fitw->currentAIC) throw Error("No fit has been made on this page yet");
    fitw->modelAICs.append(*fitw->currentAIC);
    fitw->modelsList.append(name);
    w->modelList1->addItem(name);
    w->modelList2->addItem(name);
    showPopInfo(true, statusBar(), QStringLiteral("Successfully added"), fitw->notesedit, 0.5);
  } catch (...) {
    genLogforException();
    showPopInfo(true, statusBar(), QStringLiteral("Make sure to fit first then add!"), fitw->notesedit, 0.5,
                QStringLiteral("red"));
  }
}

void coreWindow::modelsClear(bool) {
  fitw->modelsW->modelList1->clear();
  fitw->modelsW->modelList2->clear();
  fitw->modelsList.clear();
  fitw->modelAICs.clear();
}

void coreWindow::modelsCompare(bool) {
  modelsWindow* w = fitw->modelsW;
  try {
    const QString first = w->modelList1->currentText(), second = w->modelList2->currentText();
    const double a1 = storedAIC(fitw, first), a2 = storedAIC(fitw, second);
    // The same rule as the Fit area: r above 1 favours the first model, and r below 1 favours the
    // second by 1/r.
    const double r = std::exp((a2 - a1) / 2);
    const auto sentence = [](const QString& better, const QString& worse, double factor) {
      return QStringLiteral("Model ") + better + QStringLiteral(" is better than model ") + worse +
             QStringLiteral(" by the factor of ") + qpyFormat("%.2e", factor);
    };
    if (r > 1)
      w->comparisonResult->setText(sentence(first, second, r));
    else if (r < 1)
      w->comparisonResult->setText(sentence(second, first, 1 / r));
    else
      w->comparisonResult->setText(QStringLiteral("Models are same!"));
  } catch (...) {
    // An empty box or a name that is not stored ends here.
    genLogforException();
    w->comparisonResult->setText(QStringLiteral("Failed! Make sure to fit first!"));
  }
}

void coreWindow::comparisonInfoAdd(bool) {
  insertRows(fitw->modelsW->infoList, fitw->modelsW->comparisonResult->text());
}

void coreWindow::comparisonInfoRem(bool) {
  QListWidget* list = fitw->modelsW->infoList;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) {
    // With nothing selected the top row goes. On an empty list takeItem returns null, and deleting
    // null does nothing.
    delete list->takeItem(0);
    return;
  }
  // Each row is looked up again after the earlier removals, so rows that have shifted are still
  // found correctly.
  for (QListWidgetItem* item : selected) delete list->takeItem(list->row(item));
}

}  // namespace kv
