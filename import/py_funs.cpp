// Python's headers use the name "slots", which Qt defines as a macro: they come first.
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include "import/py_funs.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace py = pybind11;

namespace kv {

// pybind11 gives its types hidden visibility; what holds them must be hidden too.
struct __attribute__((visibility("hidden"))) PyUnit::Impl {
  py::dict ns;
};

PyUnit::PyUnit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PyUnit::~PyUnit() {
  py::gil_scoped_acquire gil;
  impl_.reset();
}

namespace {

using Clock = std::chrono::steady_clock;

PyFunError fromPython(py::error_already_set& e) {
  std::string tb;
  try {
    py::module_ tbm = py::module_::import("traceback");
    py::list lines = tbm.attr("format_exception")(e.type(), e.value(), e.trace());
    for (auto l : lines) tb += l.cast<std::string>();
  } catch (...) {
    tb = e.what();
  }
  std::string type = py::str(e.type().attr("__name__")).cast<std::string>();
  std::string msg = py::str(e.value()).cast<std::string>();
  return PyFunError(type + ": " + msg, tb);
}

// Watches the call of the user's file in progress from a thread of its own. Once a call has
// run longer than the delay, it queues a check that the interpreter runs on the calling thread
// between two bytecodes, about every 0.1 s, which asks the observer whether to go on.
struct Watchdog {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;     // the thread runs
  bool idle = true;         // the thread waits for a call to start
  bool active = false;      // a call is in progress
  std::uint64_t generation = 0;
  Clock::time_point start;
  std::string function;
  double delay = 3;
  bool scheduled = false;   // a check is queued in the interpreter
  bool asked = false;       // the observer was asked about the current call
  bool inObserver = false;
  LongCallObserver* observer = nullptr;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      idle = true;
      cv.wait(lock, [&] { return active; });
      idle = false;
      const std::uint64_t gen = generation;
      const auto same = [&] { return active && generation == gen; };
      const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
      cv.wait_until(lock, deadline, [&] { return !same(); });
      while (same()) {
        if (!scheduled && observer) {
          scheduled = true;
          lock.unlock();
          // Queued from this thread, the check is seen only once the calling thread takes the
          // interpreter back: taking it here for a moment makes the running code hand it over.
          const PyGILState_STATE state = PyGILState_Ensure();
          const int queued = Py_AddPendingCall(&Watchdog::check, reinterpret_cast<void*>(std::uintptr_t(gen)));
          PyGILState_Release(state);
          lock.lock();
          if (queued != 0) scheduled = false;
        }
        cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return !same(); });
      }
    }
  }

  static int check(void* arg);
};

// Never destroyed: its thread may still wait on it while the program exits.
Watchdog& watchdog() {
  static Watchdog* w = new Watchdog;
  return *w;
}

int Watchdog::check(void* arg) {
  Watchdog& w = watchdog();
  std::unique_lock lock(w.mutex);
  w.scheduled = false;
  if (!w.active || w.generation != std::uint64_t(reinterpret_cast<std::uintptr_t>(arg)) || !w.observer || w.inObserver)
    return 0;
  LongCallObserver* observer = w.observer;
  const std::string function = w.function;
  const double seconds = std::chrono::duration<double>(Clock::now() - w.start).count();
  w.asked = true;
  w.inObserver = true;
  lock.unlock();
  bool stop = false;
  try {
    stop = observer->stillRunning(function, seconds);
  } catch (...) {
  }
  lock.lock();
  w.inObserver = false;
  if (!stop) return 0;
  PyErr_SetString(PyExc_KeyboardInterrupt, "stopped by the user");
  return -1;
}

// One call of the user's file, as the watchdog sees it.
class CallScope {
 public:
  explicit CallScope(const std::string& function) {
    Watchdog& w = watchdog();
    std::lock_guard lock(w.mutex);
    if (w.inObserver) throw PyFunError(function + " cannot run while another user function is asked to stop", {});
    if (!w.started) {
      std::thread([&w] { w.run(); }).detach();
      w.started = true;
    }
    w.active = true;
    ++w.generation;
    w.start = Clock::now();
    w.function = function;
    w.asked = false;
    if (w.idle) w.cv.notify_one();
  }
  ~CallScope() {
    Watchdog& w = watchdog();
    LongCallObserver* observer = nullptr;
    {
      std::lock_guard lock(w.mutex);
      w.active = false;
      if (w.asked) observer = w.observer;
      w.asked = false;
    }
    if (observer) try {
        observer->ended();
      } catch (...) {
      }
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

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

}  // namespace

std::vector<std::string> PyUnit::functionNames() const {
  std::vector<std::string> out;
  py::module_ types = py::module_::import("types");
  py::object fn = types.attr("FunctionType");
  for (auto item : impl_->ns) {
    std::string name = py::str(item.first).cast<std::string>();
    if (name.rfind("__", 0) == 0) continue;
    if (py::isinstance(item.second, fn)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool PyUnit::hasFunction(const std::string& name) const {
  return impl_->ns.contains(name.c_str()) && PyCallable_Check(impl_->ns[name.c_str()].ptr());
}

Eigen::ArrayXd PyUnit::call(const std::string& name, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const {
  if (!impl_->ns.contains(name.c_str())) throw PyFunError(name + " is not defined in the user function file", {});
  try {
    py::array_t<double> px(x.size(), x.data());
    py::array_t<double> pp(p.size(), p.data());
    py::object r;
    {
      CallScope scope(name);
      r = impl_->ns[name.c_str()](px, pp);
    }
    return realValues(name, r, x.size());
  } catch (py::error_already_set& e) {
    PyFunError failure = fromPython(e);
    if (e.matches(PyExc_KeyboardInterrupt)) throw PyFunError(name + " was stopped by the user", failure.traceback());
    throw PyFunError(name + " raised " + failure.what(), failure.traceback());
  }
}

// Hidden for the same reason as PyUnit::Impl.
struct __attribute__((visibility("hidden"))) PyHost::Cache {
  struct Entry {
    QByteArray text;
    py::object code;
  };
  std::unordered_map<std::string, Entry> byPath;
};

void PyHost::setLongCallObserver(LongCallObserver* observer) {
  std::lock_guard lock(watchdog().mutex);
  watchdog().observer = observer;
}

void PyHost::setLongCallDelay(double seconds) {
  std::lock_guard lock(watchdog().mutex);
  watchdog().delay = seconds;
}

PyHost& PyHost::instance() {
  static PyHost host;
  return host;
}

bool PyHost::start() {
  if (started_) return true;
  if (failed_) return false;
  try {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    py::initialize_interpreter(&config, 0, nullptr, false);
    py::module_::import("numpy");
    started_ = true;
    cache_ = std::make_shared<Cache>();
  } catch (const std::exception& e) {
    failed_ = true;
    startError_ = QStringLiteral("Python could not start: ") + QString::fromUtf8(e.what());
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
  try {
    auto& entry = cache_->byPath[key];
    if (!entry.code || entry.text != text) {
      py::object compile = py::module_::import("builtins").attr("compile");
      entry.code = compile(py::bytes(text.constData(), text.size()), key, "exec");
      entry.text = text;
    }
    // The file's folder is on the import path so a user's helper modules import.
    py::module_ sys = py::module_::import("sys");
    py::list sysPath = sys.attr("path");
    const std::string dir = QFileInfo(path).absolutePath().toStdString();
    if (!sysPath.contains(dir)) sysPath.insert(0, dir);
    auto impl = std::make_unique<PyUnit::Impl>();
    impl->ns["__name__"] = "customPyFuns";
    impl->ns["__file__"] = key;
    impl->ns["__builtins__"] = py::module_::import("builtins");
    py::module_::import("builtins").attr("exec")(entry.code, impl->ns);
    return std::shared_ptr<PyUnit>(new PyUnit(std::move(impl)));
  } catch (py::error_already_set& e) {
    throw fromPython(e);
  }
}

}  // namespace kv
