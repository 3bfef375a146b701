// Selective inlining of subroutines: the call graph is worked out callers
// first, subroutines that no live code reaches are deleted, the others are
// laid out behind the main program in that order, and every subroutine left
// with exactly one call site is inlined there.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

// Calls nest at most this deep; a deeper call cannot be compiled.
constexpr int kMaxCallDepth = Compiler::kMaxCallDepth;
constexpr int kUnreachedDepth = kMaxCallDepth + 1;

// What the pass knows of one subroutine; a node of the ready or done list.
struct SubrInfo : DListNode {
  SubrEntryBlock* entry = nullptr;
  bool reached = false;
  int32_t pending = 0;
  int32_t minDepth = kUnreachedDepth;
  int32_t maxDepth = 0;
  bool processed = false;
  uint8_t walk = 0;  // the live-cycle search: 0 new, 1 on the path, 2 finished
};

Block* Next(Block* b) {
  DListNode* n = b->Next();
  return n != nullptr ? static_cast<Block*>(n) : nullptr;
}

// The record of a call's callee; a call without a known callee is a broken
// graph.
SubrInfo* CalleeRecord(CallBlock* call, SubrInfo** records, uint32_t count, Compiler* c) {
  SubrEntryBlock* e = call->calleeEntry;
  if (e == nullptr || e->subrIndex < 0 || static_cast<uint32_t>(e->subrIndex) >= count) c->Error(kResultInternal);
  SubrInfo* r = records[e->subrIndex];
  if (r->entry != e) c->Error(kResultInternal);
  return r;
}

// The if whose side started at old starts at nu.
void RenameSide(Block* p, Block* old, Block* nu) {
  if (!p->IsIfHeader()) return;
  IfHeader* h = static_cast<IfHeader*>(p);
  if (h->thenBlock == old) h->thenBlock = nu;
  if (h->elseBlock == old) h->elseBlock = nu;
}

struct Inliner {
  CFG* cfg;
  Compiler* c;
  SubrInfo** records;
  uint32_t count;
  DList ready;
  DList done;

  // Accounts for one call site of the callee; answers true when the call was
  // removed (and destroyed).
  bool UpdateCallee(CallBlock* call, bool reachable, int minDepth, int maxDepth) {
    SubrInfo* r = CalleeRecord(call, records, count, c);
    if (--r->pending == 0) ready.Append(*r);
    if (reachable) {
      // A live call nested deeper than the limit cannot be dropped without
      // dropping what it computes: the program is refused by the limit, as
      // the IL reader refuses it when it inlines the calls.
      if (minDepth >= kUnreachedDepth) c->FailCallDepth();
      r->reached = true;
      if (minDepth < r->minDepth) r->minDepth = minDepth;
      if (maxDepth > r->maxDepth) r->maxDepth = maxDepth;
      return false;
    }
    r->entry->callers->RemoveOneByValue(call);
    cfg->DestroyBlock(call);
    return true;
  }

  void DeleteSubroutine(SubrInfo* r) {
    SubrEntryBlock* e = r->entry;
    SubrExitBlock* x = e->exitBlock;
    Block* p = PredecessorAt(e, 0);
    if (p != nullptr) {
      Block* s = SuccessorAt(x, 0);
      if (s == nullptr) {
        Block::RemovePredAndSuccEdge(p, e);
      } else {
        p->ReplaceSuccessorInPlace(e, s);
        s->ReplacePredecessorInPlace(x, p);
        e->RemovePredecessorByValue(p);
        x->RemoveSuccessorByValue(s);
      }
    }
    for (Block* b = e; b != nullptr && b != x;) {
      Block* n = Next(b);
      if (b->IsCall()) {
        UpdateCallee(static_cast<CallBlock*>(b), false, r->minDepth + 1, r->maxDepth + 1);
      } else {
        cfg->DestroyBlock(b);
      }
      b = n;
    }
    cfg->DestroyBlock(x);
  }

  // Accounts for the calls of a reached subroutine and, unless it already
  // follows last, moves it behind last in the block list and the chain.
  void LayOut(SubrInfo* r, Block*& last) {
    SubrEntryBlock* e = r->entry;
    SubrExitBlock* x = e->exitBlock;
    Block* p = PredecessorAt(e, 0);
    bool inPlace = Next(last) == e;
    if (!inPlace && p != last) {
      Block* s0 = SuccessorAt(last, 0);
      Block::RemovePredAndSuccEdge(p, e);
      if (Block* s1 = SuccessorAt(x, 0)) {
        Block::RemovePredAndSuccEdge(x, s1);
        Block::MakePredAndSuccEdge(p, s1);
      }
      if (s0 != nullptr) {
        last->ReplaceSuccessorInPlace(s0, e);
        s0->RemovePredecessorByValue(last);
        e->AddPredecessor(last);
        Block::MakePredAndSuccEdge(x, s0);
      } else {
        Block::MakePredAndSuccEdge(last, e);
      }
    }
    Block* cursor = last;
    for (Block* b = e; b != nullptr;) {
      Block* n = b == x ? nullptr : Next(b);
      bool removed = b->IsCall() && UpdateCallee(static_cast<CallBlock*>(b), true, r->minDepth + 1, r->maxDepth + 1);
      if (!removed && !inPlace) {
        b->Remove();
        cfg->InsertAfter(*cursor, *b);
        cursor = b;
      }
      b = n;
    }
    last = x;
  }

  void Inline(SubrInfo* r) {
    SubrEntryBlock* e = r->entry;
    SubrExitBlock* x = e->exitBlock;
    CallBlock* call = (*e->callers)[0];
    Block* callerPred = PredecessorAt(call, 0);
    Block* callerSucc = SuccessorAt(call, 0);
    Block* first = SuccessorAt(e, 0);
    Block* lastBody = PredecessorAt(x, 0);
    if (callerPred == nullptr || callerSucc == nullptr || first == nullptr || first == x) {
      c->Error(kResultInternal);
    }
    // The body takes the call's place in both neighbours' lists; e, the call
    // and x are left as a detached shell.
    callerPred->ReplaceSuccessorInPlace(call, first);
    first->ReplacePredecessorInPlace(e, callerPred);
    RenameSide(callerPred, call, first);
    if (lastBody != nullptr) {
      lastBody->ReplaceSuccessorInPlace(x, callerSucc);
      callerSucc->ReplacePredecessorInPlace(call, lastBody);
      x->RemovePredecessorByValue(lastBody);
    } else {
      // A body that never reaches its end (it returns on every path): what
      // follows the call is reached no more.
      callerSucc->RemovePredecessorByValue(call);
    }
    call->RemovePredecessorByValue(callerPred);
    call->RemoveSuccessorByValue(callerSucc);
    e->RemoveSuccessorByValue(first);
    Block::MakePredAndSuccEdge(e, call);
    Block::MakePredAndSuccEdge(call, x);
    // The subroutine leaves the chain.
    Block* chainPred = PredecessorAt(e, 0);
    Block* chainSucc = SuccessorAt(x, 0);
    if (chainPred != nullptr) {
      if (chainSucc != nullptr) {
        chainPred->ReplaceSuccessorInPlace(e, chainSucc);
        chainSucc->ReplacePredecessorInPlace(x, chainPred);
        e->RemovePredecessorByValue(chainPred);
        x->RemoveSuccessorByValue(chainSucc);
      } else {
        Block::RemovePredAndSuccEdge(chainPred, e);
      }
    } else if (chainSucc != nullptr) {
      Block::RemovePredAndSuccEdge(x, chainSucc);
    }
    // The body goes where the call stands in the block list.
    Block* cursor = call;
    for (Block* b = Next(e); b != nullptr && b != x;) {
      Block* n = Next(b);
      b->Remove();
      cfg->InsertAfter(*cursor, *b);
      cursor = b;
      b->loopDepth += call->loopDepth;
      if (b->IsCall()) static_cast<CallBlock*>(b)->callCount += call->callCount;
      b = n;
    }
    e->callers->RemoveOneByValue(call);
    cfg->DestroyBlock(call);
    cfg->DestroyBlock(e);
    cfg->DestroyBlock(x);
  }

  // A reached subroutine that was never processed lies on or behind a call
  // cycle. One on a cycle that live code enters cannot be compiled: the walks
  // of later passes would nest into it without bound. A cycle among dead
  // subroutines is left as it is.
  void FailOnLiveCycle() {
    InternalVector* stack = InternalVector::Create(c->MakeAp(Compiler::kScratchArena), 8);
    for (uint32_t i = 0; i < count; ++i) {
      SubrInfo* root = records[i];
      if (!root->reached || root->processed || root->walk != 0) continue;
      root->walk = 1;
      stack->Append(root);
      stack->Append(root->entry);
      while (stack->Count() != 0) {
        // Pairs of (record, next block of its body to look at).
        Block* b = static_cast<Block*>(*stack->At(stack->Count() - 1));
        SubrInfo* r = static_cast<SubrInfo*>(*stack->At(stack->Count() - 2));
        SubrExitBlock* x = r->entry->exitBlock;
        while (b != nullptr && b != x && !b->IsCall()) b = Next(b);
        if (b == nullptr || b == x) {
          r->walk = 2;
          stack->Remove(stack->Count() - 1);
          stack->Remove(stack->Count() - 1);
          continue;
        }
        *stack->At(stack->Count() - 1) = Next(b);
        SubrInfo* callee = CalleeRecord(static_cast<CallBlock*>(b), records, count, c);
        if (callee->processed) continue;
        if (callee->walk == 1) c->Error(kResultInternal);
        if (callee->walk == 2) continue;
        callee->walk = 1;
        stack->Append(callee);
        stack->Append(callee->entry);
      }
    }
  }
};

}  // namespace

void CFG::SelectiveInlining() {
  uint32_t count = subroutineEntries != nullptr ? subroutineEntries->Count() : 0;
  if (count == 0) return;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Inliner in{this, compiler, static_cast<SubrInfo**>(scratch->Malloc(sizeof(SubrInfo*) * count)), count, {}, {}};
  for (uint32_t i = 0; i < count; ++i) {
    Block* b = (*subroutineEntries)[i];
    if (b == nullptr || !b->IsSubrEntry() || static_cast<SubrEntryBlock*>(b)->exitBlock == nullptr) {
      compiler->Error(kResultInternal);
    }
    SubrEntryBlock* e = static_cast<SubrEntryBlock*>(b);
    SubrInfo* r = new (scratch) SubrInfo;
    r->entry = e;
    r->pending = static_cast<int32_t>(e->callers->Count());
    e->subrIndex = static_cast<int32_t>(i);
    in.records[i] = r;
    if (r->pending == 0) in.ready.Append(*r);
  }
  // Calls of the main program: depth 1.
  for (Block* b = entryBlock; b != nullptr && b != exitBlock; b = Next(b)) {
    if (!b->IsCall()) continue;
    SubrInfo* r = CalleeRecord(static_cast<CallBlock*>(b), in.records, count, compiler);
    r->reached = true;
    r->minDepth = 1;
    r->maxDepth = 1;
    if (--r->pending == 0) in.ready.Append(*r);
  }
  Block* last = exitBlock;
  while (!in.ready.IsEmpty()) {
    SubrInfo* r = static_cast<SubrInfo*>(in.ready.First());
    r->Remove();
    r->processed = true;
    if (!r->reached) {
      in.DeleteSubroutine(r);
      continue;
    }
    in.done.Append(*r);
    in.LayOut(r, last);
  }
  in.FailOnLiveCycle();
  for (DListNode* n = in.done.First(); n != nullptr; n = n->Next()) {
    SubrInfo* r = static_cast<SubrInfo*>(n);
    if (r->entry->callers->Count() == 1 && r->maxDepth < kUnreachedDepth) in.Inline(r);
  }
  InvalidateBlockOrders();
}
