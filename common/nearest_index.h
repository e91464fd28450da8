#pragma once
// The one nearest-index rule of the program: every value looked up on an axis or a grid of
// samples goes through v2in, or through v2inSorted, the same rule by bisection on a sorted axis.
#include <cmath>

#include <Eigen/Core>

#include "common/errors.h"

namespace kv {

// Index of the element nearest v; NaN elements are skipped and the lowest index wins a tie.
// Throws kv::Error for an empty or all-NaN array or a NaN value.
template <class Derived>
Eigen::Index v2in(const Eigen::DenseBase<Derived>& a, double v) {
  if (std::isnan(v)) throw Error("No nearest value to NaN");
  Eigen::Index best = -1;
  double bestDist = 0;
  for (Eigen::Index i = 0; i < a.size(); ++i) {
    const double dist = std::abs(a.derived().coeff(i) - v);
    if (std::isnan(dist)) continue;
    if (best < 0 || dist < bestDist) {
      best = i;
      bestDist = dist;
    }
  }
  if (best < 0) throw Error("No nearest value in an empty or all-NaN array");
  return best;
}

// v2in's index in an ascending array of finite values, found by bisection: for many lookups on a
// long sorted axis, where v2in's scan would take the product of the two lengths.
template <class Derived>
Eigen::Index v2inSorted(const Eigen::DenseBase<Derived>& a, double v) {
  if (!std::isfinite(v) || a.size() == 0) return v2in(a, v);
  // The first index whose value is not below u.
  const auto firstNotBelow = [&a](double u) {
    Eigen::Index lo = 0, hi = a.size();
    while (lo < hi) {
      const Eigen::Index mid = lo + (hi - lo) / 2;
      if (a.derived().coeff(mid) < u) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const Eigen::Index above = firstNotBelow(v);
  if (above == 0) return 0;
  const Eigen::Index below = above - 1;
  // Of equal values and of a tie, the lowest index.
  if (above == a.size() || std::abs(a.derived().coeff(below) - v) <= std::abs(a.derived().coeff(above) - v))
    return firstNotBelow(a.derived().coeff(below));
  return above;
}

}  // namespace kv
