/*
 * Checks that a Python script loaded through the shared PyHost becomes a unit that lists the
 * functions it holds and evaluates them by name on an Eigen array of x and an array of parameters.
 * Each test writes its scripts into a temporary directory, loads them, and then calls functions on
 * the returned unit. Errors in the script or in a call are expected as kv::PyFunError, which
 * carries the Python error text and a traceback. A bad path is expected as kv::Error.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "import/py_funs.h"
#include "tests/support/fresh_home.h"
#include "tests/support/test_files.h"

namespace {

// The module namespace mixes numpy names, a function imported from a sibling module, plain
// functions, a lambda and a class. Only the functions and the lambda are expected back, in name
// order.
const char* kUserFile = R"(from numpy import exp
import numpy as np
from helper_mod import doubled

def gauss(x, p):
    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))

def lorentz(x, p):
    return p[0]/(1+((x-p[1])/p[2])**2)

shift = lambda x, p: x - p[0]

class NotAFunction:
    pass
)";

}  // namespace

TEST(PyFuns, ListsPythonFunctionsAndCallsThem) {
  QTemporaryDir dir;
  // helper_mod.py lies beside user.py, so the import in user.py has to resolve from the script's
  // own folder.
  kvtest::writeFile(dir.filePath("helper_mod.py"), "def doubled(x, p):\n    return 2*x\n");
  kvtest::writeFile(dir.filePath("user.py"), kUserFile);
  auto unit = kv::PyHost::instance().load(dir.filePath("user.py"));
  // Imported numpy ufuncs and classes are not offered; an imported Python function is.
  EXPECT_EQ(unit->functionNames(), (std::vector<std::string>{"doubled", "gauss", "lorentz", "shift"}));
  Eigen::ArrayXd x(3), p(3);
  x << 0, 1, 2;
  p << 2, 1, 1;
  // With amplitude 2, centre 1 and width 1, x = 0 gives 2*exp(-0.5), about 1.2131. x = 1 gives the
  // peak value 2, and x = 2 mirrors x = 0.
  Eigen::ArrayXd g = unit->call("gauss", x, p);
  EXPECT_DOUBLE_EQ(g[0], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(g[1], 2.0);
  EXPECT_DOUBLE_EQ(g[2], 1.2130613194252668);
  Eigen::ArrayXd one(1);
  // shift subtracts p[0] = 5, so x = 2 gives -3. A one-element parameter array is enough for it.
  one << 5;
  EXPECT_EQ(unit->call("shift", x, one)[2], -3.0);
}

TEST(PyFuns, EditsTakeEffectAtTheNextLoad) {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.py");
  kvtest::writeFile(path, "def f(x, p):\n    return x + 1\n");
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p(1);
  p << 0;
  EXPECT_EQ(kv::PyHost::instance().load(path)->call("f", x, p)[0], 1.0);
  kvtest::writeFile(path, "def f(x, p):\n    return x + 10\n");  // same second, same size class
  // The second load must run the rewritten body, so f(0) is now 10 and not 1, even though the
  // file's time and size may not have changed.
  EXPECT_EQ(kv::PyHost::instance().load(path)->call("f", x, p)[0], 10.0);
}

TEST(PyFuns, FailuresCarryPythonTypeAndLine) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.py");
  // The expression ends after the operator, which is a syntax error on the file's second line, so
  // load itself throws before any call is made.
  kvtest::writeFile(bad, "def f(x, p):\n    return x +\n");
  try {
    kv::PyHost::instance().load(bad);
    FAIL();
  } catch (const kv::PyFunError& e) {
    EXPECT_NE(std::string(e.what()).find("SyntaxError"), std::string::npos);
    EXPECT_NE(e.traceback().find("line 2"), std::string::npos) << e.traceback();
  }
  const QString runtime = dir.filePath("rt.py");
  kvtest::writeFile(runtime, "def f(x, p):\n    return p[7]\ndef g(x, p):\n    return [1, 2]\ndef h(x, p):\n    return 3.5\n");
  auto unit = kv::PyHost::instance().load(runtime);
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p(1);
  p << 0;
  EXPECT_THROW(unit->call("f", x, p), kv::PyFunError);   // IndexError inside the user's code
  EXPECT_THROW(unit->call("g", x, p), kv::PyFunError);   // wrong length
  EXPECT_THROW(unit->call("nope", x, p), kv::PyFunError);
  EXPECT_EQ(unit->call("h", x, p).size(), 3);            // a scalar is spread
  // An empty path and a missing file are both expected to throw kv::Error.
  EXPECT_THROW(kv::PyHost::instance().load(""), kv::Error);
  EXPECT_THROW(kv::PyHost::instance().load(dir.filePath("absent.py")), kv::Error);
}

TEST(PyFuns, ExampleFileGivesTheBandEdgeModel) {
  // The example script ships with the sources, and only its two model functions are expected in
  // the list.
  auto unit = kv::PyHost::instance().load(kvtest::sourceDir() + "/resources/funs/funs_fit.py");
  EXPECT_EQ(unit->functionNames(), (std::vector<std::string>{"elliot_cont", "elliot_ex"}));
  Eigen::ArrayXd x(1), p(5);
  x << 1.98;
  p << 2, 0.02, 0.01, 1, 0;
  // The tolerance is relative: the expected value times 1e-12.
  EXPECT_NEAR(unit->call("elliot_ex", x, p)[0], 0.0030435841914445367, 0.0030435841914445367 * 1e-12);
  Eigen::ArrayXd p4 = p.head(4);
  // elliot_ex must still evaluate when given only the first four parameters, while elliot_cont
  // must fail on the same four.
  EXPECT_NO_THROW(unit->call("elliot_ex", x, p4));
  EXPECT_THROW(unit->call("elliot_cont", x, p4), kv::PyFunError);
}
