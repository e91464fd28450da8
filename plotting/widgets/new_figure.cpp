/*
 * Builds the released-figure window: a central widget whose zero-margin vertical layout stacks a
 * toolbar over a canvas, the canvas taking stretch 10 against the toolbar's 0, so it gets nearly
 * all extra height.
 */
#include "plotting/widgets/new_figure.h"

#include <QVBoxLayout>

#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

newFigure::newFigure(QApplication* app_, QSizeF figsize, const QString& figlayout_)
    : QMainWindow(nullptr), app(app_), figlayout(figlayout_) {
  mainWidget = new QWidget(this);
  auto* layout = new QVBoxLayout(mainWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  figure_canvas = new PlotCanvas(mainWidget, app, figsize.width(), figsize.height());
  figure = figure_canvas->figure;
  axes = figure_canvas->axes;
  // The font family and size left by an earlier SVG copy become this figure's defaults; an empty
  // family or a size of zero or less leaves the figure's own.
  const QString family = NavigationToolbar_new::svgCopyFontFamily();
  if (!family.isEmpty()) figure->setFontFamily(family);
  if (NavigationToolbar_new::svgCopyFontSize() > 0) figure->setDefaultFontSize(NavigationToolbar_new::svgCopyFontSize());
  // Its own figure is released no further; its zoom and pan write nothing back.
  navigation_toolbar =
      new NavigationToolbar_new(figure_canvas, axes, app, {.autoZoomRange = false, .needReleaseFigure = false});
  layout->addWidget(navigation_toolbar, 0);
  layout->addWidget(figure_canvas, 10);
  setCentralWidget(mainWidget);
}

}  // namespace kv
