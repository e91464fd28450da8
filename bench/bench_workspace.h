#pragma once
// Benchmarks that work as a user does: a map file loaded through Load into the first tab of a
// shown project window.
#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QWindow>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "import/widgets/imp_options_window.h"
#include "workspace/core_window.h"

namespace kvbench {

inline void waitExposed(QWidget* w) {
  while (!(w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed())) QApplication::processEvents();
  QApplication::processEvents();
}

// A map file read through Load in the first tab of a shown project window.
inline kv::coreWindow* loadedWorkspace(kv::projectWindow& pw, const QString& file) {
  pw.show();
  waitExposed(&pw);
  kv::coreWindow* ws = pw.tbw->wdg;
  ws->listprefs_main->setCurrentText(QStringLiteral("Map-XYZ"));
  ws->prefimp_main();
  ws->findFiles->setChecked(true);
  ws->filesLoc->addItem(file + kv::kSourceSeparator + QStringLiteral("Map-XYZ"));
  ws->refreshButton->setEnabled(true);
  ws->refreshButton->click();
  if (ws->d.size() != 1 || !ws->impw()->xyz->isChecked()) {
    std::fprintf(stderr, "the map was not loaded\n");
    std::exit(1);
  }
  ws->singleMode->setChecked(true);
  QApplication::processEvents();
  return ws;
}

// The note the last action ended with.
inline QString statusText(kv::coreWindow* ws) {
  return ws->statusBar() ? ws->statusBar()->currentMessage() : QString();
}

}  // namespace kvbench
