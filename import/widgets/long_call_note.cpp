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

}  // namespace

LongCallNote::LongCallNote()
    : QFrame(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint), hold_(this) {
  setObjectName(QStringLiteral("longCallNote"));
  setFrameShape(QFrame::Box);
  setStyleSheet(QStringLiteral("QFrame#longCallNote { background-color : white; }"));
  // The keys typed meanwhile still go to the field they were typed into, once the run has ended.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QHBoxLayout(this);
  noteText = new QLabel(this);
  noteText->setObjectName(QStringLiteral("noteText"));
  stopButton = new QPushButton(QStringLiteral("Stop"), this);
  stopButton->setObjectName(QStringLiteral("stopButton"));
  layout->addWidget(noteText);
  layout->addWidget(stopButton);
}

LongCallNote::~LongCallNote() { PyHost::instance().setLongCallObserver(nullptr); }

void LongCallNote::showFor(const RunningCall& call) {
  noteText->setText(QStringLiteral("%1 is still running (%2 s)")
                        .arg(QString::fromStdString(call.label()))
                        .arg(static_cast<long long>(std::floor(call.seconds()))));
  adjustSize();
  if (isVisible()) return;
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
  hold_.begin();
  QEventLoop loop;
  bool givenUp = false;
  std::optional<Clock::time_point> stopAt;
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
    if (call.runStopped()) {
      if (!stopAt) stopAt = Clock::now();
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
  // Stop is taken only here: the note shows during a run, and a press reaches it only while a wait
  // turns the event loop. The run is stopped first, so the check sees it stopped.
  connect(stopButton, &QPushButton::clicked, &loop, [&] {
    PyHost::instance().stopRun();
    check();
  });
  tick.start();
  check();
  // The loop also ends when the program quits: the call is then given up.
  if (!call.finished() && !givenUp) loop.exec();
  call.setWake({});
}

void LongCallNote::runEnded() {
  hide();
  hold_.end();
}

namespace {

LongCallNote* theNote = nullptr;

}  // namespace

void installLongCallNote() {
  if (theNote) return;
  theNote = new LongCallNote;
  PyHost::instance().setLongCallObserver(theNote);
}

LongCallNote* longCallNote() { return theNote; }

}  // namespace kv
