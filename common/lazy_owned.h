#pragma once
// An owned object made on first use, for members that most sessions never touch: a new
// workspace does not pay for them. Reads like the unique_ptr it stands for.
#include <memory>

namespace kv {

template <class T>
class LazyOwned {
 public:
  LazyOwned& operator=(std::unique_ptr<T> p) {
    p_ = std::move(p);
    return *this;
  }
  T* get() const {
    if (!p_) p_ = std::make_unique<T>();
    return p_.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // There is always one to use.
  explicit operator bool() const { return true; }

 private:
  mutable std::unique_ptr<T> p_;
};

}  // namespace kv
