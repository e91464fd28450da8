#pragma once
// Peaks of a series by height and prominence, highest first.
#include <vector>

#include <Eigen/Core>

namespace kv {

struct Peak {
  Eigen::Index index;
  double height;
};

// Local maxima (a flat top counts once, at its middle sample, the lower middle for an even
// count; the first and last samples never count) with height >= minHeight and topographic
// prominence >= minProminence, sorted by height (earlier first on ties), at most n of them.
std::vector<Peak> findPeaks(const Eigen::ArrayXd& y, double minHeight, double minProminence, size_t n);

// The peaks that peak marks show: threshold = max(y, NaN ignored) * percent / 100 for height and
// prominence alike. Throws kv::Error for an empty series.
std::vector<Peak> maxPeaks(const Eigen::ArrayXd& y, size_t n, double percent = 10.0);

}  // namespace kv
