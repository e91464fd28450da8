#pragma once
// What the map and slice figures show, computed from the data: slices of a map at chosen x or y
// values with background points, ranges, formulas, normalising and sign switches; their limits;
// and the cut of the top map. Drawing is the caller's: it gets every line as it is made, so a
// failure part-way leaves the lines made before it.
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/errors.h"
#include "import/data_set.h"

namespace kv {

// The plot mode numbers: what one drawing of a figure shows. The Parts number them 0 (the top
// map), 2, 2.2, 2.5 (left slices, z against x) and 1, 1.2, 1.5 (right slices, z against y).
enum class plotModeNumber {
  map,           // 0
  left,          // 2: each data set at the first slice value
  leftEvery,     // 2.2: each data set at every slice value
  leftMatched,   // 2.5: data set i at slice value i
  right,         // 1
  rightEvery,    // 1.2
  rightMatched,  // 1.5
};
// How a slice number pairs data sets with slice values.
enum class slicePairing { first, every, matched };

constexpr bool isLeftNumber(plotModeNumber plmd) {
  return plmd == plotModeNumber::left || plmd == plotModeNumber::leftEvery || plmd == plotModeNumber::leftMatched;
}
// The map has no pairing: it is taken as first.
constexpr slicePairing pairingOf(plotModeNumber plmd) {
  switch (plmd) {
    case plotModeNumber::leftEvery:
    case plotModeNumber::rightEvery:
      return slicePairing::every;
    case plotModeNumber::leftMatched:
    case plotModeNumber::rightMatched:
      return slicePairing::matched;
    default:
      return slicePairing::first;
  }
}

struct SliceRequest {
  plotModeNumber plmd = plotModeNumber::left;
  QStringList nd;              // data set keys, in drawing order
  std::vector<double> wt;      // slice values: y values (left) or x values (right)
  std::array<double, 4> twr{}; // x min, x max, y min, y max; the drawing writes back the ranges it used
  bool multmode = true;
  std::vector<double> tscatter{0};  // background points
  bool normat = false;              // left: xnormcb/xnormValue; right: ynormcb/ynormValue
  double norm = 0;
  bool absmode = false;             // left "|Z|", right "-Z"
  // Per-data-set ranges: xrList rows (left), yrList rows (right, only when ndIsDataList).
  bool rangesOn = false;
  QStringList rangeRows;
  bool ndIsDataList = false;
  // Axis formulas: fxList (left, bind x) or fyList (right, bind y); value formulas flzList / frzList (bind z).
  bool axisFormulaOn = false;
  QStringList axisFormulas;
  bool zFormulaOn = false;
  QStringList zFormulas;
  // Left "Selected"/"Multiple": the slice as the mean of the rows at these y values.
  bool averageRows = false;
  QString averageValues;
  QString unit;            // appended to the slice value in legend texts
  bool autoZlim = true;    // right figure "Auto Adjust Limits: Z"
};

struct SliceLine {
  Eigen::ArrayXd x, y;
  QString legend;
  double wheelFraction = 0;  // position on the colour wheel when lines are coloured from it
  int customIndex = 0;       // entry of the figure's colour list when it colours the lines
};

// The orange note of a plot whose lines hold no finite value.
inline constexpr const char* kNothingFiniteNote = "Nothing finite to draw: the limits stay as they were";

struct SliceResult {
  int drawn = 0;
  std::optional<std::pair<double, double>> xlim, ylim;
  bool limitsFailed = false;  // no line or only NaN: the limits stay as they were
  std::array<double, 4> twr{};
};

// Fewer slice values than the lines need: the lines made up to there and their limits stand, and
// the text (the "Warning!" box's) says which values to add.
struct SliceCountError : Error {
  SliceCountError(const QString& text, SliceResult made) : Error(text), result(std::move(made)) {}
  SliceResult result;
};

// Computes the lines of one slice figure; each is handed to draw as soon as it is made.
// Throws SliceCountError when the slice values run out, and kv::Error (missing data set, bad
// range row, failing formula, empty cut ...).
SliceResult computeSlices(const DataDict& d, const SliceRequest& req, const std::function<void(SliceLine&&)>& draw);

// The steps of a slice, each on its own: take, cut, finish; then the figure's limits.

// Take: the row of a map at the y nearest value (left) or its column at the x nearest value
// (right), or (left) the mean of the rows at averageYs; minus the background of the points.
struct SliceTake {
  bool left = true;
  double value = 0;
  std::vector<double> tscatter{0};  // background points (left: on the row, right: mean of columns)
  std::vector<double> averageYs;    // left only; non-empty: the mean of these rows
};
Eigen::ArrayXd takeSlice(const DataSet& set, const SliceTake& take);

// Cut: the slice's points from the one nearest lo to the one nearest hi, both included, in
// array order, whichever way the axis runs. A moving formula is applied to the axis and to both
// ends first; one that reverses them reverses axis and slice so the cut stays ascending.
struct SliceCut {
  Eigen::ArrayXd x, y;
  double lo = 0, hi = 0;  // the range it was cut to (after the moving formula)
};
struct SliceCutRequest {
  double lo = 0, hi = 0;
  std::optional<QString> movingFormula;
  const char* variable = "x";
};
SliceCut cutSlice(const Eigen::ArrayXd& axis, const Eigen::ArrayXd& slice, const SliceCutRequest& req);

// Finish: axis formula, normalising, sign switch and value formula, in the order the figure's mode has.
struct SliceFinish {
  std::optional<QString> axisFormula;
  const char* axisVariable = "x";
  bool axisBeforeNormalise = true;  // else after the sign switch
  std::optional<QString> zFormula;  // variable z
  bool zFirst = false;              // the value formula before normalising (else last)
  bool normalise = false;
  double norm = 0;  // 0: by the largest absolute value, else by the value at the point nearest norm
  enum class Sign { None, Abs, Negate } sign = Sign::None;
};
SliceCut finishSlice(SliceCut cut, const SliceFinish& finish);

// Limits of a slice figure from its lines' value ranges (NaN left out).
struct SliceLimitsRequest {
  bool left = true;
  plotModeNumber plmd = plotModeNumber::left;
  std::vector<std::pair<double, double>> lineRanges;  // each drawn line's value range
  std::vector<std::pair<double, double>> mapRanges;   // rightEvery, rightMatched: the same, setting the value limits
  std::optional<std::pair<double, double>> xRange;    // left: the x range of the cut
  int drawn = 0;
  std::array<double, 4> given{};                      // the limit fields (right: y range for x limits)
  std::optional<QString> axisFormula;  // right: the f(y) row whose image of the given y range gives the x limits
  std::optional<std::pair<double, double>> ylim;      // right: value limits already set by the run
};
struct SliceLimits {
  std::optional<std::pair<double, double>> xlim, ylim;
  bool failed = false;  // no line or only NaN: the limits stay as they were
};
SliceLimits sliceLimits(const SliceLimitsRequest& req);

struct MapRequest {
  std::array<double, 4> twr{};  // from the four limit fields
  std::vector<double> tscatter{0};
  bool fxOn = false, fyOn = false;
  QString fx, fy;  // row 0 of fxList / fyList
  bool mirrorX = false;
};

// The cut of the top map, read where it lies: a block of the stored matrix taken through the
// formulas' reversals, the background and the mirror. It reads the data set it was made from, so
// it lives no longer than that.
struct MapCut {
  Eigen::ArrayXd x, y;  // the cut axes, ascending where the formulas made them so
  Eigen::ArrayXd xOwn, yOwn;  // the data set's own x and y at each of them, before the formulas
  std::array<double, 4> twr{};  // limits: x lo, x hi, y lo, y hi

  Eigen::Index rows() const { return y.size(); }
  Eigen::Index cols() const { return x.size(); }
  // Value at row i (follows y) and column j (follows x).
  double at(Eigen::Index i, Eigen::Index j) const;
  // Row i, cols() values.
  void fillRow(Eigen::Index i, double* out) const;
  // NaN ignored; nothing when every value is NaN.
  std::optional<std::pair<double, double>> minMax() const;
  // The read-out under the pointer: z of the nearest grid point.
  double valueAt(double px, double py) const;

 private:
  friend MapCut computeMap(const DataSet& set, const MapRequest& req);
  const RowMajorArray* source_ = nullptr;
  Eigen::Index row0_ = 0, col0_ = 0, width_ = 0;  // the block's first row and column, its stored width
  bool flipX_ = false, flipY_ = false, mirror_ = false;
  Eigen::ArrayXd background_;  // subtracted from each stored row of the block; empty: none
  const double* storedRow(Eigen::Index i, double& offset) const;
};

// Throws kv::Error for an empty cut or a failing formula.
MapCut computeMap(const DataSet& set, const MapRequest& req);

// A slider's scale along an axis of the map drawn through a formula: its positions run the way the
// drawn axis runs, over its limits, in steps of 1/precision of the drawn unit (finer by tens where
// drawn columns stand closer than that, so that each has a position). A position stands for the
// column (row) drawn nearest it, and the value it gives is that column's own.
struct DrawnSlider {
  int minimum = 0, maximum = 0;
  double perUnit = 1;         // positions per drawn unit
  Eigen::ArrayXd drawn, own;  // where the columns (rows) it runs over are drawn, and their own values

  double ownAt(int position) const;
  // The position of the drawn place of the column nearest an own value, within the range.
  int positionOf(double own) const;
};

// The grid of a drawn map, kept apart from its data set: where each column and row is drawn and
// its own value. Under an axis formula a press on the map takes the column (row) drawn nearest
// it, and a value of the data set's axis stands where its column (row) is drawn.
struct MapGrid {
  Eigen::ArrayXd x, xOwn, y, yOwn;
  bool fxOn = false, fyOn = false;  // drawn through the x (y) formula
  bool mirrored = false;            // x: the mirrored half, then the drawn one
  std::array<double, 4> limits{};   // the drawn axes' limits: x lo, x hi, y lo, y hi

  MapGrid() = default;
  MapGrid(const MapCut& cut, const MapRequest& req);
  // The own x (y) of the column (row) drawn nearest p; none when the axis has no formula, nothing
  // is drawn, or p is not finite.
  std::optional<double> ownX(double p) const;
  std::optional<double> ownY(double p) const;
  // Where the data set's x (y) value v stands: without a formula v itself, under one the drawn
  // place of the column (row) nearest v, on the half that is not mirrored. Throws kv::Error for a
  // NaN v under a formula.
  double drawnX(double v) const;
  double drawnY(double v) const;
  // The sliders' scales along the drawn axes (mirrored: along the half that is not): none without a
  // formula, or where the drawn limits are not finite or lie beyond what a slider can count.
  std::optional<DrawnSlider> sliderX(int precision) const;
  std::optional<DrawnSlider> sliderY(int precision) const;
};

// The unit in a label: the text after its first "(" up to the next ")" (or the end).
std::optional<QString> labelUnit(const QString& label);
// Legend text of a slice at a value: the label, " @", the value and the unit.
QString sliceLegend(const QString& label, double value, const QString& unit);

// A range row: two numbers separated by a comma. Throws kv::Error.
std::pair<double, double> parseRangeRow(const QString& row);

}  // namespace kv
