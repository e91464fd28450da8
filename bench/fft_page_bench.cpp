// links: kv_app
// The FFT page as a user runs it, inside a project window's tab: the run button on 2^20 points
// (spectra, drawing and dataFFT.csv) and one step of the smoothing-window spin box on 10^5 points.
// The same spectra and drawing by numpy and matplotlib (no CSV) in the same run give the ratio.
// Every run is printed; the first one in this fresh process is printed on its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>

#include "analysis/widgets/fft_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "bench/bench_support.h"
#include "common/paths.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace {

constexpr int kRepeats = 10;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A 50 Hz sine on a slow drift with a little deterministic wobble, sampled at 1 kHz.
kv::DataSet signal(const QString& key, Eigen::Index n) {
  Eigen::ArrayXd x(n), y(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    x[k] = 0.001 * double(k);
    y[k] = std::sin(2 * M_PI * 50 * x[k]) + 0.3 * std::sin(2 * M_PI * 0.5 * x[k]) + 0.05 * std::sin(1.7e3 * x[k] * x[k]);
  }
  return kv::DataSet::curve(key, x, y);
}

// Puts one curve on the left figure through the plot action, in XY mode.
void plotCurve(kv::coreWindow* ws, const kv::DataSet& s) {
  ws->d[s.a] = s;
  ws->dataBox->addItem(s.a);
  ws->dataBox->setCurrentIndex(ws->dataBox->count() - 1);
  ws->xminValue->setText("0");
  ws->xmaxValue->setText(QString::number(s.x[s.x.size() - 1], 'g', 17));
  ws->yminValue->setText("-2");
  ws->ymaxValue->setText("2");
  ws->submitButtonPushed();
  QApplication::processEvents();
}

size_t leftPoints(kv::coreWindow* ws) {
  size_t n = 0;
  for (kv::Line* l : ws->figures().axdyn->lines())
    if (l->role() == kv::LineRole::Data) n += l->xdata().size();
  return n;
}

void printRuns(const char* what, double first, const std::vector<double>& runs, double target) {
  std::printf("%s: first %.1f ms; runs", what, first);
  for (double r : runs) std::printf(" %.1f", r);
  if (target > 0) std::printf(" ms (target %.0f)\n", target);
  else std::printf(" ms\n");
}

// The same work in numpy and matplotlib: Hann smoothing of 11 points, residual, three spectra;
// data, background and residual on one figure, the data and residual spectra on another, each
// figure 7.41 x 4.61 inches at 100 dpi rendered by the canvas. Prints "first r1 ... r10" in ms.
const char* kPython = R"PY(
import sys, time
import numpy as np
import scipy.signal
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
n = int(sys.argv[1]); reps = int(sys.argv[2])
x = 0.001 * np.arange(n)
y = np.sin(2 * np.pi * 50 * x) + 0.3 * np.sin(2 * np.pi * 0.5 * x) + 0.05 * np.sin(1.7e3 * x * x)
f1 = plt.figure(figsize=(7.41, 4.61), dpi=100); a1 = f1.add_subplot(111)
f2 = plt.figure(figsize=(7.41, 4.61), dpi=100); a2 = f2.add_subplot(111)
def page():
    w = scipy.signal.get_window("hann", 11, fftbins=False); w = w / w.sum()
    bg = np.convolve(y, w, "same")
    res = y - bg
    dt = (x[-1] - x[0]) / (n - 1)
    freq = np.fft.rfftfreq(n, dt)
    spec = [np.abs(np.fft.rfft(s)) for s in (y, bg, res)]
    a1.clear(); a2.clear()
    a1.plot(x, y, color=(0.5, 0.5, 0.5), ms=5, mfc="none", mew=1.5, label="Signal")
    a1.plot(x, bg, "-", color="red", label="Background")
    a1.plot(x, res, color="blue", ms=5, mfc="none", mew=1.5, label="Residual")
    a2.plot(freq, spec[0], color=(0.5, 0.5, 0.5), label="Signal FFT")
    a2.plot(freq, spec[2], color="blue", label="Residual FFT")
    f1.canvas.draw(); f2.canvas.draw()
out = []
for k in range(reps + 1):
    t0 = time.perf_counter(); page(); out.append((time.perf_counter() - t0) * 1000)
print(" ".join("%.1f" % v for v in out))
)PY";

}  // namespace

int main(int argc, char** argv) {
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  auto* p = new kv::projectWindow(&app, nullptr, QStringLiteral("Bench"));
  p->resize(1600, 1000);
  p->show();
  QApplication::processEvents();
  kv::coreWindow* ws = p->tbw->wdg;
  if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
  kv::fftWindow* page = ws->fftPageWindow();

  // The whole page run on 2^20 points.
  constexpr Eigen::Index kBig = Eigen::Index(1) << 20;
  plotCurve(ws, signal(QStringLiteral("big"), kBig));
  if (leftPoints(ws) != size_t(kBig)) {
    std::fprintf(stderr, "the left figure shows %zu points, not %lld\n", leftPoints(ws), (long long)kBig);
    return 1;
  }
  p->tbw->addfftwdg(page);
  QApplication::processEvents();
  const QString csv = kv::userFolder() + QStringLiteral("/Data/dataFFT.csv");
  std::vector<double> runs;
  double first = 0;
  for (int k = 0; k <= kRepeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    page->fftSubmitBtn->click();
    QApplication::processEvents();
    (k == 0 ? first : runs.emplace_back()) = msSince(t0);
  }
  if (page->axFFT->lines().empty() || !QFileInfo::exists(csv)) {
    std::fprintf(stderr, "the page run drew nothing or wrote no dataFFT.csv\n");
    return 1;
  }
  std::printf("dataFFT.csv: %.1f MB\n", double(QFileInfo(csv).size()) / 1e6);
  printRuns("page run, 2^20 points, run button (spectra, drawing, CSV)", first, runs, 1000);
  std::vector<double> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  const double ours = sorted[sorted.size() / 2];

  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(kPython), QString::number(kBig), QString::number(kRepeats)});
  if (!proc.waitForFinished(600000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    std::fprintf(stderr, "numpy/matplotlib peer failed: %s\n", proc.readAllStandardError().left(400).constData());
    return 1;
  }
  const QStringList theirs = QString::fromUtf8(proc.readAllStandardOutput()).trimmed().split(' ');
  if (theirs.size() != kRepeats + 1) {
    std::fprintf(stderr, "numpy/matplotlib peer printed %lld figures\n", (long long)theirs.size());
    return 1;
  }
  std::vector<double> peer;
  for (int k = 1; k <= kRepeats; ++k) peer.push_back(theirs[k].toDouble());
  printRuns("numpy + matplotlib, the same spectra and drawing (no CSV)", theirs[0].toDouble(), peer, 0);
  std::sort(peer.begin(), peer.end());
  std::printf("ratio of medians ours / numpy + matplotlib: %.2f\n", ours / peer[peer.size() / 2]);

  // One spin-box step of the smoothing window on 10^5 points: a whole run and redraw.
  ws->dataBox->clear();
  ws->d.clear();
  plotCurve(ws, signal(QStringLiteral("small"), 100000));
  if (leftPoints(ws) != 100000u) {
    std::fprintf(stderr, "the left figure shows %zu points, not 100000\n", leftPoints(ws));
    return 1;
  }
  page->smWindow->setValue(5);
  QApplication::processEvents();
  runs.clear();
  for (int k = 0; k <= kRepeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    page->smWindow->stepBy(1);
    QApplication::processEvents();
    (k == 0 ? first : runs.emplace_back()) = msSince(t0);
  }
  printRuns("smWindow step, 10^5 points", first, runs, 50);
  p->setAttribute(Qt::WA_DeleteOnClose, false);
  delete p;
  return 0;
}
