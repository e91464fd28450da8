#pragma once
// The shortest decimal that reads back to a given double (of those, the nearest; ties to an even
// last digit): the digits behind every number text the program writes. Writers of millions of
// numbers spend most of their time here, so it is computed directly from the bits with a
// 128-bit multiply per bound rather than by trial.
#include <cstdint>

namespace kv {

struct ShortestDecimal {
  uint64_t digits = 0;  // at most 17 decimal digits, no trailing zeros (0 only for zero)
  int exponent = 0;     // the value is digits * 10^exponent
};

// For finite v; the sign is ignored.
ShortestDecimal shortestDecimal(double v);

}  // namespace kv
