// One operand moved across a nested float add or multiply, Q op (A op B)
// becoming X op (Q op Y), so that two broadcast values meet in a one-channel
// operation: inst = Q x P with P = A x B (Q a broadcast literal, A a broadcast
// interpolated value, B a vector) becomes inst = B x P', P' = Q.x x A.x writing
// x only and read as P'.xxxx.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr uint32_t kKindLoadInterp = 33;

bool IsInterpolator(const IRInst* i) { return i->opInfo->opKind == kKindLoadInterp; }
bool Qualifies(const IRInst* i, const CFG* cfg) { return i->HasSingleUseAndNotInvariant(cfg); }

// The first channel of s in x, any elsewhere (255 in x when s names none).
SwizzleOrMaskInfo FirstInX(SwizzleOrMaskInfo s) {
  const int c = FindBroadcastSwizzle(s);
  return SwizzleOrMaskInfo(c < 0 ? 255 : c, kAnyChannel, kAnyChannel, kAnyChannel);
}

// Source k of P that stays in P to meet Q (the other one moves up), or 0 when
// the rule does not apply.
int StayingSource(const IRInst* p, const IRInst* q, const CFG* cfg) {
  const bool bA = IsBroadcastSwizzle(p->operands[1].swizzle);
  const bool bB = IsBroadcastSwizzle(p->operands[2].swizzle);
  if (bA != bB) return bA ? 1 : 2;
  const IRInst* a = p->GetParm(1);
  const IRInst* b = p->GetParm(2);
  const bool aInterp = IsInterpolator(a);
  const bool bInterp = IsInterpolator(b);
  if (IsLiteralLoad(q)) {
    if (aInterp == bInterp) return 0;
    return aInterp ? 1 : 2;
  }
  if (!aInterp && !bInterp) {
    const bool aLiteral = IsLiteralLoad(a);
    if (aLiteral == IsLiteralLoad(b)) return 0;
    return aLiteral ? 1 : 2;
  }
  if (aInterp != bInterp) return aInterp ? 1 : 2;
  if (!Qualifies(q, cfg)) return 0;
  const bool aQualifies = Qualifies(a, cfg);
  if (aQualifies == Qualifies(b, cfg)) return 0;
  return aQualifies ? 1 : 2;
}

}  // namespace

bool OpcodeInfo::ReWriteRearrOne(IRInst* inst, int i, bool allowAbs, bool allowNegate, Compiler* compiler) {
  if (i != 1 && i != 2) return false;
  CFG* cfg = compiler->currentCfg;
  const int j = 3 - i;
  IRInst* p = inst->GetParm(i);
  IRInst* q = inst->GetParm(j);
  if (p == nullptr || q == nullptr || p->GetParm(1) == nullptr || p->GetParm(2) == nullptr) return false;
  if (!p->HasSingleUseIgnoreInvariance(cfg) || (p->flags & kInstInvariant) != 0 || p->clamp || p->resultShift != 0) {
    return false;
  }
  const bool phi = inst->opInfo->opcode == OpTables::IrPhi;
  IRInst::Operand& through = inst->operands[i];
  if (!phi && (through.flags & kOperandAbs) != 0 && !allowAbs) return false;

  const SwizzleOrMaskInfo sQ = inst->operands[j].swizzle;
  if (!IsBroadcastSwizzle(sQ)) return false;
  if (!IsBroadcastSwizzle(p->operands[1].swizzle) && !IsBroadcastSwizzle(p->operands[2].swizzle)) return false;
  const RequiredChannels used = MarkUsedChannels(inst, i, RequiredChannels(1, 1, 1, 1), cfg);
  for (int c = 0; c < 4; ++c) {
    if (used[c] != 0 && p->operands[0].swizzle[c] != 0) return false;
  }
  if (!IsLiteralLoad(q) && !IsInterpolator(q)) return false;

  // |A x B| = |A| x |B| and -(A + B) = -A + -B: the value stays, so this is
  // kept even when the rule is refused below.
  if (!phi) {
    if ((through.flags & kOperandAbs) != 0) {
      for (int k = 1; k <= 2; ++k) {
        p->operands[k].flags |= kOperandAbs;
        p->operands[k].flags &= ~kOperandNegate;
      }
      through.flags &= ~kOperandAbs;
    }
    if (allowNegate && (through.flags & kOperandNegate) != 0) {
      for (int k = 1; k <= 2; ++k) p->operands[k].flags ^= kOperandNegate;
      through.flags &= ~kOperandNegate;
    }
  }

  const int stay = StayingSource(p, q, cfg);
  if (stay == 0) return false;
  const int k = 3 - stay;  // the source of P whose value moves up into inst

  const IRInstRecord keptP = *p;
  const IRInstRecord keptInst = *inst;

  IRInst* x = p->GetParm(k);
  const IRInst::Operand xOp = p->operands[k];
  const IRInst::Operand qOp = inst->operands[j];
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  const SwizzleOrMaskInfo sThrough = through.swizzle;
  SwizzleOrMaskInfo sX;
  SwizzleOrMaskInfo sP;
  for (int c = 0; c < 4; ++c) {
    const int t = sThrough[c];
    const bool written = mask[c] != 1;
    sX.Set(c, written && t < kAnyChannel ? xOp.swizzle[t] : kAnyChannel);
    sP.Set(c, written ? 0 : kAnyChannel);
  }

  bool applied = inst->SetParmL(j, x, (xOp.flags & kOperandAbs) != 0, (xOp.flags & kOperandNegate) != 0, sX, compiler);
  if (applied) {
    inst->operands[i].swizzle = sP;
    p->operands[0].swizzle = ScalarMask[0];
    applied = p->SetParmL(k, q, (qOp.flags & kOperandAbs) != 0, (qOp.flags & kOperandNegate) != 0, FirstInX(sQ), compiler);
  }
  if (!applied) {
    static_cast<IRInstRecord&>(*p) = keptP;
    static_cast<IRInstRecord&>(*inst) = keptInst;
    return false;
  }
  IRInst::Operand& other = p->operands[stay];
  const int first = FindBroadcastSwizzle(other.swizzle);
  other.swizzle = SwizzleOrMaskInfo(first < 0 ? kAnyChannel : first, kAnyChannel, kAnyChannel, kAnyChannel);
  // SetParmL counts nothing; the counts are right as they stand (q and x
  // each keep one reader), the readers themselves changed.
  if (CfgKeepsUseLists(cfg)) {
    MoveUseListEntry(q, inst, p);
    MoveUseListEntry(x, p, inst);
  }
  p->DListNode::Remove();
  inst->block->InsertBefore(*inst, *p);
  ++cfg->rearrOneCount;
  return true;
}
