// links: kv_import
// A user function calling numpy on 1000 points, after the first call, conversions and the hand-over
// to the Python thread included; its peer is the same function called from a Python loop on that
// thread (the cost of the work alone, per call).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "import/py_funs.h"

static void BM_pyFunCall(benchmark::State& s) {
  QTemporaryDir dir;
  QFile f(dir.filePath("g.py"));
  f.open(QIODevice::WriteOnly);
  f.write("import numpy as np\ndef gauss(x, p):\n    return p[0]*np.exp(-(x-p[1])**2/(2*p[2]**2))\n");
  f.close();
  auto unit = kv::PyHost::instance().load(dir.filePath("g.py"));
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(1000, -5, 5), p(3);
  p << 1, 0, 1;
  unit->call("gauss", x, p);
  for (auto _ : s) benchmark::DoNotOptimize(unit->call("gauss", x, p));
}
BENCHMARK(BM_pyFunCall)->Unit(benchmark::kMicrosecond);

static void BM_pyFunCallFromPython(benchmark::State& s) {
  QTemporaryDir dir;
  QFile f(dir.filePath("g.py"));
  f.open(QIODevice::WriteOnly);
  f.write("import numpy as np\ndef gauss(x, p):\n    return p[0]*np.exp(-(x-p[1])**2/(2*p[2]**2))\n"
          "def many(x, p):\n    for _ in range(1000):\n        gauss(x, p)\n    return x\n");
  f.close();
  auto unit = kv::PyHost::instance().load(dir.filePath("g.py"));
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(1000, -5, 5), p(3);
  p << 1, 0, 1;
  unit->call("many", x, p);
  for (auto _ : s) benchmark::DoNotOptimize(unit->call("many", x, p));
}
// A thousand calls per iteration: its time in ms is the time of one call in us.
BENCHMARK(BM_pyFunCallFromPython)->Unit(benchmark::kMillisecond);

static void BM_pyFileLoad(benchmark::State& s) {
  QTemporaryDir dir;
  QFile f(dir.filePath("g.py"));
  f.open(QIODevice::WriteOnly);
  f.write("import numpy as np\ndef gauss(x, p):\n    return p[0]*np.exp(-(x-p[1])**2/(2*p[2]**2))\n");
  f.close();
  for (auto _ : s) benchmark::DoNotOptimize(kv::PyHost::instance().load(dir.filePath("g.py")));
}
BENCHMARK(BM_pyFileLoad)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
