// Widening of an IEEE 754 binary16 number to binary32.
//
// Every binary16 value has an exact binary32 form, so the widening only moves
// fields: the sign stays, a normal number rebiases its exponent (15 -> 127), a
// subnormal is normalised, zeros keep their sign, infinities stay infinite and a
// NaN keeps its payload in the top mantissa bits (a signalling NaN is not quietened).
#ifndef VORNIX_BACKEND_IR_HALF_FLOAT_H
#define VORNIX_BACKEND_IR_HALF_FLOAT_H

#include <stdint.h>

#include <bit>

constexpr uint32_t Half2FloatBits(uint16_t half) {
  const uint32_t sign = (uint32_t)(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0x1Fu) return sign | 0x7F800000u | (mantissa << 13);
  if (exponent != 0) return sign | ((exponent + 112u) << 23) | (mantissa << 13);
  if (mantissa == 0) return sign;
  // Subnormal: value = mantissa * 2^-24. Shift the leading one up to bit 10.
  uint32_t e = 113;  // biased exponent of 2^-14, the subnormal scale
  while ((mantissa & 0x400u) == 0) {
    mantissa <<= 1;
    --e;
  }
  return sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
}

constexpr float Half2Float(uint16_t half) { return std::bit_cast<float>(Half2FloatBits(half)); }

#endif  // VORNIX_BACKEND_IR_HALF_FLOAT_H
