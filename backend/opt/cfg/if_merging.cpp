// If merging: diamond ifs that test the same compare of the same values one
// after the other become one if. The bodies of the earlier if move into the
// later one, the code between them behind the later if's footer; the emptied
// earlier if is left to the removal of empty graphs.
#include <cstdint>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

// The modifier bits of input i; a phi takes none.
uint32_t Modifiers(const IRInst* c, int i) {
  if (IsPhi(c)) return 0;
  return c->GetOperand(i)->flags & (kOperandNegate | kOperandAbs);
}

// c1 and c2 compute the same condition: opcode, relation, and for every
// input its definition, swizzle and modifiers.
bool SameCondition(const IRInst* c1, const IRInst* c2) {
  if (c1 == nullptr || c2 == nullptr) return false;
  if (c1->opInfo->opcode != c2->opInfo->opcode || GetRelOp(c1) != GetRelOp(c2)) return false;
  for (int i = 1; i <= c1->numInputs; ++i) {
    const IRInst::Operand* a = c1->GetOperand(i);
    const IRInst::Operand* b = c2->GetOperand(i);
    if (a == nullptr || b == nullptr) return false;
    if (a->parm != b->parm || a->swizzle != b->swizzle || Modifiers(c1, i) != Modifiers(c2, i)) return false;
  }
  return true;
}

// Every reader of x lies below f (in a block f dominates, other than f).
bool UsesBelow(const IRInst* x, Block* f) {
  if (x->useList == nullptr) return true;
  for (uint32_t k = 0; k < x->useList->Count(); ++k) {
    IRInst* u = (*x->useList)[k];
    if (u == nullptr || u->block == nullptr || u->block == f || !f->Dominates(u->block)) return false;
  }
  return true;
}

// x moves to just after the entry marker of b.
void MoveToFront(IRInst* x, Block* b) {
  x->DListNode::Remove();
  x->DListNode::InsertAfter(b->entryInst);
  x->block = b;
  x->flags |= kInstAlive;
}

// The instructions of from (markers excepted) move, in order, to the end
// of to.
void AppendAll(Block* from, Block* to) {
  for (DListLink* p = from->entryInst->next; p != from->exitInst;) {
    IRInst* x = AsInst(p);
    p = p->next;
    x->DListNode::Remove();
    to->InsertBefore(*to->exitInst, *x);
    x->block = to;
    x->flags |= kInstAlive;
  }
}

}  // namespace

void CFG::MergeIfStatements() {
  // The uses of what moves are checked through the use lists.
  if ((flags & kCfgUseLists) == 0) return;
  const int32_t stamp = static_cast<int32_t>(++visitStamp);
  for (Block* hb = static_cast<Block*>(blocks.First()); hb != nullptr; hb = NextBlock(hb)) {
    if (!hb->IsIfHeader() || hb->visitMark == stamp || hb->domParent == nullptr) continue;
    auto* h = static_cast<IfHeader*>(hb);
    IfFooter* f = h->footer;
    if (f == nullptr || h->condition == nullptr || !h->DiamondShape()) continue;
    Block* below = SuccessorAt(f, 0);
    if (below == nullptr) continue;
    for (Block* d = h->domParent; d != nullptr;) {
      if (d->IsCall() || d->IsIfHeader() || d->IsLoopHeader()) break;
      if (d->IsLoopFooter()) {
        d = d->domParent != nullptr ? d->domParent->domParent : nullptr;
        continue;
      }
      if (!d->IsIfFooter()) {
        d = d->domParent;
        continue;
      }
      IfHeader* h1 = static_cast<IfFooter*>(d)->header;
      if (h1 == nullptr) break;
      Block* climb = h1->domParent;
      if ((d->domParent != nullptr && d->domParent->visitMark == stamp) || !h1->DiamondShape() ||
          !SameCondition(h->condition, h1->condition)) {
        d = climb;
        continue;
      }
      // The code between the two ifs moves behind the later footer, last
      // first, so that it keeps its order.
      bool skip = false;
      Block* first = SuccessorAt(d, 0);
      for (Block* x = first; x != nullptr && x != h && !skip; x = NextBlock(x)) {
        if (x->IsIfHeader()) {
          skip = true;
          break;
        }
        for (DListLink* p = x->exitInst->prev; p != x->entryInst;) {
          IRInst* i = AsInst(p);
          p = p->prev;
          if (!Alive(i) || IsPhi(i)) continue;
          if ((i->flags & kInstStepOver) != 0) {
            skip = true;
            break;
          }
          // A value the later if itself reads cannot move behind it.
          if (!UsesBelow(i, f)) return;
          MoveToFront(i, below);
        }
      }
      if (skip) {
        d = climb;
        continue;
      }
      // What the earlier footer computes must be read only below the later.
      bool readAbove = false;
      for (DListLink* p = d->entryInst->next; p != d->exitInst; p = p->next) {
        IRInst* i = AsInst(p);
        if (Alive(i) && !UsesBelow(i, f)) readAbove = true;
      }
      if (readAbove) {
        d = climb;
        continue;
      }
      for (DListLink* p = d->entryInst->next; p != d->exitInst;) {
        IRInst* i = AsInst(p);
        p = p->next;
        MoveToFront(i, f);
      }
      AppendAll(h1->thenBlock, h->thenBlock);
      AppendAll(h1->elseBlock, h->elseBlock);
      h1->visitMark = stamp;
      d = climb;
    }
  }
}

IfHeader* OutputMergeIfStatements(IfHeader* h, IfHeader*, Compiler*) { return h; }
Block* OutputMergeIfStatements1(Block* b, Block*, IRInst*, Compiler*) { return b; }

void CFG::SimplifyConditionalBreakOrContinue(IfHeader* h) {
  if (h == nullptr) return;
  Block* t = h->thenBlock;
  Block* e = h->elseBlock;
  Block* f = h->footer;
  Block* ib = t != nullptr ? SuccessorAt(t, 0) : nullptr;
  if (ib == nullptr || !ib->IsIfHeader() || e == nullptr || f == nullptr) return;
  auto* inner = static_cast<IfHeader*>(ib);
  Block* it = inner->thenBlock;
  Block* ie = inner->elseBlock;
  Block* ifo = inner->footer;
  Block* jump = it != nullptr ? SuccessorAt(it, 0) : nullptr;
  Block* x = ifo != nullptr ? SuccessorAt(ifo, 0) : nullptr;
  if (jump == nullptr || (!jump->IsBreak() && !jump->IsContinue()) || x == nullptr) return;
  --static_cast<BreakOrContinueBlock*>(jump)->level;
  // The inner condition and X's work go with their inputs' uses.
  if (inner->condition != nullptr) {
    if (Alive(inner->condition)) KillInstReleasingInputs(this, inner->condition);
    inner->condition = nullptr;
  }
  for (DListLink* p = x->entryInst->next; p != x->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    const uint32_t kind = i->opInfo->opKind;
    if (Alive(i) && kind != kOpKindEntry && kind != kOpKindExit) KillInstReleasingInputs(this, i);
  }
  // T leads to the jump; E alone leads to F.
  Block::RemovePredAndSuccEdge(t, inner);
  if (jump->NumPredecessors() != 0) jump->RemovePredecessor(0);
  Block::MakePredAndSuccEdge(t, jump);
  e->RemoveSuccessorByValue(f);
  f->RemovePredecessorByValue(x);
  f->RemovePredecessorByValue(e);
  Block::MakePredAndSuccEdge(e, f);
  DestroyBlock(inner);
  if (it != nullptr) DestroyBlock(it);
  if (ie != nullptr) DestroyBlock(ie);
  DestroyBlock(ifo);
  DestroyBlock(x);
}

// ------------------------------------------------------------ inner-if predication

namespace {

// Block flag bits the predication tests and sets: bit 4 keeps an if out of
// the conversion, bit 10 on the header likewise, bit 14 asks for a mark on
// the first instruction of a block.
constexpr uint32_t kBlockNoIfConvert = 0x10;
constexpr uint32_t kBlockHeaderNoIfConvert = 0x400;
constexpr uint32_t kBlockFirstInstMark = 0x4000;
// Instruction flag bits: the mark the block's bit 14 becomes (bit 10), the
// condition of a converted if whose setter stays the compare's input (bit
// 16), and the predicate setter of a converted if (bit 19).
constexpr uint32_t kInstFirstInstMark = 0x400;
constexpr uint32_t kInstConvertedCondition = 0x10000;
constexpr uint32_t kInstConvertedSetter = 0x80000;
// The export op kinds the instruction before a marked setter may not be.
constexpr uint32_t kOpKindGeometryExport = 14;
constexpr uint32_t kOpKindExport = 18;

bool IsMarker(const IRInst* i) {
  const uint32_t kind = i->opInfo->opKind;
  return kind == kOpKindEntry || kind == kOpKindExit;
}

// The channel a write mask writes alone, -1 when it writes more or none.
int SingleChannel(SwizzleOrMaskInfo mask) {
  for (int c = 0; c < 4; ++c) {
    if (mask == ScalarMask[c]) return c;
  }
  return -1;
}

// Moves the instructions of one block into the converted block, in order.
// sense 2 or 3 predicates them on the setter; 0 leaves them unpredicated.
// pending carries a first-instruction mark from a block that asked for it
// until an instruction takes it.
struct PredicatedMerge {
  CFG* cfg;
  Block* into;
  IRInst* setter;
  SwizzleOrMaskInfo predSwizzle;
  bool pending = false;

  void Group(Block* from, uint32_t sense) {
    if ((from->flags & kBlockFirstInstMark) != 0) pending = true;
    Compiler* c = cfg->compiler;
    const bool lists = (cfg->flags & kCfgUseLists) != 0;
    bool first = true;
    for (DListLink* p = from->entryInst->next; p != from->exitInst;) {
      IRInst* x = AsInst(p);
      p = p->next;
      if (IsMarker(x)) continue;
      x->DListNode::Remove();
      into->InsertBefore(*into->exitInst, *x);
      x->block = into;
      if (first && pending && (x->flags & kInstConvertedCondition) == 0) {
        x->flags |= kInstFirstInstMark;
        pending = false;
      }
      first = false;
      if (sense == 0) continue;
      // Selects and presubtracts take neither the resource nor the predicate.
      if (x->opInfo->opKind == kOpKindMix || rewrite_support::IsPresub(x)) continue;
      // The resource slot first, then its definition, so that the setter's
      // use list and count gain the new reader.
      const int n = x->AddResource(static_cast<IRInst*>(nullptr), c);
      if (n != 0) {
        x->SetParm(n, setter, lists, c);
        x->GetOperand(n)->swizzle = predSwizzle;
      }
      if (!IsPhi(x)) x->predSense = sense;
    }
  }
};

}  // namespace

void CFG::IfConvertInnerIf(IfHeader* h) {
  if (h == nullptr || innerIfConvertCount >= compiler->innerIfConvertLimit) return;
  if ((h->flags & kBlockHeaderNoIfConvert) != 0) return;
  IRInst* cond = h->condition;
  if (cond == nullptr || cond->opInfo->opcode != OpTables::IrCmp2 || !h->DiamondShape()) return;
  Block* t = h->thenBlock;
  Block* e = h->elseBlock;
  IfFooter* f = h->footer;
  for (Block* b : {static_cast<Block*>(h), static_cast<Block*>(f), t, e}) {
    if (b->ifConvertBlock[0] != 0 || b->ifConvertBlock[1] != 0 || (b->flags & kBlockNoIfConvert) != 0) return;
  }
  IRInst* s = cond->GetParm(1);
  const bool marked = s != nullptr && (s->flags & kInstSetsPredicate) != 0;
  if (marked && s->prev != nullptr && s->block != nullptr && s->prev != s->block->entryInst) {
    const IRInst* before = AsInst(s->prev);
    const uint32_t kind = before->opInfo->opKind;
    if ((before->flags & kInstGrouped) != 0 &&
        (kind == kOpKindGeometryExport || kind == kOpKindExport || (before->flags & kInstOutputSlot) != 0))
      return;
  }
  // A setter writing several channels cannot give one predicate; checked
  // before anything changes.
  const int channel = marked ? SingleChannel(s->operands[0].swizzle) : 0;
  if (marked && channel < 0) compiler->FailWithoutRetry(kResultInternal);

  Block* n = new (compiler->MakeAp(Compiler::kIRArena)) Block(compiler);
  InsertBefore(*h, *n);
  ++innerIfConvertCount;
  h->ReplaceHammockWithNode(f, n);
  h->condition = nullptr;

  IRInst* setter = cond;
  SwizzleOrMaskInfo predSwizzle(kIdentitySwizzle);
  if (marked) {
    setter = s;
    s->flags &= ~kInstSetsPredicate;
    cond->flags |= kInstConvertedCondition;
    s->operands[0].swizzle = ScalarMask[channel];
    predSwizzle = ScalarSwizzle[channel];
    if (s->NumUses(this) == 1) {
      s->operands[0].regType = OpTables::kRegPRED;
      s->operands[0].regNum = 0;
    }
  } else {
    cond->operands[0].regType = OpTables::kRegPRED;
    cond->operands[0].regNum = 0;
    cond->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    if ((h->flags & kBlockFirstInstMark) != 0) cond->flags |= kInstFirstInstMark;
  }
  setter->flags |= kInstConvertedSetter;

  // The header's instructions keep their order: the condition stays behind
  // the setter when both stand in the header.
  for (DListLink* p = h->entryInst->next; p != h->exitInst;) {
    IRInst* x = AsInst(p);
    p = p->next;
    if (IsMarker(x)) continue;
    x->DListNode::Remove();
    n->InsertBefore(*n->exitInst, *x);
    x->block = n;
  }
  PredicatedMerge merge{this, n, setter, predSwizzle};
  merge.Group(t, 2);
  merge.Group(e, 3);
  merge.Group(f, 0);
  // Straight-line code below the footer joins the block, as long as it is
  // reached from here alone (a block with other predecessors keeps its code
  // for them).
  for (Block* last = f; last->NumSuccessors() == 1;) {
    Block* next = last->GetSimpleSuccessor();
    if (next == nullptr || next == n || next->NumPredecessors() != 1) break;
    merge.Group(next, 0);
    last = next;
  }
  if (merge.pending) {
    for (uint32_t k = 0; k < n->NumPredecessors(); ++k) n->GetPredecessor(static_cast<int>(k))->flags |= kBlockFirstInstMark;
  }
  DestroyBlock(h);
  DestroyBlock(t);
  DestroyBlock(e);
  DestroyBlock(f);
}
