// The workspace's interaction with its figures: sliders and cursor lines, the press on the map,
// XY curves, labels, font size, limits from the data.
#include "plotting/widgets/plot_area.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "common/array_span.h"
#include "common/value_range.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/nearest_index.h"
#include "import/operators.h"
#include "plotting/colour_wheel.h"
#include "plotting/figure/figure.h"
#include "plotting/figure/navigation_toolbar.h"
#include "plotting/slices.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/peak_marks.h"
#include "plotting/xy_curves.h"
#include "plotting/widgets/plot_area.h"

namespace kv {

namespace {

bool hasLine(const Axes* ax, const Line* line) {
  if (!ax || !line) return false;
  const auto lines = ax->lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}


// Replaces a cursor line of ax by a new one at v; the old one must still be on the axes.
Line* replaceCursor(Axes* ax, Line*& line, double v, bool vertical, const QColor& color, std::optional<double> alpha) {
  if (!hasLine(ax, line)) throw Error("There is no cursor line to move: nothing has been plotted yet");
  mapSlicesFrame::placeCursor(ax, line, v, vertical, color, alpha);
  return line;
}

QStringList rowsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A normalisation text that is no number counts as 0 (divide by the largest absolute value).
double normValue(const QLineEdit* field) { return pyFloat(field->text()).value_or(0.0); }

double fieldValue(const QLineEdit* field) {
  const auto v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("The field %1 does not hold a number: %2").arg(field->objectName(), field->text()));
  return *v;
}

// The columns of a map that a right slice at x with these background points reads: the slice
// is then computed over a few columns instead of copying the whole map at every slider step.
DataSet columnsFor(const DataSet& s, double x, const std::vector<double>& points) {
  std::vector<Eigen::Index> cols{v2in(s.t, x)};
  if (backgroundPointsSet(points))
    for (double p : points) cols.push_back(v2in(s.t, p));
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  Eigen::ArrayXd t(Eigen::Index(cols.size()));
  RowMajorArray dd(s.d.rows(), Eigen::Index(cols.size()));
  for (size_t k = 0; k < cols.size(); ++k) {
    t[Eigen::Index(k)] = s.t[cols[k]];
    dd.col(Eigen::Index(k)) = s.d.col(cols[k]);
  }
  return DataSet::map(s.a, std::move(t), s.w, std::move(dd));
}



}  // namespace

// ---- sliders and cursor lines ----

namespace {

bool selectedMode(const plotArea* ws) { return ws->needs.plotMode() == QLatin1String("Selected"); }

// The request the plot action makes for the single line of "Selected" (left: at y, right: at x),
// so that a live slice runs the same chain and keeps pairing values with the drawn positions.
SliceRequest selectedRequest(const plotArea* ws, bool left, double value) {
  if (ws->nd.isEmpty()) throw Error("Nothing has been plotted yet");
  if (ws->tr_.size() < 2 || ws->wr.size() < 2) throw Error("Nothing has been plotted yet");
  SliceRequest req;
  req.plmd = left ? plotModeNumber::left : plotModeNumber::right;
  req.nd = QStringList{ws->nd.front()};
  req.wt = {value};
  req.twr = {ws->tr_[0], ws->tr_[1], ws->wr[0], ws->wr[1]};
  req.multmode = false;
  req.tscatter = ws->tsc;
  req.normat = (left ? ws->form.xnormcb : ws->form.ynormcb)->isChecked();
  req.norm = normValue(left ? ws->form.xnormValue : ws->form.ynormValue);
  req.absmode = left ? ws->optsDynW->absz->isChecked() : ws->optsSpecW->flipz->isChecked();
  ws->readSliceControls(req, left);
  return req;
}

}  // namespace

double plotArea::sliderxOwn() const { return xAlong ? xAlong->ownAt(sliderx->value()) : sliderxValue(); }
double plotArea::slideryOwn() const { return yAlong ? yAlong->ownAt(slidery->value()) : slideryValue(); }

void plotArea::sliderxvaluechange(int) {
  const double x = sliderxOwn();
  form.xValue->setText(qpyRepr(x));
  // Before any plot there is nothing to move.
  if (nd.isEmpty()) return;
  // A move whose line a plot action has just removed stops there with a log entry.
  try {
    if (selectedMode(this)) {
      if (!hasLine(axspec, lineplotspec)) throw Error("There is no right slice to update: nothing has been plotted yet");
      const DataSet* s = d().find(nd.front());
      if (!s) throw Error(QStringLiteral("No data set named ") + nd.front());
      DataDict few;
      few[nd.front()] = columnsFor(*s, x, tsc);
      computeSlices(few, selectedRequest(this, false, x), [this](SliceLine&& sl) {
        lineplotspec->setData(spanOf(sl.x), spanOf(sl.y));
      });
    }
    const double at = mapGrid.drawnX(x);
    replaceCursor(axdyn, linedyn, at, true, Qt::red, std::nullopt);
    replaceCursor(ax2D, line2Dx, at, true, Qt::white, std::nullopt);
    figdyn->draw();
    figspec->draw();
    draw_blit(m2D, ax2D, line2Dx);
  } catch (const Error&) {
    genLogforException();
  }
}

void plotArea::slideryvaluechange(int) {
  const double y = slideryOwn();
  form.yValue->setText(qpyRepr(y));
  if (nd.isEmpty()) return;
  // A move whose line a plot action has just removed stops there with a log entry.
  try {
    const bool selected = selectedMode(this);
    if (selected) {
      if (!hasLine(axdyn, lineplotdyn) || !hasLine(axspec, linespec))
        throw Error("There is no left slice to update: nothing has been plotted yet");
      computeSlices(d(), selectedRequest(this, true, y), [this](SliceLine&& sl) {
        lineplotdyn->setData(spanOf(sl.x), spanOf(sl.y));
      });
    }
    const double at = mapGrid.drawnY(y);
    replaceCursor(axspec, linespec, at, true, Qt::red, std::nullopt);
    replaceCursor(ax2D, line2Dy, at, false, Qt::white, std::nullopt);
    if (selected) {
      try {
        // The limits stay and the update goes on.
        const auto mm = nanMinMax(lineplotdyn->ydata());
        if (!mm) throw Error("The slice holds only NaN");
        axdyn->setYLim(mm->first - 0.05 * std::abs(mm->first), mm->second + 0.05 * std::abs(mm->second));
      } catch (const Error&) {
        genLogforException();
      }
    }
    figspec->draw();
    figdyn->draw();
    draw_blit(m2D, ax2D, line2Dy);
  } catch (const Error&) {
    genLogforException();
  }
}

void plotArea::sliderxvaluereleased() {
  const double x = sliderxOwn();
  form.xValue->setText(qpyRepr(x));
  t = {x};
  if (nd.isEmpty()) return;
  // A release whose line a plot action has removed stops there with a log entry.
  try {
    const double at = mapGrid.drawnX(x);
    replaceCursor(axdyn, linedyn, at, true, Qt::red, 0.25);
    // The cursor layer is buffered apart from the map: moving both cursors needs no fresh map image.
    replaceCursor(ax2D, line2Dx, at, true, Qt::white, 0.35);
    replaceCursor(ax2D, line2Dy, mapGrid.drawnY(fieldValue(form.yValue)), false, Qt::white, 0.35);
    fig2D->draw();
    figdyn->draw();
  } catch (const Error&) {
    genLogforException();
  }
}

void plotArea::slideryvaluereleased() {
  const double y = slideryOwn();
  form.yValue->setText(qpyRepr(y));
  w = {y};
  if (nd.isEmpty()) return;
  // A release whose line a plot action has removed stops there with a log entry.
  try {
    const double at = mapGrid.drawnY(y);
    replaceCursor(axspec, linespec, at, true, Qt::red, 0.25);
    replaceCursor(ax2D, line2Dy, at, false, Qt::white, 0.35);
    replaceCursor(ax2D, line2Dx, mapGrid.drawnX(fieldValue(form.xValue)), true, Qt::white, 0.35);
    fig2D->draw();
    figspec->draw();
  } catch (const Error&) {
    genLogforException();
  }
}

void plotArea::onClick2D(const FigureMouseEvent& e) {
  // Only the map itself moves the slices: not its colour bar, not a press that zooms or pans.
  if (!ax2D || e.inaxes != ax2D) return;
  if (m2DTlb && m2DTlb->mode() != NavigationToolbar::Mode::None) return;
  // Under an axis formula the press takes the column (row) drawn nearest the pointer and its own
  // value, the one the slider and the slices use. Without one: x as the slider would hold it
  // (steps of 1/sliderxPrec), y in full.
  const std::optional<double> ownX = mapGrid.ownX(e.xdata), ownY = mapGrid.ownY(e.ydata);
  form.xValue->setText(qpyRepr(ownX ? *ownX : std::trunc(e.xdata * sliderxPrec) / sliderxPrec));
  form.yValue->setText(qpyRepr(ownY.value_or(e.ydata)));
  submitButtonPushed();
}

// ---- XY curves ----

Line* plotArea::plotxy(const DataDict& dd, const QStringList& keys, const std::vector<double>& range, Figure*,
                         Axes* ax, bool absmode, const QString& marker, const std::vector<double>& tscatter,
                         bool showleg, bool normatx, double xnorm) {
  const bool left = ax == axdyn;
  legendtext_dyn.clear();
  legendtext_spec.clear();
  QStringList& legends = left ? legendtext_dyn : legendtext_spec;
  optsWindow* own = left ? optsDynW.get() : optsSpecW.get();
  if (range.size() < 2) throw Error("No x range to cut the curves to");

  XYRequest req;
  req.nd = keys;
  for (size_t i = 0; i < 4 && i < range.size(); ++i) req.xyr[i] = range[i];
  req.absmode = absmode;
  req.tscatter = tscatter;
  req.normatx = normatx;
  req.xnorm = xnorm;
  const backgroundChoice bg = needs.background();
  req.bgOn = bg.on;
  req.bgRows = bg.rows;
  req.customFormula = bg.customFormula;
  req.xFormulaOn = (left ? form.fycb : form.fxcb)->isChecked();
  req.xFormulas = rowsOf(left ? form.fyList : form.fxList);
  req.yFormulaOn = (left ? form.flzcb : form.frzcb)->isChecked();
  req.yFormulas = rowsOf(left ? form.flzList : form.frzList);
  req.rotate = optsDynW->rotateCb->isChecked();

  QCheckBox* customBox = left ? clrCbdyn : clrCbspec;
  const QList<std::array<double, 3>>& customColours = (left ? clxdlgL : clxdlgR)->cListItems;
  const QString lineStyle = form.markerlsx->currentText();
  const int held = static_cast<int>(ax->lines().size());
  Line* last = nullptr;

  const XYResult res = computeXYCurves(dd, req, [&](XYCurve&& c) {
    LineProps p = dataLineProps(marker, lineStyle);
    if (form.rgbcol->isChecked()) {
      p.color = rgbColor(h2rgb(c.wheelFraction));
    } else if (customBox->isChecked()) {
      if (c.customIndex >= customColours.size())
        throw Error(QStringLiteral("The colour list has no colour for curve %1").arg(c.customIndex + 1));
      p.color = rgbColor(customColours[c.customIndex]);
    } else {
      p.color = nextCycleColour(cycleUsed, ax);
    }
    last = ax->plot(spanOf(c.x), spanOf(c.y), p);
    legends << c.legend;
    const char* warning = c.operationFailed ? kOperatedLengthNote : c.differentX ? kOperatedXNote : nullptr;
    if (warning) {
      showPopInfo(false, statusBar(), QString::fromLatin1(warning), nullptr, std::nullopt, QStringLiteral("orange"));
      if (!plotWarnings.contains(QString::fromLatin1(warning))) plotWarnings << QString::fromLatin1(warning);
    }
  });
  for (const auto& [lo, hi] : res.minmax) minmax_xy << lo << hi;

  ax->setScientific(AxisWhich::Y, own->sciCb->isChecked(), -2, 2);
  ax->setYAxisRight(optsDynW->rightCb->isChecked());
  ax->setXAxisTop(optsDynW->topCb->isChecked());

  if (res.limitsFailed || !res.xlim || !res.ylim) {
    std::puts("all nan encountered");
    if (res.drawn > 0 && !plotWarnings.contains(QLatin1String(kNothingFiniteNote)))
      plotWarnings << QString::fromLatin1(kNothingFiniteNote);
  } else {
    ax->setXLim(res.xlim->first, res.xlim->second);
    ax->setYLim(res.ylim->first, res.ylim->second);
  }

  if (showleg) xyLegend(ax, legends, held, own->needShortLeg->isChecked());
  if (optsDynW->coloredAxesCb->isChecked() && last) {
    const QColor c = last->color();
    TickParams tp;
    tp.color = c;
    tp.labelColor = c;
    ax->tickParams(tp);
    ax->setLabelColor(AxisWhich::Both, c);
  }
  if (!last) throw Error("No curve was drawn");
  return last;
}

void plotArea::xyLegend(Axes* ax, const QStringList& legends, int held, bool shorten) {
  QStringList texts = legends;
  if (shorten) texts = legshorten(texts);
  // Curves kept by Hold come first on the axes; the texts name this plot's curves only.
  QStringList paired;
  for (int i = 0; i < held; ++i) paired << QString();
  paired << texts;
  LegendProps lp;
  lp.frameAlpha = 0.25;
  lp.columns = std::max(1, form.legCols->value());
  lp.draggable = false;
  ax->removeLegend();
  ax->legend(paired, lp);
}

Line* plotArea::plotxymode(Figure* fig, Axes* ax, bool absmode, const std::vector<double>& tscIn) {
  minmax_xy.clear();
  const double xnorm = fieldValue(form.xnormValue);
  Line* last = plotxy(d(), nd, xyr, fig, ax, absmode, form.markerx->currentText(), tscIn, form.legcb->isChecked(),
                      form.xnormcb->isChecked(), xnorm);
  optsWindow* own = ax == axdyn ? optsDynW.get() : optsSpecW.get();
  showMaxPeaks(ax, fig->canvas(), own->peaksNo->value(), own->showPeaksCb->isChecked());
  return last;
}

// ---- labels, fonts, legends, limits ----

void plotArea::importAxesLabels() {
  if (!optsDynW || !optsSpecW || !opts2DW) return;
  const ImportLayout layout = needs.importLayout();
  const bool xyz = layout.isXYZ();
  const QString &xl = layout.xlabel, &yl = layout.ylabel, &zl = layout.zlabel;
  optsDynW->graphVlabel->setText(xyz ? zl : yl);
  optsDynW->graphHlabel->setText(xl);
  optsSpecW->graphVlabel->setText(xyz ? zl : yl);
  optsSpecW->graphHlabel->setText(xyz ? yl : xl);
  QLineEdit* top = opts2DW->graphZlabel ? opts2DW->graphZlabel : opts2DW->graphVlabel;
  if (top) top->setText(xyz ? zl : QString());
}

namespace {

// Rebuilds the legend of one slice figure from its shown texts (or, when it has none and
// evenWithout is set, from the stored list), keeping each text with the line it named.
void rebuildLegend(Axes* ax, QStringList& stored, bool legendsOn, double size, int columns, bool evenWithout) {
  QStringList texts;
  if (Legend* lg = ax->currentLegend()) {
    stored = lg->texts();
    const auto named = lg->entryLines();
    const auto lines = ax->lines();
    const QStringList shown = lg->texts();
    for (Line* l : lines) {
      const auto it = std::find(named.begin(), named.end(), l);
      texts << (it == named.end() ? QString() : shown.value(qsizetype(it - named.begin())));
    }
  } else if (evenWithout) {
    texts = stored;
  } else {
    throw Error("The figure has no legend");
  }
  if (!legendsOn) return;
  LegendProps lp;
  lp.fontSize = size;
  lp.loc = QStringLiteral("best");
  lp.frameAlpha = 0;
  lp.columns = std::max(1, columns);
  lp.draggable = true;
  ax->removeLegend();
  ax->legend(texts, lp);
}

void setTitleSize(Axes* ax, double size) {
  if (!ax->title().isEmpty()) ax->setTitle(ax->title(), size);
}

void setLabelAndTickSize(Axes* ax, double size) {
  ax->setLabelFontSize(AxisWhich::Both, size);
  TickParams tp;
  tp.labelSize = size;
  ax->tickParams(tp);
}

}  // namespace

void plotArea::refineBtn(int) {
  const bool xyz = this->xyz();
  const bool on = form.refinecb->isChecked();
  const QString zTop = opts2DW->graphZlabel ? opts2DW->graphZlabel->text() : opts2DW->graphVlabel->text();
  const QString leftH = optsDynW->graphHlabel->text(), rightH = optsSpecW->graphHlabel->text();
  if (xyz) {
    xleftlb = on ? leftH : QStringLiteral("X");
    yleftlb = on ? zTop : QStringLiteral("Z");
    xrightlb = on ? rightH : QStringLiteral("Y");
    yrightlb = on ? zTop : QStringLiteral("Z");
    xtoplb = on ? leftH : QStringLiteral("X");
    ytoplb = on ? rightH : QStringLiteral("Y");
    ztoplb = on ? zTop : QStringLiteral("Z");
  } else {
    xleftlb = on ? leftH : QStringLiteral("X");
    yleftlb = on ? optsDynW->graphVlabel->text() : QStringLiteral("Y");
    xrightlb = on ? rightH : QStringLiteral("X");
    yrightlb = on ? optsSpecW->graphVlabel->text() : QStringLiteral("Y");
    xtoplb.clear();
    ytoplb.clear();
    ztoplb.clear();
  }
  setSliceLabels(xleftlb, yleftlb, xrightlb, yrightlb);
  ax2D->setXLabel(xtoplb);
  ax2D->setYLabel(ytoplb);
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);
  if (c_map_ax) {
    TickParams tp;
    tp.left = tp.bottom = tp.labelLeft = tp.labelBottom = xyz;
    c_map_ax->tickParams(tp);
    c_map_ax->setFrameOn(xyz);
    if (ColorBar* cb = c_map_ax->colorBar()) {
      cb->setTicksVisible(xyz);
      cb->setFrameOn(xyz);
      cb->setLabel(ztoplb);
    } else {
      c_map_ax->setYLabel(ztoplb);
      c_map_ax->setLabelRotation(AxisWhich::Y, 0);
    }
  }

  const double f = form.fontsizeval->value();
  const bool leftToo = xyz || form.graphsel->currentText() == QLatin1String("plot left");
  const bool rightToo = xyz || form.graphsel->currentText() == QLatin1String("plot right");
  for (Axes* ax : {axdyn, axspec}) {
    setLabelAndTickSize(ax, f);
    setTitleSize(ax, f);
  }
  if (leftToo) rebuildLegend(axdyn, legendtext_dyn, form.legcb->isChecked(), f, form.legCols->value(), true);
  if (rightToo) rebuildLegend(axspec, legendtext_spec, form.legcb->isChecked(), f, form.legCols->value(), true);
  figdyn->tightLayout();
  figspec->tightLayout();
  figspec->draw();
  figdyn->draw();
  fig2D->draw();
}

void plotArea::fontBtn(int size) {
  const double n = size;
  for (Axes* ax : {axspec, axdyn, ax2D, c_map_ax})
    if (ax) setLabelAndTickSize(ax, n);
  const bool xyz = this->xyz();
  const bool leftToo = xyz || form.graphsel->currentText() == QLatin1String("plot left");
  const bool rightToo = xyz || form.graphsel->currentText() == QLatin1String("plot right");
  const std::pair<Axes*, QStringList*> figs[] = {{axdyn, &legendtext_dyn}, {axspec, &legendtext_spec}};
  for (const auto& [ax, stored] : figs) {
    if ((ax == axdyn && !leftToo) || (ax == axspec && !rightToo)) continue;
    // A figure without a legend keeps none; the console says so and the others go on.
    try {
      rebuildLegend(ax, *stored, form.legcb->isChecked(), n, form.legCols->value(), false);
    } catch (const std::exception& e) {
      std::printf("%s\n", e.what());
    }
  }
  setTitleSize(axdyn, n);
  setTitleSize(axspec, n);
  // The figures are drawn in their new size even when the layout fails (logged).
  try {
    figdyn->tightLayout();
    figspec->tightLayout();
  } catch (const std::exception&) {
    genLogforException();
  }
  figspec->draw();
  figdyn->draw();
  fig2D->draw();
}

void plotArea::adjustlimits(QLineEdit* field, const QString& xyzName, const QString& xyName, const QString& which) {
  if (d().empty()) return;
  if (!field) throw Error("No field to fill");
  const QString key = needs.currentKey();
  const DataSet* s = d().find(key);
  if (!s) throw Error(QStringLiteral("No data set named ") + key);
  const bool xyz = this->xyz();
  const QString name = xyz ? xyzName : xyName;
  const Eigen::ArrayXd* a = name == QLatin1String("t")   ? &s->t
                            : name == QLatin1String("w") ? &s->w
                            : name == QLatin1String("x") ? &s->x
                            : name == QLatin1String("y") ? &s->y
                                                         : nullptr;
  if (!a) throw Error(QStringLiteral("No array named ") + name);
  const auto mm = nanMinMax(spanOf(*a));
  if (!mm) throw Error(QStringLiteral("The array %1 holds no number").arg(name));
  // Rounded outward so the limit never cuts off data.
  const int decimals = xyz ? 1 : 2;
  const bool low = which == QLatin1String("min");
  const double v = low ? mm->first : mm->second;
  const auto texts = outwardRangeText(v, v, decimals);
  field->setText(QString::fromStdString(low ? texts.first : texts.second));
}

}  // namespace kv
