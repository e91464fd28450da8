/*
 * Drives how the workspace lists data sources and loads them, using folders of small CSV files in
 * a temporary directory. Sources get listed through executeFiles, through simulated drops on the
 * core window's own drag handlers, or through the folder dialogs answered by a helper. Load, Add,
 * Load all and Add all are then run through the import area, the window or real button clicks.
 * Each test checks the keys in the data box, the size of d, the range fields, the status text and
 * its colour, the exception log and whether the four load buttons are enabled. The checked find
 * action decides how paths are listed. Load replaces the data, while Add appends to it.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QSettings>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "import/widgets/xyz_maker_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// ASSERT_TRUE here ends only this helper, not the calling test. Truncate drops any earlier text of
// the file.
void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// Returns the combo box's entries in order, so whole lists can be compared at once.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

class Sources : public ::testing::Test {
 protected:
  // An invalid temporary directory would make every file write fail, so SetUp stops early.
  void SetUp() override {
    project = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("sources"));
    ws = project->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(data.isValid());
  }
  // mkpath also succeeds when the folder already exists, so a name can be reused. The full path is
  // returned.
  QString folder(const QString& name) {
    QDir(data.path()).mkpath(name);
    return QDir(data.path()).filePath(name);
  }
  // Two XY curves in one folder: x 0.5..3 and 1.5..8.
  QString curveFolder(const QString& name = QStringLiteral("curves")) {
    const QString f = folder(name);
    writeFile(f + "/b.csv", "0.5,2\n1,4\n2,8\n");
    writeFile(f + "/a.csv", "1,1.5\n3,2\n");
    return f;
  }
  QString status() const { return kvtest::lastStatus(ws->statusBar()); }
  // Builds a data box key from a file's base name, its folder name and the workspace's current
  // preset, each joined by five spaces and a slash.
  QString key(const QString& file, const QString& fold) const {
    return file + "     /" + fold + "     /" + ws->listprefs_main->currentText();
  }
  // The window's own handlers, as a drag over it reaches them.
  struct Access : coreWindow {
    using coreWindow::dragEnterEvent;
    using coreWindow::dropEvent;
  };
  // The drag-enter must be accepted before the drop is sent. The events don't take ownership of
  // the mime data, so it is deleted after both events have run.
  void drop(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    (ws->*&Access::dragEnterEvent)(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    (ws->*&Access::dropEvent)(&event);
    delete mime;
  }
  // True only when all four load buttons are enabled.
  bool loadButtonsEnabled() const {
    return ws->refreshButton->isEnabled() && ws->addButton->isEnabled() && ws->refreshAllButton->isEnabled() &&
           ws->addallButton->isEnabled();
  }

  // Declared first, so it is built before the window and destroyed after it.
  kvtest::FreshHome home;
  QTemporaryDir data;
  std::unique_ptr<projectWindow> project;
  coreWindow* ws = nullptr;
};

// The first path is a file, so Files is checked. Every dropped path is listed, including the
// repeated one, each with the options window's preset appended. The last entry becomes current.
TEST_F(Sources, DropsCheckTheFindModeOfTheFirstPath) {
  const QString f = curveFolder();
  drop({f + "/a.csv", f + "/b.csv", f + "/a.csv"});
  EXPECT_TRUE(ws->findFiles->isChecked());
  const QString sep = "   -Import preset:" + ws->impw()->listprefs->currentText();
  EXPECT_EQ(items(ws->filesLoc), (QStringList{f + "/a.csv" + sep, f + "/b.csv" + sep, f + "/a.csv" + sep}));
  EXPECT_EQ(ws->filesLoc->currentIndex(), 2);
  EXPECT_TRUE(loadButtonsEnabled());
  EXPECT_EQ(status(), "All sources dropped successfully!");

  // A folder first checks Folders, and every dropped path becomes an entry.
  drop({f, f + "/a.csv"});
  EXPECT_TRUE(ws->findFolders->isChecked());
  EXPECT_EQ(ws->filesLoc->count(), 5);
  EXPECT_EQ(ws->filesLoc->currentIndex(), 4);
}

// Plain text carries no URLs, so the drag is refused. A path that doesn't exist adds no entry,
// leaves the buttons disabled and sets no status.
TEST_F(Sources, DropOfNothingKnownWithoutFindModeAddsNothing) {
  ws->statusBar()->clearMessage();
  QMimeData text;
  text.setText("not a path");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  (ws->*&Access::dragEnterEvent)(&enter);
  EXPECT_FALSE(enter.isAccepted());

  drop({data.filePath("missing.csv")});
  EXPECT_EQ(ws->filesLoc->count(), 0);
  EXPECT_FALSE(loadButtonsEnabled());
  EXPECT_EQ(status(), "");
}

// Load is run with plot controls unchecked; afterwards they are checked again. The range fields
// show three significant digits in scientific form, so 1.5 reads "1.50e+00".
TEST_F(Sources, LoadFillsDataBoxAndRoundsRangesOutward) {
  const QString f = curveFolder();
  ws->findFolder->setChecked(true);
  ws->executeFiles({f});
  ws->plotControlsAction->setChecked(false);
  ws->import().refreshBtn();
  EXPECT_EQ(items(ws->dataBox), (QStringList{key("a", "curves"), key("b", "curves")}));
  EXPECT_EQ(ws->dataBox->currentIndex(), 0);
  EXPECT_EQ(ws->d.size(), 2u);
  // From the first key's curve: x 1..3, y 1.5..2.
  EXPECT_EQ(ws->xminValue->text(), "1.00e+00");
  EXPECT_EQ(ws->xmaxValue->text(), "3.00e+00");
  EXPECT_EQ(ws->yminValue->text(), "1.50e+00");
  EXPECT_EQ(ws->ymaxValue->text(), "2.00e+00");
  EXPECT_TRUE(ws->plotControlsAction->isChecked());
  EXPECT_EQ(status(), "Data loaded!");
}

// The start fields are one-based: x begins at row 1, column 2, giving 400, 700 and 1049. Ranges
// keep two significant digits and are rounded outward: 1049 becomes 1.1e+03, 295.1 becomes 2.9e+02
// and 299.8 becomes 3.0e+02, so no point falls outside.
TEST_F(Sources, MapRangesNeverCutOffData) {
  const QString f = folder("maps");
  // x 400..1049 along the first row, y 295.1..299.8 down the first column.
  writeFile(f + "/m.csv", "0,400,700,1049\n295.1,1,2,3\n299.8,4,5,6\n");
  ImportLayout layout = ws->impw()->importLayout();
  layout.mode = DataMode::XYZ;
  layout.xOrient = Orient::Row;
  layout.rowXst = "1";
  layout.colXst = "2";
  layout.yOrient = Orient::Col;
  layout.rowYst = "2";
  layout.colYst = "1";
  layout.rowZst = "2";
  layout.colZst = "2";
  ws->impw()->setImportLayout(layout);
  ASSERT_TRUE(ws->impw()->xyz->isChecked());
  ws->findFolder->setChecked(true);
  ws->executeFiles({f});
  ws->import().refreshBtn();
  ASSERT_EQ(status(), "Data loaded!");
  EXPECT_EQ(ws->xminValue->text(), "4.0e+02");
  EXPECT_EQ(ws->xmaxValue->text(), "1.1e+03");
  EXPECT_EQ(ws->yminValue->text(), "2.9e+02");
  EXPECT_EQ(ws->ymaxValue->text(), "3.0e+02");
}

// Two Adds list each key twice, while d still holds two entries. Add leaves the range fields
// alone, so the marker text survives.
TEST_F(Sources, AddKeepsRangesAndListsARepeatedFolderTwice) {
  const QString f = curveFolder();
  ws->findFolder->setChecked(true);
  ws->executeFiles({f});
  ws->xminValue->setText("kept");
  ws->import().addBtn();
  ws->import().addBtn();
  EXPECT_EQ(items(ws->dataBox),
            (QStringList{key("a", "curves"), key("b", "curves"), key("a", "curves"), key("b", "curves")}));
  EXPECT_EQ(ws->dataBox->currentIndex(), 0);
  EXPECT_EQ(ws->d.size(), 2u);
  EXPECT_EQ(ws->xminValue->text(), "kept");
  EXPECT_EQ(status(), "Folder added!");
}

// A folder with no CSV gives "No data found" and keeps the earlier box, data and ranges. Add all
// over only that entry gives the same note.
TEST_F(Sources, AFolderWithoutDataGivesTheOrangeNoteAndKeepsEverything) {
  const QString full = curveFolder();
  const QString empty = folder("empty");
  writeFile(empty + "/notes.txt", "no csv here\n");
  ws->findFolder->setChecked(true);
  ws->executeFiles({full});
  ws->import().refreshBtn();
  ws->executeFiles({empty});
  ws->xminValue->setText("kept");
  ws->import().refreshBtn();
  EXPECT_EQ(status(), "No data found");
  EXPECT_EQ(ws->dataBox->count(), 2);
  EXPECT_EQ(ws->d.size(), 2u);
  EXPECT_EQ(ws->xminValue->text(), "kept");

  ws->filesLoc->removeItem(0);
  ws->addallBtn(false);
  EXPECT_EQ(status(), "No data found");
  EXPECT_EQ(ws->d.size(), 2u);
}

// Load and Add over a removed folder give different notes. After cleaning, Add all with no entries
// still gives the Add note.
TEST_F(Sources, FailuresGiveTheRedNotesAndALogEntry) {
  const QString f = curveFolder();
  ws->findFolder->setChecked(true);
  ws->executeFiles({f});
  // A source that is gone.
  QDir(f).removeRecursively();
  ws->import().refreshBtn();
  EXPECT_EQ(status(), "Make sure that the data loaded with correct preset! Folder might be empty!");
  ws->import().addBtn();
  EXPECT_EQ(status(), "Make sure that the data added with correct preset!");
  EXPECT_TRUE(QFile::exists(exceptionLogPath()));

  ws->import().cleanBtn();
  EXPECT_EQ(ws->filesLoc->count(), 0);
  EXPECT_FALSE(loadButtonsEnabled());
  ws->statusBar()->clearMessage();
  ws->addallBtn(false);
  EXPECT_EQ(status(), "Make sure that the data added with correct preset!");
}

// Each failure of the area's handlers, started through its widget's signal, ends in a red note
// naming the reason and a log entry, whichever window the handler belongs to.
TEST_F(Sources, EveryHandlerFailureIsARedNoteNamingTheReason) {
  // The cases share one window and run in order; the first also checks Files and lists a missing
  // file.
  importArea& area = ws->import();
  const QString f = curveFolder();
  const struct {
    const char* what;
    std::function<void()> provoke;
    QString note;
  } cases[] = {
      {"a source that is gone",
       [&] {
         ws->findFiles->setChecked(true);
         ws->executeFiles({f + "/gone.csv"});
         ws->refreshButton->click();
       },
       "Make sure that the data loaded with correct preset! Folder might be empty!"},
      {"a preset without a record chosen on the workspace",
       [&] {
         for (QComboBox* box : {ws->listprefs_main, area.impw->listprefs}) box->addItem("ghost");
         ws->listprefs_main->setCurrentText("ghost");
         // setCurrentText doesn't emit activated, which a user's choice would, so the signal is
         // emitted by hand.
         emit ws->listprefs_main->activated(ws->listprefs_main->currentIndex());
       },
       "No import preset named ghost"},
      {"a preset without a record chosen in the import options",
       [&] {
         area.impw->listprefs->addItem("phantom");
         area.impw->listprefs->setCurrentText("phantom");
         emit area.impw->listprefs->activated(area.impw->listprefs->currentIndex());
       },
       "No import preset named phantom"},
      {"a row the data chooser does not hold",
       [&] { emit area.multDataChooser->list->currentRowChanged(7); },
       "No data set is chosen in the data chooser"},
      {"a group value that is not a number",
       [&] {
         area.xyzmaker->xGrList->clear();
         area.xyzmaker->xGrList->addItem("abc");
         area.xyzmaker->Grname->setText("G");
         area.xyzmaker->addtoGrButton->click();
       },
       "The group value \"abc\" is not a number"},
  };
  // The status text, its style and the log are reset before each case, so each check sees only
  // that case's effects.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ws->statusBar()->clearMessage();
    ws->statusBar()->setStyleSheet({});
    QFile::remove(exceptionLogPath());
    c.provoke();
    EXPECT_TRUE(status().contains(c.note)) << status().toStdString();
    EXPECT_TRUE(ws->statusBar()->styleSheet().contains("red"));
    EXPECT_TRUE(QFile::exists(exceptionLogPath()));
  }
}

// Add all merges every entry's data; the empty folder adds nothing, and the ranges keep their
// marker.
TEST_F(Sources, AddAllMergesLoadAllStartsAfresh) {
  const QString one = curveFolder("one");
  const QString two = folder("two");
  writeFile(two + "/c.csv", "10,20\n30,40\n");
  const QString none = folder("none");
  ws->findFolder->setChecked(true);
  ws->executeFiles({one});
  ws->executeFiles({two});
  ws->executeFiles({none});
  ws->xminValue->setText("kept");
  ws->addallBtn(false);
  EXPECT_EQ(items(ws->dataBox), (QStringList{key("a", "one"), key("b", "one"), key("c", "two")}));
  // The last entry gave nothing: the first entry of the data box is current.
  EXPECT_EQ(ws->dataBox->currentIndex(), 0);
  EXPECT_EQ(ws->xminValue->text(), "kept");
  EXPECT_EQ(status(), "Folders added!");

  // Entries removed through the source chooser: Load all drops their data, Add all keeps them.
  ws->import().multSourceBtn(ws->filesLoc, ws->import().multSourceChooser.get());
  ws->import().multSourceChooser->list->item(0)->setSelected(true);
  ws->multSourceRemBtn(ws->import().multSourceChooser.get(), ws->filesLoc);
  EXPECT_EQ(ws->filesLoc->count(), 2);
  EXPECT_EQ(ws->import().multSourceChooser->list->count(), 2);
  EXPECT_TRUE(loadButtonsEnabled());
  ws->addallBtn(false);
  // Add all keeps the earlier a and b data, so d holds three entries. Load all then keeps only
  // "two": c.csv has x 10..30 and y 20..40.
  EXPECT_EQ(ws->d.size(), 3u);
  ws->import().loadallBtn();
  EXPECT_EQ(ws->d.size(), 1u);
  EXPECT_EQ(items(ws->dataBox), (QStringList{key("c", "two")}));
  EXPECT_EQ(ws->xminValue->text(), "1.00e+01");
  EXPECT_EQ(ws->ymaxValue->text(), "4.00e+01");
}

// The buttons as a user presses them: Add reads the current source, Add all every source.
TEST_F(Sources, AddAndAddAllButtonsReadOneSourceAndEverySource) {
  curveFolder("one");
  const QString two = folder("two");
  writeFile(two + "/c.csv", "10,20\n30,40\n");
  ws->findFolder->setChecked(true);
  ws->executeFiles({QDir(data.path()).filePath("one")});
  ws->executeFiles({two});
  ASSERT_EQ(ws->filesLoc->currentIndex(), 1);
  ASSERT_TRUE(loadButtonsEnabled());
  // The data box's entries, one a line, so a failure reads as the box shows them.
  const auto box = [&] { return items(ws->dataBox).join("\n").toStdString(); };
  QTest::mouseClick(ws->addButton, Qt::LeftButton);
  EXPECT_EQ(box(), key("c", "two").toStdString());
  EXPECT_EQ(status().toStdString(), "Folder added!");
  QTest::mouseClick(ws->addallButton, Qt::LeftButton);
  EXPECT_EQ(box(), QStringList({key("c", "two"), key("a", "one"), key("b", "one"), key("c", "two")}).join("\n").toStdString());
  EXPECT_EQ(ws->d.size(), 3u);
  EXPECT_EQ(status().toStdString(), "Folders added!");
}

// Find > Files, then Find > Folder: each entry is read as what it is, whichever find mode is
// checked when the sources are read.
TEST_F(Sources, FileAndFolderSourcesAreEachReadAsWhatTheyAre) {
  // Each find mode is checked in turn. Load all, Load and Add must give the same results whichever
  // mode is checked.
  const QString files = folder("single");
  writeFile(files + "/sine.csv", "0,0\n1,0.84\n2,0.91\n");
  const QString curves = curveFolder();
  ws->findFiles->setChecked(true);
  ws->executeFiles({files + "/sine.csv"});
  ws->findFolder->setChecked(true);
  ws->executeFiles({curves});
  const QStringList all{key("sine", "single"), key("a", "curves"), key("b", "curves")};
  for (QAction* mode : {ws->findFolder, ws->findFolders, ws->findFiles}) {
    SCOPED_TRACE(mode->text().toStdString());
    mode->setChecked(true);
    ws->statusBar()->clearMessage();
    ws->refreshAllButton->click();
    EXPECT_EQ(status(), "Folders added!");
    EXPECT_EQ(items(ws->dataBox), all);
    EXPECT_EQ(ws->d.size(), 3u);
    // Load reads the current entry alike, the file first, then the folder.
    ws->filesLoc->setCurrentIndex(0);
    ws->refreshButton->click();
    EXPECT_EQ(status(), "Data loaded!");
    EXPECT_EQ(items(ws->dataBox), QStringList{key("sine", "single")});
    ws->filesLoc->setCurrentIndex(1);
    ws->addButton->click();
    EXPECT_EQ(status(), "Folder added!");
    EXPECT_EQ(items(ws->dataBox), all);
  }
}

// A key without the separators leaves the preset unchanged. A key whose last field names a preset
// switches the workspace to it, and in both cases the drawn list holds only the picked key.
TEST_F(Sources, PickingAMakerMapAppliesNoPreset) {
  const int shown = ws->listprefs_main->findText("XY-row");
  ASSERT_GE(shown, 0);
  ws->listprefs_main->setCurrentIndex(shown);
  ws->dataBox->addItems({"group map", "a     /f     /XY-tab"});
  ws->import().dataBoxActivated(0);
  EXPECT_EQ(ws->listprefs_main->currentText(), "XY-row");
  EXPECT_EQ(ws->drawn().nd, QStringList{"group map"});
  ws->import().dataBoxActivated(1);
  EXPECT_EQ(ws->listprefs_main->currentText(), "XY-tab");
  EXPECT_EQ(ws->drawn().nd, QStringList{"a     /f     /XY-tab"});
}

// With an empty data box, the chooser opens empty. Otherwise it mirrors the box and starts at its
// current row, and moving its row moves the box. Adding the selection skips "k1", already listed,
// and keeps list order.
TEST_F(Sources, DataChooserStepsTheDataBoxAndAddsUniqueKeys) {
  ws->import().multDataBtn();
  EXPECT_EQ(ws->import().multDataChooser->list->count(), 0);
  EXPECT_TRUE(ws->import().multDataChooser->isVisible());

  ws->dataBox->addItems({"k1", "k2", "k3"});
  ws->dataBox->setCurrentIndex(1);
  ws->import().multDataBtn();
  EXPECT_EQ(ws->import().multDataChooser->list->count(), 3);
  EXPECT_EQ(ws->import().multDataChooser->list->currentRow(), 1);
  ws->import().multDataChooser->list->setCurrentRow(2);
  EXPECT_EQ(ws->dataBox->currentText(), "k3");

  ws->dataList->addItem("k1");
  ws->import().multDataChooser->list->clearSelection();
  ws->import().multDataChooser->list->item(2)->setSelected(true);
  ws->import().multDataChooser->list->item(0)->setSelected(true);
  ws->import().multDataAddBtn();
  QStringList rows;
  for (int i = 0; i < ws->dataList->count(); ++i) rows << ws->dataList->item(i)->text();
  EXPECT_EQ(rows, (QStringList{"k1", "k3"}));
}

// Both folders are selected in one accepted dialog, and each becomes an entry. The dialog's state
// is saved to settings afterwards.
TEST_F(Sources, FindFoldersTakesSeveralAndRemembersTheDialog) {
  const QString one = curveFolder("one");
  const QString two = curveFolder("two");
  QAbstractItemView::SelectionMode listMode = QAbstractItemView::NoSelection;
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    listMode = view->selectionMode();
    dialog->setDirectory(data.path());
    // The folder's listing arrives from a worker thread.
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
    for (int row = 0; row < 2; ++row)
      view->selectionModel()->select(view->model()->index(row, 0, view->rootIndex()),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // accept is called through the meta-object, as a slot.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ws->findFolders->trigger();
  EXPECT_EQ(listMode, QAbstractItemView::ExtendedSelection);
  const QString sep = "   -Import preset:" + ws->impw()->listprefs->currentText();
  EXPECT_EQ(items(ws->filesLoc), (QStringList{one + sep, two + sep}));
  EXPECT_TRUE(loadButtonsEnabled());
  EXPECT_FALSE(QSettings("korvella", "savedParameters").value("fileDialogState").toByteArray().isEmpty());
}

// The buttons are first enabled so that the cancel is seen to disable them; the dialog's title is
// checked as it opens.
TEST_F(Sources, ACancelledFolderChoiceOnAnEmptyListDisablesTheButtons) {
  for (QPushButton* b : {ws->addButton, ws->addallButton, ws->refreshButton, ws->refreshAllButton}) b->setEnabled(true);
  kvtest::answerNextModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Select Directory");
    QMetaObject::invokeMethod(w, "reject");
  });
  ws->findFolder->trigger();
  EXPECT_EQ(ws->filesLoc->count(), 0);
  EXPECT_FALSE(ws->refreshButton->isEnabled());
  EXPECT_FALSE(ws->addallButton->isEnabled());
}

}  // namespace
}  // namespace kv
