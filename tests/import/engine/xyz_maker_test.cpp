/*
 * Tests stackGroup, which stacks curve data sets into one map named after the group. Columns are
 * ordered by each member's value, and rows follow the longest member, with NaN below shorter ones.
 * A flag tells whether the members' x values differ. Refusals cover an empty or too long value
 * list and a member that is already a map.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "import/xyz_maker.h"

namespace {

// Gives x = 0, xstep, ..., (n-1)*xstep and y = x + offset; curve(5, 300) has y values 300 to 304.
kv::DataSet curve(int n, double offset, double xstep = 1.0) {
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(n, 0, (n - 1) * xstep);
  return kv::DataSet::curve("m", x, x + offset);
}

}  // namespace

TEST(XyzMaker, StacksMembersByValueWithNaNBelowShortOnes) {
  kv::DataSet a = curve(5, 300), b = curve(8, 100), c = curve(6, 200);
  // The values 30, 10 and 20 order the columns b, c, a. Column 0 is b (y 100..107), column 1 is c
  // (200..205) and column 2 is a (300..304).
  auto g = kv::stackGroup("G1", {&a, &b, &c}, {30, 10, 20});
  EXPECT_EQ(g.map.a, "G1");
  EXPECT_TRUE(g.map.isMap());
  EXPECT_EQ(g.map.t.size(), 3);
  EXPECT_EQ(g.map.t[0], 10);
  EXPECT_EQ(g.map.t[2], 30);
  EXPECT_EQ(g.map.w.size(), 8);
  ASSERT_EQ(g.map.d.rows(), 8);
  EXPECT_EQ(g.map.d(7, 0), 107);  // the 8-sample member fills column 0
  // c has six samples, so row 5 holds 205 and row 6 on is NaN.
  EXPECT_EQ(g.map.d(5, 1), 205);
  EXPECT_TRUE(std::isnan(g.map.d(6, 1)));
  EXPECT_EQ(g.map.d(4, 2), 304);
  EXPECT_TRUE(std::isnan(g.map.d(5, 2)));
  EXPECT_FALSE(g.xDiffer);
}

TEST(XyzMaker, EqualValuesKeepBothCurvesInOrder) {
  kv::DataSet a = curve(3, 1), b = curve(3, 2), c = curve(3, 3);
  // a and b share the value 5 and keep their given order ahead of c.
  auto g = kv::stackGroup("G", {&a, &b, &c}, {5, 5, 7});
  EXPECT_EQ(g.map.d(0, 0), 1);
  EXPECT_EQ(g.map.d(0, 1), 2);
  EXPECT_EQ(g.map.d(0, 2), 3);
}

TEST(XyzMaker, LongestFirstGivesW_FewerValuesUseFirstMembers_DifferentXFlagged) {
  kv::DataSet a = curve(4, 0), b = curve(4, 10, 2.0), c = curve(9, 20);
  // Two values for three members means only a and b are stacked. w comes from a, the first of the
  // two four-sample members. b's x step of 2 makes xDiffer true.
  auto g = kv::stackGroup("G", {&a, &b, &c}, {1, 2});
  EXPECT_EQ(g.map.t.size(), 2);
  EXPECT_EQ(g.map.w[3], 3.0);  // from a, the first of the two longest
  EXPECT_TRUE(g.xDiffer);
}

TEST(XyzMaker, Refusals) {
  kv::DataSet a = curve(3, 0), b = curve(3, 1);
  kv::DataSet map = kv::DataSet::map("M", Eigen::ArrayXd::Zero(2), Eigen::ArrayXd::Zero(2), kv::RowMajorArray::Zero(2, 2));
  EXPECT_THROW(kv::stackGroup("G", {&a, &b}, {}), kv::Error);
  EXPECT_THROW(kv::stackGroup("G", {&a, &b}, {1, 2, 3}), kv::Error);
  // A map member is refused even when the value count matches.
  EXPECT_THROW(kv::stackGroup("G", {&a, &map}, {1, 2}), kv::Error);
}
