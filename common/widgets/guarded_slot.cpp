#include "common/widgets/guarded_slot.h"

#include "common/exception_log.h"

namespace kv {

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

}  // namespace kv
