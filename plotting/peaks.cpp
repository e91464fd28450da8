/*
 * Finds local maxima of a series and keeps those high and prominent enough, highest first.
 * maxPeaks turns a percentage of the series maximum into both thresholds and passes them to
 * findPeaks.
 */
#include "plotting/peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"

namespace kv {

std::vector<Peak> findPeaks(const Eigen::ArrayXd& y, double minHeight, double minProminence, size_t n) {
  std::vector<Peak> found;
  const Eigen::Index len = y.size();
  Eigen::Index i = 1;
  while (i < len - 1) {
    if (y[i - 1] < y[i]) {
      Eigen::Index ahead = i + 1;
      while (ahead < len - 1 && y[ahead] == y[i]) ++ahead;
      // A rise followed, after any flat run, by a fall is a peak. For [0,2,2,2,1]: i=1, ahead=4,
      // so mid=(1+3)/2=2. A flat run that ends in a rise is skipped whole.
      if (y[ahead] < y[i]) {
        const Eigen::Index mid = (i + ahead - 1) / 2;
        const double h = y[mid];
        // Prominence: lowest point on each side before a strictly higher sample or the end.
        double leftMin = h, rightMin = h;
        for (Eigen::Index k = i - 1; k >= 0 && !(y[k] > h); --k) leftMin = std::min(leftMin, y[k]);
        for (Eigen::Index k = ahead; k < len && !(y[k] > h); ++k) rightMin = std::min(rightMin, y[k]);
        const double prominence = h - std::max(leftMin, rightMin);
        if (h >= minHeight && prominence >= minProminence) found.push_back({mid, h});
        // Scanning resumes after the flat run, so one plateau yields at most one peak.
        i = ahead;
        continue;
      }
      i = ahead;
      continue;
    }
    ++i;
  }
  std::stable_sort(found.begin(), found.end(), [](const Peak& a, const Peak& b) { return a.height > b.height; });
  if (found.size() > n) found.resize(n);
  return found;
}

std::vector<Peak> maxPeaks(const Eigen::ArrayXd& y, size_t n, double percent) {
  if (y.size() == 0) throw Error("No line to find peaks on");
  double top = -std::numeric_limits<double>::infinity();
  for (double v : y)
    if (!std::isnan(v)) top = std::max(top, v);
  // With percent 10 and a maximum of 5, both thresholds are 0.5. NaN samples are skipped only when
  // finding this maximum.
  const double h = top * percent / 100.0;
  return findPeaks(y, h, h, n);
}

}  // namespace kv
