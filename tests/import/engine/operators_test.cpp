/*
 * Checks how kv::operateData combines a data array y1 with a background, which is either an array
 * or a single number, under a named operator. A Custom formula sees both as y1 and y2, and Mirror,
 * None or an unknown name leave y2 aside. A length mismatch or a failing formula is raised as
 * OperateError with one fixed message, while differing x arrays only set differentX. It also
 * checks the "op -> key" background entry text, and background points that average y at the
 * nearest samples before subtracting that mean from a curve or a map.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "import/operators.h"

namespace {

using Values = std::vector<double>;
// Eigen::Map only views the vector's buffer, so converting to ArrayXd on return copies the values
// into an array that owns them.
Eigen::ArrayXd arrayOf(const Values& v) { return Eigen::Map<const Eigen::ArrayXd>(v.data(), Eigen::Index(v.size())); }

void expectArray(const Eigen::ArrayXd& got, const Values& expected, const char* what) {
  // ASSERT_EQ returns from this helper alone, which skips the element loop on a size mismatch
  // instead of indexing past the end.
  ASSERT_EQ(got.size(), Eigen::Index(expected.size())) << what;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(got[Eigen::Index(i)], expected[i]) << what << " at " << i;
}

TEST(OperateData, OperatorTable) {
  // Worked values: Divide gives 3/2 = 1.5 in the last slot, Custom "y1-2*y2" gives 1-2, 2-2, 3-4 =
  // -1, 0, -1, and the formula "2" is spread to all three points.
  const Eigen::ArrayXd y1 = arrayOf({1, 2, 3}), y2 = arrayOf({1, 1, 2});
  const struct {
    const char* op;
    const char* formula;
    Values expected;
  } cases[] = {
      {"Subtract", "", {0, 1, 1}},
      {"Add", "", {2, 3, 5}},
      {"Divide", "", {1, 2, 1.5}},
      {"Multiply", "", {1, 2, 6}},
      {"Mirror", "", {3, 2, 1}},
      {"Custom", "y1-2*y2", {-1, 0, -1}},
      {"Custom", "y1-y2", {0, 1, 1}},
      {"Custom", "2", {2, 2, 2}},
      {"None", "", {1, 2, 3}},
      {"Foo", "", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const kv::OperatedData r = kv::operateData(c.op, y1, kv::FormulaValue(y2), c.formula);
    expectArray(r.y, c.expected, c.op);
    // No x arrays are passed here, so no case is flagged.
    EXPECT_FALSE(r.differentX) << c.op;
  }
}

TEST(OperateData, SingleNumberBackgroundAndIeeeResults) {
  const Eigen::ArrayXd y1 = arrayOf({1, 0, -1});
  // A plain double serves as the background and is applied to every point.
  expectArray(kv::operateData("Subtract", y1, 1.0).y, {0, -1, -2}, "Subtract 1");
  const Eigen::ArrayXd d = kv::operateData("Divide", y1, 0.0).y;
  // Division by zero follows IEEE rules: 1/0 is +inf, 0/0 is NaN and -1/0 is -inf. NaN is tested
  // with isnan because it never compares equal.
  EXPECT_EQ(d[0], INFINITY);
  EXPECT_TRUE(std::isnan(d[1]));
  EXPECT_EQ(d[2], -INFINITY);
}

TEST(OperateData, OtherLengthsAndFailingFormulasAreRefused) {
  const Eigen::ArrayXd y1 = arrayOf({1, 2, 3}), shortY2 = arrayOf({1, 1});
  for (const char* op : {"Subtract", "Add", "Divide", "Multiply", "Custom"}) {
    try {
      kv::operateData(op, y1, kv::FormulaValue(shortY2), "y1-y2");
      ADD_FAILURE() << op << " accepted a background of another length";
    } catch (const kv::OperateError& e) {
      EXPECT_STREQ(e.what(), "Make sure the operated data have same length") << op;
      // what() is the fixed text for the user, and reason() must carry a non-empty detail on top
      // of it.
      EXPECT_FALSE(e.reason().empty()) << op;
    }
  }
  // y2 plays no part in these.
  expectArray(kv::operateData("Mirror", y1, kv::FormulaValue(shortY2)).y, {3, 2, 1}, "Mirror");
  expectArray(kv::operateData("None", y1, kv::FormulaValue(shortY2)).y, {1, 2, 3}, "None");

  const Eigen::ArrayXd y2 = arrayOf({1, 1, 2});
  // An unknown name, empty text, a call and an unclosed bracket must all be refused with the same
  // length message, whatever made them fail.
  for (const char* formula : {"y1*z", "", "linspace(0,1)", "y1["}) {
    try {
      kv::operateData("Custom", y1, kv::FormulaValue(y2), formula);
      ADD_FAILURE() << formula << " was accepted";
    } catch (const kv::OperateError& e) {
      EXPECT_STREQ(e.what(), "Make sure the operated data have same length") << formula;
    }
  }
}

TEST(OperateData, DifferentXValuesAreFlagged) {
  const Eigen::ArrayXd y1 = arrayOf({1, 2, 3}), y2 = arrayOf({1, 1, 2});
  const Eigen::ArrayXd x = arrayOf({0, 1, 2});
  const struct {
    const char* op;
    Values x2;
    bool flagged;
  } cases[] = {
      {"Subtract", {0, 1, 2}, false},
      {"Subtract", {0, 1, 2 + 1e-12}, false},  // within 1e-9 of the span
      {"Subtract", {0, 1, 2.1}, true},
      {"Custom", {0, 1.5, 2}, true},
      {"Mirror", {0, 1.5, 2}, false},
      {"None", {0, 1.5, 2}, false},
  };
  for (const auto& c : cases) {
    const kv::OperatedData r = kv::operateData(c.op, y1, kv::FormulaValue(y2), "y1-y2", x, arrayOf(c.x2));
    EXPECT_EQ(r.differentX, c.flagged) << c.op << " " << c.x2[1] << " " << c.x2[2];
    // Flagging different x never stops the result from being computed.
    if (std::string(c.op) == "Subtract") expectArray(r.y, {0, 1, 1}, "still computed");
  }
  EXPECT_STREQ(kv::kOperatedXNote, "Operated data have different x values");
}

TEST(BackgroundEntry, OperatorAndKey) {
  EXPECT_EQ(kv::backgroundEntryText("Subtract", "K"), "Subtract -> K");
  const auto e = kv::parseBackgroundEntry("Subtract -> K");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "Subtract");
  EXPECT_EQ(e->key, "K");
  const auto two = kv::parseBackgroundEntry("Custom -> a.txt -> more");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->op, "Custom");
  EXPECT_EQ(two->key, "a.txt");
  // Without the blanks around the arrow, the text is not read as an entry. Fields after the second
  // arrow are dropped, as the case above shows.
  EXPECT_FALSE(kv::parseBackgroundEntry("Subtract->K"));
}

// The field as the plot reads it, through the subtraction the curves and left slices take.
TEST(BackgroundPoints, MeanAtNearestSamplesIsSubtracted) {
  // Here y = x + 5. "3,0" finds the samples at 3 and 0 and subtracts (8+5)/2 = 6.5. "1.4" snaps to
  // x=1 and gives 6. "9" snaps to the last sample and gives 10. A leading 0, any unreadable field
  // or a trailing empty field subtracts nothing.
  const Eigen::ArrayXd x = arrayOf({0, 1, 2, 3, 4, 5});
  const Eigen::ArrayXd y = arrayOf({5, 6, 7, 8, 9, 10});
  const struct {
    const char* text;
    double subtracted;
  } cases[] = {
      {"1,3", 7},     {"3,0", 6.5}, {" 1 , 3 ", 7}, {"1.4", 6}, {"0,3", 0}, {"a,3", 0},
      {"0", 0},       {"", 0},      {"1,", 0},      {"9", 10},
  };
  for (const auto& c : cases) {
    Eigen::ArrayXd got = y;
    kv::subtractBackgroundPoints(x, got, kv::parseBackgroundPoints(c.text));
    expectArray(got, {5 - c.subtracted, 6 - c.subtracted, 7 - c.subtracted, 8 - c.subtracted, 9 - c.subtracted,
                      10 - c.subtracted},
                c.text);
  }
  EXPECT_FALSE(kv::backgroundPointsSet(kv::parseBackgroundPoints("0,5")));
  // Only a leading 0 switches the points off; a 0 later in the list is an ordinary point.
  EXPECT_TRUE(kv::backgroundPointsSet(kv::parseBackgroundPoints("5,0")));
  // A NaN sample is never the nearest; a NaN point has no nearest sample.
  Eigen::ArrayXd withNaN = arrayOf({1, 50, 3});
  // The point 1.1 is 1.1 from x=0 and 0.9 from x=2, and the NaN sample is skipped, so y=3 is
  // subtracted: {1-3, 50-3, 3-3}.
  kv::subtractBackgroundPoints(arrayOf({0, NAN, 2}), withNaN, {1.1});
  expectArray(withNaN, {-2, 47, 0}, "NaN x");
  Eigen::ArrayXd kept = y;
  EXPECT_THROW(kv::subtractBackgroundPoints(x, kept, kv::parseBackgroundPoints("nan")), kv::Error);
}

TEST(BackgroundPoints, MapColumnsAtNearestXAreAveraged) {
  const Eigen::ArrayXd t = arrayOf({0, 1, 2});
  kv::MapArray d(2, 3);
  // The comma initializer fills rows, so the columns for t = 0, 1, 2 are {1,4}, {2,5} and {3,6}.
  // Points 2 and 1 average the last two columns to {2.5, 5.5}, and -7 snaps to the first column.
  d << 1, 2, 3, 4, 5, 6;
  expectArray(kv::backgroundColumn(t, d, kv::parseBackgroundPoints("2,1")), {2.5, 5.5}, "column");
  expectArray(kv::backgroundColumn(t, d, kv::parseBackgroundPoints("-7")), {1, 4}, "first column");
}

}  // namespace
