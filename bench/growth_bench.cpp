// links: kv_app
// How time and memory grow with the map: at 500², 1000², 2000² and 4000², the first read of the
// map file in a fresh process, the plot action "Selected" (10 clicks in a project window's tab, the
// first and the worst printed) and the project save (File > Save Default), each in a fresh
// process, with its peak memory above what the process held before and the bytes it asked of the
// allocator. Target: linear growth, each size within 4.5x of the size half as wide.
#define KV_BENCH_COUNT_ALLOCS
#include "bench/bench_support.h"
#include "bench/bench_workspace.h"

#include <map>

#include "common/number_text.h"
#include "import/reader.h"

namespace {

using namespace kvbench;

struct Measure {
  double ms = 0, peakMb = 0, askedMb = 0;
};

// Times one action with its peak memory and allocations.
template <class F>
Measure measure(F&& action) {
  const long rss0 = rssKb();
  resetPeak();
  allocs().start();
  const auto t0 = Clock::now();
  action();
  Measure m;
  m.ms = msSince(t0);
  allocs().stop();
  m.peakMb = (peakKb() - rss0) / 1024.0;
  m.askedMb = allocs().asked / 1048576.0;
  return m;
}

void print(const Measure& m) { std::printf("%f %f %f\n", m.ms, m.peakMb, m.askedMb); }

int child(const QString& what, const QString& file, int argc, char** argv) {
  if (what == QLatin1String("read")) {
    kv::ImportLayout l;
    l.mode = kv::DataMode::XYZ;
    l.xOrient = kv::Orient::Row, l.rowXst = "1", l.colXst = "2";
    l.yOrient = kv::Orient::Col, l.rowYst = "2", l.colYst = "1";
    l.rowZst = l.colZst = "2";
    print(measure([&] { kv::readDelimited(l, file, kv::ReadMode::Files, kv::Tables::Drop); }));
    return 0;
  }
  QApplication app(argc, argv);
  kv::projectWindow pw(&app, nullptr, QStringLiteral("Untitled Project(*)"));
  kv::coreWindow* ws = loadedWorkspace(pw, file);
  const kv::DataSet& set = ws->d.begin()->second;
  ws->xValue->setText(kv::qpyRepr(set.t[set.t.size() / 2]));
  ws->yValue->setText(kv::qpyRepr(set.w[set.w.size() / 3]));
  if (what == QLatin1String("plot")) {
    // The worst of 10 clicks for time and memory: the first makes the figure's own buffer.
    Measure worst;
    std::vector<double> ms;
    for (int k = 0; k < 10; ++k) {
      const Measure m = measure([&] { ws->submitButton->click(); });
      if (statusText(ws) != QLatin1String("Success!")) {
        std::fprintf(stderr, "the plot failed: %s\n", statusText(ws).toLocal8Bit().constData());
        return 1;
      }
      ms.push_back(m.ms);
      worst.ms = std::max(worst.ms, m.ms);
      worst.peakMb = std::max(worst.peakMb, m.peakMb);
      worst.askedMb = std::max(worst.askedMb, m.askedMb);
      QApplication::processEvents();
    }
    std::printf("%f %f %f %f %f\n", worst.ms, worst.peakMb, worst.askedMb, median(ms), ms.front());
  } else {
    ws->submitButton->click();
    QApplication::processEvents();
    bool saved = false;
    const Measure m = measure([&] { saved = pw.saveDefProject(); });
    if (!saved) {
      std::fprintf(stderr, "the project was not saved\n");
      return 1;
    }
    print(m);
  }
  std::fflush(stdout);
  _exit(0);
}

// The figures are the child's last line (the program may print notes of its own before).
std::vector<double> numbers(const QString& out) {
  std::vector<double> v;
  for (const QString& f : out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '))) v.push_back(f.toDouble());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
    return child(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]), argc, argv);

  QTemporaryDir home, data;
  useFreshHome(home);
  const int sizes[] = {500, 1000, 2000, 4000};
  std::map<int, std::vector<double>> read, plot, save;
  printLoad("at the start");
  std::printf("%6s %10s | %-30s | %-52s | %-30s\n", "n", "elements", "read: ms, peak / alloc B/elem",
              "plot: first, worst ms (median), peak / alloc B/elem", "save: ms, peak / alloc B/elem");
  for (int n : sizes) {
    const QString file = data.filePath(QStringLiteral("map%1.csv").arg(n));
    writeMapCsv(file, n, n);
    const double e = double(n) * n / 1048576.0;  // megaelements, so MB / e is bytes per element
    read[n] = numbers(runChild({QStringLiteral("--child"), QStringLiteral("read"), file}));
    plot[n] = numbers(runChild({QStringLiteral("--child"), QStringLiteral("plot"), file}));
    save[n] = numbers(runChild({QStringLiteral("--child"), QStringLiteral("save"), file}));
    const auto& r = read[n];
    const auto& p = plot[n];
    const auto& s = save[n];
    std::printf("%6d %10.0f | %8.1f ms %6.2f / %6.2f     | %8.1f, %8.1f ms (%7.1f) %6.2f / %6.2f        | %8.1f ms "
                "%6.2f / %6.2f\n",
                n, double(n) * n, r[0], r[1] / e, r[2] / e, p[4], p[0], p[3], p[1] / e, p[2] / e, s[0], s[1] / e,
                s[2] / e);
    QFile::remove(file);
  }
  // Each step has 4x the elements: linear growth is 4x, and the target is at most 4.5x.
  for (int n : {1000, 2000, 4000}) {
    const int h = n / 2;
    std::printf("%d² against %d² (4x the elements; target <= 4.5x):\n", n, h);
    std::printf("  read         time %.2fx  peak %.2fx\n", read[n][0] / read[h][0], read[n][1] / read[h][1]);
    std::printf("  first click  time %.2fx  peak %.2fx\n", plot[n][4] / plot[h][4], plot[n][1] / plot[h][1]);
    std::printf("  worst click  time %.2fx\n", plot[n][0] / plot[h][0]);
    // A save that grows no memory at either size has no peak ratio to tell.
    if (save[h][1] > 0)
      std::printf("  save         time %.2fx  peak %.2fx\n", save[n][0] / save[h][0], save[n][1] / save[h][1]);
    else
      std::printf("  save         time %.2fx  peak none at %d²\n", save[n][0] / save[h][0], h);
  }
  printLoad("at the end");
  return 0;
}
