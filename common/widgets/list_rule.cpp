/*
 * Applies one insert and remove rule to list widgets and reads texts out of list widgets and combo
 * boxes. Each call works on the widget as it stands and keeps no state between calls.
 */
#include "common/widgets/list_rule.h"

#include <QComboBox>
#include <QListWidget>

namespace kv {

void insertByRule(QListWidget* list, const QString& text) {
  if (list->count() == 0) {
    list->addItem(text);
    return;
  }
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) {
    list->insertItem(0, text);
    return;
  }
  // Rows shift as copies go in; each selected item is found again by identity.
  for (QListWidgetItem* item : selected) list->insertItem(list->row(item) + 1, text);
}

void removeByRule(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) {
    // With nothing selected, the first row goes. On an empty list, takeItem(0) returns null, and
    // deleting null does nothing, so the list stays empty.
    delete list->takeItem(0);
    return;
  }
  for (QListWidgetItem* item : selected) delete list->takeItem(list->row(item));
}

QStringList listTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QStringList comboTexts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

}  // namespace kv
