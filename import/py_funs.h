#pragma once
// Runs a user's Python function file and calls its functions f(x, p). The interpreter starts
// once, lazily, on first use; a failure to start only disables user function files.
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
  // Calls name(x, p) with float64 arrays; a scalar result is spread over the length of x.
  Eigen::ArrayXd call(const std::string& name, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const;

 private:
  friend class PyHost;
  struct Impl;
  explicit PyUnit(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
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

 private:
  PyHost() = default;
  bool started_ = false, failed_ = false;
  QString startError_;
  struct Cache;
  std::shared_ptr<Cache> cache_;
};

}  // namespace kv
