/*
 * Tests a workspace's import-preset window. It covers applying a preset record to the widgets and
 * capturing them back, adding, replacing and removing presets, where the window opens, loading and
 * saving preset list files, reading data through the window's layout, and the preset a new
 * workspace starts with. A preset list is a QStringList. Its first line joins the names with
 * commas, then comes one comma-separated record per name in that order, and a last line names the
 * default. A record has nineteen fields: x's mode, start row, column and factor; the same four for
 * y; delimiter; file ending; data mode; z's start row and column; flip flag; three labels; and the
 * x and y rules.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/preset_list.h"
#include "import/reader.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/xyz_maker_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// x generated with factor 0.5; y from columns; space delimiter; .dat files; xy mode; flipped;
// labels with '_' for blanks; an x rule of y-row/col.
const QString kIndexRecord = QStringLiteral(
    "none,1,1,0.5,col,1,1,1,space,dat,xy,1,1,flipped,Index_no,Counts,Z,y-row/col,y-Exist");
// x from row 1, column 1 and y from row 1, column 2 of comma-separated .csv files; xy mode with z
// at row 2, column 2.
const QString kColumnRecord =
    QStringLiteral("col,1,1,1,col,1,2,1,comma,csv,xy,2,2,not-flipped,X_(a.u.),Y_(a.u.),Z_(a.u.),x-Exist,y-Exist");
// x from a row and y from a column; xyz mode with z starting at row 7, column 3.
const QString kMapRecord =
    QStringLiteral("row,1,2,1,col,2,1,1,comma,csv,xyz,7,3,not-flipped,X,Y,Z,x-Exist,y-Exist");

// ASSERT_TRUE in a void helper fails the test but returns only from the helper, so the caller goes
// on.
void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// written content.
QByteArray readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList comboItems(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// The workspace's Decorate page, typed.
plotDecorator* decoratorOf(const coreWindow* ws) { return qobject_cast<plotDecorator*>(ws->decoratePage()); }

// A workspace inside a project window, so its status notes have a bar to go to.
class ImportWindow : public ::testing::Test {
 protected:
  // ws and impw point into pw, which the fixture holds.
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    impw = ws->impw();
  }

  // Puts a list in memory and in both combo boxes, as a loader does, without applying anything.
  void useList(const QStringList& list) {
    ws->import().impw_list = list;
    impw->listprefs->clear();
    ws->listprefs_main->clear();
    // The combo boxes get the names sorted, not in the names line's order.
    impw->listprefs->addItems(sortedPresetNames(list));
    ws->listprefs_main->addItems(sortedPresetNames(list));
  }

  void choose(const QString& name) {
    kvtest::chooseEntry(impw->listprefs, name);
    // Emitting activated runs the apply handler as a user's pick does.
    emit impw->listprefs->activated(impw->listprefs->currentIndex());
  }

  // The last message in the project window's status bar.
  QString status() const { return kvtest::lastStatus(pw->statusBar()); }

  // home is declared first, so it is built before and destroyed after the project window.
  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  impOptionsWindow* impw = nullptr;
};

TEST_F(ImportWindow, RecordAppliesToTheExactWidgetStatesAndIsWrittenBackFromThem) {
  useList({"Column,Index", kColumnRecord, kIndexRecord, "Column"});
  choose("Column");
  // A y rule set by hand between the two choices, to see what applying Index leaves in place.
  impw->multYwith->setCurrentText("z-col");
  choose("Index");

  // Each field of kIndexRecord lands in its widget. "none" checks the x-none box, "dat" shows as
  // ".dat" and "Index_no" shows as "Index no".
  EXPECT_TRUE(impw->xnonecb->isChecked());
  EXPECT_TRUE(impw->ycolcb->isChecked());
  EXPECT_EQ(impw->rowXst->text(), "1");
  EXPECT_EQ(impw->colXst->text(), "1");
  EXPECT_EQ(impw->coefx->text(), "0.5");
  EXPECT_EQ(impw->rowYst->text(), "1");
  EXPECT_EQ(impw->colYst->text(), "1");
  EXPECT_EQ(impw->coefy->text(), "1");
  EXPECT_EQ(impw->dlmtr->currentText(), "space");
  EXPECT_EQ(impw->dendwith->currentText(), ".dat");
  EXPECT_TRUE(impw->xy->isChecked());
  EXPECT_FALSE(impw->xyz->isChecked());
  EXPECT_EQ(impw->rowZst->text(), "1");
  EXPECT_EQ(impw->colZst->text(), "1");
  EXPECT_TRUE(impw->flipdatacb->isChecked());
  EXPECT_EQ(impw->xlabel->text(), "Index no");
  EXPECT_EQ(impw->ylabel->text(), "Counts");
  EXPECT_EQ(impw->zlabel->text(), "Z");
  EXPECT_EQ(impw->multXwith->currentText(), "y-row/col");
  EXPECT_EQ(impw->multYwith->currentText(), "z-col");  // "y-Exist" leaves it alone
  // Applying in the window also selects the preset in the workspace's box.
  EXPECT_EQ(ws->listprefs_main->currentText(), "Index");

  impw->newPreset->setText("my preset, A");
  // The name is stored with its blanks and comma turned into '_' ("my preset, A" becomes
  // "my_preset__A"). The record captured from the widgets equals Index's and is appended. The last
  // line now reads Index, and both boxes stay on Index.
  impw->addpresetButton->click();
  EXPECT_EQ(ws->import().impw_list, QStringList({"Column,Index,my_preset__A", kColumnRecord, kIndexRecord, kIndexRecord, "Index"}));
  EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Column", "Index", "my_preset__A"}));
  EXPECT_EQ(comboItems(ws->listprefs_main), QStringList({"Column", "Index", "my_preset__A"}));
  EXPECT_EQ(impw->listprefs->currentText(), "Index");
  EXPECT_EQ(ws->listprefs_main->currentText(), "Index");
}

TEST_F(ImportWindow, UnknownValuesShortAndLongRecordsLeaveTheirWidgetsAlone) {
  // Unknown x and y modes, delimiter, ending, data mode, flip flag and rules, escaped labels, and
  // two extra fields after the nineteenth.
  const QString odd = "col,3,4,2,row,5,6,3,semicolon,xls,xyzw,8,9,maybe,a_b,c%2C_d,%23e%25,z-foo,q";
  const QString shortRecord = "row,7";
  useList({"Column,Odd,Short", kColumnRecord, odd + ",extra,fields", shortRecord, "Column"});
  choose("Column");
  choose("Odd");
  // Modes, numbers and labels apply. Unknown values (semicolon, xls, xyzw, maybe) leave Column's
  // comma, .csv, xy and unflipped state in place.
  EXPECT_TRUE(impw->xcolcb->isChecked());
  EXPECT_TRUE(impw->yrowcb->isChecked());
  EXPECT_EQ(impw->dlmtr->currentText(), ",");
  EXPECT_EQ(impw->dendwith->currentText(), ".csv");
  EXPECT_TRUE(impw->xy->isChecked());
  EXPECT_FALSE(impw->flipdatacb->isChecked());
  EXPECT_EQ(impw->xlabel->text(), "a b");
  EXPECT_EQ(impw->ylabel->text(), "c, d");
  EXPECT_EQ(impw->zlabel->text(), "#e%");
  // A rule that the combo box does not offer leaves it with no item selected.
  EXPECT_EQ(impw->multXwith->currentIndex(), -1);
  EXPECT_EQ(impw->multYwith->currentIndex(), -1);

  // Short has two fields. Row mode and start row 7 apply, while colXst keeps Odd's 4 and ylabel
  // keeps Odd's label.
  choose("Short");
  EXPECT_TRUE(impw->xrowcb->isChecked());
  EXPECT_EQ(impw->rowXst->text(), "7");
  EXPECT_EQ(impw->colXst->text(), "4");
  EXPECT_EQ(impw->ylabel->text(), "c, d");
}

TEST_F(ImportWindow, ADataModeFieldSwitchesTheModeBeforeTheLaterFieldsAreApplied) {
  useList({"Column,Map", kColumnRecord, kMapRecord, "Column"});
  choose("Column");
  QStringList seenAtSwitch;
  // Records what the fields show the moment the data mode switches, to place the switch among the
  // field updates.
  QObject::connect(impw->xyz, &QRadioButton::toggled, impw, [&](bool on) {
    seenAtSwitch << (on ? "xyz" : "xy") << impw->colXst->text() << impw->dlmtr->currentText() << impw->rowZst->text();
  });
  // At the switch to xyz, colXst already shows Map's 2 while rowZst still shows Column's 2. Only
  // after the switch does rowZst become 7.
  choose("Map");
  EXPECT_EQ(seenAtSwitch, QStringList({"xyz", "2", ",", "2"}));
  EXPECT_EQ(impw->rowZst->text(), "7");
  seenAtSwitch.clear();
  // Going back, the switch to xy sees Column's colXst 1 and Map's rowZst 7, which then becomes
  // Column's 2.
  choose("Column");
  EXPECT_EQ(seenAtSwitch, QStringList({"xy", "1", ",", "7"}));
  EXPECT_EQ(impw->rowZst->text(), "2");
}

TEST_F(ImportWindow, CapturedRecordKeepsRulesOnlyForAGeneratedAxis) {
  useList({"Column", kColumnRecord, "Column"});
  choose("Column");
  // x stays read from a column while y becomes generated with a z-row rule.
  impw->ynonecb->setChecked(true);
  impw->multYwith->setCurrentText("z-row");
  impw->xlabel->setText("Energy (eV)");
  impw->newPreset->setText("gen");
  impw->addpresetButton->click();
  // The captured record has x-Exist for x, which is read from a column, and keeps z-row for the
  // generated y. Field 14 stores the label with '_' for the blank.
  const ImportPreset p = parseImportPreset(ws->import().impw_list.at(2));
  EXPECT_EQ(p.xRule, "x-Exist");
  EXPECT_EQ(p.yRule, "z-row");
  EXPECT_EQ(ws->import().impw_list.at(2).split(',').at(14), "Energy_(eV)");
  impw->xlabel->setText("other");
  // Choosing gen restores its stored label over the later edit.
  choose("gen");
  EXPECT_EQ(impw->xlabel->text(), "Energy (eV)");
}

TEST_F(ImportWindow, AddingAnExistingNameReplacesItsRecordAndSaysSo) {
  useList({"Column,Index", kColumnRecord, kIndexRecord, "Column"});
  choose("Index");
  impw->coefx->setText("0.25");
  impw->newPreset->setText("Index");
  // Adding under an existing name overwrites that record in place. The list keeps four lines and
  // field 3 of Index's record becomes 0.25.
  impw->addpresetButton->click();
  EXPECT_EQ(ws->import().impw_list.size(), 4);
  EXPECT_EQ(ws->import().impw_list.at(2).split(',').at(3), "0.25");
  EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Column", "Index"}));
  EXPECT_EQ(status(), "Preset Index replaced");

  // A name of blanks and commas only is no name.
  impw->newPreset->setText("");
  // An empty name adds nothing.
  impw->addpresetButton->click();
  EXPECT_EQ(ws->import().impw_list.size(), 4);
}

TEST_F(ImportWindow, RemovingKeepsTheDefaultLineAndLeavesTheNeighbourUnapplied) {
  useList({"Column,Index,Map", kColumnRecord, kIndexRecord, kMapRecord, "Index"});
  choose("Index");
  // Removing Index drops its name and record, but the last line still names Index.
  impw->rempresetButton->click();
  EXPECT_EQ(ws->import().impw_list, QStringList({"Column,Map", kColumnRecord, kMapRecord, "Index"}));
  EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Column", "Map"}));
  EXPECT_EQ(comboItems(ws->listprefs_main), QStringList({"Column", "Map"}));
  EXPECT_TRUE(impw->xnonecb->isChecked());  // the neighbour shown is not applied
  EXPECT_EQ(ws->listprefs_main->currentText(), impw->listprefs->currentText());

  // A name the list lacks is logged and changes nothing.
  impw->listprefs->addItem("Ghost");
  impw->listprefs->setCurrentText("Ghost");
  impw->rempresetButton->click();
  EXPECT_EQ(ws->import().impw_list, QStringList({"Column,Map", kColumnRecord, kMapRecord, "Index"}));
  // The refused removal leaves an exception log behind.
  EXPECT_TRUE(QFile::exists(exceptionLogPath()));
}

TEST_F(ImportWindow, OpensBesideTheButtonMovedLeftByAShareOfTheProjectWidthInsideTheScreen) {
  // Where it fits: exactly beside the button (the XY+Z maker's, near the screen's left edge).
  ws->import().xyzmaker->show();
  ws->import().xyzmaker->move(10, 10);
  QApplication::processEvents();
  ws->import().xyzmaker->impGrOptionsBtn->click();
  const QPoint maker = ws->import().xyzmaker->impGrOptionsBtn->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(impw->isVisible());
  // The left edge is the button's screen x minus 5% of the workspace width, at the button's own y.
  EXPECT_EQ(impw->pos(), QPoint(static_cast<int>(maker.x() - 0.05 * ws->uisize_main.width()), maker.y()));
  impw->hide();

  // A full-width project window puts the button at the right edge: the window moves inside.
  const QRect free = pw->screen()->availableGeometry();
  pw->show();
  pw->setGeometry(free);
  QApplication::processEvents();
  ws->impOptionsBtn->click();
  const QPoint corner = ws->impOptionsBtn->mapToGlobal(QPoint(0, 0));
  ASSERT_GT(static_cast<int>(corner.x() - 0.05 * ws->uisize_main.width()) + impw->width(), free.right())
      << "the button must stand where the window would not fit beside it";
  EXPECT_TRUE(free.contains(impw->frameGeometry()));
  // The window is pushed left until its frame's right edge meets the free area's right edge,
  // keeping the button's y.
  EXPECT_EQ(impw->frameGeometry().right(), free.right());
  EXPECT_EQ(impw->pos().y(), corner.y());
}

TEST_F(ImportWindow, SettingsButtonShowsAndHidesTheDetails) {
  // One click shows the details and save frames, relabels the button and clears presetHidden. A
  // second click undoes all three.
  impw->showHideSettings->click();
  EXPECT_FALSE(impw->detailsFrame->isHidden());
  EXPECT_FALSE(impw->saveFrame->isHidden());
  EXPECT_EQ(impw->showHideSettings->text(), "Hide Settings");
  EXPECT_FALSE(ws->import().presetHidden);
  impw->showHideSettings->click();
  EXPECT_TRUE(impw->detailsFrame->isHidden());
  EXPECT_TRUE(impw->saveFrame->isHidden());
  EXPECT_EQ(impw->showHideSettings->text(), "Show Settings");
  EXPECT_TRUE(ws->import().presetHidden);
}

TEST_F(ImportWindow, MainAndDecoratePresetBoxesApplyTheirPreset) {
  useList({"Column,Index,Map", kColumnRecord, kIndexRecord, kMapRecord, "Column"});
  // The workspace's box applies its preset through the window, which then shows Index.
  kvtest::chooseEntry(ws->listprefs_main, "Index");
  emit ws->listprefs_main->activated(ws->listprefs_main->currentIndex());
  EXPECT_EQ(impw->listprefs->currentText(), "Index");
  EXPECT_TRUE(impw->xnonecb->isChecked());

  // The Decorate page's box does the same and also moves the workspace's box to Map.
  kvtest::chooseEntry(decoratorOf(ws)->listprefs_main, "Map");
  emit decoratorOf(ws)->listprefs_main->activated(decoratorOf(ws)->listprefs_main->currentIndex());
  EXPECT_EQ(impw->listprefs->currentText(), "Map");
  EXPECT_TRUE(impw->xyz->isChecked());
  EXPECT_EQ(ws->listprefs_main->currentText(), "Map");

  // A name that no entry shows leaves the window as it is.
  ws->listprefs_main->setCurrentIndex(-1);
  // The window's box ends with no selection, while its widgets keep Map's xyz mode.
  ws->prefimp_main();
  EXPECT_EQ(impw->listprefs->currentIndex(), -1);
  EXPECT_TRUE(impw->xyz->isChecked());
}

// ---- preset list files ----

TEST_F(ImportWindow, ListFileRoundTripsThroughLoadAndSaveAsDefault) {
  // The names in file order are beta, Alpha, alpha, paired with the Column, Index and Map records.
  // The default is Alpha, and the file ends with a line break.
  const QByteArray file = "beta,Alpha,alpha\n" + kColumnRecord.toUtf8() + "\n" + kIndexRecord.toUtf8() + "\n" +
                          kMapRecord.toUtf8() + "\nAlpha\n";
  const QString path = QDir(home.path()).filePath("mine.txt");
  writeText(path, file);
  impw->presetloc->setText(path);
  impw->loadimpButton->click();
  // The in-memory list is the file's lines, while the combo boxes show the names sorted.
  EXPECT_EQ(ws->import().impw_list, QString::fromUtf8(file).trimmed().split('\n'));
  EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Alpha", "alpha", "beta"}));
  EXPECT_EQ(comboItems(ws->listprefs_main), QStringList({"Alpha", "alpha", "beta"}));
  EXPECT_EQ(ws->import().defPreset, "Alpha");
  // Load applies the alphabetically first preset.
  EXPECT_EQ(ws->listprefs_main->currentText(), "Alpha");
  // Alpha owns the second record, Index's, so x is generated.
  EXPECT_TRUE(impw->xnonecb->isChecked());

  // Saving as default writes back exactly the loaded bytes and points the location field at the
  // default file.
  impw->defpresetButton->click();
  EXPECT_EQ(readText(defaultImportListPath()), file);
  EXPECT_EQ(impw->presetloc->text(), defaultImportListPath());

  // Saving after choosing another preset makes it the default of the written file.
  choose("beta");
  // The default line of the written file then reads beta.
  impw->defpresetButton->click();
  EXPECT_EQ(loadImportList(defaultImportListPath()).last(), "beta");
}

TEST_F(ImportWindow, CommentsAndEmptyLinesAreDroppedOnLoad) {
  const QString path = QDir(home.path()).filePath("commented.txt");
  // A '#' starts a comment anywhere on a line, and the text before it is kept without its trailing
  // blanks. Empty lines are dropped too.
  writeText(path, "# instruments\nColumn,Index  # names\n\n" + kColumnRecord.toUtf8() + "\n\n" + kIndexRecord.toUtf8() +
                      "#old\nIndex\n");
  impw->presetloc->setText(path);
  impw->loadimpButton->click();
  EXPECT_EQ(ws->import().impw_list, QStringList({"Column,Index", kColumnRecord, kIndexRecord, "Index"}));
}

TEST_F(ImportWindow, AFailedLoadKeepsThePresetsWithTheRedNote) {
  useList({"Column,Mine", kColumnRecord, kIndexRecord, "Column"});
  const QStringList before = ws->import().impw_list;
  const QString blank = QDir(home.path()).filePath("blank.txt");
  // blank.txt has a record with a blank ("col 1"), missing.txt is never written, and short.txt has
  // two names but one record.
  writeText(blank, "A,B\n" + kColumnRecord.toUtf8() + "\ncol 1\nA\n");
  const QString missing = QDir(home.path()).filePath("missing.txt");
  const QString shortList = QDir(home.path()).filePath("short.txt");
  writeText(shortList, "A,B\n" + kColumnRecord.toUtf8() + "\nA\n");
  for (const QString& path : {blank, missing, shortList}) {
    SCOPED_TRACE(path.toStdString());
    impw->presetloc->setText(path);
    bool noteSeen = false;
    // The note may stand only while the click is handled, so a timer looks every 50 ms for a
    // visible top-level label with its text.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && l->text() == "Select preset location")
          noteSeen = true;
    });
    probe.start(50);
    impw->loadimpButton->click();
    EXPECT_TRUE(noteSeen);
    // Each failed load keeps the list and the box entries as they were.
    EXPECT_EQ(ws->import().impw_list, before);
    EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Column", "Mine"}));
  }
}

TEST_F(ImportWindow, SelectLoadsTheChosenFileAndCancelEmptiesTheLocation) {
  const QString path = QDir(home.path()).filePath("chosen.txt");
  writeText(path, "Zeta,Eta\n" + kColumnRecord.toUtf8() + "\n" + kIndexRecord.toUtf8() + "\nZeta\n");
  ws->import().defPreset = "kept";
  QString title;
  // The dialog is answered with the path, which is then loaded. The names are sorted and Eta,
  // coming first, is applied with Index's record, while defPreset keeps its earlier value.
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    kvtest::chooseInDialog(dlg, {path});
  });
  impw->selectimpButton->click();
  EXPECT_EQ(title, "Select Preset File");
  EXPECT_EQ(impw->presetloc->text(), path);
  EXPECT_EQ(comboItems(impw->listprefs), QStringList({"Eta", "Zeta"}));
  EXPECT_EQ(ws->import().defPreset, "kept");
  EXPECT_TRUE(impw->xnonecb->isChecked());  // Eta applied

  const QStringList list = ws->import().impw_list;
  // Cancelling empties the location field and keeps the list.
  kvtest::answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  impw->selectimpButton->click();
  EXPECT_TRUE(impw->presetloc->text().isEmpty());
  EXPECT_EQ(ws->import().impw_list, list);
}

TEST_F(ImportWindow, SaveWritesTheChosenFileAndAFailedSaveShowsTheRedNote) {
  useList({"Column,Index", kColumnRecord, kIndexRecord, "Column"});
  choose("Index");
  const QString path = QDir(home.path()).filePath("saved.txt");
  QString title;
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    kvtest::chooseInDialog(dlg, {path});
  });
  // The saved file's last line names Index, the preset shown, instead of Column.
  impw->savepresetsButton->click();
  EXPECT_EQ(title, "Create New File");
  EXPECT_EQ(loadImportList(path), QStringList({"Column,Index", kColumnRecord, kIndexRecord, "Index"}));

  // A label the list file cannot hold (a line end) is refused on writing.
  impw->xlabel->setText("two\nlines");
  impw->newPreset->setText("bad");
  impw->addpresetButton->click();
  pw->statusBar()->clearMessage();
  // The refusal comes on writing: the status reads "Preset list not saved" and no default file is
  // created.
  impw->defpresetButton->click();
  EXPECT_EQ(status(), "Preset list not saved");
  EXPECT_FALSE(QFile::exists(defaultImportListPath()));
}

// ---- reading through the window ----

TEST_F(ImportWindow, ReaderTakesTheWindowLayoutAndThePresetShownInTheWorkspace) {
  // Space is Column's record with the delimiter switched to space. Column is applied, so the
  // window reads comma-separated .csv files.
  useList({"Column,Space", kColumnRecord, QString(kColumnRecord).replace("comma", "space"), "Column"});
  choose("Column");
  const QString folder = QDir(home.path()).filePath("run7");
  QDir().mkpath(folder);
  // The last line has a single field, so it is dropped and reported, leaving three y values. b.txt
  // has another ending and is not read.
  writeText(folder + "/a.csv", "x,y\n1,10\n2,20\n3,30\n4\n");
  writeText(folder + "/b.txt", "1,2\n");

  const ReadResult r = ws->import().xyzdatagenerator(folder);
  // The key joins the file's base name, the folder's name and the applied preset's name.
  const QString key = "a     /run7     /Column";
  ASSERT_EQ(r.data.size(), 1u);
  ASSERT_TRUE(r.data.contains(key));
  EXPECT_EQ(r.data.at(key).y.size(), 3);
  EXPECT_EQ(r.names, QStringList({"a"}));
  EXPECT_EQ(r.folders, QStringList({"run7"}));
  EXPECT_EQ(r.warnings, QStringList({"Rows of other length dropped: 1 (a.csv)"}));
  // showReadWarnings returns whether there was anything to show and puts the warning in the status
  // bar.
  EXPECT_TRUE(ws->import().showReadWarnings(r.warnings));
  EXPECT_EQ(status(), "Rows of other length dropped: 1 (a.csv)");
  EXPECT_FALSE(ws->import().showReadWarnings({}));

  const ReadResult one = ws->import().xyzdatagenerator(folder + "/a.csv", "Files");
  EXPECT_TRUE(one.data.contains(key));
  // In single mode the key uses fixed sample names instead of the file and folder names.
  const ReadResult sample = ws->import().xyzdatagenerator(folder + "/a.csv", "single");
  EXPECT_TRUE(sample.data.contains("Sample Data     /Sample Data Location     /Column"));

  // With .xlsx as the ending, reading the folder throws in both the default and the Folders mode.
  impw->dendwith->setCurrentText(".xlsx");
  EXPECT_THROW(ws->import().xyzdatagenerator(folder), Error);
  EXPECT_THROW(ws->import().xyzdatagenerator(folder, "Folders"), Error);
}

// ---- workspace start ----

TEST(ImportStart, ANewWorkspaceStartsWithTheDefaultPresetApplied) {
  kvtest::FreshHome home;
  // The file's last line names Mine, whose record is Index's. A new workspace shows it applied: x
  // generated, space delimiter, label "Index no".
  writeText(defaultImportListPath(),
            "Column,Mine\n" + kColumnRecord.toUtf8() + "\n" + kIndexRecord.toUtf8() + "\nMine\n");
  projectWindow pw(qApp, nullptr, "Project");
  coreWindow* ws = pw.tbw->wdg;
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->impw()->presetloc->text(), defaultImportListPath());
  EXPECT_EQ(ws->import().defPreset, "Mine");
  EXPECT_EQ(ws->listprefs_main->currentText(), "Mine");
  EXPECT_EQ(ws->impw()->listprefs->currentText(), "Mine");
  EXPECT_TRUE(ws->impw()->xnonecb->isChecked());
  EXPECT_EQ(ws->impw()->dlmtr->currentText(), "space");
  EXPECT_EQ(ws->impw()->xlabel->text(), "Index no");
}

TEST(ImportStart, ADefaultFileWithABlankFallsBackToTheBuiltInListSilently) {
  kvtest::FreshHome home;
  // The record "col 1" has a blank, so the built-in list replaces the file. The location shows
  // presets_default.txt, and the boxes show the built-in default and sorted names.
  writeText(defaultImportListPath(), "Column\ncol 1\nColumn\n");
  projectWindow pw(qApp, nullptr, "Project");
  coreWindow* ws = pw.tbw->wdg;
  ASSERT_NE(ws, nullptr);
  const QStringList builtin = loadImportList(builtinImportListPath());
  EXPECT_EQ(ws->import().impw_list, builtin);
  EXPECT_EQ(ws->impw()->presetloc->text(), "presets_default.txt");
  EXPECT_EQ(ws->listprefs_main->currentText(), importDefaultName(builtin));
  EXPECT_EQ(comboItems(ws->impw()->listprefs), sortedPresetNames(builtin));
}

}  // namespace
}  // namespace kv
