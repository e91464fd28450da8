#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/nearest_index.h"

namespace kv {
namespace {

Eigen::ArrayXd arr(const std::vector<double>& v) { return Eigen::Map<const Eigen::ArrayXd>(v.data(), Eigen::Index(v.size())); }

TEST(V2in, NearestIndexIgnoringNaN) {
  Eigen::ArrayXd a(4);
  a << 1, 2, 3, 4;
  EXPECT_EQ(v2in(a, 2.5), 1);
  EXPECT_EQ(v2in(a, 100), 3);
  Eigen::ArrayXd b(3);
  b << 1, NAN, 3;
  EXPECT_EQ(v2in(b, 1.9), 0);
  EXPECT_EQ(v2in(b, 2.1), 2);
  Eigen::ArrayXd nan(2);
  nan << NAN, NAN;
  EXPECT_THROW(v2in(nan, 1), Error);
  EXPECT_THROW(v2in(Eigen::ArrayXd(), 1), Error);
  EXPECT_THROW(v2in(a, NAN), Error);
}

// The image tool's lookups (the align trace's frequency) take the same rule.
TEST(V2in, TakesTheLowerOnTiesAndSkipsNaN) {
  const Eigen::ArrayXd a = arr({0, 1, 2, 3});
  EXPECT_EQ(v2in(a, 2.5), 2);
  EXPECT_EQ(v2in(a, 2.6), 3);
  EXPECT_EQ(v2in(a, -7), 0);
  EXPECT_EQ(v2in(arr({NAN, 5, 4}), 0), 2);
  EXPECT_THROW(v2in(arr({NAN}), 0), Error);
  EXPECT_THROW(v2in(arr({}), 0), Error);
}

// The bisection gives v2in's index on sorted axes: repeated values, ties halfway, both ends and
// values beyond them, infinite values.
TEST(V2inSorted, GivesV2insIndexOnAscendingArrays) {
  const std::vector<double> axes[] = {{4}, {0, 1, 2, 3}, {0, 0, 1, 2, 2, 2, 5}, {-3, -1, -1, 0.5, 7, 7}};
  for (const auto& v : axes) {
    const Eigen::ArrayXd a = arr(v);
    std::vector<double> values{-INFINITY, INFINITY, -100, 100};
    for (size_t i = 0; i < v.size(); ++i) {
      values.push_back(v[i]);
      values.push_back(v[i] - 0.25);
      values.push_back(v[i] + 0.25);
      if (i + 1 < v.size()) values.push_back((v[i] + v[i + 1]) / 2);
    }
    for (double x : values) EXPECT_EQ(v2inSorted(a, x), v2in(a, x)) << "at " << x << " on " << a.transpose();
  }
  EXPECT_THROW(v2inSorted(arr({}), 0), Error);
  EXPECT_THROW(v2inSorted(arr({0, 1}), NAN), Error);
}

}  // namespace
}  // namespace kv
