// Partial unrolling of while loops before SSA form: the body stands factor
// times in one iteration of the loop, which keeps its exit tests. The copies
// are made like those of loop unrolling (same maps, block cloning and
// rewiring); no loop index is instantiated and no dominator is kept, as the
// graph is not in SSA form.
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/opt/cfg/unroll_support.h"
#include "backend/target/hw_limits.h"

using namespace unroll;

namespace {

// b is listed in v.
bool Listed(Vector<Block*>* v, Block* b) {
  for (uint32_t i = 0; i < v->Count(); ++i)
    if ((*v)[i] == b) return true;
  return false;
}

// The body's last block: the block right before the loop footer, which must
// lead to it. The footer's first predecessor is not used: a continue of the
// body comes first among the footer's predecessors, and the body would end
// at it. Null when the body has no block or ends in a jump.
Block* BodyEnd(LoopHeader* l) {
  LoopFooter* lf = l->loopFooter;
  Block* b = PrevBlock(lf);
  if (b == nullptr || b == l || b->IsBreak() || b->IsContinue()) return nullptr;
  for (uint32_t i = 0; i < lf->NumPredecessors(); ++i)
    if (lf->GetPredecessor(static_cast<int>(i)) == b) return b;
  return nullptr;
}

}  // namespace

bool CFG::PartialUnrollPreSSA(LoopHeader* l, int factor) {
  Compiler* c = compiler;
  if (!l->whileForm || l->breakCount == 1) return false;
  LoopFooter* lf = l->loopFooter;
  if (lf == nullptr || !lf->HasPredecessors() || l->postLoopFooter == nullptr) return false;
  // A body without a block has nothing to copy and no block to lead the back
  // edge from: re-adding the header's own edge to the footer would put the
  // footer behind the exit path among the header's successors.
  Block* last = BodyEnd(l);
  if (last == nullptr) return false;
  HwLimits* t = c->target;
  int64_t body = 0;
  int n = 0;
  for (Block* b = NextBlock(l);; b = NextBlock(b)) {
    body += t->NumInstructionsForUnrolling(b);
    b->linearIndex = n++;
    if (b == last) break;
  }
  const int64_t program = ProgramSize(this, t);
  if (factor >= 1 && c->UnrolledLoopTooBig(l, body * factor, program + body * (factor - 1), body)) return false;

  Block::RemovePredAndSuccEdge(last, lf);
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  int64_t buckets = 2;
  while (buckets < body) buckets *= 2;
  auto* oldMap = new (scratch) InstMap(scratch, CompareFunc, HashFunc, buckets);
  auto* newMap = new (scratch) InstMap(scratch, CompareFunc, HashFunc, buckets);
  Vector<Block*>* copies = Vector<Block*>::Create(scratch);
  unrollBody = Vector<Block*>::Create(scratch, static_cast<uint32_t>(n > 2 ? n : 2));
  for (Block* b = NextBlock(l);; b = NextBlock(b)) {
    unrollBody->Append(b);
    ForEachLiveInst(b, [&](IRInst* x) { oldMap->Insert(x, x); });
    if (b == last) break;
  }
  Block* prev = last;
  for (int k = 1; k < factor; ++k) {
    Block* p = prev;
    for (int i = 0; i < n; ++i) {
      Block* b = (*unrollBody)[static_cast<size_t>(i)];
      Block* cb = b->Clone();
      (*copies)[static_cast<size_t>(i)] = cb;
      // A copied call is one more caller of its subroutine.
      if (cb->IsCall()) {
        SubrEntryBlock* callee = static_cast<CallBlock*>(cb)->calleeEntry;
        if (callee != nullptr) callee->callers->Append(static_cast<CallBlock*>(cb));
      }
      cb->cfg = this;
      UnrollCopyInstSetupIndex(l, b, cb, 0, oldMap, newMap);
      InsertAfter(*prev, *cb);
      cb->cfg = this;
      InvalidateBlockOrders();
      prev = cb;
    }
    UnrollSetupBlockConnection(l, n, copies, p);
    UnrollSetupBranch(l, copies, p);
    // Copied breaks and continues of the loop wait in the CFG's lists for
    // their lowering.
    for (int i = 0; i < n; ++i) {
      Block* cb = (*copies)[static_cast<size_t>(i)];
      if (cb->IsBreak() && static_cast<BreakBlock*>(cb)->loop == l && breakBlocks != nullptr &&
          !Listed(breakBlocks, cb))
        breakBlocks->Append(cb);
      if (cb->IsContinue() && static_cast<ContinueBlock*>(cb)->loop == l && continueBlocks != nullptr &&
          !Listed(continueBlocks, cb))
        continueBlocks->Append(cb);
    }
    oldMap->Clear();
    InstMap* swap = oldMap;
    oldMap = newMap;
    newMap = swap;
  }
  Block::MakePredAndSuccEdge(prev, lf);
  unrollBody = nullptr;
  return true;
}

bool CFG::PartialUnrollLoops() {
  const bool countLoop = loopsSeen < 1;
  bool any = false;
  for (DListNode* node = blocks.Last(); node != nullptr;) {
    Block* b = static_cast<Block*>(node);
    node = node->Prev();
    if (!b->IsLoopHeader()) continue;
    if (countLoop) ++loopsSeen;
    if (PartialUnrollPreSSA(static_cast<LoopHeader*>(b), 4)) {
      ++preSsaUnrollCount;
      any = true;
    }
  }
  return any;
}
