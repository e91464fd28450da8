// links: kv_common
#include <benchmark/benchmark.h>

#include "common/number_text.h"

static void BM_pyRepr(benchmark::State& s) {
  double v = 0.1;
  for (auto _ : s) {
    benchmark::DoNotOptimize(kv::pyRepr(v));
    // Stepping v by 1.37 each iteration makes every call format a different value, starting from
    // 0.1.
    v += 1.37;
  }
}
BENCHMARK(BM_pyRepr);

static void BM_pyFloat(benchmark::State& s) {
  // Each iteration parses the same text, which has spaces on both sides, a minus sign and an
  // exponent.
  for (auto _ : s) benchmark::DoNotOptimize(kv::pyFloat(std::string_view("  -1.2345e-3 ")));
}
BENCHMARK(BM_pyFloat);

BENCHMARK_MAIN();
