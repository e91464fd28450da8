/*
 * Checks, with no window, that the plotting library gives white at the top of a grayscale gradient
 * and reads back a stored map cell, throwing Error otherwise.
 */
#include "plotting/figure/self_check.h"

#include <qcustomplot.h>

#include "common/errors.h"

namespace kv {

void selfCheckPlotting() {
  QCPColorGradient g(QCPColorGradient::gpGrayscale);
  QCPRange r(0, 1);
  if (g.color(1.0, r) != QColor(255, 255, 255).rgb()) throw Error("the plotting library gave a wrong colour");
  QCPColorMapData data(4, 3, QCPRange(0, 1), QCPRange(0, 1));
  data.setCell(1, 1, 2.5);
  if (data.cell(1, 1) != 2.5) throw Error("the plotting library lost a map cell");
}

}  // namespace kv
