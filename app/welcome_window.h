#pragma once
// The start page: recent projects, new and existing projects, and the windows they open.
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"

class QApplication;
class QLabel;
class QListWidget;
class QPushButton;
class QSettings;

namespace kv {

class projectWindow;

class welcomeWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit welcomeWindow(QApplication* app);
  ~welcomeWindow() override;

  void openNewProject();
  void newWindowOpen();
  void openExistingProject();
  void openRecProject(const QString& path);
  void openDroppedFile(const QStringList& paths);
  void recentsClicked();
  void clearAllRecentsList();
  void read_recents();
  void write_recents();
  void aboutMenuPop();
  void updateChecker();
  static QString _get_user_documents_folder();

  QApplication* app = nullptr;
  // Every project window opened, kept (hidden once closed) until the process ends.
  QList<projectWindow*> openWindows;
  int openWindowsNo = 0;
  QStringList recentFilesTrack;
  QStringList allRecentsList;
  QSettings* settings = nullptr;
  QString logoPath;

  QLabel* logoText = nullptr;
  QPushButton* createProject = nullptr;
  QPushButton* openExisting = nullptr;
  QPushButton* clearRecents = nullptr;
  QListWidget* recentsList = nullptr;

  QAction* aboutAction = nullptr;
  QAction* updateAction = nullptr;
  QAction* quitAction = nullptr;

  // The window's connections and those of its project windows' File > New and Open; a failure goes
  // to the exception log.
  connectionRegistry wiring;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void addMenu();
  void bindForm();
  // Opens a project window for a file: titled by its base name, loaded, counted and tracked.
  projectWindow* openProjectFile(const QString& path);
  projectWindow* makeProjectWindow(const QString& title);
};

// A file's name without its folder, up to its first dot.
QString baseName(const QString& path);

}  // namespace kv
