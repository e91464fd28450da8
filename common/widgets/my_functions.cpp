/*
 * Shows notes to the user, either as a status bar message or as a frameless pop-up label that
 * fades while a local event loop waits out its duration. Also shows a rich-text message box and
 * un-minimizes and raises a window. The pop-up path disables the given buttons for the wait and
 * afterward re-enables those that still exist.
 */
#include "common/widgets/my_functions.h"

#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStatusBar>
#include <QTimer>

namespace kv {

QPoint popInfoPlace(const QWidget* w) {
  const QPoint tl = w->mapToGlobal(QPoint(0, 0));
  // For example, a 200×80 widget at global (100, 50) gives (200, 70).
  return {tl.x() + static_cast<int>(w->width() / 2.0), tl.y() + static_cast<int>(w->height() / 4.0)};
}

void showPopInfo(bool needPop, QStatusBar* statBar, const QString& labelToShow, QWidget* widgetToShowOn,
                 std::optional<double> durationToShow, const QString& color, bool needRaised,
                 const QList<QWidget*>& buttonsToDisable) {
  if (!needPop) {
    if (!statBar) return;
    statBar->setStyleSheet(QStringLiteral("QStatusBar{padding-left:8px;background:rgba(0,0,0,0);color:") + color +
                           QStringLiteral(";}"));
    // The status duration is in milliseconds: nullopt gives 2000 ms, and 1500.7 is cut to 1500.
    statBar->showMessage(labelToShow, static_cast<int>(durationToShow.value_or(2000.0)));
    return;
  }
  const double seconds = durationToShow.value_or(2.0);
  // The buttons are held as guarded pointers, so one deleted during the wait is skipped when
  // re-enabling.
  QList<QPointer<QWidget>> disabled;
  for (QWidget* b : buttonsToDisable)
    if (b) {
      b->setEnabled(false);
      disabled.append(b);
    }
  auto* label = new QLabel(labelToShow);
  label->setStyleSheet(QStringLiteral("QLabel { background-color : white; color : ") + color + QStringLiteral("; }"));
  label->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  auto* effect = new QGraphicsOpacityEffect(label);
  label->setGraphicsEffect(effect);
  // The fade deletes itself once it has run (a dialog opened during the wait may outlast it).
  const QPointer<QPropertyAnimation> anim = new QPropertyAnimation(effect, "opacity");
  // The fade runs three times the wait, so with 2 seconds it lasts 6000 ms and the note closes
  // while still partly opaque.
  anim->setDuration(static_cast<int>(3 * seconds * 1000));
  anim->setStartValue(1.0);
  anim->setEndValue(0.2);
  anim->setEasingCurve(QEasingCurve::OutBack);
  if (widgetToShowOn) label->move(popInfoPlace(widgetToShowOn));
  label->show();
  if (needRaised) windowRaiser(label);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  // Wait the note's duration with events going on: a local loop ended by a timer, never a busy loop.
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  // The animation may already have deleted itself by now, in which case the QPointer is null.
  if (anim) anim->stop();
  for (auto& b : disabled)
    if (b) b->setEnabled(true);
  label->close();
  delete label;
}

void showMessageBox(const QString& messageToShow, const QString& messageType, bool needLogo, const QString& logoPath) {
  QMessageBox box;
  box.setWindowTitle(messageType);
  box.setTextFormat(Qt::RichText);
  box.setText(messageToShow);
  if (needLogo && !logoPath.isEmpty())
    box.setIconPixmap(QPixmap(logoPath).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    box.setIcon(QMessageBox::Information);
  box.exec();
}

void windowRaiser(QWidget* w) {
  if (!w) return;
  // Clearing the minimized bit restores the window before it is activated and raised.
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->activateWindow();
  w->raise();
}

}  // namespace kv
