// If flattening with conditional selects: both sides of a dynamic if the
// target accepts run one after the other, and every phi of its footer
// becomes a select that picks the then value or the else value from the if's
// condition. Nothing in the default compile calls it; a target that flattens
// calls it from its rewrite hook.
#include <cstdint>
#include <new>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/hw_limits.h"

namespace {

using O = OpTables::Op;

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }

void Toggle(IRInst::Operand* op, uint32_t bit) { op->flags ^= bit; }

// The selector of the selects: which value feeds their first operand, read
// how, and by which select opcode.
struct Selector {
  IRInst* def = nullptr;
  SwizzleOrMaskInfo swizzle{kIdentitySwizzle};
  uint32_t modifiers = 0;
  O op = O::IrCndGEFloat;
  int thenIndex = 1;
  // The select is adapted to this relation of x against zero (none: as built).
  OpTables::RelOp relation = OpTables::RelOpNone;
  // The selector is a subtraction made for a general compare.
  bool difference = false;
};

// The side that holds the block the chain of immediate dominators from b
// meets first: true for the then side.
bool OnThenSide(Block* b, IfHeader* h) {
  for (Block* d = b; d != nullptr && d != h; d = d->domParent) {
    if (d == h->thenBlock) return true;
  }
  return false;
}

// A new IrAddFloat x - y of the compare's two operands, at the start of a,
// with its presubtract inputs moved in front of it.
IRInst* Difference(CFG* cfg, IRInst* q, Block* a) {
  Compiler* c = cfg->compiler;
  IRInst* d = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrAddFloat, c);
  d->numOutputs = 1;
  d->numInputs = 2;
  d->operands[0].regNum = static_cast<int32_t>(d->id);
  d->operands[0].regType = 0;
  for (int i = 1; i <= 2; ++i) {
    d->GetOperand(i)->Copy(q->GetOperand(i));
    d->operandWords[i] = q->operandWords[i];
  }
  Toggle(d->GetOperand(2), kOperandNegate);
  d->DListNode::InsertAfter(a->entryInst);
  d->block = a;
  if ((cfg->flags & kCfgUseLists) != 0) {
    d->IncrementInputRefsAndUses(cfg);
  } else {
    for (int i = 1; i <= 2; ++i)
      if (IRInst* x = d->GetParm(i)) ++x->useCount;
  }
  for (int i = 1; i <= 2; ++i) {
    IRInst* x = d->GetParm(i);
    if (x == nullptr || !rewrite_support::IsPresub(x) || x->block == nullptr) continue;
    x->DListNode::Remove();
    a->InsertBefore(*d, *x);
    x->block = a;
  }
  return d;
}

// Decides the selector from the if's condition (and flips the relation of a
// compare of zero with x in place).
Selector Decide(CFG* cfg, IRInst* q, Block* a, int thenIndex) {
  Selector s;
  s.thenIndex = thenIndex;
  auto from = [&](int i) {
    const IRInst::Operand* op = q->GetOperand(i);
    s.def = op->parm;
    s.swizzle = op->swizzle;
    s.modifiers = op->flags & (kOperandNegate | kOperandAbs);
  };
  if (q->opInfo->opcode == O::IrCmp2) {
    if (InputIsZero(q, 2)) {
      from(1);
    } else if (InputIsZero(q, 1)) {
      from(2);
      SetRelOp(q, OpTables::Flip_RelOpTable[GetRelOp(q)]);
    } else {
      s.def = Difference(cfg, q, a);
      s.difference = true;
    }
    s.relation = GetRelOp(q);
    return s;
  }
  // A single-operand compare tests its input against zero.
  const OpTables::RelOp r = GetRelOp(q);
  s.def = q->GetParm(1);
  s.swizzle = q->GetOperand(1)->swizzle;
  if (r == OpTables::RelOpIntEqual || r == OpTables::RelOpIntNotEqual) {
    s.op = O::IrCndEInt;
    if (r == OpTables::RelOpIntNotEqual) s.thenIndex = 3 - thenIndex;
    return s;
  }
  // A float relation of x against zero: the select on x adapted like that of
  // a two-operand compare of x with zero. (Setting the negation and the
  // absolute value for every relation would pick the then value where x is
  // zero, which is right for equality only.)
  s.modifiers = q->GetOperand(1)->flags & (kOperandNegate | kOperandAbs);
  s.relation = r;
  return s;
}

// The footer phi turned into a select in place, keeping its id (its
// destination name), write mask, use count, use list and invariance mark.
void PhiToSelect(CFG* cfg, IRInst* phi, const Selector& s, Block* a, IRInst* after) {
  Compiler* c = cfg->compiler;
  const bool useLists = (cfg->flags & kCfgUseLists) != 0;
  IRInst::Operand tv = *phi->GetOperand(s.thenIndex);
  IRInst::Operand ev = *phi->GetOperand(3 - s.thenIndex);
  if (useLists) phi->DecrementInputRefsAndUses(cfg);
  SavedInstInfo saved{};
  phi->SaveCommonInstParts(&saved, 3);
  const SwizzleOrMaskInfo mask = phi->operands[0].swizzle;
  Vector<IRInst*>* uses = phi->useList;
  const uint32_t invariant = phi->flags & kInstInvariant;
  phi->DListNode::Remove();
  ::new (static_cast<void*>(phi)) IRInst(s.op, c);
  phi->RestoreCommonInstParts(&saved);
  if (uses != nullptr) phi->useList = uses;
  phi->flags |= invariant;
  phi->numOutputs = 1;
  phi->numInputs = 3;
  phi->operands[0].swizzle = mask;
  phi->operands[0].regNum = static_cast<int32_t>(phi->id);
  phi->operands[0].regType = 0;

  IRInst::Operand* sel = phi->GetOperand(1);
  sel->Clear();
  sel->parm = s.def;
  sel->regNum = s.def->operands[0].regNum;
  sel->regType = s.def->operands[0].regType;
  SwizzleOrMaskInfo swz(kIdentitySwizzle);
  for (int ch = 0; ch < 4; ++ch) swz.Set(ch, mask[ch] == 0 ? s.swizzle[ch] : kAnyChannel);
  sel->swizzle = swz;
  sel->flags = s.modifiers;
  *phi->GetOperand(2) = tv;
  *phi->GetOperand(3) = ev;
  // Phi operands carry no modifiers.
  phi->GetOperand(2)->flags &= ~(kOperandNegate | kOperandAbs);
  phi->GetOperand(3)->flags &= ~(kOperandNegate | kOperandAbs);

  if (after != nullptr) {
    a->InsertAfter(*after, *phi);
  } else {
    phi->DListNode::InsertAfter(a->entryInst);
  }
  phi->block = a;
  if (useLists) {
    phi->IncrementInputRefsAndUses(cfg);
  } else {
    ++s.def->useCount;
  }
  if (s.relation != OpTables::RelOpNone) AdaptSelectToRelation(s.relation, phi);
}

}  // namespace

void AdaptSelectToRelation(OpTables::RelOp r, IRInst* select) {
  IRInst::Operand* x = select->GetOperand(1);
  auto exchange = [select] {
    IRInst::Operand t = select->operands[2];
    select->operands[2] = select->operands[3];
    select->operands[3] = t;
    const uint32_t w = select->operandWords[2];
    select->operandWords[2] = select->operandWords[3];
    select->operandWords[3] = w;
  };
  switch (r) {
    case OpTables::RelOpEqual:
      x->flags |= kOperandAbs;
      Toggle(x, kOperandNegate);
      break;
    case OpTables::RelOpNotEqual:
      exchange();
      x->flags |= kOperandAbs;
      Toggle(x, kOperandNegate);
      break;
    case OpTables::RelOpGreater:
      exchange();
      Toggle(x, kOperandNegate);
      break;
    case OpTables::RelOpLess:
      exchange();
      break;
    case OpTables::RelOpLessEqual:
      Toggle(x, kOperandNegate);
      break;
    default:  // greater or equal is the select's own test; integer relations stay
      break;
  }
}

void ModifyCmp2UseByCNDGE(IRInst* compare, IRInst* select) { AdaptSelectToRelation(GetRelOp(compare), select); }

void CFG::FlattenIfsWithCmov() {
  bool changed = false;
  for (DListNode* n = blocks.First(); n != nullptr;) {
    auto* f = static_cast<Block*>(n);
    n = n->Next();
    if (!f->IsIfFooter() || f->IsStatic()) continue;
    if (ifFlattenCount >= compiler->ifFlattenLimit) break;
    IfHeader* h = static_cast<IfFooter*>(f)->header;
    if (h == nullptr) continue;
    bool isContinue = false;
    if (h->IsConditionalBreakOrContinue(isContinue)) continue;
    if (!compiler->target->DoFlattenIf(h, compiler) || h->elseBlock == nullptr) continue;
    // The rewiring needs one block ending each side, a predecessor in front
    // of the header, a block behind the footer and a condition.
    Block* p = PredecessorAt(h, 0);
    Block* a = SuccessorAt(f, 0);
    IRInst* q = h->condition;
    if (f->NumPredecessors() != 2 || p == nullptr || a == nullptr || q == nullptr || h->thenBlock == f ||
        h->elseBlock == f) {
      continue;
    }

    // 3. The ends of the two sides.
    int thenIndex = 1;
    Block* thenEnd = f->GetPredecessor(0);
    Block* elseEnd = f->GetPredecessor(1);
    if (OnThenSide(f->GetPredecessor(1), h)) {
      thenIndex = 2;
      thenEnd = f->GetPredecessor(1);
      elseEnd = f->GetPredecessor(0);
    }

    // 4. The two sides in a line between p and a.
    Block* thenBlock = h->thenBlock;
    Block* elseBlock = h->elseBlock;
    p->ReplaceSuccessorInPlace(h, thenBlock);
    thenBlock->ReplacePredecessorInPlace(h, p);
    thenEnd->ReplaceSuccessorInPlace(f, elseBlock);
    elseBlock->ReplacePredecessorInPlace(h, thenEnd);
    elseEnd->ReplaceSuccessorInPlace(f, a);
    a->ReplacePredecessorInPlace(f, elseEnd);
    thenBlock->domParent = p;
    elseBlock->domParent = thenEnd;
    a->domParent = elseEnd;

    // 5 and 6. The selector, then one select per footer phi.
    const Selector s = Decide(this, q, a, thenIndex);
    if (s.def == nullptr) compiler->Error(kResultInternal);
    IRInst* after = s.difference ? s.def : nullptr;
    for (DListLink* l = f->entryInst->next; l != f->exitInst;) {
      IRInst* x = AsInst(l);
      l = l->next;
      if (!IsPhi(x)) break;
      if (!Alive(x) || x->numInputs < 2) continue;
      PhiToSelect(this, x, s, a, after);
      after = x;
    }

    // 7. The condition, the header and the footer go.
    RemoveFromRootSet(q);
    q->flags &= ~kInstRoot;
    KillInstReleasingInputs(this, q);
    if (s.def != nullptr && Alive(s.def) && s.def->NumUses(this) == 0) KillInstReleasingInputs(this, s.def);
    h->condition = nullptr;
    if (h->innermost != 0 && h->enclosingIf != nullptr) h->enclosingIf->innermost = 1;
    for (DListLink* l = f->entryInst->next; l != f->exitInst;) {
      IRInst* x = AsInst(l);
      l = l->next;
      x->DListNode::Remove();
      if (after != nullptr) {
        a->InsertAfter(*after, *x);
      } else {
        x->DListNode::InsertAfter(a->entryInst);
      }
      x->block = a;
      after = x;
    }
    DestroyBlock(h);
    DestroyBlock(f);
    while (SuccessorAt(p, 0) != nullptr && FuseAdjacentSimpleBlocks(p, p->GetSuccessor(0))) {
    }
    changed = true;
    n = p->Next();
  }
  if (changed) {
    InvalidateBlockOrders();
    // Later passes walk the dominator tree: the children lists must not name
    // the destroyed headers, footers and fused blocks.
    Dominator::Run(this);
    EliminateDeadCode(false);
  }
}
