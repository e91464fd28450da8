/*
 * The start page: it loads and binds its form, wires its buttons and menu, lists recent projects
 * read from settings, and opens project windows for a new project, a chosen file, a recent entry
 * or dropped files. Every project window it opens goes into openWindows and is deleted when this
 * window is destroyed. Paths opened in a session gather in recentFilesTrack and are merged into
 * the stored list only when the window closes. Closing writes the recents and ends the event loop
 * with code 1, while Quit ends it with code 0 and writes nothing.
 */
#include "app/welcome_window.h"

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include "app/project_window.h"
#include "app/version.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/typed_child.h"

namespace kv {

namespace {

// The cap on stored recents: each path merged in by write_recents drops the last entry once the
// list passes this size.
constexpr int kMaxRecents = 15;

// The stored recents, or nothing when the value is not a list of paths.
std::optional<QStringList> storedPaths(const QVariant& v) {
  // A key never written gives an empty list; nothing is returned only for a value of another type.
  if (!v.isValid()) return QStringList{};
  switch (v.metaType().id()) {
    case QMetaType::QStringList:
      return v.toStringList();
    case QMetaType::QString:  // the settings file keeps a one-entry list as plain text
      return QStringList{v.toString()};
    // One non-text element rejects the whole list, so ["a.npz", 3] gives nothing rather than
    // ["a.npz"].
    case QMetaType::QVariantList: {
      QStringList out;
      for (const QVariant& e : v.toList()) {
        if (e.metaType().id() != QMetaType::QString) return std::nullopt;
        out.append(e.toString());
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// QFileInfo::baseName stops at the first dot: "/data/run.v2.npz" gives "run".
QString baseName(const QString& path) { return QFileInfo(path).baseName(); }

welcomeWindow::welcomeWindow(QApplication* a) : app(a) {
  // A form that fails to load is logged and reported, and construction goes on; widget pointers
  // that were not bound stay null, which is why every later use checks them.
  try {
    loadForm(QStringLiteral("welcome.ui"), this);
    bindForm();
  } catch (const std::exception& e) {
    genLogforException();
    showMessageBox(QString::fromStdString(e.what()));
  }
  // Parented to this window, so it is deleted with it; read_recents below needs it.
  settings = new QSettings(QStringLiteral("korvella"), QStringLiteral("recents"), this);
  logoPath = getResourcePath(QStringLiteral("icns/logo4.png"));
  if (logoText)
    logoText->setText(QStringLiteral("<html><head/><body><p><img src=\"%1\" width=\"100\" height=\"100\"/></p></body></html>")
                          .arg(logoPath.toHtmlEscaped()));
  addMenu();
  using W = welcomeWindow;
  if (createProject) KV_CONNECT(wiring, createProject, &QPushButton::clicked, this, &W::openNewProject);
  if (openExisting) KV_CONNECT(wiring, openExisting, &QPushButton::clicked, this, &W::openExistingProject);
  if (recentsList) KV_CONNECT(wiring, recentsList, &QListWidget::itemDoubleClicked, this, &W::recentsClicked);
  if (clearRecents) KV_CONNECT(wiring, clearRecents, &QPushButton::clicked, this, &W::clearAllRecentsList);
  read_recents();
  if (createProject) createProject->setText(QStringLiteral("Create Project"));
  if (openExisting) openExisting->setText(QStringLiteral("Open Existing"));
  for (QWidget* w : {static_cast<QWidget*>(createProject), static_cast<QWidget*>(openExisting),
                     static_cast<QWidget*>(recentsList), static_cast<QWidget*>(clearRecents)})
    if (w) w->setEnabled(true);
  show();
  statusBar()->showMessage(QStringLiteral("Starting Korvella..."), 2000);
  // Shown after show() so it stands over the start page, and only while the Korvella folder is
  // missing from the documents folder.
  if (!QDir(QDir(_get_user_documents_folder()).filePath(QStringLiteral("Korvella"))).exists())
    showMessageBox(QStringLiteral("Welcome to Korvella! <br><br> Create your first project to get started!"),
                   QStringLiteral("Welcome!"));
}

welcomeWindow::~welcomeWindow() {
  // The project windows are owned here and deleted one by one.
  qDeleteAll(openWindows);
  openWindows.clear();
}

void welcomeWindow::bindForm() {
  logoText = child<QLabel>(this, "logoText");
  createProject = child<QPushButton>(this, "createProject");
  openExisting = child<QPushButton>(this, "openExisting");
  clearRecents = child<QPushButton>(this, "clearRecents");
  recentsList = child<QListWidget>(this, "recentsList");
}

void welcomeWindow::addMenu() {
  menuBar()->setNativeMenuBar(true);
  QMenu* product = menuBar()->addMenu(QStringLiteral("Korvella"));
  aboutAction = product->addAction(QStringLiteral(" About Korvella"));
  updateAction = product->addAction(QStringLiteral(" Check for Update..."));
  product->addSeparator();
  quitAction = product->addAction(QStringLiteral(" Quit"));
  aboutAction->setObjectName(QStringLiteral("aboutAction"));
  updateAction->setObjectName(QStringLiteral("updateAction"));
  quitAction->setObjectName(QStringLiteral("quitAction"));
  KV_CONNECT(wiring, aboutAction, &QAction::triggered, this, &welcomeWindow::aboutMenuPop);
  KV_CONNECT(wiring, updateAction, &QAction::triggered, this, &welcomeWindow::updateChecker);
  // Quit leaves at once: recents unwritten, project windows not asked.
  KV_CONNECT(wiring, quitAction, &QAction::triggered, this, &QCoreApplication::exit, 0);
}

void welcomeWindow::aboutMenuPop() {
  showMessageBox(QStringLiteral("<FONT COLOR='#800000'>Korvella</FONT>") +
                     QStringLiteral(" <br><br> A tool for rapid scientific plots and analysis") +
                     QStringLiteral("<br><br>Version: ") + kProgramVersion,
                 QStringLiteral("Warning!"), true, logoPath);
}

void welcomeWindow::updateChecker() { showMessageBox(QStringLiteral("Up to date!"), QStringLiteral("Warning!"), true, logoPath); }

// The order is Qt's documents location, then home/Documents on Windows and macOS; elsewhere
// XDG_DOCUMENTS_DIR, falling back to home/Documents when it is unset.
QString welcomeWindow::_get_user_documents_folder() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!docs.isEmpty()) return docs;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return QDir::home().filePath(QStringLiteral("Documents"));
#else
  const QString xdg = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
  return xdg.isEmpty() ? QDir::home().filePath(QStringLiteral("Documents")) : xdg;
#endif
}

// New Window and Open in each project window route back here, so windows opened from there are
// tracked in openWindows and their files reach the recents.
projectWindow* welcomeWindow::makeProjectWindow(const QString& title) {
  auto* w = new projectWindow(app, this, title);
  KV_CONNECT(wiring, w->newWindowAction, &QAction::triggered, this, &welcomeWindow::newWindowOpen);
  KV_CONNECT(wiring, w->openAction, &QAction::triggered, this, &welcomeWindow::openExistingProject);
  return w;
}

void welcomeWindow::openNewProject() {
  hide();
  newWindowOpen();
}

// The start page stays as it is; only openNewProject hides it first.
void welcomeWindow::newWindowOpen() {
  ++openWindowsNo;
  const QString title = QStringLiteral("Untitled Project(*)");
  projectWindow* w = makeProjectWindow(title);
  openWindows.append(w);
  w->setWindowTitle(title);
  w->anythingModified = true;
  w->show();
}

// The window is shown before loadExistProject runs, so the load happens in a visible window. The
// path joins the session's recents whatever the load does.
projectWindow* welcomeWindow::openProjectFile(const QString& path) {
  const QString title = baseName(path);
  projectWindow* w = makeProjectWindow(title);
  w->setWindowTitle(title);
  w->anythingModified = false;
  w->show();
  w->loadExistProject(path);
  openWindows.append(w);
  ++openWindowsNo;
  recentFilesTrack.append(path);
  return w;
}

void welcomeWindow::openExistingProject() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Project"), QString(), QStringLiteral("npz(*.npz)"));
  if (path.isEmpty()) return;
  hide();
  openProjectFile(path);
}

void welcomeWindow::openRecProject(const QString& path) {
  if (path.isEmpty()) return;
  hide();
  openProjectFile(path);
}

// Each dropped path gets its own project window.
void welcomeWindow::openDroppedFile(const QStringList& paths) {
  if (paths.isEmpty()) return;
  hide();
  for (const QString& p : paths) openProjectFile(p);
}

// The tooltip holds the full path, while the item text is only the base name.
void welcomeWindow::recentsClicked() {
  if (!recentsList || !recentsList->currentItem()) return;
  openRecProject(recentsList->currentItem()->toolTip());
}

void welcomeWindow::read_recents() {
  const std::optional<QStringList> stored = storedPaths(settings->value(QStringLiteral("allRecentsList")));
  if (!stored) {
    std::fputs("this should handle the initial run\n", stdout);
    std::fflush(stdout);
  }
  allRecentsList = stored.value_or(QStringList{});
  if (!recentsList) return;
  for (const QString& p : allRecentsList) {
    auto* item = new QListWidgetItem(baseName(p), recentsList);
    item->setToolTip(p);
  }
}

// Each path moves to the front, so the last opened ends up first. For example, a stored [a, b, c]
// with a tracked [c, d] becomes [c, a, b] and then [d, c, a, b].
void welcomeWindow::write_recents() {
  for (const QString& p : recentFilesTrack) {
    allRecentsList.removeAll(p);
    allRecentsList.prepend(p);
    if (allRecentsList.size() > kMaxRecents) allRecentsList.removeLast();
  }
  settings->setValue(QStringLiteral("allRecentsList"), allRecentsList);
  settings->sync();
}

// recentFilesTrack is left as it is, so paths opened in this session come back when the window
// closes.
void welcomeWindow::clearAllRecentsList() {
  allRecentsList.clear();
  settings->setValue(QStringLiteral("allRecentsList"), allRecentsList);
  settings->sync();
  if (recentsList) recentsList->clear();
}

void welcomeWindow::closeEvent(QCloseEvent* event) {
  write_recents();
  event->accept();
  // Exit code 1 sets a close of the start page apart from Quit, which exits with 0.
  QCoreApplication::exit(1);
}

}  // namespace kv
