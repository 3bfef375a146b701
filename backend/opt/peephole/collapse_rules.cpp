// Move-collapse rules, in the walk without use lists: every count moved by
// hand. Every check comes before the first change.
//
// Which channels a partial-write input supplies: channel c comes from it
// exactly when the reader does not write c (the input's own swizzle is all
// "any" or identity, and says nothing about it). So "i1 supplies c" means i1
// writes c and i0 does not.
#include "backend/opt/peephole/collapse_rules.h"

#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/merge_equivalent.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::IsPresub;
using rewrite_support::PWInput;

constexpr int kNone = 4;
constexpr int kFlagWritePartition = 62;
constexpr uint32_t kFeatureCollapseMovs = 1u << 8;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kZero = 0u;

bool IsMove(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMove; }
bool Writes(SwizzleOrMaskInfo m, int c) { return m[c] != 1; }
bool Negated(const IRInst* i) { return !IsPhi(i) && (i->GetOperand(1)->flags & kOperandNegate) != 0; }
bool Absolute(const IRInst* i) { return !IsPhi(i) && (i->GetOperand(1)->flags & kOperandAbs) != 0; }

unsigned Written(const IRInst* i) {
  unsigned m = 0;
  for (int c = 0; c < 4; ++c) m |= Writes(i->operands[0].swizzle, c) ? 1u << c : 0u;
  return m;
}
unsigned Supplied(const IRInst* i0, const IRInst* i1) { return Written(i1) & ~Written(i0); }

bool WOnly(const IRInst* i) { return i->operands[0].swizzle == SwizzleOrMaskInfo(1, 1, 1, 0); }

// The one channel i writes, -1 when it writes several or none.
int OnlyChannel(const IRInst* i) {
  const unsigned w = Written(i);
  for (int c = 0; c < 4; ++c) {
    if (w == (1u << c)) return c;
  }
  return -1;
}

// The conditions every move-and-move rule shares.
bool MovesMayMerge(IRInst* i0, IRInst* i1) {
  if (!IsMove(i0) || !IsMove(i1)) return false;
  IRInst* s0 = i0->GetParm(1);
  IRInst* s1 = i1->GetParm(1);
  if (s0 == nullptr || s1 == nullptr || s0 == s1 || DifferentPresubs(s0, s1)) return false;
  return !i1->ReadAndModifySameSR();
}

bool PartitionAllowsW(const IRInst* i0, const IRInst* i1, CFG* cfg, bool supplyRule) {
  if (!cfg->compiler->OptFlagIsOn(kFlagWritePartition)) return true;
  if (i0->operands[0].swizzle[3] == 0) return false;
  return supplyRule ? (Supplied(i0, i1) & 8u) == 0 : i1->operands[0].swizzle[3] != 0;
}

// i1's source for the select that now reads it: a presub gets a private
// copy, anything else one use more.
IRInst* SourceForSelect(IRInst* i1, CFG* cfg) {
  IRInst* s = i1->GetParm(1);
  if (IsPresub(s)) return CloneParmIfNecessary(s, cfg, false);
  CountOneMoreUse(s, cfg);
  return s;
}

// A select over src writing `mask`, with the constant f in input 2 (and the
// other of 0.0 / 1.0 in input 3 when n is 3).
IRInst* Select(int n, IRInst* src, float f, CFG* cfg) {
  return GenMix(n, SwizzleOrMaskInfo(1, 1, 1, 1), src, cfg, cfg->compiler, f);
}

void Pick(IRInst* mix, int k, int c, int channel) {
  mix->GetOperand(k)->swizzle.Set(c, channel);
  mix->operands[0].swizzle.Set(c, 0);
}

void PickConstant(IRInst* mix, int k, int c, uint32_t bits) {
  Pick(mix, k, c, peephole::ConstantChannel(mix->GetParm(k), bits, c));
}

// i0 drops its partial-write input i1, takes over i1's own, and releases i1.
void ReleasePartner(IRInst* i0, IRInst* i1, const IRInst::Operand* pw, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (pw != nullptr && pw->parm != nullptr) {
    IRInst::Operand data = *pw;
    i0->SetPWData(data, false, c);
    CountOneMoreUse(pw->parm, cfg);
  }
  --i1->useCount;
  i1->KillIfNotUsed(c, false);
}

// i0 becomes op reading the selects in place over its new mask, takes over
// i1's partial-write input and releases i1.
void Finish(IRInst* i0, IRInst* i1, O::Op op, std::initializer_list<IRInst*> selects, SwizzleOrMaskInfo mask,
            CFG* cfg) {
  Compiler* c = cfg->compiler;
  const bool i1HadPW = HasPWInput(i1);
  IRInst::Operand pw;
  if (i1HadPW) i1->GetPWData(pw);
  const uint32_t mods0 = i0->GetOperand(1)->flags & (kOperandNegate | kOperandAbs);
  i0->SetOpCodeAndClearExtraInputs(op, c);
  i0->flags &= ~kInstPartialWrite;
  i0->operands[0].swizzle = mask;
  SwizzleOrMaskInfo inPlace(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch)) inPlace.Set(ch, ch);
  }
  int k = 1;
  for (IRInst* mix : selects) {
    i0->block->InsertBefore(*i0, *mix);
    mix->block = i0->block;
    if (IRInst* inner = mix->GetParm(1); inner != nullptr && inner->opInfo->opKind == kOpKindMix) {
      FoldMixIntoMix(inner, mix, c);
    }
    i0->SetParm(k, mix, false, c);
    IRInst::Operand* op1 = i0->GetOperand(k);
    op1->regType = mix->operands[0].regType;
    op1->regNum = mix->operands[0].regNum;
    op1->reg = nullptr;
    op1->swizzle = inPlace;
    op1->flags &= ~(kOperandNegate | kOperandAbs);
    ++k;
  }
  i0->GetOperand(1)->flags |= mods0;
  ReleasePartner(i0, i1, i1HadPW ? &pw : nullptr, cfg);
}

SwizzleOrMaskInfo UnionMask(const IRInst* i0, const IRInst* i1) {
  SwizzleOrMaskInfo m = i0->operands[0].swizzle;
  const unsigned supplied = Supplied(i0, i1);
  for (int c = 0; c < 4; ++c) {
    if ((supplied & (1u << c)) != 0) m.Set(c, i1->operands[0].swizzle[c]);
  }
  return m;
}

}  // namespace

bool HaveSameWritePartition(const IRInst* a, const IRInst* b, CFG* cfg) {
  if (!cfg->compiler->OptFlagIsOn(kFlagWritePartition)) return true;
  return WOnly(a) == WOnly(b);
}

bool CollapseMovMovToAdd(IRInst* i0, IRInst* i1, CFG* cfg) {
  if (!MovesMayMerge(i0, i1) || i0->clamp != i1->clamp || i0->resultShift != i1->resultShift) return false;
  const unsigned supplied = Supplied(i0, i1);
  if (supplied == 0 || !PartitionAllowsW(i0, i1, cfg, true)) return false;

  const SwizzleOrMaskInfo s0 = i0->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo s1 = i1->GetOperand(1)->swizzle;
  const uint32_t mods1 = i1->GetOperand(1)->flags & (kOperandNegate | kOperandAbs);
  const bool clamp = i1->clamp;
  IRInst* a = Select(2, i0->GetParm(1), 0.0f, cfg);
  IRInst* b = Select(2, SourceForSelect(i1, cfg), 0.0f, cfg);
  for (int c = 0; c < 4; ++c) {
    if (i0->operands[0].swizzle[c] == 0) {
      Pick(a, 1, c, s0[c]);
      PickConstant(b, 2, c, kZero);
    } else if ((supplied & (1u << c)) != 0) {
      Pick(b, 1, c, s1[c]);
      PickConstant(a, 2, c, kZero);
    }
  }
  const SwizzleOrMaskInfo mask = UnionMask(i0, i1);
  Finish(i0, i1, O::IrAddFloat, {a, b}, mask, cfg);
  i0->GetOperand(2)->flags |= mods1;
  i0->clamp = clamp;
  return true;
}

bool CollapseMovMovToMul(IRInst* i0, IRInst* i1, CFG* cfg) {
  if (!MovesMayMerge(i0, i1) || Negated(i0) != Negated(i1) || Absolute(i0) != Absolute(i1) ||
      i0->clamp != i1->clamp || i0->resultShift != i1->resultShift) {
    return false;
  }
  if ((Written(i0) & Written(i1) & 7u) != 0) return false;
  // w is never written with a value.
  if (i0->operands[0].swizzle[3] == 0 || Writes(i1->operands[0].swizzle, 3)) return false;
  if (IRInst* i2 = PWInput(i1); i2 != nullptr && i0->resultShift == 0) {
    const unsigned w2 = Written(i2);
    const bool single2 = w2 == 1u || w2 == 2u || w2 == 4u;
    const int64_t uses2 = i2->useCount - cfg->useCountBase;
    if (single2 && (IsMove(i2) || uses2 != 1) && i0->DestWritesOneChannel() && i1->DestWritesOneChannel()) {
      return false;
    }
  }
  const SwizzleOrMaskInfo s0 = i0->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo s1 = i1->GetOperand(1)->swizzle;
  const bool negate = Negated(i0);
  const bool abs = Absolute(i0);
  const unsigned supplied = Supplied(i0, i1);
  IRInst* m0 = Select(3, i0->GetParm(1), 1.0f, cfg);
  IRInst* m1 = Select(3, SourceForSelect(i1, cfg), 1.0f, cfg);
  for (int c = 0; c < 4; ++c) {
    if (i0->operands[0].swizzle[c] == 0) {
      Pick(m0, 1, c, s0[c]);
      PickConstant(m1, 2, c, kOne);
    } else if ((supplied & (1u << c)) != 0) {
      Pick(m1, 1, c, s1[c]);
      PickConstant(m0, 2, c, kOne);
    }
  }
  const SwizzleOrMaskInfo mask = UnionMask(i0, i1);
  i0->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  Finish(i0, i1, O::IrMulFloat, {m0, m1}, mask, cfg);
  IRInst::Operand* op1 = i0->GetOperand(1);
  op1->CopyFlag(kOperandNegate, negate);
  op1->CopyFlag(kOperandAbs, abs);
  i0->GetOperand(2)->CopyFlag(kOperandAbs, abs);
  return true;
}

bool CollapseMovMovMovToMad(IRInst* i0, IRInst* i1, CFG* cfg) {
  if (!MovesMayMerge(i0, i1) || (Written(i0) & Written(i1)) != 0 || !PartitionAllowsW(i0, i1, cfg, false)) return false;
  IRInst* i2 = PWInput(i1);
  if (i2 == nullptr || i0->resultShift != 0 || WOnly(i2) || HasPWInput(i2)) return false;
  if (!IsMove(i2) && i2->useCount - cfg->useCountBase == 1) return false;
  const int c0 = OnlyChannel(i0);
  const int c1 = OnlyChannel(i1);
  const int c2 = OnlyChannel(i2);
  if (c0 < 0 || c1 < 0 || c2 < 0 || c2 > 2) return false;
  // i2's channel reaches i0 only when neither move writes it; otherwise the
  // addend would add i2 to a moved value.
  if (((Written(i0) | Written(i1)) & (1u << c2)) != 0) return false;
  if (Negated(i0) != Negated(i1) || Absolute(i0) != Absolute(i1) || i0->clamp != i1->clamp || i1->resultShift != 0) {
    return false;
  }
  // The clamp applies to every channel of the result, i2's as well.
  if (i1->clamp && !i2->clamp) return false;

  const SwizzleOrMaskInfo s0 = i0->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo s1 = i1->GetOperand(1)->swizzle;
  const bool negate = Negated(i0);
  const bool abs = Absolute(i0);
  const bool clamp = i1->clamp;
  // P x Q + R: i0's source x 1.0 in i0's channel, 1.0 x i1's source in
  // i1's, 0.0 x 0.0 + i2 in i2's.
  IRInst* q = Select(3, SourceForSelect(i1, cfg), 1.0f, cfg);
  IRInst* p = Select(3, i0->GetParm(1), 1.0f, cfg);
  IRInst* r = Select(2, i2, 0.0f, cfg);
  CountOneMoreUse(i2, cfg);
  Pick(p, 1, c0, s0[c0]);
  PickConstant(q, 2, c0, kOne);
  PickConstant(p, 2, c1, kOne);
  Pick(q, 1, c1, s1[c1]);
  PickConstant(p, 3, c2, kZero);
  PickConstant(q, 3, c2, kZero);
  PickConstant(r, 2, c0, kZero);
  PickConstant(r, 2, c1, kZero);
  Pick(r, 1, c2, c2);
  SwizzleOrMaskInfo mask = UnionMask(i0, i1);
  mask.Set(c2, 0);
  i0->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  Finish(i0, i1, O::IrMulAddFloat, {p, q, r}, mask, cfg);
  IRInst::Operand* op1 = i0->GetOperand(1);
  op1->CopyFlag(kOperandNegate, negate);
  op1->CopyFlag(kOperandAbs, abs);
  i0->GetOperand(2)->CopyFlag(kOperandAbs, abs);
  i0->clamp = clamp;
  i0->resultShift = 0;
  return true;
}

bool CollapseMovs(IRInst* inst, CFG* cfg) {
  if (inst == nullptr || !(IsMove(inst) || IsOp(inst, O::IrMulFloat)) || !HasPWInput(inst)) return false;
  if ((cfg->compiler->target->featureBits & kFeatureCollapseMovs) == 0) return false;
  IRInst* i1 = PWInput(inst);
  if (i1 == nullptr) return false;
  return CollapseMovMovToMix(inst, i1, cfg) || CollapseMovMovMovToMad(inst, i1, cfg) ||
         CollapseMovMovToMul(inst, i1, cfg) || CollapseMovMovToAdd(inst, i1, cfg) ||
         CollapsePWMovsMulsToMad(inst, i1, cfg) || CollapsePWMovsAddsToMad(inst, i1, cfg) ||
         CollapseMovMovToMad(inst, i1, cfg);
}

IRInst* GetParmOrMixParm(IRInst* inst, int k) {
  IRInst* d = inst->GetParm(k);
  return d != nullptr && d->opInfo->opKind == kOpKindMix ? d->GetParm(1) : d;
}

namespace {

// Channel c of mix selects the constant bits: an input that holds it, or a
// new one; no other input names c.
void SelectConstant(IRInst* mix, int c, uint32_t bits, CFG* cfg) {
  int k = 0;
  int channel = -1;
  for (int j = 2; j <= mix->numInputs && k == 0; ++j) {
    const IRInst* d = mix->GetParm(j);
    if (d == nullptr || d->opInfo->opKind != kOpKindLoadConst) continue;
    const int t = peephole::ConstantChannel(d, bits, c);
    if (t < 4 && (DefinedChannels(d) & (1u << t)) != 0 && GetKonst(d, t).value == bits) {
      k = j;
      channel = t;
    }
  }
  if (k == 0) {
    k = mix->numInputs + 1;
    NumberRep v;
    v.u = bits;
    channel = AddInputToMix(mix, v, k, cfg->compiler)[c];
  }
  for (int j = 1; j <= mix->numInputs; ++j) mix->GetOperand(j)->swizzle.Set(c, kNone);
  Pick(mix, k, c, channel);
}

// Operand k of i0 reads a select of its own: the select itself when i0 is
// its only reader, else a copy of it placed before i0 (one use, its inputs
// one more each) that i0 reads instead.
IRInst* PrivateMix(IRInst* i0, int k, CFG* cfg) {
  IRInst* m = i0->GetParm(k);
  if (m->useCount - cfg->useCountBase <= 1) return m;
  Compiler* c = cfg->compiler;
  IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrMix, c);
  copy->Copy(m, c);
  copy->operands[0].regNum = static_cast<int32_t>(copy->id);
  copy->operands[0].regType = O::kRegMix;
  copy->useList = nullptr;
  copy->valueData = nullptr;
  copy->useCount = cfg->useCountBase + 1;
  for (int j = 1; j <= copy->numInputs; ++j) {
    if (IRInst* d = copy->GetParm(j)) CountOneMoreUse(d, cfg);
  }
  i0->block->InsertBefore(*i0, *copy);
  copy->block = i0->block;
  --m->useCount;
  i0->SetOperand(k, copy, c);
  i0->GetOperand(k)->regNum = copy->operands[0].regNum;
  return copy;
}

// The channel of the select mix that is to hold the constant bits: one that
// already selects it, else one that the reads of i0's written channels
// (swizzle over mask) leave free.
int IdentityChannel(const IRInst* mix, SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask, uint32_t bits) {
  unsigned used = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch) && swizzle[ch] < 4) used |= 1u << swizzle[ch];
  }
  for (int t = 0; t < 4; ++t) {
    if (!Writes(mix->operands[0].swizzle, t)) continue;
    for (int j = 1; j <= mix->numInputs; ++j) {
      const int u = mix->GetOperand(j)->swizzle[t];
      if (u == kNone) continue;
      const IRInst* d = mix->GetParm(j);
      if (d != nullptr && d->opInfo->opKind == kOpKindLoadConst && u < 4 && (DefinedChannels(d) & (1u << u)) != 0 &&
          GetKonst(d, u).value == bits) {
        return t;
      }
      break;
    }
  }
  for (int t = 0; t < 4; ++t) {
    if ((used & (1u << t)) == 0) return t;
  }
  // i0 leaves a channel to p, so its written channels read at most three.
  return 3;
}

// The identity each operation input of i0 reads where p's channels are
// folded in, with operand `reads` reading p; false when no operand qualifies.
bool ChooseIdentities(const IRInst* i0, const IRInst* p, int& reads, float identity[4]) {
  auto neg = [&](int k) { return (i0->GetOperand(k)->flags & kOperandNegate) != 0; };
  auto abs = [&](int k) { return (i0->GetOperand(k)->flags & kOperandAbs) != 0; };
  if (IsOp(i0, O::IrAddFloat)) {
    for (int k = 1; k <= 2; ++k) {
      if (i0->GetParm(k) != p || neg(k) || abs(k)) continue;
      reads = k;
      identity[k == 1 ? 2 : 1] = 0.0f;
      return true;
    }
    return false;
  }
  if (IsOp(i0, O::IrMulFloat)) {
    for (int k = 1; k <= 2; ++k) {
      if (i0->GetParm(k) != p || abs(k) || neg(1) != neg(2)) continue;
      reads = k;
      identity[k == 1 ? 2 : 1] = 1.0f;
      return true;
    }
    return false;
  }
  for (int k = 1; k <= 3; ++k) {
    if (i0->GetParm(k) != p || abs(k)) continue;
    if (k < 3 && neg(1) == neg(2)) {
      reads = k;
      identity[k == 1 ? 2 : 1] = 1.0f;
      identity[3] = 0.0f;
      return true;
    }
    if (k == 3 && !neg(3)) {
      reads = 3;
      identity[1] = identity[2] = 0.0f;
      return true;
    }
  }
  return false;
}

bool IsSelect(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMix; }

// Operand k of i0 reads the constant bits in the channels of `channels`:
// through its own select when it has one, else through a new two-input
// select of the operand and the constant placed before i0. The new select
// writes only the channels it picks (the operand's reads in i0's written
// channels, and `channels`), and the operand reads it in place in just those:
// a written channel the operand did not read stays unread rather than reading
// a channel the select leaves unwritten.
void ReadIdentity(IRInst* i0, int k, unsigned channels, SwizzleOrMaskInfo mask, float f, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const uint32_t bits = f == 1.0f ? kOne : kZero;
  IRInst::Operand* op = i0->GetOperand(k);
  if (IsSelect(op->parm)) {
    IRInst* own = PrivateMix(i0, k, cfg);
    const int t = IdentityChannel(own, op->swizzle, mask, bits);
    SelectConstant(own, t, bits, cfg);
    for (int ch = 0; ch < 4; ++ch) {
      if ((channels & (1u << ch)) != 0) op->swizzle.Set(ch, t);
    }
    return;
  }
  IRInst* mix = Select(2, op->parm, f, cfg);
  mix->flags = (mix->flags & ~kInstInvariant) | (i0->flags & kInstInvariant);
  SwizzleOrMaskInfo inPlace(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch) && op->swizzle[ch] != kNone) {
      Pick(mix, 1, ch, op->swizzle[ch]);
      inPlace.Set(ch, ch);
    } else if ((channels & (1u << ch)) != 0) {
      PickConstant(mix, 2, ch, bits);
      inPlace.Set(ch, ch);
    }
  }
  i0->block->InsertBefore(*i0, *mix);
  mix->block = i0->block;
  i0->SetOperand(k, mix, c);
  op->regType = mix->operands[0].regType;
  op->regNum = mix->operands[0].regNum;
  op->reg = nullptr;
  op->swizzle = inPlace;
}

}  // namespace

bool RemovePWofAddMulOrMad(IRInst* i0, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* p = PWInput(i0);
  if (p == nullptr || (c->target->featureBits & kFeatureCollapseMovs) == 0) return false;
  if (!(IsOp(i0, O::IrAddFloat) || IsOp(i0, O::IrMulFloat) || IsOp(i0, O::IrMulAddFloat))) return false;
  if (i0->clamp || i0->resultShift != 0) return false;
  int reads = 0;
  float identity[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  if (!ChooseIdentities(i0, p, reads, identity)) return false;
  const unsigned supplied = Supplied(i0, p);
  if (c->OptFlagIsOn(kFlagWritePartition) && (i0->operands[0].swizzle[3] == 0 || (supplied & 8u) != 0)) return false;
  const int n = IsOp(i0, O::IrMulAddFloat) ? 3 : 2;
  for (int k = 1; k <= n; ++k) {
    if (k != reads && i0->GetParm(k) == nullptr) return false;
  }

  const SwizzleOrMaskInfo mask = i0->operands[0].swizzle;
  SwizzleOrMaskInfo merged = mask;
  for (int ch = 0; ch < 4; ++ch) {
    if ((supplied & (1u << ch)) != 0) merged.Set(ch, 0);
  }
  for (int k = 1; k <= n; ++k) {
    if (k != reads) {
      ReadIdentity(i0, k, supplied, mask, identity[k], cfg);
      continue;
    }
    IRInst::Operand* op = i0->GetOperand(k);
    for (int ch = 0; ch < 4; ++ch) {
      if ((supplied & (1u << ch)) != 0) op->swizzle.Set(ch, ch);
    }
  }
  const int last = i0->numInputs;
  if (CfgKeepsUseLists(cfg)) {
    i0->SetParm(last, nullptr, true, c);
  } else {
    i0->SetOperand(last, static_cast<IRInst*>(nullptr), c);
    --p->useCount;
  }
  i0->ClearOperand(last);
  i0->numInputs = last - 1;
  i0->flags &= ~kInstPartialWrite;
  i0->operands[0].swizzle = merged;
  return true;
}

namespace {

// The selector's swizzle: 1.0 in channel `one`, 0.0 elsewhere, over the
// constant (0.0, 1.0, 0.0, 0.0) placed under `placed`.
bool SelectorSwizzle(SwizzleOrMaskInfo placed, int one, SwizzleOrMaskInfo& out, HwLimits* target) {
  static constexpr SwizzleOrMaskInfo kByChannel[4] = {SwizzleOrMaskInfo(1, 2, 0, 3), SwizzleOrMaskInfo(0, 1, 2, 3),
                                                      SwizzleOrMaskInfo(2, 0, 1, 3), SwizzleOrMaskInfo(0, 0, 0, 1)};
  if (placed == SwizzleOrMaskInfo(0, 1, 2, 3)) {
    out = kByChannel[one];
    return true;
  }
  // Where the target put the 1.0 and a 0.0.
  const int at1 = placed[1];
  const int at0 = placed[0];
  if (at1 > 3 || at0 > 3) return false;
  out = SwizzleOrMaskInfo(at0, at0, at0, at0);
  out.Set(one, at1);
  return target->IsLegalAluSwizzle(out);
}

}  // namespace

bool CollapseMovsIntoCmp(IRInst* i0, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (i0 == nullptr) return false;
  IRInst* i1 = PWInput(i0);
  if (i1 == nullptr || i0->clamp || i1->clamp || i0->resultShift != 0 || i1->resultShift != 0) return false;
  if (WOnly(i0) || WOnly(i1) || (Written(i0) & Written(i1)) != 0) return false;
  // The selector has an entry only for one channel of i0, and the move that
  // is rewritten must be i0 itself: a rewritten i1 would read i0 while i0
  // still reads i1.
  const int channel = OnlyChannel(i0);
  if (channel < 0 || !IsMove(i0)) return false;
  const int64_t partnerUses = i1->useCount - cfg->useCountBase;
  const bool partnerMoves = IsMove(i1);
  if (partnerUses == 1 ? !partnerMoves : i1->opInfo->opcode != static_cast<uint32_t>(O::IrLoadInterp)) return false;
  if (partnerMoves && i1->GetParm(1) == i0->GetParm(1)) return false;
  if (partnerMoves && i1->GetParm(1) == nullptr) return false;

  NumberRep values[4];
  for (int k = 0; k < 4; ++k) values[k].f = k == 1 ? 1.0f : 0.0f;
  SwizzleOrMaskInfo placed(0, 1, 2, 3);
  IRInst* selector = c->target->GetConstant(cfg, values, placed);
  if (selector == nullptr) return false;
  SwizzleOrMaskInfo sel;
  if (!SelectorSwizzle(placed, channel, sel, c->target)) return false;

  // What each side gives, per channel.
  const IRInst::Operand own = *i0->GetOperand(1);
  IRInst::Operand other;
  if (partnerMoves) {
    other = *i1->GetOperand(1);
  } else {
    other = *i0->GetOperand(1);
    other.parm = i1;
    other.reg = nullptr;
    other.regType = i1->operands[0].regType;
    other.regNum = i1->operands[0].regNum;
    other.flags &= ~(kOperandNegate | kOperandAbs);
    other.swizzle = SwizzleOrMaskInfo(0, 1, 2, 3);
  }
  const SwizzleOrMaskInfo mask0 = i0->operands[0].swizzle;
  const SwizzleOrMaskInfo mask1 = i1->operands[0].swizzle;
  SwizzleOrMaskInfo mask = mask0;
  SwizzleOrMaskInfo s1(kNone, kNone, kNone, kNone), s2(kNone, kNone, kNone, kNone), s3(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    const bool mine = Writes(mask0, ch);
    const bool theirs = Writes(mask1, ch);
    if (!mine && !theirs) continue;
    if (theirs) mask.Set(ch, mask1[ch]);
    s1.Set(ch, sel[ch]);
    const int o = own.swizzle[channel] < 4 ? own.swizzle[channel] : 0;
    const int p = other.swizzle[ch] < 4 ? other.swizzle[ch] : ch;
    s3.Set(ch, mine ? own.swizzle[ch] : o);
    s2.Set(ch, theirs ? other.swizzle[ch] : p);
  }
  IRInst::Operand partnerPW;
  const bool partnerHasPW = HasPWInput(i1);
  if (partnerHasPW) i1->GetPWData(partnerPW);

  i0->SetOpCodeAndClearExtraInputs(O::IrCndEFloat, c);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 3;
  i0->SetOperand(1, selector, c);
  IRInst::Operand* op = i0->GetOperand(1);
  op->regType = selector->operands[0].regType;
  op->regNum = selector->operands[0].regNum;
  op->reg = nullptr;
  op->flags &= ~(kOperandNegate | kOperandAbs);
  op->swizzle = s1;
  CountOneMoreUse(selector, cfg);
  i0->SetOperand(2, &other, c);
  i0->GetOperand(2)->swizzle = s2;
  i0->SetOperand(3, &own, c);
  i0->GetOperand(3)->swizzle = s3;
  i0->operands[0].swizzle = mask;
  if (partnerHasPW && partnerPW.parm != nullptr) {
    i0->SetPWData(partnerPW, false, c);
    // A removed partner hands its reads over; a kept one goes on reading.
    if (!partnerMoves) CountOneMoreUse(partnerPW.parm, cfg);
  }
  if (partnerMoves) {
    i1->useCount = cfg->useCountBase;
    i1->Kill(true, c);
  }
  return true;
}

namespace {

// An add and a move of one of its operands, i0 over p or p over i0, become
// one add: the shared operand (the move's channels placed in its swizzle)
// plus a select of the add's other operand with 0.0 in the move's channels.
bool CollapsePWAddAndMov(IRInst* i0, IRInst* p, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* add = nullptr;
  IRInst* move = nullptr;
  if (IsOp(i0, O::IrAddFloat) && IsMove(p)) {
    add = i0;
    move = p;
  } else if (IsMove(i0) && IsOp(p, O::IrAddFloat)) {
    add = p;
    move = i0;
  } else {
    return false;
  }
  constexpr uint32_t kMods = kOperandNegate | kOperandAbs;
  IRInst* src = move->GetParm(1);
  const uint32_t moveMods = move->GetOperand(1)->flags & kMods;
  int shared = 0;
  for (int k = 1; k <= 2 && shared == 0; ++k) {
    if (src != nullptr && add->GetParm(k) == src && (add->GetOperand(k)->flags & kMods) == moveMods) shared = k;
  }
  if (shared == 0) return false;
  if (i0->resultShift != p->resultShift || i0->clamp != p->clamp || (Written(i0) & Written(p)) != 0 || WOnly(i0) ||
      WOnly(p)) {
    return false;
  }
  const int other = 3 - shared;
  IRInst* otherDef = add->GetParm(other);
  if (otherDef == nullptr) return false;

  const unsigned summed = add == i0 ? Written(i0) : Supplied(i0, p);
  const unsigned moved = move == i0 ? Written(i0) : Supplied(i0, p);
  const SwizzleOrMaskInfo so = add->GetOperand(other)->swizzle;
  SwizzleOrMaskInfo ss = add->GetOperand(shared)->swizzle;
  const SwizzleOrMaskInfo sm = move->GetOperand(1)->swizzle;
  const uint32_t otherMods = add->GetOperand(other)->flags & kMods;
  IRInst::Operand sharedOp = *add->GetOperand(shared);
  for (int ch = 0; ch < 4; ++ch) {
    if ((moved & (1u << ch)) != 0) ss.Set(ch, sm[ch]);
  }
  sharedOp.swizzle = ss;

  // The select's reader: i0 takes over its own add's read; reading p's
  // operand is a new read. A presub gets a private copy.
  IRInst* read = otherDef;
  if (IsPresub(otherDef)) {
    read = CloneParmIfNecessary(otherDef, cfg, false);
    CountOneMoreUse(read, cfg);
    if (add == i0) --otherDef->useCount;
  } else if (add == p) {
    CountOneMoreUse(otherDef, cfg);
  }
  IRInst* mix = Select(2, read, 0.0f, cfg);
  for (int ch = 0; ch < 4; ++ch) {
    if ((summed & (1u << ch)) != 0) {
      Pick(mix, 1, ch, so[ch]);
    } else if ((moved & (1u << ch)) != 0) {
      PickConstant(mix, 2, ch, kZero);
    }
  }
  SwizzleOrMaskInfo mask = i0->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if ((Supplied(i0, p) & (1u << ch)) != 0) mask.Set(ch, p->operands[0].swizzle[ch]);
  }
  IRInst::Operand pw;
  const bool pHasPW = HasPWInput(p);
  if (pHasPW) p->GetPWData(pw);
  const bool clamp = p->clamp;
  // i0 reads the shared operand as it did (as the add or as the move), so
  // that read's count stays.
  i0->SetOpCodeAndClearExtraInputs(O::IrAddFloat, c);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 2;
  i0->operands[0].swizzle = mask;
  i0->SetOperand(1, &sharedOp, c);
  i0->block->InsertBefore(*i0, *mix);
  mix->block = i0->block;
  if (read->opInfo->opKind == kOpKindMix) FoldMixIntoMix(read, mix, c);
  i0->SetOperand(2, mix, c);
  IRInst::Operand* op2 = i0->GetOperand(2);
  op2->regType = mix->operands[0].regType;
  op2->regNum = mix->operands[0].regNum;
  op2->reg = nullptr;
  op2->flags = (op2->flags & ~kMods) | otherMods;
  SwizzleOrMaskInfo inPlace(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch)) inPlace.Set(ch, ch);
  }
  op2->swizzle = inPlace;
  i0->clamp = clamp;
  ReleasePartner(i0, p, pHasPW ? &pw : nullptr, cfg);
  return true;
}

}  // namespace

bool CollapsePWAddsAndMovs(IRInst* i0, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* p = PWInput(i0);
  if (p == nullptr || (c->target->featureBits & kFeatureCollapseMovs) == 0) return false;
  if (!IsOp(i0, O::IrAddFloat) || !IsOp(p, O::IrAddFloat)) return CollapsePWAddAndMov(i0, p, cfg);
  // The shared operand goes first in both.
  int at0 = 0;
  int atp = 0;
  for (int j = 1; j <= 2 && at0 == 0; ++j) {
    for (int k = 1; k <= 2; ++k) {
      if (i0->GetParm(j) != nullptr && i0->GetParm(j) == p->GetParm(k)) {
        at0 = j;
        atp = k;
        break;
      }
    }
  }
  if (at0 == 0) return false;
  if (at0 == 2) i0->ExchangeSourceOperands(1, 2, c);
  if (atp == 2) p->ExchangeSourceOperands(1, 2, c);
  auto undo = [&] {
    if (at0 == 2) i0->ExchangeSourceOperands(1, 2, c);
    if (atp == 2) p->ExchangeSourceOperands(1, 2, c);
    return false;
  };
  const IRInst::Operand* s0 = i0->GetOperand(1);
  const IRInst::Operand* sp = p->GetOperand(1);
  const IRInst::Operand* o0 = i0->GetOperand(2);
  const IRInst::Operand* op = p->GetOperand(2);
  constexpr uint32_t kMods = kOperandNegate | kOperandAbs;
  if (i0->resultShift != p->resultShift || WOnly(i0) || WOnly(p) || i0->clamp != p->clamp ||
      (Written(i0) & Written(p)) != 0 || (s0->flags & kMods) != (sp->flags & kMods) ||
      (o0->flags & kOperandNegate) != (op->flags & kOperandNegate) || DifferentPresubs(o0->parm, op->parm) ||
      o0->parm == nullptr || op->parm == nullptr) {
    return undo();
  }

  const SwizzleOrMaskInfo mask0 = i0->operands[0].swizzle;
  const SwizzleOrMaskInfo maskp = p->operands[0].swizzle;
  IRInst* f1 = Select(2, o0->parm, 1.0f, cfg);
  IRInst* f2 = Select(2, op->parm, 1.0f, cfg);
  CountOneMoreUse(op->parm, cfg);
  SwizzleOrMaskInfo shared = s0->swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask0, ch)) {
      Pick(f1, 1, ch, o0->swizzle[ch]);
      PickConstant(f2, 2, ch, kOne);
    } else if (Writes(maskp, ch)) {
      Pick(f2, 1, ch, op->swizzle[ch]);
      PickConstant(f1, 2, ch, kOne);
      shared.Set(ch, sp->swizzle[ch]);
    }
  }
  const bool negate = (o0->flags & kOperandNegate) != 0;
  const bool abs1 = (o0->flags & kOperandAbs) != 0;
  const bool abs2 = (op->flags & kOperandAbs) != 0;
  IRInst::Operand addend = *s0;
  addend.swizzle = shared;
  IRInst::Operand pw;
  const bool pHasPW = HasPWInput(p);
  if (pHasPW) p->GetPWData(pw);
  SwizzleOrMaskInfo mask = mask0;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(maskp, ch)) mask.Set(ch, maskp[ch]);
  }

  i0->SetOpCodeAndClearExtraInputs(O::IrMulAddFloat, c);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 3;
  i0->operands[0].swizzle = mask;
  int k = 1;
  for (IRInst* mix : {f1, f2}) {
    i0->block->InsertBefore(*i0, *mix);
    mix->block = i0->block;
    i0->SetOperand(k, mix, c);
    IRInst::Operand* to = i0->GetOperand(k);
    to->regType = mix->operands[0].regType;
    to->regNum = mix->operands[0].regNum;
    to->reg = nullptr;
    to->flags &= ~kMods;
    SwizzleOrMaskInfo inPlace(kNone, kNone, kNone, kNone);
    for (int ch = 0; ch < 4; ++ch) {
      if (Writes(mask, ch)) inPlace.Set(ch, ch);
    }
    to->swizzle = inPlace;
    ++k;
  }
  i0->GetOperand(1)->CopyFlag(kOperandNegate, negate);
  i0->GetOperand(1)->CopyFlag(kOperandAbs, abs1);
  i0->GetOperand(2)->CopyFlag(kOperandAbs, abs2);
  i0->SetOperand(3, &addend, c);
  ReleasePartner(i0, p, pHasPW ? &pw : nullptr, cfg);
  return true;
}

namespace {

constexpr uint32_t kNoValue = 0x7ffffffeu;

bool IsNaN(uint32_t bits) { return (bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0; }

uint32_t SourceType(const IRInst* i) {
  const IRInst* d = i->GetParm(1);
  return d != nullptr ? d->operands[0].regType : i->GetOperand(1)->regType;
}

float PowerOfTwo(int shift) {
  static constexpr float kFactors[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
  return shift >= -3 && shift <= 3 ? kFactors[shift + 3] : 1.0f;
}

// Operand k of i0 reads def through s with the flags of `mods`.
void ReadInto(IRInst* i0, int k, IRInst* def, SwizzleOrMaskInfo s, uint32_t mods, Compiler* c) {
  i0->SetOperand(k, def, c);
  IRInst::Operand* op = i0->GetOperand(k);
  op->regType = def->operands[0].regType;
  op->regNum = def->operands[0].regNum;
  op->reg = nullptr;
  op->flags = (op->flags & ~(kOperandNegate | kOperandAbs)) | mods;
  op->swizzle = s;
}

}  // namespace

bool CollapseMovMovToMad(IRInst* i0, IRInst* i1, CFG* cfg) {
  Compiler* c = cfg->compiler;
  constexpr uint32_t kMods = kOperandNegate | kOperandAbs;
  if (!IsMove(i0) || !IsMove(i1) || PWInput(i0) != i1) return false;
  const uint32_t t1 = SourceType(i1);
  if (t1 >= O::kNumRegTypes || !RegTypeIsConst(static_cast<O::RegType>(t1))) return false;
  if ((Written(i0) & Written(i1)) != 0 || !PartitionAllowsW(i0, i1, cfg, false) || i1->clamp ||
      i1->ReadAndModifySameSR()) {
    return false;
  }
  const uint32_t mods0 = i0->GetOperand(1)->flags & kMods;
  const uint32_t mods1 = i1->GetOperand(1)->flags & kMods;
  const SwizzleOrMaskInfo mask0 = i0->operands[0].swizzle;
  const SwizzleOrMaskInfo mask1 = i1->operands[0].swizzle;
  SwizzleOrMaskInfo mask = mask0;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask1, ch)) mask.Set(ch, mask1[ch]);
  }
  IRInst::Operand pw;
  const bool i1HasPW = HasPWInput(i1);
  if (i1HasPW) i1->GetPWData(pw);

  // Both move one source: one move of it.
  if (i0->GetParm(1) != nullptr && i0->GetParm(1) == i1->GetParm(1) && mods0 == mods1 &&
      i0->resultShift == i1->resultShift) {
    SwizzleOrMaskInfo s = i0->GetOperand(1)->swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      if (Writes(mask1, ch)) s.Set(ch, i1->GetOperand(1)->swizzle[ch]);
    }
    const int last = i0->numInputs;
    i0->SetOperand(last, static_cast<IRInst*>(nullptr), c);
    i0->ClearOperand(last);
    i0->numInputs = last - 1;
    i0->flags &= ~kInstPartialWrite;
    i0->GetOperand(1)->swizzle = s;
    i0->operands[0].swizzle = mask;
    ReleasePartner(i0, i1, i1HasPW ? &pw : nullptr, cfg);
    return true;
  }
  if (mods0 == 0 && !i0->clamp && i0->resultShift == 0 && (Written(i0) | Written(i1)) == 0xFu) {
    if (i0->ArgUsesAreChannelEncodable(1, i0, cfg)) return false;
    if (!i1HasPW && i1->ArgUsesAreChannelEncodable(1, i1, cfg)) return false;
  }
  // Zero times an infinity is no zero where float math follows IEEE.
  if (c->target->SupportIEEEFloatMath()) return false;

  const bool constantIsI0 = i1->resultShift != 0 && i0->resultShift == 0;
  IRInst* k = constantIsI0 ? i0 : i1;
  IRInst* v = constantIsI0 ? i1 : i0;
  IRInst* lit = k->GetParm(1);
  if (lit == nullptr || lit->opInfo->opKind != kOpKindLoadConst || lit->operands[0].regType == O::kRegSMI) return false;
  const float scale = i0->resultShift != 0 && i1->resultShift != 0 ? PowerOfTwo(k->resultShift) : 1.0f;
  NumberRep addend[4];
  NumberRep factor[4];
  const SwizzleOrMaskInfo ks = k->GetOperand(1)->swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    addend[ch].u = kNoValue;
    factor[ch].f = Writes(v->operands[0].swizzle, ch) ? PowerOfTwo(v->resultShift) : 0.0f;
    if (!Writes(k->operands[0].swizzle, ch)) continue;
    const int s = ks[ch];
    if (s > 3 || (DefinedChannels(lit) & (1u << s)) == 0) return false;
    uint32_t bits = GetKonst(lit, s).value;
    if (IsNaN(bits)) return false;
    if (bits == 0x80000000u) bits = 0;
    addend[ch].u = bits;
    if (scale != 1.0f) addend[ch].f *= scale;
  }
  SwizzleOrMaskInfo fs(0, 1, 2, 3);
  SwizzleOrMaskInfo as(0, 1, 2, 3);
  IRInst* k1 = c->target->GetConstant(cfg, factor, fs);
  if (k1 == nullptr) return false;
  IRInst* k2 = c->target->GetConstant(cfg, addend, as);
  if (k2 == nullptr) return false;

  IRInst* src = v->GetParm(1);
  const SwizzleOrMaskInfo vs = v->GetOperand(1)->swizzle;
  const uint32_t vmods = v->GetOperand(1)->flags & kMods;
  const uint32_t kmods = k->GetOperand(1)->flags & kMods;
  const bool clamp = v->clamp;
  if (constantIsI0) {
    // i0 reads i1's source in place of its constant.
    --lit->useCount;
    CountOneMoreUse(src, cfg);
  }
  i0->SetOpCodeAndClearExtraInputs(O::IrMulAddFloat, c);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 3;
  i0->operands[0].swizzle = mask;
  ReadInto(i0, 1, src, vs, vmods, c);
  ReadInto(i0, 2, k1, fs, 0, c);
  ReadInto(i0, 3, k2, as, kmods, c);
  CountOneMoreUse(k1, cfg);
  CountOneMoreUse(k2, cfg);
  i0->clamp = clamp;
  i0->resultShift = 0;
  ReleasePartner(i0, i1, i1HasPW ? &pw : nullptr, cfg);
  return true;
}

namespace {

// The move's source is an encoded constant the target can select in every
// channel the move reads.
bool MixableConstantSource(const IRInst* m, CFG* cfg) {
  const IRInst* d = m->GetParm(1);
  if (d == nullptr || d->opInfo->opKind != kOpKindLoadConst || d->operands[0].regType != O::kRegENC) return false;
  const SwizzleOrMaskInfo s = m->GetOperand(1)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (!Writes(m->operands[0].swizzle, c) || s[c] == kNone) continue;
    if (s[c] > 3 || (DefinedChannels(d) & (1u << s[c])) == 0) return false;
    NumberRep v;
    v.u = GetKonst(d, s[c]).value;
    if (!cfg->compiler->target->CanMix(v)) return false;
  }
  return true;
}

// Every written channel reads +0.0 from a literal.
bool ReadsZero(const IRInst* m) {
  const IRInst* d = m->GetParm(1);
  if (d == nullptr || d->opInfo->opKind != kOpKindLoadConst) return false;
  const SwizzleOrMaskInfo s = m->GetOperand(1)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (!Writes(m->operands[0].swizzle, c)) continue;
    if (s[c] > 3 || (DefinedChannels(d) & (1u << s[c])) == 0 || GetKonst(d, s[c]).value != 0u) return false;
  }
  return true;
}

}  // namespace

bool CollapseMovMovToMix(IRInst* i0, IRInst* i1, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (!MovesMayMerge(i0, i1) || PWInput(i0) != i1) return false;
  const bool c0 = MixableConstantSource(i0, cfg);
  const bool c1 = MixableConstantSource(i1, cfg);
  if (!c0 && !c1) return false;
  const bool z0 = c0 && ReadsZero(i0);
  const bool z1 = c1 && ReadsZero(i1);
  const bool n0 = Negated(i0);
  const bool n1 = Negated(i1);
  const bool a0 = Absolute(i0);
  const bool a1 = Absolute(i1);
  if (n0 != n1 && !z1 && !(z0 && (a0 == a1 || a1 || (a0 && c1)))) return false;
  if (i0->clamp != i1->clamp && !(i0->clamp ? c0 : c1)) return false;
  if (i0->resultShift != i1->resultShift && !z1 && !z0) return false;
  if ((Written(i0) & Written(i1)) != 0 || !PartitionAllowsW(i0, i1, cfg, false)) return false;

  // Input 1 is the source that is not the constant (i0's when both are).
  IRInst* first = c0 && !c1 ? i1 : i0;
  IRInst* second = first == i0 ? i1 : i0;
  const SwizzleOrMaskInfo fs = first->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo ss = second->GetOperand(1)->swizzle;
  unsigned used = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(first->operands[0].swizzle, ch) && fs[ch] < 4) used |= 1u << fs[ch];
  }
  int room = 0;
  for (int ch = 0; ch < 4; ++ch) room += (used & (1u << ch)) == 0;
  int needed = 0;
  for (int ch = 0; ch < 4; ++ch) needed += Writes(second->operands[0].swizzle, ch) && ss[ch] < 4;
  if (needed > room) return false;

  const bool fromI0 = i0->clamp == i1->clamp || z1;
  const int shift = i0->resultShift == i1->resultShift || z1 ? i0->resultShift : i1->resultShift;
  const bool clamp = fromI0 ? i0->clamp : i1->clamp;
  const bool negate = n0 == n1 || z1 ? n0 : (IsPhi(i1) ? false : n1);
  const bool abs = a0 == a1 || c1 ? a0 : a1;
  IRInst::Operand pw;
  const bool i1HasPW = HasPWInput(i1);
  if (i1HasPW) i1->GetPWData(pw);

  // A select of the two sources, selecting nothing yet.
  ++cfg->selectCount;
  IRInst* mix = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrMix, c);
  mix->operands[0].regType = O::kRegMix;
  mix->operands[0].regNum = static_cast<int32_t>(mix->id);
  mix->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  mix->numInputs = 2;
  mix->useCount = cfg->useCountBase + 1;
  mix->flags |= i0->flags & kInstInvariant;
  ReadInto(mix, 1, first->GetParm(1), SwizzleOrMaskInfo(kNone, kNone, kNone, kNone), 0, c);
  ReadInto(mix, 2, second->GetParm(1), SwizzleOrMaskInfo(kNone, kNone, kNone, kNone), 0, c);
  // The mix reads i1's source in i1's place; i0's source keeps its count.
  CountOneMoreUse(i1->GetParm(1), cfg);
  SwizzleOrMaskInfo read(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    if (!Writes(first->operands[0].swizzle, ch) || fs[ch] > 3) continue;
    Pick(mix, 1, fs[ch], fs[ch]);
    read.Set(ch, fs[ch]);
  }
  for (int ch = 0; ch < 4; ++ch) {
    if (!Writes(second->operands[0].swizzle, ch) || ss[ch] > 3) continue;
    int slot = 0;
    while ((used & (1u << slot)) != 0) ++slot;
    used |= 1u << slot;
    Pick(mix, 2, slot, ss[ch]);
    read.Set(ch, slot);
  }
  SwizzleOrMaskInfo mask = i0->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(i1->operands[0].swizzle, ch)) mask.Set(ch, i1->operands[0].swizzle[ch]);
  }
  i0->block->InsertBefore(*i0, *mix);
  mix->block = i0->block;
  if (IRInst* inner = mix->GetParm(1); inner != nullptr && inner->opInfo->opKind == kOpKindMix) {
    FoldMixIntoMix(inner, mix, c);
  }
  const int last = i0->numInputs;
  i0->SetOperand(last, static_cast<IRInst*>(nullptr), c);
  i0->ClearOperand(last);
  i0->numInputs = last - 1;
  i0->flags &= ~kInstPartialWrite;
  ReadInto(i0, 1, mix, read, (negate ? kOperandNegate : 0u) | (abs ? kOperandAbs : 0u), c);
  i0->operands[0].swizzle = mask;
  i0->clamp = clamp;
  i0->resultShift = shift;
  ReleasePartner(i0, i1, i1HasPW ? &pw : nullptr, cfg);
  if ((i1->flags & kInstAlive) != 0 && IsPresub(mix->GetParm(1))) {
    IRInst* presub = mix->GetParm(1);
    IRInst* copy = CloneParmIfNecessary(presub, cfg, false);
    mix->SetOperand(1, copy, c);
    CountOneMoreUse(copy, cfg);
    --presub->useCount;
  }
  return true;
}

namespace {

// The move and the arithmetic instruction of a pair, whichever of i0 and i1
// each is; false unless exactly one is a move and the other has opcode op.
bool SplitPair(IRInst* i0, IRInst* i1, O::Op op, IRInst*& move, IRInst*& other) {
  if (IsMove(i0) && IsOp(i1, op)) {
    move = i0;
    other = i1;
    return true;
  }
  if (IsMove(i1) && IsOp(i0, op)) {
    move = i1;
    other = i0;
    return true;
  }
  return false;
}

// The checks the two move-and-arithmetic rules share, after the opcode pair:
// modifiers of the results, the second instruction's reads and uses, and the
// move's source apart from the arithmetic's operands.
bool PairMayMerge(IRInst* i0, IRInst* i1, IRInst* move, IRInst* other, CFG* cfg) {
  if (i0->clamp != i1->clamp || i0->resultShift != i1->resultShift || i1->ReadAndModifySameSR()) return false;
  if ((i1->flags & kInstInvariant) != 0 || i1->useCount - cfg->useCountBase != 1) return false;
  IRInst* s = move->GetParm(1);
  if (s == nullptr) return false;
  for (int k = 1; k <= 2; ++k) {
    IRInst* d = other->GetParm(k);
    if (d == nullptr || d == s || DifferentPresubs(s, d)) return false;
  }
  return true;
}

// The channels each instruction of the pair contributes to i0's result.
unsigned Contributed(IRInst* i0, IRInst* i1, IRInst* x) { return x == i0 ? Written(i0) : Supplied(i0, i1); }

// Channel c of mix reads a known zero (its first naming input is a literal
// whose channel holds +0.0 or -0.0).
bool SelectsZero(const IRInst* mix, int c) {
  for (int j = 1; j <= mix->numInputs; ++j) {
    const int t = mix->GetOperand(j)->swizzle[c];
    if (t == kNone) continue;
    const IRInst* d = mix->GetParm(j);
    if (d == nullptr || t > 3 || d->opInfo->opKind != kOpKindLoadConst ||
        d->operands[0].regType == static_cast<uint32_t>(O::kRegSMI) || (DefinedChannels(d) & (1u << t)) == 0) {
      return false;
    }
    return (GetKonst(d, t).value & 0x7fffffffu) == 0;
  }
  return false;
}

uint32_t Mods(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }

}  // namespace

bool CollapsePWMovsMulsToMad(IRInst* i0, IRInst* i1, CFG* cfg) {
  IRInst* move = nullptr;
  IRInst* mul = nullptr;
  if (!SplitPair(i0, i1, O::IrMulFloat, move, mul) || MixableConstantSource(move, cfg)) return false;
  if ((Written(i0) & Written(i1)) != 0 || !PartitionAllowsW(i0, i1, cfg, false)) return false;
  if (!PairMayMerge(i0, i1, move, mul, cfg)) return false;

  const unsigned moved = Contributed(i0, i1, move);
  const unsigned product = Contributed(i0, i1, mul);
  const SwizzleOrMaskInfo sa = mul->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo sb = mul->GetOperand(2)->swizzle;
  const SwizzleOrMaskInfo sm = move->GetOperand(1)->swizzle;
  const uint32_t mods[4] = {0, Mods(mul, 1), Mods(mul, 2), Mods(move, 1)};
  const bool clamp = i1->clamp;
  // i1's sources gain the selects as readers; i0's hand their reads over.
  IRInst* sources[4] = {nullptr, mul->GetParm(1), mul->GetParm(2), move->GetParm(1)};
  IRInst* mixes[4] = {};
  for (int k = 1; k <= 3; ++k) {
    const bool ofI1 = (k == 3) == (move == i1);
    if (ofI1) CountOneMoreUse(sources[k], cfg);
    mixes[k] = Select(2, sources[k], 0.0f, cfg);
  }
  for (int c = 0; c < 4; ++c) {
    if ((product & (1u << c)) != 0) {
      Pick(mixes[1], 1, c, sa[c]);
      Pick(mixes[2], 1, c, sb[c]);
      PickConstant(mixes[3], 2, c, kZero);
    } else if ((moved & (1u << c)) != 0) {
      PickConstant(mixes[1], 2, c, kZero);
      PickConstant(mixes[2], 2, c, kZero);
      Pick(mixes[3], 1, c, sm[c]);
    }
  }
  const SwizzleOrMaskInfo mask = UnionMask(i0, i1);
  i0->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  Finish(i0, i1, O::IrMulAddFloat, {mixes[1], mixes[2], mixes[3]}, mask, cfg);
  for (int k = 1; k <= 3; ++k) i0->GetOperand(k)->flags |= mods[k];
  i0->clamp = clamp;
  return true;
}

bool CollapsePWMovsAddsToMad(IRInst* i0, IRInst* i1, CFG* cfg) {
  IRInst* move = nullptr;
  IRInst* add = nullptr;
  if (!SplitPair(i0, i1, O::IrAddFloat, move, add)) return false;
  // A constant the move selects directly belongs to the select rule.
  if (IsMove(i0) && MixableConstantSource(i0, cfg)) return false;
  if (!PartitionAllowsW(i0, i1, cfg, true) || !PairMayMerge(i0, i1, move, add, cfg)) return false;
  if (!InstIsCombinationOfMovs(add) || Negated(add) != ((add->GetOperand(2)->flags & kOperandNegate) != 0)) {
    return false;
  }

  const unsigned moved = Contributed(i0, i1, move);
  const unsigned sum = Contributed(i0, i1, add);
  const SwizzleOrMaskInfo sm = move->GetOperand(1)->swizzle;
  const uint32_t mods[4] = {0, Mods(add, 1), Mods(add, 2) & kOperandAbs, Mods(move, 1)};
  const bool clamp = i1->clamp;
  IRInst* sources[4] = {nullptr, add->GetParm(1), add->GetParm(2), move->GetParm(1)};
  IRInst* mixes[4] = {};
  for (int k = 1; k <= 3; ++k) {
    const bool ofI1 = (k == 3) == (move == i1);
    if (ofI1) CountOneMoreUse(sources[k], cfg);
  }
  // The add's operands become factors over (operand, 1.0, 0.0); an operand
  // that is a select is folded into its factor.
  for (int k = 1; k <= 2; ++k) {
    const SwizzleOrMaskInfo s = add->GetOperand(k)->swizzle;
    IRInst* f = Select(3, sources[k], 1.0f, cfg);
    for (int c = 0; c < 4; ++c) {
      if ((sum & (1u << c)) != 0) Pick(f, 1, c, s[c]);
      if ((moved & (1u << c)) != 0) PickConstant(f, 3, c, kZero);
    }
    if (sources[k] != nullptr && sources[k]->opInfo->opKind == kOpKindMix) FoldMixIntoMix(sources[k], f, cfg->compiler);
    mixes[k] = f;
  }
  // Where one operand of the sum reads zero, its factor reads 1.0 instead,
  // so the product is the other operand; where both read zero, one zero
  // factor stays.
  for (int c = 0; c < 4; ++c) {
    if ((sum & (1u << c)) == 0) continue;
    if (SelectsZero(mixes[1], c)) {
      SelectConstant(mixes[1], c, kOne, cfg);
    } else if (SelectsZero(mixes[2], c)) {
      SelectConstant(mixes[2], c, kOne, cfg);
    }
  }
  mixes[3] = Select(2, sources[3], 0.0f, cfg);
  for (int c = 0; c < 4; ++c) {
    if ((moved & (1u << c)) != 0) {
      Pick(mixes[3], 1, c, sm[c]);
    } else if ((sum & (1u << c)) != 0) {
      PickConstant(mixes[3], 2, c, kZero);
    }
  }
  const SwizzleOrMaskInfo mask = UnionMask(i0, i1);
  i0->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  Finish(i0, i1, O::IrMulAddFloat, {mixes[1], mixes[2], mixes[3]}, mask, cfg);
  for (int k = 1; k <= 3; ++k) i0->GetOperand(k)->flags |= mods[k];
  i0->clamp = clamp;
  return true;
}

namespace {

// i0 takes over the whole record of p (opcode, operands, modifiers), keeping
// its own identity, place, destination register, uses and flags.
void TakeOverRecord(IRInst* i0, IRInst* p, Compiler* c) {
  DListLink* prev = i0->prev;
  DListLink* next = i0->next;
  Block* block = i0->block;
  Vector<IRInst*>* uses = i0->useList;
  auto* values = i0->valueData;
  const IRInst::Operand dest = i0->operands[0];
  const uint32_t flags = i0->flags;
  i0->Copy(p, c);
  i0->prev = prev;
  i0->next = next;
  i0->block = block;
  i0->useList = uses;
  i0->valueData = values;
  i0->operands[0] = dest;
  i0->flags = flags;
}

// i0, the move or add over the multiply-add p, becomes the multiply-add: its
// own reads go, p's are its own now.
void TakeOverMultiplyAdd(IRInst* i0, IRInst* p, CFG* cfg) {
  const int n = HasPWInput(i0) ? i0->numInputs - 1 : i0->numInputs;
  for (int k = 1; k <= n; ++k) {
    if (IRInst* d = i0->GetParm(k)) --d->useCount;
  }
  TakeOverRecord(i0, p, cfg->compiler);
  for (int k = 1; k <= 3; ++k) {
    if (IRInst* d = i0->GetParm(k)) CountOneMoreUse(d, cfg);
  }
}

// Channel t of a select that operand k of i0 reads passes channel s of the
// select's input 1: a channel that already does, else one that the reads
// of i0's written channels (over mask) and the channels taken leave free.
int ValueChannel(const IRInst* mix, SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask, unsigned taken, int s) {
  for (int t = 0; t < 4; ++t) {
    if (!Writes(mix->operands[0].swizzle, t)) continue;
    for (int j = 1; j <= mix->numInputs; ++j) {
      const int u = mix->GetOperand(j)->swizzle[t];
      if (u == kNone) continue;
      if (j == 1 && u == s) return t;
      break;
    }
  }
  unsigned used = taken;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch) && swizzle[ch] < 4) used |= 1u << swizzle[ch];
  }
  for (int t = 0; t < 4; ++t) {
    if ((used & (1u << t)) == 0) return t;
  }
  return -1;
}

// Operand k of i0 reads, in the channels of `channels`, the channels that
// swizzle s names of the value it reads (through its own select, a private
// copy when shared, when the value comes through one).
void ReadSourceChannels(IRInst* i0, int k, unsigned channels, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo s,
                        CFG* cfg) {
  IRInst::Operand* op = i0->GetOperand(k);
  if (!IsSelect(op->parm)) {
    for (int ch = 0; ch < 4; ++ch) {
      if ((channels & (1u << ch)) != 0) op->swizzle.Set(ch, s[ch]);
    }
    return;
  }
  IRInst* own = PrivateMix(i0, k, cfg);
  unsigned taken = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if ((channels & (1u << ch)) == 0) continue;
    // The reads of i0's written channels leave a channel free for each of
    // these, since those channels are not written by i0.
    const int t = ValueChannel(own, op->swizzle, mask, taken, s[ch]);
    if (t < 0) cfg->compiler->Error(kResultInternal);
    taken |= 1u << t;
    for (int j = 1; j <= own->numInputs; ++j) own->GetOperand(j)->swizzle.Set(t, kNone);
    Pick(own, 1, t, s[ch]);
    op->swizzle.Set(ch, t);
  }
}

}  // namespace

bool CollapsePWAddsAndMads(IRInst* i0, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* p = PWInput(i0);
  if (p == nullptr || (c->target->featureBits & kFeatureCollapseMovs) == 0) return false;
  IRInst* add = nullptr;
  IRInst* mad = nullptr;
  if (IsOp(i0, O::IrAddFloat) && IsOp(p, O::IrMulAddFloat)) {
    add = i0;
    mad = p;
  } else if (IsOp(i0, O::IrMulAddFloat) && IsOp(p, O::IrAddFloat)) {
    add = p;
    mad = i0;
  } else {
    return false;
  }
  if (i0->clamp != p->clamp || i0->resultShift != p->resultShift || (Written(i0) & Written(p)) != 0) return false;
  if (IsSelect(add->GetParm(1)) || IsSelect(add->GetParm(2))) return false;

  auto neg = [](const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandNegate) != 0; };
  auto abs = [](const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandAbs) != 0; };
  // (factor of the multiply-add, operand of the add standing for it), the
  // other operand of the add standing for the addend.
  static constexpr int kPairs[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  int factor = 0;
  int forFactor = 0;
  for (const auto& pair : kPairs) {
    const int f = pair[0];
    const int a = pair[1];
    const int b = 3 - a;
    const bool sign = neg(mad, 3 - f) ? neg(mad, f) != neg(add, a) : neg(mad, f) == neg(add, a);
    if (GetParmOrMixParm(mad, f) == add->GetParm(a) && GetParmOrMixParm(mad, 3) == add->GetParm(b) &&
        abs(mad, f) == abs(add, a) && abs(mad, 3) == abs(add, b) && neg(mad, 3) == neg(add, b) && sign &&
        add->GetParm(a) != nullptr && add->GetParm(b) != nullptr) {
      factor = f;
      forFactor = a;
      break;
    }
  }
  if (factor == 0) return false;

  const unsigned summed = add == i0 ? Written(i0) : Supplied(i0, p);
  const SwizzleOrMaskInfo sa = add->GetOperand(forFactor)->swizzle;
  const SwizzleOrMaskInfo sb = add->GetOperand(3 - forFactor)->swizzle;
  IRInst::Operand pw;
  const bool pHasPW = HasPWInput(p);
  if (pHasPW) p->GetPWData(pw);
  const SwizzleOrMaskInfo mask = UnionMask(i0, p);
  const SwizzleOrMaskInfo madMask = mad->operands[0].swizzle;
  if (mad == p) TakeOverMultiplyAdd(i0, p, cfg);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 3;
  i0->operands[0].swizzle = mask;
  // In the add's channels: its operands through the factor and the addend,
  // times 1.0 from the other factor.
  ReadSourceChannels(i0, factor, summed, madMask, sa, cfg);
  ReadSourceChannels(i0, 3, summed, madMask, sb, cfg);
  ReadIdentity(i0, 3 - factor, summed, madMask, 1.0f, cfg);
  i0->SetOperand(4, static_cast<IRInst*>(nullptr), c);
  i0->ClearOperand(4);
  ReleasePartner(i0, p, pHasPW ? &pw : nullptr, cfg);
  return true;
}

bool CollapsePWMovsAndMads(IRInst* i0, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* p = PWInput(i0);
  if (p == nullptr || (c->target->featureBits & kFeatureCollapseMovs) == 0) return false;
  IRInst* move = nullptr;
  IRInst* mad = nullptr;
  if (IsOp(i0, O::IrMovFloat) && IsOp(p, O::IrMulAddFloat)) {
    if ((p->flags & kInstInvariant) != 0 || p->useCount - cfg->useCountBase != 1) return false;
    move = i0;
    mad = p;
  } else if (IsOp(i0, O::IrMulAddFloat) && IsOp(p, O::IrMovFloat)) {
    move = p;
    mad = i0;
  } else {
    return false;
  }
  if (i0->clamp != p->clamp || i0->resultShift != p->resultShift) return false;
  if (c->OptFlagIsOn(kFlagWritePartition) && (i0->operands[0].swizzle[3] == 0 || p->operands[0].swizzle[3] == 0)) {
    return false;
  }
  if ((Written(i0) & Written(p)) != 0) return false;
  IRInst* src = move->GetParm(1);
  if (src == nullptr || IsSelect(src)) return false;

  // The operand of the multiply-add that reads the move's source with the
  // move's sign: a factor (with the other factor's sign folded in) or the
  // addend.
  auto neg = [&](int k) { return (mad->GetOperand(k)->flags & kOperandNegate) != 0; };
  auto abs = [&](int k) { return (mad->GetOperand(k)->flags & kOperandAbs) != 0; };
  const bool moveNeg = Negated(move);
  const bool moveAbs = Absolute(move);
  int matched = 0;
  for (int k = 1; k <= 2 && matched == 0; ++k) {
    if (GetParmOrMixParm(mad, k) == src && abs(k) == moveAbs && (neg(k) != neg(3 - k)) == moveNeg) matched = k;
  }
  if (matched == 0 && GetParmOrMixParm(mad, 3) == src && neg(3) == moveNeg && abs(3) == moveAbs) matched = 3;
  if (matched == 0) return false;

  const unsigned moved = move == i0 ? Written(i0) : Supplied(i0, p);
  const SwizzleOrMaskInfo sm = move->GetOperand(1)->swizzle;
  IRInst::Operand pw;
  const bool pHasPW = HasPWInput(p);
  if (pHasPW) p->GetPWData(pw);
  SwizzleOrMaskInfo mask = UnionMask(i0, p);

  if (mad == p) TakeOverMultiplyAdd(i0, p, cfg);
  i0->flags &= ~kInstPartialWrite;
  i0->numInputs = 3;
  const SwizzleOrMaskInfo madMask = mad == i0 ? i0->operands[0].swizzle : p->operands[0].swizzle;
  i0->operands[0].swizzle = mask;

  // The matched operand reads the move's channels of its source.
  ReadSourceChannels(i0, matched, moved, madMask, sm, cfg);
  // The others read the identities there.
  if (matched == 3) {
    ReadIdentity(i0, 1, moved, madMask, 1.0f, cfg);
    ReadIdentity(i0, 2, moved, madMask, 0.0f, cfg);
  } else {
    ReadIdentity(i0, 3 - matched, moved, madMask, 1.0f, cfg);
    ReadIdentity(i0, 3, moved, madMask, 0.0f, cfg);
  }

  i0->SetOperand(4, static_cast<IRInst*>(nullptr), c);
  i0->ClearOperand(4);
  ReleasePartner(i0, p, pHasPW ? &pw : nullptr, cfg);
  return true;
}
