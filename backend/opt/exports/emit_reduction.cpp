// Geometry shaders: the vertex emits, primitive cuts and ring-buffer writes
// form one chain of side effects ending in the final memory export. The walk
// back from that export counts, for every emit, how many emits can have
// happened before it on any path (a lower and an upper bound), drops emits
// that can never fit under the declared maximum vertex count, removes guards
// and merges that have become pointless, and gives ring writes constant
// indices where the count is exact.
#include <cstdint>

#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr uint32_t kCfgReducingEmits = 0x1000000;
constexpr uint32_t kInstFlagBit29 = 1u << 29;
constexpr uint32_t kNoCount = 0xFFFFFFFFu;
// Chains lead back to their start; the bound only guards a broken graph
// whose chain runs in a circle.
constexpr int kChainLimit = 1 << 22;

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool Is(const IRInst* i, OpTables::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
bool IsEmit(const IRInst* i) { return Is(i, OpTables::IrEmit) || Is(i, OpTables::IrEmitThenCut); }
// An emit or merge, live or not: where the removal walks stop.
bool IsEmitOrPhi(const IRInst* i) { return IsEmit(i) || Is(i, OpTables::IrPhi); }
bool IsEmitLike(const IRInst* i) { return i != nullptr && Alive(i) && IsEmitOrPhi(i); }

// The operand through which an instruction continues the chain.
int ChainOperand(const IRInst* i) {
  if (Is(i, OpTables::IrExportRing) || Is(i, OpTables::IrKillGEUint)) return i->numInputs;
  return 1;
}
IRInst* ChainInput(const IRInst* i) { return i->numInputs > 0 ? i->GetParm(ChainOperand(i)) : nullptr; }

// From d along chain inputs to the first emit-like instruction or the first
// instruction without inputs.
IRInst* FollowToEmit(IRInst* d) {
  for (int steps = 0; d != nullptr && !IsEmitLike(d) && d->numInputs > 0 && steps < kChainLimit; ++steps) {
    d = ChainInput(d);
  }
  return d;
}

// The emit counts of one run: minimum and maximum, by instruction id.
class Counts {
 public:
  explicit Counts(Compiler* c) : min_(Vector<uint32_t>::Create(c->MakeAp(Compiler::kScratchArena))),
                                 max_(Vector<uint32_t>::Create(c->MakeAp(Compiler::kScratchArena))) {}
  void Set(const IRInst* i, uint32_t mn, uint32_t mx) {
    (*min_)[i->id] = mn;
    (*max_)[i->id] = mx;
  }
  uint32_t Min(const IRInst* i) const { return i->id < min_->Count() ? (*min_)[i->id] : 0; }
  uint32_t Max(const IRInst* i) const { return i->id < max_->Count() ? (*max_)[i->id] : 0; }
  void Release() {
    InternalVector::Release(max_);
    InternalVector::Release(min_);
  }

 private:
  Vector<uint32_t>* min_;
  Vector<uint32_t>* max_;
};

class EmitReduction {
 public:
  EmitReduction(CFG* cfg, IRInst* root)
      : cfg_(cfg), c_(cfg->compiler), root_(root), counts_(cfg->compiler),
        stack_(stack<IRInst*>::Create(cfg->compiler->MakeAp(Compiler::kScratchArena))),
        stamp_(static_cast<uint32_t>(++cfg->walkNumber)),
        limit_(cfg->maxOutputVertexCount < 0 ? 0u : static_cast<uint32_t>(cfg->maxOutputVertexCount)) {}

  bool Run(bool changed) {
    changed_ = changed;
    stack_->Push(root_);
    if (!Descend(root_->GetParm(1))) return Finish();
    while (!stack_->Empty()) {
      IRInst* t = stack_->Top();
      if (IsEmit(t)) {
        Emit(t);
      } else if (Is(t, OpTables::IrPhi)) {
        if (!Phi(t)) return Finish();
      } else {
        Other(t);
      }
    }
    return Finish();
  }

 private:
  bool Visited(const IRInst* i) const { return i->walkStamp == stamp_; }
  bool Finish() {
    counts_.Release();
    InternalVector::Release(stack_);
    return changed_;
  }
  void Kill(IRInst* i) {
    if (Alive(i)) i->Kill(false, c_);
  }
  void Relink(IRInst* user, int k, IRInst* def) {
    user->SetParm(k, def, (cfg_->flags & kCfgUseLists) != 0, c_);
  }

  // Pushes the chain from x down to the first instruction without inputs or
  // already counted, each emit-like on the way; false when a loop's merge
  // stops the whole reduction.
  bool Descend(IRInst* x) {
    while (x != nullptr && x->numInputs > 0 && !Visited(x) && stack_->Count() < static_cast<uint32_t>(kChainLimit)) {
      counts_.Set(x, 0, 0);
      stack_->Push(x);
      if (Is(x, OpTables::IrPhi) && x->block != nullptr && x->block->IsLoopHeader()) return false;
      x = FollowToEmit(ChainInput(x));
    }
    const bool counted = IsEmitLike(x) && Visited(x);
    carriedMin_ = counted ? counts_.Min(x) : 0;
    carriedMax_ = counted ? counts_.Max(x) : 0;
    return true;
  }

  void Emit(IRInst* t) {
    stack_->Pop();
    const uint32_t mn = carriedMin_ + 1;
    const uint32_t mx = carriedMax_ + 1;
    counts_.Set(t, mn, mx);
    t->walkStamp = stamp_;
    if (mx <= limit_) {
      IRInst* guard = t->GetParm(1);
      if (Is(guard, OpTables::IrKillGEUint)) {
        IRInst* in = ChainInput(guard);
        Kill(guard);
        Relink(t, 1, in);
        if (t->numInputs >= 2) Relink(t, 2, in);
        changed_ = true;
      }
      if (mn == mx) {
        cfg_->ConvertIndexedMemExport(t, 1);
        changed_ = true;
      }
    } else if (mn > limit_) {
      cfg_->RemoveTillPrecedingEmit(t, 1);
      Kill(t);
      changed_ = true;
    }
    carriedMin_ = mn;
    carriedMax_ = mx;
  }

  // False when the reduction stops at a loop's merge.
  bool Phi(IRInst* t) {
    uint32_t mn = kNoCount;
    uint32_t mx = 0;
    bool allEqual = true;
    IRInst* first = nullptr;
    for (int i = 1; i <= t->numInputs; ++i) {
      IRInst* e = cfg_->FindPrecedingLiveEmit(t, i);
      // (An emit without a chain input counts from nothing.)
      if (IsEmitLike(e) && !Visited(e) && e->numInputs > 0) return Descend(e);
      const uint32_t m = IsEmitLike(e) ? counts_.Min(e) : 0;
      const uint32_t M = IsEmitLike(e) ? counts_.Max(e) : 0;
      if (m < limit_ && t->GetParm(i) != e) {
        if (m == M) {
          cfg_->ConvertIndexedMemExport(t, i);
          changed_ = true;
        }
        allEqual = false;
      }
      if (m >= limit_) {
        cfg_->RemoveTillPrecedingEmit(t, i);
        if (t->GetParm(i) != e) Relink(t, i, e);
        changed_ = true;
      }
      if (m < mn) mn = m;
      if (M > mx) mx = M;
      if (first == nullptr) first = e;
      allEqual = allEqual && e == first;
    }
    t->walkStamp = stamp_;
    counts_.Set(t, mn, mx);
    stack_->Pop();
    if (allEqual && first != nullptr) {
      for (int i = 1; i <= t->numInputs; ++i) cfg_->RemoveTillPrecedingEmit(t, i);
      // Whatever read the merge reads the one value that reached it.
      if (!stack_->Empty()) ReplaceOnChain(stack_->Top(), t, first);
      Kill(t);
      changed_ = true;
    }
    carriedMin_ = mn;
    carriedMax_ = mx;
    return true;
  }

  // The instruction on the chain below user that reads dead reads def.
  void ReplaceOnChain(IRInst* user, IRInst* dead, IRInst* def) {
    int steps = 0;
    for (IRInst* x = user; x != nullptr && x != dead && x->numInputs > 0 && steps++ < kChainLimit; x = ChainInput(x)) {
      for (int k = 1; k <= x->numInputs; ++k) {
        if (x->GetParm(k) == dead) Relink(x, k, def);
      }
      if (x != user && IsEmitLike(x)) return;
    }
  }

  void Other(IRInst* t) {
    stack_->Pop();
    if (t->numInputs == 0) return;
    const int k = ChainOperand(t);
    IRInst* in = t->GetParm(k);
    IRInst* e = FollowToEmit(in);
    if (e == nullptr || e == in) return;
    if (t == root_) {
      Relink(t, 1, e);
      Relink(t, 2, e);
    } else {
      Relink(t, k, e);
    }
    changed_ = true;
  }

  CFG* cfg_;
  Compiler* c_;
  IRInst* root_;
  Counts counts_;
  stack<IRInst*>* stack_;
  uint32_t stamp_;
  uint32_t limit_;
  uint32_t carriedMin_ = 0;
  uint32_t carriedMax_ = 0;
  bool changed_ = false;
};

}  // namespace

IRInst* CFG::GetGeomExportRoot() {
  if (rootSet == nullptr) return nullptr;
  for (uint32_t k = 0; k < rootSet->Count(); ++k) {
    IRInst* r = (*rootSet)[k];
    if (r != nullptr && Alive(r) && Is(r, OpTables::IrExportFloat) && r->operands[0].regType == OpTables::kRegMEM) {
      return r;
    }
  }
  return nullptr;
}

IRInst* CFG::FindPrecedingLiveEmit(IRInst* inst, int i) { return FollowToEmit(inst->GetParm(i)); }

void CFG::RemoveTillPrecedingEmit(IRInst* inst, int i) {
  IRInst* d = inst->GetParm(i);
  for (int steps = 0; d != nullptr && !IsEmitOrPhi(d) && d->numInputs > 0 && steps < kChainLimit; ++steps) {
    IRInst* next = ChainInput(d);
    if (Alive(d)) d->Kill(false, compiler);
    d = next;
  }
}

IRInst* CFG::ConvertIndexedMemExport(IRInst* inst, int i) {
  IRInst* d = inst->GetParm(i);
  for (int steps = 0; d != nullptr && !IsEmitOrPhi(d) && d->numInputs > 0 && steps < kChainLimit;
       ++steps, d = ChainInput(d)) {
    if (!Is(d, OpTables::IrExportRing) || d->numInputs != 3) continue;
    IRInst* m = d->GetParm(2);
    if (m == nullptr || m->opInfo->opKind != kOpKindMove || m->numOutputs < 1) continue;
    const uint32_t t = m->operands[0].regType;
    if (t >= static_cast<uint32_t>(OpTables::kNumRegTypes) || (vreg_props_table[t].flags & 1u) == 0) continue;
    if ((m->flags & (kInstOutputSlot | kInstFlagBit29)) != 0) continue;
    IRInst* l = m->GetParm(1);
    if (l == nullptr || l->opInfo->opKind != kOpKindLoadConst || l->operands[0].regType == OpTables::kRegSMI) continue;
    if (m->operands[1].swizzle[0] != 0 || (DefinedChannels(l) & 1u) == 0) continue;
    d->SetParm(2, l, (flags & kCfgUseLists) != 0, compiler);
  }
  return d;
}

bool CFG::ReduceEmits() {
  flags |= kCfgReducingEmits;
  IRInst* r = GetGeomExportRoot();
  bool changed = false;
  if (r != nullptr) {
    const bool uses = (flags & kCfgUseLists) != 0;
    IRInst* p = r->GetParm(1);
    if (Is(p, OpTables::IrCut)) {
      IRInst* before = p->GetParm(1);
      if (Alive(p)) p->Kill(false, compiler);
      p = before;
      r->SetParm(1, p, uses, compiler);
      r->SetParm(2, p, uses, compiler);
      changed = true;
    }
    if (Is(p, OpTables::IrEmitThenCut)) {
      p->opInfo = compiler->Lookup(OpTables::IrEmit);
      changed = true;
    }
    EmitReduction walk(this, r);
    changed = walk.Run(changed);
  }
  flags &= ~kCfgReducingEmits;
  return changed;
}
