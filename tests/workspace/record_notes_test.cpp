// The notes a tab state record leaves as a user loads it (Tab > Load..., Tab > Load default, a
// project opened, Tab > Reset): the widgets it sets start no plot, FFT or live fit curve on the
// way, so every note shown is the record's own and then the one re-plot's; none is red for a
// record that applies fully.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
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
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "state/npy.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/workspace/tab_state_support.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// A note as the status bar showed it: its text and its colour.
struct Note {
  QString text, colour;
  bool operator==(const Note&) const = default;
};
void PrintTo(const Note& n, std::ostream* os) { *os << n.colour.toStdString() << " \"" << n.text.toStdString() << '"'; }

// Every note the status bar shows while it lives, in order, with the colour it was shown in.
class NoteTrail {
 public:
  explicit NoteTrail(QStatusBar* bar) {
    c_ = QObject::connect(bar, &QStatusBar::messageChanged, [this, bar](const QString& m) {
      if (m.isEmpty()) return;
      const QRegularExpressionMatch colour =
          QRegularExpression(QStringLiteral("color\\s*:\\s*([^;}]+)")).match(bar->styleSheet());
      shown.push_back({m, colour.hasMatch() ? colour.captured(1).trimmed() : QString()});
    });
  }
  ~NoteTrail() { QObject::disconnect(c_); }
  std::vector<Note> shown;

 private:
  QMetaObject::Connection c_;
};

class RecordNotes : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("one"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    // A spectrum written high to low, as infrared instruments do.
    QDir(data.path()).mkpath("curves");
    QFile f(QDir(data.path()).filePath("curves/fall.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int k = 0; k < 21; ++k) f.write(QByteArray::number(3000 - 100 * k) + "," + QByteArray::number(5 + k % 4) + "\n");
  }
  void TearDown() override {
    for (auto* p : {pw.get(), other.get()})
      if (p) p->anythingModified = false;
    other.reset();
    pw.reset();
  }

  // The curves read with Load and drawn with Plot.
  void loadAndPlot(coreWindow* w) {
    if (!w->impw()->xy->isChecked()) w->impw()->xy->click();
    w->listprefs_main->setCurrentText("XY-column");
    w->prefimp_main();
    w->findFolder->setChecked(true);
    w->executeFiles({QDir(data.path()).filePath("curves")});
    w->refreshButton->click();
    ASSERT_EQ(w->dataBox->count(), 1);
    w->submitButton->click();
    ASSERT_EQ(kvtest::lastStatus(w->statusBar()), "Success!");
  }
  // The Fit page in try mode over the left figure, with the given terms, run once.
  static void tryRun(coreWindow* w, const QStringList& terms) {
    fitWindow* fit = w->fitw;
    for (const QString& term : terms) {
      fit->fValueEdit->setText(term);
      fit->faddButton->click();
    }
    fit->parsValue->setText(QString::number(terms.size()));
    w->addremparam();
    for (QCheckBox* b : {fit->nonecb, fit->simulatecb, fit->trycb, fit->fitcb}) b->setChecked(b == fit->trycb);
    fit->ydatabox->setCurrentText("yleft");
    fit->fitSubmitBtn->click();
  }
  coreWindow* freshWorkspace() {
    other = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("two"));
    return other->tbw->wdg;
  }

  kvtest::FreshHome home;
  QTemporaryDir data;
  std::unique_ptr<projectWindow> pw, other;
  coreWindow* ws = nullptr;
};

// A record that sets the legend and dark boxes (each re-plots), the FFT page's step and window
// (each runs the page) and the Fit page of another try: applied through each loader into a tab
// that has plotted a descending spectrum (where that FFT step fails) and run a try, it starts no
// plot and no FFT on its way.
TEST_F(RecordNotes, ARecordAppliedFullyShowsOnlyItsOwnNoteThenTheReplots) {
  loadAndPlot(ws);
  ws->legcb->setChecked(!ws->legcb->isChecked());
  ws->darkCheck->setChecked(true);
  ws->fftPageWindow()->zeroPadValue->setProperty("value", 600);
  ws->fftPageWindow()->smWindow->setValue(7);
  tryRun(ws, {"p[0]*x", "p[1]"});
  const QString file = QDir(data.path()).filePath("tab.npy");
  ws->saveBtn3(file, {.showPopInfo = false});
  ws->saveDefAction->trigger();
  pw->saveDefProject();

  const Note loaded{"Successfully loaded!", "green"}, plotted{"Success!", "green"};
  const struct {
    const char* how;
    std::function<void(RecordNotes&)> load;
    std::vector<Note> notes;
  } loaders[] = {
      {"Tab > Load...", [&](RecordNotes& t) { loadThroughMenu(t.other->tbw->wdg, file); }, {loaded, plotted}},
      {"Tab > Load default", [](RecordNotes& t) { t.other->tbw->wdg->loadDefAction->trigger(); }, {loaded, plotted}},
      {"a project opened", [](RecordNotes& t) { t.other->loadDefProject(); },
       {loaded, plotted, {"Defaul project loaded!", "green"}}},
  };
  for (const auto& l : loaders) {
    SCOPED_TRACE(l.how);
    coreWindow* fresh = freshWorkspace();
    loadAndPlot(fresh);
    tryRun(fresh, {"p[0]*x"});
    QFile::remove(QDir(userFolder()).filePath("Data/dataFFT.csv"));
    const QString logBefore = logText();
    NoteTrail trail(fresh->statusBar());
    l.load(*this);
    EXPECT_EQ(trail.shown, l.notes);
    EXPECT_EQ(logText(), logBefore);
    // The FFT page did not run: it writes its table at every run.
    EXPECT_FALSE(QFile::exists(QDir(userFolder()).filePath("Data/dataFFT.csv")));
    EXPECT_EQ(fresh->fit().psliders.size(), 2);
    EXPECT_EQ(fresh->fftPageWindow()->smWindow->value(), 7);
  }
}

// A record of the layout before (93 entries, no data): its sources are read again in a tab that
// has no find mode checked, with the import's note, then the record's notes and the re-plot.
TEST_F(RecordNotes, AnOlderRecordReadsItsSourcesAgainWithoutARedNote) {
  loadAndPlot(ws);
  std::optional<ValueList> r = ws->saveBtn3({}, {.needSaved = false, .showPopInfo = false});
  ASSERT_TRUE(r);
  r->resize(93);
  const QString file = QDir(data.path()).filePath("older.npy");
  writeNpy(file, *r);
  coreWindow* fresh = freshWorkspace();
  ASSERT_EQ(fresh->loadMenu->actions().size(), 3);
  for (QAction* a : fresh->loadMenu->actions()) ASSERT_FALSE(a->isChecked());
  NoteTrail trail(fresh->statusBar());
  loadThroughMenu(fresh, file);
  EXPECT_EQ(trail.shown, (std::vector<Note>{{"Folders added!", "green"},
                                            {"Partially loaded. Probably some contents was not saved originally.", "orange"},
                                            {"Successfully loaded!", "green"},
                                            {"Success!", "green"}}));
  EXPECT_EQ(fresh->dataBox->count(), 1);
}

// A record that stops part-way (slider fields of the wrong kind) after it set the legend and dark
// boxes: its own orange note stands last, no plot note hides it.
TEST_F(RecordNotes, ARecordThatStopsPartWayEndsWithItsOwnNote) {
  ws->legcb->setChecked(false);
  ws->darkCheck->setChecked(true);
  std::optional<ValueList> r = ws->saveBtn3({}, {.needSaved = false, .showPopInfo = false});
  ASSERT_TRUE(r);
  (*r)[64] = Value(QStringLiteral("not a list"));
  const QString file = QDir(data.path()).filePath("broken.npy");
  writeNpy(file, *r);

  coreWindow* fresh = freshWorkspace();
  fresh->legcb->setChecked(true);
  NoteTrail trail(fresh->statusBar());
  loadThroughMenu(fresh, file);
  EXPECT_EQ(trail.shown, (std::vector<Note>{{"Loading issue. Partially loaded.", "orange"}}));
  EXPECT_FALSE(fresh->legcb->isChecked());
  EXPECT_TRUE(fresh->darkCheck->isChecked());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Tab > Reset applies reset.npy: in full, its green note alone; missing or failing part-way, a red
// note naming the file, and the figures keep what they show.
TEST_F(RecordNotes, ResetSaysWhetherItReset) {
  const QString reset = savedTab("reset.npy");
  const ValueList atStart = readNpy(reset);
  ValueList broken = atStart;
  broken[39] = Value(QStringLiteral("12.0"));
  const QString file = QDir::toNativeSeparators(reset);
  const struct {
    const char* what;
    std::function<void()> arrange;
    Note note;
    bool resets;
    int yRows;  // what the y list holds after it (the lists come before the failing entry)
  } cases[] = {
      {"the file as a new tab wrote it", [&] { writeNpy(reset, atStart); }, {"Successfully reset!", "green"}, true, 0},
      {"the file missing", [&] { QFile::remove(reset); },
       {"Reset failed! " + file + " is missing; a new tab writes it.", "red"}, false, 1},
      {"a file that fails part-way", [&] { writeNpy(reset, broken); },
       {"Reset failed! " + file + " could not be applied in full.", "red"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    loadAndPlot(ws);
    ws->yList->clear();
    ws->yList->addItem("2.5");
    ASSERT_FALSE(ws->figures().axdyn->lines().empty());
    c.arrange();
    NoteTrail trail(ws->statusBar());
    ws->resetAction->trigger();
    EXPECT_EQ(trail.shown, std::vector<Note>{c.note});
    EXPECT_EQ(ws->figures().axdyn->lines().empty(), c.resets);
    EXPECT_EQ(ws->yList->count(), c.yRows);
  }
}

}  // namespace
}  // namespace kv
