#include "common/widgets/my_functions.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace kv {

QPoint popInfoPlace(const QWidget* w) {
  const QPoint tl = w->mapToGlobal(QPoint(0, 0));
  return {tl.x() + static_cast<int>(w->width() / 2.0), tl.y() + static_cast<int>(w->height() / 4.0)};
}

void showPopInfo(bool needPop, QStatusBar* statBar, const QString& labelToShow, QWidget* widgetToShowOn,
                 std::optional<double> durationToShow, const QString& color, bool needRaised,
                 const QList<QWidget*>& buttonsToDisable) {
  if (!needPop) {
    if (!statBar) return;
    statBar->setStyleSheet(QStringLiteral("QStatusBar{padding-left:8px;background:rgba(0,0,0,0);color:") + color +
                           QStringLiteral(";}"));
    statBar->showMessage(labelToShow, static_cast<int>(durationToShow.value_or(2000.0)));
    return;
  }
  const double seconds = durationToShow.value_or(2.0);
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
  auto* anim = new QPropertyAnimation(effect, "opacity");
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
  anim->stop();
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

void reportFailure(std::exception_ptr failure, std::source_location where, const QString& handler,
                   const std::function<void()>& tellUser) noexcept {
  genLogforException(failure, where, handler);
  if (!tellUser) return;
  try {
    tellUser();
  } catch (...) {  // the guarded wrapper's own failure path: telling the user must not throw out of it
    genLogforException(std::current_exception(), where, handler);
  }
}

void windowRaiser(QWidget* w) {
  if (!w) return;
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->activateWindow();
  w->raise();
}

QPoint insideFreeArea(QPoint wanted, QSize size, const QScreen* screen) {
  if (!screen) return wanted;
  const QRect free = screen->availableGeometry();
  return QPoint(std::clamp(wanted.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())),
                std::clamp(wanted.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
}

namespace {

const QString kKeeperName = QStringLiteral("kvKeptInsideFreeArea");

// The frame's margins as the window system has them: a widget's own copy of its frame can lag
// behind the window manager's. While the window manager takes a window into its frame, the margins
// can come out negative for a moment (measured against a frame not yet sized): not yet known.
QMargins marginsOf(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  const QMargins margins = handle ? handle->frameMargins() : QMargins();
  const bool known = margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
  return known ? margins : QMargins();
}

// Places a window by the rule of showAtAnchor again when its framed size changes: the window
// manager adds its frame only once the window is mapped, and a window may take another size when or
// after it is shown (a form laying itself out, settings shown). A move, a resize by the user and
// the passing places a window manager reports while it maps a window are left as they are.
class keptInsideFreeArea : public QObject {
 public:
  keptInsideFreeArea(QWidget* window, QPoint wanted, const QScreen* screen)
      : QObject(window), wanted_(wanted), screen_(screen), margins_(marginsOf(window)),
        placedFor_(window->size().grownBy(margins_)) {
    setObjectName(kKeeperName);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Hide) {
      window->removeEventFilter(this);
      deleteLater();
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
      const QMargins margins = marginsOf(window);
      const bool ownResize = event->type() == QEvent::Resize && !event->spontaneous();
      if (!ownResize && margins == margins_) return false;
      margins_ = margins;
      const QSize framed = window->size().grownBy(margins);
      if (framed == placedFor_) return false;
      placedFor_ = framed;
      window->move(insideFreeArea(wanted_, framed, screen_ ? screen_.get() : window->screen()));
    }
    return false;
  }

 private:
  QPoint wanted_;
  QPointer<const QScreen> screen_;
  QMargins margins_;
  QSize placedFor_;
};

}  // namespace

void showAtAnchor(QWidget* window, const QWidget* anchor, double dx) {
  const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
  const QPoint wanted(static_cast<int>(corner.x() + dx), corner.y());
  const QScreen* screen = anchor->screen();
  delete window->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly);
  window->move(insideFreeArea(wanted, window->size().grownBy(marginsOf(window)), screen));
  // Before it is shown: the size it takes when laid out for showing is followed too.
  new keptInsideFreeArea(window, wanted, screen);
  windowRaiser(window);
  window->show();
}

void showBeside(QWidget* window, const QWidget* button, int referenceWidth) {
  showAtAnchor(window, button, -0.05 * referenceWidth);
}

void setFileViewSelection(QFileDialog* dialog, QAbstractItemView::SelectionMode mode) {
  for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
    if (qobject_cast<QFileSystemModel*>(view->model())) view->setSelectionMode(mode);
}

}  // namespace kv
