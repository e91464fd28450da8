#pragma once
// The arithmetic of the FFT page: the frequency grid, one-sided FFT magnitudes, the smoothing
// window background and autocorrelations. Every function throws kv::Error on input it cannot use.
#include <utility>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv {

// Frequencies from 0 and the magnitudes of the FFT over them, m values each.
struct FftSpectrum {
  Eigen::ArrayXd freq, mag;
  Eigen::Index n = 0;       // points the transform took
  Eigen::Index padded = 0;  // n minus the series' length: negative when points were cut
};

// The sample step (last x - first x) / N: divided by N, not N - 1.
double sampleStep(const Eigen::ArrayXd& x);

// The FFT length for a frequency step (0: the series as it is). Throws when the step gives no
// positive, finite length, or one too large to hold in memory.
Eigen::Index fftLength(const Eigen::ArrayXd& x, double freqStep);

// |DFT| of y over n points (zeros appended, or the first n values), unscaled, without window;
// the n - floor(n/2) values from frequency 0 on.
Eigen::ArrayXd fftMagnitudes(const Eigen::ArrayXd& y, Eigen::Index n);

// The whole spectrum step: y and x of the same length N >= 1.
FftSpectrum takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x, double freqStep);

// A parameterless window of M points in its symmetric (filtering) form, by its lower-case name:
// "hann", "hamming", "blackman", "bartlett", "triang" or "boxcar".
Eigen::ArrayXd windowFunction(const QString& name, Eigen::Index points);

// The data convolved with the window normalised to sum 1, centred and as long as the data;
// the window is at most as long as the data. Throws for a length below 1 or an unknown name.
Eigen::ArrayXd smoothBackground(const Eigen::ArrayXd& data, const QString& windowName, long long windowLength);

// Lags 0..N-1 of the mean-removed series, each sum divided by N, normalised to 1 at lag 0.
// A constant series has a lag-0 value of 0 and comes back NaN throughout.
Eigen::ArrayXd autocorrelation(const Eigen::ArrayXd& y);

// The half-open index range [i, j) between the x values nearest a and b. Throws when empty.
std::pair<Eigen::Index, Eigen::Index> rangeCut(const Eigen::ArrayXd& x, double a, double b);

}  // namespace kv
