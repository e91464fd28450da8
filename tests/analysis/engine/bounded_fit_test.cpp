// Fits whose optimum lies on a bound: the values of an independent bounded least-squares solver
// (scipy's curve_fit with method='trf' and tolerances of 1e-15, pasted below) and the optimality
// conditions, checked here by differences of the sum of squares.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/bounded_lsq.h"
#include "analysis/fit_run.h"
#include "common/errors.h"

namespace kv {
namespace {

Eigen::ArrayXd evenGrid(int n, double a, double b) { return Eigen::ArrayXd::LinSpaced(n, a, b); }

// x = 0, 0.2, ..., 10 with a fixed "noise" of amplitude 0.05.
const Eigen::ArrayXd kX = evenGrid(51, 0, 10);
Eigen::ArrayXd noise(const Eigen::ArrayXd& x) { return 0.05 * (7.3 * x).sin(); }

struct BoundedCase {
  const char* name;
  const char* formula;
  Eigen::ArrayXd x, y;
  std::vector<FitParameter> parameters;
  std::vector<double> expected;
};

double ssAt(const BoundedCase& c, const std::vector<double>& p) {
  return (c.y - FitFormula(QString::fromLatin1(c.formula))(c.x, p)).square().sum();
}

std::vector<BoundedCase> cases() {
  const Eigen::ArrayXd xf = evenGrid(101, 0, 10);  // 0, 0.1, ..., 10
  const Eigen::ArrayXd x1 = kX.tail(50);       // without 0, for the power law
  const Eigen::ArrayXd n = noise(kX);
  return {
      {"decay from p1 = 10, offset on its lower bound", "p[0]*exp(-x/p[1])+p[2]+0*x", xf, (-xf / 3).exp(),
       {{25, 0, 50}, {10, 0.001, 1e6}, {25, 0, 50}},
       {0.9999999973323194, 2.9999999414577454, 6.323505084077521e-09}},
      {"decay from p1 = 1000, offset on its lower bound", "p[0]*exp(-x/p[1])+p[2]+0*x", xf, (-xf / 3).exp(),
       {{25, 0, 50}, {1000, 0.001, 1e6}, {25, 0, 50}},
       {0.9999999999435427, 2.999999998761044, 1.3382717813614367e-10}},
      {"straight line, slope on its upper bound", "p[0]*x+p[1]", kX, 2 * kX + 1 + n, {{1, -10, 1.5}, {0, -10, 10}},
       {1.4999999999999998, 3.500619253458424}},
      {"gaussian, amplitude on its upper bound", "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))+p[3]", kX,
       3 * (-(kX - 5).square() / 2).exp() + 0.1 + n, {{1, 0, 2}, {4, 0, 10}, {2, 0.1, 5}, {0, -1, 1}},
       {1.9999999999999998, 4.999999856961529, 1.1102492752538422, 0.292182147932026}},
      {"decay, offset on its lower bound", "p[0]*exp(-x/p[1])+p[2]", kX, 2 * (-kX / 1.5).exp() - 0.2 + n,
       {{1, 0, 10}, {1, 0.1, 10}, {0.5, 0, 5}}, {1.9143479870422835, 1.0764635967379983, 0}},
      {"quadratic, two coefficients on bounds", "p[0]+p[1]*x+p[2]*x**2", kX, 1 + 2 * kX + 3 * kX.square() + n,
       {{0, -10, 10}, {0, -10, 1}, {4, 3.5, 10}}, {9.168702869034153, -3.00028338899263, 3.5000000000000004}},
      {"power law, exponent on its upper bound", "p[0]*x**p[1]", x1, 2 * x1.pow(1.7) + n.tail(50),
       {{1, 0, 10}, {1, 0.5, 1.5}}, {3.0247940251577075, 1.4999999999999998}},
      {"logistic, width on its lower bound", "p[0]/(1+exp(-(x-p[1])/p[2]))", kX,
       5 / (1 + (-(kX - 3) / 0.5).exp()) + n, {{4, 0, 10}, {4, 0, 10}, {2, 0.8, 5}},
       {5.128051736988466, 3.0499870832323204, 0.8000000000000002}},
      {"lorentzian, centre on its lower bound", "p[0]/(1+((x-p[1])/p[2])**2)", kX,
       4 / (1 + ((kX - 5) / 0.7).square()) + n, {{1, 0, 10}, {7, 6, 9}, {1, 0.1, 5}},
       {1.9656993517782644, 6.000000000000001, 1.785825796228835}},
      {"start on the bound that holds the optimum", "p[0]*x+p[1]", kX, -0.5 * kX + 2 + n, {{0, 0, 5}, {1, -10, 10}},
       {0, -0.49938074169408836}},
  };
}

TEST(BoundedFit, MatchesAnIndependentSolverAndMeetsTheOptimalityConditions) {
  for (const BoundedCase& c : cases()) {
    FitRequest request;
    request.formula = QString::fromLatin1(c.formula);
    request.x = c.x;
    request.y = c.y;
    request.parameters = c.parameters;
    const FitOutcome out = runFit(request);
    const std::vector<double>& p = out.fit.popt;
    ASSERT_EQ(p.size(), c.expected.size()) << c.name;
    const double ss = ssAt(c, p);
    int onBound = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_NEAR(p[i], c.expected[i], 1e-6 * std::max(1.0, std::abs(c.expected[i]))) << c.name << " p" << i;
      const FitParameter& b = c.parameters[i];
      ASSERT_GE(p[i], b.lower) << c.name;
      ASSERT_LE(p[i], b.upper) << c.name;
      // The sum of squares one small step into the box, and its slope along free directions.
      const double h = 1e-6 * std::max(1.0, std::abs(p[i]));
      std::vector<double> up = p, down = p;
      up[i] += h;
      down[i] -= h;
      if (ss < 1e-20) continue;  // an exact fit: every gradient is rounding
      if (p[i] == b.lower || p[i] == b.upper) {
        ++onBound;
        const bool lower = p[i] == b.lower;
        EXPECT_GT(ssAt(c, lower ? up : down), ss) << c.name << " p" << i << " would move off its bound";
        EXPECT_EQ(out.fit.active[i], lower ? -1 : 1) << c.name << " p" << i;
      } else {
        // Relative to the change a unit step makes: zero to the accuracy of the differences.
        const double slope = (ssAt(c, up) - ssAt(c, down)) / (2 * h);
        const double curvature = (ssAt(c, up) - 2 * ss + ssAt(c, down)) / (h * h);
        EXPECT_LT(std::abs(slope), 1e-5 * std::sqrt(curvature * ss) + 1e-9 * ss) << c.name << " p" << i;
      }
    }
    if (ss >= 1e-20) {
      EXPECT_GE(onBound, 1) << c.name;
    }
  }
}

TEST(BoundedFit, FreeInterceptIsExactBesideASlopeOnItsBound) {
  const Eigen::ArrayXd y = 2 * kX + 1 + noise(kX);
  const FitResult r = fitFormula(FitFormula(QStringLiteral("p[0]*x+p[1]")), kX, y, {{1, -10, 1.5}, {0, -10, 10}});
  EXPECT_EQ(r.popt[0], 1.5);
  // To the accuracy of a difference Jacobian, which rounding limits to about 1e-10 here.
  EXPECT_NEAR(r.popt[1], (y - 1.5 * kX).mean(), 1e-10);
  // The error of a value on its bound comes from the whole Jacobian, as for the free one:
  // var(slope) = s^2 / sum((x - mean x)^2).
  const double s2 = r.ss / double(kX.size() - 2);
  const double sxx = (kX - kX.mean()).square().sum();
  EXPECT_NEAR(r.perr[0], std::sqrt(s2 / sxx), 1e-8);
}

// From every start scipy finds (1, 3, 0): the decay must not stop on the lower bound of p[1].
TEST(BoundedFit, FarStartsReachTheOptimumNotTheBound) {
  const Eigen::ArrayXd x = evenGrid(101, 0, 10), y = (-x / 3).exp();
  const FitFormula f(QStringLiteral("p[0]*exp(-x/p[1])+p[2]+0*x"));
  for (double start : {10.0, 30.0, 100.0, 1000.0}) {
    const FitResult r = fitFormula(f, x, y, {{25, -50, 50}, {start, 0.001, 1e6}, {25, -50, 50}});
    EXPECT_NEAR(r.popt[0], 1, 1e-9) << start;
    EXPECT_NEAR(r.popt[1], 3, 1e-9) << start;
    EXPECT_NEAR(r.popt[2], 0, 1e-9) << start;
    EXPECT_LT(r.ss, 1e-20) << start;
    EXPECT_GT(r.perr[1], 0) << start;
  }
}

// A parameter the residuals do not depend on is undetermined: its error is inf, never 0; the
// others keep their finite errors.
TEST(FitErrors, AreInfiniteForAParameterTheResidualsIgnore) {
  const Eigen::ArrayXd y = 2 * kX + 1 + noise(kX);
  for (const char* formula : {"p[0]*x+p[1]+0*p[2]", "p[0]*x+p[1]*p[2]"}) {
    const FitResult r = fitFormula(FitFormula(QString::fromLatin1(formula)), kX, y,
                                   {{1, -10, 10}, {0.5, -10, 10}, {1, -10, 10}});
    EXPECT_GT(r.perr[0], 0) << formula;
    EXPECT_TRUE(std::isfinite(r.perr[0])) << formula;
    EXPECT_TRUE(std::isinf(r.perr[2])) << formula;
  }
  // Only p[2] is unused; p[1] * p[2] leaves both undetermined.
  const FitResult unused =
      fitFormula(FitFormula(QStringLiteral("p[0]*x+p[1]+0*p[2]")), kX, y, {{1, -10, 10}, {0.5, -10, 10}, {1, -10, 10}});
  EXPECT_TRUE(std::isfinite(unused.perr[1]));
  EXPECT_NEAR(unused.popt[1], 1, 0.05);
}

// The residuals' calls, where each may run the user's code: a parameter they are found linear in
// (an offset, an amplitude) is not differenced, and the optimum and its Jacobian stay the same.
TEST(BoundedLsq, LinearParametersCostNoDifferences) {
  struct Case {
    const char* name;
    std::function<Eigen::ArrayXd(const Eigen::VectorXd&)> model;
    Eigen::VectorXd start, lower, upper;
  };
  const Eigen::ArrayXd x = evenGrid(200, -5, 5), n = noise(x);
  const Eigen::VectorXd y0 = (3 * (-(x - 0.3).square() / 1.28).exp() + 0.5 + n).matrix();
  const Eigen::VectorXd y1 = (4 * (-(x + 5) / 2.2).exp() + 0.3 + n).matrix();
  const std::vector<std::pair<Case, Eigen::VectorXd>> cases{
      {{"gaussian on an offset",
        [&](const Eigen::VectorXd& p) {
          return Eigen::ArrayXd(p[0] * (-(x - p[1]).square() / (2 * p[2] * p[2])).exp() + p[3]);
        },
        Eigen::Vector4d(2, 0, 1, 0), Eigen::Vector4d(0, -5, 0.1, -2), Eigen::Vector4d(10, 5, 5, 2)},
       y0},
      {{"decay on an offset",
        [&](const Eigen::VectorXd& p) { return Eigen::ArrayXd(p[0] * (-(x + 5) / p[1]).exp() + p[2]); },
        Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 0.1, -5), Eigen::Vector3d(20, 20, 5)},
       y1},
  };
  for (const auto& [c, y] : cases) {
    int calls = 0;
    const ResidualFunction f = [&](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
      ++calls;
      r = c.model(p).matrix() - y;
    };
    const auto solve = [&](const Eigen::VectorXd* data) {
      calls = 0;
      LsqOptions options;
      options.data = data;
      const LsqSolution s = solveBoundedLsq(f, int(x.size()), c.start, c.lower, c.upper, options);
      return std::pair{s, calls};
    };
    const auto [blind, blindCalls] = solve(nullptr);
    const auto [seeing, seeingCalls] = solve(&y);
    EXPECT_LT(seeingCalls, blindCalls) << c.name;
    for (Eigen::Index i = 0; i < c.start.size(); ++i) {
      EXPECT_NEAR(seeing.x[i], blind.x[i], 1e-8 * std::max(1.0, std::abs(blind.x[i]))) << c.name << " p" << i;
      // Against central differences taken here: a column kept from elsewhere would be stale.
      const double h = 1e-6 * std::max(1.0, std::abs(seeing.x[i]));
      Eigen::VectorXd up = seeing.x, down = seeing.x, rUp(x.size()), rDown(x.size());
      up[i] += h;
      down[i] -= h;
      f(up, rUp);
      f(down, rDown);
      const Eigen::VectorXd column = (rUp - rDown) / (2 * h);
      EXPECT_LT((seeing.jac.col(i) - column).norm(), 1e-6 * column.norm()) << c.name << " p" << i;
    }
  }
}

// Rosenbrock's valley from its classic start: converged within the default limit, a failure
// (never a result) when the limit is reached first.
TEST(BoundedLsq, ReachingTheEvaluationLimitIsAFailure) {
  const ResidualFunction rosenbrock = [](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    r << 10 * (p[1] - p[0] * p[0]), 1 - p[0];
  };
  const Eigen::Vector2d start(-1.2, 1), lower(-5, -5), upper(5, 5);
  const LsqSolution s = solveBoundedLsq(rosenbrock, 2, start, lower, upper);
  EXPECT_NEAR(s.x[0], 1, 1e-10);
  EXPECT_NEAR(s.x[1], 1, 1e-10);
  EXPECT_LE(s.evaluations, 200);
  LsqOptions few;
  few.maxEvaluations = 5;
  try {
    solveBoundedLsq(rosenbrock, 2, start, lower, upper, few);
    ADD_FAILURE() << "no failure at the limit";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("did not converge within 5 evaluations"), std::string::npos) << e.what();
  }
}

TEST(BoundedLsq, RefusesWhatItCannotStartFrom) {
  struct Stopped : Error {
    using Error::Error;
  };
  const Eigen::VectorXd start = Eigen::VectorXd::Constant(1, 1), lower = Eigen::VectorXd::Zero(1),
                        upper = Eigen::VectorXd::Constant(1, 2);
  const ResidualFunction nan = [](const Eigen::VectorXd&, Eigen::VectorXd& r) { r.setConstant(std::nan("")); };
  const ResidualFunction stop = [](const Eigen::VectorXd&, Eigen::VectorXd&) { throw Stopped("stopped"); };
  EXPECT_THROW(solveBoundedLsq(nan, 3, start, lower, upper), Error);
  EXPECT_THROW(solveBoundedLsq(stop, 3, start, lower, upper), Stopped);  // passes through unchanged
  EXPECT_THROW(solveBoundedLsq(nan, 3, start, upper, lower), Error);
  EXPECT_THROW(solveBoundedLsq(nan, 3, Eigen::VectorXd::Constant(1, 3), lower, upper), Error);
}

}  // namespace
}  // namespace kv
