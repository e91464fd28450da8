#pragma once
#include <QString>

namespace kv {
// Shown by the start page's and project windows' about boxes after "Version: ".
inline const QString kProgramVersion = QStringLiteral("1.0");
}  // namespace kv
