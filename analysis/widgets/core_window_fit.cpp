// The Fit page's terms, parameters and sliders, and the LaTeX of formulas.
#include "workspace/core_window.h"

namespace kv {

std::optional<QString> coreWindow::py2tex(const QString&) { return std::nullopt; }

}  // namespace kv
