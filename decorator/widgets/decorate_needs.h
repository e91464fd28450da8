#pragma once
// What the Decorate page and its area ask of the rest of the workspace, apart from the area's
// header so the page's own files do not recompile with it.
#include <functional>

#include <QRect>

#include "import/import_preset.h"

class QApplication;
class QFileDialog;
class QObject;
class QSettings;
class QStatusBar;
class QWidget;

namespace kv {

// What the Decorate page asks of the rest of its workspace: each a typed query or call of the
// area that answers it, filled in by the workspace when it builds the page.
struct decorateNeeds {
  QApplication* app = nullptr;
  QRect mainGeometry;                    // the workspace's geometry as the workspace was built
  std::function<QStatusBar*()> statusBar;  // where the page's notes go (the project window's bar)
  QWidget* mbar = nullptr;               // the workspace's menu bar, under which notes pop up
  QSettings* settings = nullptr;         // the workspace's settings (the file dialog's state)
  std::function<QFileDialog*()> fileDialog;  // the workspace's one file dialog
  // Import and sources.
  std::function<ImportLayout()> importLayout;             // the layout the reader follows
  std::function<void(QWidget* button)> impOptBtnClicked;  // the import options window, at a button
  std::function<void()> prefimp_Dec;                      // applies the import preset chosen on the page
  std::function<void(QObject* combo, QObject* chooser)> multSourceBtn;  // the source chooser over a combo
  std::function<QObject*()> multSourceChooserDec;         // the page's source chooser
  // Plotting: the workspace's figure font size, which the copy style takes.
  std::function<int()> figureFontSize;
  // Tab state: the page's Ctrl+L and Ctrl+S.
  std::function<void()> loadDefBtn, saveDefBtn;
  // The page was just built and connected (it is built when first asked for).
  std::function<void(QWidget* page)> pageBuilt;
};

}  // namespace kv
