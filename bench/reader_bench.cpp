// links: kv_import
// Reader speed and memory on a 2000 x 2000 comma-separated map as Load reads it: the first read
// in a fresh process, 10 times, each printed with its peak memory, the bytes it asked of the
// allocator and the SHA-1 of the map read (axes and values, as stored), each followed by the table
// library's read_csv of the same file, first read in a fresh process too; then reads repeated in
// one process, the array library's loadtxt, and a folder of 1000 two-column files.
#define KV_BENCH_COUNT_ALLOCS
#include "bench/bench_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "common/number_text.h"
#include "import/reader.h"

namespace {

using namespace kvbench;

kv::ImportLayout mapLayout() {
  kv::ImportLayout l;
  l.mode = kv::DataMode::XYZ;
  l.xOrient = kv::Orient::Row, l.rowXst = "1", l.colXst = "2";
  l.yOrient = kv::Orient::Col, l.rowYst = "2", l.colYst = "1";
  l.rowZst = l.colZst = "2";
  return l;
}

// The child: one read of the map, as the first thing this process does with it.
int firstRead(const QString& path) {
  const kv::ImportLayout layout = mapLayout();
  const long rss0 = rssKb();
  resetPeak();
  allocs().start();
  const auto t0 = Clock::now();
  const kv::ReadResult r = kv::readDelimited(layout, path, kv::ReadMode::Files, kv::Tables::Drop);
  const double ms = msSince(t0);
  allocs().stop();
  const long peak = peakKb() - rss0;
  const kv::DataSet& set = r.data.begin()->second;
  const double elements = double(set.d.size());
  QCryptographicHash sha(QCryptographicHash::Sha1);
  for (const double* a : {set.t.data(), set.w.data(), set.d.data()}) {
    const qsizetype n = a == set.t.data() ? set.t.size() : a == set.w.data() ? set.w.size() : set.d.size();
    sha.addData(QByteArrayView(reinterpret_cast<const char*>(a), n * qsizetype(sizeof(double))));
  }
  std::printf("%f %f %f %f %s\n", ms, peak * 1024.0 / elements, double(allocs().asked) / elements,
              double(allocs().peakLive) / elements, sha.result().toHex().constData());
  return 0;
}

template <class F>
double bestMs(int runs, F&& f) {
  double best = 1e18;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, msSince(t0));
  }
  return best;
}

// A Python snippet's first run in a fresh interpreter (imports outside the time), in ms.
double pythonFirstMs(const QString& import, const QString& stmt) {
  const QString code = QStringLiteral("import time\n%1\nt=time.perf_counter()\n%2\nprint((time.perf_counter()-t)*1000)\n")
                           .arg(import, stmt);
  return runPython(code).trimmed().toDouble();
}

void rate(const char* what, double ms, double mb) { std::printf("  %-40s %8.1f ms  %7.1f MB/s\n", what, ms, mb / (ms / 1000)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--first-read") == 0) return firstRead(QString::fromLocal8Bit(argv[2]));
  requirePython({QStringLiteral("numpy"), QStringLiteral("pandas")});
  printLoad("at the start");

  QTemporaryDir dir;
  const QString map = dir.filePath(QStringLiteral("map.csv"));
  writeMapCsv(map, 2000, 2000);
  const QString folder = dir.filePath(QStringLiteral("curves"));
  QDir().mkpath(folder);
  for (int i = 0; i < 1000; ++i) {
    QFile f(QStringLiteral("%1/c%2.csv").arg(folder).arg(i));
    f.open(QIODevice::WriteOnly);
    QByteArray text;
    for (int k = 0; k < 1000; ++k) text += kv::pyRepr(400 + 0.5 * k).c_str() + QByteArray(",") + QByteArray::number((k * 37 + i) % 1000 * 0.001, 'f', 6) + '\n';
    f.write(text);
  }
  const double mapMb = QFileInfo(map).size() / 1e6;
  double folderMb = 0;
  for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) folderMb += fi.size() / 1e6;

  std::printf("Map 2000 x 2000, %.1f MB, first read in a fresh process as Load reads it (targets: >= 300 MB/s, "
              ">= 3x read_csv, peak <= 10 bytes/element):\n",
              mapMb);
  // Ours and the peer in turn, so that both meet the same moments of a shared machine.
  std::vector<double> ours, pandas;
  for (int i = 0; i < 10; ++i) {
    const QStringList f = runChild({QStringLiteral("--first-read"), map}).trimmed().split(QLatin1Char(' '));
    const double ms = f.value(0).toDouble();
    ours.push_back(ms);
    std::printf("  run %2d: %7.1f ms  %6.1f MB/s  peak %5.2f bytes/element  allocated %5.2f (live at most %5.2f) "
                "bytes/element  SHA-1 %s\n",
                i + 1, ms, mapMb / (ms / 1000), f.value(1).toDouble(), f.value(2).toDouble(), f.value(3).toDouble(),
                f.value(4).toLatin1().constData());
    pandas.push_back(pythonFirstMs(QStringLiteral("import pandas as pd"),
                                   QStringLiteral("pd.read_csv('%1', header=None).to_numpy()").arg(map)));
    std::printf("         pandas read_csv: %7.1f ms  %6.1f MB/s  (ratio %.1fx)\n", pandas.back(),
                mapMb / (pandas.back() / 1000), pandas.back() / ms);
  }
  const double loadtxt =
      pythonFirstMs(QStringLiteral("import numpy as np"), QStringLiteral("np.loadtxt('%1', delimiter=',')").arg(map));
  rate("ours, first read (median of 10)", median(ours), mapMb);
  rate("pandas read_csv, first read (median of 10)", median(pandas), mapMb);
  rate("numpy loadtxt, first read", loadtxt, mapMb);
  std::printf("  ratio: %.1fx read_csv, %.1fx loadtxt; %.1fx read_csv's best run\n", median(pandas) / median(ours),
              loadtxt / median(ours), *std::min_element(pandas.begin(), pandas.end()) / median(ours));

  const kv::ImportLayout layout = mapLayout();
  const double repeated =
      bestMs(5, [&] { kv::readDelimited(layout, map, kv::ReadMode::Files, kv::Tables::Drop); });
  rate("ours, repeated in one process (best of 5)", repeated, mapMb);

  const kv::ImportLayout curves;
  const double tFolder = bestMs(3, [&] { kv::readFolder(curves, folder); });
  const QString files = QStringLiteral("import os\nfs=[os.path.join('%1',n) for n in os.listdir('%1')]").arg(folder);
  const double pdFolder = pythonFirstMs(QStringLiteral("import pandas as pd\n") + files,
                                        QStringLiteral("[pd.read_csv(f, header=None).to_numpy() for f in fs]"));
  std::printf("Folder of 1000 files x 1000 rows x 2 columns, %.1f MB (target <= 1 s):\n", folderMb);
  rate("ours, readFolder (best of 3)", tFolder, folderMb);
  rate("pandas read_csv", pdFolder, folderMb);
  std::printf("  ratio: %.1fx read_csv\n", pdFolder / tFolder);
  printLoad("at the end");
  return 0;
}
