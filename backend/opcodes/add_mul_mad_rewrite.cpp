// The float add, multiply and multiply-add classes' own rewrites, seen from
// the instruction that reads their value: halved sums of compare results,
// regrouping of chains, fusion of products into multiply-adds, distribution
// over a sum with one, powers of two moved into shifts, halved sums written
// as a multiply-add, and the products of dot products with ones and of
// exponentials.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/mix_folding.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peepholes.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

constexpr int kFlagReassociate = 27;
constexpr int kFlagRewrites = 36;
constexpr int kFlagOnePlus = 54;
constexpr int kFlagFuseInPlace = 118;
constexpr int kFlagPushAddend = 119;
constexpr int kFlagDotOnes = 120;
constexpr int kFlagExpProduct = 121;
constexpr int kFlagDotPlusScalar = 73;
constexpr int kFlagChannelSum = 117;
constexpr int kFlagProductsIntoDot = 122;
constexpr uint32_t kQuarterBits = 0x3E800000u;
constexpr uint32_t kHalfBits = 0x3F000000u;
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kMinusOneBits = 0xBF800000u;
// Set by the dependence reduction on a product that a reader other than a
// float add also reads.
constexpr uint32_t kInstProductOtherUser = 0x20000;
constexpr uint32_t kOpKindUndefined = 31;

O::Op OpOf(const IRInst* i) { return static_cast<O::Op>(i->opInfo->opcode); }

// A result that lands in an ordinary register: the destination type is a
// general register, not an export or a fixed register, not undefined.
bool PlainRegisterResult(const IRInst* x) {
  if (x->numOutputs <= 0) return false;
  const uint32_t t = x->operands[0].regType;
  if (t >= static_cast<uint32_t>(O::kNumRegTypes) || (vreg_props_table[t].flags & kRegPropGpr) == 0) return false;
  if ((x->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) return false;
  return x->opInfo->opKind != kOpKindUndefined;
}

// ------------------------------------------------------ halved compare sum

struct CompareAddend {
  IRInst* d = nullptr;  // the and or the halving move
  IRInst* x = nullptr;  // the compare
  bool integerMask = false;
};

// Operand k of the add reads a compare result scaled to 0.25 or 0.
bool QualifiesAsCompareAddend(IRInst* inst, int k, Compiler* c, CompareAddend* out) {
  IRInst* d = inst->GetParm(k);
  if (d == nullptr || HasModifiers(d, 1)) return false;
  IRInst* x = d->GetParm(1);
  if (x == nullptr) return false;
  if (IsOp(d, O::IrAndInt)) {
    Konst q;
    if ((Modifiers(inst, k) & kOperandAbs) != 0 || !d->SrcIsDuplicatedConst(2, d->operands[0].swizzle, q)) return false;
    // The bits decide, not the kind: the literal pool shares one literal
    // between an integer and a float of the same bits.
    if (q.value != kQuarterBits) return false;
    // Only float compares: an integer compare's operands read as floats
    // compare differently (0 > -1 holds, 0 > NaN does not).
    if (FloatSetOfDx10(x->opInfo->opcode) == kNoOp || !SingleUse(x, c) || HasResultModifier(x)) return false;
    if (OpRowHasIntSources(c, x->opInfo->opcode)) return false;
    *out = {d, x, true};
    return true;
  }
  if (IsOp(d, O::IrMovFloat) && d->resultShift == -1 && x->opInfo->ReturnsZeroOrFloatOne()) {
    *out = {d, x, false};
    return true;
  }
  return false;
}

bool HalvedCompareSum(IRInst* inst, Compiler* c) {
  if (RewriteInputs(inst) < 2 || inst->resultShift - 1 < -3) return false;
  CompareAddend a[2];
  for (int k = 1; k <= 2; ++k) {
    if (!QualifiesAsCompareAddend(inst, k, c, &a[k - 1])) return false;
  }
  // One compare behind both sources: it becomes a float set only once.
  if (a[0].x == a[1].x && a[0].integerMask) return false;
  ++c->currentCfg->halvedCompareSumCount;
  for (CompareAddend& e : a) {
    if (!e.integerMask) continue;
    e.x->opInfo = c->Lookup(FloatSetOfDx10(e.x->opInfo->opcode));
    e.x->resultShift = -1;
    DropInputUse(e.d, 2, c);
    e.d->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
    e.d->resultShift = -1;
  }
  for (int k = 1; k <= 2; ++k) {
    const CompareAddend& e = a[k - 1];
    const SwizzleOrMaskInfo s = Through(e.d->operands[1].swizzle, inst->operands[k].swizzle);
    ReadResult(inst, k, e.x, s, Modifiers(inst, k), c);
  }
  // The halving moves away from the sum: with a shift of its own the sum
  // stays the same value.
  inst->resultShift -= 1;
  for (CompareAddend& e : a) KillIfUnused(e.d, c);
  return true;
}

// ----------------------------------------------------- multiply-add fusion

// The record of source k with def in place of its definition.
IRInst::Operand WithDef(IRInst::Operand op, IRInst* def) {
  if (def != nullptr && def != op.parm) {
    op.parm = def;
    op.reg = def->operands[0].reg;
    op.regNum = def->operands[0].regNum;
    op.regType = def->operands[0].regType;
  }
  return op;
}

// inst (an add reading the product P at pk and the addend at 3 - pk) becomes
// the multiply-add of P's factors and the addend; a and b are the factor
// records as they are to be read, with swizzles and modifiers set.
void BecomeMulAdd(IRInst* inst, int pk, IRInst* p, O::Op op, IRInst::Operand a, IRInst::Operand b, uint32_t m3,
                  Compiler* c) {
  const int xk = 3 - pk;
  const IRInst::Operand x = inst->operands[xk];
  inst->SetOpCodeAndAdjustInputs(op, c);
  CopyInput(inst, 3, x, c);
  SetModifiers(inst, 3, m3);
  CopyInput(inst, 1, a, c);
  CopyInput(inst, 2, b, c);
  KillIfUnused(p, c);
}

// Factor records of P as inst reads them through its source pk: swizzles
// composed, modifiers as a product absorbs them.
void ProductFactors(const IRInst* inst, int pk, const IRInst* p, IRInst::Operand* a, IRInst::Operand* b) {
  const IRInst::Operand& via = inst->operands[pk];
  *a = p->operands[1];
  *b = p->operands[2];
  a->swizzle = Through(p->operands[1].swizzle, via.swizzle);
  b->swizzle = Through(p->operands[2].swizzle, via.swizzle);
  const bool negated = (via.flags & kOperandNegate) != 0;
  if ((via.flags & kOperandAbs) != 0) {
    // |a b| = |a| |b|; the product's own signs no longer matter.
    a->flags = (a->flags & ~(kOperandNegate | kOperandAbs)) | kOperandAbs | (negated ? kOperandNegate : 0u);
    b->flags = (b->flags & ~(kOperandNegate | kOperandAbs)) | kOperandAbs;
  } else if (negated) {
    a->flags ^= kOperandNegate;
  }
}

bool LegalAs(IRInst* probe, int k, const IRInst::Operand& op, Compiler* c) {
  return c->target->IsLegalInput(probe, k, op.parm, (op.flags & kOperandAbs) != 0, (op.flags & kOperandNegate) != 0,
                                 c);
}

// A product read through source pk of inst becomes a new multiply-add in
// inst's place.
bool FuseIntoNewMulAdd(IRInst* inst, Compiler* c) {
  CFG* cfg = c->currentCfg;
  int pk = 0;
  O::Op op = O::IrMulAddFloat;
  if (IsOp(inst->GetParm(1), O::IrMulFloat)) {
    pk = 1;
  } else if (IsOp(inst->GetParm(2), O::IrMulFloat)) {
    pk = 2;
  } else if (c->target->CanCombineMulIeeeWithAdd(inst->resultShift, true)) {
    op = O::IrMulAddIEEE;
    pk = IsOp(inst->GetParm(1), O::IrMulIEEE) ? 1 : IsOp(inst->GetParm(2), O::IrMulIEEE) ? 2 : 0;
  }
  if (pk == 0) return false;
  if (pk == 1) {
    IRInst* p1 = inst->GetParm(1);
    IRInst* p2 = inst->GetParm(2);
    if (p2 != nullptr && OpOf(p2) == OpOf(p1) && p1->NumUses(cfg) >= 2 && p2->NumUses(cfg) < p1->NumUses(cfg)) pk = 2;
  }
  const int xk = 3 - pk;
  IRInst* p = inst->GetParm(pk);
  IRInst* x = inst->GetParm(xk);
  if (p == nullptr || x == nullptr || p->ReadAndModifySameSR() || x->ReadAndModifySameSR()) return false;
  if (!ReadsExactlyWrittenChannels(inst, pk) || HasResultModifier(p)) return false;
  if (p->NumUses(cfg) >= 2) {
    if ((p->flags & kInstProductOtherUser) != 0) return false;
    if (SingleUse(inst, c) && !IsInvariant(inst) && PlainRegisterResult(x)) return false;
  }
  if (IsPresub(x) && (IsPresub(p->GetParm(1)) || IsPresub(p->GetParm(2)))) return false;
  const bool pAlone = !IsInvariant(p) && SingleUse(p, c);
  if (!pAlone && !(!IsInvariant(x) && SingleUse(x, c))) return false;

  IRInst::Operand a;
  IRInst::Operand b;
  ProductFactors(inst, pk, p, &a, &b);
  IRInst::Operand addend = inst->operands[xk];
  IRInst* probe = new (c->arenas[Compiler::kIRArena]) IRInst(op, c);
  if (!LegalAs(probe, 1, a, c) || !LegalAs(probe, 2, b, c) || !LegalAs(probe, 3, addend, c)) return false;

  // A product that stays shares no presubtract with the multiply-add.
  if (p->NumUses(cfg) > 1) {
    const bool lists = CfgKeepsUseLists(cfg);
    if (IsPresub(a.parm)) a = WithDef(a, CloneParmIfNecessary(a.parm, cfg, lists));
    if (IsPresub(b.parm)) b = WithDef(b, CloneParmIfNecessary(b.parm, cfg, lists));
  }
  ++cfg->mulAddFusionCount;
  BecomeMulAdd(inst, pk, p, op, a, b, Modifiers(inst, xk), c);
  return true;
}

// A single-use product becomes part of inst, rewritten in place.
bool FuseInPlace(IRInst* inst, Compiler* c) {
  for (int pk = 1; pk <= 2; ++pk) {
    IRInst* p = inst->GetParm(pk);
    const bool ieee = IsOp(p, O::IrMulIEEE);
    if (!IsOp(p, O::IrMulFloat) && !ieee) continue;
    if ((Modifiers(inst, pk) & kOperandAbs) != 0 || !ReadsOnlyWrittenChannels(inst, pk)) continue;
    if (p->ReadAndModifySameSR() || HasResultModifier(p) || IsInvariant(p) || !SingleUse(p, c)) continue;
    if (inst->GetParm(3 - pk) == nullptr) continue;
    if (ieee && !c->target->CanCombineMulIeeeWithAdd(inst->resultShift, true)) return false;
    IRInst::Operand a;
    IRInst::Operand b;
    ProductFactors(inst, pk, p, &a, &b);
    CFG* cfg = c->currentCfg;
    const bool lists = CfgKeepsUseLists(cfg);
    a = WithDef(a, CloneParmIfNecessary(a.parm, cfg, lists));
    b = WithDef(b, CloneParmIfNecessary(b.parm, cfg, lists));
    ++cfg->mulAddFusionCount;
    BecomeMulAdd(inst, pk, p, ieee ? O::IrMulAddIEEE : O::IrMulAddFloat, a, b, Modifiers(inst, 3 - pk), c);
    return true;
  }
  return false;
}

// add(mov(x) with shift s, y) becomes mad(x, 2^s, y).
bool ShiftedMoveIntoMulAdd(IRInst* inst, Compiler* c) {
  if (inst->resultShift != 0) return false;
  CFG* cfg = c->currentCfg;
  for (int vk = 1; vk <= 2; ++vk) {
    IRInst* v = inst->GetParm(vk);
    if (v == nullptr || v->opInfo->opKind != kOpKindMove || v->clamp || HasPWInput(v) || v->resultShift == 0) continue;
    if (v->ReadAndModifySameSR() || v->GetParm(1) == nullptr || inst->GetParm(3 - vk) == nullptr) continue;
    NumberRep values[4];
    SwizzleOrMaskInfo where;
    for (int ch = 0; ch < 4; ++ch) {
      values[ch].f = GetShiftMultiplier(v->resultShift);
      where.Set(ch, inst->ChannelIsWritten(ch) ? ch : kAnyChannel);
    }
    IRInst* k = c->target->GetConstant(cfg, values, where);
    if (k == nullptr) continue;
    for (int ch = 0; ch < 4; ++ch) {
      if (!inst->ChannelIsWritten(ch)) where.Set(ch, kAnyChannel);
    }

    const IRInst::Operand& via = inst->operands[vk];
    IRInst::Operand xr = v->operands[1];
    xr.swizzle = Through(v->operands[1].swizzle, via.swizzle);
    const bool abs = ((via.flags | xr.flags) & kOperandAbs) != 0;
    const bool neg = (via.flags & kOperandAbs) != 0 ? (via.flags & kOperandNegate) != 0
                                                     : ((via.flags ^ xr.flags) & kOperandNegate) != 0;
    xr.flags = (xr.flags & ~(kOperandNegate | kOperandAbs)) | (abs ? kOperandAbs : 0u) | (neg ? kOperandNegate : 0u);
    IRInst::Operand kr = WithDef(IRInst::Operand{}, k);
    kr.swizzle = where;
    kr.flags = 0;
    const IRInst::Operand other = inst->operands[3 - vk];
    IRInst* probe = new (c->arenas[Compiler::kIRArena]) IRInst(O::IrMulAddFloat, c);
    if (!LegalAs(probe, 2, kr, c) || !LegalAs(probe, 3, other, c)) continue;

    for (int ch = 0; ch < 4; ++ch) {
      if (where[ch] <= 3 && k->operands[0].swizzle[where[ch]] == 1) k->operands[0].swizzle.Set(where[ch], 0);
    }
    if (IsPresub(xr.parm) && v->NumUses(cfg) > 1) {
      xr = WithDef(xr, CloneParmIfNecessary(xr.parm, cfg, CfgKeepsUseLists(cfg)));
    }
    ++cfg->mulAddFusionCount;
    inst->SetOpCodeAndAdjustInputs(O::IrMulAddFloat, c);
    CopyInput(inst, 3, other, c);
    CopyInput(inst, 1, xr, c);
    CopyInput(inst, 2, kr, c);
    KillIfUnused(v, c);
    return true;
  }
  return false;
}

// add(mad(a, b, mul(c, d)), e) becomes mov(mad(a, b, mad(c, d, e))).
int PushAddendIntoProduct(IRInst* inst, Compiler* c) {
  if (inst->clamp) return -1;
  for (int qk = 1; qk <= 2; ++qk) {
    if (Modifiers(inst, qk) != 0 || !ReadsOnlyWrittenChannels(inst, qk)) continue;
    IRInst* q = inst->GetParm(qk);
    if (!IsOp(q, O::IrMulAddFloat) || IsInvariant(q) || !SingleUse(q, c) || q->ReadAndModifySameSR()) continue;
    if (HasResultModifier(q) || (Modifiers(q, 3) & kOperandAbs) != 0 || !ReadsOnlyWrittenChannels(q, 3)) continue;
    IRInst* m = q->GetParm(3);
    if (!IsOp(m, O::IrMulFloat) || IsInvariant(m) || !SingleUse(m, c) || HasResultModifier(m)) continue;
    const int ek = 3 - qk;
    IRInst* e = inst->GetParm(ek);
    if (e == nullptr || !e->Dominates(m)) continue;
    const SwizzleOrMaskInfo sq = inst->operands[qk].swizzle;
    bool twice = false;
    for (int a = 0; a < 4; ++a) {
      for (int b = a + 1; b < 4; ++b) twice = twice || (sq[a] <= 3 && sq[a] == sq[b]);
    }
    if (twice) continue;

    // Q's channel d holds inst's channels ch with sq[ch] = d; E enters M in
    // Q's channel d through what inst read of E in ch.
    const SwizzleOrMaskInfo s3 = q->operands[3].swizzle;  // Q's channel -> M's channel
    SwizzleOrMaskInfo eInQ(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
    for (int ch = 0; ch < 4; ++ch) {
      if (sq[ch] <= 3) eInQ.Set(sq[ch], inst->operands[ek].swizzle[ch]);
    }
    IRInst::Operand er = inst->operands[ek];
    er.swizzle = eInQ;
    if ((q->operands[3].flags & kOperandNegate) != 0) er.flags ^= kOperandNegate;
    // M's channels are laid out as Q reads them.
    const SwizzleOrMaskInfo m1 = Through(m->operands[1].swizzle, s3);
    const SwizzleOrMaskInfo m2 = Through(m->operands[2].swizzle, s3);
    m->SetOpCodeAndAdjustInputs(O::IrMulAddFloat, c);
    m->operands[0].swizzle = q->operands[0].swizzle;
    m->operands[1].swizzle = m1;
    m->operands[2].swizzle = m2;
    CopyInput(m, 3, er, c);
    SwizzleOrMaskInfo identity;
    for (int ch = 0; ch < 4; ++ch) identity.Set(ch, q->ChannelIsWritten(ch) ? ch : kAnyChannel);
    q->operands[3].swizzle = identity;

    const IRInst::Operand viaQ = inst->operands[qk];
    DropInputUse(inst, ek, c);
    if (qk != 1) {
      inst->operands[1] = viaQ;
      inst->operands[2].Clear();
    }
    inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
    return HasPWInput(inst) ? 2 : 3;
  }
  return -1;
}

}  // namespace

// ------------------------------------------------------------------- add

namespace {

// The one channel a write mask writes (code 0), -1 for none or several.
int OnlyWrittenChannel(const IRInst* i) {
  int found = -1;
  for (int ch = 0; ch < 4; ++ch) {
    if (i->operands[0].swizzle[ch] == 1) continue;
    if (i->operands[0].swizzle[ch] != 0 || found >= 0) return -1;
    found = ch;
  }
  return found;
}

// (v.c1 + v.c2) + v.c3 as dot3(v.(c1 c2 c3), 1). The two reads of v must be
// of the same instruction; a presubtract value is left alone.
bool ChannelSumToDot(IRInst* inst, Compiler* c) {
  const int wc = OnlyWrittenChannel(inst);
  if (wc < 0) return false;
  for (int i = 1; i <= 2; ++i) {
    IRInst* t = inst->GetParm(i);
    const int j = 3 - i;
    IRInst* v = inst->GetParm(j);
    if (!IsOp(t, O::IrAddFloat) || IsInvariant(t) || !SingleUse(t, c) || t->ReadAndModifySameSR()) continue;
    if (v == nullptr || IsPresub(v) || t->GetParm(1) != v || t->GetParm(2) != v || HasResultModifier(t)) continue;
    const int tc = OnlyWrittenChannel(t);
    if (tc < 0 || inst->operands[i].swizzle[wc] != tc || Modifiers(inst, i) != 0) continue;
    const uint32_t n1 = t->operands[1].flags;
    const uint32_t n2 = t->operands[2].flags;
    const uint32_t n3 = inst->operands[j].flags;
    if (((n1 | n2 | n3) & kOperandAbs) != 0) continue;
    if (((n1 ^ n2) & kOperandNegate) != 0 || ((n1 ^ n3) & kOperandNegate) != 0) continue;
    const int c1 = t->operands[1].swizzle[tc];
    const int c2 = t->operands[2].swizzle[tc];
    const int c3 = inst->operands[j].swizzle[wc];
    if (c1 > 3 || c2 > 3 || c3 > 3) continue;
    const SwizzleOrMaskInfo orders[6] = {
        SwizzleOrMaskInfo(c1, c2, c3, 4), SwizzleOrMaskInfo(c1, c3, c2, 4), SwizzleOrMaskInfo(c3, c2, c1, 4),
        SwizzleOrMaskInfo(c3, c1, c2, 4), SwizzleOrMaskInfo(c2, c3, c1, 4), SwizzleOrMaskInfo(c2, c1, c3, 4)};
    HwLimits* hw = c->target;
    int chosen = -1;
    for (int k = 0; k < 6 && chosen < 0; ++k) {
      SwizzleOrMaskInfo s = orders[k];
      if (hw->IsLegalPsbSwizzle(s)) chosen = k;
    }
    for (int k = 0; k < 6 && chosen < 0; ++k) {
      SwizzleOrMaskInfo s = orders[k];
      if (hw->IsLegalAluSwizzle(s)) chosen = k;
    }
    if (chosen < 0) continue;
    ++c->currentCfg->channelSumDotCount;
    const IRInst::Operand read = t->operands[1];
    DropInputUse(inst, i, c);
    DropInputUse(inst, j, c);
    inst->SetOpCodeAndAdjustInputs(O::IrDot3, c);
    CopyInput(inst, 1, read, c);
    inst->operands[1].swizzle = orders[chosen];
    SetModifiers(inst, 1, n1 & kOperandNegate);
    // The dot product reads the ones in x, y and z.
    inst->operands[2].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    inst->SetConstArg(c->currentCfg, 2, 1.0f, 1.0f, 1.0f, 1.0f);
    SetModifiers(inst, 2, 0);
    // Right after the sum it replaces, when nothing else it reads could
    // stand between the two.
    if (!HasPWInput(inst) && t->block != nullptr && inst->block != nullptr) {
      inst->DListNode::Remove();
      t->block->InsertAfter(*t, *inst);
    }
    KillIfUnused(t, c);
    return true;
  }
  return false;
}

// dot3(a, b) + s, both read as one replicated channel: dp3add(a, b, s).
bool DotPlusScalar(IRInst* inst, Compiler* c) {
  if (!IsBroadcastSwizzle(inst->operands[1].swizzle) || !IsBroadcastSwizzle(inst->operands[2].swizzle)) return false;
  for (int i = 1; i <= 2; ++i) {
    IRInst* d = inst->GetParm(i);
    const int j = 3 - i;
    IRInst* other = inst->GetParm(j);
    if (!IsOp(d, O::IrDot3) || IsInvariant(d) || !SingleUse(d, c) || HasResultModifier(d) || HasPWInput(d)) continue;
    if (Modifiers(inst, i) != 0 || d->ReadAndModifySameSR() || (other != nullptr && other->ReadAndModifySameSR())) {
      continue;
    }
    const IRInst::Operand a = d->operands[1];
    const IRInst::Operand b = d->operands[2];
    IRInst::Operand scalar = inst->operands[j];
    const int rep = FindBroadcastSwizzle(scalar.swizzle);
    for (int ch = 0; ch < 4; ++ch) {
      if (scalar.swizzle[ch] == kAnyChannel) scalar.swizzle.Set(ch, rep < 0 ? kAnyChannel : rep);
    }
    DropInputUse(inst, i, c);
    DropInputUse(inst, j, c);
    inst->SetOpCodeAndAdjustInputs(O::IrDp3Add, c);
    CopyInput(inst, 1, a, c);
    CopyInput(inst, 2, b, c);
    CopyInput(inst, 3, scalar, c);
    KillIfUnused(d, c);
    return true;
  }
  return false;
}

}  // namespace

int IrAddFloat::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (HalvedCompareSum(inst, c)) return 1;
  if (!c->OptFlagIsOn(kFlagRewrites)) return 0;
  if (!c->DoIEEEFloatMath() && RewriteInputs(inst) >= index) {
    if (TreeRebalancingMayStart(consumer, index, inst) && ReWriteMakeComputationTreeBushy(consumer, index, inst, c)) {
      return 1;
    }
    for (int k = 1; k <= 2; ++k) {
      if (IsOp(inst->GetParm(k), static_cast<O::Op>(opcode))) ReWriteRearrOne(inst, k, false, true, c);
    }
  }
  if (FuseIntoNewMulAdd(inst, c)) return 0;
  if (c->OptFlagIsOn(kFlagFuseInPlace) && FuseInPlace(inst, c)) return 0;
  if (c->OptFlagIsOn(kFlagChannelSum) && ChannelSumToDot(inst, c)) return 0;
  if (ShiftedMoveIntoMulAdd(inst, c)) return 0;
  if (c->OptFlagIsOn(kFlagPushAddend) && c->OptFlagIsOn(kFlagReassociate)) {
    const int r = PushAddendIntoProduct(inst, c);
    if (r >= 0) return r;
  }
  if (c->OptFlagIsOn(kFlagDotPlusScalar)) DotPlusScalar(inst, c);
  return 0;
}

// -------------------------------------------------------------- multiply

namespace {

// (X ± 1) * Y = X * Y ± Y.
bool DistributeOnePlus(IRInst* inst, Compiler* c) {
  for (int i = 1; i <= 2; ++i) {
    IRInst* d = inst->GetParm(i);
    if (!IsOp(d, O::IrAddFloat) || HasResultModifier(d) || HasPWInput(d)) continue;
    if ((Modifiers(inst, i) & kOperandAbs) != 0) continue;
    SwizzleOrMaskInfo read(1, 1, 1, 1);
    for (int ch = 0; ch < 4; ++ch) {
      const int e = inst->operands[i].swizzle[ch];
      if (e <= 3) read.Set(e, 0);
    }
    int kc = 0;
    bool minus = false;
    for (int k = 1; k <= 2 && kc == 0; ++k) {
      Konst v;
      if (!d->SrcIsDuplicatedConst(k, read, v)) continue;
      if (v.value == kOneBits || v.value == kMinusOneBits) {
        kc = k;
        minus = v.value == kMinusOneBits;
      }
    }
    if (kc == 0) continue;
    const int xk = 3 - kc;
    const int j = 3 - i;
    IRInst* x = d->GetParm(xk);
    IRInst* y = inst->GetParm(j);
    if (x == nullptr || y == nullptr) continue;

    const IRInst::Operand& viaD = inst->operands[i];
    IRInst::Operand xr = d->operands[xk];
    xr.swizzle = Through(d->operands[xk].swizzle, viaD.swizzle);
    const bool xNeg = ((viaD.flags ^ d->operands[xk].flags) & kOperandNegate) != 0;
    xr.flags = (xr.flags & ~(kOperandNegate | kOperandAbs)) | (d->operands[xk].flags & kOperandAbs) |
               (xNeg ? kOperandNegate : 0u);
    IRInst::Operand yr = inst->operands[j];
    const bool yNeg = (((yr.flags ^ viaD.flags) & kOperandNegate) != 0) != minus;
    yr.flags = (yr.flags & ~kOperandNegate) | (yNeg ? kOperandNegate : 0u);

    // The target decides on the operands of the multiply-add it would be.
    inst->SetOpCodeAndAdjustInputs(O::IrMulAddFloat, c);
    if (!LegalAs(inst, i, xr, c) || !LegalAs(inst, 3, yr, c)) {
      inst->SetOpCodeAndAdjustInputs(O::IrMulFloat, c);
      continue;
    }
    CFG* cfg = c->currentCfg;
    const bool lists = CfgKeepsUseLists(cfg);
    xr = WithDef(xr, CloneParmIfNecessary(x, cfg, lists));
    yr = WithDef(yr, CloneParmIfNecessary(y, cfg, lists));
    ++cfg->onePlusCount;
    CopyInput(inst, 3, yr, c);
    CopyInput(inst, i, xr, c);
    KillIfUnused(d, c);
    return true;
  }
  return false;
}

// s * dot(v, 1) = dot(v, s replicated).
bool DotWithOnes(IRInst* inst, Compiler* c) {
  if (HasResultModifier(inst)) return false;
  for (int k = 1; k <= 2; ++k) {
    IRInst* d = inst->GetParm(k);
    const bool dot3 = IsOp(d, O::IrDot3);
    if (!dot3 && !IsOp(d, O::IrDot4)) continue;
    if (d->clamp || Modifiers(inst, k) != 0 || !ReadsOnlyWrittenChannels(inst, k)) continue;
    if (!IsBroadcastSwizzle(inst->operands[3 - k].swizzle) || IsInvariant(d) || !SingleUse(d, c)) continue;
    NumberRep ones[4];
    for (NumberRep& n : ones) n.u = kOneBits;
    int vk = 0;
    if (d->SrcIsConst(1, SwizzleOrMaskInfo(0u), ones)) {
      vk = 2;
    } else if (d->SrcIsConst(2, SwizzleOrMaskInfo(0u), ones)) {
      vk = 1;
    }
    if (vk == 0 || Modifiers(d, vk) != 0 || d->GetParm(vk) == nullptr) return false;

    ++c->currentCfg->dotOnesCount;
    inst->clamp = d->clamp;
    inst->resultShift = d->resultShift;
    inst->opInfo = d->opInfo;
    IRInst::Operand& s = inst->operands[3 - k];
    s.swizzle = ReplaceWildcardWithDuplicate(s.swizzle);
    if (dot3) s.swizzle.Set(3, kAnyChannel);
    IRInst::Operand v = d->operands[vk];
    v.flags &= ~(kOperandNegate | kOperandAbs);
    CopyInput(inst, k, v, c);
    KillIfUnused(d, c);
    return true;
  }
  return false;
}

// exp(a) * exp(b) = exp(a + b).
bool ProductOfExponentials(IRInst* inst, Compiler* c) {
  IRInst* a = inst->GetParm(1);
  IRInst* b = inst->GetParm(2);
  for (IRInst* e : {a, b}) {
    if (!IsOp(e, O::IrExp) || IsInvariant(e) || HasPWInput(e) || !SingleUse(e, c) || HasResultModifier(e)) {
      return false;
    }
  }
  if (a == b) return false;
  ++c->currentCfg->expProductCount;
  IRInst* s = NewTemp(O::IrAddFloat, c);
  CopyInput(s, 1, a->operands[1], c);
  CopyInput(s, 2, b->operands[1], c);
  s->operands[0].swizzle = ScalarMask[3];
  inst->block->InsertBefore(*inst, *s);
  const bool sameSign = ((inst->operands[1].flags ^ inst->operands[2].flags) & kOperandNegate) == 0;
  DropInputUse(inst, 2, c);
  if (sameSign) {
    ReadResult(inst, 1, s, ScalarSwizzle[3], 0, c);
    inst->SetOpCodeAndAdjustInputs(O::IrExp, c);
  } else {
    IRInst* e = NewTemp(O::IrExp, c);
    e->operands[0].swizzle = ScalarMask[3];
    ReadResult(e, 1, s, SwizzleOrMaskInfo(kAnyChannel, kAnyChannel, kAnyChannel, 3), 0, c);
    inst->block->InsertBefore(*inst, *e);
    ReadResult(inst, 1, e, ScalarSwizzle[3], kOperandNegate, c);
    inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
  }
  a->Kill(false, c);
  b->Kill(false, c);
  return true;
}

}  // namespace

int IrMulFloat::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagRewrites) || IsInvariant(inst)) return 0;
  if (!c->DoIEEEFloatMath() && RewriteInputs(inst) >= index) {
    const bool inProduct = IsOp(consumer, O::IrMulAddFloat) || IsOp(consumer, O::IrMulFloat);
    // A changed tree answers 0: the caller does not call again at once.
    if (!inProduct && ReWriteMakeComputationTreeBushy(consumer, index, inst, c)) return 0;
    for (int k = 1; k <= 2; ++k) {
      if (IsOp(inst->GetParm(k), O::IrMulFloat)) ReWriteRearrOne(inst, k, true, false, c);
    }
  }
  if (c->OptFlagIsOn(kFlagOnePlus) && DistributeOnePlus(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagDotOnes) && DotWithOnes(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagExpProduct) && ProductOfExponentials(inst, c)) return 1;
  return 0;
}

// ---------------------------------------------------------- multiply-add

namespace {

bool RelativelyAddressed(const IRInst* inst, int k) {
  const IRInst* d = inst->GetParm(k);
  return d == nullptr || d->destRelOffset != 0;
}

bool IdentityOrAny(SwizzleOrMaskInfo s) { return IsStraightSwizzle(s); }

// mad(x, K, y) with K a power of two: x's definition takes the scale.
bool FactorIntoShift(IRInst* inst, Compiler* c) {
  Konst k;
  if (!DuplicatedValue(inst, 2, &k)) return false;
  const float f = AsFloat(k.value);
  int s = 0;
  if (!FloatToShift(f < 0.0f ? -f : f, &s) || s == 0) return false;
  IRInst* x = inst->GetParm(1);
  if (x == nullptr) return false;
  RequiredChannels r;
  for (int ch = 0; ch < 4; ++ch) {
    const int e = inst->operands[1].swizzle[ch];
    if (e <= 3) r.Set(e, 1);
  }
  CFG* cfg = c->currentCfg;
  if (!CanShiftMoveUp(x, s, r, cfg)) return false;
  ++cfg->shiftMoveUpCount;
  MoveShiftUp(x, s, r, cfg);
  PushShiftUp(x, cfg);
  if (f < 0.0f) inst->operands[1].flags ^= kOperandNegate;
  DropInputUse(inst, 2, c);
  inst->operands[2] = inst->operands[3];
  inst->operands[3].Clear();
  inst->SetOpCodeAndAdjustInputs(O::IrAddFloat, c);
  return true;
}

// Regroups the product a * b while inst counts as a multiply; its clamp,
// shift and addend come back whatever the regrouping did.
bool RegroupProduct(IRInst* consumer, int index, IRInst* inst, OpcodeInfo* self, Compiler* c) {
  const bool clamp = inst->clamp;
  const int32_t shift = inst->resultShift;
  const IRInst::Operand addend = inst->operands[3];
  inst->operands[3].Clear();
  inst->SetOpCodeAndAdjustInputs(O::IrMulFloat, c);
  inst->clamp = false;
  inst->resultShift = 0;
  const bool changed = self->ReWriteMakeComputationTreeBushy(consumer, index, inst, c);
  if (!IsOp(inst, O::IrMulAddFloat)) {
    inst->clamp = clamp;
    inst->resultShift = shift;
    const int k = inst->opInfo->opKind == kOpKindMove ? 2 : 3;
    inst->SetOpCodeAndAdjustInputs(k == 2 ? O::IrAddFloat : O::IrMulAddFloat, c);
    inst->operands[k] = addend;
  }
  return changed;
}

// mad(a ± b, ±0.5, ∓a) becomes a halved addition of ±a and ±b.
bool HalvedSum(IRInst* inst, Compiler* c) {
  int i = 0;
  IRInst* d = nullptr;
  for (int k = 1; k <= 2 && d == nullptr; ++k) {
    IRInst* cand = inst->GetParm(k);
    if (cand == nullptr || (Modifiers(inst, k) & kOperandAbs) != 0 || RelativelyAddressed(inst, k)) continue;
    if (!IdentityOrAny(inst->operands[k].swizzle) || HasPWInput(cand) || !SingleUse(cand, c)) continue;
    if ((Modifiers(cand, 1) & kOperandAbs) != 0 || (Modifiers(cand, 2) & kOperandAbs) != 0) continue;
    if (HasResultModifier(cand) || !ReadsExactlyWrittenChannels(inst, k)) continue;
    if (!IsOp(cand, O::IrAddFloat) && !IsOp(cand, O::IrPresubSub) && !IsOp(cand, O::IrPresubAdd)) continue;
    i = k;
    d = cand;
  }
  if (d == nullptr) return false;
  const int j = 3 - i;
  // 0.5 or -0.5, as the literal holds it or through the source's negation.
  Konst half;
  if ((Modifiers(inst, 3) & kOperandAbs) != 0 || !DuplicatedValue(inst, j, &half) || half.kind != kKonstFloat ||
      (half.value & ~kSignBit) != kHalfBits) {
    return false;
  }
  if (!c->target->IsLegalResultShift(inst->resultShift - 1, inst)) return false;
  IRInst* addendDef = inst->GetParm(3);
  int ka = 0;
  for (int k = 2; k >= 1 && ka == 0; --k) {
    if (addendDef != nullptr && d->GetParm(k) == addendDef &&
        SwizzlesAreEqual(inst->operands[3].swizzle, d->operands[k].swizzle)) {
      ka = k;
    }
  }
  if (ka == 0) return false;
  const int kb = 3 - ka;
  const bool sub = IsOp(d, O::IrPresubSub);
  const bool q = ((inst->operands[i].flags & kOperandNegate) != 0) != ((half.value & kSignBit) != 0);
  const bool sa = (d->operands[ka].flags & kOperandNegate) != 0 || (sub && ka == 2);
  const bool sb = (d->operands[kb].flags & kOperandNegate) != 0 || (sub && kb == 2);
  const bool z = (inst->operands[3].flags & kOperandNegate) != 0;
  if ((q != sa) == z) return false;

  ++c->currentCfg->halvedSumCount;
  const bool aNeg = z;
  const bool bNeg = q != sb;
  IRInst::Operand ra = d->operands[ka];
  IRInst::Operand rb = d->operands[kb];
  ra.flags = (ra.flags & ~(kOperandNegate | kOperandAbs)) | (aNeg ? kOperandNegate : 0u);
  rb.flags = (rb.flags & ~(kOperandNegate | kOperandAbs)) | (bNeg ? kOperandNegate : 0u);
  const bool aFirst = !aNeg && bNeg;
  CopyInput(inst, 1, aFirst ? ra : rb, c);
  CopyInput(inst, 2, aFirst ? rb : ra, c);
  DropInputUse(inst, 3, c);
  inst->SetOpCodeAndAdjustInputs(O::IrAddFloat, c);
  inst->resultShift -= 1;
  d->Kill(false, c);
  return true;
}

// mad(x, ±1.0, y) becomes add(±x, y).
bool FactorOfOne(IRInst* inst, Compiler* c) {
  // 1.0 or -1.0, as the literal holds it or through the source's negation.
  Konst k;
  if (!DuplicatedValue(inst, 2, &k) || k.kind != kKonstFloat || (k.value != kOneBits && k.value != kMinusOneBits)) {
    return false;
  }
  if (inst->resultShift == 1 && ReadsBits(inst, 3, kHalfBits)) return false;
  ++c->currentCfg->halvedSumCount;
  if (k.value == kMinusOneBits) inst->operands[1].flags ^= kOperandNegate;
  DropInputUse(inst, 2, c);
  inst->operands[2] = inst->operands[3];
  inst->operands[3].Clear();
  inst->SetOpCodeAndAdjustInputs(O::IrAddFloat, c);
  return true;
}

}  // namespace

namespace {

// mad(a, b, mul(c, d)) as dot2add((a, c), (b, d), 0), and
// mad(a, b, dot2add(c, d, 0)) as dot3((a, c), (b, d)), where the pairs read
// one value each. The required channels are taken as the written ones: an
// instruction that writes one channel has at most one required.
bool ProductsIntoDot(IRInst* inst, Compiler* c) {
  if (!inst->DestWritesOneChannel() || Modifiers(inst, 3) != 0) return false;
  IRInst* p = inst->GetParm(3);
  if (p == nullptr || !p->DestWritesOneChannel() || HasResultModifier(p)) return false;
  const bool product = IsOp(p, O::IrMul) || IsOp(p, O::IrMulFloat);
  if (product) {
    const int beyond = inst->numInputs - 3 - (HasPWInput(inst) ? 1 : 0);
    if (beyond != 0) return false;
  } else {
    Konst k;
    if (!IsOp(p, O::IrDot2Add) || !p->SrcIsDuplicatedConst(3, p->operands[0].swizzle, k) || k.kind != kKonstFloat ||
        (k.value & ~kSignBit) != 0) {
      return false;
    }
  }
  CFG* cfg = c->currentCfg;
  SwizzleOrMaskInfo s1;
  SwizzleOrMaskInfo s2;
  bool straight = true;
  if (!final_check(inst, p, cfg, s1, s2, straight)) return false;
  if (product) ++cfg->productDotCount;
  fixup(inst->GetParm(1), p->GetParm(straight ? 1 : 2));
  fixup(inst->GetParm(2), p->GetParm(straight ? 2 : 1));
  DropInputUse(inst, 3, c);
  if (product) {
    inst->SetOpCodeAndAdjustInputs(O::IrDot2Add, c);
    inst->operands[3].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    inst->SetConstArg(cfg, 3, 0.0f, 0.0f, 0.0f, 0.0f);
    SetModifiers(inst, 3, 0);
  } else {
    inst->SetOpCodeAndAdjustInputs(O::IrDot3, c);
  }
  inst->operands[1].swizzle = s1;
  inst->operands[2].swizzle = s2;
  KillIfUnused(p, c);
  return true;
}

}  // namespace

int IrMulAddFloat::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagRewrites) || IsInvariant(inst)) return 0;
  if (!c->DoIEEEFloatMath() && RewriteInputs(inst) >= index) {
    if (FactorIntoShift(inst, c)) return 3;
    Konst k;
    if (!DuplicatedValue(inst, 2, &k) && RegroupProduct(consumer, index, inst, this, c)) return 1;
    for (int s = 1; s <= 2; ++s) {
      if (IsOp(inst->GetParm(s), O::IrMulFloat)) ReWriteRearrOne(inst, s, true, false, c);
    }
  }
  if (HalvedSum(inst, c)) return 1;
  if (FactorOfOne(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagProductsIntoDot) && ProductsIntoDot(inst, c)) return 1;
  return 0;
}
