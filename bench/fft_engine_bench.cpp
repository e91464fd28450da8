// links: kv_analysis
// The FFT page's engine call on 10^6 points (a 101-point Hann background, autocorrelations and
// their three spectra) and one transform of 2^20 points, against numpy doing the same work in the
// same run. Every run is printed; the first one in this fresh process is printed on its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <QProcess>
#include <QStringList>

#include "analysis/fft_run.h"
#include "common/fft_kernel.h"

namespace {

// Number of timed runs after the first: timed makes kRepeats + 1 calls, and the Python peer gets
// the same count, so each of its lines must hold kRepeats + 1 values.
constexpr int kRepeats = 10;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy and sorts it, so the caller's order of runs is kept; for an even size it picks the
// upper middle, e.g. 10 runs give index 5, the sixth smallest; the vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// First run, then kRepeats more.
std::pair<double, std::vector<double>> timed(const std::function<void()>& work) {
  std::vector<double> runs;
  double first = 0;
  // k == 0 writes the fresh-process run into first; every later k appends a new element through
  // the reference emplace_back returns, so runs ends with kRepeats values.
  for (int k = 0; k <= kRepeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    (k == 0 ? first : runs.emplace_back()) = msSince(t0);
  }
  return {first, runs};
}

// A target of zero or below prints no target, as for the numpy lines.
void print(const char* what, const std::pair<double, std::vector<double>>& t, double target) {
  std::printf("%s: first %.1f ms; runs", what, t.first);
  for (double r : t.second) std::printf(" %.1f", r);
  if (target > 0) std::printf(" ms (target %.0f)\n", target);
  else std::printf(" ms\n");
}

// x steps by 1 ms from 0 and y is a 50 Hz sine on a 0.5 Hz drift plus a small chirp, the same
// formula as the Python series(), so both sides transform the same numbers.
Eigen::ArrayXd series(Eigen::Index n, Eigen::ArrayXd& x) {
  x.resize(n);
  Eigen::ArrayXd y(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    x[k] = 0.001 * double(k);
    y[k] = std::sin(2 * M_PI * 50 * x[k]) + 0.3 * std::sin(2 * M_PI * 0.5 * x[k]) + 0.05 * std::sin(1.7e3 * x[k] * x[k]);
  }
  return y;
}

// numpy: the same page work and the same transform; prints two lines of "first r1 ... r10" in ms.
const char* kPython = R"PY(
import sys, time
import numpy as np
import scipy.signal
reps = int(sys.argv[1])
def series(n):
    x = 0.001 * np.arange(n)
    return x, np.sin(2 * np.pi * 50 * x) + 0.3 * np.sin(2 * np.pi * 0.5 * x) + 0.05 * np.sin(1.7e3 * x * x)
def autocorr(s):
    c = s - s.mean(); n = len(c)
    r = np.fft.irfft(np.abs(np.fft.rfft(c, 2 * n)) ** 2, 2 * n)[:n]
    return r / r[0]
x, y = series(10 ** 6)
def page():
    w = scipy.signal.get_window("hann", 101, fftbins=False); w = w / w.sum()
    bg = np.convolve(y, w, "same")
    res = y - bg
    cors = [autocorr(s) for s in (y, bg, res)]
    freq = np.fft.rfftfreq(len(x), (x[-1] - x[0]) / (len(x) - 1))
    return [np.abs(np.fft.rfft(c)) for c in cors], freq
x2, y2 = series(2 ** 20)
def line(f):
    out = []
    for k in range(reps + 1):
        t0 = time.perf_counter(); f(); out.append((time.perf_counter() - t0) * 1000)
    print(" ".join("%.1f" % v for v in out))
line(page)
line(lambda: np.fft.rfft(y2))
line(lambda: np.abs(np.fft.rfft(y2)))
)PY";

}  // namespace

int main() {
  Eigen::ArrayXd x, x2;
  const Eigen::ArrayXd y = series(1000000, x);
  const Eigen::ArrayXd y2 = series(Eigen::Index(1) << 20, x2);
  // The request mirrors the Python page(): a smoothing background with a 101-point Hann window and
  // correlate set for the autocorrelations; x and data are built from the arrays' data pointers
  // and sizes, so x and y must stay alive and unresized while rq is used.
  kv::FftRequest rq;
  rq.x = {x.data(), size_t(x.size())};
  rq.data = {y.data(), size_t(y.size())};
  rq.background = kv::FftBackground::Smoothing;
  rq.windowName = QStringLiteral("hann");
  rq.windowLength = 101;
  rq.correlate = true;
  // One value of each result is added here and decides the return code, so every result is used.
  double sink = 0;
  // As the page runs it: into the result the page keeps from run to run.
  kv::FftResult kept;
  // The same kept result is passed on every call, so the later runs measure reuse of a filled
  // result while the first also fills it.
  const auto page = timed([&] {
    kv::runFft(rq, kept);
    sink += kept.residualFFT[1];
  });
  // The length passed is y2.size(), 2^20, the same transform as the peer's rfft of y2.
  const auto transform = timed([&] { sink += kv::fftMagnitudes(y2, y2.size())[1]; });

  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPython), QString::number(kRepeats)});
  // Fails on a ten-minute timeout, a crash or a nonzero exit code, printing the first 400 bytes of
  // the peer's stderr.
  if (!proc.waitForFinished(600000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    std::fprintf(stderr, "numpy peer failed: %s\n", proc.readAllStandardError().left(400).constData());
    return 1;
  }
  const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).trimmed().split('\n');
  std::vector<std::pair<double, std::vector<double>>> peer;
  // Each line is first run then kRepeats runs; parsing stops at the first line of another length.
  for (const QString& l : lines) {
    const QStringList v = l.trimmed().split(' ');
    if (v.size() != kRepeats + 1) break;
    std::vector<double> runs;
    for (int k = 1; k <= kRepeats; ++k) runs.push_back(v[k].toDouble());
    peer.emplace_back(v[0].toDouble(), runs);
  }
  // Three lines are expected, in the peer's order: page work, rfft, abs(rfft).
  if (peer.size() != 3) {
    std::fprintf(stderr, "numpy peer printed %lld usable lines\n", (long long)lines.size());
    return 1;
  }
  print("engine call, 10^6 points, hann 101, autocorrelations, three spectra", page, 150);
  print("numpy convolve + rfft of the same work", peer[0], 0);
  // Only the repeat runs enter the medians; the first runs are printed but not compared.
  std::printf("ratio of medians ours / numpy: %.2f (target 1.0)\n", median(page.second) / median(peer[0].second));
  print("FFT magnitudes of 2^20 points", transform, 0);
  print("numpy.fft.rfft of 2^20 points", peer[1], 0);
  print("numpy abs(rfft) of 2^20 points", peer[2], 0);
  std::printf("ratio of medians ours / numpy rfft: %.2f, ours / numpy abs(rfft): %.2f (target 1.0)\n",
              median(transform.second) / median(peer[1].second), median(transform.second) / median(peer[2].second));
  // Returns 2 only if sink equals this exact constant, otherwise 0.
  return sink == 12345.678 ? 2 : 0;
}
