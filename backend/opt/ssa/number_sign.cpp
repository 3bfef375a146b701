// Classification of constants into sign and bound codes, and the evaluation
// type that says whether a constant's bits are read as an integer or a float.
#include "backend/opt/ssa/number_sign.h"

#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr uint32_t kOpKindCompare = 8;
constexpr uint32_t kOpKindCompareSet = 13;
constexpr uint32_t kNegZero = 0x80000000u;
constexpr uint32_t kFloatOneBits = 0x3F800000u;
constexpr uint32_t kFloatMinusOneBits = 0xBF800000u;

// Works on the bits: exponent all ones with a non-zero mantissa. Infinity (0x7F800000) has a zero
// mantissa, so it is no NaN and still gets a sign.
bool IsNaN(uint32_t u) { return (u & 0x7F800000u) == 0x7F800000u && (u & 0x007FFFFFu) != 0; }

// The instruction whose value a move copies, for operand 1's channel.
IRInst* CopiedFrom(IRInst* move) {
  // The bound definition wins; without one, the top of the register's name stack supplies the
  // value, and an empty stack gives null, which ends the caller's walk.
  if (IRInst* def = move->GetParm(1)) return def;
  const IRInst::Operand* op = move->GetOperand(1);
  if (op == nullptr || op->reg == nullptr || op->reg->nameStack == nullptr) return nullptr;
  const uint32_t n = op->reg->nameStack->Count();
  if (n == 0) return nullptr;
  CurrentValue* top = (*op->reg->nameStack)[n - 1];
  return top != nullptr ? top->inst : nullptr;
}

}  // namespace

int KnownNumberEvalType(IRInst* inst, int operand, int channel, Compiler* compiler) {
  // A chain of moves is at most as long as the instructions made so far.
  int64_t steps = int64_t{compiler->instIdCounter} + 1;
  while (inst != nullptr && inst->opInfo->opKind == kOpKindMove) {
    if (--steps < 0 || channel < 0 || channel > 3) return kEvalNeither;
    const IRInst::Operand* src = inst->GetOperand(1);
    if (src == nullptr) return kEvalNeither;
    // Each move's swizzle redirects the channel, so the constant is finally asked about the
    // channel really copied: with swizzle[0] == 2, channel 0 continues as channel 2. A selector
    // above 3 ends in kEvalNeither.
    channel = src->swizzle[channel];
    inst = CopiedFrom(inst);
  }
  if (inst == nullptr || channel < 0 || channel > 3) return kEvalNeither;
  const uint32_t op = inst->opInfo->opcode;
  const uint32_t kind = inst->opInfo->opKind;
  // The inputs of a phi are not looked at, so only all-zero bits can be classified through one.
  if (op == OpTables::IrPhi) return kEvalNeither;
  if (kind == kOpKindCompare || kind == kOpKindCompareSet) {
    // Only these three opcodes are asked for their relation; every other compare counts as float.
    if (op == OpTables::IrCmp2 || op == OpTables::IrCmp1D || op == OpTables::IrCmp1S) {
      const OpTables::RelOp r = GetRelOp(inst);
      if (r == OpTables::RelOpIntEqual || r == OpTables::RelOpIntNotEqual) return kEvalInt;
    }
    return kEvalFloat;
  }
  if (kind == kOpKindLoadConst && inst->operands[0].regType != OpTables::kRegSMI) {
    // The kind is taken per channel, as one constant may mix integer and float channels.
    return GetKonst(inst, channel).kind == kKonstInt ? kEvalInt : kEvalFloat;
  }
  HwLimits* hw = compiler->target;
  // The opcode is checked against the table's size before it indexes the row; without a target or
  // a row the answer falls through to float.
  if (hw != nullptr && static_cast<int>(op) < hw->TableSize()) {
    const uint32_t flags = hw->GetOpTable()[op].flags;
    if (operand == 0 && (flags & kOpRowIntDestination) != 0) return kEvalInt;
    if ((flags & kOpRowIntSources) != 0) return kEvalInt;
  }
  return kEvalFloat;
}

uint32_t NumberSignOf(NumberRep value, int evalType) {
  // Tested before the evaluation type, since zero bits mean zero either way, even for
  // kEvalNeither.
  if (value.u == 0) return kSignZero;
  if (evalType == kEvalFloat) {
    // Must precede the comparison below: NaN > 0.0f is false and would come out negative. The same
    // holds for -0.0.
    if (IsNaN(value.u)) return kSignUnknown;
    if (value.u == kNegZero) return kSignZero;
    return value.f > 0.0f ? kSignPositive : kSignNegative;
  }
  if (evalType == kEvalInt) return value.i < 0 ? kSignNegative : kSignPositive;
  return kSignUnknown;
}

uint32_t NumberBoundOf(NumberRep value, int evalType) {
  if (value.u == 0) return kBoundZero;
  if (evalType == kEvalFloat) {
    if (IsNaN(value.u)) return kBoundUnknown;
    if (value.u == kNegZero) return kBoundZero;
    // The exact codes come before the ranges, which include their end points: 1.0 gives kBoundOne,
    // 0.5 kBoundUnit, -0.25 kBoundMinusUnit and 2.0 kBoundUnknown.
    if (value.u == kFloatOneBits) return kBoundOne;
    if (value.u == kFloatMinusOneBits) return kBoundMinusOne;
    if (value.f >= 0.0f && value.f <= 1.0f) return kBoundUnit;
    if (value.f >= -1.0f && value.f <= 0.0f) return kBoundMinusUnit;
    return kBoundUnknown;
  }
  if (evalType == kEvalInt) {
    if (value.i == 1) return kBoundOne;
    if (value.u == 0xFFFFFFFFu) return kBoundMinusOne;
  }
  return kBoundUnknown;
}

uint32_t ConvertNumberToNumberSign(NumberRep value, IRInst* inst, int operand, int channel, Compiler* compiler) {
  // The evaluation type decides the outcome: 0xFFFFFFFF is negative as an integer but a NaN, hence
  // unknown, as a float.
  return NumberSignOf(value, KnownNumberEvalType(inst, operand, channel, compiler));
}

uint32_t ConvertNumberToNumberBound(NumberRep value, IRInst* inst, int operand, int channel, Compiler* compiler) {
  return NumberBoundOf(value, KnownNumberEvalType(inst, operand, channel, compiler));
}
