#pragma once
// Runs a user's Python function file and calls its functions f(x, p). The interpreter starts
// once, lazily, on first use; a failure to start only disables user function files. A call that
// runs long can be stopped: an observer is asked, on the calling thread, whether to go on.
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv {

// A failure inside the user's file or of the interpreter: the Python exception's type and
// message; traceback() holds the full text for the exception log.
struct PyFunError : Error {
  PyFunError(const std::string& what, std::string tb) : Error(what), tb_(std::move(tb)) {}
  const std::string& traceback() const { return tb_; }
  std::string details() const override { return tb_; }

 private:
  std::string tb_;
};

// One run of a user function file: its top-level namespace.
class PyUnit {
 public:
  ~PyUnit();
  PyUnit(const PyUnit&) = delete;
  PyUnit& operator=(const PyUnit&) = delete;

  // Names bound to functions written in Python (defined, assigned or imported), ascending.
  std::vector<std::string> functionNames() const;
  bool hasFunction(const std::string& name) const;
  // Calls name(x, p) with float64 arrays; a real number as result is spread over the length of
  // x, a real array must be as long as x. Throws PyFunError whose message begins with the name:
  // "f raised ZeroDivisionError: ...", "f returned None, ...", "f was stopped by the user".
  Eigen::ArrayXd call(const std::string& name, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const;

 private:
  friend class PyHost;
  struct Impl;
  explicit PyUnit(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Told about a call of the user's file that runs long; both run on the calling thread, inside
// the running call (so it must not call Python itself).
class LongCallObserver {
 public:
  virtual ~LongCallObserver() = default;
  // About every 0.1 s once the call has run longer than the delay; true stops it (the call
  // then fails as stopped by the user).
  virtual bool stillRunning(const std::string& function, double seconds) = 0;
  // The call stillRunning was asked about has ended, however it ended.
  virtual void ended() = 0;
};

class PyHost {
 public:
  static PyHost& instance();
  // Starts the interpreter when not started; false (with startError()) when it cannot run.
  bool start();
  const QString& startError() const { return startError_; }

  // Reads the file anew and runs it into a fresh namespace named "customPyFuns". The code is
  // compiled again only when the text changed. Throws PyFunError or Error.
  std::shared_ptr<PyUnit> load(const QString& path);

  // The observer of long calls (not owned; nullptr for none) and the seconds a call runs before
  // it is asked about (3 unless set). Python code that waits inside a C function (time.sleep)
  // is asked only when it returns to Python.
  void setLongCallObserver(LongCallObserver* observer);
  void setLongCallDelay(double seconds);

 private:
  PyHost() = default;
  bool started_ = false, failed_ = false;
  QString startError_;
  struct Cache;
  std::shared_ptr<Cache> cache_;
};

}  // namespace kv
