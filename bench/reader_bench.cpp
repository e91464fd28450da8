// links: kv_import
// Reader speed on a 2000 x 2000 comma-separated map and a folder of 1000 two-column files,
// against the array library's loadtxt and the table library's read_csv on the same files.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/number_text.h"
#include "import/reader.h"

namespace {

using Clock = std::chrono::steady_clock;

void writeNumbers(const QString& path, int rows, int cols, bool axes, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 100);
  std::string out;
  out.reserve(static_cast<size_t>(rows) * cols * 11);
  char buf[32];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c) out += ',';
      const double v = axes && r == 0 ? c * 0.5 : axes && c == 0 ? r * 0.25 : u(rng);
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
    }
    out += '\n';
  }
  std::ofstream(path.toStdString(), std::ios::binary) << out;
}

template <class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

long statusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Best time of a Python snippet, or a negative number when it cannot run.
double pythonSeconds(const QString& code) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s", p.readAllStandardError().constData());
    return -1;
  }
  return kv::pyFloat(QString::fromLatin1(p.readAllStandardOutput())).value_or(-1);
}

QString pyTimed(const QString& setup, const QString& stmt, int runs) {
  return QStringLiteral("import time\n%1\nbest=1e9\nfor _ in range(%3):\n    t=time.perf_counter()\n    %2\n"
                        "    best=min(best,time.perf_counter()-t)\nprint(best)\n")
      .arg(setup, stmt)
      .arg(runs);
}

void row(const char* what, double seconds, double mb) {
  if (seconds < 0) {
    std::printf("  %-34s not available\n", what);
    return;
  }
  std::printf("  %-34s %8.3f s  %8.1f MB/s\n", what, seconds, mb / seconds);
}

}  // namespace

int main() {
  QTemporaryDir dir;
  std::mt19937 rng(1);
  const QString map = dir.filePath(QStringLiteral("map.csv"));
  writeNumbers(map, 2000, 2000, true, rng);
  const QString folder = dir.filePath(QStringLiteral("curves"));
  QDir().mkpath(folder);
  for (int i = 0; i < 1000; ++i) writeNumbers(QStringLiteral("%1/c%2.csv").arg(folder).arg(i), 1000, 2, false, rng);
  const double mapMb = QFileInfo(map).size() / 1e6;
  double folderMb = 0;
  for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) folderMb += fi.size() / 1e6;

  kv::ImportLayout mapLayout;
  mapLayout.mode = kv::DataMode::XYZ;
  mapLayout.xOrient = kv::Orient::Row, mapLayout.rowXst = "1", mapLayout.colXst = "2";
  mapLayout.yOrient = kv::Orient::Col, mapLayout.rowYst = "2", mapLayout.colYst = "1";
  mapLayout.rowZst = mapLayout.colZst = "2";
  kv::ImportLayout curveLayout;

  const double tParse = bestSeconds(5, [&] { kv::readNumberTable(map, kv::Delimiter::Comma); });
  const double tMap = bestSeconds(5, [&] { kv::readFile(mapLayout, map); });
  const double tFolder = bestSeconds(3, [&] { kv::readFolder(curveLayout, folder); });

  const long before = statusKb("VmRSS:");
  resetPeak();
  {
    const kv::ReadResult r = kv::readFile(mapLayout, map);
    const long peak = statusKb("VmHWM:");
    const double doublesMb = r.tables[0].size() * 8 / 1e6;
    std::printf("Peak memory of one map read: %.1f MB above the start (file %.1f MB + 2 x doubles %.1f MB = %.1f MB)\n",
                (peak - before) / 1024.0, mapMb, doublesMb, mapMb + 2 * doublesMb);
  }

  const QString np = QStringLiteral("import numpy as np");
  const QString pd = QStringLiteral("import pandas as pd");
  const QString files = QStringLiteral("import os\nfs=[os.path.join('%1',n) for n in os.listdir('%1')]").arg(folder);
  const double npMap = pythonSeconds(pyTimed(np, QStringLiteral("np.loadtxt('%1', delimiter=',')").arg(map), 2));
  const double pdMap = pythonSeconds(pyTimed(pd, QStringLiteral("pd.read_csv('%1', header=None).to_numpy()").arg(map), 3));
  const double npFolder =
      pythonSeconds(pyTimed(np + "\n" + files, QStringLiteral("[np.loadtxt(f, delimiter=',') for f in fs]"), 2));
  const double pdFolder = pythonSeconds(
      pyTimed(pd + "\n" + files, QStringLiteral("[pd.read_csv(f, header=None).to_numpy() for f in fs]"), 2));

  std::printf("Map 2000 x 2000, %.1f MB (target >= 300 MB/s, <= 0.15 s):\n", mapMb);
  row("readNumberTable (cleaned table)", tParse, mapMb);
  row("readFile, XYZ data set", tMap, mapMb);
  row("numpy loadtxt", npMap, mapMb);
  row("pandas read_csv", pdMap, mapMb);
  std::printf("Folder of 1000 files x 1000 rows x 2 columns, %.1f MB (target <= 1 s):\n", folderMb);
  row("readFolder, XY data sets", tFolder, folderMb);
  row("numpy loadtxt", npFolder, folderMb);
  row("pandas read_csv", pdFolder, folderMb);
  auto ratio = [](const char* what, double ours, double theirs) {
    if (theirs > 0) std::printf("  %-34s %6.1fx faster\n", what, theirs / ours);
  };
  std::printf("Ratios (ours against theirs; target >= 3x against read_csv):\n");
  ratio("map vs loadtxt", tMap, npMap);
  ratio("map vs read_csv", tMap, pdMap);
  ratio("folder vs loadtxt", tFolder, npFolder);
  ratio("folder vs read_csv", tFolder, pdFolder);
  return 0;
}
