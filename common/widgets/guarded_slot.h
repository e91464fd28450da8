#pragma once
// The one failure path of the handlers, and the guarded wrapper of a slot connected without a
// registry. Connections of a workspace's or a window's widgets use KV_CONNECT
// (common/widgets/guarded_connect.h), which takes the same path.
#include <exception>
#include <functional>
#include <source_location>
#include <utility>

#include <QString>

namespace kv {

// The log entry (the handler's name and place), then tellUser (the red note). A failure of
// tellUser itself is logged too; nothing leaves.
void reportFailure(std::exception_ptr failure, std::source_location where, const QString& handler,
                   const std::function<void()>& tellUser) noexcept;

// Wraps a handler so no exception ever leaves a slot: the failure goes the one failure path with
// onFailure telling the user (typically a red note). Arguments of the signal pass through.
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
