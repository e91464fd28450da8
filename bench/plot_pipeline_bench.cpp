// links: kv_app
// The plot action "Selected" as a user meets it: a map file loaded into the first tab of a
// project window, then the plot button clicked 10 times, every click printed with the bytes it
// asked of the allocator and its peak memory. Each size runs in a fresh process (2000 x 2000 and
// 4000 x 4000 by default, or the sizes given). Then "Single at multiple x and y" with 100 slices
// each way, and the Python plotting library drawing the same map and slices in the same run.
#define KV_BENCH_COUNT_ALLOCS
#include "bench/bench_support.h"
#include "bench/bench_workspace.h"

#include <cmath>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QWindow>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/number_text.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace {

using namespace kvbench;

// The same figure work in the Python library: a filled contour with 100 levels and two line plots,
// each figure 7.41 x 4.61 inches at 100 dpi saved to PNG. Prints its milliseconds, one run a line.
const char* kPython = R"PY(
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
out = sys.argv[1]
n = int(sys.argv[2])
t = np.linspace(0, 10, n); w = np.linspace(0, 5, n)
d = np.sin(t[None, :]) * np.cos(2 * w[:, None]) + 0.1 * t[None, :]
for k in range(3):
    t0 = time.perf_counter()
    f1 = plt.figure(figsize=(7.41, 4.61), dpi=100); a1 = f1.add_axes([0, 0, 1, 1])
    a1.contourf(t, w, d, 100, cmap="jet"); f1.savefig(out + "/m.png")
    f2 = plt.figure(figsize=(7.41, 4.61), dpi=100); a2 = f2.add_subplot(111)
    a2.plot(t, d[n // 2, :], "-"); f2.savefig(out + "/l.png")
    f3 = plt.figure(figsize=(7.41, 4.61), dpi=100); a3 = f3.add_subplot(111)
    a3.plot(w, d[:, n // 3], "-"); f3.savefig(out + "/r.png")
    plt.close("all")
    print((time.perf_counter() - t0) * 1000)
)PY";

int child(int n, int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.csv"));
  writeMapCsv(file, n, n);
  kv::projectWindow pw(&app, nullptr, QStringLiteral("Untitled Project(*)"));
  kv::coreWindow* ws = loadedWorkspace(pw, file);
  const kv::DataSet& set = ws->d.begin()->second;
  ws->xValue->setText(kv::qpyRepr(set.t[set.t.size() / 2]));
  ws->yValue->setText(kv::qpyRepr(set.w[set.w.size() / 3]));
  const double elements = double(set.d.size());

  std::printf("Selected, %d x %d map, in a project window's tab (targets: every click <= %s ms):\n", n, n,
              n <= 2000 ? "80" : "300");
  std::vector<double> clicks;
  long worstPeakKb = 0;
  for (int k = 0; k < 10; ++k) {
    const long rss0 = rssKb();
    resetPeak();
    allocs().start();
    const auto t0 = Clock::now();
    ws->submitButton->click();
    const double ms = msSince(t0);
    allocs().stop();
    const long peak = peakKb() - rss0;
    worstPeakKb = std::max(worstPeakKb, peak);
    clicks.push_back(ms);
    std::printf("  click %2d: %7.1f ms  allocated %5.2f bytes/element  peak +%6.1f MB  (%s)\n", k + 1, ms,
                double(allocs().asked) / elements, peak / 1024.0,
                statusText(ws).toLocal8Bit().constData());
    QApplication::processEvents();
  }
  std::printf("  median %.1f ms, worst %.1f ms, worst peak +%.1f MB (%.2f bytes/element)\n", median(clicks),
              *std::max_element(clicks.begin(), clicks.end()), worstPeakKb / 1024.0, worstPeakKb * 1024.0 / elements);

  // "Single at multiple x and y": 100 left and 100 right slices of one data set.
  ws->dataList->clear();
  ws->dataList->addItem(ws->dataBox->currentText());
  ws->yList->clear();
  ws->xList->clear();
  for (int k = 0; k < 100; ++k) {
    ws->yList->addItem(kv::qpyRepr(set.w[k * set.w.size() / 100]));
    ws->xList->addItem(kv::qpyRepr(set.t[k * set.t.size() / 100]));
  }
  ws->multXY->setChecked(true);
  std::vector<double> multi;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    ws->submitButton->click();
    multi.push_back(msSince(t0));
    QApplication::processEvents();
  }
  std::printf("Single at multiple x and y, 100 + 100 slices of %d points (%zu lines): %.1f ms (median of 3)\n", n,
              ws->figures().axdyn->lines().size() + ws->figures().axspec->lines().size(), median(multi));

  // Ours with the three PNGs written too, for a like-for-like figure with the Python library.
  ws->singleMode->setChecked(true);
  std::vector<double> withPng;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    ws->submitButton->click();
    ws->figures().fig2D->savePng(dir.filePath(QStringLiteral("m.png")));
    ws->figures().figdyn->savePng(dir.filePath(QStringLiteral("l.png")));
    ws->figures().figspec->savePng(dir.filePath(QStringLiteral("r.png")));
    withPng.push_back(msSince(t0));
  }
  std::printf("PNG %f\n", median(withPng));
  std::fflush(stdout);
  _exit(0);  // the windows need no orderly teardown here
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 2 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]), argc, argv);

  requirePython({QStringLiteral("numpy"), QStringLiteral("matplotlib")});
  QTemporaryDir home;
  useFreshHome(home);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2000, 4000};
  printLoad("at the start");
  for (int n : sizes) {
    const QString out = runChild({QStringLiteral("--child"), QString::number(n)});
    double ours = -1;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("PNG "))) ours = line.mid(4).toDouble();
      else if (!line.isEmpty()) std::printf("%s\n", line.toLocal8Bit().constData());
    }
    std::vector<double> theirs;
    for (const QString& line : runPython(QString::fromUtf8(kPython), {home.path(), QString::number(n)}).split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty()) theirs.push_back(line.toDouble());
    if (theirs.empty() || ours < 0) {
      std::fprintf(stderr, "FAILED: no figures to compare\n");
      return 2;
    }
    std::printf("With the three PNGs written: ours %.1f ms, Python library %.1f ms (contourf 100 levels + two line "
                "plots): ratio ours / theirs %.3f\n\n",
                ours, median(theirs), ours / median(theirs));
  }
  printLoad("at the end");
  return 0;
}
