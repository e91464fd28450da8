#pragma once
// What the tab state tests share: the user folder's files, the exception log and Tab > Load....
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "common/exception_log.h"
#include "common/paths.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {

inline QString savedTab(const QString& name) {
  return QDir(userFolder()).filePath(QStringLiteral("Saved Tabs/") + name);
}

inline QString logText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Tab > Load... with the file chosen in its dialog.
inline void loadThroughMenu(coreWindow* w, const QString& file) {
  kvtest::answerNextModal([file](QWidget* modal) {
    auto* dlg = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dlg, nullptr);
    kvtest::chooseInDialog(dlg, {QFileInfo(file).fileName()}, QFileInfo(file).absolutePath());
  });
  w->loadAsAction->trigger();
}

}  // namespace kv
