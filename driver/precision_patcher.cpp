#include "driver/precision_patcher.h"

#include "backend/ir/half_float.h"

namespace {

constexpr uint32_t kTypeMask = 0x7Fu << 16;

// The full-precision type of each half type 59-64.
constexpr uint32_t kWideType[6] = {IL_REGTYPE_CONST_FLOAT, IL_REGTYPE_TEMP,   IL_REGTYPE_VERTEX,
                                   IL_REGTYPE_INTERP,      IL_REGTYPE_PCOLOR, IL_REGTYPE_ITEMP};

// An operand's token and, for relative mode 2, its index register's token.
template <class Operand>
void Remap(Operand* o) {
  o->token = ZenthoPrecisionPatcher::RemapToken(o->token);
  if (ilfmt::RelMode(o->token) == 2) o->indexToken = ZenthoPrecisionPatcher::RemapToken(o->indexToken);
}

void RemapSources(uint32_t n, ILScanner::Source* s) {
  for (uint32_t i = 0; i < n; ++i) Remap(&s[i]);
}

// The conversions of a float index to the integer an indexed register reads:
// to a 32-bit (0x2_) or 16-bit (0x5_) integer from a 32-bit (_0) or 16-bit
// (_3) float. Each stays a conversion to integer once both precisions are
// full; every other conversion becomes a move.
constexpr uint32_t kCvtToInteger[4] = {0x20, 0x23, 0x50, 0x53};

bool ConvertsToInteger(uint32_t control) {
  for (uint32_t c : kCvtToInteger)
    if (control == c) return true;
  return false;
}

}  // namespace

uint32_t ZenthoPrecisionPatcher::RemapToken(uint32_t token) {
  const uint32_t type = ilfmt::RegType(token);
  if (type < IL_REGTYPE_CONST_HALF || type > IL_REGTYPE_HALF_ITEMP) return token;
  return (token & ~kTypeMask) | (kWideType[type - IL_REGTYPE_CONST_HALF] << 16);
}

void ZenthoPrecisionPatcher::TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  Remap(d);
  RemapSources(n, s);
  if (ilfmt::Opcode(op) == IL_OP_CVT) {
    const uint32_t control = ilfmt::Control(op);
    const bool toInteger = ConvertsToInteger(control);
    // The control field goes; bits 30 and 31 stay.
    op = (op & 0xC0000000u) | (toInteger ? IL_OP_FTOI : IL_OP_MOV);
  }
  CopyInstruction(op, d, n, s);
}

void ZenthoPrecisionPatcher::TokDefine(uint32_t op, uint32_t dst, const uint32_t* values) {
  const bool half = ilfmt::RegType(dst) == IL_REGTYPE_CONST_HALF;
  uint32_t wide[4];
  for (int i = 0; i < 4; ++i) {
    wide[i] = half ? Half2FloatBits(static_cast<uint16_t>(values[i] & 0xFFFFu)) : values[i];
  }
  ILBasePatcher::TokDefine(op, RemapToken(dst), wide);
}

void ZenthoPrecisionPatcher::TokDeclareVertexInput(uint32_t op, uint32_t primaryModifier,
                                                   Destination* d) {
  Remap(d);
  ILBasePatcher::TokDeclareVertexInput(op, primaryModifier, d);
}

void ZenthoPrecisionPatcher::TokDeclarePixelInterpolator(uint32_t op, uint32_t dst) {
  CopyWords(op, RemapToken(dst));
}

void ZenthoPrecisionPatcher::TokIfCondition(uint32_t op, uint32_t n, Source* s) {
  RemapSources(n, s);
  CopyInstruction(op, nullptr, n, s);
}

void ZenthoPrecisionPatcher::TokIfNonZero(uint32_t op, uint32_t src) { CopyWords(op, RemapToken(src)); }

void ZenthoPrecisionPatcher::TokKill(uint32_t op, Source* s) {
  RemapSources(1, s);
  CopyInstruction(op, nullptr, 1, s);
}

void ZenthoPrecisionPatcher::TokMemoryExport(uint32_t op, Source* s) {
  RemapSources(2, s);
  CopyInstruction(op, nullptr, 2, s);
}

void ZenthoPrecisionPatcher::TokMemoryImport(uint32_t op, Destination* d, Source* s) {
  Remap(d);
  RemapSources(1, s);
  CopyInstruction(op, d, 1, s);
}

void ZenthoPrecisionPatcher::TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d,
                                            uint32_t n, Source* s) {
  Remap(d);
  RemapSources(n, s);
  CopyFetch(op, w, d, n, s);
}

void ZenthoPrecisionPatcher::TokSampleLoad(uint32_t op, const FetchWords& w, Destination* d,
                                           uint32_t n, Source* s) {
  Remap(d);
  RemapSources(n, s);
  CopyFetch(op, w, d, n, s);
}

void ZenthoPrecisionPatcher::TokIndexedTempArray(uint32_t op, Source* s) {
  s[0].token = RemapToken(s[0].token);
  CopyInstruction(op, nullptr, 1, s);
}
