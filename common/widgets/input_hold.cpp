#include "common/widgets/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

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

// The window a key was pressed in is the one Qt looks up shortcuts in now.
bool activeNow(QObject* target) {
  const QWidget* w = widgetOf(target);
  return w && w->window() == QApplication::activeWindow();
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
  pressed_.reset();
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
  // A kept key delivered as the window system's, on its way from its window to the focus.
  if (e == asPressed_) return Take::Pass;
  const QEvent::Type t = e->type();
  switch (t) {
    case QEvent::ShortcutOverride:
      // The focus widget takes the key or not, and the shortcut map looks up its shortcut, as at
      // any press: the press or the shortcut they send on is kept.
      return sentOn ? Take::Pass : Take::Offer;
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

void InputHold::notePress(QObject* target, const QKeyEvent* o) {
  // The same key on its way from its window to the focus widget and its parents.
  if (pressed_ && o == pressedBy_) return;
  pressedBy_ = o;
  pressedAt_ = target;
  pressed_ = std::make_unique<QKeyEvent>(QEvent::KeyPress, o->key(), o->modifiers(), o->nativeScanCode(),
                                         o->nativeVirtualKey(), o->nativeModifiers(), o->text(), o->isAutoRepeat(),
                                         o->count(), o->device());
  pressed_->setTimestamp(o->timestamp());
}

void InputHold::keep(QObject* target, const QEvent* e) {
  ++counts_.kept;
  // The shortcut of the key being pressed: the key is kept, where it came, with it.
  if (e->type() == QEvent::Shortcut && pressed_) {
    kept_.push_back({pressedAt_, std::move(pressed_), target, std::unique_ptr<QEvent>(e->clone())});
    return;
  }
  // Moves in a row to one target with the same buttons: the last one says where the pointer went.
  if (e->type() == QEvent::MouseMove && !kept_.empty() && kept_.back().target == target &&
      kept_.back().event->type() == QEvent::MouseMove &&
      static_cast<const QMouseEvent*>(kept_.back().event.get())->buttons() == static_cast<const QMouseEvent*>(e)->buttons()) {
    kept_.back().event.reset(e->clone());
    ++counts_.merged;
    return;
  }
  kept_.push_back({target, std::unique_ptr<QEvent>(e->clone()), {}, {}});
}

bool InputHold::eventFilter(QObject* target, QEvent* e) {
  if (!holding_ && kept_.empty()) return false;
  if (ofExempt(target)) {
    if (holding_ && target == exempt_ && (e->type() == QEvent::Enter || e->type() == QEvent::Leave))
      QGuiApplication::changeOverrideCursor(e->type() == QEvent::Enter ? Qt::ArrowCursor : Qt::WaitCursor);
    return false;
  }
  const Take taken = take(target, e);
  // A key's press or release ends its lookup (one that matched part of a sequence has no press).
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) pressed_.reset();
  switch (taken) {
    case Take::Pass:
      return false;
    case Take::Refuse:
      e->ignore();
      return true;
    case Take::Offer:
      notePress(target, static_cast<const QKeyEvent*>(e));
      return false;
    case Take::Keep:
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
  // A key whose window is no longer the active one acts as it was pressed: Qt would look up its
  // shortcut in another window now.
  const bool asPressed = k.event->type() == QEvent::KeyPress && k.target && !activeNow(k.target);
  QObject* to = asPressed && k.shortcut ? k.owner.data() : k.target.data();
  if (!to) {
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
  if (asPressed) {
    if (k.shortcut)
      QCoreApplication::sendEvent(to, k.shortcut.get());
    else {
      // Still marked as the window system's, so no shortcut is looked up for it.
      asPressed_ = k.event.get();
      const auto sent = qScopeGuard([this] { asPressed_ = nullptr; });
      QCoreApplication::instance()->notify(to, k.event.get());
    }
    return;
  }
  // Sent by the program: a key press finds its shortcut then, in the windows as they are (Qt's
  // notify offers it to the focus widget and the shortcut map as it reaches the widget).
  QCoreApplication::sendEvent(k.target, k.event.get());
}

}  // namespace kv
