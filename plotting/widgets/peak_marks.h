#pragma once
// Marks at the highest peaks of the curves of a figure.
#include <Eigen/Core>

namespace kv {

class Axes;
class PlotCanvas;

// Joins the x and y data of every line of ax, in drawing order, marks its n highest peaks (height
// and prominence at least threshold percent of the largest y) and draws the canvas. Throws
// kv::Error for axes without lines.
void showMaxPeaks(Axes* ax, PlotCanvas* canvas, int n, bool show = true, double threshold = 10);
// The boxed label "x.x" with an arrow to the peak (xp, yp), placed by the peak's share of the series' maxima.
void annot_max(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double xp, double yp, Axes* ax);

}  // namespace kv
