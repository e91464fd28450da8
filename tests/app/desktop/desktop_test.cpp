// The project window on a desktop: a real X server with a window manager, keys and clicks sent
// as X events by xdotool (under_window_manager.sh starts them). Without a window manager focus,
// activation and pop-up lists behave otherwise, and the tests that drive widgets by their
// signals never meet what a user's keyboard and mouse do.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/paths.h"
#include "import/py_funs.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/long_call_note.h"
#include "import/widgets/mult_window.h"
#include "mtf/raw_frames.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "state/npy.h"
#include "state/tab_record.h"
#include "tests/mtf/synthetic_frames.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/test_files.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

constexpr int kPatienceMs = 20000;

// Counts the key and mouse releases that reach any window of the program: once one has come,
// the press before it has been handled.
class Arrivals : public QObject {
 public:
  Arrivals() { qApp->installEventFilter(this); }
  ~Arrivals() override { qApp->removeEventFilter(this); }
  int keys = 0, clicks = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o->isWindowType()) {
      if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) ++keys;
      if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Wheel) ++clicks;
    }
    return false;
  }
};

// xdotool with these arguments, the program's events going on meanwhile.
void xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(p.waitForStarted(5000)) << "xdotool did not start";
  ASSERT_TRUE(kvtest::waitUntil([&] { return p.state() == QProcess::NotRunning; }, kPatienceMs))
      << "xdotool " << args.join(' ').toStdString() << " did not end";
  ASSERT_EQ(p.exitCode(), 0) << "xdotool " << args.join(' ').toStdString() << ": "
                             << p.readAllStandardError().toStdString();
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "these tests run on an X server";
    QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size")).clear();
  }

  // A project window as the user meets it: shown, its window manager's frame on, active.
  std::unique_ptr<projectWindow> openProject(const QString& title = QStringLiteral("Project")) {
    auto pw = std::make_unique<projectWindow>(qApp, nullptr, title);
    pw->setWindowTitle(title);
    pw->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pw.get(), kPatienceMs));
    xdo({"windowactivate", "--sync", QString::number(pw->winId())});
    EXPECT_TRUE(QTest::qWaitForWindowActive(pw.get(), kPatienceMs));
    return pw;
  }

  // A press and release of one button at a point of a widget (its centre when none is given);
  // 4 and 5 turn the wheel.
  void click(QWidget* w, int button = 1, std::optional<QPoint> at = std::nullopt) {
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    // Scrolled into view, and where a layout just changed, laid out anew.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w);
    QApplication::processEvents();
    const QPoint p = w->mapToGlobal(at.value_or(w->rect().center()));
    QWidget* hit = QApplication::widgetAt(p);
    ASSERT_TRUE(hit && (hit == w || w->isAncestorOf(hit)))
        << "the point " << p.x() << ", " << p.y() << " of " << w->objectName().toStdString() << " shows "
        << (!hit                          ? "no widget"
            : hit->objectName().isEmpty() ? std::string("a ") + hit->metaObject()->className()
                                          : hit->objectName().toStdString());
    const int before = arrivals.clicks;
    xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", QString::number(button)});
    ASSERT_TRUE(kvtest::waitUntil([&] { return arrivals.clicks > before; }, kPatienceMs))
        << "the click on " << w->objectName().toStdString() << " never came";
    QApplication::processEvents();
  }

  // One key, to the widget that has the keyboard focus.
  void press(const char* key) {
    const int before = arrivals.keys;
    xdo({"key", "--clearmodifiers", QString::fromLatin1(key)});
    ASSERT_TRUE(kvtest::waitUntil([&] { return arrivals.keys > before; }, kPatienceMs))
        << "the key " << key << " never came";
    QApplication::processEvents();
  }

  // Opens a combo box's list with the mouse and picks the entry with that text in it.
  void choose(QComboBox* box, const QString& text) {
    const QPoint p = box->mapToGlobal(box->rect().center());
    xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(kvtest::waitUntil([&] { return list->isVisible(); }, kPatienceMs))
        << "the list of " << box->objectName().toStdString() << " did not open";
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    list->scrollTo(list->model()->index(row, box->modelColumn()));
    const QPoint item = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, box->modelColumn())).center());
    xdo({"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
    ASSERT_TRUE(kvtest::waitUntil([&] { return !list->isVisible() && box->currentText() == text; }, kPatienceMs))
        << box->objectName().toStdString() << " shows " << box->currentText().toStdString();
    QApplication::processEvents();
  }

  static void unmarked(projectWindow* pw) {
    pw->setWindowTitle(QStringLiteral("Project"));
    pw->anythingModified = false;
  }

  // The first widget of that kind shown on the page that takes typing (no combo or spin box field).
  template <class T>
  static T* firstShown(QWidget* page) {
    for (T* w : page->findChildren<T*>()) {
      QWidget* holder = w->parentWidget();
      if (w->isVisible() && w->isEnabled() && !qobject_cast<QComboBox*>(holder) && !qobject_cast<QAbstractSpinBox*>(holder))
        return w;
    }
    return nullptr;
  }

  kvtest::FreshHome home;
  Arrivals arrivals;
};

// The workspace stays shown whatever the keyboard and the mouse do to its boxes, fields and
// figures; Return opens no window; arrow steps mark the project.
TEST_F(Desktop, TheWorkspaceStaysShownUnderKeysAndClicks) {
  auto pw = openProject();
  tabWindow* tabs = pw->tbw;
  coreWindow* ws = tabs->wdg;
  ASSERT_NE(ws, nullptr);
  ASSERT_TRUE(ws->isVisible());
  const auto stillShown = [&](const char* after) {
    EXPECT_TRUE(ws->isVisible()) << "the workspace went blank after " << after;
    EXPECT_EQ(tabs->currentWidget(), ws) << after;
  };

  // The Preset box: a pick from its list, then the wheel over it.
  const QString other = ws->listprefs_main->currentText() == "Map-XYZ" ? "XY-column" : "Map-XYZ";
  choose(ws->listprefs_main, other);
  stillShown("a preset chosen from the list");
  EXPECT_EQ(tabs->tabText(0), other);
  const QString before = ws->listprefs_main->currentText();
  click(ws->listprefs_main, ws->listprefs_main->currentIndex() + 1 < ws->listprefs_main->count() ? 5 : 4);
  EXPECT_TRUE(kvtest::waitUntil([&] { return ws->listprefs_main->currentText() != before; }, kPatienceMs));
  stillShown("the wheel over the Preset box");

  // The Data box: empty it opens no list, so Escape meant for the list reaches the workspace.
  click(ws->dataBox);
  press("Escape");
  stillShown("Escape after pressing the empty Data box");
  for (const char* key : {"a", "b"}) {
    ws->d[key] = DataSet::curve(key, Eigen::ArrayXd::LinSpaced(5, 0, 4), Eigen::ArrayXd::LinSpaced(5, 1, 5));
    ws->dataBox->addItem(key);
  }
  choose(ws->dataBox, "b");
  stillShown("a data set chosen from the list");

  // Escape on a figure, Return in a field.
  click(ws->figures().mdyn);
  press("Escape");
  stillShown("Escape on the left figure");
  click(ws->xValue);
  press("Return");
  press("KP_Enter");
  stillShown("Return in the x field");
  EXPECT_FALSE(ws->figures().optsDynW->isVisible()) << "Return opened the Graph Options window";

  // Steps by the arrow keys mark the project (the font size is in the Refine settings panel).
  ws->graphAction->setChecked(true);
  unmarked(pw.get());
  click(ws->fontsizeval);
  press("Up");
  EXPECT_EQ(pw->windowTitle().toStdString(), "Project(*)") << "the font size stepped by Up";
  stillShown("Up in the font size");

  // The pages beside it.
  struct Page {
    const char* label;
    QAction* opens;
    QWidget* page;
  } pages[] = {{"Fit", ws->fitter, ws->fitPage()},
               {"FFT", ws->fftTaker, ws->fftPage()},
               {"Decorate", ws->plotDecAction, ws->decoratePage()}};
  for (const Page& pg : pages) {
    SCOPED_TRACE(pg.label);
    tabs->setCurrentIndex(0);
    pg.opens->trigger();
    ASSERT_TRUE(kvtest::waitUntil([&] { return pg.page->isVisible(); }, kPatienceMs));
    QLineEdit* field = firstShown<QLineEdit>(pg.page);
    PlotCanvas* figure = firstShown<PlotCanvas>(pg.page);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(figure, nullptr);
    click(field);
    press("Return");
    press("Escape");
    click(figure);
    press("Escape");
    EXPECT_TRUE(pg.page->isVisible()) << "the page went blank";
    EXPECT_EQ(tabs->currentWidget(), pg.page);
  }
  fftWindow* fft = ws->fftPageWindow();
  tabs->setCurrentWidget(fft);
  unmarked(pw.get());
  click(fft->smWindow);
  press("Up");
  EXPECT_EQ(pw->windowTitle().toStdString(), "Project(*)") << "the smoothing window stepped by Up";

  // Compare models... beside its button, inside the screen.
  tabs->setCurrentWidget(ws->fitPage());
  click(ws->fitw->modelsButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return ws->fitw->modelsW->isVisible(); }, kPatienceMs));
  EXPECT_TRUE(ws->fitw->modelsButton->screen()->availableGeometry().contains(ws->fitw->modelsW->geometry()));
  ws->fitw->modelsW->close();

  pw->anythingModified = false;
  pw->close();
}

// The window manager's close, as its title bar's button gives it, asks before a changed project goes.
TEST_F(Desktop, TheWindowManagersCloseAsksToSave) {
  auto first = openProject(QStringLiteral("Untitled Project(*)"));
  auto second = openProject(QStringLiteral("Untitled Project(*)"));
  first->anythingModified = second->anythingModified = true;
  QString asked;
  kvtest::answerNextMessageBox(QStringLiteral("Discard"), &asked, kPatienceMs);
  xdo({"key", "--clearmodifiers", "alt+F4"});
  ASSERT_TRUE(kvtest::waitUntil([&] { return !second->isVisible(); }, kPatienceMs)) << "the window did not close";
  EXPECT_EQ(asked, QStringLiteral("Do you want to save this project?"));
  EXPECT_TRUE(first->isVisible());
  first->anythingModified = false;
  first->close();
}

// A stored geometry partly below the screen (as a window placed there by the window manager
// leaves it) opens whole on the screen, its status bar in view.
TEST_F(Desktop, AStoredGeometryOffTheScreenOpensOnIt) {
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size"))
      .setValue(QStringLiteral("geometry"), QRect(2, free.bottom() - 525, 1536, 540));
  auto pw = openProject();
  EXPECT_TRUE(free.contains(pw->geometry())) << pw->geometry().y() << " + " << pw->geometry().height();
  const QRect bar(pw->statusBar()->mapToGlobal(QPoint(0, 0)), pw->statusBar()->size());
  EXPECT_TRUE(free.contains(bar));
  pw->anythingModified = false;
  pw->close();
}

// A path typed into the workspace's file dialog and confirmed with Return, as a user picks a file:
// the dialog's name field completes it meanwhile. Then the next click, on Load, must load, not be
// taken by a list the closed dialog left open.
TEST_F(Desktop, TheClickAfterAFileDialogReachesItsTarget) {
  const QString folder = QDir(home.path()).filePath(QStringLiteral("curves"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = QDir(folder).filePath(QStringLiteral("sine.csv"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0,0\n1,0.84\n2,0.91\n");
  }
  auto pw = openProject();
  coreWindow* ws = pw->tbw->wdg;
  choose(ws->listprefs_main, QStringLiteral("XY-column"));

  bool closed = false;
  kvtest::answerNextModal(
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A step that fails leaves the dialog to be cancelled below.
        const auto typeAndReturn = [&] {
          ASSERT_NE(field, nullptr);
          ASSERT_TRUE(kvtest::waitUntil([&] { return field->hasFocus(); }, kPatienceMs)) << "the name field has no focus";
          xdo({"type", file});
          ASSERT_TRUE(kvtest::waitUntil([&] { return field->text() == file; }, kPatienceMs))
              << "the name field shows " << field->text().toStdString();
          // Its release may come when the dialog is gone: what Return does is waited for.
          xdo({"key", "--clearmodifiers", "Return"});
          closed = kvtest::waitUntil([&] { return !dialog->isVisible(); }, kPatienceMs);
        };
        typeAndReturn();
        if (dialog->isVisible()) dialog->reject();
      },
      kPatienceMs);
  ws->findFiles->trigger();
  ASSERT_TRUE(closed) << "Return did not close the dialog";
  ASSERT_TRUE(ws->filesLoc->currentText().startsWith(file + "   -Import preset:"))
      << "the source entry: " << ws->filesLoc->currentText().toStdString();

  QStringList shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top != pw.get()) shown << QString::fromLatin1(top->metaObject()->className());
  click(ws->refreshButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return kvtest::lastStatus(ws->statusBar()) == "Data loaded!"; }, kPatienceMs))
      << "the click on Load did not load (the status bar shows \"" << kvtest::lastStatus(ws->statusBar()).toStdString()
      << "\"); shown over the project window at the click: " << shown.join(", ").toStdString();
  EXPECT_EQ(ws->dataBox->count(), 1);
  pw->anythingModified = false;
  pw->close();
}

// The calls a user function has had, one mark each.
qsizetype callsIn(const QString& tally) {
  QFile f(tally);
  return f.open(QIODevice::ReadOnly) ? f.readAll().size() : 0;
}

// A run that waits on a user function, on a desktop: keys typed meanwhile reach their field once it
// has ended, in order, each a run of its own, and the window manager's close made meanwhile comes
// then too, with its question.
TEST_F(Desktop, InputMadeWhileARunWaitsComesAfterIt) {
  const QDir dir(home.path());
  const QString py = dir.filePath(QStringLiteral("slow.py")), tally = dir.filePath(QStringLiteral("calls")),
                gate = dir.filePath(QStringLiteral("gate"));
  kvtest::writeFile(py, ("import os, time\n"
                         "def slow(x, p):\n"
                         "    open(r'" + tally.toStdString() + "', 'a').write('.')\n"
                         "    time.sleep(0.3)\n"
                         "    while os.path.exists(r'" + gate.toStdString() + "'):\n"
                         "        time.sleep(0.01)\n"
                         "    return p[0]*x + p[1]\n").c_str());
  auto pw = openProject();
  coreWindow* ws = pw->tbw->wdg;
  choose(ws->listprefs_main, QStringLiteral("XY-column"));
  ws->d["a"] = DataSet::curve("a", Eigen::ArrayXd::LinSpaced(11, 0, 10), Eigen::ArrayXd::LinSpaced(11, 1, 11));
  ws->dataBox->addItem("a");
  ws->submitButton->click();
  ws->formulas().funw->pyfileloc->setText(py);
  fitWindow* fw = ws->fitw;
  fw->fList->clear();
  fw->fList->addItem(QStringLiteral("pyF.slow(x,p)"));
  fw->fValue->setText(QStringLiteral("pyF.slow(x,p)"));
  fw->parsValue->setText(QStringLiteral("2"));
  ws->addremparam();
  fftWindow* fft = ws->fftPageWindow();
  fft->xdatabox->setCurrentText(QStringLiteral("xleft"));
  fft->dcSmoothRemcb->setChecked(false);
  fft->dcFunRemcb->setChecked(true);
  fft->tryFun->setChecked(true);
  fft->fitFun->setChecked(false);
  ws->fftTaker->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return fft->smWindow->isVisible(); }, kPatienceMs));
  const InputHold& hold = longCallNote()->hold();

  // "25" typed 150 ms a key: the 5 comes while the run of the 2 waits.
  click(fft->smWindow);
  xdo({"key", "--clearmodifiers", "ctrl+a"});
  const qsizetype before = callsIn(tally);
  xdo({"type", "--delay", "150", "25"});
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return fft->smWindow->text() == "25" && hold.waiting() == 0 && callsIn(tally) == before + 2; }, kPatienceMs))
      << "the field reads " << fft->smWindow->text().toStdString() << " after " << callsIn(tally) - before << " runs";

  // The window manager's close while a run waits: the window stays until the run ends, then asks.
  pw->anythingModified = true;
  kvtest::writeFile(gate, "");
  bool shownWhileHeld = false;
  QTimer closer;
  closer.setInterval(20);
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (PyHost::instance().waitedFor() != "pyF.slow") return closer.start();
    const quint64 kept = hold.counts().kept;
    xdo({"key", "--clearmodifiers", "alt+F4"});
    EXPECT_TRUE(kvtest::waitUntil([&] { return hold.counts().kept > kept; }, kPatienceMs)) << "the close never came";
    shownWhileHeld = pw->isVisible();
    QFile::remove(gate);
  });
  closer.start();
  QString asked;
  kvtest::answerNextMessageBox(QStringLiteral("Cancel"), &asked, kPatienceMs);
  fft->fftSubmitBtn->click();
  EXPECT_TRUE(shownWhileHeld);
  EXPECT_TRUE(kvtest::waitUntil([&] { return !asked.isEmpty(); }, kPatienceMs)) << "the held close never asked";
  EXPECT_EQ(asked.toStdString(), "Do you want to save this project?");
  EXPECT_TRUE(pw->isVisible());
  pw->anythingModified = false;
  pw->close();
}

// A shortcut pressed while a run waits on a user function acts once the run has ended, on the
// window and the focus it was pressed in, in its place among the keys typed around it: however the
// run ends (Stop, a click on the note, by itself) and whichever window is active then. Ctrl+S on the
// Fit page saves the tab default with what was typed before it; Ctrl+N opens a project window.
TEST_F(Desktop, AShortcutPressedWhileARunWaitsActsAfterIt) {
  const QDir dir(home.path());
  const QString py = dir.filePath(QStringLiteral("snooze.py")), gate = dir.filePath(QStringLiteral("gate"));
  kvtest::writeFile(py, ("import os, time\n"
                         "def snooze(x, p):\n"
                         "    while os.path.exists(r'" + gate.toStdString() + "'):\n"
                         "        time.sleep(0.02)\n"
                         "    return p[0]*x + p[1]\n").c_str());
  const double delay = PyHost::instance().longCallDelay();
  PyHost::instance().setLongCallDelay(0.3);
  const auto restored = qScopeGuard([&] { PyHost::instance().setLongCallDelay(delay); });
  // Made, the start page greets no one; Ctrl+N is its New Project.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Documents/Korvella"))));
  welcomeWindow start(qApp);
  start.openNewProject();
  ASSERT_EQ(start.openWindows.size(), 1);
  projectWindow* pw = start.openWindows.first();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pw, kPatienceMs));
  coreWindow* ws = pw->tbw->wdg;
  ws->d["a"] = DataSet::curve("a", Eigen::ArrayXd::LinSpaced(11, 0, 10), Eigen::ArrayXd::LinSpaced(11, 1, 11));
  ws->dataBox->addItem("a");
  ws->submitButton->click();
  ws->formulas().funw->pyfileloc->setText(py);
  fitWindow* fw = ws->fitw;
  fw->xdatabox->setCurrentText(QStringLiteral("xleft"));
  fw->fList->clear();
  fw->fList->addItem(QStringLiteral("pyF.snooze(x,p)"));
  fw->fValue->setText(QStringLiteral("pyF.snooze(x,p)"));
  fw->parsValue->setText(QStringLiteral("2"));
  ws->addremparam();
  for (QCheckBox* b : {fw->nonecb, fw->simulatecb, fw->trycb, fw->fitcb}) b->setChecked(b == fw->trycb);
  ws->fitter->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return fw->notesedit->isVisible(); }, kPatienceMs));
  QWidget elsewhere;
  elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
  elsewhere.resize(300, 200);
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere, kPatienceMs));
  const InputHold& hold = longCallNote()->hold();
  const QString saved = QDir(dir.filePath(QStringLiteral("Documents/Korvella"))).filePath(QStringLiteral("Saved Tabs/default.npy"));

  const auto type = [&](const char* text) {
    const int before = arrivals.keys;
    xdo({"type", "--delay", "60", QString::fromLatin1(text)});
    ASSERT_TRUE(kvtest::waitUntil([&] { return arrivals.keys >= before + int(std::strlen(text)); }, kPatienceMs))
        << "the keys of " << text << " never came";
  };
  enum class Ends { ByStop, AfterAClickOnTheNote, ByItself, WithAnotherWindowActive };
  const struct {
    const char* label;
    const char* key;
    Ends ends;
  } cases[] = {{"Ctrl+S, then Stop", "ctrl+s", Ends::ByStop},
               {"Ctrl+S, then a click on the note", "ctrl+s", Ends::AfterAClickOnTheNote},
               {"Ctrl+S, the run ending by itself", "ctrl+s", Ends::ByItself},
               {"Ctrl+S, another window active as it ends", "ctrl+s", Ends::WithAnotherWindowActive},
               {"Ctrl+N, then Stop", "ctrl+n", Ends::ByStop},
               {"Ctrl+N, then a click on the note", "ctrl+n", Ends::AfterAClickOnTheNote},
               {"Ctrl+N, the run ending by itself", "ctrl+n", Ends::ByItself}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    xdo({"windowactivate", "--sync", QString::number(pw->winId())});
    ASSERT_TRUE(QTest::qWaitForWindowActive(pw, kPatienceMs));
    fw->notesedit->clear();
    click(fw->notesedit);
    QFile::remove(saved);
    ws->statusBar()->clearMessage();
    const qsizetype windows = start.openWindows.size();
    kvtest::writeFile(gate, "");

    bool made = false;
    QTimer during;
    during.setInterval(20);
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
      if (PyHost::instance().waitedFor() != "pyF.snooze") return during.start();
      const auto ended = qScopeGuard([&] { QFile::remove(gate); });
      type("ab");
      press(c.key);
      type("cd");
      if (c.ends == Ends::ByStop || c.ends == Ends::AfterAClickOnTheNote) {
        LongCallNote* note = longCallNote();
        QWidget* on = c.ends == Ends::ByStop ? static_cast<QWidget*>(note->stopButton) : note->noteText;
        // Shown, and mapped on the X server where the click goes.
        ASSERT_TRUE(kvtest::waitUntil(
            [&] { return on->isVisible() && QApplication::widgetAt(on->mapToGlobal(on->rect().center())) == on; },
            kPatienceMs))
            << "the note never showed";
        click(on);
      } else if (c.ends == Ends::WithAnotherWindowActive) {
        xdo({"windowactivate", "--sync", QString::number(elsewhere.winId())});
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, kPatienceMs));
      }
      made = true;
    });
    during.start();
    fw->fitSubmitBtn->click();
    ASSERT_TRUE(made);
    ASSERT_TRUE(kvtest::waitUntil([&] { return PyHost::instance().waitedFor().empty() && hold.waiting() == 0; }, kPatienceMs));

    // Delivered at once, one after the other: what they did is there.
    EXPECT_EQ(fw->notesedit->text().toStdString(), "abcd");
    if (QLatin1String(c.key) == QLatin1String("ctrl+s")) {
      EXPECT_EQ(kvtest::lastStatus(ws->statusBar()).toStdString(), "Successfully saved!");
      // Saved with what was typed before the key.
      EXPECT_TRUE(QFile::exists(saved)) << "no tab default was saved";
      if (QFile::exists(saved)) {
        const decodedRecord r = decodeRecord(readNpy(saved));
        EXPECT_TRUE(r.fit && r.fit->notesedit == "ab") << "the saved notes: " << (r.fit ? r.fit->notesedit.toStdString() : "none");
      }
    } else {
      EXPECT_EQ(start.openWindows.size(), windows + 1) << "no project window opened";
      for (qsizetype i = windows; i < start.openWindows.size(); ++i) {
        EXPECT_TRUE(start.openWindows[i]->isVisible());
        start.openWindows[i]->anythingModified = false;
        start.openWindows[i]->close();
      }
    }
  }
  pw->anythingModified = false;
  pw->close();
}

// Framed by the window manager and whole inside the screen's free area. The frame as the window
// system has it: the window's own copy of its frame can lag behind the window manager's.
void expectFramedInside(QWidget* w, const QRect& free, const char* what) {
  QRect frame;
  const bool inside = kvtest::waitUntil(
      [&] {
        const QWindow* handle = w->windowHandle();
        if (!w->isVisible() || !handle || !handle->isExposed() || handle->frameMargins().isNull()) return false;
        frame = handle->frameGeometry();
        return free.contains(frame);
      },
      kPatienceMs);
  EXPECT_TRUE(inside) << what << ": its frame " << frame.x() << ", " << frame.y() << " " << frame.width() << " x "
                      << frame.height() << " is not inside " << free.width() << " x " << free.height();
}

// Multiple mode with an empty Data list: each replot from the data chooser raises its "Warning!"
// box once, the box is answered with a click, and the next click on the chooser's Add reaches it,
// not the project window the box was raised with.
TEST_F(Desktop, TheDataChooserTakesTheClickAfterItsWarning) {
  auto pw = openProject();
  coreWindow* ws = pw->tbw->wdg;
  for (const char* key : {"a", "b", "c"}) {
    ws->d[key] = DataSet::curve(key, Eigen::ArrayXd::LinSpaced(5, 0, 4), Eigen::ArrayXd::LinSpaced(5, 1, 5));
    ws->dataBox->addItem(key);
  }
  ws->multD->setChecked(true);
  ASSERT_EQ(ws->multD->text(), "Multiple");
  ASSERT_EQ(ws->dataList->count(), 0);
  multWindow* chooser = ws->import().multDataChooser.get();

  QStringList warnings;
  const auto answerWithAClick = [&] {
    kvtest::answerNextModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr) << modal->metaObject()->className();
          warnings << box->text();
          // Placed by the window manager once it is mapped: clicked where it then stands.
          QAbstractButton* ok = box->buttons().front();
          ASSERT_TRUE(kvtest::waitUntil(
              [&] { return QApplication::widgetAt(ok->mapToGlobal(ok->rect().center())) == ok; }, kPatienceMs))
              << "the box is not shown in front";
          click(ok);
          if (box->isVisible()) box->accept();
        },
        kPatienceMs);
  };
  const QString multiple = QStringLiteral("Multiple mode: Add files to <FONT COLOR='#800000'> Data List </FONT>");

  // Opening replots the current data set.
  answerWithAClick();
  click(ws->dataButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser, kPatienceMs));
  ASSERT_TRUE(QTest::qWaitForWindowActive(chooser, kPatienceMs));
  EXPECT_EQ(warnings.join(" | ").toStdString(), multiple.toStdString());

  QListWidget* list = chooser->list;
  answerWithAClick();
  click(list->viewport(), 1, list->visualItemRect(list->item(2)).center());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !kvtest::currentModal(); }, kPatienceMs));
  EXPECT_EQ(warnings.join(" | ").toStdString(), (multiple + " | " + multiple).toStdString());
  EXPECT_EQ(ws->dataBox->currentText().toStdString(), "c");

  click(chooser->button);
  QStringList rows;
  for (int i = 0; i < ws->dataList->count(); ++i) rows << ws->dataList->item(i)->text();
  EXPECT_EQ(rows.join(", ").toStdString(), "c");
  EXPECT_EQ(warnings.size(), 2) << "Add raised a box";
  chooser->close();
  pw->anythingModified = false;
  pw->close();
}

// Windows opened beside their buttons stay on the screen, with a project window in the screen's
// bottom right corner: the import options window also once its settings are shown (it grows while
// open) and when it opens with them shown, the Graph Options windows of the three figures and the
// data chooser.
TEST_F(Desktop, WindowsBesideTheirButtonsStayOnTheScreen) {
  // Closed, and gone from over the button on the X server too, where the next click goes.
  const auto closeOver = [](QWidget* window, QWidget* button) {
    window->close();
    const QPoint p = button->mapToGlobal(button->rect().center());
    EXPECT_TRUE(kvtest::waitUntil([&] { return QApplication::widgetAt(p) == button; }, kPatienceMs))
        << button->objectName().toStdString() << " stays covered";
  };
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size"))
      .setValue(QStringLiteral("geometry"), QRect(free.right() + 1 - 1536, free.bottom() + 1 - 540, 1536, 540));
  auto pw = openProject();
  coreWindow* ws = pw->tbw->wdg;
  impOptionsWindow* impw = ws->impw();

  click(ws->impOptionsBtn);
  expectFramedInside(impw, free, "the import options");
  click(impw->showHideSettings);
  ASSERT_EQ(impw->showHideSettings->text(), "Hide Settings");
  expectFramedInside(impw, free, "the import options with its settings shown");
  closeOver(impw, ws->impOptionsBtn);
  click(ws->impOptionsBtn);
  expectFramedInside(impw, free, "the import options opened with its settings shown");
  closeOver(impw, ws->impOptionsBtn);

  // The map's own button is there in XYZ mode.
  choose(ws->listprefs_main, QStringLiteral("Map-XYZ"));
  mapSlicesFrame& f = ws->figures();
  struct Row {
    const char* label;
    QPushButton* button;
    QWidget* window;
  } rows[] = {{"the left figure's Graph Options", f.optleft, f.optsDynW.get()},
              {"the right figure's Graph Options", f.optright, f.optsSpecW.get()},
              {"the top map's Graph Options", f.opt2D, f.opts2DW.get()},
              {"the data chooser", ws->dataButton, ws->import().multDataChooser.get()}};
  for (const Row& r : rows) {
    click(r.button);
    expectFramedInside(r.window, free, r.label);
    closeOver(r.window, r.button);
  }
  pw->anythingModified = false;
  pw->close();
}

// Every question that comes up while it lives, as "title|text", each answered: the project's own
// ("Save?") as the test says, any other with Cancel, as a user who did not expect it.
class Questions {
 public:
  explicit Questions(QString projectAnswer) : projectAnswer_(std::move(projectAnswer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start();
  }
  QStringList asked;

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(kvtest::currentModal());
    if (!box || !box->isVisible() || box == last_) return;
    last_ = box;
    asked << box->windowTitle() + QLatin1Char('|') + box->text();
    const bool project = box->windowTitle() == QStringLiteral("Save?");
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove(QLatin1Char('&')) == (project ? projectAnswer_ : QStringLiteral("Cancel")))
        return b->click();
    box->reject();
  }
  QString projectAnswer_;
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

// The windows shown, by class and title (a tool tip or an open list is no window).
QStringList shownWindows() {
  QStringList shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowType() != Qt::ToolTip && top->windowType() != Qt::Popup)
      shown << QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->windowTitle();
  return shown;
}

class ProjectClose : public Desktop {
 protected:
  // Brought to the front and made active, as a user does with a click on its title.
  void activate(QWidget* w) {
    xdo({"windowactivate", "--sync", QString::number(w->winId())});
    EXPECT_TRUE(QTest::qWaitForWindowActive(w, kPatienceMs)) << w->metaObject()->className();
  }

  // The project's image tool, opened by Ctrl+5 in its workspace; streaming when asked, from a
  // folder of three small edge frames written here. Null when a step failed.
  mtfWindow* openTool(projectWindow* pw, bool streaming) {
    bool ready = false;  // a failed step returns before the end
    mtfWindow* tool = pw->tbw->wdg->imageTool();
    [&] {
      press("ctrl+5");
      ASSERT_TRUE(kvtest::waitUntil([&] { return tool->isVisible(); }, kPatienceMs)) << "Ctrl+5 showed no image tool";
      // Framed by the window manager, which moves it into its frame meanwhile.
      ASSERT_TRUE(kvtest::waitUntil(
          [&] {
            const QWindow* handle = tool->windowHandle();
            return handle && handle->isExposed() && !handle->frameMargins().isNull();
          },
          kPatienceMs));
      if (!streaming) {
        ready = true;
        return;
      }
      const QString folder = QDir(home.path()).filePath(QStringLiteral("frames"));
      ASSERT_TRUE(QDir().mkpath(folder));
      kvtest::Blur edge;
      edge.at = 64 * 0.4;
      edge.noise = 0;
      for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(kvtest::writeFrameFile(mtf::framePath(folder, n), kvtest::blurredFrame(64, 48, edge)));
      tool->filesLoc->clear();
      tool->filesLoc->addItem(folder);
      qobject_cast<QSpinBox*>(tool->noOfFramesSaved)->setValue(3);
      qobject_cast<QDoubleSpinBox*>(tool->darkValue)->setValue(100);
      tool->xminValue->setValue(1);
      tool->xmaxValue->setValue(64);
      tool->yminValue->setValue(1);
      tool->ymaxValue->setValue(48);
      activate(tool);
      click(tool->submitButton);
      ASSERT_TRUE(kvtest::waitUntil([&] { return tool->stream().framesRead() > 4; }, kPatienceMs))
          << "Run streamed nothing";
      ready = true;
    }();
    return ready ? tool : nullptr;
  }

  // The window manager's close of the project window, as its title bar's button gives it.
  void closeByWindowManager(projectWindow* pw) {
    activate(pw);
    xdo({"key", "--clearmodifiers", "alt+F4"});
  }
};

// A closed project window takes its image tool with it, idle (its options window open) or
// streaming, its Fit page open beside it: the project's question is the only one, the stream
// stops (its lines exported, as at any stop) and no window of the project stays.
TEST_F(ProjectClose, DiscardEndsTheImageToolWithItsProject) {
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "idle");
    auto pw = openProject(QStringLiteral("Untitled Project(*)"));
    pw->anythingModified = true;
    mtfWindow* tool = openTool(pw.get(), streaming);
    ASSERT_NE(tool, nullptr);
    if (!streaming) {
      // The tool's own options window open beside it.
      activate(tool);
      click(tool->optleft);
      ASSERT_TRUE(kvtest::waitUntil([&] { return tool->optsDynW->isVisible(); }, kPatienceMs));
    }
    activate(pw.get());
    press("ctrl+1");
    ASSERT_TRUE(kvtest::waitUntil([&] { return pw->tbw->wdg->fitPage()->isVisible(); }, kPatienceMs));
    const QString exported = QDir(userFolder()).filePath(QStringLiteral("Data/data_MTF.csv"));
    QFile::remove(exported);

    Questions questions(QStringLiteral("Discard"));
    closeByWindowManager(pw.get());
    ASSERT_TRUE(kvtest::waitUntil([&] { return !pw->isVisible(); }, kPatienceMs)) << "the project window did not close";
    EXPECT_EQ(questions.asked.join("; ").toStdString(), "Save?|Do you want to save this project?");
    EXPECT_EQ(shownWindows().join("; ").toStdString(), "");
    EXPECT_FALSE(tool->plotImage);
    EXPECT_FALSE(tool->streamTimer->isActive());
    if (streaming) {
      EXPECT_EQ(tool->submitButton->text(), "Run");
    }
    EXPECT_EQ(QFile::exists(exported), streaming);
    const long long read = tool->stream().framesRead();
    QApplication::processEvents();
    EXPECT_EQ(tool->stream().framesRead(), read) << "the stream goes on without its project window";
  }
}

// Cancel at the project's question keeps the project window and its tool as they were: shown,
// and still streaming.
TEST_F(ProjectClose, CancelKeepsTheProjectAndItsStreamingTool) {
  auto pw = openProject(QStringLiteral("Untitled Project(*)"));
  pw->anythingModified = true;
  mtfWindow* tool = openTool(pw.get(), true);
  ASSERT_NE(tool, nullptr);
  Questions questions(QStringLiteral("Cancel"));
  closeByWindowManager(pw.get());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !questions.asked.isEmpty() && !kvtest::currentModal(); }, kPatienceMs))
      << "the close asked nothing";
  EXPECT_EQ(questions.asked.join("; ").toStdString(), "Save?|Do you want to save this project?");
  EXPECT_TRUE(pw->isVisible());
  EXPECT_TRUE(tool->isVisible());
  EXPECT_EQ(tool->submitButton->text(), "Streaming...");
  const long long read = tool->stream().framesRead();
  EXPECT_TRUE(kvtest::waitUntil([&] { return tool->stream().framesRead() > read + 3; }, kPatienceMs))
      << "the stream stopped at the project's Cancel";
  activate(tool);
  click(tool->submitButton);
  EXPECT_FALSE(tool->plotImage);
  pw->anythingModified = false;
  pw->close();
}

}  // namespace
}  // namespace kv
