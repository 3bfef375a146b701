// Compare folding before the target's rewrite hook: a compare of a 0/1 value
// that itself compares a difference with zero becomes one compare of the
// difference's two operands, and S >= 1 over 1 - S (S a compare) becomes S's
// own compare.
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

bool Is(const IRInst* i, O::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
bool NoPartialWrite(const IRInst* i) { return (i->flags & kInstPartialWrite) == 0; }
uint32_t Flags(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }
bool Plain(const IRInst* i, int k) { return Flags(i, k) == 0; }

// Operand k of x reads the float value v in every channel x writes.
bool HasValue(IRInst* x, int k, float v) {
  Konst out;
  if (!x->SrcIsDuplicatedConst(k, x->operands[0].swizzle, out) || out.kind != kKonstFloat) return false;
  float f;
  std::memcpy(&f, &out.value, 4);
  return f == v;
}

SwizzleOrMaskInfo Compose(SwizzleOrMaskInfo first, SwizzleOrMaskInfo second) {
  SwizzleOrMaskInfo r = first;
  for (int c = 0; c < 4; ++c) {
    if (first[c] < 4) r.Set(c, second[first[c]]);
  }
  return r;
}

void AddUse(IRInst* d, const CFG* cfg) {
  if (d == nullptr) return;
  d->useCount = (d->useCount > cfg->useCountBase ? d->useCount : cfg->useCountBase) + 1;
}

struct Row {
  O::Op inst;
  O::Op y;
  int zeroAt;  // Y's operand reading 0.0 (0: the row has its own test)
  int oneAt;   // Y's operand reading 1.0 (0: none)
  int j;       // Y's operand whose definition is the difference
  O::Op result;
  bool swapped;
};

// In order; the first row that matches decides.
constexpr Row kRows[] = {
    {O::IrSetGEFloat, O::IrCndEFloat, 2, 3, 1, O::IrSetEFloat, false},
    {O::IrSetGEFloat, O::IrCndEFloat, 3, 2, 1, O::IrSetNEFloat, false},
    {O::IrSetGEFloat, O::IrSetGTFloat, 0, 0, 1, O::IrSetEFloat, false},  // |x| > 0
    {O::IrSetGEFloat, O::IrSetGTFloat, 1, 0, 2, O::IrSetGEFloat, false},
    {O::IrSetGEFloat, O::IrCndGEFloat, 2, 3, 1, O::IrSetGEFloat, false},
    {O::IrSetGEFloat, O::IrSetGTFloat, 2, 0, 1, O::IrSetGEFloat, true},
    {O::IrSetGEFloat, O::IrCndGTFloat, 3, 2, 1, O::IrSetGEFloat, true},
    {O::IrSetNEFloat, O::IrCndGEFloat, 2, 3, 1, O::IrSetGTFloat, true},
};

bool Matches(const Row& r, IRInst* inst, IRInst* y, const CFG* cfg) {
  if (!Is(inst, r.inst) || !Is(y, r.y) || !NoPartialWrite(y)) return false;
  if (r.zeroAt == 0) {
    return (cfg->compiler->target->featureBits & (1u << 18)) == 0 && HasValue(y, 2, 0.0f) &&
           Flags(y, 1) == kOperandAbs;
  }
  if (!HasValue(y, r.zeroAt, 0.0f) || (r.oneAt != 0 && !HasValue(y, r.oneAt, 1.0f))) return false;
  return Plain(y, r.j);
}

// D's operand 2 reads -B. When it reads a literal instead, it is made to read
// the encoded constant holding the literal's negation, with the negate flag;
// false when that cannot be done.
bool NegateOnly(IRInst* d, CFG* cfg) {
  IRInst::Operand* op = d->GetOperand(2);
  if ((op->flags & (kOperandNegate | kOperandAbs)) == kOperandNegate) return true;
  IRInst* lit = d->GetParm(2);
  if (lit == nullptr || !IsLiteralLoad(lit)) return false;
  // The values are indexed by the literal's channels, and the constant is
  // asked for the channels the operand's swizzle selects, so that the operand
  // reads through its own swizzle the negation of what it read before.
  NumberRep values[4] = {};
  SwizzleOrMaskInfo wanted(4, 4, 4, 4);
  for (int c = 0; c < 4; ++c) {
    const int ch = op->swizzle[c];
    if (ch > 3) continue;
    const Konst k = GetKonst(lit, ch);
    if ((DefinedChannels(lit) & (1u << ch)) == 0 || k.kind != kKonstFloat) return false;
    uint32_t v = k.value;
    if ((op->flags & kOperandAbs) != 0) v &= 0x7fffffffu;
    if ((op->flags & kOperandNegate) != 0) v ^= 0x80000000u;
    values[ch].u = v ^ 0x80000000u;
    wanted.Set(ch, ch);
  }
  IRInst* e = FindOrCreateEncodedConstant(cfg, values, wanted);
  if (e == nullptr) return false;
  if (e != lit) {
    AddUse(e, cfg);
    --lit->useCount;
  }
  d->SetParm(2, e, false, cfg->compiler);
  op = d->GetOperand(2);
  op->CopyFlag(kOperandNegate, true);
  op->CopyFlag(kOperandAbs, false);
  return true;
}

// inst reads Y through operand at; Y's operand j is the difference D = A - B.
void FoldDifference(IRInst* inst, int at, IRInst* y, const Row& r, CFG* cfg) {
  IRInst* d = y->GetParm(r.j);
  // A clamped or shifted difference is not A - B: sat(A - B) is 0 for every
  // A < B, and a negative shift can round a small difference to 0.
  if (!Is(d, O::IrAddFloat) || !NoPartialWrite(d) || !Plain(d, 1) || d->clamp || d->resultShift != 0) return;
  if (!NegateOnly(d, cfg)) return;
  IRInst* a = d->GetParm(1);
  IRInst* b = d->GetParm(2);
  const SwizzleOrMaskInfo s = Compose(inst->GetOperand(at)->swizzle, y->GetOperand(r.j)->swizzle);
  const SwizzleOrMaskInfo sa = Compose(s, d->GetOperand(1)->swizzle);
  const SwizzleOrMaskInfo sb = Compose(s, d->GetOperand(2)->swizzle);
  const bool single = y->NumUses(cfg) == 1 && d->NumUses(cfg) == 1;
  const int toA = r.swapped ? 2 : 1;
  const int toB = r.swapped ? 1 : 2;
  Compiler* c = cfg->compiler;
  inst->SetParm(toA, a, false, c);
  inst->SetParm(toB, b, false, c);
  inst->GetOperand(toA)->swizzle = sa;
  inst->GetOperand(toB)->swizzle = sb;
  if (!single) {
    AddUse(a, cfg);
    AddUse(b, cfg);
  }
  --y->useCount;
  y->KillIfNotUsed(c, false);
  inst->opInfo = c->Lookup(r.result);
}

// inst = (0.0 >= Y) with Y = 1 - S and S a compare of one channel pair.
void FoldOneMinusCompare(IRInst* inst, IRInst* y, CFG* cfg) {
  if (!Is(y, O::IrAddFloat) || !NoPartialWrite(y) || y->resultShift != 0) return;
  int negated = 0;
  if (HasValue(y, 2, 1.0f) && (Flags(y, 1) & kOperandNegate) != 0) {
    negated = 1;
  } else if (HasValue(y, 1, 1.0f) && (Flags(y, 2) & kOperandNegate) != 0) {
    negated = 2;
  } else {
    return;
  }
  IRInst* s = y->GetParm(negated);
  if (!Is(s, O::IrSetGTFloat) || s->clamp || s->resultShift != 0 || !Plain(s, 1) || !Plain(s, 2)) return;
  int p = -1;
  int q = -1;
  const SwizzleOrMaskInfo mask = s->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1) continue;
    const int pc = s->GetOperand(1)->swizzle[c];
    const int qc = s->GetOperand(2)->swizzle[c];
    if (pc > 3 || qc > 3 || (p >= 0 && (pc != p || qc != q))) return;
    p = pc;
    q = qc;
  }
  if (p < 0) return;
  // Every channel inst writes must reach a channel S computes.
  const SwizzleOrMaskInfo through = Compose(inst->GetOperand(2)->swizzle, y->GetOperand(negated)->swizzle);
  const SwizzleOrMaskInfo written = inst->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (written[c] == 1) continue;
    if (through[c] > 3 || mask[through[c]] == 1) return;
  }
  const bool single = y->NumUses(cfg) == 1 && s->NumUses(cfg) == 1;
  IRInst* pd = s->GetParm(1);
  IRInst* qd = s->GetParm(2);
  Compiler* c = cfg->compiler;
  inst->SetParm(1, pd, false, c);
  inst->SetParm(2, qd, false, c);
  SwizzleOrMaskInfo sp(4, 4, 4, 4);
  SwizzleOrMaskInfo sq(4, 4, 4, 4);
  for (int ch = 0; ch < 4; ++ch) {
    if (written[ch] == 1) continue;
    sp.Set(ch, p);
    sq.Set(ch, q);
  }
  inst->GetOperand(1)->swizzle = sp;
  inst->GetOperand(2)->swizzle = sq;
  if (!single) {
    AddUse(pd, cfg);
    AddUse(qd, cfg);
  }
  inst->opInfo = c->Lookup(O::IrSetGTFloat);
}

}  // namespace

void IRInst::AnyChipPreRewriteInstWithoutUseVector(CFG* cfg) {
  int at;
  if (Is(this, O::IrSetGEFloat) && HasValue(this, 1, 0.0f)) {
    at = 2;
  } else if (Is(this, O::IrSetNEFloat) && HasValue(this, 2, 0.0f)) {
    at = 1;
  } else {
    return;
  }
  // The new operands keep the compare's own flags, so both must be plain.
  if (!Plain(this, 1) || !Plain(this, 2)) return;
  IRInst* y = GetParm(at);
  if (at == 2 && y != nullptr && y->opInfo->opKind == kOpKindMove) {
    bool changed = false;
    OptimizeMov(this, cfg, changed);
    BypassMov(this, 2, y, cfg, changed);
    y = GetParm(2);
  }
  if (y == nullptr) return;
  for (const Row& r : kRows) {
    if (Matches(r, this, y, cfg)) {
      FoldDifference(this, at, y, r, cfg);
      return;
    }
  }
  if (at == 2) FoldOneMinusCompare(this, y, cfg);
}
