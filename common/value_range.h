#pragma once
// The NaN-ignoring range of a run of values, fast enough to pass over a whole map per action.
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace kv {

// Widens [lo, hi] to take in every p[i] - offset that is not NaN. Start from lo = +inf,
// hi = -inf; they stay so when every value is NaN.
inline void widenRange(const double* p, std::size_t n, double offset, double& lo, double& hi) {
  // Eight independent lanes: the comparisons below skip NaN and vectorise without reordering.
  double l[8], h[8];
  for (int k = 0; k < 8; ++k) {
    l[k] = lo;
    h[k] = hi;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) {
      const double v = p[i + k] - offset;
      l[k] = v < l[k] ? v : l[k];
      h[k] = h[k] < v ? v : h[k];
    }
  for (; i < n; ++i) {
    const double v = p[i] - offset;
    lo = v < lo ? v : lo;
    hi = hi < v ? v : hi;
  }
  for (int k = 0; k < 8; ++k) {
    lo = l[k] < lo ? l[k] : lo;
    hi = hi < h[k] ? h[k] : hi;
  }
}

// The [min, max] of the values that are not NaN; nullopt when there are none.
inline std::optional<std::pair<double, double>> nanMinMax(std::span<const double> a) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  widenRange(a.data(), a.size(), 0.0, lo, hi);
  if (!(lo <= hi)) return std::nullopt;
  return std::make_pair(lo, hi);
}

}  // namespace kv
