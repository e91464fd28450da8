#pragma once
// The looks the workspace's figures give their lines: data lines, cursor lines and colours.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>

#include "plotting/figure/figure.h"

namespace kv {

// A data line: the marker text as format, marker size 5, hollow markers of edge width 1.5 and the
// line style of the marker style combo ("None" draws no line).
LineProps dataLineProps(const QString& marker, const QString& lineStyle);
// A dotted cursor or zero line.
LineProps cursorProps(LineRole role, const QColor& color, std::optional<double> alpha);
QColor rgbColor(const std::array<double, 3>& c);
// The next colour of the axes' colour cycle, counted per axes since the figure was last cleared.
QColor nextCycleColour(std::vector<std::pair<const void*, int>>& cycleUsed, Axes* ax);

}  // namespace kv
