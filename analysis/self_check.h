#pragma once
#include <QString>

namespace kv {
// Runs a tiny FFT through FFTW and a bounded one-parameter fit through the bounded solver; throws on failure.
void selfCheckNumerics();
}  // namespace kv
