/*
 * Tests for the 3D maker window, driven through the import area's handlers in the order a user
 * clicks them. SetUp builds a whole project window and takes its workspace, that workspace's
 * import area and the area's maker window. Each test writes folders of small CSV members under the
 * fresh home, lists them as a source, sets one value per member and stacks the members into a
 * named map group. Group state (dGr, dGrnames, grdatanames, xdataGr) lives in the import area, so
 * a source must be added before values are set and a group is made or sent.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/xyz_maker_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// Writes name.csv into dir: a header "x,y" and the rows (i + x0, 10 + i) for i = 1..rows.
void writeMember(const QDir& dir, const QString& name, int rows, double x0 = 0) {
  QFile f(dir.filePath(name + ".csv"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x,y\n");
  // With rows 3 and x0 0.5 this writes 1.5,11 then 2.5,12 then 3.5,13. y never depends on x0, so a
  // shifted member keeps the same y but not the same x.
  for (int i = 1; i <= rows; ++i) f.write(QStringLiteral("%1,%2\n").arg(i + x0).arg(10 + i).toUtf8());
}

QString readLog() {
  // Tests take this before an action and compare it after, so a refused action shows up as new log
  // text. A log that cannot be opened reads as empty, so a log first created by the action still
  // counts as a change.
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList rows(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QList<QPushButton*> groupButtons(xyzMakerWindow* m) {
  QList<QPushButton*> out;
  // Layout items that hold no widget give a null pointer, and qobject_cast of null is null, so
  // spacers and sub-layouts are skipped and only the group buttons are counted.
  for (int i = 0; i < m->datagenlay->count(); ++i)
    if (auto* b = qobject_cast<QPushButton*>(m->datagenlay->itemAt(i)->widget())) out << b;
  return out;
}

class XyzMaker : public ::testing::Test {
 protected:
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Untitled Project"));
    ws = pw->tbw->wdg;
    // ASSERT in SetUp ends the test before any body runs when the tab window has no workspace.
    ASSERT_NE(ws, nullptr);
    m = ws->import().xyzmaker;
    // Every folder() and addSource() path lies under this home, so tests never touch each other's
    // files.
    root = QDir(home.path());
  }

  // Runs one of the maker's handlers, as its button's click does (the plot action by its button).
  void press(const char* handler) {
    using A = importArea;
    // Each handler takes the bool of a clicked(bool) signal and is called with false, as an
    // unchecked button would send it.
    const std::pair<const char*, void (A::*)(bool)> handlers[] = {
        {"xyzmakerClicked", &A::xyzmakerClicked}, {"getGrFolderLoc", &A::getGrFolderLoc}, {"addGrBtn", &A::addGrBtn},
        {"autogenX", &A::autogenX},               {"xGraddBtn", &A::xGraddBtn},           {"xGrremBtn", &A::xGrremBtn},
        {"addtoGroup", &A::addtoGroup},           {"remfrGr", &A::remfrGr},               {"grtomain", &A::grtomain},
        {"cleanGrBtn", &A::cleanGrBtn}};
    // The plot action belongs to the workspace, not to the import area, so it goes through a real
    // click of its button.
    if (QByteArray(handler) == "submitButtonPushed") return ws->submitButton->click();
    for (const auto& [name, fn] : handlers)
      if (QByteArray(handler) == name) return (ws->import().*fn)(false);
    // FAIL returns from press, so a misspelt name fails the test instead of silently doing
    // nothing.
    FAIL() << "no handler named " << handler;
  }

  // A folder with one member per (name, rows) under root.
  QString folder(const QString& name, const QList<QPair<QString, int>>& members) {
    root.mkpath(name);
    const QDir dir(root.filePath(name));
    for (const auto& [n, r] : members) writeMember(dir, n, r);
    return dir.path();
  }

  void addSource(const QString& path) {
    // The entry copies the "   -Import preset:" suffix that the Find handler writes (checked in
    // the series test), selects it, then adds it so its members are listed.
    m->GrLoc->addItem(path + QStringLiteral("   -Import preset:") + QStringLiteral("any"));
    m->GrLoc->setCurrentIndex(m->GrLoc->count() - 1);
    press("addGrBtn");
  }

  void setValues(const QStringList& values) {
    // Clearing first makes the list hold exactly these values rather than add to earlier ones.
    m->xGrList->clear();
    m->xGrList->addItems(values);
  }

  QString status() { return kvtest::lastStatus(pw->statusBar()); }

  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  xyzMakerWindow* m = nullptr;
  QDir root;
};

TEST_F(XyzMaker, ToolsEntryShowsTheMaker) {
  press("xyzmakerClicked");
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->windowTitle(), "3D Maker");
}

TEST_F(XyzMaker, SeriesFoundStackedByNamesSentAndRemadeUnderItsName) {
  const QString series = folder("series", {{"T_10K", 8}, {"T_20K", 6}, {"T_30K", 5}});
  ws->findFolder->setChecked(true);
  kvtest::answerNextModal([series](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->windowTitle(), "Select Directory");
    fd->setDirectory(series);
    static_cast<QDialog*>(fd)->accept();
  });
  press("getGrFolderLoc");
  ASSERT_EQ(m->GrLoc->count(), 1);
  EXPECT_EQ(m->GrLoc->currentText(), QDir(series).absolutePath() + "   -Import preset:" + ws->presetList()->currentText());
  EXPECT_TRUE(m->addGrButton->isEnabled());

  m->addautocb->setChecked(true);
  m->unitGr->setText("K");
  press("addGrBtn");
  // Each member row reads as its file stem, the folder name and the main preference, separated by
  // fixed runs of spaces.
  const QString tail = QStringLiteral("     /series     /") + ws->listprefs_main->currentText();
  EXPECT_EQ(rows(m->dataGrList), QStringList({"T_10K" + tail, "T_20K" + tail, "T_30K" + tail}));
  EXPECT_EQ(m->dataGrBox->count(), 3);
  // With values from names and unit K, "T_10K" yields 10. One value per member, in member order.
  EXPECT_EQ(rows(m->xGrList), QStringList({"10", "20", "30"}));
  EXPECT_TRUE(m->xGrList->item(0)->flags() & Qt::ItemIsEditable);

  m->Grname->setText("G1");
  press("addtoGroup");
  press("grtomain");
  ASSERT_NE(ws->dataBox->findText("G1"), -1);
  const DataSet* g = ws->d.find("G1");
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->isMap());
  EXPECT_EQ(g->a, "G1");
  // t holds the sorted values. w is the x column of the longest member, 1..8.
  EXPECT_TRUE((g->t == Eigen::ArrayXd::LinSpaced(3, 10, 30)).all());
  EXPECT_TRUE((g->w == Eigen::ArrayXd::LinSpaced(8, 1, 8)).all());
  ASSERT_EQ(g->d.rows(), 8);
  ASSERT_EQ(g->d.cols(), 3);
  const int filled[] = {8, 6, 5};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 8; ++r) {
      // Member i writes y = 10 + i at row i - 1, so row r holds 11 + r. Shorter members are padded
      // with NaN below their last row.
      if (r < filled[c]) EXPECT_EQ(g->d(r, c), 11 + r) << r << "," << c;
      else EXPECT_TRUE(std::isnan(g->d(r, c))) << r << "," << c;
    }
  EXPECT_EQ(status().contains("different"), false);

  // Made again under the same name with other values: the new stack replaces the group.
  m->addautocb->setChecked(false);
  // The values become 40, 20, 30. t is stored sorted as 20, 30, 40, while grdatanames keeps the
  // list order as "40.0", "20.0", "30.0".
  m->xGrList->item(0)->setText("40");
  press("addtoGroup");
  EXPECT_EQ(ws->import().dGrnames, QStringList{"G1"});
  EXPECT_EQ(groupButtons(m).size(), 1);
  EXPECT_TRUE((ws->import().dGr.at("G1").t == (Eigen::ArrayXd(3) << 20, 30, 40).finished()).all());
  EXPECT_EQ(ws->import().grdatanames.at("G1").values, QStringList({"40.0", "20.0", "30.0"}));
  press("grtomain");
  // findText gives the first match, so count minus that index is 2 only when G1 holds the last two
  // places.
  EXPECT_EQ(ws->dataBox->count() - ws->dataBox->findText("G1"), 2) << "sending twice lists the name twice";
  EXPECT_TRUE((ws->d.at("G1").t == (Eigen::ArrayXd(3) << 20, 30, 40).finished()).all());

  // It is plotted like any map.
  ws->impw()->xyz->setChecked(true);
  // Sending leaves the range fields alone: open them over the map.
  for (QLineEdit* e : {ws->xminValue, ws->yminValue}) e->setText("0");
  // The range fields are set so the plot covers the map's x 1..8 and values 20..40.
  for (QLineEdit* e : {ws->xmaxValue, ws->ymaxValue}) e->setText("50");
  kvtest::chooseEntry(ws->dataBox, "G1");
  const QString before = readLog();
  press("submitButtonPushed");
  // The plot must add nothing to the exception log.
  EXPECT_EQ(readLog().mid(before.size()).toStdString(), "");
}

TEST_F(XyzMaker, FindTakesNothingWhenCancelledOrWithoutFolderMode) {
  ws->findFolder->setChecked(true);
  kvtest::answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // A rejected dialog adds no entry, and the add button stays disabled.
  press("getGrFolderLoc");
  EXPECT_EQ(m->GrLoc->count(), 0);
  EXPECT_FALSE(m->addGrButton->isEnabled());

  const QString a = folder("a", {{"s_1K", 3}}), b = folder("b", {{"s_2K", 3}});
  ws->findFolders->setChecked(true);
  kvtest::answerNextModal([this](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->fileMode(), QFileDialog::Directory);
    // Choosing two folders in one dialog adds one entry for each. The last one chosen becomes
    // current.
    kvtest::chooseInDialog(fd, {"a", "b"}, root.path());
  });
  press("getGrFolderLoc");
  ASSERT_EQ(m->GrLoc->count(), 2);
  EXPECT_TRUE(m->GrLoc->currentText().startsWith(QDir(b).absolutePath() + "   -Import preset:"));
  EXPECT_TRUE(m->addGrButton->isEnabled());

  ws->findFiles->setChecked(true);
  // In files mode no dialog is answered. The list keeps its entries and the add button is
  // disabled.
  press("getGrFolderLoc");
  EXPECT_EQ(m->GrLoc->count(), 2) << "earlier entries stay";
  EXPECT_FALSE(m->addGrButton->isEnabled());

  ws->findFiles->setChecked(false);
  const QString before = readLog();
  press("getGrFolderLoc");
  // With no find mode checked, the handler writes to the exception log and changes nothing.
  EXPECT_NE(readLog(), before);
  EXPECT_EQ(m->GrLoc->count(), 2);
}

TEST_F(XyzMaker, EqualValuesKeepBothCurvesInMemberOrder) {
  const QString dir = folder("eq", {{"a", 4}, {"b", 3}, {"c", 2}});
  addSource(dir);
  setValues({"5", "7", "5"});
  m->Grname->setText("E");
  press("addtoGroup");
  const DataSet& g = ws->import().dGr.at("E");
  // The values 5, 7, 5 sort stably: a and c, both 5, keep their member order, and b, at 7, goes
  // last.
  EXPECT_TRUE((g.t == (Eigen::ArrayXd(3) << 5, 5, 7).finished()).all());
  // Columns: a (4 rows), c (2 rows), b (3 rows).
  const int filled[] = {4, 2, 3};
  for (int c = 0; c < 3; ++c) {
    // The last filled row of each column is a number. A shorter column is NaN just below it.
    EXPECT_FALSE(std::isnan(g.d(filled[c] - 1, c))) << c;
    if (filled[c] < 4) {
      EXPECT_TRUE(std::isnan(g.d(filled[c], c))) << c;
    }
  }
}

TEST_F(XyzMaker, DifferingXGridsGiveTheMapAndAnOrangeNote) {
  root.mkpath("shift");
  const QDir dir(root.filePath("shift"));
  writeMember(dir, "p", 4);
  // q's x values are shifted by 0.5, so its x grid differs from p's while its y values match.
  writeMember(dir, "q", 4, 0.5);
  addSource(dir.path());
  setValues({"1", "2"});
  m->Grname->setText("S");
  press("addtoGroup");
  ASSERT_NE(ws->import().dGr.find("S"), nullptr);
  // The map is still made. w comes from the first member's x values, 1..4.
  EXPECT_TRUE((ws->import().dGr.at("S").w == Eigen::ArrayXd::LinSpaced(4, 1, 4)).all());
  EXPECT_EQ(status(), "Members have different x values");
}

TEST_F(XyzMaker, RefusedGroupsMakeNothing) {
  const QString dir = folder("r", {{"a", 3}, {"b", 3}});
  addSource(dir);

  setValues({"1", "2"});
  m->Grname->setText("");
  // An empty name is refused with a status message, and no group is made.
  press("addtoGroup");
  EXPECT_EQ(status(), "Give the group a name");
  EXPECT_TRUE(ws->import().dGrnames.isEmpty());

  m->Grname->setText("R");
  struct Case {
    QStringList values;
  };
  // No values, more values (3) than members (2), and a value that is not a number: each is refused
  // and logged.
  const Case cases[] = {{{}}, {{"1", "2", "3"}}, {{"1", "x"}}};
  for (const Case& c : cases) {
    setValues(c.values);
    const QString before = readLog();
    press("addtoGroup");
    EXPECT_NE(readLog(), before) << c.values.join(",").toStdString();
    EXPECT_TRUE(ws->import().dGrnames.isEmpty()) << c.values.join(",").toStdString();
    EXPECT_TRUE(groupButtons(m).isEmpty());
  }

  // Fewer values than members: the first members only.
  setValues({"3"});
  press("addtoGroup");
  // One value for two members stacks only the first member.
  EXPECT_EQ(ws->import().dGr.at("R").d.cols(), 1);
}

TEST_F(XyzMaker, ValuesFromNamesKeepTheirSignAndFailAcrossFolders) {
  addSource(folder("neg", {{"T_-10K", 3}, {"T_5K", 3}}));
  m->addautocb->setChecked(true);
  m->unitGr->setText("K");
  press("autogenX");
  // The minus in "T_-10K" stays part of the value.
  EXPECT_EQ(rows(m->xGrList), QStringList({"-10", "5"}));
  EXPECT_EQ(ws->import().xdataGr, (std::vector<double>{-10, 5}));
  EXPECT_EQ(ws->import().xdataGrnotsort, (std::vector<double>{-10, 5}));

  // Folder words differ across two sources and stay in the values, which then are no numbers.
  addSource(folder("pos", {{"T_7K", 3}}));
  EXPECT_EQ(ws->import().dlistGr.size(), 3);
  // A second source adds a third member. Its value is not the bare number 7, because the folder
  // words are part of it.
  EXPECT_FALSE(rows(m->xGrList)[2] == "7");
  // The failed refresh leaves xdataGr at its last good numbers.
  EXPECT_EQ(ws->import().xdataGr, (std::vector<double>{-10, 5})) << "a failed refresh keeps the numbers";
}

TEST_F(XyzMaker, HandValuesFollowTheListRuleAndRefresh) {
  addSource(folder("h", {{"a", 2}, {"b", 2}, {"c", 2}}));
  m->addautocb->setChecked(false);
  m->xGrList->clear();
  m->xGrValue->setText("1");
  press("xGraddBtn");
  m->xGrValue->setText("2");
  press("xGraddBtn");
  // With nothing selected, a hand value goes on top of the list.
  EXPECT_EQ(rows(m->xGrList), QStringList({"2", "1"})) << "nothing selected: on top";
  m->xGrList->setCurrentRow(1);
  m->xGrValue->setText("3");
  // With a row selected, the new value goes below that row.
  press("xGraddBtn");
  EXPECT_EQ(rows(m->xGrList), QStringList({"2", "1", "3"}));
  EXPECT_EQ(ws->import().xdataGr, (std::vector<double>{1, 2, 3}));
  // xdataGr is sorted, while xdataGrnotsort keeps the list order.
  EXPECT_EQ(ws->import().xdataGrnotsort, (std::vector<double>{2, 1, 3}));
  EXPECT_TRUE(m->xGrList->item(2)->flags() & Qt::ItemIsEditable);

  m->xGrList->clearSelection();
  // With nothing selected, removing takes the top row.
  press("xGrremBtn");
  EXPECT_EQ(rows(m->xGrList), QStringList({"1", "3"}));
  m->xGrList->item(1)->setSelected(true);
  press("xGrremBtn");
  EXPECT_EQ(rows(m->xGrList), QStringList({"1"}));

  // With values from names, a refresh puts the names' values back.
  m->addautocb->setChecked(true);
  m->xGrValue->setText("9");
  // With values from names, adding refreshes the list from the three members, so the typed 9 is
  // dropped.
  press("xGraddBtn");
  EXPECT_EQ(m->xGrList->count(), 3);
  EXPECT_FALSE(rows(m->xGrList).contains("9"));
}

TEST_F(XyzMaker, MembersTakePartAsListedAtTheLastRefresh) {
  addSource(folder("l", {{"a", 2}, {"b", 3}}));
  m->addautocb->setChecked(false);
  setValues({"1", "2"});
  m->dataGrList->addItem("not read");
  // Adding a row and moving it to the top after the refresh does not change the members used. The
  // group is still made.
  m->dataGrList->insertItem(0, m->dataGrList->takeItem(2));
  m->Grname->setText("L");
  press("addtoGroup");
  ASSERT_NE(ws->import().dGr.find("L"), nullptr) << "the list changed after the refresh: not counted";
  // The refresh now reads the edited list, including "not read", and the next group is refused and
  // logged.
  press("autogenX");
  m->Grname->setText("L2");
  const QString before = readLog();
  press("addtoGroup");
  EXPECT_NE(readLog(), before);
  EXPECT_EQ(ws->import().dGr.find("L2"), nullptr);
}

TEST_F(XyzMaker, ButtonsShowTheirRecordAndTheLastOneGoes) {
  addSource(folder("b", {{"a", 2}, {"b", 3}}));
  setValues({"2", "1"});
  m->Grname->setText("A");
  press("addtoGroup");
  setValues({"5"});
  m->Grname->setText("B");
  press("addtoGroup");
  // A name made earlier, not last: replaced in place, no second button.
  setValues({"8", "9"});
  m->Grname->setText("A");
  // A name already made is replaced in place. Its button and its place in dGrnames stay.
  press("addtoGroup");
  ASSERT_EQ(groupButtons(m).size(), 2);
  EXPECT_EQ(ws->import().dGrnames, QStringList({"A", "B"}));

  QStringList shownMembers, shownValues;
  QSize size;
  kvtest::answerNextModal([&](QWidget* w) {
    size = w->size();
    shownMembers = rows(w->findChild<QListWidget*>("members"));
    shownValues = rows(w->findChild<QListWidget*>("values"));
    w->close();
  });
  groupButtons(m)[0]->click();
  // A group's button opens a 250 by 300 window listing the members and the values kept when the
  // group was made.
  EXPECT_EQ(size, QSize(250, 300));
  EXPECT_EQ(shownMembers, ws->import().dlistGr);
  EXPECT_EQ(shownValues, QStringList({"8.0", "9.0"}));

  // Removing takes the group added last, B, even though A was remade after it.
  press("remfrGr");
  EXPECT_EQ(ws->import().dGrnames, QStringList{"A"});
  EXPECT_EQ(ws->import().dGr.find("B"), nullptr);
  EXPECT_EQ(groupButtons(m).size(), 1);
  press("remfrGr");
  const QString before = readLog();
  // A third removal, with no group left, writes to the log.
  press("remfrGr");
  EXPECT_NE(readLog(), before) << "no group left to remove";
  EXPECT_TRUE(groupButtons(m).isEmpty());

  // After removing, the name can be used again.
  m->Grname->setText("A");
  // Once removed, the name can be used again and gets a new button.
  press("addtoGroup");
  EXPECT_EQ(groupButtons(m).size(), 1);
}

TEST_F(XyzMaker, CleanEmptiesTheMakerAndLeavesSentMaps) {
  addSource(folder("c", {{"a", 2}, {"b", 3}}));
  // The add button is enabled by hand so the check below shows that cleaning disables it.
  m->addGrButton->setEnabled(true);
  setValues({"1", "2"});
  m->Grname->setText("C");
  press("addtoGroup");
  press("grtomain");
  press("cleanGrBtn");
  for (QComboBox* box : {m->GrLoc, m->dataGrBox}) EXPECT_EQ(box->count(), 0);
  for (QListWidget* list : {m->xGrList, m->dataGrList}) EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(groupButtons(m).isEmpty());
  EXPECT_TRUE(ws->import().dGr.empty());
  EXPECT_TRUE(ws->import().dGrtemp.empty());
  EXPECT_TRUE(ws->import().dGrnames.isEmpty());
  EXPECT_TRUE(ws->import().grdatanames.empty());
  EXPECT_FALSE(m->addGrButton->isEnabled());
  // Cleaning empties the maker's own state but keeps the map already sent to the workspace.
  EXPECT_NE(ws->d.find("C"), nullptr);
  EXPECT_NE(ws->dataBox->findText("C"), -1);
}

}  // namespace
}  // namespace kv
