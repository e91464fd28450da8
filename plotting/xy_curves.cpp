#include "plotting/xy_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "common/array_span.h"
#include "common/errors.h"
#include "common/value_range.h"
#include "common/nearest_index.h"
#include "import/formula.h"
#include "import/operators.h"

namespace kv {

namespace {

const DataSet& curveNamed(const DataDict& d, const QString& key) {
  const DataSet* s = d.find(key);
  if (!s) throw Error(QStringLiteral("No data set named ") + key);
  if (s->isMap()) throw Error(QStringLiteral("The data set ") + key + QStringLiteral(" is a map, not a curve"));
  return *s;
}

const QString& formulaRow(const QStringList& rows, qsizetype i) {
  if (i >= rows.size()) throw Error(std::string("No formula row ") + std::to_string(i + 1) + " for the curve");
  return rows[i];
}

// Absolute values, background points, normalising and formulas, as a curve and its background share them.
struct CurveSteps {
  const XYRequest& req;
  qsizetype row;

  void apply(Eigen::ArrayXd& x, Eigen::ArrayXd& y) const {
    if (req.absmode) y = y.abs();
    subtractBackgroundPoints(x, y, req.tscatter);
    if (req.normatx) {
      if (req.xnorm == 0) {
        double m = 0;
        for (double v : y)
          if (!std::isnan(v)) m = std::max(m, std::abs(v));
        y /= m;
      } else {
        y /= y[v2in(x, req.xnorm)];
      }
    }
    if (req.xFormulaOn) {
      FormulaBindings b;
      b.bind("x", x);
      x = evaluateFormula(formulaRow(req.xFormulas, row), b).spread(x.size());
    }
    if (req.yFormulaOn) {
      FormulaBindings b;
      b.bind("y", y).bind("x", x);
      y = evaluateFormula(formulaRow(req.yFormulas, row), b).spread(y.size());
    }
  }
};

// A curve's background: its row's entry and, prepared as the curve is, its own data set's y (and
// x) at the curve's positions.
struct CurveBackground {
  std::optional<BackgroundEntry> entry;
  FormulaValue y{0.0};
  Eigen::ArrayXd x;
};

CurveBackground curveBackground(const DataDict& d, const CurveSteps& steps, const Eigen::ArrayXd& cutX, Eigen::Index a,
                                Eigen::Index count) {
  const XYRequest& req = steps.req;
  CurveBackground bg;
  if (req.bgOn && steps.row < req.bgRows.size()) bg.entry = parseBackgroundEntry(req.bgRows[steps.row]);
  if (!bg.entry) return bg;
  try {
    const DataSet& bs = curveNamed(d, bg.entry->key);
    const Eigen::Index len = std::max<Eigen::Index>(0, std::min<Eigen::Index>(count, bs.y.size() - a));
    Eigen::ArrayXd bx = cutX.head(len), by = bs.y.segment(std::min<Eigen::Index>(a, bs.y.size()), len);
    steps.apply(bx, by);
    const Eigen::Index xa = std::min<Eigen::Index>(a, bs.x.size());
    bg.x = bs.x.segment(xa, std::min<Eigen::Index>(len, bs.x.size() - xa));
    bg.y = FormulaValue(std::move(by));
  } catch (const std::exception&) {
    bg.y = FormulaValue(0.0);  // an unreadable background counts as the number 0
    bg.x = Eigen::ArrayXd();
  }
  return bg;
}

// The x range (through the last curve's x formula) and the drawn values' range, 5 % wider.
void setFigureLimits(const XYRequest& req, XYResult& res) {
  double lo = req.xyr[0], hi = req.xyr[1];
  if (req.xFormulaOn) {
    const QString& f = formulaRow(req.xFormulas, req.nd.size() - 1);
    FormulaBindings bl, bh;
    bl.bind("x", lo);
    bh.bind("x", hi);
    const FormulaValue vl = evaluateFormula(f, bl), vh = evaluateFormula(f, bh);
    lo = vl.isScalar() ? vl.scalar() : vl.spread(1)[0];
    hi = vh.isScalar() ? vh.scalar() : vh.spread(1)[0];
  }
  // A formula may leave the range's ends without a value (a log of a negative end): the x drawn
  // give the range then, and with no finite x there is nothing to scale to, as with no finite y.
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    if (!res.xspan) {
      res.limitsFailed = true;
      return;
    }
    std::tie(lo, hi) = *res.xspan;
  }
  if (res.minmax.empty()) {
    res.limitsFailed = true;
    return;
  }
  double vmin = res.minmax[0].first, vmax = res.minmax[0].second;
  for (auto [p, q] : res.minmax) vmin = std::min(vmin, p), vmax = std::max(vmax, q);
  const std::pair<double, double> range{std::min(lo, hi), std::max(lo, hi)};
  const std::pair<double, double> values{vmin - 0.05 * std::abs(vmin), vmax + 0.05 * std::abs(vmax)};
  if (req.rotate) {
    res.ylim = range;
    res.xlim = std::make_pair(values.second, values.first);  // the largest value stands at the left
  } else {
    res.xlim = range;
    res.ylim = values;
  }
}

}  // namespace

std::pair<Eigen::ArrayXd, Eigen::ArrayXd> rotate(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y) { return {-y, x}; }

XYResult computeXYCurves(const DataDict& d, const XYRequest& req, const std::function<void(XYCurve&&)>& draw) {
  if (req.nd.isEmpty()) throw Error("No curve to draw");
  XYResult res;
  const qsizetype n = req.nd.size();
  for (qsizetype i = 0; i < n; ++i) {
    const DataSet& s = curveNamed(d, req.nd[i]);
    // The same x interval for every curve, whichever way its x runs; the curve keeps its order.
    const auto [a, b] = std::minmax({v2in(s.x, req.xyr[0]), v2in(s.x, req.xyr[1])});
    const Eigen::Index count = b - a + 1;
    Eigen::ArrayXd x = s.x.segment(a, count), y = s.y.segment(a, std::min<Eigen::Index>(count, s.y.size() - a));
    const Eigen::ArrayXd cutX = x;
    const CurveSteps steps{req, i};

    const CurveBackground bg = curveBackground(d, steps, cutX, a, count);
    steps.apply(x, y);

    XYCurve c;
    if (req.bgOn) {
      if (!bg.entry) {
        c.operationFailed = true;
      } else {
        try {
          OperatedData op = operateData(bg.entry->op, y, bg.y, req.customFormula, cutX, bg.x);
          y = std::move(op.y);
          c.differentX = op.differentX;
        } catch (const OperateError&) {
          c.operationFailed = true;
        }
      }
    }
    if (auto mx = nanMinMax(spanOf(x)))
      res.xspan = res.xspan ? std::make_pair(std::min(res.xspan->first, mx->first), std::max(res.xspan->second, mx->second))
                            : *mx;
    if (req.rotate) {
      auto [rx, ry] = rotate(x, y);
      x = -rx;  // drawn at (former y, former x)
      y = ry;
      if (auto mm = nanMinMax(spanOf(x))) res.minmax.push_back(*mm);
    } else if (auto mm = nanMinMax(spanOf(y))) {
      res.minmax.push_back(*mm);
    }
    c.x = std::move(x);
    c.y = std::move(y);
    c.legend = s.a;
    c.wheelFraction = static_cast<double>(i) / static_cast<double>(n);
    c.customIndex = static_cast<int>(i);
    draw(std::move(c));
    ++res.drawn;
  }

  setFigureLimits(req, res);
  return res;
}

}  // namespace kv
