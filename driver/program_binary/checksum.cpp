// Checksum of a program binary: a word-at-a-time shift-xor hash seeded with
// the length. It detects damage to a stored binary, not tampering.
#include <cstdint>

#include "include/program_binary.h"

extern "C" VX_PROGRAM_BINARY_EXPORT uint32_t __program_binary_hash(const void* data,
                                                                  uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = length;
  uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i, p += 4) {
    uint32_t w = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                 uint32_t{p[3]} << 24;
    uint32_t t = h + w;
    h = t ^ (t << 11);
  }
  switch (length % 4) {
    case 3:
      h += p[0];
      h ^= h << 21;
      h += p[1];
      h ^= h << 5;
      h += p[2];
      h ^= h << 13;
      break;
    case 2:
      h += p[0];
      h ^= h << 5;
      h += p[1];
      h ^= h << 13;
      break;
    case 1:
      h += p[0];
      h ^= h << 13;
      break;
    default:
      break;
  }
  return h;
}
