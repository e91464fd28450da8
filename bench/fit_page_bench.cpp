// links: kv_app
// Milliseconds of the Fit button on the Fit page of a project window's tab (fit mode: the fit,
// the drawing of data, fit and terms up to the painted page, datafit.csv) for a Gaussian plus
// offset on 1000 points, 10 presses from the first of a fresh process, beside scipy's
// curve_fit alone on the same data in the same run. Without scipy the bench fails.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "bench/bench_support.h"
#include "common/number_text.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char* kPython = R"PY(
import sys, time
import numpy as np
from scipy.optimize import curve_fit
data = np.loadtxt(sys.argv[1], delimiter=",")
x, y = data[:, 0].copy(), data[:, 1].copy()
f = lambda x, p0, p1, p2, p3: p0*np.exp(-(x-p1)**2/(2*p2**2))+p3
times = []
for k in range(10):
    t0 = time.perf_counter()
    curve_fit(f, x, y, p0=[2, 0, 1, 0], bounds=([0, -5, 0.1, -2], [10, 5, 5, 2]), method="trf")
    times.append((time.perf_counter() - t0) * 1000)
print(" ".join("%.4f" % t for t in times))
)PY";

}  // namespace

int main(int argc, char** argv) {
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  kv::projectWindow pw(&app, nullptr, QStringLiteral("Project"));
  pw.resize(1600, 1000);
  pw.show();
  kv::coreWindow* ws = pw.tbw->wdg;
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(1000, -5, 5);
  Eigen::ArrayXd y(1000);
  for (Eigen::Index i = 0; i < 1000; ++i)
    y[i] = 3 * std::exp(-(x[i] - 0.3) * (x[i] - 0.3) / (2 * 0.8 * 0.8)) + 0.5 +
           0.05 * std::sin(12.9898 * double(i) + 78.233 * std::sin(0.7 * double(i)));
  // The slice as a plot leaves it on the left figure.
  ws->figures().axdyn->plot(std::span<const double>(x.data(), 1000), std::span<const double>(y.data(), 1000));

  ws->fitter->trigger();  // Tools > 1. Fit...: the page becomes a tab of the project window
  kv::fitWindow* fw = ws->fitw;
  fw->ydatabox->setCurrentText(QStringLiteral("yleft"));
  fw->fList->clear();
  fw->fList->addItems({QStringLiteral("p[0]*exp(-(x-p[1])**2/(2*p[2]**2))"), QStringLiteral("p[3]")});
  fw->fValue->setText(QStringLiteral("p[0]*exp(-(x-p[1])**2/(2*p[2]**2))+p[3]"));
  fw->parsValue->setText(QStringLiteral("4"));
  ws->addremparam();
  const double sliders[4][3] = {{2, 0, 10}, {0, -5, 5}, {1, 0.1, 5}, {0, -2, 2}};
  for (int i = 0; i < 4; ++i) {
    ws->fit().psliders[i]->slmax->setText(kv::qpyRepr(sliders[i][2]));
    ws->fit().psliders[i]->slmin->setText(kv::qpyRepr(sliders[i][1]));
    ws->fit().psliders[i]->slval->setText(kv::qpyRepr(sliders[i][0]));
  }
  for (QCheckBox* b : {fw->nonecb, fw->simulatecb, fw->trycb, fw->fitcb}) b->setChecked(b == fw->fitcb);
  // The page as a user finds it before the first press: laid out, painted, the tab bar's
  // animation over (left running, it repaints the window inside the first presses).
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();

  std::vector<double> ours;
  for (int k = 0; k < 10; ++k) {
    const auto t0 = Clock::now();
    fw->fitSubmitBtn->click();
    QApplication::processEvents();  // the page painted
    ours.push_back(msSince(t0));
  }
  if (ws->fit().popt.size() != 4 || std::abs(ws->fit().popt[1] - 0.3) > 1e-3) {
    std::fprintf(stderr, "the fit went wrong\n");
    return 2;
  }
  if (!QFile::exists(home.path() + QStringLiteral("/Documents/Korvella/Data/datafit.csv"))) {
    std::fprintf(stderr, "no datafit.csv\n");
    return 2;
  }

  // The peer runs after every press: on these machines a process that has started another runs
  // its own allocations several times slower afterwards.
  const QString csv = home.filePath(QStringLiteral("data.csv"));
  QFile f(csv);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  for (Eigen::Index i = 0; i < 1000; ++i)
    f.write((kv::qpyRepr(x[i]) + QLatin1Char(',') + kv::qpyRepr(y[i]) + QLatin1Char('\n')).toUtf8());
  f.close();
  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPython), csv});
  if (!proc.waitForFinished(120000) || proc.exitCode() != 0) {
    std::fprintf(stderr, "scipy's curve_fit could not run, so there is no comparison: %s\n",
                 proc.readAllStandardError().left(400).constData());
    return 1;
  }
  std::vector<double> theirs;
  for (const QString& t : QString::fromUtf8(proc.readAllStandardOutput()).trimmed().split(QLatin1Char(' ')))
    theirs.push_back(t.toDouble());

  std::printf("Fit button, Gaussian + offset on 1000 points (fit, drawing, datafit.csv)\n  ours, ms:  ");
  for (double t : ours) std::printf(" %.3f", t);
  std::printf("\n  scipy curve_fit alone, ms: ");
  for (double t : theirs) std::printf(" %.3f", t);
  std::printf("\n  median %.3f ms (target <= 5) against curve_fit's %.3f ms: ratio %.2f\n", median(ours), median(theirs),
              median(ours) / median(theirs));
  return median(ours) <= 5 ? 0 : 3;
}
