// links: kv_app
// Milliseconds of the plot action on a 2000 x 2000 map ("Selected", stepping through data sets,
// "Single at multiple x and y" with 100 slices each way), and the same map and slices drawn by
// the Python plotting library as a yardstick when it is installed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include "common/number_text.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "workspace/core_window.h"

namespace {

constexpr int kN = 2000;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

kv::DataSet bigMap(const QString& key, double phase) {
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(kN, 0, 10);
  Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(kN, 0, 5);
  kv::RowMajorArray d(kN, kN);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) d(i, j) = std::sin(t[j] + phase) * std::cos(2 * w[i]) + 0.1 * t[j];
  return kv::DataSet::map(key, t, w, d);
}

// The same figure work in the Python library: a filled contour with 100 levels and two line plots,
// each figure 7.41 x 4.61 inches at 100 dpi saved to PNG. Prints its own milliseconds.
const char* kPython = R"PY(
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
out = sys.argv[1]
n = 2000
t = np.linspace(0, 10, n); w = np.linspace(0, 5, n)
d = np.sin(t[None, :]) * np.cos(2 * w[:, None]) + 0.1 * t[None, :]
times = []
for k in range(3):
    t0 = time.perf_counter()
    f1 = plt.figure(figsize=(7.41, 4.61), dpi=100); a1 = f1.add_axes([0, 0, 1, 1])
    a1.contourf(t, w, d, 100, cmap="jet"); f1.savefig(out + "/m.png")
    f2 = plt.figure(figsize=(7.41, 4.61), dpi=100); a2 = f2.add_subplot(111)
    a2.plot(t, d[800, :], "-"); f2.savefig(out + "/l.png")
    f3 = plt.figure(figsize=(7.41, 4.61), dpi=100); a3 = f3.add_subplot(111)
    a3.plot(w, d[:, 600], "-"); f3.savefig(out + "/r.png")
    plt.close("all")
    times.append((time.perf_counter() - t0) * 1000)
print(sorted(times)[1])
)PY";

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QApplication app(argc, argv);

  kv::coreWindow ws(&app, QRect(0, 0, 768, 540), nullptr);
  if (!ws.impw->xyz->isChecked()) ws.impw->xyz->click();
  for (int k = 0; k < 4; ++k) {
    const kv::DataSet s = bigMap(QStringLiteral("map%1").arg(k), 0.3 * k);
    ws.d[s.a] = s;
    ws.dataBox->addItem(s.a);
  }
  ws.xValue->setText("4");
  ws.yValue->setText("2");
  ws.xminValue->setText("0");
  ws.xmaxValue->setText("10");
  ws.yminValue->setText("0");
  ws.ymaxValue->setText("5");
  ws.xbgValue->setText("0");
  ws.singleMode->setChecked(true);
  ws.dataBox->setCurrentIndex(0);
  ws.submitButtonPushed();  // warm-up
  QApplication::processEvents();

  std::vector<double> selected;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ws.submitButtonPushed();
    selected.push_back(msSince(t0));
  }
  std::vector<double> steps;
  for (int i = 0; i < 8; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ws.dataBox->setCurrentIndex((i + 1) % ws.dataBox->count());
    ws.submitButtonPushed();
    steps.push_back(msSince(t0));
  }

  ws.dataList->clear();
  ws.dataList->addItem("map0");
  ws.yList->clear();
  ws.xList->clear();
  for (int k = 0; k < 100; ++k) {
    ws.yList->addItem(kv::qpyRepr(0.05 * k));
    ws.xList->addItem(kv::qpyRepr(0.1 * k));
  }
  ws.multXY->setChecked(true);
  std::vector<double> multi;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ws.submitButtonPushed();
    multi.push_back(msSince(t0));
  }
  const size_t lines = ws.axdyn->lines().size() + ws.axspec->lines().size();

  const double ours = median(selected);
  std::printf("Selected, %d x %d map, plot action to drawn figures: %.1f ms (target 250)\n", kN, kN, ours);
  std::printf("stepping through data sets (data box + plot action): %.1f ms per step (target 300)\n", median(steps));
  std::printf("Single at multiple x and y, 100 left + 100 right slices of %d points (%zu lines): %.1f ms (target 400)\n",
              kN, lines, median(multi));

  const QString py = QStringLiteral("/usr/bin/python3");
  QProcess proc;
  proc.start(py, {QStringLiteral("-c"), QString::fromUtf8(kPython), home.path()});
  if (!proc.waitForFinished(600000) || proc.exitCode() != 0) {
    std::printf("Python plotting library not available: no comparison (%s)\n",
                proc.readAllStandardError().left(200).constData());
    return 0;
  }
  const double theirs = QString::fromUtf8(proc.readAllStandardOutput()).trimmed().toDouble();
  std::printf("Python library, contourf 100 levels + two line plots saved to PNG: %.1f ms\n", theirs);

  // Ours with the three PNGs written too, for a like-for-like figure.
  std::vector<double> withPng;
  ws.singleMode->setChecked(true);
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ws.submitButtonPushed();
    ws.fig2D->savePng(home.path() + "/m.png");
    ws.figdyn->savePng(home.path() + "/l.png");
    ws.figspec->savePng(home.path() + "/r.png");
    withPng.push_back(msSince(t0));
  }
  std::printf("ours with the three PNGs written: %.1f ms\n", median(withPng));
  std::printf("ratio ours / Python library: %.3f (plot action), %.3f (with PNGs)\n", ours / theirs,
              median(withPng) / theirs);
  return 0;
}
