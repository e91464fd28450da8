#pragma once
// What the XY figures show: each curve cut to the x range, combined with its background data
// set, with absolute values, background points, normalising, formulas and the quarter turn; and
// the figure's limits. The caller draws each curve as it is made.
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

#include "import/data_set.h"

namespace kv {

struct XYRequest {
  QStringList nd;
  std::array<double, 4> xyr{};  // x min, x max, (y min, y max unused)
  bool absmode = false;
  std::vector<double> tscatter{0};
  bool normatx = false;
  double xnorm = 0;
  bool bgOn = false;            // bgdataCb
  QStringList bgRows;           // bgdataList rows, paired with the curves by position
  QString customFormula;        // fdValue, for the "Custom" operator
  bool xFormulaOn = false;      // left: fycb/fyList (f(x)); right: fxcb/fxList
  QStringList xFormulas;
  bool yFormulaOn = false;      // left: flzcb/flzList; right: frzcb/frzList (bind y and x)
  QStringList yFormulas;
  bool rotate = false;          // "Rotate plot (CCW)"
};

struct XYCurve {
  Eigen::ArrayXd x, y;
  QString legend;
  double wheelFraction = 0;
  int customIndex = 0;
  bool operationFailed = false;  // orange "Make sure the operated data have same length"
  bool differentX = false;       // orange "Operated data have different x values"
};

struct XYResult {
  int drawn = 0;
  std::optional<std::pair<double, double>> xlim, ylim;  // in drawing order (left to right, bottom to top)
  bool limitsFailed = false;
  std::vector<std::pair<double, double>> minmax;        // collected ranges, NaN ignored
  std::optional<std::pair<double, double>> xspan;       // the x drawn (before a quarter turn), NaN ignored
};

// The quarter turn counter-clockwise about the origin: (-y, x).
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> rotate(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y);

// Throws kv::Error where the drawing must end (missing data set, failing curve formula, no curve).
XYResult computeXYCurves(const DataDict& d, const XYRequest& req, const std::function<void(XYCurve&&)>& draw);

}  // namespace kv
