// The workspace's own menu bar: Data, Tab, Tools, Plot modes and View.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "common/widgets/my_functions.h"
#include "mtf/widgets/mtf_window.h"
#include "workspace/core_window.h"
#include "workspace/wiring.h"

namespace kv {

namespace {

QAction* checkable(QMenu* menu, const QString& text, bool on) {
  QAction* a = menu->addAction(text);
  a->setCheckable(true);
  a->setChecked(on);
  return a;
}

}  // namespace

QMenuBar* coreWindow::menuAdder() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("mbar"));
  // The bar sits inside the workspace on every platform.
  bar->setNativeMenuBar(false);

  QMenu* data = bar->addMenu(QStringLiteral("Data"));
  loadMenu = data->addMenu(QStringLiteral("Find"));
  importTypes = new QActionGroup(this);
  importTypes->setExclusive(true);
  findFolder = checkable(loadMenu, QStringLiteral("Folder"), false);
  findFolders = checkable(loadMenu, QStringLiteral("Folders"), false);
  findFiles = checkable(loadMenu, QStringLiteral("Files"), false);
  for (QAction* a : {findFolder, findFolders, findFiles}) importTypes->addAction(a);
  data->addSeparator();
  cleanSourcesAction = data->addAction(QStringLiteral("Clear Sources"));
  clearListsAction = data->addAction(QStringLiteral("Clear Lists"));
  data->addSeparator();
  dataExporterAction = data->addAction(QStringLiteral("Export data"));

  QMenu* tab = bar->addMenu(QStringLiteral("Tab"));
  addTab = tab->addAction(QStringLiteral("New Tab"));
  addTab->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  tab->addSeparator();
  resetAction = tab->addAction(QStringLiteral("Reset"));
  resetAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  tab->addSeparator();
  loadDefAction = tab->addAction(QStringLiteral("Load default"));
  loadDefAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
  saveDefAction = tab->addAction(QStringLiteral("Save default"));
  saveDefAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  loadAsAction = tab->addAction(QStringLiteral("Load..."));
  loadAsAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  saveAsAction = tab->addAction(QStringLiteral("Save as..."));

  QMenu* tools = bar->addMenu(QStringLiteral("Tools"));
  fitter = tools->addAction(QStringLiteral("1. Fit..."));
  fitter->setShortcuts({QKeySequence(QStringLiteral("Ctrl+1")), QKeySequence(QStringLiteral("Ctrl+F"))});
  fftTaker = tools->addAction(QStringLiteral("2. FFT..."));
  fftTaker->setShortcut(QKeySequence(QStringLiteral("Ctrl+2")));
  xyzMakerAction = tools->addAction(QStringLiteral("3. 3D maker: XY+Z..."));
  xyzMakerAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+3")));
  plotDecAction = tools->addAction(QStringLiteral("4. Decorate..."));
  plotDecAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+4")));
  imageAction = tools->addAction(QStringLiteral("5. Image Analysis..."));
  imageAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+5")));

  modes = bar->addMenu(QStringLiteral("Plot modes"));
  plotModes = new QActionGroup(this);
  plotModes->setExclusive(true);
  singleMode = checkable(modes, QStringLiteral("Selected"), true);
  multD = checkable(modes, QStringLiteral("Multiple at single x and y"), false);
  multXY = checkable(modes, QStringLiteral("Single at multiple x and y"), false);
  matchD = checkable(modes, QStringLiteral("Matched with x and y"), false);
  for (QAction* a : {singleMode, multD, multXY, matchD}) plotModes->addAction(a);
  modes->addSeparator();
  multAve = checkable(modes, QStringLiteral("Average selected"), false);

  views = bar->addMenu(QStringLiteral("View"));
  hideShowAllAction = checkable(views, QStringLiteral("All"), false);
  hideShowAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  views->addSeparator();
  figure2D = checkable(views, QStringLiteral("Top figure"), false);
  figureDyn = checkable(views, QStringLiteral("Left figure"), true);
  figureSpec = checkable(views, QStringLiteral("Right figure"), false);
  views->addSeparator();
  graphAction = checkable(views, QStringLiteral("Refine settings"), false);
  plotControlsAction = checkable(views, QStringLiteral("Plot controls"), true);
  plotAction = checkable(views, QStringLiteral("Plot limits"), false);
  views->addSeparator();
  dataListAction = checkable(views, QStringLiteral("Data list"), false);
  dataLinkListAction = checkable(views, QStringLiteral("Data link"), false);
  ySliceAction = checkable(views, QStringLiteral("y-slices"), false);
  xSliceAction = checkable(views, QStringLiteral("x-slices"), false);
  yLimsAction = checkable(views, QStringLiteral("y-limits"), false);
  xLimsAction = checkable(views, QStringLiteral("x-limits"), false);
  fxyAction = checkable(views, QStringLiteral("f(x) and f(y)"), false);
  fzAction = checkable(views, QStringLiteral("f(z)"), false);

  // Named as their members, so the connection table and tests find them.
  const std::pair<QObject*, const char*> names[] = {
      {loadMenu, "loadMenu"}, {importTypes, "importTypes"}, {findFolder, "findFolder"}, {findFolders, "findFolders"},
      {findFiles, "findFiles"}, {cleanSourcesAction, "cleanSourcesAction"}, {clearListsAction, "clearListsAction"},
      {dataExporterAction, "dataExporterAction"}, {addTab, "addTab"}, {resetAction, "resetAction"},
      {loadDefAction, "loadDefAction"}, {saveDefAction, "saveDefAction"}, {loadAsAction, "loadAsAction"},
      {saveAsAction, "saveAsAction"}, {fitter, "fitter"}, {fftTaker, "fftTaker"}, {xyzMakerAction, "xyzMakerAction"},
      {plotDecAction, "plotDecAction"}, {imageAction, "imageAction"}, {modes, "modes"}, {plotModes, "plotModes"},
      {singleMode, "singleMode"}, {multD, "multD"}, {multXY, "multXY"}, {matchD, "matchD"}, {multAve, "multAve"},
      {views, "views"}, {hideShowAllAction, "hideShowAllAction"}, {figure2D, "figure2D"}, {figureDyn, "figureDyn"},
      {figureSpec, "figureSpec"}, {graphAction, "graphAction"}, {plotControlsAction, "plotControlsAction"},
      {plotAction, "plotAction"}, {dataListAction, "dataListAction"}, {dataLinkListAction, "dataLinkListAction"},
      {ySliceAction, "ySliceAction"}, {xSliceAction, "xSliceAction"}, {yLimsAction, "yLimsAction"},
      {xLimsAction, "xLimsAction"}, {fxyAction, "fxyAction"}, {fzAction, "fzAction"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));

  mbar = bar;
  connectMenuRows(this);
  return bar;
}

void coreWindow::runImageAnalysis() {
  mtfWindow_->activateWindow();
  mtfWindow_->raise();
  mtfWindow_->show();
}

void coreWindow::multDataShortcut(int state) {
  if (state != 0)
    multD->setChecked(true);
  else
    singleMode->setChecked(true);
}

}  // namespace kv
