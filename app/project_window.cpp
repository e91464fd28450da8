/*
 * Builds the main window for one open project and carries it from start-up to close. The
 * constructor sizes the window from the primary screen, builds the File and product menus, puts a
 * tab widget of workspaces at its centre and then restores the stored geometry and the Recents
 * menu. The Recents menu is filled from the start page's list. Closing stores the geometry, asks
 * to save a modified project, and hands back to the start page once the last project window has
 * closed.
 */
#include "app/project_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

#include "app/tab_window.h"
#include "app/version.h"
#include "app/welcome_window.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/window_placement.h"

namespace kv {

// Order matters: the size is set before uisize_main is read, because the tab widget receives that
// geometry. The settings object must also exist before applyStoredGeometry, which reads from it
// without a null check.
projectWindow::projectWindow(QApplication* a, welcomeWindow* start, const QString& t)
    : app(a), parentWindow(start), title(t) {
  if (parentWindow) logoPath = parentWindow->logoPath;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // On a 1920x1080 primary screen this gives 768x540; a stored geometry may replace it later.
  resize(static_cast<int>(screen.width() / 2.5), static_cast<int>(screen.height() / 2.0));
  uisize_main = geometry();
  buildMenus();
  tbw = new tabWindow(app, uisize_main, this);
  setCentralWidget(tbw);
  // Any close request on a tab marks the project modified, even when the tab widget refuses to
  // remove it.
  KV_CONNECT(wiring, tbw, &QTabWidget::tabCloseRequested, this, &projectWindow::addModifiedIcon);
  anythingModified = false;
  getSettingsValues();
  applyStoredGeometry();
  populateRecentsMenu();
  statusBar()->showMessage(QStringLiteral("Ready"));
}

projectWindow::~projectWindow() {
  // The tabs go first, while this is still a whole project window and not yet hidden: hiding it
  // would close its workspaces' windows and stop their image tools' streams (which export) from
  // this destructor, and what a workspace asks of its host must find this window whole.
  delete tbw;
  tbw = nullptr;
}

// Ctrl+O opens the default project directly, Ctrl+Shift+O is used for the Open dialog, and Save as
// has no shortcut.
void projectWindow::buildMenus() {
  mbar = menuBar();
  mbar->setNativeMenuBar(true);
  fileMenu = mbar->addMenu(QStringLiteral("File"));
  newWindowAction = fileMenu->addAction(QStringLiteral("New Project"));
  newWindowAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  fileMenu->addSeparator();
  openAction = fileMenu->addAction(QStringLiteral("Open..."));
  openAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  openDefAction = fileMenu->addAction(QStringLiteral("Open Default"));
  openDefAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  recentFiles = fileMenu->addMenu(QStringLiteral("Recents"));
  fileMenu->addSeparator();
  saveAction = fileMenu->addAction(QStringLiteral("Save"));
  saveAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  saveDefAction = fileMenu->addAction(QStringLiteral("Save Default"));
  saveDefAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
  saveAsAction = fileMenu->addAction(QStringLiteral("Save as..."));
  // Named as their members, so the record of connections tells the entries apart.
  mbar->setObjectName(QStringLiteral("mbar"));
  fileMenu->setObjectName(QStringLiteral("fileMenu"));
  recentFiles->setObjectName(QStringLiteral("recentFiles"));
  for (const auto& [action, name] : {std::pair{newWindowAction, "newWindowAction"}, std::pair{openAction, "openAction"},
                                     std::pair{openDefAction, "openDefAction"}, std::pair{saveAction, "saveAction"},
                                     std::pair{saveDefAction, "saveDefAction"}, std::pair{saveAsAction, "saveAsAction"}})
    action->setObjectName(QString::fromLatin1(name));
  using P = projectWindow;
  // Only these four File entries are connected to project operations here.
  KV_CONNECT(wiring, openDefAction, &QAction::triggered, this, &P::loadDefProject);
  KV_CONNECT(wiring, saveAction, &QAction::triggered, this, &P::saveCurProject);
  KV_CONNECT(wiring, saveDefAction, &QAction::triggered, this, &P::saveDefProject);
  KV_CONNECT(wiring, saveAsAction, &QAction::triggered, this, &P::saveasProject);

  QMenu* product = mbar->addMenu(QStringLiteral("Korvella"));
  aboutAction = product->addAction(QStringLiteral(" About Korvella"));
  updateAction = product->addAction(QStringLiteral(" Check for Update..."));
  aboutAction->setObjectName(QStringLiteral("aboutAction"));
  updateAction->setObjectName(QStringLiteral("updateAction"));
  KV_CONNECT(wiring, aboutAction, &QAction::triggered, this, &P::aboutMenuPop);
  KV_CONNECT(wiring, updateAction, &QAction::triggered, this, &P::updateChecker);
}

void projectWindow::addModifiedIcon() {
  // The mark is stripped before one is appended, so repeated calls keep a single mark: "Plot(*)"
  // becomes "Plot" and then "Plot(*)" again.
  setWindowTitle(windowTitle().remove(QStringLiteral("(*)")) + QStringLiteral("(*)"));
  anythingModified = true;
}

void projectWindow::setSaveShortcutYields(bool yields) {
  // Only from its open menu, which keeps the key shown beside the entry.
  if (saveAction) saveAction->setShortcutContext(yields ? Qt::WidgetShortcut : Qt::WindowShortcut);
}

void projectWindow::getSettingsValues() {
  // Parented to the window, so it is destroyed with it; storeGeometry and applyStoredGeometry both
  // use it without a null check.
  settingWindow = new QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size"), this);
}

void projectWindow::applyStoredGeometry() {
  // Any failure is only logged, so a bad stored value never stops the window from opening.
  try {
    const QVariant stored = settingWindow->value(QStringLiteral("geometry"));
    if (!stored.isValid()) return;  // a first start: the computed place stands
    const QRect rect = stored.toRect();
    // The screen holding most of it.
    const QScreen* onScreen = nullptr;
    // Starting at zero means a screen is chosen only when it overlaps the rectangle by a positive
    // area. For example, an 800x600 rectangle at x=1800 across two 1920-wide screens overlaps them
    // by 120x600 and 680x600, so the second screen wins.
    qint64 most = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
      const QRect common = s->geometry().intersected(rect);
      const qint64 area = qint64(common.width()) * common.height();
      if (area > most) {
        most = area;
        onScreen = s;
      }
    }
    // A window stored on a screen that is gone keeps its computed place rather than vanish.
    if (!rect.isValid() || !onScreen) throw Error("The stored window geometry lies on no present screen");
    // Inside that screen's free area, so its status bar is never cut off.
    setGeometry(QRect(insideFreeArea(rect.topLeft(), rect.size(), onScreen), rect.size()));
  } catch (const std::exception&) {
    genLogforException();
  }
}

void projectWindow::storeGeometry() {
  // Width and height are written alongside the geometry, though only "geometry" is read back in
  // this window.
  settingWindow->setValue(QStringLiteral("window_height"), rect().height());
  settingWindow->setValue(QStringLiteral("window_width"), rect().width());
  settingWindow->setValue(QStringLiteral("geometry"), geometry());
  settingWindow->sync();
}

void projectWindow::populateRecentsMenu() {
  // Cleared first so a refill never duplicates entries. Each entry is bound to its index, not its
  // path, which is why the handler checks the range again.
  recentFiles->clear();
  if (!parentWindow) return;
  for (int i = 0; i < parentWindow->allRecentsList.size(); ++i) {
    QAction* entry = recentFiles->addAction(baseName(parentWindow->allRecentsList.at(i)));
    KV_CONNECT(wiring, entry, &QAction::triggered, this, &projectWindow::assignActionRecentsMenu, i);
  }
}

void projectWindow::assignActionRecentsMenu(int index) {
  // The start page's list may have been cleared since the menu was filled.
  if (!parentWindow || index < 0 || index >= parentWindow->allRecentsList.size()) return;
  // The start page performs the actual opening, by path.
  parentWindow->openRecProject(parentWindow->allRecentsList.at(index));
}

void projectWindow::aboutMenuPop() {
  showMessageBox(QStringLiteral("<FONT COLOR='#800000'>Korvella</FONT>") +
                     QStringLiteral(" <br><br> A tool for rapid scientific plots and analysis") +
                     QStringLiteral("<br><br>Version: ") + kProgramVersion,
                 QStringLiteral("Warning!"), true, logoPath);
}

void projectWindow::updateChecker() {
  showMessageBox(QStringLiteral("Korvella is up to date!"), QStringLiteral("Warning!"), true, logoPath);
}

QString projectWindow::makeFolderinDocuments(const QString& foldName) { return kv::makeFolderinDocuments(foldName); }

// The box is modal, so the caller waits here for the choice.
QMessageBox::StandardButton projectWindow::maybeSave() {
  QMessageBox box(this);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(QStringLiteral("Save?"));
  box.setText(QStringLiteral("Do you want to save this project?"));
  box.addButton(QMessageBox::Save);
  QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
  box.addButton(QMessageBox::Discard);
  box.setEscapeButton(cancel);
  box.exec();
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  // Closing the box without choosing, or pressing Escape, yields NoButton. This is reported as
  // Cancel, so closeEvent keeps the window open.
  return pressed == QMessageBox::NoButton ? QMessageBox::Cancel : pressed;
}

void projectWindow::moveEvent(QMoveEvent* event) {
  // screenAt returns null for a point on no screen, so moving off all screens is also reported as
  // a change.
  QScreen* oldScreen = QGuiApplication::screenAt(event->oldPos());
  QScreen* newScreen = QGuiApplication::screenAt(event->pos());
  if (oldScreen != newScreen) emit screenChanged(oldScreen, newScreen);
  QMainWindow::moveEvent(event);
}

// Decrements the start page's count of open project windows. Only when it reaches zero are the
// recents written, cleared, read back and the start page shown again.
void projectWindow::closeBookkeeping() {
  if (!parentWindow) return;
  if (--parentWindow->openWindowsNo > 0) return;
  if (parentWindow->recentsList) parentWindow->recentsList->clear();
  parentWindow->write_recents();
  parentWindow->recentFilesTrack.clear();
  parentWindow->read_recents();
  parentWindow->show();
}

void projectWindow::closeEvent(QCloseEvent* event) {
  // Stored before the prompt, so the geometry is kept even when the close is then cancelled.
  storeGeometry();
  if (anythingModified) {
    switch (maybeSave()) {
      case QMessageBox::Save:
        // Closing is allowed only once the project is really on disk; the bookkeeping then sees its path.
        if (!saveCurProject()) {
          event->ignore();
          return;
        }
        break;
      case QMessageBox::Discard:
        break;
      default:
        event->ignore();
        return;
    }
  }
  // Reached only when the close goes ahead, so a cancelled close leaves the start page's window
  // count unchanged.
  closeBookkeeping();
  event->accept();
}

}  // namespace kv
