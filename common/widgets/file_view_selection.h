#pragma once
// How many files a file dialog lets the user pick in its own views.
#include <QAbstractItemView>

class QFileDialog;

namespace kv {

// The selection mode of a file dialog's own views of its files (the list and the detail view: the
// views of a file system model; not the side bar). A native dialog has none.
void setFileViewSelection(QFileDialog* dialog, QAbstractItemView::SelectionMode mode);

}  // namespace kv
