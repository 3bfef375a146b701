// Hoisting of implicit-derivative fetches out of conditional code: the fetch
// and the instructions of its block that compute its inputs move to the end
// of the block after the entry, where every pixel runs, so that the implicit
// derivatives see every pixel.
//
// Only pure computations move: a collected set holding a store, a
// keep-flagged instruction or a phi leaves the fetch where it is, since the
// store would otherwise run unconditionally and the phi belongs to its block.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/fetch_motion.h"

namespace {

using rewrite_support::IsPhi;

constexpr uint32_t kFetchImplicit = kFetchImplicitLod;

constexpr uint32_t kKeepFlags = kInstStepOver | kInstRoot;

bool Alive(const IRInst* i) { return i != nullptr && (i->flags & kInstAlive) != 0; }

bool IsImplicitFetch(const IRInst* i) {
  const uint32_t f = i->opInfo->fetchFlags;
  return (f & kFetchImplicit) != 0 && (f & kFetchExplicitLod) == 0;
}

bool IsStore(const IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  return k == 39 || k == 40 || i->opInfo->opcode == static_cast<uint32_t>(OpTables::IrLDSWrite) ||
         i->DefWritesMemory();
}

// b lies on the dominator chain from t up to the entry (t included).
bool OnChainOf(Block* b, Block* t) {
  for (Block* x = t; x != nullptr; x = x->domParent) {
    if (x == b) return true;
  }
  return false;
}

bool HasPhiUser(const IRInst* i) {
  for (uint32_t k = 0; i->useList != nullptr && k < i->useList->Count(); ++k) {
    if (IsPhi((*i->useList)[k])) return true;
  }
  return false;
}

// Collects fetch and what feeds it in b, operands before their users; false
// (with every stamp given back) when something cannot move.
bool Collect(IRInst* fetch, Block* b, Block* t, uint32_t stamp, stack<IRInst*>* work, Vector<IRInst*>* moves) {
  const bool keepFetch = b->loopDepth != 0 && HasPhiUser(fetch);
  work->Push(fetch);
  bool ok = true;
  while (ok && !work->Empty()) {
    IRInst* x = work->Top();
    bool settled = true;
    for (int k = 1; k <= x->numInputs; ++k) {
      IRInst* d = x->GetParm(k);
      if (d == nullptr) continue;
      if (d->block == b) {
        if (d->walkStamp == stamp) continue;
        if (IsPhi(d) || IsStore(d) || (d->flags & kKeepFlags) != 0) {
          ok = false;
          break;
        }
        work->Push(d);
        settled = false;
        break;
      }
      if (!OnChainOf(d->block, t)) {
        ok = false;
        break;
      }
    }
    if (!ok || !settled) continue;
    work->Pop();
    x->walkStamp = stamp;
    if (x != fetch || !keepFetch) moves->Append(x);
  }
  if (ok) return true;
  for (uint32_t k = 0; k < moves->Count(); ++k) (*moves)[k]->walkStamp = stamp - 1;
  while (!work->Empty()) work->Pop();
  return false;
}

}  // namespace

void MoveInputFetchesOutOfCF(CFG* cfg) {
  Compiler* c = cfg->compiler;
  const uint32_t stamp = static_cast<uint32_t>(++cfg->walkNumber);
  Block* entry = cfg->entryBlock;
  if (entry == nullptr || entry->successors == nullptr || entry->successors->Count() == 0) return;
  Block* t = entry->GetSuccessor(0);
  if (t == nullptr || t->exitInst == nullptr) return;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  stack<IRInst*>* work = stack<IRInst*>::Create(scratch);
  Vector<IRInst*>* moves = Vector<IRInst*>::Create(scratch, 2);
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (b == t || (b->flags & kBlockDominatesExit) != 0) continue;
    if (b->functionEntry != nullptr && b->functionEntry->IsSubrEntry()) continue;
    DListNode* at = b->insts.First();
    while (at != nullptr) {
      IRInst* i = static_cast<IRInst*>(at);
      at = at->Next();
      if (!Alive(i) || !IsImplicitFetch(i) || i->walkStamp == stamp) continue;
      while (moves->Count() > 0) moves->Remove(moves->Count() - 1);
      if (!Collect(i, b, t, stamp, work, moves)) continue;
      for (uint32_t k = 0; k < moves->Count(); ++k) {
        IRInst* x = (*moves)[k];
        if (static_cast<DListNode*>(x) == at) at = at->Next();
        x->RemoveFromBlock();
        t->InsertBefore(*t->exitInst, *x);
        x->flags |= kInstAlive;
        x->block = t;
      }
    }
  }
  InternalVector::Release(moves);
  InternalVector::Release(work);
}
