// Subgraph replication: up to three replicas of listed instructions, each with
// a private copy of the operand tree that feeds it.
//
// Each feeding instruction is copied once per source and replica, and every
// use inside that replica's tree reads the one copy: copying once per path
// would grow exponentially with shared operands and never end on a phi
// cycle. So a cycle in the tree is copied as a cycle.
#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

using InstMap = AssociatedList<IRInst*>;

constexpr uint32_t kOpKindRingExport = 14;
constexpr uint32_t kOpKindExport = 18;
constexpr uint32_t kOpKindReplicaCounted = 34;
// Instructions holding a fixed register (flag bit 6) are shared by the
// replicas instead of being copied.
constexpr uint32_t kNotReplicated = kInstFinalRegister;

// inst now reads its inputs: each definition gains the use.
void CountInputs(IRInst* inst, CFG* cfg) {
  if ((cfg->flags & kCfgUseLists) != 0) {
    inst->IncrementInputRefsAndUses(cfg);
    return;
  }
  for (int k = 1; k <= inst->numInputs; ++k)
    if (IRInst* d = inst->GetParm(k)) ++d->useCount;
}

// Input j of y, which read what input j of its source read, reads copy.
void Rebind(IRInst* x, IRInst* y, int j, IRInst* copy, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const bool useLists = (cfg->flags & kCfgUseLists) != 0;
  IRInst* old = y->GetParm(j);
  if (!useLists) {
    if (old != nullptr) --old->useCount;
    ++copy->useCount;
  }
  int ops = x->opInfo->OperationInputs(x);
  if (ops == -1) ops = x->numInputs;
  if (j <= ops) {
    y->SetParm(j, copy, useLists, c);
  } else {
    y->SetPWInput(copy, useLists, c);
  }
}

// A copy of d linked after it, under its own name.
IRInst* CopyAfter(IRInst* d, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<OpTables::Op>(d->opInfo->opcode), c);
  Vector<IRInst*>* uses = copy->useList;
  copy->Copy(d, c);
  copy->useList = uses;
  copy->operands[0].regNum = static_cast<int32_t>(copy->id);
  if (d->block != nullptr) {
    d->block->InsertAfter(*d, *copy);
    copy->block = d->block;
  }
  CountInputs(copy, cfg);
  return copy;
}

}  // namespace

void CFG::ReplicateSubgraphsForScenarioB() {
  Vector<IRInst*>* sources = replicaLists[0];
  if (sources == nullptr) return;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  for (int k = 1; k <= 3; ++k) {
    Vector<IRInst*>* replicas = replicaLists[k];
    if (replicas == nullptr) continue;
    for (uint32_t i = 0; i < replicas->Count() && i < sources->Count(); ++i) {
      IRInst* o = (*sources)[i];
      if (o == nullptr) continue;
      const uint32_t kind = o->opInfo->opKind;
      if (k == 1 && kind != kOpKindRingExport && kind != kOpKindExport) {
        if (rootSet != nullptr) RemoveFromRootSet(o);
        o->flags &= ~(kInstStepOver | kInstRoot);
      }
      IRInst* r = (*replicas)[i];
      if (r == nullptr || r == o) continue;

      if (r->prev != nullptr) r->DListNode::Remove();
      Vector<IRInst*>* uses = r->useList;
      r->Copy(o, compiler);
      r->useList = uses;
      r->operands[0].regNum = static_cast<int32_t>(r->id);
      r->block = nullptr;
      if (o->block != nullptr) {
        o->block->InsertAfter(*o, *r);
        r->block = o->block;
      }
      CountInputs(r, this);

      // The operand tree, each instruction copied once for this replica.
      auto* copies = new (scratch) InstMap(scratch, CompareFunc, HashFunc);
      copies->Insert(o, r);
      Vector<IRInst*>* fromStack = Vector<IRInst*>::Create(scratch, 2);
      Vector<IRInst*>* toStack = Vector<IRInst*>::Create(scratch, 2);
      fromStack->Append(o);
      toStack->Append(r);
      while (fromStack->Count() != 0) {
        const uint32_t top = fromStack->Count() - 1;
        IRInst* x = (*fromStack)[top];
        IRInst* y = (*toStack)[top];
        fromStack->Remove(top);
        toStack->Remove(top);
        for (int j = 1; j <= x->numInputs; ++j) {
          IRInst* d = x->GetParm(j);
          if (d == nullptr || (d->flags & kNotReplicated) != 0) continue;
          IRInst* copy = copies->Lookup(d);
          if (copy == nullptr) {
            copy = CopyAfter(d, this);
            if (d->opInfo->opKind == kOpKindReplicaCounted) {
              copy->replicaNumber = static_cast<uint8_t>(k);
              copy->replicaFlag = 1;
            }
            copies->Insert(d, copy);
            fromStack->Append(d);
            toStack->Append(copy);
          }
          Rebind(x, y, j, copy, this);
        }
      }
    }
  }
}
