#include "common/widgets/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "common/widgets/my_functions.h"

namespace kv {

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

}  // namespace kv
