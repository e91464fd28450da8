/*
 * Fills line properties for data lines and dotted cursor lines, turns 0..1 red, green, blue
 * triples into QColor, and hands out colour-cycle entries per axes, counting them in a list of
 * (axes, count) pairs that the caller owns.
 */
#include "plotting/widgets/line_looks.h"

namespace kv {

LineProps dataLineProps(const QString& marker, const QString& lineStyle) {
  LineProps p;
  p.format = marker;
  p.markerSize = 5;
  p.fillStyle = QStringLiteral("none");
  p.markerEdgeWidth = 1.5;
  p.lineStyle = lineStyle == QLatin1String("None") ? QString() : lineStyle;
  return p;
}

LineProps cursorProps(LineRole role, const QColor& color, std::optional<double> alpha) {
  LineProps p;
  p.lineStyle = QStringLiteral(":");
  p.color = color;
  p.alpha = alpha;
  p.role = role;
  return p;
}

QColor rgbColor(const std::array<double, 3>& c) {
  return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
}

// The first call for an axes records a count of 1 and returns cycle[0]; later calls return
// cycle[used % size] and count up, so with 3 colours the fourth line gets cycle[0] again.
QColor nextCycleColour(std::vector<std::pair<const void*, int>>& cycleUsed, Axes* ax) {
  const std::vector<QColor>& cycle = ax->figure()->style().cycle;
  for (auto& [axes, used] : cycleUsed)
    if (axes == ax) return cycle[size_t(used++) % cycle.size()];
  cycleUsed.emplace_back(ax, 1);
  return cycle[0];
}

}  // namespace kv
