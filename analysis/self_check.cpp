#include "analysis/self_check.h"

#include <cmath>
#include <complex>
#include <vector>

#include <ceres/ceres.h>
#include <fftw3.h>

#include "common/errors.h"

namespace kv {

namespace {

struct LineCost {
  double x, y;
  template <class T>
  bool operator()(const T* const a, T* r) const {
    r[0] = T(y) - a[0] * T(x);
    return true;
  }
};

}  // namespace

void selfCheckNumerics() {
  // FFT of a cosine of frequency 1 over 8 samples: energy at bins 1 and 7 only.
  const int n = 8;
  std::vector<double> in(n);
  for (int i = 0; i < n; ++i) in[i] = std::cos(2 * M_PI * i / n);
  std::vector<std::complex<double>> out(n / 2 + 1);
  fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
  if (!p) throw Error("FFTW could not plan a transform");
  fftw_execute(p);
  fftw_destroy_plan(p);
  if (std::abs(std::abs(out[1]) - n / 2.0) > 1e-9 || std::abs(out[0]) > 1e-9) throw Error("FFTW gave a wrong transform");

  // y = 3x fitted with a bounded slope in [0, 10].
  double a = 1.0;
  ceres::Problem problem;
  for (int i = 1; i <= 5; ++i)
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<LineCost, 1, 1>(new LineCost{double(i), 3.0 * i}), nullptr, &a);
  problem.SetParameterLowerBound(&a, 0, 0.0);
  problem.SetParameterUpperBound(&a, 0, 10.0);
  ceres::Solver::Options options;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  if (std::abs(a - 3.0) > 1e-6) throw Error("Ceres gave a wrong fit");
}

}  // namespace kv
