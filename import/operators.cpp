/*
 * Combines a data set's y values with a background, which is another array or a single number,
 * using an operator named in text. It also handles the background-points field of a curve or map.
 * operateData chooses plain arithmetic or a custom formula. For arithmetic, pairedWith turns a
 * scalar into a constant array or rejects an array of another length. operateData then uses
 * xValuesDiffer to flag when pairing by position matched different x values. Background-list rows
 * are built and split on kBackgroundSeparator, and the points text gives positions whose mean y
 * (curve) or mean column (map) is subtracted, each position looked up through v2in.
 */
#include "import/operators.h"

#include <cmath>

#include <QStringList>

#include "common/nearest_index.h"
#include "common/number_text.h"

namespace kv {

namespace {

// A scalar becomes a constant array of y1's length, so 5.0 against three values gives {5,5,5}. An
// array must match y1's length exactly, else the OperateError reason names both counts.
Eigen::ArrayXd pairedWith(const Eigen::ArrayXd& y1, const FormulaValue& y2) {
  if (y2.isScalar()) return Eigen::ArrayXd::Constant(y1.size(), y2.scalar());
  if (y2.array().size() != y1.size())
    throw OperateError("the data have " + std::to_string(y1.size()) + " values and the background " +
                       std::to_string(y2.array().size()));
  return y2.array();
}

}  // namespace

bool xValuesDiffer(const Eigen::ArrayXd& x1, const Eigen::ArrayXd& x2) {
  if (x1.size() != x2.size()) return true;
  double lo = INFINITY, hi = -INFINITY;
  for (double v : x1)
    if (!std::isnan(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  // The tolerance scales with the span of x1's non-NaN values, so x1 from 0 to 1000 allows 1e-6.
  // When every x1 value is NaN, hi stays below lo and only exact matches pass.
  const double tolerance = hi >= lo ? 1e-9 * (hi - lo) : 0.0;
  for (Eigen::Index i = 0; i < x1.size(); ++i) {
    const double a = x1[i], b = x2[i];
    // A NaN must face a NaN: NaN against a number counts as a difference, two NaNs as equal.
    if (std::isnan(a) || std::isnan(b)) {
      if (std::isnan(a) != std::isnan(b)) return true;
      continue;
    }
    if (a == b) continue;  // equal infinities too
    // An infinity against any other value gives an infinite difference, which exceeds every
    // tolerance.
    if (!(std::abs(a - b) <= tolerance)) return true;
  }
  return false;
}

OperatedData operateData(const QString& op, const Eigen::ArrayXd& y1, const FormulaValue& y2,
                         const QString& customFormula, const Eigen::ArrayXd& x1, const Eigen::ArrayXd& x2) {
  OperatedData r;
  // Only the two-operand operators can pair mismatched x; Mirror and the fallback use y1 alone.
  const bool pairs = op == "Subtract" || op == "Add" || op == "Divide" || op == "Multiply" || op == "Custom";
  if (op == "Custom") {
    FormulaBindings b;
    b.bind("y1", y1);
    if (y2.isScalar())
      b.bind("y2", y2.scalar());
    else
      b.bind("y2", y2.array());
    FormulaValue v;
    try {
      v = evaluateFormula(customFormula, b);
    } catch (const FormulaError& e) {
      // what() becomes kOperatedLengthNote, and the formula's message survives as reason().
      throw OperateError(e.what());
    }
    // A scalar result passes this check; an array result must have exactly y1's length.
    if (!v.isScalar() && v.array().size() != y1.size())
      throw OperateError("the formula gives " + std::to_string(v.array().size()) + " values for " +
                         std::to_string(y1.size()) + " data values");
    r.y = v.spread(y1.size());
  } else if (op == "Subtract") {
    r.y = y1 - pairedWith(y1, y2);
  } else if (op == "Add") {
    r.y = y1 + pairedWith(y1, y2);
  } else if (op == "Divide") {
    r.y = y1 / pairedWith(y1, y2);
  } else if (op == "Multiply") {
    r.y = y1 * pairedWith(y1, y2);
  } else if (op == "Mirror") {
    r.y = y1.reverse();
  } else {
    r.y = y1;
  }
  // Values are paired by position; say so when that pairs different x.
  if (pairs && !y2.isScalar() && x1.size() > 0 && x2.size() > 0) r.differentX = xValuesDiffer(x1, x2);
  return r;
}

QString backgroundEntryText(const QString& op, const QString& key) { return op + kBackgroundSeparator + key; }

std::optional<BackgroundEntry> parseBackgroundEntry(const QString& row) {
  const QString sep = kBackgroundSeparator;
  const qsizetype first = row.indexOf(sep);
  if (first < 0) return std::nullopt;
  const qsizetype start = first + sep.size();
  const qsizetype second = row.indexOf(sep, start);
  // Text after a second separator is dropped, so "Subtract -> a -> b" gives op "Subtract" and key
  // "a".
  return BackgroundEntry{row.left(first), second < 0 ? row.mid(start) : row.mid(start, second - start)};
}

std::vector<double> parseBackgroundPoints(const QString& text) {
  std::vector<double> points;
  for (const QString& piece : text.split(',')) {
    const std::optional<double> v = pyFloat(piece);
    // One unreadable piece discards the whole list; the {0} result then reads as no points set.
    if (!v) return {0.0};
    points.push_back(*v);
  }
  return points;
}

// A leading 0 unsets the whole list, so "0,5" is ignored as well as "0".
bool backgroundPointsSet(const std::vector<double>& points) { return !points.empty() && points.front() != 0; }

void subtractBackgroundPoints(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, const std::vector<double>& points) {
  if (!backgroundPointsSet(points)) return;
  double sum = 0;
  for (double p : points) {
    const Eigen::Index i = v2in(x, p);
    // The subtraction waits until every point is checked, so a failing point leaves y untouched.
    // Points at indices holding 2 and 4 subtract 3 from every value.
    if (i >= y.size()) throw Error("there are fewer values than x values to take background points from");
    sum += y[i];
  }
  y -= sum / double(points.size());
}

Eigen::ArrayXd backgroundColumn(const Eigen::ArrayXd& t, const MapArray& d, const std::vector<double>& points) {
  Eigen::ArrayXd column = Eigen::ArrayXd::Zero(d.rows());
  for (double p : points) {
    const Eigen::Index j = v2in(t, p);
    if (j >= d.cols()) throw Error("the map has fewer columns than x values to take background points from");
    column += d.col(j);
  }
  // Each point adds its column once, so a repeated point weighs its column twice in the mean.
  return column / double(points.size());
}

}  // namespace kv
