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

// The window that smoothenData applies to n samples: min(trunc(length), n) samples of the named
// window, divided by their sum.
Eigen::ArrayXd smoothingWindow(const QString& windowName, double windowLength, Eigen::Index n);

// Products up to which smoothenData takes the direct sums (a few milliseconds); beyond them it
// takes the convolution that may go through transforms (common/fft_kernel.h), equal to rounding.
inline constexpr double kDirectSmoothingProducts = double(1 << 22);

// Window smoothing (zero beyond the ends), residual y - smooth, the last tenth dropped; with
// derivative, both curves replaced by their derivatives over the kept x.
Smoothed smoothenData(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QString& windowName, double windowLength,
                      bool derivative);
// The same with a window made beforehand, into `out` (its arrays reused).
void smoothenData(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const Eigen::ArrayXd& window, bool derivative,
                  Smoothed& out);

// f replaced by d f / d x at every point: one-sided at the ends, second order inside (uneven
// spacing allowed). In place, so a stream's arrays serve from frame to frame.
void differentiate(Eigen::ArrayXd& f, const Eigen::ArrayXd& x);

struct Spectrum {
  Eigen::ArrayXd freq;  // lp/mm
  Eigen::ArrayXd mag;
};

// The sample spacing in millimetres that takeFFT assumes: (last - first) / (count - 1).
double sampleSpacingMm(const Eigen::ArrayXd& x);

// One-sided FFT magnitude of y over distances x (micrometres), taken as evenly spaced, on a
// grid of step lpmmStep or slightly more. A grid of more than 32768 frequencies (transforms
// longer than 65536 points) is refused, with the finest step that fits in the reason.
Spectrum takeFFT(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep);

// The finest step takeFFT takes over the distances x, rounded up to the step field's 4 decimals.
double finestStep(const Eigen::ArrayXd& x);

struct LensMtf {
  Eigen::ArrayXd freq;
  Eigen::ArrayXd mtf;
  double step = 0;  // (last - first frequency) / (number of lines - 1)
};

// Comma-separated numbers, one line per frequency; "#" starts a comment. Throws kv::Error.
LensMtf parseLensMtf(const QByteArray& text);
LensMtf readLensMtf(const QString& path);

// Divides position by position; as long as the shorter of the two.
Spectrum useLensMTF(const Spectrum& s, const LensMtf& lens);

// takeFFT, divided by its largest magnitude (NaN ignored), then by the lens MTF when given.
Spectrum mtfOf(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double lpmmStep, const LensMtf* lens);

// What smoothing with `window`, and the central difference when derivative, multiplied the
// spectrum by at the first `count` frequencies of a transform of n points (k / n cycles per
// sample, as takeFFT's grid), relative to the exact derivative: |sum w[j] exp(-2 pi i k j / n)|
// times sinc(2 k / n). Taken by one transform of the window, so a long window costs no more.
Eigen::ArrayXd smoothingTransfer(Eigen::Index n, Eigen::Index count, const Eigen::ArrayXd& window, bool derivative);
// Below this the transfer function is not divided out any further (at most a tenfold gain).
inline constexpr double kTransferFloor = 0.1;
// The spectrum divided by that transfer function, limited at kTransferFloor.
void divideByTransfer(Spectrum& s, const Eigen::ArrayXd& transfer);

// sin(pi f p / 1000) / (pi f p / 1000) for a pixel of p micrometres; NaN at f = 0.
Eigen::ArrayXd pixelFootprint(const Eigen::ArrayXd& freq, double pixelSize);

}  // namespace kv::mtf
