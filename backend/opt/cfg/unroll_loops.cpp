// Loop unrolling: the decisions (which loop, how many copies, the size
// limits), the full unrolling of a loop before SSA form and the removal of a
// loop that never runs.
//
// Built so far: every decision, the size policy, the removal of a loop with a
// trip count of 0 and full unrolling before SSA form of a loop without jumps
// whose body reads no loop index. Every other loop (partial unrolling, SSA
// form, loop-indexed bodies) is refused and stays a loop, which is what the
// retry without unrolling compiles anyway.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/hw_limits.h"

namespace {

// Largest last index of an index-addressed loop.
constexpr int64_t kLoopIndexLimit = 256;
// No unrolling may leave more instruction-list entries than this (markers
// included): 64 times the pre-SSA program limit, far above any code-size
// limit, so a program above it cannot fold down to fit; it bounds one
// unrolling to tens of megabytes of IR.
constexpr int64_t kUnrollHardCap = 65536;

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }
Block* PrevBlock(Block* b) { return static_cast<Block*>(b->Prev()); }
bool InSsa(const CFG* cfg) { return (cfg->flags & kCfgSsaForm) != 0; }

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The last body block (the loop footer's first predecessor); null when the
// body has no block or the footer is not reached.
Block* LastBodyBlock(LoopHeader* l) {
  Block* last = l->loopFooter != nullptr ? PredecessorAt(l->loopFooter, 0) : nullptr;
  return last == l ? nullptr : last;
}

// The body blocks in block-list order, each with its linear index.
int NumberBody(LoopHeader* l) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return 0;
  int n = 0;
  for (Block* b = NextBlock(l); b != nullptr; b = NextBlock(b)) {
    b->linearIndex = n++;
    if (b == last) break;
  }
  return n;
}

int64_t BodySize(LoopHeader* l, HwLimits* t) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return 0;
  int64_t size = 0;
  for (Block* b = NextBlock(l); b != nullptr; b = NextBlock(b)) {
    size += t->NumInstructionsForUnrolling(b);
    if (b == last) break;
  }
  return size;
}

int64_t ProgramSize(CFG* cfg, HwLimits* t) {
  int64_t size = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    size += t->NumInstructionsForUnrolling(static_cast<Block*>(n));
  }
  return size;
}

bool BodyUsesLoopIndex(LoopHeader* l) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return false;
  for (Block* b = NextBlock(l); b != nullptr; b = NextBlock(b)) {
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if ((i->flags & kInstAlive) != 0 && i->UsesLoopIndex()) return true;
    }
    if (b == last) break;
  }
  return false;
}

// A loop-index instruction in the header of a nested repeat loop would have
// to move to the enclosing loop's header; that move is not built.
bool NeedsLoopIndexMove(LoopHeader* l) {
  if (!l->repeat || l->enclosingLoop == nullptr) return false;
  for (DListLink* p = l->entryInst->next; p != l->exitInst; p = p->next) {
    IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) != 0 && i->opInfo->opcode == OpTables::IrLoopIndex) return true;
  }
  return false;
}

// Moves the instructions of from (besides its markers) to a, after a's phis.
void MoveInstsToAfterPhis(Block* from, Block* a, bool killPhis, CFG* cfg) {
  IRInst* m = a->FirstAfterPhis();
  for (DListLink* p = from->entryInst->next; p != from->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    i->DListNode::Remove();
    if (m != nullptr) {
      a->InsertBefore(*m, *i);
    } else {
      a->InsertBefore(*a->exitInst, *i);
    }
    i->block = a;
    if (killPhis && (i->flags & kInstAlive) != 0 && i->opInfo->opcode == OpTables::IrPhi) {
      KillInstReleasingInputs(cfg, i);
    }
  }
}

}  // namespace

bool IsLoopIterationNum(int value, int count, int start, int step) {
  int64_t d = static_cast<int64_t>(value) - start;
  int64_t k;
  if (step == 0) {
    k = 0;
  } else if (step == -1) {
    k = static_cast<int64_t>(start) - value;
  } else {
    k = d / step;
  }
  return d == k * step && k >= 0 && k < count;
}

bool Compiler::UnrolledLoopTooBig(LoopHeader* l, int64_t unrolledSize, int64_t programSize,
                                  int64_t bodySize) const {
  if (l->usesLoopIndex) {
    int64_t lastIndex = -1;
    if (l->counterType == 1) {
      lastIndex = static_cast<int64_t>(l->loopInit.i) + static_cast<int64_t>(l->LoopIters()) * l->loopIncrement.i;
    }
    if (lastIndex > kLoopIndexLimit) return true;
  }
  if (target->LoopHasTooManyCF(l)) return true;
  CFG* g = l->cfg != nullptr ? l->cfg : currentCfg;
  bool ssa = g != nullptr && InSsa(g);
  int64_t bodyLimit = ssa ? 256 : 4096;
  int64_t programLimit = ssa ? int64_t{target->unrollBudget} : 2 * int64_t{target->unrollBudget};
  if (bodySize > bodyLimit || programSize > programLimit) return true;
  if (retry.retries >= 1 && unrolledSize > retry.unrollBudget) return true;
  return false;
}

int CFG::UnrollFactor(LoopHeader* l, int bodySize, int factor, bool& full) {
  if (factor == -1) {
    if (l->whileForm) {
      factor = 4;
      full = false;
    } else {
      int x = l->LoopIters();
      if (l->breakCount >= 1) {
        full = false;
        if (x < 5 || x % 4 != 0) return -1;
        factor = 4;
      } else {
        if (x < 0) return x;
        factor = x;
      }
    }
  }
  HwLimits* t = compiler->target;
  int64_t program = ProgramSize(this, t);
  int64_t body = bodySize != -1 ? bodySize : BodySize(l, t);
  if (factor < 1) return factor;
  int asked = factor;
  if (compiler->UnrolledLoopTooBig(l, body * factor, program + body * (factor - 1), body)) {
    if (!l->repeat) return -1;
    if (!compiler->OptFlagIsOn(57) && !compiler->OptFlagIsOn(58)) return -1;
    if (factor >= 5 && factor % 4 == 0 && !compiler->UnrolledLoopTooBig(l, body * 4, program + body * 3, body)) {
      factor = 4;
      full = false;
    }
  }
  int32_t size = Clamp32(body * asked);
  if (size > compiler->retry.largestUnrollFactor) compiler->retry.largestUnrollFactor = size;
  return factor;
}

void CFG::UnrollSetLoopBlockLinearIndex(LoopHeader* l) { NumberBody(l); }

void CFG::UnrollDeleteLoopBody(LoopHeader* l) {
  if (InSsa(this)) {
    // The loop never runs: every reader of a header phi or of what the
    // post-loop footer computes reads the value from outside the loop.
    bool useLists = (flags & kCfgUseLists) != 0;
    PostLoopFooter* plf = l->postLoopFooter;
    for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
      auto* b = static_cast<Block*>(n);
      for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
        IRInst* x = AsInst(p);
        if ((x->flags & kInstAlive) == 0) continue;
        for (int k = 1; k <= x->numInputs; ++k) {
          IRInst* d = x->GetParm(k);
          if (d == nullptr || d == x) continue;
          bool headerPhi = d->block == l && d->opInfo->opcode == OpTables::IrPhi;
          if (!headerPhi && d->block != plf) continue;
          IRInst* v = d->GetParm(1);
          if (v == nullptr) continue;
          bool pw = k == x->numInputs && (x->flags & kInstPartialWrite) != 0;
          if (pw) {
            x->SetPWInput(v, useLists, compiler);
          } else {
            x->SetParm(k, v, useLists, compiler);
          }
          v->useCount = std::max<int64_t>(v->useCount, useCountBase) + 1;
        }
      }
    }
  }
  Block* pre = LoopEntryPredecessor(l);
  Block* a = SuccessorAt(l->postLoopFooter, 0);
  Block* last = LastBodyBlock(l);
  if (last != nullptr) {
    Block* first = NextBlock(l);
    for (Block* b = last;;) {
      Block* prev = PrevBlock(b);
      bool done = b == first;
      DestroyBlock(b);
      if (done) break;
      b = prev;
    }
  }
  if (pre != nullptr) pre->RemoveSuccessorByValue(l);
  if (a != nullptr) a->RemovePredecessorByValue(l->postLoopFooter);
  if (pre != nullptr && a != nullptr) {
    Block::MakePredAndSuccEdge(pre, a);
    a->domParent = pre;
  }
}

void CFG::UnrollMoveLoopInstDeleteLoopStruct(LoopHeader* l) {
  for (DListLink* p = l->entryInst->next; p != l->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    if ((i->flags & kInstAlive) == 0) continue;
    uint32_t op = i->opInfo->opcode;
    if (op == OpTables::IrPhi && InSsa(this)) {
      // The phi's entering value loses the phi as a reader.
      if (IRInst* d = i->GetParm(1)) --d->useCount;
    }
    if (op == OpTables::IrLoopIndex || op == OpTables::IrLoopStart || op == OpTables::IrPhi) {
      KillInstReleasingInputs(this, i);
    }
  }
  l->loopInst = nullptr;
  LoopFooter* lf = l->loopFooter;
  PostLoopFooter* plf = l->postLoopFooter;
  Block* exit = lf != nullptr ? NextBlock(lf) : nullptr;
  Block* a = plf != nullptr ? SuccessorAt(plf, 0) : nullptr;
  if (a != nullptr) {
    if (exit != nullptr && exit != plf) MoveInstsToAfterPhis(exit, a, false, this);
    MoveInstsToAfterPhis(plf, a, true, this);
  }
  if (lf != nullptr) DestroyBlock(lf);
  if (plf != nullptr) DestroyBlock(plf);
  if (exit != nullptr && exit != plf && exit != a) DestroyBlock(exit);
  DestroyBlock(l);
}

bool CFG::UnrollLoop(LoopHeader* l) {
  Compiler* c = compiler;
  bool ssa = InSsa(this);
  // ---- decisions ----
  if ((l->breakCount >= 1 || l->continueCount >= 1) && !c->OptFlagIsOn(57) && !c->OptFlagIsOn(58)) return false;
  if (l->breakCount == 1 && !ssa) return false;
  if (ssa && l->whileForm && l->exitTestBreak != nullptr) return false;
  bool full = l->breakCount < 1 && !l->whileForm;
  if (!l->whileForm && !l->LoopConstantIsValidInt()) return false;
  if (l->loopFooter == nullptr || l->postLoopFooter == nullptr) return false;
  if (NeedsLoopIndexMove(l)) return false;
  int count = l->whileForm ? 4 : l->LoopIters();
  // A LOOP loop whose last index leaves the int32 range cannot be indexed.
  if (!l->repeat && !l->whileForm && count >= 1) {
    int64_t lastIndex = static_cast<int64_t>(l->LowIndex()) + static_cast<int64_t>(count - 1) * l->IncrementForIndex();
    if (lastIndex < INT32_MIN || lastIndex > INT32_MAX) return false;
  }
  if (count == 0) {
    UnrollDeleteLoopBody(l);
    UnrollMoveLoopInstDeleteLoopStruct(l);
    return true;
  }
  Block* last = LastBodyBlock(l);
  Block* pre = LoopEntryPredecessor(l);
  HwLimits* t = c->target;
  int64_t body = BodySize(l, t);
  if (c->OptFlagIsOn(170)) count = UnrollFactor(l, Clamp32(body), -1, full);
  if (count < 0) return false;
  if (!l->repeat && !l->whileForm && !full) return false;
  if (!full && ssa && !c->OptFlagIsOn(58)) return false;
  // Hard cap, in every mode.
  if (count >= 2 && ProgramSize(this, t) + body * (count - 1) > kUnrollHardCap) return false;
  // Not built yet: partial unrolling, unrolling in SSA form and the
  // instantiation of loop indices. Such a loop stays a loop.
  if (!full || ssa || l->continueCount >= 1 || BodyUsesLoopIndex(l)) return false;
  if (last == nullptr || pre == nullptr) return false;
  Block* after = SuccessorAt(l->postLoopFooter, 0);
  if (after == nullptr) return false;

  // ---- full unrolling before SSA form ----
  int n = NumberBody(l);
  Block* first = NextBlock(l);
  for (Block* b = first;; b = NextBlock(b)) {
    if ((b->IsBreak() || b->IsContinue()) && static_cast<BreakOrContinueBlock*>(b)->loop == l) return false;
    if (b == last) break;
  }
  // The body moves out one loop level.
  for (Block* b = first;; b = NextBlock(b)) {
    --b->loopDepth;
    if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->enclosingLoop == l) {
      static_cast<LoopHeader*>(b)->enclosingLoop = l->enclosingLoop;
    }
    if (b == last) break;
  }
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Block** body_ = static_cast<Block**>(scratch->Malloc(sizeof(Block*) * static_cast<size_t>(n)));
  Block** copies = static_cast<Block**>(scratch->Malloc(sizeof(Block*) * static_cast<size_t>(n)));
  {
    int i = 0;
    for (Block* b = first; i < n; b = NextBlock(b)) body_[i++] = b;
  }
  auto copyOf = [&](Block* b) -> Block* {
    if (b == nullptr || b->linearIndex < 0 || b->linearIndex >= n || body_[b->linearIndex] != b) return b;
    return copies[b->linearIndex];
  };
  Block* q = last;
  for (int k = 1; k < count; ++k) {
    Block* placeAfter = q;
    for (int i = 0; i < n; ++i) {
      Block* b = body_[i];
      Block* cb = b->Clone();
      copies[i] = cb;
      cb->cfg = this;
      if (cb->IsCall()) {
        SubrEntryBlock* callee = static_cast<CallBlock*>(cb)->calleeEntry;
        if (callee != nullptr) callee->callers->Append(static_cast<CallBlock*>(cb));
      }
      for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
        IRInst* x = AsInst(p);
        if ((x->flags & kInstAlive) == 0) continue;
        IRInst* y = x->Clone(c, false);
        y->block = cb;
        if (b->IsIfHeader() && static_cast<IfHeader*>(b)->condition == x) static_cast<IfHeader*>(cb)->condition = y;
        if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->loopInst == x) static_cast<LoopHeader*>(cb)->loopInst = y;
        BUAndDAppendValidate(y, cb);
        if ((y->flags & kInstRoot) != 0) AddToRootSet(y);
      }
      InsertAfter(*placeAfter, *cb);
      placeAfter = cb;
    }
    // Edges inside the copy mirror the body's, in its predecessor order.
    for (int i = 1; i < n; ++i) {
      Block* b = body_[i];
      for (uint32_t j = 0; j < b->NumPredecessors(); ++j) {
        Block* p = b->GetPredecessor(static_cast<int>(j));
        Block* cp = copyOf(p);
        if (cp != p) Block::MakePredAndSuccEdge(cp, copies[i]);
      }
    }
    Block::MakePredAndSuccEdge(q, copies[0]);
    for (int i = 0; i < n; ++i) {
      Block* b = body_[i];
      Block* cb = copies[i];
      cb->domParent = b->domParent == l ? q : copyOf(b->domParent);
      if (b->IsIfHeader()) {
        auto* h = static_cast<IfHeader*>(b);
        auto* ch = static_cast<IfHeader*>(cb);
        ch->footer = static_cast<IfFooter*>(copyOf(h->footer));
        ch->thenBlock = copyOf(h->thenBlock);
        ch->elseBlock = copyOf(h->elseBlock);
        ch->enclosingIf = static_cast<IfHeader*>(copyOf(h->enclosingIf));
      } else if (b->IsIfFooter()) {
        static_cast<IfFooter*>(cb)->header = static_cast<IfHeader*>(copyOf(static_cast<IfFooter*>(b)->header));
      } else if (b->IsLoopFooter()) {
        static_cast<LoopFooter*>(cb)->header = static_cast<LoopHeader*>(copyOf(static_cast<LoopFooter*>(b)->header));
      } else if (b->IsPostLoopFooter()) {
        auto* f = static_cast<PostLoopFooter*>(b);
        static_cast<PostLoopFooter*>(cb)->header = static_cast<LoopHeader*>(copyOf(f->header));
      } else if (b->IsLoopHeader()) {
        auto* h = static_cast<LoopHeader*>(b);
        auto* ch = static_cast<LoopHeader*>(cb);
        ch->loopFooter = static_cast<LoopFooter*>(copyOf(h->loopFooter));
        ch->postLoopFooter = static_cast<PostLoopFooter*>(copyOf(h->postLoopFooter));
        ch->enclosingLoop = static_cast<LoopHeader*>(copyOf(h->enclosingLoop));
        ch->exitTestBreak = static_cast<BreakBlock*>(copyOf(h->exitTestBreak));
        // A copied loop counts like the original.
        ch->loopInit = h->loopInit;
        ch->loopIncrement = h->loopIncrement;
        ch->counterType = h->counterType;
      } else if (b->IsBreak() || b->IsContinue()) {
        auto* j = static_cast<BreakOrContinueBlock*>(b);
        static_cast<BreakOrContinueBlock*>(cb)->loop = static_cast<LoopHeader*>(copyOf(j->loop));
      }
    }
    q = copies[n - 1];
  }
  InvalidateBlockOrders();

  // The loop structure goes: pre leads to the first body block, the last
  // block placed to the block after the loop.
  first->domParent = pre;
  pre->ReplaceSuccessorInPlace(l, first);
  first->ReplacePredecessorInPlace(l, pre);
  Block::RemovePredAndSuccEdge(last, l->loopFooter);
  after->RemovePredecessorByValue(l->postLoopFooter);
  l->postLoopFooter->RemoveSuccessorByValue(after);
  Block::MakePredAndSuccEdge(q, after);
  after->DListNode::Remove();
  after->DListNode::InsertAfter(q);
  after->cfg = this;
  after->domParent = q;
  InvalidateBlockOrders();
  // Nothing leads to the removed loop's blocks any more, and after has
  // left the list between them: its instructions stay where they are.
  UnrollMoveLoopInstDeleteLoopStruct(l);
  return true;
}

bool RunUnrollLoops(CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (c->retry.unrollBudget < 1) return false;
  if (!c->OptFlagIsOn(5) && (cfg->flags & kCfgLoopIndexOutsideLoop) != 0) return false;
  bool ssa = InSsa(cfg);
  if (ssa ? !c->OptFlagIsOn(41) : !c->OptFlagIsOn(3)) return false;
  bool countLoops = cfg->loopsSeen < 1;
  bool any = false;
  for (Block* b = static_cast<Block*>(cfg->blocks.Last()); b != nullptr;) {
    Block* before = PrevBlock(b);
    if (b->IsLoopHeader()) {
      if (countLoops) ++cfg->loopsSeen;
      if (!(ssa && cfg->ssaUnrollCount >= c->unrolledLoopLimit) && cfg->UnrollLoop(static_cast<LoopHeader*>(b))) {
        any = true;
        ++(ssa ? cfg->ssaUnrollCount : cfg->preSsaUnrollCount);
      }
    }
    b = before;
  }
  return any;
}
