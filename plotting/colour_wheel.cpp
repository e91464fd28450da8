#include "plotting/colour_wheel.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// max(0, v) that ignores a NaN operand, so a NaN fraction gives black.
double lobe(double v) { return std::isnan(v) ? 0.0 : std::max(0.0, v); }

}  // namespace

Rgb h2rgb(double h, double green) {
  const double frac = h - std::floor(h);
  const double t = 2 * M_PI * frac;
  const double c = std::cos(2 * M_PI / 3);
  return {lobe(std::cos(t) - c) / (1 - c), lobe(green * std::cos(t - 2 * M_PI / 3) - c) / (1 - c),
          lobe(std::cos(t - 4 * M_PI / 3) - c) / (1 - c)};
}

Rgba h2rgbCmy(double h) {
  const Rgb rgb = h2rgb(h);
  const double C = 1 - rgb[0] / 255, M = 1 - rgb[1] / 255, Y = 1 - rgb[2] / 255;
  const double K = std::min({C, M, Y});
  return {(C - K) / (1 - K), (M - K) / (1 - K), (Y - K) / (1 - K), K};
}

}  // namespace kv
