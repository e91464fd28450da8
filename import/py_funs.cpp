// Python's headers use the name "slots", which Qt defines as a macro: they come first.
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include "import/py_funs.h"

#include <csignal>
// The Python thread is stopped by a signal sent to it where the platform has POSIX signals (a
// real-time one where there are such, else SIGUSR2); elsewhere by the interpreter's own
// interrupt, which there may be raised from any thread and also ends its waits.
#if defined(SIGRTMIN) || defined(SIGUSR2)
#define KV_STOP_SIGNAL 1
#include <pthread.h>
#include <signal.h>
#else
#define KV_STOP_SIGNAL 0
#endif

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace py = pybind11;

namespace kv {

// pybind11 gives its types hidden visibility; what holds them must be hidden too.
struct __attribute__((visibility("hidden"))) PyUnit::Impl {
  py::dict ns;
};

namespace {

using Clock = std::chrono::steady_clock;

PyFunError fromPython(py::error_already_set& e) {
  std::string tb;
  try {
    py::module_ tbm = py::module_::import("traceback");
    py::list lines = tbm.attr("format_exception")(e.type(), e.value(), e.trace());
    for (auto l : lines) tb += l.cast<std::string>();
  } catch (const std::exception&) {
    // Python's own error, or one without a traceback to hand over (a syntax error).
    tb = e.what();
  }
  std::string type = py::str(e.type().attr("__name__")).cast<std::string>();
  std::string msg = py::str(e.value()).cast<std::string>();
  return PyFunError(type + ": " + msg, tb);
}

// Only the user's code is interrupted: a stop that comes while its error is being written up
// would otherwise end that too.
std::atomic<bool> userCodeRuns{false};

#if KV_STOP_SIGNAL
// Stops the Python thread's code. The handler runs on that thread, where the interrupt it raises
// is seen at the next bytecode (raised from another thread it waits for some other event). Set
// without SA_RESTART, it also makes a wait inside a C call return EINTR, after which Python
// looks at the interrupt.
int stopSignal() {
#ifdef SIGRTMIN
  return SIGRTMIN + 3;
#else
  return SIGUSR2;
#endif
}
extern "C" void onStopSignal(int) {
  if (userCodeRuns.load(std::memory_order_relaxed)) PyErr_SetInterruptEx(SIGINT);
}
#endif

// The stretch of a job that runs the user's code; on the Python thread, with the interpreter held.
class UserCode {
 public:
  UserCode() { userCodeRuns.store(true, std::memory_order_relaxed); }
  ~UserCode() {
    userCodeRuns.store(false, std::memory_order_relaxed);
    // A stop that came as the code returned is not carried into what follows.
    if (PyErr_CheckSignals() != 0) PyErr_Clear();
  }
  UserCode(const UserCode&) = delete;
  UserCode& operator=(const UserCode&) = delete;
};

// The runs open on the calling thread, outermost first.
std::vector<const PyRun*>& runs() {
  static std::vector<const PyRun*> list;
  return list;
}

// Waits a little for flag without sleeping.
void spinFor(const std::atomic<bool>& flag) {
  const auto until = Clock::now() + std::chrono::microseconds(100);
  while (!flag.load(std::memory_order_acquire) && Clock::now() < until) __builtin_ia32_pause();
}

// One piece of work for the Python thread, from the caller that waits for it.
struct Job {
  std::string subject;  // how the refusals name it ("f", "The user function file f.py")
  std::string label;    // how the notes name it ("pyF.f", "f.py")
  std::function<void(Job&)> work;  // runs with the interpreter held; converts Python's errors
  // How a stopped run names this job's failure ("f was stopped by the user"); a stopped file's
  // code or list is a halt, so a run that passes over a file that fails to load ends too.
  std::string stoppedName;
  bool haltWhenStopped = false;
  [[noreturn]] void throwStopped(std::string tb = {}) const {
    const std::string what = stoppedName + " was stopped by the user";
    if (haltWhenStopped) throw PyHaltError(what, std::move(tb));
    throw PyFunError(what, std::move(tb));
  }
  // Set by the Python thread; read by the caller once done.
  std::exception_ptr failure;
  Eigen::ArrayXd values;
  std::unique_ptr<PyUnit::Impl> unit;
  std::vector<std::string> names;
  bool interrupted = false;  // the user's code ended in KeyboardInterrupt
  // The caller's arrays are read by the work: a call given up waits until they are copied.
  std::atomic<bool> inputsTaken{true};
  std::atomic<bool> done{false};
  bool abandoned = false;  // under the thread's mutex
  Clock::time_point start;
  std::mutex wakeMutex;
  std::function<void()> wake;
};

// The one thread that runs Python. The interpreter is started on it, so it is Python's main
// thread: interrupts and signal handlers take effect there. It holds the interpreter only while it
// works, so threads the user's code starts run meanwhile.
class PyThread {
 public:
  // Starts the thread and the interpreter on it; false with the reason when Python cannot run.
  bool start(std::string& error) {
    std::unique_lock lock(mutex_);
    if (!launched_) {
      launched_ = true;
      std::thread([this] { main(); }).detach();
    }
    cv_.wait(lock, [&] { return initDone_; });
    error = initError_;
    return initError_.empty();
  }

  // Runs the job and waits for it: briefly here, then through the observer. Throws PyHaltError
  // when the thread is taken or the call is given up, the job's stopped failure when its run was
  // stopped, else the job's own failure.
  void run(const std::shared_ptr<Job>& job) {
    // Outside any run a call is a run of its own, inside one a part of it; made while another call
    // is waited for, it is refused as a run started then is.
    const PyRun part(nullptr);
    // A stopped run makes no further call: when a step of it passed over the stop's failure and
    // went on (a handler that tells its own failure and returns), the run's next call ends it here,
    // before any of the user's code runs again.
    if (run_.stopped) job->throwStopped();
    {
      std::lock_guard lock(mutex_);
      // Runs opened during a wait being refused, only a call that was given up can still hold the
      // thread.
      if (current_)
        throw PyHaltError(job->subject + " cannot run: " + current_->label +
                              " could not be stopped and still runs; user functions run again once it ends",
                          {});
      current_ = job;
      job->start = Clock::now();
      posted_.store(true, std::memory_order_release);
    }
    cv_.notify_one();
    // A quick call is waited for here: a short spin first, as waking a sleeping thread costs
    // more than the call itself (a fit makes hundreds of them).
    spinFor(job->done);
    // Every call of the run counts, the quick ones too.
    const auto counted = qScopeGuard([&] { run_.seconds += std::chrono::duration<double>(Clock::now() - job->start).count(); });
    LongCallObserver* observer = nullptr;
    bool ownerGone = false;
    {
      std::unique_lock lock(mutex_);
      // Once its run has spent the delay in the user's code, quick calls and all, each call that
      // does not return at once is waited for through the observer, so its note stays at hand.
      if (run_.seconds < delay) doneCv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return job->done.load(); });
      observer = observer_;
      if (!job->done && !observer) doneCv_.wait(lock, [&] { return job->done.load(); });
      if (!job->done) {
        waiting_ = job->label;
        waited_ = job;
      }
    }
    if (!job->done) {
      Running call(*this, job);
      // However the wait ends, a call still running is given up.
      const auto ended = qScopeGuard([&] {
        call.setWake({});
        ownerGone = call.ownerGone();
        std::lock_guard lock(mutex_);
        waiting_.clear();
        waited_.reset();
        if (!job->done) job->abandoned = true;
      });
      run_.observed = true;
      observer->wait(call);
    }
    if (job->abandoned) {
      while (!job->inputsTaken.load(std::memory_order_acquire)) std::this_thread::yield();
      if (ownerGone) throw PyHaltError(job->subject + " was given up: its window was closed", {});
      throw PyHaltError(job->subject + " could not be stopped: it runs on, and user functions are refused until it ends",
                        {});
    }
    // A call that returned on its own after Stop (it was ending as Stop came, or it caught the
    // interrupt and went on) still ends its run as stopped.
    if (run_.stopped && !job->interrupted) job->throwStopped();
    if (job->failure) std::rethrow_exception(job->failure);
  }

  // The first PyRun opens the run, the last one's end closes it: the observer lets go of it.
  void beginRun() { run_ = {}; }
  void endRun() {
    const bool observed = run_.observed;
    run_ = {};
    LongCallObserver* observer = nullptr;
    {
      std::lock_guard lock(mutex_);
      observer = observer_;
    }
    if (observed && observer) observer->runEnded();
  }
  void stopRun() {
    if (runs().empty()) return;
    run_.stopped = true;
    std::lock_guard lock(mutex_);
    if (!waited_) return;
    if (run_.stoppedCall.empty()) run_.stoppedCall = waited_->label;
    if (!waited_->done) interruptThread();
  }
  void endIfStopped() const {
    if (!run_.stopped) return;
    throw PyHaltError((run_.stoppedCall.empty() ? std::string("The run") : run_.stoppedCall) + " was stopped by the user",
                      {});
  }
  void refuseWhileWaiting() const {
    const std::string waited = waitedFor();
    if (!waited.empty()) throw PyHaltError(waited + " is still running: run again once it has ended or is stopped", {});
  }

  // Destroys a unit's namespace on this thread, which alone may touch it.
  void discard(std::unique_ptr<PyUnit::Impl> unit) {
    {
      std::lock_guard lock(mutex_);
      garbage_.push_back(std::move(unit));
      posted_.store(true, std::memory_order_release);
    }
    cv_.notify_one();
  }

  void setObserver(LongCallObserver* o) {
    std::lock_guard lock(mutex_);
    observer_ = o;
  }
  std::string waitedFor() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  bool busyWithAbandoned() const {
    std::lock_guard lock(mutex_);
    return current_ && current_->abandoned;
  }

  std::atomic<double> delay{2.5};

 private:
  // The open run, as its caller sees it; touched on the calling thread only.
  struct RunState {
    double seconds = 0;    // spent in its calls so far
    bool observed = false;  // one of its calls was waited for through the observer
    bool stopped = false;
    std::string stoppedCall;  // the label of the call waited for when it was stopped
  };

  void interruptThread() {
#if KV_STOP_SIGNAL
    pthread_kill(handle_, stopSignal());
#else
    if (userCodeRuns.load(std::memory_order_relaxed)) PyErr_SetInterruptEx(SIGINT);
#endif
  }

  class Running : public RunningCall {
   public:
    Running(PyThread& t, std::shared_ptr<Job> job) : t_(t), job_(std::move(job)) {}
    const std::string& label() const override { return job_->label; }
    double seconds() const override {
      return t_.run_.seconds + std::chrono::duration<double>(Clock::now() - job_->start).count();
    }
    bool finished() const override { return job_->done.load(std::memory_order_acquire); }
    void interrupt() override {
      if (!finished()) t_.interruptThread();
    }
    bool runStopped() const override { return t_.run_.stopped; }
    void setWake(std::function<void()> wake) override {
      std::lock_guard lock(job_->wakeMutex);
      job_->wake = std::move(wake);
      if (job_->wake && finished()) job_->wake();
    }
    bool ownerGone() const override {
      return std::any_of(runs().begin(), runs().end(), [](const PyRun* r) { return r->gone(); });
    }

   private:
    PyThread& t_;
    std::shared_ptr<Job> job_;
  };

  void main() {
#if KV_STOP_SIGNAL
    handle_ = pthread_self();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, stopSignal());
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
#endif
    std::string error;
    PyThreadState* state = nullptr;
    try {
      PyConfig config;
      PyConfig_InitIsolatedConfig(&config);
      config.install_signal_handlers = 0;
      py::initialize_interpreter(&config, 0, nullptr, false);
      py::module_::import("numpy");
      installInterrupt();
      state = PyEval_SaveThread();
    } catch (const std::exception& e) {
      error = std::string("Python could not start: ") + e.what();
    }
    {
      std::lock_guard lock(mutex_);
      initDone_ = true;
      initError_ = error;
    }
    cv_.notify_all();
    if (!error.empty()) return;
    for (;;) {
      // The next call of a fit comes within microseconds of the last one.
      spinFor(posted_);
      std::shared_ptr<Job> job;
      std::vector<std::unique_ptr<PyUnit::Impl>> trash;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return posted_.load(); });
        posted_.store(false);
        job = current_;
        trash.swap(garbage_);
      }
      PyEval_RestoreThread(state);
      trash.clear();
      if (job) {
#if KV_STOP_SIGNAL
        // Whatever an earlier call did to this thread's signal mask, this one can be stopped. A stop
        // held back meanwhile comes now, while no user code runs, and is let go.
        pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
#endif
        try {
          job->work(*job);
        } catch (...) {  // thread boundary: every failure goes back to the caller as it came
          job->failure = std::current_exception();
        }
        job->inputsTaken.store(true, std::memory_order_release);
        if (job->failure) job->unit.reset();
        bool abandoned = false;
        {
          std::lock_guard lock(mutex_);
          abandoned = job->abandoned;
          if (!abandoned) job->done.store(true, std::memory_order_release);
          current_.reset();
        }
        // Nobody takes what a given-up call made: it goes while the interpreter is held.
        if (abandoned) {
          job->unit.reset();
          job->failure = nullptr;
        } else {
          doneCv_.notify_all();
          std::lock_guard lock(job->wakeMutex);
          if (job->wake) job->wake();
        }
      }
      state = PyEval_SaveThread();
    }
  }

  // Python raises KeyboardInterrupt for an interrupt only where SIGINT has a handler of its
  // own; the process keeps its own action for a real SIGINT.
  static void installInterrupt() {
#if KV_STOP_SIGNAL
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    py::module_::import("signal").attr("signal")(SIGINT, py::module_::import("signal").attr("default_int_handler"));
    sigaction(SIGINT, &before, nullptr);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(stopSignal(), &stop, nullptr);
#else
    const auto before = std::signal(SIGINT, SIG_DFL);
    py::module_::import("signal").attr("signal")(SIGINT, py::module_::import("signal").attr("default_int_handler"));
    std::signal(SIGINT, before);
#endif
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_, doneCv_;
  std::atomic<bool> posted_{false};
  bool launched_ = false, initDone_ = false;
  std::string initError_, waiting_;
  std::shared_ptr<Job> waited_;  // the call waited for through the observer, under the mutex
  RunState run_;
#if KV_STOP_SIGNAL
  pthread_t handle_{};
#endif
  std::shared_ptr<Job> current_;
  std::vector<std::unique_ptr<PyUnit::Impl>> garbage_;
  LongCallObserver* observer_ = nullptr;
};

// Never destroyed: its thread may still run a call while the program exits.
PyThread& pyThread() {
  static PyThread* t = new PyThread;
  return *t;
}

// What a fit function returned, as float64 values for n points.
Eigen::ArrayXd realValues(const std::string& name, const py::object& r, Eigen::Index n) {
  const std::string wanted = ", not a real number or an array of " + std::to_string(n) + " real numbers";
  const std::string type = py::str(py::type::of(r).attr("__name__")).cast<std::string>();
  if (r.is_none()) throw PyFunError(name + " returned None" + wanted + " (has it a return statement?)", {});
  if (py::isinstance<py::str>(r) || py::isinstance<py::bytes>(r)) throw PyFunError(name + " returned text" + wanted, {});
  py::array a;
  try {
    a = py::module_::import("numpy").attr("asarray")(r);
  } catch (py::error_already_set&) {
    throw PyFunError(name + " returned " + type + wanted, {});
  }
  const char kind = a.dtype().kind();
  if (kind == 'c') throw PyFunError(name + " returned complex numbers" + wanted, {});
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') throw PyFunError(name + " returned " + type + wanted, {});
  auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!values) throw PyFunError(name + " returned " + type + wanted, {});
  // A one-value array counts as the number it holds, as numpy broadcasts it over x.
  if (values.ndim() == 0 || (values.ndim() == 1 && values.size() == 1)) return Eigen::ArrayXd::Constant(n, values.data()[0]);
  if (values.ndim() == 1 && values.size() == n) return Eigen::Map<const Eigen::ArrayXd>(values.data(), n);
  std::string shape;
  for (py::ssize_t i = 0; i < values.ndim(); ++i) shape += (i ? " x " : "") + std::to_string(values.shape(i));
  throw PyFunError(name + " returned " + (values.ndim() == 1 ? std::to_string(values.size()) + " values" : "an array of " + shape) +
                       wanted,
                   {});
}


// The compiled code of each file, by path; touched on the Python thread only, never destroyed.
struct __attribute__((visibility("hidden"))) CodeCache {
  struct Entry {
    QByteArray text;
    py::object code;
  };
  std::unordered_map<std::string, Entry> byPath;
};

CodeCache& codeCache() {
  static CodeCache* c = new CodeCache;
  return *c;
}

}  // namespace

PyRun::PyRun(QObject* owner) : owner_(owner), owned_(owner != nullptr) {
  pyThread().refuseWhileWaiting();
  if (runs().empty()) pyThread().beginRun();
  runs().push_back(this);
}

PyRun::~PyRun() {
  std::erase(runs(), this);
  if (runs().empty()) pyThread().endRun();
}

PyUnit::PyUnit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PyUnit::~PyUnit() { pyThread().discard(std::move(impl_)); }

std::vector<std::string> PyUnit::functionNames() const {
  auto job = std::make_shared<Job>();
  job->subject = job->label = job->stoppedName = "The list of the user's functions";
  job->haltWhenStopped = true;
  const Impl* impl = impl_.get();
  job->work = [impl](Job& j) {
    py::object fn = py::module_::import("types").attr("FunctionType");
    for (auto item : impl->ns) {
      std::string name = py::str(item.first).cast<std::string>();
      if (name.rfind("__", 0) == 0) continue;
      if (py::isinstance(item.second, fn)) j.names.push_back(name);
    }
  };
  pyThread().run(job);
  std::sort(job->names.begin(), job->names.end());
  return job->names;
}

Eigen::ArrayXd PyUnit::call(const std::string& name, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const {
  auto job = std::make_shared<Job>();
  job->subject = job->stoppedName = name;
  job->label = "pyF." + name;
  job->inputsTaken.store(false, std::memory_order_relaxed);
  const Impl* impl = impl_.get();
  // The work keeps copies of what it reads after the call: a call given up outlives its caller.
  job->work = [impl, name, xs = x.data(), n = x.size(), ps = p.data(), m = p.size()](Job& j) {
    try {
      py::object f;
      py::array_t<double> px, pp;
      {
        const auto taken = qScopeGuard([&j] { j.inputsTaken.store(true, std::memory_order_release); });
        if (!impl->ns.contains(name.c_str())) throw PyFunError(name + " is not defined in the user function file", {});
        f = impl->ns[name.c_str()];
        px = py::array_t<double>(n, xs);
        pp = py::array_t<double>(m, ps);
      }
      py::object r;
      {
        const UserCode running;
        r = f(px, pp);
      }
      j.values = realValues(name, r, n);
    } catch (py::error_already_set& e) {
      PyFunError failure = fromPython(e);
      if (e.matches(PyExc_KeyboardInterrupt)) {
        j.interrupted = true;
        j.throwStopped(failure.traceback());
      }
      throw PyFunError(name + " raised " + failure.what(), failure.traceback());
    }
  };
  pyThread().run(job);
  return std::move(job->values);
}

void PyHost::setLongCallObserver(LongCallObserver* observer) { pyThread().setObserver(observer); }

void PyHost::setLongCallDelay(double seconds) { pyThread().delay = seconds; }

double PyHost::longCallDelay() const { return pyThread().delay; }

std::string PyHost::waitedFor() const { return pyThread().waitedFor(); }

void PyHost::stopRun() { pyThread().stopRun(); }

void PyHost::endIfStopped() const { pyThread().endIfStopped(); }

bool PyHost::busy() const { return pyThread().busyWithAbandoned(); }

PyHost& PyHost::instance() {
  static PyHost host;
  return host;
}

bool PyHost::start() {
  if (started_) return true;
  if (failed_) return false;
  std::string error;
  started_ = pyThread().start(error);
  if (!started_) {
    failed_ = true;
    startError_ = QString::fromStdString(error);
  }
  return started_;
}

std::shared_ptr<PyUnit> PyHost::load(const QString& path) {
  if (path.isEmpty()) throw Error("No python file is chosen");
  if (!start()) throw Error(startError_);
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot read the python file ") + path);
  const QByteArray text = f.readAll();
  const std::string key = QFileInfo(path).absoluteFilePath().toStdString();
  const std::string dir = QFileInfo(path).absolutePath().toStdString();
  auto job = std::make_shared<Job>();
  job->label = job->stoppedName = QFileInfo(path).fileName().toStdString();
  job->subject = "The user function file " + job->label;
  job->haltWhenStopped = true;
  job->work = [text, key, dir](Job& j) {
    try {
      auto& entry = codeCache().byPath[key];
      if (!entry.code || entry.text != text) {
        py::object compile = py::module_::import("builtins").attr("compile");
        entry.code = compile(py::bytes(text.constData(), text.size()), key, "exec");
        entry.text = text;
      }
      // The file's folder is on the import path so a user's helper modules import.
      py::list sysPath = py::module_::import("sys").attr("path");
      if (!sysPath.contains(dir)) sysPath.insert(0, dir);
      auto impl = std::make_unique<PyUnit::Impl>();
      impl->ns["__name__"] = "customPyFuns";
      impl->ns["__file__"] = key;
      impl->ns["__builtins__"] = py::module_::import("builtins");
      // Held before it runs: a file stopped part-way leaves its namespace to this thread.
      PyUnit::Impl* ns = impl.get();
      j.unit = std::move(impl);
      py::object exec = py::module_::import("builtins").attr("exec");
      const UserCode running;
      exec(entry.code, ns->ns);
    } catch (py::error_already_set& e) {
      j.unit.reset();
      PyFunError failure = fromPython(e);
      if (e.matches(PyExc_KeyboardInterrupt)) {
        j.interrupted = true;
        j.throwStopped(failure.traceback());
      }
      throw failure;
    }
  };
  pyThread().run(job);
  return std::shared_ptr<PyUnit>(new PyUnit(std::move(job->unit)));
}

}  // namespace kv
