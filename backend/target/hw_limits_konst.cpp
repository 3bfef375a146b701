// The base target's constant registers: the walks over the availability masks
// it copies per shader, and the register counts that bound them.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/reg_types.h"
#include "backend/target/hw_limits.h"
#include "backend/target/konst_scan.h"

namespace {

bool MaskBit(const uint32_t* mask, int n) { return ((mask[n >> 5] >> (n & 31)) & 1u) != 0; }

// Option flag under which integer constants live in the integer-constant
// registers that NextPhysKonstRegNum hands out.
constexpr int kFlagIntegerKonstRegisters = 4;

}  // namespace

int ScanKonstMask(const uint32_t* mask, int start, int step, int limit) {
  limit = std::min(limit, kKonstMaskBits);
  for (int n = start; n >= 0 && n < limit; n += step) {
    if (MaskBit(mask, n)) return n;
    if (step == 0) break;
  }
  return -1;
}

int NextKonstFromMask(const uint32_t* mask, int32_t& cursor, int count, bool downward,
                      uint8_t& started) {
  const int limit = std::min(count, kKonstMaskBits);
  if (downward && started == 0) {
    cursor = limit - 1;
    started = 1;
  }
  const int r = mask == nullptr ? -1 : ScanKonstMask(mask, cursor, downward ? -1 : 1, limit);
  cursor = r < 0 ? -1 : r + (downward ? -1 : 1);
  return r;
}

int HwLimits::SearchBitMask(const uint32_t* mask, int start, int step) {
  return ScanKonstMask(mask, start, step, kKonstMaskBits);
}

void HwLimits::ResetAvailDefConstMask(int type, int n, Compiler* c) {
  if (n < 0 || n >= 273) return;
  uint32_t* mask = nullptr;
  switch (type) {
    case OpTables::kRegC:
      mask = availFloatConsts;
      break;
    case OpTables::kRegB:
      mask = availBoolConsts;
      break;
    case OpTables::kRegI:
      if (c != nullptr && c->OptFlagIsOn(kFlagIntegerKonstRegisters)) return;
      mask = availIntConsts;
      break;
    default:
      return;
  }
  // Bit 272 lies in the ninth word, beyond the registers the walks hand out.
  mask[n >> 5] &= ~(1u << (n & 31));
}

int HwLimits::NextPhysKonstRegNum(OpTables::RegType type, unsigned, int proposed, bool mayFail,
                                  named_value*, Compiler* c) {
  uint8_t upward = 0;  // the base walks upward only
  int r;
  switch (type) {
    case OpTables::kRegK:
      r = NextKonstFromMask(availFloatConsts, floatConstCursor, numFloatConstRegs, false, upward);
      break;
    case OpTables::kRegKI:
      r = NextKonstFromMask(availIntConsts, intConstCursor, numIntConstRegs, false, upward);
      break;
    case OpTables::kRegKB:
      r = NextKonstFromMask(availBoolConsts, boolConstCursor, numBoolConstRegs, false, upward);
      break;
    default:
      return proposed;
  }
  if (r < 0 && !mayFail) c->Error(kResultNoConstRegister);
  return r;
}
