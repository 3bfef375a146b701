// The scheduler's entry and whole-shader driver.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/live_sets.h"
#include "backend/regalloc/mem_index.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

// The block holds an instruction besides its two markers.
bool HasRealInstructions(const Block* b) { return b->entryInst->next != b->exitInst; }

// Moves every instruction of from but the markers (and the fences, when
// keepFences) in order in front of before, which belongs to to.
void MoveInstructions(Block* from, Block* to, IRInst* before, bool keepFences) {
  DListLink* p = from->entryInst->next;
  while (p != from->exitInst) {
    IRInst* inst = AsInst(p);
    p = p->next;
    const uint32_t kind = inst->opInfo->opKind;
    if (kind == kOpKindEntry || kind == kOpKindExit || (keepFences && kind == 50)) continue;
    static_cast<DListNode*>(inst)->Remove();
    to->InsertBefore(*before, *inst);
  }
}

// The first instruction after the block's phis (its exit marker when there
// is nothing else).
IRInst* AfterPhis(Block* b) {
  DListLink* p = b->entryInst->next;
  while (p != b->exitInst && AsInst(p)->opInfo->opKind == kOpKindPhi) p = p->next;
  return AsInst(p);
}

// A target without scratch memory cannot address an indexed temporary array
// by a run-time index: its registers are indexed by the loop counter only,
// and nothing later turns such an access into register code. The stage is
// refused by name instead of leaving words that compute from registers
// nothing wrote.
void RefuseScratchWithoutMemory(CFG* cfg) {
  Compiler* c = cfg->compiler;
  if ((c->target->featureBits & kFeatureScratchCapability) != 0) return;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
      const IRInst* inst = AsInst(p);
      if ((inst->flags & kInstAlive) == 0) continue;
      const uint32_t op = inst->opInfo->opcode;
      if (op != OpTables::IrScratchLoad && op != OpTables::IrScratchStore) continue;
      int32_t element = 0;
      if (ReadsLiteral(inst, 2, &element)) continue;
      c->NoteResultDetail("indexed temporary array %s at a run-time index",
                          op == OpTables::IrScratchLoad ? "read" : "written");
      c->FailWithoutRetry(kResultUnsupportedOperand);
    }
  }
}

// The address register is loaded per block, by the MOVAs the scheduler makes
// as a block's projections issue: a read of a constant or input at a run-time
// index whose projection lies in another block would take whatever index that
// block's own MOVAs left there. A rewrite or fold that carried such a read
// into a later block (a product merged into a partial write after an if that
// indexes another array) is given a copy of the projection in its own block.
void ReadProjectionsInOwnBlocks(CFG* cfg) {
  Compiler* c = cfg->compiler;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
      IRInst* inst = AsInst(p);
      if ((inst->flags & kInstAlive) == 0 || rewrite_support::IsPhi(inst)) continue;
      for (int k = 1; k <= inst->numInputs; ++k) {
        IRInst* d = inst->GetParm(k);
        if (d == nullptr || d->block == b || !IsBaseRelativeProjection(d)) continue;
        rewrite_support::RelinkInput(inst, k, d, c);
      }
    }
  }
}

}  // namespace

void CFG::ScheduleInstructions() {
  RefuseWideRunTimeSelects();
  RefuseScratchWithoutMemory(this);
  ReadProjectionsInOwnBlocks(this);
  Scheduler scheduler;
  if (compiler->OptFlagIsOn(81)) scheduler.LocalHeightReduction(this);
  if (compiler->OptFlagIsOn(82)) {
    for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
      Block* b = static_cast<Block*>(n);
      if (HasRealInstructions(b)) MinRegScheduleBlock(b);
    }
  }
  scheduler.Run(this);
}

void Scheduler::Run(CFG* graph) {
  cfg = graph;
  compiler = graph->compiler;
  HwLimits* target = compiler->target;
  resourceModel = target->GetTargetSchedModel();
  threadModel = compiler->GetTargetThreadModel();
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);

  nodes = Vector<SchedNode*>::Create(ir);
  inputDefNodes = Vector<SchedNode*>::Create(ir);
  group = new (ir) ParallelGroup();

  const int tempLimit = target->GetTempLimit(compiler);
  const int altLimit = target->GetAltTempLimit(compiler);
  const int clauseLimit = target->GetClauseTempLimit(compiler);
  regBudget = tempLimit + altLimit;
  ownerCapacity = regBudget;
  nextReg = regBudget;
  const size_t budget = regBudget > 0 ? static_cast<size_t>(regBudget) : 0;
  localRegs = bitset::Create(ir, budget);
  for (SchedNode**& owners : regOwner) owners = static_cast<SchedNode**>(ir->Calloc(budget, sizeof(SchedNode*)));
  if (clauseLimit >= 1) {
    for (int32_t*& t : releaseTime) t = static_cast<int32_t*>(ir->Calloc(budget, sizeof(int32_t)));
    for (int32_t*& t : altReleaseTime)
      t = static_cast<int32_t*>(ir->Calloc(static_cast<size_t>(clauseLimit), sizeof(int32_t)));
  }
  registerThreshold = resourceModel != nullptr ? resourceModel->GetRegisterThreshold() : 1024;
  tempHighWater = clauseTempHighWater = releaseHighWater = altReleaseHighWater = -1;
  totalCycles = totalFetchNodes = totalExportNodes = 0;

  // The entry block's instructions run once, before everything else: they
  // may join a successor only when that successor runs exactly once after
  // the entry, and then go after its phis. A loop header, for one, would run
  // them on every iteration and define its phis' entry operands inside the
  // loop.
  EntryBlock* entry = cfg->entryBlock;
  if (entry != nullptr && entry->NumSuccessors() == 1) {
    Block* next = entry->GetSuccessor(0);
    if (next != nullptr && next != cfg->exitBlock && next->NumPredecessors() == 1 && next->GetPredecessor(0) == entry) {
      MoveInstructions(entry, next, AfterPhis(next), false);
      entry->lastLoad = entry->entryInst;
      cfg->firstInstBlock = next;
    }
  }
  ExitBlock* exit = cfg->exitBlock;
  if (exit != nullptr && exit->NumPredecessors() == 1) {
    Block* prev = exit->GetPredecessor(0);
    if (prev != nullptr) MoveInstructions(exit, prev, prev->exitInst, true);
  }

  if (resourceModel != nullptr) resourceModel->Preprocess(cfg);
  MarkGlobalDefs();
  BuildPhysicalLiveness();

  kcPending = static_cast<int32_t*>(scratch->Calloc(static_cast<size_t>(kcPendingCount), sizeof(int32_t)));
  if (const int lines = compiler->target->GetConstCacheCount(); lines > 0)
    cacheLines = static_cast<SchedNode**>(scratch->Calloc(static_cast<size_t>(lines), sizeof(SchedNode*)));
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (!HasRealInstructions(b)) continue;
    ScheduleBlockEntry(b);
    totalCycles += cycle;
    b->visitMark = static_cast<int32_t>(cfg->visitStamp);
  }
  scratch->Free(kcPending);
  kcPending = nullptr;
  scratch->Free(cacheLines);
  cacheLines = nullptr;
  if (clauseLimit >= 1) tempHighWater = releaseHighWater;

  // The physical registers taken while scheduling are no longer free.
  bitset* avail = cfg->availablePhysicals;
  auto reserve = [&](int64_t first, int64_t last) {
    if (last < first) return;
    cfg->flags |= kCfgPreassigned;
    if (avail == nullptr) return;
    for (int64_t r = first < 0 ? 0 : first; r <= last && r < static_cast<int64_t>(avail->bitCount); ++r)
      avail->Reset(static_cast<uint64_t>(r));
  };
  if (compiler->OptFlagIsOn(46) && tempHighWater >= 0) reserve(0, tempHighWater);
  if (clauseTempHighWater >= 0) reserve(tempLimit, int64_t{tempLimit} + clauseTempHighWater);
  const int64_t clauseBase = int64_t{tempLimit} + altLimit;
  if (altReleaseHighWater >= 0) reserve(clauseBase, clauseBase + altReleaseHighWater);
  const int prevLimit = target->GetPrevValueLimit(compiler);
  reserve(clauseBase + clauseLimit, clauseBase + clauseLimit + prevLimit - 1);
  cfg->flags &= ~kCfgAlphaResourcesMarked;

  cfg->ReleaseLiveSets();
  if (clauseLimit >= 1) {
    for (int c = 3; c >= 0; --c) ir->Free(altReleaseTime[c]);
    for (int c = 3; c >= 0; --c) ir->Free(releaseTime[c]);
  }
  for (int c = 3; c >= 0; --c) ir->Free(regOwner[c]);
  Arena::FreeObject(localRegs);
  delete group;
  Arena::FreeObject(inputDefNodes);
  Arena::FreeObject(nodes);
}
