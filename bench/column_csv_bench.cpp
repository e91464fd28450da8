// links: kv_state
// Megabytes per second of the column-pair CSV writer on a table shaped like the FFT page's
// dataFFT.csv for 2^20 points: three series over one x, three spectra over the frequencies.
// Every run is printed; the first one in this fresh process is printed on its own.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include "state/column_csv.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const Eigen::Index n = Eigen::Index(1) << 20, m = n / 2 + 1;
  Eigen::ArrayXd x(n), a(n), b(n), c(n), f(m), fa(m), fb(m), fc(m);
  for (Eigen::Index k = 0; k < n; ++k) {
    x[k] = 0.001 * double(k);
    a[k] = std::sin(2 * M_PI * 50 * x[k]) + 0.3 * std::sin(0.5 * x[k]);
    b[k] = 0.3 * std::sin(0.5 * x[k]);
    c[k] = a[k] - b[k];
  }
  for (Eigen::Index k = 0; k < m; ++k) {
    f[k] = double(k) / (double(n) * 0.001);
    fa[k] = std::abs(std::sin(double(k) * 0.37)) * 1e3 / (1 + double(k));
    fb[k] = fa[k] * 1e-3;
    fc[k] = fa[k] - fb[k];
  }
  auto view = [](const Eigen::ArrayXd& v) { return std::span<const double>(v.data(), size_t(v.size())); };
  const QString xl = QStringLiteral("x"), yl = QStringLiteral("y");
  const std::vector<kv::ColumnPairView> cols = {
      {QStringLiteral("Data"), xl, yl, view(x), view(a)},     {QStringLiteral("DC"), xl, yl, view(x), view(b)},
      {QStringLiteral("AC"), xl, yl, view(x), view(c)},       {QStringLiteral("Data FFT"), xl, yl, view(f), view(fa)},
      {QStringLiteral("DC FFT"), xl, yl, view(f), view(fb)}, {QStringLiteral("AC FFT"), xl, yl, view(f), view(fc)}};
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("dataFFT.csv"));
  std::vector<double> runs;
  double first = 0, mb = 0;
  for (int k = 0; k <= 10; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    kv::writeColumnPairViews(path, cols, n);
    (k == 0 ? first : runs.emplace_back()) = msSince(t0);
    mb = double(QFileInfo(path).size()) / 1e6;
  }
  std::printf("column-pair CSV, 12 columns x 2^20 rows, %.1f MB: first %.1f ms (%.0f MB/s); runs", mb, first,
              mb / first * 1e3);
  for (double r : runs) std::printf(" %.1f", r);
  std::printf(" ms; MB/s");
  for (double r : runs) std::printf(" %.0f", mb / r * 1e3);
  std::printf(" (target 300)\n");
  return 0;
}
