#pragma once
// One-sided FFT magnitudes and the convolution of a series with a window, by direct sums or by
// transforms (the plans kept by size, common/fft_plans.h). Every function throws kv::Error, with
// a message a user can read, on input it cannot use.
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

// The first `count` values (at most the data's length) of the data convolved with a window, centred
// (the full convolution from (M - 1) / 2 on) with zeros beyond the ends, into out (storage kept).
// convolveCentred sums directly for a short window or data that are not all finite, and
// transforms beyond (the whole series at once, or blocks of it when it is much longer than the
// window), equal to the direct sums to rounding; convolveDirect always sums directly. Both throw
// for an empty window or a count beyond the data.
void convolveCentred(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out);
void convolveCentred(Samples data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out);
void convolveDirect(const Eigen::ArrayXd& data, const Eigen::ArrayXd& window, Eigen::Index count, Eigen::ArrayXd& out);

}  // namespace kv
