#pragma once
// Where a figure's texts landed at its last draw, and which of them collide or leave the canvas:
// a figure whose tick labels run into its axis label, or whose power-of-ten factor is cut off,
// makes a reader misread the values.
#include <vector>

#include <QRectF>
#include <QString>
#include <QStringList>

namespace kv {

class Figure;
class PlotCanvas;

struct PlacedText {
  QString what;  // e.g. "axes 0 y tick label \"600\"", "axes 1 y label \"Z\"", "axes 0 legend"
  QRectF rect;   // canvas pixels
};

struct LayoutProblem {
  bool outside = false;  // true: a leaves the canvas (b unused); false: a and b overlap
  PlacedText a, b;
  QString text() const;
};

// Every shown text of every axes of the figure: tick labels, axis labels, offset texts, titles,
// texts and annotations, legends. The figure is drawn first, so what is listed is what shows.
std::vector<PlacedText> placedTexts(Figure& figure);

// Every pair of those texts that overlap and every text that reaches beyond the canvas (tick
// labels the plotting widget leaves out because they would be cut at the edge count as beyond).
std::vector<LayoutProblem> layoutProblems(Figure& figure);
QStringList layoutProblemTexts(PlotCanvas& canvas);

}  // namespace kv
