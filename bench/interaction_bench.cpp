// links: kv_app
// Slider drags over a 4000 x 4000 map (or the size given) in "Selected", in the first tab of a
// project window: redraws per second and map renders during the drag (targets: >= 60 and 0), the
// release, and XY mode with 50 curves of 10 000 points (offscreen).
#define KV_BENCH_COUNT_ALLOCS
#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "workspace/core_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since t0 in milliseconds, read from the steady clock so changes to the system time
// cannot skew the figures.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes the samples by value, so sorting leaves the caller's vector in its original order. With an
// even count it returns the upper middle value: the 30 release samples give index 15 and the 5 XY
// samples give index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void setText(QLineEdit* e, const char* s) { e->setText(QString::fromLatin1(s)); }

}  // namespace

int main(int argc, char** argv) {
  // The workspace writes into the user folder: keep the real one untouched.
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  kv::projectWindow pw(&app, nullptr, QStringLiteral("Untitled Project(*)"));
  pw.show();
  app.processEvents();
  kv::coreWindow* ws = pw.tbw->wdg;
  // Map data is plotted in the XYZ import mode. The button is clicked only when that mode is off.
  if (!ws->impw()->xyz->isChecked()) ws->impw()->xyz->click();

  // The map: x 0..20 (n columns), y 0..100 (n rows).
  const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 4000;
  // The columns follow t (x from 0 to 20) and the rows follow w (y from 0 to 100). With n = 4000
  // the column step is 20/3999, about 0.005.
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(n, 0, 20), w = Eigen::ArrayXd::LinSpaced(n, 0, 100);
  kv::RowMajorArray z(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) z(i, j) = std::sin(t[j]) * std::cos(w[i] / 10) + 0.01 * j;
  const QString key = QStringLiteral("map");
  // The data set is stored under its key and its name is added to the box, so the submit below can
  // plot it.
  ws->d[key] = kv::DataSet::map(key, t, w, z);
  ws->dataBox->addItem(key);
  ws->singleMode->setChecked(true);
  setText(ws->xValue, "5");
  setText(ws->yValue, "50");
  setText(ws->xminValue, "0");
  setText(ws->xmaxValue, "20");
  setText(ws->yminValue, "0");
  setText(ws->ymaxValue, "100");
  setText(ws->xbgValue, "0");
  // Builds the map and its two slice plots. The drag figures below read cs2D and lineplotspec, so
  // the run stops if either is missing.
  ws->submitButtonPushed();
  if (!ws->drawn().cs2D || !ws->drawn().lineplotspec) {
    std::puts("the plot failed");
    return 1;
  }
  app.processEvents();

  const int steps = 300;
  // Baseline for the render count. Only renders after this point are counted, and the target is
  // none during the drags.
  const int rendersBefore = ws->drawn().cs2D->renderCount();
  kvbench::allocs().start();
  auto t0 = Clock::now();
  // Each step's events are processed before the next, as a drag's mouse moves arrive one by one.
  for (int k = 0; k < steps; ++k) {
    // Moves the slider to 500, 503, ... up to 1397. The y drag below moves its slider from 1000 to
    // 1598 in steps of 2.
    ws->figures().sliderx->setValue(500 + k * 3);
    QApplication::processEvents();
  }
  const double xms = msSince(t0);
  // The bytes asked for per step. They are later divided by n * n (16 000 000 for the default map)
  // to give bytes per map element.
  const double xBytes = double(kvbench::allocs().asked) / steps;
  kvbench::allocs().start();
  t0 = Clock::now();
  for (int k = 0; k < steps; ++k) {
    ws->figures().slidery->setValue(1000 + k * 2);
    QApplication::processEvents();
  }
  const double yms = msSince(t0);
  const double yBytes = double(kvbench::allocs().asked) / steps;
  kvbench::allocs().stop();
  const int rendersDuring = ws->drawn().cs2D->renderCount() - rendersBefore;
  std::printf("%d x %d map:\n", n, n);
  kvbench::printLoad("after the drags");
  std::printf("x drag: %.0f redraws/s (%.2f ms each, right slice of %zu points)\n", steps * 1000.0 / xms, xms / steps,
              ws->drawn().lineplotspec->ydata().size());
  std::printf("y drag: %.0f redraws/s (%.2f ms each, left slice of %zu points)\n", steps * 1000.0 / yms, yms / steps,
              ws->drawn().lineplotdyn->ydata().size());
  std::printf("map renders during the drags: %d\n", rendersDuring);
  std::printf("allocated per drag step: x %.4f, y %.4f bytes per map element\n", xBytes / (double(n) * n),
              yBytes / (double(n) * n));

  // Each slider is moved first, then its sliderReleased signal is emitted by hand, so only the
  // release handling is timed. The 15 rounds give 30 samples.
  std::vector<double> rel;
  for (int k = 0; k < 15; ++k) {
    ws->figures().sliderx->setValue(600 + k);
    t0 = Clock::now();
    emit ws->figures().sliderx->sliderReleased();
    rel.push_back(msSince(t0));
    ws->figures().slidery->setValue(900 + k);
    t0 = Clock::now();
    emit ws->figures().slidery->sliderReleased();
    rel.push_back(msSince(t0));
  }
  std::printf("release: median %.2f ms, worst %.2f ms (map renders: %d)\n", median(rel),
              *std::max_element(rel.begin(), rel.end()), ws->drawn().cs2D->renderCount() - rendersBefore);

  // XY mode: 50 curves of 10 000 points on the left figure.
  ws->impw()->xy->click();
  const int curves = 50, points = 10000;
  QStringList keys;
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(points, 0, 100);
  for (int c = 0; c < curves; ++c) {
    const QString k = QStringLiteral("curve %1").arg(c);
    // Curve c is sin(x / (5 + c)) shifted up by c.
    ws->d[k] = kv::DataSet::curve(k, x, (x / (5 + c)).sin() + c);
    keys << k;
  }
  setText(ws->xminValue, "0");
  setText(ws->xmaxValue, "100");
  setText(ws->xnormValue, "0");
  ws->legcb->setChecked(false);
  std::vector<double> xy;
  // Each round times a full redraw: the axis is cleared, the keys and ranges are set, then the
  // curves are plotted, labelled and drawn.
  for (int r = 0; r < 5; ++r) {
    t0 = Clock::now();
    ws->customAxClear(ws->figures().axdyn);
    ws->drawn().nd = keys;
    ws->drawn().xyr = {0, 100, 0, 1};
    ws->plotxymode(ws->figures().figdyn, ws->figures().axdyn, false, {0});
    ws->addLabel(ws->figures().axdyn, ws->figures().optsDynW.get());
    ws->figures().figdyn->draw();
    xy.push_back(msSince(t0));
  }
  std::printf("XY plot, %d curves x %d points: median %.1f ms (%zu lines)\n", curves, points, median(xy),
              ws->figures().axdyn->lines().size());
  return 0;
}
