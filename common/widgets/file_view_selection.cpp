/*
 * Sets the selection mode only on a file dialog's views whose model is a file system model.
 */
#include "common/widgets/file_view_selection.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace kv {

void setFileViewSelection(QFileDialog* dialog, QAbstractItemView::SelectionMode mode) {
  for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
    if (qobject_cast<QFileSystemModel*>(view->model())) view->setSelectionMode(mode);
}

}  // namespace kv
