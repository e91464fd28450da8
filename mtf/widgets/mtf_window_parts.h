/*
 * Small helpers shared by the image tool's window code: console notes, reading and setting a
 * number field whatever its spin box kind, the line style a combo names, the state file's path and
 * a shared grey.
 */
#pragma once
// Small helpers the image tool's window files share.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <span>

#include <Eigen/Core>
#include <QAbstractSpinBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

#include "common/array_span.h"
#include "common/paths.h"

namespace kv {

namespace mtfWindowParts {

// Flushed after each line, so a console note shows at once even when stdout is buffered.
inline void console(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Either spin box kind reads as a double; any other box type reads as 0.
inline double numberValue(const QAbstractSpinBox* box) {
  if (auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return d->value();
  if (auto* i = qobject_cast<const QSpinBox*>(box)) return i->value();
  return 0;
}

// An integer box takes v truncated toward zero and clamped to the int range, so 2.9 sets 2 and
// -2.9 sets -2; other box types are left unchanged.
inline void setNumber(QAbstractSpinBox* box, double v) {
  if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) d->setValue(v);
  else if (auto* i = qobject_cast<QSpinBox*>(box)) i->setValue(int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX))));
}


// The line style combos offer "None" for no line.
inline QString lineStyleOf(const QComboBox* box) {
  const QString t = box->currentText();
  return t == QLatin1String("None") ? QString() : t;
}

// The single file that saveBtn writes and loadBtn reads, named defaultMTF.npy, in the folder
// makeFolderinDocuments gives for "Saved Tabs".
inline QString stateFilePath() {
  return QDir(makeFolderinDocuments(QStringLiteral("Saved Tabs"))).filePath(QStringLiteral("defaultMTF.npy"));
}

inline const QColor kGrey = QColor::fromRgbF(0.5, 0.5, 0.5);

}  // namespace mtfWindowParts

}  // namespace kv
