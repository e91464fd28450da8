// links: kv_app
// Milliseconds to show the data preview of a 2000 x 2000 sample file (read, model, first paint)
// and to make an XY+Z group of 500 members of 2000 points.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "bench/bench_support.h"
#include "common/number_text.h"
#include "import/widgets/import_area.h"
#include "import/widgets/xyz_maker_window.h"
#include "workspace/core_window.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The sample file also goes into this substitute home, away from the real user folder.
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  const int n = 2000;
  const QString sample = home.filePath("sample.csv");
  {
    // A fixed seed writes the same values on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    QFile f(sample);
    f.open(QIODevice::WriteOnly);
    std::string line;
    for (int r = 0; r < n; ++r) {
      line.clear();
      // Each row holds 2000 comma-separated values in [-1000, 1000) with six decimals, so a field
      // is at most 11 characters, such as "-999.999999".
      for (int c = 0; c < n; ++c) {
        if (c) line += ',';
        line += kv::pyFormat("%.6f", u(rng));
      }
      line += '\n';
      f.write(line.data(), static_cast<qint64>(line.size()));
    }
  }
  // Reports the size in decimal megabytes (1e6 bytes).
  std::printf("sample file: %.1f MB\n", QFile(sample).size() / 1e6);

  auto ws = std::make_unique<kv::coreWindow>(&app, QRect(0, 0, 768, 540), nullptr);
  ws->import().filelocPreview = QStringList{sample};
  std::vector<double> preview;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ws->import().showPreviewDf();
    QApplication::processEvents();
    preview.push_back(msSince(t0));
  }
  // The first run is reported apart from the median because it can differ from the later runs.
  std::printf("preview of %d x %d: median of 5 %.1f ms (first %.1f ms; target <= 500)\n", n, n, median(preview), preview[0]);

  const int members = 500, points = 2000;
  // Clears the group state and then adds 500 curves named T_0K to T_499K, each with x from 0 to 1
  // and random y in [-1, 1].
  ws->import().dGrtemp.clear();
  ws->import().dlistGr.clear();
  kv::xyzMakerWindow* m = ws->import().xyzmaker;
  m->xGrList->clear();
  for (int i = 0; i < members; ++i) {
    const QString key = QStringLiteral("T_%1K").arg(i);
    ws->import().dGrtemp[key] = kv::DataSet::curve(key, Eigen::ArrayXd::LinSpaced(points, 0, 1), Eigen::ArrayXd::Random(points));
    ws->import().dlistGr << key;
    // The list items read from 500 down to 1.
    m->xGrList->addItem(QString::number(members - i));
  }
  std::vector<double> group;
  for (int i = 0; i < 5; ++i) {
    // A new name on each run (G0 to G4) makes each call add a separate group.
    m->Grname->setText(QStringLiteral("G%1").arg(i));
    const auto t0 = std::chrono::steady_clock::now();
    ws->import().addtoGroup();
    group.push_back(msSince(t0));
  }
  std::printf("group of %d members x %d points: median of 5 %.1f ms (target <= 500)\n", members, points, median(group));
  // The exit status is 0 only when exactly five groups exist, one for each addtoGroup call.
  return ws->import().dGr.size() == 5 ? 0 : 1;
}
