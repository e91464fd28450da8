#include "plotting/widgets/peak_marks.h"

#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/number_text.h"
#include "plotting/figure/figure.h"
#include "plotting/peaks.h"

namespace kv {

namespace {

double nanMax(const Eigen::ArrayXd& a) {
  double m = -std::numeric_limits<double>::infinity();
  for (double v : a)
    if (!std::isnan(v) && v > m) m = v;
  return m;
}

}  // namespace

void annot_max(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double xp, double yp, Axes* ax) {
  TextProps tp;
  tp.coords = Coords::Axes;
  tp.hAlign = Qt::AlignRight;
  tp.vAlign = Qt::AlignTop;
  tp.box = true;
  tp.boxPad = 0.3;
  tp.boxFace = Qt::white;
  tp.boxEdge = Qt::black;
  tp.boxEdgeWidth = 0.72;
  tp.draggable = true;
  ArrowProps arrow;
  arrow.style = QStringLiteral("->");
  arrow.connection = QStringLiteral("angle,angleA=0,angleB=60");
  // A series whose largest value is not positive has no meaningful share: the label goes to that edge.
  const auto share = [](double v, double top) { return top > 0 && std::isfinite(top) ? v / top : 1.0; };
  ax->annotate(qpyFormat("%.1f", xp), QPointF(xp, yp), QPointF(share(xp, nanMax(x)), share(yp, nanMax(y))), tp, arrow);
}

void showMaxPeaks(Axes* ax, PlotCanvas* canvas, int n, bool show, double threshold) {
  if (!show) return;
  const auto lines = ax->lines();
  if (lines.empty()) throw Error("The figure has no lines to mark peaks on");
  Eigen::Index total = 0;
  for (const Line* l : lines) total += Eigen::Index(l->ydata().size());
  Eigen::ArrayXd xs(total), ys(total);
  Eigen::Index at = 0;
  // The curves are joined end to end; their junction is a sample pair like any other.
  for (const Line* l : lines) {
    const auto& lx = l->xdata();
    const auto& ly = l->ydata();
    for (size_t k = 0; k < ly.size(); ++k, ++at) {
      xs[at] = k < lx.size() ? lx[k] : std::nan("");
      ys[at] = ly[k];
    }
  }
  const auto peaks = maxPeaks(ys, n > 0 ? size_t(n) : 0, threshold);
  for (const Peak& p : peaks) annot_max(xs, ys, xs[p.index], ys[p.index], ax);
  canvas->draw();
}

}  // namespace kv
