/*
 * Tests the fit engine and the helpers around it. FitFormula turns formula text into a callable
 * over x and a parameter vector p. fitFormula runs a bounded least-squares fit and returns popt,
 * perr, ss and aicc. runFit combines fitting with an optional fit range and per-term curves into a
 * FitOutcome. Tests that use pyF first start the shared PyHost singleton, then pass a loader
 * lambda that FitFormula calls at each evaluation; counting those calls shows how often the user
 * file is run. The remaining tests check the range, grid, text and column-pair helpers, including
 * what each one refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QFile>
#include <QTemporaryDir>

#include "analysis/fit_run.h"
#include "import/py_funs.h"

namespace kv {
namespace {

// Returns n evenly spaced values from a to b with both ends included; for example, grid(3, 0, 2)
// gives 0, 1, 2.
Eigen::ArrayXd grid(int n, double a, double b) { return Eigen::ArrayXd::LinSpaced(n, a, b); }

TEST(FitFormula, EvaluatesOverXAndPAndSpreadsSingleNumbers) {
  const FitFormula f(QStringLiteral("p[0]*x+p[1]"));
  // With p = {2, 1} over x = 0, 1, 2, the result is 2x + 1, which gives 1, 3, 5; the checks below
  // read both ends.
  const Eigen::ArrayXd v = f(grid(3, 0, 2), std::vector<double>{2, 1});
  EXPECT_DOUBLE_EQ(v[0], 1);
  EXPECT_DOUBLE_EQ(v[2], 5);
  // "p[1]" contains no x, so it yields the single number 7; the size check shows that this number
  // is spread over all four points.
  const Eigen::ArrayXd c = FitFormula(QStringLiteral("p[1]"))(grid(4, 0, 1), std::vector<double>{0, 7});
  ASSERT_EQ(c.size(), 4);
  EXPECT_DOUBLE_EQ(c[3], 7);
  // A syntax error is reported when the formula is constructed, before any evaluation.
  EXPECT_THROW(FitFormula(QStringLiteral("p[0]*")), FormulaError);
  // Without a user function file pyF calls fail; the rest of the language still works.
  EXPECT_THROW(FitFormula(QStringLiteral("pyF.g(x,p)"))(grid(3, 0, 1), std::vector<double>{1}), Error);
}

TEST(FitFormula, LoadsTheUserFileAtEveryEvaluation) {
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  const auto write = [&](const char* text) {
    QFile f(py);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  ASSERT_TRUE(PyHost::instance().start()) << "the Python host did not start: "
                                          << PyHost::instance().startError().toStdString();
  // With this variable unset, Python may write a bytecode cache for funs.py. The 101 checked below
  // shows that the rewritten file still runs.
  unsetenv("PYTHONDONTWRITEBYTECODE");
  int loads = 0;
  // The loader counts its calls, so the final check can show that each of the two evaluations
  // below loaded the file once.
  const FitFormula f(QStringLiteral("pyF.lin(x,p)+1"), [&] {
    ++loads;
    return PyHost::instance().load(py);
  });
  write("def lin(x, p):\n    return p[0]*x\n");
  // p[0]*x + 1 at x = 2 with p = {3} gives 3*2 + 1 = 7.
  EXPECT_DOUBLE_EQ(f(grid(3, 0, 2), std::vector<double>{3})[2], 7);
  write("def lin(x, p):\n    return p[0]*x*0 + 100\n");
  // The rewritten lin ignores x, so the value is 100 + 1 = 101 even though p is unchanged.
  EXPECT_DOUBLE_EQ(f(grid(3, 0, 2), std::vector<double>{3})[2], 101);
  EXPECT_EQ(loads, 2);
}

// Each evaluation runs the user's file anew, so the curves after a fit over every point come
// from the optimiser's last evaluation: a term that is the whole formula, and the formula over x,
// cost no further run. A fit range leaves points the optimiser never saw: one run more.
TEST(FitRun, TheCurvesOfAFitOverEveryPointCostNoFurtherRun) {
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  {
    QFile f(py);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // dec is a decaying exponential plus an offset: p[0]*exp(-x/p[1]) + p[2].
    f.write("import numpy as np\ndef dec(x, p):\n    return p[0]*np.exp(-x/p[1])+p[2]\n");
  }
  ASSERT_TRUE(PyHost::instance().start()) << PyHost::instance().startError().toStdString();
  int runs = 0;
  const PyUnitLoader loader = [&] {
    ++runs;
    return PyHost::instance().load(py);
  };
  const QString formula = QStringLiteral("pyF.dec(x,p)");
  // The data come from p = {3, 2, 0.5} with a sine ripple of amplitude 0.01 added, so the fit
  // cannot reach a zero residual.
  const Eigen::ArrayXd x = grid(60, 0, 10), y = 3 * (-x / 2).exp() + 0.5 + 0.01 * (7.3 * x).sin();
  // Each FitParameter is {start, lower, upper}.
  const std::vector<FitParameter> parameters{{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}};
  // Measures the baseline: how many loads fitFormula alone makes on the given points, without
  // runFit's curve building.
  const auto optimiserRuns = [&](const Eigen::ArrayXd& fx, const Eigen::ArrayXd& fy) {
    runs = 0;
    fitFormula(FitFormula(formula, loader), fx, fy, parameters);
    return runs;
  };

  // The term list holds the whole formula and a constant term p[2]. The two empty braces leave
  // optional fields unset, among them the fitRange that is set further down.
  FitRequest request{formula, {formula, QStringLiteral("p[2]+0*x")}, x, y, parameters, {}, {}, loader};
  const int alone = optimiserRuns(x, y);
  runs = 0;
  const FitOutcome out = runFit(request);
  // Over every point, runFit may load the file no more often than the optimiser alone does.
  EXPECT_EQ(runs, alone);
  const Eigen::ArrayXd direct = FitFormula(formula, loader)(x, out.fit.popt);
  EXPECT_LT((out.yAll - direct).abs().maxCoeff(), 1e-14);
  ASSERT_EQ(out.termCurves.size(), 2u);
  // The first term is the whole formula, so its curve must equal curveY exactly, not just
  // approximately.
  EXPECT_TRUE((out.termCurves[0] == out.curveY).all());
  // p[2] + 0*x at x[0] is p[2] itself.
  EXPECT_DOUBLE_EQ(out.termCurves[1][0], out.fit.popt[2]);

  // rangeIndices maps "1,9" to the nearest indices, with the second excluded, and the baseline
  // below is measured on the same slice.
  request.fitRange = QStringLiteral("1,9");
  const auto [from, to] = rangeIndices(x, *request.fitRange);
  const int ranged = optimiserRuns(x.segment(from, to - from), y.segment(from, to - from));
  runs = 0;
  const FitOutcome part = runFit(request);
  EXPECT_EQ(part.fitX.size(), to - from);
  // Points outside the range were never seen by the optimiser, so evaluating them costs exactly
  // one more load.
  EXPECT_EQ(runs, ranged + 1);
  EXPECT_LT((part.yAll - FitFormula(formula, loader)(x, part.fit.popt)).abs().maxCoeff(), 1e-15);
}

// One parameterised case: name labels the test, truth generates the data, and start gives each
// parameter's start and bounds for the fit.
struct Recovery {
  const char* name;
  const char* formula;
  std::vector<double> truth;
  std::vector<FitParameter> start;
};

class FitRecovery : public ::testing::TestWithParam<Recovery> {};

TEST_P(FitRecovery, RecoversKnownParametersWithSensibleErrors) {
  const Recovery& c = GetParam();
  const FitFormula f(QString::fromLatin1(c.formula));
  const Eigen::ArrayXd x = grid(80, 0, 10);
  // A fixed, deterministic "noise" of amplitude 0.01.
  const Eigen::ArrayXd noise = 0.01 * (x * 7.3).sin();
  const Eigen::ArrayXd y = f(x, c.truth) + noise;
  std::vector<double> seen;
  // The callback receives parameter vectors from the fit; the test keeps only the last one it
  // receives.
  const FitResult r = fitFormula(f, x, y, c.start, [&](const std::vector<double>& p) { seen = p; });
  ASSERT_EQ(r.popt.size(), c.truth.size());
  // The last vector passed to the callback is the returned popt.
  EXPECT_EQ(seen, r.popt);
  for (size_t i = 0; i < c.truth.size(); ++i) {
    // The tolerance is 2% of the true value, with a floor of 0.02 below magnitude 1; for example,
    // truth 0.5 allows 0.02 and truth 4.5 allows 0.09.
    EXPECT_NEAR(r.popt[i], c.truth[i], 0.02 * std::max(1.0, std::abs(c.truth[i]))) << c.name << " p" << i;
    EXPECT_GE(r.popt[i], c.start[i].lower);
    EXPECT_LE(r.popt[i], c.start[i].upper);
    EXPECT_GT(r.perr[i], 0) << c.name;
    // With 80 points and noise of amplitude 0.01, each standard error must be positive but below
    // 0.05.
    EXPECT_LT(r.perr[i], 0.05) << c.name;
  }
  // ss is the residual sum of squares at popt, recomputed here from the data.
  EXPECT_NEAR(r.ss, (y - f(x, r.popt)).square().sum(), 1e-12);
  // aicc must equal aiccOf applied to the fit's own ss, with N = 80 and the parameter count.
  EXPECT_DOUBLE_EQ(r.aicc, aiccOf(r.ss, x.size(), Eigen::Index(c.truth.size())));
}

// Each case's name field becomes the suffix of the generated test name.
INSTANTIATE_TEST_SUITE_P(
    Models, FitRecovery,
    ::testing::Values(Recovery{"exponential", "p[0]*exp(-x/p[1])+p[2]", {3, 2, 0.5}, {{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}}},
                      Recovery{"gaussian",
                               "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))",
                               {2, 4.5, 1.2},
                               {{1, 0, 10}, {5, 0, 10}, {2, 0.1, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitBounds, AreRespectedAndRefusedWhenInvalid) {
  const FitFormula f(QStringLiteral("p[0]*x"));
  const Eigen::ArrayXd x = grid(20, 0, 1);
  const Eigen::ArrayXd y = 5 * x;
  // The best value 5 lies outside: the fit stops at the upper bound.
  const FitResult r = fitFormula(f, x, y, {{1, 0, 3}});
  EXPECT_NEAR(r.popt[0], 3, 1e-9);
  EXPECT_LE(r.popt[0], 3);

  // These four are refused in turn: equal bounds, lower above upper, start above upper and start
  // below lower.
  for (const FitParameter& bad : {FitParameter{1, 2, 2}, FitParameter{1, 3, 2}, FitParameter{5, 0, 3},
                                  FitParameter{-1, 0, 3}})
    EXPECT_THROW(fitFormula(f, x, y, {bad}), Error) << bad.start << " " << bad.lower << " " << bad.upper;
  // An empty parameter list is refused as well.
  EXPECT_THROW(fitFormula(f, x, y, {}), Error);
}

TEST(FitPoints, MustBeFiniteAndPresent) {
  const FitFormula f(QStringLiteral("p[0]*x"));
  Eigen::ArrayXd x = grid(10, 0, 1), y = x;
  // Empty arrays, a NaN in y and an infinity in x are each refused before fitting.
  EXPECT_THROW(fitFormula(f, Eigen::ArrayXd(), Eigen::ArrayXd(), {{1, 0, 3}}), Error);
  y[3] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(fitFormula(f, x, y, {{1, 0, 3}}), Error);
  y[3] = 0.3;
  x[2] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(fitFormula(f, x, y, {{1, 0, 3}}), Error);
  // A formula that fails ends the fit with its own error.
  EXPECT_THROW(fitFormula(FitFormula(QStringLiteral("pyF.g(x,p)")), grid(10, 0, 1), grid(10, 0, 1), {{1, 0, 3}}),
               Error);
}

TEST(Aicc, MatchesTheHandComputation) {
  // N = 10, SS = 2, K = 3: 10 ln 0.2 + 6 + 24 / 6.
  EXPECT_NEAR(aiccOf(2.0, 10, 2), 10 * std::log(0.2) + 6 + 4, 1e-12);
  // A perfect fit gives ln 0, so the result is minus infinity rather than an error.
  EXPECT_EQ(aiccOf(0.0, 10, 2), -std::numeric_limits<double>::infinity());
  // Three points and one parameter: N - K - 1 = 0.
  EXPECT_THROW(aiccOf(1.0, 3, 1), Error);
}

TEST(Aicc, FailsAfterTheOptimiserHasReturnedItsValues) {
  const FitFormula f(QStringLiteral("p[0]*x"));
  std::vector<double> seen;
  // With three points and one parameter, N - K - 1 is zero, so aiccOf throws. By then the callback
  // has already received the fitted value.
  EXPECT_THROW(fitFormula(f, grid(3, 1, 3), 2 * grid(3, 1, 3), {{1, 0, 5}},
                          [&](const std::vector<double>& p) { seen = p; }),
               Error);
  ASSERT_EQ(seen.size(), 1u);
  // The data are y = 2x, so the reported value is 2.
  EXPECT_NEAR(seen[0], 2, 1e-6);
}

TEST(Covariance, MatchesTheLinearRegressionFormula) {
  // y = a x with residual variance s^2 = SS / (N - 1): var(a) = s^2 / sum(x^2).
  const Eigen::ArrayXd x = grid(12, 1, 12);
  const Eigen::ArrayXd y = 1.5 * x + 0.3 * (x * 2.1).cos();
  const FitResult r = fitFormula(FitFormula(QStringLiteral("p[0]*x")), x, y, {{1, -10, 10}});
  // The closed-form least-squares slope through the origin is sum(xy) / sum(x²).
  const double a = (x * y).sum() / x.square().sum();
  EXPECT_NEAR(r.popt[0], a, 1e-8);
  // The divisor 11 is N - 1 for 12 points and one parameter.
  const double s2 = (y - a * x).square().sum() / 11;
  // The tolerance is relative: one part in a million of the reported error.
  EXPECT_NEAR(r.perr[0], std::sqrt(s2 / x.square().sum()), 1e-6 * r.perr[0]);
}

TEST(Covariance, IsInfiniteWithoutSpareDegreesOfFreedom) {
  // Two points, two parameters (N - n = 0); AICc itself is still defined (N - K - 1 = -2).
  const FitResult r = fitFormula(FitFormula(QStringLiteral("p[0]*x+p[1]")), grid(2, 0, 1), grid(2, 1, 3),
                                 {{1, -10, 10}, {0, -10, 10}});
  // The line through (0, 1) and (1, 3) has slope 2.
  EXPECT_NEAR(r.popt[0], 2, 1e-6);
  EXPECT_TRUE(std::isinf(r.perr[0]) && std::isinf(r.perr[1]));
  // Fewer points than parameters still give a solution (no abort inside the optimiser).
  const FitResult under = fitFormula(FitFormula(QStringLiteral("p[0]*x+p[1]+p[2]")), grid(1, 2, 2), grid(1, 5, 5),
                                     {{0, -10, 10}, {0, -10, 10}, {1, 0, 10}});
  // A single point at x = 2, y = 5 fixes only the combination 2p0 + p1 + p2, so only that sum is
  // checked.
  EXPECT_NEAR(2 * under.popt[0] + under.popt[1] + under.popt[2], 5, 1e-6);
  EXPECT_TRUE(std::isinf(under.perr[2]));
  // A start value on its bound is accepted.
  EXPECT_NO_THROW(fitFormula(FitFormula(QStringLiteral("p[0]*x")), grid(5, 0, 1), grid(5, 0, 1), {{0, 0, 3}}));
}

TEST(Ranges, PickNearestIndicesWithTheSecondExcluded) {
  const Eigen::ArrayXd x = grid(10, 0, 9);
  // x is 0 to 9 in steps of 1, so the values 2 and 5 map to indices 2 and 5.
  EXPECT_EQ(rangeIndices(x, "2,5"), std::make_pair(Eigen::Index(2), Eigen::Index(5)));
  // 2.4 rounds to index 2 and 4.6 to index 5; spaces and the third field are ignored.
  EXPECT_EQ(rangeIndices(x, " 2.4 , 4.6,9"), std::make_pair(Eigen::Index(2), Eigen::Index(5)));
  // A reversed pair is returned as given, not swapped.
  EXPECT_EQ(rangeIndices(x, "6,1"), std::make_pair(Eigen::Index(6), Eigen::Index(1)));
  // A single number and a non-number are both refused.
  EXPECT_THROW(rangeIndices(x, "2"), Error);
  EXPECT_THROW(rangeIndices(x, "a,3"), Error);
}

TEST(SimulationGrid, SpansTheNumbersOfX) {
  Eigen::ArrayXd x(4);
  x << 3, std::numeric_limits<double>::quiet_NaN(), -1, 2;
  // The NaN is skipped, so the grid spans -1 to 3, and lenOfX(4) yields 100 points.
  const Eigen::ArrayXd g = simulationGrid(x, lenOfX(x.size()));
  ASSERT_EQ(g.size(), 100);
  EXPECT_DOUBLE_EQ(g[0], -1);
  EXPECT_DOUBLE_EQ(g[99], 3);
  EXPECT_EQ(lenOfX(250), 250);
  // When x has no finite value, there is nothing to span, so the call throws.
  EXPECT_THROW(simulationGrid(Eigen::ArrayXd::Constant(2, std::nan("")), 100), Error);
}

TEST(ArrayText, ReadsBackAsBlankSeparatedNumbers) {
  // Numbers are written in the style of Python's float repr: 2.0 and -3.0 keep a decimal point,
  // and 1e-5 becomes 1e-05.
  EXPECT_EQ(arrayText({1.5, 2.0, 1e-5, -3}), QStringLiteral("1.5 2.0 1e-05 -3.0"));
  EXPECT_EQ(arrayText({std::numeric_limits<double>::infinity()}), QStringLiteral("inf"));
}

// The files themselves are checked where a run writes them (the page's tests); here the pairs.
TEST(ResultFiles, PairTheCurvesInTheirColumnOrder) {
  const Eigen::ArrayXd x = grid(30, 0, 29), y = 2 * x;
  const Eigen::ArrayXd fx = x.head(20), fy = y.head(20);
  // The arguments are all data, the fitted points, residual x and y, and two term curves; the
  // pairs come out as Data, Fit, Residual, Fit 1, Fit 2.
  const std::vector<ColumnPair> fit =
      fitCsvPairs(x, y, fx, fy, x.segment(2, 3), Eigen::ArrayXd::Constant(3, 0.5), {fy / 2, fy / 4});
  ASSERT_EQ(fit.size(), 5u);
  const QStringList titles{"Data", "Fit", "Residual", "Fit 1", "Fit 2"};
  for (size_t i = 0; i < fit.size(); ++i) {
    EXPECT_EQ(fit[i].title, titles[int(i)]);
    EXPECT_EQ(fit[i].xLabel, "x");
    EXPECT_EQ(fit[i].yLabel, "y");
  }
  // The residual pair uses the x segment passed for it: three points starting at x = 2.
  EXPECT_EQ(fit[2].x.size(), 3);
  EXPECT_DOUBLE_EQ(fit[2].x[0], 2);
  // Term curves pair with the 20 fitted x values, not with all 30.
  EXPECT_EQ(fit[4].x.size(), 20);
  EXPECT_DOUBLE_EQ(fit[4].y[19], fy[19] / 4);

  // Five pairs are returned here too: data, fit, residual and two empty pairs.
  const std::vector<ColumnPair> tri = tryCsvPairs(x, y, y - 1, 2);
  ASSERT_EQ(tri.size(), 5u);
  EXPECT_EQ(tri[1].title, "Fit");
  EXPECT_DOUBLE_EQ(tri[1].y[3], y[3] - 1);
  // The residual is y - (y - 1) = 1 at every point.
  EXPECT_DOUBLE_EQ(tri[2].y[3], 1);
  for (int i : {3, 4}) {
    // The trailing pairs carry no title, "nan" as label and no points.
    EXPECT_FALSE(tri[size_t(i)].title.has_value());
    EXPECT_EQ(tri[size_t(i)].xLabel, "nan");
    EXPECT_EQ(tri[size_t(i)].x.size(), 0);
  }
}

}  // namespace
}  // namespace kv
