// The steps of a slice on their own, over the known map z = 10 x + y on x 0..4 and y 0..2 (step 1):
// the row at y is 10 x + y, the column at x is 10 x + y; every expected value below follows from
// that by hand.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "plotting/slices.h"

namespace {

// The matrix is w rows by t columns, so row i holds the value at y w[i] for every x.
kv::DataSet knownMap() {
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(5, 0, 4), w = Eigen::ArrayXd::LinSpaced(3, 0, 2);
  kv::RowMajorArray d(w.size(), t.size());
  for (Eigen::Index i = 0; i < w.size(); ++i)
    for (Eigen::Index j = 0; j < t.size(); ++j) d(i, j) = 10 * t[j] + w[i];
  return kv::DataSet::map(QStringLiteral("known"), t, w, d);
}

// Copies the array into a vector so expectNear can compare it element by element.
std::vector<double> values(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

// A size mismatch stops this helper before any index is read. The label names the failing row in
// each message.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " at " << i;
}

}  // namespace

TEST(SliceSteps, TakeRowsColumnsAveragesAndBackground) {
  const kv::DataSet map = knownMap();
  struct Row {
    const char* what;
    kv::SliceTake take;
    std::vector<double> want;
  };
  // Each take reads as: row (true) or column, the position (the nearest grid line, so 1.4 gives y
  // 1), the background x points with {0} meaning none, and the positions to average. Example: the
  // row at y 1 is 1, 11, 21, 31, 41. Its values at x 1 and 3 average 21, which leaves -20 to 20.
  const Row rows[] = {
      {"row at y 1", {true, 1, {0}, {}}, {1, 11, 21, 31, 41}},
      {"row nearest y 1.4", {true, 1.4, {0}, {}}, {1, 11, 21, 31, 41}},
      {"row minus its value at x 1", {true, 1, {1}, {}}, {-10, 0, 10, 20, 30}},
      {"row minus the mean at x 1 and 3", {true, 1, {1, 3}, {}}, {-20, -10, 0, 10, 20}},
      {"mean of the rows at y 0 and 2", {true, 1, {0}, {0, 2}}, {1, 11, 21, 31, 41}},
      {"column at x 3", {false, 3, {0}, {}}, {30, 31, 32}},
      {"column minus the column at x 1", {false, 3, {1}, {}}, {20, 20, 20}},
      {"column minus the mean column at x 1 and 3", {false, 3, {1, 3}, {}}, {10, 10, 10}},
  };
  for (const Row& r : rows) expectNear(values(kv::takeSlice(map, r.take)), r.want, r.what);
}

TEST(SliceSteps, CutKeepsBothEndsAndAMovingFormulaKeepsItAscending) {
  const Eigen::ArrayXd axis = Eigen::ArrayXd::LinSpaced(5, 0, 4);
  Eigen::ArrayXd slice(5);
  slice << 0, 10, 20, 30, 40;
  struct Row {
    const char* what;
    double from, to;
    const char* formula;  // the moving formula; nullptr: none
    std::vector<double> x, y;
    double lo, hi;
  };
  // The cut keeps both ends in either order, and lo and hi keep the request's order. A moving
  // formula also maps the ends: -x turns 1..3 into -1..-3, so the axis and the slice are reversed
  // together to stay ascending.
  const Row rows[] = {
      {"1 to 3", 1, 3, nullptr, {1, 2, 3}, {10, 20, 30}, 1, 3},
      {"3 to 1 cuts the same points", 3, 1, nullptr, {1, 2, 3}, {10, 20, 30}, 3, 1},
      {"2 x moves the ends", 1, 3, "2*x", {2, 4, 6}, {10, 20, 30}, 2, 6},
      {"-x reverses axis and slice", 1, 3, "-x", {-3, -2, -1}, {30, 20, 10}, -3, -1},
  };
  for (const Row& r : rows) {
    // The fields are the two ends, an optional moving formula and the formula's variable name.
    kv::SliceCutRequest req{r.from, r.to, std::nullopt, "x"};
    if (r.formula) req.movingFormula = QString::fromLatin1(r.formula);
    const kv::SliceCut c = kv::cutSlice(axis, slice, req);
    expectNear(values(c.x), r.x, r.what);
    expectNear(values(c.y), r.y, r.what);
    EXPECT_EQ(c.lo, r.lo) << r.what;
    EXPECT_EQ(c.hi, r.hi) << r.what;
  }
}

TEST(SliceSteps, FinishRunsFormulasNormalisingAndSignInTheModesOrder) {
  kv::SliceCut cut;
  cut.x = Eigen::ArrayXd::LinSpaced(3, 1, 3);
  cut.y.resize(3);
  cut.y << 10, -20, 30;
  using Sign = kv::SliceFinish::Sign;
  // Argument order: axis formula, whether it runs before normalising, value formula, whether it
  // runs first, normalise, the x to normalise at (0 means by the largest magnitude), and the sign
  // mode.
  const auto finish = [](std::optional<QString> axis, bool axisFirst, std::optional<QString> z, bool zFirst, bool norm,
                         double at, Sign sign) {
    kv::SliceFinish f;
    f.axisFormula = std::move(axis);
    f.axisBeforeNormalise = axisFirst;
    f.zFormula = std::move(z);
    f.zFirst = zFirst;
    f.normalise = norm;
    f.norm = at;
    f.sign = sign;
    return f;
  };
  struct Row {
    const char* what;
    kv::SliceFinish f;
    std::vector<double> x, y;
  };
  const std::optional<QString> none;
  // Traces on y = 10, -20, 30. The largest magnitude 30 gives 1/3, -2/3, 1. The value at x 2 (-20)
  // gives -0.5, 1, -1.5. After the axis formula, x 20 is a grid point. Before it, 20 is nearest x
  // 3. With z+1 first, the values 11, -19, 31 are divided by 31. With it last, 1 is added after
  // normalising.
  const Row rows[] = {
      {"by the largest magnitude", finish(none, true, none, false, true, 0, Sign::None), {1, 2, 3}, {1.0 / 3, -2.0 / 3, 1}},
      {"by the value at x 2", finish(none, true, none, false, true, 2, Sign::None), {1, 2, 3}, {-0.5, 1, -1.5}},
      {"|Z|", finish(none, true, none, false, false, 0, Sign::Abs), {1, 2, 3}, {10, 20, 30}},
      {"-Z", finish(none, true, none, false, false, 0, Sign::Negate), {1, 2, 3}, {-10, 20, -30}},
      {"axis formula before normalising at 20",
       finish(QStringLiteral("x*10"), true, none, false, true, 20, Sign::None), {10, 20, 30}, {-0.5, 1, -1.5}},
      {"axis formula after normalising at 20 (nearest x 3)",
       finish(QStringLiteral("x*10"), false, none, false, true, 20, Sign::None), {10, 20, 30}, {1.0 / 3, -2.0 / 3, 1}},
      {"value formula first", finish(none, true, QStringLiteral("z+1"), true, true, 0, Sign::None), {1, 2, 3},
       {11.0 / 31, -19.0 / 31, 1}},
      {"value formula last", finish(none, true, QStringLiteral("z+1"), false, true, 0, Sign::None), {1, 2, 3},
       {4.0 / 3, 1.0 / 3, 2}},
      {"|Z| before the value formula", finish(none, true, QStringLiteral("z-25"), false, false, 0, Sign::Abs),
       {1, 2, 3}, {-15, -5, 5}},
  };
  // The same input cut is finished afresh for every row.
  for (const Row& r : rows) {
    const kv::SliceCut c = kv::finishSlice(cut, r.f);
    expectNear(values(c.x), r.x, r.what);
    expectNear(values(c.y), r.y, r.what);
  }
}

TEST(SliceSteps, LimitsOfTheLeftAndRightFigures) {
  kv::SliceLimitsRequest left;
  left.lineRanges = {{10, 30}, {-5, 20}};
  left.xRange = std::make_pair(1.0, 3.0);
  kv::SliceLimits l = kv::sliceLimits(left);
  ASSERT_FALSE(l.failed);
  EXPECT_EQ(l.xlim, std::make_pair(1.0, 3.0));
  // Each end moves 5% of its own magnitude outward. The lowest value -5 becomes -5.25 and the
  // highest 30 becomes 31.5.
  EXPECT_EQ(l.ylim, std::make_pair(-5.25, 31.5));
  left.lineRanges.clear();
  // With no line ranges there is nothing to take limits from, so the request fails.
  EXPECT_TRUE(kv::sliceLimits(left).failed);

  kv::SliceLimitsRequest right;
  right.left = false;
  right.plmd = kv::plotModeNumber::rightEvery;
  right.drawn = 2;
  right.given = {0, 4, 0.5, 1.5};
  right.mapRanges = {{1, 2}, {0, 5}};
  right.axisFormula = QStringLiteral("10*y");
  kv::SliceLimits r = kv::sliceLimits(right);
  // The x limits are the given y range 0.5..1.5 through 10*y, that is 5..15. The value limits span
  // the map ranges 0 to 5 with no margin.
  EXPECT_EQ(r.xlim, std::make_pair(5.0, 15.0));
  EXPECT_EQ(r.ylim, std::make_pair(0.0, 5.0));
  right.axisFormula = QStringLiteral("-y");
  // -y maps 0.5..1.5 to -0.5..-1.5, and the limits come back ascending.
  EXPECT_EQ(kv::sliceLimits(right).xlim, std::make_pair(-1.5, -0.5));
  // Mode 1 keeps the value limits its run set (the map cut's).
  right.plmd = kv::plotModeNumber::right;
  right.ylim = std::make_pair(7.0, 8.0);
  EXPECT_EQ(kv::sliceLimits(right).ylim, std::make_pair(7.0, 8.0));
  right.drawn = 0;
  // With no line drawn, the right figure cannot set limits.
  EXPECT_TRUE(kv::sliceLimits(right).failed);
}
