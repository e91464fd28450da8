// links: kv_app
// Load all over 100 folders of 10 files each (target <= 2 s), and one pyF call of a numpy
// function on 1000 points through the formula language, after the first (target <= 30 us).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "bench/bench_support.h"
#include "import/formula.h"
#include "import/py_formula_host.h"
#include "workspace/core_window.h"

namespace {

// Elapsed time since t0 in milliseconds, read from the steady clock.
double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts a copy of the samples. The 5 load times give index 2 and the 7 call times give index 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ten curves of 500 points per folder, as an instrument writes them.
void makeFolders(const QString& root, int folders, int files) {
  // One 500-line CSV text is built once and written to every file. x runs from 400 to 649.5 in
  // steps of 0.5, and y repeats every 97 lines.
  QByteArray text;
  for (int i = 0; i < 500; ++i) text += QByteArray::number(400 + i * 0.5) + ',' + QByteArray::number(i % 97 * 0.013) + '\n';
  for (int f = 0; f < folders; ++f) {
    // Folder names are padded to three digits (run000 to run099), so main can rebuild the same
    // paths.
    const QString dir = QDir(root).filePath(QStringLiteral("run%1").arg(f, 3, 10, QLatin1Char('0')));
    QDir().mkpath(dir);
    for (int k = 0; k < files; ++k) {
      QFile out(QDir(dir).filePath(QStringLiteral("spec%1.csv").arg(k)));
      out.open(QIODevice::WriteOnly);
      out.write(text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The workspace writes into the user folder: keep the real one untouched.
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  QTemporaryDir data;
  makeFolders(data.path(), 100, 10);
  kv::coreWindow ws(&app, QRect(0, 0, 1200, 800), nullptr);
  // With findFolder on, each executeFiles call is given a folder path rather than single files.
  ws.findFolder->setChecked(true);
  for (int f = 0; f < 100; ++f)
    ws.executeFiles({QDir(data.path()).filePath(QStringLiteral("run%1").arg(f, 3, 10, QLatin1Char('0')))});

  std::vector<double> loads;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    // Only the work done inside the click is timed.
    ws.refreshAllButton->click();
    loads.push_back(msSince(t0));
  }
  std::printf("Load all, 100 folders x 10 files of 500 points: %.0f ms (median of 5; %zu data sets)\n",
              median(loads), ws.d.size());

  QFile py(QDir(data.path()).filePath("funs.py"));
  py.open(QIODevice::WriteOnly);
  py.write("import numpy as np\ndef gauss(x, p):\n    return p[0]*np.exp(-(x-p[1])**2/(2*p[2]**2))\n");
  py.close();
  kv::PyFormulaHost host(kv::PyHost::instance().load(py.fileName()));
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(1000, -5, 5), p(3);
  p << 1, 0, 1;
  kv::FormulaBindings b;
  // Binds the names x and p and the pyF host. The parse call below takes its mask from these
  // bindings.
  b.bind("x", x).bind("p", p).bindPyF(&host);
  const kv::Formula f = kv::Formula::parse("pyF.gauss(x,p)", b.mask());
  // This first evaluation is not timed, so one-time costs stay out of the per-call figure.
  f.evaluate(b);
  std::vector<double> calls;
  for (int r = 0; r < 7; ++r) {
    constexpr int n = 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f.evaluate(b);
    // Converted to microseconds per call: total milliseconds times 1000, divided by the 2000
    // calls.
    calls.push_back(msSince(t0) * 1000.0 / n);
  }
  std::printf("pyF.gauss(x,p) on 1000 points: %.1f us per call (median of 7 x 2000)\n", median(calls));
  return 0;
}
