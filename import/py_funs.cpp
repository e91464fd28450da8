// Python's headers use the name "slots", which Qt defines as a macro: they come first.
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include "import/py_funs.h"

#include <QFile>
#include <QFileInfo>
#include <unordered_map>

namespace py = pybind11;

namespace kv {

struct PyUnit::Impl {
  py::dict ns;
};

PyUnit::PyUnit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PyUnit::~PyUnit() {
  py::gil_scoped_acquire gil;
  impl_.reset();
}

namespace {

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
  if (!impl_->ns.contains(name.c_str())) throw PyFunError("AttributeError: module 'customPyFuns' has no attribute '" + name + "'", {});
  try {
    py::array_t<double> px(x.size(), x.data());
    py::array_t<double> pp(p.size(), p.data());
    py::object r = impl_->ns[name.c_str()](px, pp);
    auto arr = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(r);
    if (!arr) throw PyFunError("TypeError: the function " + name + " returned no numbers", {});
    if (arr.ndim() == 0 || arr.size() == 1) return Eigen::ArrayXd::Constant(x.size(), arr.data()[0]);
    if (arr.ndim() != 1 || arr.size() != x.size())
      throw PyFunError("ValueError: the function " + name + " returned " + std::to_string(arr.size()) +
                           " values for " + std::to_string(x.size()) + " points",
                       {});
    return Eigen::Map<const Eigen::ArrayXd>(arr.data(), arr.size());
  } catch (py::error_already_set& e) {
    throw fromPython(e);
  }
}

struct PyHost::Cache {
  struct Entry {
    QByteArray text;
    py::object code;
  };
  std::unordered_map<std::string, Entry> byPath;
};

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
