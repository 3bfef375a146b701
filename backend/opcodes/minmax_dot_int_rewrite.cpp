// The min/max, dot-product and integer add/subtract classes' own rewrites:
// chains handed to the tree rebalancing from their top, min/max pairs as
// clamps and absolute values, the vector length computed the long way as one
// product, and integer negations written as a subtraction from zero.
#include "backend/ir/inst_queries.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peepholes.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

constexpr int kFlagDotPushOff = 74;
constexpr int kFlagMinMaxClamp = 126;
constexpr int kFlagDotLength = 127;
constexpr int kFlagMinMaxAbs = 129;
constexpr uint32_t kOpKindUndefined = 31;

// Rebalancing comes first, and a nonzero result from it ends the call, so the clamp and
// absolute-value forms are tried only on an instruction that it left alone. Its nonzero codes are
// all reported as 1.
int MinMaxFloatRewrite(OpcodeInfo* self, IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (RebalanceFromTop(self, consumer, index, inst, c) != 0) return 1;
  if (c->OptFlagIsOn(kFlagMinMaxClamp) && self->ReWriteMinMaxToClamp(inst, c)) return 1;
  // The absolute-value form is tried only when there is a consumer and index lies within its
  // inputs. The null test must stay ahead of RewriteInputs, which is given the consumer.
  if (c->OptFlagIsOn(kFlagMinMaxAbs) && consumer != nullptr && RewriteInputs(consumer) >= index) {
    return self->ReWriteMinMaxXmXToMovAbs(inst, c) ? 1 : 0;
  }
  return 0;
}

// ------------------------------------------------------------ dot length

// No modifiers on the inputs, no result modifier, no forced channel in a
// register that could hold one, no indexed destination, no partial write.
bool IsPlain(const IRInst* i) {
  // A phi skips only the modifier test on its inputs; the result and destination tests below still
  // apply to it.
  if (!IsPhi(i)) {
    const int n = RewriteInputs(i);
    for (int k = 1; k <= n; ++k) {
      if (HasModifiers(i, k)) return false;
    }
  }
  if (HasResultModifier(i) || HasPWInput(i)) return false;
  // Without an output there is no destination operand to examine.
  if (i->numOutputs <= 0) return true;
  const uint32_t t = i->operands[0].regType;
  // No register type yet: nothing that the type could forbid.
  if (t >= static_cast<uint32_t>(O::kNumRegTypes)) return true;
  // An instruction flagged as an output slot or as exempt from register allocation does not count
  // as a general register result, even when its register type has the GPR property.
  const bool gprResult = (vreg_props_table[t].flags & kRegPropGpr) != 0 && i->opInfo->opKind != kOpKindUndefined &&
                         (i->flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0;
  const bool masked = gprResult || t == O::kRegSR || (i->opInfo->opKind == kOpKindMove && t == O::kRegSBI);
  if (masked) {
    // Here the swizzle of operand 0 is a write mask, not a source selection, so a single entry of
    // 2 or 3 is enough to refuse the instruction.
    for (int c = 0; c < 4; ++c) {
      const int m = i->operands[0].swizzle[c];
      if (m == 2 || m == 3) return false;
    }
  }
  return vreg_props_table[t].indexing == 0;
}

// Two separate presubtracts count as one value when eq_psb finds them equal. Null matches nothing,
// not even another null, so two missing definitions never pass as the same vector.
bool SameValue(const IRInst* a, const IRInst* b) {
  if (a == nullptr || b == nullptr) return false;
  return a == b || (IsPresub(a) && IsPresub(b) && eq_psb(a, b));
}

// dp3(v * rsq(dp3(v, v)), v) becomes dp3(v, v).c * rsq.c': the length of v.
int DotLength(IRInst* inst, Compiler* c, int r) {
  for (int k = 1; k <= 2; ++k) {
    if (HasModifiers(inst, k) || !IsStraightSwizzle(inst->operands[k].swizzle)) return r;
  }
  const int n = RewriteInputs(inst);
  // Either input may be the scaled vector p, the other then being v itself (q). Until a reciprocal
  // square root is found, a mismatch only moves on to the other order; after that, a mismatch
  // gives up with r.
  for (int i = 1; i <= 2 && i <= n; ++i) {
    IRInst* p = inst->GetParm(i);
    IRInst* q = inst->GetParm(3 - i);
    if (!IsOp(p, O::IrMulFloat) || !IsPlain(p)) continue;
    IRInst* rsq = nullptr;
    // The product may hold v on either side, and the remaining factor is the candidate rsq. For v
    // = (3, 4, 0) the inner dot is 25 and rsq is 0.2, so the long way gives 0.6 * 3 + 0.8 * 4 = 5,
    // the same as 25 * 0.2.
    if (IsStraightSwizzle(p->operands[1].swizzle) && SameValue(p->GetParm(1), q)) {
      rsq = p->GetParm(2);
    } else if (IsStraightSwizzle(p->operands[2].swizzle) && SameValue(p->GetParm(2), q)) {
      rsq = p->GetParm(1);
    }
    if (rsq == nullptr || !IsOp(rsq, O::IrRecipSqrtClamp) || !IsPlain(rsq)) continue;
    IRInst* s = rsq->GetParm(1);
    if (s == nullptr || !IsOp(s, O::IrDot3) || !IsPlain(s)) return r;
    for (int k = 1; k <= RewriteInputs(s); ++k) {
      if (!IsStraightSwizzle(s->operands[k].swizzle)) return r;
    }
    // Both inputs of the inner dot must be the same v, otherwise its result is not the squared
    // length that the identity relies on.
    if (!SameValue(s->GetParm(1), q) || !SameValue(s->GetParm(2), q)) return r;
    const int cR = WrittenChannel(rsq->operands[0].swizzle);
    const int cS = WrittenChannel(s->operands[0].swizzle);
    // Both numbers index ScalarSwizzle below, so values above 3 are refused before inst is
    // changed.
    if (cR > 3 || cS > 3) return r;

    inst->SetOpCodeAndAdjustInputs(O::IrMulFloat, c);
    SwizzleOrMaskInfo sS = ScalarSwizzle[cS];
    SwizzleOrMaskInfo sR = ScalarSwizzle[cR];
    // Channels that inst does not write are marked as free in both sources. If inst writes only x
    // and s holds its result in channel 2, the first source reads 2 in x and any channel
    // elsewhere.
    for (int ch = 0; ch < 4; ++ch) {
      if (!inst->ChannelIsWritten(ch)) {
        sS.Set(ch, kAnyChannel);
        sR.Set(ch, kAnyChannel);
      }
    }
    ReadResult(inst, 1, s, sS, 0, c);
    ReadResult(inst, 2, rsq, sR, 0, c);
    // p goes first because it reads v. The inner dot still reads v too, so q can become unused
    // only when it was a separate but equal presubtract.
    KillIfUnused(p, c);
    KillIfUnused(q, c);
    return 1;
  }
  return r;
}

// -------------------------------------------------------- integer add/sub

// Source k reads the bits 0 in every selected channel (-0.0's bits are not
// zero here).
bool IsZero(IRInst* i, int k) { return ReadsBits(i, k, 0u); }

// d is 0 - y.
bool IsNeg(IRInst* d) { return IsOp(d, O::IrSubInt) && IsZero(d, 1); }

// Source k of inst reads what source from of d reads, through k's swizzle;
// its modifiers stay.
void Redirect(IRInst* inst, int k, IRInst* d, int from, SwizzleOrMaskInfo via, Compiler* c) {
  // The swizzle is composed after the takeover, from d's own operand, so d must stay alive until
  // its last Redirect. If d reads y as wzyx and via is xxxx, inst ends up reading y as wwww.
  TakeOverInput(inst, k, d->operands[from], c);
  inst->GetOperand(k)->swizzle = Through(d->operands[from].swizzle, via);
}

}  // namespace

// The classes from here to IrXorInt have no pattern of their own and only offer their chain to
// rebalancing.
int IrMaxInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMaxUInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMaxDx10::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMinInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMinUInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMinDx10::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMulLowInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMulHiInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMulLowUInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrMulHiUInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrOrInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }
int IrXorInt::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return RebalanceFromTop(this, u, i, inst, c); }

int IrMaxFloat::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return MinMaxFloatRewrite(this, u, i, inst, c); }
int IrMinFloat::Rewrite(IRInst* u, int i, IRInst* inst, Compiler* c) { return MinMaxFloatRewrite(this, u, i, inst, c); }

int IrDot4::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (IsInvariant(inst) || !c->OptFlagIsOn(kFlagDotPushOff)) return 0;
  return ReWriteDP3CommutativityPushOff(inst, c) ? 1 : 0;
}

int IrDot3::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (IsInvariant(inst)) return 0;
  int r = 0;
  if (c->OptFlagIsOn(kFlagDotPushOff) && ReWriteDP3CommutativityPushOff(inst, c)) r = 1;
  // The push-off may have changed inst, so the opcode is tested again before the length pattern. r
  // carries the push-off's success through DotLength, which returns it unchanged when nothing
  // matches.
  if (!c->OptFlagIsOn(kFlagDotLength) || !IsOp(inst, O::IrDot3)) return r;
  return DotLength(inst, c, r);
}

int IrAddInt::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  const int n = RewriteInputs(inst);
  for (int i = 1; i <= n && i <= 2; ++i) {
    IRInst* d = inst->GetParm(i);
    if (!IsNeg(d)) continue;
    // Leaving the loop here means the other input is not tried; the addition goes straight to
    // rebalancing.
    if (!AllInputChannelsAreWritten(inst, i)) break;
    // a + (0 - y) = a - y.
    Redirect(inst, i, d, 2, inst->operands[i].swizzle, c);
    inst->SetOpCodeAndAdjustInputs(O::IrSubInt, c);
    // With the negation first, the redirect leaves y - a, so the sources are swapped. For (0 - 3)
    // + 10 that turns 3 - 10 into 10 - 3 = 7.
    if (i == 1) inst->ExchangeSourceOperands(1, 2, c);
    KillIfUnused(d, c);
    return 3;
  }
  return RebalanceFromTop(this, consumer, index, inst, c);
}

int IrSubInt::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  IRInst* d = inst->GetParm(2);
  if (d != nullptr && ReadsOnlyWrittenChannels(inst, 2)) {
    // A copy is needed because the redirects below overwrite operand 2, while both of them compose
    // with its original swizzle.
    const SwizzleOrMaskInfo via = inst->operands[2].swizzle;
    const bool aZero = IsZero(inst, 1);
    // A negation is also an IrSubInt, so it is tested before the general difference below;
    // otherwise 0 - (0 - y) would become y - 0 and remain a subtraction. These identities also
    // hold when the integers wrap around.
    if (IsNeg(d)) {
      if (aZero) {
        // 0 - (0 - y) = y.
        Redirect(inst, 1, d, 2, via, c);
        DropInputUse(inst, 2, c);
        inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
      } else {
        // a - (0 - y) = a + y.
        Redirect(inst, 2, d, 2, via, c);
        inst->SetOpCodeAndAdjustInputs(O::IrAddInt, c);
      }
      KillIfUnused(d, c);
      return 3;
    }
    // Swapping the inner sources is enough and the opcode stays: for x = 2 and y = 7, 0 - (2 - 7)
    // and 7 - 2 are both 5.
    if (IsOp(d, O::IrSubInt) && aZero) {
      // 0 - (x - y) = y - x.
      Redirect(inst, 1, d, 2, via, c);
      Redirect(inst, 2, d, 1, via, c);
      KillIfUnused(d, c);
      return 3;
    }
  }
  // A subtraction read by an integer add is not offered to rebalancing from here, though the
  // negation patterns above have already been tried on it.
  if (IsOp(consumer, O::IrAddInt)) return 0;
  return RebalanceFromTop(this, consumer, index, inst, c);
}
