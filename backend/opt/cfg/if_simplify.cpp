// Operations on single ifs and the clean-up after them: inversion of an if,
// the end of a path, the collapse of an if with a known outcome to its live
// side, and the removal of unreachable blocks.
#include <utility>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr int32_t kDeletionMark = 2;

Block* Next(Block* b) {
  DListNode* n = b->Next();
  return n != nullptr ? static_cast<Block*>(n) : nullptr;
}

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

bool IsJump(const Block* b) { return b->IsBreak() || b->IsContinue(); }

int SlotOf(Vector<Block*>* list, const Block* x) {
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if ((*list)[i] == x) return static_cast<int>(i);
  }
  return -1;
}

void SwapSlots(Vector<Block*>* list, int a, int b) {
  Block* t = (*list)[static_cast<uint32_t>(a)];
  (*list)[static_cast<uint32_t>(a)] = (*list)[static_cast<uint32_t>(b)];
  (*list)[static_cast<uint32_t>(b)] = t;
}

template <class F>
void ForEachLivePhi(Block* b, F&& f) {
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) != 0 && i->opInfo->opcode == OpTables::IrPhi) f(i);
  }
}

void SwapOperands(IRInst* inst, int a, int b) {
  std::swap(*inst->GetOperand(a), *inst->GetOperand(b));
  if (a <= 5 && b <= 5) std::swap(inst->operandWords[a], inst->operandWords[b]);
}

// In b's dominator children, old gives its place to nu (nu is added when
// old is not there).
void ReplaceDomChild(Block* b, Block* old, Block* nu) {
  int slot = SlotOf(b->domChildren, old);
  if (slot >= 0) {
    (*b->domChildren)[static_cast<uint32_t>(slot)] = nu;
  } else if (SlotOf(b->domChildren, nu) < 0) {
    b->AddDomChild(nu);
  }
}

}  // namespace

// ------------------------------------------------------------------ inversion

Block* CFG::IfInvertCondition(IfHeader* h) {
  Block* oldThen = h->thenBlock;
  Block* oldElse = h->elseBlock;
  IfFooter* f = h->footer;
  if (oldThen == nullptr || oldElse == nullptr || f == nullptr) return h;
  h->thenBlock = oldElse;
  h->elseBlock = oldThen;
  // The first successor stays the then side.
  int t = SlotOf(h->successors, oldThen);
  int e = SlotOf(h->successors, oldElse);
  if (t >= 0 && e >= 0) SwapSlots(h->successors, t, e);
  // The footer's first predecessor stays the end of the then side; the phis'
  // inputs follow the predecessors.
  if (f->NumPredecessors() == 2) {
    SwapSlots(f->predecessors, 0, 1);
    ForEachLivePhi(f, [](IRInst* phi) {
      if (phi->numInputs >= 2) SwapOperands(phi, 1, 2);
    });
  }
  // The old then side moves behind the old else side in the block list.
  for (Block* b = oldThen; b != nullptr && b != oldElse && b != f;) {
    Block* n = Next(b);
    b->Remove();
    InsertBefore(*f, *b);
    b = n;
  }
  if (IRInst* cond = h->condition) {
    // A relation word outside the operators counts as none.
    OpTables::RelOp now = GetRelOp(cond);
    if (now < OpTables::RelOpEqual || now > OpTables::RelOpNone) now = OpTables::RelOpNone;
    OpTables::RelOp r = OpTables::Complement_RelOpTable[now];
    SetRelOp(cond, r);
    IRInst* def = cond->GetParm(1);
    if (def != nullptr && (def->flags & kInstSetsPredicate) != 0) def->predSense = static_cast<uint32_t>(r);
  }
  InvalidateBlockOrders();
  return h;
}

// ----------------------------------------------------------------- path end

Block* FindPathEnd(Block* b, bool& endsInJump) {
  if (b == nullptr || b->IsExit()) return b;
  while (!IsJump(b)) {
    if (b->IsIfHeader()) {
      Block* f = static_cast<IfHeader*>(b)->footer;
      if (f == nullptr) return b;
      b = f;
    } else if (b->IsLoopHeader()) {
      Block* f = static_cast<LoopHeader*>(b)->postLoopFooter;
      if (f == nullptr) return b;
      b = f;
    }
    Block* s = SuccessorAt(b, 0);
    if (s == nullptr || s->IsIfFooter() || s->IsLoopFooter() || s->IsPostLoopFooter()) return b;
    b = s;
    if (b->IsExit()) return b;
  }
  endsInJump = true;
  return b;
}

// ---------------------------------------------------------------- live path

namespace {

// The footers that close the construct b opens; none for other blocks.
struct Closing {
  Block* blocks[2] = {nullptr, nullptr};
  Block* const* begin() const { return blocks; }
  Block* const* end() const { return blocks + 2; }
};
Closing ClosingBlocks(Block* b) {
  Closing c;
  if (b->IsIfHeader()) {
    c.blocks[0] = static_cast<IfHeader*>(b)->footer;
  } else if (b->IsLoopHeader()) {
    c.blocks[0] = static_cast<LoopHeader*>(b)->loopFooter;
    c.blocks[1] = static_cast<LoopHeader*>(b)->postLoopFooter;
  }
  return c;
}

// The edge s -> u goes, together with the inputs that u's phis (when they
// are placed already) had for it. False when there is no such edge.
bool DropEdge(Block* s, Block* u) {
  int slot = SlotOf(u->predecessors, s);
  if (slot < 0) return false;
  u->RemovePredecessor(slot);
  s->RemoveSuccessorByValue(u);
  int newCount = static_cast<int>(u->NumPredecessors());
  // Input k (1 up) came through predecessor k - 1; the value records the
  // renaming keeps per input (entry k of the value data) move with the
  // inputs, so that each input's record stays the one of its value.
  // A phi already cut down to the remaining ways in (the header of a loop
  // whose only way back was dead) has nothing left to drop.
  ForEachLivePhi(u, [slot, newCount](IRInst* phi) {
    const int old = phi->numInputs;
    if (old <= newCount) return;
    for (int k = slot + 1; k < old; ++k) {
      *phi->GetOperand(k) = *phi->GetOperand(k + 1);
      if (k + 1 <= 5) phi->operandWords[k] = phi->operandWords[k + 1];
      phi->SetValueData(k, phi->GetValueData(k + 1));
    }
    if (old >= 1) phi->SetValueData(old, nullptr);
    phi->numInputs = newCount;
  });
  return true;
}

// The dead side's jump s out of its construct: its target u loses s as a
// predecessor, together with the phi inputs that came through it; a break no
// longer counts for its loop.
void DropJump(Block* s) {
  Block* u = SuccessorAt(s, 0);
  if (u == nullptr || !DropEdge(s, u)) return;
  if (s->IsBreak() && u->IsPostLoopFooter()) {
    LoopHeader* l = static_cast<PostLoopFooter*>(u)->header;
    if (l != nullptr) {
      --l->breakCount;
      if (l->exitTestBreak == s) l->exitTestBreak = nullptr;
    }
  }
  // A continue no longer counts either.
  if (s->IsContinue() && u->IsLoopFooter()) {
    LoopHeader* l = static_cast<LoopFooter*>(u)->header;
    if (l != nullptr) --l->continueCount;
  }
}

// The loop whose body holds b: the first loop header on b's dominator chain
// that is not the header of a loop b follows (reached through that loop's
// post-loop footer). Null outside loops. The chain is walked at most once per
// block of the compile, so a broken tree cannot hold the walk.
LoopHeader* InnermostLoopAround(Block* b, const Compiler* c) {
  int steps = 0;
  for (Block* x = b->domParent; x != nullptr && steps <= c->blockIdCounter; x = x->domParent, ++steps) {
    if (x->IsPostLoopFooter()) {
      x = static_cast<PostLoopFooter*>(x)->header;
      if (x == nullptr) return nullptr;
      continue;
    }
    if (x->IsLoopHeader()) return static_cast<LoopHeader*>(x);
  }
  return nullptr;
}

// p is on b's dominator chain, walked at most once per block of the compile.
bool DominatedWithin(const Block* p, const Block* b, const Compiler* c) {
  int steps = 0;
  for (const Block* x = b; x != nullptr && steps <= c->blockIdCounter; x = x->domParent, ++steps) {
    if (x == p) return true;
  }
  return false;
}

// The top of b's chain of dominator-tree parents (b itself when it has no
// parent), its length, and whether the chain meets stop on the way (b
// itself included). A chain longer than any tree is a cycle: depth -1.
Block* DominatorTop(Block* b, const Block* stop, bool& metStop, int& depth) {
  depth = 0;
  Block* top = b;
  for (Block* x = b; x != nullptr; x = x->domParent) {
    if (x == stop) metStop = true;
    top = x;
    if (++depth > (1 << 24)) {
      depth = -1;
      return nullptr;
    }
  }
  return top;
}

// The nearest block that dominates both a and b, given their chain lengths;
// null when their chains do not meet.
Block* CommonDominatorByDepth(Block* a, int da, Block* b, int db) {
  for (; da > db; --da) a = a->domParent;
  for (; db > da; --db) b = b->domParent;
  while (a != b) {
    a = a->domParent;
    b = b->domParent;
  }
  return a;
}

// Puts the blocks of orphans (taken out of the dominator tree, their parents
// destroyed) back in it. A block's immediate dominator is the nearest common
// dominator of the predecessors the entry still reaches through the tree
// (back edges from blocks it dominates aside); with none, nothing reaches
// it and it stays out of the tree. A block whose predecessor hangs under an
// orphan not yet placed waits for it; orphans that only wait for each other
// are unreachable.
void PlaceOrphans(Vector<Block*>* orphans, Arena* scratch) {
  const uint32_t n = orphans->Count();
  // Placed, or found unreachable.
  Vector<Block*>* decided = Vector<Block*>::Create(scratch);
  auto pending = [&](const Block* x) {
    for (uint32_t k = 0; k < n; ++k) {
      if ((*orphans)[k] == x && SlotOf(decided, x) < 0) return true;
    }
    return false;
  };
  for (bool progress = true; progress;) {
    progress = false;
    for (uint32_t k = 0; k < n; ++k) {
      Block* c = (*orphans)[k];
      if (SlotOf(decided, c) >= 0) continue;
      Block* idom = nullptr;
      int idomDepth = 0;
      bool waits = false;
      for (uint32_t j = 0; j < c->NumPredecessors() && !waits; ++j) {
        Block* q = PredecessorAt(c, static_cast<int>(j));
        if (q == nullptr) continue;
        bool dominatedByC = false;
        int depth = 0;
        Block* top = DominatorTop(q, c, dominatedByC, depth);
        if (depth < 0 || dominatedByC) continue;
        if (top != c && pending(top)) {
          waits = true;
        } else if (top->IsEntry() || top->IsSubrEntry()) {
          idom = idom == nullptr ? q : CommonDominatorByDepth(idom, idomDepth, q, depth);
          bool unused = false;
          if (idom != nullptr) DominatorTop(idom, nullptr, unused, idomDepth);
        }
      }
      if (waits) continue;
      c->domParent = idom;
      if (idom != nullptr && SlotOf(idom->domChildren, c) < 0) idom->AddDomChild(c);
      decided->Append(c);
      progress = true;
    }
  }
}

}  // namespace

void CFG::SimplifyIfToLivePath(IfHeader* h, IfFooter* f) {
  Block* live = SuccessorAt(h, h->liveSide == 1 ? 0 : 1);
  Block* dead = SuccessorAt(h, h->liveSide == 1 ? 1 : 0);
  if (live == nullptr || dead == nullptr || f == nullptr) compiler->Error(kResultInternal);
  bool liveJumps = false;
  bool deadJumps = false;
  Block* liveEnd = FindPathEnd(live, liveJumps);
  Block* deadEnd = FindPathEnd(dead, deadJumps);
  if (liveJumps && f->HasSuccessors()) deadEnd = FindPathEnd(f, deadJumps);
  Block* t = deadEnd != nullptr ? SuccessorAt(deadEnd, 0) : nullptr;
  // The footer of the loop around h may lose the ways in that the dead
  // region held (its continues, or the end of the body). What dominated it
  // from outside h's region still does. When h or a block of h's region
  // dominated it, that block goes or no longer stands above all of its ways
  // in: it leaves that block's children now and takes its place again once
  // the region is gone (below).
  LoopHeader* around = InnermostLoopAround(h, compiler);
  LoopFooter* footer = around != nullptr ? around->loopFooter : nullptr;
  const bool rehomeFooter = footer != nullptr && footer->domParent != nullptr && h->Dominates(footer->domParent);
  if (rehomeFooter && footer->domParent != h) footer->domParent->domChildren->RemoveAllByValue(footer);
  // t loses the dead region's way into it before anything is destroyed, with
  // the phi inputs that way brought (a jump at the dead end is dropped with
  // the region, below). Whether the block that dominated t lies in h's region
  // is noted now, while that block exists.
  const bool tUnderH = t != nullptr && t->domParent != nullptr && h->Dominates(t->domParent);
  if (t != nullptr && !IsJump(deadEnd)) DropEdge(deadEnd, t);

  // The dead region, up to t. A jump block is not followed: it leaves the
  // construct, and its target drops it.
  bool footerGone = false;
  InternalVector* work = InternalVector::Create(compiler->MakeAp(Compiler::kScratchArena), 2);
  // The region is complete before anything is destroyed, so that the
  // dominator links out of it can still be read.
  Vector<Block*>* doomed = Vector<Block*>::Create(compiler->MakeAp(Compiler::kScratchArena));
  dead->pathMark = kDeletionMark;
  if (IsJump(dead)) DropJump(dead);
  work->Append(dead);
  while (work->Count() != 0) {
    Block* b = static_cast<Block*>(*work->At(work->Count() - 1));
    work->Remove(work->Count() - 1);
    if (!IsJump(b)) {
      for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
        Block* s = SuccessorAt(b, static_cast<int>(i));
        if (s == nullptr || s->pathMark >= kDeletionMark || s == t) continue;
        s->pathMark = kDeletionMark;
        if (IsJump(s)) DropJump(s);
        work->Append(s);
      }
    }
    // A construct of the dead side takes its footers with it, also those no
    // edge reaches any more (an if that breaks on both sides): a footer left
    // behind would close a construct that is gone.
    for (Block* x : ClosingBlocks(b)) {
      if (x == nullptr || x->pathMark >= kDeletionMark || x == t) continue;
      x->pathMark = kDeletionMark;
      work->Append(x);
    }
    if (b == f) footerGone = true;
    doomed->Append(b);
  }

  // Every block the fold destroys (the dead region, h and f) was dominated by
  // h. A block that stays but had one of them as its immediate dominator
  // (a loop's end reached only through a break of the dead side, code after
  // a jump of the dead side) would keep naming a destroyed parent: it is
  // taken out of the tree here and put back under its new dominator at the
  // end. The footer of the loop around h is placed by its own rule below.
  Block* fParent = f->domParent;
  h->pathMark = kDeletionMark;
  f->pathMark = kDeletionMark;
  const bool fParentStays = fParent != nullptr && fParent->pathMark < kDeletionMark;
  Vector<Block*>* orphans = Vector<Block*>::Create(compiler->MakeAp(Compiler::kScratchArena));
  auto adoptChildren = [&](Block* b) {
    for (uint32_t k = 0; k < b->domChildren->Count(); ++k) {
      Block* c = (*b->domChildren)[k];
      if (c == nullptr || c == live || c->pathMark >= kDeletionMark || c->domParent != b) continue;
      if (rehomeFooter && c == footer) continue;
      c->domParent = nullptr;
      orphans->Append(c);
    }
  };
  adoptChildren(h);
  adoptChildren(f);
  for (uint32_t k = 0; k < doomed->Count(); ++k) {
    Block* b = (*doomed)[k];
    adoptChildren(b);
    // A surviving parent forgets the block (the footer's is handled below).
    if (b != f && b->domParent != nullptr && b->domParent->pathMark < kDeletionMark) {
      b->domParent->domChildren->RemoveAllByValue(b);
    }
  }
  for (uint32_t k = 0; k < doomed->Count(); ++k) DestroyBlock((*doomed)[k]);

  if (t != nullptr && t->IsLoopFooter() && t->NumPredecessors() == 0) {
    // Nothing reaches the loop's end any more: no back edge.
    DropEdge(t, static_cast<LoopFooter*>(t)->header);
  } else if (t != nullptr && t->NumPredecessors() == 0 && tUnderH) {
    // Nothing reaches t any more, and what dominated it goes with the dead
    // region. (A dominator outside h's region stays: the renaming walk may
    // have t waiting under it and meets it there, as code that goes after
    // the walk.)
    t->domParent = nullptr;
  }

  if (IRInst* c = h->condition) {
    KillInstReleasingInputs(this, c);
    h->condition = nullptr;
  }

  // The ifs that h enclosed are now enclosed by h's own enclosing if; those
  // on the live path's own level take over the propagated mark.
  if (live != liveEnd) {
    for (Block* b = live; b != nullptr && b != liveEnd;) {
      if (b->IsIfHeader()) {
        IfHeader* nested = static_cast<IfHeader*>(b);
        nested->enclosingIf = h->enclosingIf;
        if (h->simplifyMark != 0) nested->simplifyMark = 1;
        b = nested->footer;
      } else if (b->IsLoopHeader()) {
        b = static_cast<LoopHeader*>(b)->postLoopFooter;
      } else {
        b = SuccessorAt(b, 0);
      }
    }
    ++visitStamp;
    InternalVector* region = InternalVector::Create(compiler->MakeAp(Compiler::kScratchArena), 8);
    live->visitMark = static_cast<int32_t>(visitStamp);
    region->Append(live);
    while (region->Count() != 0) {
      Block* b = static_cast<Block*>(*region->At(region->Count() - 1));
      region->Remove(region->Count() - 1);
      if (b->IsIfHeader() && static_cast<IfHeader*>(b)->enclosingIf == h) {
        static_cast<IfHeader*>(b)->enclosingIf = h->enclosingIf;
      }
      if (b == liveEnd || IsJump(b)) continue;
      for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
        Block* s = SuccessorAt(b, static_cast<int>(i));
        if (s == nullptr || s == f || s == t || s->visitMark == static_cast<int32_t>(visitStamp)) continue;
        s->visitMark = static_cast<int32_t>(visitStamp);
        region->Append(s);
      }
    }
  }

  Block* p = h->GetSimplePredecessor();
  if (p == nullptr) compiler->Error(kResultInternal);
  // Whatever h computes besides its condition runs before either side and may
  // be used after the if: it moves to the start of the live side, in order,
  // instead of being destroyed with h.
  for (DListLink* q = h->exitInst->prev; q != h->entryInst;) {
    IRInst* i = AsInst(q);
    q = q->prev;
    if ((i->flags & kInstAlive) == 0) continue;
    i->DListNode::Remove();
    live->InsertAfterPhis(*i);
  }
  p->ReplaceSuccessorInPlace(h, live);
  live->ReplacePredecessorInPlace(h, p);
  DestroyBlock(h);
  live->domParent = p;
  ReplaceDomChild(p, h, live);

  // Nothing follows the if when every way out of it and out of what encloses
  // it is a jump: the blocks after the footer were removed as unreachable, and
  // the footer, which nothing reaches either, has no successor to hand on.
  const bool nothingFollows = !footerGone && !f->HasSuccessors();
  if (!liveJumps && !nothingFollows) {
    Block* s = footerGone ? nullptr : f->GetSimpleSuccessor();
    if (s == nullptr) compiler->Error(kResultInternal);
    liveEnd->ReplaceSuccessorInPlace(f, s);
    s->ReplacePredecessorInPlace(f, liveEnd);
    // The footer's one successor takes its place under the end of the live
    // path: the footer may have been a dominator child of that end (when the
    // dead side left through a jump), and a walk of the tree must not meet it.
    ReplaceDomChild(liveEnd, f, s);
    s->domParent = liveEnd;
    DestroyBlock(f);
  } else if (!footerGone) {
    // The footer closes an if that is gone; a walk of the dominator tree must
    // not meet it. (Its parent may have been h or a block of the dead side.)
    if (fParentStays) fParent->domChildren->RemoveAllByValue(f);
    DestroyBlock(f);
  }

  // The loop footer. A dominator it had outside h's region still dominates
  // it, and the phis placed for its ways in still merge what the remaining
  // ones bring: it keeps it. (The renaming walk that folds this if has put
  // it on its work stack under that dominator, and a continue elsewhere in
  // the body may be walked already; moving it under a remaining way in would
  // have the walk meet it twice, or climb to a block it has left.) A footer
  // that h or its region dominated is reached through h's region only: it is
  // dominated by what its remaining ways in share below p, which led into h
  // (the walk must meet it after them, with their values, as it would have).
  // A way in that p no longer dominates comes from code nothing reaches any
  // more (behind t when t lost its last way in) and does not count; nothing
  // dominates the footer when no way in remains.
  if (rehomeFooter) {
    Block* d = nullptr;
    for (uint32_t i = 0; i < footer->NumPredecessors(); ++i) {
      Block* q = PredecessorAt(footer, static_cast<int>(i));
      if (q == nullptr || !DominatedWithin(p, q, compiler)) continue;
      d = d == nullptr ? q : Block::CommonDominator(d, q);
    }
    footer->domParent = d;
    if (d != nullptr && SlotOf(d->domChildren, footer) < 0) d->AddDomChild(footer);
  }
  // The footer's successor was placed above; the other orphans go under the
  // nearest common dominator of the ways in the entry still reaches.
  for (uint32_t k = 0; k < orphans->Count(); ++k) {
    if ((*orphans)[k]->domParent != nullptr) (*orphans)[k] = nullptr;
  }
  orphans->RemoveAllByValue(nullptr);
  PlaceOrphans(orphans, compiler->MakeAp(Compiler::kScratchArena));
  InvalidateBlockOrders();
}

// -------------------------------------------------------- unreachable blocks

uint32_t MarkReachedBlocks(CFG* cfg) {
  Arena* scratch = cfg->compiler->MakeAp(Compiler::kScratchArena);
  uint32_t stamp = ++cfg->visitStamp;
  InternalVector* work = InternalVector::Create(scratch, 16);
  auto root = [&](Block* b) {
    if (b == nullptr || b->visitMark == static_cast<int32_t>(stamp)) return;
    b->visitMark = static_cast<int32_t>(stamp);
    work->Append(b);
  };
  // One walk from the entry block and the subroutine entries.
  root(cfg->entryBlock);
  for (Block* b = static_cast<Block*>(cfg->blocks.First()); b != nullptr; b = Next(b)) {
    if (b->IsSubrEntry()) root(b);
  }
  while (work->Count() != 0) {
    Block* b = static_cast<Block*>(*work->At(work->Count() - 1));
    work->Remove(work->Count() - 1);
    for (uint32_t i = 0; i < b->NumSuccessors(); ++i) root(b->GetSuccessor(static_cast<int>(i)));
  }
  return stamp;
}

void CFG::RemoveUnreachableBlocks() {
  if (entryBlock == nullptr) return;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  uint32_t stamp = MarkReachedBlocks(this);
  auto seen = [stamp](const Block* b) { return b->visitMark == static_cast<int32_t>(stamp); };
  // What goes is decided before anything is destroyed: a footer is kept
  // while the if or loop it closes is reached, whatever reaches the footer.
  // The entry and exit blocks always stay.
  InternalVector* doomed = InternalVector::Create(scratch, 16);
  for (Block* b = static_cast<Block*>(blocks.First()); b != nullptr; b = Next(b)) {
    if (seen(b) || b == entryBlock || b == exitBlock) continue;
    Block* header = nullptr;
    if (b->IsIfFooter()) header = static_cast<IfFooter*>(b)->header;
    if (b->IsLoopFooter()) header = static_cast<LoopFooter*>(b)->header;
    // A subroutine's exit stays with its entry, which names it.
    if (b->IsSubrExit()) header = static_cast<SubrExitBlock*>(b)->entryBlock;
    if (header != nullptr && seen(header)) continue;
    doomed->Append(b);
  }
  // A jump that goes no longer counts for its loop, when the loop stays.
  for (uint32_t i = 0; i < doomed->Count(); ++i) {
    Block* b = static_cast<Block*>(*doomed->At(i));
    if (!b->IsBreak() && !b->IsContinue()) continue;
    LoopHeader* l = static_cast<BreakOrContinueBlock*>(b)->loop;
    if (l == nullptr || !seen(l)) continue;
    if (b->IsBreak()) {
      --l->breakCount;
      if (l->exitTestBreak == b) l->exitTestBreak = nullptr;
    } else {
      --l->continueCount;
    }
  }
  // A block that stays loses its ways in from the doomed ones together with
  // the inputs its phis (once SSA renaming has placed them) had for them.
  const int32_t doomedMark = static_cast<int32_t>(++visitStamp);
  for (uint32_t i = 0; i < doomed->Count(); ++i) static_cast<Block*>(*doomed->At(i))->visitMark = doomedMark;
  for (uint32_t i = 0; i < doomed->Count(); ++i) {
    Block* b = static_cast<Block*>(*doomed->At(i));
    for (uint32_t k = b->NumSuccessors(); k-- > 0;) {
      Block* s = SuccessorAt(b, static_cast<int>(k));
      if (s != nullptr && s->visitMark != doomedMark) DropEdge(b, s);
    }
  }
  // The end of a loop that stays but that nothing reaches (every path of the
  // body leaves the loop; a fold cut the body off before it) brings nothing
  // back to the header: the back edge goes with the input the header's phis
  // had for it, which no walk filled.
  for (Block* b = static_cast<Block*>(blocks.First()); b != nullptr; b = Next(b)) {
    if (seen(b) || b->visitMark == doomedMark || !b->IsLoopFooter()) continue;
    if (LoopHeader* l = static_cast<LoopFooter*>(b)->header) DropEdge(b, l);
  }
  for (uint32_t i = 0; i < doomed->Count(); ++i) {
    ++removedUnreachableBlocks;
    DestroyBlock(static_cast<Block*>(*doomed->At(i)));
  }
}

// ------------------------------------------------------------ target forward

void CFG::OptimizeControlFlow() { compiler->target->OptimizeControlFlow(this); }
