// links: kv_app
// A project of five tabs, each holding a 2000 x 2000 map, saved by File > Save and opened as Open
// Existing does. Targets: <= 1 s each way without the re-plot, >= 500 MB/s, peak memory <= the
// records' size + 10 %, and no slower than numpy.savez (synced) / numpy.load of the same five maps
// as plain float64 arrays (what a numpy user saves), timed in the same run (ratio <= 1.0). Ten repeats each, every one printed; the first runs in this fresh
// process. A missing numpy ends the bench with an error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "bench/bench_support.h"
#include "import/range_fill.h"
#include "state/npz.h"
#include "workspace/core_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTabs = 5;
constexpr int kSide = 2000;
constexpr int kRepeats = 10;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Resident or peak resident memory of this process, in MB (10^6 bytes, as the file sizes).
double statusField(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toDouble() * 1024.0 / 1e6;
  return -1;
}

// Makes the peak equal the current resident size, so the next peak belongs to what follows.
void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// One map per tab through the Map-XYZ preset, its limits filled as Load fills them.
void fillTab(kv::coreWindow* ws, int tab) {
  ws->listprefs_main->setCurrentText(QStringLiteral("Map-XYZ"));
  ws->prefimp_main();
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(kSide, 400, 900);
  Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(kSide, -5, 5);
  kv::RowMajorArray d(kSide, kSide);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) d(i, j) = std::sin(0.01 * (i + 1) * (j + tab + 1)) + 1e-3 * ((i * 7919 + j * 104729) % 1000);
  const QString key = QStringLiteral("map%1.csv     /bench     /Map-XYZ").arg(tab);
  ws->d[key] = kv::DataSet::map(key, std::move(t), std::move(w), std::move(d));
  ws->dataBox->addItem(key);
  ws->dataBox->setCurrentIndex(ws->dataBox->count() - 1);
  const kv::RangeTexts range = kv::rangeTexts(ws->d.at(key), ws->importLayout().isXYZ());
  ws->xminValue->setText(range.xmin);
  ws->xmaxValue->setText(range.xmax);
  ws->yminValue->setText(range.ymin);
  ws->ymaxValue->setText(range.ymax);
}

// numpy's side: the same five maps as fillTab makes (plain float64 arrays, made untimed), saved
// with numpy.savez and synced to disk (as File > Save syncs before it replaces the old file) and
// loaded with numpy.load, every array read in full, printing each repeat and the medians.
const char* kPeer = R"PY(
import sys, time, os
import numpy as np
out, repeats, tabs, side = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
i = np.arange(side, dtype=np.int64)[:, None]
j = np.arange(side, dtype=np.int64)[None, :]
maps = [np.sin(0.01 * (i + 1) * (j + tab + 1)) + 1e-3 * ((i * 7919 + j * 104729) % 1000) for tab in range(tabs)]
saves, loads = [], []
for r in range(repeats):
    t0 = time.perf_counter()
    with open(out, 'wb') as f:
        np.savez(f, *maps)
        f.flush()
        os.fsync(f.fileno())
    t1 = time.perf_counter()
    with np.load(out) as z:
        back = [z[n] for n in z.files]
    t2 = time.perf_counter()
    assert len(back) == len(maps) and back[0].dtype == np.float64 and back[0].shape == (side, side)
    del back
    saves.append((t1 - t0) * 1e3)
    loads.append((t2 - t1) * 1e3)
    print('numpy run %d: savez + fsync %.1f ms, load %.1f ms' % (r + 1, saves[-1], loads[-1]), flush=True)
print('numpy median: savez %.1f ms load %.1f ms' % (float(np.median(saves)), float(np.median(loads))))
)PY";

}  // namespace

int main(int argc, char** argv) {
  // The workspaces write into the user folder: keep the real one untouched.
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  {
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
      std::fprintf(stderr, "numpy is missing (/usr/bin/python3 -c 'import numpy' failed): no ratio, no bench\n");
      return 1;
    }
  }

  QTemporaryDir data;
  const QString path = QDir(data.path()).filePath(QStringLiteral("bench.npz"));

  auto saver = std::make_unique<kv::projectWindow>(&app, nullptr, QStringLiteral("bench"));
  saver->show();
  for (int i = 1; i < kTabs; ++i) saver->tbw->newBtn();
  for (int i = 0; i < kTabs; ++i) fillTab(saver->tbw->workspaceAt(i), i);
  saver->curProjLoc = path;
  const double mapsMB = kTabs * double(kSide) * kSide * 8 / 1e6;
  std::printf("%d tabs of one %d x %d map (%.0f MB of maps)\n", kTabs, kSide, kSide, mapsMB);

  std::vector<double> saves;
  double fileMB = 0;
  for (int r = 0; r < kRepeats; ++r) {
    const double rss = statusField("VmRSS:");
    resetPeak();
    const auto t0 = Clock::now();
    const bool ok = saver->saveCurProject();
    const auto t1 = Clock::now();
    const double peak = statusField("VmHWM:") - rss;
    if (!ok) {
      std::fprintf(stderr, "File > Save failed: %s\n", qPrintable(saver->statusBar()->currentMessage()));
      return 1;
    }
    fileMB = static_cast<double>(QFileInfo(path).size()) / 1e6;
    saves.push_back(msBetween(t0, t1));
    std::printf("save run %d: %.1f ms, %.0f MB/s, peak memory +%.0f MB (%.0f %% of the %.0f MB file)\n", r + 1,
                saves.back(), fileMB / saves.back() * 1e3, peak, 100 * peak / fileMB, fileMB);
  }

  // The file's own part of an open: every record read and held, as the tabs hold their data, while
  // the saved tabs still hold theirs (so no freed memory is reused).
  for (int r = 0; r < kRepeats; ++r) {
    const double rss = statusField("VmRSS:");
    resetPeak();
    const auto t0 = Clock::now();
    std::vector<kv::ValueList> held;
    {
      const kv::NpzArchive archive = kv::NpzArchive::open(path);
      for (const QString& name : archive.names()) held.push_back(archive.record(name));
    }
    const auto t1 = Clock::now();
    const double peak = statusField("VmHWM:") - rss;
    std::printf("reading the records alone, run %d: %.1f ms, %.0f MB/s, peak memory +%.0f MB (%.0f %% of the file)\n",
                r + 1, msBetween(t0, t1), fileMB / msBetween(t0, t1) * 1e3, peak, 100 * peak / fileMB);
  }
  saver.reset();

  // Open builds the tabs it shows; the others are built when first shown, timed apart below.
  std::vector<double> opens, nets, shows;
  for (int r = 0; r < kRepeats; ++r) {
    auto opener = std::make_unique<kv::projectWindow>(&app, nullptr, QFileInfo(path).baseName());
    opener->show();
    // The re-plot of each tab runs from its record's note to the plot's own note.
    std::vector<std::pair<Clock::time_point, QString>> notes;
    QObject::connect(opener->statusBar(), &QStatusBar::messageChanged, [&notes](const QString& m) {
      if (!m.isEmpty()) notes.emplace_back(Clock::now(), m);
    });
    auto replots = [&notes](size_t from) {
      double ms = 0;
      int n = 0;
      for (size_t k = from; k + 1 < notes.size(); ++k)
        if (notes[k].second == QStringLiteral("Successfully loaded!")) {
          ms += msBetween(notes[k].first, notes[k + 1].first);
          ++n;
        }
      return std::pair{ms, n};
    };
    const double rss = statusField("VmRSS:");
    resetPeak();
    const auto t0 = Clock::now();
    opener->loadExistProject(path);
    const auto t1 = Clock::now();
    const double peak = statusField("VmHWM:") - rss;
    if (opener->statusBar()->currentMessage() != QStringLiteral("Project successfully loaded!") ||
        opener->tbw->count() != kTabs) {
      std::fprintf(stderr, "Open failed: %s\n", qPrintable(opener->statusBar()->currentMessage()));
      return 1;
    }
    const auto [replot, replotted] = replots(0);
    int unbuilt = 0;
    for (int i = 0; i < kTabs; ++i) unbuilt += opener->tbw->unbuiltRecord(i) != nullptr;
    opens.push_back(msBetween(t0, t1));
    nets.push_back(opens.back() - replot);
    std::printf("open run %d: %.1f ms; %d re-plots %.1f ms; without them %.1f ms (%.0f MB/s), %d tabs left to build "
                "when shown; peak memory +%.0f MB (%.0f %% of the file, with the re-plots)\n",
                r + 1, opens.back(), replotted, replot, nets.back(), fileMB / nets.back() * 1e3, unbuilt, peak,
                100 * peak / fileMB);
    // Each tab left unbuilt, shown as a click on its tab shows it: built, its record applied, re-plotted.
    const size_t seen = notes.size();
    const auto s0 = Clock::now();
    for (int i = 0; i < kTabs; ++i)
      if (opener->tbw->unbuiltRecord(i)) opener->tbw->setCurrentIndex(i);
    const auto s1 = Clock::now();
    const auto [showReplot, showReplotted] = replots(seen);
    shows.push_back(msBetween(s0, s1) - showReplot);
    std::printf("  then showing the %d unbuilt tabs: %.1f ms; %d re-plots %.1f ms; without them %.1f ms (%.1f ms a tab)\n",
                unbuilt, msBetween(s0, s1), showReplotted, showReplot, shows.back(),
                unbuilt ? shows.back() / unbuilt : 0.0);
    opener->anythingModified = false;
  }

  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(kPeer), QDir(data.path()).filePath(QStringLiteral("peer.npz")),
              QString::number(kRepeats), QString::number(kTabs), QString::number(kSide)});
  if (!peer.waitForFinished(600000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
    std::fprintf(stderr, "the numpy run failed\n");
    return 1;
  }
  const QString out = QString::fromUtf8(peer.readAllStandardOutput());
  std::fputs(qPrintable(out), stdout);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("numpy median: savez ([0-9.]+) ms load ([0-9.]+) ms")).match(out);
  if (!m.hasMatch()) {
    std::fprintf(stderr, "no numpy medians in its output\n");
    return 1;
  }
  const double npSave = m.captured(1).toDouble(), npLoad = m.captured(2).toDouble();
  std::printf("median save %.1f ms (%.0f MB/s), numpy.savez + fsync %.1f ms: ratio %.2f (target <= 1.0)\n", median(saves),
              fileMB / median(saves) * 1e3, npSave, median(saves) / npSave);
  std::printf("median open without re-plot %.1f ms (%.0f MB/s), numpy.load %.1f ms: ratio %.2f (target <= 1.0)\n",
              median(nets), fileMB / median(nets) * 1e3, npLoad, median(nets) / npLoad);
  std::printf("median first showing of the tabs open left unbuilt, without re-plots: %.1f ms\n", median(shows));
  return 0;
}
