#pragma once
// Smoothing of a profile, its MTF over spatial frequency and the lens MTF correction.
#include <optional>
#include <utility>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv::mtf {

struct Smoothed {
  Eigen::ArrayXd smooth, residual, x;  // all cut to the same length
};

// Window smoothing (zero beyond the ends), residual y - smooth, the last tenth dropped; with
// derivative, both curves replaced by their derivatives over the kept x.
Smoothed smoothenData(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QString& windowName, double windowLength,
                      bool derivative);

// d f / d x at every point: one-sided at the ends, second order inside (uneven spacing allowed).
Eigen::ArrayXd gradient(const Eigen::ArrayXd& f, const Eigen::ArrayXd& x);

struct Spectrum {
  Eigen::ArrayXd freq;  // lp/mm
  Eigen::ArrayXd mag;
};

// One-sided FFT magnitude of y over distances x (micrometres), taken as evenly spaced, on a
// grid of step lpmmStep or slightly more.
Spectrum takeFFT(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep);

struct LensMtf {
  Eigen::ArrayXd freq;
  Eigen::ArrayXd mtf;
  double step = 0;  // (last - first frequency) / number of lines
};

// Comma-separated numbers, one line per frequency; "#" starts a comment. Throws kv::Error.
LensMtf parseLensMtf(const QByteArray& text);
LensMtf readLensMtf(const QString& path);

// Divides position by position; as long as the shorter of the two.
Spectrum useLensMTF(const Spectrum& s, const LensMtf& lens);

// takeFFT, divided by its largest magnitude (NaN ignored), then by the lens MTF when given.
Spectrum mtfOf(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep, const LensMtf* lens);

// sin(pi f p / 1000) / (pi f p / 1000) for a pixel of p micrometres; NaN at f = 0.
Eigen::ArrayXd pixelFootprint(const Eigen::ArrayXd& freq, double pixelSize);

}  // namespace kv::mtf
