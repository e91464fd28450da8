#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/value_range.h"

namespace kv {
namespace {

// NaN is passed over wherever it stands (the eight-lane loop and its tail alike); infinities count.
TEST(ValueRange, NanMinMaxSkipsNaNOnly) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  using R = std::optional<std::pair<double, double>>;
  const struct {
    std::vector<double> values;
    R range;
  } rows[] = {
      {{}, std::nullopt},
      {{nan, nan, nan}, std::nullopt},
      {{nan, 3, nan}, std::pair(3.0, 3.0)},
      {{5, -2, nan, 7, 1, nan, 0, 4, 9, nan, -8}, std::pair(-8.0, 9.0)},
      {{nan, nan, nan, nan, nan, nan, nan, nan, nan, 2}, std::pair(2.0, 2.0)},
      {{1, inf, nan, -inf}, std::pair(-inf, inf)},
  };
  for (const auto& r : rows) EXPECT_EQ(nanMinMax(r.values), r.range) << r.values.size() << " values";
}

}  // namespace
}  // namespace kv
