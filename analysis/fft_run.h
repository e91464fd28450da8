#pragma once
// The arithmetic of the FFT page: the frequency grid, the spectrum, the smoothing window
// background, autocorrelations, and the page's whole run from a request to a result, over the
// program's transforms (common/fft_kernel.h). Every function throws kv::Error, with a message a
// user can read, on input it cannot use.
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "analysis/fit_run.h"
#include "common/errors.h"
#include "state/column_csv.h"

namespace kv {

// Frequencies from 0 and the magnitudes of the FFT over them, m values each.
struct FftSpectrum {
  Eigen::ArrayXd freq, mag;
  Eigen::Index n = 0;       // points the transform took
  Eigen::Index padded = 0;  // n minus the series' length: negative when points were cut
};

// The sample step (last x - first x) / (N - 1): N samples span N - 1 steps. 0 for one sample.
double sampleStep(const Eigen::ArrayXd& x);

// The FFT length for a frequency step (0: the series as it is): 2 trunc(1 / (2 dt) / step), a
// quotient within 1e-9 of a whole number taken as that number. Throws when the step gives no
// positive, finite length, or one too large to hold in memory.
Eigen::Index fftLength(const Eigen::ArrayXd& x, double freqStep);

// The whole spectrum step: y and x of the same length N >= 1; the magnitudes are fftMagnitudes.
FftSpectrum takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x, double freqStep);

// The data convolved with the named window (common/window_functions) normalised to sum 1,
// centred and as long as the data; the window is at most as long as the data. Throws for a
// length below 1, an unknown name, or a window whose weights sum to zero.
Eigen::ArrayXd smoothBackground(const Eigen::ArrayXd& data, const QString& windowName, long long windowLength);

// Lags 0..N-1 of the mean-removed series, each sum divided by N, normalised to 1 at lag 0.
// A constant series has a lag-0 value of 0 and comes back NaN throughout.
Eigen::ArrayXd autocorrelation(const Eigen::ArrayXd& y);

// The half-open index range [i, j) between the x values nearest a and b. Throws when empty.
std::pair<Eigen::Index, Eigen::Index> rangeCut(const Eigen::Ref<const Eigen::ArrayXd>& x, double a, double b);

enum class FftBackground { None, Smoothing, Formula };

// One run of the FFT page: the joined series of the source figure and the page's settings.
struct FftRequest {
  std::span<const double> x, data;  // held by the caller for the run
  std::optional<std::pair<double, double>> timeRange;  // the spectra come from the x range [a, b)
  FftBackground background = FftBackground::None;      // None: a zero background
  QString windowName;                                  // lower case
  long long windowLength = 1;
  std::shared_ptr<const FitFormula> formula;           // evaluated once over the whole x
  std::vector<double> parameters;
  double freqStep = 0;
  bool correlate = false;  // the autocorrelations take the place of the three series
};

struct FftResult {
  // Over the whole x: the series, or their autocorrelations.
  Eigen::ArrayXd data, background, residual;
  // The spectra of the (cut) series on one frequency grid.
  Eigen::ArrayXd freq, dataFFT, backgroundFFT, residualFFT;
  Eigen::Index padded = 0;  // what zeroPadShow shows
};

FftResult runFft(const FftRequest& request);
// The same into a result kept from an earlier run: arrays of the sizes it already has are
// written over, not made anew (a spin box starts a run at every step, and fresh memory is slow
// to touch). On a failure the result holds whatever the run had reached.
void runFft(const FftRequest& request, FftResult& out);

// "dataFFT.csv", or "dataCorFFT.csv" for autocorrelations.
QString fftFileName(bool correlate);

// The 12 columns of that file: each series against the whole x, each spectrum against the
// frequencies. The views point into x and the result, which must outlive them.
std::vector<ColumnPairView> fftColumns(const Eigen::ArrayXd& x, const FftResult& result);

}  // namespace kv
