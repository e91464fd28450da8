#pragma once
// The transforms' oracles: DFT magnitudes and centred convolutions summed as written, with no
// transform library.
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

// The first count values of the full convolution of data with w from (M - 1) / 2 on, zeros
// beyond the data's ends.
inline Eigen::ArrayXd centredSums(const Eigen::ArrayXd& data, const Eigen::ArrayXd& w, Eigen::Index count) {
  const Eigen::Index M = w.size();
  Eigen::ArrayXd out(count);
  for (Eigen::Index k = 0; k < count; ++k) {
    double s = 0;
    for (Eigen::Index i = 0; i < M; ++i) {
      const Eigen::Index j = k + (M - 1) / 2 - i;
      if (j >= 0 && j < data.size()) s += w[i] * data[j];
    }
    out[k] = s;
  }
  return out;
}

}  // namespace kvtest
