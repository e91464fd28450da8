/*
 * Holds the single plan cache, the search for transform lengths of factors 2, 3 and 5, and the
 * zero-padded forward transform through a lane.
 */
#include "common/fft_plans.h"

#include <algorithm>

namespace kv {

PlanCache& plans() {
  static PlanCache cache;
  return cache;
}

// Starts from the next power of two and tries every 5^a 3^b doubled up to atLeast; for 1000 the
// search gives 125 x 8 = 1000 rather than 1024.
Eigen::Index smoothLength(Eigen::Index atLeast) {
  Eigen::Index best = Eigen::Index(1);
  while (best < atLeast) best *= 2;
  for (Eigen::Index p5 = 1; p5 < best; p5 *= 5)
    for (Eigen::Index p35 = p5; p35 < best; p35 *= 3) {
      Eigen::Index n = p35;
      while (n < atLeast) n *= 2;
      best = std::min(best, n);
    }
  return best;
}

void forwardOf(const Plan& p, const Lane& l, Eigen::Index n, const double* y, Eigen::Index count) {
  const Eigen::Index given = std::min(n, count);
  std::copy_n(y, given, l.real);
  std::fill(l.real + given, l.real + n, 0.0);
  p.forwardIn(l);
}

}  // namespace kv
