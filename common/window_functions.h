#pragma once
// Window functions that need only their length, by their lower-case names, in the symmetric
// form used for filtering (not the periodic form of spectral analysis).
#include <vector>

#include <Eigen/Core>
#include <QString>

namespace kv {

// The names windowFunction knows: boxcar, triang, bartlett, hann, hamming, blackman,
// blackmanharris, nuttall, flattop, bohman, parzen, barthann, cosine.
const std::vector<QString>& windowNames();

// The window of `points` samples. Throws kv::Error for an unknown name or fewer than one point.
// The weights are not normalised; some windows of two points are all zero (hann, bartlett).
Eigen::ArrayXd windowFunction(const QString& name, Eigen::Index points);

}  // namespace kv
