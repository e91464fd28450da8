// The functions and constants in scope of every formula, with numpy's and math's meanings.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "common/number_text.h"
#include "import/formula_program.h"

namespace kv {

namespace {

using Eigen::Index;
using CMap = Eigen::Map<const Eigen::ArrayXd>;
using MMap = Eigen::Map<Eigen::ArrayXd>;
// Quiet NaN is the result of mean, std and median over an empty array and of mod by zero, and it
// seeds nanFold; kInf seeds maxOf and minOf.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Element-wise kernels. Arithmetic uses Eigen's vectorised forms; functions call the scalar
// function directly (a template argument, so no indirect call per element).
template <double (*F)(double)>
void scalar1(const double* const* a, double* o, Index n) {
  // a holds one pointer per argument, each to n values; a single number has already been spread to
  // n values, as the FormulaKernel contract says.
  const double* x = a[0];
  for (Index i = 0; i < n; ++i) o[i] = F(x[i]);
}
template <double (*F)(double, double)>
void scalar2(const double* const* a, double* o, Index n) {
  const double* x = a[0];
  const double* y = a[1];
  for (Index i = 0; i < n; ++i) o[i] = F(x[i], y[i]);
}
template <double (*F)(double, double, double)>
void scalar3(const double* const* a, double* o, Index n) {
  for (Index i = 0; i < n; ++i) o[i] = F(a[0][i], a[1][i], a[2][i]);
}

void kAdd(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n) + CMap(a[1], n); }
void kSub(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n) - CMap(a[1], n); }
void kMul(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n) * CMap(a[1], n); }
void kDiv(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n) / CMap(a[1], n); }
// Floor of the true quotient, so -7 // 2 gives floor(-3.5) = -4, as in Python.
void kFloorDiv(const double* const* a, double* o, Index n) {
  MMap(o, n) = (CMap(a[0], n) / CMap(a[1], n)).floor();
}
// Python's %, whose result takes the divisor's sign: -7 % 3 gives -7 - 3*floor(-2.33) = -7 + 9 =
// 2. A zero divisor gives NaN, because 0 times the infinite quotient is NaN.
void kRem(const double* const* a, double* o, Index n) {
  const CMap x(a[0], n), y(a[1], n);
  MMap(o, n) = x - y * (x / y).floor();
}
void kNeg(const double* const* a, double* o, Index n) { MMap(o, n) = -CMap(a[0], n); }
void kPos(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n); }
void kSquare(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n).square(); }
void kSqrt(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n).sqrt(); }
void kAbs(const double* const* a, double* o, Index n) { MMap(o, n) = CMap(a[0], n).abs(); }

double fPow(double a, double b) { return std::pow(a, b); }
// The C library's exp and log beat Eigen's SSE2 forms and round as numpy does.
double fExp(double v) { return std::exp(v); }
double fLog(double v) { return std::log(v); }
double fLog10(double v) { return std::log10(v); }
double fLog2(double v) { return std::log2(v); }
double fLog1p(double v) { return std::log1p(v); }
double fExpm1(double v) { return std::expm1(v); }
double fSin(double v) { return std::sin(v); }
double fCos(double v) { return std::cos(v); }
double fTan(double v) { return std::tan(v); }
double fAsin(double v) { return std::asin(v); }
double fAcos(double v) { return std::acos(v); }
double fAtan(double v) { return std::atan(v); }
double fSinh(double v) { return std::sinh(v); }
double fCosh(double v) { return std::cosh(v); }
double fTanh(double v) { return std::tanh(v); }
double fAsinh(double v) { return std::asinh(v); }
double fAcosh(double v) { return std::acosh(v); }
double fAtanh(double v) { return std::atanh(v); }
double fFloor(double v) { return std::floor(v); }
double fCeil(double v) { return std::ceil(v); }
double fTrunc(double v) { return std::trunc(v); }
double fErf(double v) { return std::erf(v); }
double fErfc(double v) { return std::erfc(v); }
double fGamma(double v) { return std::tgamma(v); }
double fLgamma(double v) { return std::lgamma(v); }
// NaN passes through; otherwise the two comparisons give -1, 0 or 1, and -0.0 counts as 0.
double fSign(double v) { return std::isnan(v) ? v : double((v > 0) - (v < 0)); }
double fDeg2rad(double v) { return v * (std::numbers::pi / 180.0); }
double fRad2deg(double v) { return v * (180.0 / std::numbers::pi); }
// Normalised sinc, sin(pi v)/(pi v). At v = 0 it uses 1e-20 instead, so sin(y)/y evaluates to 1
// rather than 0/0.
double fSinc(double v) {
  const double y = std::numbers::pi * (v == 0 ? 1.0e-20 : v);
  return std::sin(y) / y;
}
double fAtan2(double a, double b) { return std::atan2(a, b); }
double fHypot(double a, double b) { return std::hypot(a, b); }
double fFmod(double a, double b) { return std::fmod(a, b); }
double fCopysign(double a, double b) { return std::copysign(a, b); }
// math.log(a, b) as a quotient of natural logs; b = 1 divides by zero.
double fLogBase(double a, double b) { return std::log(a) / std::log(b); }
// The remainder with the sign of the divisor.
double fMod(double a, double b) {
  // fMod(-7, 3): fmod gives -1, whose sign differs from the divisor's, so 3 is added and the
  // result is 2. fMod(6, -3): fmod gives 0, which becomes -0.0 to carry the divisor's sign.
  if (b == 0) return kNaN;
  double m = std::fmod(a, b);
  if (m != 0) {
    if ((b < 0) != (m < 0)) m += b;
  } else {
    m = std::copysign(0.0, b);
  }
  return m;
}
// numpy's maximum and minimum carry NaN through.
double fMaximum(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? kNaN : std::max(a, b); }
double fMinimum(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? kNaN : std::min(a, b); }
// Negative gives 0 and positive gives 1; exactly zero gives the second argument; NaN stays NaN.
double fHeaviside(double a, double b) {
  if (std::isnan(a)) return a;
  return a < 0 ? 0.0 : (a > 0 ? 1.0 : b);
}
// The lower bound is applied first, so when lo > hi the result is hi; a NaN in any argument gives
// NaN.
double fClip(double v, double lo, double hi) { return fMinimum(fMaximum(v, lo), hi); }

// ---- whole-value functions

[[noreturn]] void fail(const std::string& name, const std::string& what) {
  // The function name is quoted at the start of every message these helpers raise.
  throw FormulaError("'" + name + "' " + what);
}

double singleNumber(const FVal& v, const std::string& name) {
  if (v.isArray) fail(name, "takes single numbers here, not arrays");
  return v.s;
}

// Rejects NaN, infinities, fractions and negatives, so 3.0 gives 3 and 2.5 throws.
Index wholeCount(const FVal& v, const std::string& name) {
  const double d = singleNumber(v, name);
  if (!std::isfinite(d) || std::floor(d) != d) fail(name, "needs a whole number of values, not " + pyRepr(d));
  if (d < 0) fail(name, "needs a number of values that is not negative");
  return Index(d);
}

// numpy treats a single number as an array of one value in reductions and running sums.
Eigen::ArrayXd asArray(FVal& v) {
  // A single number becomes a one-element array; take() moves an owned array and copies a borrowed
  // input, so v must not be used afterwards.
  if (!v.isArray) return Eigen::ArrayXd::Constant(1, v.s);
  return std::move(v).take();
}

FVal wLinspace(std::vector<FVal>& a, const std::string& name) {
  // With the default of 50 points the step is (hi - lo)/(n - 1); for 0, 1 and 5 points this gives
  // 0, 0.25, 0.5, 0.75, 1. One point gives just lo, zero points an empty array.
  const double lo = singleNumber(a[0], name);
  const double hi = singleNumber(a[1], name);
  const Index n = a.size() > 2 ? wholeCount(a[2], name) : 50;
  Eigen::ArrayXd r(n);
  const double step = n > 1 ? (hi - lo) / double(n - 1) : 0.0;
  for (Index i = 0; i < n; ++i) r[i] = double(i) * step + lo;
  // The last value is set to hi exactly, so rounding in i*step cannot leave it short.
  if (n > 1) r[n - 1] = hi;
  return FVal::own(std::move(r));
}

FVal wArange(std::vector<FVal>& a, const std::string& name) {
  double start = 0, stop, step = 1;
  if (a.size() == 1) {
    stop = singleNumber(a[0], name);
  } else {
    start = singleNumber(a[0], name);
    stop = singleNumber(a[1], name);
    if (a.size() > 2) step = singleNumber(a[2], name);
  }
  if (step == 0) fail(name, "needs a step other than 0");
  // The count rounds up: arange(1, 2, 0.3) gives ceil(3.33) = 4 values, 1, 1.3, 1.6, 1.9. A count
  // of zero or less gives an empty array.
  const double count = std::ceil((stop - start) / step);
  // A NaN or infinite bound, or a quotient that overflows, would give no usable count.
  if (std::isnan(count) || std::isinf(count)) fail(name, "cannot make an endless range");
  const Index n = count > 0 ? Index(count) : 0;
  Eigen::ArrayXd r(n);
  for (Index i = 0; i < n; ++i) r[i] = start + double(i) * step;
  return FVal::own(std::move(r));
}

template <class F>
FVal reduce(std::vector<FVal>& a, F f) {
  // A single number is viewed as a one-element array at its own storage; that view lives only for
  // the call to f.
  if (!a[0].isArray) return FVal::scalar(f(CMap(&a[0].s, 1)));
  return FVal::scalar(f(a[0].map()));
}

void needValues(const CMap& v, const std::string& name) {
  // Max, min, ptp, argmax, argmin, nanmax and nanmin throw on an empty array, while sum gives 0
  // and mean, std and median give NaN.
  if (v.size() == 0) fail(name, "of an empty array has no value");
}

double maxOf(const CMap& v) {
  double m = -kInf;
  for (double d : v) {
    // The first NaN ends the scan and is the result, as numpy's max gives.
    if (std::isnan(d)) return d;
    m = std::max(m, d);
  }
  return m;
}
double minOf(const CMap& v) {
  double m = kInf;
  for (double d : v) {
    if (std::isnan(d)) return d;
    m = std::min(m, d);
  }
  return m;
}
// NaNs are skipped; the NaN seed is replaced by the first number, so an array of only NaNs gives
// NaN.
double nanFold(const CMap& v, bool wantMax) {
  double m = kNaN;
  for (double d : v) {
    if (std::isnan(d)) continue;
    m = std::isnan(m) ? d : (wantMax ? std::max(m, d) : std::min(m, d));
  }
  return m;
}
// The first extreme; a NaN counts as the extreme, as numpy's argmax and argmin do.
double argExtreme(const CMap& v, bool wantMax) {
  // The comparison is strict, so ties keep the first index: [3, 5, 5] gives 1. The index comes
  // back as a double because every formula value is one.
  Index best = 0;
  for (Index i = 0; i < v.size(); ++i) {
    if (std::isnan(v[i])) return double(i);
    if (wantMax ? v[i] > v[best] : v[i] < v[best]) best = i;
  }
  return double(best);
}

FVal wMax(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return maxOf(v); });
}
FVal wMin(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return minOf(v); });
}
FVal wNanmax(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return nanFold(v, true); });
}
FVal wNanmin(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return nanFold(v, false); });
}
FVal wPtp(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return maxOf(v) - minOf(v); });
}
FVal wArgmax(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return argExtreme(v, true); });
}
FVal wArgmin(std::vector<FVal>& a, const std::string& n) {
  return reduce(a, [&](const CMap& v) { needValues(v, n); return argExtreme(v, false); });
}
FVal wSum(std::vector<FVal>& a, const std::string&) {
  return reduce(a, [](const CMap& v) { return v.sum(); });
}
FVal wNansum(std::vector<FVal>& a, const std::string&) {
  // NaNs count as 0 in the sum.
  return reduce(a, [](const CMap& v) { return v.isNaN().select(0.0, v).sum(); });
}
FVal wMean(std::vector<FVal>& a, const std::string&) {
  return reduce(a, [](const CMap& v) { return v.size() ? v.sum() / double(v.size()) : kNaN; });
}
FVal wNanmean(std::vector<FVal>& a, const std::string&) {
  return reduce(a, [](const CMap& v) {
    // The divisor counts only non-NaN values, so [1, NaN, 3] gives 2.
    const Index k = (!v.isNaN()).count();
    return k ? v.isNaN().select(0.0, v).sum() / double(k) : kNaN;
  });
}
FVal wStd(std::vector<FVal>& a, const std::string&) {
  // Population standard deviation, dividing by n, found in two passes: the mean first, then the
  // mean squared deviation.
  return reduce(a, [](const CMap& v) {
    if (!v.size()) return kNaN;
    const double m = v.sum() / double(v.size());
    return std::sqrt((v - m).square().sum() / double(v.size()));
  });
}
FVal wMedian(std::vector<FVal>& a, const std::string&) {
  return reduce(a, [](const CMap& v) {
    // Any NaN makes the median NaN. The values are copied, so reordering them leaves the input
    // untouched.
    if (!v.size() || v.isNaN().any()) return kNaN;
    std::vector<double> s(v.begin(), v.end());
    const size_t h = s.size() / 2;
    // nth_element puts the h-th smallest at h with nothing larger before it. For an even count the
    // lower middle is the largest of the first h: [4, 1, 3, 2] gives h = 2, hi = 3 and lo = 2, so
    // the median is 2.5.
    std::nth_element(s.begin(), s.begin() + h, s.end());
    const double hi = s[h];
    if (s.size() % 2) return hi;
    const double lo = *std::max_element(s.begin(), s.begin() + h);
    return lo + (hi - lo) / 2;
  });
}

FVal wCumsum(std::vector<FVal>& a, const std::string&) {
  Eigen::ArrayXd v = asArray(a[0]);
  double s = 0;
  // Running sum in place: [1, 2, 3] gives [1, 3, 6].
  for (double& d : v) d = s += d;
  return FVal::own(std::move(v));
}

FVal wDiff(std::vector<FVal>& a, const std::string& name) {
  if (!a[0].isArray) fail(name, "needs an array, not a single number");
  const Index times = a.size() > 1 ? wholeCount(a[1], name) : 1;
  Eigen::ArrayXd v = std::move(a[0]).take();
  // Each pass shortens the array by one: [1, 4, 9] gives [3, 5] after one pass and [2] after two.
  // A one-value array becomes empty, and then the loop stops.
  for (Index t = 0; t < times && v.size() > 0; ++t) {
    Eigen::ArrayXd d = v.tail(v.size() - 1) - v.head(v.size() - 1);
    v = std::move(d);
  }
  return FVal::own(std::move(v));
}

// Second-order differences inside, first-order at both ends, as numpy's gradient.
FVal wGradient(std::vector<FVal>& a, const std::string& name) {
  if (!a[0].isArray) fail(name, "needs an array, not a single number");
  const CMap f = a[0].map();
  const Index n = f.size();
  if (n < 2) fail(name, "needs at least 2 values");
  Eigen::ArrayXd g(n);
  // Evenly spaced samples use central differences over 2h, with h = 1 when no spacing is given.
  if (a.size() < 2 || !a[1].isArray) {
    const double h = a.size() < 2 ? 1.0 : a[1].s;
    for (Index i = 1; i + 1 < n; ++i) g[i] = (f[i + 1] - f[i - 1]) / (2 * h);
    g[0] = (f[1] - f[0]) / h;
    g[n - 1] = (f[n - 1] - f[n - 2]) / h;
  } else {
    const CMap x = a[1].map();
    if (x.size() != n) fail(name, "needs coordinates as many as the values");
    for (Index i = 1; i + 1 < n; ++i) {
      const double hs = x[i] - x[i - 1], hd = x[i + 1] - x[i];
      // The second-order formula for uneven spacing. With x = [0, 1, 3] and f = [0, 1, 9], hs = 1
      // and hd = 2 give (9 + 3*1 - 0)/(1*2*3) = 2, which is the slope of x squared at 1.
      g[i] = (hs * hs * f[i + 1] + (hd * hd - hs * hs) * f[i] - hd * hd * f[i - 1]) / (hs * hd * (hd + hs));
    }
    g[0] = (f[1] - f[0]) / (x[1] - x[0]);
    g[n - 1] = (f[n - 1] - f[n - 2]) / (x[n - 1] - x[n - 2]);
  }
  return FVal::own(std::move(g));
}

FVal wFlip(std::vector<FVal>& a, const std::string&) {
  // A single number is returned unchanged.
  if (!a[0].isArray) return a[0];
  return FVal::own(a[0].map().reverse());
}

FVal wOnesLike(std::vector<FVal>& a, const std::string&) {
  if (!a[0].isArray) return FVal::scalar(1.0);
  // Same length as the argument, or the single number 1 for a single number.
  return FVal::own(Eigen::ArrayXd::Ones(a[0].size()));
}
FVal wZerosLike(std::vector<FVal>& a, const std::string&) {
  if (!a[0].isArray) return FVal::scalar(0.0);
  return FVal::own(Eigen::ArrayXd::Zero(a[0].size()));
}

// numpy's round: halves to even, after scaling by 10**decimals.
FVal wRound(std::vector<FVal>& a, const std::string& name) {
  double decimals = 0;
  if (a.size() > 1) {
    decimals = singleNumber(a[1], name);
    if (!std::isfinite(decimals) || std::floor(decimals) != decimals)
      fail(name, "needs a whole number of decimals, not " + pyRepr(decimals));
  }
  // Negative decimals round to tens, hundreds and so on: round(1234, -2) gives
  // nearbyint(12.34)*100 = 1200. nearbyint in the default rounding mode takes halves to even, so
  // round(2.5) gives 2.
  const double scale = std::pow(10.0, std::abs(decimals));
  auto one = [&](double v) {
    if (decimals == 0) return std::nearbyint(v);
    return decimals > 0 ? std::nearbyint(v * scale) / scale : std::nearbyint(v / scale) * scale;
  };
  if (!a[0].isArray) return FVal::scalar(one(a[0].s));
  Eigen::ArrayXd v = std::move(a[0]).take();
  for (double& d : v) d = one(d);
  return FVal::own(std::move(v));
}

// ---- the table

struct Table {
  // Keyed by the name as written: bare names, or names with an "np." or "math." prefix.
  std::unordered_map<std::string, FormulaFunction> functions;
  std::unordered_map<std::string, double> constants;
  FormulaFunction ops[9];

  // kernels is indexed by argument count, and the accepted range runs from the first to the last
  // kernel given: math.log, with one- and two-argument kernels, takes 1 to 2 arguments, while
  // np.clip takes exactly 3.
  void elem(const std::string& name, FormulaKernel k1, FormulaKernel k2 = nullptr, FormulaKernel k3 = nullptr) {
    FormulaFunction f;
    f.name = name;
    f.kernels[1] = k1;
    f.kernels[2] = k2;
    f.kernels[3] = k3;
    f.minArgs = k1 ? 1 : (k2 ? 2 : 3);
    f.maxArgs = k3 ? 3 : (k2 ? 2 : 1);
    functions[name] = f;
  }
  // No kernels are set, so the function receives its arguments as whole values.
  void whole(const std::string& name, int lo, int hi, FormulaWholeFn fn) {
    FormulaFunction f;
    f.name = name;
    f.minArgs = lo;
    f.maxArgs = hi;
    f.whole = fn;
    functions[name] = f;
  }

  Table() {
    // Top-level names.
    elem("exp", scalar1<fExp>);
    elem("log", scalar1<fLog>);
    elem("log10", scalar1<fLog10>);
    elem("cos", scalar1<fCos>);
    elem("sin", scalar1<fSin>);
    elem("tan", scalar1<fTan>);
    elem("cosh", scalar1<fCosh>);
    elem("abs", kAbs);
    elem("mod", nullptr, scalar2<fMod>);
    whole("linspace", 2, 3, wLinspace);

    // np.
    const std::pair<const char*, FormulaKernel> npUnary[] = {
        {"sqrt", kSqrt},
        {"exp", scalar1<fExp>},
        {"expm1", scalar1<fExpm1>},
        {"log", scalar1<fLog>},
        {"log1p", scalar1<fLog1p>},
        {"log2", scalar1<fLog2>},
        {"log10", scalar1<fLog10>},
        {"sin", scalar1<fSin>},
        {"cos", scalar1<fCos>},
        {"tan", scalar1<fTan>},
        {"arcsin", scalar1<fAsin>},
        {"arccos", scalar1<fAcos>},
        {"arctan", scalar1<fAtan>},
        {"sinh", scalar1<fSinh>},
        {"cosh", scalar1<fCosh>},
        {"tanh", scalar1<fTanh>},
        {"arcsinh", scalar1<fAsinh>},
        {"arccosh", scalar1<fAcosh>},
        {"arctanh", scalar1<fAtanh>},
        {"abs", kAbs},
        {"absolute", kAbs},
        {"fabs", kAbs},
        {"sign", scalar1<fSign>},
        {"floor", scalar1<fFloor>},
        {"ceil", scalar1<fCeil>},
        {"trunc", scalar1<fTrunc>},
        {"sinc", scalar1<fSinc>},
        {"deg2rad", scalar1<fDeg2rad>},
        {"rad2deg", scalar1<fRad2deg>},
        {"square", kSquare},
    };
    for (const auto& [n, k] : npUnary) elem(std::string("np.") + n, k);
    const std::pair<const char*, FormulaKernel> npBinary[] = {
        {"arctan2", scalar2<fAtan2>}, {"power", scalar2<fPow>},         {"maximum", scalar2<fMaximum>},
        {"minimum", scalar2<fMinimum>}, {"heaviside", scalar2<fHeaviside>}, {"hypot", scalar2<fHypot>},
        {"mod", scalar2<fMod>},         {"fmod", scalar2<fFmod>},
    };
    for (const auto& [n, k] : npBinary) elem(std::string("np.") + n, nullptr, k);
    elem("np.clip", nullptr, nullptr, scalar3<fClip>);
    whole("np.round", 1, 2, wRound);
    whole("np.linspace", 2, 3, wLinspace);
    whole("np.arange", 1, 3, wArange);
    const std::pair<const char*, FormulaWholeFn> npOne[] = {
        {"max", wMax},       {"min", wMin},         {"amax", wMax},       {"amin", wMin},
        {"nanmax", wNanmax}, {"nanmin", wNanmin},   {"mean", wMean},      {"nanmean", wNanmean},
        {"sum", wSum},       {"nansum", wNansum},   {"std", wStd},        {"median", wMedian},
        {"ptp", wPtp},       {"argmax", wArgmax},   {"argmin", wArgmin},  {"cumsum", wCumsum},
        {"flip", wFlip},     {"ones_like", wOnesLike}, {"zeros_like", wZerosLike},
    };
    for (const auto& [n, f] : npOne) whole(std::string("np.") + n, 1, 1, f);
    whole("np.diff", 1, 2, wDiff);
    whole("np.gradient", 1, 2, wGradient);

    // math.: single numbers only.
    const std::pair<const char*, FormulaKernel> mathUnary[] = {
        {"sqrt", kSqrt},
        {"exp", scalar1<fExp>},
        {"expm1", scalar1<fExpm1>},
        {"log1p", scalar1<fLog1p>},
        {"log2", scalar1<fLog2>},
        {"log10", scalar1<fLog10>},
        {"sin", scalar1<fSin>},
        {"cos", scalar1<fCos>},
        {"tan", scalar1<fTan>},
        {"asin", scalar1<fAsin>},
        {"acos", scalar1<fAcos>},
        {"atan", scalar1<fAtan>},
        {"sinh", scalar1<fSinh>},
        {"cosh", scalar1<fCosh>},
        {"tanh", scalar1<fTanh>},
        {"asinh", scalar1<fAsinh>},
        {"acosh", scalar1<fAcosh>},
        {"atanh", scalar1<fAtanh>},
        {"fabs", kAbs},
        {"floor", scalar1<fFloor>},
        {"ceil", scalar1<fCeil>},
        {"trunc", scalar1<fTrunc>},
        {"degrees", scalar1<fRad2deg>},
        {"radians", scalar1<fDeg2rad>},
        {"erf", scalar1<fErf>},
        {"erfc", scalar1<fErfc>},
        {"gamma", scalar1<fGamma>},
        {"lgamma", scalar1<fLgamma>},
    };
    for (const auto& [n, k] : mathUnary) elem(std::string("math.") + n, k);
    const std::pair<const char*, FormulaKernel> mathBinary[] = {
        {"atan2", scalar2<fAtan2>}, {"pow", scalar2<fPow>},           {"hypot", scalar2<fHypot>},
        {"fmod", scalar2<fFmod>},   {"copysign", scalar2<fCopysign>},
    };
    for (const auto& [n, k] : mathBinary) elem(std::string("math.") + n, nullptr, k);
    elem("math.log", scalar1<fLog>, scalar2<fLogBase>);
    // This must run after every math. entry has been added: a math. name registered later would
    // not be marked single-number-only.
    for (auto& [n, f] : functions)
      if (n.rfind("math.", 0) == 0) f.scalarOnly = true;

    for (const char* ns : {"np.", "math."}) {
      // pi, e, inf and nan exist under both prefixes; tau exists only under math.
      constants[std::string(ns) + "pi"] = std::numbers::pi;
      constants[std::string(ns) + "e"] = std::numbers::e;
      constants[std::string(ns) + "inf"] = kInf;
      constants[std::string(ns) + "nan"] = kNaN;
    }
    constants["math.tau"] = 2 * std::numbers::pi;

    // Each entry gives the operator code that formulaOperator looks up, the operator as written,
    // the unary kernel and the binary kernel. Unary minus and plus share their written forms with
    // the binary ones, so only the codes 'n' and 'p' tell them apart.
    const std::tuple<char, const char*, FormulaKernel, FormulaKernel> opList[] = {
        {'+', "+", nullptr, kAdd},     {'-', "-", nullptr, kSub}, {'*', "*", nullptr, kMul},
        {'/', "/", nullptr, kDiv},     {'f', "//", nullptr, kFloorDiv}, {'%', "%", nullptr, kRem},
        {'^', "**", nullptr, scalar2<fPow>}, {'n', "-", kNeg, nullptr}, {'p', "+", kPos, nullptr},
    };
    int i = 0;
    for (const auto& [c, n, k1, k2] : opList) {
      FormulaFunction& f = ops[i++];
      f.name = n;
      f.kernels[1] = k1;
      f.kernels[2] = k2;
      f.isOperator = true;
      // ops and opChars are filled in the same order, so the same index pairs a code with its
      // operator.
      opChars[i - 1] = c;
    }
  }
  // Its zero initialiser runs before the constructor body that fills it, even though it is
  // declared after it.
  char opChars[9] = {};
};

const Table& table() {
  // Built once, on first use; C++ makes that first initialisation thread-safe.
  static const Table t;
  return t;
}

}  // namespace

const FormulaFunction* findFormulaFunction(const std::string& qualifiedName) {
  const auto& f = table().functions;
  auto it = f.find(qualifiedName);
  // The pointer is into the static table and stays valid for the rest of the program; an unknown
  // name gives nullptr.
  return it == f.end() ? nullptr : &it->second;
}

const double* findFormulaConstant(const std::string& qualifiedName) {
  const auto& c = table().constants;
  auto it = c.find(qualifiedName);
  return it == c.end() ? nullptr : &it->second;
}

const FormulaFunction* formulaOperator(char op) {
  const Table& t = table();
  // A linear scan over the nine codes; an unknown code gives nullptr.
  for (int i = 0; i < 9; ++i)
    if (t.opChars[i] == op) return &t.ops[i];
  return nullptr;
}

// The same kernel that np.square uses.
FormulaKernel formulaSquareKernel() { return kSquare; }

}  // namespace kv
