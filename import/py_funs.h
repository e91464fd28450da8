#pragma once
// Runs a user's Python function file and calls its functions f(x, p). All Python runs on one
// thread of its own, which starts the interpreter once, lazily, on first use (a failure to start
// only disables user function files). The caller waits for each call; a call that does not
// return at once is handed to an observer, which keeps the window alive and may stop it. Calls
// belong to runs (PyRun): what one action of the user computes, which is seen and stopped whole.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QPointer>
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

// A call that was refused (the Python thread is busy) or given up (it could not be stopped):
// the run that made it ends too, also where a failure to load the file is otherwise passed over.
struct PyHaltError : PyFunError {
  using PyFunError::PyFunError;
};

// One run of a user function file: its top-level namespace.
class PyUnit {
 public:
  ~PyUnit();
  PyUnit(const PyUnit&) = delete;
  PyUnit& operator=(const PyUnit&) = delete;

  // Names bound to functions written in Python (defined, assigned or imported), ascending.
  std::vector<std::string> functionNames() const;
  // Calls name(x, p) with float64 arrays; a real number as result is spread over the length of
  // x, a real array must be as long as x. Throws PyFunError whose message begins with the name:
  // "f raised ZeroDivisionError: ...", "f returned None, ...", "f was stopped by the user";
  // PyHaltError "f could not be stopped: ...", "f cannot run: pyF.g could not be stopped ...", and,
  // made while another call is waited for, "pyF.g is still running: ...".
  Eigen::ArrayXd call(const std::string& name, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const;

  // The namespace, held for the Python thread (which alone touches it, and destroys it).
  struct Impl;

 private:
  friend class PyHost;
  explicit PyUnit(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A call of the user's file that did not return at once, as its caller sees it while it waits.
class RunningCall {
 public:
  virtual ~RunningCall() = default;
  // "pyF.name" for a function, the file's name for the file's own code.
  virtual const std::string& label() const = 0;
  // The seconds its run has spent in the user's code so far, this call's included.
  virtual double seconds() const = 0;
  virtual bool finished() const = 0;
  // Asks the Python code to stop: KeyboardInterrupt is raised in it, and a wait inside a C call
  // (sleep, input, a lock or a socket) ends at once. A long C loop goes on until it returns.
  virtual void interrupt() = 0;
  // The run was stopped (PyHost::stopRun): it fails as stopped however this call ends.
  virtual bool runStopped() const = 0;
  // wake runs, on the Python thread, when the call ends (at once when it has ended); it must
  // not block. An empty one clears it.
  virtual void setWake(std::function<void()> wake) = 0;
  // The owner of an open PyRun on the calling thread has been destroyed.
  virtual bool ownerGone() const = 0;
};

// One run of the user's code as the user sees it: all that one action computes (a press of Run,
// Try or Simulate, an FFT run, a slider step, the list of the file's functions). Its calls share
// one wait: the time they take adds up, the observer's note stays while the run lasts, and a stop
// ends the whole run. A run opened inside another is part of it; a call made outside any run is a
// run of its own. While it lives, a call that its run waits for is given up once owner (the window
// whose run it is; none for a run without one) is destroyed by the events processed meanwhile: the
// run then fails, and must not touch the owner's members as it returns. Made and destroyed on the
// calling thread.
class PyRun {
 public:
  // Throws PyHaltError when a call is being waited for: a run started from the events processed
  // meanwhile would find the Python thread taken, and the waiting run's page changed under it. The
  // one refusal of a second run: every call opens a PyRun too.
  explicit PyRun(QObject* owner);
  ~PyRun();
  PyRun(const PyRun&) = delete;
  PyRun& operator=(const PyRun&) = delete;
  bool gone() const { return owned_ && !owner_; }

 private:
  QPointer<QObject> owner_;
  bool owned_;
};

// Waits, on the calling thread, for the calls of a run that did not return at once.
class LongCallObserver {
 public:
  virtual ~LongCallObserver() = default;
  // Returns once the call has finished, or earlier to give it up: the call then fails with
  // PyHaltError, and the Python thread finishes it alone (refusing other calls meanwhile).
  virtual void wait(RunningCall& call) = 0;
  // The run whose calls it waited for has ended (on the calling thread, as its last PyRun goes).
  virtual void runEnded() {}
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

  // The observer of calls that do not return at once (not owned; nullptr: the caller blocks
  // until the call returns) and the seconds a run spends in the user's code before it offers to
  // stop the run (2.5 unless set).
  void setLongCallObserver(LongCallObserver* observer);
  void setLongCallDelay(double seconds);
  double longCallDelay() const;

  // The label of the call a caller is waiting for (its window meanwhile processes events), or
  // empty: a run started from those events would find the Python thread taken.
  std::string waitedFor() const;
  // Stops the open run: the call it waits for is interrupted, no further call of it is made, and
  // it fails as stopped, also where the call returns on its own. Nothing without an open run.
  void stopRun();
  // Throws PyHaltError "<the call waited for> was stopped by the user" when the open run was
  // stopped. For a run that goes on after a step which tells its own failure and returns (the Fit
  // page's run inside the FFT run): the stop ends the whole run there.
  void endIfStopped() const;
  // The Python thread still runs a call that was given up: user functions are refused.
  bool busy() const;

 private:
  PyHost() = default;
  bool started_ = false, failed_ = false;
  QString startError_;
};

}  // namespace kv
