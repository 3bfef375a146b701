// Evaluation of the conversion classes on known inputs. Float inputs are
// single precision (16-bit floats are held in 32-bit form); a saturating
// truncation rounds toward zero and clamps to the destination's range, a NaN
// giving 0.
#include <cmath>

#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/opcode_eval.h"

using namespace opcode_eval;

namespace {

constexpr float kTwoTo31 = 2147483648.0f;
constexpr float kTwoTo32 = 4294967296.0f;

bool Set(NumberRep& result, uint32_t value) {
  result.u = value;
  return true;
}

uint32_t SaturateToInt32(NumberRep a) {
  if (IsNaN(a)) return 0;
  if (a.f >= kTwoTo31) return 0x7FFFFFFFu;
  if (a.f <= -kTwoTo31) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(a.f));
}

// Negatives, -0 and NaNs give 0.
uint32_t SaturateToUint32(NumberRep a) {
  if ((a.u & kSignBit) != 0 || IsNaN(a)) return 0;
  if (a.f >= kTwoTo32) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(a.f);
}

// The rounding conversions keep the NaN's sign: 0x7FFFFFFF or 0x80000000.
bool ClampForRounding(NumberRep a, uint32_t& out) {
  if (IsNaN(a)) {
    out = (a.u & kSignBit) != 0 ? 0x80000000u : 0x7FFFFFFFu;
    return true;
  }
  if (a.f >= kTwoTo31) {
    out = 0x7FFFFFFFu;
    return true;
  }
  if (a.f <= -kTwoTo31) {
    out = 0x80000000u;
    return true;
  }
  return false;
}

}  // namespace

bool IrF2Int::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToInt32(in[1])); }

// floor(a + 0.5), as the truncation of the single-precision sum less one when
// the sum is negative and not whole.
bool IrF2IntRpi::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  uint32_t clamped;
  if (ClampForRounding(in[1], clamped)) return Set(r, clamped);
  float sum = in[1].f + 0.5f;
  float whole = std::trunc(sum);
  int32_t value = static_cast<int32_t>(whole);
  if (sum < 0.0f && whole != sum) value -= 1;
  return Set(r, static_cast<uint32_t>(value));
}

bool IrF2IntFloor::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  uint32_t clamped;
  if (ClampForRounding(in[1], clamped)) return Set(r, clamped);
  return Set(r, static_cast<uint32_t>(static_cast<int32_t>(std::floor(in[1].f))));
}

bool IrF2UInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToUint32(in[1])); }

bool IrInt2F::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r.f = static_cast<float>(in[1].i);
  return true;
}
bool IrUInt2F::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r.f = static_cast<float>(in[1].u);
  return true;
}

// Folds only values that a 16-bit float holds exactly as a normal number:
// finite, the 13 low mantissa bits clear and the biased exponent 113-142.
bool IrFlt32ToFlt16::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  uint32_t exponent = (in[1].u >> 23) & 0xFFu;
  if (exponent == 0xFFu || (in[1].u & 0x1FFFu) != 0 || exponent < 113 || exponent > 142) return false;
  r = in[1];
  return true;
}

bool IrFlt16ToFlt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r = in[1];
  return true;
}

bool IrUint16ToFlt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r.f = static_cast<float>(in[1].u);  // the whole word
  return true;
}

bool IrInt16ToFlt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r.f = static_cast<float>(static_cast<int16_t>(in[1].u & 0xFFFFu));
  return true;
}

bool IrFlt16ToUint32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToUint32(in[1])); }
bool IrFlt16ToInt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToInt32(in[1])); }

bool IrUint16ToInt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r = in[1];
  return true;
}

bool IrInt16ToInt32::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  return Set(r, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(in[1].u & 0xFFFFu))));
}

// No 16-bit clamp: the consumer reads the low 16 bits.
bool IrFlt32ToUint16::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToInt32(in[1])); }
bool IrFlt32ToInt16::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, SaturateToInt32(in[1])); }

bool IrFlt16ToUint16::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  NumberRep a = in[1];
  if ((a.u & kSignBit) != 0 || IsNaN(a)) return Set(r, 0);
  if (a.f >= 65536.0f) return Set(r, 65535);
  return Set(r, static_cast<uint32_t>(a.f));
}

// The low clamp gives 0x00008000, which agrees with -32768 in the 16 bits a
// 16-bit consumer reads.
bool IrFlt16ToInt16::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  NumberRep a = in[1];
  if (IsNaN(a)) return Set(r, 0);
  if (a.f >= 32767.998046875f) return Set(r, 32767);
  if (a.f <= -32769.0f) return Set(r, 0x00008000u);
  return Set(r, static_cast<uint32_t>(static_cast<int32_t>(a.f)));
}

bool IrInt32ToInt16::EvalBool(NumberRep&, NumberRep*, Compiler*) { return false; }
