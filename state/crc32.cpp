/*
 * Computes CRC-32 checksums in three ways: a byte-at-a-time table path, a folding path with
 * carry-less multiplies for the bulk of long inputs on x86-64 processors that have them, and a
 * combine step for checksums taken apart. crc32 inverts the state on entry and exit, so calls
 * chain: passing one call's result as the next call's crc continues the same checksum.
 * crc32Combine joins the checksums of two adjacent stretches without rereading them, so pieces
 * checksummed on separate threads can be joined in order.
 */
#include "state/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kv {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kTable = makeTable();

// On the uninverted state.
uint32_t tableState(uint32_t state, const unsigned char* p, size_t n) {
  // The low byte of state XOR input picks the entry, and the other 24 bits of the state shift
  // down.
  for (size_t i = 0; i < n; ++i) state = kTable[(state ^ p[i]) & 0xFF] ^ (state >> 8);
  return state;
}

#if defined(__x86_64__)
#define KV_CLMUL __attribute__((target("pclmul,sse4.1")))

KV_CLMUL inline __m128i load(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }
KV_CLMUL inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Folds 64 bytes at a time with carry-less multiplies, then reduces to 32 bits (Barrett). The
// constants are x^k mod P(x) for the fold distances, bit-reflected; n >= 64 and a multiple of 16.
KV_CLMUL uint32_t foldState(uint32_t state, const unsigned char* p, size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x00000001c6e41596LL, 0x0000000154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00000000ccaa009eLL, 0x00000001751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x0000000163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x00000001f7011641LL, 0x00000001db710641LL);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  // Putting the incoming state into the first 4 bytes continues an earlier checksum, just as
  // tableState does.
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  // Four independent 16-byte lanes, each folded 64 bytes forward per round.
  for (; n >= 64; p += 64, n -= 64) {
    x1 = _mm_xor_si128(fold(x1, k1k2), load(p));
    x2 = _mm_xor_si128(fold(x2, k1k2), load(p + 16));
    x3 = _mm_xor_si128(fold(x3, k1k2), load(p + 32));
    x4 = _mm_xor_si128(fold(x4, k1k2), load(p + 48));
  }
  x1 = _mm_xor_si128(fold(x1, k3k4), x2);
  x1 = _mm_xor_si128(fold(x1, k3k4), x3);
  x1 = _mm_xor_si128(fold(x1, k3k4), x4);
  // Leftover whole 16-byte blocks; any tail shorter than 16 bytes goes back to the table path in
  // crc32.
  for (; n >= 16; p += 16, n -= 16) x1 = _mm_xor_si128(fold(x1, k3k4), load(p));

  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  __m128i x = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), x);
  x = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
  x = _mm_clmulepi64_si128(x, poly, 0x00);
  x1 = _mm_xor_si128(x1, x);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasCarrylessMultiply() {
  // Static, so the processor is queried only once per process.
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

// a * b modulo the polynomial, both reflected (x^0 in the top bit).
uint32_t multiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m; m >>= 1) {
    if (a & m) product ^= b;
    b = (b >> 1) ^ (0xEDB88320u & (0u - (b & 1u)));
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial, by squaring.
uint32_t shiftByBytes(uint64_t bytes) {
  // Three squarings of x^1 give x^8, the shift of one byte. With bytes = 3 (binary 11): out
  // becomes x^8, then x^8 · x^16 = x^24.
  uint32_t power = 1u << 30;  // x^1, then x^(2^k)
  for (int k = 0; k < 3; ++k) power = multiplyModP(power, power);
  uint32_t out = 1u << 31;  // x^0
  for (; bytes; bytes >>= 1, power = multiplyModP(power, power))
    if (bytes & 1) out = multiplyModP(power, out);
  return out;
}

}  // namespace

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  // With lengthB = 0 the shift is x^0, and the result is crcA ^ crcB.
  return multiplyModP(shiftByBytes(lengthB), crcA) ^ crcB;
}

uint32_t crc32Table(uint32_t crc, const void* data, size_t n) {
  return ~tableState(~crc, static_cast<const unsigned char*>(data), n);
}

uint32_t crc32(uint32_t crc, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t state = ~crc;
#if defined(__x86_64__)
  if (n >= 64 && hasCarrylessMultiply()) {
    // foldState needs a multiple of 16: for n = 100, bulk is 96 and 4 bytes go through the table.
    const size_t bulk = n & ~size_t(15);
    state = foldState(state, p, bulk);
    p += bulk;
    n -= bulk;
  }
#endif
  return ~tableState(state, p, n);
}

}  // namespace kv
