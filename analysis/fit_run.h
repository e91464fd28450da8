#pragma once
// The computation behind the Fit page: a fit formula over x and p (the user function file run
// anew at every evaluation of a formula that calls pyF), bounded least squares with parameter
// errors and AICc, the whole fit run from a request, the simulation grid, the nearest-index
// ranges and the result tables of the try and fit runs.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QStringList>

#include "common/errors.h"
#include "import/formula.h"
#include "state/column_csv.h"

namespace kv {

class PyUnit;

// Loads the user function file for one evaluation; a null result binds pyF to nothing (the
// loader reports its own failure). An empty loader binds pyF to nothing as well.
using PyUnitLoader = std::function<std::shared_ptr<PyUnit>()>;

// One fit formula (or a single fit term) over x and p, parsed once and evaluated many times.
// A copy evaluates the same text, whatever the formula field reads later.
class FitFormula {
 public:
  // Throws FormulaError when the text is not a formula over x, p and pyF.
  explicit FitFormula(const QString& text, PyUnitLoader loader = {});

  // The values at x with the parameters p, as long as x (a single number is spread over x).
  // Calls the loader once when the text calls pyF, never otherwise. Throws kv::Error
  // (FormulaError, PyFunError) when evaluation fails.
  Eigen::ArrayXd operator()(const Eigen::ArrayXd& x, const std::vector<double>& p) const;
  Eigen::ArrayXd operator()(const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) const;
  // The same values into out (resized to x's length, its storage kept when it has that length).
  void evaluateInto(const Eigen::ArrayXd& x, const Eigen::ArrayXd& p, Eigen::ArrayXd& out) const;

  const QString& text() const { return text_; }
  bool callsPyF() const { return callsPyF_; }

 private:
  QString text_;
  Formula formula_;
  PyUnitLoader loader_;
  bool callsPyF_ = false;
};

// Start value and bounds of one parameter (a slider's value, minimum and maximum fields).
struct FitParameter {
  double start = 0, lower = 0, upper = 0;
};

struct FitResult {
  std::vector<double> popt;   // fitted values
  std::vector<double> perr;   // square roots of the covariance's diagonal (inf where unknown)
  Eigen::MatrixXd pcov;       // scaled by SS / (N - n); inf where it cannot be estimated
  Eigen::ArrayXd residuals;   // y - f(x, popt) at the fitted points
  double ss = 0;              // sum of squared residuals
  double aicc = 0;
  std::vector<int> active;    // -1 / +1 for a value on its lower / upper bound, 0 free
  int evaluations = 0;        // trial evaluations of the formula the optimiser made
};

// Unweighted bounded non-linear least squares of f to (x, y), to the constrained optimum.
// onOptimised receives the fitted values as soon as the optimiser returns, before the AICc is
// formed, so a caller keeps them even when the AICc fails. Throws kv::Error for: no parameters,
// a lower bound not below its upper bound, a start value outside its bounds, no points, unequal
// x and y, a NaN or infinite point, a formula that fails, no convergence within 100 evaluations
// per parameter, N - K - 1 = 0.
FitResult fitFormula(const FitFormula& f, const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
                     const std::vector<FitParameter>& parameters,
                     const std::function<void(const std::vector<double>&)>& onOptimised = {});

// One run of the fit mode: the fit formula and its terms, the input (the data lines of the
// chosen figure), one start value and bounds per parameter, and the fitted and drawn ranges.
struct FitRequest {
  QString formula;
  QStringList terms;
  Eigen::ArrayXd x, y;
  std::vector<FitParameter> parameters;
  std::optional<QString> fitRange;   // "a,b": fit the points from the one nearest a up to b
  std::optional<QString> plotRange;  // "a,b": cut the drawn curves the same way
  PyUnitLoader loader;
};

struct FitOutcome {
  FitResult fit;
  Eigen::ArrayXd fitX;                     // x of the fitted points (beside their residuals)
  Eigen::ArrayXd yAll;                     // the formula at every input x with popt
  Eigen::ArrayXd curveX, curveY;           // the fit curve after the drawn-range cut
  std::vector<Eigen::ArrayXd> termCurves;  // each term alone at curveX with popt
};

// The whole fit: ranges, the fit, the curves. Throws kv::Error whose message names the reason.
FitOutcome runFit(const FitRequest& request, const std::function<void(const std::vector<double>&)>& onOptimised = {});

// AICc = N ln(SS / N) + 2K + 2K(K + 1) / (N - K - 1) with K = nParams + 1; SS = 0 gives -inf.
// Throws kv::Error when N - K - 1 = 0.
double aiccOf(double ss, Eigen::Index n, Eigen::Index nParams);

// The most parameters (and sliders) a fit has.
inline constexpr int kMaxFitParameters = 50;

// A typed number of parameters (parsValue), read as a number and truncated toward zero; may be
// negative. Throws kv::Error when the text is not a number or asks for more than
// kMaxFitParameters.
int parameterCountOf(const QString& text);

// The size of the simulation grid and the number of value rows of the result files.
inline Eigen::Index lenOfX(Eigen::Index inputLength) { return inputLength > 100 ? inputLength : 100; }

// n evenly spaced values from the smallest to the largest of x, both included, NaN ignored.
// Throws kv::Error when x holds no number.
Eigen::ArrayXd simulationGrid(const Eigen::ArrayXd& x, Eigen::Index n);

// A range text "a,b" (split at commas, the first two parts read as numbers) as the indices
// [first, last) of the x values nearest a and b. last may lie before first (an empty range).
// Throws kv::Error when a part is missing or not a number, or x holds no number.
std::pair<Eigen::Index, Eigen::Index> rangeIndices(const Eigen::ArrayXd& x, const QString& rangeText);

// Numbers separated by single blanks, each in its shortest form that reads back the same.
QString arrayText(const std::vector<double>& values);

// The column pairs of datafit.csv: "Data", "Fit" (the drawn fit curve), "Residual" (the fitted
// points' x and residuals) and "Fit i" per term (the fit curve's x and term i there).
std::vector<ColumnPair> fitCsvPairs(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& fitX,
                                    const Eigen::ArrayXd& fitY, const Eigen::ArrayXd& residX,
                                    const Eigen::ArrayXd& resid, const std::vector<Eigen::ArrayXd>& terms);
// The column pairs of datatry.csv: "Data", "Fit" (the trial curve), "Residual", and termCount
// pairs that hold "nan" throughout.
std::vector<ColumnPair> tryCsvPairs(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& trial,
                                    int termCount);

}  // namespace kv
