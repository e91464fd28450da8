// The workspace's own menu bar: Data, Tab, Tools, Plot modes and View.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "mtf/widgets/mtf_window.h"
#include "workspace/core_window.h"
#include "workspace/wiring.h"

namespace kv {

namespace {

// Adds an action that can be checked, already checked when on is true. The menu owns the action.
QAction* checkable(QMenu* menu, const QString& text, bool on) {
  QAction* a = menu->addAction(text);
  a->setCheckable(true);
  a->setChecked(on);
  return a;
}

// Adds a plain action with one shortcut, parsed from portable text such as "Ctrl+T".
QAction* entry(QMenu* menu, const QString& text, const char* shortcut) {
  QAction* a = menu->addAction(text);
  a->setShortcut(QKeySequence(QLatin1String(shortcut)));
  return a;
}

// One step per menu, in the bar's order; the exclusive groups belong to owner.
void addDataMenu(QMenuBar* bar, coreWindowForm& f, QObject* owner) {
  QMenu* data = bar->addMenu(QStringLiteral("Data"));
  f.loadMenu = data->addMenu(QStringLiteral("Find"));
  // The group is parented to owner and not to the menu. Find's three actions are exclusive, so
  // checking one unchecks the others, and all three start unchecked.
  f.importTypes = new QActionGroup(owner);
  f.importTypes->setExclusive(true);
  f.findFolder = checkable(f.loadMenu, QStringLiteral("Folder"), false);
  f.findFolders = checkable(f.loadMenu, QStringLiteral("Folders"), false);
  f.findFiles = checkable(f.loadMenu, QStringLiteral("Files"), false);
  for (QAction* a : {f.findFolder, f.findFolders, f.findFiles}) f.importTypes->addAction(a);
  data->addSeparator();
  f.cleanSourcesAction = data->addAction(QStringLiteral("Clear Sources"));
  f.clearListsAction = data->addAction(QStringLiteral("Clear Lists"));
  data->addSeparator();
  // Export data is a plain action that the tab state area connects to.
  f.dataExporterAction = data->addAction(QStringLiteral("Export data"));
}

void addTabMenu(QMenuBar* bar, coreWindowForm& f) {
  QMenu* tab = bar->addMenu(QStringLiteral("Tab"));
  f.addTab = entry(tab, QStringLiteral("New Tab"), "Ctrl+T");
  tab->addSeparator();
  f.resetAction = entry(tab, QStringLiteral("Reset"), "Ctrl+R");
  tab->addSeparator();
  f.loadDefAction = entry(tab, QStringLiteral("Load default"), "Ctrl+Shift+L");
  f.saveDefAction = entry(tab, QStringLiteral("Save default"), "Ctrl+Shift+S");
  f.loadAsAction = entry(tab, QStringLiteral("Load..."), "Ctrl+L");
  // Save as... is added without a shortcut, unlike the other load and save entries.
  f.saveAsAction = tab->addAction(QStringLiteral("Save as..."));
}

void addToolsMenu(QMenuBar* bar, coreWindowForm& f) {
  QMenu* tools = bar->addMenu(QStringLiteral("Tools"));
  f.fitter = tools->addAction(QStringLiteral("1. Fit..."));
  // Fit has two shortcuts, Ctrl+1 and Ctrl+F, so it uses setShortcuts instead of entry.
  f.fitter->setShortcuts({QKeySequence(QStringLiteral("Ctrl+1")), QKeySequence(QStringLiteral("Ctrl+F"))});
  f.fftTaker = entry(tools, QStringLiteral("2. FFT..."), "Ctrl+2");
  f.xyzMakerAction = entry(tools, QStringLiteral("3. 3D maker: XY+Z..."), "Ctrl+3");
  f.plotDecAction = entry(tools, QStringLiteral("4. Decorate..."), "Ctrl+4");
  f.imageAction = entry(tools, QStringLiteral("5. Image Analysis..."), "Ctrl+5");
}

void addPlotModesMenu(QMenuBar* bar, coreWindowForm& f, QObject* owner) {
  f.modes = bar->addMenu(QStringLiteral("Plot modes"));
  f.plotModes = new QActionGroup(owner);
  f.plotModes->setExclusive(true);
  // Selected starts checked, so the four plot modes begin with exactly one checked action.
  f.singleMode = checkable(f.modes, QStringLiteral("Selected"), true);
  f.multD = checkable(f.modes, QStringLiteral("Multiple at single x and y"), false);
  f.multXY = checkable(f.modes, QStringLiteral("Single at multiple x and y"), false);
  f.matchD = checkable(f.modes, QStringLiteral("Matched with x and y"), false);
  for (QAction* a : {f.singleMode, f.multD, f.multXY, f.matchD}) f.plotModes->addAction(a);
  f.modes->addSeparator();
  // Average selected sits outside the exclusive group and toggles on its own.
  f.multAve = checkable(f.modes, QStringLiteral("Average selected"), false);
}

void addViewMenu(QMenuBar* bar, coreWindowForm& f) {
  // The order of the actions here, separators included, fixes each action's index in the View
  // menu. The tab record stores one flag per index.
  f.views = bar->addMenu(QStringLiteral("View"));
  f.hideShowAllAction = checkable(f.views, QStringLiteral("All"), false);
  f.hideShowAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  f.views->addSeparator();
  f.figure2D = checkable(f.views, QStringLiteral("Top figure"), false);
  // Only Left figure and Plot controls start checked.
  f.figureDyn = checkable(f.views, QStringLiteral("Left figure"), true);
  f.figureSpec = checkable(f.views, QStringLiteral("Right figure"), false);
  f.views->addSeparator();
  f.graphAction = checkable(f.views, QStringLiteral("Refine settings"), false);
  f.plotControlsAction = checkable(f.views, QStringLiteral("Plot controls"), true);
  f.plotAction = checkable(f.views, QStringLiteral("Plot limits"), false);
  f.views->addSeparator();
  f.dataListAction = checkable(f.views, QStringLiteral("Data list"), false);
  f.dataLinkListAction = checkable(f.views, QStringLiteral("Data link"), false);
  f.ySliceAction = checkable(f.views, QStringLiteral("y-slices"), false);
  f.xSliceAction = checkable(f.views, QStringLiteral("x-slices"), false);
  f.yLimsAction = checkable(f.views, QStringLiteral("y-limits"), false);
  f.xLimsAction = checkable(f.views, QStringLiteral("x-limits"), false);
  f.fxyAction = checkable(f.views, QStringLiteral("f(x) and f(y)"), false);
  f.fzAction = checkable(f.views, QStringLiteral("f(z)"), false);
}

void nameMenuEntries(coreWindowForm& f) {
  // Named as their members, so the wiring record and tests find them.
  const std::pair<QObject*, const char*> names[] = {
      {f.loadMenu, "loadMenu"}, {f.importTypes, "importTypes"}, {f.findFolder, "findFolder"},
      {f.findFolders, "findFolders"}, {f.findFiles, "findFiles"}, {f.cleanSourcesAction, "cleanSourcesAction"},
      {f.clearListsAction, "clearListsAction"}, {f.dataExporterAction, "dataExporterAction"}, {f.addTab, "addTab"},
      {f.resetAction, "resetAction"}, {f.loadDefAction, "loadDefAction"}, {f.saveDefAction, "saveDefAction"},
      {f.loadAsAction, "loadAsAction"}, {f.saveAsAction, "saveAsAction"}, {f.fitter, "fitter"},
      {f.fftTaker, "fftTaker"}, {f.xyzMakerAction, "xyzMakerAction"}, {f.plotDecAction, "plotDecAction"},
      {f.imageAction, "imageAction"}, {f.modes, "modes"}, {f.plotModes, "plotModes"}, {f.singleMode, "singleMode"},
      {f.multD, "multD"}, {f.multXY, "multXY"}, {f.matchD, "matchD"}, {f.multAve, "multAve"}, {f.views, "views"},
      {f.hideShowAllAction, "hideShowAllAction"}, {f.figure2D, "figure2D"}, {f.figureDyn, "figureDyn"},
      {f.figureSpec, "figureSpec"}, {f.graphAction, "graphAction"}, {f.plotControlsAction, "plotControlsAction"},
      {f.plotAction, "plotAction"}, {f.dataListAction, "dataListAction"}, {f.dataLinkListAction, "dataLinkListAction"},
      {f.ySliceAction, "ySliceAction"}, {f.xSliceAction, "xSliceAction"}, {f.yLimsAction, "yLimsAction"},
      {f.xLimsAction, "xLimsAction"}, {f.fxyAction, "fxyAction"}, {f.fzAction, "fzAction"}};
  // The names are Latin-1 literals, converted with fromLatin1.
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
}

}  // namespace

// Builds the bar in display order and names its entries. It stores the bar in mbar and only then
// connects it, so every member that connectMenuBar reads is already set.
QMenuBar* coreWindow::menuAdder() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("mbar"));
  // The bar sits inside the workspace on every platform.
  bar->setNativeMenuBar(false);
  // The workspace is passed both as the form to fill and as the owner of the action groups.
  addDataMenu(bar, *this, this);
  addTabMenu(bar, *this);
  addToolsMenu(bar, *this);
  addPlotModesMenu(bar, *this, this);
  addViewMenu(bar, *this);
  nameMenuEntries(*this);

  mbar = bar;
  connectMenuBar(*this);
  return bar;
}

void coreWindow::runImageAnalysis() {
  // Activates, raises and shows the image tool on each call, whether it was hidden or behind other
  // windows.
  mtfWindow* tool = imageTool();
  tool->activateWindow();
  tool->raise();
  tool->show();
}

// Any nonzero state selects the multiple-data mode; for example, Qt::Checked (2) and
// Qt::PartiallyChecked (1) both do. Zero returns to Selected. Both actions sit in the exclusive
// plotModes group, so checking one unchecks the other mode.
void coreWindow::multDataShortcut(int state) {
  if (state != 0)
    multD->setChecked(true);
  else
    singleMode->setChecked(true);
}

}  // namespace kv
