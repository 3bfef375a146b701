// Forwarding of fetches into the if side that alone uses them. A fetch in
// always-executed code whose readers all lie inside one side of an if moves
// down to the block that dominates them; the side then opens with a block of
// its own (an AnyBlock), into which the instructions only the fetch needs
// move, and every enclosing path ends in a MirrorBlock naming it.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/peephole/fetch_motion.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::IsPhi;

constexpr uint32_t kFeatureExplicitFetchMoves = 1u << 23;

bool Alive(const IRInst* i) { return i != nullptr && (i->flags & kInstAlive) != 0; }
bool AlwaysRuns(const Block* b) { return (b->flags & kBlockDominatesExit) != 0; }

// A block counts as dominating itself. The answer rests on the domParent links alone, so code that
// splices in a block has to relink them.
bool Dominates(Block* a, Block* b) {
  for (Block* x = b; x != nullptr; x = x->domParent) {
    if (x == a) return true;
  }
  return false;
}

// Climbs from a, itself included, and takes the first block that also dominates b; null when the
// two chains share no block.
Block* NearestCommonDominator(Block* a, Block* b) {
  for (Block* x = a; x != nullptr; x = x->domParent) {
    if (Dominates(x, b)) return x;
  }
  return nullptr;
}

// Implicit-LOD fetches qualify on every target, explicit-LOD ones only where the target has the
// feature bit.
bool IsFetch(const IRInst* f, const CFG* cfg) {
  const uint32_t flags = f->opInfo->fetchFlags;
  if ((flags & kFetchImplicitLod) != 0) return true;
  return (flags & kFetchExplicitLod) != 0 && (cfg->compiler->target->featureBits & kFeatureExplicitFetchMoves) != 0;
}

// Inserting right behind the entry instruction puts the latest arrival first: moving a fetch and
// then its input leaves the input ahead of the fetch, as its definition must be.
void MoveToStart(IRInst* x, Block* b) {
  x->RemoveFromBlock();
  b->InsertAfter(*b->entryInst, *x);
  x->flags |= kInstAlive;
  x->block = b;
}

// Every reader of x lies in one of the two blocks.
bool UsedOnlyIn(const IRInst* x, const Block* a, const Block* b) {
  // A missing or empty use list passes. A phi counts as reading in its own block, not in the
  // predecessor the value arrives from.
  for (uint32_t k = 0; x->useList != nullptr && k < x->useList->Count(); ++k) {
    const Block* in = (*x->useList)[k]->block;
    if (in != a && in != b) return false;
  }
  return true;
}

// The side of h that holds block b opens with an AnyBlock, made when needed.
AnyBlock* OpeningBlock(IfHeader* h, bool onThen, CFG* cfg) {
  Block* first = onThen ? h->thenBlock : h->elseBlock;
  if (first == nullptr) return nullptr;
  // Fetches forwarded into the same side share one opening block.
  if (first->IsAnyBlock()) return static_cast<AnyBlock*>(first);
  Compiler* c = cfg->compiler;
  AnyBlock* any = new (c->MakeAp(Compiler::kIRArena)) AnyBlock(c);
  any->cfg = cfg;
  any->loopDepth = first->loopDepth;
  h->ReplaceEdgeWithSimpleBlock(first, any);
  if (onThen) h->thenBlock = any;
  else h->elseBlock = any;
  // The new block goes between first and its old dominator; the old link must be read before it is
  // overwritten.
  any->domParent = first->domParent;
  first->domParent = any;
  cfg->InsertBefore(*first, *any);
  cfg->InvalidateBlockOrders();
  return any;
}

// The path of h's side from `first` ends in a MirrorBlock naming any.
void MirrorAtPathEnd(IfHeader* h, Block* first, AnyBlock* any, CFG* cfg) {
  bool jumps = false;
  Block* end = FindPathEnd(first, jumps);
  if (end == nullptr || h->footer == nullptr) return;
  // A second fetch forwarded into the same side comes through here with the same opening block,
  // and must not add a second mirror for it.
  if (end->IsMirrorBlock() && static_cast<MirrorBlock*>(end)->mirrored == any) return;
  Compiler* c = cfg->compiler;
  MirrorBlock* mirror = new (c->MakeAp(Compiler::kIRArena)) MirrorBlock(c);
  mirror->cfg = cfg;
  mirror->mirrored = any;
  mirror->loopDepth = end->loopDepth;
  end->ReplaceEdgeWithSimpleBlock(h->footer, mirror);
  mirror->domParent = end;
  cfg->InsertBefore(*h->footer, *mirror);
  cfg->InvalidateBlockOrders();
}

void Reshape(IRInst* f, CFG* cfg) {
  bool onThen = false;
  IfHeader* h = FindEnclosingIfHeaderAndPath(f->block, &onThen);
  if (h == nullptr) cfg->compiler->Error(kResultInternal);
  AnyBlock* any = OpeningBlock(h, onThen, cfg);
  if (any == nullptr) return;
  // Walks outward from the innermost if. With two nested ifs, both paths get a mirror naming the
  // same inner opening block. The search that finds the next header also updates onThen, which the
  // next round uses to pick that header's side.
  for (IfHeader* x = h; x != nullptr;) {
    MirrorAtPathEnd(x, onThen ? x->thenBlock : x->elseBlock, any, cfg);
    Block* before = x->predecessors->Count() > 0 ? x->GetPredecessor(0) : nullptr;
    x = before != nullptr ? FindEnclosingIfHeaderAndPath(before, &onThen) : nullptr;
  }

  // The fetch and what only it needs move into the opening block, which
  // dominates the whole side and so every reader of the fetch.
  Block* readers = f->block;
  MoveToStart(f, any);
  Compiler* c = cfg->compiler;
  Vector<IRInst*>* work = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2);
  if (IRInst* d = f->GetParm(1)) work->Append(d);
  // The list grows while it is walked. An instruction queued twice is skipped the second time,
  // because its block is then already the opening block.
  for (uint32_t k = 0; k < work->Count(); ++k) {
    IRInst* x = (*work)[k];
    if (!Alive(x) || x->block == any) continue;
    // A phi is tied to its block's predecessors, a memory write must not become conditional, and a
    // value with a reader outside these two blocks might no longer dominate that reader.
    const bool movable = !IsPhi(x) && x->opInfo->opKind != kOpKindUndefined && x->block != cfg->entryBlock &&
                         (x->flags & (kInstStepOver | kInstRoot)) == 0 && !x->DefWritesMemory() &&
                         UsedOnlyIn(x, any, readers);
    if (!movable) {
      // The value stays where it is and is registered with the opening block if renameable; its
      // own inputs are not followed.
      if (x->DefIsVnRenameable()) any->AddIndexIn(x);
      continue;
    }
    MoveToStart(x, any);
    for (int j = 1; j <= OperationInputCount(x); ++j) {
      IRInst* d = x->GetParm(j);
      if (d == nullptr) continue;
      work->Append(d);
      if (d->DefIsVnRenameable()) any->AddIndexIn(d);
    }
  }
  InternalVector::Release(work);
}

}  // namespace

bool WithinIfConstruct(Block* block, Block* stop) {
  if (block == nullptr || block->loopDepth != 0) return false;
  Block* x = block->domParent;
  while (x != nullptr) {
    if (x->loopDepth != 0) return false;
    // A footer is dominated by its header although it lies after the if, so climbing straight on
    // would report a finished if as enclosing. The walk jumps over the whole construct and resumes
    // at the dominator of the block before the header.
    if (x->IsIfFooter()) {
      IfHeader* h = static_cast<IfFooter*>(x)->header;
      Block* before = h != nullptr && h->predecessors->Count() > 0 ? h->GetPredecessor(0) : nullptr;
      if (before == nullptr) return false;
      x = before->domParent;
      continue;
    }
    if (x->IsIfHeader()) return true;
    if (x == stop) return false;
    x = x->domParent;
  }
  return false;
}

// Returns the block the fetch can move down to, or null when it has to stay. Use lists must be up
// to date: a reader missing from the list would not be taken into account.
Block* FindDominatorPosition(IRInst* inst, CFG* cfg) {
  if (inst->useList == nullptr || inst->useList->Count() == 0) return nullptr;
  Block* a = nullptr;
  for (uint32_t k = 0; k < inst->useList->Count(); ++k) {
    IRInst* u = (*inst->useList)[k];
    Block* b = u->block;
    if (b == nullptr) return nullptr;
    if (IsPhi(u)) {
      int at = -1;
      // A phi reads its input at the end of the matching predecessor: if inst is input 2, the read
      // counts in predecessor 1, not in the phi's block.
      for (int j = 1; j <= u->numInputs && at < 0; ++j) {
        if (u->GetParm(j) == inst) at = j - 1;
      }
      if (at < 0 || static_cast<uint32_t>(at) >= b->predecessors->Count()) return nullptr;
      b = b->GetPredecessor(at);
    }
    // One reader in always-executed code is enough to keep the fetch where it is.
    if (AlwaysRuns(b)) return nullptr;
    if (b->IsIfHeader()) {
      if (b->predecessors->Count() == 0) return nullptr;
      b = b->GetPredecessor(0);
    }
    a = a == nullptr ? b : NearestCommonDominator(a, b);
    if (a == nullptr) return nullptr;
  }
  Block* entry = cfg->entryBlock;
  // A block that branches is not used as the position; its first predecessor is tried instead,
  // unless the fetch already sits there.
  if (a->successors->Count() < 2) return WithinIfConstruct(a, entry) ? a : nullptr;
  Block* before = a->predecessors->Count() > 0 ? a->GetPredecessor(0) : nullptr;
  if (before == nullptr || before == inst->block) return nullptr;
  return WithinIfConstruct(before, entry) ? before : nullptr;
}

// Works in two passes: the walk moves fetches and records them, and the reshaping follows, so no
// block is inserted while the block list is being walked.
void ForwardSubFetchInsts(CFG* cfg) {
  Compiler* c = cfg->compiler;
  Vector<IRInst*>* recorded = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2);
  Block* entry = cfg->entryBlock;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (b == entry || !WithinIfConstruct(b, entry)) continue;
    for (DListNode* p = b->insts.First(); p != nullptr; p = p->Next()) {
      IRInst* i = static_cast<IRInst*>(p);
      if (!Alive(i)) continue;
      for (int k = 1; k <= i->numInputs; ++k) {
        IRInst* f = i->GetParm(k);
        if (!Alive(f) || f->block == nullptr || !IsFetch(f, cfg)) continue;
        // Loops are left alone. A fetch already moved is not recorded again for a later reader: it
        // is either outside always-executed code now or already at the position found.
        if (f->block->loopDepth != 0 || !AlwaysRuns(f->block)) continue;
        Block* d = FindDominatorPosition(f, cfg);
        if (d == nullptr || d == f->block) continue;
        // Finds the nearest dominator that always runs or heads an if. If its condition is
        // divergent the fetch stays, as neighbouring pixels may skip the side and implicit
        // derivatives need their values.
        Block* up = d->domParent;
        while (up != nullptr && !AlwaysRuns(up) && !up->IsIfHeader()) up = up->domParent;
        if (up != nullptr && (up->flags & kBlockDivergentCondition) != 0) continue;
        recorded->Append(f);
        MoveToStart(f, d);
      }
    }
  }
  for (uint32_t k = 0; k < recorded->Count(); ++k) Reshape((*recorded)[k], cfg);
  InternalVector::Release(recorded);
}
