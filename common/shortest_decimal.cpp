#include "common/shortest_decimal.h"

#include <bit>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// The method: the double c * 2^q is rounded from every real in an interval around it; scaled by
// 10^-k (k chosen so the interval is about one unit wide) the interval's ends and the value are
// computed with one 64 x 128-bit product each, rounded to odd so that comparisons against whole
// numbers stay exact. Then a decimal with one digit fewer is tried, else the nearer of the two
// whole numbers around the value.

struct U128 {
  uint64_t hi = 0, lo = 0;
};

// floor(log10(2^e)), floor(log10(3/4 * 2^e)) and floor(log2(10^e)) for the exponents of doubles.
constexpr int floorLog10Pow2(int e) { return (e * 1262611) >> 22; }
constexpr int floorLog10ThreeQuartersPow2(int e) { return (e * 1262611 - 524031) >> 22; }
constexpr int floorLog2Pow10(int e) { return (e * 1741647) >> 19; }

// 10^e for -292 <= e <= 324 with 128 significant bits, rounded up: g with 2^127 <= g < 2^128 and
// (g - 1) * 2^r < 10^e <= g * 2^r, r = floor(log2 10^e) - 127. Worked out once with whole numbers
// of enough bits, exactly, rather than kept as a table of constants.
class Pow10Table {
 public:
  static constexpr int kMin = -292, kMax = 324;

  Pow10Table() {
    // Non-negative powers: 10^e exactly, its leading 128 bits, plus one if any bit was dropped.
    std::vector<uint32_t> x{1};
    for (int e = 0; e <= kMax; ++e) {
      at(e) = leading128(x, /*inexactBelow=*/false);
      multiplySmall(x, 10);
    }
    // Negative powers: floor(2^P / 10^m) by repeated division; 10^-m is never a whole number of
    // bits, so the leading 128 bits always round up by one.
    constexpr int kBits = 1280;
    std::vector<uint32_t> y(kBits / 32 + 1, 0);
    y.back() = 1;  // 2^kBits
    for (int m = 1; m <= -kMin; ++m) {
      divideSmall(y, 10);
      at(-m) = leading128(y, /*inexactBelow=*/true);
    }
  }

  U128 operator[](int e) const { return table_[e - kMin]; }

 private:
  U128& at(int e) { return table_[e - kMin]; }

  static void multiplySmall(std::vector<uint32_t>& a, uint32_t f) {
    uint64_t carry = 0;
    for (uint32_t& limb : a) {
      const uint64_t t = uint64_t(limb) * f + carry;
      limb = uint32_t(t);
      carry = t >> 32;
    }
    if (carry) a.push_back(uint32_t(carry));
  }

  static void divideSmall(std::vector<uint32_t>& a, uint32_t d) {
    uint64_t rem = 0;
    for (size_t i = a.size(); i-- > 0;) {
      const uint64_t t = (rem << 32) | a[i];
      a[i] = uint32_t(t / d);
      rem = t % d;
    }
    while (a.size() > 1 && a.back() == 0) a.pop_back();
  }

  static bool bit(const std::vector<uint32_t>& a, long i) { return (a[size_t(i / 32)] >> (i % 32)) & 1u; }

  // The leading 128 bits of a, rounded up when bits below them are dropped (or when the value
  // has more below than a holds).
  static U128 leading128(const std::vector<uint32_t>& a, bool inexactBelow) {
    const long len = long(a.size()) * 32 - std::countl_zero(a.back());
    U128 g;
    bool dropped = inexactBelow;
    for (long i = len - 1, n = 0; n < 128; --i, ++n) {
      const bool b = i >= 0 && bit(a, i);
      if (n < 64) g.hi = (g.hi << 1) | uint64_t(b);
      else g.lo = (g.lo << 1) | uint64_t(b);
    }
    for (long i = len - 129; i >= 0 && !dropped; --i) dropped = bit(a, i);
    if (dropped && ++g.lo == 0) ++g.hi;
    return g;
  }

  U128 table_[kMax - kMin + 1];
};

const Pow10Table& pow10Table() {
  static const Pow10Table table;
  return table;
}

// floor(g * cp / 2^128) with its lowest bit set when anything below was cut (round to odd).
inline uint64_t roundToOdd(U128 g, uint64_t cp) {
  using u128 = unsigned __int128;
  const u128 x = u128(g.lo) * cp;
  const u128 y = u128(g.hi) * cp + uint64_t(x >> 64);
  return uint64_t(y >> 64) | uint64_t(uint64_t(y) > 1);
}

inline ShortestDecimal withoutTrailingZeros(uint64_t d, int e) {
  while (d != 0 && d % 10 == 0) {
    d /= 10;
    ++e;
  }
  return {d, e};
}

}  // namespace

ShortestDecimal shortestDecimal(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  const int biased = int((bits >> 52) & 0x7ff);
  if (biased == 0 && fraction == 0) return {0, 0};

  uint64_t c;
  int q;
  if (biased != 0) {
    c = fraction | (uint64_t(1) << 52);
    q = biased - 1075;
    // Whole numbers below 2^53 are their own shortest text.
    if (q <= 0 && q > -53 && (c & ((uint64_t(1) << -q) - 1)) == 0) return withoutTrailingZeros(c >> -q, 0);
  } else {
    c = fraction;
    q = -1074;
  }

  const bool even = (c & 1) == 0;
  // At a power of two the next double down is half as far as the next one up.
  const bool lowerCloser = fraction == 0 && biased > 1;
  const uint64_t cbl = 4 * c - 2 + uint64_t(lowerCloser), cb = 4 * c, cbr = 4 * c + 2;
  const int k = lowerCloser ? floorLog10ThreeQuartersPow2(q) : floorLog10Pow2(q);
  const int h = q + floorLog2Pow10(-k) + 1;  // 1..4
  const U128 g = pow10Table()[-k];
  const uint64_t vbl = roundToOdd(g, cbl << h), vb = roundToOdd(g, cb << h), vbr = roundToOdd(g, cbr << h);
  // The interval's ends belong to it when c is even (reading rounds ties to even).
  const uint64_t lower = vbl + uint64_t(!even), upper = vbr - uint64_t(!even);

  // A decimal with one digit fewer when exactly one lies in the interval (there is at most one),
  // else whichever of s and s + 1 lies in it, or the nearer of the two (ties to even). Chosen
  // without branches: which case holds is as good as random from one number to the next.
  const uint64_t s = vb / 4, sp = s / 10;
  const bool spIn = lower <= 40 * sp, spUpIn = 40 * sp + 40 <= upper;
  const bool shorter = s >= 10 && spIn != spUpIn;
  const bool sIn = lower <= 4 * s, sUpIn = 4 * s + 4 <= upper;
  const uint64_t mid = 4 * s + 2;
  const bool nearerUp = vb > mid || (vb == mid && (s & 1) != 0);
  const uint64_t full = s + uint64_t(sIn != sUpIn ? sUpIn : nearerUp);
  return shorter ? withoutTrailingZeros(sp + uint64_t(spUpIn), k + 1) : withoutTrailingZeros(full, k);
}

}  // namespace kv
