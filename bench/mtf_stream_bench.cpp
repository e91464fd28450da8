// links: kv_mtf_widgets kv_app
// The image tool streaming 2048 x 1536 frames as a user runs it (the tool window shown, Run
// pressed, the figures redrawn every frame): frames per second in line mode (whole frame and a
// 200 x 200 region, profile and MTF, and the row and column display), edge mode on a 512 x 512
// region and on the whole frame, and line mode at the finest frequency step taken; then the engine's stages on their own and the frame-sized
// allocations made after the first frame. A step the tool refuses for a mode or a stage is said
// so, with the finest step it takes there, at which that part is then measured. The same work
// done by numpy + matplotlib (Agg) is measured in the same run as the yardstick; without that
// peer the benchmark fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/bench_mtf.h"
#include "bench/bench_support.h"
#include "common/number_text.h"
#include "mtf/frame_analysis.h"
#include "mtf/widgets/mtf_window.h"
#include "tests/mtf/synthetic_frames.h"

// Allocations of at least kBig bytes, counted while `counting` is on: every malloc of the
// process comes here (operator new and Eigen's arrays included).
namespace {
constexpr size_t kBig = 1 << 20;
std::atomic<bool> counting{false};
std::atomic<long> bigAllocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_realloc(void* p, size_t n);
void* __libc_calloc(size_t n, size_t m);
void* malloc(size_t n) {
  if (counting && n >= kBig) ++bigAllocations;
  return __libc_malloc(n);
}
void* realloc(void* p, size_t n) {
  if (counting && n >= kBig) ++bigAllocations;
  return __libc_realloc(p, n);
}
void* calloc(size_t n, size_t m) {
  if (counting && n * m >= kBig) ++bigAllocations;
  return __libc_calloc(n, m);
}
}

namespace {

constexpr int kW = 2048, kH = 1536, kFrames = 3, kRepeats = 10, kPerRepeat = 20;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Mode {
  const char* name;
  const char* key;  // the peer's name for it
  bool edge, showProfile;
  int x0, x1, y0, y1;
  double step = 1;  // lp/mm
};

const Mode kModes[] = {
    {"line mode, whole frame, profile + MTF", "line_full", false, true, 0, kW, 0, kH},
    {"line mode, 200 x 200 region, profile + MTF", "line_200", false, true, 924, 1124, 668, 868},
    {"line mode, whole frame, row and column", "rowcol_full", false, false, 0, kW, 0, kH},
    {"edge mode, 512 x 512 region", "edge_512", true, true, 768, 1280, 512, 1024},
    {"edge mode, whole frame", "edge_full", true, true, 0, kW, 0, kH},
    // The finest step the tool takes here: transforms of about 65536 points, three spectra drawn.
    {"line mode, whole frame, finest step (0.0031 lp/mm)", "line_full", false, true, 0, kW, 0, kH, 0.0031},
};

void setMode(kv::mtfWindow& t, const Mode& m) {
  t.supRes->setChecked(m.edge);
  t.showESF->setChecked(m.showProfile);
  t.xminValue->setValue(m.x0);
  t.xmaxValue->setValue(m.x1);
  t.yminValue->setValue(m.y0);
  t.ymaxValue->setValue(m.y1);
  qobject_cast<QDoubleSpinBox*>(t.xValue)->setValue((m.x0 + m.x1) / 2.0);
  qobject_cast<QDoubleSpinBox*>(t.yValue)->setValue((m.y0 + m.y1) / 2.0);
  qobject_cast<QDoubleSpinBox*>(t.lpmmStep)->setValue(m.step);
}

// Frames per second over kPerRepeat streamed frames, kRepeats times, the stream running throughout.
std::vector<double> streamRate(kv::mtfWindow& t) {
  std::vector<double> fps;
  t.submitButton->click();  // start: frame 1, the figures built (not timed)
  if (!t.plotImage || !t.streamTimer->isActive()) {
    std::fprintf(stderr, "the stream did not start: %s\n", qPrintable(t.statusBar->currentMessage()));
    std::exit(1);
  }
  for (int r = 0; r < kRepeats; ++r) {
    const long long start = t.stream().framesRead();
    QElapsedTimer clock;
    clock.start();
    while (t.stream().framesRead() < start + kPerRepeat) QCoreApplication::processEvents(QEventLoop::AllEvents);
    fps.push_back(kPerRepeat * 1000.0 / double(clock.nsecsElapsed() / 1e6));
  }
  t.submitButton->click();  // stop and export
  return fps;
}

void printRow(const char* what, const std::vector<double>& v, const char* unit) {
  std::printf("  %-44s", what);
  for (double x : v) std::printf(" %7.1f", x);
  std::printf("   median %.1f %s\n", median(v), unit);
}

// The same work in numpy + matplotlib: read the frame, subtract the dark value, the profile
// (row, or the edge projection sorted and resampled), smoothing, derivative and three spectra,
// then the image (set_data on the region) and the lines redrawn on three Agg canvases.
const char* kPython = R"PY(
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
folder, key, x0, x1, y0, y1, repeats, per = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:9])
step = float(sys.argv[9])
edge = key.startswith("edge"); rowcol = key.startswith("rowcol")
def read(n):
    a = np.fromfile(f"{folder}/frame_{n}.bin", dtype="<u2")
    w, h = int(a[0]), int(a[1])
    return a[2:].reshape(h, w).astype(np.float64) - 100.0
def profile(f):
    reg = f[y0:y1, x0:x1]
    if not edge:
        return np.arange(x0, x1) * 5.0, f[(y0 + y1) // 2, x0:x1]
    a = np.radians(5.0)
    j, i = np.mgrid[0:reg.shape[0], 0:reg.shape[1]]
    d = (np.sin(a) * j + np.cos(a) * i).ravel(); v = reg.ravel()
    o = np.lexsort((v, d)); d, v = d[o], v[o]
    g = d[0] + np.arange(int((d[-1] - d[0]) / 0.25)) * 0.25
    k = np.clip(np.searchsorted(d, g), 1, len(d) - 1)
    k = np.where(np.abs(d[k - 1] - g) <= np.abs(d[k] - g), k - 1, k)
    return g * 5.0, v[k]
def spectrum(x, y):
    dt = (x[-1] - x[0]) / (len(x) - 1) / 1000; n = 2 * int(1 / (2 * dt) / step)
    z = np.zeros(n); m = min(n, len(y)); z[:m] = y[:m]
    s = np.abs(np.fft.fft(z))[: n // 2]
    return np.arange(n // 2) / (n * dt), s / s.max()
w = np.hanning(13)[1:-1]; w /= w.sum()
fi = plt.figure(figsize=(7.41, 4.61), dpi=100); ai = fi.add_axes([0, 0, 1, 1])
fl = plt.figure(figsize=(7.41, 4.61), dpi=100); al = fl.add_subplot(111)
fr = plt.figure(figsize=(7.41, 4.61), dpi=100); ar = fr.add_subplot(111)
im = None; lines = None
def frame(n):
    global im, lines
    f = read(n)
    if rowcol:
        cur = [(np.arange(x0, x1), f[(y0 + y1) // 2, x0:x1]), (np.arange(y0, y1), f[y0:y1, (x0 + x1) // 2])]
        left, right = [cur[0]], [cur[1]]
    else:
        x, y = profile(f)
        s = np.convolve(y, w)[5:5 + len(y)]; r = y - s; k = int(len(y) * 0.9)
        xs = x[:k]; s = np.gradient(s[:k], xs); r = np.gradient(r[:k], xs)
        left = [(x, y), (xs, r), (xs, s)]
        right = [spectrum(x, y), spectrum(xs, r), spectrum(xs, s)]
    reg = f[y0:y1, x0:x1]; reg = reg / np.nanmax(reg) * 255
    if im is None:
        im = ai.imshow(reg, cmap="gray", vmin=0, vmax=255, origin="lower", interpolation="nearest", aspect="auto")
        lines = ([al.plot(a, b, ".")[0] for a, b in left], [ar.plot(a, b, "o-")[0] for a, b in right])
    else:
        im.set_data(reg)
        for l, (a, b) in zip(lines[0], left): l.set_data(a, b)
        for l, (a, b) in zip(lines[1], right): l.set_data(a, b)
    for c in (fi, fl, fr): c.canvas.draw()
frame(1)
rates = []
for r in range(repeats):
    t0 = time.perf_counter()
    for k in range(per): frame(1 + k % 3)
    rates.append(per / (time.perf_counter() - t0))
print(" ".join(f"{v:.3f}" for v in rates))
)PY";

std::vector<double> peerRate(const QString& folder, const Mode& m) {
  QProcess proc;
  QStringList args{QStringLiteral("-c"), QString::fromUtf8(kPython), folder, QString::fromLatin1(m.key)};
  for (int v : {m.x0, m.x1, m.y0, m.y1, kRepeats, kPerRepeat / 2}) args << QString::number(v);
  args << kv::qpyRepr(m.step);
  proc.start(QStringLiteral("/usr/bin/python3"), args);
  if (!proc.waitForFinished(1800000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    std::fprintf(stderr, "numpy + matplotlib peer failed (%s): the comparison cannot be made\n",
                 proc.readAllStandardError().right(400).constData());
    std::exit(1);
  }
  std::vector<double> v;
  for (const QString& f : QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
    v.push_back(f.toDouble());
  if (v.size() != size_t(kRepeats)) {
    std::fprintf(stderr, "numpy + matplotlib peer printed %zu figures, not %d\n", v.size(), kRepeats);
    std::exit(1);
  }
  return v;
}

// Milliseconds of one call, kRepeats times.
std::vector<double> timed(const std::function<void()>& f) {
  std::vector<double> ms;
  for (int r = 0; r < kRepeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(msSince(t0));
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::WindowsHome home;
  QTemporaryDir frames;
  QApplication app(argc, argv);

  for (int n = 1; n <= kFrames; ++n) {
    kvtest::Blur b;
    b.sigma = 1.0 + 0.5 * n;
    b.at = kW / 2.0;
    b.seed = unsigned(n);
    if (!kvtest::writeFrameFile(kv::mtf::framePath(frames.path(), n), kvtest::blurredFrame(kW, kH, b))) {
      std::fprintf(stderr, "could not write the frames\n");
      return 1;
    }
  }

  // A tab builds its tool hidden when Tools > Image Analysis first asks for it.
  auto t0 = std::chrono::steady_clock::now();
  auto tool = std::make_unique<kv::mtfWindow>(&app, false);
  std::printf("tool window built hidden, first in this process: %.1f ms\n", msSince(t0));
  printRow("tool window built hidden, again", timed([&] { kv::mtfWindow again(&app, false); }), "ms");
  kvbench::showToolOn(*tool, frames.path(), kFrames);

  std::printf("\nframes per second, %d x %d frames, 10 repeats of %d frames (the peer %d), tool and numpy + matplotlib:\n",
              kW, kH, kPerRepeat, kPerRepeat / 2);
  bool met = true;
  const double targets[] = {30, 30, 30, 20, 5, 10};
  int k = 0;
  kv::mtf::RawFrame first;
  kv::mtf::readRawFrame(kv::mtf::framePath(frames.path(), 1), first);
  for (const Mode& asked : kModes) {
    // The mode's step, or the finest the tool takes when it refuses that one; the peer takes the same.
    setMode(*tool, asked);
    Mode m = asked;
    m.step = kvbench::stepTaken(tool->readSettings(), first, m.name);
    setMode(*tool, m);
    const std::vector<double> ours = streamRate(*tool);
    const std::vector<double> theirs = peerRate(frames.path(), m);
    std::printf("%s (target %.0f, and 3 x the peer)\n", m.name, targets[k]);
    printRow("tool", ours, "frames/s");
    printRow("numpy + matplotlib", theirs, "frames/s");
    const double ratio = median(ours) / median(theirs);
    std::printf("  tool / peer: %.1f x\n", ratio);
    met = met && median(ours) >= targets[k] && ratio >= 3;
    ++k;
  }

  // The engine's stages on a whole frame, buffers warm.
  kv::mtf::AnalysisSettings s = tool->readSettings();
  s.folder = frames.path();
  s.cook.edgeProjection = false;
  s.cook.xmin = 0, s.cook.xmax = kW, s.cook.ymin = 0, s.cook.ymax = kH;
  s.cook.yValue = kH / 2.0;
  kv::mtf::RawFrame raw;
  std::vector<double> row(kW);
  const QString path = kv::mtf::framePath(frames.path(), 1);
  kv::mtf::readRawFrame(path, raw);
  std::printf("\nengine stages on a whole %d x %d frame (ms, 10 repeats):\n", kW, kH);
  s.lpmmStep = kvbench::stepTaken(s, raw, "line profile + smoothing + MTF");
  const auto readMs = timed([&] { kv::mtf::readRawFrame(path, raw); });
  printRow("read (16-bit, buffer reused)", readMs, "ms");
  const auto correctMs = timed([&] {
    const kv::mtf::FrameSource src(raw, s.cook);
    for (int r = 0; r < kH; ++r) src.row(r, 0, kW, row.data());
  });
  printRow("correct every pixel (dark, per row)", correctMs, "ms");
  std::vector<double> both;
  for (size_t i = 0; i < readMs.size(); ++i) both.push_back(readMs[i] + correctMs[i]);
  printRow("read + correct (target 5)", both, "ms");
  met = met && median(both) <= 5;

  kv::mtf::AnalysisBuffers work;
  kv::mtf::FrameResult out;
  const kv::mtf::FrameSource src(raw, s.cook);
  const auto curvesMs = timed([&] {
    kv::mtf::cookFrame(src, s.cook, work.projection, out.profile);
    kv::mtf::measureCurves(s, work, out);
  });
  printRow("line profile + smoothing + MTF (target 10)", curvesMs, "ms");
  met = met && median(curvesMs) <= 10;
  s.cook.edgeProjection = true;
  printRow("edge projection, whole frame", timed([&] { kv::mtf::cookFrame(src, s.cook, work.projection, out.profile); }), "ms");
  s.displayCols = 741, s.displayRows = 461;
  printRow("image of the whole frame (741 x 461 cells)", timed([&] { kv::mtf::measureShown(src, s, false, out); }), "ms");

  // Frame-sized allocations while streaming, after the first frame.
  long worst = 0;
  for (bool edge : {false, true}) {
    s.cook.edgeProjection = edge;
    s.lpmmStep = kvbench::stepTaken(s, raw, edge ? "allocations, edge mode" : "allocations, line mode");
    for (bool average : {false, true}) {
      s.average = average;
      s.cycle = kFrames;
      kv::mtf::MtfStream stream;
      stream.start(s);
      stream.next(s);  // the first averaged frame sizes the sums
      bigAllocations = 0;
      counting = true;
      for (int i = 0; i < 12; ++i) stream.next(s);
      counting = false;
      std::printf("allocations of 1 MB or more in 12 frames after the first (%s%s): %ld\n", edge ? "edge" : "line",
                  average ? ", averaging" : "", bigAllocations.load());
      worst = std::max(worst, bigAllocations.load());
    }
  }
  met = met && worst == 0;
  std::printf("\n%s\n", met ? "every target met" : "SOME TARGET MISSED");
  return 0;
}
