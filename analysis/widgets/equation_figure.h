#pragma once
// The equation figure of the Fit and FFT pages: the fit formula as math text on an empty axes.
#include <QString>

class QApplication;
class QWidget;

namespace kv {

class Axes;
class PlotCanvas;

// Draws "$latex$" in the middle of ax, without axis or frame. A formula the typesetter refuses is
// not drawn; it throws kv::Error naming the reason (the handler's red note).
void drawEquation(Axes* ax, PlotCanvas* canvas, const QString& latex);

// The canvas of a page's equation figure, "eqcanvas": 5% of the screen's height tall, and no less,
// so that the strip it sits in is never laid out to its toolbar alone with the formula out of view.
PlotCanvas* equationCanvas(QWidget* page, QApplication* app, int screenHeight);

}  // namespace kv
