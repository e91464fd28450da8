#include "import/range_fill.h"

#include <cmath>
#include <limits>

#include "common/number_text.h"

namespace kv {

namespace {

// An axis of only NaN values (or none) gives NaN at both ends, which writes "nan".
std::pair<QString, QString> axisTexts(const Eigen::ArrayXd& v, int decimals) {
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
  return {QString::fromStdString(a), QString::fromStdString(b)};
}

}  // namespace

RangeTexts rangeTexts(const DataSet& set, bool xyzMode) {
  const int decimals = xyzMode ? 1 : 2;
  const auto [x0, x1] = axisTexts(xyzMode ? set.t : set.x, decimals);
  const auto [y0, y1] = axisTexts(xyzMode ? set.w : set.y, decimals);
  return {x0, x1, y0, y1};
}

}  // namespace kv
