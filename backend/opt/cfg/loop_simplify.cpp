// Loop queries and the simplification of loops whose control flow is
// trivial: a loop whose first pass ends in an unconditional break becomes
// that pass, a loop that does nothing is bypassed. Runs before SSA form.
#include <string_view>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }
Block* PrevBlock(Block* b) { return static_cast<Block*>(b->Prev()); }

bool HoldsOnlyMarkers(const Block* b) { return b->entryInst->next == b->exitInst; }

// Relations that hold when both operands are the same value: only a compare
// of that kind takes its then side for sure.
bool HoldsForEqualOperands(OpTables::RelOp r) {
  return r == OpTables::RelOpEqual || r == OpTables::RelOpGreaterEqual || r == OpTables::RelOpLessEqual ||
         r == OpTables::RelOpIntEqual;
}

bool SameValue(const IRInst* c) {
  const IRInst::Operand* a = c->GetOperand(1);
  const IRInst::Operand* b = c->GetOperand(2);
  if (a == nullptr || b == nullptr) return false;
  if (a->parm != nullptr || b->parm != nullptr) return a->parm == b->parm && a->swizzle == b->swizzle;
  return a->reg != nullptr && a->reg == b->reg && a->swizzle == b->swizzle;
}

// Any live instruction of the blocks from first to last (block-list order)
// reads or writes through the loop index.
bool PathUsesLoopIndex(Block* first, Block* last) {
  for (Block* b = first; b != nullptr; b = NextBlock(b)) {
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) != 0 && i->UsesLoopIndex()) return true;
    }
    if (b == last) break;
  }
  return false;
}

}  // namespace

bool IfHasBreakOrContinue(IfHeader* h) {
  Block* sides[2] = {h->thenBlock, h->elseBlock};
  for (Block* b : sides) {
    while (b != nullptr && b != h->footer) {
      if (b->IsBreak() || b->IsContinue()) return true;
      if (b->IsIfHeader()) {
        auto* inner = static_cast<IfHeader*>(b);
        if (IfHasBreakOrContinue(inner)) return true;
        b = inner->footer;
      } else if (b->IsLoopHeader()) {
        b = static_cast<LoopHeader*>(b)->postLoopFooter;
      }
      if (b == nullptr) break;
      b = SuccessorAt(b, 0);
    }
  }
  return false;
}

bool LoopHeader::LoopDoesNothing() {
  if (repeat && LoopConstantIsValid() && LoopIters() == 0) return true;
  if (breakCount < 1 && continueCount < 1) return false;
  Block* b1 = SuccessorAt(this, 0);
  if (b1 == nullptr || !HoldsOnlyMarkers(b1)) return false;
  Block* b2 = SuccessorAt(b1, 0);
  if (b2 == nullptr) return false;
  if (b2->IsBreak()) return true;
  if (!b2->IsIfHeader()) return false;
  auto* h = static_cast<IfHeader*>(b2);
  IRInst* c = h->condition;
  if (c == nullptr || c->opInfo->opcode != OpTables::IrCmp2 || c->numInputs != 2) return false;
  if (!SameValue(c) || !HoldsForEqualOperands(GetRelOp(c))) return false;
  if ((flags & kBlockHasFetch) != 0) return false;
  // The header holds the condition alone and the then side breaks at once:
  // anything else would run before the loop is left.
  if (h->entryInst->next != c || c->next != h->exitInst) return false;
  Block* t = h->thenBlock;
  if (t == nullptr || !HoldsOnlyMarkers(t)) return false;
  Block* k = SuccessorAt(t, 0);
  return k != nullptr && k->IsBreak();
}

bool LoopHeader::LoopCanBeDisplacedWithPath(Block*& first, Block*& last) {
  bool runsOnce = whileForm || (LoopConstantIsValidInt() && LoopIters() >= 1);
  if (breakCount >= 1 && runsOnce) {
    Block* b = SuccessorAt(this, 0);
    first = last = b;
    while (b != nullptr && b != loopFooter) {
      if (b->IsBreak()) {
        // The first pass leaves the loop; it cannot stand outside it when it
        // reads the loop counter.
        return !PathUsesLoopIndex(first, last);
      }
      if (b->IsContinue()) return false;
      if (b->IsIfHeader()) {
        auto* h = static_cast<IfHeader*>(b);
        if (IfHasBreakOrContinue(h)) return false;
        b = h->footer;
      } else if (b->IsLoopHeader()) {
        b = static_cast<LoopHeader*>(b)->postLoopFooter;
      }
      if (b == nullptr) return false;
      last = b;
      b = SuccessorAt(b, 0);
    }
    return false;
  }
  if (LoopDoesNothing()) first = last = SuccessorAt(this, 0);
  return false;
}

bool LoopHeader::LoopIsEmpty() {
  for (Block* b = SuccessorAt(this, 0); b != nullptr; b = SuccessorAt(b, 0)) {
    bool plain = std::string_view(b->TypeName()) == "SIMPLE";
    if (!plain && !b->IsBreak() && !b->IsContinue()) return false;
    if (!HoldsOnlyMarkers(b)) return false;
    if (b->IsBreak() || b->IsContinue()) return true;
  }
  return false;
}

bool LoopHeader::LoopExecutesAtLeastOnce() {
  if (whileForm) return true;
  return LoopConstantIsValidInt() && LoopIters() >= 1;
}

bool IRInst::UsesLoopIndex() const {
  if (opInfo->opcode == OpTables::IrLoopStart) return false;
  for (int i = 0; i <= numInputs; ++i) {
    if ((GetIndexingMode(i) & 0xF) == 1) return true;
  }
  return false;
}

bool RunSimplifyLoops(CFG* cfg) {
  if (!cfg->compiler->OptFlagIsOn(6)) return false;
  for (Block* b = static_cast<Block*>(cfg->blocks.Last()); b != nullptr;) {
    Block* before = PrevBlock(b);
    if (!b->IsLoopHeader()) {
      b = before;
      continue;
    }
    auto* l = static_cast<LoopHeader*>(b);
    Block* p = PredecessorAt(l, 0);
    PostLoopFooter* f = l->postLoopFooter;
    LoopHeader* enclosing = l->enclosingLoop;
    Block* first = nullptr;
    Block* last = nullptr;
    if (p != nullptr && f != nullptr && l->LoopCanBeDisplacedWithPath(first, last)) {
      Block* k = SuccessorAt(last, 0);
      p->ReplaceSuccessorInPlace(l, first);
      first->ReplacePredecessorInPlace(l, p);
      last->ReplaceSuccessorInPlace(k, l);
      l->ReplacePredecessorInPlace(p, last);
      k->ReplacePredecessorInPlace(last, l);
      l->ReplaceSuccessorInPlace(first, k);
      // The pass now stands in front of the loop in the block list too, so
      // that the blocks between the header and its post-loop footer are
      // exactly what is left of the loop.
      for (Block* x = first;;) {
        Block* next = NextBlock(x);
        bool done = x == last;
        x->DListNode::Remove();
        x->DListNode::InsertBefore(l);
        --x->loopDepth;
        if (x->IsLoopHeader() && static_cast<LoopHeader*>(x)->enclosingLoop == l) {
          static_cast<LoopHeader*>(x)->enclosingLoop = enclosing;
        }
        if (done) break;
        x = next;
      }
      cfg->InvalidateBlockOrders();
      cfg->KillInstsInPath(l, f);
      cfg->KillGraph(l, f);
      ++cfg->removedLoops;
    } else if (p != nullptr && f != nullptr && l->LoopDoesNothing()) {
      Block* s = SuccessorAt(f, 0);
      if (s != nullptr) {
        p->ReplaceSuccessorInPlace(l, s);
        s->ReplacePredecessorInPlace(f, p);
        cfg->KillInstsInPath(l, f);
        cfg->KillGraph(l, f);
        ++cfg->removedLoops;
      }
    }
    b = before;
  }
  return cfg->removedLoops >= 1;
}
