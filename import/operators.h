#pragma once
// Combining a data set with a background data set, and the background points of a curve or map.
#include <optional>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"
#include "import/formula.h"

namespace kv {

inline constexpr const char* kOperatedLengthNote = "Make sure the operated data have same length";
inline constexpr const char* kOperatedXNote = "Operated data have different x values";

// The operation could not be made; what() is the note the caller shows, reason() what failed.
struct OperateError : Error {
  OperateError(std::string reason) : Error(kOperatedLengthNote), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  std::string details() const override { return reason_; }

 private:
  std::string reason_;
};

struct OperatedData {
  Eigen::ArrayXd y;
  // Values were paired by position although their x values differ (kOperatedXNote).
  bool differentX = false;
};

// op: "Subtract", "Add", "Divide", "Multiply", "Mirror", "Custom" (customFormula over y1 and y2);
// any other text gives y1. y2 may be a single number. x1 and x2, when given, are the x values of
// the two data sets, checked only to raise differentX. Throws OperateError.
OperatedData operateData(const QString& op, const Eigen::ArrayXd& y1, const FormulaValue& y2,
                         const QString& customFormula = QString(), const Eigen::ArrayXd& x1 = Eigen::ArrayXd(),
                         const Eigen::ArrayXd& x2 = Eigen::ArrayXd());

// True when the x values differ by more than 1e-9 of the span of x1 (or the lengths differ).
bool xValuesDiffer(const Eigen::ArrayXd& x1, const Eigen::ArrayXd& x2);

// One row of the background-data list: operator, " -> ", data set key.
struct BackgroundEntry {
  QString op;
  QString key;
};
inline constexpr const char* kBackgroundSeparator = " -> ";
QString backgroundEntryText(const QString& op, const QString& key);
// nullopt when the row has no separator.
std::optional<BackgroundEntry> parseBackgroundEntry(const QString& row);

// The background points field: the positions read, or {0} when a piece is not a number. They
// mean none while the first is 0, as for the text "0" (backgroundPointsSet).
std::vector<double> parseBackgroundPoints(const QString& text);
bool backgroundPointsSet(const std::vector<double>& points);

// Subtracts from y, in place, the mean of y at the samples of x nearest to the points (v2in); y
// unchanged when no points are set. Throws kv::Error, y unchanged, when x has no number to look up
// or y ends before a sample.
void subtractBackgroundPoints(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, const std::vector<double>& points);

using MapArray = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// The mean of the map's columns (z against y) at the x values t nearest to the points (v2in); d
// has one row per y value and one column per element of t. The caller subtracts it only while
// backgroundPointsSet. Throws kv::Error when t has no number to look up or d ends before a column.
Eigen::ArrayXd backgroundColumn(const Eigen::ArrayXd& t, const MapArray& d, const std::vector<double>& points);

}  // namespace kv
