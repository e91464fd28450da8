/*
 * Tests computeXYCurves, which reads the named curves from a data dictionary and applies the
 * requested formulas, backgrounds, absolute values and normalising. It hands each finished curve
 * to a sink in request order and returns the axis limits. Because the sink receives curves one by
 * one, a test still sees the curves sent before a failure. Some failures only mark a curve with
 * operationFailed and keep it unchanged, while others throw kv::Error.
 */
#include <gtest/gtest.h>

#include "common/errors.h"
#include "plotting/xy_curves.h"

namespace {

// A is x² and B is 2x on 21 points 0..2, step 0.1. short holds only the first 10 points, so it
// cannot pair with a 21-point curve.
kv::DataDict curves() {
  kv::DataDict d;
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(21, 0, 2);
  d["A"] = kv::DataSet::curve("A", x, x.square());
  d["B"] = kv::DataSet::curve("B", x, 2 * x);
  d["short"] = kv::DataSet::curve("short", x.head(10), x.head(10));
  return d;
}

// Keeps every curve as it is emitted, so curves sent before an exception stay visible.
struct DrawnCurves {
  std::vector<kv::XYCurve> curves;
  std::function<void(kv::XYCurve&&)> sink() {
    return [this](kv::XYCurve&& c) { curves.push_back(std::move(c)); };
  }
};

}  // namespace

TEST(XYCurves, TwoCurvesInOrderWithLimits) {
  kv::DataDict d = curves();
  kv::XYRequest req;
  req.nd = {"A", "B"};
  req.xyr = {0, 2, 0, 0};
  DrawnCurves out;
  auto r = kv::computeXYCurves(d, req, out.sink());
  ASSERT_EQ(out.curves.size(), 2u);
  EXPECT_EQ(out.curves[0].legend, "A");
  EXPECT_DOUBLE_EQ(out.curves[0].y[20], 4.0);
  // Each curve's wheel position is its index over the count: the second of two gets 1/2.
  EXPECT_DOUBLE_EQ(out.curves[1].wheelFraction, 0.5);
  EXPECT_EQ(*r.xlim, std::make_pair(0.0, 2.0));
  EXPECT_DOUBLE_EQ(r.ylim->first, 0.0);
  // The top limit is the largest value 4 moved 5% outward.
  EXPECT_DOUBLE_EQ(r.ylim->second, 4.2);
}

TEST(XYCurves, BackgroundOperatorsPairByPosition) {
  kv::DataDict d = curves();
  kv::XYRequest req;
  req.nd = {"A", "A", "A"};
  req.xyr = {0, 2, 0, 0};
  req.bgOn = true;
  // Background rows pair with curves by position. The first curve subtracts B. The second meets
  // the shorter curve short and fails. The third has no row.
  req.bgRows = {"Subtract -> B", "Subtract -> short"};
  DrawnCurves out;
  kv::computeXYCurves(d, req, out.sink());
  ASSERT_EQ(out.curves.size(), 3u);
  EXPECT_DOUBLE_EQ(out.curves[0].y[20], 4.0 - 4.0);  // x² − 2x at 2
  EXPECT_DOUBLE_EQ(out.curves[0].y[5], 0.25 - 1.0);
  EXPECT_FALSE(out.curves[0].operationFailed);
  EXPECT_TRUE(out.curves[1].operationFailed);  // shorter background: curve kept
  EXPECT_DOUBLE_EQ(out.curves[1].y[20], 4.0);
  EXPECT_TRUE(out.curves[2].operationFailed);  // no entry for the third curve
  req.bgRows = {"Subtract -> missing"};
  req.nd = {"A"};
  DrawnCurves zero;
  kv::computeXYCurves(d, req, zero.sink());
  // A background key that names no data set subtracts nothing.
  EXPECT_DOUBLE_EQ(zero.curves[0].y[20], 4.0);  // a missing background counts as 0
}

TEST(XYCurves, BackgroundIsNormalisedAsItsCurveIs) {
  kv::DataDict d = curves();
  kv::XYRequest req;
  req.nd = {"A"};
  req.xyr = {0, 2, 0, 0};
  req.normatx = true;  // by the largest |y|: x²/4 and 2x/4
  req.bgOn = true;
  req.bgRows = {"Subtract -> B"};
  DrawnCurves out;
  kv::computeXYCurves(d, req, out.sink());
  // The background is scaled by A's largest |y|, 4: at x 1 this gives 1/4 - 2/4.
  EXPECT_DOUBLE_EQ(out.curves[0].y[10], 0.25 - 0.5);  // at x = 1
  EXPECT_DOUBLE_EQ(out.curves[0].y[20], 0.0);
}

// Absolute values, then the background points' mean at the nearest cut x, then normalising.
TEST(XYCurves, BackgroundPointsComeBetweenAbsoluteValuesAndNormalising) {
  kv::DataDict d = curves();
  const Eigen::ArrayXd x = d["A"].x;
  d["neg"] = kv::DataSet::curve("neg", x, -x.square());
  const struct {
    const char* key;
    std::vector<double> points;
    bool abs, norm;
    double at0, at2;
  } rows[] = {
      {"A", {1, 2}, false, false, -2.5, 1.5},  // less (1 + 4) / 2
      {"neg", {1, 2}, true, true, -1, 0.6},    // |y| less 2.5, over the largest |value| 2.5
      {"A", {1.04}, false, false, -1, 3},      // the sample nearest 1.04 is x = 1
      {"A", {0, 2}, false, false, 0, 4},       // first point 0: none
  };
  for (const auto& r : rows) {
    kv::XYRequest req;
    req.nd = {r.key};
    req.xyr = {0, 2, 0, 0};
    // tscatter holds the background x points.
    req.tscatter = r.points;
    req.absmode = r.abs;
    req.normatx = r.norm;
    DrawnCurves out;
    kv::computeXYCurves(d, req, out.sink());
    ASSERT_EQ(out.curves[0].y.size(), 21) << r.key;
    EXPECT_DOUBLE_EQ(out.curves[0].y[0], r.at0) << r.key << " " << r.points[0];
    EXPECT_DOUBLE_EQ(out.curves[0].y[20], r.at2) << r.key << " " << r.points[0];
  }
}

// A curve whose values end before its x values (no reader makes one) has no value at a point
// beyond them: refused, not read past its end.
TEST(XYCurves, BackgroundPointsBeyondTheValuesAreRefused) {
  kv::DataDict d = curves();
  const Eigen::ArrayXd x = d["A"].x;
  d["ragged"] = kv::DataSet::curve("ragged", x, x.head(10));
  kv::XYRequest req;
  req.nd = {"ragged"};
  req.xyr = {0, 2, 0, 0};
  req.tscatter = {0.5};
  DrawnCurves inside;
  kv::computeXYCurves(d, req, inside.sink());
  // Index 5 is x 0.5, and its own value 0.5 is the background, which leaves 0.
  EXPECT_DOUBLE_EQ(inside.curves[0].y[5], 0.0);
  req.tscatter = {0.5, 2};
  DrawnCurves beyond;
  try {
    kv::computeXYCurves(d, req, beyond.sink());
    ADD_FAILURE() << "a point beyond the values was taken";
  } catch (const kv::Error& e) {
    EXPECT_STREQ(e.what(), "there are fewer values than x values to take background points from");
  }
}

TEST(XYCurves, QuarterTurn) {
  kv::DataDict d = curves();
  kv::XYRequest req;
  req.nd = {"A"};
  req.xyr = {0, 2, 0, 0};
  req.rotate = true;
  DrawnCurves out;
  auto r = kv::computeXYCurves(d, req, out.sink());
  EXPECT_DOUBLE_EQ(out.curves[0].x[20], 4.0);  // former y across
  EXPECT_DOUBLE_EQ(out.curves[0].y[20], 2.0);  // former x up
  EXPECT_EQ(*r.ylim, std::make_pair(0.0, 2.0));
  // After the turn, the former y limits become the x limits and come back high end first.
  EXPECT_DOUBLE_EQ(r.xlim->first, 4.2);
  EXPECT_DOUBLE_EQ(r.xlim->second, 0.0);
}

TEST(XYCurves, FormulasAndFailures) {
  kv::DataDict d = curves();
  kv::XYRequest req;
  req.nd = {"B"};
  req.xyr = {1, 2, 0, 0};
  req.xFormulaOn = true;
  req.xFormulas = {"x*10"};
  req.yFormulaOn = true;
  req.yFormulas = {"y+x"};
  DrawnCurves out;
  auto r = kv::computeXYCurves(d, req, out.sink());
  EXPECT_DOUBLE_EQ(out.curves[0].x[0], 10.0);
  // The y formula sees the x already passed through its formula: B is 2 at x 1, plus x 10, gives
  // 12.
  EXPECT_DOUBLE_EQ(out.curves[0].y[0], 2.0 + 10.0);
  // The x range 1..2 is mapped through x*10 as well.
  EXPECT_EQ(*r.xlim, std::make_pair(10.0, 20.0));
  // The x limits follow the last curve's formula.
  req.nd = {"B", "A"};
  req.xFormulas = {"x*10", "x*100"};
  req.yFormulas = {"y", "y"};
  DrawnCurves two;
  EXPECT_EQ(*kv::computeXYCurves(d, req, two.sink()).xlim, std::make_pair(100.0, 200.0));
  req.xFormulas = {"x*10"};
  req.yFormulas = {"y+x"};
  req.nd = {"B", "B"};  // no second formula row
  DrawnCurves fail;
  EXPECT_THROW(kv::computeXYCurves(d, req, fail.sink()), kv::Error);
  // The first B is emitted before the missing second formula row throws.
  EXPECT_EQ(fail.curves.size(), 1u);
  req.nd = {};
  // An empty selection is refused with kv::Error.
  EXPECT_THROW(kv::computeXYCurves(d, req, fail.sink()), kv::Error);
}
