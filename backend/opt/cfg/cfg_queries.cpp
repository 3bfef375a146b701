// The structural walks over the block graph: path ends, path dominators, the
// enclosing if and loop, the dominating header and landing pads.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

Block* HeaderOf(Block* footer) {
  if (footer->IsIfFooter()) return static_cast<IfFooter*>(footer)->header;
  if (footer->IsLoopFooter()) return static_cast<LoopFooter*>(footer)->header;
  if (footer->IsPostLoopFooter()) return static_cast<PostLoopFooter*>(footer)->header;
  return nullptr;
}

bool IsFooterKind(const Block* b) { return b->IsIfFooter() || b->IsLoopFooter() || b->IsPostLoopFooter(); }

bool IsFunctionEnd(Block* b, int functionId) {
  InlineFuncEndBlock* e = b->AsInlineFuncEndBlock();
  return e != nullptr && e->functionNumber == functionId;
}

// Where a path stops: a footer, the exit block, a subroutine's exit, and with
// mode false the end of the walked inlined function.
bool IsPathEnd(Block* b, bool mode, int functionId) {
  if (IsFooterKind(b) || b->IsExit() || b->IsSubrExit()) return true;
  return !mode && IsFunctionEnd(b, functionId);
}

bool HoldsOnlyMarkers(const Block* b) { return b->entryInst->next == b->exitInst; }

}  // namespace

Block* LoopEntryPredecessor(Block* loop) { return loop->GetSimplePredecessor(); }

Block* FindNextEndWithPred(bool mode, int functionId, Block* start, Block** last) {
  Block* c = start;
  Block* from = start;
  while (c != nullptr) {
    Block* next;
    if (c->IsIfHeader()) {
      // The whole if is stepped over and counts as its footer.
      IfFooter* f = static_cast<IfHeader*>(c)->footer;
      if (f == nullptr) return nullptr;
      from = f;
      next = SuccessorAt(f, 0);
    } else if (c->IsLoopHeader()) {
      PostLoopFooter* f = static_cast<LoopHeader*>(c)->postLoopFooter;
      if (f == nullptr) return nullptr;
      from = f;
      next = SuccessorAt(f, 0);
    } else {
      if (IsPathEnd(c, mode, functionId)) {
        if (last != nullptr) *last = from;
        return c;
      }
      from = c;
      next = SuccessorAt(c, 0);
    }
    c = next;
  }
  return nullptr;
}

Block* FindNextEnd(bool mode, int functionId, Block* start, bool* out) {
  if (out != nullptr) *out = true;
  Block* from = nullptr;
  Block* end = FindNextEndWithPred(mode, functionId, start, &from);
  if (end != nullptr && end != start && end->IsIfFooter() && out != nullptr) {
    *out = from == PredecessorAt(end, 0);
  }
  return end;
}

Block* FindPathDominator(int functionId, Block* start) {
  if (start == nullptr) return nullptr;
  Block* d = start;
  if (IsFooterKind(start)) d = HeaderOf(start);
  Block* c = start;
  while (d != nullptr) {
    // Stepping over a loop may land on the end of the program or subroutine.
    if (c->IsExit() || c->IsSubrExit()) break;
    if (functionId < 0 && (c->IsLoopFooter() || c->IsPostLoopFooter())) break;
    Block* n = SuccessorAt(c, 0);
    if (n == nullptr) {
      // A path that runs into an if whose sides both jump out of their loop
      // leaves the construct through that loop, as its jumps do.
      LoopHeader* l = c->IsLoopFooter() ? static_cast<LoopFooter*>(c)->header : FindEnclosingLoopHeader(c);
      if (l == nullptr) break;
      d = l;
      if (functionId < 0) break;
      c = l->postLoopFooter != nullptr ? SuccessorAt(l->postLoopFooter, 0) : nullptr;
      if (c == nullptr) break;
      continue;
    }
    if (IsFunctionEnd(n, functionId) || n->IsExit() || n->IsSubrExit()) break;
    if (n->IsIfHeader()) {
      c = static_cast<IfHeader*>(n)->footer;
    } else if (n->IsLoopHeader()) {
      PostLoopFooter* f = static_cast<LoopHeader*>(n)->postLoopFooter;
      c = f != nullptr ? SuccessorAt(f, 0) : nullptr;
    } else if (IsFooterKind(n)) {
      // The path leaves a construct: the block in front of it dominates.
      d = HeaderOf(n);
      c = n;
    } else {
      c = n;
    }
    if (c == nullptr) break;
  }
  return d != nullptr ? PredecessorAt(d, 0) : nullptr;
}

IfHeader* FindEnclosingIfHeaderAndPath(Block* b, bool* onThenSide) {
  if (onThenSide != nullptr) *onThenSide = false;
  if (b == nullptr || b->IsEntry()) return nullptr;
  Block* c = b->IsLoopHeader() ? LoopEntryPredecessor(b) : PredecessorAt(b, 0);
  Block* p = b;
  while (c != nullptr && !c->IsEntry()) {
    if (c->IsIfHeader()) {
      IfHeader* h = static_cast<IfHeader*>(c);
      if (onThenSide != nullptr) *onThenSide = p == h->thenBlock;
      return h;
    }
    if (c->IsIfFooter()) {
      // A nested if is passed as a whole.
      Block* h = static_cast<IfFooter*>(c)->header;
      if (h == nullptr) return nullptr;
      p = h;
      c = PredecessorAt(h, 0);
    } else if (c->IsPostLoopFooter() || c->IsLoopHeader()) {
      // A nested loop is passed as a whole; from inside a loop the walk goes
      // on outside it.
      Block* h = c->IsLoopHeader() ? c : static_cast<PostLoopFooter*>(c)->header;
      if (h == nullptr) return nullptr;
      p = h;
      c = LoopEntryPredecessor(h);
    } else {
      p = c;
      c = PredecessorAt(c, 0);
    }
  }
  return nullptr;
}

IfHeader* FindEnclosingIfHeader(Block* b) { return FindEnclosingIfHeaderAndPath(b, nullptr); }

LoopHeader* FindEnclosingLoopHeader(Block* b) {
  if (b == nullptr || b->IsEntry()) return nullptr;
  if (b->IsLoopFooter()) return static_cast<LoopFooter*>(b)->header;
  Block* c = b->IsLoopHeader() ? LoopEntryPredecessor(b) : b;
  while (c != nullptr && !c->IsEntry()) {
    if (c->IsLoopHeader()) return static_cast<LoopHeader*>(c);
    if (c->IsIfFooter()) {
      Block* h = static_cast<IfFooter*>(c)->header;
      c = h != nullptr ? PredecessorAt(h, 0) : nullptr;
    } else if (c->IsPostLoopFooter()) {
      Block* h = static_cast<PostLoopFooter*>(c)->header;
      c = h != nullptr ? LoopEntryPredecessor(h) : nullptr;
    } else {
      c = PredecessorAt(c, 0);
    }
  }
  return nullptr;
}

Block* CFG::FindDominatingHeaderOrEntry(Block* b) {
  Block* c = b;
  if (b != nullptr && b->IsLoopHeader()) {
    c = LoopEntryPredecessor(b);
  } else if (b != nullptr && b->IsIfHeader()) {
    c = PredecessorAt(b, 0);
  }
  for (;;) {
    if (c == nullptr) compiler->Error(kResultInternal);
    if (c->IsIfHeader() || c->IsLoopHeader() || c->IsEntry()) return c;
    // A closed construct is skipped whole: its header is never the answer.
    if (IsFooterKind(c)) {
      c = HeaderOf(c);
      if (c == nullptr) compiler->Error(kResultInternal);
    }
    c = c->IsLoopHeader() ? LoopEntryPredecessor(c) : PredecessorAt(c, 0);
  }
}

Block* CFG::CheckOrInsertLandingPadBlock(Block* b) {
  Block* s = SuccessorAt(b, 0);
  if (s == nullptr) compiler->Error(kResultInternal);
  if (s->IsSimple() && HoldsOnlyMarkers(s)) return s;
  Block* pad = new (compiler->MakeAp(Compiler::kIRArena)) Block(compiler);
  pad->loopDepth = b->loopDepth;
  InsertAfter(*b, *pad);
  b->ReplaceEdgeWithSimpleBlock(s, pad);
  return pad;
}
