#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "app/welcome_window.h"
#include "tests/app/app_fixture.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/wiring_rows.h"

using namespace kvtest;

namespace {

QSettings windowSize() { return QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size")); }

QStringList entries(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator())
      out << QStringLiteral("---");
    else
      out << a->text() + (a->shortcut().isEmpty() ? QString() : QStringLiteral(" | ") + a->shortcut().toString());
  }
  return out;
}

}  // namespace

TEST_F(AppTest, FileAndProductMenusWithTheirShortcuts) {
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents"))
      .setValue(QStringLiteral("allRecentsList"), QStringList{"/x/data.set.npz", "/y/two.npz"});
  kv::projectWindow* p = newProject();
  const QList<QAction*> menus = p->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("File"));
  EXPECT_EQ(entries(menus[0]->menu()), (QStringList{"New Project | Ctrl+N", "---", "Open... | Ctrl+Shift+O",
                                                    "Open Default | Ctrl+O", "Recents", "---", "Save | Ctrl+S",
                                                    "Save Default | Ctrl+D", "Save as..."}));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("Korvella"));
  EXPECT_EQ(entries(menus[1]->menu()), (QStringList{" About Korvella", " Check for Update..."}));
  EXPECT_EQ(entries(p->recentFiles), (QStringList{"data", "two"}));

  // An entry opens the path standing at its place when chosen; a cleared list opens nothing.
  p->recentFiles->actions()[1]->trigger();
  ASSERT_EQ(start_->openWindows.size(), 2);
  EXPECT_EQ(start_->openWindows[1]->windowTitle(), QStringLiteral("two"));
  start_->clearAllRecentsList();
  p->recentFiles->actions()[0]->trigger();
  EXPECT_EQ(start_->openWindows.size(), 2);
}

TEST_F(AppTest, ModifiedMarkStandsOnceAtTheEnd) {
  kv::projectWindow* p = newProject();
  struct Row {
    QString before, after;
  } rows[] = {{"Untitled Project(*)", "Untitled Project(*)"}, {"a", "a(*)"}, {"x(*)y(*)", "xy(*)"}, {"", "(*)"}};
  for (const Row& r : rows) {
    p->setWindowTitle(r.before);
    p->anythingModified = false;
    p->addModifiedIcon();
    EXPECT_EQ(p->windowTitle(), r.after);
    EXPECT_TRUE(p->anythingModified);
  }
}

TEST_F(AppTest, OpenDefaultWithoutADefaultProjectSaysSoAndKeepsTheWindow) {
  QTemporaryDir dir;
  start()->openRecProject(dir.filePath("kept.npz"));
  kv::projectWindow* p = start_->openWindows.last();
  p->statusBar()->clearMessage();
  p->openDefAction->trigger();
  EXPECT_EQ(lastStatus(p->statusBar()), QStringLiteral("Failed to load! Make sure to save the default project."));
  EXPECT_TRUE(p->statusBar()->styleSheet().contains(QStringLiteral("red")));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("kept"));
  EXPECT_FALSE(p->anythingModified);
  EXPECT_TRUE(p->curProjLoc.isEmpty());
  EXPECT_EQ(start_->recentFilesTrack, QStringList{dir.filePath("kept.npz")});
}

TEST_F(AppTest, WindowSizeComesFromTheScreenAndTheStore) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize computed(static_cast<int>(screen.width() / 2.5), static_cast<int>(screen.height() / 2.0));
  kv::projectWindow* p = newProject();
  EXPECT_EQ(p->uisize_main.size(), computed);

  // A size the workspace's contents allow (they set the window's minimum).
  const QRect chosen(QPoint(30, 40), QSize(310, 270).expandedTo(p->minimumSizeHint()));
  p->setGeometry(chosen);
  answerBox(QStringLiteral("Discard"));
  p->close();
  ASSERT_FALSE(p->isVisible());
  EXPECT_EQ(windowSize().value("geometry").toRect(), p->geometry());
  EXPECT_EQ(windowSize().value("window_width").toInt(), p->rect().width());
  EXPECT_EQ(windowSize().value("window_height").toInt(), p->rect().height());

  // The next window takes the stored geometry; its reference size stays the computed one.
  kv::projectWindow* q = newProject();
  EXPECT_EQ(q->geometry(), chosen);
  EXPECT_EQ(q->uisize_main.size(), computed);

  // A geometry on no present screen is not applied.
  windowSize().setValue("geometry", QRect(screen.right() + 5000, 0, 300, 200));
  kv::projectWindow* r = newProject();
  EXPECT_TRUE(r->geometry().intersects(screen));

  // One partly off the screen comes back whole inside it, at its size, its status bar in view.
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = chosen.size();
  windowSize().setValue("geometry", QRect(QPoint(free.right() - size.width() / 2, free.bottom() - size.height() / 2), size));
  kv::projectWindow* s = newProject();
  EXPECT_EQ(s->geometry(), QRect(QPoint(free.right() + 1 - size.width(), free.bottom() + 1 - size.height()), size));
  EXPECT_TRUE(free.contains(s->statusBar()->geometry().translated(s->mapToGlobal(QPoint(0, 0)))));
}

TEST_F(AppTest, ClosePromptAnswers) {
  struct Row {
    QString answer;
    bool closes;
  } rows[] = {{"Cancel", false}, {"<Esc>", false}, {"Save", false}, {"Discard", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer.toStdString());
    start_.reset();
    QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size")).clear();
    kv::projectWindow* p = newProject();
    auto box = answerBox(r.answer);
    p->close();
    ASSERT_TRUE(box->answered);
    EXPECT_EQ(box->title, QStringLiteral("Save?"));
    EXPECT_EQ(box->text, QStringLiteral("Do you want to save this project?"));
    // The geometry is stored whatever the answer.
    EXPECT_EQ(windowSize().value("geometry").toRect(), p->geometry());
    EXPECT_EQ(p->isVisible(), !r.closes);
    EXPECT_EQ(start_->isVisible(), r.closes);
    EXPECT_EQ(start_->openWindowsNo, r.closes ? 0 : 1);
    if (!r.closes) {
      EXPECT_EQ(p->windowTitle(), QStringLiteral("Untitled Project(*)"));
      EXPECT_TRUE(p->anythingModified);
    }
  }
}

TEST_F(AppTest, SaveInTheClosePromptClosesOnlyWhenSaved) {
  kv::projectWindow* p = newProject();
  // A project file that cannot be written; the dialog then asking for another path is cancelled.
  p->curProjLoc = QStringLiteral("/nonexistent-folder/p.npz");
  auto box = answerBox(QStringLiteral("Save"));
  p->close();
  ASSERT_TRUE(box->answered);
  // Nothing was saved: the window stays open with its mark.
  EXPECT_TRUE(p->isVisible());
  EXPECT_TRUE(p->windowTitle().endsWith(QStringLiteral("(*)")));
  EXPECT_NE(lastStatus(p->statusBar()), QStringLiteral("Project successfully saved!"));
  EXPECT_EQ(start_->openWindowsNo, 1);
  EXPECT_FALSE(start_->isVisible());
  // No bookkeeping ran, so nothing reached the stored recents.
  EXPECT_TRUE(storedRecents().isEmpty());

  // With two windows, closing one keeps the start page hidden.
  kv::projectWindow* q = newProject();
  answerBox(QStringLiteral("Discard"));
  q->close();
  EXPECT_FALSE(start_->isVisible());
  answerBox(QStringLiteral("Discard"));
  p->close();
  EXPECT_TRUE(start_->isVisible());
}

// Every connection of a project window, as its table gives them: New Project and Open... are the
// start page's, one Recents entry per recent project opens the path at its place.
TEST_F(AppTest, ProjectWindowWiringIsItsTable) {
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents"))
      .setValue(QStringLiteral("allRecentsList"), QStringList{"/x/data.set.npz", "/y/two.npz"});
  kv::projectWindow* p = newProject();
  EXPECT_EQ(compareRows(madeRows(p->wiring), {"openDefAction triggered loadDefProject",
                                              "saveAction triggered saveCurProject",
                                              "saveDefAction triggered saveDefProject",
                                              "saveAsAction triggered saveasProject",
                                              "recentFiles triggered assignActionRecentsMenu 0",
                                              "recentFiles triggered assignActionRecentsMenu 1",
                                              "aboutAction triggered aboutMenuPop",
                                              "updateAction triggered updateChecker",
                                              "tbw tabCloseRequested addModifiedIcon"})
                .toStdString(),
            "");
}
