#pragma once
// CRC-32 as zip archives use it (polynomial 0xEDB88320, reflected, inverted at both ends).
#include <cstddef>
#include <cstdint>

namespace kv {

// Continues `crc` (0 to start) over n bytes: crc32(crc32(0, a), b) == crc32(0, a then b).
uint32_t crc32(uint32_t crc, const void* data, size_t n);

// The CRC of a then b from crcA of a, crcB of b and b's length, so pieces can be summed apart.
uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The byte-at-a-time table form, which every processor runs; crc32 uses it where the carry-less
// multiply is missing.
uint32_t crc32Table(uint32_t crc, const void* data, size_t n);

}  // namespace kv
