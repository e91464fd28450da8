/*
 * Tests the start page through the AppTest fixture: the first-run welcome box, reading and writing
 * the recents list kept in QSettings, opening project files that do not exist from a drop, the
 * list, the dialog and the File menu, the exit codes of Close and Quit, the product menus and the
 * signal wiring table. Modal boxes and dialogs are answered by helpers that are set up before the
 * call that shows them (answerBox, answerModal) or counted while a ModalWatch is alive. start()
 * builds a start page and start_.reset() destroys it, so a test that needs a second start page
 * resets first. Recents are checked both in the widget list and in storage through
 * storedRecents().
 */
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "app/project_window.h"
#include "app/welcome_window.h"
#include "common/paths.h"
#include "tests/app/app_fixture.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/wiring_rows.h"

using namespace kvtest;

namespace {

// Returns each item's text, or its tooltip when tips is set, in list order; the tests compare the
// shown names with the full paths kept in the tooltips.
QStringList itemTexts(QListWidget* list, bool tips = false) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << (tips ? list->item(i)->toolTip() : list->item(i)->text());
  return out;
}

// Window titles in the order the windows were opened.
QStringList titles(const QList<kv::projectWindow*>& ws) {
  QStringList out;
  for (auto* w : ws) out << w->windowTitle();
  return out;
}

}  // namespace

TEST_F(AppTest, WelcomeBoxOnlyWhileTheUserFolderIsMissing) {
  // The answer is arranged before start() because the box already appears while the start page is
  // being built.
  auto box = answerBox(QStringLiteral("OK"));
  kv::welcomeWindow* w = start(/*firstRun=*/true);
  EXPECT_TRUE(box->answered);
  EXPECT_EQ(box->title, QStringLiteral("Welcome!"));
  EXPECT_EQ(box->text, QStringLiteral("Welcome to Korvella! <br><br> Create your first project to get started!"));
  EXPECT_TRUE(w->isVisible());
  // The start page makes no user folder itself.
  EXPECT_FALSE(QDir(kv::userFolder()).exists());

  // The first start page is destroyed before the second one is built, and the second must show no
  // modal at all.
  start_.reset();
  ModalWatch watch;
  start();  // the user folder exists now
  EXPECT_EQ(watch.seen(), 0);
}

TEST_F(AppTest, StartPageShowsItsFormAndTheStoredRecents) {
  // Written before start() so the start page reads these values when it is built.
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents"))
      .setValue(QStringLiteral("allRecentsList"), QStringList{"/x/data.set.npz", "/y/b.npz"});
  kv::welcomeWindow* w = start();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->createProject->text(), QStringLiteral("Create Project"));
  EXPECT_EQ(w->openExisting->text(), QStringLiteral("Open Existing"));
  EXPECT_TRUE(w->clearRecents->isEnabled());
  EXPECT_TRUE(w->logoText->text().contains(QStringLiteral("<img src=\"") + kv::getResourcePath("icns/logo4.png") +
                                           QStringLiteral("\" width=\"100\" height=\"100\"")));
  EXPECT_EQ(lastStatus(w->statusBar()), QStringLiteral("Starting Korvella..."));
  // Each entry shows its file name cut at the first dot, so "/x/data.set.npz" shows as "data".
  EXPECT_EQ(itemTexts(w->recentsList), (QStringList{"data", "b"}));
  EXPECT_EQ(itemTexts(w->recentsList, true), (QStringList{"/x/data.set.npz", "/y/b.npz"}));
  EXPECT_EQ(w->allRecentsList, (QStringList{"/x/data.set.npz", "/y/b.npz"}));
}

// A single string reads as a one-entry list, while an empty value, a number or a list holding a
// non-string all read as no recents.
TEST_F(AppTest, StoredRecentsThatAreNoListOfPathsReadAsEmpty) {
  struct Row {
    QVariant stored;
    QStringList expected;
  } rows[] = {
      {QVariant(), {}},
      {QVariant(QStringLiteral("/one/p.npz")), {"/one/p.npz"}},
      {QVariant(7), {}},
      {QVariant(QVariantList{QStringLiteral("/a.npz"), 3}), {}},
  };
  kv::welcomeWindow* w = start();
  for (const Row& r : rows) {
    w->settings->setValue(QStringLiteral("allRecentsList"), r.stored);
    // Cleared so that the item count reflects this read alone.
    w->recentsList->clear();
    w->read_recents();
    EXPECT_EQ(w->allRecentsList, r.expected) << r.stored.toString().toStdString();
    EXPECT_EQ(w->recentsList->count(), r.expected.size());
  }
}

TEST_F(AppTest, WritingRecentsKeepsFifteenNewestFirstEachOnce) {
  QStringList sixteen, fifteenNewest;
  for (int i = 1; i <= 16; ++i) sixteen << QStringLiteral("/p/%1.npz").arg(i);
  // Sixteen opened in order 1 to 16 keep 16 down to 2; the first opened drops out.
  for (int i = 16; i >= 2; --i) fifteenNewest << QStringLiteral("/p/%1.npz").arg(i);
  QStringList fullOld;
  for (int i = 1; i <= 15; ++i) fullOld << QStringLiteral("/old/%1.npz").arg(i);
  struct Row {
    const char* what;
    QStringList stored, track, expected;
  } rows[] = {
      {"one project opened three times", {}, {"/a.npz", "/a.npz", "/a.npz"}, {"/a.npz"}},
      {"sixteen projects", {}, sixteen, fifteenNewest},
      {"a stored path comes to the front", {"/a.npz", "/b.npz", "/c.npz"}, {"/c.npz"}, {"/c.npz", "/a.npz", "/b.npz"}},
      {"a full list drops its oldest", fullOld, {"/new.npz"}, QStringList{"/new.npz"} + fullOld.mid(0, 14)},
      {"nothing new", {"/a.npz"}, {}, {"/a.npz"}},
  };
  kv::welcomeWindow* w = start();
  for (const Row& r : rows) {
    w->allRecentsList = r.stored;
    w->recentFilesTrack = r.track;
    w->write_recents();
    EXPECT_EQ(storedRecents(), r.expected) << r.what;
    EXPECT_EQ(w->recentFilesTrack, r.track) << r.what << ": writing leaves the track to the caller";
  }
}

TEST_F(AppTest, AbsentProjectFilesOpenInWindowsThatSayTheyFailed) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.npz"), b = dir.filePath("b.npz");
  kv::welcomeWindow* w = start();
  // Both paths are absent from the temporary folder, so each window fails to load.
  w->openDroppedFile({a, b});
  ASSERT_EQ(w->openWindows.size(), 2);
  EXPECT_EQ(titles(w->openWindows), (QStringList{"a", "b"}));
  for (kv::projectWindow* p : w->openWindows) {
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(lastStatus(p->statusBar()), QStringLiteral("Failed to load!"));
    EXPECT_TRUE(p->statusBar()->styleSheet().contains(QStringLiteral("red")));
    EXPECT_FALSE(p->anythingModified);
  }
  // A file that did not open is not the window's file: Save asks for one.
  EXPECT_TRUE(w->openWindows[0]->curProjLoc.isEmpty());
  // The start page hides while any project window is open, and openWindowsNo counts those windows.
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->openWindowsNo, 2);
  EXPECT_EQ(w->recentFilesTrack, (QStringList{a, b}));

  // Unmodified windows close without a question; the start page comes back after the last one.
  ModalWatch watch;
  w->openWindows[0]->close();
  EXPECT_FALSE(w->openWindows[0]->isVisible());
  EXPECT_FALSE(w->isVisible());
  // Closing the last window shows the start page again and stores the track newest first, so b
  // comes before a; the track is then emptied.
  w->openWindows[1]->close();
  EXPECT_EQ(watch.seen(), 0);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->openWindowsNo, 0);
  EXPECT_EQ(storedRecents(), (QStringList{b, a}));
  EXPECT_EQ(itemTexts(w->recentsList), (QStringList{"b", "a"}));
  EXPECT_TRUE(w->recentFilesTrack.isEmpty());
  // Closed windows are kept for the rest of the run.
  EXPECT_EQ(w->openWindows.size(), 2);
}

TEST_F(AppTest, OpeningFromTheListTheDialogAndTheFileMenu) {
  QTemporaryDir dir;
  const QString gone = dir.filePath("gone.data.npz");
  // Stored as a recent entry for a file that does not exist, whose name has two dots.
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents")).setValue(QStringLiteral("allRecentsList"), QStringList{gone});
  kv::welcomeWindow* w = start();

  // A cancelled dialog opens nothing.
  answerModal([](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); });
  w->openExistingProject();
  EXPECT_TRUE(w->openWindows.isEmpty());
  EXPECT_TRUE(w->isVisible());

  // A double-click on a recent entry whose file is gone.
  w->recentsList->setCurrentRow(0);
  emit w->recentsList->itemDoubleClicked(w->recentsList->item(0));
  ASSERT_EQ(w->openWindows.size(), 1);
  kv::projectWindow* first = w->openWindows[0];
  EXPECT_EQ(first->windowTitle(), QStringLiteral("gone"));
  EXPECT_EQ(lastStatus(first->statusBar()), QStringLiteral("Failed to load!"));
  EXPECT_FALSE(w->isVisible());

  // File > Open... of a project window opens a further window; the first stays.
  const QString chosen = dir.filePath("chosen.npz");
  // Created empty so the file dialog can pick an existing file.
  QFile f(chosen);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QString caption;
  answerModal([&](QWidget* m) {
    auto* dlg = qobject_cast<QFileDialog*>(m);
    ASSERT_TRUE(dlg);
    caption = dlg->windowTitle();
    EXPECT_EQ(dlg->nameFilters(), QStringList{"npz(*.npz)"});
    chooseInDialog(dlg, {chosen});
  });
  first->openAction->trigger();
  ASSERT_EQ(w->openWindows.size(), 2);
  EXPECT_EQ(caption, QStringLiteral("Select Project"));
  EXPECT_EQ(w->openWindows[1]->windowTitle(), QStringLiteral("chosen"));
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(w->openWindowsNo, 2);
  // The track keeps both openings in the order they happened.
  EXPECT_EQ(w->recentFilesTrack, (QStringList{gone, chosen}));

  // File > New Project opens an untitled, modified window.
  first->newWindowAction->trigger();
  ASSERT_EQ(w->openWindows.size(), 3);
  EXPECT_EQ(w->openWindows[2]->windowTitle(), QStringLiteral("Untitled Project(*)"));
  EXPECT_TRUE(w->openWindows[2]->anythingModified);
  EXPECT_EQ(w->openWindowsNo, 3);
}

TEST_F(AppTest, ClearingRecentsThenClosingStoresAnEmptyList) {
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents")).setValue(QStringLiteral("allRecentsList"), QStringList{"/a.npz"});
  kv::welcomeWindow* w = start();
  w->clearRecents->click();
  EXPECT_EQ(w->recentsList->count(), 0);
  // Clearing stores the empty list at once, before anything closes.
  EXPECT_TRUE(storedRecents().isEmpty());
  // Closed inside the event loop, as in the program: closing ends the loop.
  QTimer::singleShot(0, w, [w] { w->close(); });
  EXPECT_EQ(QApplication::exec(), 1);
  EXPECT_TRUE(storedRecents().isEmpty());
}

TEST_F(AppTest, ClosingTheStartPageExitsOneAndQuitExitsZero) {
  kv::welcomeWindow* w = start();
  w->recentFilesTrack = {"/closed.npz"};
  QTimer::singleShot(0, w, [w] { w->close(); });
  EXPECT_EQ(QApplication::exec(), 1);
  // Closing the start page writes the track it holds.
  EXPECT_EQ(storedRecents(), QStringList{"/closed.npz"});

  start_.reset();
  w = start();
  // Opens an untitled project window, which counts as modified, so a save question would be
  // possible.
  w->openNewProject();
  w->recentFilesTrack = {"/quit.npz"};
  ModalWatch watch;
  QTimer::singleShot(0, w, [w] { w->quitAction->trigger(); });
  EXPECT_EQ(QApplication::exec(), 0);
  // Quit writes no recents and asks no open project window to save.
  EXPECT_EQ(storedRecents(), QStringList{"/closed.npz"});
  // No modal appeared although the untitled project was unsaved.
  EXPECT_EQ(watch.seen(), 0);
}

TEST_F(AppTest, ProductMenusShowTheirBoxes) {
  kv::welcomeWindow* w = start();
  kv::projectWindow* p = newProject();
  const QString about = QStringLiteral(
      "<FONT COLOR='#800000'>Korvella</FONT> <br><br> A tool for rapid scientific plots and analysis<br><br>Version: 1.0");
  struct Row {
    QAction* action;
    QString text;
  } rows[] = {
      {w->aboutAction, about},
      {w->updateAction, QStringLiteral("Up to date!")},
      {p->aboutAction, about},
      {p->updateAction, QStringLiteral("Korvella is up to date!")},
  };
  // The same About text appears in both windows, but the update text differs between them; every
  // box is titled "Warning!".
  for (const Row& r : rows) {
    auto box = answerBox(QStringLiteral("OK"));
    r.action->trigger();
    EXPECT_TRUE(box->answered) << r.action->text().toStdString();
    EXPECT_EQ(box->title, QStringLiteral("Warning!"));
    EXPECT_EQ(box->text, r.text);
  }
  // The start page's menu: the three entries begin with a blank, Quit after a separator.
  ASSERT_EQ(w->menuBar()->actions().size(), 1);
  QMenu* menu = w->menuBar()->actions()[0]->menu();
  EXPECT_EQ(menu->title(), QStringLiteral("Korvella"));
  QStringList entries;
  for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("---") : a->text());
  EXPECT_EQ(entries, (QStringList{" About Korvella", " Check for Update...", "---", " Quit"}));
}

// Every connection of the start page, and of each project window it opens, as its table gives them.
TEST_F(AppTest, StartPageWiringIsItsTable) {
  kv::welcomeWindow* w = start();
  // compareRows returns an empty string when the wiring matches the rows.
  EXPECT_EQ(compareRows(madeRows(w->wiring), {"createProject clicked openNewProject",
                                              "openExisting clicked openExistingProject",
                                              "recentsList itemDoubleClicked recentsClicked",
                                              "clearRecents clicked clearAllRecentsList",
                                              "aboutAction triggered aboutMenuPop",
                                              "updateAction triggered updateChecker",
                                              // Ends the process at once with status 0.
                                              "quitAction triggered exit 0"})
                .toStdString(),
            "");
  for (int opened = 0; opened < 2; ++opened) {
    // Only the connections made after this count are compared, so each new project window must add
    // exactly these two rows to the start page's wiring.
    const size_t before = w->wiring.connections().size();
    newProject();
    EXPECT_EQ(compareRows(madeRows(w->wiring, before),
                          {"newWindowAction triggered newWindowOpen", "openAction triggered openExistingProject"})
                  .toStdString(),
              "");
  }
}
