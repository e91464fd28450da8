/*
 * Hands the given file dialog to setFileViewSelection with extended selection, so several entries
 * can be picked.
 */
#include "import/widgets/multiple_selection.h"

#include <QAbstractItemView>

#include "common/widgets/my_functions.h"

namespace kv {

void allowMultipleSelection(QFileDialog* dialog) { setFileViewSelection(dialog, QAbstractItemView::ExtendedSelection); }

}  // namespace kv
