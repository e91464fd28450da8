/*
 * Checks windowFunction against fixed tables of symmetric windows, each at lengths 2, 5 and 6, so
 * the shortest, odd and even forms are all covered. The table also pins the set of names: it must
 * equal windowNames exactly, and each name at length one must give the single weight 1. Unknown
 * names, names in another case, empty names and lengths of zero or below must throw Error.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/errors.h"
#include "common/window_functions.h"

namespace kv {
namespace {

// Symmetric windows as scipy.signal.get_window(name, M, fftbins=False) gives them (scipy 1.10).
struct WindowCase {
  // Lowercase name exactly as windowFunction accepts it.
  const char* name;
  // Expected weights; their count is the window length passed to windowFunction.
  std::vector<double> w;
};

// The rows keep the reference's rounding, such as tiny negative ends in blackman and flattop and
// 0.3999999999999999 in bartlett, and some mirrored entries differ in their last digit.
const std::vector<WindowCase> kWindows = {
    {"boxcar", {1.0, 1.0}},
    {"boxcar", {1.0, 1.0, 1.0, 1.0, 1.0}},
    {"boxcar", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
    {"triang", {0.5, 0.5}},
    {"triang", {0.3333333333333333, 0.6666666666666666, 1.0, 0.6666666666666666, 0.3333333333333333}},
    {"triang", {0.16666666666666666, 0.5, 0.8333333333333334, 0.8333333333333334, 0.5, 0.16666666666666666}},
    {"bartlett", {0.0, 0.0}},
    {"bartlett", {0.0, 0.5, 1.0, 0.5, 0.0}},
    {"bartlett", {0.0, 0.4, 0.8, 0.8, 0.3999999999999999, 0.0}},
    {"hann", {0.0, 0.0}},
    {"hann", {0.0, 0.5, 1.0, 0.5, 0.0}},
    {"hann", {0.0, 0.3454915028125263, 0.9045084971874737, 0.9045084971874737, 0.3454915028125263, 0.0}},
    {"hamming", {0.08000000000000007, 0.08000000000000007}},
    {"hamming", {0.08000000000000007, 0.54, 1.0, 0.54, 0.08000000000000007}},
    {"hamming",
     {0.08000000000000007, 0.39785218258752425, 0.9121478174124759, 0.9121478174124759, 0.39785218258752425,
      0.08000000000000007}},
    {"blackman", {-1.3877787807814457e-17, -1.3877787807814457e-17}},
    {"blackman", {-1.3877787807814457e-17, 0.34, 0.9999999999999999, 0.34, -1.3877787807814457e-17}},
    {"blackman",
     {-1.3877787807814457e-17, 0.2007701432625305, 0.8492298567374695, 0.8492298567374695, 0.2007701432625305,
      -1.3877787807814457e-17}},
    {"blackmanharris", {6.0000000000001025e-05, 6.0000000000001025e-05}},
    {"blackmanharris", {6.0000000000001025e-05, 0.21747000000000008, 1.0, 0.21747000000000008, 6.0000000000001025e-05}},
    {"blackmanharris",
     {6.0000000000001025e-05, 0.10301148934566376, 0.7938335106543364, 0.7938335106543364, 0.10301148934566376,
      6.0000000000001025e-05}},
    {"nuttall", {0.0003628000000000381, 0.0003628000000000381}},
    {"nuttall", {0.0003628000000000381, 0.22698240000000006, 1.0, 0.22698240000000006, 0.0003628000000000381}},
    {"nuttall",
     {0.0003628000000000381, 0.11051525304987177, 0.7982580969501283, 0.7982580969501283, 0.11051525304987177,
      0.0003628000000000381}},
    {"flattop", {-0.0004210510000000013, -0.0004210510000000013}},
    {"flattop", {-0.0004210510000000013, -0.05473684, 1.000000003, -0.05473684, -0.0004210510000000013}},
    {"flattop",
     {-0.0004210510000000013, -0.06771425207621196, 0.606872152576212, 0.606872152576212, -0.06771425207621196,
      -0.0004210510000000013}},
    {"bohman", {0.0, 0.0}},
    {"bohman", {0.0, 0.31830988618379075, 1.0, 0.31830988618379075, 0.0}},
    {"bohman", {0.0, 0.1791238937062839, 0.8343114522576859, 0.8343114522576855, 0.17912389370628384, 0.0}},
    {"parzen", {0.25, 0.25}},
    {"parzen", {0.01599999999999999, 0.42399999999999993, 1.0, 0.42399999999999993, 0.01599999999999999}},
    {"parzen", {0.009259259259259252, 0.25, 0.8611111111111112, 0.8611111111111112, 0.25, 0.009259259259259252}},
    {"barthann", {0.0, 0.0}},
    {"barthann", {0.0, 0.5, 1.0, 0.5, 0.0}},
    {"barthann", {0.0, 0.35857354213751996, 0.8794264578624802, 0.8794264578624802, 0.3585735421375199, 0.0}},
    {"cosine", {0.7071067811865476, 0.7071067811865477}},
    {"cosine", {0.30901699437494745, 0.8090169943749475, 1.0, 0.8090169943749476, 0.30901699437494756}},
    {"cosine",
     {0.2588190451025208, 0.7071067811865476, 0.9659258262890684, 0.9659258262890685, 0.7071067811865477,
      0.258819045102521}},
};

TEST(WindowFunctions, SymmetricFormsMatchTheStandardDefinitions) {
  for (const WindowCase& c : kWindows) {
    const Eigen::Index m = Eigen::Index(c.w.size());
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(m));
    const Eigen::ArrayXd w = windowFunction(QString::fromLatin1(c.name), m);
    ASSERT_EQ(w.size(), m);
    // The 1e-12 tolerance absorbs rounding differences like those in the table, which exact
    // equality would reject.
    for (Eigen::Index i = 0; i < m; ++i) EXPECT_NEAR(w[i], c.w[size_t(i)], 1e-12) << i;
  }
  // Every known window, and only those, is in the table; one point is [1] for each.
  std::set<QString> tabled;
  // Names are gathered from the table, so a window listed by windowNames without rows, or rows for
  // a name it does not list, fails the set comparison.
  for (const WindowCase& c : kWindows) tabled.insert(QString::fromLatin1(c.name));
  EXPECT_EQ(tabled, std::set<QString>(windowNames().begin(), windowNames().end()));
  for (const QString& name : windowNames())
    EXPECT_TRUE((windowFunction(name, 1) == Eigen::ArrayXd::Ones(1)).all()) << name.toStdString();
}

TEST(WindowFunctions, UnknownNamesAndEmptyWindowsAreRefused) {
  struct Bad {
    const char* name;
    Eigen::Index m;
  };
  // Matching is case-sensitive, since Hann is refused; kaiser and gaussian are not accepted names,
  // and a negative length is refused like zero.
  for (const Bad& b : {Bad{"kaiser", 5}, Bad{"gaussian", 5}, Bad{"Hann", 5}, Bad{"", 5}, Bad{"hann", 0},
                       Bad{"boxcar", -3}}) {
    SCOPED_TRACE(std::string(b.name) + " " + std::to_string(b.m));
    EXPECT_THROW(windowFunction(QString::fromLatin1(b.name), b.m), Error);
  }
}

}  // namespace
}  // namespace kv
