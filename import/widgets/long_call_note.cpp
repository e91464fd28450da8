#include "import/widgets/long_call_note.h"

#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kv {

LongCallNote::LongCallNote() : QFrame(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("longCallNote"));
  setFrameShape(QFrame::Box);
  setStyleSheet(QStringLiteral("QFrame#longCallNote { background-color : white; }"));
  // Only this note takes input while the function runs: nothing can start another run meanwhile.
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

bool LongCallNote::stillRunning(const std::string& function, double seconds) {
  noteText->setText(QStringLiteral("pyF.%1 is still running (%2 s)")
                        .arg(QString::fromStdString(function))
                        .arg(static_cast<long long>(std::floor(seconds))));
  if (!isVisible()) {
    adjustSize();
    const QWidget* over = QApplication::activeWindow();
    const QRect area = over ? over->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect(0, 0, 800, 600));
    move(area.center() - rect().center());
    show();
    raise();
  }
  // The interface stays alive while the function runs; the call goes on when this returns.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return stop_;
}

void LongCallNote::ended() {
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
