#include "analysis/fit_run.h"

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

#include <ceres/ceres.h>
#include <glog/logging.h>
#include <Eigen/SVD>
#include <QStringList>

#include "common/number_text.h"
#include "import/array_utils.h"
#include "import/py_formula_host.h"
#include "import/py_funs.h"

namespace kv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The optimiser's own log would go to standard error; the run reports through its result only.
void quietSolverLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging("korvella");
    for (int severity = google::GLOG_INFO; severity <= google::GLOG_FATAL; ++severity)
      google::SetLogDestination(severity, "");
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    FLAGS_stderrthreshold = google::GLOG_FATAL;
    FLAGS_minloglevel = google::GLOG_FATAL;
  });
}

// Residuals y - f(x, p) with a forward-difference Jacobian whose steps stay inside the bounds.
class FormulaCost final : public ceres::CostFunction {
 public:
  FormulaCost(const FitFormula& f, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
              const std::vector<FitParameter>& bounds)
      : f_(f), x_(x), y_(y), bounds_(bounds) {
    set_num_residuals(int(x.size()));
    mutable_parameter_block_sizes()->push_back(int(bounds.size()));
  }

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
    try {
      const Eigen::Index n = Eigen::Index(bounds_.size());
      Eigen::ArrayXd p = Eigen::Map<const Eigen::ArrayXd>(parameters[0], n);
      Eigen::Map<Eigen::ArrayXd> r(residuals, x_.size());
      r = residualsAt(p);
      if (jacobians && jacobians[0]) {
        Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> jac(jacobians[0], x_.size(),
                                                                                             n);
        jac = jacobian(p, r);
      }
      return r.allFinite();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return false;
    }
  }

  Eigen::ArrayXd residualsAt(const Eigen::ArrayXd& p) const { return y_ - f_(x_, p); }

  Eigen::MatrixXd jacobian(const Eigen::ArrayXd& p, const Eigen::ArrayXd& r0) const {
    static const double kStep = std::sqrt(std::numeric_limits<double>::epsilon());
    Eigen::MatrixXd jac(x_.size(), p.size());
    for (Eigen::Index j = 0; j < p.size(); ++j) {
      double h = kStep * std::max(1.0, std::abs(p[j])) * (p[j] < 0 ? -1.0 : 1.0);
      const FitParameter& b = bounds_[size_t(j)];
      if (p[j] + h > b.upper || p[j] + h < b.lower) h = -h;
      Eigen::ArrayXd q = p;
      q[j] += h;
      jac.col(j) = ((residualsAt(q) - r0) / (q[j] - p[j])).matrix();
    }
    return jac;
  }

  mutable std::exception_ptr failure;

 private:
  const FitFormula& f_;
  const Eigen::ArrayXd& x_;
  const Eigen::ArrayXd& y_;
  const std::vector<FitParameter>& bounds_;
};

std::string number(double v) { return pyRepr(v); }

}  // namespace

FitFormula::FitFormula(const QString& text, PyUnitLoader loader)
    : text_(text), formula_(Formula::parse(text, {"x", "p", "pyF"})), loader_(std::move(loader)) {}

Eigen::ArrayXd FitFormula::operator()(const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const {
  std::shared_ptr<PyUnit> unit = loader_ ? loader_() : nullptr;
  std::optional<PyFormulaHost> host;
  FormulaBindings bindings;
  bindings.bind("x", x).bind("p", p);
  if (unit) {
    host.emplace(unit);
    bindings.bindPyF(&*host);
  } else {
    bindings.bindPyF(nullptr);
  }
  Eigen::ArrayXd values = formula_.evaluate(bindings).spread(x.size());
  if (values.size() != x.size())
    throw FormulaError("The formula gives " + std::to_string(values.size()) + " values for " +
                       std::to_string(x.size()) + " x values");
  return values;
}

Eigen::ArrayXd FitFormula::operator()(const Eigen::ArrayXd& x, const std::vector<double>& p) const {
  return (*this)(x, Eigen::ArrayXd(Eigen::Map<const Eigen::ArrayXd>(p.data(), Eigen::Index(p.size()))));
}

double aiccOf(double ss, Eigen::Index n, Eigen::Index nParams) {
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
  for (size_t i = 0; i < parameters.size(); ++i) {
    const FitParameter& b = parameters[i];
    if (!(b.lower < b.upper))
      throw Error("Lower bound " + number(b.lower) + " of p[" + std::to_string(i) + "] is not below its upper bound " +
                  number(b.upper));
    if (!(b.start >= b.lower && b.start <= b.upper))
      throw Error("Start value " + number(b.start) + " of p[" + std::to_string(i) + "] lies outside its bounds");
  }
  if (x.size() != y.size()) throw Error("The x and y values to fit differ in number");
  if (x.size() == 0) throw Error("There are no points to fit");
  if (!x.allFinite() || !y.allFinite()) throw Error("The points to fit hold NaN or infinite values");

  quietSolverLog();
  std::vector<double> p(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) p[i] = parameters[i].start;

  auto* cost = new FormulaCost(f, x, y, parameters);
  ceres::Problem problem;
  problem.AddResidualBlock(cost, nullptr, p.data());
  for (int i = 0; i < int(n); ++i) {
    if (std::isfinite(parameters[size_t(i)].lower)) problem.SetParameterLowerBound(p.data(), i, parameters[size_t(i)].lower);
    if (std::isfinite(parameters[size_t(i)].upper)) problem.SetParameterUpperBound(p.data(), i, parameters[size_t(i)].upper);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  options.max_num_iterations = 200;
  options.function_tolerance = 1e-12;
  options.gradient_tolerance = 1e-12;
  options.parameter_tolerance = 1e-10;
  options.num_threads = 1;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  if (cost->failure) std::rethrow_exception(cost->failure);
  if (!summary.IsSolutionUsable()) throw Error("The optimiser found no solution: " + summary.message);

  FitResult result;
  result.popt = p;
  if (onOptimised) onOptimised(result.popt);

  const Eigen::ArrayXd pa = Eigen::Map<const Eigen::ArrayXd>(p.data(), n);
  result.residuals = cost->residualsAt(pa);
  result.ss = result.residuals.square().sum();
  const Eigen::Index N = x.size();
  result.aicc = aiccOf(result.ss, N, n);

  // The pseudo-inverse of J^T J, scaled by the residual variance.
  const Eigen::MatrixXd jac = cost->jacobian(pa, result.residuals);
  result.pcov = Eigen::MatrixXd::Constant(n, n, kInf);
  if (N > n && jac.allFinite()) {
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(jac, Eigen::ComputeThinV);
    const Eigen::VectorXd s = svd.singularValues();
    const double threshold = std::numeric_limits<double>::epsilon() * double(std::max(N, n)) * (s.size() ? s[0] : 0);
    Eigen::VectorXd inv2 = Eigen::VectorXd::Zero(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
      if (s[i] > threshold) inv2[i] = 1.0 / (s[i] * s[i]);
    const Eigen::MatrixXd& V = svd.matrixV();
    result.pcov = V * inv2.asDiagonal() * V.transpose() * (result.ss / double(N - n));
  }
  result.perr.resize(size_t(n));
  for (Eigen::Index i = 0; i < n; ++i) {
    const double v = result.pcov(i, i);
    result.perr[size_t(i)] = std::isinf(v) ? kInf : std::sqrt(v);
  }
  return result;
}

Eigen::ArrayXd simulationGrid(const Eigen::ArrayXd& x, Eigen::Index n) {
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
  if (parts.size() < 2) throw Error("The range \"" + rangeText.toStdString() + "\" needs two values");
  const std::optional<double> a = pyFloat(parts[0]), b = pyFloat(parts[1]);
  if (!a || !b) throw Error("The range \"" + rangeText.toStdString() + "\" does not read as two numbers");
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
