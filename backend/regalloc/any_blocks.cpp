// The index lists of any-blocks and the live-in sets of their mirror blocks:
// the registers an any-block's fetches index with must stay live where the
// mirror block repeats them.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/live_sets.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/hw_limits.h"

namespace {

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

bool Holds(Vector<IRInst*>* v, const IRInst* i) {
  for (uint32_t k = 0; k < v->Count(); ++k)
    if ((*v)[k] == i) return true;
  return false;
}

void AppendOnce(Vector<IRInst*>* v, IRInst* i) {
  if (!Holds(v, i)) v->Append(i);
}

// Drops the entries that are no longer live values of the allocator, keeping
// the order of the others; true when any went.
bool Prune(Vector<IRInst*>* v) {
  bool removed = false;
  for (uint32_t k = v->Count(); k-- > 0;) {
    IRInst* i = (*v)[k];
    if (i != nullptr && Alive(i) && IsAllocatableValue(i)) continue;
    v->Remove(k);
    removed = true;
  }
  return removed;
}

// A loop header's first predecessor that is a plain block or the entry block.
Block* LoopEntryPredecessor(LoopHeader* h) {
  if (h == nullptr) return nullptr;
  for (uint32_t p = 0; p < h->NumPredecessors(); ++p) {
    Block* b = h->GetPredecessor(static_cast<int>(p));
    if (b != nullptr && (b->IsEntry() || std::strcmp(b->TypeName(), "SIMPLE") == 0)) return b;
  }
  return nullptr;
}

bool IsFetch(const IRInst* i, const HwLimits* target) {
  const uint32_t f = i->opInfo->fetchFlags;
  return (f & 0x2) != 0 || (target->OptFlagIsOn(23) && (f & 0x80) != 0);
}

}  // namespace

bool AnyBlock::FixUpIndexInAndOut() {
  bool removed = Prune(indexIn);
  removed |= Prune(indexOut);
  // The partial-write inputs of index-out values made here are needed too
  // (the list grows while it is walked, so chains are followed).
  for (uint32_t k = 0; k < indexOut->Count(); ++k) {
    IRInst* i = (*indexOut)[k];
    if (!Alive(i) || (i->flags & kInstPartialWrite) == 0) continue;
    IRInst* pw = PartialWriteInput(i);
    if (pw != nullptr && pw->block == this) AppendOnce(indexOut, pw);
  }
  if (!removed) return false;

  // Climb to the enclosing if header, stepping over nested ifs and loops.
  const uint32_t limit = cfg != nullptr ? cfg->CountBlocks() + 1 : 0;
  Block* b = GetPredecessor(0);
  uint32_t steps = 0;
  while (b == nullptr || !b->IsIfHeader()) {
    if (b == nullptr || ++steps > limit) compiler->Error(kResultInternal);
    if (b->IsIfFooter()) {
      IfHeader* h = static_cast<IfFooter*>(b)->header;
      b = h != nullptr ? h->GetPredecessor(0) : nullptr;
    } else if (b->IsLoopHeader()) {
      b = LoopEntryPredecessor(static_cast<LoopHeader*>(b));
    } else if (b->IsPostLoopFooter()) {
      b = LoopEntryPredecessor(static_cast<PostLoopFooter*>(b)->header);
    } else {
      b = b->GetPredecessor(0);
    }
  }
  IfFooter* footer = static_cast<IfHeader*>(b)->footer;

  // Walk forward to that if's footer: the fetches there read values made in
  // this block (index-out) or in blocks that dominate it (index-in).
  steps = 0;
  const HwLimits* target = compiler->target;
  for (Block* x = GetSuccessor(0); x != nullptr && x != footer;) {
    if (++steps > limit) compiler->Error(kResultInternal);
    if (x->IsBreak() || x->IsContinue()) break;
    if (x->IsIfHeader()) {
      IfFooter* f = static_cast<IfHeader*>(x)->footer;
      x = f != nullptr ? f->GetSuccessor(0) : nullptr;
      continue;
    }
    if (x->IsLoopHeader()) {
      x = static_cast<LoopHeader*>(x)->postLoopFooter;
      continue;
    }
    for (DListNode* n = x->insts.First(); n != nullptr; n = n->Next()) {
      IRInst* i = static_cast<IRInst*>(n);
      if (!Alive(i) || !IsFetch(i, target)) continue;
      const int inputs = OperationInputCount(i);
      for (int k = 1; k <= inputs; ++k) {
        IRInst* d = i->GetParm(k);
        if (!IsAllocatableValue(d)) continue;
        if (d->block == this) {
          AppendOnce(indexOut, d);
        } else if (d->block != nullptr && d->block->Dominates(this)) {
          AppendOnce(indexIn, d);
        }
      }
    }
    x = x->GetSuccessor(0);
  }
  return true;
}

void MirrorBlock::AddToLiveSetFromAnyBlock() {
  if (mirrored == nullptr) return;
  mirrored->FixUpIndexInAndOut();
  bitset* in = LiveSet(this, kLiveSetIn);
  bool onThen = false;
  IfHeader* h = FindEnclosingIfHeaderAndPath(this, &onThen);
  bitset* headerDefined = h != nullptr ? LiveSet(h, kLiveSetDefined) : nullptr;
  auto mark = [&](Vector<IRInst*>* list, bool alsoHeader) {
    for (uint32_t k = 0; k < list->Count(); ++k) {
      IRInst* i = (*list)[k];
      if (i == nullptr || !Alive(i) || i->opInfo->opKind == kOpKindMix) continue;
      for (int c = 0; c < 4; ++c) {
        if (i->operands[0].swizzle[c] == 1) continue;
        if (in != nullptr) in->Set(ChannelBit(in, i->operands[0].regNum, c, compiler));
        if (alsoHeader && headerDefined != nullptr)
          headerDefined->Set(ChannelBit(headerDefined, i->operands[0].regNum, c, compiler));
      }
    }
  };
  mark(mirrored->indexIn, false);
  mark(mirrored->indexOut, true);
}
