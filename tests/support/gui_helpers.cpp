#include "tests/support/gui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

namespace kvtest {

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

void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, answer, timeoutMs] {
    QWidget* w = currentModal();
    if (w || clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      if (w) answer(w);
    }
  });
  timer->start();
}

void answerNextMessageBox(const QString& buttonText, QString* seen, int timeoutMs) {
  answerNextModal(
      [buttonText, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
          w->close();
          return;
        }
        if (seen) *seen = box->text();
        if (buttonText.isEmpty()) {
          box->accept();
          return;
        }
        for (QAbstractButton* b : box->buttons())
          if (b->text().remove(QLatin1Char('&')) == buttonText) {
            b->click();
            return;
          }
        box->reject();
      },
      timeoutMs);
}

void chooseInDialog(QFileDialog* dlg, const QStringList& names, const QString& folder) {
  if (!folder.isEmpty()) dlg->setDirectory(folder);
  QString typed = names.value(0);
  if (names.size() > 1) {
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('"') + n + QLatin1Char('"');
    typed = quoted.join(QLatin1Char(' '));
  }
  auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (field) field->setText(typed);
  static_cast<QDialog*>(dlg)->accept();
}

QString lastStatus(QStatusBar* bar) { return bar ? bar->currentMessage() : QString(); }

}  // namespace kvtest
