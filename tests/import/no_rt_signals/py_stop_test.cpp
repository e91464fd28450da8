#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QTemporaryDir>

#include "import/py_funs.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

// Asks the call to stop until it has ended: a stop that comes before the user's code runs is lost.
struct Stopper : LongCallObserver {
  int waits = 0;
  void wait(RunningCall& call) override {
    ++waits;
    while (!call.finished()) {
      call.interrupt();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

// Without real-time signals the user's code is stopped as with them: a pure-Python loop, a sleep
// and a lock wait inside C calls, and the file's own code; the host works on.
TEST(PyStopWithoutRealTimeSignals, TheUsersCodeIsStoppedAsWithThem) {
  Stopper stopper;
  PyHost::instance().setLongCallObserver(&stopper);
  QTemporaryDir dir;
  const QString py = dir.filePath("waits.py");
  kvtest::writeFile(py, "import threading, time\n"
                "def spin(x, p):\n    while True:\n        pass\n"
                "def sleeper(x, p):\n    time.sleep(10**6)\n    return x\n"
                "def locked(x, p):\n    l = threading.Lock()\n    l.acquire()\n    l.acquire()\n    return x\n"
                "def twice(x, p):\n    return 2 * x\n");
  const std::shared_ptr<PyUnit> unit = PyHost::instance().load(py);
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  for (const auto& [name, line] : {std::pair{"spin", 3}, std::pair{"sleeper", 6}, std::pair{"locked", 11}}) {
    try {
      unit->call(name, x, p);
      ADD_FAILURE() << name << " was not stopped";
    } catch (const PyFunError& e) {
      EXPECT_EQ(e.what(), std::string(name) + " was stopped by the user");
      EXPECT_NE(e.traceback().find("waits.py\", line " + std::to_string(line) + ", in " + name), std::string::npos)
          << e.traceback();
    }
    EXPECT_EQ(unit->call("twice", x, p)[2], 4.0) << name;
  }
  EXPECT_GE(stopper.waits, 3);

  const QString top = dir.filePath("top.py");
  kvtest::writeFile(top, "while True:\n    pass\n");
  try {
    PyHost::instance().load(top);
    ADD_FAILURE() << "the file's own loop was not stopped";
  } catch (const PyHaltError& e) {
    EXPECT_STREQ(e.what(), "top.py was stopped by the user");
  }
  EXPECT_EQ(unit->call("twice", x, p)[1], 2.0);
  PyHost::instance().setLongCallObserver(nullptr);
}

}  // namespace
}  // namespace kv
