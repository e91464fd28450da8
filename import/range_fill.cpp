#include "import/range_fill.h"

#include <cmath>
#include <limits>

#include "common/number_text.h"

namespace kv {

namespace {

// First number above the last one, NaN at either end skipped.
bool descending(const Eigen::ArrayXd& v) {
  Eigen::Index i = 0, j = v.size() - 1;
  while (i < v.size() && std::isnan(v[i])) ++i;
  while (j >= 0 && std::isnan(v[j])) --j;
  return i < j && v[i] > v[j];
}

// An axis of only NaN values (or none) gives NaN at both ends, which writes "nan". An axis stored
// from high to low gives its ends in its own order (the min field takes the first value), so the
// figure's axis runs as the data just loaded does.
std::pair<QString, QString> axisTexts(const Eigen::ArrayXd& v, int decimals, bool inAxisOrder) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool any = false;
  for (double e : v) {
    if (std::isnan(e)) continue;
    any = true;
    lo = std::min(lo, e);
    hi = std::max(hi, e);
  }
  if (!any) lo = hi = std::numeric_limits<double>::quiet_NaN();
  const auto [a, b] = outwardRangeText(lo, hi, decimals);
  if (inAxisOrder && descending(v)) return {QString::fromStdString(b), QString::fromStdString(a)};
  return {QString::fromStdString(a), QString::fromStdString(b)};
}

}  // namespace

RangeTexts rangeTexts(const DataSet& set, bool xyzMode) {
  const int decimals = xyzMode ? 1 : 2;
  const auto [x0, x1] = axisTexts(xyzMode ? set.t : set.x, decimals, true);
  // In XY mode the y fields hold the values' span, not an axis.
  const auto [y0, y1] = axisTexts(xyzMode ? set.w : set.y, decimals, xyzMode);
  return {x0, x1, y0, y1};
}

}  // namespace kv
