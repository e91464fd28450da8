#pragma once
// The Decorate page's drawing computations: the curves of a draw from the page's settings, list
// items into colours, markers and ranges, the cut, background and normalisation of one curve, the
// sizes of the styling boxes, the figure label's place, the legend texts and the reduced aspect
// ratio.
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QStringList>

namespace kv {

struct DecorDataSet;

// What a draw reads from the page, as plain values.
struct DecorDrawRequest {
  QString key;                    // the data box's current key
  QStringList rows;               // the curve list's row texts, selected or not
  std::vector<int> selected;      // the selected rows, in the order the list reports them
  bool custColors = false;
  QStringList colourItems;        // the colour list
  bool custMarkers = false;
  QStringList markerItems;        // the marker list
  bool rangeList = false;         // one x range per drawn curve (the range list's box)
  QStringList rangeItems;
  bool custcb = false;            // enables the common range, the background and the normalisation
  bool commonRange = false;
  QString xmin, xmax;             // the common range's fields
  QString background = QStringLiteral("0");  // comma-separated x points; "0" subtracts nothing
  bool normalise = false;
  QString normPoint;
  bool fxOn = false, fyOn = false;
  QStringList fxItems, fyItems;   // formulas in x, and in y and x
  QString colourMode = QStringLiteral("none");  // "rgb", "cmy" or "none"
  QString fill = QStringLiteral("full");        // the fill style box's text
  int mS = 10, mE = 10, mL = 10;  // marker size, marker edge and line width boxes
};

// One curve to draw. Its values are the data set's own arrays unless a step changed them.
struct DecorCurve {
  const Eigen::ArrayXd& x() const { return xOwn ? *xOwn : *xStored; }
  const Eigen::ArrayXd& y() const { return yOwn ? *yOwn : *yStored; }
  const Eigen::ArrayXd* xStored = nullptr;
  const Eigen::ArrayXd* yStored = nullptr;
  std::optional<Eigen::ArrayXd> xOwn, yOwn;
  QString label;
  std::optional<std::array<double, 4>> colour;  // none: the figure's colour cycle at the curve's place
  QChar marker;                                  // null: none given (the marker pass sets it)
  QString lineStyle, fillStyle;
  double markerSize = 0, markerEdgeWidth = 0, lineWidth = 0;
};

// The curves of a draw, each handed to draw as soon as it is made, in drawing order: slot k (the
// k-th selected row) takes item k of each list, not the item of its row. Missing or unreadable
// colour, marker and range items fall back (hue, circles and a solid line, the row's extent) and a
// failing formula leaves its values; anything else ends the draw at its curve and is thrown there
// (kv::Error and its kinds), so the curves handed before it stay drawn. set: the data set under the
// key (null when the key names none). The curves refer to set's arrays, which must outlive them.
void decorDrawing(const DecorDrawRequest& request, const DecorDataSet* set,
                  const std::function<void(DecorCurve&&)>& draw);

// A colour list item "(r-g-b)" or "(r-g-b-a)" as fractions of 255; nullopt when a part does not
// read as a number (the slot then takes its hue colour). The count and range are checked when
// the colour is used (decorColourOf).
std::optional<std::vector<double>> decorColourItem(const QString& item);
// Red, green, blue and opacity; throws kv::Error for other than three or four parts or a part
// outside 0 to 1.
std::array<double, 4> decorColourOf(const std::vector<double>& fractions);

struct DecorMarkerSlot {
  QString marker = QStringLiteral("o");
  QString lineStyle = QStringLiteral("-");
};
// "marker_and_linestyle"; a missing item or one without "_and_" gives circles and a solid line.
DecorMarkerSlot decorMarkerItem(const QString* item);

// "a,b" as numbers; nullopt for anything else.
std::optional<std::pair<double, double>> decorRangeItem(const QString& item);
// Smallest and largest value, NaN ignored (NaN, NaN when there is none).
std::pair<double, double> decorExtent(const Eigen::ArrayXd& x);

// The plotting library's codes of the page's marker, line style and fill style texts. "None"
// is no marker or no line. Throw kv::Error for a code the library does not know.
QChar decorMarkerCode(const QString& text);
QString decorLineStyleCode(const QString& text);
QString decorFillStyleCode(const QString& text);

// Keeps samples nearest a through nearest b, both included, in stored order (empty when the
// first lies after the second). Throws kv::Error for an empty or all-NaN x.
void decorCut(Eigen::ArrayXd& x, Eigen::ArrayXd& y, double a, double b);
// Subtracts the mean of the y values nearest the comma-separated x points. Throws kv::Error for a
// point that is not a number and for an empty or all-NaN x.
void decorSubtractBackground(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, const QString& points);
// xn 0: y over its largest magnitude (a scan in which NaN never replaces the running maximum, so a
// NaN first value gives NaN everywhere); otherwise y over the y value nearest xn.
void decorNormalise(const Eigen::ArrayXd& x, Eigen::ArrayXd& y, double xn);

// Box values into points.
double decorTitleSize(int v);          // v / 10 * 12, truncated toward zero
double decorTenth(int v);              // v / 10: frame, tick and line widths
double decorTickLength(int v);         // v / 10 * 3
double decorMarkerSize(int v);         // v / 10 * 3.5
double decorMarkerEdgeWidth(int v);    // v / 10 / 2

// Where the figure label starts, in data units, for the view x0..x1, y0..y1.
std::pair<double, double> decorLabelPosition(double x0, double x1, double y0, double y1, int loc1, int loc2);

// One legend text per drawn line: the field's comma-separated pieces when it is not empty (an
// empty piece and lines beyond the pieces get "_nolegend_"), else the lines' own labels.
QStringList decorLegendTexts(const QString& field, const QStringList& lineLabels);

// width/g ":" height/g with g the greatest common divisor; throws kv::Error for 0 and 0.
QString decorAspectText(long long width, long long height);

}  // namespace kv
