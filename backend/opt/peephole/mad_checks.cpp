// The operand-equality checks of multiply-add formation. Operands that read
// different presubtracts are equal when the presubtracts are; different plain
// definitions are equal when one is reached from the other through partial
// writes that leave the read channels alone.
#include <initializer_list>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/mad_checks.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::IsPresub;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;

// A phi counts as having no modifiers, and its operand flags are not read.
uint32_t Modifiers(const IRInst* u, int i) { return IsPhi(u) ? 0 : u->GetOperand(i)->flags & kModifiers; }

// u reads, through operand i, only channels that every instruction from
// `from` down to (not including) `to` on the partial-write chain leaves
// unwritten; true when the chain reaches `to`.
bool ReachesThroughPW(IRInst* u, int i, IRInst* from, IRInst* to) {
  // The loop starts below `from`, so `from` itself is covered only by the AllInputChannelsArePW
  // test.
  if (!HasPWInput(from) || !AllInputChannelsArePW(u, i)) return false;
  const SwizzleOrMaskInfo read = u->GetOperand(i)->swizzle;
  for (IRInst* x = PWInput(from); x != nullptr; x = PWInput(x)) {
    // This test comes before the mask test because `to` may write the channels read: it is where
    // their value comes from. With read (1,4,4,4), an instruction between the two with mask
    // (0,1,1,1) is passed over, while mask (0,0,1,1) writes channel 1 and ends the walk with
    // false.
    if (x == to) return true;
    for (int c = 0; c < 4; ++c) {
      if (read[c] < 4 && x->operands[0].swizzle[read[c]] != 1) return false;
    }
  }
  return false;
}

// Operand i of u reads `to` in place of `from`, counts moved by hand.
void Reread(IRInst* u, int i, IRInst* from, IRInst* to, CFG* cfg) {
  u->SetOperand(i, to, cfg->compiler);
  CountOneMoreUse(to, cfg);
  // SetOperand and the two count changes belong together: single-use decisions rely on useCount,
  // so a missed half would skew them for both definitions.
  --from->useCount;
}

}  // namespace

// Swizzles are not compared here; PairMadOperands merges them with comb. Any rewiring happens
// before the clamp, shift, modifier and indexing tests below, so call with commit only after the
// same pair has passed with commit false.
bool eq(IRInst* u1, int i1, IRInst* u2, int i2, CFG* cfg, bool commit, bool* formedPresub) {
  IRInst* d1 = u1->GetParm(i1);
  IRInst* d2 = u2->GetParm(i2);
  HwLimits* target = cfg->compiler->target;
  if (d1 != d2) {
    if (d1 == nullptr || d2 == nullptr) return false;
    if (IsPresub(d1) && IsPresub(d2)) {
      if (!eq_psb(d1, d2)) return false;
    } else if (IsPresub(d1)) {
      IRInst* form = nullptr;
      if (!target->CanChangeToPsb(u2, i2, d2, cfg, commit, false, form) || !eq_psb(d1, form)) return false;
    } else if (IsPresub(d2)) {
      IRInst* form = nullptr;
      if (!target->CanChangeToPsb(u1, i1, d1, cfg, commit, false, form) || !eq_psb(form, d2)) return false;
      // Only this branch reports a formed presubtract: d1 is still a plain definition, so legal
      // could not tell from it that the presubtract swizzle rules apply.
      if (formedPresub != nullptr) *formedPresub = true;
    } else if (ReachesThroughPW(u1, i1, d1, d2)) {
      // The reader of the earlier definition moves to the later one, so that both operands name
      // one instruction.
      if (commit) Reread(u2, i2, d2, d1, cfg);
    } else if (HasPWInput(d2) && PWInput(d2) == d1 && AllInputChannelsArePW(u2, i2)) {
      if (commit) Reread(u1, i1, d1, d2, cfg);
    } else {
      return false;
    }
  }
  if (d1 != nullptr && d2 != nullptr && (d1->clamp != d2->clamp || d1->resultShift != d2->resultShift)) return false;
  if (Modifiers(u1, i1) != Modifiers(u2, i2)) return false;
  if ((u1->GetIndexingMode(i1) & 0xF) != (u2->GetIndexingMode(i2) & 0xF)) return false;
  return u1->GetIndexingOffset(i1) == u2->GetIndexingOffset(i2);
}

// Selectors are packed to the front and lose their channel positions: (0,4,4,4) and (4,2,4,4) give
// (0,2,4,4). Once four are placed the rest are dropped.
SwizzleOrMaskInfo comb(IRInst* a, int i, IRInst* b, int j) {
  SwizzleOrMaskInfo out(4, 4, 4, 4);
  int n = 0;
  for (const SwizzleOrMaskInfo s : {a->GetOperand(i)->swizzle, b->GetOperand(j)->swizzle}) {
    for (int c = 0; c < 4 && n < 4; ++c) {
      if (s[c] != 4) out.Set(n++, s[c]);
    }
  }
  return out;
}

bool legal(SwizzleOrMaskInfo& swizzle, IRInst* def, bool formedPresub, Compiler* c) {
  if (!IsPresub(def) && !formedPresub) return c->target->IsLegalAluSwizzle(swizzle);
  return c->target->IsLegalPsbSwizzle(swizzle);
}

// All four operand pairings are tried without commit first. The outputs s1, s2 and straight are
// written only on success.
bool PairMadOperands(IRInst* mad, IRInst* other, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2,
                     bool& straight) {
  Compiler* c = cfg->compiler;
  bool p1 = false;
  bool p2 = false;
  const bool e11 = eq(mad, 1, other, 1, cfg, false, &p1);
  const bool e12 = eq(mad, 1, other, 2, cfg, false, &p1);
  const bool e22 = eq(mad, 2, other, 2, cfg, false, &p2);
  const bool e21 = eq(mad, 2, other, 1, cfg, false, &p2);
  IRInst* d1 = mad->GetParm(1);
  IRInst* d2 = mad->GetParm(2);
  bool pairStraight;
  if ((e11 && e22) || (e12 && e21 && e11)) {
    pairStraight = true;
  } else if (e12 && e21) {
    pairStraight = false;
  } else {
    return false;
  }
  // The straight pairing wins when both hold, as when one value is multiplied by itself.
  const int j1 = pairStraight ? 1 : 2;
  const int j2 = pairStraight ? 2 : 1;
  SwizzleOrMaskInfo a = comb(mad, 1, other, j1);
  SwizzleOrMaskInfo b = comb(mad, 2, other, j2);
  if (!legal(a, d1, p1, c) || !legal(b, d2, p2, c)) {
    // Legality can depend on selector order, so the other order is tried, (0,1,4,4) becoming
    // (1,0,4,4). Both operands are swapped together; otherwise the factors of the two products
    // would no longer line up.
    a = comb(other, j1, mad, 1);
    b = comb(other, j2, mad, 2);
    if (!legal(a, d1, p1, c) || !legal(b, d2, p2, c)) return false;
  }
  // Committing waits until both swizzles are legal, so a refused pairing leaves no operand reread.
  eq(mad, 1, other, j1, cfg, true, nullptr);
  eq(mad, 2, other, j2, cfg, true, nullptr);
  s1 = a;
  s2 = b;
  straight = pairStraight;
  return true;
}

void WidenPresub(IRInst* psb, IRInst* other) {
  if (!IsPresub(psb) || other == nullptr) return;
  // Channels that `other` writes become written here too, except where the mask holds 2 or 3,
  // which is kept.
  for (int c = 0; c < 4; ++c) {
    const int own = psb->operands[0].swizzle[c];
    if (other->operands[0].swizzle[c] == 0 && own != 2 && own != 3) psb->operands[0].swizzle.Set(c, 0);
  }
  const int n = psb->opInfo->OperationInputs(psb) >= 2 ? 2 : 1;
  for (int k = 1; k <= n && k <= other->numInputs; ++k) {
    IRInst::Operand* mine = psb->GetOperand(k);
    const IRInst::Operand* theirs = other->GetOperand(k);
    for (int c = 0; c < 4; ++c) {
      // Only empty selectors are filled, so channels already read keep their source: (0,4,4,4)
      // widened by (1,2,4,4) gives (0,2,4,4).
      if (mine->swizzle[c] == 4) mine->swizzle.Set(c, theirs->swizzle[c]);
    }
  }
}

bool Recognize_CollapseAddAndMulToMad(IRInst* add, CFG* cfg, bool singleUse) {
  if (!IsOp(add, O::IrAddFloat)) return false;
  for (int k = 1; k <= 2; ++k) {
    IRInst* m = add->GetParm(k);
    // A negated product is accepted, since the sign can move onto one factor; an absolute value is
    // not.
    if (!IsOp(m, O::IrMulFloat) || (add->GetOperand(k)->flags & kOperandAbs) != 0) continue;
    // A clamp or shift here applies to the product before the addition, a step a single
    // multiply-add has no place for.
    if (m->clamp || m->resultShift != 0) continue;
    bool covered = true;
    const SwizzleOrMaskInfo s = add->GetOperand(k)->swizzle;
    for (int c = 0; c < 4; ++c) {
      // Every channel the add reads must be written by the multiply itself. With multiply mask
      // (0,1,1,1), a read of (0,0,4,4) is covered and (0,1,4,4) is not.
      if (s[c] != 4 && m->operands[0].swizzle[s[c] & 3] == 1) covered = false;
    }
    if (!covered) continue;
    if (singleUse && !m->HasSingleUseAndNotInvariant(cfg)) continue;
    return true;
  }
  return false;
}

bool IsZero(IRInst* inst) {
  NumberRep values[4];
  // The values fetched are not examined, so the answer does not depend on what the constants are.
  return inst->numInputs >= 1 && inst->SrcIsConstGetValue(1, inst->operands[0].swizzle, false, values);
}
