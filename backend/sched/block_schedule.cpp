// Scheduling one block: the graph is built, the block emptied but for its
// pinned instructions, and the cycle loop fills one ParallelGroup per cycle
// and appends it to the block until every node has issued.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/live_sets.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

#include <algorithm>

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }
SchedNode* AsNode(DListNode* n) { return static_cast<SchedNode*>(n); }

// An LDS read (or its projection) at the head of the LDS queue.
bool IsLdsQueueRead(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return k == 56 || k == 57 || IsLdsProjection(inst);
}

// Kinds after which no fetch run is marked: control flow, kills, exports and
// LDS operations.
bool EndsNoFetchRun(uint32_t k) {
  switch (k) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return k >= 56 && k <= 62;
  }
}

// Walks back from last over the block's live instructions and marks the loads
// that belong to a run ending at a texture fetch: in state 0 a collectable
// load waits on the pending list, a texture fetch (state 1) marks what waits
// and what follows, a vertex fetch (state 2) drops what waits. The walk stops
// after a yield point or at the block's start; what still waits is marked.
void MarkFetchRuns(Block* b, IRInst* last, bool bufferLoads, bool memoryLoads) {
  auto collectable = [&](const IRInst* i) {
    const uint32_t op = i->opInfo->opcode;
    return (bufferLoads && (op == static_cast<uint32_t>(O::IrLdBuffer) ||
                            op == static_cast<uint32_t>(O::IrLdBufferExt))) ||
           (memoryLoads && i->opInfo->opKind == 43);
  };
  auto mark = [](IRInst* i) { i->fetchRunMark[i->opInfo->opKind == 43 ? 1 : 0] = 1; };
  // The pending loads are the live collectable ones from the walk's start
  // down to (not including) the instruction reached: the list only fills in
  // state 0, which never comes back once left.
  bool anyPending = false;
  auto flush = [&](DListLink* stop, bool marked) {
    if (anyPending && marked) {
      for (DListLink* p = last; p != stop; p = p->prev) {
        IRInst* i = AsInst(p);
        if ((i->flags & kInstAlive) != 0 && collectable(i)) mark(i);
      }
    }
    anyPending = false;
  };
  int state = 0;
  DListLink* p = last;
  for (; p != b->entryInst; p = p->prev) {
    IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) != 0) {
      const uint32_t k = i->opInfo->opKind;
      if (collectable(i)) {
        if (state == 0) {
          anyPending = true;
        } else if (state == 1) {
          mark(i);
          flush(p, true);
        } else {
          flush(p, false);
        }
      } else if (k == 20 || k == 36 || k == 37) {
        state = 1;
        flush(p, true);
      } else if (k == 38) {
        state = 2;
        flush(p, false);
      } else if (k == 43 && state != 0) {
        flush(p, state == 1);
      }
    }
    if ((i->flags & kInstYieldMark) != 0) {
      p = p->prev;
      break;
    }
  }
  flush(p, true);
}

}  // namespace

bool IsCachedConstProjection(const IRInst* inst) {
  if (inst->opInfo->opKind != 27 || inst->numOutputs <= 0) return false;
  const uint32_t t = inst->operands[0].regType;
  return t == O::kRegkc || t == O::kRegkc_al;
}

bool ReadsCachedConst(const IRInst* inst) {
  for (int k = 1; k <= inst->numInputs; ++k) {
    const IRInst* d = inst->GetParm(k);
    if (d != nullptr && IsCachedConstProjection(d)) return true;
  }
  return false;
}

bool IsLdsProjection(const IRInst* inst) {
  if (inst->opInfo->opKind != 27 || inst->numInputs < 1) return false;
  if (inst->operands[1].regType == O::kRegLDS) return true;
  const IRInst* d = inst->GetParm(1);
  return d != nullptr && d->numOutputs > 0 && d->operands[0].regType == O::kRegLDS;
}

bool IsFetchOrCf(const ThreadModel* t, const IRInst* inst) {
  return t != nullptr && (t->IsRealFetch(inst) || t->IsCFInst(inst));
}

void Scheduler::ClearGroup() {
  for (SchedNode*& slot : group->slots) slot = nullptr;
  group->others.Release();
}

void Scheduler::ScheduleBlock(Block* b) {
  // A target without a scheduling model keeps its blocks in program order.
  if (resourceModel == nullptr) return;
  BuildGraph(b);
  GroupLocalPartialWritesInDDG();
  HwLimits* target = compiler->target;

  // Registers open to the block's local allocation.
  bitset* liveOut = LiveSet(b, kLiveSetOut);
  const int physCount = regBudget;
  for (int r = 0; r < physCount; ++r) {
    const bool open = cfg->allocatablePhysicals != nullptr &&
                      static_cast<uint64_t>(r) < cfg->allocatablePhysicals->bitCount && cfg->IsRegisterAllocatable(r) &&
                      !(liveOut != nullptr && static_cast<uint64_t>(r) < liveOut->bitCount &&
                        liveOut->Test(static_cast<uint64_t>(r)));
    if (open) {
      localRegs->Set(static_cast<uint64_t>(r));
    } else {
      localRegs->Reset(static_cast<uint64_t>(r));
    }
    for (SchedNode** owners : regOwner) owners[r] = nullptr;
  }
  const int clauseLimit = target->GetClauseTempLimit(compiler);
  if (clauseLimit >= 1) {
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < physCount; ++r) releaseTime[c][r] = 0;
      for (int r = 0; r < clauseLimit; ++r) altReleaseTime[c][r] = 0;
    }
  }

  // Live-in physical values hold their registers from the block's start.
  int liveIn = 0;
  const int tempLimit = target->GetTempLimit(compiler);
  for (uint32_t k = 0; k < inputDefNodes->Count(); ++k) {
    SchedNode* node = (*inputDefNodes)[k];
    IRInst* inst = node->inst;
    if (!IsAllocatableValue(inst) || (inst->flags & kInstFinalRegister) == 0) continue;
    ++liveIn;
    const int r = inst->operands[0].regNum;
    uint32_t written = WrittenChannels(inst);
    if (SchedRegGroup* g = node->pwGroup) {
      g->last = node;
      g->reg = r;
      written = 0;
      for (int c = 0; c < 4; ++c) written |= g->channels[c] != 0 ? 1u << c : 0u;
    }
    for (int c = 0; c < 4; ++c) {
      if ((written >> c & 1u) == 0) continue;
      if (r >= 0 && r < ownerCapacity) {
        regOwner[c][r] = node;
        if (releaseTime[c] != nullptr) releaseTime[c][r] = 0x7fffffff;
      }
      if (node->pwGroup != nullptr) node->pwGroup->firstIssue = 0;
    }
    if (inst->operands[0].regType == O::kRegRt) {
      clauseTempHighWater = std::max(clauseTempHighWater, r - tempLimit);
    } else {
      tempHighWater = std::max(tempHighWater, r);
      releaseHighWater = std::max(releaseHighWater, r);
    }
  }

  for (int32_t& w : serviceWords) w = 0;
  if (cacheLines != nullptr) {
    const int lines = target->GetConstCacheCount();
    for (int l = 0; l < lines; ++l) cacheLines[l] = nullptr;
  }
  for (int32_t i = 0; i < kcPendingCount && kcPending != nullptr; ++i) kcPending[i] = 0;
  for (int32_t k = 0; k < addrSlotCount; ++k) addrSlots[k] = nullptr;

  ComputeNumbers(liveIn);

  if (compiler->OptFlagIsOn(90) && compiler->OptFlagIsOn(45)) {
    HoldCoissuingExports();
  } else if (likelyExportBound != 0 && cfg->shaderKind == 1 && compiler->OptFlagIsOn(45)) {
    HoldAllExports();
  }

  if (resourceModel != nullptr) resourceModel->Reset();
  if (threadModel != nullptr) threadModel->Reset();

  ldsReaderX = ldsReaderOther = nullptr;
  prevCycle = 0;
  cycle = 1;
  aluFetchLevel = fetchFetchLevel = -1;
  fetchDepthMark = -1;
  fetchesAtMark = 0;
  aluFirstRoot = fetchFirstRoot = kNoRootNumber;
  ClearGroup();

  // Roots, dispatched in reverse block order.
  for (uint32_t k = nodes->Count(); k-- > 0;) {
    SchedNode* root = (*nodes)[k];
    if (root->pendingPreds != 0) continue;
    DispatchAvailableNode(root);
    if (!IsFetchOrCf(threadModel, root->inst)) {
      aluFetchLevel = std::max(aluFetchLevel, root->prio.fetchDepth);
      aluFirstRoot = std::min(aluFirstRoot, root->prio.nodeNumber);
    } else {
      fetchFetchLevel = std::max(fetchFetchLevel, root->prio.fetchDepth);
      fetchFirstRoot = std::min(fetchFirstRoot, root->prio.nodeNumber);
    }
  }
  fetchBound = !fetchReadyList.IsEmpty() && fetchFetchLevel >= aluFetchLevel - 1 ? 1 : 0;
  if (fetchBound != 0) fetchDepthMark = fetchFetchLevel;

  // Empty the block but for its markers and the pinned instructions, which
  // form one group at its top.
  IRInst* lastPinned = nullptr;
  for (DListLink* p = b->entryInst->next; p != b->exitInst;) {
    IRInst* inst = AsInst(p);
    p = p->next;
    if ((inst->flags & kInstAlive) != 0 && inst->schedNodeNumber < 0 && IsPinnedInst(inst)) {
      inst->flags |= kInstGrouped;
      lastPinned = inst;
      continue;
    }
    static_cast<DListNode*>(inst)->Remove();
    inst->block = nullptr;
  }
  b->entryInst->flags &= ~kInstGrouped;
  b->exitInst->flags &= ~kInstGrouped;
  if (lastPinned != nullptr) lastPinned->flags &= ~kInstGrouped;

  // The first cycle holds the slotless roots issued on dispatch.
  bool finished = false;
  if (aluReadyList.IsEmpty() && fetchReadyList.IsEmpty() && waitingList.IsEmpty()) {
    AppendGroupToBlock();
    if (heldList.IsEmpty()) {
      ClearGroup();
      finished = true;
    }
  } else {
    IRInst* last = AppendGroupToBlock();
    if (last == nullptr && presubList.IsEmpty()) {
      if (!heldList.IsEmpty() && aluReadyList.IsEmpty() && fetchReadyList.IsEmpty() &&
          static_cast<int32_t>(heldList.Length()) == heldExportCount) {
        while (SchedNode* h = AsNode(heldList.First())) {
          h->Remove();
          h->held = 0;
          AddToReadyList(h);
        }
      }
    } else {
      CycleForward();
    }
  }
  if (!finished) {
    // Idle cycles are skipped, so a long run of groups that issue nothing
    // means a node that can never issue: the compile fails instead of
    // looping for ever.
    constexpr uint32_t kGroupsWithoutProgress = 1024;
    issuedNodes = CountIssuedNodes();
    uint32_t before = issuedNodes;
    uint32_t idle = 0;
    while (!ScheduleParallelGroup()) {
      const uint32_t now = issuedNodes;
      idle = now == before ? idle + 1 : 0;
      before = now;
      if (idle > kGroupsWithoutProgress) compiler->Error(kResultInternal);
    }
    AppendGroupToBlock();
    ClearGroup();
  }

  // Every node issued or skipped; anything else (a dependence cycle) would
  // drop instructions from the program.
  for (uint32_t k = 0; k < nodes->Count(); ++k) {
    if ((*nodes)[k]->issueCycle < 0) compiler->Error(kResultInternal);
  }

  if (threadModel != nullptr && threadModel->HasUnyieldFetch()) {
    for (uint32_t k = 0; k < b->NumSuccessors(); ++k) {
      if (Block* succ = b->GetSuccessor(static_cast<int>(k))) succ->flags |= kBlockAssembleFlag;
    }
  }
  CleanGraph();
}

bool Scheduler::ScheduleParallelGroup() {
  const int limit = minRegMode != 0 && resourceModel != nullptr
                        ? resourceModel->MinRegCutoffLimit() + std::min(aluFirstRoot, fetchFirstRoot)
                        : 0x7fffffff;
  while (!resourceModel->FullState()) {
    SchedNode* node = SelectFromReadyList(limit);
    if (node == nullptr) break;
    ScheduleInst(node);
  }
  for (int list = 1; list <= 3; ++list) {
    while (SchedNode* node = AsNode(splitLists[list - 1].First())) {
      node->Remove();
      if (resourceModel->FullState()) {
        deferredList.Append(*node);
        continue;
      }
      SchedNode* part = TryToSplitAndFit(node, list);
      if (node->pendingPreds == 0) deferredList.Append(*node);
      if (part != nullptr) ScheduleInst(part);
    }
  }
  if (fetchBound == 0) {
    while (!resourceModel->FullState()) {
      SchedNode* node = SelectPresubAndBackConvert();
      if (node == nullptr) break;
      ScheduleInst(node);
    }
  }
  IRInst* last = AppendGroupToBlock();
  if (last != nullptr && compiler->OptFlagIsOn(86)) {
    SchedHole* hole = new (compiler->MakeAp(Compiler::kIRArena)) SchedHole();
    hole->cycle = cycle;
    hole->lastInst = last;
    if (resourceModel->RecordHole(hole)) {
      holeList.Insert(*hole);
    } else {
      delete hole;
    }
  }
  CycleForward();
  if (!aluReadyList.IsEmpty() || !fetchReadyList.IsEmpty()) return false;
  if (waitingList.IsEmpty()) return true;
  AppendGroupToBlock();
  CycleForward();
  return false;
}

int Scheduler::CycleForward() {
  prevCycle = cycle;
  if (threadModel != nullptr) threadModel->AdvanceCycle(group);
  resourceModel->AdvanceCycle();
  ++cycle;
  ClearGroup();

  // The LDS queue: a read whose x and y results have all been consumed
  // leaves it; readers that issued are forgotten; writes leave at once.
  bool unlinked = false;
  if (SchedNode* head = AsNode(ldsList.First())) {
    if (IsLdsQueueRead(head->inst) && head->channelUses[0] == 0 && head->channelUses[1] == 0) {
      head->Remove();
      unlinked = true;
    }
  }
  for (SchedNode** reader : {&ldsReaderX, &ldsReaderOther}) {
    if (*reader == nullptr || (*reader)->issueCycle < 0) continue;
    if (!unlinked && (*reader)->inst->numInputs >= 1) (*reader)->inst->operands[1].flags &= ~kOperandLdsPending;
    *reader = nullptr;
  }
  while (SchedNode* head = AsNode(ldsList.First())) {
    const uint32_t k = head->inst->opInfo->opKind;
    if (k < 58 || k > 60) break;
    head->Remove();
  }

  while (SchedNode* n = AsNode(aluReadyList.First())) {
    n->Remove();
    deferredList.Append(*n);
  }
  while (SchedNode* n = AsNode(fetchReadyList.First())) {
    n->Remove();
    deferredList.Append(*n);
  }

  // Summaries of what is left.
  criticalPath = 0;
  aluFetchLevel = fetchFetchLevel = -1;
  aluFirstRoot = fetchFirstRoot = kNoRootNumber;
  int aluReady = -1;
  int fetchReady = -1;
  auto account = [&](SchedNode* n, int ready) {
    criticalPath = std::max(criticalPath, n->prio.height);
    if (!IsFetchOrCf(threadModel, n->inst)) {
      aluFetchLevel = std::max(aluFetchLevel, n->prio.fetchDepth);
      aluFirstRoot = std::min(aluFirstRoot, n->prio.nodeNumber);
      aluReady = aluReady < 0 ? ready : std::min(aluReady, ready);
    } else {
      fetchFetchLevel = std::max(fetchFetchLevel, n->prio.fetchDepth);
      fetchFirstRoot = std::min(fetchFirstRoot, n->prio.nodeNumber);
      fetchReady = fetchReady < 0 ? ready : std::min(fetchReady, ready);
    }
  };
  for (DListNode* n = deferredList.First(); n != nullptr; n = n->Next()) account(AsNode(n), cycle);
  for (DListNode* n = waitingList.First(); n != nullptr; n = n->Next()) account(AsNode(n), AsNode(n)->readyCycle);
  for (DListNode* n = heldList.First(); n != nullptr; n = n->Next()) account(AsNode(n), AsNode(n)->readyCycle);
  resourceHeight = resourceModel->ComputeResourceHeight();
  resourceBound = resourceHeight >= criticalPath ? 1 : 0;

  // Idle cycles are skipped, not filled.
  if (aluReady >= 0 && fetchReady >= 0) {
    cycle = std::max(cycle, fetchBound != 0 && fetchReady < aluReady ? fetchReady : aluReady);
  } else if (aluReady >= 0 || fetchReady >= 0) {
    cycle = std::max(cycle, aluReady >= 0 ? aluReady : fetchReady);
  }

  int sum = 0;
  int largestHeight = 0;
  auto note = [&](SchedNode* n) {
    if (!IsFetchOrCf(threadModel, n->inst)) return;
    largestHeight = std::max(largestHeight, n->prio.height);
    if (n->prio.fetchDepth == fetchFetchLevel) sum += CountWithChainLookAhead(n);
  };
  while (SchedNode* n = AsNode(deferredList.First())) {
    n->Remove();
    note(n);
    AddToReadyList(n);
  }
  for (DListNode* p = waitingList.First(); p != nullptr;) {
    SchedNode* n = AsNode(p);
    p = p->Next();
    if (!IsInstReady(n)) continue;
    n->Remove();
    note(n);
    AddToReadyList(n);
  }
  if (!heldList.IsEmpty() && aluReadyList.IsEmpty() && fetchReadyList.IsEmpty() &&
      static_cast<int32_t>(heldList.Length()) == heldExportCount) {
    while (SchedNode* h = AsNode(heldList.First())) {
      h->Remove();
      h->held = 0;
      AddToReadyList(h);
    }
  }
  if (compiler->target->LoseStatesOnYield() && resourceModel->AtAluClauseBoundary()) {
    FlushLDSQueue();
    HandleLostOnYield();
  }
  PickWhichReadyListNext(sum, largestHeight);
  return cycle - prevCycle;
}

IRInst* Scheduler::AppendGroupToBlock() {
  AssignDestinationRegisters(group);
  IRInst* exitMarker = block->exitInst;
  IRInst* point = AsInst(exitMarker->prev);
  IRInst* const preceding = point;
  IRInst* last = nullptr;
  bool yielded = false;
  auto placeBefore = [&](IRInst* inst) {
    yielded = yielded || (inst->flags & kInstYieldMark) != 0;
    block->InsertBefore(*exitMarker, *inst);
    AddImplicitResources(inst, compiler);
    inst->flags |= kInstGrouped;
    last = inst;
  };
  auto placeAtPoint = [&](IRInst* inst) {
    yielded = yielded || (inst->flags & kInstYieldMark) != 0;
    block->InsertAfter(*point, *inst);
    inst->flags |= kInstGrouped;
    point = inst;
  };
  // Pre-subtracts the node reads go right before the group, once.
  auto presubInputs = [&](SchedNode* node) {
    for (uint32_t e = 0; e < node->predEdges->Count(); ++e) {
      const SchedEdge* edge = (*node->predEdges)[e];
      IRInst* src = edge->from->inst;
      if (edge->kind != kDepFlow || !IsPresub(src) || src->block != nullptr) continue;
      placeAtPoint(src);
    }
  };
  for (SchedNode* node : group->slots) {
    if (node == nullptr) continue;
    placeBefore(node->inst);
    presubInputs(node);
  }
  for (DListNode* p = group->others.First(); p != nullptr; p = p->Next()) {
    SchedNode* node = AsNode(p);
    IRInst* inst = node->inst;
    const bool ckKill = inst->numOutputs > 0 && inst->operands[0].regType == O::kRegCK &&
                        (inst->opInfo->opKind == 7 || inst->opInfo->opKind == 11);
    if (ckKill || IsCachedConstProjection(inst)) {
      placeAtPoint(inst);
      if (last == nullptr) last = inst;
      continue;
    }
    placeBefore(inst);
    presubInputs(node);
  }
  // A group whose only members went ahead of the insertion point still ends
  // with the instruction nearest the exit marker.
  if (last != nullptr && AsInst(exitMarker->prev) != last) last = AsInst(exitMarker->prev);

  const bool bufferRuns = compiler->OptFlagIsOn(99);
  const bool memoryRuns = compiler->OptFlagIsOn(100);
  if ((bufferRuns || memoryRuns) && (yielded || last == nullptr) && preceding != block->entryInst &&
      !EndsNoFetchRun(preceding->opInfo->opKind)) {
    MarkFetchRuns(block, preceding, bufferRuns, memoryRuns);
  }

  if (last != nullptr) last->flags &= ~kInstGrouped;
  return last;
}

void Scheduler::CleanGraph() {
  presubList.Release();
  kcProjectionList.Release();
  holeList.Release();
  auto destroy = [&](SchedNode* node) {
    if (node->inst != nullptr) node->inst->schedNodeNumber = -1;
    // A revived projection's edges stay in the old source's list as well:
    // each edge is given back once, by the node it starts at.
    for (uint32_t e = 0; e < node->succEdges->Count(); ++e)
      if ((*node->succEdges)[e]->from == node) delete (*node->succEdges)[e];
    if (SchedRegGroup* g = node->pwGroup) {
      node->pwGroup = nullptr;
      if (--g->members <= 0) delete g;
    }
    Arena::FreeObject(node->succEdges);
    Arena::FreeObject(node->predEdges);
    delete node;
  };
  for (uint32_t k = 0; k < nodes->Count(); ++k) destroy((*nodes)[k]);
  for (uint32_t k = 0; k < inputDefNodes->Count(); ++k) destroy((*inputDefNodes)[k]);
  while (nodes->Count() != 0) nodes->Remove(nodes->Count() - 1);
  while (inputDefNodes->Count() != 0) inputDefNodes->Remove(inputDefNodes->Count() - 1);
  delete inputDefTable;
  inputDefTable = nullptr;
  aluReadyList.Release();
  fetchReadyList.Release();
  waitingList.Release();
  deferredList.Release();
  heldList.Release();
  ldsList.Release();
  for (DList& l : splitLists) l.Release();
}
