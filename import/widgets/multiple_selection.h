#pragma once
// Several folders or files at once from the import choosers' file dialog.
class QFileDialog;

namespace kv {

// The dialog's own list and tree views take extended selection.
void allowMultipleSelection(QFileDialog* dialog);

}  // namespace kv
