#include "analysis/self_check.h"

#include <cmath>
#include <complex>
#include <vector>

#include <fftw3.h>

#include "analysis/bounded_lsq.h"
#include "common/errors.h"

namespace kv {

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

  // y = 3x fitted with a bounded slope in [0, 10] by the program's own solver.
  const auto line = [](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    for (int i = 0; i < 5; ++i) r[i] = 3.0 * (i + 1) - p[0] * (i + 1);
  };
  const double a = solveBoundedLsq(line, 5, Eigen::VectorXd::Constant(1, 1.0), Eigen::VectorXd::Constant(1, 0.0),
                                   Eigen::VectorXd::Constant(1, 10.0))
                       .x[0];
  if (std::abs(a - 3.0) > 1e-6) throw Error("the bounded solver gave a wrong fit");
}

}  // namespace kv
