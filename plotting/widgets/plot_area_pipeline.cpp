// The plot action and the drawing of the map and its slices.
#include "plotting/widgets/plot_area.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/nearest_index.h"
#include "import/operators.h"
#include "plotting/colour_wheel.h"
#include "plotting/figure/figure.h"
#include "plotting/legend_text.h"
#include "plotting/slices.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/opts_window.h"
namespace kv {

namespace {

const QString kLoadFirst = QStringLiteral(
    "Please 'Find' and 'Load/Add' the 'Data' before plotting! Make sure you have preset of the correct instrument is set");
const QString kBadPreset = QStringLiteral("Make sure that the data loaded with correct preset!");

// A field the plot action needs as a number; the message names the field for the user.
double fieldNumber(const QLineEdit* field, const QString& name) {
  const auto v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("The field \"%1\" does not hold a number: \"%2\"").arg(name, field->text()));
  return *v;
}

int sliderPosition(double value, int precision, const QString& name) {
  const double p = std::trunc(value * precision);
  if (!(p >= std::numeric_limits<int>::min() && p <= std::numeric_limits<int>::max()))
    throw Error(QStringLiteral("The value of the field \"%1\" is beyond what the slider can hold").arg(name));
  return static_cast<int>(p);
}

QStringList rowsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// List rows as numbers; a row that is no number fails the drawing.
std::vector<double> numbersOf(const QListWidget* list) {
  std::vector<double> out;
  for (int i = 0; i < list->count(); ++i) {
    const auto v = pyFloat(list->item(i)->text());
    if (!v) throw Error(QStringLiteral("Not a number in the list: ") + list->item(i)->text());
    out.push_back(*v);
  }
  return out;
}

// The Part's failure note with its cause after it, in the words of the failure itself.
QString failureNote(const std::exception& e) {
  QString reason = QString::fromUtf8(e.what()).trimmed();
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower()) reason[0] = reason[0].toLower();
  return reason.isEmpty() ? kBadPreset : kBadPreset + QStringLiteral(" (") + reason + QLatin1Char(')');
}

// A curve plotted as a map, or a map as curves, fails deep inside the drawing; said here in the
// user's terms.
void requireKind(const DataDict& d, const QStringList& keys, bool maps) {
  for (const QString& key : keys) {
    const DataSet* s = d.find(key);
    if (s && s->isMap() != maps)
      throw Error(maps ? "the data set is a curve: choose XY" : "the data set is a map: choose XYZ");
  }
}




}  // namespace

Eigen::ArrayXd plotArea::wslice(const DataSet& set, double y) { return set.d.row(v2in(set.w, y)).transpose(); }
Eigen::ArrayXd plotArea::tslice(const DataSet& set, double x) { return set.d.col(v2in(set.t, x)); }

QStringList plotArea::legshorten(const QStringList& texts) {
  try {
    return kv::legshorten(texts);
  } catch (const Error&) {
    genLogforException();
    return texts;
  }
}

void plotArea::customAxClear(Axes* ax, bool condToHold, bool) {
  if (condToHold || !ax) return;
  const auto lines = ax->lines();
  for (Line** member : {&lineplotdyn, &lineplotspec, &linedyn, &linespec, &linespec0, &line2Dx, &line2Dy})
    if (std::find(lines.begin(), lines.end(), *member) != lines.end()) *member = nullptr;
  if (!ax->maps().empty()) {
    // Maps go only with a full clear of the axes; what customAxClear keeps is put back.
    if (ax == ax2D) cs2D = nullptr;
    const QString xl = ax->xlabel(), yl = ax->ylabel();
    const auto xlim = ax->xlim();
    const auto ylim = ax->ylim();
    ax->clear();
    ax->setXLabel(xl);
    ax->setYLabel(yl);
    ax->setXLim(xlim.first, xlim.second);
    ax->setYLim(ylim.first, ylim.second);
    if (ax == ax2D) decorateMapAxes(xyz());
  }
  ax->removeLegend();
  if (!ax->title().isEmpty()) ax->setTitle(QString());
  for (Line* l : ax->lines()) ax->removeLine(l);
  for (Text* t : ax->texts()) ax->removeText(t);
  // The next slice starts again at the first colour of the cycle.
  for (auto& [axes, used] : cycleUsed)
    if (axes == ax) used = 0;
}



void plotArea::prepSliders() {
  const double y = fieldNumber(form.yValue, QStringLiteral("y"));
  const double x = fieldNumber(form.xValue, QStringLiteral("x"));
  const auto position = [](QLineEdit* field, int prec, const QString& what) {
    return sliderPosition(fieldNumber(field, what), prec, what);
  };
  const int xa = position(form.xminValue, sliderxPrec, QStringLiteral("x min"));
  const int xb = position(form.xmaxValue, sliderxPrec, QStringLiteral("x max"));
  const int ya = position(form.yminValue, slideryPrec, QStringLiteral("y min"));
  const int yb = position(form.ymaxValue, slideryPrec, QStringLiteral("y max"));
  const int xpos = sliderPosition(x, sliderxPrec, QStringLiteral("x"));
  const int ypos = sliderPosition(y, slideryPrec, QStringLiteral("y"));
  // Both ranges ordered, so descending axes (x min above x max) keep a working slider. A slider
  // under an axis formula is placed without a move (its field keeps the value asked for), and
  // runs along the axis drawn once the map is (updateSliderLoc).
  const QSignalBlocker quietX(form.fxcb->isChecked() ? sliderx : nullptr);
  const QSignalBlocker quietY(form.fycb->isChecked() ? slidery : nullptr);
  xAlong.reset();
  yAlong.reset();
  sliderx->setMinimum(std::min(xa, xb));
  sliderx->setMaximum(std::max(xa, xb));
  sliderx->setSingleStep(1);
  slidery->setMinimum(std::min(ya, yb));
  slidery->setMaximum(std::max(ya, yb));
  slidery->setSingleStep(1);
  sliderx->setValue(xpos);
  slidery->setValue(ypos);
}

void plotArea::placeAlongDrawnAxes(double x, double y) {
  // Without a move, as prepSliders placed it; where no slider can count the drawn limits it goes
  // on counting own values.
  const auto place = [](QSlider* slider, std::optional<DrawnSlider>& along, std::optional<DrawnSlider> scale,
                        double v) {
    if (!scale) return;
    const QSignalBlocker quiet(slider);
    along = std::move(scale);
    slider->setRange(along->minimum, along->maximum);
    slider->setValue(along->positionOf(v));
  };
  place(sliderx, xAlong, mapGrid.sliderX(sliderxPrec), x);
  place(slidery, yAlong, mapGrid.sliderY(slideryPrec), y);
}

void plotArea::updateSliderLoc() {
  const double x = fieldNumber(form.xValue, QStringLiteral("x"));
  const double y = fieldNumber(form.yValue, QStringLiteral("y"));
  placeAlongDrawnAxes(x, y);
  // The cursor layer is buffered: the sliders move these lines without redrawing the map.
  line2Dx = ax2D->axvline(mapGrid.drawnX(x), cursorProps(LineRole::VerticalCursor, Qt::white, 0.35));
  line2Dy = ax2D->axhline(mapGrid.drawnY(y), cursorProps(LineRole::HorizontalCursor, Qt::white, 0.35));
}

void plotArea::cosmeticsAfterSubmit() {
  // The cursors and labels come even when the number format fails (logged).
  try {
    axspec->setScientific(AxisWhich::Y, optsSpecW->sciCb->isChecked(), -2, 2);
    axdyn->setScientific(AxisWhich::Y, optsDynW->sciCb->isChecked(), -2, 2);
  } catch (const std::exception&) {
    genLogforException();
  }
  const double x = fieldNumber(form.xValue, QStringLiteral("x"));
  const double y = fieldNumber(form.yValue, QStringLiteral("y"));
  // The slices' axes go through the same formulas as the map's.
  linedyn = axdyn->axvline(mapGrid.drawnX(x), cursorProps(LineRole::VerticalCursor, Qt::red, 0.25));
  linespec = axspec->axvline(mapGrid.drawnY(y), cursorProps(LineRole::VerticalCursor, Qt::red, 0.25));
  linespec0 = axspec->axhline(0, cursorProps(LineRole::ZeroLine, QColor(255, 165, 0), 0.5));
  addLabel(axdyn, optsDynW.get());
  addLabel(axspec, optsSpecW.get());
}

void plotArea::addLabel(Axes* ax, optsWindow* opts) {
  const double f = form.fontsizeval->value();
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  const double xmin = std::min(x0, x1), xmax = std::max(x0, x1), ymax = std::max(y0, y1);
  const double xspan = xmax - xmin;
  if (!opts->graphLabel->text().isEmpty()) {
    TextProps tp;
    tp.fontSize = f;
    tp.draggable = true;
    ax->text(xmin - 0.125 * xspan, 1.05 * ymax, opts->graphLabel->text(), tp);
  }
  if (!opts->graphTitle->text().isEmpty()) ax->setTitle(opts->graphTitle->text(), f);
  if (!opts->graphLegends->text().isEmpty()) {
    QStringList names = opts->graphLegends->text().split(QLatin1Char(','));
    for (QString& n : names)
      if (n.isEmpty()) n = QStringLiteral("_nolegend_");
    LegendProps lp;
    lp.frameOn = false;
    lp.fontSize = f;
    lp.columns = form.legCols->value();
    lp.draggable = true;
    ax->removeLegend();
    ax->legend(names, lp);
  }
}

Line* plotArea::plotdyn(plotModeNumber plmd, bool multmodex, const std::vector<double>& tscIn) {
  const double xnorm = fieldNumber(form.xnormValue, QStringLiteral("x norm"));
  Line* last = plotxyz(d(), plmd, nd, w, twr, axdyn, form.markerx->currentText(), QStringLiteral("jet"), multmodex,
                       tscIn, form.legcb->isChecked(), form.xnormcb->isChecked(), xnorm, false, 0,
                       optsDynW->absz->isChecked());
  figdyn->tightLayout();
  return last;
}

Line* plotArea::plotspec(plotModeNumber plmd, bool multmodex, const std::vector<double>& tscIn) {
  const double ynorm = fieldNumber(form.ynormValue, QStringLiteral("y norm"));
  Line* last = plotxyz(d(), plmd, nd, t, twr, axspec, form.markery->currentText(), QStringLiteral("jet"), multmodex,
                       tscIn, form.legcb->isChecked(), false, 0, form.ynormcb->isChecked(), ynorm,
                       optsSpecW->flipz->isChecked());
  figspec->tightLayout();
  return last;
}

Line* plotArea::plotxyz(const DataDict& data, plotModeNumber plmd, const QStringList& keys,
                        const std::vector<double>& wt, std::vector<double>& range, Axes* ax, const QString& marker,
                        const QString& color3D, bool multmode, const std::vector<double>& tscatter, bool showleg,
                        bool normatx, double xnorm, bool normaty, double ynorm, bool absmode) {
  setSliceLabels(xleftlb, yleftlb, xrightlb, yrightlb);
  ax2D->setYLabel(ytoplb);
  ax2D->setXLabel(xtoplb);
  if (xyz()) {
    ax2D->setYLabelCoords(0.075, 0.5);
    ax2D->setXLabelCoords(0.5, 0.125);
  }
  range.resize(4, 0);

  if (plmd == plotModeNumber::map) {
    if (keys.isEmpty()) throw Error("No data set to draw the map of");
    const DataSet* set = data.find(keys[0]);
    if (!set) throw Error(QStringLiteral("No data set named ") + keys[0]);
    return drawMap(*set, tscatter, ax, color3D, range);
  }
  const bool left = isLeftNumber(plmd);
  return drawSlices(data, plmd, keys, wt, range, ax, marker, multmode, tscatter, showleg, left ? xnorm : ynorm,
                    left ? normatx : normaty, absmode);
}

Line* plotArea::drawMap(const DataSet& set, const std::vector<double>& tscatter, Axes* ax, const QString& color3D,
                        std::vector<double>& range) {
  MapRequest mr;
  mr.twr = {fieldNumber(form.xminValue, QStringLiteral("x min")), fieldNumber(form.xmaxValue, QStringLiteral("x max")),
            fieldNumber(form.yminValue, QStringLiteral("y min")), fieldNumber(form.ymaxValue, QStringLiteral("y max"))};
  mr.tscatter = tscatter;
  mr.fxOn = form.fxcb->isChecked();
  mr.fyOn = form.fycb->isChecked();
  if (mr.fxOn) {
    if (form.fxList->count() == 0) throw Error("No row 1 in the f(x) list");
    mr.fx = form.fxList->item(0)->text();
  }
  if (mr.fyOn) {
    if (form.fyList->count() == 0) throw Error("No row 1 in the f(y) list");
    mr.fy = form.fyList->item(0)->text();
  }
  mr.mirrorX = opts2DW && opts2DW->mirrorX->isChecked();
  // A map that cannot be drawn leaves no colour bar of the one before.
  c_map_ax->clear();
  cb2D = nullptr;
  const MapCut cut = computeMap(set, mr);
  mapGrid = MapGrid(cut, mr);
  range.assign(cut.twr.begin(), cut.twr.end());
  // The old read-out holds the old map's values: let go of them so the new map can reuse them.
  ax->setCoordFormatter({});
  cs2D = ax->contourf(std::span<const double>(cut.x.data(), size_t(cut.x.size())),
                      std::span<const double>(cut.y.data(), size_t(cut.y.size())),
                      [&cut](size_t row, double* out) { cut.fillRow(Eigen::Index(row), out); }, 100, color3D);
  ax->setXLim(range[0], range[1]);
  ax->setYLim(range[2], range[3]);
  // The read-out reads the map's own values: the data set may be gone by the time the pointer moves.
  ax->setCoordFormatter([values = cs2D->values(), x = cut.x, y = cut.y](double px, double py) {
    const double z = values->at(size_t(v2in(y, py)), size_t(v2in(x, px)));
    return QStringLiteral("x=%1 y=%2 z=%3").arg(qpyFormat("%1.4f", px), qpyFormat("%1.4f", py), qpyFormat("%1.5f", z));
  });
  ColorBarProps cp;
  cp.ticks = {cs2D->zmin(), cs2D->zmax()};
  cp.side = QStringLiteral("left");
  cp.label = ztoplb;
  cp.labelPosition = QPointF(0.1, 1.05);
  cp.labelRotation = 0;
  cb2D = c_map_ax->colorbar(cs2D, cp);
  return nullptr;
}

void plotArea::readSliceControls(SliceRequest& req, bool left) const {
  req.rangesOn = (left ? form.xrCb : form.yrCb)->isChecked();
  req.rangeRows = rowsOf(left ? form.xrList : form.yrList);
  req.ndIsDataList = req.nd == rowsOf(form.dataList);
  req.axisFormulaOn = (left ? form.fxcb : form.fycb)->isChecked();
  req.axisFormulas = rowsOf(left ? form.fxList : form.fyList);
  req.zFormulaOn = (left ? form.flzcb : form.frzcb)->isChecked();
  req.zFormulas = rowsOf(left ? form.flzList : form.frzList);
  req.averageRows = left && form.yavecb->isChecked();
  req.averageValues = form.yaveValue->text();
  req.autoZlim = optsSpecW->auto_zlimcb->isChecked();
}

Line* plotArea::drawSlices(const DataDict& data, plotModeNumber plmd, const QStringList& keys,
                           const std::vector<double>& wt, std::vector<double>& range, Axes* ax,
                           const QString& marker, bool multmode, const std::vector<double>& tscatter, bool showleg,
                           double norm, bool normOn, bool absmode) {
  const bool left = isLeftNumber(plmd);
  SliceRequest req;
  req.plmd = plmd;
  req.nd = keys;
  req.wt = wt;
  for (int i = 0; i < 4; ++i) req.twr[size_t(i)] = range[size_t(i)];
  req.multmode = multmode;
  req.tscatter = tscatter;
  req.normat = normOn;
  req.norm = norm;
  req.absmode = absmode;
  readSliceControls(req, left);
  if (pairingOf(plmd) != slicePairing::first) {
    const ImportLayout layout = needs.importLayout();
    const auto unit = labelUnit(left ? layout.ylabel : layout.xlabel);
    if (unit) {
      req.unit = *unit;
    } else {
      genLogforException(QStringLiteral("ValueError"), QStringLiteral("The axis label has no unit in parentheses"));
    }
  }

  QStringList& legends = left ? legendtext_dyn : legendtext_spec;
  QCheckBox* customBox = left ? clrCbdyn : clrCbspec;
  const QList<std::array<double, 3>>& customColours = (left ? clxdlgL : clxdlgR)->cListItems;
  const QString lineStyle = (left ? form.markerlsx : form.markerlsy)->currentText();
  const int firstNew = static_cast<int>(ax->lines().size());
  Line* last = nullptr;

  std::optional<QString> shortfall;
  const auto draw = [&](SliceLine&& sl) {
    LineProps p = dataLineProps(marker, lineStyle);
    if (form.rgbcol->isChecked()) {
      p.color = rgbColor(kv::h2rgb(sl.wheelFraction));
    } else if (customBox->isChecked()) {
      // A list shorter than the lines hands the rest to the colour wheel.
      p.color = sl.customIndex < customColours.size() ? rgbColor(customColours[sl.customIndex])
                                                      : rgbColor(kv::h2rgb(sl.wheelFraction));
    } else {
      p.color = nextCycleColour(cycleUsed, ax);
    }
    last = ax->plot(std::span<const double>(sl.x.data(), size_t(sl.x.size())),
                    std::span<const double>(sl.y.data(), size_t(sl.y.size())), p);
    legends << sl.legend;
  };
  const SliceResult res = [&] {
    try {
      return computeSlices(data, req, draw);
    } catch (const SliceCountError& e) {
      // The lines drawn stand with their limits; the box asks for the values missing.
      shortfall = QString::fromStdString(e.what());
      return e.result;
    }
  }();
  range.assign(res.twr.begin(), res.twr.end());
  if (shortfall) needs.warn(*shortfall);

  if (res.limitsFailed) {
    std::puts(plmd == plotModeNumber::left ? "all NaN encountered" : "all nan encountered");
    if (res.drawn > 0 && !plotWarnings.contains(QLatin1String(kNothingFiniteNote)))
      plotWarnings << QString::fromLatin1(kNothingFiniteNote);
  } else {
    if (res.xlim) ax->setXLim(res.xlim->first, res.xlim->second);
    if (res.ylim) ax->setYLim(res.ylim->first, res.ylim->second);
  }
  if (showleg) sliceLegend(ax, left, firstNew);
  return last;
}

void plotArea::sliceLegend(Axes* ax, bool left, int firstNew) {
  QStringList& legends = left ? legendtext_dyn : legendtext_spec;
  optsWindow* opts = left ? optsDynW.get() : optsSpecW.get();
  if (opts->needShortLeg->isChecked() && !legends.isEmpty()) legends = legshorten(legends);
  // Held lines come first on the axes and take no text: the texts describe this plot's lines.
  QStringList texts;
  for (int i = 0; i < firstNew; ++i) texts << QString();
  texts << legends;
  LegendProps lp;
  lp.fontSize = form.fontsizeval->value();
  lp.frameAlpha = 0;
  lp.columns = form.legCols->value();
  lp.loc = QStringLiteral("best");
  lp.draggable = true;
  ax->removeLegend();
  ax->legend(texts, lp);
}

// The orange notes raised while drawing stay after the success, never hidden by it.
void plotArea::succeeded() {
  if (plotWarnings.isEmpty())
    showPopInfo(false, statusBar(), QStringLiteral("Success!"), nullptr, 0.5, QStringLiteral("green"));
  else
    showPopInfo(false, statusBar(), QStringLiteral("Success! ") + plotWarnings.join(QStringLiteral(" ")), nullptr, 0.5,
                QStringLiteral("orange"));
}

void plotArea::submitButtonPushed(bool noMessage) {
  // A tab state record being applied is plotted once, at its end.
  if (wiring.runsHeld()) return;
  legendtext_dyn.clear();
  legendtext_spec.clear();
  plotWarnings.clear();
  const bool maps = xyz();
  if (maps) {
    sliderx->setEnabled(true);
    slidery->setEnabled(true);
  }
  const QString current = needs.currentKey();
  if (current.isEmpty()) {
    if (!noMessage) showPopInfo(false, statusBar(), kLoadFirst, nullptr, 0.5, QStringLiteral("red"));
    return;
  }
  const QString mode = needs.plotMode();
  if (maps)
    plotMaps(current, mode);
  else
    plotCurves(current, mode);
  resetLabelsAfterPlot(maps);
}

void plotArea::resetLabelsAfterPlot(bool maps) {
  if (form.refinecb->isChecked()) {
    // A failure of the labels has its note; the figures are drawn all the same.
    wiring.run("refineBtn", [this] { refineBtn(2); });
  } else {
    xleftlb = QStringLiteral("X");
    ytoplb = QStringLiteral("Y");
    xtoplb = QStringLiteral("X");
    ztoplb = QStringLiteral("Z");
    yleftlb = maps ? QStringLiteral("Z") : QStringLiteral("Y");
    yrightlb = maps ? QStringLiteral("Z") : QStringLiteral("Y");
    xrightlb = maps ? QStringLiteral("Y") : QStringLiteral("X");
  }
  fig2D->draw();
  figdyn->draw();
  figspec->draw();
}

namespace {

struct ModeRow {
  const char* text;
  plotModeNumber left, right;
  const char* warning;
};

// The multiple-slice plot modes of a map: the mode numbers of the two slice figures and the
// warning shown when the Data List is empty.
const ModeRow* mapModeRow(const QString& mode) {
  static const ModeRow rows[] = {
      {"Single at multiple x and y", plotModeNumber::leftEvery, plotModeNumber::rightEvery,
       "Multiple x and y mode: make sure to add at least one parameter to <FONT COLOR='#800000'> Data List "
       "</FONT>. Also add x and y slices"},
      {"Multiple at single x and y", plotModeNumber::left, plotModeNumber::right,
       "Multiple data mode: make sure to add at least one parameter to <FONT COLOR='#800000'> Data List </FONT>. "
       "Also add x and y slice"},
      {"Matched with x and y", plotModeNumber::leftMatched, plotModeNumber::rightMatched,
       "Match mode: Make sure equal number of <FONT COLOR='#800000'> Data List </FONT> with x and y slices are "
       "added"}};
  for (const ModeRow& r : rows)
    if (mode == QLatin1String(r.text)) return &r;
  return nullptr;
}

}  // namespace

void plotArea::clearSliceFigures() {
  customAxClear(axdyn, optsDynW->holdcb->isChecked());
  customAxClear(axspec, optsSpecW->holdcb->isChecked());
}

void plotArea::clearUndrawnMap() {
  customAxClear(ax2D);
  c_map_ax->clear();
  cb2D = nullptr;
  mapGrid = {};
}

void plotArea::drawPickedMap(const QString& key) {
  if (!ax2D) return;
  customAxClear(ax2D);
  // Only after a map plot are the slice values, range and background points there.
  if (!t.empty() && !twr.empty()) {
    try {
      plotxyz(d(), plotModeNumber::map, QStringList{key}, t, twr, ax2D, QStringLiteral("-"),
              form.darkCheck->isChecked() ? QStringLiteral("twilight") : QStringLiteral("jet"), true, tsc);
    } catch (const std::exception&) {
      // The slices of the data set before go with its map, as after a plot of this one.
      clearSliceFigures();
      clearUndrawnMap();
      fig2D->draw();
      figdyn->draw();
      figspec->draw();
      throw;
    }
  }
  fig2D->draw();
}

void plotArea::plotMaps(const QString& current, const QString& mode) {
  clearSliceFigures();
  try {
    prepSliders();
  } catch (const Error& e) {
    showPopInfo(false, statusBar(), QString::fromStdString(e.what()), nullptr, 0.5, QStringLiteral("red"));
    return;
  }
  // The plot's own note for a failure; the labels and the redraw after it still run.
  bool mapDrawn = false;
  try {
    const auto readRanges = [this] {
      tr_ = {fieldNumber(form.xminValue, QStringLiteral("x min")),
             fieldNumber(form.xmaxValue, QStringLiteral("x max"))};
      wr = {fieldNumber(form.yminValue, QStringLiteral("y min")), fieldNumber(form.ymaxValue, QStringLiteral("y max"))};
      twr = {tr_[0], tr_[1], wr[0], wr[1]};
      tsc = parseBackgroundPoints(form.xbgValue->text());
    };
    requireKind(d(), QStringList{current}, true);
    if (mode == QLatin1String("Selected")) {
      nd = QStringList{current};
      w = {fieldNumber(form.yValue, QStringLiteral("y"))};
      t = {fieldNumber(form.xValue, QStringLiteral("x"))};
      readRanges();
      line2Dx = line2Dy = nullptr;
      cs2D = nullptr;
      ax2D->clear();
      TickParams tp;
      tp.direction = QStringLiteral("in");
      tp.pad = -25;
      tp.labelColor = parseColor(axcolor2D).value_or(QColor(Qt::black));
      ax2D->tickParams(tp);
      lineplotdyn = plotdyn(plotModeNumber::left, false, tsc);
      lineplotspec = plotspec(plotModeNumber::right, false, tsc);
    } else {
      const ModeRow* row = mapModeRow(mode);
      if (!row) throw Error(QStringLiteral("No plot mode named ") + mode);
      if (form.dataList->count() == 0) needs.warn(QString::fromLatin1(row->warning));
      nd = rowsOf(form.dataList);
      requireKind(d(), nd, true);
      w = numbersOf(form.yList);
      t = numbersOf(form.xList);
      readRanges();
      lineplotdyn = plotdyn(row->left, true, tsc);
      lineplotspec = plotspec(row->right, true, tsc);
      line2Dx = line2Dy = nullptr;
      cs2D = nullptr;
      ax2D->clear();
    }
    plotxyz(d(), plotModeNumber::map, QStringList{current}, t, twr, ax2D, QStringLiteral("-"),
            form.darkCheck->isChecked() ? QStringLiteral("twilight") : QStringLiteral("jet"), true, tsc);
    mapDrawn = true;
    updateSliderLoc();
    cosmeticsAfterSubmit();
    // The figures are drawn once, at the end: the label step between changes nothing on the axes.
    succeeded();
  } catch (const std::exception& e) {
    genLogforException();
    // The map of the data set before must not stand under this one's name.
    if (!mapDrawn) clearUndrawnMap();
    showPopInfo(false, statusBar(), failureNote(e), nullptr, 0.5, QStringLiteral("red"));
  }
}

void plotArea::plotCurves(const QString& current, const QString& mode) {
  if (mode == QLatin1String("Multiple")) {
    if (form.dataList->count() == 0)
      needs.warn(QStringLiteral("Multiple mode: Add files to <FONT COLOR='#800000'> Data List </FONT>"));
    nd = rowsOf(form.dataList);
  } else {
    nd = QStringList{current};
  }
  try {
    xr = {fieldNumber(form.xminValue, QStringLiteral("x min")), fieldNumber(form.xmaxValue, QStringLiteral("x max"))};
    yr = {fieldNumber(form.yminValue, QStringLiteral("y min")), fieldNumber(form.ymaxValue, QStringLiteral("y max"))};
    xyr = {xr[0], xr[1], yr[0], yr[1]};
  } catch (const Error& e) {
    showPopInfo(false, statusBar(), QString::fromStdString(e.what()), nullptr, 0.5, QStringLiteral("red"));
    return;
  }
  // The plot's own note for a failure; the labels and the redraw after it still run.
  try {
    tsc = parseBackgroundPoints(form.xbgValue->text());
    const bool toLeft = form.graphsel->currentText() == QLatin1String("plot left");
    if (toLeft || form.graphsel->currentText() == QLatin1String("plot right")) {
      optsWindow* opts = toLeft ? optsDynW.get() : optsSpecW.get();
      Figure* fig = toLeft ? figdyn : figspec;
      Axes* ax = toLeft ? axdyn : axspec;
      customAxClear(ax, opts->holdcb->isChecked());
      if (nd.isEmpty()) throw Error("the data list is empty");
      requireKind(d(), nd, false);
      plotxymode(fig, ax, opts->absz->isChecked(), tsc);
      addLabel(ax, opts);
      fig->draw();
    }
    succeeded();
  } catch (const std::exception& e) {
    genLogforException();
    showPopInfo(false, statusBar(), failureNote(e), nullptr, 0.5, QStringLiteral("red"));
  }
}

}  // namespace kv
