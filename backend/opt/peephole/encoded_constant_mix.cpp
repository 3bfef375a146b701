// Mixes of encoded constants, in the walk without use lists: every count a
// rewrite moves is moved by hand. The select is built over the instruction it
// replaces, keeping its id, position and readers.
//
// Two shapes:
// - i computes something and its partial-write input W moves an encodable
//   constant: i's computation moves to a copy Q right before it, and i
//   selects between Q and W's constant;
// - i moves a value P over W: i selects between P and W (or W's own inputs,
//   when W is a select itself).
#include "backend/opt/peephole/encoded_constant_mix.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/peepholes.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsPhi;
using rewrite_support::PWInput;

constexpr int kNone = 4;
constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;

bool Writes(SwizzleOrMaskInfo mask, int c) { return mask[c] != 1; }
bool IsMove(const IRInst* i) { return i->opInfo->opKind == kOpKindMove; }
bool IsMix(const IRInst* i) { return i->opInfo->opKind == kOpKindMix; }

// The operation inputs, without the partial-write input.
int OwnInputs(const IRInst* i) { return HasPWInput(i) ? i->numInputs - 1 : i->numInputs; }

// A move of one unmodified source into a register that holds nothing else.
bool IsPlainMove(const IRInst* w) {
  return IsMove(w) && !HasPWInput(w) && !w->clamp && w->resultShift == 0 && (w->GetOperand(1)->flags & kModifiers) == 0;
}

// Every channel that m writes, m's byte; the rest from base.
SwizzleOrMaskInfo Union(SwizzleOrMaskInfo m, SwizzleOrMaskInfo base) {
  SwizzleOrMaskInfo out = base;
  for (int c = 0; c < 4; ++c) {
    if (Writes(m, c)) out.Set(c, m[c]);
  }
  return out;
}

// s in the channels `keep` writes, none elsewhere.
SwizzleOrMaskInfo Within(SwizzleOrMaskInfo s, SwizzleOrMaskInfo keep) {
  SwizzleOrMaskInfo out(kNone, kNone, kNone, kNone);
  for (int c = 0; c < 4; ++c) {
    if (Writes(keep, c)) out.Set(c, s[c]);
  }
  return out;
}

// s in the channels `only` writes and `not` does not, none elsewhere.
SwizzleOrMaskInfo Between(SwizzleOrMaskInfo s, SwizzleOrMaskInfo only, SwizzleOrMaskInfo not_) {
  SwizzleOrMaskInfo out(kNone, kNone, kNone, kNone);
  for (int c = 0; c < 4; ++c) {
    if (Writes(only, c) && !Writes(not_, c)) out.Set(c, s[c]);
  }
  return out;
}

SwizzleOrMaskInfo Straight() { return SwizzleOrMaskInfo(0, 1, 2, 3); }

// Input k of the select reads def (an operand record like the one a source
// reading def's destination holds) through swizzle s.
void SetInput(IRInst* mix, int k, IRInst* def, SwizzleOrMaskInfo s, Compiler* c) {
  mix->SetOperand(k, def, c);
  IRInst::Operand* op = mix->GetOperand(k);
  op->regType = def->operands[0].regType;
  op->regNum = def->operands[0].regNum;
  op->flags &= ~kModifiers;
  op->swizzle = s;
}

// i, linked in its block, is rebuilt in place as a select with n inputs
// writing mask; id, use count, readers, position and invariance stay.
void RebuildAsMix(IRInst* i, int n, SwizzleOrMaskInfo mask, CFG* cfg) {
  Compiler* c = cfg->compiler;
  DListLink* prev = i->prev;
  Block* block = i->block;
  const uint32_t id = i->id;
  const int64_t uses = i->useCount;
  const bool invariant = (i->flags & kInstInvariant) != 0;
  Vector<IRInst*>* useList = i->useList;
  i->RemoveFromBlock();
  ::new (static_cast<void*>(i)) IRInst(O::IrMix, c);
  i->id = id;
  i->useCount = uses;
  i->useList = useList;
  i->operands[0].reg = nullptr;
  i->operands[0].regType = O::kRegMix;
  i->operands[0].regNum = static_cast<int32_t>(id);
  i->operands[0].swizzle = mask;
  i->numInputs = n;
  if (invariant) i->flags |= kInstInvariant;
  i->block = block;
  i->InsertAfter(prev);
  i->flags |= kInstAlive;
}

void Release(IRInst* w, Compiler* c) {
  --w->useCount;
  w->KillIfNotUsed(c, false);
}

void Bypass(IRInst* u, int k, IRInst* i, CFG* cfg) {
  bool changed = false;
  BypassMov(u, k, i, cfg, changed);
}

// i computes a value; W, a plain move of an encodable constant, fills the rest.
bool MixComputed(IRInst* u, int k, IRInst* i, IRInst* w, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (!IsPlainMove(w) || !w->ArgUsesAreChannelEncodable(1, w, cfg)) return false;
  IRInst* constant = w->GetParm(1);
  if (constant == nullptr) return false;

  // Q takes over i's inputs and their counts, without the partial write.
  IRInst* q = peephole::CloneWithOneUse(i, i->operands[0].regType, i->block, i, c, 0);
  const int last = q->numInputs;
  q->ClearOperand(last);
  q->numInputs = last - 1;
  q->flags &= ~kInstPartialWrite;
  q->useList = nullptr;

  const SwizzleOrMaskInfo qmask = q->operands[0].swizzle;
  const SwizzleOrMaskInfo wmask = w->operands[0].swizzle;
  const SwizzleOrMaskInfo wsel = w->GetOperand(1)->swizzle;
  ++cfg->encodedConstantMixes;
  RebuildAsMix(i, 2, Union(wmask, qmask), cfg);
  SetInput(i, 1, q, Within(Straight(), qmask), c);
  SetInput(i, 2, constant, Between(wsel, wmask, qmask), c);
  CountOneMoreUse(constant, cfg);
  Release(w, c);
  Bypass(u, k, i, cfg);
  return true;
}

// i moves P over W.
bool MixMove(IRInst* u, int k, IRInst* i, IRInst* w, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (i->clamp || i->resultShift != 0 || (i->GetOperand(1)->flags & kModifiers) != 0) return false;
  IRInst* p = i->GetParm(1);
  if (p == nullptr) return false;
  const SwizzleOrMaskInfo imask = i->operands[0].swizzle;
  const SwizzleOrMaskInfo wmask = w->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (!Writes(imask, ch) && !Writes(wmask, ch) && HasPWInput(w)) return false;
  }
  const SwizzleOrMaskInfo isel = Within(i->GetOperand(1)->swizzle, imask);
  const SwizzleOrMaskInfo mask = Union(imask, wmask);

  if (!i->ArgUsesAreChannelEncodable(1, i, cfg)) {
    if (!IsPlainMove(w) || !w->ArgUsesAreChannelEncodable(1, w, cfg)) return false;
    IRInst* constant = w->GetParm(1);
    if (constant == nullptr) return false;
    const SwizzleOrMaskInfo wsel = Between(w->GetOperand(1)->swizzle, wmask, imask);
    ++cfg->encodedConstantMixes;
    RebuildAsMix(i, 2, mask, cfg);
    SetInput(i, 1, p, isel, c);
    SetInput(i, 2, constant, wsel, c);
    CountOneMoreUse(constant, cfg);
    Release(w, c);
    Bypass(u, k, i, cfg);
    return true;
  }

  const bool wIsMove = IsMove(w);
  if (IsMix(w)) {
    // i takes W's inputs, each blocked where i writes, and P last; every
    // input W passes on gains the use i's read of it stands for.
    const int n = OwnInputs(w);
    ++cfg->encodedConstantMixes;
    RebuildAsMix(i, n + 1, mask, cfg);
    for (int j = 1; j <= n; ++j) {
      SwizzleOrMaskInfo sel = w->GetOperand(j)->swizzle;
      for (int ch = 0; ch < 4; ++ch) {
        if (Writes(imask, ch)) sel.Set(ch, kNone);
      }
      i->SetOperand(j, w->GetOperand(j), c);
      i->GetOperand(j)->swizzle = sel;
      if (IRInst* def = w->GetParm(j)) CountOneMoreUse(def, cfg);
    }
    SetInput(i, n + 1, p, isel, c);
    Release(w, c);
  } else {
    ++cfg->encodedConstantMixes;
    RebuildAsMix(i, 2, mask, cfg);
    SetInput(i, 1, w, Between(Straight(), mask, imask), c);
    SetInput(i, 2, p, isel, c);
    // The select reads W in place of i's partial-write read: W's count stays.
  }
  if (wIsMove) Bypass(u, k, i, cfg);
  return true;
}

}  // namespace

bool MixPartialWriteOfEncodedConstant(IRInst* u, int k, IRInst* i, CFG* cfg) {
  if (u == nullptr || i == nullptr || IsPhi(u) || (i->flags & kInstAlive) == 0 || i->block == nullptr) return false;
  IRInst* w = PWInput(i);
  if (w == nullptr || w == i) return false;
  const uint32_t type = i->operands[0].regType;
  if (type >= kNoRegType || !RegTypeIsGpr(static_cast<O::RegType>(type))) return false;
  return IsMove(i) ? MixMove(u, k, i, w, cfg) : MixComputed(u, k, i, w, cfg);
}
