#include "workspace/core_window.h"

#include <QComboBox>

namespace kv {

// Placeholder construction until the workspace lands in full.
coreWindow::coreWindow(QApplication* a, QRect size, projectWindow* pw) : QDialog(nullptr), app(a), uisize_main(size), parentWindow(pw) {}
coreWindow::~coreWindow() = default;
QWidget* coreWindow::fitPage() const { return nullptr; }
QWidget* coreWindow::fftPage() const { return nullptr; }
QWidget* coreWindow::decoratePage() const { return nullptr; }
QComboBox* coreWindow::presetList() const { return nullptr; }

}  // namespace kv
