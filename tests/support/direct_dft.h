#pragma once
// The transforms' oracle: DFT magnitudes summed as written, with no transform library.
#include <algorithm>
#include <cmath>
#include <complex>

#include <Eigen/Core>

namespace kvtest {

// Magnitudes of the first n - n / 2 frequencies of the DFT over n points (y padded with zeros or cut).
inline Eigen::ArrayXd directDft(const Eigen::ArrayXd& y, Eigen::Index n) {
  Eigen::ArrayXd out(n - n / 2);
  for (Eigen::Index k = 0; k < out.size(); ++k) {
    std::complex<double> s = 0;
    for (Eigen::Index t = 0; t < std::min(n, y.size()); ++t)
      s += y[t] * std::polar(1.0, -2.0 * M_PI * static_cast<double>(k * t) / static_cast<double>(n));
    out[k] = std::abs(s);
  }
  return out;
}

}  // namespace kvtest
