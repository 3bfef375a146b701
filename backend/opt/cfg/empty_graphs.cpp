// Removal of empty graphs: after the rewrite phase, ifs and loops whose
// regions compute nothing, while loops that only count a variable nobody
// reads, and empty plain blocks between plain blocks leave the block graph;
// an if with an empty then side and a busy else side has its sides swapped.
//
// Whole walks repeat until one changes nothing, and each region test walks
// its nested regions again: the cost is about blocks times nesting depth.
#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

// The op kinds of the compares an exit test is made of (IrCmp1D, IrCmp1S,
// IrCmp2).
constexpr uint32_t kCompareKinds[] = {8, 12, 13};

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }

// The live instructions of b besides its markers, and the first of them.
int InstCount(const Block* b, IRInst** first = nullptr) {
  int n = 0;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) == 0) continue;
    if (n == 0 && first != nullptr) *first = i;
    ++n;
  }
  return n;
}

bool IsEmptyPlain(const Block* b) { return b != nullptr && b->IsSimple() && InstCount(b) == 0; }
bool PlainOrEntry(const Block* b) { return b != nullptr && (b->IsSimple() || b->IsEntry()); }
bool PlainOrExit(const Block* b) { return b != nullptr && (b->IsSimple() || b->IsExit()); }

bool IsCompareKind(const IRInst* c) {
  for (uint32_t k : kCompareKinds) {
    if (c->opInfo->opKind == k) return true;
  }
  return false;
}

// v is one of the source operands of x (those its operation reads).
bool ReadsAsSource(const IRInst* x, const IRInst* v) {
  int n = OperationInputCount(x);
  for (int k = 1; k <= n; ++k) {
    if (x->GetParm(k) == v) return true;
  }
  return false;
}

// The first successor of f that is a plain block or the exit block.
Block* PlainSuccessor(Block* f) {
  for (uint32_t i = 0; i < f->NumSuccessors(); ++i) {
    Block* s = f->GetSuccessor(static_cast<int>(i));
    if (PlainOrExit(s)) return s;
  }
  return nullptr;
}

// The next block of the walk: a missing one means the graph is broken.
Block* Continuation(CFG* cfg, Block* b) {
  if (b == nullptr) cfg->compiler->FailWithoutRetry(kResultInternal);
  return b;
}

}  // namespace

bool CFG::GraphCanBeRemoved(Block* start, Block* end) {
  if (InstCount(end) != 0) return false;
  const bool loopRegion = start->IsLoopHeader();
  uint32_t stamp = ++visitStamp;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<Block*>* queue = Vector<Block*>::Create(scratch);
  uint32_t head = 0;
  for (Block* b = start;;) {
    if (b->IsIfHeader() || b->IsLoopHeader()) {
      if (InstCount(b) > 1) return false;
    } else {
      if (InstCount(b) != 0 || b->IsCall() || b->IsInlineFuncEnd()) return false;
      if (!loopRegion && (b->IsBreak() || b->IsContinue())) return false;
    }
    for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
      Block* s = b->GetSuccessor(static_cast<int>(i));
      if (s == nullptr || s == end || s->visitMark == static_cast<int32_t>(stamp)) continue;
      s->visitMark = static_cast<int32_t>(stamp);
      queue->Append(s);
    }
    if (head == queue->Count()) return true;
    b = (*queue)[head++];
  }
}

bool CFG::WhileLoopCanBeRemoved(Block* loop) {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<LoopHeader*>* work = Vector<LoopHeader*>::Create(scratch);
  work->Append(static_cast<LoopHeader*>(loop));
  while (work->Count() != 0) {
    LoopHeader* l = (*work)[work->Count() - 1];
    work->Remove(work->Count() - 1);
    IRInst* phi = nullptr;
    if (InstCount(l, &phi) != 2 || phi->opInfo->opcode != OpTables::IrPhi) return false;
    if (phi->numOutputs < 1 || phi->NumWrittenChannel() != 1 || phi->NumUses(this) != 2) return false;
    IRInst* inc = phi->GetParm(2);
    if (inc == nullptr || inc->NumUses(this) != 1 || !ReadsAsSource(inc, phi) || inc->block == nullptr) return false;
    Block* incBlock = inc->block;
    Block* h = PredecessorAt(incBlock, 0);
    if (h == nullptr || !h->IsIfHeader()) return false;
    auto* ih = static_cast<IfHeader*>(h);
    IRInst* cmp = nullptr;
    if (InstCount(ih, &cmp) != 1 || !IsCompareKind(cmp) || !ReadsAsSource(cmp, phi)) return false;
    auto isExit = [](Block* side) {
      return IsEmptyPlain(side) && SuccessorAt(side, 0) != nullptr && SuccessorAt(side, 0)->IsBreak();
    };
    Block* counting = nullptr;
    if (isExit(ih->thenBlock)) {
      counting = ih->elseBlock;
    } else if (isExit(ih->elseBlock)) {
      counting = ih->thenBlock;
    } else {
      return false;
    }
    IRInst* only = nullptr;
    if (counting == nullptr || !counting->IsSimple() || InstCount(counting, &only) != 1 || only != inc ||
        SuccessorAt(counting, 0) != ih->footer) {
      return false;
    }
    // The rest of the body computes nothing either.
    auto stretch = [&](Block* from, Block* to) {
      for (Block* b = from; b != to;) {
        if (b == nullptr) return false;
        if (IsEmptyPlain(b)) {
          b = SuccessorAt(b, 0);
        } else if (b->IsIfHeader()) {
          auto* h2 = static_cast<IfHeader*>(b);
          if (h2->footer == nullptr || !GraphCanBeRemoved(h2, h2->footer)) return false;
          b = SuccessorAt(h2->footer, 0);
        } else if (b->IsLoopHeader()) {
          auto* l2 = static_cast<LoopHeader*>(b);
          if (l2->postLoopFooter == nullptr) return false;
          if (l2->whileForm) {
            work->Append(l2);
          } else if (!GraphCanBeRemoved(l2, l2->postLoopFooter)) {
            return false;
          }
          b = SuccessorAt(l2->postLoopFooter, 0);
        } else {
          return false;
        }
      }
      return true;
    };
    if (!stretch(SuccessorAt(l, 0), ih)) return false;
    if (ih->footer == nullptr || !stretch(SuccessorAt(ih->footer, 0), l->loopFooter)) return false;
  }
  return true;
}

bool CFG::RemoveEmptyGraphs() {
  if (blocks.First() == nullptr) return false;
  bool removedAny = false;
  for (;;) {
    bool changed = false;
    for (Block* b = static_cast<Block*>(blocks.First()); b != nullptr;) {
      Block* next = NextBlock(b);
      Block* regionEnd = nullptr;
      if (b->IsIfHeader()) {
        auto* h = static_cast<IfHeader*>(b);
        IfFooter* f = h->footer;
        if (f != nullptr && GraphCanBeRemoved(h, f)) {
          regionEnd = f;
        } else if (compiler->OptFlagIsOn(43) && h->thenBlock != nullptr && h->elseBlock != nullptr &&
                   h->thenBlock->NumSuccessors() <= 1 && SuccessorAt(h->thenBlock, 0) == f &&
                   InstCount(h->thenBlock) == 0 && InstCount(h->elseBlock) >= 1) {
          IfInvertCondition(h);
          changed = true;
          b = Continuation(this, h->thenBlock);
          continue;
        }
      } else if (IsEmptyPlain(b) && b->NumPredecessors() == 1 && b->NumSuccessors() == 1 &&
                 PlainOrEntry(PredecessorAt(b, 0)) && PlainOrExit(SuccessorAt(b, 0))) {
        Block* p = PredecessorAt(b, 0);
        Block* s = SuccessorAt(b, 0);
        if (s->domParent == b) s->domParent = b->domParent;
        b->Splice(p, s);
        DestroyBlock(b);
        changed = true;
        b = s;
        continue;
      } else if (b->IsLoopHeader()) {
        auto* l = static_cast<LoopHeader*>(b);
        PostLoopFooter* f = l->postLoopFooter;
        bool removable = false;
        if (f != nullptr) {
          removable = l->whileForm && InstCount(l) >= 2 ? WhileLoopCanBeRemoved(l) : GraphCanBeRemoved(l, f);
        }
        if (removable) regionEnd = f;
      }
      if (regionEnd != nullptr) {
        Block* p = PredecessorAt(b, 0);
        Block* s = PlainSuccessor(regionEnd);
        KillInstsInPath(b, regionEnd);
        KillGraph(b, regionEnd);
        bool fused = FuseAdjacentSimpleBlocks(p, s);
        changed = true;
        b = Continuation(this, fused ? SuccessorAt(p, 0) : s);
        continue;
      }
      b = next;
    }
    if (!changed) {
      // Later passes walk the dominator tree: it must not name a destroyed
      // block.
      if (removedAny) Dominator::Run(this);
      return removedAny;
    }
    removedAny = true;
    InvalidateBlockOrders();
    if (compiler->OptFlagIsOn(23)) EliminateDeadCode(false);
  }
}
