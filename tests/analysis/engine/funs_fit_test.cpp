// The example user function file, run through the embedded host and the fit formula.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/fit_run.h"
#include "import/py_funs.h"
#include "tests/support/fresh_home.h"

namespace kv {
namespace {

// SetUp starts the embedded host and loads the example file into unit, which each test then calls
// directly.
class ExampleFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The embedded Python with numpy is installed by scripts/setup: not starting is a failure.
    ASSERT_TRUE(PyHost::instance().start()) << "the Python host did not start: "
                                            << PyHost::instance().startError().toStdString();
    unit = PyHost::instance().load(kvtest::sourceDir() + "/resources/funs/funs_fit.py");
  }
  // Copies a brace list into the Eigen array that unit->call takes.
  static Eigen::ArrayXd params(std::initializer_list<double> v) {
    Eigen::ArrayXd p(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) p[i++] = d;
    return p;
  }
  std::shared_ptr<PyUnit> unit;
};

TEST_F(ExampleFunctions, OnlyTheTwoModelFunctionsAreOffered) {
  // The loaded file exposes only these two names, in this order.
  EXPECT_EQ(unit->functionNames(), (std::vector<std::string>{"elliot_cont", "elliot_ex"}));
}

TEST_F(ExampleFunctions, ExcitonStatesSitBelowTheGapWithTheirWeights) {
  const Eigen::ArrayXd p = params({2, 0.02, 0.01, 1});
  // Far below the states only the sech tails remain; at each state its own weight dominates.
  Eigen::ArrayXd x(3);
  // The three x values are the state positions p0 - p1/n² for n = 1, 2, 3.
  x << 1.98, 1.995, 2 - 0.02 / 9;
  const Eigen::ArrayXd y = unit->call("elliot_ex", x, p);
  for (Eigen::Index k = 0; k < 3; ++k) {
    double expect = 0;
    for (int n = 1; n <= 3; ++n)
      expect += 2 * 0.02 / (n * n * n) / std::cosh((x[k] - (2 - 0.02 / (n * n))) / 0.01);
    // The summed states are divided by x and scaled by sqrt(p1).
    EXPECT_NEAR(y[k], expect / x[k] * std::sqrt(0.02), 1e-12) << k;
  }
  const Eigen::ArrayXd grid = Eigen::ArrayXd::LinSpaced(20001, 1.95, 2.05);
  Eigen::Index top = 0;
  unit->call("elliot_ex", grid, p).maxCoeff(&top);
  // On a grid with a step of 5e-6, the peak lies within 5e-4 of 1.9806, near the n = 1 state at
  // 1.98.
  EXPECT_NEAR(grid[top], 1.9806, 5e-4);
}

TEST_F(ExampleFunctions, ContinuumIntegratesWithoutErrorFromTheGap) {
  Eigen::ArrayXd x(2);
  x << 2.0, 2.1;
  // The continuum takes five parameters; the fifth is the b set to 0 below.
  const Eigen::ArrayXd y = unit->call("elliot_cont", x, params({2, 0.02, 0.01, 1, 0.5}));
  ASSERT_EQ(y.size(), 2);
  EXPECT_TRUE(y.isFinite().all());
  EXPECT_GT(y[1], y[0]);  // above the gap the continuum is fully there
  // b enters linearly.
  const Eigen::ArrayXd flat = unit->call("elliot_cont", x, params({2, 0.02, 0.01, 1, 0}));
  EXPECT_LT(flat[1], y[1]);
}

TEST_F(ExampleFunctions, ParameterEdgesGiveNanOrFail) {
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(5, 1.9, 2.1);
  // A negative p[1] makes every value NaN for both functions.
  EXPECT_TRUE(unit->call("elliot_ex", x, params({2, -0.02, 0.01, 1})).isNaN().all());
  EXPECT_TRUE(unit->call("elliot_cont", x, params({2, -0.02, 0.01, 1, 0})).isNaN().all());
  // With p[1] = 0, elliot_ex gives zeros while elliot_cont gives NaN.
  EXPECT_TRUE((unit->call("elliot_ex", x, params({2, 0, 0.01, 1})) == 0).all());
  EXPECT_TRUE(unit->call("elliot_cont", x, params({2, 0, 0.01, 1, 0})).isNaN().all());
  // Three parameters are too few for elliot_ex, and the host raises PyFunError.
  EXPECT_THROW(unit->call("elliot_ex", x, params({2, 0.02, 0.01})), PyFunError);
}

TEST_F(ExampleFunctions, FourParametersServeTheExcitonTermButNotTheContinuum) {
  const QString path = kvtest::sourceDir() + "/resources/funs/funs_fit.py";
  // The loader reloads the file at each FitFormula evaluation, as a fit would.
  const PyUnitLoader loader = [path] { return PyHost::instance().load(path); };
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(50, 1.9, 2.1);
  const std::vector<double> four{2, 0.02, 0.01, 1};
  EXPECT_EQ(FitFormula("pyF.elliot_ex(x,p)", loader)(x, four).size(), 50);
  // Four parameters suffice for elliot_ex but not for elliot_cont; the Python failure reaches the
  // caller as Error.
  EXPECT_THROW(FitFormula("pyF.elliot_cont(x,p)", loader)(x, four), Error);
  const std::vector<double> five{2, 0.02, 0.01, 1, 0.3};
  const Eigen::ArrayXd both = FitFormula("pyF.elliot_ex(x,p)+pyF.elliot_cont(x,p)", loader)(x, five);
  const Eigen::ArrayXd sum = unit->call("elliot_ex", x, params({2, 0.02, 0.01, 1, 0.3})) +
                             unit->call("elliot_cont", x, params({2, 0.02, 0.01, 1, 0.3}));
  // Calling both through pyF in one formula gives the same values as calling each directly and
  // adding.
  EXPECT_TRUE((both - sum).abs().maxCoeff() < 1e-12);
}

}  // namespace
}  // namespace kv
