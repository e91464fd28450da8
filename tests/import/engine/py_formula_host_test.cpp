#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "common/paths.h"
#include "import/py_formula_host.h"
#include "tests/support/busy_machine.h"
#include "tests/support/fresh_home.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

Eigen::ArrayXd evalWith(const QString& py, const char* formula, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) {
  PyFormulaHost host(PyHost::instance().load(py));
  FormulaBindings b;
  b.bind("x", x).bind("p", p).bindPyF(&host);
  return evaluateFormula(formula, b).spread(x.size());
}

TEST(PyFormulaHost, FormulasCallTheUsersFunctionsAndSeeEdits) {
  unsetenv("PYTHONDONTWRITEBYTECODE");
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  kvtest::writeFile(py, "from numpy import exp\ndef gauss(x, p):\n    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))\n"
                "shift = lambda x, p: x - p[0]\n");
  Eigen::ArrayXd x(3), p(3);
  x << 0, 1, 2;
  p << 2, 1, 1;
  const Eigen::ArrayXd g = evalWith(py, "pyF.gauss(x,p)", x, p);
  EXPECT_DOUBLE_EQ(g[0], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(g[1], 2.0);
  EXPECT_DOUBLE_EQ(g[2], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(evalWith(py, "pyF.shift(x,p)+1", x, p)[2], 1.0);

  // Same size, same second: only the text tells the versions apart.
  kvtest::writeFile(py, "from numpy import exp\ndef gauss(x, p):\n    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))*0+7\n"
                "shift = lambda x, p: x - p[0]\n");
  EXPECT_DOUBLE_EQ(evalWith(py, "pyF.gauss(x,p)", x, p)[0], 7.0);
}

TEST(PyFormulaHost, FailuresEndTheEvaluationCleanly) {
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  kvtest::writeFile(py, "def f(x, p):\n    return x\n");
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  EXPECT_THROW(evalWith(py, "pyF.f(x)", x, p), FormulaError);
  EXPECT_THROW(evalWith(py, "pyF.missing(x,p)", x, p), FormulaError);
  FormulaBindings none;
  none.bind("x", x).bind("p", p).bindPyF(nullptr);
  EXPECT_THROW(evaluateFormula("pyF.f(x,p)", none), FormulaError);

  kvtest::writeFile(py, "def f(x, p):\n    return x +\n");
  try {
    PyHost::instance().load(py);
    FAIL() << "a syntax error loaded";
  } catch (const PyFunError& e) {
    EXPECT_NE(std::string(e.what()).find("SyntaxError"), std::string::npos) << e.what();
    EXPECT_NE((std::string(e.what()) + e.traceback()).find("line 2"), std::string::npos) << e.what() << e.traceback();
  }
}

// A function's result must be a real number or a real array as long as x; anything else is an
// error naming the function, and a failure inside it keeps its traceback for the log.
TEST(PyFormulaHost, ResultsMustBeRealNumbersOfTheRightLength) {
  QTemporaryDir dir;
  const QString py = dir.filePath("res.py");
  kvtest::writeFile(py, "import numpy as np\n"
                "def none(x, p):\n    y = 2 * x\n"
                "def text(x, p):\n    return '1.5'\n"
                "def cplx(x, p):\n    return x + 1j\n"
                "def short(x, p):\n    return x[:2]\n"
                "def table(x, p):\n    return np.ones((3, 2))\n"
                "def mapping(x, p):\n    return {'a': 1}\n"
                "def one(x, p):\n    return 2\n"
                "def listed(x, p):\n    return [1, 2, 3]\n"
                "def whole(x, p):\n    return np.arange(3)\n"
                "def bad(x, p):\n    return 1 / 0\n");
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  const struct {
    const char* formula;
    const char* message;
  } refused[] = {
      {"pyF.none(x,p)", "pyF.none returned None, not a real number or an array of 3 real numbers"},
      {"pyF.text(x,p)", "pyF.text returned text"},
      {"pyF.cplx(x,p)", "pyF.cplx returned complex numbers"},
      {"pyF.short(x,p)", "pyF.short returned 2 values"},
      {"pyF.table(x,p)", "pyF.table returned an array of 3 x 2"},
      {"pyF.mapping(x,p)", "pyF.mapping returned dict"},
      {"pyF.bad(x,p)", "pyF.bad raised ZeroDivisionError: division by zero"},
  };
  for (const auto& c : refused) {
    try {
      evalWith(py, c.formula, x, p);
      ADD_FAILURE() << c.formula << " was accepted";
    } catch (const FormulaError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  for (const char* accepted : {"pyF.one(x,p)", "pyF.listed(x,p)-1-x", "pyF.whole(x,p)-x"}) {
    const Eigen::ArrayXd v = evalWith(py, accepted, x, p);
    ASSERT_EQ(v.size(), 3) << accepted;
    EXPECT_EQ(v[2], accepted[4] == 'o' ? 2.0 : 0.0) << accepted;
  }
  try {
    evalWith(py, "pyF.bad(x,p)", x, p);
  } catch (const Error& e) {
    EXPECT_NE(e.details().find("res.py\", line 21, in bad"), std::string::npos) << e.details();
  }
}

// A one-value array stands for its number over every x, as numpy broadcasts it; an empty array
// or one of two values for three points is still refused.
TEST(PyFormulaHost, AOneValueArrayIsANumber) {
  QTemporaryDir dir;
  const QString py = dir.filePath("one.py");
  kvtest::writeFile(py, "import numpy as np\n"
                "def one(x, p):\n    return np.array([p[1]])\n"
                "def empty(x, p):\n    return np.array([])\n"
                "def two(x, p):\n    return np.array([p[0], p[1]])\n");
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(10, 0, 9);
  Eigen::ArrayXd p(2);
  p << 2, 3;
  const Eigen::ArrayXd v = evalWith(py, "p[0]*x+pyF.one(x,p)", x, p);
  ASSERT_EQ(v.size(), 10);
  for (Eigen::Index k = 0; k < 10; ++k) EXPECT_EQ(v[k], 2 * x[k] + 3) << k;
  const Eigen::ArrayXd x1 = Eigen::ArrayXd::Constant(1, 4.0);
  EXPECT_EQ(evalWith(py, "pyF.one(x,p)", x1, p)[0], 3.0);
  for (const auto& [formula, message] :
       {std::pair{"pyF.empty(x,p)", "pyF.empty returned 0 values, not a real number or an array of 10 real numbers"},
        std::pair{"pyF.two(x,p)", "pyF.two returned 2 values, not a real number or an array of 10 real numbers"}}) {
    try {
      evalWith(py, formula, x, p);
      ADD_FAILURE() << formula << " was accepted";
    } catch (const FormulaError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
  }
}

// A call that does not return at once is handed to the observer, which waits on the calling
// thread; its interrupt ends a pure-Python loop and a wait inside a C call alike. (A quick call
// may reach the observer too on a busy machine; it then ends without being stopped.)
TEST(PyFormulaHost, ALongCallIsWaitedForAndStoppedByTheObserver) {
  struct Observer : LongCallObserver {
    std::vector<std::string> labels;
    double stoppedAfter = -1;
    void wait(RunningCall& call) override {
      labels.push_back(call.label());
      if (call.label() == "pyF.quick") {
        while (!call.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      const double from = call.seconds();
      while (!call.finished()) {
        call.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      stoppedAfter = call.seconds() - from;
    }
  } observer;
  QTemporaryDir dir;
  const QString py = dir.filePath("slow.py");
  kvtest::writeFile(py, "import time, threading\n"
                "def quick(x, p):\n    return x\n"
                "def spin(x, p):\n    while True:\n        pass\n"
                "def sleeper(x, p):\n    time.sleep(10**6)\n    return x\n"
                "def locked(x, p):\n    l = threading.Lock()\n    l.acquire()\n    l.acquire()\n    return x\n");
  PyHost::instance().setLongCallObserver(&observer);
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  EXPECT_EQ(evalWith(py, "pyF.quick(x,p)", x, p)[2], 2.0);
  const struct {
    const char* function;
    int line;
  } cases[] = {{"spin", 5}, {"sleeper", 8}, {"locked", 13}};
  for (const auto& c : cases) {
    observer.labels.clear();
    observer.stoppedAfter = -1;
    const std::string label = std::string("pyF.") + c.function;
    try {
      evalWith(py, (label + "(x,p)").c_str(), x, p);
      ADD_FAILURE() << c.function << " was not stopped";
    } catch (const FormulaError& e) {
      EXPECT_EQ(e.what(), label + " was stopped by the user");
      EXPECT_NE(e.details().find("slow.py\", line " + std::to_string(c.line) + ", in " + c.function), std::string::npos)
          << e.details();
    }
    EXPECT_EQ(std::count(observer.labels.begin(), observer.labels.end(), label), 1) << c.function;
    // Stopped at once; the bound has room for a busy machine.
    EXPECT_GE(observer.stoppedAfter, 0) << c.function;
    EXPECT_LT(observer.stoppedAfter, kvtest::kBusyMachineRoom * 0.5) << c.function;
    // The interpreter goes on as before, and a late interrupt does not stop the next call.
    EXPECT_EQ(evalWith(py, "pyF.quick(x,p)", x, p)[1], 1.0) << c.function;
  }
  PyHost::instance().setLongCallObserver(nullptr);
}

// A call the observer gives up fails at once; the Python thread finishes it alone and refuses
// every other call meanwhile, then works as before.
TEST(PyFormulaHost, AGivenUpCallRefusesOthersUntilItEnds) {
  struct Observer : LongCallObserver {
    void wait(RunningCall&) override {}
  } observer;
  QTemporaryDir dir;
  const QString py = dir.filePath("late.py");
  // late runs until the test opens its gate, however slow the machine.
  const std::string gate = dir.filePath("gate").toStdString();
  kvtest::writeFile(py, ("import os, time\ndef late(x, p):\n    while not os.path.exists(r'" + gate +
                 "'):\n        time.sleep(0.01)\n    return x\n"
                 "def quick(x, p):\n    return x\n")
                    .c_str());
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  auto unit = PyHost::instance().load(py);
  PyHost::instance().setLongCallObserver(&observer);
  try {
    unit->call("late", x, p);
    ADD_FAILURE() << "not given up";
  } catch (const PyHaltError& e) {
    EXPECT_STREQ(e.what(), "late could not be stopped: it runs on, and user functions are refused until it ends");
  }
  PyHost::instance().setLongCallObserver(nullptr);
  EXPECT_TRUE(PyHost::instance().busy());
  try {
    unit->call("quick", x, p);
    ADD_FAILURE() << "not refused";
  } catch (const PyHaltError& e) {
    EXPECT_STREQ(e.what(),
                 "quick cannot run: pyF.late could not be stopped and still runs; user functions run again once it ends");
  }
  EXPECT_THROW(PyHost::instance().load(py), PyHaltError);
  unit.reset();  // given back to the Python thread, which is still busy
  kvtest::writeFile(QString::fromStdString(gate), "");
  for (int i = 0; i < 3000 && PyHost::instance().busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(PyHost::instance().busy());
  EXPECT_EQ(evalWith(py, "pyF.quick(x,p)", x, p)[2], 2.0);
}

// Once Stop has ended a call, its run runs no more of the user's code: a step of the run that
// passes over the stop's failure and calls again, or runs the file again, fails as stopped first,
// and a step that ends the run at once names the call that was stopped. The next run calls again.
TEST(PyFormulaHost, AStoppedRunRunsNoMoreOfTheUsersCode) {
  struct Stopper : LongCallObserver {
    void wait(RunningCall& call) override {
      PyHost::instance().stopRun();
      while (!call.finished()) {
        call.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  } stopper;
  QTemporaryDir dir;
  const std::string ran = dir.filePath("ran").toStdString();
  const QString py = dir.filePath("stops.py");
  kvtest::writeFile(py, ("import time\nopen(r'" + ran + "', 'a').write('file ')\n"
                         "def sleeper(x, p):\n    open(r'" + ran + "', 'a').write('sleeper ')\n    time.sleep(10**6)\n"
                         "def quick(x, p):\n    open(r'" + ran + "', 'a').write('quick ')\n    return x\n")
                            .c_str());
  const auto ranSoFar = [&] {
    QFile f(QString::fromStdString(ran));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  const std::shared_ptr<PyUnit> unit = PyHost::instance().load(py);
  PyHost::instance().setLongCallObserver(&stopper);
  {
    const PyRun run(nullptr);
    const auto failure = [](const std::function<void()>& step) -> std::string {
      try {
        step();
      } catch (const PyFunError& e) {
        return std::string(dynamic_cast<const PyHaltError*>(&e) ? "halt: " : "") + e.what();
      }
      return "no failure";
    };
    EXPECT_EQ(failure([&] { unit->call("sleeper", x, p); }), "sleeper was stopped by the user");
    EXPECT_EQ(failure([&] { unit->call("quick", x, p); }), "quick was stopped by the user");
    EXPECT_EQ(failure([&] { PyHost::instance().load(py); }), "halt: stops.py was stopped by the user");
    EXPECT_EQ(failure([] { PyHost::instance().endIfStopped(); }), "halt: pyF.sleeper was stopped by the user");
    EXPECT_EQ(ranSoFar(), "file sleeper ");
  }
  PyHost::instance().setLongCallObserver(nullptr);
  PyHost::instance().endIfStopped();
  EXPECT_EQ(unit->call("quick", x, p)[2], 2.0);
  EXPECT_EQ(ranSoFar(), "file sleeper quick ");
}

TEST(PyFormulaHost, ExampleFileGivesTheExcitonModel) {
  const QString py = getResourcePath("funs/funs_fit.py");
  Eigen::ArrayXd x(1), p(5), p4(4);
  x << 1.98;
  p << 2, 0.02, 0.01, 1, 0;
  p4 << 2, 0.02, 0.01, 1;
  // 0.0030435841914 to its last printed digit; the full value from the sum of the three states.
  const double v = evalWith(py, "pyF.elliot_ex(x,p)", x, p)[0];
  EXPECT_NEAR(v, 0.0030435841914, 5e-14);
  EXPECT_NEAR(v, 0.0030435841914445367, 0.0030435841914445367 * 1e-12);
  EXPECT_NO_THROW(evalWith(py, "pyF.elliot_ex(x,p)", x, p4));
  EXPECT_THROW(evalWith(py, "pyF.elliot_cont(x,p)", x, p4), FormulaError);
}

}  // namespace
}  // namespace kv
