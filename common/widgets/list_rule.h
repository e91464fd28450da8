#pragma once
// The one insert and remove rule of every list widget with an add and a remove button.
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace kv {

// Appends to an empty list; else puts a copy below each selected row (in the order the list
// reports its selection); else inserts at the top.
void insertByRule(QListWidget* list, const QString& text);

// Removes the selected rows, else the first row; an empty list stays empty.
void removeByRule(QListWidget* list);

// Row texts in row order, entry texts in order.
QStringList listTexts(const QListWidget* list);
QStringList comboTexts(const QComboBox* box);

}  // namespace kv
