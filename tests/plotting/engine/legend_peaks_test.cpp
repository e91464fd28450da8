/*
 * Tests two things. Legend shortening keeps only the words that differ between entries. Peak
 * finding returns local maxima ordered by height, with the earlier of equal heights first, never
 * at an array end and at the lower middle of an even plateau. Through maxPeaks, it also drops
 * bumps of small prominence and caps the count.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "plotting/legend_text.h"
#include "plotting/peaks.h"

TEST(Legshorten, KeepsTheWordsThatTellEntriesApart) {
  // The padding, the folder and the preset are the same in every entry, so none of them survives
  // shortening.
  const QString key = "     /folder     /preset";
  struct Row {
    QStringList in, out;
  } rows[] = {
      {{"T-10K_scan" + key, "T-20K_scan" + key}, {"10K", "20K"}},
      {{"d" + key + " @0.5ps", "d" + key + " @1.0ps"}, {"@0.5ps", "@1.0ps"}},
      {{"a x a", "a y a"}, {"x", "y"}},
      {{"cell A 300K", "cell B 300K", "cell A 77K"}, {"A 300K", "B 300K", "A 77K"}},
      // A minus that signs a number stays with it; one inside a word still splits.
      {{"s @-5.0mm", "s @5.0mm"}, {"@-5.0mm", "@5.0mm"}},
      {{"T_-10K", "T_10K"}, {"-10K", "10K"}},
      {{"T-10K", "T-20K"}, {"10K", "20K"}},
      {{"only one text"}, {"only one text"}},
  };
  for (const auto& r : rows) EXPECT_EQ(kv::legshorten(r.in), r.out) << r.in.join('|').toStdString();
  // An empty list is refused with kv::Error, not answered with an empty list.
  EXPECT_THROW(kv::legshorten({}), kv::Error);
}

namespace {

// Sums one Gaussian per (centre, height) pair with variance 4 in x units.
Eigen::ArrayXd gaussians(const Eigen::ArrayXd& x, std::initializer_list<std::pair<double, double>> centresHeights) {
  Eigen::ArrayXd y = Eigen::ArrayXd::Zero(x.size());
  for (auto [c, h] : centresHeights) y += h * (-(x - c).square() / (2 * 4.0)).exp();
  return y;
}

}  // namespace

TEST(Peaks, HeightProminenceAndOrder) {
  // 2001 points over 400..700 lie 0.15 apart, so the 0.15 tolerance below allows one sample step.
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(2001, 400, 700);
  Eigen::ArrayXd y = gaussians(x, {{532.44, 1.0}, {600, 0.8}});
  auto peaks = kv::maxPeaks(y, 2);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_NEAR(x[peaks[0].index], 532.44, 0.15);
  EXPECT_NEAR(x[peaks[1].index], 600.0, 0.15);
  EXPECT_EQ(kv::maxPeaks(y, 1).size(), 1u);
}

TEST(Peaks, PlateausEndsAndSmallBumps) {
  Eigen::ArrayXd flat(7);
  flat << 0, 1, 3, 3, 3, 3, 0;  // even-length top: lower middle
  auto p = kv::findPeaks(flat, 0, 0, 5);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].index, 3);
  Eigen::ArrayXd edges(5);
  edges << 5, 1, 2, 1, 6;  // ends never count
  p = kv::findPeaks(edges, 0, 0, 5);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].index, 2);
  Eigen::ArrayXd bump(7);
  bump << 0, 10, 9.5, 9.8, 9.5, 0, 0;  // the shoulder at 9.8 has prominence 0.3
  EXPECT_EQ(kv::maxPeaks(bump, 5).size(), 1u);
  Eigen::ArrayXd ties(7);
  ties << 0, 2, 0, 2, 0, 1, 0;  // equal heights: the earlier first
  p = kv::findPeaks(ties, 0, 0, 5);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].index, 1);
  EXPECT_EQ(p[1].index, 3);
  // An empty array is refused.
  EXPECT_THROW(kv::maxPeaks(Eigen::ArrayXd(), 2), kv::Error);
}
