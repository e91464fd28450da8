#pragma once
// What the last plot action drew: the keys and ranges it used, its lines, map and colour bar,
// its legend texts and axis labels. The sliders, the map redraw, the export, the analysis pages
// and the tests read it without the plot area's header.
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

class ColorBar;
class Line;
class MapArtist;

struct plotDrawn {
  QStringList nd;
  // tr_ is the x range [x min, x max] (the plot area is a QObject, which already has a tr).
  std::vector<double> w, t, tr_, wr, twr, tsc{0};
  std::vector<double> xr, yr, xyr;
  Line* lineplotdyn = nullptr;  // null: the drawing made no line
  Line* lineplotspec = nullptr;
  Line* linedyn = nullptr;
  Line* linespec = nullptr;
  Line* linespec0 = nullptr;
  MapArtist* cs2D = nullptr;
  ColorBar* cb2D = nullptr;
  QStringList legendtext_dyn, legendtext_spec;
  QList<double> minmax_xy;
  // The figures' style and the map's label colour ("default"/"k" or "dark_background"/"w").
  QString contStyleToUse = QStringLiteral("default"), axcolor2D = QStringLiteral("k");
  // The axis labels of the three figures.
  QString xleftlb, yleftlb, xrightlb, yrightlb, xtoplb, ytoplb, ztoplb;
};

}  // namespace kv
