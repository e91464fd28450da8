#pragma once
// Shared window helpers: notes, message boxes, raising windows, guarded slots, typed children.
#include <exception>
#include <optional>
#include <source_location>
#include <utility>

#include <QList>
#include <QString>
#include <QWidget>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/paths.h"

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

// Wraps a handler so no exception ever leaves a slot: the failure goes to the exception log, then
// onFailure runs (typically a red note). Arguments of the signal pass through.
template <class F, class G>
auto guarded(F handler, G onFailure, std::source_location where = std::source_location::current()) {
  return [handler = std::move(handler), onFailure = std::move(onFailure), where](auto&&... args) {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (...) {
      genLogforException(std::current_exception(), where);
      try {
        onFailure();
      } catch (...) {
      }
    }
  };
}

template <class F>
auto guarded(F handler, std::source_location where = std::source_location::current()) {
  return guarded(std::move(handler), [] {}, where);
}

// For handlers the design leaves unguarded: an error only ends the handler where it happens.
template <class F>
auto unguarded(F handler) {
  return [handler = std::move(handler)](auto&&... args) {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (...) {
    }
  };
}

}  // namespace kv
