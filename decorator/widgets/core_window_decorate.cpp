// The workspace's half of the Decorate page: drawing the chosen curves, the marker pass, the
// font pass and the figure copy.
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "decorator/decor_draw.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/plot_decorator.h"
#include "plotting/colour_wheel.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Reads a field through pyFloat and throws kv::Error naming the widget's objectName and its text;
// decSubmitButton uses it for the x limits, the normalisation value and the y limits, so one bad
// field stops the whole draw.
double numberOf(const QLineEdit* field) {
  const auto v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("The field %1 does not hold a number: %2").arg(field->objectName(), field->text()));
  return *v;
}

// The fourth fraction becomes the colour's alpha, so a colour item with an opacity part draws
// translucent.
QColor colourOf(const std::array<double, 4>& c) { return QColor::fromRgbF(c[0], c[1], c[2], c[3]); }

// Only three parts are passed, so the colour keeps QColor's default full opacity.
QColor colourOf(const Rgb& c) { return QColor::fromRgbF(c[0], c[1], c[2]); }

// The span views the array's own storage, so the array must outlive the plot call that reads it.
std::span<const double> spanOf(const Eigen::ArrayXd& a) { return {a.data(), static_cast<size_t>(a.size())}; }

}  // namespace

// The splitters are sized from the fW and fH spin boxes before the presets load; applyFonts runs
// again last so the figure ends with the font widgets as prefimp_Dec and prefimp leave them.
void coreWindow::decoratePageInserted() {
  plotDecorator* dec = plotDec;
  const QString width = QStringLiteral("width");
  dec->splitterValueChanged(dec->mainSplitter, dec->fW->value(), width);
  dec->splitterValueChanged(dec->plotSplitter, dec->fH->value(), QStringLiteral("height"));
  dec->splitterMoved(dec->fW, dec->framePlot->width(), width);
  applyFonts();
  prefimp_Dec();
  dec->makeTight();
  dec->prefimp();
  applyFonts();
}

// keepTitle true leaves the title text in place; the legend and every line go either way.
void coreWindow::customAxisClearDec(Axes* ax, bool keepTitle) {
  ax->removeLegend();
  if (!keepTitle) ax->setTitle(QString());
  for (Line* l : ax->lines()) ax->removeLine(l);
}

void coreWindow::customAutoScale(Axes* ax) { ax->autoscale(AxisWhich::Both); }

// Clears the axes, builds per-slot colours, markers and x ranges over all n curve rows, then draws
// each selected curve, giving the k-th selected curve slot k. A thrown error is logged; lines
// drawn before it stay on the axes, but plotDecLines stays empty because it is filled only after
// the loop.
void coreWindow::decSubmitButton() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  try {
    Axes* ax = p->axMain;
    const QString key = p->dataBox->currentText();
    customAxisClearDec(ax, true);
    // The lines it named are gone; the marker pass must not reach them after a failed draw.
    plotDecLines.clear();
    const int n = p->rcList->count();

    // Slots are numbered by the order of the selection, not by row.
    std::vector<std::vector<double>> colourSlots;
    if (p->custColors->isChecked()) {
      // A slot whose item is missing or does not parse takes an evenly spaced hue: with n = 4,
      // slot 2 gets h2rgb(0.5).
      for (int i = 0; i < n; ++i) {
        std::optional<std::vector<double>> c;
        if (QListWidgetItem* item = p->cList->item(i)) c = decorColourItem(item->text());
        if (!c) {
          const Rgb hue = h2rgb(static_cast<double>(i) / n);
          c = std::vector<double>{hue[0], hue[1], hue[2]};
        }
        colourSlots.push_back(*c);
      }
    }
    std::vector<DecorMarkerSlot> markerSlots;
    if (p->custMarkers->isChecked()) {
      for (int i = 0; i < n; ++i) {
        QListWidgetItem* item = p->mList->item(i);
        const QString text = item ? item->text() : QString();
        markerSlots.push_back(decorMarkerItem(item ? &text : nullptr));
      }
    }
    std::optional<std::pair<double, double>> single;
    std::vector<std::pair<double, double>> rangeSlots;
    if (p->xrCb->isChecked()) {
      for (int i = 0; i < n; ++i) {
        std::optional<std::pair<double, double>> r;
        if (QListWidgetItem* item = p->xrList->item(i)) r = decorRangeItem(item->text());
        // A slot without a readable range falls back to the x extent of curve i of the current
        // data set.
        if (!r) r = decorExtent(dDec().at(key).xAll.at(static_cast<size_t>(i)));
        rangeSlots.push_back(*r);
      }
    } else if (p->custcb->isChecked() && p->xlimcb->isChecked()) {
      // Only reached when xrCb is off, so per-curve ranges take precedence over the single min and
      // max fields.
      single = std::pair{numberOf(p->xminValue), numberOf(p->xmaxValue)};
    }

    const bool cust = p->custcb->isChecked();
    const FigureStyle& style = ax->figure()->style();
    QList<Line*> drawn;
    int k = 0;
    for (QListWidgetItem* rowItem : p->rcList->selectedItems()) {
      const int row = p->rcList->row(rowItem);
      const DecorDataSet& set = dDec().at(key);
      // The stored arrays are drawn as they are; a step that changes them works on copies.
      const Eigen::ArrayXd& xStored = set.xAll.at(static_cast<size_t>(row));
      const Eigen::ArrayXd& yStored = set.yAll.at(static_cast<size_t>(row));
      // Copy on write: the first step that changes a curve copies both arrays, so dDec keeps the
      // values as read for the next draw.
      std::optional<Eigen::ArrayXd> xOwn, yOwn;
      auto own = [&] {
        if (!xOwn) xOwn = xStored;
        if (!yOwn) yOwn = yStored;
      };
      auto xNow = [&]() -> const Eigen::ArrayXd& { return xOwn ? *xOwn : xStored; };
      auto yNow = [&]() -> const Eigen::ArrayXd& { return yOwn ? *yOwn : yStored; };

      std::optional<std::pair<double, double>> range = single;
      if (!rangeSlots.empty()) range = rangeSlots[static_cast<size_t>(k)];
      if (range) {
        own();
        decorCut(*xOwn, *yOwn, range->first, range->second);
      }
      // Only the exact text "0" skips the subtraction; "0.0" still runs it.
      if (cust && p->xbgValue->text() != QLatin1String("0")) {
        own();
        decorSubtractBackground(*xOwn, *yOwn, p->xbgValue->text());
      }
      if (cust && p->xnormcb->isChecked()) {
        const double xn = numberOf(p->xnormValue);
        own();
        decorNormalise(*xOwn, *yOwn, xn);
      }
      // The k-th formula goes with the k-th selected curve; a formula that throws leaves x as it
      // was, and a shorter list leaves the later curves untouched.
      if (p->fxcb->isChecked() && k < p->fxList->count()) {
        try {
          xOwn = fx(p->fxList->item(k)->text(), xNow());
        } catch (...) {
        }
      }
      if (p->fycb->isChecked() && k < p->fyList->count()) {
        try {
          // The y formula receives the x values after any x formula has run.
          yOwn = fly(p->fyList->item(k)->text(), yNow(), xNow());
        } catch (...) {
        }
      }
      // These references stay valid until the plot call, as xOwn, yOwn and the stored arrays all
      // outlive the loop body.
      const Eigen::ArrayXd& x = xNow();
      const Eigen::ArrayXd& y = yNow();

      LineProps props;
      props.label = rowItem->text();
      // Colour precedence is custom slots, then RGB hues, then CMY hues, then the style's cycle by
      // k modulo its length; with n = 4 the RGB mode gives curve k = 3 the hue h2rgb(0.75).
      if (!colourSlots.empty()) props.color = colourOf(decorColourOf(colourSlots[static_cast<size_t>(k)]));
      else if (p->rgbMode->isChecked()) props.color = colourOf(h2rgb(static_cast<double>(k) / n));
      else if (p->cmyMode->isChecked()) props.color = colourOf(h2rgbCmy(static_cast<double>(k) / n));
      else props.color = style.cycle[static_cast<size_t>(k) % style.cycle.size()];
      // A null code means setMarker is not called and the line keeps the figure layer's default
      // marker.
      QChar markerCode;
      if (!markerSlots.empty()) {
        const DecorMarkerSlot& m = markerSlots[static_cast<size_t>(k)];
        markerCode = decorMarkerCode(m.marker);
        props.lineStyle = decorLineStyleCode(m.lineStyle);
        props.fillStyle = decorFillStyleCode(p->markerFilled->currentText());
      } else {
        props.lineStyle = QStringLiteral("-");
        // The marker pass sets the fill style; taking it now spares it remaking the line.
        const QString fill = p->markerFilled->currentText();
        // Other fill names are left for applyMarkers, which then remakes the line to set them.
        if (fill == QLatin1String("full") || fill == QLatin1String("none")) props.fillStyle = fill;
      }
      props.markerSize = decorMarkerSize(p->mS->value());
      props.markerEdgeWidth = decorMarkerEdgeWidth(p->mE->value());
      props.lineWidth = decorTenth(p->mL->value());
      // Pairing and the x or y formulas can leave the two arrays of unequal length; this stops the
      // draw before plotting them.
      if (x.size() != y.size())
        throw Error(QStringLiteral("The curve %1 has %2 x and %3 y values").arg(props.label).arg(x.size()).arg(y.size()));
      Line* line = ax->plot(spanOf(x), spanOf(y), props);
      if (!markerCode.isNull()) line->setMarker(markerCode);
      drawn << line;
      ++k;
    }
    plotDecLines = drawn;
    // Runs after plotDecLines is set, so the marker pass reaches exactly the lines just drawn.
    applyMarkers();
    p->addInfoToAx(p->legends->text(), QStringLiteral("legends"));
    customAutoScale(ax);
    if (p->ann) {
      ax->removeText(p->ann);
      p->ann = nullptr;
    }
    // Set after customAutoScale so typed y limits override the automatic ones.
    if (p->ylimcb->isChecked()) {
      const double a = numberOf(p->yminValue), b = numberOf(p->ymaxValue);
      // The library refuses limits that are not finite; the view then stays.
      if (std::isfinite(a) && std::isfinite(b)) ax->setYLim(a, b);
    }
    p->addInfoToAx(p->figLabel->text(), QStringLiteral("label"));
    // Any other choice turns scientific notation off for the y axis.
    if (p->yAxisNotation->currentText() == QLatin1String("Scientific notation")) ax->setScientific(AxisWhich::Y, true, -2, 2);
    else ax->setScientific(AxisWhich::Y, false);
    applyFonts();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::applyMarkers() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  try {
    const QChar markerCode = decorMarkerCode(p->marker->currentText());
    const QString lineStyle = decorLineStyleCode(p->markerLine->currentText());
    const QString fill = decorFillStyleCode(p->markerFilled->currentText());
    const double ms = decorMarkerSize(p->mS->value());
    const double mew = decorMarkerEdgeWidth(p->mE->value());
    const double lw = decorTenth(p->mL->value());
    // With custom markers each line keeps the marker, line style and fill it was drawn with; only
    // size, widths and line width follow the shared controls.
    const bool own = p->custMarkers->isChecked();
    Axes* ax = p->axMain;
    // The figure layer sets a line's edge width and fill style only when the line is made, so
    // such a change makes the line anew; the lines after it move behind it to keep their order.
    bool remade = false;
    for (Line*& line : plotDecLines) {
      if (!own) {
        line->setMarker(markerCode);
        line->setLineStyle(lineStyle);
      }
      line->setMarkerSize(ms);
      line->setLineWidth(lw);
      const QString wantFill = own ? line->fillStyle() : fill;
      if (line->markerEdgeWidth() != mew || line->fillStyle() != wantFill) {
        LineProps props;
        props.color = line->color();
        props.label = line->label();
        props.lineStyle = line->lineStyle();
        props.markerSize = ms;
        props.lineWidth = lw;
        props.markerEdgeWidth = mew;
        props.fillStyle = wantFill;
        Line* copy = ax->plot(line->xdata(), line->ydata(), props);
        copy->setMarker(line->marker());
        ax->removeLine(line);
        // The reference replaces the entry in plotDecLines, so later passes reach the new line,
        // not the removed one.
        line = copy;
        remade = true;
      } else if (remade) {
        ax->moveToEnd(line);
      }
    }
    // The legend is rebuilt because remade lines are new objects; this also runs applyFonts.
    decUpdateLegend();
    p->mMain->draw();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::decUpdateLegend() {
  plotDec->holdDrawsUntilIdle();
  // The legend is built anew from the legends field, then applyFonts gives it the legend font.
  plotDec->addInfoToAx(plotDec->legends->text(), QStringLiteral("legends"));
  applyFonts();
}

void coreWindow::applyFonts() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  try {
    Axes* ax = p->axMain;
    // Every free text on the axes, such as the figure label, takes the label font settings.
    for (Text* t : ax->texts()) {
      t->setFontSize(p->labelFont->value());
      t->setFontFamily(p->labelFname->currentText());
      t->setBold(p->labelBold->isChecked());
    }
    Text* title = ax->titleText();
    title->setFontSize(decorTitleSize(p->titleFont->value()));
    title->setFontFamily(p->titleFname->currentText());
    title->setBold(p->titleBold->isChecked());
    for (Text* label : {ax->xlabelText(), ax->ylabelText()}) {
      label->setFontSize(p->xyFont->value());
      label->setFontFamily(p->xyFname->currentText());
      label->setBold(p->xyBold->isChecked());
    }
    // Skipped when no legend exists, as after a draw with nothing selected.
    if (Legend* legend = ax->currentLegend()) {
      legend->setFontSize(p->legFont->value());
      legend->setFont(p->legendsFname->currentText(), p->legendsBold->isChecked());
    }
    ax->setFrameWidth(decorTenth(p->frameW->value()));
    TickParams major;
    major.length = decorTickLength(p->xyTicksL->value());
    major.width = decorTenth(p->xyTicksW->value());
    major.labelSize = p->xyTicks->value();
    major.labelBold = p->xyTickBold->isChecked();
    ax->tickParams(major);
    if (p->minorTickcb->isChecked()) {
      ax->setMinorTicksOn(true);
      TickParams minor;
      minor.minor = true;
      minor.length = decorTickLength(p->xyMinorTicksL->value());
      minor.width = decorTenth(p->xyMinorTicksW->value());
      ax->tickParams(minor);
    } else {
      ax->setMinorTicksOn(false);
    }
    // Tick labels take the figure's family, which is the axis labels' family.
    ax->figure()->setFontFamily(p->xyFname->currentText());
    // Sizes change the layout, so the figure is tightened before the redraw.
    p->makeTight();
    p->mMain->draw();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::applyFontsAll() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  const int v = p->allFonts->value();
  // Marker sizes, frame and tick widths are set to the same value as the fonts; each spin box
  // clamps it to its own range.
  for (QSpinBox* box : {p->labelFont, p->titleFont, p->xyFont, p->legFont, p->frameW, p->xyTicks, p->xyTicksL,
                        p->xyTicksW, p->mS, p->mE, p->mL})
    box->setValue(v);
  applyFonts();
}

void coreWindow::applyFontsLabels(bool checkMark) {
  plotDec->holdDrawsUntilIdle();
  // Unchecking changes nothing on the figure; only a check re-applies the fonts.
  if (checkMark) applyFonts();
}

void coreWindow::copyfigDec(PlotCanvas* fromcanvas, const QString& formatFig) {
  try {
    // The file shows the figure as laid out after the last change.
    if (fromcanvas == plotDec->mMain) plotDec->drawHeldNow();
    // Figures made from now on take Times at the workspace's font size, as after the toolbars' copy.
    NavigationToolbar_new::setSvgCopyStyle(QStringLiteral("Times"), fontsizeval->value());
    // Each copy writes the same file name under Saved Figures, replacing the previous copy of that
    // format.
    const QString path = QDir(makeFolderinDocuments(QStringLiteral("Saved Figures")))
                             .filePath(QStringLiteral("tempimg.") + formatFig);
    // Only "png" in any letter case gives a PNG, passing 1200 to savePng; any other format text is
    // written as SVG under that extension.
    if (formatFig.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) fromcanvas->figure->savePng(path, 1200, true);
    else fromcanvas->figure->saveSvg(path, true);
    copyFileUrlToClipboard(path);
  } catch (...) {
    genLogforException();
  }
}

}  // namespace kv
