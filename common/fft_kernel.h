#pragma once
// One-sided FFT magnitudes and the convolution of a series with a window, by direct sums or by
// transforms (the plans kept by size, common/fft_plans.h). Every function throws kv::Error, with
// a message a user can read, on input it cannot use.
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>

namespace kv {

struct Plan;

// A run of n samples held by the caller.
struct Samples {
  const double* data;
  Eigen::Index size;
};

// |DFT| of y over n points (zeros appended, or the first n values), unscaled, without window;
// the n - floor(n/2) values from frequency 0 on.
Eigen::ArrayXd fftMagnitudes(const Eigen::ArrayXd& y, Eigen::Index n);

// The same of each series into its array (resized to n - floor(n/2); storage kept from an earlier
// call is reused), up to three side by side. Lanes of a larger plan serve when given. The caller
// holds the plan cache (plans().lock()) and has made room for the size.
void spectraInto(const std::vector<std::pair<Samples, Eigen::ArrayXd*>>& series, Eigen::Index n, Plan* larger);

// How a convolution is summed; each gives the direct sums to rounding. Direct sums each output;
// Transform multiplies the transforms of the whole series and window; Blocks does so block by
// block (overlap-save), side by side, for a series much longer than its window.
enum class ConvolutionMethod { Direct, Transform, Blocks };

// The method convolveCentred chooses for n data and a window of m points: Direct for a short
// window, for data that are not all finite (a NaN or infinity would spread over the whole series
// through the transforms) or for a transform beyond memory; Blocks for a series much longer than
// the window; else Transform.
ConvolutionMethod convolutionMethod(Eigen::Index n, Eigen::Index m, bool finite);

// The first `count` values (at most the data's length) of the data convolved with a window, centred
// (the full convolution from (M - 1) / 2 on) with zeros beyond the ends, into out (storage kept),
// by the given method or the one convolutionMethod chooses. Throws for an empty window, a count
// beyond the data, or a transform the method needs that does not fit in memory.
void convolveCentred(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out,
                     std::optional<ConvolutionMethod> method = std::nullopt);
void convolveCentred(Samples data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out,
                     std::optional<ConvolutionMethod> method = std::nullopt);

}  // namespace kv
