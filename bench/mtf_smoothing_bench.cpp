// links: kv_mtf_widgets kv_app
// The image tool streaming three 96 x 64 frames with 836 bins a pixel (an edge profile of about
// 83 000 samples), the longest smoothing window the form takes (100000: the whole profile) and an
// MTF step of 3 lp/mm, as a user runs it (the window shown, Run pressed): the first frame of this
// process, then each streamed frame; then the smoothing on its own, and numpy doing the same
// convolution of the same samples with the same window in the same run, by its direct sums
// (np.convolve) and by transforms (numpy.fft). Without numpy the bench says so and stops.
// Then the largest settings the form takes on a whole 2048 x 1536 frame, the same way: each
// streamed frame, and each stage of the measurement on its own. Where the tool refuses a profile
// that long, the refusal is printed and the largest setting it takes in that mode is measured.
#include "bench/bench_mtf.h"
#include "bench/bench_support.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "mtf/frame_analysis.h"
#include "mtf/widgets/mtf_window.h"
#include "mtf/widgets/mtf_window_parts.h"
#include "plotting/figure/figure.h"
#include "tests/mtf/synthetic_frames.h"

namespace {

using kvbench::Clock;
using kvbench::msSince;

constexpr int kW = 96, kH = 64, kFrames = 3, kRepeats = 10;

void printRow(const char* what, const std::vector<double>& v) {
  std::printf("  %-40s", what);
  for (double x : v) std::printf(" %8.1f", x);
  std::printf("   median %.1f ms\n", kvbench::median(v));
}

std::vector<double> timed(const std::function<void()>& f) {
  std::vector<double> ms;
  for (int r = 0; r < kRepeats; ++r) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(msSince(t0));
  }
  return ms;
}

// Frames from Run pressed until `count` more have been read, each timed (the turn after each cycle,
// which reads nothing, counts with the frame after it); Run pressed again stops and exports.
std::vector<double> streamedFrames(kv::mtfWindow& t, int count, double* firstMs) {
  auto t0 = Clock::now();
  t.submitButton->click();  // frame 1 read, measured and drawn inside the click
  *firstMs = msSince(t0);
  if (!t.plotImage || !t.streamTimer->isActive()) {
    std::fprintf(stderr, "the stream did not start: %s\n", qPrintable(t.statusBar->currentMessage()));
    std::exit(1);
  }
  std::vector<double> ms;
  for (int r = 0; r < count; ++r) {
    const long long before = t.stream().framesRead();
    t0 = Clock::now();
    while (t.stream().framesRead() == before) QCoreApplication::processEvents(QEventLoop::AllEvents);
    ms.push_back(msSince(t0));
  }
  t.submitButton->click();
  return ms;
}

bool writeDoubles(const QString& path, const Eigen::ArrayXd& a) {
  QFile f(path);
  const qint64 bytes = qint64(a.size()) * qint64(sizeof(double));
  return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(a.data()), bytes) == bytes;
}

// The same convolution in numpy: full convolution of the samples with the window, entries
// (M - 1) / 2 on, as many as the tool keeps; each way timed, and its largest difference to the tool.
const char* kPeer = R"PY(
import sys, time
import numpy as np
y, w, ref = (np.fromfile(p) for p in sys.argv[1:4])
repeats = int(sys.argv[4])
c, k = (len(w) - 1) // 2, len(ref)
def fast_len(n):
    best = 1 << (n - 1).bit_length()
    p5 = 1
    while p5 < best:
        p35 = p5
        while p35 < best:
            m = p35
            while m < n: m *= 2
            best = min(best, m)
            p35 *= 3
        p5 *= 5
    return best
def direct():
    return np.convolve(y, w)[c:c + k]
def transform():
    n = fast_len(len(y) + len(w) - 1)
    return np.fft.irfft(np.fft.rfft(y, n) * np.fft.rfft(w, n), n)[c:c + k]
for name, f in (("direct", direct), ("transform", transform)):
    ms = []
    for r in range(repeats):
        t0 = time.perf_counter(); s = f(); ms.append((time.perf_counter() - t0) * 1000)
    print(name, " ".join(f"{v:.3f}" for v in ms), repr(float(np.max(np.abs(s - ref)))))
)PY";

// The largest settings the form takes, on a whole 2048 x 1536 frame: the longest smoothing window,
// the finest step, 1000 bins a pixel at the angle that gives the longest profile (the frame's
// diagonal), or every pixel a sample, or the largest-gap grid; gains, footprint, averaging and
// the align trace all on in one of them.
void largestSettings(kv::mtfWindow& t, const QTemporaryDir& frames) {
  using kv::mtfWindowParts::setNumber;
  constexpr int w = 2048, h = 1536;
  for (int n = 1; n <= kFrames; ++n) {
    kvtest::Blur b;
    b.sigma = 1.0 + 0.5 * n;
    b.at = w / 2.0;
    b.angleDeg = 36.87;
    b.seed = unsigned(n);
    if (!kvtest::writeFrameFile(kv::mtf::framePath(frames.path(), n), kvtest::blurredFrame(w, h, b))) {
      std::fprintf(stderr, "could not write the frames\n");
      std::exit(1);
    }
  }
  kv::mtf::RawFrame raw;
  kv::mtf::readRawFrame(kv::mtf::framePath(frames.path(), 1), raw);
  t.xminValue->setValue(0);
  t.xmaxValue->setValue(w);
  t.yminValue->setValue(0);
  t.ymaxValue->setValue(h);
  setNumber(t.xValue, w / 2.0);
  setNumber(t.yValue, h / 2.0);
  setNumber(t.angleValue, 36.87);
  setNumber(t.smWindow, 100000);
  t.smoothCb->setChecked(true);
  t.showDerESF->setChecked(true);
  t.showESF->setChecked(true);
  struct Mode {
    const char* name;
    bool bins, largestGap, extras;
  };
  const Mode modes[] = {
      {"1000 bins a pixel", true, false, false},
      {"1000 bins a pixel; gains, footprint, averaging, align trace", true, false, true},
      {"every pixel a sample", false, false, false},
      {"largest-gap grid", false, true, false},
  };
  std::printf("\nlargest settings on a whole %d x %d frame: edge projection at 36.87 degrees, %s window of 100000, "
              "derivative, the finest step (ms):\n",
              w, h, qPrintable(t.windowMode->currentText()));
  for (const Mode& m : modes) {
    std::printf("%s\n", m.name);
    t.xminValue->setValue(0);
    t.xmaxValue->setValue(w);
    t.yminValue->setValue(0);
    t.ymaxValue->setValue(h);
    t.supRes->setChecked(true);
    t.uniformCb2->setChecked(m.bins);
    t.uniformCb->setChecked(m.largestGap);
    setNumber(t.nbin, 1000);
    t.rgbMode->setChecked(m.extras);
    for (QAbstractSpinBox* g : {t.g1Value, t.bValue, t.rValue, t.g2Value}) setNumber(g, m.extras ? 1.1 : 1);
    t.showFoot->setChecked(m.extras);
    t.aveCb->setChecked(m.extras);
    t.aligncb->setChecked(m.extras);
    setNumber(t.lpmmStep, 0.0001);  // the form's least
    const QString refused = kvbench::profileRefusal(t.readSettings().cook, raw);
    if (!refused.isEmpty()) {
      QString taken;
      if (m.bins) {
        // The most bins a pixel the tool takes, between 1 and the 1000 refused.
        int lo = 1, hi = 1000;
        while (hi - lo > 1) {
          const int mid = (lo + hi) / 2;
          setNumber(t.nbin, mid);
          (kvbench::profileRefusal(t.readSettings().cook, raw).isEmpty() ? lo : hi) = mid;
        }
        setNumber(t.nbin, lo);
        taken = QStringLiteral("%1 bins a pixel").arg(lo);
      } else {
        // The largest square region, centred on the edge halfway down the frame.
        const int side = int(std::sqrt(double(kv::mtf::kMaxProfileSamples)));
        const double a = 36.87 * std::numbers::pi / 180;
        const int c = int(std::lround((w / 2.0 - std::sin(a) * h / 2.0) / std::cos(a))) - side / 2;
        const int r = h / 2 - side / 2;
        t.xminValue->setValue(c);
        t.xmaxValue->setValue(c + side);
        t.yminValue->setValue(r);
        t.ymaxValue->setValue(r + side);
        taken = QStringLiteral("a %1 x %1 region (columns %2 to %3, rows %4 to %5)")
                    .arg(side)
                    .arg(c)
                    .arg(c + side - 1)
                    .arg(r)
                    .arg(r + side - 1);
      }
      const QString again = kvbench::profileRefusal(t.readSettings().cook, raw);
      if (!again.isEmpty()) {
        std::fprintf(stderr, "FAILED: %s: the tool refuses %s too: %s\n", m.name, qPrintable(taken), qPrintable(again));
        std::exit(1);
      }
      std::printf("  %s: the profile is refused (\"%s\"); measured at %s\n", m.name, qPrintable(refused),
                  qPrintable(taken));
    }
    kv::mtf::AnalysisSettings s = t.readSettings();
    s.lpmmStep = kvbench::stepTaken(s, raw, m.name);
    setNumber(t.lpmmStep, s.lpmmStep);
    s = t.readSettings();

    double firstMs = 0;
    const std::vector<double> frameMs = streamedFrames(t, kRepeats, &firstMs);
    std::printf("  tool, first frame (Run pressed): %.1f ms\n", firstMs);
    printRow("tool, each streamed frame", frameMs);

    kv::mtf::AnalysisBuffers work;
    kv::mtf::FrameResult out;
    const kv::mtf::FrameSource src(raw, s.cook);
    printRow("read the frame", timed([&] { kv::mtf::readRawFrame(kv::mtf::framePath(frames.path(), 1), raw); }));
    printRow("profile", timed([&] { kv::mtf::cookFrame(src, s.cook, work.projection, out.profile); }));
    std::printf("    %lld samples\n", (long long)out.profile.intensities.size());
    kv::mtf::AnalysisSettings plain = s;
    plain.smooth = false;
    printRow("spectrum of the profile", timed([&] { kv::mtf::measureCurves(plain, work, out); }));
    printRow("smoothing, spectra and transfer", timed([&] { kv::mtf::measureCurves(s, work, out); }));
    const QRectF box = t.ax2D->pixelRect();
    s.displayCols = int(box.width()), s.displayRows = int(box.height());
    printRow("image", timed([&] { kv::mtf::measureShown(src, s, false, out); }));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home, frames;
  kvbench::useFreshHome(home);
  QApplication app(argc, argv);
  kvbench::requirePython({QStringLiteral("numpy")});
  kvbench::printLoad("at the start");

  for (int n = 1; n <= kFrames; ++n) {
    kvtest::Blur b;
    b.sigma = 1.0 + 0.5 * n;
    b.at = kW * 0.4;
    b.seed = unsigned(n);
    if (!kvtest::writeFrameFile(kv::mtf::framePath(frames.path(), n), kvtest::blurredFrame(kW, kH, b))) {
      std::fprintf(stderr, "could not write the frames\n");
      return 1;
    }
  }

  auto tool = std::make_unique<kv::mtfWindow>(&app, false);
  kvbench::showToolOn(*tool, frames.path(), kFrames);
  tool->xminValue->setValue(1);
  tool->xmaxValue->setValue(kW);
  tool->yminValue->setValue(1);
  tool->ymaxValue->setValue(kH);
  tool->supRes->setChecked(true);
  tool->uniformCb->setChecked(false);
  tool->uniformCb2->setChecked(true);
  qobject_cast<QSpinBox*>(tool->nbin)->setValue(836);
  qobject_cast<QDoubleSpinBox*>(tool->lpmmStep)->setValue(3);
  tool->smoothCb->setChecked(true);
  qobject_cast<QSpinBox*>(tool->smWindow)->setValue(100000);

  kv::mtf::AnalysisSettings s = tool->readSettings();
  kv::mtf::RawFrame raw;
  kv::mtf::readRawFrame(kv::mtf::framePath(frames.path(), 1), raw);
  kv::mtf::ProjectionBuffers projection;
  kv::mtf::Profile profile;
  kv::mtf::cookFrame(kv::mtf::FrameSource(raw, s.cook), s.cook, projection, profile);
  const Eigen::ArrayXd window = kv::mtf::smoothingWindow(s.window, s.windowLength, profile.intensities.size());
  std::printf("%d x %d frames, region 1..%d x 1..%d, %s window of %lld over a profile of %lld samples, step %g lp/mm\n\n",
              kW, kH, kW, kH, qPrintable(s.window), (long long)window.size(), (long long)profile.intensities.size(),
              s.lpmmStep);

  double firstMs = 0;
  const std::vector<double> frameMs = streamedFrames(*tool, kRepeats, &firstMs);
  std::printf("tool, first frame in this process (Run pressed): %.1f ms\n", firstMs);
  printRow("tool, each streamed frame", frameMs);

  kv::mtf::Smoothed out;
  printRow("smoothenData alone, with derivative", timed([&] {
             kv::mtf::smoothenData(profile.distances, profile.intensities, window, true, out);
           }));
  kv::mtf::smoothenData(profile.distances, profile.intensities, window, false, out);

  const QString y = frames.filePath(QStringLiteral("y.f64")), w = frames.filePath(QStringLiteral("w.f64")),
                ref = frames.filePath(QStringLiteral("smooth.f64"));
  if (!writeDoubles(y, profile.intensities) || !writeDoubles(w, window) || !writeDoubles(ref, out.smooth)) {
    std::fprintf(stderr, "could not write the samples for the peer\n");
    return 1;
  }
  const QStringList rows = kvbench::runPython(QString::fromUtf8(kPeer), {y, w, ref, QString::number(kRepeats)})
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (rows.size() != 2) {
    std::fprintf(stderr, "FAILED: the numpy peer printed %lld rows, not 2\n", (long long)rows.size());
    return 2;
  }
  for (const QString& row : rows) {
    QStringList f = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() != kRepeats + 2) {
      std::fprintf(stderr, "FAILED: the numpy peer printed \"%s\"\n", qPrintable(row));
      return 2;
    }
    std::vector<double> ms;
    for (int r = 1; r <= kRepeats; ++r) ms.push_back(f[r].toDouble());
    const QByteArray what = (f[0] == QLatin1String("direct") ? QByteArray("numpy, np.convolve (direct sums)")
                                                              : QByteArray("numpy, numpy.fft (transforms)"));
    printRow(what.constData(), ms);
    std::printf("    largest difference to the tool's smoothed curve: %s\n", qPrintable(f.back()));
  }

  largestSettings(*tool, frames);
  kvbench::printLoad("at the end");
  return 0;
}
