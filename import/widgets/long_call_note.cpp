#include "import/widgets/long_call_note.h"

#include <chrono>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kv {

namespace {

// A stopped call that has not returned by then is taken for one that cannot be stopped.
constexpr std::chrono::milliseconds kStopGrace{800};

// What the user does to a window: a press, a key, the wheel, a drop, a shortcut, a close from the
// window manager. Releases pass, so a press made before the wait ends where it began (a spin box
// stops stepping, a slider lets go).
bool isUserAction(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::Close:
      return e->spontaneous();
    case QEvent::Shortcut:  // sent by the shortcut map, never marked as the user's
      return true;
    default:
      return false;
  }
}

// While a call is waited for, every window but the note takes no input: the run that waits reads
// and draws into them, and what a click changed under it would be drawn into or read half-way.
// They still repaint, move and resize.
class InputHold : public QObject {
 public:
  explicit InputHold(const QWidget* note) : note_(note) { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    if (!isUserAction(e) || ofNote(target)) return false;
    // A close refused, a shortcut or key taken as used up: nothing else acts on it.
    if (e->type() == QEvent::Close)
      e->ignore();
    else
      e->accept();
    return true;
  }

 private:
  bool ofNote(const QObject* target) const {
    if (const auto* w = qobject_cast<const QWidget*>(target)) return w->window() == note_;
    if (const auto* win = qobject_cast<const QWindow*>(target)) return win == note_->windowHandle();
    return false;
  }
  const QWidget* note_;
};

}  // namespace

LongCallNote::LongCallNote() : QFrame(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("longCallNote"));
  setFrameShape(QFrame::Box);
  setStyleSheet(QStringLiteral("QFrame#longCallNote { background-color : white; }"));
  // Only this note takes input once it shows: nothing can start another run meanwhile.
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QHBoxLayout(this);
  noteText = new QLabel(this);
  noteText->setObjectName(QStringLiteral("noteText"));
  stopButton = new QPushButton(QStringLiteral("Stop"), this);
  stopButton->setObjectName(QStringLiteral("stopButton"));
  layout->addWidget(noteText);
  layout->addWidget(stopButton);
  connect(stopButton, &QPushButton::clicked, this, [this] { stop_ = true; });
}

LongCallNote::~LongCallNote() { PyHost::instance().setLongCallObserver(nullptr); }

void LongCallNote::showFor(const RunningCall& call) {
  noteText->setText(QStringLiteral("%1 is still running (%2 s)")
                        .arg(QString::fromStdString(call.label()))
                        .arg(static_cast<long long>(std::floor(call.seconds()))));
  if (isVisible()) return;
  adjustSize();
  const QWidget* over = QApplication::activeWindow();
  const QRect area = over ? over->frameGeometry()
                          : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 800, 600));
  move(area.center() - rect().center());
  show();
  raise();
}

void LongCallNote::wait(RunningCall& call) {
  using Clock = std::chrono::steady_clock;
  QEventLoop loop;
  bool givenUp = false;
  std::optional<Clock::time_point> stopAt;
  stop_ = false;
  const InputHold hold(this);
  // Called from the Python thread: the quit is queued to the loop's own thread.
  call.setWake([&loop] { QTimer::singleShot(0, &loop, [&loop] { loop.quit(); }); });
  const auto check = [&] {
    if (call.finished()) return loop.quit();
    if (call.ownerGone()) {
      // Nobody waits for its result any more: stopped where it can be, given up where not.
      call.interrupt();
      givenUp = true;
      return loop.quit();
    }
    if (stop_ && !stopAt) stopAt = Clock::now();
    if (stopAt) {
      if (Clock::now() - *stopAt >= kStopGrace) {
        givenUp = true;
        return loop.quit();
      }
      // Asked again while it runs: a signal that came just before a wait began is lost.
      call.interrupt();
    }
    if (call.seconds() >= PyHost::instance().longCallDelay()) showFor(call);
  };
  QTimer tick;
  tick.setInterval(50);
  connect(&tick, &QTimer::timeout, &loop, check);
  connect(stopButton, &QPushButton::clicked, &loop, check);
  tick.start();
  check();
  // The loop also ends when the program quits: the call is then given up.
  if (!call.finished() && !givenUp) loop.exec();
  call.setWake({});
  stop_ = false;
  hide();
}

void installLongCallNote() {
  static LongCallNote* note = nullptr;
  if (note) return;
  note = new LongCallNote;
  PyHost::instance().setLongCallObserver(note);
}

}  // namespace kv
