// The cached block orders of a CFG, the execution-frequency levels of its
// blocks and the reordering of its block list. Orders are arrays of n + 1
// Block pointers in the IR arena read from index 1; they stay until the block
// list changes (InvalidateBlockOrders), except the alternative post order,
// which is built once.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/block_walk.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"

namespace {

constexpr int32_t kEntryLevel = 4;
constexpr int32_t kTopLevel = 24;

Block** CopyOrder(Arena* ir, Block** order, uint32_t n) {
  Block** copy = static_cast<Block**>(ir->Calloc(size_t{n} + 1, sizeof(Block*)));
  if (order != nullptr) std::memcpy(copy, order, (size_t{n} + 1) * sizeof(Block*));
  return copy;
}

Block* AsBlock(DListNode* n) { return static_cast<Block*>(n); }

}  // namespace

void CFG::SetDfOrder(Block** order, uint32_t n) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  blockCount = n;
  // The post order is the reverse of the depth-first order it was made from;
  // kept, it would describe the old walk with the new count.
  if (postOrder != nullptr) ir->Free(postOrder);
  postOrder = nullptr;
  if (dfOrder != nullptr) ir->Free(dfOrder);
  dfOrder = CopyOrder(ir, order, n);
}

void CFG::SetGraphPostOrder(Block** order, uint32_t n) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  if (graphPostOrder != nullptr) ir->Free(graphPostOrder);
  graphPostOrder = CopyOrder(ir, order, n);
}

namespace {

// Both orders of one depth-first walk from the entry block.
void BuildWalkOrders(CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (cfg->entryBlock == nullptr) c->Error(kResultInternal);
  Dominator* d = new (c->MakeAp(Compiler::kScratchArena)) Dominator(cfg);
  d->BuildDFSTree(cfg->entryBlock);
  d->SaveGraphTraversals(cfg);
  delete d;
}

}  // namespace

Block** CFG::GetDfOrder() {
  if (dfOrder == nullptr) BuildWalkOrders(this);
  return dfOrder;
}

Block** CFG::GetGraphPostOrder() {
  if (graphPostOrder == nullptr) BuildWalkOrders(this);
  return graphPostOrder;
}

Block** CFG::GetPostOrder() {
  if (postOrder != nullptr) return postOrder;
  Block** d = GetDfOrder();
  uint32_t n = blockCount;
  Block** order = static_cast<Block**>(compiler->MakeAp(Compiler::kIRArena)->Calloc(size_t{n} + 1, sizeof(Block*)));
  order[0] = d[0];
  for (uint32_t i = 1; i <= n; ++i) order[i] = d[n + 1 - i];
  postOrder = order;
  return postOrder;
}

Block** CFG::GetAltGraphPostOrder() {
  if (altPostOrder != nullptr) return altPostOrder;
  if (entryBlock == nullptr) compiler->Error(kResultInternal);
  // Sized from the block list as it is now (blocks may have been added since
  // the last depth-first order); entry 0 is not a block of the order. A block
  // that the alternate graph reaches is written once, so more writes than
  // blocks in the list mean an edge to a block outside it.
  const uint32_t capacity = CountBlocks();
  Block** order = static_cast<Block**>(compiler->MakeAp(Compiler::kIRArena)->Calloc(size_t{capacity} + 1, sizeof(Block*)));
  uint32_t written = 0;
  WalkDepthFirst(
      compiler, entryBlock, static_cast<int32_t>(++visitStamp), [](Block* b) { return b->altSuccessors; },
      [](Block*, Block*) {},
      [&](Block* b) {
        if (written >= capacity) compiler->Error(kResultInternal);
        order[++written] = b;
      });
  altPostOrder = order;
  altPostOrderCount = written;
  return altPostOrder;
}

void CFG::MarkExecFrequencies() {
  if (entryBlock == nullptr) return;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  // A queue read from a head index: the same order as taking the front entry.
  Vector<Block*>* queue = Vector<Block*>::Create(scratch);
  // A block whose computed level is 0 counts as unreached and is queued again
  // from its next predecessor; queued once more with level 0 it would only
  // repeat what its first visit did (and a cycle of such blocks would never
  // end), so that is done once per call.
  const int32_t zeroQueued = static_cast<int32_t>(++visitStamp);
  entryBlock->execFrequency = kEntryLevel;
  queue->Append(entryBlock);
  for (uint32_t head = 0; head < queue->Count(); ++head) {
    Block* b = (*queue)[head];
    Vector<Block*>* succ = b->successors;
    for (uint32_t i = 0; i < succ->Count(); ++i) {
      Block* s = (*succ)[i];
      if (s == nullptr || s->execFrequency != 0) continue;
      int32_t level;
      if (b->loopDepth < s->loopDepth) {
        level = b->execFrequency + 2;
      } else if (s->IsPostLoopFooter() && static_cast<PostLoopFooter*>(s)->header != nullptr) {
        level = static_cast<PostLoopFooter*>(s)->header->execFrequency;
      } else if (b->IsIfHeader()) {
        level = b->execFrequency - 1;
        if (level < 0) level = 0;
      } else {
        level = b->execFrequency + (s->IsIfFooter() ? 1 : 0);
      }
      if (level > kTopLevel) level = kTopLevel;
      s->execFrequency = level;
      if (level == 0) {
        if (s->visitMark == zeroQueued) continue;
        s->visitMark = zeroQueued;
      }
      queue->Append(s);
    }
  }
  InternalVector::Release(queue);
}

Block** CFG::GetFrequencyOrder() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<Block*>* buckets[kTopLevel + 1];
  for (Vector<Block*>*& v : buckets) v = Vector<Block*>::Create(scratch);
  uint32_t n = 0;
  for (DListNode* p = blocks.First(); p != nullptr; p = p->Next()) {
    Block* b = AsBlock(p);
    int32_t level = b->execFrequency;
    if (level < 0) level = 0;
    if (level > kTopLevel) level = kTopLevel;
    buckets[level]->Append(b);
    ++n;
  }
  Block** order = static_cast<Block**>(compiler->MakeAp(Compiler::kIRArena)->Calloc(size_t{n} + 1, sizeof(Block*)));
  uint32_t k = 1;
  for (int level = kTopLevel; level >= 0; --level) {
    Vector<Block*>* v = buckets[level];
    for (uint32_t i = v->Count(); i-- > 0;) order[k++] = (*v)[i];
  }
  frequencyOrder = order;
  return frequencyOrder;
}

void CFG::PlaceBlocksInReversedPostOrder() {
  if (entryBlock == nullptr) return;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<Block*>* stack = Vector<Block*>::Create(scratch);
  Vector<Block*>* result = Vector<Block*>::Create(scratch);
  // A fresh stamp, so that the marks of this walk never read as the marks of
  // another one.
  const int32_t mark = static_cast<int32_t>(++visitStamp);
  entryBlock->visitMark = mark;
  stack->Append(entryBlock);
  while (stack->Count() != 0) {
    Block* b = (*stack)[stack->Count() - 1];
    bool pushed = false;
    Vector<Block*>* succ = b->successors;
    for (uint32_t i = 0; i < succ->Count(); ++i) {
      Block* s = (*succ)[i];
      if (s == nullptr || s->visitMark == mark) continue;
      s->visitMark = mark;
      stack->Append(s);
      pushed = true;
    }
    if (!pushed) {
      stack->Remove(stack->Count() - 1);
      result->Append(b);
    }
  }
  // Every block leaves the list; the reached ones come back in reversed order.
  blocks.head.next = &blocks.tail;
  blocks.tail.prev = &blocks.head;
  for (uint32_t i = result->Count(); i-- > 0;) Append(*(*result)[i]);
}
