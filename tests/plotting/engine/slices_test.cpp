#include <cmath>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "plotting/slices.h"

namespace {

// z = x + 10 y on x 0..10 step 1 and y 0..5 step 0.5.
kv::DataSet plane(const QString& key, double offset = 0) {
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(11, 0, 10), w = Eigen::ArrayXd::LinSpaced(11, 0, 5);
  kv::RowMajorArray d(w.size(), t.size());
  for (Eigen::Index i = 0; i < w.size(); ++i)
    for (Eigen::Index j = 0; j < t.size(); ++j) d(i, j) = t[j] + 10 * w[i] + offset;
  return kv::DataSet::map(key, t, w, d);
}

struct Drawn {
  std::vector<kv::SliceLine> lines;
  std::function<void(kv::SliceLine&&)> sink() {
    return [this](kv::SliceLine&& l) { lines.push_back(std::move(l)); };
  }
};

kv::DataDict dict(std::initializer_list<kv::DataSet> sets) {
  kv::DataDict d;
  for (const auto& s : sets) d[s.a] = s;
  return d;
}

}  // namespace

TEST(Slices, SelectedLeftAndRight) {
  kv::DataDict d = dict({plane("A")});
  kv::SliceRequest left;
  left.plmd = kv::plotModeNumber::left;
  left.nd = {"A"};
  left.wt = {2};
  left.twr = {0, 10, 0, 5};
  left.multmode = false;
  Drawn dl;
  auto r = kv::computeSlices(d, left, dl.sink());
  ASSERT_EQ(dl.lines.size(), 1u);
  EXPECT_EQ(dl.lines[0].y[0], 20);
  EXPECT_EQ(dl.lines[0].legend, "A");
  EXPECT_DOUBLE_EQ(r.ylim->first, 19);
  EXPECT_DOUBLE_EQ(r.ylim->second, 31.5);
  EXPECT_EQ(r.xlim->first, 0);
  EXPECT_EQ(r.xlim->second, 10);

  kv::SliceRequest right = left;
  right.plmd = kv::plotModeNumber::right;
  right.wt = {3};
  right.twr = r.twr;
  Drawn dr;
  auto rr = kv::computeSlices(d, right, dr.sink());
  ASSERT_EQ(dr.lines.size(), 1u);
  EXPECT_EQ(dr.lines[0].y[0], 3);
  EXPECT_EQ(dr.lines[0].y[10], 53);
  // One data set, "Auto Adjust Limits: Z": the whole map cut's range.
  EXPECT_EQ(rr.ylim->first, 0);
  EXPECT_EQ(rr.ylim->second, 60);
  right.normat = true;
  Drawn dn;
  EXPECT_FALSE(kv::computeSlices(d, right, dn.sink()).ylim);
}

TEST(Slices, MultipleModes) {
  kv::DataDict d = dict({plane("A"), plane("B", 100)});
  kv::SliceRequest req;
  req.twr = {0, 10, 0, 5};
  req.nd = {"A", "B"};
  req.wt = {2, 5};
  req.plmd = kv::plotModeNumber::left;  // "Multiple at single x and y": only the first value
  Drawn multiple;
  kv::computeSlices(d, req, multiple.sink());
  ASSERT_EQ(multiple.lines.size(), 2u);
  EXPECT_EQ(multiple.lines[1].y[0], 120);

  req.plmd = kv::plotModeNumber::leftEvery;  // "Single at multiple x and y"
  req.wt = {1, 2, 3};
  req.unit = "ps";
  Drawn single;
  kv::computeSlices(d, req, single.sink());
  ASSERT_EQ(single.lines.size(), 6u);
  EXPECT_EQ(single.lines[0].legend, "A @1.0ps");
  EXPECT_EQ(single.lines[5].legend, "B @3.0ps");
  EXPECT_DOUBLE_EQ(single.lines[5].wheelFraction, 5.0 / 6.0);

  req.plmd = kv::plotModeNumber::leftMatched;  // "Matched": three data sets, two values
  d["C"] = plane("C");
  req.nd = {"A", "B", "C"};
  req.wt = {1, 2};
  // The lines made before the values ran out stand, with their limits.
  Drawn matched;
  try {
    kv::computeSlices(d, req, matched.sink());
    ADD_FAILURE() << "two values matched three data sets";
  } catch (const kv::SliceCountError& e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).contains("same amount of variables"));
    EXPECT_EQ(e.result.drawn, 2);
    EXPECT_TRUE(e.result.ylim);
  }
  EXPECT_EQ(matched.lines.size(), 2u);

  req.plmd = kv::plotModeNumber::left;
  req.wt = {};
  Drawn none;
  try {
    kv::computeSlices(d, req, none.sink());
    ADD_FAILURE() << "no slice value";
  } catch (const kv::SliceCountError& e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).contains("at least one"));
    EXPECT_TRUE(e.result.limitsFailed);
  }
  EXPECT_TRUE(none.lines.empty());
}

TEST(Slices, RangesFormulasBackgroundAndNormalising) {
  kv::DataDict d = dict({plane("A")});
  kv::SliceRequest req;
  req.plmd = kv::plotModeNumber::left;
  req.nd = {"A"};
  req.wt = {1};
  req.twr = {2, 6, 0, 5};
  req.multmode = false;
  Drawn cut;
  auto r = kv::computeSlices(d, req, cut.sink());
  EXPECT_EQ(cut.lines[0].x.size(), 5);  // 2..6
  EXPECT_DOUBLE_EQ(r.ylim->first, 12 - 0.6);
  // An x formula that reverses the axis keeps the cut ascending and swaps the range's ends.
  req.axisFormulaOn = true;
  req.axisFormulas = {"12/x"};
  Drawn f;
  r = kv::computeSlices(d, req, f.sink());
  EXPECT_DOUBLE_EQ(f.lines[0].x[0], 2.0);  // 12/6
  EXPECT_DOUBLE_EQ(f.lines[0].x[4], 6.0);  // 12/2
  EXPECT_DOUBLE_EQ(r.xlim->first, 2.0);
  EXPECT_EQ(r.twr[0], 2);  // the range written back is in data units
  req.axisFormulaOn = false;
  // Background points: the mean at x = 2 and 4 (12 and 14) is subtracted.
  req.tscatter = {2, 4};
  Drawn bg;
  kv::computeSlices(d, req, bg.sink());
  EXPECT_DOUBLE_EQ(bg.lines[0].y[0], -1);
  req.tscatter = {0, 4};  // first point 0: none
  req.normat = true;      // by the largest absolute value
  Drawn norm;
  kv::computeSlices(d, req, norm.sink());
  EXPECT_DOUBLE_EQ(norm.lines[0].y[4], 1.0);
  req.normat = false;
  req.absmode = true;
  req.zFormulaOn = true;
  req.zFormulas = {"z-100"};
  Drawn zf;
  kv::computeSlices(d, req, zf.sink());
  EXPECT_DOUBLE_EQ(zf.lines[0].y[0], 88);  // |12-100|
  req.rangesOn = true;
  req.rangeRows = {"3"};
  Drawn bad;
  EXPECT_THROW(kv::computeSlices(d, req, bad.sink()), kv::Error);
  req.rangesOn = false;
  req.nd = {"missing"};
  EXPECT_THROW(kv::computeSlices(d, req, bad.sink()), kv::Error);
}

// A range in either order cuts a descending axis to the same points, kept in the axis' order.
TEST(Slices, DescendingAxisIsCutByARangeInEitherOrder) {
  kv::DataSet s = plane("A");
  s.t = s.t.reverse().eval();
  kv::DataDict d = dict({s});
  kv::SliceRequest req;
  req.plmd = kv::plotModeNumber::left;
  req.nd = {"A"};
  req.wt = {1};
  for (const std::array<double, 4> twr : {std::array<double, 4>{2, 8, 0, 5}, std::array<double, 4>{8, 2, 0, 5}}) {
    req.twr = twr;
    Drawn drawn;
    kv::computeSlices(d, req, drawn.sink());
    ASSERT_EQ(drawn.lines.size(), 1u);
    EXPECT_EQ(drawn.lines[0].x.size(), 7);
    EXPECT_EQ(drawn.lines[0].x[0], 8);
    EXPECT_EQ(drawn.lines[0].x[6], 2);
  }
}

TEST(Slices, LegendUnitAndMargins) {
  EXPECT_EQ(kv::labelUnit("Energy (eV)").value_or("?"), "eV");
  EXPECT_EQ(kv::labelUnit("Delay (ps").value_or("?"), "ps");
  EXPECT_FALSE(kv::labelUnit("Counts"));
  EXPECT_EQ(kv::sliceLegend("K", 1.5, "eV"), "K @1.5eV");
  EXPECT_EQ(kv::sliceLegend("K", 1e-05, ""), "K @1e-05");
}

TEST(TopMap, CutFormulaMirrorAndReadOut) {
  kv::DataSet s = plane("A");
  kv::MapRequest req;
  req.twr = {2, 10, 0, 5};
  auto m = kv::computeMap(s, req);
  EXPECT_EQ(m.x.size(), 9);
  EXPECT_EQ(m.minMax()->first, 2);
  EXPECT_EQ(m.minMax()->second, 60);
  EXPECT_EQ(m.valueAt(3.4, 1.2), 3 + 10 * 1.0);
  req.mirrorX = true;
  m = kv::computeMap(s, req);
  EXPECT_EQ(m.twr[0], -10);
  EXPECT_EQ(m.x.size(), 18);
  EXPECT_EQ(m.x[0], -10);
  EXPECT_EQ(m.at(0, 0), m.at(0, 17));
  req.mirrorX = false;
  req.fxOn = true;
  req.fx = "1240/x";
  req.twr = {1, 10, 0, 5};
  m = kv::computeMap(s, req);
  EXPECT_LT(m.x[0], m.x[m.x.size() - 1]);
  EXPECT_DOUBLE_EQ(m.twr[0], 124);
  EXPECT_DOUBLE_EQ(m.twr[1], 1240);
  req.fxOn = false;
  // A range that gives fewer than two columns or rows (v2in picks the last column for both ends)
  // is refused in the fields' terms.
  const struct {
    std::array<double, 4> twr;
    const char* message;
  } refused[] = {
      {{20, 30, 0, 5}, "The x range 20.0 to 30.0 holds no column of A: the Get buttons fill the range from the data"},
      {{30, 9.6, 0, 5}, "The x range 30.0 to 9.6 holds only one column of A: the Get buttons fill the range from the data"},
      {{0, 10, -0.0, -2}, "The y range 0.0 to -2.0 holds only one row of A: the Get buttons fill the range from the data"},
  };
  for (const auto& r : refused) {
    req.twr = r.twr;
    try {
      kv::computeMap(s, req);
      ADD_FAILURE() << r.message;
    } catch (const kv::Error& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

// A slider along an axis drawn through a formula: it spans the drawn limits, every column has a
// position of its own that gives back that column, and the positions rise along the drawn axis.
// Without a formula, or where no slider can count the drawn limits, there is none.
TEST(TopMap, ASliderAlongTheDrawnAxisReachesEveryColumn) {
  const auto map = [](int columns, const char* fx, double lo = 400, double hi = 800) {
    const Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(columns, 400, 800), w = Eigen::ArrayXd::LinSpaced(3, 0, 1);
    kv::MapRequest req;
    req.twr = {lo, hi, 0, 1};
    req.fxOn = true;
    req.fx = fx;
    const kv::DataSet s = kv::DataSet::map("A", t, w, kv::RowMajorArray::Zero(w.size(), t.size()));
    return kv::MapGrid(kv::computeMap(s, req), req);
  };
  const struct {
    const char* what;
    kv::MapGrid grid;
    double perUnit;
    int minimum, maximum;
  } rows[] = {
      // Columns 0.019 to 0.078 eV apart: the Part's steps of 0.01 reach each.
      {"nm as eV, every 10 nm", map(41, "1239.84/x"), 100, 155, 310},
      {"nm as um, every 10 nm", map(41, "x/1000"), 100, 40, 80},
      // 0.001 um apart: steps ten times finer.
      {"nm as um, every nm", map(401, "x/1000"), 1000, 400, 800},
      {"nm as eV, every nm", map(401, "1239.84/x"), 1000, 1550, 3100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto s = r.grid.sliderX(100);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->perUnit, r.perUnit);
    EXPECT_EQ(s->minimum, r.minimum);
    EXPECT_EQ(s->maximum, r.maximum);
    int before = s->minimum - 1;
    for (Eigen::Index j = 0; j < r.grid.x.size(); ++j) {
      const double own = r.grid.xOwn[j];
      const int p = s->positionOf(own);
      EXPECT_GT(p, before) << own;
      EXPECT_EQ(s->ownAt(p), own);
      before = p;
    }
  }
  EXPECT_FALSE(kv::MapGrid().sliderX(100).has_value());
  EXPECT_FALSE(map(41, "x*1e8").sliderX(100).has_value());
}

// Only the cut block is taken from the stored matrix: reversing formulas on both axes and background
// points must still pair every value with its own x and y.
TEST(TopMap, ReversedAxesAndBackgroundKeepValuesOnTheirGridPoints) {
  kv::DataSet s = plane("A");
  struct Row {
    bool fx, fy;
    std::array<double, 4> twr;
    std::vector<double> bg;
  };
  const Row rows[] = {{true, false, {2, 8, 1, 4}, {0}},
                      {false, true, {2, 8, 1, 4}, {0}},
                      {true, true, {2, 8, 1, 4}, {3, 5}},
                      {false, false, {2, 8, 1, 4}, {3}}};
  for (const Row& r : rows) {
    kv::MapRequest req;
    req.twr = r.twr;
    req.tscatter = r.bg;
    req.fxOn = r.fx;
    req.fx = "100-x";
    req.fyOn = r.fy;
    req.fy = "-y";
    const kv::MapCut m = kv::computeMap(s, req);
    ASSERT_EQ(m.x.size(), 7);
    ASSERT_EQ(m.y.size(), 7);
    EXPECT_LT(m.x[0], m.x[6]);
    EXPECT_LT(m.y[0], m.y[6]);
    // Background at x = p: the mean of the column values p + 10 y, so it leaves x - mean(p).
    double bg = 0;
    if (r.bg[0] != 0) {
      for (double p : r.bg) bg += p;
      bg /= double(r.bg.size());
    }
    for (Eigen::Index i = 0; i < 7; ++i)
      for (Eigen::Index j = 0; j < 7; ++j) {
        const double x = r.fx ? 100 - m.x[j] : m.x[j];
        const double y = r.fy ? -m.y[i] : m.y[i];
        const double expected = r.bg[0] != 0 ? x - bg : x + 10 * y;
        EXPECT_DOUBLE_EQ(m.at(i, j), expected) << i << "," << j;
      }
  }
}

// A map with more x values than columns (no reader makes one): a background point at an x
// with no column is refused by each figure, not read past the matrix.
TEST(Slices, BackgroundPointsBeyondTheColumnsAreRefused) {
  kv::RowMajorArray m(3, 4);
  m << 0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23;
  const kv::DataSet s = kv::DataSet::map("A", Eigen::ArrayXd::LinSpaced(5, 0, 4), Eigen::ArrayXd::LinSpaced(3, 0, 2), m);
  const kv::DataDict d = dict({s});
  const char* const fewerValues = "there are fewer values than x values to take background points from";
  const char* const fewerColumns = "the map has fewer columns than x values to take background points from";
  const struct {
    kv::plotModeNumber plmd;  // map: the top map
    double lessLastColumn;    // the first value drawn, less the background at the last column
    const char* message;
  } rows[] = {{kv::plotModeNumber::left, 10 - 13, fewerValues},  // the row at y 1
              {kv::plotModeNumber::right, 1 - 3, fewerColumns},  // the column at x 1
              {kv::plotModeNumber::map, 0 - 3, fewerColumns}};
  for (const auto& r : rows) {
    for (double point : {3.0, 4.0}) {
      const auto run = [&] {
        if (r.plmd == kv::plotModeNumber::map) {
          kv::MapRequest req;
          req.twr = {0, 2, 0, 2};
          req.tscatter = {point};
          return kv::computeMap(s, req).at(0, 0);
        }
        kv::SliceRequest req;
        req.plmd = r.plmd;
        req.nd = {"A"};
        req.wt = {1};
        req.twr = {0, 2, 0, 2};
        req.multmode = false;
        req.tscatter = {point};
        Drawn one;
        kv::computeSlices(d, req, one.sink());
        return one.lines.at(0).y[0];
      };
      SCOPED_TRACE(testing::Message() << int(r.plmd) << " at x " << point);
      if (point == 3.0) {
        EXPECT_DOUBLE_EQ(run(), r.lessLastColumn);
        continue;
      }
      try {
        run();
        ADD_FAILURE() << "a column beyond the matrix was read";
      } catch (const kv::Error& e) {
        EXPECT_STREQ(e.what(), r.message);
      }
    }
  }
}

TEST(Slices, MapCutLimitsOnlyForOneSelectedDataSet) {
  kv::DataSet a = plane("A");
  a.d(3, 3) = std::nan("");  // x 3, y 1.5: inside the cut, and skipped
  kv::DataDict d = dict({a, plane("B", 100)});
  kv::SliceRequest req;
  req.plmd = kv::plotModeNumber::right;
  req.nd = {"A"};
  req.wt = {3};
  req.twr = {2, 4, 1, 2};
  req.multmode = false;
  // The cut is x 2..4 and y 1..2 of z = x + 10 y, read where the matrix lies.
  struct Row {
    bool negate;
    std::vector<double> background;
    bool formula;
    std::pair<double, double> ylim;
  };
  const Row rows[] = {{false, {0}, false, {12, 24}},
                      {true, {0}, false, {-24, -12}},    // "-Z" negates the map cut too
                      {false, {3}, false, {-1, 1}},      // less the column at x 3: x - 3
                      {true, {2, 4}, false, {-1, 1}},    // less the mean of x 2 and 4, negated
                      {false, {0}, true, {144, 576}}};  // the z formula takes the cut after the rest
  for (const Row& r : rows) {
    req.absmode = r.negate;
    req.tscatter = r.background;
    req.zFormulaOn = r.formula;
    req.zFormulas = {"z**2"};
    Drawn one;
    const auto res = kv::computeSlices(d, req, one.sink());
    ASSERT_TRUE(res.ylim);
    EXPECT_EQ(*res.ylim, r.ylim) << r.negate << " " << r.background[0];
  }
  req.tscatter = {0};
  req.zFormulaOn = false;
  Drawn one;
  auto res = kv::computeSlices(d, req, one.sink());
  req.absmode = false;
  req.nd = {"A", "B"};
  res = kv::computeSlices(d, req, one.sink());
  ASSERT_TRUE(res.ylim);
  EXPECT_EQ(*res.ylim, std::make_pair(13.0, 123.0));  // the two slices at x = 3, y 1..2
}
