#pragma once
// Shared window helpers: notes, message boxes, raising windows, guarded slots, typed children.
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <utility>

#include <QAbstractItemView>
#include <QList>
#include <QString>
#include <QWidget>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/paths.h"

class QFileDialog;
class QScreen;
class QStatusBar;

namespace kv {

// A status note (needPop false, duration in ms cut to whole ms, 0 keeps it) or a pop-up note over
// widgetToShowOn (duration in seconds; the caller waits it out while events go on).
void showPopInfo(bool needPop, QStatusBar* statBar, const QString& labelToShow, QWidget* widgetToShowOn = nullptr,
                 std::optional<double> durationToShow = std::nullopt, const QString& color = QStringLiteral("green"),
                 bool needRaised = false, const QList<QWidget*>& buttonsToDisable = {});

// The top-left corner of a pop-up note over a widget (half its width right, a quarter of its height down).
QPoint popInfoPlace(const QWidget* widgetToShowOn);

void showMessageBox(const QString& messageToShow, const QString& messageType = QStringLiteral("Warning!"),
                    bool needLogo = false, const QString& logoPath = {});

void windowRaiser(QWidget* windowToRaise);

// The top-left corner of a window of the given size moved into the screen's free area (the part
// without panels): all of the window in view where it fits, its top-left corner where it does not.
QPoint insideFreeArea(QPoint wanted, QSize size, const QScreen* screen);

// Shows a window beside an anchor: its top-left corner dx pixels right of the anchor's (left when
// negative; truncated after the sum) at the anchor's height, inside the free area of the anchor's
// screen with the window manager's frame; placed so again when its frame comes and when it takes
// another size while shown. The window is un-minimised, activated and raised.
void showAtAnchor(QWidget* window, const QWidget* anchor, double dx);

// The same beside a button, 5% of referenceWidth to the left of it.
void showBeside(QWidget* window, const QWidget* button, int referenceWidth);

// The selection mode of a file dialog's own views of its files (the list and the detail view: the
// views of a file system model; not the side bar). A native dialog has none.
void setFileViewSelection(QFileDialog* dialog, QAbstractItemView::SelectionMode mode);

// Finds a named child of the right class or throws FormError naming the form and the object.
template <class T>
T* child(QObject* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  if (!w) {
    const QString form = parent->property("kvForm").toString();
    throw FormError(QStringLiteral("The form %1 has no %2 named %3")
                        .arg(form.isEmpty() ? parent->objectName() : form, QString::fromLatin1(T::staticMetaObject.className()),
                             QString::fromLatin1(name)));
  }
  return w;
}

// The one failure path of the handlers: the log entry (the handler's name and place), then
// tellUser (the red note). A failure of tellUser itself is logged too; nothing leaves.
void reportFailure(std::exception_ptr failure, std::source_location where, const QString& handler,
                   const std::function<void()>& tellUser) noexcept;

// Wraps a handler so no exception ever leaves a slot: the failure goes the one failure path with
// onFailure telling the user (typically a red note). Arguments of the signal pass through.
// Connections of a workspace's widgets use guardedConnect (common/widgets/guarded_connect.h).
template <class F, class G>
auto guarded(F handler, G onFailure, std::source_location where = std::source_location::current()) {
  return [handler = std::move(handler), onFailure = std::function<void()>(std::move(onFailure)), where](auto&&... args) {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (...) {  // the guarded wrapper of slots outside a workspace
      reportFailure(std::current_exception(), where, {}, onFailure);
    }
  };
}

template <class F>
auto guarded(F handler, std::source_location where = std::source_location::current()) {
  return guarded(std::move(handler), [] {}, where);
}

}  // namespace kv
