#pragma once
// A disk that fills part-way through a write: while a FullDisk lives, no file of this process may
// grow past the given size, and a write that would is refused (EFBIG) instead of killing the
// process with SIGXFSZ.
#include <sys/resource.h>

#include <csignal>

namespace kvtest {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace kvtest
