/*
 * Loads the pyFuns.ui form into a dialog, titles it, and keeps typed pointers to its two lists and
 * its add button for outside code.
 */
#include "import/widgets/py_fun_window.h"

#include <QListWidget>
#include <QPushButton>

#include "common/widgets/ui_loader.h"
#include "common/widgets/typed_child.h"

namespace kv {

pyFunWindow::pyFunWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("pyFuns.ui"), this);
  setWindowTitle(QStringLiteral("Import Python functions"));

  funsList = child<QListWidget>(this, "funsList");
  parsList = child<QListWidget>(this, "parsList");
  addFuns = child<QPushButton>(this, "addFuns");
}

}  // namespace kv
