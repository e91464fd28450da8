#include "common/widgets/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

// Qt's own way into its shortcut map, exported for its test library: a key is offered to the focus
// widget first, then taken by the shortcut it matches, as one that comes from the window system.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace kv {

namespace {

// The widget a window of the window system shows, if it shows one.
QWidget* widgetOf(QObject* target) {
  if (target->isWidgetType()) return static_cast<QWidget*>(target);
  if (target->isWindowType())
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == target) return top;
  return nullptr;
}

// Qt drops input to a window that a modal window blocks; so does a delivery that comes late.
bool blockedByModal(QObject* target) {
  const QWidget* modal = QApplication::activeModalWidget();
  const QWidget* w = widgetOf(target);
  if (!modal || !w) return false;
  for (const QWidget* p = w->window(); p; p = p->parentWidget())
    if (p == modal) return false;
  return true;
}

bool isRelease(QEvent::Type t) {
  return t == QEvent::MouseButtonRelease || t == QEvent::KeyRelease || t == QEvent::TouchEnd ||
         t == QEvent::TouchCancel || t == QEvent::TabletRelease;
}

}  // namespace

InputHold::InputHold(const QWidget* exempt) : exempt_(exempt) { qApp->installEventFilter(this); }

InputHold::~InputHold() {
  if (holding_) QGuiApplication::restoreOverrideCursor();
  if (qApp) qApp->removeEventFilter(this);
}

void InputHold::begin() {
  if (holding_) return;
  holding_ = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  if (exempt_ && exempt_->isVisible() && exempt_->frameGeometry().contains(QCursor::pos()))
    QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
}

void InputHold::end() {
  if (!holding_) return;
  holding_ = false;
  QGuiApplication::restoreOverrideCursor();
  scheduleDelivery();
}

bool InputHold::ofExempt(const QObject* target) const {
  if (!exempt_) return false;
  if (target->isWidgetType()) return static_cast<const QWidget*>(target)->window() == exempt_;
  if (target->isWindowType()) return target == exempt_->windowHandle();
  return false;
}

InputHold::Take InputHold::take(QObject* target, const QEvent* e) const {
  // What a delivery sends on passes; inside a hold that began meanwhile (the delivered input
  // started a run that waits), what comes is new input again.
  const bool sentOn = delivering_ > 0 && !holding_;
  const QEvent::Type t = e->type();
  switch (t) {
    case QEvent::ShortcutOverride:
      // Taken as the focus widget's own key while input is held: no shortcut acts on it, and
      // the key itself is kept, to find its shortcut when it is delivered.
      return sentOn ? Take::Pass : Take::Keep;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return Take::Refuse;
    case QEvent::Shortcut:  // sent by the shortcut map, never marked as the user's
      return sentOn ? Take::Pass : Take::Keep;
    case QEvent::InputMethod:  // sent to the field by the platform's input method, unmarked
      return sentOn || !target->isWidgetType() ? Take::Pass : Take::Keep;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::Close:
      break;
    default:
      return Take::Pass;
  }
  // What the program itself sends is no new input.
  if (!e->spontaneous()) return Take::Pass;
  if (isRelease(t) && kept_.empty()) return Take::Pass;
  // From the window system, input reaches a window first and its widgets through it; a widget
  // gets it first only where it is sent to the widget itself.
  if (target->isWindowType()) return Take::Keep;
  if (target->isWidgetType()) return sentOn ? Take::Pass : Take::Keep;
  return Take::Pass;
}

void InputHold::keep(QObject* target, const QEvent* e) {
  ++counts_.kept;
  // Moves in a row to one target with the same buttons: the last one says where the pointer went.
  if (e->type() == QEvent::MouseMove && !kept_.empty() && kept_.back().target == target &&
      kept_.back().event->type() == QEvent::MouseMove &&
      static_cast<const QMouseEvent*>(kept_.back().event.get())->buttons() == static_cast<const QMouseEvent*>(e)->buttons()) {
    kept_.back().event.reset(e->clone());
    ++counts_.merged;
    return;
  }
  kept_.push_back({target, std::unique_ptr<QEvent>(e->clone())});
}

bool InputHold::eventFilter(QObject* target, QEvent* e) {
  if (!holding_ && kept_.empty()) return false;
  if (ofExempt(target)) {
    if (holding_ && target == exempt_ && (e->type() == QEvent::Enter || e->type() == QEvent::Leave))
      QGuiApplication::changeOverrideCursor(e->type() == QEvent::Enter ? Qt::ArrowCursor : Qt::WaitCursor);
    return false;
  }
  switch (take(target, e)) {
    case Take::Pass:
      return false;
    case Take::Refuse:
      e->ignore();
      return true;
    case Take::Keep:
      if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
      }
      keep(target, e);
      // A close refused for now; a key or shortcut taken, so nothing else acts on it.
      if (e->type() == QEvent::Close)
        e->ignore();
      else
        e->accept();
      return true;
  }
  return false;
}

void InputHold::scheduleDelivery() {
  if (deliveryPosted_ || kept_.empty()) return;
  deliveryPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        deliveryPosted_ = false;
        deliverNext();
      },
      Qt::QueuedConnection);
}

void InputHold::deliverNext() {
  // As a program done with a long action takes what came meanwhile: all of it, in order, unless a
  // hold begins again on the way.
  while (!holding_ && !kept_.empty()) {
    Kept k = std::move(kept_.front());
    kept_.pop_front();
    // The rest goes on from the event loop if this one opens a loop of its own (a dialog's).
    scheduleDelivery();
    deliver(k);
  }
}

void InputHold::deliver(Kept& k) {
  if (!k.target) {
    ++counts_.gone;
    return;
  }
  if (blockedByModal(k.target)) {
    ++counts_.blocked;
    return;
  }
  ++counts_.delivered;
  ++delivering_;
  const auto done = qScopeGuard([this] { --delivering_; });
  // A widget's own close is its close(), which hides it when accepted; a window's close event
  // does that itself.
  if (k.event->type() == QEvent::Close && k.target->isWidgetType()) {
    static_cast<QWidget*>(k.target.data())->close();
    return;
  }
  // A key's shortcut is the one it matches now, in the windows as they are.
  if (k.event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(k.event.get());
    if (qt_sendShortcutOverrideEvent(k.target, key->timestamp(), key->key(), key->modifiers(), key->text(),
                                     key->isAutoRepeat(), key->count()))
      return;
  }
  QCoreApplication::sendEvent(k.target, k.event.get());
}

}  // namespace kv
