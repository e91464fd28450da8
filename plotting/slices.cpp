/*
 * Cuts one-dimensional slices out of map data sets and prepares whole maps for drawing.
 * computeSlices picks one of SliceRun's single, multiple or matched walks by plot mode. Each walk
 * takes a slice (takeSlice), cuts it to a range (cutSlice) and applies formulas, normalisation and
 * sign (finishSlice). It hands every line to the caller's draw callback while gathering value
 * ranges, which sliceLimits turns into axis limits. computeMap moves a map's axes through formulas
 * and cuts them to the limits, returning a MapCut that reads the stored matrix in place, with
 * flips and mirroring applied on read. MapGrid and DrawnSlider translate between drawn and own
 * axis values for sliders.
 */
#include "plotting/slices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/array_span.h"
#include "common/value_range.h"
#include "common/nearest_index.h"
#include "import/formula.h"
#include "import/operators.h"

namespace kv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Throws kv::Error naming the key when it is missing or the set is not a map.
const DataSet& mapNamed(const DataDict& d, const QString& key) {
  const DataSet* s = d.find(key);
  if (!s) throw Error(QStringLiteral("No data set named ") + key);
  if (!s->isMap()) throw Error(QStringLiteral("The data set ") + key + QStringLiteral(" is not a map"));
  return *s;
}

// Bounds-checked access to one row of a per-row list; the error counts rows from one, so index 0
// is reported as row 1.
const QString& rowOf(const QStringList& rows, qsizetype i, const char* what) {
  if (i < 0 || i >= rows.size()) throw Error(std::string("No row ") + std::to_string(i + 1) + " in the " + what + " list");
  return rows[i];
}

// Binds name to the whole array, then spreads the result to values.size() elements, so the output
// matches the input length.
Eigen::ArrayXd applyFormula(const QString& text, const char* name, const Eigen::ArrayXd& values) {
  FormulaBindings b;
  b.bind(name, values);
  return evaluateFormula(text, b).spread(values.size());
}

// A scalar result is returned directly; any other is spread to one element and that element taken.
double applyFormula(const QString& text, const char* name, double value) {
  FormulaBindings b;
  b.bind(name, value);
  const FormulaValue v = evaluateFormula(text, b);
  return v.isScalar() ? v.scalar() : v.spread(1)[0];
}

struct Cut {
  Eigen::Index first = 0, count = 0;
};

// Elements from the one nearest lo to the one nearest hi, both included, in array order: the same
// interval whichever way the axis runs and whichever end the range gives first.
Cut cutOf(const Eigen::ArrayXd& axis, double lo, double hi) {
  // Example: axis [5,4,3,2,1] with lo=2, hi=4 gives indices 3 and 1, so first=1, count=3, covering
  // 4,3,2. The count is never below one.
  const auto [a, b] = std::minmax({v2in(axis, lo), v2in(axis, hi)});
  return Cut{a, b - a + 1};
}

// norm 0 divides by the largest absolute non-NaN value. Any other norm divides by the slice value
// at the axis element nearest norm, so the result depends on whether an axis formula has already
// moved the axis.
void normalise(Eigen::ArrayXd& slice, const Eigen::ArrayXd& axis, bool on, double norm) {
  if (!on) return;
  if (norm == 0) {
    double m = 0;
    for (double v : slice)
      if (!std::isnan(v)) m = std::max(m, std::abs(v));
    slice /= m;
  } else {
    slice /= slice[v2in(axis, norm)];
  }
}

// Each comma-separated piece must parse with pyFloat; one bad piece throws, naming it, and rejects
// the whole list.
std::vector<double> numbersOf(const QString& text) {
  std::vector<double> out;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    auto v = pyFloat(piece);
    if (!v) throw Error(QStringLiteral("Not a number: ") + piece);
    out.push_back(*v);
  }
  return out;
}

// Returns wt.size() when v is absent. Callers use it so repeated slice values share the formula
// row of their first occurrence.
qsizetype firstPosition(const std::vector<double>& wt, double v) {
  return std::find(wt.begin(), wt.end(), v) - wt.begin();
}

// The matrix holds one row per w value and one column per t value. rowAt returns the row nearest y
// as an array along t; columnAt returns the column nearest x, along w.
Eigen::ArrayXd rowAt(const DataSet& s, double y) { return s.d.row(v2in(s.w, y)).transpose(); }
Eigen::ArrayXd columnAt(const DataSet& s, double x) { return s.d.col(v2in(s.t, x)); }

Eigen::ArrayXd reversed(const Eigen::ArrayXd& a) { return a.reverse(); }

// An axis and a range on it through a moving formula. A formula that reverses them turns the
// axis round, so the range stays ascending; reversed says so, for what follows the axis.
struct MovedAxis {
  Eigen::ArrayXd axis;
  double lo = 0, hi = 0;
  bool reversed = false;
};
MovedAxis moveAxis(const QString& formula, const char* name, const Eigen::ArrayXd& axis, double lo, double hi) {
  MovedAxis out{applyFormula(formula, name, axis), applyFormula(formula, name, lo), applyFormula(formula, name, hi)};
  // Example: formula -x on axis [1,2,3] with ends 1 and 3 gives [-1,-2,-3] and ends -1, -3. These
  // become -3, -1 and axis [-3,-2,-1]; callers reverse their data to match.
  if (out.lo > out.hi) {
    std::swap(out.lo, out.hi);
    out.axis = reversed(out.axis);
    out.reversed = true;
  }
  return out;
}

// Range of the map's rows r and columns c after background and the "-Z" negation, read where the
// matrix lies. Only a z formula, which takes the whole cut at once, needs it as an array.
std::optional<std::pair<double, double>> mapCutMinMax(const DataSet& s, Cut r, Cut c, const std::vector<double>& points,
                                                      bool negate, const std::function<void(Eigen::ArrayXd&)>& formula,
                                                      bool formulaOn) {
  // The axes the cut was taken on may be longer than the matrix, so the block is checked before
  // reading.
  if (r.first + r.count > s.d.rows() || c.first + c.count > s.d.cols())
    throw Error(QStringLiteral("The matrix of %1 is smaller than its axes").arg(s.a));
  Eigen::ArrayXd bg;
  // The background column has one value per matrix row; keeping only the cut's rows makes bg[i]
  // belong to cut row i.
  if (backgroundPointsSet(points)) bg = backgroundColumn(s.t, s.d, points).segment(r.first, r.count);
  if (formulaOn) {
    // Copies the block and subtracts each row's background (colwise, row i minus bg[i]). It then
    // flattens row by row and negates before the formula, so the formula sees what the loop below
    // would read.
    RowMajorArray m = s.d.block(r.first, c.first, r.count, c.count);
    if (bg.size()) m.colwise() -= bg;
    Eigen::ArrayXd mc = m.reshaped<Eigen::RowMajor>();
    if (negate) mc = -mc;
    formula(mc);
    return nanMinMax(spanOf(mc));
  }
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (Eigen::Index i = 0; i < r.count; ++i)
    widenRange(s.d.data() + (r.first + i) * s.d.cols() + c.first, size_t(c.count), bg.size() ? bg[i] : 0.0, lo, hi);
  // If widenRange widened nothing, lo stays +inf above hi=-inf, and no range is returned.
  if (!(lo <= hi)) return std::nullopt;
  // Negation swaps the ends: 1..3 becomes -3..-1.
  if (negate) return std::make_pair(-hi, -lo);
  return std::make_pair(lo, hi);
}

struct AxisRange {
  double lo, hi;
};

// A map needs two columns and two rows in the range. A range taken over from another map may
// hold none of this one's: said in the fields' terms, with the way to a range that fits.
void requireGrid(const Eigen::ArrayXd& axis, double lo, double hi, Cut cut, const char* axisName, const char* what,
                 const QString& key) {
  // Since cutOf always yields at least one element, a count below two means both range ends
  // snapped to the same element.
  if (cut.count >= 2) return;
  const auto [a, b] = std::minmax(lo, hi);
  const bool inside = ((axis >= a) && (axis <= b)).any();
  throw Error(QStringLiteral("The %1 range %2 to %3 holds %4 %5 of %6: the Get buttons fill the range from the data")
                  .arg(QLatin1String(axisName), QString::fromStdString(noteNumber(lo)),
                       QString::fromStdString(noteNumber(hi)), inside ? QStringLiteral("only one") : QStringLiteral("no"),
                       QLatin1String(what), splitDataSetKey(key).first()));
}

}  // namespace

// 'Energy (eV)' gives 'eV'. Without a closing ')' the rest of the label is taken; without '('
// there is no unit.
std::optional<QString> labelUnit(const QString& label) {
  const qsizetype open = label.indexOf(QLatin1Char('('));
  if (open < 0) return std::nullopt;
  const qsizetype close = label.indexOf(QLatin1Char(')'), open + 1);
  return close < 0 ? label.mid(open + 1) : label.mid(open + 1, close - open - 1);
}

QString sliceLegend(const QString& label, double value, const QString& unit) {
  // The unit is appended exactly as given; no separator is added before it.
  return label + QStringLiteral(" @") + qpyRepr(value) + unit;
}

// Only the first two comma-separated fields count; extra fields are ignored, and fewer or
// non-numeric ones throw.
std::pair<double, double> parseRangeRow(const QString& row) {
  const QStringList parts = row.split(QLatin1Char(','));
  if (parts.size() < 2) throw Error(QStringLiteral("A range row needs two numbers separated by a comma: ") + row);
  auto a = pyFloat(parts[0]), b = pyFloat(parts[1]);
  if (!a || !b) throw Error(QStringLiteral("A range row holds no numbers: ") + row);
  return {*a, *b};
}

Eigen::ArrayXd takeSlice(const DataSet& s, const SliceTake& take) {
  Eigen::ArrayXd slice;
  // Averaging applies to left slices only. Each listed y picks its nearest row, so a y listed
  // twice weighs twice, and the sum is divided by the number of listed values.
  if (take.left && !take.averageYs.empty()) {
    slice = Eigen::ArrayXd::Zero(s.t.size());
    for (double y : take.averageYs) slice += rowAt(s, y);
    slice /= static_cast<double>(take.averageYs.size());
  } else {
    slice = take.left ? rowAt(s, take.value) : columnAt(s, take.value);
  }
  // Left: the slice's own values at the points; right: the map's columns there.
  if (take.left)
    subtractBackgroundPoints(s.t, slice, take.tscatter);
  else if (backgroundPointsSet(take.tscatter))
    slice -= backgroundColumn(s.t, s.d, take.tscatter);
  return slice;
}

SliceCut cutSlice(const Eigen::ArrayXd& axisIn, const Eigen::ArrayXd& sliceIn, const SliceCutRequest& req) {
  Eigen::ArrayXd axis = axisIn, slice = sliceIn;
  double lo = req.lo, hi = req.hi;
  // A moving formula replaces the axis; when it reverses the axis, the slice is reversed too, so
  // each value stays on its point. The moved ends are returned for callers to report.
  if (req.movingFormula) {
    MovedAxis moved = moveAxis(*req.movingFormula, req.variable, axis, req.lo, req.hi);
    axis = std::move(moved.axis);
    lo = moved.lo;
    hi = moved.hi;
    if (moved.reversed) slice = reversed(slice);
  }
  const Cut c = cutOf(axis, lo, hi);
  return SliceCut{axis.segment(c.first, c.count), slice.segment(c.first, c.count), lo, hi};
}

SliceCut finishSlice(SliceCut c, const SliceFinish& f) {
  const auto axisStep = [&] {
    if (f.axisFormula) c.x = applyFormula(*f.axisFormula, f.axisVariable, c.x);
  };
  const auto zStep = [&] {
    if (f.zFormula) c.y = applyFormula(*f.zFormula, "z", c.y);
  };
  // The order is z formula if zFirst, axis formula if axisBeforeNormalise, normalisation, sign,
  // then whichever formula is still pending. Order matters: normalising at norm looks up the axis
  // as moved so far, and a late z formula sees normalised values.
  if (f.zFirst) zStep();
  if (f.axisBeforeNormalise) axisStep();
  normalise(c.y, c.x, f.normalise, f.norm);
  if (f.sign == SliceFinish::Sign::Abs) c.y = c.y.abs().eval();
  else if (f.sign == SliceFinish::Sign::Negate) c.y = (-c.y).eval();
  if (!f.axisBeforeNormalise) axisStep();
  if (!f.zFirst) zStep();
  return c;
}

namespace {

std::pair<double, double> spanOfRanges(const std::vector<std::pair<double, double>>& ranges) {
  // ranges must not be empty, since its first element seeds the union.
  double lo = ranges[0].first, hi = ranges[0].second;
  for (auto [a, b] : ranges) lo = std::min(lo, a), hi = std::max(hi, b);
  return {lo, hi};
}

}  // namespace

SliceLimits sliceLimits(const SliceLimitsRequest& req) {
  SliceLimits out;
  out.ylim = req.ylim;
  if (req.left) {
    if (req.lineRanges.empty() || !req.xRange) {
      out.failed = true;
      return out;
    }
    const auto [lo, hi] = spanOfRanges(req.lineRanges);
    // Each end is padded by 5% of its own magnitude: lines spanning -2..10 give -2.1..10.5.
    out.ylim = std::make_pair(lo - 0.05 * std::abs(lo), hi + 0.05 * std::abs(hi));
    out.xlim = req.xRange;
    return out;
  }
  if (req.drawn == 0) {
    out.failed = true;
    return out;
  }
  // Right plots take x limits from the given y range, moved by the axis formula like the drawn
  // axis and swapped if reversed. y limits come from mapRanges unless the mode is right; otherwise
  // the incoming ylim stays.
  double lo = req.given[2], hi = req.given[3];
  if (req.axisFormula) {
    lo = applyFormula(*req.axisFormula, "y", lo);
    hi = applyFormula(*req.axisFormula, "y", hi);
    if (lo > hi) std::swap(lo, hi);
  }
  out.xlim = std::make_pair(lo, hi);
  if (req.plmd != plotModeNumber::right && !req.mapRanges.empty()) out.ylim = spanOfRanges(req.mapRanges);
  return out;
}

namespace {

// One run of computeSlices: the request, what it has drawn so far and the limits it gathers.
struct SliceRun {
  const DataDict& d;
  const SliceRequest& req;
  const std::function<void(SliceLine&&)>& draw;
  SliceResult res;
  std::optional<QString> shortfall;  // the slice values ran out before the lines did
  // Filled during the walk and given to sliceLimits by computeSlices at the end.
  SliceLimitsRequest limits;
  bool left;
  // n counts data sets and nv slice values; the three walks differ in how they pair them.
  qsizetype n, nv;

  SliceRun(const DataDict& dd, const SliceRequest& r, const std::function<void(SliceLine&&)>& dr)
      : d(dd), req(r), draw(dr), left(isLeftNumber(r.plmd)), n(r.nd.size()), nv(qsizetype(r.wt.size())) {
    res.twr = req.twr;
    limits.left = left;
    limits.plmd = req.plmd;
    limits.given = req.twr;
  }

  // Every line with a finite value adds its range to lineRanges. Right-side lines outside
  // first-value pairing also add it to mapRanges. An all-NaN line is drawn without a range; an
  // empty one throws. draw receives the running index before it rises.
  void addLine(SliceCut c, QString legend, double fraction) {
    if (auto mm = nanMinMax(spanOf(c.y))) {
      limits.lineRanges.push_back(*mm);
      if (!left && pairingOf(req.plmd) != slicePairing::first) limits.mapRanges.push_back(*mm);
    } else if (c.y.size() == 0) {
      throw Error("Nothing to draw in the chosen range");
    }
    draw(SliceLine{std::move(c.x), std::move(c.y), std::move(legend), fraction, res.drawn});
    ++res.drawn;
  }
  AxisRange rangeFor(qsizetype i) const {
    // Range rows apply only when enabled, on the left or for a data-set list, and never in matched
    // pairing. Otherwise the global x range (twr[0..1]) is used on the left and the y range
    // (twr[2..3]) on the right.
    const bool rowsApply =
        req.rangesOn && (left || req.ndIsDataList) && pairingOf(req.plmd) != slicePairing::matched;
    if (rowsApply) {
      auto [a, b] = parseRangeRow(rowOf(req.rangeRows, i, left ? "x range" : "y range"));
      return {a, b};
    }
    return left ? AxisRange{req.twr[0], req.twr[1]} : AxisRange{req.twr[2], req.twr[3]};
  }
  void storeRange(AxisRange r) {
    res.twr[left ? 0 : 2] = r.lo;
    res.twr[left ? 1 : 3] = r.hi;
  }
  // The row is the data set in single and matched walks, and the slice value's first position in
  // the multiple walk. rowOf throws when the list is too short.
  std::optional<QString> axisFormula(qsizetype row) const {
    if (!req.axisFormulaOn) return std::nullopt;
    return rowOf(req.axisFormulas, row, left ? "f(x)" : "f(y)");
  }
  std::optional<QString> zFormula(qsizetype row) const {
    if (!req.zFormulaOn) return std::nullopt;
    return rowOf(req.zFormulas, row, "f(z)");
  }
  SliceTake take(double v) const { return SliceTake{left, v, req.tscatter, {}}; }
  SliceFinish finish(qsizetype row, bool axisFirst, bool zFirst) const {
    SliceFinish f;
    f.axisFormula = axisFormula(row);
    f.axisVariable = left ? "x" : "y";
    f.axisBeforeNormalise = axisFirst;
    f.zFormula = zFormula(row);
    f.zFirst = zFirst;
    f.normalise = req.normat;
    f.norm = req.norm;
    // The same absmode flag reaches mapCutMinMax as its negate flag, so map-cut limits match
    // negated right slices.
    if (req.absmode) f.sign = left ? SliceFinish::Sign::Abs : SliceFinish::Sign::Negate;
    return f;
  }
  const Eigen::ArrayXd& axisOf(const DataSet& s) const { return left ? s.t : s.w; }
  // Decides whether the right-hand y limits come from the map cut instead of the drawn lines.
  bool mapCutSetsLimits() const { return n == 1 && !req.multmode && !req.normat && req.autoZlim; }

  void single();
  void multiple();
  void matched();
};

// Modes 2 and 1: one slice per data set at the first slice value.
void SliceRun::single() {
  std::optional<std::pair<double, double>> mapCutRange;
  for (qsizetype i = 0; i < n; ++i) {
    const DataSet& s = mapNamed(d, req.nd[i]);
    // nv never changes, so with no slice values this stops at the first data set, after mapNamed
    // has checked it, with nothing drawn. computeSlices throws the message after setting limits.
    if (nv == 0) {
      shortfall = left ? QStringLiteral("Make sure to define at least one <FONT COLOR='#800000'>y<sub>slice</sub></FONT> variable")
                         : QStringLiteral("Make sure to define at least one <FONT COLOR='#800000'>x<sub>slice</sub></FONT> variable");
      break;
    }
    SliceTake tk = take(req.wt[0]);
    if (left && req.averageRows) tk.averageYs = numbersOf(req.averageValues);
    const Eigen::ArrayXd slice = takeSlice(s, tk);
    const AxisRange r = rangeFor(i);
    storeRange(r);
    if (left) {
      // The x formula moves the range's ends with the axis; a reversing formula keeps the cut ascending.
      SliceCutRequest cr{r.lo, r.hi, axisFormula(i), "x"};
      SliceCut c = cutSlice(s.t, slice, cr);
      SliceFinish f = finish(i, true, true);
      // cutSlice already moved the axis by the x formula, so finish must not apply it again; z
      // runs first.
      f.axisFormula.reset();
      limits.xRange = std::make_pair(c.lo, c.hi);
      addLine(finishSlice(std::move(c), f), s.a, static_cast<double>(i) / static_cast<double>(n));
    } else {
      // The cut uses the typed y range on the own axis. The axis formula moves it before
      // normalising, and the z formula runs last.
      SliceCut c = finishSlice(cutSlice(s.w, slice, SliceCutRequest{r.lo, r.hi, std::nullopt, "y"}), finish(i, true, false));
      // The map cut (the rows in this y range, the columns in the x range the left figure used)
      // sets the limits only with one data set; it is taken only then.
      if (mapCutSetsLimits()) {
        const std::optional<QString> zf = zFormula(i);
        // Right mode never stores into res.twr[0..1], so the columns follow the request's x range.
        mapCutRange = mapCutMinMax(s, cutOf(s.w, r.lo, r.hi), cutOf(s.t, res.twr[0], res.twr[1]), req.tscatter,
                                   req.absmode, [&](Eigen::ArrayXd& m) { m = applyFormula(*zf, "z", m); }, zf.has_value());
      }
      addLine(std::move(c), s.a, static_cast<double>(i) / static_cast<double>(n));
    }
  }
  if (left) return;
  // With one data set, the map cut's range wins; with several, or multmode, the union of the drawn
  // lines. Otherwise ylim keeps its incoming value, which sliceLimits leaves alone for this
  // pairing.
  if (mapCutSetsLimits()) {
    if (mapCutRange) limits.ylim = *mapCutRange;
  } else if ((n > 1 || req.multmode) && !limits.lineRanges.empty()) {
    limits.ylim = spanOfRanges(limits.lineRanges);
  }
}

// leftEvery and rightEvery: a slice of every data set at every slice value.
void SliceRun::multiple() {
  // A line's fraction is its running index over all lines: with 2 sets and 3 values, the six lines
  // get 0, 1/6, …, 5/6.
  const double total = static_cast<double>(nv) * static_cast<double>(n);
  AxisRange last{0, 0};
  for (qsizetype i = 0; i < n; ++i) {
    const DataSet& s = mapNamed(d, req.nd[i]);
    const AxisRange r = rangeFor(i);
    storeRange(r);
    last = r;
    for (qsizetype j = 0; j < nv; ++j) {
      const double v = req.wt[static_cast<size_t>(j)];
      // Values 1,2,1 use formula rows 0,1,0.
      const qsizetype row = firstPosition(req.wt, v);
      SliceCut c = cutSlice(axisOf(s), takeSlice(s, take(v)), SliceCutRequest{r.lo, r.hi, std::nullopt, "x"});
      // The axis formula precedes normalising only on the left; on the right it follows the sign
      // step, and z always comes last.
      addLine(finishSlice(std::move(c), finish(row, left, false)), sliceLegend(s.a, v, req.unit), res.drawn / total);
    }
  }
  // Left x limits are the range of the last data set.
  if (left && n > 0) limits.xRange = std::make_pair(last.lo, last.hi);
}

// leftMatched and rightMatched: data set i sliced at slice value i.
void SliceRun::matched() {
  for (qsizetype i = 0; i < n; ++i) {
    const DataSet& s = mapNamed(d, req.nd[i]);
    // More data sets than values: lines already drawn stay, and the remainder is reported through
    // shortfall.
    if (i >= nv) {
      shortfall = left ? QStringLiteral("Make sure <FONT COLOR='#800000'>y<sub>slice</sub></FONT> values have same amount of variables as your number of <FONT COLOR='#800000'>Dataset</FONT> you are trying to match")
                         : QStringLiteral("Make sure <FONT COLOR='#800000'>X<sub>slice</sub></FONT> values have same amount of variables as your number of <FONT COLOR='#800000'>Dataset</FONT> you are trying to match");
      break;
    }
    const double v = req.wt[static_cast<size_t>(i)];
    const Eigen::ArrayXd slice = takeSlice(s, take(v));
    // rangeFor ignores range rows in matched pairing, so every set uses the global range, and
    // nothing is stored.
    const AxisRange r = rangeFor(i);
    SliceCut c = cutSlice(axisOf(s), slice, SliceCutRequest{r.lo, r.hi, std::nullopt, "x"});
    addLine(finishSlice(std::move(c), finish(i, true, false)), sliceLegend(s.a, v, req.unit),
            static_cast<double>(i) / static_cast<double>(n));
  }
  if (left) limits.xRange = std::make_pair(req.twr[0], req.twr[1]);
}

}  // namespace

SliceResult computeSlices(const DataDict& d, const SliceRequest& req, const std::function<void(SliceLine&&)>& draw) {
  SliceRun run(d, req, draw);
  // Map mode draws no slice; the result carries only the request's limits.
  if (req.plmd == plotModeNumber::map) return run.res;
  const slicePairing pairing = pairingOf(req.plmd);
  if (pairing == slicePairing::first) run.single();
  else if (pairing == slicePairing::every) run.multiple();
  else run.matched();

  run.limits.drawn = run.res.drawn;
  if (!run.left && run.res.drawn > 0 && req.axisFormulaOn) {
    // Right x limits pass through one formula row: the last data set's in single pairing, the last
    // value's first position in every pairing, and row 0 in matched pairing.
    const qsizetype row = pairing == slicePairing::first   ? run.n - 1
                          : pairing == slicePairing::every ? firstPosition(req.wt, req.wt.back())
                                                           : 0;
    run.limits.axisFormula = rowOf(req.axisFormulas, row, "f(y)");
  }
  const SliceLimits lim = sliceLimits(run.limits);
  run.res.xlim = lim.xlim;
  run.res.ylim = lim.ylim;
  run.res.limitsFailed = lim.failed;
  // Thrown only after limits are set, so SliceCountError carries the partial result with what was
  // drawn.
  if (run.shortfall) throw SliceCountError(*run.shortfall, run.res);
  return run.res;
}

const double* MapCut::storedRow(Eigen::Index i, double& offset) const {
  // With flipY, displayed row i comes from the block's bottom. background_ is indexed in stored
  // order, so it shares r with the row pointer into row-major data at (row0_+r, col0_).
  const Eigen::Index r = flipY_ ? rows() - 1 - i : i;
  offset = background_.size() ? background_[r] : 0.0;
  return source_->data() + (row0_ + r) * source_->cols() + col0_;
}

double MapCut::at(Eigen::Index i, Eigen::Index j) const {
  double b;
  const double* row = storedRow(i, b);
  // Mirrored with width 3, displayed columns 0..2 read stored 2..0 and 3..5 read 0..2. flipX then
  // reverses within the block.
  if (mirror_) j = j < width_ ? width_ - 1 - j : j - width_;
  return row[flipX_ ? width_ - 1 - j : j] - b;
}

void MapCut::fillRow(Eigen::Index i, double* out) const {
  double b;
  const double* row = storedRow(i, b);
  const Eigen::Index n = width_;
  // out holds width_ values, or twice that when mirrored; the right half is filled first, then
  // copied reversed into the left half.
  double* half = mirror_ ? out + n : out;
  if (flipX_) {
    for (Eigen::Index j = 0; j < n; ++j) half[j] = row[n - 1 - j] - b;
  } else {
    for (Eigen::Index j = 0; j < n; ++j) half[j] = row[j] - b;
  }
  if (mirror_) std::reverse_copy(half, half + n, out);
}

std::optional<std::pair<double, double>> MapCut::minMax() const {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  // Mirroring only repeats columns, so one pass over each stored row's width_ values gives the
  // same range.
  for (Eigen::Index i = 0; i < rows(); ++i) {
    double b;
    const double* row = storedRow(i, b);
    widenRange(row, size_t(width_), b, lo, hi);
  }
  if (!(lo <= hi)) return std::nullopt;
  return std::make_pair(lo, hi);
}

// x and y already include mirroring, so the nearest indices go straight to at(), which maps them
// back.
double MapCut::valueAt(double px, double py) const { return at(v2in(y, py), v2in(x, px)); }

MapCut computeMap(const DataSet& s, const MapRequest& req) {
  if (!s.isMap()) throw Error(QStringLiteral("The data set ") + s.a + QStringLiteral(" is not a map"));
  MapCut out;
  out.twr = req.twr;
  // The axes are transformed and cut; the matrix is only read, through the block they choose.
  Eigen::ArrayXd t = s.t, w = s.w, tOwn = s.t, wOwn = s.w;
  bool flipX = false, flipY = false;
  // Each axis formula moves its axis and its two limits.
  auto move = [&out](bool on, const QString& formula, const char* name, Eigen::ArrayXd& axis, int limit, bool& flip) {
    if (!on) return;
    MovedAxis moved = moveAxis(formula, name, axis, out.twr[limit], out.twr[limit + 1]);
    axis = std::move(moved.axis);
    out.twr[limit] = moved.lo;
    out.twr[limit + 1] = moved.hi;
    flip = moved.reversed;
  };
  move(req.fxOn, req.fx, "x", t, 0, flipX);
  move(req.fyOn, req.fy, "y", w, 2, flipY);
  // Own axes are reversed alongside a flipped moved axis, so index k of both refers to one point.
  if (flipX) tOwn.reverseInPlace();
  if (flipY) wOwn.reverseInPlace();
  // Cuts use the moved axes and limits, so out.twr holds drawn units.
  const Cut rows = cutOf(w, out.twr[2], out.twr[3]);
  const Cut cols = cutOf(t, out.twr[0], out.twr[1]);
  requireGrid(t, out.twr[0], out.twr[1], cols, "x", "column", s.a);
  requireGrid(w, out.twr[2], out.twr[3], rows, "y", "row", s.a);
  out.y = w.segment(rows.first, rows.count);
  out.x = t.segment(cols.first, cols.count);
  out.yOwn = wOwn.segment(rows.first, rows.count);
  out.xOwn = tOwn.segment(cols.first, cols.count);
  // The same block in the stored matrix, before any reversal.
  out.source_ = &s.d;
  // A flipped index k is stored at size-1-k. With 10 rows, flipY, first=2, count=3: row0_=5, and
  // displayed rows 2..4 read stored rows 7..5.
  out.row0_ = flipY ? s.d.rows() - rows.first - rows.count : rows.first;
  out.col0_ = flipX ? s.d.cols() - cols.first - cols.count : cols.first;
  if (out.row0_ < 0 || out.col0_ < 0 || out.row0_ + rows.count > s.d.rows() || out.col0_ + cols.count > s.d.cols())
    throw Error(QStringLiteral("The matrix of %1 (%2 x %3) does not match its axes (%4 y and %5 x values)")
                    .arg(s.a)
                    .arg(s.d.rows())
                    .arg(s.d.cols())
                    .arg(s.w.size())
                    .arg(s.t.size()));
  out.width_ = cols.count;
  out.flipX_ = flipX;
  out.flipY_ = flipY;
  // The background is cut from row0_, in stored order, to line up with storedRow.
  if (backgroundPointsSet(req.tscatter)) out.background_ = backgroundColumn(s.t, s.d, req.tscatter).segment(out.row0_, rows.count);
  // x [1,2,3] becomes [-3,-2,-1,1,2,3], and xOwn becomes [reverse(xOwn), xOwn] without negation.
  // The lower limit becomes minus the upper one.
  if (req.mirrorX) {
    Eigen::ArrayXd mx(out.x.size() * 2);
    mx << -reversed(out.x), out.x;
    out.x = std::move(mx);
    Eigen::ArrayXd own(out.xOwn.size() * 2);
    own << reversed(out.xOwn), out.xOwn;
    out.xOwn = std::move(own);
    out.mirror_ = true;
    out.twr[0] = -out.twr[1];
  }
  return out;
}

namespace {

std::optional<double> ownNearest(bool on, const Eigen::ArrayXd& drawn, const Eigen::ArrayXd& own, double p) {
  // Gives nothing when the formula is off, p is not finite, or no drawn value is a number.
  if (!on || !std::isfinite(p) || drawn.isNaN().all()) return std::nullopt;
  return own[v2in(drawn, p)];
}

double drawnNearest(bool on, const Eigen::ArrayXd& drawn, const Eigen::ArrayXd& own, double v) {
  // With the formula off or no own values, v returns unchanged.
  if (!on || own.size() == 0) return v;
  return drawn[v2in(own, v)];
}

// Positions per drawn unit: the precision, times ten while neighbouring columns stand closer than
// a step and the farther limit still fits a slider's int.
std::optional<DrawnSlider> drawnSlider(const Eigen::ArrayXd& drawn, const Eigen::ArrayXd& own, double lo, double hi,
                                       int precision) {
  std::vector<double> at;
  for (double v : drawn)
    if (std::isfinite(v)) at.push_back(v);
  constexpr double most = std::numeric_limits<int>::max();
  const double reach = std::max(std::abs(lo), std::abs(hi));
  // Gives up when nothing is finite, the limits are not finite, precision is not positive, or the
  // farther limit times precision exceeds int range.
  if (at.empty() || !std::isfinite(reach) || precision <= 0 || reach * precision > most) return std::nullopt;
  std::sort(at.begin(), at.end());
  double gap = std::numeric_limits<double>::infinity();
  // Smallest positive spacing between sorted finite columns; equal neighbours are skipped.
  for (size_t i = 1; i < at.size(); ++i)
    if (at[i] > at[i - 1]) gap = std::min(gap, at[i] - at[i - 1]);
  double perUnit = precision;
  // A gap of one step read back from the grid's own sums (0.41 - 0.40) stays one step.
  for (int k = 0; k < 6 && 1 / perUnit > gap * (1 + 1e-9) && reach * perUnit * 10 <= most; ++k) perUnit *= 10;
  return DrawnSlider{int(std::lround(std::min(lo, hi) * perUnit)), int(std::lround(std::max(lo, hi) * perUnit)),
                     perUnit, drawn, own};
}

}  // namespace

// Dividing the position by perUnit gives a drawn value; its nearest drawn column gives the own
// value.
double DrawnSlider::ownAt(int position) const { return own[v2in(drawn, position / perUnit)]; }

int DrawnSlider::positionOf(double v) const {
  const long p = std::lround(drawn[v2in(own, v)] * perUnit);
  // The position is clamped to the slider's ends.
  return int(std::clamp<long>(p, minimum, maximum));
}

MapGrid::MapGrid(const MapCut& cut, const MapRequest& req)
    : x(cut.x),
      xOwn(cut.xOwn),
      y(cut.y),
      yOwn(cut.yOwn),
      fxOn(req.fxOn),
      fyOn(req.fyOn),
      mirrored(req.mirrorX),
      limits(cut.twr) {}

std::optional<DrawnSlider> MapGrid::sliderX(int precision) const {
  if (!fxOn) return std::nullopt;
  if (!mirrored) return drawnSlider(x, xOwn, limits[0], limits[1], precision);
  // The drawn half starts at its first column: the mirror took its own lower limit.
  const Eigen::Index half = x.size() / 2;
  const Eigen::ArrayXd drawn = x.tail(half);
  const auto lo = nanMinMax(spanOf(drawn));
  if (!lo) return std::nullopt;
  return drawnSlider(drawn, xOwn.tail(half), lo->first, limits[1], precision);
}

std::optional<DrawnSlider> MapGrid::sliderY(int precision) const {
  if (!fyOn) return std::nullopt;
  return drawnSlider(y, yOwn, limits[2], limits[3], precision);
}

std::optional<double> MapGrid::ownX(double p) const { return ownNearest(fxOn, x, xOwn, p); }
std::optional<double> MapGrid::ownY(double p) const { return ownNearest(fyOn, y, yOwn, p); }
double MapGrid::drawnX(double v) const {
  if (!mirrored) return drawnNearest(fxOn, x, xOwn, v);
  const Eigen::Index half = x.size() / 2;
  // Only the right half is searched, so an own value maps to its positive drawn column.
  return drawnNearest(fxOn, x.tail(half), xOwn.tail(half), v);
}
double MapGrid::drawnY(double v) const { return drawnNearest(fyOn, y, yOwn, v); }

}  // namespace kv
