/*
 * Stacks the first n XY data sets of a group into one map. It checks the members, takes the first
 * longest x axis as the map's axis, orders the columns by group value, copies each member's y into
 * its column, and flags any member whose x leaves that axis.
 */
#include "import/xyz_maker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/errors.h"

namespace kv {

GroupStack stackGroup(const QString& name, const std::vector<const DataSet*>& members, const std::vector<double>& values) {
  const size_t n = values.size();
  if (n == 0) throw Error("The group has no values");
  if (n > members.size()) throw Error("The group has more values than members");
  // The strict > below keeps the earlier member when two have the same length.
  Eigen::Index lmax = -1;
  size_t imax = 0;
  for (size_t i = 0; i < n; ++i) {
    const DataSet* m = members[i];
    if (!m || m->isMap() || m->x.size() == 0) throw Error("A member of the group has no x values");
    if (m->x.size() > lmax) {
      lmax = m->x.size();
      imax = i;
    }
  }
  // Stable order of (value, position): equal values keep both curves in member order.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });

  GroupStack out;
  Eigen::ArrayXd t(static_cast<Eigen::Index>(n));
  // Rows past a shorter member's end stay NaN: members of 5 and 3 samples give a 5-row map whose
  // short column ends in two NaN.
  RowMajorArray z = RowMajorArray::Constant(lmax, static_cast<Eigen::Index>(n), std::numeric_limits<double>::quiet_NaN());
  const Eigen::ArrayXd& w = members[imax]->x;
  for (size_t j = 0; j < n; ++j) {
    const DataSet* m = members[order[j]];
    t[static_cast<Eigen::Index>(j)] = values[order[j]];
    const Eigen::Index len = std::min<Eigen::Index>(m->y.size(), lmax);
    z.col(static_cast<Eigen::Index>(j)).head(len) = m->y.head(len);
    const Eigen::Index common = std::min(m->x.size(), w.size());
    const double span = w.size() ? (w.maxCoeff() - w.minCoeff()) : 0.0;
    // Only the overlapping samples are compared, within 1e-9 of the axis span; the 1e-300 floor
    // keeps a flat axis comparable. A shorter member whose samples match is not flagged.
    if (((m->x.head(common) - w.head(common)).abs() > 1e-9 * std::max(span, 1e-300)).any()) out.xDiffer = true;
  }
  out.map = DataSet::map(name, std::move(t), w, std::move(z));
  return out;
}

}  // namespace kv
