// Graph canonicalisation: after passes have inserted and removed blocks, every
// IfFooter and PostLoopFooter is followed by a plain block (or the exit
// block), every IfHeader and LoopHeader preceded by one (or the entry block),
// and plain blocks in a straight line are merged.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

bool AnySuccessorIsPlainOrExit(const Block* b) {
  for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
    Block* s = SuccessorAt(b, static_cast<int>(i));
    if (s != nullptr && (s->IsSimple() || s->IsExit())) return true;
  }
  return false;
}

bool AnyPredecessorIsPlainOrEntry(const Block* b) { return b->GetSimplePredecessor() != nullptr; }

// In dom's dominator children, old gives its place to nu.
void ReplaceDomChild(Block* dom, Block* old, Block* nu) {
  if (dom == nullptr) return;
  Vector<Block*>* kids = dom->domChildren;
  for (uint32_t i = 0; i < kids->Count(); ++i) {
    if ((*kids)[i] == old) {
      (*kids)[i] = nu;
      return;
    }
  }
}

// pad now lies on the edge from above to below: it is dominated by above and,
// where above dominated below directly, dominates below in its place. It
// carries the mark of the exit block's dominator chain when below does.
void CarryDominators(Block* pad, Block* above, Block* below) {
  if ((below->flags & kBlockDominatesSubrExit) != 0) pad->flags |= kBlockDominatesSubrExit;
  if (above->domParent == nullptr && !above->HasDomChildren()) return;  // no dominator tree yet
  pad->domParent = above;
  if (below->domParent == above) {
    below->domParent = pad;
    ReplaceDomChild(above, below, pad);
    pad->AddDomChild(below);
  } else {
    above->AddDomChild(pad);
  }
}

// A plain block that a pass puts on an edge (loop depth and list position set
// by the caller).
Block* NewPad(CFG* cfg, int depth) {
  Compiler* c = cfg->compiler;
  Block* pad = new (c->MakeAp(Compiler::kIRArena)) Block(c);
  pad->loopDepth = depth;
  return pad;
}

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

}  // namespace

void CFG::CanonicalizeGraph(Block* from, Block* to) {
  Block* b = from;
  bool done = false;
  while (b != nullptr && b != to) {
    // Footer rule.
    if (b->HasSuccessors() && (b->IsIfFooter() || b->IsPostLoopFooter()) && !AnySuccessorIsPlainOrExit(b)) {
      Block* s = SuccessorAt(b, 0);
      Block* pad = NewPad(this, b->loopDepth);
      InsertAfter(*b, *pad);
      b->ReplaceEdgeWithSimpleBlock(s, pad);
      CarryDominators(pad, b, s);
    }
    // Header rule. The pad goes on the edge from the block in front of the
    // construct, never on a loop's back edge.
    if ((b->IsIfHeader() || b->IsLoopHeader()) && b->HasPredecessors() && !AnyPredecessorIsPlainOrEntry(b)) {
      Block* p = PredecessorAt(b, 0);
      if (b->IsLoopHeader() && p != nullptr && p == static_cast<LoopHeader*>(b)->loopFooter) {
        p = PredecessorAt(b, 1);
      }
      if (p != nullptr) {
        Block* pad = NewPad(this, b->loopDepth);
        InsertBefore(*b, *pad);
        p->ReplaceEdgeWithSimpleBlock(b, pad);
        CarryDominators(pad, p, b);
        if (p->IsIfHeader()) {
          IfHeader* ph = static_cast<IfHeader*>(p);
          if (ph->thenBlock == b) {
            ph->thenBlock = pad;
          } else {
            ph->elseBlock = pad;
          }
        }
      }
    }
    // Fusion rule.
    while (!done && b->HasSuccessors()) {
      Block* s = SuccessorAt(b, 0);
      if (s == to) done = true;
      if (!FuseAdjacentSimpleBlocks(b, s)) break;
    }
    if (done) break;
    DListNode* n = b->Next();
    b = n != nullptr ? static_cast<Block*>(n) : nullptr;
  }
  InvalidateBlockOrders();
}

bool CFG::FuseAdjacentSimpleBlocks(Block* a, Block* b) {
  if (a == nullptr || b == nullptr || a == b || !a->IsSimple() || !b->IsSimple()) return false;
  if (a->NumSuccessors() != 1 || b->NumPredecessors() != 1 || b->NumSuccessors() != 1) return false;
  // The two must form the straight line a -> b.
  if (SuccessorAt(a, 0) != b || PredecessorAt(b, 0) != a) return false;
  for (DListLink* p = b->entryInst->next; p != b->exitInst;) {
    IRInst* inst = AsInst(p);
    p = p->next;
    if ((inst->flags & kInstAlive) == 0) continue;
    inst->DListNode::Remove();
    a->Append(*inst);
  }
  Block* s = SuccessorAt(b, 0);
  if (s->domParent == b) {
    s->domParent = b->domParent;
    ReplaceDomChild(b->domParent, b, s);
  } else if (b->domParent != nullptr) {
    b->domParent->domChildren->RemoveAllByValue(b);
  }
  b->SpliceCleanly(a, s);
  InvalidateBlockOrders();
  return true;
}
