/*
 * Drives decorDrawing with small made-up data sets and reads back the DecorCurve values it hands
 * to its callback, one per selected row in selection order. Per-slot colour, marker, range and
 * formula lists are applied to each curve, and common range, background and normalisation only
 * with custcb set. A kv::Error ends the draw and keeps the curves already handed over. The last
 * tests call the normalising, background and list-item helpers directly.
 */
#include "decorator/decor_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/errors.h"
#include "common/exception_log.h"
#include "decorator/decor_reader.h"

using namespace kv;

namespace {

// Sizes the array to the list first, then copies the values in their order.
Eigen::ArrayXd arr(std::initializer_list<double> v) {
  Eigen::ArrayXd a(static_cast<Eigen::Index>(v.size()));
  Eigen::Index i = 0;
  for (double d : v) a[i++] = d;
  return a;
}

// Copies the array into a vector so whole sequences compare with EXPECT_EQ and print on failure.
std::vector<double> valuesOf(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

// `curves` curves titled A, B, ...: x = 0..4, y of curve k = (k + 1) * (1..5).
DecorDataSet curves(int count) {
  DecorDataSet set;
  set.a = QStringLiteral("run     /data");
  for (int k = 0; k < count; ++k) {
    set.xAll.push_back(arr({0, 1, 2, 3, 4}));
    set.yAll.push_back(arr({1, 2, 3, 4, 5}) * (k + 1));
    set.plotTitles << QString(QChar('A' + k)) << QString();
  }
  return set;
}

// The key is the set's own a, the name a draw quotes when the set is missing; selected holds row
// indices in the order the curves come out.
DecorDrawRequest requestFor(const DecorDataSet& set, std::vector<int> selected) {
  DecorDrawRequest r;
  r.key = set.a;
  r.rows = set.curveTitles();
  r.selected = std::move(selected);
  return r;
}

// The curves a draw hands over, in order, and the failure that ended it.
struct DecorDrawing {
  std::vector<DecorCurve> curves;
  std::exception_ptr failure;
};
// Only kv::Error is caught, so a draw ended by a failure still returns the curves handed to the
// callback before it; any other exception leaves the test.
DecorDrawing drawingOf(const DecorDrawRequest& r, const DecorDataSet* set) {
  DecorDrawing out;
  try {
    decorDrawing(r, set, [&](DecorCurve&& c) { out.curves.push_back(std::move(c)); });
  } catch (const Error&) {
    out.failure = std::current_exception();
  }
  return out;
}

QString failureOf(const DecorDrawing& d) { return d.failure ? failureMessage(d.failure) : QString(); }

}  // namespace

TEST(DecorDrawing, UnchangedCurvesAreTheStoredArraysWithTheirDefaults) {
  const DecorDataSet set = curves(2);
  // Selection {1, 0} puts row 1 first, so the first curve out is B with y = 2 * (1..5).
  const DecorDrawing d = drawingOf(requestFor(set, {1, 0}), &set);
  ASSERT_FALSE(d.failure);
  ASSERT_EQ(d.curves.size(), 2u);
  EXPECT_EQ(d.curves[0].label, "B");
  EXPECT_EQ(d.curves[1].label, "A");
  // Nothing changed them: no copy is made.
  EXPECT_EQ(d.curves[0].xStored, &set.xAll[1]);
  EXPECT_FALSE(d.curves[0].xOwn);
  EXPECT_FALSE(d.curves[0].yOwn);
  EXPECT_EQ(valuesOf(d.curves[0].y()), (std::vector<double>{2, 4, 6, 8, 10}));
  // The colour cycle, no marker (the marker pass sets it), a solid line, the boxes at 10.
  EXPECT_FALSE(d.curves[0].colour);
  EXPECT_TRUE(d.curves[0].marker.isNull());
  EXPECT_EQ(d.curves[0].lineStyle, "-");
  EXPECT_EQ(d.curves[0].fillStyle, "full");
  EXPECT_DOUBLE_EQ(d.curves[0].markerSize, 3.5);
  EXPECT_DOUBLE_EQ(d.curves[0].markerEdgeWidth, 0.5);
  EXPECT_DOUBLE_EQ(d.curves[0].lineWidth, 1);
}

TEST(DecorDrawing, SlotsFollowTheSelectionNotTheRow) {
  const DecorDataSet set = curves(4);
  DecorDrawRequest r = requestFor(set, {2, 3});
  // Colour, marker, range and formula lists are read by selection slot, so slot 0 is row 2 and
  // slot 1 is row 3.
  r.custColors = true;
  r.colourItems = {"(0-0-255)", "(0-255-0)"};
  r.custMarkers = true;
  r.markerItems = {"s_and_--", "x"};
  r.rangeList = true;
  r.rangeItems = {"1,3"};
  r.fxOn = r.fyOn = true;
  r.fxItems = {"x*2"};
  r.fyItems = {"y+1", "not a formula("};
  const DecorDrawing d = drawingOf(r, &set);
  ASSERT_FALSE(d.failure) << failureOf(d).toStdString();
  ASSERT_EQ(d.curves.size(), 2u);
  const DecorCurve &c0 = d.curves[0], &c1 = d.curves[1];
  EXPECT_EQ(c0.label, "C");
  // Each channel is divided by 255 and a missing fourth number gives alpha 1: (0-0-255) becomes
  // {0, 0, 1, 1}.
  EXPECT_EQ(*c0.colour, (std::array<double, 4>{0, 0, 1, 1}));
  EXPECT_EQ(*c1.colour, (std::array<double, 4>{0, 1, 0, 1}));
  EXPECT_EQ(c0.marker, QChar('s'));
  EXPECT_EQ(c0.lineStyle, "--");
  // An item without "_and_" gives circles and a solid line.
  EXPECT_EQ(c1.marker, QChar('o'));
  EXPECT_EQ(c1.lineStyle, "-");
  // Slot 0: row 2 cut to x 1..3, x doubled, y + 1. Slot 1: no range item, so the extent of row 1;
  // its y formula fails and leaves y as it was.
  EXPECT_EQ(valuesOf(c0.x()), (std::vector<double>{2, 4, 6}));
  // Row 2 is C with y = 3 * (1..5); at x 1..3 that is 6, 9, 12, and adding 1 gives 7, 10, 13.
  EXPECT_EQ(valuesOf(c0.y()), (std::vector<double>{7, 10, 13}));
  EXPECT_EQ(valuesOf(c1.x()), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(valuesOf(c1.y()), (std::vector<double>{4, 8, 12, 16, 20}));
}

TEST(DecorDrawing, CommonRangeBackgroundAndNormalisation) {
  const DecorDataSet set = curves(1);  // y = 1..5 at x = 0..4
  struct Case {
    const char* what;
    const char *xmin, *xmax, *background;
    bool normalise;
    const char* point;
    std::vector<double> y;
  };
  // Traces on y = 1..5: background 0.0 subtracts y at x = 0 (1), 0,4 subtracts the mean of 1 and 5
  // (3); normalising point 0 divides by the largest magnitude 5, point 1 by y at x = 1 (2); range
  // 1..3 leaves 2, 3, 4, then background 2 subtracts 3.
  const Case cases[] = {
      {"reversed range: empty", "3", "1", "0", false, "", {}},
      {"whole range", "0", "4", "0", false, "", {1, 2, 3, 4, 5}},
      {"0.0 is a point, not none", "0", "4", "0.0", false, "", {0, 1, 2, 3, 4}},
      {"two points: their mean", "0", "4", "0,4", false, "", {-2, -1, 0, 1, 2}},
      {"by the largest magnitude", "0", "4", "0", true, "0", {0.2, 0.4, 0.6, 0.8, 1.0}},
      {"by the value nearest x = 1", "0", "4", "0", true, "1", {0.5, 1, 1.5, 2, 2.5}},
      {"range then background", "1", "3", "2", false, "", {-1, 0, 1}},
  };
  for (const Case& c : cases) {
    DecorDrawRequest r = requestFor(set, {0});
    r.custcb = r.commonRange = true;
    r.xmin = c.xmin;
    r.xmax = c.xmax;
    r.background = c.background;
    r.normalise = c.normalise;
    r.normPoint = c.point;
    const DecorDrawing d = drawingOf(r, &set);
    ASSERT_FALSE(d.failure) << c.what << ": " << failureOf(d).toStdString();
    ASSERT_EQ(d.curves.size(), 1u) << c.what;
    EXPECT_EQ(valuesOf(d.curves[0].y()), c.y) << c.what;
  }
  // Without custcb none of the three applies.
  DecorDrawRequest off = requestFor(set, {0});
  // Each of these would change y, the reversed range emptying it, yet with custcb left false y
  // comes out as stored.
  off.commonRange = off.normalise = true;
  off.xmin = "3", off.xmax = "1", off.background = "0,4", off.normPoint = "0";
  EXPECT_EQ(valuesOf(drawingOf(off, &set).curves.at(0).y()), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST(DecorDrawing, AFailureEndsTheDrawAtItsCurveKeepingTheOnesBefore) {
  const DecorDataSet set = curves(3);
  struct Case {
    const char* what;
    std::function<void(DecorDrawRequest&)> set;
    size_t kept;
    const char* reason;
  };
  // kept counts the curves handed over before the failing slot: the colour fails at slot 1, the
  // range and normalisation at slot 0, the marker Q at slot 2.
  const Case cases[] = {
      {"a colour out of range in slot 1",
       [](DecorDrawRequest& r) {
         r.custColors = true;
         r.colourItems = {"(0-0-255)", "(0-0-300)"};
       },
       1, "A colour number is outside 0 to 255"},
      {"a normalisation point that is no number",
       [](DecorDrawRequest& r) {
         r.custcb = r.normalise = true;
         r.normPoint = "one";
       },
       0, "The field xnormValue does not hold a number: one"},
      {"a common range that is no number",
       [](DecorDrawRequest& r) {
         r.custcb = r.commonRange = true;
         r.xmin = "a", r.xmax = "2";
       },
       0, "The field xminValue does not hold a number: a"},
      {"a marker the plotting library does not know",
       [](DecorDrawRequest& r) {
         r.custMarkers = true;
         r.markerItems = {"o_and_-", "o_and_-", "Q_and_-"};
       },
       2, "Unknown marker \"Q\""},
  };
  for (const Case& c : cases) {
    DecorDrawRequest r = requestFor(set, {0, 1, 2});
    c.set(r);
    const DecorDrawing d = drawingOf(r, &set);
    EXPECT_EQ(d.curves.size(), c.kept) << c.what;
    EXPECT_EQ(failureOf(d), QString::fromUtf8(c.reason)) << c.what;
  }
  // A key that names no data set fails once a row is selected, and draws nothing without one.
  DecorDrawRequest missing = requestFor(set, {0});
  // A null set with a row selected fails, and the message quotes the request's key.
  EXPECT_EQ(failureOf(drawingOf(missing, nullptr)), "No decorator data set \"run     /data\"");
  missing.selected.clear();
  const DecorDrawing none = drawingOf(missing, nullptr);
  EXPECT_FALSE(none.failure);
  EXPECT_TRUE(none.curves.empty());
}

TEST(DecorateDraw, NormalisingByMagnitudeKeepsALeadingNaN) {
  // The third argument 0 normalises by the largest magnitude, as the point 0 case above does; with
  // NaN at the front every value comes out NaN.
  Eigen::ArrayXd x = arr({0, 1, 2}), y = arr({NAN, 2, -4});
  decorNormalise(x, y, 0);
  for (double v : y) EXPECT_TRUE(std::isnan(v));
  // Here the largest magnitude is 4, from -4, so 1 becomes 0.25 and -4 becomes -1.
  y = arr({1, NAN, -4});
  decorNormalise(x, y, 0);
  EXPECT_DOUBLE_EQ(y[0], 0.25);
  EXPECT_DOUBLE_EQ(y[2], -1);
  Eigen::ArrayXd e(0), ey(0);
  EXPECT_THROW(decorNormalise(e, ey, 0), Error);
  EXPECT_THROW(decorSubtractBackground(e, ey, QStringLiteral("1")), Error);
}

TEST(DecorateDraw, ListItemsAndSizes) {
  // red is no colour item; (1-2) parses as one but decorColourOf throws for two numbers, and 127.5
  // / 255 gives alpha 0.5.
  EXPECT_FALSE(decorColourItem(QStringLiteral("red")));
  EXPECT_THROW(decorColourOf(*decorColourItem(QStringLiteral("(1-2)"))), Error);
  EXPECT_EQ(decorColourOf(*decorColourItem(QStringLiteral("(255-0-0-127.5)")))[3], 0.5);
  EXPECT_FALSE(decorRangeItem(QStringLiteral("1;2")));
  EXPECT_EQ(*decorRangeItem(QStringLiteral("1,2.5")), (std::pair<double, double>{1, 2.5}));
  EXPECT_THROW(decorMarkerCode(QStringLiteral("Q")), Error);
  EXPECT_THROW(decorFillStyleCode(QStringLiteral("left")), Error);
  EXPECT_EQ(decorTitleSize(10), 12);
  EXPECT_EQ(decorTitleSize(11), 13);
  EXPECT_EQ(decorTitleSize(9), 10);
  // An empty legend entry becomes _nolegend_ and entries past the number of titles are dropped;
  // with no text the titles are used as they are.
  EXPECT_EQ(decorLegendTexts(QStringLiteral("a,,c,d"), {"1", "2", "3"}),
            (QStringList{"a", "_nolegend_", "c"}));
  EXPECT_EQ(decorLegendTexts({}, {"1", "2"}), (QStringList{"1", "2"}));
}
