/*
 * Hands out temporaries and constant registers to the IL patchers and appends the DEF, CVT and
 * other instructions they write. Register claims clear bits in the shared programInfo maps, so
 * later claims see them. Exhaustion goes through Fail, which keeps the first error.
 */
#include "driver/il_patcher.h"

#include <bit>

#include "driver/scl_state.h"

ILPatcher::ILPatcher(const sclState* s, const __GLKYVILStream& in, __GLKYVILStream* out,
                     ILProgramInfo& info, const sclCompilerParams& p)
    : ILBasePatcher(out), state(s), params(p), input(in), programInfo(info) {
  out->count = 0;
  out->capacity = 0;
  out->tokens = nullptr;
  out->enabled = 1;
}

// After 65534 the counter rests at 65535, so further calls fail as well.
uint32_t ILPatcher::getTemp() {
  if (nextTemp > kLastTemp) {
    Fail("SCL_NO_FREE_TEMP");
    return kNone;
  }
  return nextTemp++;
}

uint32_t ILPatcher::findFreeConstant() {
  uint32_t* map = programInfo.freeConstants;
  for (uint32_t r = 0; r < kConstantRegisters; ++r) {
    const uint32_t bit = 1u << (r % 32);
    if ((map[r / 32] & bit) == 0) continue;
    // The comparison is strict and signed: with uniformEnd 12, register 13 is the first candidate,
    // and a negative end excludes none.
    if (static_cast<int64_t>(r) <= int64_t{programInfo.uniformEnd}) continue;
    map[r / 32] &= ~bit;
    return r;
  }
  return kNone;
}

uint32_t ILPatcher::declareLiteralConstant(float x, float y, float z, float w) {
  const uint32_t r = findFreeConstant();
  if (r == kNone) {
    Fail("SCL_NO_FREE_CONSTANT");
    return kNone;
  }
  Emit(IL_OP_DEF);
  Emit(Token(IL_REGTYPE_CONST_FLOAT, r));
  for (float v : {x, y, z, w}) Emit(std::bit_cast<uint32_t>(v));
  return r;
}

uint32_t ILPatcher::ConversionOp(uint32_t dst, uint32_t src) {
  uint32_t control = 0;
  // A half destination with a float source gives 48, the reverse gives 3, and two half registers
  // give 51.
  if (!IsHighPrecision(ilfmt::RegType(dst))) control += 48;
  if (!IsHighPrecision(ilfmt::RegType(src))) control += 3;
  return OpToken(IL_OP_CVT, control);
}

void ILPatcher::AddConversion(uint32_t dst, uint32_t mod, uint32_t src) {
  Emit(ConversionOp(dst, src));
  Emit(dst);
  if (ilfmt::HasMod(dst)) Emit(mod);
  Emit(src);
}

void ILPatcher::Append(uint32_t opToken, std::initializer_list<Operand> operands) {
  Emit(opToken);
  for (const Operand& o : operands) {
    Emit(o.token);
    if (o.hasModifier) Emit(o.modifier);
  }
}

// Count 256 with below 1 claims register 255, which is bit 31 of word 7. A register already in
// reservedConstants is handed out again without an error, so several patcher runs can share it.
uint32_t ILPatcher::ClaimConstant(uint32_t count, uint32_t below) {
  const int64_t r = int64_t{count} - int64_t{below};
  if (r < 0 || r >= kConstantRegisters) {
    Fail("SCL_NO_FREE_CONSTANT");
    return 0;
  }
  const uint32_t reg = static_cast<uint32_t>(r);
  const uint32_t bit = 1u << (reg % 32);
  uint32_t& freeWord = programInfo.freeConstants[reg / 32];
  uint32_t& reservedWord = programInfo.reservedConstants[reg / 32];
  if ((freeWord & bit) != 0) {
    freeWord &= ~bit;
    reservedWord |= bit;
  } else if ((reservedWord & bit) == 0) {
    Fail("SCL_NO_FREE_CONSTANT");
  }
  return reg;
}
