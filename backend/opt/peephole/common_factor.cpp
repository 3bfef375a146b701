// Common-factor extraction and channel copies, in the use-list phase: every
// rewiring goes through SetParm or SetPWInput with use-list updates, so lists
// and counts stay exact.
#include "backend/opt/peephole/common_factor.h"

#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::IsPresub;
using rewrite_support::PWInput;

// A swizzle entry of 4 selects no channel; 0 to 3 are real channels.
constexpr int kNone = 4;

bool Linked(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
// In a destination mask 1 means the channel is kept and 0 that it is written.
bool Writes(SwizzleOrMaskInfo mask, int c) { return mask[c] != 1; }

// Counts are stored on top of useCountBase, so the base must come off before comparing with a
// number of uses.
int64_t Uses(const IRInst* i, const CFG* cfg) { return i->useCount - static_cast<int64_t>(cfg->useCountBase); }

// (0,1,4,4) is in place, (1,1,4,4) is not, because its channel 0 reads channel 1.
bool InPlace(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c) {
    if (s[c] != c && s[c] != kNone) return false;
  }
  return true;
}

bool Negated(const IRInst* i, int k) { return !IsPhi(i) && (i->GetOperand(k)->flags & kOperandNegate) != 0; }
bool Absolute(const IRInst* i, int k) { return !IsPhi(i) && (i->GetOperand(k)->flags & kOperandAbs) != 0; }

// Operands count from 1, so 0 means user does not read def; when def is read twice the lowest
// operand is returned.
int OperandReading(const IRInst* user, const IRInst* def) {
  for (int k = 1; k <= user->numInputs; ++k) {
    if (user->GetParm(k) == def) return k;
  }
  return 0;
}

bool IsSum(const IRInst* s) { return (IsOp(s, O::IrAddFloat) || IsOp(s, O::IrMulAddFloat)) && !HasPWInput(s); }

// A product that may pass its value on: one plain use, no modifier on its
// result, no partial write.
bool Passes(const IRInst* p, const CFG* cfg) {
  // A clamp or shift rules a product out because DropFactor removes the whole instruction:
  // sat(2·3) is 1, and the factor 2 cannot be moved outside it.
  return IsOp(p, O::IrMulFloat) && !HasPWInput(p) && (p->flags & kInstInvariant) == 0 && Uses(p, cfg) == 1 &&
         !p->clamp && p->resultShift == 0 && p->useList != nullptr && p->useList->Count() == 1;
}

// From `from` along single-use products to the sum they end in; entry is the
// operand of the sum the chain enters. Null when the chain is read other than
// in place, or ends in no sum, or takes no step.
IRInst* FollowChain(IRInst* from, int& entry, const CFG* cfg) {
  IRInst* cur = from;
  int steps = 0;
  while (Passes(cur, cfg)) {
    IRInst* t = (*cur->useList)[0];
    const int k = OperandReading(t, cur);
    // In-place reads keep channel c of the sum on channel c of each product, so swizzles need no
    // composing later. An absolute value stops the walk, while a negation may stay because
    // DropFactor folds signs.
    if (k == 0 || !InPlace(t->GetOperand(k)->swizzle) || Absolute(t, k)) return nullptr;
    entry = k;
    cur = t;
    ++steps;
  }
  // A start that is itself a sum takes no step and gives null; TakeOutCommonFactor handles a
  // multiply-add reading x directly.
  return steps > 0 && IsSum(cur) ? cur : nullptr;
}

// user reads x, sink is the sum its term belongs to, and entry is the operand of the sum where
// that term arrives. user equals sink when x is itself a factor of a multiply-add.
struct Use {
  IRInst* user;
  IRInst* sink;
  int entry;
};

// The product u = x × m passes m on in x's place: its reader reads m.
void DropFactor(IRInst* u, IRInst* x, Compiler* c) {
  const int kx = OperandReading(u, x);
  // For x·x, kx is 1 and the second x is the factor that remains.
  const int km = kx == 1 ? 2 : 1;
  IRInst* reader = (*u->useList)[0];
  const int k = OperandReading(reader, u);
  const IRInst::Operand* m = u->GetOperand(km);
  // The signs of both factors and of the read combine by parity: (-x)·m read plainly becomes -m,
  // and read negated becomes m.
  const bool negate = (Negated(u, km) != Negated(u, kx)) != Negated(reader, k);
  reader->SetParm(k, u->GetParm(km), true, c);
  IRInst::Operand* to = reader->GetOperand(k);
  to->regType = m->regType;
  to->regNum = m->regNum;
  to->reg = m->reg;
  to->swizzle = m->swizzle;
  to->CopyFlag(kOperandAbs, Absolute(u, km));
  to->CopyFlag(kOperandNegate, negate);
  // u goes last, since m points into its operands and its flags are read above.
  u->Kill(true, c);
}

IRInst* NewTemp(O::Op op, SwizzleOrMaskInfo mask, Compiler* c) {
  IRInst* i = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  i->operands[0].regType = O::kRegR;
  i->operands[0].regNum = static_cast<int32_t>(i->id);
  i->operands[0].swizzle = mask;
  return i;
}

SwizzleOrMaskInfo InPlaceOver(SwizzleOrMaskInfo mask) {
  SwizzleOrMaskInfo s(kNone, kNone, kNone, kNone);
  for (int c = 0; c < 4; ++c) {
    if (Writes(mask, c)) s.Set(c, c);
  }
  return s;
}

// Takes x out of the two terms of sum s; answers the product that now reads s.
IRInst* Distribute(IRInst* x, const Use& a, const Use& b, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* s = a.sink;
  // x's swizzle and modifier must be saved here, because DropFactor kills the users that hold
  // them.
  const int kx = OperandReading(a.user, x);
  const SwizzleOrMaskInfo xs = a.user->GetOperand(kx)->swizzle;
  const bool xabs = Absolute(a.user, kx);
  for (const Use* u : {&a, &b}) {
    if (u->user != s) DropFactor(u->user, x, c);
  }

  IRInst* m = NewTemp(O::IrMulFloat, s->operands[0].swizzle, c);
  m->numInputs = 2;
  m->SetParm(1, x, true, c);
  m->GetOperand(1)->regType = x->operands[0].regType;
  m->GetOperand(1)->regNum = x->operands[0].regNum;
  m->GetOperand(1)->swizzle = xs;
  // No negation is set on x: its sign has already gone into the terms, or goes into the new add
  // below.
  m->GetOperand(1)->CopyFlag(kOperandAbs, xabs);
  // Clamp and shift belong to the finished sum, so they move to the product, which now yields that
  // value.
  m->clamp = s->clamp;
  m->resultShift = s->resultShift;
  s->block->InsertAfter(*s, *m);
  m->block = s->block;
  // The readers of s read the product.
  while (s->useList != nullptr && s->useList->Count() > 0) {
    // Each rewiring takes an entry off the list of s, so the loop reads the last entry until none
    // is left. A reader using s both as partial-write input and as operand is handled in separate
    // passes.
    IRInst* r = (*s->useList)[s->useList->Count() - 1];
    if (HasPWInput(r) && PWInput(r) == s) {
      r->SetPWInput(m, true, c);
    } else {
      r->SetParm(OperandReading(r, s), m, true, c);
    }
  }

  IRInst* sum = s;
  if (a.user == s || b.user == s) {
    // The multiply-add's other factor and its addend become an add.
    const int other = OperandReading(s, x) == 1 ? 2 : 1;
    IRInst* add = NewTemp(O::IrAddFloat, s->operands[0].swizzle, c);
    add->numInputs = 2;
    add->SetParm(1, s->GetParm(other), true, c);
    add->GetOperand(1)->Copy(s->GetOperand(other));
    // The sign of the old product lands on the factor that stays: (-x)·c + d becomes x·(-c + d).
    // Operand 3 already reads d here, as DropFactor ran first.
    add->GetOperand(1)->CopyFlag(kOperandNegate, Negated(s, 1) != Negated(s, 2));
    add->SetParm(2, s->GetParm(3), true, c);
    add->GetOperand(2)->Copy(s->GetOperand(3));
    m->block->InsertBefore(*m, *add);
    add->block = m->block;
    s->Kill(true, c);
    sum = add;
  } else {
    // Left on the sum, a clamp would act too early: with x = 0.25, a = 1 and b = 2, x·sat(a + b)
    // is 0.25 instead of 0.75.
    s->clamp = false;
    s->resultShift = 0;
  }
  // This must follow the loop over the readers of s; otherwise m would be among them and be
  // rewired to read itself.
  m->SetParm(2, sum, true, c);
  m->GetOperand(2)->regType = sum->operands[0].regType;
  m->GetOperand(2)->regNum = sum->operands[0].regNum;
  m->GetOperand(2)->swizzle = InPlaceOver(sum->operands[0].swizzle);
  return m;
}

}  // namespace

bool TakeOutCommonFactor(IRInst* x, CFG* cfg) {
  if (x == nullptr || x->useList == nullptr) return false;
  Compiler* c = cfg->compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  const uint32_t n = x->useList->Count();
  Vector<IRInst*>* users = Vector<IRInst*>::Create(scratch, n > 2 ? n : 2);
  Vector<IRInst*>* sinks = Vector<IRInst*>::Create(scratch, n > 2 ? n : 2);
  Vector<intptr_t>* entries = Vector<intptr_t>::Create(scratch, n > 2 ? n : 2);
  // The uses are collected before any rewriting, because Distribute changes the use list of x.
  for (uint32_t k = 0; k < n; ++k) {
    IRInst* u = (*x->useList)[k];
    int entry = 0;
    IRInst* sink = FollowChain(u, entry, cfg);
    if (sink == nullptr && IsOp(u, O::IrMulAddFloat) && !HasPWInput(u)) {
      if (u->GetParm(1) == x) entry = 1;
      else if (u->GetParm(2) == x) entry = 2;
      // x as the addend alone does not count, since it is then no factor of that term.
      if (entry != 0) sink = u;
    }
    if (sink == nullptr) continue;
    users->Append(u);
    sinks->Append(sink);
    entries->Append(entry);
  }
  bool merged = false;
  const uint32_t count = users->Count();
  for (uint32_t i = 0; count >= 2 && i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      IRInst* ui = (*users)[i];
      IRInst* uj = (*users)[j];
      IRInst* s = (*sinks)[i];
      // Earlier merges leave null entries and killed instructions behind in the three vectors.
      if (ui == nullptr || uj == nullptr || !Linked(ui) || !Linked(uj) || !Linked(s)) continue;
      // Equal entries mean both uses feed the same term, as in x·(x·a), where there is nothing to
      // distribute.
      if (ui == uj || (*sinks)[j] != s || (*entries)[i] == (*entries)[j]) continue;
      // Operands 1 and 2 of a multiply-add are multiplied together, so two separate terms exist
      // only if one use arrives at the addend, operand 3.
      if (IsOp(s, O::IrMulAddFloat) && (*entries)[i] != 3 && (*entries)[j] != 3) continue;
      const int ki = OperandReading(ui, x);
      const int kj = OperandReading(uj, x);
      // The new product reads x through one operand, so both uses must read the same channels with
      // the same absolute flag; signs may differ.
      if (ki == 0 || kj == 0 || ui->GetOperand(ki)->swizzle != uj->GetOperand(kj)->swizzle ||
          Absolute(ui, ki) != Absolute(uj, kj)) {
        continue;
      }
      IRInst* m = Distribute(x, Use{ui, s, static_cast<int>((*entries)[i])},
                             Use{uj, s, static_cast<int>((*entries)[j])}, cfg);
      merged = true;
      // The new product stands for use j from now on.
      int entry = 0;
      // x·(a + b) may be a term of a further sum, so x·a + x·b + x·c can go on to x·((a + b) + c).
      IRInst* sink = FollowChain(m, entry, cfg);
      (*users)[j] = sink != nullptr ? m : nullptr;
      (*sinks)[j] = sink;
      (*entries)[j] = entry;
      // Distribute kills use i, either as a dropped product or as the replaced multiply-add, so
      // the outer loop moves on.
      if (!Linked(ui)) break;
    }
  }
  InternalVector::Release(entries);
  InternalVector::Release(sinks);
  InternalVector::Release(users);
  return merged;
}

void CreateCopy(IRInst* m, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (!IsOp(m, O::IrMovFloat)) return;
  const SwizzleOrMaskInfo ms = m->GetOperand(1)->swizzle;
  IRInst* d = m->GetParm(1);
  if (InPlace(ms) || d == nullptr || IsPresub(d) || HasPWInput(d)) return;
  const O::Op op = static_cast<O::Op>(d->opInfo->opcode);
  const bool parallel = c->ParallelOp(d);
  // Without a per-channel operation, d must give one scalar result that can be written to another
  // channel without touching its operands.
  if (!parallel && !O::ScalarOut(op, c)) return;
  const SwizzleOrMaskInfo mmask = m->operands[0].swizzle;
  const SwizzleOrMaskInfo dmask = d->operands[0].swizzle;
  // Channel c of d takes over what d computes in s: d must compute s and
  // leave c free for it.
  for (int ch = 0; ch < 4; ++ch) {
    const int s = ms[ch];
    if (!Writes(mmask, ch) || s == kNone || s == ch) continue;
    // All channels are checked before the first change, so a refusal leaves d untouched. As s is
    // written and ch is not, no source channel is overwritten by a copy made below.
    if (s > 3 || !Writes(dmask, s) || Writes(dmask, ch)) return;
  }
  for (uint32_t k = 0; d->useList != nullptr && k < d->useList->Count(); ++k) {
    const IRInst* r = (*d->useList)[k];
    // A partial write over d passes on channels of d, so a newly written channel could show
    // through it.
    if (HasPWInput(r) && PWInput(r) == d) return;
  }
  SwizzleOrMaskInfo remap(kNone, kNone, kNone, kNone);
  for (int ch = 0; ch < 4; ++ch) {
    const int s = ms[ch];
    if (!Writes(mmask, ch) || s == kNone || s == ch) continue;
    if (parallel) {
      for (int k = 1; k <= d->numInputs; ++k) {
        IRInst::Operand* op1 = d->GetOperand(k);
        // For m.x = d.y, ch is 0 and s is 1: each operand of d now reads in x what it reads in y,
        // and d writes x as well.
        op1->swizzle.Set(ch, op1->swizzle[s]);
      }
    }
    d->operands[0].swizzle.Set(ch, 0);
    remap.Set(ch, s);
  }
  for (uint32_t k = 0; d->useList != nullptr && k < d->useList->Count(); ++k) {
    IRInst* r = (*d->useList)[k];
    for (int j = 1; j <= r->numInputs; ++j) {
      if (r->GetParm(j) != d) continue;
      IRInst::Operand* op1 = r->GetOperand(j);
      for (int ch = 0; ch < 4; ++ch) {
        // Only a read of s in position ch is redirected; d.y read in position z stays, as y still
        // holds the value. A reader listed twice is unharmed, because a redirected entry no longer
        // equals s.
        if (remap[ch] != kNone && op1->swizzle[ch] == remap[ch]) op1->swizzle.Set(ch, ch);
      }
    }
  }
}
