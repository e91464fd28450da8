#pragma once
// FFTW plans and buffers of the program's real transforms, kept by size, for code that runs its
// own transforms through them (common/fft_kernel.h holds the magnitudes and convolutions).
#include <map>
#include <mutex>
#include <string>

#include <Eigen/Core>
#include <fftw3.h>

#include "common/errors.h"

namespace kv {

// Beyond this the transform and its buffers would not fit in memory; FFTW aborts when an
// allocation fails, so the length is refused before.
inline constexpr Eigen::Index kMaxFftLength = Eigen::Index(1) << 26;

// One size's transforms from a real buffer of n values to a spectrum of n / 2 + 1 and back, over
// up to three lanes of such buffers so that independent transforms can run side by side. Out of
// place: FFTW's in-place plans of large sizes copy and allocate scratch memory at every run.
// Planning with FFTW_ESTIMATE is cheap but not free (the twiddle factors of a large size take
// tens of milliseconds), and callers driven by a spin box ask for the same sizes at every step,
// so plans and buffers are kept by size, each made only once it is needed. The plans are made on
// the calling thread (FFTW's planner is not thread-safe); running them on other lanes from other
// threads is safe.
struct Lane {
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
};

struct Plan {
  static constexpr int kLanes = 3;
  Eigen::Index n = 0;
  Lane lanes[kLanes];
  fftw_plan forwardPlan = nullptr;   // real -> spectrum
  fftw_plan backwardPlan = nullptr;  // spectrum -> real, overwriting the spectrum
  fftw_complex* kernel = nullptr;    // a window's spectrum, which blocks of a convolution share
  Eigen::Index half() const { return n / 2 + 1; }
  static void fail(Eigen::Index n) {
    throw Error("Not enough memory for an FFT of " + std::to_string(n) + " points");
  }
  Lane& lane(int i) {
    Lane& l = lanes[i];
    if (!l.real) l.real = fftw_alloc_real(size_t(n));
    if (!l.spectrum) l.spectrum = fftw_alloc_complex(size_t(half()));
    if (!l.real || !l.spectrum) fail(n);
    return l;
  }
  fftw_plan forward() {
    if (!forwardPlan) forwardPlan = fftw_plan_dft_r2c_1d(int(n), lane(0).real, lanes[0].spectrum, FFTW_ESTIMATE);
    if (!forwardPlan) fail(n);
    return forwardPlan;
  }
  fftw_complex* kernelBuffer() {
    if (!kernel) kernel = fftw_alloc_complex(size_t(half()));
    if (!kernel) fail(n);
    return kernel;
  }
  fftw_plan backward() {
    if (!backwardPlan) backwardPlan = fftw_plan_dft_c2r_1d(int(n), lane(0).spectrum, lanes[0].real, FFTW_ESTIMATE);
    if (!backwardPlan) fail(n);
    return backwardPlan;
  }
  // Lanes of the same size and alignment as those the plans were made on; the plans exist.
  void forwardIn(const Lane& l) const { fftw_execute_dft_r2c(forwardPlan, l.real, l.spectrum); }
  void backwardIn(const Lane& l) const { fftw_execute_dft_c2r(backwardPlan, l.spectrum, l.real); }
};

class PlanCache {
 public:
  ~PlanCache() { clear(); }

  // The caller holds lock(). Plans stay valid until the next makeRoom.
  Plan& get(Eigen::Index n) {
    auto it = plans_.find(n);
    if (it != plans_.end()) return it->second;
    Plan p;
    p.n = n;
    return plans_.emplace(n, p).first->second;
  }

  // Room for k more sizes among at most 16: all are dropped when there is not.
  void makeRoom(size_t k) {
    if (plans_.size() + k > 16) clear();
  }

  std::mutex& lock() { return mutex_; }

 private:
  static void release(Plan& p) {
    if (p.forwardPlan) fftw_destroy_plan(p.forwardPlan);
    if (p.backwardPlan) fftw_destroy_plan(p.backwardPlan);
    fftw_free(p.kernel);
    for (Lane& l : p.lanes) {
      fftw_free(l.real);
      fftw_free(l.spectrum);
    }
  }
  void clear() {
    for (auto& [n, p] : plans_) release(p);
    plans_.clear();
  }
  std::map<Eigen::Index, Plan> plans_;
  std::mutex mutex_;  // the FFTW planner is not thread-safe
};

// The program's one cache: every transform of the program goes through it.
PlanCache& plans();

// The smallest length of only the factors 2, 3 and 5 that holds atLeast points: FFTW is fast
// on those, and it wastes far less than the next power of two.
Eigen::Index smoothLength(Eigen::Index atLeast);

// Fills the lane's real buffer with y followed by zeros (n values) and transforms it.
void forwardOf(const Plan& p, const Lane& l, Eigen::Index n, const double* y, Eigen::Index count);

}  // namespace kv
