// Rewrites of the float min, max and dot-product classes: a min/max pair
// against 0.0 and 1.0 becomes a clamped move, max(x, -x) a move of |x|, and a
// broadcast factor of a dot product's multiply is pulled out behind it.
#include "backend/ir/block.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

using namespace rewrite_support;

namespace {

constexpr uint32_t kFloatZero = 0x00000000u;
constexpr uint32_t kFloatOne = 0x3F800000u;

// Source k reads a literal holding bits in every channel the instruction
// writes.
bool ReadsConstantWhereWritten(IRInst* inst, int k, uint32_t bits) {
  NumberRep values[4];
  for (NumberRep& v : values) v.u = bits;
  return inst->SrcIsConst(k, inst->operands[0].swizzle, values);
}

}  // namespace

bool OpcodeInfo::ReWriteMinMaxToClamp(IRInst* inst, Compiler* compiler) {
  const bool isMax = IsOp(inst, OpTables::IrMaxFloat);
  if (!isMax && !IsOp(inst, OpTables::IrMinFloat)) return false;
  const uint32_t outerBits = isMax ? kFloatZero : kFloatOne;
  const uint32_t innerBits = isMax ? kFloatOne : kFloatZero;
  const OpTables::Op innerOp = isMax ? OpTables::IrMinFloat : OpTables::IrMaxFloat;

  if (!compiler->target->SupportResultClamp()) return false;
  if (HasResultModifier(inst) || HasModifiers(inst, 1) || HasModifiers(inst, 2)) return false;
  if (!ReadsConstantWhereWritten(inst, 2, outerBits)) return false;
  IRInst* inner = inst->GetParm(1);
  if (inner == nullptr || HasResultModifier(inner) || IsPhi(inner) || !IsOp(inner, innerOp)) return false;
  if (HasModifiers(inner, 1) || HasModifiers(inner, 2) || !ReadsConstantWhereWritten(inner, 2, innerBits)) return false;
  IRInst* x = inner->GetParm(1);
  if (x == nullptr || HasPWInput(x) || HasPWInput(inner)) return false;

  const SwizzleOrMaskInfo through = CombineSwizzle(inner->operands[1].swizzle, inst->operands[1].swizzle);
  // x gains inst's read before inner can go, so that x stays.
  TakeOverInput(inst, 1, inner->operands[1], compiler);
  inst->operands[1].swizzle = through;
  ++compiler->currentCfg->minMaxClampCount;
  KillIfUnused(inner, compiler);
  DropInputUse(inst, 2, compiler);
  inst->SetOpCodeAndAdjustInputs(OpTables::IrMovFloat, compiler);
  inst->clamp = true;
  return true;
}

bool OpcodeInfo::ReWriteMinMaxXmXToMovAbs(IRInst* inst, Compiler* compiler) {
  const bool isMax = IsOp(inst, OpTables::IrMaxFloat);
  if (!isMax && !IsOp(inst, OpTables::IrMinFloat)) return false;
  if (HasPWInput(inst) || HasResultModifier(inst) || !compiler->target->SupportArgModAbs()) return false;
  IRInst* a = inst->GetParm(1);
  IRInst* b = inst->GetParm(2);
  if (a == nullptr || b == nullptr) return false;
  if (a != b && (!IsPresub(a) || !IsPresub(b) || !eq_psb(a, b))) return false;
  const IRInst::Operand& s1 = inst->operands[1];
  const IRInst::Operand& s2 = inst->operands[2];
  if (((s1.flags ^ s2.flags) & kOperandAbs) != 0 || ((s1.flags ^ s2.flags) & kOperandNegate) == 0) return false;
  if (!(s1.swizzle == s2.swizzle)) return false;

  ++compiler->currentCfg->movAbsCount;
  ConvertToMov(inst, 1, false, compiler);
  IRInst::Operand& src = inst->operands[1];
  src.flags |= kOperandAbs;
  src.CopyFlag(kOperandNegate, !isMax);
  return true;
}

bool OpcodeInfo::ReWriteDP3CommutativityPushOff(IRInst* inst, Compiler* compiler) {
  if (!IsOp(inst, OpTables::IrDot3) && !IsOp(inst, OpTables::IrDot4)) return false;
  CFG* cfg = compiler->currentCfg;

  // The first source read from a lone multiply of a vector by a broadcast
  // value: k the dot product's source, j the multiply's vector source.
  int k = 0;
  int j = 0;
  IRInst* m = nullptr;
  const int n = OperationInputCount(inst);
  for (int kk = 1; kk <= n && m == nullptr; ++kk) {
    IRInst* cand = inst->GetParm(kk);
    if (!IsOp(cand, OpTables::IrMulFloat) || !cand->HasSingleUseAndNotInvariant(cfg) || HasResultModifier(cand) ||
        HasPWInput(cand)) {
      continue;
    }
    for (int jj = 1; jj <= 2; ++jj) {
      if (!IsBroadcastSwizzle(cand->operands[jj].swizzle) && IsBroadcastSwizzle(cand->operands[3 - jj].swizzle)) {
        m = cand;
        k = kk;
        j = jj;
        break;
      }
    }
  }
  if (m == nullptr || k > 2) return false;
  const int cs = FindBroadcastSwizzle(m->operands[3 - j].swizzle);
  const int cd = WrittenChannel(inst->operands[0].swizzle);
  if (cs < 0 || cs > 3 || cd == 255) return false;

  ++cfg->dotPushOffCount;
  IRInst::Operand& viaM = inst->operands[k];
  if (!IsPhi(inst)) {
    // |V x s| = |V| x |s|, and (-(V x s)) . Z = (V x s) . (-Z).
    if ((viaM.flags & kOperandAbs) != 0) {
      for (int q = 1; q <= 2; ++q) {
        m->operands[q].flags |= kOperandAbs;
        m->operands[q].flags &= ~kOperandNegate;
      }
      viaM.flags &= ~kOperandAbs;
    }
    if ((viaM.flags & kOperandNegate) != 0) {
      inst->operands[3 - k].flags ^= kOperandNegate;
      viaM.flags &= ~kOperandNegate;
    }
  }
  const IRInst::Operand z = inst->operands[3 - k];
  const IRInst::Operand s = m->operands[3 - j];
  const SwizzleOrMaskInfo tK = viaM.swizzle;

  // M computes the dot product of its vector with Z, in inst's channel.
  m->SetOpCodeAndAdjustInputs(static_cast<OpTables::Op>(inst->opInfo->opcode), compiler);
  m->operands[3 - j].Copy(&z);
  m->operands[j].swizzle = CombineSwizzle(m->operands[j].swizzle, tK);
  m->operands[0].swizzle = inst->operands[0].swizzle;

  // inst multiplies that channel by the broadcast value.
  inst->SetOpCodeAndAdjustInputs(OpTables::IrMulFloat, compiler);
  inst->operands[3 - k].Copy(&s);
  inst->operands[k].swizzle = ScalarSwizzle[cd];
  WildCardSwizzle(inst, k, cfg);
  inst->operands[3 - k].swizzle = ScalarSwizzle[cs];
  WildCardSwizzle(inst, 3 - k, cfg);
  OptSwizzlesOfParallelOpToAny(inst);
  // Z and S keep one reader each; only the readers changed.
  if (CfgKeepsUseLists(cfg)) {
    MoveUseListEntry(z.parm, inst, m);
    MoveUseListEntry(s.parm, m, inst);
  }

  if (j != k) {
    m->ExchangeSourceOperands(1, 2, compiler);
    inst->ExchangeSourceOperands(1, 2, compiler);
  }
  m->DListNode::Remove();
  inst->block->InsertBefore(*inst, *m);
  return true;
}
