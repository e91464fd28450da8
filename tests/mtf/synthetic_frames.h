#pragma once
// Frames of a known blur for the image tool's tests and benchmark: a Gaussian line and a slanted
// edge blurred by a Gaussian of sigma pixels, sampled at the pixel centres, with Gaussian noise.
// Their true MTF is exp(-2 pi^2 sigma^2 f^2), f in cycles per pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "mtf/raw_frames.h"

namespace kvtest {

struct Blur {
  bool edge = true;       // slanted edge; false: a vertical Gaussian line
  double sigma = 1.5;     // pixels
  double angleDeg = 5;    // edge: the normal's angle from the column axis
  double at = 20.25;      // edge: distance of the edge from pixel (0, 0); line: its column
  double level = 3000;    // edge: the step; line: the peak
  double dark = 100;
  double noise = 3;       // counts, standard deviation
  unsigned seed = 1;
};

// Standard normal numbers the same on every standard library (Box-Muller over the raw engine).
class Normal {
 public:
  explicit Normal(unsigned seed) : g_(seed) {}
  double operator()() {
    const double u1 = (double(g_() >> 11) + 1) * 0x1p-53, u2 = double(g_() >> 11) * 0x1p-53;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
  }

 private:
  std::mt19937_64 g_;
};

inline kv::mtf::RawFrame blurredFrame(int w, int h, const Blur& b) {
  kv::mtf::RawFrame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(size_t(w) * size_t(h));
  Normal noise(b.seed);
  const double a = b.angleDeg * std::numbers::pi / 180;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      double v;
      if (b.edge) {
        const double d = std::sin(a) * r + std::cos(a) * c - b.at;
        v = b.level * 0.5 * std::erfc(-d / (b.sigma * std::sqrt(2.0)));
      } else {
        v = b.level * std::exp(-(c - b.at) * (c - b.at) / (2 * b.sigma * b.sigma));
      }
      v += b.dark + (b.noise > 0 ? b.noise * noise() : 0);
      f.pixels[size_t(r) * size_t(w) + size_t(c)] = std::uint16_t(std::clamp(std::lround(v), 0L, 65535L));
    }
  return f;
}

inline QByteArray frameFileBytes(const kv::mtf::RawFrame& f) {
  QByteArray b;
  b.reserve(int(4 + 2 * f.pixels.size()));
  auto put = [&b](unsigned v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
  };
  put(unsigned(f.width));
  put(unsigned(f.height));
  for (std::uint16_t v : f.pixels) put(v);
  return b;
}

inline bool writeFrameFile(const QString& path, const kv::mtf::RawFrame& f) {
  QFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(frameFileBytes(f)) == qint64(4 + 2 * f.pixels.size());
}

// The first frequency where a falling curve crosses 0.5, linear between the samples; NaN if never.
inline double mtf50(const std::vector<double>& f, const std::vector<double>& m) {
  for (size_t k = 1; k < m.size() && k < f.size(); ++k)
    if (m[k] < 0.5 && m[k - 1] >= 0.5) return f[k - 1] + (m[k - 1] - 0.5) / (m[k - 1] - m[k]) * (f[k] - f[k - 1]);
  return std::nan("");
}

// exp(-2 pi^2 sigma^2 f^2) = 0.5 at f = sqrt(ln 2 / 2) / (pi sigma) cycles per pixel, in lp/mm.
inline double trueMtf50(double sigmaPx, double pixelMicrons) {
  return std::sqrt(std::log(2.0) / 2) / (std::numbers::pi * sigmaPx) * 1000 / pixelMicrons;
}

}  // namespace kvtest
