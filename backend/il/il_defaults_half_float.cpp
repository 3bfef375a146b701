// Per-channel register defaults and the binary16 conversions of IL input.
#include <bit>

#include "backend/ir/cfg.h"
#include "backend/ir/half_float.h"
#include "il_opcodes.h"

void CFG::SetDefault(ILRegType type, int channel, int code) {
  if (channel < 0 || channel > 3 || code < 0 || code > 2) return;
  uint32_t* store = static_cast<uint32_t>(type) == IL_REGTYPE_TEMP ? tempDefaults : otherDefaults;
  store[channel] = static_cast<uint32_t>(code);
}

// The IL printer's widening: one rule for both.
float CFG::Half2Float(unsigned short h) { return ::Half2Float(static_cast<uint16_t>(h)); }

bool CFG::Float2Half(float f, unsigned short* out) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t e = (bits >> 23) & 0xFFu;
  // Zeros, subnormals, magnitudes below 2^-14 or from 65536 up, the
  // infinities and NaN have no normal binary16 form.
  if (e < 113 || e > 142) return false;
  if (out == nullptr) return true;
  *out = static_cast<unsigned short>(((bits >> 16) & 0x8000u) | ((e - 112u) << 10) | ((bits >> 13) & 0x3FFu));
  return true;
}
