#pragma once
// A line drawn whole or in short pieces (50 points, each overlapping the next by one): a short
// line goes through the plotting library's own drawing, a long one through ours.
#include <algorithm>
#include <vector>

#include <QColor>

#include "plotting/figure/figure.h"

namespace kvtest {

inline void plotInPieces(kv::Axes* ax, const std::vector<double>& x, const std::vector<double>& y, bool pieces) {
  kv::LineProps props;
  props.color = QColor(31, 119, 180);
  const int n = static_cast<int>(x.size());
  for (int s = 0; s + 1 < n; s += pieces ? 49 : n) {
    const int e = pieces ? std::min(n, s + 50) : n;
    ax->plot(std::vector<double>(x.begin() + s, x.begin() + e), std::vector<double>(y.begin() + s, y.begin() + e),
             props);
  }
}

}  // namespace kvtest
