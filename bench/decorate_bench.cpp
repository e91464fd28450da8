// links: kv_app
// The Decorate page inside a project window's tab: one draw of many long curves with markers,
// applying a preset to a few of them, and how many full redraws and tight layouts each user
// action causes. The Python plotting library draws the same figure on its raster canvas, the
// screen draw its user waits for, in turn with ours in the same run.
// Arguments: [curves] [points] [repeats] [marker], by default 200 10000 10 and the form's marker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "plotting/figure/dense_drawing.h"
#include "plotting/figure/figure.h"
#include "bench/bench_support.h"
#include "workspace/core_window.h"

namespace {

using kvbench::Clock;
using kvbench::median;
using kvbench::msSince;

// Curve k of n points: a peak that drifts with k over a slope, with a little deterministic noise,
// so that markers spread as they do on measured spectra. The Python script makes the same values.
kv::DecorDataSet curves(const QString& key, int count, int n) {
  kv::DecorDataSet s;
  s.a = key;
  for (int k = 0; k < count; ++k) {
    Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(n, 0, 100);
    Eigen::ArrayXd y(n);
    for (int i = 0; i < n; ++i) {
      const double u = (x[i] - 30 - 0.2 * k) / 8;
      y[i] = std::exp(-u * u) + 0.004 * x[i] + 0.01 * k + 0.02 * std::sin(i * 12.9898 + k * 78.233);
    }
    s.xAll.push_back(std::move(x));
    s.yAll.push_back(std::move(y));
    s.plotTitles << QStringLiteral("curve %1").arg(k) << QString();
  }
  s.xyLabels = {QStringLiteral("Energy (eV)"), QStringLiteral("Counts")};
  return s;
}

const char* kPython = R"PY(
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
count, n, wpx, hpx = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x = np.linspace(0, 100, n)
i = np.arange(n)
ys = []
for k in range(count):
    u = (x - 30 - 0.2 * k) / 8
    ys.append(np.exp(-u * u) + 0.004 * x + 0.01 * k + 0.02 * np.sin(i * 12.9898 + k * 78.233))
print("ready", flush=True)
# One draw each time it is asked, so that its draws take turns with ours.
for line in sys.stdin:
    if line.strip() != "draw":
        break
    t0 = time.perf_counter()
    fig = plt.figure(figsize=(wpx / 150, hpx / 150), dpi=150)
    ax = fig.add_subplot(111)
    for k in range(count):
        ax.plot(x, ys[k], marker="o", linestyle="-", markersize=3.5, markeredgewidth=0.5, linewidth=1.0, label="curve %d" % k)
    ax.set_xlabel("Energy (eV)", fontsize=12)
    ax.set_ylabel("Counts", fontsize=12)
    ax.minorticks_on()
    ax.legend(frameon=False, fontsize=12, loc="best")
    fig.tight_layout()
    fig.canvas.draw()
    plt.close(fig)
    print((time.perf_counter() - t0) * 1000, flush=True)
)PY";

struct Counts {
  int replots = 0, tights = 0;
};

Counts countsOf(kv::Figure* f) { return {f->replotCount(), f->tightLayoutCount()}; }

// Runs a user action with the events it leaves queued; returns its milliseconds and counts.
std::pair<double, Counts> action(kv::Figure* f, const std::function<void()>& act) {
  const Counts before = countsOf(f);
  const auto t0 = Clock::now();
  act();
  QApplication::processEvents();
  const double t = msSince(t0);
  const Counts after = countsOf(f);
  return {t, {after.replots - before.replots, after.tights - before.tights}};
}

void choosePreset(kv::plotDecorator* page, const QString& name) {
  page->listprefs->setCurrentIndex(page->listprefs->findText(name));
  emit page->listprefs->activated(page->listprefs->currentIndex());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  kvbench::WindowsHome home;
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int n = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 10;

  kv::projectWindow pw(&app, nullptr, QStringLiteral("Bench"));
  pw.resize(1600, 1000);
  pw.show();
  QApplication::processEvents();
  kv::coreWindow* ws = pw.tbw->wdg;
  kv::plotDecorator* page = ws->decorate().page();
  kv::Figure* fig = page->mMain->figure;
  if (argc > 4) page->marker->setCurrentText(QString::fromUtf8(argv[4]));

  std::printf("Decorate page, %d curves x %d points, markers \"%s\", %d repeats\n", count, n,
              page->marker->currentText().toUtf8().constData(), repeats);
  kvbench::printLoad("at the start");
  auto [insertMs, insertCounts] = action(fig, [&] { ws->plotDecAction->trigger(); });
  std::printf("first insertion as a tab: %.1f ms, %d redraws, %d tight layouts\n", insertMs, insertCounts.replots,
              insertCounts.tights);

  // Setup, untimed: the data set in dDec and listed; its first curve is drawn on listing.
  const QString key = QStringLiteral("bench     /data");
  ws->decorate().dDec()[key] = curves(key, count, n);
  page->dataBox->addItem(key);
  page->dataBox->setCurrentText(key);
  QApplication::processEvents();
  page->rcList->blockSignals(true);
  page->rcList->selectAll();
  page->rcList->blockSignals(false);

  // The peer, started before the draws: its data made, it waits for each turn.
  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(kPython), QString::number(count), QString::number(n),
              QString::number(page->mMain->width()), QString::number(page->mMain->height())});
  auto peerLine = [&]() -> QByteArray {
    while (!proc.canReadLine())
      if (!proc.waitForReadyRead(3600000)) {
        std::fprintf(stderr, "the Python plotting library could not draw the figure: %s\n",
                     proc.readAllStandardError().left(400).constData());
        std::exit(1);
      }
    return proc.readLine().trimmed();
  };
  if (peerLine() != "ready") return 1;

  // Ours and the peer's in turn, the peer's only for the first three (each takes seconds).
  std::vector<double> draws, theirs;
  for (int r = 0; r < repeats; ++r) {
    const kv::StampCounts before = kv::stampCounts();
    auto [t, c] = action(fig, [&] { page->submitButton->click(); });
    draws.push_back(t);
    const kv::StampCounts after = kv::stampCounts();
    std::printf("  draw %d: %.1f ms, %d redraws, %d tight layouts, %zu lines, %lld markers stamped, %lld at a place "
                "already stamped\n",
                r + 1, t, c.replots, c.tights, page->axMain->lines().size(), after.stamped - before.stamped,
                after.skipped - before.skipped);
    if (r < 3) {
      proc.write("draw\n");
      theirs.push_back(peerLine().toDouble());
      std::printf("  Python library, the same figure drawn on its raster canvas %d: %.1f ms\n", r + 1, theirs.back());
    }
  }
  proc.closeWriteChannel();
  proc.waitForFinished(60000);
  std::printf("one draw of %d x %d: median %.1f ms, first %.1f ms (target 300)\n", count, n, median(draws), draws[0]);
  std::printf("ratio ours / Python library raster draw: %.3f (medians), %.3f (first draws)\n",
              median(draws) / median(theirs), draws[0] / theirs[0]);

  const QString svgPath = QDir(home.path()).filePath(QStringLiteral("Documents/Korvella/Saved Figures/tempimg.svg"));
  for (int r = 0; r < std::min(repeats, 3); ++r) {
    auto [t, c] = action(fig, [&] { page->cpmainbtn->click(); });
    std::printf("  SVG copy %d: %.1f ms (%.1f MB)\n", r + 1, t, QFileInfo(svgPath).size() / 1e6);
  }

  // A preset applied to a handful of such curves; two presets that differ in every kind of field.
  page->rcList->blockSignals(true);
  page->rcList->clearSelection();
  for (int k = 0; k < std::min(5, count); ++k) page->rcList->item(k)->setSelected(true);
  page->rcList->blockSignals(false);
  page->submitButton->click();
  QApplication::processEvents();
  page->newPreset->setText(QStringLiteral("benchA"));
  page->addpresetButton->click();
  page->title->setText(QStringLiteral("Other title"));
  page->figLabel->setText(QStringLiteral("(b)"));
  page->allFonts->setValue(page->allFonts->value() + 2);
  page->labelFont->setValue(page->labelFont->value() + 3);
  page->minorTickcb->setChecked(!page->minorTickcb->isChecked());
  page->titleBold->setChecked(!page->titleBold->isChecked());
  page->legendscb->setChecked(!page->legendscb->isChecked());
  page->ratioBox->setCurrentIndex((page->ratioBox->currentIndex() + 1) % page->ratioBox->count());
  page->newPreset->setText(QStringLiteral("benchB"));
  page->addpresetButton->click();
  QApplication::processEvents();
  std::vector<double> presets;
  for (int r = 0; r < repeats; ++r) {
    const QString name = r % 2 == 0 ? QStringLiteral("benchA") : QStringLiteral("benchB");
    auto [t, c] = action(fig, [&] { choosePreset(page, name); });
    presets.push_back(t);
    std::printf("  preset %s: %.1f ms, %d redraws, %d tight layouts\n", name.toUtf8().constData(), t, c.replots, c.tights);
  }
  std::printf("applying a preset to %d curves: median %.1f ms (target 300)\n", std::min(5, count), median(presets));

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Step> steps{
      {"marker size", [&] { page->mS->setValue(page->mS->value() + 1); }},
      {"marker", [&] { page->marker->setCurrentIndex((page->marker->currentIndex() + 1) % page->marker->count()); }},
      {"label font size", [&] { page->labelFont->setValue(page->labelFont->value() + 1); }},
      {"all fonts", [&] { page->allFonts->setValue(page->allFonts->value() + 1); }},
      {"title typed", [&] { page->title->setText(page->title->text() + QStringLiteral("x")); }},
      {"legend switched", [&] { page->legendscb->setChecked(!page->legendscb->isChecked()); }},
      {"legend text typed", [&] { page->legends->setText(page->legends->text() + QStringLiteral("a,")); }},
      {"minor ticks switched", [&] { page->minorTickcb->setChecked(!page->minorTickcb->isChecked()); }},
      {"label moved", [&] { page->loc1Coef->setValue(page->loc1Coef->value() + 1); }},
      {"colour mode", [&] { (page->rgbMode->isChecked() ? page->cmyMode : page->rgbMode)->click(); }},
      {"insertion again", [&] {
         pw.tbw->setCurrentIndex(0);
         ws->plotDecAction->trigger();
       }},
  };
  for (const Step& s : steps) {
    auto [t, c] = action(fig, s.act);
    std::printf("  %s: %.1f ms, %d redraws, %d tight layouts\n", s.what, t, c.replots, c.tights);
  }
  kvbench::printLoad("at the end");
  return 0;
}
