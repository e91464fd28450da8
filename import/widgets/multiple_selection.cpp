#include "import/widgets/multiple_selection.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

namespace kv {

void allowMultipleSelection(QFileDialog* dialog) {
  if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (auto* tree = dialog->findChild<QTreeView*>()) tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

}  // namespace kv
