// links: kv_import
// Milliseconds per evaluation of a fit term over 10^6 points, beside numpy evaluating the same
// expression on the same array in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "import/formula.h"

namespace {

// The same text becomes the body of the numpy lambda, so it must parse both here and in Python,
// where exp comes from numpy.
constexpr const char* kText = "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))";
constexpr Eigen::Index kPoints = 1000000;

// Each round times perRound evaluations and takes their mean; the smallest mean of all rounds is
// returned, so 7 rounds of 10 give the fastest round's total divided by 10.
double bestOf(int rounds, int perRound, const kv::Formula& f, const kv::FormulaBindings& b) {
  double best = 1e300;
  double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    // Summing one middle element keeps every evaluation's result in use, and the test below makes
    // sink reach the output.
    for (int i = 0; i < perRound; ++i) sink += f.evaluate(b).array()[kPoints / 2];
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count() / perRound);
  }
  if (sink == 42.0) std::puts("");
  return best;
}

// Measures the same way as bestOf: the best of 7 repeats of 10 calls, divided by 10 and scaled to
// milliseconds.
double numpyMs() {
  const std::string script =
      "import numpy as np, timeit\n"
      "from numpy import exp\n"
      "x = np.linspace(-5, 5, " + std::to_string(kPoints) + ")\n"
      "p = np.array([1.5, 0.25, 0.7])\n"
      "f = lambda: " + kText + "\n"
      "print(min(timeit.repeat(f, number=10, repeat=7)) / 10 * 1e3)\n";
  // The script holds no single quote, so the shell passes it whole; discarding stderr leaves the
  // number as the first line.
  const std::string cmd = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  // A line that is not a number gives 0, which main treats as numpy failing.
  return got ? std::atof(line) : -1;
}

}  // namespace

int main() {
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(kPoints, -5, 5);
  Eigen::ArrayXd p(3);
  p << 1.5, 0.25, 0.7;
  kv::FormulaBindings b;
  b.bind("x", x).bind("p", p).bindPyF(nullptr);
  const kv::Formula f = kv::Formula::parse(kText, {"x", "p", "pyF"});

  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10000; ++i) kv::Formula::parse(kText, {"x", "p", "pyF"});
  const double parseUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 10000;

  const double ours = bestOf(7, 10, f, b);
  const double numpy = numpyMs();
  std::printf("formula: %s over %lld points\n", kText, static_cast<long long>(kPoints));
  std::printf("parse:    %.2f us\n", parseUs);
  std::printf("evaluate: %.3f ms (target <= 10 ms)\n", ours);
  // Our figures are printed before this check, so they appear even when numpy is missing.
  if (numpy <= 0) {
    std::fprintf(stderr, "FAILED: numpy did not run in /usr/bin/python3; install it with scripts/bench-setup\n");
    return 2;
  }
  std::printf("numpy:    %.3f ms   ratio numpy/ours: %.2f (target >= 1)\n", numpy, numpy / ours);
  return 0;
}
