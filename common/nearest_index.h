#pragma once
// The one nearest-index lookup of the program: every value looked up on an axis or a grid of
// samples goes through it.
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

}  // namespace kv
