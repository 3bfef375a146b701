/*
 * Builds instructions in the compiler's arena from virtual registers and answers questions about
 * constant values: how modifiers alter them, whether a relation holds, whether a source is zero.
 * The builders stack, each adding one source to what the smaller one made. The value helpers take
 * a NumberRep and return a new one, so a folder can chain them without changing the instruction.
 * The zero test walks definitions backwards, one channel at a time, through moves to a literal.
 * Relations and shifts are each mapped in one place, which the comparison and multiplier functions
 * share.
 */
#include "backend/ir/inst_toolbox.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr uint32_t kSign = 0x80000000u;

// The result-shift multipliers of the shifts -3 .. 3.
constexpr float kShiftMultipliers[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

bool IsPhi(const IRInst* inst) { return inst->opInfo->opcode == OpTables::IrPhi; }

// Depends on the three compare opcodes being neighbours in the opcode enumeration; an opcode
// inserted between them would be taken for a compare.
bool IsCompare(uint32_t op) { return op >= OpTables::IrCmp2 && op <= OpTables::IrCmp1S; }

IRInst* MakeInst(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, CFG* cfg) {
  Compiler* c = cfg->compiler;
  // The constructor takes a fresh id and runs the opcode's setup, so the destination and mask set
  // below replace setup defaults and must come after it.
  IRInst* inst = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  inst->SetOperandWithVReg(0, dst);
  inst->operands[0].swizzle = dstMask;
  return inst;
}

void SetSource(IRInst* inst, int k, VRegInfo* r, SwizzleOrMaskInfo swizzle) {
  // The swizzle is dropped along with the null register, so the setup's own swizzle survives too.
  // Since operands is indexed directly, k has to stay within 1 to 5.
  if (r == nullptr) return;
  inst->SetOperandWithVReg(k, r);
  inst->operands[k].swizzle = swizzle;
}

// A move that stands for channel s of its value: the definition to look at
// next and the channel it supplies there; false when the channel cannot be
// followed (not written and no previous value, or forced to a constant).
bool StepThroughMove(const IRInst*& d, int& s) {
  const int m = d->operands[0].swizzle[s];
  if (m == 0) {
    // The swizzle has to be read before d is replaced. For a move writing y from source channel z,
    // s = 1 becomes 2 and d becomes the definition of source 1.
    s = d->operands[1].swizzle[s];
    d = d->GetParm(1);
    return true;
  }
  // A forced channel (mask 2 or 3) holds that constant, not the previous
  // value; a channel left unwritten without a previous value is undefined.
  if (m != 1 || (d->flags & kInstPartialWrite) == 0 || d->numInputs < 1) return false;
  // The previous value is the last input, and s stays as it is because an unwritten channel keeps
  // its own position.
  d = d->GetParm(d->numInputs);
  return true;
}

}  // namespace

// ------------------------------------------------------------- building

IRInst* MakeInstOp1(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, CFG* cfg) {
  IRInst* inst = MakeInst(op, dst, dstMask, cfg);
  SetSource(inst, 1, src1, swz1);
  return inst;
}

IRInst* MakeInstOp2(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, VRegInfo* src2, SwizzleOrMaskInfo swz2, CFG* cfg) {
  IRInst* inst = MakeInstOp1(op, dst, dstMask, src1, swz1, cfg);
  SetSource(inst, 2, src2, swz2);
  return inst;
}

IRInst* MakeInstOp3(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, VRegInfo* src2, SwizzleOrMaskInfo swz2, VRegInfo* src3,
                    SwizzleOrMaskInfo swz3, CFG* cfg) {
  IRInst* inst = MakeInstOp2(op, dst, dstMask, src1, swz1, src2, swz2, cfg);
  SetSource(inst, 3, src3, swz3);
  return inst;
}

// -------------------------------------------------------------- modifiers

NumberRep ApplyClamp(const IRInst* inst, NumberRep v) {
  if (!inst->clamp) return v;
  NumberRep r;
  if (v.f > 1.0f) {
    r.f = 1.0f;
  } else if (v.f >= 0.0f) {
    r = v;  // -0.0 compares equal to 0.0 and stays
  } else {
    r.u = 0;  // negative values and NaN
  }
  return r;
}

float GetShiftMultiplier(int shift) {
  if (shift >= -3 && shift <= 3) return kShiftMultipliers[shift + 3];
  return std::ldexp(1.0f, shift);
}

NumberRep ApplyShift(const IRInst* inst, NumberRep v) {
  // The early return matters for values that are not plain floats: a multiplication by 1.0 may
  // alter the bits of a NaN.
  if (inst->resultShift == 0) return v;
  NumberRep r;
  r.f = v.f * GetShiftMultiplier(inst->resultShift);
  return r;
}

NumberRep ApplyNegate(const IRInst* inst, int i, NumberRep v) {
  if (IsPhi(inst)) return v;
  const IRInst::Operand* op = inst->GetOperand(i);
  // Order matters when both modifiers are applied: absolute value first and then negate gives
  // -|v|, while the reverse loses the negation.
  if (op != nullptr && (op->flags & kOperandNegate) != 0) v.u ^= kSign;
  return v;
}

NumberRep ApplyAbsVal(const IRInst* inst, int i, NumberRep v) {
  if (IsPhi(inst)) return v;
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op != nullptr && (op->flags & kOperandAbs) != 0) v.u &= ~kSign;
  return v;
}

// -------------------------------------------------------------- relations

OpTables::RelOp GetRelOp(const IRInst* inst) {
  using namespace OpTables;
  switch (inst->opInfo->opcode) {
    case IrKillEFloat: case IrCndEFloat: case IrSetEFloat: case IrSetE_Dx10: case IrSetEInt:
    case IrKillEInt: case IrCndEInt:
      return RelOpEqual;
    case IrKillNEFloat: case IrSetNEFloat: case IrSetNE_Dx10: case IrSetNEInt: case IrKillNEInt:
      return RelOpNotEqual;
    case IrKillGTFloat: case IrCndGTFloat: case IrSetGTFloat: case IrSetGTDx10: case IrSetGTInt:
    case IrSetGTUint: case IrKillGTInt: case IrKillGTUint: case IrCndGTInt:
      return RelOpGreater;
    case IrKillGEFloat: case IrCndGEFloat: case IrSetGEFloat: case IrSetGE_Dx10: case IrSetGEInt:
    case IrSetGEUint: case IrKillGEInt: case IrKillGEUint: case IrCndGEInt:
      return RelOpGreaterEqual;
    case IrCmp2: case IrCmp1D: case IrCmp1S:
      // Compares have no relation fixed by their opcode, so it is read from the word that SetRelOp
      // writes.
      return static_cast<RelOp>(inst->kindData[0]);
    default:
      return RelOpNone;
  }
}

void SetRelOp(IRInst* inst, OpTables::RelOp r) {
  if (IsCompare(inst->opInfo->opcode)) inst->kindData[0] = static_cast<uint32_t>(r);
}

bool ComputeComparison(const IRInst* inst, NumberRep a, NumberRep b) {
  const uint32_t op = inst->opInfo->opcode;
  if (op < OpTables::IrKillEFloat || op > OpTables::IrCndGEInt) return false;
  switch (GetRelOp(inst)) {
    case OpTables::RelOpEqual: return a.f == b.f;
    // Written as a negated equality, so a NaN on either side counts as not equal.
    case OpTables::RelOpNotEqual: return !(a.f == b.f);
    case OpTables::RelOpGreater: return a.f > b.f;
    case OpTables::RelOpGreaterEqual: return a.f >= b.f;
    // Only the compares carry these; an unordered pair is "less".
    case OpTables::RelOpLess: return IsCompare(op) && !(a.f >= b.f);
    // The exact complement of greater: with a = NaN and b = 1.0, greater is false and this is
    // true.
    case OpTables::RelOpLessEqual: return IsCompare(op) && !(a.f > b.f);
    default: return false;
  }
}

// -------------------------------------------------------------- zero input

bool InputIsZero(const IRInst* inst, int i) {
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return false;
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    // Unwritten channels are skipped, so an instruction that writes no channel yields true.
    if (mask[c] == 1) continue;
    int s = op->swizzle[c];
    const IRInst* d = op->parm;
    // Moves cannot form a cycle in a sound graph; the bound keeps a broken one
    // from hanging the compile.
    for (int steps = 0; d != nullptr && d->opInfo->opKind == kOpKindMove; ++steps) {
      // The test of s comes first because StepThroughMove indexes the move's mask with it; a
      // selector above 3 names no channel.
      if (s > 3 || steps > 4096 || !StepThroughMove(d, s)) return false;
    }
    if (d == nullptr || s > 3 || !IsLiteralLoad(d)) return false;
    if ((DefinedChannels(d) & (1u << s)) == 0) return false;
    // Ignoring the sign accepts 0x80000000 as well. It also lets the walk disregard negate and
    // absolute-value flags on the way, since they change only that bit.
    if ((GetKonst(d, s).value & ~kSign) != 0) return false;
  }
  return true;
}

// ----------------------------------------------------- multipliers, shifts

bool FloatToShift(float f, int* shift) {
  for (int k = 0; k < 7; ++k) {
    // The match is exact: 4.0 is found at k = 5 and gives shift 2, while 3.0, 16.0 and -2.0 match
    // nothing.
    if (f == kShiftMultipliers[k]) {
      *shift = k - 3;
      return true;
    }
  }
  return false;
}

bool MulGeneratedWithShift(float f) {
  int s;
  return FloatToShift(f, &s);
}

int GetShift(float f) {
  int s = 0;
  // A result of 0 means either 1.0 or no multiplier at all; FloatToShift tells the two apart.
  return FloatToShift(f, &s) ? s : 0;
}

// ---------------------------------------------------------------- exchange

void IRInst::ExchangeSourceOperands(int i, int j, Compiler*) {
  if (i < 0 || i > 5 || j < 0 || j > 5 || i == j) return;
  std::swap(operands[i], operands[j]);
  // The per-operand words move with their operands. Use lists need no change, as the same
  // instruction still uses the same definitions, but the relation is left alone, so a > b now
  // reads b > a.
  std::swap(operandWords[i], operandWords[j]);
}
