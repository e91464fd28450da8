#include "workspace/core_window.h"

namespace kv {

coreWindow::coreWindow(QWidget* parent) : QDialog(parent) {}

}  // namespace kv
