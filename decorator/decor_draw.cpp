/*
 * Turns the Decorate page's settings into curves and styling values. decorDrawing first builds
 * colour, marker and range slots for all rows and parses the common range. It then makes each
 * selected row's curve with curveOf and hands it to draw at once, so a throw stops the draw after
 * the curves already handed. Each curve points at the data set's arrays and copies them only when
 * a cut, background, normalisation or formula changes them.
 */
#include "decorator/decor_draw.h"

#include <cmath>
#include <numeric>

#include "common/errors.h"
#include "common/nearest_index.h"
#include "common/number_text.h"
#include "decorator/decor_reader.h"
#include "import/formula.h"
#include "plotting/colour_wheel.h"

namespace kv {

namespace {

double numberIn(const QString& text, const char* field) {
  const auto v = pyFloat(text);
  if (!v) throw Error(QStringLiteral("The field %1 does not hold a number: %2").arg(QLatin1String(field), text));
  return *v;
}

// Called only when a curve or a range fallback needs the set, so a null set with nothing to draw
// does not throw.
const DecorDataSet& setOf(const DecorDrawRequest& r, const DecorDataSet* set) {
  if (!set) throw Error(QStringLiteral("No decorator data set \"%1\"").arg(r.key));
  return *set;
}

std::array<double, 4> opaque(const Rgb& c) { return {c[0], c[1], c[2], 1}; }

// One slot's curve; throws what ends the draw there.
DecorCurve curveOf(const DecorDrawRequest& r, const DecorDataSet& set, int row, size_t k,
                   const std::vector<std::vector<double>>& colourSlots, const std::vector<DecorMarkerSlot>& markerSlots,
                   const std::optional<std::pair<double, double>>& single,
                   const std::vector<std::pair<double, double>>& rangeSlots) {
  const int n = static_cast<int>(r.rows.size());
  DecorCurve c;
  c.xStored = &set.xAll.at(static_cast<size_t>(row));
  c.yStored = &set.yAll.at(static_cast<size_t>(row));
  // Copies the stored arrays the first time a step changes values; later steps work on the copies,
  // and a curve no step touches keeps referring to the set.
  auto own = [&c] {
    if (!c.xOwn) c.xOwn = *c.xStored;
    if (!c.yOwn) c.yOwn = *c.yStored;
  };
  std::optional<std::pair<double, double>> range = single;
  // A range list slot overrides the common range.
  if (!rangeSlots.empty()) range = rangeSlots[k];
  if (range) {
    own();
    decorCut(*c.xOwn, *c.yOwn, range->first, range->second);
  }
  if (r.custcb && r.background != QLatin1String("0")) {
    own();
    decorSubtractBackground(*c.xOwn, *c.yOwn, r.background);
  }
  if (r.custcb && r.normalise) {
    // Parsed for each curve, so unreadable normPoint text ends the draw at the first curve.
    const double xn = numberIn(r.normPoint, "xnormValue");
    own();
    decorNormalise(*c.xOwn, *c.yOwn, xn);
  }
  // A missing or failing formula leaves the values as they are.
  if (r.fxOn && k < static_cast<size_t>(r.fxItems.size())) {
    try {
      FormulaBindings b;
      b.bind("x", c.x());
      // Only kv::Error is caught, leaving xOwn as it was; other exceptions pass through and end
      // the draw.
      c.xOwn = evaluateFormula(r.fxItems[static_cast<qsizetype>(k)], b).spread(c.x().size());
    } catch (const Error&) {
    }
  }
  if (r.fyOn && k < static_cast<size_t>(r.fyItems.size())) {
    try {
      FormulaBindings b;
      // The y formula sees x after the x formula has replaced it, since fx runs first.
      b.bind("y", c.y()).bind("x", c.x());
      c.yOwn = evaluateFormula(r.fyItems[static_cast<qsizetype>(k)], b).spread(c.y().size());
    } catch (const Error&) {
    }
  }

  c.label = r.rows.value(row);
  // The hue place divides by the row count, not the selected count: with four rows, slot 1 takes
  // hue 0.25.
  const double place = static_cast<double>(k) / n;
  // A custom slot wins, then the rgb or cmy hue; with neither, colour stays empty and the figure's
  // cycle applies.
  if (!colourSlots.empty()) c.colour = decorColourOf(colourSlots[k]);
  else if (r.colourMode == QLatin1String("rgb")) c.colour = opaque(h2rgb(place));
  else if (r.colourMode == QLatin1String("cmy")) c.colour = h2rgbCmy(place);
  if (!markerSlots.empty()) {
    c.marker = decorMarkerCode(markerSlots[k].marker);
    c.lineStyle = decorLineStyleCode(markerSlots[k].lineStyle);
    // Checked only here, so an unknown fill text throws only with custom markers.
    c.fillStyle = decorFillStyleCode(r.fill);
  } else {
    c.lineStyle = QStringLiteral("-");
    // The marker pass sets the fill style; taking it now spares it remaking the line.
    if (r.fill == QLatin1String("full") || r.fill == QLatin1String("none")) c.fillStyle = r.fill;
  }
  c.markerSize = decorMarkerSize(r.mS);
  c.markerEdgeWidth = decorMarkerEdgeWidth(r.mE);
  c.lineWidth = decorTenth(r.mL);
  // Checked after every step, since a cut of a shorter y or a formula result can leave the lengths
  // apart.
  if (c.x().size() != c.y().size())
    throw Error(QStringLiteral("The curve %1 has %2 x and %3 y values").arg(c.label).arg(c.x().size()).arg(c.y().size()));
  return c;
}

}  // namespace

void decorDrawing(const DecorDrawRequest& r, const DecorDataSet* set, const std::function<void(DecorCurve&&)>& draw) {
  const int n = static_cast<int>(r.rows.size());
  std::vector<std::vector<double>> colourSlots;
  if (r.custColors) {
    // Slots are made for every row, and slot k later takes entry k; a missing or unreadable item
    // takes hue i / n, and a five-part item passes here but throws at its curve in decorColourOf.
    for (int i = 0; i < n; ++i) {
      std::optional<std::vector<double>> c;
      if (i < r.colourItems.size()) c = decorColourItem(r.colourItems[i]);
      if (!c) {
        const Rgb hue = h2rgb(static_cast<double>(i) / n);
        c = std::vector<double>{hue[0], hue[1], hue[2]};
      }
      colourSlots.push_back(*c);
    }
  }
  std::vector<DecorMarkerSlot> markerSlots;
  if (r.custMarkers)
    for (int i = 0; i < n; ++i) markerSlots.push_back(decorMarkerItem(i < r.markerItems.size() ? &r.markerItems[i] : nullptr));
  std::optional<std::pair<double, double>> single;
  std::vector<std::pair<double, double>> rangeSlots;
  if (r.rangeList) {
    for (int i = 0; i < n; ++i) {
      std::optional<std::pair<double, double>> range;
      if (i < r.rangeItems.size()) range = decorRangeItem(r.rangeItems[i]);
      // The fallback is the extent of data set row i; it needs the set, so a null set throws here
      // before any curve is drawn.
      if (!range) range = decorExtent(setOf(r, set).xAll.at(static_cast<size_t>(i)));
      rangeSlots.push_back(*range);
    }
  } else if (r.custcb && r.commonRange) {
    // Parsed once before any curve; rangeList takes precedence over the common range.
    single = std::pair{numberIn(r.xmin, "xminValue"), numberIn(r.xmax, "xmaxValue")};
  }
  for (size_t k = 0; k < r.selected.size(); ++k)
    draw(curveOf(r, setOf(r, set), r.selected[k], k, colourSlots, markerSlots, single, rangeSlots));
}

std::optional<std::vector<double>> decorColourItem(const QString& item) {
  QString t = item;
  // For "(214.0-39.0-40.0)" the parts become about 0.839, 0.153 and 0.157; '-' is the separator.
  t.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  std::vector<double> out;
  for (const QString& part : t.split(QLatin1Char('-'))) {
    const auto v = pyFloat(part);
    if (!v) return std::nullopt;
    out.push_back(*v / 255);
  }
  return out;
}

std::array<double, 4> decorColourOf(const std::vector<double>& fractions) {
  if (fractions.size() != 3 && fractions.size() != 4)
    throw Error(QStringLiteral("A colour needs three or four numbers, not %1").arg(fractions.size()));
  std::array<double, 4> c{0, 0, 0, 1};
  for (size_t i = 0; i < fractions.size(); ++i) {
    const double f = fractions[i];
    // The negated test also rejects NaN; the message speaks of 0 to 255 because the item held its
    // values in 255ths.
    if (!(f >= 0 && f <= 1)) throw Error(QStringLiteral("A colour number is outside 0 to 255"));
    c[i] = f;
  }
  return c;
}

DecorMarkerSlot decorMarkerItem(const QString* item) {
  DecorMarkerSlot slot;
  if (!item) return slot;
  const QStringList parts = item->split(QStringLiteral("_and_"));
  // For "s_and_--" the slot is marker s with line style --; parts after the second are ignored.
  if (parts.size() < 2) return slot;
  slot.marker = parts[0];
  slot.lineStyle = parts[1];
  return slot;
}

std::optional<std::pair<double, double>> decorRangeItem(const QString& item) {
  const QStringList parts = item.split(QLatin1Char(','));
  if (parts.size() != 2) return std::nullopt;
  const auto a = pyFloat(parts[0]), b = pyFloat(parts[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::pair<double, double> decorExtent(const Eigen::ArrayXd& x) {
  double lo = NAN, hi = NAN;
  for (double v : x) {
    if (std::isnan(v)) continue;
    // The first non-NaN value seeds both ends.
    if (std::isnan(lo) || v < lo) lo = v;
    if (std::isnan(hi) || v > hi) hi = v;
  }
  return {lo, hi};
}

QChar decorMarkerCode(const QString& text) {
  if (text == QLatin1String("None") || text.isEmpty()) return {};
  static const QString known = QStringLiteral(".,ov^<>sp*hH+xDd|");
  if (text.size() != 1 || !known.contains(text[0]))
    throw Error(QStringLiteral("Unknown marker \"%1\"").arg(text));
  return text[0];
}

QString decorLineStyleCode(const QString& text) {
  if (text == QLatin1String("None") || text.isEmpty()) return {};
  for (const char* s : {"-", "--", "-.", ":"})
    if (text == QLatin1String(s)) return text;
  throw Error(QStringLiteral("Unknown line style \"%1\"").arg(text));
}

QString decorFillStyleCode(const QString& text) {
  if (text == QLatin1String("full") || text == QLatin1String("none")) return text;
  throw Error(QStringLiteral("Unknown fill style \"%1\"").arg(text));
}

void decorCut(Eigen::ArrayXd& x, Eigen::ArrayXd& y, double a, double b) {
  // With x = 0, 1, 2, 3, 4, a = 1.2 and b = 3.1, ia is 1 and ib is 3, so x keeps 1, 2, 3.
  const Eigen::Index ia = v2in(x, a), ib = v2in(x, b);
  const Eigen::Index n = ib >= ia ? ib - ia + 1 : 0;
  // y may be shorter than x: yn keeps the segment within y, and y becomes empty when ia lies
  // beyond it.
  const Eigen::Index yn = std::max<Eigen::Index>(0, std::min(n, y.size() - ia));
  Eigen::ArrayXd nx = x.segment(ia, n);
  Eigen::ArrayXd ny = ia < y.size() ? Eigen::ArrayXd(y.segment(ia, yn)) : Eigen::ArrayXd();
  // The segments are taken into temporaries first because they read x and y, which are then
  // reassigned.
  x = std::move(nx);
  y = std::move(ny);
}

void decorSubtractBackground(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, const QString& points) {
  const QStringList parts = points.split(QLatin1Char(','));
  double sum = 0;
  for (const QString& p : parts) {
    const auto v = pyFloat(p);
    if (!v) throw Error(QStringLiteral("The background point is not a number: %1").arg(p));
    const Eigen::Index i = v2in(x, *v);
    if (i >= y.size()) throw Error(QStringLiteral("The background point lies beyond the curve's y values"));
    // Checked against y, which can be shorter than x. For points "1,3" whose nearest y values are
    // 2 and 4, 3 is subtracted.
    sum += y[i];
  }
  y -= sum / static_cast<double>(parts.size());
}

void decorNormalise(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, double xn) {
  if (xn == 0) {
    if (y.size() == 0) throw Error(QStringLiteral("Nothing to normalise"));
    double m = std::abs(y[0]);
    for (Eigen::Index i = 1; i < y.size(); ++i)
      if (std::abs(y[i]) > m) m = std::abs(y[i]);
    y /= m;
    return;
  }
  const Eigen::Index i = v2in(x, xn);
  if (i >= y.size()) throw Error(QStringLiteral("The normalisation point lies beyond the curve's y values"));
  y /= y[i];
}

// 13 gives 15.6, truncated to 15; the other sizes keep fractions, so marker size 10 gives 3.5.
double decorTitleSize(int v) { return std::trunc(v / 10.0 * 12); }
double decorTenth(int v) { return v / 10.0; }
double decorTickLength(int v) { return v / 10.0 * 3; }
double decorMarkerSize(int v) { return v / 10.0 * 3.5; }
double decorMarkerEdgeWidth(int v) { return v / 10.0 / 2; }

std::pair<double, double> decorLabelPosition(double x0, double x1, double y0, double y1, int loc1, int loc2) {
  // Left of and above the view by loc1 and loc2 two-hundredths of its width and height: view 0..10
  // by 0..4 with 10 and 20 gives (-0.5, 4.4).
  return {x0 - (x1 - x0) * loc1 / 200.0, y1 + (y1 - y0) * loc2 / 200.0};
}

QStringList decorLegendTexts(const QString& field, const QStringList& lineLabels) {
  if (field.isEmpty()) return lineLabels;
  const QStringList pieces = field.split(QLatin1Char(','));
  QStringList out;
  for (qsizetype i = 0; i < lineLabels.size(); ++i) {
    const QString p = i < pieces.size() ? pieces[i] : QString();
    // For "a,,b" and four lines the texts are a, _nolegend_, b, _nolegend_; pieces beyond the
    // lines are dropped.
    out << (p.isEmpty() ? QStringLiteral("_nolegend_") : p);
  }
  return out;
}

QString decorAspectText(long long width, long long height) {
  long long a = width, b = height;
  // Euclid's algorithm: 1920 by 1080 ends with a = 120 and gives "16:9", and 0 by 5 gives "0:1".
  while (b != 0) {
    const long long r = a % b;
    a = b;
    b = r;
  }
  if (a == 0) throw Error(QStringLiteral("No ratio of 0 and 0"));
  return QStringLiteral("%1:%2").arg(width / a).arg(height / a);
}

}  // namespace kv
