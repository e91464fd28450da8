#pragma once
// One open project: File and product menus, the tab widget of its workspaces, the modified mark,
// the stored geometry and the close prompt.
#include <QMainWindow>
#include <QMessageBox>
#include <QRect>
#include <QString>

#include "common/widgets/guarded_connect.h"
#include "workspace/workspace_host.h"

class QAction;
class QApplication;
class QMenu;
class QMenuBar;
class QScreen;
class QSettings;

namespace kv {

class tabWindow;
class welcomeWindow;

class projectWindow : public QMainWindow, public workspaceHost {
  Q_OBJECT
 public:
  projectWindow(QApplication* app, welcomeWindow* parentWindow, const QString& title);
  ~projectWindow() override;

  // Every "(*)" removed from the title, one appended; the project counts as modified.
  void addModifiedIcon() override;
  QWidget* hostWindow() override { return this; }
  QStatusBar* hostStatusBar() override { return statusBar(); }
  void setSaveShortcutYields(bool yields) override;
  void getSettingsValues();
  void populateRecentsMenu();
  void assignActionRecentsMenu(int index);
  void aboutMenuPop();
  void updateChecker();
  QMessageBox::StandardButton maybeSave();
  static QString makeFolderinDocuments(const QString& foldName);

  // Project files. Each reports its outcome on the status bar and lets no failure out;
  // the save operations say whether a project file was written.
  void loadExistProject(const QString& path);
  void loadDefProject();
  bool saveCurProject();
  bool saveDefProject();
  bool saveasProject();

  QApplication* app = nullptr;
  welcomeWindow* parentWindow = nullptr;
  QString logoPath;
  QString title;
  QRect uisize_main;
  QMenuBar* mbar = nullptr;
  QMenu* fileMenu = nullptr;
  QAction* newWindowAction = nullptr;
  QAction* openAction = nullptr;
  QAction* openDefAction = nullptr;
  QMenu* recentFiles = nullptr;
  // Kept as members so the page shortcuts (Ctrl+S, Ctrl+L) can be given way to when a page is current.
  QAction* saveAction = nullptr;
  QAction* saveDefAction = nullptr;
  QAction* saveAsAction = nullptr;
  QAction* aboutAction = nullptr;
  QAction* updateAction = nullptr;
  tabWindow* tbw = nullptr;
  bool anythingModified = false;
  // Empty until a project file was loaded or saved.
  QString curProjLoc;
  QSettings* settingWindow = nullptr;
  // The window's menu and tab connections; a failure goes to the exception log.
  connectionRegistry wiring;

 signals:
  void screenChanged(QScreen* oldScreen, QScreen* newScreen);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void applyStoredGeometry();
  void storeGeometry();
  void closeBookkeeping();
  // One tab state record per workspace tab, in tab order; both throw on failure.
  void readProjectFile(const QString& path);
  void writeProjectFile(const QString& path);
};

}  // namespace kv
