/*
 * Provides the app test fixture and helpers that handle modal windows by polling every 10 ms.
 * ModalWatch closes each modal it finds and records how many it saw and the last title and
 * message. answerModal waits up to a timeout for one modal and passes it to a callback. answerBox
 * builds on that to press a named message-box button. AppTest clears two settings stores for each
 * test and owns the pending answer timers, deleting them at TearDown.
 */
#include "tests/app/app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "tests/support/gui_helpers.h"

namespace kvtest {

ModalWatch::ModalWatch() {
  timer_.setInterval(10);
  // Dialogs are finished with done(0) so that their exec returns; any other modal widget is
  // closed.
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (QWidget* w = currentModal()) {
      ++seen_;
      lastTitle_ = w->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(w)) lastText_ = box->text();
      if (auto* d = qobject_cast<QDialog*>(w))
        d->done(0);
      else
        w->close();
    }
  });
  timer_.start();
}

ModalWatch::~ModalWatch() { timer_.stop(); }

namespace {
// Owns the waiting answers of the running test.
QObject* pendingAnswers = nullptr;
}  // namespace

void answerModal(std::function<void(QWidget*)> answer, int timeoutMs) {
  auto* timer = new QTimer(pendingAnswers);
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::destroyed, [clock] { delete clock; });
  // The timer keeps polling while there is no modal and the time is within timeoutMs. It then
  // stops and deletes itself once. The callback runs only if a modal was found, so a timeout with
  // no modal calls nothing.
  QObject::connect(timer, &QTimer::timeout, [timer, clock, answer, timeoutMs] {
    QWidget* w = currentModal();
    if (!w && clock->elapsed() <= timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (w) answer(w);
  });
  timer->start();
}

std::shared_ptr<BoxAnswer> answerBox(const QString& buttonText) {
  auto answer = std::make_shared<BoxAnswer>();
  answerModal([answer, buttonText](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A modal that is not a message box is closed, and answered stays false.
    if (!box) {
      w->close();
      return;
    }
    answer->title = box->windowTitle();
    answer->text = box->text();
    answer->answered = true;
    // Should saving ask for a file, the dialog is cancelled: the project is then not saved.
    if (buttonText == QStringLiteral("Save"))
      answerModal(
          [](QWidget* next) {
            if (auto* dlg = qobject_cast<QFileDialog*>(next)) dlg->reject();
          },
          1500);
    if (buttonText == QStringLiteral("<Esc>")) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    // The '&' shortcut markers are removed before comparing, so "&Save" matches "Save".
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove(QLatin1Char('&')) == buttonText) {
        b->click();
        return;
      }
    ADD_FAILURE() << "no button " << buttonText.toStdString() << " in the box " << box->text().toStdString();
    // With no matching button, the test fails and the box is rejected so the test does not hang.
    box->reject();
  });
  return answer;
}

void AppTest::SetUp() {
  pendingAnswers = new QObject;
  // Settings files are found once per process, so each test starts from cleared stores.
  QSettings(QStringLiteral("korvella"), QStringLiteral("recents")).clear();
  QSettings(QStringLiteral("Korvella"), QStringLiteral("Window Size")).clear();
  // Without this, closing the last window between steps would quit the application.
  QApplication::setQuitOnLastWindowClosed(false);
}

void AppTest::TearDown() {
  // The start window goes first, while the answer timers still exist.
  start_.reset();
  delete pendingAnswers;
  pendingAnswers = nullptr;
}

kv::welcomeWindow* AppTest::start(bool firstRun) {
  // Unless firstRun is true, the "Korvella" folder under documents is made before the window is
  // built.
  if (!firstRun) QDir().mkpath(QDir(documents()).filePath(QStringLiteral("Korvella")));
  start_ = std::make_unique<kv::welcomeWindow>(qApp);
  return start_.get();
}

kv::projectWindow* AppTest::newProject() {
  if (!start_) start();
  start_->openNewProject();
  // The new project's window is taken as the last entry of openWindows.
  return start_->openWindows.last();
}

QStringList AppTest::storedRecents() const {
  return QSettings(QStringLiteral("korvella"), QStringLiteral("recents")).value(QStringLiteral("allRecentsList")).toStringList();
}

}  // namespace kvtest
