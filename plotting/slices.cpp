#include "plotting/slices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/value_range.h"
#include "import/array_utils.h"
#include "import/formula.h"
#include "import/operators.h"

namespace kv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const DataSet& mapNamed(const DataDict& d, const QString& key) {
  const DataSet* s = d.find(key);
  if (!s) throw Error(QStringLiteral("No data set named ") + key);
  if (!s->isMap()) throw Error(QStringLiteral("The data set ") + key + QStringLiteral(" is not a map"));
  return *s;
}

const QString& rowOf(const QStringList& rows, qsizetype i, const char* what) {
  if (i < 0 || i >= rows.size()) throw Error(std::string("No row ") + std::to_string(i + 1) + " in the " + what + " list");
  return rows[i];
}

Eigen::ArrayXd applyFormula(const QString& text, const char* name, const Eigen::ArrayXd& values) {
  FormulaBindings b;
  b.bind(name, values);
  return evaluateFormula(text, b).spread(values.size());
}

double applyFormula(const QString& text, const char* name, double value) {
  FormulaBindings b;
  b.bind(name, value);
  const FormulaValue v = evaluateFormula(text, b);
  return v.isScalar() ? v.scalar() : v.spread(1)[0];
}

std::optional<std::pair<double, double>> nanMinMax(const Eigen::ArrayXd& a) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool any = false;
  for (double v : a)
    if (!std::isnan(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      any = true;
    }
  if (!any) return std::nullopt;
  return std::make_pair(lo, hi);
}

struct Cut {
  Eigen::Index first = 0, count = 0;
};

// Elements from v2in(lo) to v2in(hi), both included, in array order; empty when reversed.
Cut cutOf(const Eigen::ArrayXd& axis, double lo, double hi) {
  const Eigen::Index a = v2in(axis, lo), b = v2in(axis, hi);
  return b < a ? Cut{a, 0} : Cut{a, b - a + 1};
}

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

std::vector<double> numbersOf(const QString& text) {
  std::vector<double> out;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    auto v = pyFloat(piece);
    if (!v) throw Error(QStringLiteral("Not a number: ") + piece);
    out.push_back(*v);
  }
  return out;
}

qsizetype firstPosition(const std::vector<double>& wt, double v) {
  return std::find(wt.begin(), wt.end(), v) - wt.begin();
}

Eigen::ArrayXd rowAt(const DataSet& s, double y) { return s.d.row(v2in(s.w, y)).transpose(); }
Eigen::ArrayXd columnAt(const DataSet& s, double x) { return s.d.col(v2in(s.t, x)); }

// Left numbers: the mean of the slice at the x nearest each point, subtracted from the slice.
void leftBackground(Eigen::ArrayXd& slice, const DataSet& s, const std::vector<double>& points) {
  if (!backgroundPointsSet(points)) return;
  double sum = 0;
  for (double p : points) sum += slice[v2in(s.t, p)];
  slice -= sum / static_cast<double>(points.size());
}

Eigen::ArrayXd meanColumn(const DataSet& s, const std::vector<double>& points) {
  Eigen::ArrayXd sum = Eigen::ArrayXd::Zero(s.d.rows());
  for (double p : points) sum += s.d.col(v2in(s.t, p));
  return sum / static_cast<double>(points.size());
}

Eigen::ArrayXd reversed(const Eigen::ArrayXd& a) { return a.reverse(); }

// Range of the map's rows r and columns c after background and the "-Z" negation, read where the
// matrix lies. Only a z formula, which takes the whole cut at once, needs it as an array.
std::optional<std::pair<double, double>> mapCutMinMax(const DataSet& s, Cut r, Cut c, const std::vector<double>& points,
                                                      bool negate, const std::function<void(Eigen::ArrayXd&)>& formula,
                                                      bool formulaOn) {
  if (r.first + r.count > s.d.rows() || c.first + c.count > s.d.cols())
    throw Error(QStringLiteral("The matrix of %1 is smaller than its axes").arg(s.a));
  Eigen::ArrayXd bg;
  if (backgroundPointsSet(points)) bg = meanColumn(s, points).segment(r.first, r.count);
  if (formulaOn) {
    RowMajorArray m = s.d.block(r.first, c.first, r.count, c.count);
    if (bg.size()) m.colwise() -= bg;
    Eigen::ArrayXd mc = m.reshaped<Eigen::RowMajor>();
    if (negate) mc = -mc;
    formula(mc);
    return nanMinMax(mc);
  }
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (Eigen::Index i = 0; i < r.count; ++i)
    widenRange(s.d.data() + (r.first + i) * s.d.cols() + c.first, size_t(c.count), bg.size() ? bg[i] : 0.0, lo, hi);
  if (!(lo <= hi)) return std::nullopt;
  if (negate) return std::make_pair(-hi, -lo);
  return std::make_pair(lo, hi);
}

struct AxisRange {
  double lo, hi;
};

}  // namespace

bool isLeftNumber(double plmd) { return plmd == 2 || plmd == 2.2 || plmd == 2.5; }

std::optional<QString> labelUnit(const QString& label) {
  const qsizetype open = label.indexOf(QLatin1Char('('));
  if (open < 0) return std::nullopt;
  const qsizetype close = label.indexOf(QLatin1Char(')'), open + 1);
  return close < 0 ? label.mid(open + 1) : label.mid(open + 1, close - open - 1);
}

QString sliceLegend(const QString& label, double value, const QString& unit) {
  return label + QStringLiteral(" @") + qpyRepr(value) + unit;
}

std::pair<double, double> parseRangeRow(const QString& row) {
  const QStringList parts = row.split(QLatin1Char(','));
  if (parts.size() < 2) throw Error(QStringLiteral("A range row needs two numbers separated by a comma: ") + row);
  auto a = pyFloat(parts[0]), b = pyFloat(parts[1]);
  if (!a || !b) throw Error(QStringLiteral("A range row holds no numbers: ") + row);
  return {*a, *b};
}

SliceResult computeSlices(const DataDict& d, const SliceRequest& req, const std::function<void(SliceLine&&)>& draw) {
  SliceResult res;
  res.twr = req.twr;
  const std::array<double, 4> given = req.twr;
  const bool left = isLeftNumber(req.plmd);
  const double plmd = req.plmd;
  const qsizetype n = req.nd.size();
  const qsizetype nv = static_cast<qsizetype>(req.wt.size());
  const char* axisName = left ? "x" : "y";
  std::vector<std::pair<double, double>> lineRanges, mapRanges;
  std::optional<AxisRange> xlimLeft;
  int running = 0;

  auto addLine = [&](Eigen::ArrayXd x, Eigen::ArrayXd y, QString legend, double fraction) {
    if (auto mm = nanMinMax(y)) {
      lineRanges.push_back(*mm);
      if (plmd == 1.2 || plmd == 1.5) mapRanges.push_back(*mm);
    } else if (y.size() == 0) {
      throw Error("Nothing to draw in the chosen range");
    }
    draw(SliceLine{std::move(x), std::move(y), std::move(legend), fraction, running});
    ++running;
    ++res.drawn;
  };
  auto rangeFor = [&](qsizetype i) -> AxisRange {
    const bool rowsApply = req.rangesOn && (left || req.ndIsDataList) && plmd != 2.5 && plmd != 1.5;
    if (rowsApply) {
      auto [a, b] = parseRangeRow(rowOf(req.rangeRows, i, left ? "x range" : "y range"));
      return {a, b};
    }
    return left ? AxisRange{given[0], given[1]} : AxisRange{given[2], given[3]};
  };
  auto storeRange = [&](AxisRange r) {
    if (plmd == 2.5 || plmd == 1.5) return;
    if (left) {
      res.twr[0] = r.lo;
      res.twr[1] = r.hi;
    } else {
      res.twr[2] = r.lo;
      res.twr[3] = r.hi;
    }
  };
  auto zFormula = [&](Eigen::ArrayXd& values, qsizetype row) {
    if (req.zFormulaOn) values = applyFormula(rowOf(req.zFormulas, row, "f(z)"), "z", values);
  };
  auto axisFormula = [&](Eigen::ArrayXd& axis, qsizetype row) {
    if (req.axisFormulaOn) axis = applyFormula(rowOf(req.axisFormulas, row, left ? "f(x)" : "f(y)"), axisName, axis);
  };
  auto signStep = [&](Eigen::ArrayXd& values) {
    if (!req.absmode) return;
    values = left ? values.abs().eval() : (-values).eval();
  };
  auto takeSlice = [&](const DataSet& s, double v) { return left ? rowAt(s, v) : columnAt(s, v); };
  auto background = [&](Eigen::ArrayXd& slice, const DataSet& s) {
    if (!backgroundPointsSet(req.tscatter)) return;
    if (left)
      leftBackground(slice, s, req.tscatter);
    else
      slice -= meanColumn(s, req.tscatter);
  };

  if (plmd == 2 || plmd == 1) {
    std::optional<std::pair<double, double>> mapCutRange;
    for (qsizetype i = 0; i < n; ++i) {
      const DataSet& s = mapNamed(d, req.nd[i]);
      if (nv == 0) {
        res.warning = left ? QStringLiteral("Make sure to define at least one <FONT COLOR='#800000'>y<sub>slice</sub></FONT> variable")
                           : QStringLiteral("Make sure to define at least one <FONT COLOR='#800000'>x<sub>slice</sub></FONT> variable");
        break;
      }
      Eigen::ArrayXd slice;
      if (left && req.averageRows) {
        const std::vector<double> ys = numbersOf(req.averageValues);
        slice = Eigen::ArrayXd::Zero(s.t.size());
        for (double y : ys) slice += rowAt(s, y);
        slice /= static_cast<double>(ys.size());
      } else {
        slice = takeSlice(s, req.wt[0]);
      }
      AxisRange r = rangeFor(i);
      storeRange(r);
      background(slice, s);
      Eigen::ArrayXd axis = left ? s.t : s.w;
      if (left) {
        // The x formula moves the range's ends with the axis; a reversing formula keeps the cut ascending.
        if (req.axisFormulaOn) {
          const QString& f = rowOf(req.axisFormulas, i, "f(x)");
          axis = applyFormula(f, "x", axis);
          double lo = applyFormula(f, "x", r.lo), hi = applyFormula(f, "x", r.hi);
          if (lo > hi) {
            std::swap(lo, hi);
            axis = reversed(axis);
            slice = reversed(slice);
          }
          r = {lo, hi};
        }
        const Cut c = cutOf(axis, r.lo, r.hi);
        Eigen::ArrayXd cx = axis.segment(c.first, c.count), cy = slice.segment(c.first, c.count);
        zFormula(cy, i);
        normalise(cy, cx, req.normat, req.norm);
        signStep(cy);
        xlimLeft = r;
        addLine(std::move(cx), std::move(cy), s.a, static_cast<double>(i) / static_cast<double>(n));
      } else {
        const Cut c = cutOf(axis, r.lo, r.hi);
        Eigen::ArrayXd cx = axis.segment(c.first, c.count), cy = slice.segment(c.first, c.count);
        axisFormula(cx, i);
        normalise(cy, cx, req.normat, req.norm);
        signStep(cy);
        zFormula(cy, i);
        // The map cut (the rows in this y range, the columns in the x range the left figure used)
        // sets the limits only with one data set; it is taken only then.
        if (n == 1 && !req.multmode && !req.normat && req.autoZlim) {
          const Cut cc = cutOf(s.t, res.twr[0], res.twr[1]);
          mapCutRange = mapCutMinMax(s, c, cc, req.tscatter, req.absmode, [&](Eigen::ArrayXd& m) { zFormula(m, i); },
                                     req.zFormulaOn);
        }
        addLine(std::move(cx), std::move(cy), s.a, static_cast<double>(i) / static_cast<double>(n));
      }
    }
    if (!left) {
      if (n == 1 && !req.multmode && !req.normat && req.autoZlim) {
        if (mapCutRange) res.ylim = *mapCutRange;
      } else if (n > 1 || req.multmode) {
        if (!lineRanges.empty()) {
          double lo = lineRanges[0].first, hi = lineRanges[0].second;
          for (auto [a, b] : lineRanges) lo = std::min(lo, a), hi = std::max(hi, b);
          res.ylim = std::make_pair(lo, hi);
        }
      }
    }
  } else if (plmd == 2.2 || plmd == 1.2) {
    const double total = static_cast<double>(nv) * static_cast<double>(n);
    AxisRange last{0, 0};
    for (qsizetype i = 0; i < n; ++i) {
      const DataSet& s = mapNamed(d, req.nd[i]);
      const AxisRange r = rangeFor(i);
      storeRange(r);
      last = r;
      for (qsizetype j = 0; j < nv; ++j) {
        const double v = req.wt[static_cast<size_t>(j)];
        const qsizetype row = firstPosition(req.wt, v);
        Eigen::ArrayXd slice = takeSlice(s, v);
        background(slice, s);
        const Eigen::ArrayXd& axis = left ? s.t : s.w;
        const Cut c = cutOf(axis, r.lo, r.hi);
        Eigen::ArrayXd cx = axis.segment(c.first, c.count), cy = slice.segment(c.first, c.count);
        if (left) {
          axisFormula(cx, row);
          normalise(cy, cx, req.normat, req.norm);
          signStep(cy);
        } else {
          normalise(cy, cx, req.normat, req.norm);
          signStep(cy);
          axisFormula(cx, row);
        }
        zFormula(cy, row);
        addLine(std::move(cx), std::move(cy), sliceLegend(s.a, v, req.unit), running / total);
      }
    }
    if (left && n > 0) xlimLeft = last;
  } else if (plmd == 2.5 || plmd == 1.5) {
    for (qsizetype i = 0; i < n; ++i) {
      const DataSet& s = mapNamed(d, req.nd[i]);
      if (i >= nv) {
        res.warning = left ? QStringLiteral("Make sure <FONT COLOR='#800000'>y<sub>slice</sub></FONT> values have same amount of variables as your number of <FONT COLOR='#800000'>Dataset</FONT> you are trying to match")
                           : QStringLiteral("Make sure <FONT COLOR='#800000'>X<sub>slice</sub></FONT> values have same amount of variables as your number of <FONT COLOR='#800000'>Dataset</FONT> you are trying to match");
        break;
      }
      const double v = req.wt[static_cast<size_t>(i)];
      Eigen::ArrayXd slice = takeSlice(s, v);
      background(slice, s);
      const AxisRange r = rangeFor(i);
      const Eigen::ArrayXd& axis = left ? s.t : s.w;
      const Cut c = cutOf(axis, r.lo, r.hi);
      Eigen::ArrayXd cx = axis.segment(c.first, c.count), cy = slice.segment(c.first, c.count);
      axisFormula(cx, i);
      normalise(cy, cx, req.normat, req.norm);
      signStep(cy);
      zFormula(cy, i);
      addLine(std::move(cx), std::move(cy), sliceLegend(s.a, v, req.unit), static_cast<double>(i) / static_cast<double>(n));
    }
    if (left) xlimLeft = AxisRange{given[0], given[1]};
  } else {
    return res;
  }

  if (left) {
    if (lineRanges.empty() || !xlimLeft) {
      res.limitsFailed = true;
    } else {
      double lo = lineRanges[0].first, hi = lineRanges[0].second;
      for (auto [a, b] : lineRanges) lo = std::min(lo, a), hi = std::max(hi, b);
      res.ylim = std::make_pair(lo - 0.05 * std::abs(lo), hi + 0.05 * std::abs(hi));
      res.xlim = std::make_pair(xlimLeft->lo, xlimLeft->hi);
    }
  } else {
    if (res.drawn == 0) {
      res.limitsFailed = true;
    } else {
      double lo = given[2], hi = given[3];
      if (req.axisFormulaOn) {
        const qsizetype row = plmd == 1 ? n - 1 : (plmd == 1.2 ? firstPosition(req.wt, req.wt.back()) : 0);
        const QString& f = rowOf(req.axisFormulas, row, "f(y)");
        lo = applyFormula(f, "y", lo);
        hi = applyFormula(f, "y", hi);
        if (lo > hi) std::swap(lo, hi);
      }
      res.xlim = std::make_pair(lo, hi);
      if (plmd != 1 && !mapRanges.empty()) {
        double a = mapRanges[0].first, b = mapRanges[0].second;
        for (auto [p, q] : mapRanges) a = std::min(a, p), b = std::max(b, q);
        res.ylim = std::make_pair(a, b);
      }
    }
  }
  return res;
}

const double* MapCut::storedRow(Eigen::Index i, double& offset) const {
  const Eigen::Index r = flipY_ ? rows() - 1 - i : i;
  offset = background_.size() ? background_[r] : 0.0;
  return source_->data() + (row0_ + r) * source_->cols() + col0_;
}

double MapCut::at(Eigen::Index i, Eigen::Index j) const {
  double b;
  const double* row = storedRow(i, b);
  if (mirror_) j = j < width_ ? width_ - 1 - j : j - width_;
  return row[flipX_ ? width_ - 1 - j : j] - b;
}

void MapCut::fillRow(Eigen::Index i, double* out) const {
  double b;
  const double* row = storedRow(i, b);
  const Eigen::Index n = width_;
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
  for (Eigen::Index i = 0; i < rows(); ++i) {
    double b;
    const double* row = storedRow(i, b);
    widenRange(row, size_t(width_), b, lo, hi);
  }
  if (!(lo <= hi)) return std::nullopt;
  return std::make_pair(lo, hi);
}

double MapCut::valueAt(double px, double py) const { return at(v2in(y, py), v2in(x, px)); }

MapCut computeMap(const DataSet& s, const MapRequest& req) {
  if (!s.isMap()) throw Error(QStringLiteral("The data set ") + s.a + QStringLiteral(" is not a map"));
  MapCut out;
  out.twr = req.twr;
  // The axes are transformed and cut; the matrix is only read, through the block they choose.
  Eigen::ArrayXd t = s.t, w = s.w;
  bool flipX = false, flipY = false;
  if (req.fxOn) {
    t = applyFormula(req.fx, "x", t);
    double lo = applyFormula(req.fx, "x", out.twr[0]), hi = applyFormula(req.fx, "x", out.twr[1]);
    if (lo > hi) {
      std::swap(lo, hi);
      t = reversed(t);
      flipX = true;
    }
    out.twr[0] = lo;
    out.twr[1] = hi;
  }
  if (req.fyOn) {
    w = applyFormula(req.fy, "y", w);
    double lo = applyFormula(req.fy, "y", out.twr[2]), hi = applyFormula(req.fy, "y", out.twr[3]);
    if (lo > hi) {
      std::swap(lo, hi);
      w = reversed(w);
      flipY = true;
    }
    out.twr[2] = lo;
    out.twr[3] = hi;
  }
  const Cut rows = cutOf(w, out.twr[2], out.twr[3]);
  const Cut cols = cutOf(t, out.twr[0], out.twr[1]);
  if (rows.count == 0 || cols.count == 0) throw Error("The map has nothing in the chosen range");
  out.y = w.segment(rows.first, rows.count);
  out.x = t.segment(cols.first, cols.count);
  // The same block in the stored matrix, before any reversal.
  out.source_ = &s.d;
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
  if (backgroundPointsSet(req.tscatter)) out.background_ = meanColumn(s, req.tscatter).segment(out.row0_, rows.count);
  if (req.mirrorX) {
    Eigen::ArrayXd mx(out.x.size() * 2);
    mx << -reversed(out.x), out.x;
    out.x = std::move(mx);
    out.mirror_ = true;
    out.twr[0] = -out.twr[1];
  }
  return out;
}

}  // namespace kv
