/*
 * Drives Qt widgets from tests by polling the event loop. answerNextModal arms a parentless 10 ms
 * timer that polls currentModal until a modal window shows up or the timeout passes, then hands it
 * to the answer or fails the test at the caller's line. armed() keeps every pending timer, so
 * dropUnansweredModals, run at each test end by a listener installed on the first arming, can fail
 * and delete the ones left. answerNextMessageBox, chooseInDialog and chooseEntry build on this,
 * and their failure messages list what the window or box did hold.
 */
#include "tests/support/gui_helpers.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

namespace kvtest {

// cond is checked before each round, so a condition already true returns at once; each round
// processes events for at most 20 ms, so the timeout can be overshot by about that much.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QWidget* currentModal() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  // A modal dialog that is shown but not (yet) at the top of the modal stack still needs its answer.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isModal()) return w;
  return nullptr;
}

namespace {

std::string text(const QString& s) { return s.toStdString(); }

// Answers armed and not yet given, by their polling timer, with the line that armed them.
std::map<QTimer*, std::source_location>& armed() {
  // Keyed by timer, so a timer that fires can erase exactly its own entry.
  static std::map<QTimer*, std::source_location> answers;
  return answers;
}

// An answer still armed when its test ends waited for a window that never came.
class UnansweredAtTestEnd : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override { dropUnansweredModals(); }
};

void watchTestEnds() {
  // Appends the listener only on the first arming, so each test end runs the check once; gtest
  // owns the appended listener.
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new UnansweredAtTestEnd);
}

}  // namespace

void dropUnansweredModals() {
  // The map is moved out and then cleared, because a moved-from map is left unspecified.
  auto answers = std::move(armed());
  armed().clear();
  for (auto& [timer, where] : answers) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "an answer was armed for a modal window, but none came before the test ended";
    // Deleting the timer disconnects its lambda, so the answer can never take a later test's
    // window.
    delete timer;
  }
}

void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs, std::source_location where) {
  watchTestEnds();
  auto* timer = new QTimer;
  armed()[timer] = where;
  QElapsedTimer clock;
  clock.start();
  timer->setInterval(10);
  // clock is captured by value, so elapsed time is measured from the arming.
  QObject::connect(timer, &QTimer::timeout, [timer, clock, answer, timeoutMs, where] {
    QWidget* w = currentModal();
    // Example: with a 50 ms timeout, ticks keep returning until a modal window appears or more
    // than 50 ms have passed; the next tick after that stops the timer and fails.
    if (!w && clock.elapsed() <= timeoutMs) return;
    timer->stop();
    // deleteLater is used because this lambda runs inside the timer's own timeout signal.
    timer->deleteLater();
    // Erased before the answer runs, so dropUnansweredModals never reports an answer that was
    // given.
    armed().erase(timer);
    if (w) {
      answer(w);
      return;
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "an answer was armed for a modal window, but none came within " << timeoutMs << " ms";
  });
  timer->start();
}

void answerNextMessageBox(const QString& buttonText, QString* seen, int timeoutMs, std::source_location where) {
  answerNextModal(
      [buttonText, seen, where](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
          ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
              << "a message box was expected, but the modal window is a " << w->metaObject()->className()
              << " titled \"" << text(w->windowTitle()) << "\"";
          // Rejecting makes the dialog's exec return Rejected; other widgets are simply closed.
          if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
          else w->close();
          return;
        }
        if (seen) *seen = box->text();
        if (buttonText.isEmpty()) {
          box->accept();
          return;
        }
        QStringList shown;
        for (QAbstractButton* b : box->buttons()) {
          // Mnemonic ampersands are removed, so a button labelled "&No" matches "No".
          const QString label = b->text().remove(QLatin1Char('&'));
          if (label == buttonText) {
            b->click();
            return;
          }
          shown << QLatin1Char('"') + label + QLatin1Char('"');
        }
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the message box \"" << text(box->text()) << "\" has no button \"" << text(buttonText)
            << "\" (its buttons: " << text(shown.join(QStringLiteral(", "))) << ")";
        box->reject();
      },
      timeoutMs, where);
}

void chooseInDialog(QFileDialog* dlg, const QStringList& names, const QString& folder) {
  if (!folder.isEmpty()) dlg->setDirectory(folder);
  QString typed = names.value(0);
  // Example: names {"a.csv","b.csv"} are typed as "a.csv" "b.csv", each in double quotes and
  // separated by a space.
  if (names.size() > 1) {
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('"') + n + QLatin1Char('"');
    typed = quoted.join(QLatin1Char(' '));
  }
  auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!field) {
    ADD_FAILURE() << "the file dialog \"" << text(dlg->windowTitle()) << "\" has no name field: nothing was chosen";
    static_cast<QDialog*>(dlg)->reject();
    return;
  }
  field->setText(typed);
  static_cast<QDialog*>(dlg)->accept();
}

// A null bar gives an empty string.
QString lastStatus(QStatusBar* bar) { return bar ? bar->currentMessage() : QString(); }

void chooseEntry(QComboBox* box, const QString& text, std::source_location where) {
  // Example: "plot centre" in a box holding "plot left" and "plot right" gives -1.
  const int i = box->findText(text);
  if (i < 0) {
    QStringList entries;
    for (int k = 0; k < box->count(); ++k) entries << box->itemText(k);
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the box " << box->objectName().toStdString() << " has no entry \"" << text.toStdString()
        << "\"; it holds: " << entries.join(QStringLiteral(", ")).toStdString();
    return;
  }
  // setCurrentIndex does not emit activated, so callers that need it must emit it themselves.
  box->setCurrentIndex(i);
}

}  // namespace kvtest
