/*
 * These tests exercise kv::Formula end to end: text is parsed against a list of allowed input
 * names, then evaluated over FormulaBindings that map those names to single numbers, arrays or a
 * user-function host. Results come back as FormulaValue, which is either a scalar or an array. The
 * tests cover values and operator rules, writing into a caller's buffer, error messages, a nesting
 * limit applied at parse time, calls through a PyFunctionHost, and the cached evaluateFormula
 * entry point. Each parsed Formula is reused across evaluations; the bindings are read again at
 * each call.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/formula.h"

namespace {

using kv::Formula;
using kv::FormulaBindings;
using kv::FormulaError;
using kv::FormulaValue;

// NaN and infinity are expected results, for example of 0/0 and 1/0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using Values = std::vector<double>;

// Copies a std::vector into an Eigen array; the Map only views the vector, and the return converts
// it into an owned ArrayXd.
Eigen::ArrayXd arr(const Values& v) { return Eigen::Map<const Eigen::ArrayXd>(v.data(), Eigen::Index(v.size())); }

// NaN matches only NaN. Exact equality covers the infinities, since inf-inf would be NaN. Other
// values pass within a relative 1e-12, so 0.1+0.2 still matches 0.3.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (a == b) return true;
  return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

// x of one value binds a single number, else an array; scalar: the result is a single number.
struct ValueCase {
  const char* text;
  Values x;
  Values expected;
  bool scalar = false;
};

// Renders a result for failure messages only; std::to_string prints six decimals, so tiny
// differences may not show.
std::string show(const FormulaValue& v) {
  if (v.isScalar()) return std::to_string(v.scalar());
  std::string s = "[";
  for (double d : v.array()) s += std::to_string(d) + " ";
  return s + "]";
}

// A scalar is checked against expected[0] alone. An array must first match the expected length,
// since ASSERT stops before the element loop indexes past either end.
void expectValue(const FormulaValue& got, const Values& expected, bool expectScalar, const std::string& what) {
  if (expectScalar) {
    ASSERT_TRUE(got.isScalar()) << what << " gave " << show(got);
    EXPECT_TRUE(same(got.scalar(), expected[0])) << what << " gave " << show(got);
    return;
  }
  ASSERT_FALSE(got.isScalar()) << what << " gave " << show(got);
  ASSERT_EQ(got.array().size(), Eigen::Index(expected.size())) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(same(got.array()[Eigen::Index(i)], expected[i])) << what << " gave " << show(got) << " at " << i;
}

TEST(Formula, ValuesOverX) {
  const double pi = 3.141592653589793;
  // Worked cases pin down Python semantics. "2**3**2" is 2**9 = 512 because power groups to the
  // right. "-2**2" is -4 because the sign binds looser than the power. "-7//2" floors to -4. "-7 %
  // 3" is 2 and "7 % -3" is -2, since the remainder takes the divisor's sign. Negative indices
  // count from the end. Reductions such as np.max propagate NaN.
  const ValueCase cases[] = {
      {"1240/x", {400, 620, 1240}, {3.1, 2, 1}},
      {"1240/x", {620}, {2}, true},
      {"-x**2", {3}, {-9}, true},
      {"2**3**2", {0}, {512}, true},
      {"2**-1", {0}, {0.5}, true},
      {"-2**2", {0}, {-4}, true},
      {"(-2)**2", {0}, {4}, true},
      {"x--1", {3}, {4}, true},
      {"+x", {3}, {3}, true},
      {"7//2", {0}, {3}, true},
      {"-7//2", {0}, {-4}, true},
      {"-7 % 3", {0}, {2}, true},
      {"7 % -3", {0}, {-2}, true},
      {"mod(-7,3)", {0}, {2}, true},
      {"mod(x, -3)", {7, -7, 6}, {-2, -1, -0.0}},
      {"(-8)**(1/3)", {0}, {nan}, true},
      {"1/x", {0}, {inf}, true},
      {"-1/x", {0}, {-inf}, true},
      {"x/x", {0}, {nan}, true},
      {"log(x)", {-1, 0, 1}, {nan, -inf, 0}},
      {"10-4-3", {0}, {3}, true},
      {"2*3%4", {0}, {2}, true},
      {"1+2*3**2", {0}, {19}, true},
      {"1.5 + .5 + 1. + 1e-3 + 2E1", {0}, {23.001}, true},
      {"\t2 *  x ", {1, 2}, {2, 4}},
      {"x[-1]", {1, 2, 3}, {3}, true},
      {"x[0]+x[-3]", {1, 2, 3}, {2}, true},
      {"x[1.0]", {1, 2, 3}, {2}, true},
      {"x+linspace(0,1,3)", {1, 2, 3}, {1, 2.5, 4}},
      {"linspace(0,1,1)", {0}, {0}},
      {"exp(0)+cos(0)+sin(0)+tan(0)+cosh(0)+log10(100)+abs(-2)", {0}, {7}, true},
      {"np.sqrt(x)", {4, 9}, {2, 3}},
      {"np.exp(np.log(x))", {2, 5}, {2, 5}},
      {"np.pi + math.pi - 2*np.e + 2*math.e", {0}, {2 * pi}, true},
      {"np.inf - math.inf", {0}, {nan}, true},
      {"np.max(x) + np.min(x)", {1, 5, 2}, {6}, true},
      {"np.max(x)", {1, nan, 2}, {nan}, true},
      {"np.nanmax(x) - np.nanmin(x)", {1, nan, 4}, {3}, true},
      {"np.mean(x)", {1, 2, 3, 6}, {3}, true},
      {"np.nanmean(x)", {1, nan, 3}, {2}, true},
      {"np.sum(x) + np.nansum(x)", {1, 2, 3}, {12}, true},
      {"np.nansum(x)", {1, nan, 3}, {4}, true},
      {"np.std(x)", {1, 2, 3, 4}, {std::sqrt(1.25)}, true},
      {"np.median(x)", {3, 1, 2, 10}, {2.5}, true},
      {"np.median(x)", {3, 1, 2}, {2}, true},
      {"np.ptp(x)", {3, -1, 2}, {4}, true},
      {"np.argmax(x) + 10*np.argmin(x)", {3, 7, 7, -1}, {31}, true},
      {"np.cumsum(x)", {1, 2, 3}, {1, 3, 6}},
      {"np.diff(x)", {1, 2, 4, 7}, {1, 2, 3}},
      {"np.diff(x, 2)", {1, 2, 4, 7}, {1, 1}},
      {"np.gradient(x)", {1, 2, 4, 7}, {1, 1.5, 2.5, 3}},
      {"np.gradient(x**2, x)", {0, 1, 3}, {1, 2, 4}},
      {"np.flip(x)", {1, 2, 3}, {3, 2, 1}},
      {"np.arange(3)", {0}, {0, 1, 2}},
      {"np.arange(1, 2, 0.5)", {0}, {1, 1.5}},
      {"np.linspace(1, 2, 3)", {0}, {1, 1.5, 2}},
      {"np.ones_like(x) + np.zeros_like(x)", {5, 6}, {1, 1}},
      {"np.round(x)", {2.5, 3.5, -0.4}, {2, 4, -0.0}},
      {"np.round(x, 1)", {1.25, 2.349}, {1.2, 2.3}},
      {"np.clip(x, 1, 2)", {0, 1.5, 3, nan}, {1, 1.5, 2, nan}},
      {"np.maximum(x, 2) + np.minimum(x, 2)", {1, 3}, {3, 5}},
      {"np.maximum(x, 2)", {nan, 1}, {nan, 2}},
      {"np.heaviside(x, 0.5)", {-1, 0, 1}, {0, 0.5, 1}},
      {"np.sinc(x)", {0, 1}, {1, std::sin(pi) / pi}},
      {"np.sign(x)", {-3, 0, 2}, {-1, 0, 1}},
      {"np.arctan2(1, 1) + np.hypot(3, 4)", {0}, {pi / 4 + 5}, true},
      {"np.power(2, x)", {1, 3}, {2, 8}},
      {"np.deg2rad(180) + np.rad2deg(0)", {0}, {pi}, true},
      {"np.floor(x) + np.ceil(x)", {1.5, -1.5}, {3, -3}},
      {"np.log2(x) + np.log1p(0) + np.expm1(0)", {8}, {3}, true},
      {"np.absolute(x) + np.abs(x)", {-2}, {4}, true},
      {"np.arcsin(1) + np.arccos(1) + np.arctan(0) + np.arcsinh(0) + np.arctanh(0) + np.arccosh(1)",
       {0},
       {pi / 2},
       true},
      {"np.sinh(0) + np.tanh(0) + np.cosh(0)", {0}, {1}, true},
      {"math.sqrt(4) + math.log(8, 2) + math.log(math.e)", {0}, {6}, true},
      {"math.sqrt(x[0])", {9, 1}, {3}, true},
      {"math.sqrt(-1)", {0}, {nan}, true},
      {"math.floor(2.7) + math.ceil(0.2) + math.fabs(-1)", {0}, {4}, true},
      {"np.mean(x*2) + x", {1, 2, 3}, {5, 6, 7}},
      {"x * np.cumsum(x + 1)", {1, 2, 3}, {2, 10, 27}},
  };
  // A one-value x is bound as a plain number, so "1240/x" over {620} gives a scalar 2 and not a
  // one-element array.
  for (const ValueCase& c : cases) {
    FormulaBindings b;
    const Eigen::ArrayXd x = arr(c.x);
    if (c.x.size() == 1)
      b.bind("x", c.x[0]);
    else
      b.bind("x", x);
    FormulaValue v;
    try {
      // The input list {"x"} decides which names the text may use; binding alone does not make a
      // name legal.
      v = Formula::parse(c.text, {"x"}).evaluate(b);
    } catch (const FormulaError& e) {
      // A failed parse or evaluation skips the buffer checks, which would only throw the same
      // error again.
      ADD_FAILURE() << c.text << " failed: " << e.what();
      continue;
    }
    expectValue(v, c.expected, c.scalar, c.text);
    // Into a buffer of stale values, as long as the result or not: the same values, bit for bit (a
    // single number fills the buffer, an array of another length replaces it).
    for (const Eigen::Index length : {Eigen::Index(c.expected.size()), Eigen::Index(c.expected.size() + 1)}) {
      // -7.5 marks stale content: any slot left unwritten would show it.
      Eigen::ArrayXd into = Eigen::ArrayXd::Constant(length, -7.5);
      Formula::parse(c.text, {"x"}).evaluateInto(b, into);
      // A scalar result is expected to fill every slot of the buffer, whatever its length.
      const Eigen::ArrayXd want = v.isScalar() ? Eigen::ArrayXd::Constant(length, v.scalar()) : v.array();
      ASSERT_EQ(into.size(), want.size()) << c.text;
      for (Eigen::Index i = 0; i < want.size(); ++i)
        EXPECT_TRUE(std::memcmp(&into[i], &want[i], sizeof(double)) == 0) << c.text << " into a buffer, at " << i;
    }
  }
}

TEST(Formula, LinspaceDefaultsToFiftyValues) {
  FormulaBindings b;
  b.bind("x", 0.0);
  // With 50 points from 0 to 1 the step is 1/49 = 0.02040816326530612, and the last point must be
  // exactly 1.0.
  EXPECT_EQ(Formula::parse("linspace(0,1)[1]", {"x"}).evaluate(b).scalar(), 0.02040816326530612);
  const FormulaValue v = Formula::parse("linspace(0,1)", {"x"}).evaluate(b);
  ASSERT_EQ(v.array().size(), 50);
  EXPECT_EQ(v.array()[49], 1.0);
}

TEST(Formula, FitTermsBindXAndParameters) {
  const Eigen::ArrayXd x = arr({1, 2});
  Eigen::ArrayXd p = arr({2, 1});
  FormulaBindings b;
  // pyF is bound to a null host; formulas that never call pyF still evaluate.
  b.bind("x", x).bind("p", p).bindPyF(nullptr);
  const Formula line = Formula::parse("p[0]*x+p[1]", {"x", "p", "pyF"});
  expectValue(line.evaluate(b), {3, 5}, false, "p[0]*x+p[1]");
  // One parse serves many evaluations; nothing is kept between them.
  p << 10, -1;
  // p was changed after it was bound, and the new result uses 10 and -1. The bindings read p's
  // current contents at evaluation time. p[0]*x+p[1] over x = {1, 2} gives 9 and 19.
  expectValue(line.evaluate(b), {9, 19}, false, "p[0]*x+p[1] again");

  const FormulaValue last = Formula::parse("p[-1]", {"x", "p", "pyF"}).evaluate(b);
  ASSERT_TRUE(last.isScalar());
  EXPECT_EQ(last.scalar(), -1);
  // A constant term is spread over x where a curve is needed.
  const Eigen::ArrayXd spread = last.spread(x.size());
  ASSERT_EQ(spread.size(), 2);
  EXPECT_EQ(spread[0], -1);
  EXPECT_EQ(spread[1], -1);
}

struct ErrorCase {
  const char* text;
  // Names listed here are both allowed in the formula and bound, each to the same three-value
  // array (or pyF to a null host).
  std::initializer_list<std::string_view> inputs;
  // The test only looks for this text inside the error message, so wording around it may vary.
  const char* message;  // a part of the message
};

TEST(Formula, ErrorsNameWhatWasWrong) {
  const ErrorCase cases[] = {
      {"", {"x"}, "empty"},
      {"   ", {"x"}, "empty"},
      {"foo", {"x"}, "unknown name 'foo'"},
      {"pi", {"x"}, "unknown name 'pi'"},
      {"x", {"y"}, "'x' is not an input of this formula"},
      {"y*z", {"y", "x"}, "'z' is not an input of this formula"},
      {"p[0]", {"x"}, "'p' is not an input of this formula"},
      {"pyF.f(x,p)", {"x", "p"}, "'pyF' is not an input of this formula"},
      {"x[3]", {"x"}, "index 3 is out of range for 3 values"},
      {"x[-4]", {"x"}, "out of range"},
      {"x[1.5]", {"x"}, "whole number"},
      {"x[x]", {"x"}, "whole number"},
      {"x[0][0]", {"x"}, "single number cannot be indexed"},
      {"math.sqrt(x)", {"x"}, "'math.sqrt' takes single numbers, not arrays"},
      {"__import__('os')", {"x"}, "strings are not part of formulas"},
      {"\"a\"", {"x"}, "strings are not part of formulas"},
      {"x>0", {"x"}, "comparisons"},
      {"x == 1", {"x"}, "comparisons"},
      {"x[0:2]", {"x"}, "slices"},
      {"x[:2]", {"x"}, "slices"},
      {"x.T", {"x"}, "attribute access"},
      {"linspace(0,1).sum()", {"x"}, "attribute access"},
      {"np.linalg.norm(x)", {"x"}, "unknown name 'np.linalg'"},
      {"np.foo(x)", {"x"}, "unknown name 'np.foo'"},
      {"exp(1,2)", {"x"}, "'exp' takes 1 argument, not 2"},
      {"linspace(1)", {"x"}, "'linspace' takes 2 or 3 arguments, not 1"},
      {"np.clip(x)", {"x"}, "'np.clip' takes 3 arguments, not 1"},
      {"exp+1", {"x"}, "'exp' is a function"},
      {"np.exp", {"x"}, "'np.exp' is a function"},
      {"np", {"x"}, "namespace"},
      {"np.pi(2)", {"x"}, "'np.pi' is a number, not a function"},
      {"x(2)", {"x"}, "'x' is not a function"},
      {"np.round(x, decimals=1)", {"x"}, "keyword arguments"},
      {"x = 1", {"x"}, "assignments"},
      {"x & 1", {"x"}, "bitwise"},
      {"~x", {"x"}, "bitwise"},
      {"x if x else 1", {"x"}, "'if' is not part of formulas"},
      {"not x", {"x"}, "'not' is not part of formulas"},
      {"x and 1", {"x"}, "'and' is not part of formulas"},
      {"lambda: 1", {"x"}, "'lambda' is not part of formulas"},
      {"[1, 2]", {"x"}, "lists"},
      {"(1, 2)", {"x"}, "tuples"},
      {"x +", {"x"}, "ends too early"},
      {"(x", {"x"}, "ends too early"},
      {"x)", {"x"}, "unexpected ')'"},
      {"2x", {"x"}, "unexpected 'x'"},
      {"1e", {"x"}, "malformed number '1e'"},
      {"x @ x", {"x"}, "unexpected '@'"},
      {"x; 1", {"x"}, "unexpected ';'"},
      {"x + linspace(0,1,2)", {"x"}, "the operands of '+' have different lengths (3 and 2)"},
      {"np.maximum(x, linspace(0,1,2))", {"x"}, "the arguments of 'np.maximum' have different lengths"},
      {"linspace(0,1,2.5)", {"x"}, "whole number"},
      {"linspace(x,1)", {"x"}, "single numbers"},
      {"np.max(np.arange(0))", {"x"}, "empty"},
      {"np.arange(0, 1, 0)", {"x"}, "step"},
      {"np.diff(1)", {"x"}, "needs an array"},
  };
  // Three values, so "x[3]" and "x[-4]" are one past either end, and "x + linspace(0,1,2)" mixes
  // lengths 3 and 2.
  const Eigen::ArrayXd x = arr({1, 2, 3});
  for (const ErrorCase& c : cases) {
    FormulaBindings b;
    for (std::string_view n : c.inputs) {
      if (n == "pyF")
        b.bindPyF(nullptr);
      else
        b.bind(n, x);
    }
    try {
      // Some errors arise at parse time (syntax, unknown names) and others at evaluation (lengths,
      // ranges). Both are caught as FormulaError, and reaching the next line at all counts as a
      // failure.
      const FormulaValue v = Formula::parse(c.text, c.inputs).evaluate(b);
      ADD_FAILURE() << "'" << c.text << "' gave " << show(v);
    } catch (const FormulaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << "'" << c.text << "' said: " << e.what() << "; expected: " << c.message;
    }
  }
}

// The deepest formulas taken, 199 levels inside the outermost (parentheses, signs, powers, calls)
// and a tree 1000 deep, parse and evaluate within any build's stack; one level more is refused,
// as is far more.
TEST(Formula, DeepNestingIsRefusedNotACrash) {
  const Eigen::ArrayXd x = arr({1, 2});
  FormulaBindings b;
  b.bind("x", x);
  // Repeats piece n times; used to build texts of a chosen depth.
  const auto times = [](const char* piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  // Four nesting shapes: parentheses, leading minus signs, nested np.abs calls, and a chain of
  // "**1" powers.
  const auto nested = [&](int n) {
    return std::vector<std::string>{times("(", n) + "x" + times(")", n), times("-", n) + "x",
                                    times("np.abs(", n) + "x" + times(")", n), "x" + times("**1", n)};
  };
  // 199 minus signs are an odd count, so only that shape negates x; the others return x unchanged.
  const Values signed199[] = {{1, 2}, {-1, -2}, {1, 2}, {1, 2}};
  const std::vector<std::string> deepest = nested(199);
  for (size_t i = 0; i < deepest.size(); ++i)
    expectValue(Formula::parse(deepest[i], {"x"}).evaluate(b), signed199[i], false, deepest[i].substr(0, 12));
  // x followed by 999 "+x" terms adds 1000 copies of x, giving {1000, 2000}.
  expectValue(Formula::parse("x" + times("+x", 999), {"x"}).evaluate(b), {1000, 2000}, false, "a sum 1000 deep");

  // One level past the deepest accepted nesting, plus forms 100000 deep and a sum of 1001 or
  // 100001 terms.
  std::vector<std::string> refused = nested(200);
  for (const std::string& deeper : nested(100000)) refused.push_back(deeper);
  refused.push_back("x" + times("+x", 1000));
  refused.push_back("x" + times("+x", 100000));
  for (const std::string& text : refused) {
    try {
      // The refusal has to happen in parse itself, before any evaluation.
      Formula::parse(text, {"x"});
      ADD_FAILURE() << text.substr(0, 12) << "... of " << text.size() << " characters was taken";
    } catch (const FormulaError& e) {
      // The exact message is required, so every shape and size must hit the same depth check.
      EXPECT_STREQ(e.what(), "the formula is nested too deeply") << text.substr(0, 12);
    }
  }
}

// Stands in for the user-function host and records each name it is asked to call. "line" returns x
// scaled by p[0], "offset" returns p[1], and any other name throws the host's own error.
class FakeHost : public kv::PyFunctionHost {
 public:
  kv::FormulaValue call(const std::string& name, const std::vector<kv::FormulaValue>& args) override {
    calls.push_back(name);
    // Relies on the call passing x as args[0] and p as args[1], in the order written in the
    // formula.
    if (name == "line") return kv::FormulaValue(Eigen::ArrayXd(args[0].array() * args[1].array()[0]));
    if (name == "offset") return kv::FormulaValue(args[1].array()[1]);
    throw kv::Error("module 'customPyFuns' has no attribute '" + name + "'");
  }
  std::vector<std::string> calls;
};

TEST(Formula, UserFunctionCallsGoThroughTheHost) {
  FakeHost host;
  const Eigen::ArrayXd x = arr({1, 2, 3});
  const Eigen::ArrayXd p = arr({2, 5});
  FormulaBindings b;
  b.bind("x", x).bind("p", p).bindPyF(&host);
  const Formula f = Formula::parse("pyF.line(x,p) + pyF.offset(x,p)", {"x", "p", "pyF"});
  // Over x = {1, 2, 3} with p = {2, 5}: line gives 2, 4, 6; offset gives 5; the sum is 7, 9, 11.
  expectValue(f.evaluate(b), {7, 9, 11}, false, "pyF sum");
  // The host is called once per term, left to right.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"line", "offset"}));

  try {
    Formula::parse("pyF.missing(x,p)", {"x", "p", "pyF"}).evaluate(b);
    ADD_FAILURE() << "a missing user function was called";
  } catch (const FormulaError& e) {
    // The host's kv::Error reaches the caller as a FormulaError naming the qualified function and
    // keeping the host's text.
    EXPECT_NE(std::string(e.what()).find("pyF.missing"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("has no attribute"), std::string::npos) << e.what();
  }

  // No file loaded: only formulas without pyF still work.
  FormulaBindings none;
  none.bind("x", x).bind("p", p).bindPyF(nullptr);
  // f was parsed while a host was bound; with a null host the failure comes at evaluation, not at
  // parse.
  EXPECT_THROW(f.evaluate(none), FormulaError);
  expectValue(Formula::parse("p[0]*x", {"x", "p", "pyF"}).evaluate(none), {2, 4, 6}, false, "p[0]*x");
}


// A long array with a Gaussian plus a scalar-times-mean term, checked point by point against the
// same expression written directly in Eigen.
TEST(Formula, GaussianOverLongArray) {
  const Eigen::Index n = 1537;
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(n, -3, 4);
  const Eigen::ArrayXd p = arr({1.5, 0.25, 0.7});
  FormulaBindings b;
  b.bind("x", x).bind("p", p);
  // x[-1]*np.mean(x) is a scalar that is added to every point of the array term.
  const FormulaValue v = Formula::parse("p[0]*exp(-(x-p[1])**2/(2*p[2]**2)) + x[-1]*np.mean(x)", {"x", "p"}).evaluate(b);
  const Eigen::ArrayXd expected = p[0] * (-(x - p[1]).square() / (2 * p[2] * p[2])).exp() + x[n - 1] * x.mean();
  ASSERT_EQ(v.array().size(), n);
  for (Eigen::Index i = 0; i < n; ++i) ASSERT_TRUE(same(v.array()[i], expected[i])) << i;
}

TEST(Formula, EvaluateFormulaTakesTheBoundNamesAsInputs) {
  const Eigen::ArrayXd x = arr({1, 2});
  const Eigen::ArrayXd y = arr({3, 4});
  FormulaBindings onlyY;
  onlyY.bind("y", y);
  // With the bindings-only entry point, the allowed inputs are the bound names, so x is unknown
  // here.
  EXPECT_THROW(kv::evaluateFormula(std::string_view("y*x"), onlyY), FormulaError);
  FormulaBindings both;
  both.bind("y", y).bind("x", x);
  // The QString and string_view overloads both evaluate the text.
  expectValue(kv::evaluateFormula(QString("y*x"), both), {3, 8}, false, "y*x");
  // The same text again, from the cache, over the same inputs.
  expectValue(kv::evaluateFormula(std::string_view("y*x"), both), {3, 8}, false, "y*x again");
  // A cached parse of "y*x" is still checked against these bindings, so a success earlier does not
  // let the missing x pass.
  EXPECT_THROW(kv::evaluateFormula(std::string_view("y*x"), onlyY), FormulaError);
}

}  // namespace
