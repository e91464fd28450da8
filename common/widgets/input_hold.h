#pragma once
// Input held while an action that processes events goes on (a run waiting on the user's code):
// presses, double clicks, moves, the wheel, keys, touch, the tablet, context menus, input methods,
// shortcuts and the window manager's close, to every window but the exempt one, are kept in the
// order they came and delivered once the hold ends, from the event loop, as a program busy on its
// own thread would take them afterwards. A key is offered to its focus widget and looked up among
// the shortcuts as it is pressed, as Qt does, and kept with the shortcut it matched. Delivered while
// the window it was pressed in is the active one, it finds its shortcut then, in the windows as
// the input before it left them; where another window (the exempt one, after a click on it) or
// none is active by then, it acts as it was pressed: through that shortcut, or, matching none,
// as a key to its window's focus. What arrives before the kept input is delivered joins it, so the
// order stays. A release passes at once while nothing is kept, so a press made before the hold
// ends where it began. Drags and drops are refused at once: their source waits for an answer.
// Windows still repaint, move and resize, and timers run.
// Written by hand: QEventLoop::ExcludeUserInputEvents would keep and replay input as well, but
// every window's, so the exempt window's Stop could not be pressed.
#include <deque>
#include <memory>

#include <QObject>
#include <QPointer>

class QEvent;
class QKeyEvent;
class QWidget;

namespace kv {

class InputHold : public QObject {
 public:
  // Watches every event of the application from now on; exempt's input is never held.
  explicit InputHold(const QWidget* exempt);
  ~InputHold() override;
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  // Holds input from now on, with the busy cursor over the windows (over the exempt window the
  // arrow). Again while holding: nothing.
  void begin();
  // Ends the hold: what was kept is delivered from the event loop, unless a hold begins again first.
  void end();
  bool holding() const { return holding_; }

  // Since the hold was made: events kept; moves folded into the next move kept; events delivered;
  // and events let go when their turn came, because their target was gone or its window blocked
  // by a modal window (where Qt drops input too). kept = merged + delivered + gone + blocked +
  // waiting().
  struct Counts {
    quint64 kept = 0, merged = 0, delivered = 0, gone = 0, blocked = 0;
  };
  const Counts& counts() const { return counts_; }
  // Kept and not yet delivered.
  qsizetype waiting() const { return qsizetype(kept_.size()); }

 protected:
  bool eventFilter(QObject* target, QEvent* e) override;

 private:
  // Offer: a key's shortcut override, let through to its focus widget and the shortcuts.
  enum class Take { Pass, Keep, Refuse, Offer };
  Take take(QObject* target, const QEvent* e) const;
  bool ofExempt(const QObject* target) const;
  void notePress(QObject* target, const QKeyEvent* override);
  void keep(QObject* target, const QEvent* e);
  void scheduleDelivery();
  void deliverNext();

  struct Kept {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
    // A key that matched a shortcut as it was pressed: the shortcut's owner and what it was sent.
    QPointer<QObject> owner;
    std::unique_ptr<QEvent> shortcut;
  };
  void deliver(Kept& k);
  const QWidget* exempt_;
  std::deque<Kept> kept_;
  // The key being pressed, from its shortcut override to its press or shortcut: where it came
  // first, and the override on its way.
  QPointer<QObject> pressedAt_;
  std::unique_ptr<QKeyEvent> pressed_;
  const QEvent* pressedBy_ = nullptr;
  Counts counts_;
  bool holding_ = false;
  bool deliveryPosted_ = false;
  int delivering_ = 0;  // depth of deliveries under way: what they send on passes
  const QEvent* asPressed_ = nullptr;  // a kept key being delivered as the window system's
};

}  // namespace kv
