// A C loop for the tests of user functions that cannot be stopped: called through ctypes.PyDLL it
// holds the interpreter for the given seconds and never looks at signals.
#include <time.h>

namespace {
double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

extern "C" double spin_seconds(double seconds) {
  const double end = now() + seconds;
  volatile double sum = 0;
  while (now() < end) sum = sum + 1;
  return sum;
}
