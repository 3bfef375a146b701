// Arithmetic shared by the opcode classes' evaluation on known inputs: the
// zero-rule product of the shader multiplies and the 32-bit views of a value.
// Every operation is single precision with round-to-nearest-even and no
// contraction; integer arithmetic is done unsigned, so it wraps modulo 2^32.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"

namespace opcode_eval {

inline NumberRep FromFloat(float f) {
  NumberRep r;
  r.f = f;
  return r;
}
inline NumberRep FromBits(uint32_t u) {
  NumberRep r;
  r.u = u;
  return r;
}

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kFloatOne = 0x3F800000u;

inline bool IsZero(NumberRep v) { return (v.u & ~kSignBit) == 0; }  // +0 or -0
inline bool IsNaN(NumberRep v) { return (v.u & 0x7F800000u) == 0x7F800000u && (v.u & 0x007FFFFFu) != 0; }

// The shader product: +0 when either factor is +0 or -0 (so 0 times infinity
// or NaN is +0), otherwise the IEEE product.
inline float ZeroRuleProduct(float a, float b) {
  if (IsZero(FromFloat(a)) || IsZero(FromFloat(b))) return 0.0f;
  return a * b;
}

}  // namespace opcode_eval
