#pragma once
// The colour wheel that colours lines by their position i/n.
#include <array>

namespace kv {

using Rgb = std::array<double, 3>;
using Rgba = std::array<double, 4>;

// green: the weight of the green lobe (0.6 for the workspace's wheel, 1 for the colour list's fallback).
Rgb h2rgb(double h, double green = 0.6);
// The complementary form handed on as red, green, blue and opacity.
Rgba h2rgbCmy(double h);

}  // namespace kv
