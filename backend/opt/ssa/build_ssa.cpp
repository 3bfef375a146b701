// SSA construction: the driver, the choice of the registers that need phis,
// their placement at iterated dominance frontiers (also through subroutine call
// sites), and the turning of a block's recorded phis into IrPhi instructions.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

namespace {

Block* AsBlock(DListNode* n) { return static_cast<Block*>(n); }
IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// The scope of the block of a live instruction on a list; null when it has
// none.
const Block* ScopeOf(const IRInst* i) { return i->block != nullptr ? i->block->functionEntry : nullptr; }

// Scans one list of live instructions for the reference scope (the first
// scope that is not null, when none was found yet) and for an entry of another
// scope after it; a null scope then counts as another.
bool OtherScopeOn(Vector<IRInst*>* list, const Block*& reference) {
  for (uint32_t k = 0; k < list->Count(); ++k) {
    const IRInst* i = (*list)[k];
    if (i == nullptr || !IsAlive(i)) continue;
    const Block* s = ScopeOf(i);
    if (reference == nullptr) {
      if (s != nullptr) reference = s;
      continue;
    }
    if (s != reference) return true;
  }
  return false;
}

int NonNullPredecessors(const Block* b) {
  int n = 0;
  for (uint32_t k = 0; k < b->predecessors->Count(); ++k) n += (*b->predecessors)[k] != nullptr;
  return n;
}

// Clears every word of a bit vector; the vector keeps its size.
void ClearWords(bitset* s) {
  if (s != nullptr) s->ClearAll();
}

// Value records and tables live in the scratch arena, which goes with the
// end of this phase: no instruction, block or register may keep pointing at
// them.
void DropValueRecords(CFG* cfg) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = AsBlock(n);
    for (uintptr_t& mark : b->vnMarks) mark = 0;
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* i = AsInst(p);
      i->valueData = nullptr;
      if (i->opInfo->opcode == OpTables::IrPhi) SetPhiIncomingValue(i, nullptr);
    }
  }
  InternalHashTableIterator it(cfg->vregTable->registers);
  for (; it.Current() != nullptr; it.Advance()) {
    VRegInfo* r = static_cast<VRegInfo*>(it.Current());
    while (r->nameStack->Count() != 0) r->SSA_NameStackPop();
    r->lastPushBlock = -1;
    r->lastPushCaller = -1;
  }
}

}  // namespace

void CFG::BuildSSA() {
  Compiler* c = compiler;
  RemoveUnreachableBlocks();
  Dominator::Run(this);
  // The blocks that run on every path through the shader.
  for (Block* b = exitBlock; b != nullptr; b = b->domParent) b->flags |= kBlockDominatesExit;
  PhiSymbolsForAllBlocks();
  ClearWords(nonLocalSet);
  Rename();
  if (c->retry.markExecFrequencies) {
    MarkExecFrequencies();
    HoistInstructions();
  }
  ClearSymbolTable();
  c->target->PostSSAMergeFixup(this);
  DropValueRecords(this);
}

bool CFG::SymbolRequiresPhi(VRegInfo* r) const {
  if (r->tempIndex >= 0 && nonLocalSet != nullptr && static_cast<uint64_t>(r->tempIndex) < nonLocalSet->bitCount &&
      nonLocalSet->Test(static_cast<uint64_t>(r->tempIndex))) {
    return true;
  }
  switch (r->type) {
    case OpTables::kRegSMB:
    case OpTables::kRegG:
    case OpTables::kRegSR:
    case OpTables::kRegLDS:
    case OpTables::kRegGDS:
    case OpTables::kRegUAV:
      return true;
    case OpTables::kRegMEM:
      return memoryReadFlag != 0;
    default:
      return false;
  }
}

bool CFG::HasReferenceCrossScope(VRegInfo* r) const {
  const Block* reference = nullptr;
  if (OtherScopeOn(r->defs, reference)) return true;
  return OtherScopeOn(r->uses, reference);
}

void CFG::PhiSymbolsForAllBlocks() {
  Compiler* c = compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  const uint64_t n = static_cast<uint64_t>(c->blockIdCounter < 1 ? 1 : c->blockIdCounter);
  SparseBitSet frontier(n, scratch);
  SparseBitSet defined(n, scratch);
  SparseBitSet queued(n, scratch);
  Vector<Block*>* work = Vector<Block*>::Create(scratch, 2);
  auto Queue = [&](Block* x) {
    if (queued.Test(x->id)) return;
    work->Append(x);
    queued.Insert(x->id);
  };
  // Ids come from the Compiler's block counter; one outside it means a block
  // of another compile.
  auto Check = [&](const Block* x) {
    if (static_cast<uint64_t>(x->id) >= n) c->FailWithoutRetry(kResultInternal);
  };

  InternalHashTableIterator it(vregTable->registers);
  for (; it.Current() != nullptr; it.Advance()) {
    VRegInfo* r = static_cast<VRegInfo*>(it.Current());
    if (!SymbolRequiresPhi(r)) continue;
    const bool crossScope = HasReferenceCrossScope(r);
    frontier.Clear();
    defined.Clear();
    for (uint32_t k = 0; k < r->defs->Count(); ++k) {
      IRInst* d = (*r->defs)[k];
      if (d == nullptr || !IsAlive(d) || d->block == nullptr) continue;
      Check(d->block);
      defined.Insert(d->block->id);
      Queue(d->block);
    }
    while (work->Count() != 0) {
      Block* x = (*work)[work->Count() - 1];
      work->Remove(work->Count() - 1);
      queued.Remove(x->id);
      if (x->functionEntry == nullptr) continue;
      for (uint32_t f = 0; f < x->domFrontier->Count(); ++f) {
        Block* y = (*x->domFrontier)[f];
        if (y == nullptr) continue;
        Check(y);
        if (frontier.Test(y->id)) continue;
        if (y->phiRegs == nullptr) y->phiRegs = InternalVector::Create(scratch, 2);
        y->phiRegs->Append(r);
        if (!defined.Test(y->id)) {
          defined.Insert(y->id);
          Queue(y);
        }
        frontier.Insert(y->id);
      }
      // A value defined in a subroutine body counts as defined at every call.
      if (crossScope && x->functionEntry->IsSubrEntry()) {
        Vector<CallBlock*>* callers = static_cast<SubrEntryBlock*>(x->functionEntry)->callers;
        for (uint32_t k = 0; k < callers->Count(); ++k) {
          CallBlock* z = (*callers)[k];
          if (z == nullptr) continue;
          Check(z);
          if (defined.Test(z->id)) continue;
          defined.Insert(z->id);
          Queue(z);
        }
      }
    }
  }
}

void CFG::PlacePhiNodes(Block* b) {
  InternalVector* list = b->phiRegs;
  if (list == nullptr) return;
  Compiler* c = compiler;
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  // Operand k comes from the k-th predecessor that is not null.
  const int sources = NonNullPredecessors(b);
  while (list->Count() != 0) {
    VRegInfo* r = static_cast<VRegInfo*>(*list->At(list->Count() - 1));
    list->Remove(list->Count() - 1);
    IRInst* phi = new (ir) IRInst(OpTables::IrPhi, c);
    for (int k = 1; k <= sources; ++k) {
      phi->SetOperand(k, static_cast<IRInst*>(nullptr), c);
      phi->ClearOperand(k);
    }
    phi->numInputs = sources;
    phi->SetOperandWithVReg(0, r);
    if (r->type == OpTables::kRegMEM) phi->operands[0].swizzle = ScalarMask[0];
    r->BumpDefs(phi);
    phi->SetupForValueNumbering(c);
    b->Prepend(*phi);
  }
  b->flags |= kBlockPhisPlaced;
}
