#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "common/paths.h"
#include "state/npy.h"
#include "state/npz.h"
#include "state/tab_record.h"
#include "analysis/widgets/fft_window.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/imp_options_window.h"
#include "mtf/widgets/mtf_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

// Answers every modal window that comes up while it lives: a file dialog gets `path` (or is
// cancelled when the path is empty), anything else is closed. Counts what it saw.
class ModalAnswer {
 public:
  explicit ModalAnswer(QString path = {}) : path_(std::move(path)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      ++seen;
      auto* dlg = qobject_cast<QFileDialog*>(w);
      if (dlg && !path_.isEmpty()) {
        // Typed into the name field as a whole path: the dialog's own folder stays out of it.
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path_);
        static_cast<QDialog*>(dlg)->accept();
      } else if (dlg) {
        dlg->reject();
      } else {
        w->close();
      }
    });
    timer_.start();
  }
  int seen = 0;

 private:
  QString path_;
  QTimer timer_;
};

// A stored zip archive of the given members, so tests can make archives the writer never makes.
quint32 crc32(const QByteArray& data) {
  quint32 c = 0xFFFFFFFFu;
  for (char ch : data) {
    c ^= static_cast<quint8>(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void le(QByteArray& out, quint32 v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}

QByteArray storedZip(const QList<std::pair<QString, QByteArray>>& members) {
  QByteArray out, central;
  for (const auto& [name, data] : members) {
    const QByteArray n = name.toUtf8();
    const quint32 offset = static_cast<quint32>(out.size());
    const quint32 crc = crc32(data);
    auto common = [&](QByteArray& b) {
      le(b, 20, 2), le(b, 0, 2), le(b, 0, 2), le(b, 0, 2), le(b, 0, 2);
      le(b, crc, 4), le(b, static_cast<quint32>(data.size()), 4), le(b, static_cast<quint32>(data.size()), 4);
      le(b, static_cast<quint32>(n.size()), 2), le(b, 0, 2);
    };
    le(out, 0x04034b50, 4);
    common(out);
    out += n + data;
    le(central, 0x02014b50, 4);
    le(central, 20, 2);
    common(central);
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
    central += n;
  }
  const quint32 cdOffset = static_cast<quint32>(out.size());
  out += central;
  le(out, 0x06054b50, 4);
  le(out, 0, 2), le(out, 0, 2), le(out, static_cast<quint32>(members.size()), 2),
      le(out, static_cast<quint32>(members.size()), 2);
  le(out, static_cast<quint32>(central.size()), 4), le(out, cdOffset, 4), le(out, 0, 2);
  return out;
}

// An .npy member whose one element asks to run os.system: the data-only reading must refuse it.
QByteArray hostileMember(const QString& marker) {
  const QByteArray valid = encodeNpy({Value(true)});
  const QByteArray header = valid.left(valid.indexOf('\n') + 1);
  const QByteArray cmd = "touch " + marker.toUtf8();
  QByteArray pickle("\x80\x03" "cos\nsystem\nX", 14);
  le(pickle, static_cast<quint32>(cmd.size()), 4);
  pickle += cmd + QByteArray("\x85R.", 3);
  return header + pickle;
}

QString defaultProject() {
  return QDir(makeFolderinDocuments(QStringLiteral("Saved Projects"))).filePath(QStringLiteral("default.npz"));
}

coreWindow* workspaceAt(projectWindow* p, int i) { return p->tbw->workspaceAt(i); }

DataSet curveSet(const QString& key) {
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(7, 0, 3);
  return DataSet::curve(key, x, x * x - 1.5);
}

DataSet mapSet(const QString& key) {
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(4, 0, 3);
  Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(3, 10, 12);
  RowMajorArray d(3, 4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) d(i, j) = i * 4 + j + 0.25;
  return DataSet::map(key, t, w, d);
}

void addData(coreWindow* ws, const DataSet& s) {
  ws->d[s.a] = s;
  ws->dataBox->addItem(s.a);
  ws->dataBox->setCurrentIndex(ws->dataBox->count() - 1);
}

void expectSameData(const DataDict& got, const DataDict& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [key, s] : want) {
    ASSERT_TRUE(got.contains(key)) << key.toStdString();
    const DataSet& g = got.at(key);
    EXPECT_EQ(g.a, s.a);
    EXPECT_EQ(g.isMap(), s.isMap());
    if (s.isMap()) {
      EXPECT_TRUE((g.t == s.t).all() && (g.w == s.w).all());
      ASSERT_EQ(g.d.rows(), s.d.rows());
      EXPECT_TRUE((g.d == s.d).all());
    } else {
      ASSERT_EQ(g.x.size(), s.x.size());
      EXPECT_TRUE((g.x == s.x).all() && (g.y == s.y).all());
    }
  }
}

QString status(projectWindow* p) { return kvtest::lastStatus(p->statusBar()); }

class Projects : public ::testing::Test {
 protected:
  void SetUp() override {
    // An existing user folder: no first-run greeting.
    QDir().mkpath(userFolder());
    start = std::make_unique<welcomeWindow>(qApp);
    start->newWindowOpen();
    p = start->openWindows.last();
    ASSERT_NE(workspaceAt(p, 0), nullptr);
  }
  // A project window as the start page opens it for a file.
  projectWindow* opened(const QString& path) {
    start->openRecProject(path);
    return start->openWindows.last();
  }

  kvtest::FreshHome home;
  QTemporaryDir dir;
  std::unique_ptr<welcomeWindow> start;
  projectWindow* p = nullptr;
};

// Tabs [A, Fit page of A, B]: two members, the page left out; opening gives both workspaces back
// in order with their titles, fields, fit settings and data.
TEST_F(Projects, TwoWorkspaceTabsSavedAndOpenedBack) {
  coreWindow* a = workspaceAt(p, 0);
  a->xValue->setText(QStringLiteral("3"));
  a->fitw->notesedit->setText(QStringLiteral("fit notes of A"));
  addData(a, curveSet(QStringLiteral("curve A")));
  p->tbw->addfitwdg(a->fitPage());
  p->tbw->newBtn();
  ASSERT_EQ(p->tbw->count(), 3);
  coreWindow* b = workspaceAt(p, 2);
  ASSERT_NE(b, nullptr);
  b->listprefs_main->setCurrentText(QStringLiteral("Map-XYZ"));
  b->prefimp_main();
  b->yValue->setText(QStringLiteral("11"));
  addData(b, mapSet(QStringLiteral("map B")));
  addData(b, curveSet(QStringLiteral("curve B")));
  ASSERT_EQ(p->tbw->tabText(1), QStringLiteral("Fit"));
  const QString titleA = p->tbw->tabText(0), titleB = p->tbw->tabText(2);
  ASSERT_EQ(titleB, QStringLiteral("Map-XYZ"));
  ASSERT_NE(titleA, titleB);

  const QString chosen = dir.filePath(QStringLiteral("run.2024"));
  {
    ModalAnswer answer(chosen);
    ASSERT_TRUE(p->saveasProject());
    EXPECT_EQ(answer.seen, 1);
  }
  const QString file = chosen + QStringLiteral(".npz");
  EXPECT_EQ(status(p), QStringLiteral("Project successfully saved!"));
  EXPECT_EQ(p->statusBar()->styleSheet(), QStringLiteral("color : green"));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("run"));
  EXPECT_FALSE(p->anythingModified);
  EXPECT_EQ(p->curProjLoc, file);
  // Save as leaves the recents to Save.
  EXPECT_TRUE(start->recentFilesTrack.isEmpty());

  const NpzArchive archive = NpzArchive::open(file);
  EXPECT_EQ(archive.names(), (QStringList{QStringLiteral("arr_0"), QStringLiteral("arr_1")}));
  const ValueList r0 = archive.record(QStringLiteral("arr_0"));
  ASSERT_EQ(r0.size(), 95u);
  EXPECT_EQ(r0[5].text(), QStringLiteral("3"));
  EXPECT_EQ(r0[63].text(), QStringLiteral("fit notes of A"));
  EXPECT_EQ(archive.record(QStringLiteral("arr_1"))[12].text(), QStringLiteral("Map-XYZ"));

  projectWindow* q = opened(file);
  ASSERT_EQ(q->tbw->count(), 2);
  coreWindow* a2 = workspaceAt(q, 0);
  coreWindow* b2 = workspaceAt(q, 1);
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(q->tbw->tabText(0), titleA);
  EXPECT_EQ(q->tbw->tabText(1), titleB);
  EXPECT_EQ(a2->xValue->text(), QStringLiteral("3"));
  EXPECT_EQ(a2->fitw->notesedit->text(), QStringLiteral("fit notes of A"));
  EXPECT_EQ(b2->yValue->text(), QStringLiteral("11"));
  EXPECT_EQ(b2->listprefs_main->currentText(), QStringLiteral("Map-XYZ"));
  expectSameData(a2->d, a->d);
  expectSameData(b2->d, b->d);
  EXPECT_EQ(b2->lists().getitemsqc(b2->dataBox), b->lists().getitemsqc(b->dataBox));
  EXPECT_EQ(b2->dataBox->currentText(), QStringLiteral("curve B"));
  // The restore marked the project; a successful open clears the mark.
  EXPECT_EQ(q->windowTitle(), QStringLiteral("run"));
  EXPECT_FALSE(q->anythingModified);
  EXPECT_EQ(q->curProjLoc, file);
  EXPECT_EQ(status(q), QStringLiteral("Project successfully loaded!"));
}

// The maximum, value and minimum fields of every parameter slider, as the Fit page shows them.
std::string sliderFields(coreWindow* ws) {
  QStringList out;
  for (const sliderObj* s : ws->fit().psliders) out << s->slmax->text() << s->slval->text() << s->slmin->text();
  return out.join(QLatin1Char(' ')).toStdString();
}

// A Gaussian on a constant, its start values typed in the quick entry: 0.1 on the slider of p3
// (571 steps per unit) shows as 0.09982, between two steps. Saved, opened as Recents opens it and
// saved again untouched, twice: every file holds the same record, the start values as they were
// shown, where each opening used to take one step off p3.
TEST_F(Projects, OpeningAndSavingAgainStoresTheFitPageAsItWas) {
  fitWindow* f = workspaceAt(p, 0)->fitw;
  for (const char* term : {"p[0]*exp(-(x-p[1])**2/(2*p[2]**2))", "p[3]"}) {
    f->fValueEdit->setText(QString::fromLatin1(term));
    QTest::mouseClick(f->faddButton, Qt::LeftButton);
  }
  f->parsValue->setText(QStringLiteral("4"));
  QTest::mouseClick(f->addSliders, Qt::LeftButton);
  f->inparams->setText(QStringLiteral("4 1 2 0.1"));
  QTest::mouseClick(f->quickaddParam, Qt::LeftButton);
  const std::string shown = "50 4.000 0 3.500 1.000 0 50 2.000 0 3.500 0.09982 0";
  ASSERT_EQ(sliderFields(workspaceAt(p, 0)), shown);

  const QString file = QDir(home.path()).filePath(QStringLiteral("gauss.npz"));
  {
    ModalAnswer answer(file);
    p->saveAction->trigger();
  }
  ASSERT_EQ(status(p), QStringLiteral("Project successfully saved!"));
  const ValueList saved = NpzArchive::open(file).record(QStringLiteral("arr_0"));
  ASSERT_EQ(saved.size(), 95u);
  QStringList stored;
  for (const Value& v : saved[64].list()) stored << v.text();
  EXPECT_EQ(stored.join(QLatin1Char(' ')).toStdString(), shown);

  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    projectWindow* q = opened(file);
    ASSERT_EQ(status(q), QStringLiteral("Project successfully loaded!"));
    EXPECT_EQ(sliderFields(workspaceAt(q, 0)), shown);
    {
      ModalAnswer none;
      q->saveAction->trigger();
      EXPECT_EQ(none.seen, 0);
    }
    ASSERT_EQ(status(q), QStringLiteral("Project successfully saved!"));
    const ValueList again = NpzArchive::open(file).record(QStringLiteral("arr_0"));
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_TRUE(again[i] == saved[i]) << "entry " << i;
  }
}

// Typed into a slider of 0 to 3.5 (571 steps per unit), 0.5 shows as 0.4991, the step toward zero.
// Confirmed again by a Save as with the cursor in the field, by Return, by leaving the field and,
// reopened, by Return, that text stays where the slider put it and is what the project stores; a
// value typed anew still goes to its step toward zero, also where that is the step it stands on.
TEST_F(Projects, ConfirmingASlidersOwnValueMovesNothingAndASaveStoresIt) {
  coreWindow* ws = workspaceAt(p, 0);
  p->show();
  p->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p));
  ws->fitter->trigger();
  fitWindow* f = ws->fitw;
  const auto type = [](QLineEdit* field, const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Return);
  };
  type(f->parsValue, "1");
  ASSERT_EQ(ws->fit().psliders.size(), 1);
  sliderObj* s = ws->fit().psliders[0];
  type(s->slval, "1");
  ASSERT_EQ(s->slmax->text(), "3.500");
  ASSERT_EQ(s->slacc, 571);
  type(s->slval, "0.5");
  ASSERT_EQ(s->slval->text(), "0.4991");
  ASSERT_EQ(s->pslider->value(), 285);
  const auto expectKept = [&](coreWindow* w, const char* after) {
    const sliderObj* t = w->fit().psliders[0];
    EXPECT_EQ(t->slval->text().toStdString(), "0.4991") << after;
    EXPECT_EQ(t->pslider->value(), 285) << after;
    EXPECT_EQ(t->slmax->text().toStdString(), "3.500") << after;
  };

  // The cursor left in the field: the save dialog takes the focus from it.
  ASSERT_EQ(QApplication::focusWidget(), s->slval);
  const QString file = dir.filePath(QStringLiteral("slider.npz"));
  {
    ModalAnswer answer(file);
    p->saveAsAction->trigger();
  }
  ASSERT_EQ(status(p), QStringLiteral("Project successfully saved!"));
  expectKept(ws, "Save as");
  const auto stored = [&file] {
    const ValueList record = NpzArchive::open(file).record(QStringLiteral("arr_0"));
    QStringList out;
    for (const Value& v : record[64].list()) out << v.text();
    return out.join(QLatin1Char(' ')).toStdString();
  };
  EXPECT_EQ(stored(), "3.500 0.4991 0");
  QTest::mouseClick(s->slval, Qt::LeftButton);
  QTest::keyClick(s->slval, Qt::Key_Return);
  expectKept(ws, "a second Return");
  QTest::keyClick(s->slval, Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), s->slval);
  expectKept(ws, "leaving the field");

  // Reopened, the restored text is the slider's own as well.
  projectWindow* q = opened(file);
  coreWindow* back = workspaceAt(q, 0);
  back->fitter->trigger();
  q->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(q));
  QTest::mouseClick(back->fit().psliders[0]->slval, Qt::LeftButton);
  QTest::keyClick(back->fit().psliders[0]->slval, Qt::Key_Return);
  expectKept(back, "Return in the reopened project");
  {
    ModalAnswer none;
    q->saveAction->trigger();
    EXPECT_EQ(none.seen, 0);
  }
  EXPECT_EQ(stored(), "3.500 0.4991 0");

  // Typed anew: the step toward zero, shown as the slider has it.
  const struct {
    const char* typed;
    const char* shown;
    int position;
  } typedAnew[] = {{"0.7", "0.6988", 399}, {"0.4974", "0.4974", 284}, {"0.4975", "0.4974", 284}};
  for (const auto& t : typedAnew) {
    type(s->slval, t.typed);
    EXPECT_EQ(s->slval->text().toStdString(), t.shown) << t.typed;
    EXPECT_EQ(s->pslider->value(), t.position) << t.typed;
  }
  // A new maximum rewrites the field from the slider (285 steps per unit), and Return keeps that.
  type(s->slmax, "7");
  ASSERT_EQ(s->slval->text().toStdString(), "0.4947");
  QTest::mouseClick(s->slval, Qt::LeftButton);
  QTest::keyClick(s->slval, Qt::Key_Return);
  EXPECT_EQ(s->slval->text().toStdString(), "0.4947");
  EXPECT_EQ(s->pslider->value(), 141);
}

TEST_F(Projects, SaveAsksForAPathOnceThenWritesInPlace) {
  // Untitled, cancelled: nothing written, no message, the mark stays.
  p->statusBar()->clearMessage();
  {
    ModalAnswer cancel;
    EXPECT_FALSE(p->saveCurProject());
    EXPECT_EQ(cancel.seen, 1);
  }
  EXPECT_TRUE(status(p).isEmpty());
  EXPECT_EQ(p->windowTitle(), QStringLiteral("Untitled Project(*)"));
  EXPECT_TRUE(p->anythingModified);
  EXPECT_TRUE(p->curProjLoc.isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // A path without the suffix is completed, so the recents entry opens the written file.
  {
    ModalAnswer answer(dir.filePath(QStringLiteral("first")));
    EXPECT_TRUE(p->saveCurProject());
  }
  const QString file = dir.filePath(QStringLiteral("first.npz"));
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(p->curProjLoc, file);
  EXPECT_EQ(p->windowTitle(), QStringLiteral("first"));
  EXPECT_FALSE(p->anythingModified);
  EXPECT_EQ(start->recentFilesTrack, QStringList{file});
  EXPECT_EQ(status(p), QStringLiteral("Project successfully saved!"));

  // With a path, Save writes there without asking.
  workspaceAt(p, 0)->xValue->setText(QStringLiteral("7.5"));
  EXPECT_TRUE(p->anythingModified);
  {
    ModalAnswer none;
    EXPECT_TRUE(p->saveCurProject());
    EXPECT_EQ(none.seen, 0);
  }
  EXPECT_EQ(NpzArchive::open(file).record(QStringLiteral("arr_0"))[5].text(), QStringLiteral("7.5"));
  EXPECT_EQ(start->recentFilesTrack, (QStringList{file, file}));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("first"));

  // A path that cannot be written any more: the dialog comes instead; cancelled, nothing changes.
  p->curProjLoc = dir.filePath(QStringLiteral("gone/first.npz"));
  p->addModifiedIcon();
  {
    ModalAnswer cancel;
    EXPECT_FALSE(p->saveCurProject());
    EXPECT_EQ(cancel.seen, 1);
  }
  EXPECT_EQ(p->curProjLoc, dir.filePath(QStringLiteral("gone/first.npz")));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("first(*)"));
  EXPECT_TRUE(p->anythingModified);
}

TEST_F(Projects, FailuresAreReportedAsFailures) {
  p->setWindowTitle(QStringLiteral("kept"));
  p->anythingModified = false;
  p->curProjLoc = dir.filePath(QStringLiteral("kept.npz"));
  // Save as at a path that cannot be written: path, title and mark stay.
  {
    ModalAnswer answer(dir.filePath(QStringLiteral("no/such/folder/x.npz")));
    EXPECT_FALSE(p->saveasProject());
  }
  EXPECT_EQ(status(p), QStringLiteral("Failed to save!"));
  EXPECT_EQ(p->statusBar()->styleSheet(), QStringLiteral("color : red"));
  EXPECT_EQ(p->curProjLoc, dir.filePath(QStringLiteral("kept.npz")));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("kept"));
  EXPECT_FALSE(p->anythingModified);

  // Save with a chosen path that cannot be written: the chosen path stays, nothing claims a save.
  p->curProjLoc.clear();
  {
    ModalAnswer answer(dir.filePath(QStringLiteral("no/such/folder/y.npz")));
    EXPECT_FALSE(p->saveCurProject());
  }
  EXPECT_EQ(status(p), QStringLiteral("Failed to save!"));
  EXPECT_EQ(p->curProjLoc, dir.filePath(QStringLiteral("no/such/folder/y.npz")));
  EXPECT_EQ(p->windowTitle(), QStringLiteral("kept"));
  EXPECT_TRUE(start->recentFilesTrack.isEmpty());

  // Opening a missing file.
  projectWindow* q = opened(dir.filePath(QStringLiteral("absent.npz")));
  EXPECT_EQ(status(q), QStringLiteral("Failed to load!"));
  EXPECT_TRUE(q->curProjLoc.isEmpty());
  EXPECT_EQ(q->tbw->count(), 1);
}

TEST_F(Projects, DefaultProject) {
  coreWindow* a = workspaceAt(p, 0);
  a->xValue->setText(QStringLiteral("4"));
  addData(a, curveSet(QStringLiteral("curve A")));
  p->tbw->newBtn();
  workspaceAt(p, 1)->xValue->setText(QStringLiteral("5"));
  p->setWindowTitle(QStringLiteral("mine(*)"));

  // Open Default before there is one.
  p->tbw->setCurrentIndex(0);
  p->loadDefProject();
  EXPECT_EQ(status(p), QStringLiteral("Failed to load! Make sure to save the default project."));
  EXPECT_EQ(p->tbw->count(), 2);

  EXPECT_TRUE(p->saveDefProject());
  EXPECT_EQ(status(p), QStringLiteral("Default project updated!"));
  EXPECT_TRUE(QFile::exists(defaultProject()));
  EXPECT_EQ(NpzArchive::open(defaultProject()).size(), 2);
  EXPECT_EQ(p->windowTitle(), QStringLiteral("mine(*)"));
  EXPECT_TRUE(p->curProjLoc.isEmpty());
  EXPECT_TRUE(start->recentFilesTrack.isEmpty());

  // While a page is the current tab: refused, no tab changed.
  p->tbw->addfitwdg(workspaceAt(p, 0)->fitPage());
  ASSERT_EQ(p->tbw->count(), 3);
  workspaceAt(p, 0)->xValue->setText(QStringLiteral("changed"));
  p->loadDefProject();
  EXPECT_EQ(status(p), QStringLiteral("Failed to load! Make sure to save the default project."));
  EXPECT_EQ(p->tbw->count(), 3);
  EXPECT_EQ(workspaceAt(p, 0)->xValue->text(), QStringLiteral("changed"));

  // Tabs [ws 0, Fit, ws 2] with the last current: record 0 goes there, record 1 into a new last tab.
  p->tbw->setCurrentIndex(2);
  p->anythingModified = false;
  p->setWindowTitle(QStringLiteral("mine"));
  p->loadDefProject();
  EXPECT_EQ(status(p), QStringLiteral("Defaul project loaded!"));
  ASSERT_EQ(p->tbw->count(), 4);
  EXPECT_EQ(workspaceAt(p, 0)->xValue->text(), QStringLiteral("changed"));
  EXPECT_EQ(workspaceAt(p, 2)->xValue->text(), QStringLiteral("4"));
  expectSameData(workspaceAt(p, 2)->d, a->d);
  EXPECT_EQ(workspaceAt(p, 3)->xValue->text(), QStringLiteral("5"));
  EXPECT_EQ(p->tbw->currentIndex(), 3);
  // The restore leaves its mark; Open Default does not clear it.
  EXPECT_TRUE(p->anythingModified);
  EXPECT_TRUE(p->windowTitle().endsWith(QStringLiteral("(*)")));
  EXPECT_TRUE(p->curProjLoc.isEmpty());
}

// Only page tabs: an archive without members, which opens as a project without workspaces.
TEST_F(Projects, ProjectWithoutWorkspaceTabs) {
  coreWindow* a = workspaceAt(p, 0);
  p->tbw->addfitwdg(a->fitPage());
  p->tbw->removeTab(0);
  ASSERT_EQ(p->tbw->count(), 1);
  {
    ModalAnswer answer(dir.filePath(QStringLiteral("pages.npz")));
    ASSERT_TRUE(p->saveasProject());
  }
  EXPECT_EQ(NpzArchive::open(dir.filePath(QStringLiteral("pages.npz"))).size(), 0);

  projectWindow* q = opened(dir.filePath(QStringLiteral("pages.npz")));
  workspaceAt(q, 0);
  EXPECT_EQ(status(q), QStringLiteral("Project successfully loaded!"));
  EXPECT_EQ(q->tbw->count(), 1);
  EXPECT_EQ(q->windowTitle(), QStringLiteral("pages"));
  EXPECT_FALSE(q->anythingModified);
}

// Archives the writer never makes: each is refused with "Failed to load!", nothing is run, and no
// tab is lost; records applied before the failing member stay.
TEST_F(Projects, HostileAndDamagedArchivesAreRefused) {
  coreWindow* a = workspaceAt(p, 0);
  a->xValue->setText(QStringLiteral("2"));
  addData(a, curveSet(QStringLiteral("curve A")));
  const std::optional<ValueList> record = a->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false});
  ASSERT_TRUE(record);
  const QByteArray good = encodeNpz({*record, *record});
  const QString marker = dir.filePath(QStringLiteral("ran"));

  struct Case {
    const char* name;
    QByteArray bytes;
    int tabsAfter;  // a gap or a bad member after arr_0: record 0 applied, one tab added
  } cases[] = {
      {"truncated", good.left(good.size() / 2), 1},
      {"not an archive", QByteArray("PK\x03\x04 nothing at all"), 1},
      {"os.system in the only member", storedZip({{"arr_0.npy", hostileMember(marker)}}), 1},
      {"os.system in the second member", storedZip({{"arr_0.npy", encodeNpy(*record)}, {"arr_1.npy", hostileMember(marker)}}), 2},
      {"members arr_0 and arr_2", storedZip({{"arr_0.npy", encodeNpy(*record)}, {"arr_2.npy", encodeNpy(*record)}}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".npz");
    kvtest::writeFile(file, c.bytes);
    projectWindow* q = opened(file);
    EXPECT_EQ(status(q), QStringLiteral("Failed to load!"));
    EXPECT_EQ(q->statusBar()->styleSheet(), QStringLiteral("color : red"));
    EXPECT_EQ(q->tbw->count(), c.tabsAfter);
    EXPECT_TRUE(q->curProjLoc.isEmpty());
    for (int i = 0; i < q->tbw->count(); ++i) EXPECT_NE(workspaceAt(q, i), nullptr);
    if (c.tabsAfter == 2) {
      EXPECT_EQ(workspaceAt(q, 0)->xValue->text(), QStringLiteral("2"));
      expectSameData(workspaceAt(q, 0)->d, a->d);
      EXPECT_TRUE(q->windowTitle().endsWith(QStringLiteral("(*)")));
      EXPECT_TRUE(q->anythingModified);
    }
  }
  EXPECT_FALSE(QFile::exists(marker));

  // Loading one into a window with tabs keeps them all.
  p->tbw->newBtn();
  p->tbw->setCurrentIndex(0);
  kvtest::writeFile(defaultProject(), cases[0].bytes);
  p->loadDefProject();
  EXPECT_EQ(status(p), QStringLiteral("Failed to load! Make sure to save the default project."));
  EXPECT_EQ(p->tbw->count(), 2);
  EXPECT_EQ(a->xValue->text(), QStringLiteral("2"));
}


QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Open Existing on a damaged project, then File > Save: the window has no file of its own, so Save
// asks for one and the damaged file stays as it was.
TEST_F(Projects, SaveAfterAFailedOpenAsksForAFileAndKeepsTheDamagedOne) {
  coreWindow* a = workspaceAt(p, 0);
  addData(a, curveSet(QStringLiteral("curve A")));
  const QByteArray good = encodeNpz({*a->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false})});
  const QString damaged = dir.filePath(QStringLiteral("damaged.npz"));
  kvtest::writeFile(damaged, good.left(good.size() / 2));
  const int windows = start->openWindows.size();
  {
    ModalAnswer answer(damaged);
    start->openExistingProject();
    EXPECT_EQ(answer.seen, 1);
  }
  ASSERT_EQ(start->openWindows.size(), windows + 1);
  projectWindow* q = start->openWindows.last();
  EXPECT_EQ(status(q), QStringLiteral("Failed to load!"));
  EXPECT_TRUE(q->curProjLoc.isEmpty());

  {
    ModalAnswer cancel;
    q->saveAction->trigger();
    EXPECT_EQ(cancel.seen, 1);
  }
  EXPECT_EQ(fileBytes(damaged), good.left(good.size() / 2));
  EXPECT_NE(status(q), QStringLiteral("Project successfully saved!"));

  const QString chosen = dir.filePath(QStringLiteral("mended.npz"));
  {
    ModalAnswer answer(chosen);
    q->saveAction->trigger();
    EXPECT_EQ(answer.seen, 1);
  }
  EXPECT_EQ(status(q), QStringLiteral("Project successfully saved!"));
  EXPECT_EQ(q->curProjLoc, chosen);
  EXPECT_EQ(NpzArchive::open(chosen).size(), 1);
  EXPECT_EQ(fileBytes(damaged), good.left(good.size() / 2));
}

// The stored members of a zip archive, in order: each local header's name and data (the times
// in the headers left out).
QList<QByteArray> memberBytes(const QByteArray& zip) {
  auto u = [&zip](qsizetype at, int bytes) {
    quint32 v = 0;
    for (int k = 0; k < bytes; ++k) v |= quint32(static_cast<quint8>(zip[at + k])) << (8 * k);
    return v;
  };
  QList<QByteArray> members;
  qsizetype at = 0;
  while (at + 30 <= zip.size() && u(at, 4) == 0x04034b50u) {
    const qsizetype size = u(at + 18, 4), name = u(at + 26, 2), extra = u(at + 28, 2);
    members << zip.mid(at + 30, name) + zip.mid(at + 30 + name + extra, size);
    at += 30 + name + extra + size;
  }
  return members;
}

// Five workspace tabs, each with its own field, data and (tab 2) preset, saved to file.
QString fiveTabProject(projectWindow* p, const QString& file) {
  for (int i = 1; i < 5; ++i) p->tbw->newBtn();
  for (int i = 0; i < 5; ++i) {
    coreWindow* ws = workspaceAt(p, i);
    if (i == 2) {
      ws->listprefs_main->setCurrentText(QStringLiteral("Map-XYZ"));
      ws->prefimp_main();
      addData(ws, mapSet(QStringLiteral("map 2")));
    }
    ws->xValue->setText(QString::number(i + 1));
    addData(ws, curveSet(QStringLiteral("curve %1").arg(i)));
  }
  ModalAnswer answer(file);
  EXPECT_TRUE(p->saveasProject());
  return file;
}

QStringList titles(tabWindow* tabs) {
  QStringList t;
  for (int i = 0; i < tabs->count(); ++i) t << tabs->tabText(i);
  return t;
}

// An opened project builds the tab it shows (the last) besides the one it had; the others keep
// their records, titled at once, and a save writes those as they were read. Shown one by one,
// each tab has its fields and data back, and the project stays unmodified.
TEST_F(Projects, TabsNotShownAreBuiltWhenFirstShownAndSavedAsReadUntilThen) {
  const QString file = fiveTabProject(p, dir.filePath(QStringLiteral("five.npz")));
  const QStringList titled = titles(p->tbw);
  ASSERT_EQ(titled[2], QStringLiteral("Map-XYZ"));

  projectWindow* q = opened(file);
  ASSERT_EQ(q->tbw->count(), 5);
  EXPECT_EQ(status(q), QStringLiteral("Project successfully loaded!"));
  EXPECT_EQ(q->tbw->currentIndex(), 4);
  EXPECT_EQ(titles(q->tbw), titled);
  for (int i : {1, 2, 3}) EXPECT_NE(q->tbw->unbuiltRecord(i), nullptr) << i;
  for (int i : {0, 4}) EXPECT_EQ(q->tbw->unbuiltRecord(i), nullptr) << i;
  EXPECT_FALSE(q->anythingModified);

  const QString again = dir.filePath(QStringLiteral("again.npz"));
  {
    ModalAnswer answer(again);
    ASSERT_TRUE(q->saveasProject());
  }
  ASSERT_EQ(memberBytes(fileBytes(file)).size(), 5);
  EXPECT_EQ(memberBytes(fileBytes(again)), memberBytes(fileBytes(file)));
  EXPECT_NE(q->tbw->unbuiltRecord(1), nullptr);

  q->setWindowTitle(QStringLiteral("again"));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    q->tbw->tabBar()->setCurrentIndex(i);
    auto* shown = qobject_cast<coreWindow*>(q->tbw->currentWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(q->tbw->currentIndex(), i);
    EXPECT_EQ(shown->xValue->text(), QString::number(i + 1));
    expectSameData(shown->d, workspaceAt(p, i)->d);
    EXPECT_EQ(shown->dataBox->currentText(), QStringLiteral("curve %1").arg(i));
    EXPECT_EQ(shown->listprefs_main->currentText(), titled[i]);
    EXPECT_EQ(titles(q->tbw), titled);
    EXPECT_EQ(q->windowTitle(), QStringLiteral("again"));
    EXPECT_FALSE(q->anythingModified);
  }
  // Built, the tabs give the records they were given.
  const QString built = dir.filePath(QStringLiteral("built.npz"));
  {
    ModalAnswer answer(built);
    ASSERT_TRUE(q->saveasProject());
  }
  const NpzArchive before = NpzArchive::open(file), after = NpzArchive::open(built);
  for (int i = 0; i < 5; ++i) {
    const QString name = QStringLiteral("arr_%1").arg(i);
    EXPECT_TRUE(Value(after.record(name)) == Value(before.record(name))) << i;
  }

  // A tab asked for its workspace is built though never shown; closed unbuilt, it is left out.
  projectWindow* r = opened(file);
  EXPECT_EQ(workspaceAt(r, 1)->xValue->text(), QStringLiteral("2"));
  EXPECT_EQ(r->tbw->currentIndex(), 4);
  emit r->tbw->tabCloseRequested(2);
  ASSERT_EQ(r->tbw->count(), 4);
  EXPECT_TRUE(r->anythingModified);
  const QString fewer = dir.filePath(QStringLiteral("fewer.npz"));
  {
    ModalAnswer answer(fewer);
    ASSERT_TRUE(r->saveasProject());
  }
  const NpzArchive four = NpzArchive::open(fewer);
  ASSERT_EQ(four.size(), 4);
  EXPECT_TRUE(Value(four.record(QStringLiteral("arr_2"))) == Value(before.record(QStringLiteral("arr_3"))));
}

// A record of an opened project that stops part-way gives its orange note when its tab is built,
// shows what it holds without a re-plot, and leaves the project unmodified; Tab > Save as and
// Tab > Load work on such a late tab as on any other.
TEST_F(Projects, ALateTabGivesItsRecordsNotesAndKeepsItsTabMenu) {
  coreWindow* a = workspaceAt(p, 0);
  addData(a, curveSet(QStringLiteral("curve A")));
  a->legcb->setChecked(false);
  std::optional<ValueList> good = a->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false});
  ASSERT_TRUE(good);
  ValueList bad = *good;
  // Slider fields of the wrong kind: the reading stops there.
  bad[64] = Value(QStringLiteral("not a list"));
  bad[5] = Value(QStringLiteral("damaged"));
  const QString file = dir.filePath(QStringLiteral("damaged.npz"));
  kvtest::writeFile(file, encodeNpz({*good, *good, bad, *good}));

  projectWindow* q = opened(file);
  ASSERT_EQ(q->tbw->count(), 4);
  EXPECT_EQ(status(q), QStringLiteral("Project successfully loaded!"));
  ASSERT_NE(q->tbw->unbuiltRecord(2), nullptr);
  const QString title = q->tbw->tabText(2);
  q->tbw->setCurrentIndex(2);
  coreWindow* late = workspaceAt(q, 2);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(status(q), QStringLiteral("Tab loaded, but not in full! Not applied: tab 3 \"%1\": everything from "
                                      "entry 64 (Fit slider fields) on.")
                           .arg(title));
  EXPECT_TRUE(q->statusBar()->styleSheet().contains(QStringLiteral("orange")));
  EXPECT_EQ(late->xValue->text(), QStringLiteral("damaged"));
  EXPECT_FALSE(late->legcb->isChecked());
  EXPECT_FALSE(q->anythingModified);

  const QString tabFile = dir.filePath(QStringLiteral("late.npy"));
  {
    ModalAnswer answer(tabFile);
    late->saveAsAction->trigger();
  }
  ASSERT_TRUE(QFile::exists(tabFile));
  late->xValue->setText(QStringLiteral("changed"));
  {
    ModalAnswer answer(tabFile);
    late->loadAsAction->trigger();
  }
  EXPECT_EQ(late->xValue->text(), QStringLiteral("damaged"));
  expectSameData(late->d, a->d);
}

// A tab whose XYZ preset was made with Add preset (kept in memory, in no list file), with a Fit
// page of two sliders and entries off their defaults (an FFT range box, the Top figure, the find
// mode), saved in a project. The parameter count may have been edited since without Return: the
// sliders stay as the page shows them. Reopened, every stored entry comes back but a preset the new
// tab's lists lack (the import preset, or a function preset added the same way), and the
// project's note names it in orange instead of the green note.
TEST_F(Projects, AReopenedProjectAppliesEveryStoredEntryOrNamesWhatItCouldNot) {
  const QString loaded = QStringLiteral("Project successfully loaded!");
  const QString lacking = QStringLiteral(
      "Project loaded, but not in full! Not applied: tab 1 \"XY-column\": its import preset \"walk_xyz\", which the "
      "tab's list lacks.");
  const QString lackingFunction = QStringLiteral(
      "Project loaded, but not in full! Not applied: tab 1 \"Map-XYZ\": its function preset \"walkfun\", which the "
      "Fit page's list lacks.");
  constexpr size_t kFunctionPresetAt = RecordLayout::kFitAt + 16;
  const struct {
    const char* preset;
    const char* countEdit;  // typed into parsValue after the sliders were made; null: none
    bool functionInMemory;
    QString note;
    std::optional<size_t> named;  // the entry the note names, which may come back otherwise
  } rows[] = {
      {"walk_xyz", nullptr, false, lacking, RecordLayout::kPresetAt},
      {"walk_xyz", "abc", false, lacking, RecordLayout::kPresetAt},
      {"walk_xyz", "0", false, lacking, RecordLayout::kPresetAt},
      {"walk_xyz", "1", false, lacking, RecordLayout::kPresetAt},
      {"walk_xyz", "", false, lacking, RecordLayout::kPresetAt},
      {"Map-XYZ", "abc", false, loaded, std::nullopt},
      {"Map-XYZ", nullptr, true, lackingFunction, kFunctionPresetAt},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.preset) + " / " + (r.countEdit ? r.countEdit : "(none)") +
                 (r.functionInMemory ? " / function preset" : ""));
    start->newWindowOpen();
    coreWindow* a = workspaceAt(start->openWindows.last(), 0);
    kvtest::chooseEntry(a->listprefs_main, QStringLiteral("Map-XYZ"));
    a->impw()->newPreset->setText(QStringLiteral("walk xyz"));
    QTest::mouseClick(a->impw()->addpresetButton, Qt::LeftButton);
    kvtest::chooseEntry(a->listprefs_main, QString::fromLatin1(r.preset));
    a->fitter->trigger();
    fitWindow* f = a->fitw;
    if (r.functionInMemory) {
      a->formulas().funw->newFun->setText(QStringLiteral("walk fun"));
      QTest::mouseClick(a->formulas().funw->addfunButton, Qt::LeftButton);
      kvtest::chooseEntry(f->listfuns_main, QStringLiteral("walkfun"));
    }
    f->parsValue->setText(QStringLiteral("2"));
    QTest::keyClick(f->parsValue, Qt::Key_Return);
    ASSERT_EQ(a->fit().psliders.size(), 2);
    if (r.countEdit) f->parsValue->setText(QString::fromLatin1(r.countEdit));
    a->fftPageWindow()->tRangecb->setChecked(true);
    a->figure2D->setChecked(!a->figure2D->isChecked());
    a->findFolder->setChecked(true);
    const ValueList saved = *a->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false});
    const QString file = dir.filePath(QStringLiteral("memory%1.npz").arg(++n));
    {
      ModalAnswer answer(file);
      ASSERT_TRUE(start->openWindows.last()->saveasProject());
    }

    projectWindow* q = opened(file);
    EXPECT_EQ(status(q), r.note);
    EXPECT_TRUE(q->statusBar()->styleSheet().contains(r.named ? "orange" : "green"));
    coreWindow* b = workspaceAt(q, 0);
    EXPECT_EQ(sliderFields(b), "50 25.00 0 50 25.00 0");
    const ValueList back = *b->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false});
    ASSERT_EQ(back.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_TRUE(i == r.named || back[i] == saved[i]) << "entry " << i;
  }
}

// A tab whose import presets were all removed (its Preset box then shows none), or whose Fit page's
// function presets were, stores no preset: reopened, it has lost nothing, and the project's note is
// the green one, where it named the preset "" as missing.
TEST_F(Projects, ATabSavedWithNoPresetChosenReopensInFull) {
  const struct {
    const char* what;
    bool functions;
  } rows[] = {{"no import preset", false}, {"no function preset", true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    start->newWindowOpen();
    projectWindow* w = start->openWindows.last();
    coreWindow* a = workspaceAt(w, 0);
    QComboBox* shown = r.functions ? a->fitw->listfuns_main : a->listprefs_main;
    QPushButton* remove = r.functions ? a->formulas().funw->remfunButton : a->impw()->rempresetButton;
    for (int left = 20; shown->count() > 0 && left > 0; --left) QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(shown->count(), 0);
    const QString file = dir.filePath(QStringLiteral("nopreset%1.npz").arg(++n));
    {
      ModalAnswer answer(file);
      w->saveAsAction->trigger();
    }
    ASSERT_EQ(status(w), QStringLiteral("Project successfully saved!"));
    const ValueList saved = NpzArchive::open(file).record(QStringLiteral("arr_0"));
    ASSERT_EQ(saved[r.functions ? RecordLayout::kFitAt + 16 : RecordLayout::kPresetAt].text(), QString());

    projectWindow* q = opened(file);
    EXPECT_EQ(status(q).toStdString(), "Project successfully loaded!");
    EXPECT_TRUE(q->statusBar()->styleSheet().contains("green"));
  }
}

// The end of the program with a reopened project whose middle tab was never shown, the first
// tab's Fit page open beside it (the focus in one of its fields) and its image tool shown: removing
// the page at the end makes the unbuilt tab current, and no workspace is built for it; no window
// asks anything.
TEST_F(Projects, TheEndOfTheProgramBuildsNoTabAndAsksNothing) {
  for (int i = 1; i < 3; ++i) p->tbw->newBtn();
  const QString file = dir.filePath(QStringLiteral("three.npz"));
  {
    ModalAnswer answer(file);
    ASSERT_TRUE(p->saveasProject());
  }
  projectWindow* q = opened(file);
  ASSERT_EQ(q->tbw->count(), 3);
  q->tbw->setCurrentIndex(0);
  coreWindow* first = workspaceAt(q, 0);
  first->fitter->trigger();
  first->imageAction->trigger();
  ASSERT_EQ(q->tbw->tabText(1), QStringLiteral("Fit"));
  ASSERT_EQ(q->tbw->currentIndex(), 1);
  ASSERT_NE(q->tbw->unbuiltRecord(2), nullptr);
  ASSERT_TRUE(first->imageTool()->isVisible());
  // The focus in a field of the page, which goes back to its workspace at the end.
  q->activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([q] { return q->isActiveWindow(); }, 5000));
  QTest::mouseClick(first->fitw->parsValue, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), first->fitw->parsValue);

  int built = 0;
  tabWindow::setWorkspaceMaker([&built](QApplication* app, QRect size, projectWindow* host) {
    ++built;
    return new coreWindow(app, size, host);
  });
  {
    ModalAnswer asked;
    start.reset();
    EXPECT_EQ(asked.seen, 0);
  }
  tabWindow::setWorkspaceMaker({});
  EXPECT_EQ(built, 0);
}

}  // namespace
}  // namespace kv
