// The swizzle and write-mask value type as the target uses it: four bytes, one
// per channel x, y, z, w, passed as one 32-bit value with x in the lowest byte.
#pragma once

#include <cstdint>

#include "backend/ir/swizzle.h"

static_assert(sizeof(SwizzleOrMaskInfo) == 4);

// A swizzle or mask from its packed 32-bit form (x in the lowest byte) and back.
inline SwizzleOrMaskInfo SwizzleFromPacked(uint32_t packed) { return SwizzleOrMaskInfo(packed); }
inline uint32_t PackedSwizzle(const SwizzleOrMaskInfo& s) { return s.Value(); }
