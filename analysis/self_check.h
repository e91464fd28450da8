#pragma once
#include <QString>

namespace kv {
// Runs a tiny FFT through FFTW and a bounded one-parameter fit through Ceres; throws on failure.
void selfCheckNumerics();
}  // namespace kv
