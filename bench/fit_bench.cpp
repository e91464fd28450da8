// links: kv_analysis
// Milliseconds of one bounded fit through the fit run (formula evaluation included): a Gaussian
// plus offset on 1000 points and two Gaussians plus offset on 201 points, each repeated 10
// times from the first fit of a fresh process, beside scipy's least_squares (method 'trf') and
// curve_fit (method 'trf', which calls it) on the same data, starts and bounds, timed in the same
// run; the ratio is against least_squares. Without scipy the bench fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "analysis/fit_run.h"
#include "common/number_text.h"

namespace {

struct Problem {
  const char* name;
  const char* formula;    // the formula language
  const char* pyFormula;  // the same model for numpy, over x and p0, p1, ...
  Eigen::ArrayXd x, y;
  std::vector<kv::FitParameter> parameters;
};

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A fixed, irregular "noise" so that both programs fit the same numbers.
Eigen::ArrayXd noise(Eigen::Index n, double amplitude) {
  Eigen::ArrayXd e(n);
  for (Eigen::Index i = 0; i < n; ++i) e[i] = amplitude * std::sin(12.9898 * double(i) + 78.233 * std::sin(0.7 * double(i)));
  return e;
}

std::vector<Problem> problems() {
  const Eigen::ArrayXd x1 = Eigen::ArrayXd::LinSpaced(1000, -5, 5);
  const Eigen::ArrayXd y1 = 3 * (-(x1 - 0.3).square() / (2 * 0.8 * 0.8)).exp() + 0.5 + noise(1000, 0.05);
  const Eigen::ArrayXd x2 = Eigen::ArrayXd::LinSpaced(201, -4, 4);
  const Eigen::ArrayXd y2 = 2 * (-(x2 + 1).square() / (2 * 0.5 * 0.5)).exp() +
                            1.5 * (-(x2 - 1.2).square() / (2 * 0.7 * 0.7)).exp() + 0.2 + noise(201, 0.03);
  return {
      {"Gaussian + offset, 1000 points", "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))+p[3]",
       "p0*np.exp(-(x-p1)**2/(2*p2**2))+p3", x1, y1, {{2, 0, 10}, {0, -5, 5}, {1, 0.1, 5}, {0, -2, 2}}},
      {"two Gaussians + offset, 201 points",
       "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))+p[3]*exp(-(x-p[4])**2/(2*p[5]**2))+p[6]",
       "p0*np.exp(-(x-p1)**2/(2*p2**2))+p3*np.exp(-(x-p4)**2/(2*p5**2))+p6", x2, y2,
       {{1, 0, 10}, {-1.5, -4, 4}, {1, 0.1, 3}, {1, 0, 10}, {1.5, -4, 4}, {1, 0.1, 3}, {0, -1, 1}}},
  };
}

// Reads data.csv (x, y) and the model, starts and bounds from its arguments; prints the
// milliseconds of each of 10 least_squares fits, the fitted values of the last, then the same two
// lines for curve_fit. The two alternate, so that both meet the same moments of the machine.
const char* kPython = R"PY(
import sys, time
import numpy as np
from scipy.optimize import curve_fit, least_squares
path, model, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
vals = [float(v) for v in sys.argv[4:]]
p0, lb, ub = vals[0:n], vals[n:2*n], vals[2*n:3*n]
data = np.loadtxt(path, delimiter=",")
x, y = data[:, 0].copy(), data[:, 1].copy()
names = ",".join("p%d" % i for i in range(n))
f = eval("lambda x, %s: %s" % (names, model), {"np": np})
residuals = lambda p: f(x, *p) - y
lsq, cf = [], []
for k in range(10):
    t0 = time.perf_counter()
    sol = least_squares(residuals, p0, bounds=(lb, ub), method="trf")
    lsq.append((time.perf_counter() - t0) * 1000)
    t0 = time.perf_counter()
    popt, pcov = curve_fit(f, x, y, p0=p0, bounds=(lb, ub), method="trf")
    cf.append((time.perf_counter() - t0) * 1000)
for times, values in ((lsq, sol.x), (cf, popt)):
    print(" ".join("%.4f" % t for t in times))
    print(" ".join(repr(float(v)) for v in values))
)PY";

struct PeerRun {
  std::vector<double> times;
  QString fitted;
};

// The 10 times and fitted values of least_squares and of curve_fit, or nothing when scipy cannot run.
std::optional<std::pair<PeerRun, PeerRun>> scipyTimes(const Problem& p, const QString& csv) {
  QFile f(csv);
  if (!f.open(QIODevice::WriteOnly)) return {};
  for (Eigen::Index i = 0; i < p.x.size(); ++i)
    f.write((kv::qpyRepr(p.x[i]) + QLatin1Char(',') + kv::qpyRepr(p.y[i]) + QLatin1Char('\n')).toUtf8());
  f.close();
  QStringList args{QStringLiteral("-c"), QString::fromUtf8(kPython), csv, QString::fromLatin1(p.pyFormula),
                   QString::number(p.parameters.size())};
  for (const auto& q : p.parameters) args << kv::qpyRepr(q.start);
  for (const auto& q : p.parameters) args << kv::qpyRepr(q.lower);
  for (const auto& q : p.parameters) args << kv::qpyRepr(q.upper);
  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"), args);
  if (!proc.waitForFinished(120000) || proc.exitCode() != 0) {
    std::fprintf(stderr, "scipy could not run: %s\n", proc.readAllStandardError().left(400).constData());
    return std::nullopt;
  }
  const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  PeerRun runs[2];
  for (int k = 0; k < 2; ++k) {
    for (const QString& t : lines.value(2 * k).split(QLatin1Char(' '), Qt::SkipEmptyParts)) runs[k].times.push_back(t.toDouble());
    if (runs[k].times.size() != 10) return std::nullopt;
    runs[k].fitted = lines.value(2 * k + 1);
  }
  return std::pair{runs[0], runs[1]};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<Problem> all = problems();
  // Every fit of ours runs before the peer's process starts: on these machines a process that
  // has started another runs its own allocations several times slower afterwards.
  std::vector<std::vector<double>> ours(all.size());
  std::vector<kv::FitOutcome> last(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    const Problem& p = all[k];
    for (int repeat = 0; repeat < 10; ++repeat) {
      kv::FitRequest request;
      request.formula = QString::fromLatin1(p.formula);
      request.x = p.x;
      request.y = p.y;
      request.parameters = p.parameters;
      const auto t0 = std::chrono::steady_clock::now();
      last[k] = kv::runFit(request);
      ours[k].push_back(msSince(t0));
    }
  }

  QTemporaryDir dir;
  bool allFaster = true;
  for (size_t k = 0; k < all.size(); ++k) {
    const Problem& p = all[k];
    const auto peer = scipyTimes(p, dir.filePath(QStringLiteral("data.csv")));
    if (!peer) {
      std::fprintf(stderr, "no comparison without scipy: the bench fails\n");
      return 1;
    }
    const auto& [lsq, cf] = *peer;
    std::printf("%s (%d trial evaluations)\n  ours, ms:          ", p.name, last[k].fit.evaluations);
    for (double t : ours[k]) std::printf(" %.3f", t);
    std::printf("\n  least_squares, ms: ");
    for (double t : lsq.times) std::printf(" %.3f", t);
    std::printf("\n  curve_fit, ms:     ");
    for (double t : cf.times) std::printf(" %.3f", t);
    const double ratio = median(ours[k]) / median(lsq.times);
    std::printf("\n  median %.3f ms against least_squares %.3f ms: ratio %.2f (target <= 1.0); curve_fit %.3f ms: "
                "ratio %.2f\n",
                median(ours[k]), median(lsq.times), ratio, median(cf.times), median(ours[k]) / median(cf.times));
    std::printf("  fitted:        %s\n  least_squares: %s\n  curve_fit:     %s\n",
                qPrintable(kv::arrayText(last[k].fit.popt)), qPrintable(lsq.fitted), qPrintable(cf.fitted));
    allFaster = allFaster && ratio <= 1.0;
  }
  return allFaster ? 0 : 3;
}
