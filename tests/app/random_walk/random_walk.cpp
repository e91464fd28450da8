// A seeded random walk over every window of the program, in one process: the start page, the
// project windows and their tabs, the workspace's panels and menus, the Fit, FFT and Decorate
// pages, the XY+Z maker, the import options window, the figure option windows and the image tool,
// streaming for a part of the run. Each step is timed; a step over the limit fails the run and a
// step that hangs ends the process naming it. Modal windows are answered as they come up.
//
// The steps run inside the application's event loop, as in the program, and every run of the program
// (a life of about --life-steps steps) ends as a user ends it: Quit, closing the last window, or the
// window manager's close (with an X server, openbox's Alt+F4), often with the Fit page and the image
// tool open and tabs of a reopened project never shown. Then its windows go as at the program's end,
// where a window that asks anything or a workspace built fails the walk, and the next run starts,
// often opening the project the last one saved: a tab it restores that differs from its stored
// record while the green note says all was loaded fails the walk too.
//
//   random_walk --seed N --steps N [--life-steps N] [--stream-from F --stream-to F] [--step-limit-ms MS]
//               [--slow-steps-pass]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "workspace/application_wide.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "import/py_funs.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/long_call_note.h"
#include "import/widgets/imp_options_window.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/figure/figure.h"
#include "state/npz.h"
#include "state/tab_record.h"
#include "tests/app/random_walk/walk_fixtures.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/sanitizer_options.h"
#include "workspace/core_window.h"

namespace kvwalk {
namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread: apart from the wall time, it tells a step's work from the time
// its process waited for a processor on a loaded machine.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Options {
  unsigned long long seed = 1;
  long steps = 300;
  double streamFrom = 0.3, streamTo = 0.7;  // the part of the run the image tool streams
  long stepLimitMs = 1000;
  long lifeSteps = 250;  // steps of one run of the program, on average
  bool slowFails = true;  // off: a long step is told and the run still passes
  long hangMs = 10000;
};

// Ends the process when one step hangs, naming the step: when the windows have answered nothing
// for its patience, or when the step has run many times that long while they answered (a wait that
// never ends). A long step that answers all along, as a fit of many calls on a sanitizer build or a
// busy machine, is no hang.
class Watchdog {
 public:
  explicit Watchdog(long patienceMs) : patienceMs_(patienceMs), thread_([this] { watch(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void begin(long step, const std::string& what) { start(step, what, false); }
  // A stretch that turns no event loop (the windows' end): it hangs only when it runs over the
  // longest step, as destroying many windows takes seconds on a sanitizer build.
  void beginWithoutLoop(long step, const std::string& what) { start(step, what, true); }
  void describe(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_);
    what_ = what;
  }
  // An event loop turned.
  void beat() { lastBeat_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
  void end() {
    std::lock_guard<std::mutex> lock(m_);
    running_ = false;
  }
  unsigned long long seed = 0;
  // What the hang report adds (read from the watching thread as the program hangs).
  std::function<std::string()> state;

 private:
  static constexpr long kLongestAnsweringStep = 6;  // times the patience

  void start(long step, const std::string& what, bool withoutLoop) {
    std::lock_guard<std::mutex> lock(m_);
    step_ = step;
    what_ = what;
    started_ = Clock::now();
    withoutLoop_ = withoutLoop;
    beat();
    running_ = true;
  }

  void watch() {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::lock_guard<std::mutex> lock(m_);
      if (!running_) continue;
      const Clock::time_point now = Clock::now();
      const auto silent = now - Clock::time_point(Clock::duration(lastBeat_.load(std::memory_order_relaxed)));
      const auto patience = std::chrono::milliseconds(patienceMs_);
      if ((silent <= patience || withoutLoop_) && now - started_ <= kLongestAnsweringStep * patience) continue;
      if (silent > patience && !withoutLoop_)
        std::fprintf(stderr, "HANG: step %ld (seed %llu) answered nothing for %ld ms: %s\n", step_, seed, patienceMs_,
                     what_.c_str());
      else
        std::fprintf(stderr, "HANG: step %ld (seed %llu) ran over %ld ms: %s\n", step_, seed,
                     kLongestAnsweringStep * patienceMs_, what_.c_str());
      if (state) std::fprintf(stderr, "  %s\n", state().c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
  long patienceMs_;
  std::mutex m_;
  long step_ = 0;
  std::string what_;
  Clock::time_point started_;
  bool running_ = false;
  bool withoutLoop_ = false;
  std::atomic<Clock::rep> lastBeat_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Counts the input events a user's hand sends while it is on: presses, releases, moves, the
// wheel and keys, at any window or widget, before anything else sees them; a key that matches a
// shortcut as it is pressed counts as its shortcut, which the shortcut map sends in its place.
class InputSent : public QObject {
 public:
  InputSent() { qApp->installEventFilter(this); }
  ~InputSent() override { qApp->removeEventFilter(this); }
  bool on = false;
  unsigned long long events = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (!on || (!e->spontaneous() && e->type() != QEvent::Shortcut)) return false;
    switch (e->type()) {
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ContextMenu:
        ++events;
        break;
      default:
        break;
    }
    return false;
  }
};

class Walk {
 public:
  Walk(const Options& o, const Fixtures& fx) : o_(o), fx_(fx), rng_(o.seed), answerRng_(o.seed * 7919 + 17), dog_(o.hangMs) {
    dog_.seed = o.seed;
    dog_.state = [] {
      const kv::InputHold& hold = kv::longCallNote()->hold();
      const kv::InputHold::Counts& n = hold.counts();
      return "held input: " + std::string(hold.holding() ? "holding" : "not holding") + ", " +
             std::to_string(hold.waiting()) + " waiting; kept " + std::to_string(n.kept) + ", delivered " +
             std::to_string(n.delivered) + ", let go " + std::to_string(n.gone + n.blocked) + "; call waited for: \"" +
             kv::PyHost::instance().waitedFor() + "\"";
    };
  }

  int run();

 private:
  // Random choices.
  long pick(long n) { return n <= 1 ? 0 : std::uniform_int_distribution<long>(0, n - 1)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <class T>
  T one(const std::vector<T>& v) { return v[size_t(pick(long(v.size())))]; }
  QString text();
  QString number();
  QString formula();

  // What the current step does, for the watchdog and the slow-step report.
  void say(const QString& what) {
    what_ = what.left(300);
    dog_.describe(what_.toStdString());
  }
  void add(const QString& more) { say(what_ + QStringLiteral(" > ") + more); }

  // The windows.
  QList<kv::projectWindow*> projects() const;
  kv::projectWindow* project();
  kv::coreWindow* workspace();
  QWidget* currentPage();
  std::vector<QWidget*> toolWindows() const;
  bool mayOpenProject() const { return start_->openWindows.size() < 4; }
  bool mayAddTab(kv::projectWindow* pw) const { return pw->tbw->count() < 7 && tabsMade_ < 16; }
  bool allowed(QAction* a) const;
  bool allowed(QAbstractButton* b) const;
  static int defaultRecords();
  kv::projectWindow* menuProject_ = nullptr;  // the project whose menu a step picks from

  // Steps.
  void pokeWidget(QWidget* root, const QString& where);
  void pokeButton(QAbstractButton* b);
  void pokeLine(QLineEdit* e);
  void pokeCombo(QComboBox* c);
  void pokeSpin(QAbstractSpinBox* s);
  void pokeSlider(QAbstractSlider* s);
  void pokeView(QAbstractItemView* v);
  void pokeCanvas(QWidget* canvas);
  void pokeTabs(QTabWidget* t);
  void menuEntry(const std::vector<QMenuBar*>& bars, const QString& where);
  void stepTabs();
  void stepFind();
  void stepLoad();
  void stepFit();
  void stepFft();
  void stepDecorate();
  void stepXyz();
  void stepImportOptions();
  void stepImage(bool streaming);
  void stepProject();
  void stepTabState();
  void stepStart();
  void keepStreaming(bool on);
  kv::mtfWindow* pointTool(kv::coreWindow* ws);

  // Modal windows and pop-up menus: answered from a timer, each answer posted so a window it
  // opens in turn is answered too.
  void watchModals();
  void answer(QWidget* w);
  void answerFile(QFileDialog* d);
  QStringList fixtureFiles() const;
  long pickA(long n) { return n <= 1 ? 0 : std::uniform_int_distribution<long>(0, n - 1)(answerRng_); }

  void settle();

  // Runs of the program: each started as the program starts, its steps run inside the event loop,
  // ended by a user and its windows then gone as at the program's end.
  void oneStep(long step);
  void startProgram(long run);
  // Ends the run as a user does; returns the exit status the event loop must end with.
  int endProgram(long run, bool last);
  void afterTheLoop(long run);
  // A project of several tabs saved where the next run opens it, as from the command line.
  void saveForNextRun();
  // The Fit page and the image tool of a workspace shown, the page beside a tab never shown when
  // a project has one.
  void openPagesForTheEnd();
  // The tabs an opened project restored against the records it read.
  void checkReopened(kv::projectWindow* pw);
  // A window closed by its own close (the window manager's when byWindowManager); true when it went.
  bool closeWindow(QWidget* w, bool byWindowManager);
  QString reopenPath_;
  bool ending_ = false;
  long askedAtEnd_ = 0, builtAtEnd_ = 0, wrongStatus_ = 0, lostOnReopen_ = 0, reopened_ = 0;
  long endsWithUnbuiltTab_ = 0, endsWithFitAndTool_ = 0;
  std::map<std::string, long> ends_;

  // While a run waits for a user function: real presses and keys at the windows, which must
  // change nothing; what they could change is compared before and after each.
  void meddleWhileWaiting();
  QStringList waitState() const;
  QTimer meddleTimer_;
  long meddles_ = 0, mixedStates_ = 0;
  // What those presses and keys sent, and what of it the hold kept: equal when none got through.
  InputSent sent_;
  unsigned long long keptOfSent_ = 0;
  long undrained_ = 0;  // program ends reached with input still held

  struct Slow {
    long step;
    double ms;
    std::string what;
  };
  std::vector<Slow> slow_, waits_;
  Slow longest_{0, 0, {}}, longestBlocked_{0, 0, {}};
  long streamingSteps_ = 0;
  std::map<std::string, double> longestOf_;

  Options o_;
  Fixtures fx_;
  std::mt19937_64 rng_, answerRng_;
  Watchdog dog_;
  std::unique_ptr<kv::welcomeWindow> start_;
  QString what_;
  std::map<std::string, long> counts_;
  std::map<QWidget*, int> answered_;
  long modals_ = 0, tabsMade_ = 0, streamStarts_ = 0;
  long long framesSeen_ = 0;
  QPointer<kv::mtfWindow> streamTool_;
  QTimer modalTimer_;
  // Beats whenever any event loop turns, the step's own or one it opened: the longest gap between
  // beats is how long the windows answered nothing.
  QTimer heartbeat_;
  Clock::time_point lastBeat_;
  double longestGapMs_ = 0;
  void beat() {
    const Clock::time_point now = Clock::now();
    longestGapMs_ = std::max(longestGapMs_, std::chrono::duration<double, std::milli>(now - lastBeat_).count());
    lastBeat_ = now;
    dog_.beat();
  }
};

// ---- texts ----

QString Walk::number() {
  static const QStringList pool = {"0", "1", "-1", "2", "3", "5", "10", "100", "0.5", "-3.5", "1e3", "2.5e-3",
                                   "1e308", "-1e308", "1e309", "1e-320", "nan", "NaN", "inf", "-inf", "", " ",
                                   "1_000", "99999999999999999999", "0x10", "1.", ".5", "1,2", "3, 4", "0,10",
                                   "-5,5", "1e308,1e308", "nan,nan", "1,2,3,4,5", "[1,2]", "2147483648", "-0"};
  return pool[int(pick(pool.size()))];
}

QString Walk::formula() {
  static const QStringList pool = {
      "p[0]*x+p[1]", "p[0]*x**2+p[1]*x+p[2]", "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))", "p[0]*exp(-x/p[1])",
      "sin(x)", "x**2", "x", "x/0", "log(x)", "sqrt(-x)", "p[0]", "p[5]*x", "p[0]*", "((x", "x+", "1/(x-x)",
      "exp(1000*x)", "x**1e6", "pyF.walk_line(x,p)", "pyF.walk_nan(x,p)", "pyF.walk_raise(x,p)",
      "pyF.walk_short(x,p)", "pyF.walk_one(x,p)", "pyF.walk_text(x,p)", "pyF.missing(x,p)",
      "p[0]*x+pyF.walk_one(x,p)", "y", "z", "x*y", "abs(x)-1", "p[-1]*x", "p[1e9]", "cos(p[0]*x)+p[1]",
      // Calls that are waited for: short ones many times in a fit, a long one whose note shows.
      "p[0]*x+pyF.walk_nap(x,p)", "p[0]*exp(-x/p[1])+pyF.walk_nap(x,p)*0", "pyF.walk_sleep(x,p)"};
  return pool[int(pick(pool.size()))];
}

QString Walk::text() {
  switch (pick(3)) {
    case 0:
      return number();
    case 1:
      return formula();
    default: {
      static const QStringList pool = {
          "abc", QStringLiteral("\u00b5m \u00b0C \u2603 \u6f22\u5b57 \U0001F389"), "\t", "'\"\\", "%s%n%d%%",
          "<b>bold</b>", "$\\frac{1}{$", "$x^2$", "$\\alpha_{1}$", "../../x", QString(5000, QLatin1Char('9')),
          QString(2000, QLatin1Char('(')), QStringLiteral("\u202eright to left"), QString(QChar(0)) + "1",
          "1e99999", "a,b,,c", ",,,", "-", "e", "walk"};
      return pool[int(pick(pool.size()))];
    }
  }
}

// ---- windows ----

QList<kv::projectWindow*> Walk::projects() const {
  QList<kv::projectWindow*> out;
  for (kv::projectWindow* pw : start_->openWindows)
    if (pw->isVisible()) out << pw;
  return out;
}

kv::projectWindow* Walk::project() {
  const QList<kv::projectWindow*> open = projects();
  if (open.isEmpty()) {
    add("a new project from the start page");
    start_->openNewProject();
    return start_->openWindows.last();
  }
  return open[int(pick(open.size()))];
}

kv::coreWindow* Walk::workspace() {
  kv::projectWindow* pw = project();
  kv::tabWindow* tbw = pw->tbw;
  if (auto* ws = qobject_cast<kv::coreWindow*>(tbw->currentWidget())) return ws;
  // The workspace a page belongs to: the nearest one before it.
  for (int i = tbw->currentIndex(); i >= 0; --i)
    if (auto* ws = qobject_cast<kv::coreWindow*>(tbw->widget(i))) return ws;
  return tbw->wdg;
}

QWidget* Walk::currentPage() {
  kv::projectWindow* pw = project();
  return pw->tbw->currentWidget() ? pw->tbw->currentWidget() : pw;
}

std::vector<QWidget*> Walk::toolWindows() const {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->isModal() || qobject_cast<QMenu*>(w) || qobject_cast<kv::projectWindow*>(w)) continue;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    out.push_back(w);
  }
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    return a->metaObject()->className() + a->windowTitle() < b->metaObject()->className() + b->windowTitle();
  });
  return out;
}

bool Walk::allowed(QAction* a) const {
  const QString t = a->text().remove(QLatin1Char('&')).trimmed();
  if (!a->isEnabled() || a->isSeparator() || a->menu()) return false;
  if (t == QLatin1String("Quit")) return false;  // leaves the process: not a step of the walk
  if (t == QLatin1String("New Project") || t == QLatin1String("Open...")) return mayOpenProject();
  if (auto* menu = qobject_cast<QMenu*>(a->parent()); menu && menu->title() == QLatin1String("Recents"))
    return mayOpenProject();
  if (t == QLatin1String("New Tab")) return tabsMade_ < 16;
  // The default project opens one tab per record beside the tabs there are, and a later Save
  // Default keeps them all: unbounded, each such round would double the tabs of the next.
  if (t == QLatin1String("Open Default")) return menuProject_ && menuProject_->tbw->count() + defaultRecords() - 1 <= 8;
  return true;
}

int Walk::defaultRecords() {
  try {
    const QString path = QDir(kv::projectWindow::makeFolderinDocuments(QStringLiteral("Saved Projects")))
                             .filePath(QStringLiteral("default.npz"));
    return QFileInfo::exists(path) ? kv::NpzArchive::open(path).size() : 0;
  } catch (...) {
    return 0;
  }
}

bool Walk::allowed(QAbstractButton* b) const {
  const QString n = b->objectName();
  if (n == QLatin1String("createProject") || n == QLatin1String("openExisting")) return mayOpenProject();
  return true;
}

// ---- pokes: what a user does to one widget ----

void Walk::pokeButton(QAbstractButton* b) {
  add(QStringLiteral("click %1 \"%2\"").arg(b->objectName(), b->text().left(40)));
  if (chance(0.8))
    b->click();
  else
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

void Walk::pokeLine(QLineEdit* e) {
  const QString t = text();
  add(QStringLiteral("type into %1: \"%2\"").arg(e->objectName(), t.left(60)));
  // Typed key by key where the test library has a key for every character (printable ASCII).
  const bool typable = std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
  if (typable && t.size() <= 30 && chance(0.3)) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, t);
  } else {
    e->setText(t);
  }
  if (chance(0.85)) QTest::keyClick(e, Qt::Key_Return);
}

void Walk::pokeCombo(QComboBox* c) {
  if (c->isEditable() && chance(0.3)) {
    const QString t = text();
    add(QStringLiteral("edit combo %1: \"%2\"").arg(c->objectName(), t.left(60)));
    c->setEditText(t);
    if (c->lineEdit()) QTest::keyClick(c->lineEdit(), Qt::Key_Return);
    return;
  }
  if (c->count() == 0) {
    add(QStringLiteral("empty combo %1").arg(c->objectName()));
    return;
  }
  const int i = int(pick(c->count()));
  add(QStringLiteral("choose %1[%2] \"%3\"").arg(c->objectName()).arg(i).arg(c->itemText(i).left(60)));
  c->setCurrentIndex(i);
  emit c->activated(i);
  emit c->textActivated(c->itemText(i));
}

void Walk::pokeSpin(QAbstractSpinBox* s) {
  auto* edit = s->findChild<QLineEdit*>();
  if (edit && chance(0.3)) {
    const QString t = number();
    add(QStringLiteral("type into spin %1: \"%2\"").arg(s->objectName(), t));
    edit->selectAll();
    edit->setText(t);
    QTest::keyClick(s, Qt::Key_Return);
    return;
  }
  if (auto* i = qobject_cast<QSpinBox*>(s)) {
    const int v = one<int>({i->minimum(), i->maximum(), i->value() + 1, i->value() - 1,
                            int(i->minimum() + pick(std::min<long>(long(i->maximum()) - i->minimum() + 1, 1000)))});
    add(QStringLiteral("set %1 = %2").arg(s->objectName()).arg(v));
    i->setValue(v);
  } else if (auto* d = qobject_cast<QDoubleSpinBox*>(s)) {
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    const double v = one<double>({d->minimum(), d->maximum(), d->value() * 2, d->value() / 2,
                                  d->minimum() + r * std::min(d->maximum() - d->minimum(), 1000.0)});
    add(QStringLiteral("set %1 = %2").arg(s->objectName()).arg(v));
    d->setValue(v);
  } else {
    add(QStringLiteral("step %1").arg(s->objectName()));
    s->stepBy(chance(0.5) ? 1 : -1);
  }
  if (chance(0.5)) QTest::keyClick(s, Qt::Key_Return);
}

void Walk::pokeSlider(QAbstractSlider* s) {
  const long span = long(s->maximum()) - s->minimum();
  const int v = int(s->minimum() + (span > 0 ? pick(span + 1) : 0));
  add(QStringLiteral("drag slider %1 to %2").arg(s->objectName()).arg(v));
  s->setSliderDown(true);
  const int moves = int(1 + pick(4));
  for (int k = 1; k <= moves; ++k) s->setSliderPosition(s->value() + (v - s->value()) * k / moves);
  s->setSliderDown(false);
}

void Walk::pokeView(QAbstractItemView* v) {
  QAbstractItemModel* m = v->model();
  if (!m || m->rowCount(v->rootIndex()) == 0) {
    add(QStringLiteral("empty list %1").arg(v->objectName()));
    return;
  }
  const int row = int(pick(m->rowCount(v->rootIndex())));
  const QModelIndex index = m->index(row, 0, v->rootIndex());
  const QRect r = v->visualRect(index);
  const bool twice = chance(0.25);
  add(QStringLiteral("%1 row %2 of %3").arg(twice ? "double-click" : "click").arg(row).arg(v->objectName()));
  if (r.isValid() && v->viewport()->rect().intersects(r)) {
    const Qt::KeyboardModifiers mods = chance(0.2) ? Qt::ControlModifier : Qt::NoModifier;
    if (twice)
      QTest::mouseDClick(v->viewport(), Qt::LeftButton, mods, r.center());
    else
      QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, r.center());
  } else {
    v->setCurrentIndex(index);
  }
}

void Walk::pokeCanvas(QWidget* canvas) {
  const int w = std::max(canvas->width(), 2), h = std::max(canvas->height(), 2);
  const QPoint a(int(pick(w)), int(pick(h))), b(int(pick(w)), int(pick(h)));
  switch (pick(4)) {
    case 0:
      add(QStringLiteral("click figure %1 at %2,%3").arg(canvas->objectName()).arg(a.x()).arg(a.y()));
      QTest::mouseClick(canvas, Qt::LeftButton, {}, a);
      break;
    case 1:
      add(QStringLiteral("right-click figure %1 at %2,%3").arg(canvas->objectName()).arg(a.x()).arg(a.y()));
      QTest::mouseClick(canvas, Qt::RightButton, {}, a);
      break;
    case 2: {
      add(QStringLiteral("drag on figure %1").arg(canvas->objectName()));
      QTest::mousePress(canvas, Qt::LeftButton, {}, a);
      QTest::mouseMove(canvas, (a + b) / 2);
      QTest::mouseMove(canvas, b);
      QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
      break;
    }
    default: {
      add(QStringLiteral("wheel on figure %1").arg(canvas->objectName()));
      QWheelEvent e(QPointF(a), QPointF(canvas->mapToGlobal(a)), QPoint(), QPoint(0, chance(0.5) ? 120 : -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(canvas, &e);
    }
  }
}

void Walk::pokeTabs(QTabWidget* t) {
  if (t->count() == 0) return;
  const int i = int(pick(t->count()));
  add(QStringLiteral("tab %1 of %2").arg(i).arg(t->objectName()));
  t->setCurrentIndex(i);
}

// One widget of root that a user could reach now: shown and enabled.
void Walk::pokeWidget(QWidget* root, const QString& where) {
  say(where);
  std::vector<QWidget*> reach;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled()) continue;
    if (qobject_cast<kv::PlotCanvas*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabWidget*>(w))
      reach.push_back(w);
    else if (auto* b = qobject_cast<QAbstractButton*>(w); b && allowed(b) && !qobject_cast<QTabBar*>(w->parentWidget()))
      reach.push_back(w);
    else if (auto* e = qobject_cast<QLineEdit*>(w);
             e && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
             !qobject_cast<QComboBox*>(w->parentWidget()))
      reach.push_back(w);
    else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && !qobject_cast<QComboBox*>(v->parentWidget()))
      reach.push_back(w);
  }
  if (reach.empty()) {
    add("nothing to reach");
    return;
  }
  QWidget* w = reach[size_t(pick(long(reach.size())))];
  if (auto* c = qobject_cast<kv::PlotCanvas*>(w)) return pokeCanvas(c);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return pokeButton(b);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return pokeLine(e);
  if (auto* c = qobject_cast<QComboBox*>(w)) return pokeCombo(c);
  if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return pokeSpin(s);
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return pokeSlider(s);
  if (auto* t = qobject_cast<QTabWidget*>(w)) return pokeTabs(t);
  if (auto* v = qobject_cast<QAbstractItemView*>(w)) return pokeView(v);
}

void Walk::menuEntry(const std::vector<QMenuBar*>& bars, const QString& where) {
  say(where);
  std::vector<QAction*> entries;
  std::function<void(QMenu*)> collect = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu())
        collect(a->menu());
      else if (allowed(a))
        entries.push_back(a);
    }
  };
  for (QMenuBar* bar : bars)
    if (bar)
      for (QAction* a : bar->actions())
        if (a->menu()) collect(a->menu());
  if (entries.empty()) {
    add("no menu entry");
    return;
  }
  QAction* a = entries[size_t(pick(long(entries.size())))];
  auto* menu = qobject_cast<QMenu*>(a->parent());
  add(QStringLiteral("menu %1 > %2").arg(menu ? menu->title() : QString(), a->text()));
  if (a->text() == QLatin1String("New Tab")) ++tabsMade_;
  a->trigger();
}

// ---- steps with a purpose: each window opened and run as a user would ----

void Walk::stepTabs() {
  kv::projectWindow* pw = project();
  kv::tabWindow* tbw = pw->tbw;
  switch (pick(4)) {
    case 0:
      if (mayAddTab(pw)) {
        say("New Tab");
        ++tabsMade_;
        workspace()->addTab->trigger();
        break;
      }
      [[fallthrough]];
    case 1:
    case 2:
      say(QStringLiteral("switch to tab of %1").arg(tbw->count()));
      tbw->setCurrentIndex(int(pick(tbw->count())));
      break;
    default:
      say(QStringLiteral("close the current tab (%1 of %2)").arg(tbw->currentIndex()).arg(tbw->count()));
      tbw->closeTab();
  }
}

void Walk::stepFind() {
  kv::coreWindow* ws = workspace();
  QAction* mode = one<QAction*>({ws->findFiles, ws->findFolder, ws->findFolders});
  say(QStringLiteral("Data > Find > %1").arg(mode->text()));
  mode->trigger();
}

void Walk::stepLoad() {
  kv::coreWindow* ws = workspace();
  QPushButton* b = one<QPushButton*>({ws->refreshButton, ws->addButton, ws->refreshAllButton, ws->addallButton,
                                      ws->submitButton, ws->submitButton});
  say(QStringLiteral("%1 \"%2\"").arg(b->objectName(), b->text()));
  if (!b->isEnabled()) {
    add("not enabled");
    return;
  }
  b->click();
  if (b != ws->submitButton && chance(0.5)) {
    add("then Plot");
    ws->submitButton->click();
  }
}

void Walk::stepFit() {
  kv::coreWindow* ws = workspace();
  say("Tools > Fit");
  ws->fitter->trigger();
  kv::fitWindow* f = ws->fitw;
  if (!f || !f->isVisible()) return;
  switch (pick(7)) {
    case 5: {
      // A run whose user function is waited for, with input made meanwhile (meddleWhileWaiting).
      add("a run of a function that sleeps");
      ws->formulas().funw->pyfileloc->setText(QDir(fx_.root).filePath(QStringLiteral("funs/walk_funs.py")));
      f->fList->clear();
      f->fList->addItem(one<QString>({QStringLiteral("p[0]*x+pyF.walk_nap(x,p)"), QStringLiteral("pyF.walk_sleep(x,p)"),
                                      QStringLiteral("p[0]*exp(-x/p[1])+pyF.walk_nap(x,p)*0")}));
      f->fValue->setText(f->fList->item(0)->text());
      f->parsValue->setText(QStringLiteral("2"));
      QTest::keyClick(f->parsValue, Qt::Key_Return);
      QCheckBox* mode = one<QCheckBox*>({f->fitcb, f->trycb, f->simulatecb});
      for (QCheckBox* b : {f->nonecb, f->simulatecb, f->trycb, f->fitcb}) b->setChecked(b == mode);
      // Data to run on: the slice figure that shows some, after a Load and Plot where none does.
      const auto holdsData = [&](bool right) {
        kv::Axes* ax = right ? ws->figures().axspec : ws->figures().axdyn;
        if (!ax) return false;
        for (const kv::Line* l : ax->lines())
          if (l->role() == kv::LineRole::Data && l->xdata().size() > 0) return true;
        return false;
      };
      if (!holdsData(false) && !holdsData(true)) {
        // A curve file found, read through the column preset and plotted.
        add("load and plot a curve");
        if (const int i = ws->listprefs_main->findText(QStringLiteral("XY-column")); i >= 0) {
          ws->listprefs_main->setCurrentIndex(i);
          emit ws->listprefs_main->activated(i);
        }
        ws->findFiles->setChecked(true);
        ws->executeFiles({QDir(fx_.root).filePath(QStringLiteral("curves/line.csv"))});
        if (ws->refreshButton->isEnabled()) ws->refreshButton->click();
        ws->submitButton->click();
      }
      f->ydatabox->setCurrentText(holdsData(true) ? QStringLiteral("yright") : QStringLiteral("yleft"));
      f->fitSubmitBtn->click();
      if (auto* bar = ws->window()->findChild<QStatusBar*>()) add(QStringLiteral("note \"%1\"").arg(bar->currentMessage()));
      break;
    }
    case 0:
      add("a term");
      f->fValueEdit->setText(chance(0.7) ? formula() : text());
      f->faddButton->click();
      break;
    case 1: {
      const QString n = chance(0.7) ? QString::number(pick(6)) : number();
      add(QStringLiteral("parameters %1").arg(n));
      f->parsValue->setText(n);
      QTest::keyClick(f->parsValue, Qt::Key_Return);
      f->inparams->setText(chance(0.6) ? QStringLiteral("1,1,1,1,1") : number());
      f->quickaddParam->click();
      break;
    }
    case 2:
      add("range");
      f->fitrange->setText(number());
      f->fitrcb->setChecked(chance(0.5));
      f->fitplrange->setText(number());
      f->fitplrangecb->setChecked(chance(0.3));
      break;
    default: {
      QCheckBox* mode = one<QCheckBox*>({f->fitcb, f->trycb, f->simulatecb, f->nonecb});
      add(QStringLiteral("run with %1").arg(mode->objectName()));
      mode->setChecked(true);
      f->fitSubmitBtn->click();
    }
  }
}

void Walk::stepFft() {
  kv::coreWindow* ws = workspace();
  say("Tools > FFT");
  ws->fftTaker->trigger();
  kv::fftWindow* f = ws->fftPageWindow();
  if (!f || !f->isVisible()) return;
  if (chance(0.4)) pokeWidget(f, "FFT page");
  add("run");
  f->fftSubmitBtn->click();
}

void Walk::stepDecorate() {
  kv::coreWindow* ws = workspace();
  say("Tools > Decorate");
  ws->plotDecAction->trigger();
  if (QWidget* page = ws->builtDecoratePage(); page && page->isVisible()) pokeWidget(page, what_ + " > page");
}

void Walk::stepXyz() {
  kv::coreWindow* ws = workspace();
  say("Tools > 3D maker");
  ws->xyzMakerAction->trigger();
  for (QWidget* w : ws->importWindows())
    if (w->isVisible() && w->objectName() == QLatin1String("xyzMakerWindow")) pokeWidget(w, what_ + " > window");
}

void Walk::stepImportOptions() {
  kv::coreWindow* ws = workspace();
  say("import options");
  ws->impOptionsBtn->click();
  if (ws->impw() && ws->impw()->isVisible()) pokeWidget(ws->impw(), what_ + " > window");
}

// The tool of a workspace, pointed at the walk's frames with a region inside them.
kv::mtfWindow* Walk::pointTool(kv::coreWindow* ws) {
  ws->imageAction->trigger();
  kv::mtfWindow* t = ws->imageTool();
  t->filesLoc->addItem(fx_.frames);
  t->filesLoc->setCurrentIndex(t->filesLoc->count() - 1);
  if (auto* n = qobject_cast<QSpinBox*>(t->noOfFramesSaved)) n->setValue(fx_.frameCount);
  if (auto* dark = qobject_cast<QDoubleSpinBox*>(t->darkValue)) dark->setValue(100);
  t->xminValue->setValue(1 + int(pick(20)));
  t->xmaxValue->setValue(fx_.frameWidth - int(pick(20)));
  t->yminValue->setValue(1 + int(pick(20)));
  t->ymaxValue->setValue(fx_.frameHeight - int(pick(20)));
  return t;
}

void Walk::stepImage(bool streaming) {
  kv::coreWindow* ws = workspace();
  say("Tools > Image Analysis");
  if (chance(0.3)) {
    pointTool(ws);
    add("pointed at the frames");
  } else {
    ws->imageAction->trigger();
  }
  if (!streaming && chance(0.2)) {
    kv::mtfWindow* t = ws->imageTool();
    add(t->plotImage ? "Run (stop)" : "Run");
    t->submitButton->click();
  }
}

void Walk::keepStreaming(bool on) {
  if (!on) {
    if (streamTool_ && streamTool_->plotImage) {
      say("stop the stream");
      framesSeen_ += streamTool_->stream().framesRead();
      streamTool_->submitButton->click();
    }
    return;
  }
  if (streamTool_ && streamTool_->isVisible() && streamTool_->plotImage && streamTool_->streamTimer->isActive()) return;
  if (streamTool_ && streamTool_->plotImage) {
    say("stop the failed stream");
    framesSeen_ += streamTool_->stream().framesRead();
    streamTool_->submitButton->click();
  }
  say("start the stream");
  streamTool_ = pointTool(workspace());
  if (!streamTool_->plotImage) {
    ++streamStarts_;
    streamTool_->submitButton->click();
  }
}

void Walk::stepProject() {
  kv::projectWindow* pw = project();
  const int k = int(pick(10));
  if (k == 0) {
    say(QStringLiteral("close the project window \"%1\"").arg(pw->windowTitle()));
    pw->close();
    return;
  }
  if (k == 1 && mayOpenProject()) {
    say("File > New Project");
    pw->newWindowAction->trigger();
    return;
  }
  menuProject_ = pw;
  menuEntry({pw->menuBar()}, QStringLiteral("project menu \"%1\"").arg(pw->windowTitle()));
  menuProject_ = nullptr;
}

void Walk::stepTabState() {
  kv::coreWindow* ws = workspace();
  QAction* a = one<QAction*>({ws->resetAction, ws->loadDefAction, ws->saveDefAction, ws->loadAsAction,
                              ws->saveAsAction, ws->dataExporterAction, ws->clearListsAction, ws->cleanSourcesAction});
  say(QStringLiteral("Tab > %1").arg(a->text()));
  a->trigger();
}

void Walk::stepStart() {
  if (start_->isVisible()) {
    pokeWidget(start_.get(), "start page");
    return;
  }
  menuEntry({start_->menuBar()}, "start page menu");
}

// ---- modal windows ----

QStringList Walk::fixtureFiles() const {
  QStringList out;
  for (const QString& folder : fx_.folders)
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) out << f.filePath();
  out << QDir(fx_.root).filePath("lens.txt");
  return out;
}

void Walk::answerFile(QFileDialog* d) {
  if (pickA(10) == 0) {
    add("cancel");
    d->reject();
    return;
  }
  if (d->acceptMode() == QFileDialog::AcceptSave) {
    static const QStringList names = {"walk", QStringLiteral("\u00fcn\u00ef \u6f22\u5b57"), "with space", "a.b.c",
                                      "x.npz", "y.npy", "z.csv", "w.txt"};
    QString path;
    switch (pickA(8)) {
      case 0:
        path = QDir(fx_.readOnly).filePath("ro");
        break;
      case 1:
        path = QDir(fx_.saves).filePath("missing/folder/x");  // a folder that is not there
        break;
      case 2: {
        const QStringList files = fixtureFiles();
        path = files.isEmpty() ? QString() : files[int(pickA(files.size()))];  // over an existing file
        break;
      }
      default:
        path = QDir(fx_.saves).filePath(names[int(pickA(names.size()))] + QString::number(pickA(5)));
    }
    add(QStringLiteral("save as %1").arg(path));
    kvtest::chooseInDialog(d, {path});
    return;
  }
  if (d->fileMode() == QFileDialog::Directory) {
    const QString folder = fx_.folders[int(pickA(fx_.folders.size()))];
    add(QStringLiteral("folder %1").arg(folder));
    kvtest::chooseInDialog(d, {folder});
    return;
  }
  // Files from one folder (several when the dialog takes several).
  const QString folder = fx_.folders[int(pickA(fx_.folders.size()))];
  QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  if (names.isEmpty()) {
    kvtest::chooseInDialog(d, {QDir(fx_.root).filePath("lens.txt")});
    return;
  }
  const long n = d->fileMode() == QFileDialog::ExistingFiles ? 1 + pickA(3) : 1;
  QStringList chosen;
  for (long i = 0; i < n; ++i) chosen << names[int(pickA(names.size()))];
  add(QStringLiteral("files %1 in %2").arg(chosen.join(QLatin1Char(' ')), folder));
  kvtest::chooseInDialog(d, chosen, folder);
}

void Walk::answer(QWidget* w) {
  ++modals_;
  if (auto* note = qobject_cast<kv::LongCallNote*>(w)) {
    // The note of a call that runs on: Stop now and then, else the call is waited out.
    if (pickA(3) == 0) {
      add("Stop on the note");
      QTest::mouseClick(note->stopButton, Qt::LeftButton);
    }
    return;
  }
  const int tries = ++answered_[w];
  add(QStringLiteral("answer %1 \"%2\"").arg(w->metaObject()->className(), w->windowTitle()));
  if (tries > 4) {
    // Whatever it is, a window that stays after four answers is closed.
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
    return;
  }
  if (auto* d = qobject_cast<QFileDialog*>(w)) return answerFile(d);
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    const QList<QAbstractButton*> buttons = box->buttons();
    if (buttons.isEmpty() || pickA(8) == 0) {
      QTest::keyClick(box, Qt::Key_Escape);
      if (box->isVisible()) box->reject();
      return;
    }
    buttons[int(pickA(buttons.size()))]->click();
    return;
  }
  if (auto* in = qobject_cast<QInputDialog*>(w)) {
    if (pickA(5) == 0) return in->reject();
    in->setTextValue(pickA(2) ? QStringLiteral("walk") + QString::number(pickA(100)) : QStringLiteral("\u00b5 \u00b0"));
    return in->accept();
  }
  if (auto* c = qobject_cast<QColorDialog*>(w)) {
    c->setCurrentColor(QColor::fromRgb(int(pickA(256)), int(pickA(256)), int(pickA(256))));
    return pickA(4) ? c->accept() : c->reject();
  }
  if (auto* f = qobject_cast<QFontDialog*>(w)) return pickA(3) ? f->accept() : f->reject();
  if (auto* d = qobject_cast<QDialog*>(w)) {
    // A window of the program's own: one of its buttons, else closed.
    QList<QPushButton*> buttons;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled()) buttons << b;
    if (!buttons.isEmpty() && pickA(2)) return buttons[int(pickA(buttons.size()))]->click();
    return d->reject();
  }
  w->close();
}

void Walk::watchModals() {
  const bool waiting = !kv::PyHost::instance().waitedFor().empty();
  if (QWidget* popup = waiting ? nullptr : QApplication::activePopupWidget()) {
    QPointer<QWidget> p(popup);
    QTimer::singleShot(0, popup, [this, p] {
      if (!p) return;
      auto* menu = qobject_cast<QMenu*>(p.data());
      std::vector<QAction*> entries;
      if (menu)
        for (QAction* a : menu->actions())
          if (a->isEnabled() && !a->isSeparator() && !a->menu()) entries.push_back(a);
      if (menu && !entries.empty() && pickA(3)) {
        QAction* a = entries[size_t(pickA(long(entries.size())))];
        add(QStringLiteral("pop-up entry \"%1\"").arg(a->text()));
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        p->close();
      }
    });
    return;
  }
  if (QWidget* asking = kvtest::currentModal(); asking && ending_ && !asking->property("walkAskedAtEnd").toBool()) {
    asking->setProperty("walkAskedAtEnd", true);
    ++askedAtEnd_;
    std::printf("ASKED AT THE END: \"%s\" came up while the windows went (%s)\n", qPrintable(asking->windowTitle()),
                what_.toStdString().c_str());
    std::fflush(stdout);
  }
  // While a call is waited for no window takes input but its note: a user could answer nothing else.
  QWidget* w = nullptr;
  if (waiting) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<kv::LongCallNote*>(top) && top->isVisible()) w = top;
  } else {
    w = kvtest::currentModal();
  }
  if (!w) return;
  // One answer in flight per window at a time.
  if (w->property("walkAnswering").toBool()) return;
  w->setProperty("walkAnswering", true);
  QPointer<QWidget> p(w);
  QTimer::singleShot(0, w, [this, p] {
    if (!p) return;
    p->setProperty("walkAnswering", false);
    if (p->isVisible()) answer(p);
  });
}

QStringList Walk::waitState() const {
  QStringList out;
  for (kv::projectWindow* pw : start_->openWindows) {
    out << QStringLiteral("%1 tabs %2").arg(pw->windowTitle()).arg(pw->tbw->count());
    for (int i = 0; i < pw->tbw->count(); ++i) {
      auto* ws = qobject_cast<kv::coreWindow*>(pw->tbw->widget(i));
      if (!ws) continue;
      out << QStringLiteral("dark %1 refine %2 sliders %3 of %4 formula %5")
                 .arg(ws->darkCheck->isChecked())
                 .arg(ws->refinecb->isChecked())
                 .arg(ws->fit().psliders.size())
                 .arg(ws->fitw->parsValue->text(), ws->fitw->fValue->text());
    }
  }
  return out;
}

void Walk::meddleWhileWaiting() {
  if (kv::PyHost::instance().waitedFor().empty()) return;
  // A press, a key or a shortcut at a widget of any window, as a user's hand would make them.
  std::vector<QWidget*> targets;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || qobject_cast<kv::LongCallNote*>(top)) continue;
    for (QWidget* w : top->findChildren<QWidget*>())
      if (w->isVisible() && w->isEnabled() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                               qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w)))
        targets.push_back(w);
  }
  if (targets.empty()) return;
  QWidget* w = targets[size_t(pickA(long(targets.size())))];
  ++meddles_;
  const QStringList before = waitState();
  const QString target = QStringLiteral("%1 in \"%2\"").arg(w->objectName(), w->window()->windowTitle());
  const unsigned long long keptBefore = kv::longCallNote()->hold().counts().kept;
  sent_.on = true;
  const auto counted = qScopeGuard([&] {
    sent_.on = false;
    keptOfSent_ += kv::longCallNote()->hold().counts().kept - keptBefore;
  });
  switch (pickA(4)) {
    case 0:
      QTest::mouseClick(w, Qt::LeftButton);
      break;
    case 1:
      QTest::keyClicks(w, QStringLiteral("7"));
      break;
    case 2: {
      static const char* const keys[] = {"Ctrl+T", "Ctrl+R", "Ctrl+W", "Ctrl+S", "Ctrl+1", "Return", "Escape", "Space"};
      const QKeyCombination k = QKeySequence(QLatin1String(keys[pickA(8)]))[0];
      QTest::keyClick(w, k.key(), k.keyboardModifiers());
      break;
    }
    default:
      QTest::mouseDClick(w, Qt::LeftButton);
  }
  if (waitState() != before) {
    ++mixedStates_;
    std::printf("MIXED STATE: input at %s while a run waited changed the windows (step: %s)\n  before: %s\n  after:  %s\n",
                target.toStdString().c_str(), what_.toStdString().c_str(),
                before.join(QStringLiteral("; ")).toStdString().c_str(),
                waitState().join(QStringLiteral("; ")).toStdString().c_str());
    std::fflush(stdout);
  }
}

void Walk::settle() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- the run ----

namespace {

struct Kind {
  const char* name;
  int weight;
};
// Weights: the workspace and its pages most, every other window often enough to be reached many
// times in a few thousand steps.
const std::vector<Kind> kKinds = {
    {"poke page", 22}, {"poke window", 16}, {"workspace menu", 8}, {"tabs", 4},     {"find", 5},
    {"load/plot", 8},  {"fit", 8},          {"fft", 5},            {"decorate", 4}, {"xyz", 3},
    {"import options", 4}, {"image", 4},    {"project", 3},        {"tab state", 3}, {"start page", 1}};

}  // namespace

void Walk::oneStep(long step) {
  int total = 0;
  for (const Kind& k : kKinds) total += k.weight;
  const long streamFrom = long(o_.streamFrom * o_.steps), streamTo = long(o_.streamTo * o_.steps);
  const bool streaming = step >= streamFrom && step < streamTo;
  // Each step draws from its own numbers: what it does is fixed by the seed and the step alone,
  // even where an earlier step met a window that came and went with the clock.
  rng_.seed(o_.seed * 0x9E3779B97F4A7C15ull + std::uint64_t(step));
  answerRng_.seed(o_.seed * 0xC2B2AE3D27D4EB4Full + std::uint64_t(step));
  int r = int(pick(total));
  const Kind* kind = &kKinds.front();
  for (const Kind& k : kKinds)
    if ((r -= k.weight) < 0) {
      kind = &k;
      break;
    }
  what_.clear();
  dog_.begin(step, kind->name);
  const auto t0 = Clock::now();
  const double cpu0 = threadCpuMs();
  lastBeat_ = t0;
  longestGapMs_ = 0;
  keepStreaming(streaming);
  const std::string name = kind->name;
  if (name == "poke page") {
    QWidget* page = currentPage();
    pokeWidget(page, QStringLiteral("page %1").arg(page->objectName()));
  } else if (name == "poke window") {
    const std::vector<QWidget*> tools = toolWindows();
    if (tools.empty())
      say("no tool window open");
    else {
      QWidget* w = tools[size_t(pick(long(tools.size())))];
      pokeWidget(w, QStringLiteral("window %1 \"%2\"").arg(w->metaObject()->className(), w->windowTitle()));
    }
  } else if (name == "workspace menu") {
    kv::coreWindow* ws = workspace();
    menuEntry({ws->mbar}, "workspace menu");
  } else if (name == "tabs") {
    stepTabs();
  } else if (name == "find") {
    stepFind();
  } else if (name == "load/plot") {
    stepLoad();
  } else if (name == "fit") {
    stepFit();
  } else if (name == "fft") {
    stepFft();
  } else if (name == "decorate") {
    stepDecorate();
  } else if (name == "xyz") {
    stepXyz();
  } else if (name == "import options") {
    stepImportOptions();
  } else if (name == "image") {
    stepImage(streaming);
  } else if (name == "project") {
    stepProject();
  } else if (name == "tab state") {
    stepTabState();
  } else {
    stepStart();
  }
  settle();
  beat();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double blocked = longestGapMs_;
  const double cpu = threadCpuMs() - cpu0;
  dog_.end();
  if (streamTool_ && streamTool_->plotImage && streamTool_->streamTimer->isActive()) ++streamingSteps_;
  ++counts_[name];
  longestOf_[name] = std::max(longestOf_[name], ms);
  const std::string what = what_.toStdString();
  if (ms > longest_.ms) longest_ = {step, ms, what};
  if (blocked > longestBlocked_.ms) longestBlocked_ = {step, blocked, what};
  if (o_.stepLimitMs > 0 && ms > o_.stepLimitMs) {
    // Over the limit with the windows answering all along (a note that stays its two seconds):
    // told apart from a step during which the program did not answer.
    const bool frozen = blocked > o_.stepLimitMs;
    (frozen ? slow_ : waits_).push_back({step, ms, what});
    std::printf("%s: step %ld (seed %llu) took %.0f ms (%.0f ms CPU), %.0f ms of it without answering: %s\n",
                frozen ? "SLOW" : "LONG WAIT", step, o_.seed, ms, cpu, blocked, what.c_str());
    std::fflush(stdout);
  }
  if (std::getenv("KV_WALK_TRACE"))
    std::printf("step %ld %.1f ms (%.1f CPU, %.1f blocked): %s\n", step, ms, cpu, blocked, what.c_str());
  if (step % 500 == 0) {
    std::printf("... step %ld, longest so far %.0f ms (step %ld)\n", step, longest_.ms, longest_.step);
    std::fflush(stdout);
  }
}

// As the application object starts the program: the start page, then the project paths of the
// command line (the project the last run saved, for half the runs that have one).
void Walk::startProgram(long run) {
  rng_.seed(o_.seed * 0xD6E8FEB86659FD93ull + std::uint64_t(run));
  answered_.clear();
  tabsMade_ = 0;
  start_ = std::make_unique<kv::welcomeWindow>(qApp);
  start_->show();
  if (!reopenPath_.isEmpty() && QFileInfo::exists(reopenPath_) && chance(0.6)) {
    say(QStringLiteral("run %1: open %2 as from the command line").arg(run).arg(reopenPath_));
    dog_.begin(0, what_.toStdString());
    start_->openDroppedFile({reopenPath_});
    ++reopened_;
    checkReopened(start_->openWindows.last());
  } else {
    say(QStringLiteral("run %1: a new project").arg(run));
    dog_.begin(0, what_.toStdString());
    start_->openNewProject();
  }
  settle();
  dog_.end();
}

void Walk::checkReopened(kv::projectWindow* pw) {
  const QString note = pw->statusBar()->currentMessage();
  std::vector<kv::ValueList> stored;
  try {
    const kv::NpzArchive archive = kv::NpzArchive::open(reopenPath_);
    for (int i = 0; i < archive.size(); ++i) stored.push_back(archive.record(QStringLiteral("arr_%1").arg(i)));
  } catch (const std::exception& e) {
    std::printf("note: the project %s could not be read back: %s\n", qPrintable(reopenPath_), e.what());
    return;
  }
  const bool green = note == QLatin1String("Project successfully loaded!");
  for (int i = 0; i < pw->tbw->count() && i < int(stored.size()); ++i) {
    if (pw->tbw->unbuiltRecord(i)) continue;  // saved as it was read
    auto* ws = qobject_cast<kv::coreWindow*>(pw->tbw->widget(i));
    if (!ws) continue;
    const std::optional<kv::ValueList> back = ws->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false});
    if (!back) continue;
    // What the orange note names as not applied may differ; nothing else may.
    const qsizetype at = note.indexOf(QStringLiteral("tab %1 \"").arg(i + 1));
    const QString gap = at < 0 ? QString() : note.mid(at, note.indexOf(QLatin1Char(';'), at) - at);
    const QRegularExpressionMatch stop = QRegularExpression(QStringLiteral("from entry (\\d+)")).match(gap);
    const bool whole = gap.contains(QLatin1String("oldest layout")) || gap.contains(QLatin1String("could not be read"));
    const auto named = [&](size_t k) {
      // The re-plot that follows the reading puts the cursors (yValue, xValue) on the map's sliders,
      // inside the data.
      if (k == 0 || k == 5) return true;
      if (whole) return true;
      if (stop.hasMatch() && k >= stop.captured(1).toULong()) return true;
      if (gap.contains(QLatin1String("function preset")) && k == kv::RecordLayout::kFitAt + 16) return true;  // listfuns_main
      return gap.contains(QLatin1String("import preset")) && k == kv::RecordLayout::kPresetAt;
    };
    QStringList lost;
    const auto shown = [](const kv::Value& v) {
      if (v.is(kv::Value::Kind::Text)) return QStringLiteral("\"%1\"").arg(v.text().left(40));
      if (v.is(kv::Value::Kind::List)) return QStringLiteral("a list of %1").arg(v.list().size());
      return QString::fromLatin1(kv::kindName(v.kind()));
    };
    for (size_t k = 0; k < back->size() && k < stored[size_t(i)].size(); ++k)
      if (!((*back)[k] == stored[size_t(i)][k]) && !named(k))
        lost << QStringLiteral("%1 (%2, stored %3)").arg(k).arg(shown((*back)[k]), shown(stored[size_t(i)][k]));
    if (back->size() != stored[size_t(i)].size()) lost << QStringLiteral("its length");
    if (lost.isEmpty()) continue;
    ++lostOnReopen_;
    std::printf("LOST ON REOPEN: tab %d of %s came back with entries %s unlike their stored values, the note %s "
                "\"%s\"\n",
                i + 1, qPrintable(reopenPath_), qPrintable(lost.join(QLatin1Char(' '))), green ? "green" : "saying",
                qPrintable(note));
    std::fflush(stdout);
  }
}

void Walk::saveForNextRun() {
  const QList<kv::projectWindow*> open = projects();
  if (open.isEmpty()) return;
  kv::projectWindow* pw = open[int(pick(open.size()))];
  while (pw->tbw->count() < 4 && mayAddTab(pw)) {
    ++tabsMade_;
    pw->tbw->newBtn();
  }
  reopenPath_ = QDir(fx_.saves).filePath(QStringLiteral("next run.npz"));
  add(QStringLiteral("File > Save of \"%1\" (%2 tabs) as %3").arg(pw->windowTitle()).arg(pw->tbw->count()).arg(reopenPath_));
  pw->curProjLoc = reopenPath_;
  pw->saveAction->trigger();
}

void Walk::openPagesForTheEnd() {
  QList<kv::projectWindow*> open = projects();
  // A project with a tab never shown, where there is one.
  QList<kv::projectWindow*> unshown;
  for (kv::projectWindow* pw : open)
    for (int i = 0; i < pw->tbw->count(); ++i)
      if (pw->tbw->unbuiltRecord(i) && !unshown.contains(pw)) unshown << pw;
  if (!unshown.isEmpty()) open = unshown;
  if (open.isEmpty()) return;
  kv::projectWindow* pw = open[int(pick(open.size()))];
  kv::tabWindow* tbw = pw->tbw;
  // A built workspace right before a tab never shown, else any workspace.
  int at = -1;
  for (int i = 0; i + 1 < tbw->count() && at < 0; ++i)
    if (qobject_cast<kv::coreWindow*>(tbw->widget(i)) && tbw->unbuiltRecord(i + 1)) at = i;
  if (at < 0)
    for (int i = 0; i < tbw->count() && at < 0; ++i)
      if (qobject_cast<kv::coreWindow*>(tbw->widget(i))) at = i;
  if (at < 0) return;
  add(QStringLiteral("Fit page and image tool of tab %1 of \"%2\"").arg(at).arg(pw->windowTitle()));
  tbw->setCurrentIndex(at);
  auto* ws = qobject_cast<kv::coreWindow*>(tbw->widget(at));
  ws->fitter->trigger();
  ws->imageAction->trigger();
}

bool Walk::closeWindow(QWidget* w, bool byWindowManager) {
  if (!byWindowManager) {
    w->close();
  } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // openbox closes the active window on Alt+F4, sending it the window manager's request.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                 QString::number(w->winId())});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                 QStringLiteral("alt+F4")});
    kvtest::waitUntil([w] { return !w->isVisible(); }, 3000);
  } else if (QWindow* handle = w->windowHandle()) {
    // The platform's close, as a window manager's request arrives: a spontaneous close event.
    handle->close();
  } else {
    w->close();
  }
  settle();
  return !w->isVisible();
}

int Walk::endProgram(long run, bool last) {
  rng_.seed(o_.seed * 0x94D049BB133111EBull + std::uint64_t(run));
  answerRng_.seed(o_.seed * 0xBF58476D1CE4E5B9ull + std::uint64_t(run));
  dog_.begin(0, "the end of a run");
  say(QStringLiteral("end of run %1").arg(run));
  // Half the runs end with the image tool streaming.
  if (chance(0.5)) keepStreaming(false);
  if (streamTool_ && streamTool_->plotImage) {
    add("the image tool streaming");
    framesSeen_ += streamTool_->stream().framesRead();
  }
  // What was held is delivered before the program ends, as the user saw it taken.
  settle();
  if (!kvtest::waitUntil([] { return kv::longCallNote()->hold().waiting() == 0; }, 30000)) ++undrained_;
  if (!last && chance(0.7)) saveForNextRun();
  settle();
  if (chance(0.75)) openPagesForTheEnd();
  settle();
  for (kv::projectWindow* pw : projects()) {
    kv::tabWindow* tbw = pw->tbw;
    bool pageShown = false, unbuilt = false;
    for (int i = 0; i < tbw->count(); ++i) {
      unbuilt = unbuilt || tbw->unbuiltRecord(i);
      pageShown = pageShown || qobject_cast<kv::fitWindow*>(tbw->widget(i));
    }
    if (unbuilt && pageShown) ++endsWithUnbuiltTab_;
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* tool = qobject_cast<kv::mtfWindow*>(w); tool && tool->isVisible()) {
      ++endsWithFitAndTool_;
      break;
    }
  const char* const ways[] = {"Quit", "closing the last window", "the window manager's close"};
  // In turn, so every way ends many runs.
  const char* way = ways[(std::uint64_t(run) + o_.seed) % 3];
  ++ends_[way];
  add(QStringLiteral("end the program by %1").arg(QString::fromLatin1(way)));
  int status = 1;
  if (way == ways[0]) {
    start_->quitAction->trigger();
    status = 0;
  } else {
    const bool byWindowManager = way == ways[2];
    // Each project window as a user closes it, its prompts answered; one an answer keeps open
    // is tried again, and after four tries hidden.
    for (kv::projectWindow* pw : start_->openWindows) {
      for (int tries = 0; pw->isVisible() && tries < 4; ++tries) closeWindow(pw, byWindowManager);
      if (pw->isVisible()) pw->hide();
    }
    settle();
    // The start page, shown again by the last project window's close, ends the program.
    if (!start_->isVisible()) start_->show();
    closeWindow(start_.get(), byWindowManager);
    if (start_->isVisible()) start_->close();
  }
  dog_.end();
  return status;
}

// What the application object's end does to the windows: every one goes, the start page last,
// with the event loop over. A window that asks anything now, or a workspace built, is a fault.
void Walk::afterTheLoop(long run) {
  dog_.beginWithoutLoop(0, QStringLiteral("the windows of run %1 go").arg(run).toStdString());
  long windows = 0, tabs = 0;
  for (kv::projectWindow* pw : start_->openWindows) {
    ++windows;
    tabs += pw->tbw ? pw->tbw->count() : 0;
  }
  QElapsedTimer going;
  going.start();
  ending_ = true;
  start_.reset();
  ending_ = false;
  dog_.end();
  std::printf("the windows of run %ld went in %lld ms (%ld project windows, %ld tabs)\n", run, going.elapsed(), windows,
              tabs);
  std::fflush(stdout);
  // What the windows' going left for the event loop runs before the next start, as a next process
  // would not: it must not fail either.
  settle();
}

int Walk::run() {
  modalTimer_.setInterval(5);
  QObject::connect(&modalTimer_, &QTimer::timeout, [this] { watchModals(); });
  modalTimer_.start();
  heartbeat_.setInterval(2);
  QObject::connect(&heartbeat_, &QTimer::timeout, [this] { beat(); });
  heartbeat_.start();
  meddleTimer_.setInterval(15);
  QObject::connect(&meddleTimer_, &QTimer::timeout, [this] { meddleWhileWaiting(); });
  meddleTimer_.start();
  kv::tabWindow::setWorkspaceMaker([this](QApplication* app, QRect size, kv::projectWindow* host) {
    if (ending_) {
      ++builtAtEnd_;
      std::printf("BUILT AT THE END: a workspace was built while the windows went (%s)\n", what_.toStdString().c_str());
      std::fflush(stdout);
    }
    return new kv::coreWindow(app, size, host);
  });

  const long streamFrom = long(o_.streamFrom * o_.steps), streamTo = long(o_.streamTo * o_.steps);
  std::printf("random walk: seed %llu, %ld steps, runs of about %ld steps, stream over steps %ld..%ld, step limit %ld ms\n",
              o_.seed, o_.steps, o_.lifeSteps, streamFrom, streamTo, o_.stepLimitMs);
  std::fflush(stdout);

  long step = 1, run = 0;
  long long projectWindows = 0;
  while (step <= o_.steps) {
    ++run;
    std::mt19937_64 lengths(o_.seed * 31 + std::uint64_t(run));
    // A run in three is short, so a project it opens still has tabs never shown when it ends.
    const bool brief = std::uniform_int_distribution<int>(0, 2)(lengths) == 0;
    const long length = o_.lifeSteps <= 0 ? o_.steps
                        : brief           ? std::uniform_int_distribution<long>(1, 20)(lengths)
                                          : std::uniform_int_distribution<long>(std::max(1L, o_.lifeSteps / 2),
                                                                               std::max(1L, 3 * o_.lifeSteps / 2))(lengths);
    const long to = std::min(o_.steps, step + length - 1);
    const bool last = to == o_.steps;
    int expected = -1;
    QTimer::singleShot(0, qApp, [&] {
      startProgram(run);
      for (; step <= to; ++step) oneStep(step);
      expected = endProgram(run, last);
    });
    const int status = QApplication::exec();
    std::printf("run %ld: steps to %ld, ended by %s with status %d\n", run, to, what_.toStdString().c_str(), status);
    std::fflush(stdout);
    projectWindows += start_->openWindows.size();
    if (status != expected) {
      ++wrongStatus_;
      std::printf("WRONG STATUS: run %ld ended with %d, not %d\n", run, status, expected);
      std::fflush(stdout);
    }
    afterTheLoop(run);
  }
  modalTimer_.stop();
  meddleTimer_.stop();
  kv::tabWindow::setWorkspaceMaker({});

  std::printf("\nsummary: seed %llu, %ld steps, %ld modal windows answered, %ld streams started by the walk "
              "(%lld frames read in them), %ld tabs made in the last run, %lld project windows\n",
              o_.seed, o_.steps, modals_, streamStarts_, framesSeen_, tabsMade_, projectWindows);
  for (const auto& [name, n] : counts_)
    std::printf("  %-16s %6ld steps, longest %7.1f ms\n", name.c_str(), n, longestOf_[name]);
  std::printf("steps with the image tool streaming: %ld\n", streamingSteps_);
  std::printf("longest step: %ld, %.1f ms: %s\n", longest_.step, longest_.ms, longest_.what.c_str());
  std::printf("longest time without answering: step %ld, %.1f ms: %s\n", longestBlocked_.step, longestBlocked_.ms,
              longestBlocked_.what.c_str());
  std::printf("steps over %ld ms: %zu without answering, %zu answering all along\n", o_.stepLimitMs, slow_.size(),
              waits_.size());
  const kv::InputHold::Counts& held = kv::longCallNote()->hold().counts();
  const bool noneLost =
      sent_.events == keptOfSent_ && undrained_ == 0 && held.kept == held.merged + held.delivered + held.gone + held.blocked;
  std::printf("input made while runs waited: %ld presses and keys, %ld mixed states\n", meddles_, mixedStates_);
  std::printf("input events sent while runs waited: %llu, held %llu; held in all %llu: %llu delivered, %llu moves "
              "folded into the next, %llu to a widget gone and %llu to a window a modal one blocked when their turn "
              "came, %lld still held, %ld program ends with input still held%s\n",
              sent_.events, keptOfSent_, held.kept, held.delivered, held.merged, held.gone, held.blocked,
              (long long)kv::longCallNote()->hold().waiting(), undrained_, noneLost ? "" : ": INPUT LOST");
  std::printf("program ends: %ld (", run);
  for (const auto& [way, n] : ends_) std::printf(" %s %ld;", way.c_str(), n);
  std::printf(" ), %ld with a tab never shown beside the Fit page, %ld with the image tool shown\n", endsWithUnbuiltTab_,
              endsWithFitAndTool_);
  std::printf("projects reopened: %ld, %ld tabs losing stored entries\n", reopened_, lostOnReopen_);
  std::printf("at the ends: %ld windows asked, %ld workspaces built, %ld wrong exit statuses\n", askedAtEnd_,
              builtAtEnd_, wrongStatus_);
  std::fflush(stdout);
  if (mixedStates_ > 0 || !noneLost || askedAtEnd_ > 0 || builtAtEnd_ > 0 || wrongStatus_ > 0 || lostOnReopen_ > 0) return 1;
  return slow_.empty() || !o_.slowFails ? 0 : 1;
}

}  // namespace
}  // namespace kvwalk

namespace {
// The offscreen platform's word on every window it cannot raise or size says nothing of the program.
QtMessageHandler previousHandler = nullptr;
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (previousHandler)
    previousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
}  // namespace

int main(int argc, char** argv) {
  previousHandler = qInstallMessageHandler(quietPlatform);
  kvwalk::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--seed" && hasValue)
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--steps" && hasValue)
      o.steps = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--stream-from" && hasValue)
      o.streamFrom = std::strtod(argv[++i], nullptr);
    else if (a == "--stream-to" && hasValue)
      o.streamTo = std::strtod(argv[++i], nullptr);
    else if (a == "--life-steps" && hasValue)
      o.lifeSteps = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--step-limit-ms" && hasValue)
      o.stepLimitMs = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--slow-steps-pass")
      o.slowFails = false;
    else if (a == "--hang-ms" && hasValue)
      o.hangMs = std::strtol(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr,
                   "usage: %s --seed N --steps N [--life-steps N] [--stream-from F --stream-to F] [--step-limit-ms MS] "
                   "[--slow-steps-pass] [--hang-ms MS]\n",
                   argv[0]);
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never a user's folders: everything the walk writes lies in a fresh home.
  kvtest::installProcessHome();
  QApplication app(argc, argv);
  kv::installApplicationWide();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  QApplication::setQuitOnLastWindowClosed(false);
  QDir().mkpath(QDir::home().filePath(QStringLiteral("Documents/Korvella")));
  const kvwalk::Fixtures fx = kvwalk::writeFixtures(QDir::home().filePath(QStringLiteral("walk")), unsigned(o.seed));
  kvwalk::Walk walk(o, fx);
  return walk.run();
}
