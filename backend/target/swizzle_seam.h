// The swizzle and write-mask value type, seen from the target. Until the
// swizzle algebra lands this stands in with the same layout: four bytes, one per
// channel x, y, z, w, passed as one 32-bit value with x in the lowest byte.
#pragma once

#include <cstdint>
#include <cstring>

#if __has_include("backend/ir/swizzle.h")
#include "backend/ir/swizzle.h"
#else
struct SwizzleOrMaskInfo {
  uint8_t channel[4];
};
#endif

static_assert(sizeof(SwizzleOrMaskInfo) == 4);

// A swizzle or mask from its packed 32-bit form (x in the lowest byte) and back.
inline SwizzleOrMaskInfo SwizzleFromPacked(uint32_t packed) {
  SwizzleOrMaskInfo s;
  std::memcpy(static_cast<void*>(&s), &packed, sizeof s);
  return s;
}
inline uint32_t PackedSwizzle(const SwizzleOrMaskInfo& s) {
  uint32_t packed;
  std::memcpy(&packed, &s, sizeof packed);
  return packed;
}
