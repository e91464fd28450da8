#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/typed_child.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "state/npy.h"
#include "state/pickle.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/workspace/tab_state_support.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

class TabState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("one"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
  }

  // A second project with a workspace of its own, as a fresh tab to restore into.
  coreWindow* freshWorkspace() {
    other = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("two"));
    other->anythingModified = false;
    return other->tbw->wdg;
  }

  // A folder source with two XY curves, read into the workspace.
  void loadCurves(coreWindow* w) {
    QDir(data.path()).mkpath("curves");
    const QString f = QDir(data.path()).filePath("curves");
    kvtest::writeFile(f + "/b.csv", "0.5,2\n1,4\n2,8\n");
    kvtest::writeFile(f + "/a.csv", "1,1.5\n3,2\n");
    w->findFolder->setChecked(true);
    w->executeFiles({f});
    w->addallBtn();
    ASSERT_EQ(w->d.size(), 2u);
  }

  // Changes a widget of every kind on the workspace, the Fit and FFT pages and the three menus.
  void changeEverything(coreWindow* w) {
    w->yValue->setText("2.5");
    w->xminValue->setText("0.25");
    w->xbgValue->setText("1,2");
    w->ynormcb->setChecked(true);
    w->yavecb->setChecked(true);
    w->flzcb->setChecked(true);
    auto* bgvalue = child<QComboBox>(w, "bgvalue");
    bgvalue->setCurrentIndex(bgvalue->count() - 1);
    w->fxyValue->setText("x*2");
    w->yList->addItems({"1", "2.5"});
    w->frzList->addItem("z+1");
    w->fontsizeval->setValue(14);
    w->rgbcol->setChecked(true);
    w->markerx->setCurrentIndex(w->markerx->count() - 1);
    w->markerlsy->setCurrentIndex(w->markerlsy->count() - 1);

    w->fitw->fitrange->setText("1,3");
    w->fitw->modelName->setText("lorentz");
    w->fitw->ydatabox->setCurrentText("yleft");
    w->fitw->trycb->setChecked(true);
    w->fitw->fValueEdit->setText("p[0]*x");
    w->fitw->faddButton->click();
    w->fitw->fValueEdit->setText("p[1]");
    w->fitw->faddButton->click();
    w->fitw->parsValue->setText("2");
    w->addremparam();
    w->fitw->notesedit->setText("first try");
    w->fit().psliders[1]->slmax->setText("8");
    w->fit().psliders[1]->maxlimchanged();

    w->fftPageWindow()->freqLabel->setText("f (THz)");
    w->fftPageWindow()->tRange2->setText("9");
    w->fftPageWindow()->smWindow->setValue(21);
    w->fftPageWindow()->ydatabox->setCurrentText("yleft");
    w->fftPageWindow()->corrcb->setChecked(true);
    w->fftPageWindow()->showResFFTcb->setChecked(!w->fftPageWindow()->showResFFTcb->isChecked());

    w->multAve->setChecked(true);
    w->dataListAction->setChecked(true);
    w->impw()->importType->setCurrentText("All y rows/cols");
    w->findFiles->setChecked(true);
  }

  QString status(coreWindow* w) const { return kvtest::lastStatus(w->statusBar()); }

  kvtest::FreshHome home;
  QTemporaryDir data;
  std::unique_ptr<projectWindow> pw, other;
  coreWindow* ws = nullptr;
};

ValueList record(coreWindow* w, bool fit = true, bool fft = true) {
  std::optional<ValueList> r =
      w->saveBtn3({}, {.needSaved = false, .showPopInfo = false, .fitneedsaved = fit, .fftneedsaved = fft});
  EXPECT_TRUE(r.has_value());
  return r.value_or(ValueList{});
}

// Every message the status bar shows while it lives, in order.
class StatusTrail {
 public:
  explicit StatusTrail(QStatusBar* bar) {
    c_ = QObject::connect(bar, &QStatusBar::messageChanged, [this](const QString& m) {
      if (!m.isEmpty()) shown << m;
    });
  }
  ~StatusTrail() { QObject::disconnect(c_); }
  QStringList shown;

 private:
  QMetaObject::Connection c_;
};

const QString kOldVersionNote = QStringLiteral("This tab is saved from old version. Tried to import...");

void expectSameData(const DataDict& a, const DataDict& b) {
  ASSERT_EQ(a.size(), b.size());
  auto ib = b.begin();
  for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
    EXPECT_EQ(ia->first, ib->first);
    EXPECT_EQ(ia->second.a, ib->second.a);
    EXPECT_TRUE((ia->second.x == ib->second.x).all());
    EXPECT_TRUE((ia->second.y == ib->second.y).all());
  }
}

TEST_F(TabState, AFullRecordRestoresEveryWidgetAndTheDataIntoAFreshTab) {
  loadCurves(ws);
  changeEverything(ws);
  const ValueList saved = record(ws);
  ASSERT_EQ(saved.size(), 95u);
  EXPECT_EQ(saved[0], Value("2.5"));
  EXPECT_EQ(saved[39], Value("14"));
  EXPECT_EQ(saved[61], Value(ValueList{Value("p[1]"), Value("p[0]*x")}));
  EXPECT_EQ(saved[64].list().size(), 6u);
  EXPECT_EQ(saved[92], Value("All y rows/cols"));
  EXPECT_EQ(saved[94], Value(ValueList{Value(false), Value(false), Value(true)}));

  // Through the file, as Save as... and Load... go.
  const QString path = QDir(data.path()).filePath("run.2024");
  ws->saveBtn3(path);
  EXPECT_EQ(status(ws), "Successfully saved!");
  ASSERT_TRUE(QFile::exists(path + ".npy"));
  EXPECT_EQ(readNpy(path + ".npy"), saved);

  coreWindow* fresh = freshWorkspace();
  fresh->loadBtn3(Value(path + ".npy"));
  EXPECT_EQ(status(fresh), "Successfully loaded!");
  EXPECT_EQ(record(fresh), saved);
  expectSameData(fresh->d, ws->d);
  EXPECT_EQ(fresh->fit().psliders.size(), 2);
  EXPECT_EQ(fresh->fit().psliders[1]->slmax->text(), "8");
  // The LaTeX of the restored formula, brackets made subscripts.
  EXPECT_EQ(fresh->fit().lat, fresh->py2tex("p_1+p_0*x").value_or("p_1+p_0*x"));
  EXPECT_NE(fresh->fit().lat, "");
  EXPECT_TRUE(fresh->multAve->isChecked());
  EXPECT_TRUE(fresh->findFiles->isChecked());
  EXPECT_TRUE(fresh->addallButton->isEnabled());
  // Restoring through the ordinary setters marks the project modified.
  EXPECT_TRUE(other->anythingModified);
  EXPECT_TRUE(other->windowTitle().endsWith("(*)"));

  // The same record handed over as a value, as a project file does.
  coreWindow* again = freshWorkspace();
  again->loadBtn3(Value(saved), {.arrayLoadMode = true});
  EXPECT_EQ(record(again), saved);
}

TEST_F(TabState, RecordsWithoutBlocksMoveTheRestForwardAndKeepThePages) {
  loadCurves(ws);
  changeEverything(ws);
  struct Case {
    bool fit, fft;
    size_t size;
  };
  for (const Case c : {Case{false, true, 77}, Case{true, false, 72}, Case{false, false, 54}}) {
    SCOPED_TRACE(c.size);
    const ValueList saved = record(ws, c.fit, c.fft);
    ASSERT_EQ(saved.size(), c.size);
    const ValueList full = record(ws);
    // The menus' flags follow the last block written.
    EXPECT_EQ(saved[c.size - 5], full[90]);
    EXPECT_EQ(saved[c.size - 1], full[94]);

    coreWindow* fresh = freshWorkspace();
    const QString fitRange = fresh->fitw->fitrange->text();
    const QString freqLabel = fresh->fftPageWindow()->freqLabel->text();
    fresh->findFolder->setChecked(true);
    fresh->loadBtn3(Value(saved), {.arrayLoadMode = true, .fitneedloaded = c.fit, .fftneedloaded = c.fft});
    EXPECT_EQ(status(fresh), "Successfully loaded!");
    EXPECT_EQ(fresh->yList->count(), 2);
    EXPECT_EQ(fresh->fitw->fitrange->text(), c.fit ? "1,3" : fitRange);
    EXPECT_EQ(fresh->fftPageWindow()->freqLabel->text(), c.fft ? "f (THz)" : freqLabel);
    EXPECT_TRUE(fresh->multAve->isChecked());
    EXPECT_TRUE(fresh->dataListAction->isChecked());
    // The tail is read at the positions of a full record only.
    if (c.size < 93) {
      EXPECT_EQ(fresh->impw()->importType->currentText(), "Selected");
      EXPECT_TRUE(fresh->findFolder->isChecked());
      // The sources are read again instead of the stored data.
      EXPECT_EQ(fresh->d.size(), 2u);
    }
  }
}

TEST_F(TabState, ReadingDetailsOfSingleEntries) {
  changeEverything(ws);
  ValueList r = record(ws);
  r[10] = Value("true");  // lower case unchecks
  r[72] = Value("2.7");
  r[90] = Value(ValueList{Value(false), Value(true), Value(false), Value(false)});  // four of six flags
  r[93] = Value(ValueList{Value(ValueList{}), Value(ValueMap{})});
  coreWindow* fresh = freshWorkspace();
  fresh->d[QStringLiteral("old")] = DataSet::curve("old", Eigen::ArrayXd::Zero(2), Eigen::ArrayXd::Zero(2));
  const bool average = fresh->multAve->isChecked();
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(status(fresh), "Successfully loaded!");
  EXPECT_FALSE(fresh->ynormcb->isChecked());
  EXPECT_EQ(fresh->fftPageWindow()->zeroPadValue->text(), "2");
  EXPECT_TRUE(fresh->multD->isChecked());
  EXPECT_EQ(fresh->multAve->isChecked(), average);
  // An empty data entry empties the dictionary.
  EXPECT_EQ(fresh->d.size(), 0u);
  EXPECT_EQ(fresh->dataBox->count(), 0);

  r[72] = Value("-0.5");
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(fresh->fftPageWindow()->zeroPadValue->text(), "0");

  // parsValue 3 with six slider texts: sliders 0 and 1 get theirs, as the record gives them, and
  // slider 2 keeps its fields.
  r[51] = Value("3");
  r[64] = Value(ValueList{Value("9"), Value("4.5"), Value("-1"), Value("7"), Value("3"), Value("0")});
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(status(fresh), "Successfully loaded!");
  ASSERT_EQ(fresh->fit().psliders.size(), 3);
  EXPECT_EQ(fresh->fit().psliders[0]->slmax->text(), "9");
  EXPECT_EQ(fresh->fit().psliders[0]->slval->text(), "4.5");
  EXPECT_EQ(fresh->fit().psliders[1]->slmin->text(), "0");
  EXPECT_EQ(fresh->fit().psliders[2]->slmax->text(), "50");

  // A parameter count below the sliders the fields fill, or none at all (an edit never confirmed):
  // the sliders are those the fields were saved from, each with its texts, and parsValue keeps its text.
  for (const char* count : {"1", "abc", ""}) {
    SCOPED_TRACE(count);
    r[51] = Value(count);
    fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
    EXPECT_EQ(status(fresh), "Successfully loaded!");
    ASSERT_EQ(fresh->fit().psliders.size(), 2);
    EXPECT_EQ(fresh->fit().psliders[1]->slmax->text(), "7");
    EXPECT_EQ(fresh->fitw->parsValue->text(), count);
  }

  // More texts than the largest Fit page has fields ends the reading.
  r[51] = Value("1");
  r[64] = Value(ValueList(3 * 50 + 1, Value("1")));
  fresh->fitw->notesedit->setText("before");
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(status(fresh), "Loading issue. Partially loaded.");
  EXPECT_EQ(fresh->fitw->notesedit->text(), r[63].text());
}

TEST_F(TabState, AVersionTwoRecordRereadsTheSourcesAndKeepsTheFindMode) {
  loadCurves(ws);
  changeEverything(ws);
  ValueList r = record(ws);
  r.resize(93);
  coreWindow* fresh = freshWorkspace();
  fresh->findFolder->setChecked(true);
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(status(fresh), "Successfully loaded!");
  EXPECT_EQ(fresh->impw()->importType->currentText(), "All y rows/cols");
  EXPECT_TRUE(fresh->findFolder->isChecked());
  // Read again from the source with the tab's find mode and the record's import type (one key per y column).
  EXPECT_EQ(fresh->d.size(), 2u);
  EXPECT_TRUE(fresh->d.contains(fresh->dataBox->itemText(0)));
  EXPECT_TRUE(fresh->dataBox->itemText(0).startsWith("a_2"));
}

TEST_F(TabState, RecordsOfTheOldestLayoutAreReadThroughTheFallback) {
  coreWindow* w = freshWorkspace();
  // Built from the current widget tree, as the reading walks it.
  const QComboBox* bgvalue = child<QComboBox>(w, "bgvalue");
  ValueList r{Value("14"), Value("z*3"), Value("y+1"), Value(bgvalue->itemText(bgvalue->count() - 1))};
  for (const char* t : {"2", "1", "0.5", "0", "0", "3", "9", "1", "4", "7"}) r.emplace_back(t);
  for (QCheckBox* b : w->controlwindowframe->findChildren<QCheckBox*>())
    r.emplace_back(b == w->xavecb ? "True" : "False");
  for (QRadioButton* b : w->controlwindowframe->findChildren<QRadioButton*>()) r.emplace_back(b->isChecked() ? "True" : "False");
  for (QComboBox* b : w->controlwindowframe->findChildren<QComboBox*>()) r.emplace_back(b->currentText());
  for (QListWidget* l : w->controlwindowframe->findChildren<QListWidget*>())
    r.emplace_back(l == w->xList ? ValueList{Value("6")} : ValueList{});
  r.emplace_back(ValueList{});  // sources
  r.emplace_back("none");       // current data set
  w->fitw->parsValue->setText("1");
  w->addremparam();
  QWidget* fit = w->fitw->fitcontrolsframe;
  for (QLineEdit* e : fit->findChildren<QLineEdit*>())
    r.emplace_back(e == w->fitw->parsValue ? QStringLiteral("1") : e == w->fitw->modelName ? QStringLiteral("gauss") : e->text());
  for (QCheckBox* b : fit->findChildren<QCheckBox*>()) r.emplace_back(b->isChecked() ? "True" : "False");
  for (QComboBox* b : fit->findChildren<QComboBox*>()) r.emplace_back(b->currentText());
  for (QRadioButton* b : fit->findChildren<QRadioButton*>()) r.emplace_back(b->isChecked() ? "True" : "False");
  for ([[maybe_unused]] QListWidget* l : fit->findChildren<QListWidget*>()) r.emplace_back(ValueList{});
  r.emplace_back("old notes");
  for (QLineEdit* e : w->fitw->slidersframe->findChildren<QLineEdit*>())
    r.emplace_back(e == w->fit().psliders[0]->slmax ? "60" : e->text());
  r.emplace_back("p[0]");
  // Data, Find, Tab, Tools, Plot modes: the View menu, last, has no entry.
  for (QMenu* m : {w->mbar->actions()[0]->menu(), w->loadMenu}) {
    ValueList flags;
    for (QAction* a : m->actions()) flags.emplace_back(a->isChecked());
    r.emplace_back(std::move(flags));
  }
  r.emplace_back(ValueList{});
  r.emplace_back(ValueList{});
  r.emplace_back(ValueList{Value(false), Value(false), Value(false), Value(false), Value(false), Value(true)});

  const bool allViews = w->hideShowAllAction->isChecked();
  StatusTrail trail(w->statusBar());
  w->loadBtn3(Value(r), {.arrayLoadMode = true});
  EXPECT_EQ(w->fontsizeval->value(), 14);
  EXPECT_EQ(w->flrzValue->text(), "z*3");
  EXPECT_EQ(w->fxyValue->text(), "y+1");
  EXPECT_EQ(w->yValue->text(), "2");
  EXPECT_EQ(w->xValue->text(), "7");
  EXPECT_TRUE(w->xavecb->isChecked());
  EXPECT_EQ(w->xList->count(), 1);
  EXPECT_EQ(w->fitw->modelName->text(), "gauss");
  EXPECT_EQ(w->fitw->notesedit->text(), "old notes");
  EXPECT_EQ(w->fit().psliders[0]->slmax->text(), "60");
  EXPECT_EQ(w->fitw->fValue->text(), "p[0]");
  EXPECT_TRUE(w->multAve->isChecked());
  EXPECT_EQ(w->hideShowAllAction->isChecked(), allViews);
  // The record could not be read in the current layout, so the closing note says so.
  EXPECT_EQ(status(w), "Loading issue. Partially loaded.");
  // The old reading's own success, then the re-plot's note, then the two notes of the fallback.
  const qsizetype oldDone = trail.shown.indexOf("Successfully loaded!");
  EXPECT_GE(oldDone, 0) << trail.shown.join(" | ").toStdString();
  EXPECT_LT(oldDone, trail.shown.size() - 3) << trail.shown.join(" | ").toStdString();
  EXPECT_EQ(trail.shown.mid(trail.shown.size() - 2), (QStringList{kOldVersionNote, "Loading issue. Partially loaded."}));
  EXPECT_TRUE(w->statusBar()->styleSheet().contains("orange"));
}

// A record of no current layout that the old reading cannot finish either: the old reading's
// note, the re-plot, and the fallback's notes only when the caller asks for notes.
TEST_F(TabState, TheOldLayoutsNotesComeFromBothReadingsAsTheCallerAsks) {
  const ValueList r{Value("14"), Value("z*3"), Value("y+1")};
  struct Case {
    bool showPopInfo;
    QStringList tail;
  };
  for (const Case& c : {Case{true, {kOldVersionNote, "Loading issue. Partially loaded."}}, Case{false, {}}}) {
    SCOPED_TRACE(c.showPopInfo);
    coreWindow* w = freshWorkspace();
    StatusTrail trail(w->statusBar());
    EXPECT_EQ(w->loadBtn3(Value(r), {.arrayLoadMode = true, .showPopInfo = c.showPopInfo}), RecordApplied::Partly);
    EXPECT_EQ(w->fontsizeval->value(), 14);
    EXPECT_EQ(w->flrzValue->text(), "z*3");
    // The old reading shows its notes whatever the caller asked for; it ends at the missing entry 3.
    ASSERT_GE(trail.shown.size(), 2) << trail.shown.join(" | ").toStdString();
    EXPECT_EQ(trail.shown[0], "Loading issue. Partially loaded.");
    // Then the re-plot of a tab without data.
    EXPECT_TRUE(trail.shown[1].startsWith("Please 'Find' and 'Load/Add' the 'Data' before plotting!"))
        << trail.shown[1].toStdString();
    EXPECT_EQ(trail.shown.mid(2), c.tail);
  }
  EXPECT_TRUE(logText().contains("A record of 3 entries fits no current layout")) << logText().right(600).toStdString();
}

// A record that cannot be written: the red note, whatever the caller asked for, and no file.
TEST_F(TabState, ASaveThatCannotWriteShowsTheRedNote) {
  const QString inMissingFolder = QDir(data.path()).filePath("gone/run");
  ws->statusBar()->clearMessage();
  EXPECT_FALSE(ws->saveBtn3(inMissingFolder, {.showPopInfo = false}).has_value());
  EXPECT_EQ(status(ws), "Issue with saving! Check read-write permissions.");
  EXPECT_TRUE(ws->statusBar()->styleSheet().contains("red"));
  EXPECT_FALSE(QFile::exists(inMissingFolder + ".npy"));

  // Save default where a folder takes the file's name.
  ASSERT_TRUE(QDir().mkpath(savedTab("default.npy")));
  ws->statusBar()->clearMessage();
  ws->saveDefAction->trigger();
  EXPECT_EQ(status(ws), "Issue with saving! Check read-write permissions.");
  EXPECT_TRUE(ws->statusBar()->styleSheet().contains("red"));
  EXPECT_TRUE(QFileInfo(savedTab("default.npy")).isDir());
  EXPECT_TRUE(logText().contains("default.npy")) << logText().right(600).toStdString();
}

TEST_F(TabState, AFailureEndsTheReadingAndTheOldLayoutStopsAtItsFirstEntry) {
  changeEverything(ws);
  ValueList r = record(ws);
  r[39] = Value("12.0");
  coreWindow* fresh = freshWorkspace();
  const int font = fresh->fontsizeval->value();
  fresh->loadBtn3(Value(r), {.arrayLoadMode = true});
  // Applied up to the failing entry; the old layout takes the current y "2.5" as the font size.
  EXPECT_EQ(fresh->yList->count(), 2);
  EXPECT_EQ(fresh->fontsizeval->value(), font);
  EXPECT_EQ(fresh->fitw->modelName->text(), "");
  EXPECT_EQ(status(fresh), "Loading issue. Partially loaded.");
}

TEST_F(TabState, HostileOrBrokenFilesAreRefusedWithoutChangingTheTab) {
  const QString withNumbers = QDir(data.path()).filePath("numbers.npy");
  writeNpy(withNumbers, {Value(1), Value(2.5)});
  // A pickle that names a callable: nothing from a file is ever run.
  const QString callable = QDir(data.path()).filePath("callable.npy");
  const QByteArray pickle = QByteArray("\x80\x02", 2) + "cos\nsystem\n" + QByteArray("X\x05\x00\x00\x00", 5) +
                            "touch" + "\x85R.";
  QByteArray header("{'descr': '|O', 'fortran_order': False, 'shape': (1,), }");
  header.append(QByteArray(117 - header.size(), ' ')).append('\n');
  kvtest::writeFile(callable, QByteArray("\x93NUMPY\x01\x00", 8) + QByteArray("\x76\x00", 2) + header + pickle);
  const QString wrongKinds = QDir(data.path()).filePath("kinds.npy");
  ValueList r = record(ws);
  r[13] = Value("not a list");
  writeNpy(wrongKinds, r);

  for (const QString& path : {withNumbers, callable, wrongKinds, QDir(data.path()).filePath("missing.npy")}) {
    SCOPED_TRACE(path.toStdString());
    coreWindow* fresh = freshWorkspace();
    const ValueList before = record(fresh);
    fresh->loadBtn3(Value(path));
    EXPECT_EQ(status(fresh), "Loading issue. Partially loaded.");
    if (path != wrongKinds) {
      EXPECT_EQ(record(fresh), before);
    }
  }
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("touch")));
}

// ---- the Tab menu ----

TEST_F(TabState, ResetEmptiesTheFiguresAndDataBoxAndKeepsTheFitPage) {
  const ValueList atStart = readNpy(savedTab("reset.npy"));
  EXPECT_EQ(atStart.size(), 77u);
  loadCurves(ws);
  changeEverything(ws);
  ws->submitButtonPushed();
  ws->resetAction->trigger();
  EXPECT_EQ(status(ws), "Successfully reset!");
  EXPECT_EQ(ws->dataBox->count(), 0);
  EXPECT_EQ(ws->filesLoc->count(), 0);
  EXPECT_EQ(ws->yList->count(), 0);
  EXPECT_EQ(ws->d.size(), 2u);
  EXPECT_EQ(ws->impw()->importType->currentText(), "Selected");
  EXPECT_TRUE(ws->findFiles->isChecked());
  EXPECT_EQ(ws->fitw->fList->count(), 2);
  EXPECT_EQ(ws->fit().psliders.size(), 2);
  EXPECT_EQ(ws->fftPageWindow()->freqLabel->text(), atStart[49].text());
  for (Axes* ax : {ws->figures().ax2D, ws->figures().axdyn, ws->figures().axspec}) EXPECT_TRUE(ax->lines().empty());
}

TEST_F(TabState, SaveDefaultThenLoadDefaultInAnotherTabTakesSourcesSettingsAndData) {
  loadCurves(ws);
  changeEverything(ws);
  ws->saveDefAction->trigger();
  EXPECT_EQ(status(ws), "Successfully saved!");
  EXPECT_EQ(readNpy(savedTab("default.npy")).size(), 95u);

  coreWindow* fresh = freshWorkspace();
  // The source folder is gone: the data come from the file alone.
  QDir(QDir(data.path()).filePath("curves")).removeRecursively();
  fresh->loadDefAction->trigger();
  expectSameData(fresh->d, ws->d);
  EXPECT_EQ(fresh->filesLoc->count(), 1);
  EXPECT_EQ(fresh->fitw->modelName->text(), "lorentz");
  EXPECT_EQ(fresh->fftPageWindow()->freqLabel->text(), "f (THz)");
}

// The missing file is refused; no re-plot replaces the note.
TEST_F(TabState, LoadDefaultBeforeAnySaveLeavesTheTabAndKeepsTheNote) {
  const ValueList before = record(ws);
  StatusTrail trail(ws->statusBar());
  ws->loadDefAction->trigger();
  EXPECT_EQ(record(ws), before);
  EXPECT_EQ(trail.shown, QStringList{"Loading issue. Partially loaded."});
}

TEST_F(TabState, PageShortcutsReachTheDefaultStateOfTheirOwnTab) {
  changeEverything(ws);
  emit ws->fitw->saveDefShortcut->activated();
  ASSERT_TRUE(QFile::exists(savedTab("default.npy")));
  coreWindow* fresh = freshWorkspace();
  QFileDialog* dialogBefore = fresh->file_dialog.get();
  emit fresh->fftPageWindow()->loadDefShortcut->activated();
  EXPECT_EQ(fresh->fitw->modelName->text(), "lorentz");
  // Load... made no dialog.
  EXPECT_EQ(fresh->file_dialog.get(), dialogBefore);

  ws->fitw->modelName->setText("changed");
  emit ws->fftPageWindow()->saveDefShortcut->activated();
  emit fresh->fitw->loadDefShortcut->activated();
  EXPECT_EQ(fresh->fitw->modelName->text(), "changed");
}

TEST_F(TabState, LoadAppliesTheFirstChosenFileAndRemembersTheDialog) {
  changeEverything(ws);
  QStringList names;
  for (const char* n : {"a", "b", "c"}) {
    ws->fitw->modelName->setText(n);
    ws->saveBtn3(QDir(data.path()).filePath(n), {.showPopInfo = false});
    names << QStringLiteral("%1.npy").arg(n);
  }
  coreWindow* fresh = freshWorkspace();
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->nameFilters(), QStringList{".npy(*.npy)"});
    EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
    // The list and the detail view take several files; the side bar of places keeps one.
    for (const char* name : {"listView", "treeView", "sidebar"}) {
      const auto* view = dlg->findChild<QAbstractItemView*>(name);
      ASSERT_NE(view, nullptr) << name;
      EXPECT_EQ(view->selectionMode() == QAbstractItemView::MultiSelection, QLatin1String(name) != "sidebar") << name;
    }
    kvtest::chooseInDialog(dlg, names, data.path());
  });
  fresh->loadAsAction->trigger();
  EXPECT_EQ(fresh->fitw->modelName->text(), "a");
  EXPECT_TRUE(fresh->settings->contains("fileDialogState"));

  fresh->fitw->modelName->setText("kept");
  fresh->statusBar()->clearMessage();
  kvtest::answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  fresh->loadAsAction->trigger();
  EXPECT_EQ(fresh->fitw->modelName->text(), "kept");
  EXPECT_EQ(status(fresh), "");
}

TEST_F(TabState, SaveAsWritesTheChosenNameWithTheExtensionOnce) {
  for (const char* name : {"mytab", "other.npy"}) {
    kvtest::answerNextModal([&](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      dlg->setDirectory(data.path());
      // Typed into the name field: the proposed name "Create New File" may arrive after a selectFile.
      QApplication::processEvents();
      auto* field = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->text(), "Create New File");
      field->setText(QDir(data.path()).filePath(name));
      static_cast<QDialog*>(dlg)->accept();
    });
    ws->saveAsAction->trigger();
    EXPECT_EQ(status(ws), "Successfully saved!");
  }
  EXPECT_EQ(readNpy(QDir(data.path()).filePath("mytab.npy")).size(), 95u);
  EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath("other.npy")));
  EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath("other.npy.npy")));

  ws->statusBar()->clearMessage();
  const QStringList before = QDir(data.path()).entryList(QDir::Files);
  kvtest::answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  ws->saveAsAction->trigger();
  EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), before);
  EXPECT_EQ(status(ws), "");
}


// ---- records read by their layout ----

bool sameEntries(const ValueList& got, const ValueList& want, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!(got.at(i) == want.at(i))) {
      ADD_FAILURE() << "entry " << i << " differs";
      return false;
    }
  return true;
}

// Which blocks a record holds follows from its length alone, whoever loads it: each length restores
// exactly its blocks, and a page whose block is missing keeps its state.
TEST_F(TabState, LoadRestoresExactlyTheBlocksTheRecordHolds) {
  loadCurves(ws);
  changeEverything(ws);
  const ValueList full = record(ws);
  struct Case {
    size_t size;
    bool fit, fft;
  } cases[] = {{95, true, true}, {77, false, true}, {72, true, false}, {54, false, false}, {93, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ValueList saved = c.size == 93 ? ValueList(full.begin(), full.begin() + 93) : record(ws, c.fit, c.fft);
    ASSERT_EQ(saved.size(), c.size);
    const QString file = QDir(data.path()).filePath(QStringLiteral("len%1.npy").arg(c.size));
    writeNpy(file, saved);

    coreWindow* fresh = freshWorkspace();
    const ValueList before = record(fresh);
    StatusTrail trail(fresh->statusBar());
    loadThroughMenu(fresh, file);
    const ValueList after = record(fresh);
    // Without the data entry the sources are read again, so the current data set (15) may differ.
    EXPECT_TRUE(sameEntries(after, full, 0, 15)) << "workspace";
    EXPECT_TRUE(sameEntries(after, full, c.size == 95 ? 15 : 16, 49)) << "workspace";
    EXPECT_TRUE(sameEntries(after, c.fit ? full : before, 49, 67)) << "fit block";
    EXPECT_TRUE(sameEntries(after, c.fft ? full : before, 67, 90)) << "FFT block";
    EXPECT_TRUE(sameEntries(after, full, 90, 92)) << "menus";
    EXPECT_FALSE(trail.shown.contains(kOldVersionNote)) << trail.shown.join(" | ").toStdString();
    EXPECT_FALSE(trail.shown.contains(QStringLiteral("Loading issue. Partially loaded.")));
  }
}

// A record of a known layout that fails part-way stops there: what came before stays, nothing is
// read again in the oldest layout (which would put the current y into the font size), the log
// names the entry and no re-plot hides the note.
TEST_F(TabState, AKnownLayoutFailingPartWayIsNotReadAgainInTheOldestLayout) {
  loadCurves(ws);
  changeEverything(ws);
  ws->yValue->setText("3");
  ws->submitButtonPushed();
  for (const size_t size : {95u, 77u}) {
    SCOPED_TRACE(size);
    ValueList r = record(ws, size == 95);
    r[39] = Value("12.0");
    const QString file = QDir(data.path()).filePath(QStringLiteral("broken%1.npy").arg(size));
    writeNpy(file, r);
    coreWindow* fresh = freshWorkspace();
    const int font = fresh->fontsizeval->value();
    const QString formulaZ = fresh->flrzValue->text();
    StatusTrail trail(fresh->statusBar());
    loadThroughMenu(fresh, file);
    EXPECT_EQ(fresh->yValue->text(), "3");
    EXPECT_EQ(fresh->fxyValue->text(), "x*2");
    EXPECT_EQ(fresh->yList->count(), 2);
    EXPECT_EQ(fresh->fontsizeval->value(), font);
    EXPECT_EQ(fresh->flrzValue->text(), formulaZ);
    EXPECT_EQ(status(fresh), "Loading issue. Partially loaded.");
    EXPECT_TRUE(fresh->statusBar()->styleSheet().contains("orange"));
    EXPECT_FALSE(trail.shown.contains(kOldVersionNote));
    EXPECT_FALSE(trail.shown.contains("Success!"));
  }
  EXPECT_TRUE(logText().contains("entry 39 (fontsizeval)")) << logText().right(600).toStdString();
}

// A file that is refused keeps the orange note: the re-plot does not replace it, and the note of
// the old layout does not appear.
TEST_F(TabState, ARefusedFileKeepsItsNote) {
  loadCurves(ws);
  ws->submitButtonPushed();
  ASSERT_EQ(status(ws), "Success!");
  const QString numbers = QDir(data.path()).filePath("numbers.npy");
  writeNpy(numbers, {Value(1), Value(2.5)});
  const QString empty = QDir(data.path()).filePath("empty.npy");
  kvtest::writeFile(empty, "");
  for (const QString& file : {numbers, empty}) {
    SCOPED_TRACE(file.toStdString());
    StatusTrail trail(ws->statusBar());
    loadThroughMenu(ws, file);
    EXPECT_EQ(status(ws), "Loading issue. Partially loaded.");
    EXPECT_FALSE(trail.shown.contains(kOldVersionNote)) << trail.shown.join(" | ").toStdString();
    EXPECT_FALSE(trail.shown.contains("Success!"));
  }
}

// A record naming an import preset this tab does not have (made in the import options and never
// saved to a list): an orange note names it, and the tab keeps the record's data.
TEST_F(TabState, AMissingImportPresetIsNamedAndTheDataAreKept) {
  ws->impw()->newPreset->setText("benchrig");
  ws->impw()->addpresetButton->click();
  ws->listprefs_main->setCurrentText("benchrig");
  ws->prefimp_main();
  ASSERT_EQ(ws->listprefs_main->currentText(), "benchrig");
  loadCurves(ws);
  const QString file = QDir(data.path()).filePath("rig.npy");
  ws->saveBtn3(file);

  coreWindow* fresh = freshWorkspace();
  ASSERT_LT(fresh->listprefs_main->findText("benchrig"), 0);
  StatusTrail trail(fresh->statusBar());
  loadThroughMenu(fresh, file);
  EXPECT_TRUE(status(fresh).contains("\"benchrig\"")) << status(fresh).toStdString();
  EXPECT_TRUE(fresh->statusBar()->styleSheet().contains("orange"));
  EXPECT_FALSE(trail.shown.contains("Success!"));
  expectSameData(fresh->d, ws->d);
  EXPECT_EQ(fresh->lists().getitemsqc(fresh->dataBox), ws->lists().getitemsqc(ws->dataBox));
}

// A slider's three fields as a record holds them, read back and written again, twice: the value,
// the fit's start value, comes back as it was stored, and the slider stands at the step nearest
// it. Four digits show most positions between two steps (57 / 571 shows as 0.09982, a little
// below it), so a reading that put the slider at the step toward zero moved such a value one
// step down on every reading, negative ones up; a value typed and never entered came back in the
// slider's digits.
TEST_F(TabState, SliderFieldsReadBackAsStoredWithTheSliderAtTheNearestStep) {
  const struct {
    const char *max, *value, *min;
    int steps, position;
  } rows[] = {
      {"3.500", "0.09982", "0", 571, 57},        // between two steps
      {"0", "-0.09982", "-3.500", 571, -57},     // the same below zero
      {"0.01", "1.500e-5", "0", 199999, 3},      // near zero, 3 / 199999 written in four digits
      {"3.500", "3.500", "0", 571, 1998},        // the maximum, which lies between two steps
      {"0", "-3.500", "-3.500", 571, -1998},     // the minimum likewise
      {"7.000", "-1.000", "-50", 35, -35},       // on a step
      {"50", "0.1", "0", 40, 4},                 // typed, never entered
  };
  ws->fitw->parsValue->setText("1");
  ws->addremparam();
  ASSERT_EQ(ws->fit().psliders.size(), 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.min) + " .. " + r.max + ", value " + r.value);
    sliderObj* s = ws->fit().psliders[0];
    s->slmax->setText(r.max);
    s->slval->setText(r.value);
    s->slmin->setText(r.min);
    const ValueList stored = record(ws);
    ValueList last = stored;
    for (int reading = 1; reading <= 2; ++reading) {
      ws->loadBtn3(Value(last), {.arrayLoadMode = true});
      ASSERT_EQ(ws->fit().psliders.size(), 1);
      s = ws->fit().psliders[0];
      EXPECT_EQ((QStringList{s->slmax->text(), s->slval->text(), s->slmin->text()}.join(" | ").toStdString()),
                std::string(r.max) + " | " + r.value + " | " + r.min)
          << "reading " << reading;
      EXPECT_EQ(s->slacc, r.steps);
      EXPECT_EQ(s->pslider->value(), r.position) << "reading " << reading;
      last = record(ws);
      EXPECT_TRUE(last == stored) << "reading " << reading;
    }
  }
}

}  // namespace
}  // namespace kv
