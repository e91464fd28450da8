/*
 * Draws a formula as centred math text on an empty axes, and builds the fixed-height canvas that
 * shows it. Each call to drawEquation clears the axes first, so it always redraws from scratch.
 */
#include "analysis/widgets/equation_figure.h"

#include <QSizePolicy>

#include "common/errors.h"
#include "plotting/figure/figure.h"

namespace kv {

void drawEquation(Axes* ax, PlotCanvas* canvas, const QString& latex) {
  ax->clear();
  ax->setAxisOn(false);
  ax->setFrameOn(false);
  TextProps props;
  props.coords = Coords::Axes;
  props.fontSize = 12;
  props.hAlign = Qt::AlignHCenter;
  props.vAlign = Qt::AlignVCenter;
  Text* eq = ax->text(0.5, 0.4, QLatin1Char('$') + latex + QLatin1Char('$'), props);
  // A refused formula would show as raw text with its markup; the note says why it is missing.
  const QString problem = eq->layoutError();
  // The axes was cleared above, so removing a refused formula leaves the figure blank instead of
  // showing the previous formula.
  if (!problem.isEmpty()) ax->removeText(eq);
  canvas->draw();
  // The canvas is drawn before the throw, so the blank axes is on screen when the note reports the
  // reason.
  if (!problem.isEmpty()) throw Error(QStringLiteral("The formula cannot be typeset: ") + problem);
}

PlotCanvas* equationCanvas(QWidget* page, QApplication* app, int screenHeight) {
  auto* canvas = new PlotCanvas(page, app, 17.41, 2, 100);
  canvas->setObjectName(QStringLiteral("eqcanvas"));
  // Minimum and maximum height are the same, so the height is fixed. For example, a screen 1080
  // pixels high gives 54.
  const int height = static_cast<int>(0.05 * screenHeight);
  canvas->setMaximumSize(3000, height);
  canvas->setMinimumHeight(height);
  canvas->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return canvas;
}

}  // namespace kv
