// Removal of a dead single-entry, single-exit region: a loop that does
// nothing or was replaced by one pass, an empty if, the dead side of an if
// whose condition is known.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }

}  // namespace

void CFG::KillInstsInPath(Block* start, Block* end) {
  if (start == nullptr) return;
  Block* beyond = end != nullptr ? SuccessorAt(end, 0) : nullptr;
  InternalVector* work = InternalVector::Create(compiler->MakeAp(Compiler::kScratchArena), 8);
  work->Append(start);
  while (work->Count() != 0) {
    Block* b = static_cast<Block*>(*work->At(work->Count() - 1));
    work->Remove(work->Count() - 1);
    b->pathMark = 1;
    if (b->IsIfHeader()) {
      // Only the condition goes: what else the header holds may still be
      // moved out by the caller.
      auto* h = static_cast<IfHeader*>(b);
      if (h->condition != nullptr && (h->condition->flags & kInstAlive) != 0) {
        KillInstReleasingInputs(this, h->condition);
      }
      h->condition = nullptr;
    } else {
      for (DListLink* p = b->entryInst->next; p != b->exitInst;) {
        IRInst* inst = AsInst(p);
        p = p->next;
        // A killed instruction never stays in the root set, whatever its
        // kind: the set would name a dead instruction.
        if ((inst->flags & kInstAlive) != 0) KillInstReleasingInputs(this, inst);
      }
    }
    if (b == end) continue;
    // Back edges and jumps out of loops are not followed.
    for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
      Block* s = b->GetSuccessor(static_cast<int>(i));
      if (s == nullptr || s == beyond || s->pathMark >= 1) continue;
      if (s->IsLoopFooter() || s->IsBreak() || s->IsContinue()) continue;
      work->Append(s);
    }
  }
}

void CFG::KillGraph(Block* start, Block* end) {
  if (start == nullptr || end == nullptr || start == end) return;
  Block* p = PredecessorAt(start, 0);
  Block* s = SuccessorAt(end, 0);
  if (p != nullptr) p->RemoveSuccessorByValue(start);
  if (s != nullptr) s->RemovePredecessorByValue(end);
  if (p != nullptr && s != nullptr) {
    Block::MakePredAndSuccEdge(p, s);
    s->domParent = p;
  }

  // Every block of the region goes: those from start to end in block-list
  // order (a block that only leads to a loop footer, after a break, is not
  // reached from start) and those a walk from start reaches. The set is
  // complete before anything is destroyed, so that no block keeps an edge to
  // a destroyed one.
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  InternalVector* doomed = InternalVector::Create(scratch, 16);
  uint32_t stamp = ++visitStamp;
  auto take = [&](Block* b) {
    if (b == nullptr || b->visitMark == static_cast<int32_t>(stamp)) return;
    b->visitMark = static_cast<int32_t>(stamp);
    doomed->Append(b);
  };
  bool endFollows = false;
  for (Block* b = NextBlock(start); b != nullptr; b = NextBlock(b)) {
    if (b == end) {
      endFollows = true;
      break;
    }
  }
  take(start);
  if (endFollows) {
    for (Block* b = NextBlock(start); b != end; b = NextBlock(b)) take(b);
  }
  end->visitMark = static_cast<int32_t>(stamp);
  for (uint32_t i = 0; i < doomed->Count(); ++i) {
    Block* b = static_cast<Block*>(*doomed->At(i));
    if (b->IsLoopHeader()) take(static_cast<LoopHeader*>(b)->loopFooter);
    if (b->IsIfHeader()) take(static_cast<IfHeader*>(b)->footer);
    // A jump's target is its loop's footer: inside the region when the loop
    // is, and never to be destroyed when it is not.
    if (b->IsBreak() || b->IsContinue()) continue;
    for (uint32_t k = 0; k < b->NumSuccessors(); ++k) take(b->GetSuccessor(static_cast<int>(k)));
  }
  doomed->Append(end);

  // A jump whose loop stays (a break of an enclosing loop inside a dead if
  // side) no longer counts for that loop.
  auto doomedHas = [&](const Block* x) { return x != nullptr && x->visitMark == static_cast<int32_t>(stamp); };
  for (uint32_t i = 0; i < doomed->Count(); ++i) {
    Block* b = static_cast<Block*>(*doomed->At(i));
    if (!b->IsBreak() && !b->IsContinue()) continue;
    LoopHeader* l = static_cast<BreakOrContinueBlock*>(b)->loop;
    if (l == nullptr || doomedHas(l)) continue;
    if (b->IsBreak()) {
      --l->breakCount;
      if (l->exitTestBreak == b) l->exitTestBreak = nullptr;
    } else {
      --l->continueCount;
    }
  }
  for (uint32_t i = 0; i < doomed->Count(); ++i) DestroyBlock(static_cast<Block*>(*doomed->At(i)));
}
