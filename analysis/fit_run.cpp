/*
 * Fits a formula to x and y points within bounds and builds what a fit shows and writes.
 * FitFormula parses its text once with x, p and pyF as the only names, and at each evaluation
 * loads the user's function file only when the text calls pyF. fitFormula checks bounds and
 * points, hands solveBoundedLsq the residuals formula minus y with y as the data, then derives
 * popt, residuals y minus formula, AICc, covariance and errors. runFit cuts the fit range, fits,
 * evaluates the curve over the whole x and then cuts the plot range; the remaining functions read
 * counts and ranges, make grids and pair columns for CSV files.
 */
#include "analysis/fit_run.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include <QRegularExpression>
#include <QStringList>

#include "analysis/bounded_lsq.h"

#include "common/number_text.h"
#include "common/nearest_index.h"
#include "import/py_formula_host.h"
#include "import/py_funs.h"

namespace kv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string number(double v) { return noteNumber(v); }

// A formula calls the user function file only through the name pyF.
bool textCallsPyF(const QString& text) {
  // The lookbehind keeps a longer name ending in pyF, such as mypyF., from matching; spaces
  // between pyF and the dot still match.
  static const QRegularExpression call(QStringLiteral("(?<![A-Za-z0-9_])pyF\\s*\\."));
  return call.match(text).hasMatch();
}

Eigen::ArrayXd slice(const Eigen::ArrayXd& a, Eigen::Index from, Eigen::Index to) {
  // A reversed or empty range gives an empty array instead of a segment of negative length: from 5
  // to 3 gives no values.
  return to > from ? Eigen::ArrayXd(a.segment(from, to - from)) : Eigen::ArrayXd();
}

}  // namespace

FitFormula::FitFormula(const QString& text, PyUnitLoader loader)
    : text_(text),
      formula_(Formula::parse(text, {"x", "p", "pyF"})),
      loader_(std::move(loader)),
      callsPyF_(textCallsPyF(text)) {}

Eigen::ArrayXd FitFormula::operator()(const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const {
  Eigen::ArrayXd values(x.size());
  evaluateInto(x, p, values);
  return values;
}

void FitFormula::evaluateInto(const Eigen::ArrayXd& x, const Eigen::ArrayXd& p, Eigen::ArrayXd& out) const {
  // The unit is loaded at each evaluation rather than at construction, and not at all without a
  // pyF call in the text or without a loader.
  std::shared_ptr<PyUnit> unit = callsPyF_ && loader_ ? loader_() : nullptr;
  // The host is local, so the pointer bound as pyF stays valid for the whole formula evaluation
  // below.
  std::optional<PyFormulaHost> host;
  FormulaBindings bindings;
  bindings.bind("x", x).bind("p", p);
  if (unit) {
    host.emplace(unit);
    bindings.bindPyF(&*host);
  } else {
    bindings.bindPyF(nullptr);
  }
  // out is sized to x first; the check after it catches a formula whose evaluation leaves another
  // number of values.
  out.resize(x.size());
  formula_.evaluateInto(bindings, out);
  if (out.size() != x.size())
    throw FormulaError("The formula gives " + std::to_string(out.size()) + " values for " + std::to_string(x.size()) +
                       " x values");
}

Eigen::ArrayXd FitFormula::operator()(const Eigen::ArrayXd& x, const std::vector<double>& p) const {
  return (*this)(x, Eigen::ArrayXd(Eigen::Map<const Eigen::ArrayXd>(p.data(), Eigen::Index(p.size()))));
}

double aiccOf(double ss, Eigen::Index n, Eigen::Index nParams) {
  // K counts the parameters plus one; with 10 points and 2 parameters K is 3 and the correction
  // 2*3*4/(10-3-1) is 4. The check throws where N equals K + 1, as the correction would divide by
  // zero.
  const double N = double(n), K = double(nParams + 1);
  if (N - K - 1 == 0)
    throw Error("AICc needs more points than parameters plus two (" + std::to_string(n) + " points, " +
                std::to_string(nParams) + " parameters)");
  return N * std::log(ss / N) + 2 * K + 2 * K * (K + 1) / (N - K - 1);
}

FitResult fitFormula(const FitFormula& f, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
                     const std::vector<FitParameter>& parameters,
                     const std::function<void(const std::vector<double>&)>& onOptimised) {
  const Eigen::Index n = Eigen::Index(parameters.size());
  if (n == 0) throw Error("A fit needs at least one parameter");
  Eigen::VectorXd start(n), lower(n), upper(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const FitParameter& b = parameters[size_t(i)];
    const std::string name = "p[" + std::to_string(i) + "]";
    // Equal bounds are tested first to get their own message; a NaN bound fails the comparison
    // after it.
    if (b.lower == b.upper)
      throw Error("The bounds of " + name + " are equal (" + number(b.lower) + "): widen them, a fitted value needs room");
    if (!(b.lower < b.upper))
      throw Error("The lower bound " + number(b.lower) + " of " + name + " is not below its upper bound " +
                  number(b.upper));
    // Written as a negation so that a NaN start value is refused too.
    if (!(b.start >= b.lower && b.start <= b.upper))
      throw Error("The start value " + number(b.start) + " of " + name + " lies outside its bounds " + number(b.lower) +
                  " to " + number(b.upper));
    start[i] = b.start;
    lower[i] = b.lower;
    upper[i] = b.upper;
  }
  if (x.size() != y.size()) throw Error("The x and y values to fit differ in number");
  if (x.size() == 0) throw Error("There are no points to fit");
  if (!x.allFinite() || !y.allFinite()) throw Error("The points to fit hold NaN or infinite values");

  // The residuals go into the solver's own buffer: a fit allocates nothing per evaluation.
  Eigen::ArrayXd pa(n), values(x.size());
  // pa and values are captured by reference and reused at each call; r arrives sized by the
  // solver.
  const ResidualFunction residuals = [&](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    pa = p.array();
    f.evaluateInto(x, pa, values);
    r = (values - y).matrix();
  };
  // Passing y as the data lets the solver take the Jacobian column of a parameter the model is
  // proportional to from the model itself.
  const Eigen::VectorXd data = y.matrix();
  LsqOptions options;
  options.data = &data;
  const LsqSolution s = solveBoundedLsq(residuals, int(x.size()), start, lower, upper, options);

  FitResult result;
  result.popt.assign(s.x.data(), s.x.data() + n);
  // The callback sees popt before AICc and covariance are worked out, so it runs even when aiccOf
  // throws afterwards.
  if (onOptimised) onOptimised(result.popt);
  // The solver's residuals are model minus y; negated they are y minus model, which runFit
  // subtracts from y to get the model back.
  result.residuals = -s.r.array();
  result.ss = s.ss;
  result.active = s.active;
  result.evaluations = s.evaluations;
  result.aicc = aiccOf(result.ss, x.size(), n);
  result.pcov = covarianceFromJacobian(s.jac, s.ss);
  result.perr.resize(size_t(n));
  for (Eigen::Index i = 0; i < n; ++i) {
    const double v = result.pcov(i, i);
    // An infinite variance from covarianceFromJacobian gives an infinite error instead of the
    // square root.
    result.perr[size_t(i)] = std::isinf(v) ? kInf : std::sqrt(v);
  }
  return result;
}

FitOutcome runFit(const FitRequest& request, const std::function<void(const std::vector<double>&)>& onOptimised) {
  const FitFormula f(request.formula, request.loader);
  const Eigen::ArrayXd& x = request.x;
  const Eigen::ArrayXd& y = request.y;
  if (x.size() != y.size()) throw Error("The x and y values to fit differ in number");
  FitOutcome out;
  out.fitX = x;
  Eigen::ArrayXd fy = y;
  if (request.fitRange) {
    // The indices are nearest points and may come back reversed; slice then gives an empty range
    // and the throw below follows.
    const auto [from, to] = rangeIndices(x, *request.fitRange);
    out.fitX = slice(x, from, to);
    fy = slice(y, from, to);
    if (out.fitX.size() == 0)
      throw Error("The fit range \"" + request.fitRange->toStdString() + "\" holds no points");
  }
  out.fit = fitFormula(f, out.fitX, fy, request.parameters, onOptimised);
  // Where every point was fitted, the optimiser has evaluated the formula at popt already: the
  // data less the residuals give it again without a call of the user's code.
  out.yAll = request.fitRange ? f(x, out.fit.popt) : Eigen::ArrayXd(y - out.fit.residuals);
  out.curveX = x;
  out.curveY = out.yAll;
  if (request.plotRange) {
    const auto [from, to] = rangeIndices(x, *request.plotRange);
    out.curveX = slice(x, from, to);
    out.curveY = slice(out.yAll, from, to);
  }
  // A term that is the whole formula is the fit curve.
  for (const QString& term : request.terms)
    out.termCurves.push_back(term == request.formula ? out.curveY
                                                     : FitFormula(term, request.loader)(out.curveX, out.fit.popt));
  return out;
}

int parameterCountOf(const QString& text) {
  const std::optional<double> v = pyFloat(text);
  if (!v || std::isnan(*v)) throw Error("The number of parameters \"" + text.toStdString() + "\" is not a number");
  // Truncation goes toward zero: "2.7" gives 2 and "-0.5" gives 0; an infinite count above the
  // maximum throws.
  const double n = std::trunc(*v);
  if (n > kMaxFitParameters)
    throw Error("The number of parameters is at most " + std::to_string(kMaxFitParameters) + ", not " +
                text.trimmed().toStdString());
  // Below any slider count: every slider goes.
  return n < -1 ? -1 : int(n);
}

Eigen::ArrayXd simulationGrid(const Eigen::ArrayXd& x, Eigen::Index n) {
  // NaN values are skipped; an empty or all-NaN x leaves lo above hi and throws.
  double lo = kInf, hi = -kInf;
  for (double v : x)
    if (!std::isnan(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (lo > hi) throw Error("No x values to simulate over");
  return Eigen::ArrayXd::LinSpaced(n, lo, hi);
}

std::pair<Eigen::Index, Eigen::Index> rangeIndices(const Eigen::ArrayXd& x, const QString& rangeText) {
  const QStringList parts = rangeText.split(QLatin1Char(','));
  // Only the first two comma-separated values are read; any more are ignored.
  if (parts.size() < 2) throw Error("The range \"" + rangeText.toStdString() + "\" needs two values");
  const std::optional<double> a = pyFloat(parts[0]), b = pyFloat(parts[1]);
  if (!a || !b) throw Error("The range \"" + rangeText.toStdString() + "\" does not read as two numbers");
  // Each bound maps to the index of its nearest x value, in the order given, without sorting.
  return {v2in(x, *a), v2in(x, *b)};
}

QString arrayText(const std::vector<double>& values) {
  QStringList parts;
  for (double v : values) parts << qpyRepr(v);
  return parts.join(QLatin1Char(' '));
}

namespace {

ColumnPair pair(const QString& title, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y) {
  return ColumnPair{title, QStringLiteral("x"), QStringLiteral("y"), x, y};
}

}  // namespace

std::vector<ColumnPair> fitCsvPairs(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& fitX,
                                    const Eigen::ArrayXd& fitY, const Eigen::ArrayXd& residX,
                                    const Eigen::ArrayXd& resid, const std::vector<Eigen::ArrayXd>& terms) {
  std::vector<ColumnPair> pairs{pair(QStringLiteral("Data"), x, y), pair(QStringLiteral("Fit"), fitX, fitY),
                                pair(QStringLiteral("Residual"), residX, resid)};
  for (size_t i = 0; i < terms.size(); ++i)
    pairs.push_back(pair(QStringLiteral("Fit ") + QString::fromStdString(std::to_string(i + 1)), fitX, terms[i]));
  return pairs;
}

std::vector<ColumnPair> tryCsvPairs(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& trial,
                                    int termCount) {
  std::vector<ColumnPair> pairs{pair(QStringLiteral("Data"), x, y), pair(QStringLiteral("Fit"), x, trial),
                                pair(QStringLiteral("Residual"), x, y - trial)};
  for (int i = 0; i < termCount; ++i)
    pairs.push_back(ColumnPair{std::nullopt, QStringLiteral("nan"), QStringLiteral("nan"), {}, {}});
  return pairs;
}

}  // namespace kv
