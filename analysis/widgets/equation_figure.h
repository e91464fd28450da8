#pragma once
// The equation figure of the Fit and FFT pages: the fit formula as math text on an empty axes.
#include <QString>

namespace kv {

class Axes;
class PlotCanvas;

// Draws "$latex$" in the middle of ax, without axis or frame. A formula the typesetter refuses is
// not drawn; it throws kv::Error naming the reason (the handler's red note).
void drawEquation(Axes* ax, PlotCanvas* canvas, const QString& latex);

}  // namespace kv
