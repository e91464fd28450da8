/*
 * GUI tests of the Decorate page. Each fixture builds a projectWindow in a fresh home folder,
 * takes its workspace's decorateArea and plotDecorator page, and drives buttons, lists and combo
 * boxes as a user would. Refresh reads the folder chosen in filesLoc, using the import window's
 * extension, and fills dDec, dataBox and rcList while reporting in the status bar. Presets live in
 * area->impw_list as a names line, one line per preset and the default name last, and are applied
 * when listprefs emits activated. The checks cover status texts and colours, growth of the
 * exception log, the saved user file's bytes and what a newly built window reads back.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QProcess>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "decorator/decor_presets.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/imp_options_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

// A 39-field preset line. The tests index it as 4 for the title, 12 to 22 for sizes, 32 for
// colours, 33 for markers and 34 to 38 for the show switches.
const QString kExampleLine =
    "3:2,(a),5,10,Sample_space_A_and__space_run_space_2,,Counts,x_and_y,Arial,Arial,Arial,Arial,12,14,12,10,15,12,2,"
    "5,4,10,10,minorOff,bold,normal,normal,normal,normal,rgb,custColors,autoMarkers,(255.0-0.0-0.0)_and_(0.0-0.0-"
    "255.0),none,labelOn,titleOn,none,yOn,none";

// A missing log gives size 0; tests compare the size before and after a step to see whether
// something was logged.
qint64 logSize() { return QFileInfo(exceptionLogPath()).size(); }

class DecorPage : public ::testing::Test {
 public:
  void SetUp() override {
    // The home member is built before SetUp runs, so the window already sees the fresh home
    // folder.
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    area = &ws->decorate();
    page = ws->decorate().page();
    ASSERT_NE(page, nullptr);
  }
  // The window is destroyed here, before the members, so the fresh home still exists while the
  // window shuts down.
  void TearDown() override { pw.reset(); }

  QString status() const { return kvtest::lastStatus(pw->statusBar()); }
  void pick(const QString& name) {
    kvtest::chooseEntry(page->listprefs, name);
    // Setting the current entry does not emit activated in Qt; the signal is emitted by hand so
    // the preset is applied as on a user's pick.
    emit page->listprefs->activated(page->listprefs->currentIndex());
  }
  static QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // Text and style of the pop-up note that the call shows.
  static std::pair<QString, QString> popNote(const std::function<void()>& call) {
    std::pair<QString, QString> seen;
    // A single-shot timer fires only inside an event loop. The note is therefore caught only if
    // the call keeps one running past 150 ms while the white label is visible; otherwise both
    // strings stay empty.
    QTimer::singleShot(150, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<QLabel*>(top);
            l && l->isVisible() && l->styleSheet().startsWith("QLabel { background-color : white"))
          seen = {l->text(), l->styleSheet()};
    });
    call();
    return seen;
  }
  static QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }

  // Declared before pw, so the home outlives the window.
  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  decorateArea* area = nullptr;
  plotDecorator* page = nullptr;
};

TEST_F(DecorPage, RefreshReadsTheFolderAndListsTheCurves) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/spectra";
  QDir().mkpath(folder);
  kvtest::writeFile(folder + "/b_run.csv", "A,,B,\nEnergy (eV),Counts,,\n1,10,1,100\n2,20,2,200\n");
  kvtest::writeFile(folder + "/a_run.csv", "Only,\nTime,Signal\n1,5\n2,6\n");
  kvtest::writeFile(folder + "/Z_run.csv", "C,,D,,E,\nx,y\n1,1,1,1,1,1\n2,2,2,2,2,2\n");
  page->filesLoc->addItem(folder);
  page->filesLoc->setCurrentIndex(page->filesLoc->count() - 1);

  page->refreshButton->click();
  // One data set per .csv file.
  EXPECT_EQ(ws->decorate().dDec().size(), 3u);
  // Character codes: capitals first.
  EXPECT_EQ(items(page->dataBox), QStringList({"Z_run     /spectra", "a_run     /spectra", "b_run     /spectra"}));
  // After a refresh, the first sorted key is selected and its curves are listed.
  EXPECT_EQ(page->dataBox->currentText(), "Z_run     /spectra");
  // Z_run's title row "C,,D,,E," gives three curves.
  EXPECT_EQ(items(page->rcList), QStringList({"C", "D", "E"}));
  EXPECT_EQ(page->rcList->currentRow(), 0);
  EXPECT_TRUE(page->rcList->item(0)->isSelected());
  EXPECT_TRUE(page->rcList->item(2)->flags() & Qt::ItemIsEditable);
  // The axis label fields show the label row of the selected file.
  EXPECT_EQ(page->xLabel->text(), "x");
  EXPECT_EQ(page->yLabel->text(), "y");
  EXPECT_EQ(status(), "Data loaded!");

  // Choosing another file lists its curves.
  page->dataBox->setCurrentText("b_run     /spectra");
  EXPECT_EQ(items(page->rcList), QStringList({"A", "B"}));

  // A file that cannot be laid out is left out and named in an orange note; the others load.
  kvtest::writeFile(folder + "/broken.csv", "one row only\n");
  pw->statusBar()->clearMessage();
  page->refreshButton->click();
  EXPECT_EQ(ws->decorate().dDec().size(), 3u);
  // broken.csv has only one row, so it cannot be laid out and gets no key.
  EXPECT_FALSE(ws->decorate().dDec().contains("broken     /spectra"));
  EXPECT_EQ(page->dataBox->count(), 3);
  EXPECT_EQ(status(), "Data loaded! Could not read broken.csv");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("orange"));

  // The import options' extension is the reader's: .xlsx reads nothing, changes nothing and
  // says why in red.
  QFile::remove(folder + "/broken.csv");
  // The reader takes its extension from the import window's dendwith box.
  ws->impw()->dendwith->setCurrentText(".xlsx");
  page->refreshButton->click();
  EXPECT_EQ(ws->decorate().dDec().size(), 3u);
  EXPECT_EQ(page->dataBox->count(), 3);
  EXPECT_TRUE(status().startsWith("Data not loaded: ")) << status().toStdString();
  EXPECT_TRUE(status().contains(".xlsx"));
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("red"));

  // A folder without such files empties dDec, the data box and the curve list, in orange.
  ws->impw()->dendwith->setCurrentText(".dat");
  page->refreshButton->click();
  EXPECT_TRUE(ws->decorate().dDec().empty());
  EXPECT_EQ(page->dataBox->count(), 0);
  EXPECT_EQ(page->rcList->count(), 0);
  EXPECT_EQ(status(), "No data loaded: no .dat file in spectra");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("orange"));

  // Refreshing twice gives the same data and the first key again.
  ws->impw()->dendwith->setCurrentText(".csv");
  page->refreshButton->click();
  // A second refresh rebuilds the same data and selects the first key again.
  page->refreshButton->click();
  EXPECT_EQ(ws->decorate().dDec().size(), 3u);
  EXPECT_EQ(page->dataBox->currentText(), "Z_run     /spectra");
}

TEST_F(DecorPage, AnUnreadableFileIsNamedAndTheOthersLoad) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/runs";
  QDir().mkpath(folder);
  // Padded as spreadsheets write a shorter second curve.
  kvtest::writeFile(folder + "/padded.csv", "A,,B,\nEnergy,Counts,,\n1,10,1,5\n2,20,2,6\n3,30,3,7\n4,40,,\n");
  kvtest::writeFile(folder + "/plain.csv", "C,\nTime,Signal\n1,2\n2,3\n");
  // The link points at a file that does not exist, so reading it fails and the failure is logged.
  ASSERT_TRUE(QFile::link(folder + "/moved away.csv", folder + "/link.csv"));
  page->filesLoc->addItem(folder);
  page->filesLoc->setCurrentIndex(page->filesLoc->count() - 1);
  const qint64 before = logSize();
  page->refreshButton->click();
  EXPECT_EQ(items(page->dataBox), QStringList({"padded     /runs", "plain     /runs"}));
  EXPECT_EQ(status(), "Data loaded! Could not read link.csv");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("orange"));
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(page->xLabel->text(), "Energy");
  EXPECT_EQ(items(page->rcList), QStringList({"A", "B"}));
  // The padded curve B keeps its own three values, while A keeps four.
  const DecorDataSet& padded = ws->decorate().dDec().at("padded     /runs");
  EXPECT_EQ(std::vector<double>(padded.yAll[0].begin(), padded.yAll[0].end()), (std::vector<double>{10, 20, 30, 40}));
  EXPECT_EQ(std::vector<double>(padded.yAll[1].begin(), padded.yAll[1].end()), (std::vector<double>{5, 6, 7}));

  // Nothing readable: the data box and the curve list are emptied with an orange note.
  QFile::remove(folder + "/padded.csv");
  // plain.csv now has a single row, and the dangling link is still there, so both are named.
  kvtest::writeFile(folder + "/plain.csv", "only one row\n");
  page->refreshButton->click();
  EXPECT_EQ(page->dataBox->count(), 0);
  EXPECT_EQ(page->rcList->count(), 0);
  EXPECT_TRUE(ws->decorate().dDec().empty());
  EXPECT_TRUE(status().startsWith("No data loaded: could not read ")) << status().toStdString();
  EXPECT_TRUE(status().contains("link.csv") && status().contains("plain.csv"));
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("orange"));
}

TEST_F(DecorPage, LoadRowsandColsLogsAnUnknownKey) {
  page->rcList->addItems({"kept"});
  const qint64 before = logSize();
  // Adding the first item to an empty combo box makes it current. That loads the curves of a key
  // dDec does not hold, which leaves rcList unchanged and logs the miss.
  page->dataBox->addItem("nothing here");
  EXPECT_EQ(items(page->rcList), QStringList({"kept"}));
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(status(), QStringLiteral("No decorator data set \"nothing here\""));
}

TEST_F(DecorPage, SelectButtonAppendsTheChosenFolder) {
  QTemporaryDir dir;
  const int before = page->filesLoc->count();
  // answerNextModal handles the next modal window, here the folder dialog, by pointing it at the
  // temporary folder and accepting.
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Select Directory");
    dlg->setDirectory(dir.path());
    QMetaObject::invokeMethod(dlg, "accept");
  });
  page->selectButton->click();
  ASSERT_EQ(page->filesLoc->count(), before + 1);
  EXPECT_EQ(QDir(page->filesLoc->currentText()), QDir(dir.path()));
  // Accepting stores the dialog's state in the workspace settings.
  EXPECT_FALSE(ws->settings->value("fileDialogState").toByteArray().isEmpty());

  // A rejected dialog adds no folder.
  kvtest::answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  page->selectButton->click();
  EXPECT_EQ(page->filesLoc->count(), before + 1);
}

TEST_F(DecorPage, FirstStartLoadsTheBuiltInList) {
  // With no user file, the built-in list is loaded and presetloc shows only its file name.
  EXPECT_EQ(page->presetloc->text(), "decors_default.txt");
  const QStringList builtin = readDecorPresetFile(builtinDecorPresetPath());
  EXPECT_EQ(area->impw_list, builtin);
  // The default preset is the last line of the list.
  EXPECT_EQ(area->defPreset, builtin.last());
  EXPECT_EQ(page->listprefs->currentText(), builtin.last());
  // No user file at the first start is expected, not a failure to log.
  QFile log(exceptionLogPath());
  const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
  EXPECT_FALSE(logged.contains("decors_default")) << logged.constData();
}

// Run by the test below in a copy of this program whose resource folder lacks the built-in
// preset file; registered only there, so elsewhere it is neither run nor reported as skipped.
class WithoutTheBuiltInFile : public DecorPage {
 public:
  // Gives the fixture a body so it can be registered at run time rather than by TEST_F.
  void TestBody() override;
};
// The && short-circuits: without the environment variable, RegisterTest is never called and the
// test does not exist in this run.
[[maybe_unused]] const bool kWithoutTheBuiltInFileRegistered =
    qEnvironmentVariableIsSet("KV_WITHOUT_BUILTIN_DECOR_PRESETS") &&
    ::testing::RegisterTest("DecorPage", "WithoutTheBuiltInFileTheCodedPresetStandsIn", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> DecorPage* { return new WithoutTheBuiltInFile; });

// Runs only in the child process started below, whose resources lack the built-in file.
void WithoutTheBuiltInFile::TestBody() {
  ASSERT_FALSE(QFile::exists(builtinDecorPresetPath()));
  EXPECT_EQ(area->impw_list, codedDecorPresetItems());
  EXPECT_EQ(items(page->listprefs), QStringList({"default"}));
  EXPECT_EQ(page->listprefs->currentText(), "default");
  QApplication::processEvents();
  EXPECT_EQ(status(), "The built-in decorator presets are missing: a coded default stands in");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("orange"));
  // The tab is a working workspace: its Decorate page inserts and takes the preset.
  pw->tbw->addDecorator(ws->decorate().page());
  EXPECT_TRUE(page->legendscb->isChecked());
}

TEST(DecorPresetsInstall, AWorkspaceIsBuiltWithoutTheBuiltInPresetFile) {
  QTemporaryDir dir;
  // On Linux, /proc/self/exe links to the running test binary.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  const QString bin = dir.filePath(QStringLiteral("bin/") + QFileInfo(self).fileName());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
  ASSERT_TRUE(QFile::copy(self, bin));
  // The program finds its resources beside its folder: every form and icon, no decors_default.txt.
  const QString from = resourceRoot(), to = dir.filePath("resources");
  for (const QString& sub : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    ASSERT_TRUE(QDir().mkpath(to + "/" + sub));
    for (const QString& f : QDir(from + "/" + sub).entryList(QDir::Files)) {
      if (f != "decors_default.txt") {
        // The resources are linked rather than copied; only decors_default.txt is left out.
        ASSERT_TRUE(QFile::link(from + "/" + sub + "/" + f, to + "/" + sub + "/" + f));
      }
    }
  }
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_WITHOUT_BUILTIN_DECOR_PRESETS", "1");
  run.setProcessEnvironment(env);
  run.start(bin, {"--gtest_filter=DecorPage.WithoutTheBuiltInFileTheCodedPresetStandsIn"});
  // The child is given up to 60 seconds.
  ASSERT_TRUE(run.waitForFinished(60000));
  const QByteArray out = run.readAllStandardOutput();
  EXPECT_EQ(run.exitCode(), 0) << out.constData();
  // A filter that matches no test also exits with 0, so the output must show one test passed.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

TEST_F(DecorPage, TheBuiltInPresetSwitchesTheLegendOn) {
  page->legendscb->setChecked(false);
  // Item 0 is the first built-in preset; applying it turns on the legend and both axis labels even
  // after legendscb was unchecked.
  pick(page->listprefs->itemText(0));
  EXPECT_TRUE(page->legendscb->isChecked());
  EXPECT_TRUE(page->xcb->isChecked());
  EXPECT_TRUE(page->ycb->isChecked());
  ASSERT_EQ(decorPresetFields(readDecorPresetFile(builtinDecorPresetPath()).value(1)).size(), kDecorPresetFields);
}

TEST_F(DecorPage, ApplyingTheExamplePresetSetsEveryWidget) {
  area->impw_list = {"ex", kExampleLine, "ex"};
  page->listprefs->clear();
  page->listprefs->addItem("ex");
  // allFonts, the marker list, custMarkers and noneMode are set away from the preset's values, so
  // each later check shows the preset applied that field.
  page->allFonts->setValue(12);
  page->mList->clear();
  page->mList->addItems({"s_and_--"});
  page->xcb->setChecked(true);
  page->legendscb->setChecked(true);
  page->custMarkers->setChecked(true);
  page->noneMode->setChecked(true);
  pick("ex");

  EXPECT_EQ(page->ratioBox->currentText(), "3:2");
  EXPECT_EQ(page->figLabel->text(), "(a)");
  EXPECT_EQ(page->loc1Coef->value(), 5);
  EXPECT_EQ(page->loc2Coef->value(), 10);
  EXPECT_EQ(page->title->text(), "Sample A, run 2");
  // Field 5 is empty, so the x label is cleared.
  EXPECT_EQ(page->xLabel->text(), "");
  EXPECT_EQ(page->yLabel->text(), "Counts");
  EXPECT_EQ(page->legends->text(), "x,y");
  for (QComboBox* f : {page->labelFname, page->titleFname, page->xyFname, page->legendsFname})
    EXPECT_EQ(f->currentText(), "Arial");
  const std::vector<int> sizes{12, 14, 12, 10, 15, 12, 2, 5, 4, 10, 10};
  // The boxes are listed in the order of fields 12 to 22.
  const QSpinBox* boxes[] = {page->labelFont, page->titleFont, page->xyFont, page->legFont,
                             page->frameW, page->allFonts, page->xyMinorTicksL, page->xyMinorTicksW,
                             page->xyTicksL, page->xyTicks, page->xyTicksW};
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(boxes[i]->value(), sizes[i]) << "field " << 12 + i;
  EXPECT_FALSE(page->minorTickcb->isChecked());
  EXPECT_TRUE(page->labelBold->isChecked());
  for (QCheckBox* b : {page->titleBold, page->xyBold, page->legendsBold, page->xyTickBold}) EXPECT_FALSE(b->isChecked());
  EXPECT_TRUE(page->rgbMode->isChecked());
  EXPECT_TRUE(page->custColors->isChecked());
  // The preset's "autoMarkers" unchecks custMarkers, and "rgb" selects rgbMode over noneMode.
  EXPECT_FALSE(page->custMarkers->isChecked());
  EXPECT_EQ(items(page->cList), QStringList({"(255.0-0.0-0.0)", "(0.0-0.0-255.0)"}));
  EXPECT_EQ(page->cList->item(0)->background().color(), QColor(255, 0, 0));
  EXPECT_TRUE(page->cList->item(1)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(items(page->mList), QStringList({"s_and_--"}));  // "none" keeps the marker list
  EXPECT_TRUE(page->labelcb->isChecked());
  EXPECT_TRUE(page->titlecb->isChecked());
  // In the show fields, "none" switches the box off: field 36 unchecks xcb and field 38 unchecks
  // legendscb. In field 33, "none" instead keeps the list.
  EXPECT_FALSE(page->xcb->isChecked());
  EXPECT_TRUE(page->ycb->isChecked());
  EXPECT_FALSE(page->legendscb->isChecked());

  // The settings written back are the line, but for the marker list kept.
  QStringList expected = decorPresetFields(kExampleLine);
  // The kept marker list is written as field 33 in place of "none".
  expected[33] = "s_and_--";
  EXPECT_EQ(decorPresetFields(area->getCurrentDecorPresets()), expected);
}

TEST_F(DecorPage, EachFontSizeOfAPresetOutlivesItsAllFontsField) {
  area->impw_list = {"ex", kExampleLine, "ex"};
  page->listprefs->clear();
  page->listprefs->addItem("ex");
  page->allFonts->setValue(9);
  pick("ex");
  // allFonts (12) lands first and copies itself into the boxes; each size field then has its say.
  const std::vector<int> sizes{12, 14, 12, 10, 15, 12, 2, 5, 4, 10, 10};
  const QSpinBox* boxes[] = {page->labelFont, page->titleFont, page->xyFont, page->legFont,
                             page->frameW, page->allFonts, page->xyMinorTicksL, page->xyMinorTicksW,
                             page->xyTicksL, page->xyTicks, page->xyTicksW};
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(boxes[i]->value(), sizes[i]) << "field " << 12 + i;
  // The marker boxes have no field: they keep what allFonts gave them.
  for (const QSpinBox* b : {page->mS, page->mE, page->mL}) EXPECT_EQ(b->value(), 12) << b->objectName().toStdString();
  // Fields 12 to 22 read back exactly as the line gave them.
  EXPECT_EQ(decorPresetFields(area->getCurrentDecorPresets()).mid(12, 11), decorPresetFields(kExampleLine).mid(12, 11));
}

// What a user types into the texts of a preset (a Greek label, a "#") is saved, read back after
// a restart and applied field by field.
TEST_F(DecorPage, AnyTextOfAPresetSavesAndComesBack) {
  const QString omega = QString::fromUtf8("\u0394E (\u03bceV)");
  page->title->setText("Run #3, cold");
  page->xLabel->setText(omega);
  page->yLabel->setText(QString::fromUtf8("Intensit\u00e9"));
  page->legends->setText("a#1,b");
  page->figLabel->setText("(#)");
  page->labelFont->setValue(17);
  page->titleFont->setValue(19);
  page->xyFont->setValue(11);
  page->newPreset->setText("greek #1");
  page->addpresetButton->click();
  // Each blank, comma and "#" of the typed name becomes one underscore: "greek #1" gives
  // "greek__1".
  EXPECT_EQ(page->listprefs->currentText(), "greek__1");
  page->defpresetButton->click();
  // Saving writes the list to the user file and points presetloc at that file.
  EXPECT_EQ(page->presetloc->text(), userDecorPresetPath());

  // A second save must work as well: nothing of the first stays in its way.
  page->defpresetButton->click();
  ASSERT_EQ(readDecorPresetFile(userDecorPresetPath()), area->impw_list);

  // A new window reads the user file and selects the saved default.
  projectWindow restarted(qApp, nullptr, QStringLiteral("Again"));
  plotDecorator* next = restarted.tbw->wdg->decorate().page();
  ASSERT_EQ(next->listprefs->currentText(), "greek__1");
  // The title and label font are changed first, so applying the preset visibly restores them.
  next->title->setText("other");
  next->labelFont->setValue(8);
  kvtest::chooseEntry(next->listprefs, "greek__1");
  emit next->listprefs->activated(next->listprefs->currentIndex());
  EXPECT_EQ(next->title->text(), "Run #3, cold");
  EXPECT_EQ(next->xLabel->text(), omega);
  EXPECT_EQ(next->yLabel->text(), QString::fromUtf8("Intensit\u00e9"));
  EXPECT_EQ(next->legends->text(), "a#1,b");
  EXPECT_EQ(next->figLabel->text(), "(#)");
  EXPECT_EQ(next->labelFont->value(), 17);
  EXPECT_EQ(next->titleFont->value(), 19);
  EXPECT_EQ(next->xyFont->value(), 11);
}

// Units typed with Latin-1 signs are saved one byte each, as an older installation sharing the
// folder reads them, and come back after a restart; a Greek letter makes the file UTF-8.
TEST_F(DecorPage, UnitSignsAreSavedAsLatin1AndComeBack) {
  // Returns an empty array while no user file exists.
  auto savedBytes = [] {
    QFile f(userDecorPresetPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  page->xLabel->setText(QString::fromUtf8("x (\u00b5m)"));
  page->yLabel->setText(QString::fromUtf8("T (\u00b0C)"));
  page->newPreset->setText("units");
  page->addpresetButton->click();
  page->defpresetButton->click();
  QByteArray bytes = savedBytes();
  // µ and ° are stored as single bytes, so no UTF-8 lead byte 0xC2 appears.
  EXPECT_TRUE(bytes.contains("x_space_(\xb5m)")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("T_space_(\xb0" "C)")) << bytes.toStdString();
  EXPECT_FALSE(bytes.contains('\xc2'));
  {
    projectWindow restarted(qApp, nullptr, QStringLiteral("Again"));
    plotDecorator* next = restarted.tbw->wdg->decorate().page();
    ASSERT_EQ(next->listprefs->currentText(), "units");
    emit next->listprefs->activated(next->listprefs->currentIndex());
    EXPECT_EQ(next->xLabel->text(), QString::fromUtf8("x (\u00b5m)"));
    EXPECT_EQ(next->yLabel->text(), QString::fromUtf8("T (\u00b0C)"));
  }

  // A Greek letter cannot be stored in Latin-1, so the whole file is written as UTF-8 and µ
  // becomes two bytes.
  page->title->setText(QString::fromUtf8("\u0394T"));
  page->addpresetButton->click();
  page->defpresetButton->click();
  bytes = savedBytes();
  EXPECT_TRUE(bytes.contains("x_space_(\xc2\xb5m)")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("\xce\x94T")) << bytes.toStdString();
  projectWindow restarted(qApp, nullptr, QStringLiteral("Again"));
  plotDecorator* next = restarted.tbw->wdg->decorate().page();
  ASSERT_EQ(next->listprefs->currentText(), "units");
  emit next->listprefs->activated(next->listprefs->currentIndex());
  EXPECT_EQ(next->title->text(), QString::fromUtf8("\u0394T"));
  EXPECT_EQ(next->yLabel->text(), QString::fromUtf8("T (\u00b0C)"));
}

TEST_F(DecorPage, AFailedSaveIsARedNoteAndTheListStays) {
  // An item typed into the colour list with a blank cannot stand in a preset line.
  page->cList->clear();
  // The blank inside the item would split the line when read back, so the save is refused before
  // anything is written.
  page->cList->addItem("(1-2-3) x");
  page->newPreset->setText("bad");
  page->addpresetButton->click();
  const QStringList kept = area->impw_list;
  const qint64 before = logSize();
  const auto seen = popNote([&] { page->defpresetButton->click(); });
  EXPECT_TRUE(seen.first.startsWith("Presets not saved: ")) << seen.first.toStdString();
  EXPECT_TRUE(seen.second.contains("red"));
  EXPECT_GT(logSize(), before);
  // No user file is created, and the list in memory stays as it was.
  EXPECT_FALSE(QFile::exists(userDecorPresetPath()));
  EXPECT_EQ(area->impw_list, kept);
}

TEST_F(DecorPage, AddingAKnownNameReplacesItAndTheLastPresetStays) {
  area->impw_list = {"one,two", kExampleLine, kExampleLine, "two"};
  page->listprefs->clear();
  page->listprefs->addItems({"one", "two"});
  page->title->setText("replaced");
  page->newPreset->setText("one");
  // Adding a name already listed replaces its line and makes it the default, so the list keeps
  // four lines with "one" last.
  page->addpresetButton->click();
  EXPECT_EQ(items(page->listprefs), QStringList({"one", "two"}));
  EXPECT_EQ(page->listprefs->currentText(), "one");
  EXPECT_EQ(decorPresetNames(area->impw_list), QStringList({"one", "two"}));
  EXPECT_EQ(readDecorPresetLine(*decorPresetLineOf(area->impw_list, "one")).title, "replaced");
  EXPECT_EQ(readDecorPresetLine(*decorPresetLineOf(area->impw_list, "two")).title, "Sample A, run 2");
  EXPECT_EQ(area->impw_list.size(), 4);
  EXPECT_EQ(area->impw_list.last(), "one");

  // Removes the current preset, "one".
  page->rempresetButton->click();
  EXPECT_EQ(items(page->listprefs), QStringList({"two"}));
  // With one preset left, removal is refused with an orange note.
  const auto seen = popNote([&] { page->rempresetButton->click(); });
  EXPECT_EQ(seen.first, "The last preset cannot be removed");
  EXPECT_TRUE(seen.second.contains("orange"));
  EXPECT_EQ(items(page->listprefs), QStringList({"two"}));
  EXPECT_EQ(decorPresetNames(area->impw_list), QStringList({"two"}));
}

TEST_F(DecorPage, ABadColourStopsTheApplyingAtItsField) {
  QStringList f = decorPresetFields(kExampleLine);
  // 300 is outside 0 to 255, so field 32 cannot be applied. Field 33 gets a marker so it can be
  // seen whether it was reached.
  f[32] = "(300-0-0)";
  f[33] = "o_and_-";
  area->impw_list = {"bad", f.join(","), "bad"};
  page->listprefs->clear();
  page->listprefs->addItem("bad");
  page->mList->clear();
  page->legendscb->setChecked(true);
  page->xcb->setChecked(true);
  const qint64 before = logSize();
  pick("bad");
  EXPECT_EQ(page->title->text(), "Sample A, run 2");
  // The bad item is listed, but fields 33 and on are not applied: mList stays empty and both show
  // boxes stay checked.
  EXPECT_EQ(items(page->cList), QStringList({"(300-0-0)"}));
  EXPECT_EQ(page->mList->count(), 0);
  EXPECT_TRUE(page->legendscb->isChecked());
  EXPECT_TRUE(page->xcb->isChecked());
  EXPECT_GT(logSize(), before);

  // A line of 30 fields applies those it has.
  area->impw_list = {"short", decorPresetFields(kExampleLine).mid(0, 30).join(","), "short"};
  page->listprefs->clear();
  page->listprefs->addItem("short");
  page->cList->clear();
  pick("short");
  EXPECT_TRUE(page->rgbMode->isChecked());
  EXPECT_EQ(page->cList->count(), 0);
}

TEST_F(DecorPage, LoadingATypedFileSortsTheNamesAndAppliesTheFirst) {
  QTemporaryDir dir;
  QStringList fa = decorPresetFields(kExampleLine), fb = fa, fc = fa;
  fa[4] = "title_space_A";
  fb[4] = "title_space_b";
  fc[4] = "title_space_c";
  const QString path = dir.path() + "/mine.txt";
  // The preset lines follow the order of the names b, A, c; the last line makes c the default.
  writeDecorPresetFile(path, {"b,A,c", fb.join(","), fa.join(","), fc.join(","), "c"});
  page->presetloc->setText(path);
  page->loadimpButton->click();
  // The names are sorted by character code, capitals first, and the first of them, A, is applied.
  EXPECT_EQ(items(page->listprefs), QStringList({"A", "b", "c"}));
  EXPECT_EQ(page->listprefs->currentText(), "A");
  EXPECT_EQ(page->title->text(), "title A");
  EXPECT_EQ(area->defPreset, "c");
  pick("c");
  EXPECT_EQ(page->title->text(), "title c");

  // A path that does not exist falls back to the built-in list.
  page->presetloc->setText(dir.path() + "/absent.txt");
  pw->statusBar()->clearMessage();
  page->loadimpButton->click();
  EXPECT_EQ(page->presetloc->text(), "decors_default.txt");
  EXPECT_EQ(status(), "Default view loaded!");
  EXPECT_EQ(area->impw_list, readDecorPresetFile(builtinDecorPresetPath()));
}

TEST_F(DecorPage, SelectingAFileLoadsItAndKeepsTheDefaultName) {
  QTemporaryDir dir;
  QStringList f = decorPresetFields(kExampleLine);
  f[4] = "picked";
  const QString path = dir.path() + "/picked.txt";
  // The names line lists zeta then Beta, so Beta's line is kExampleLine.
  writeDecorPresetFile(path, {"zeta,Beta", f.join(","), kExampleLine, "zeta"});
  const QString before = area->defPreset;
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    kvtest::chooseInDialog(dlg, {path});
  });
  page->selectimpButton->click();
  EXPECT_EQ(page->presetloc->text(), path);
  EXPECT_EQ(items(page->listprefs), QStringList({"Beta", "zeta"}));
  EXPECT_EQ(page->title->text(), "Sample A, run 2");  // Beta, the first in sorted order
  // Selecting a file keeps the area's default name rather than the file's last line.
  EXPECT_EQ(area->defPreset, before);

  // Cancelled: presetloc is emptied and nothing else changes.
  kvtest::answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  page->selectimpButton->click();
  // A cancelled dialog empties presetloc but keeps the loaded list.
  EXPECT_EQ(page->presetloc->text(), "");
  EXPECT_EQ(items(page->listprefs), QStringList({"Beta", "zeta"}));
}

TEST_F(DecorPage, AddRemoveAndSaveWriteTheUserFile) {
  const QString userFile = QDir(userFolder()).filePath("Decorator/decors_default.txt");
  const QStringList builtin = area->impw_list;
  const QString first = decorPresetNames(builtin).first();

  page->title->setText("Kept title");
  page->newPreset->setText("my preset, blue");
  page->addpresetButton->click();
  EXPECT_EQ(page->listprefs->itemText(page->listprefs->count() - 1), "my_preset__blue");
  EXPECT_EQ(page->listprefs->currentText(), "my_preset__blue");
  // The new name is appended to the names line and also becomes the default line.
  EXPECT_EQ(area->impw_list.first(), builtin.first() + ",my_preset__blue");
  EXPECT_EQ(area->impw_list.last(), "my_preset__blue");
  EXPECT_EQ(readDecorPresetLine(*decorPresetLineOf(area->impw_list, "my_preset__blue")).title, "Kept title");
  EXPECT_FALSE(QFile::exists(userFile));  // adding writes nothing

  page->defpresetButton->click();
  ASSERT_TRUE(QFile::exists(userFile));
  EXPECT_EQ(readDecorPresetFile(userFile), area->impw_list);
  EXPECT_EQ(page->presetloc->text(), userFile);

  // Removing changes the list only; the default line stays.
  pick(first);
  // Removal changes only the list in memory; the user file still names the removed preset.
  page->rempresetButton->click();
  EXPECT_EQ(page->listprefs->findText(first), -1);
  EXPECT_FALSE(decorPresetNames(area->impw_list).contains(first));
  EXPECT_EQ(area->impw_list.last(), "my_preset__blue");
  EXPECT_TRUE(decorPresetNames(readDecorPresetFile(userFile)).contains(first));
  kvtest::chooseEntry(page->listprefs, "my_preset__blue");
  page->defpresetButton->click();
  // Saving writes the list as it stands after the removal, with the chosen preset as default.
  EXPECT_EQ(readDecorPresetFile(userFile), QStringList({"my_preset__blue", area->impw_list[1], "my_preset__blue"}));

  // The next page built reads the user's file and selects its default.
  projectWindow other(qApp, nullptr, QStringLiteral("Other"));
  plotDecorator* next = other.tbw->wdg->decorate().page();
  EXPECT_EQ(next->presetloc->text(), userFile);
  EXPECT_EQ(next->listprefs->currentText(), "my_preset__blue");
  EXPECT_EQ(next->title->text(), "Kept title");
}

TEST_F(DecorPage, CancellingTheSaveDialogWritesNothing) {
  page->listprefs->setCurrentIndex(0);
  const QString shown = page->listprefs->currentText();
  // The default line is changed beforehand, so the check shows that clicking save set it back to
  // the shown preset.
  area->impw_list.last() = "elsewhere";
  const qint64 before = logSize();
  kvtest::answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  page->savepresetsButton->click();
  // The default line is set before the dialog opens, so it holds even though the cancel writes
  // nothing and is logged.
  EXPECT_EQ(area->impw_list.last(), shown);
  EXPECT_GT(logSize(), before);
}

}  // namespace
}  // namespace kv
