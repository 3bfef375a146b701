// A node's way from available to issued: dispatch to the ready or waiting
// list, sorted insertion into the ready lists, issue into the current group,
// and holding exports back until they can issue together.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// LDS operations and LDS projections join the LDS queue when they issue.
bool IsLdsQueueEntry(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return (k >= 56 && k <= 60) || IsLdsProjection(inst);
}

}  // namespace

bool Scheduler::IsDeadNode(const SchedNode* node) const {
  const IRInst* inst = node->inst;
  // Values that are not allocatable, are global or are roots count as live whatever their use
  // counts say. For the rest, a single channel with a use left is enough to keep the node.
  if (!IsAllocatableValue(inst) || (inst->flags & (kInstGlobalValue | kInstRoot)) != 0) return false;
  for (int32_t uses : node->channelUses)
    if (uses >= 1) return false;
  return true;
}

void Scheduler::SetIssueCycle(SchedNode* node, int32_t issue) {
  const bool was = node->issueCycle >= 0;
  const bool now = issue >= 0;
  const int32_t at = node->index;
  // The running total changes only when a node crosses between unissued and issued, and only if
  // nodes holds it at its own index. Going from -1 to 3 adds one, from 3 to 5 nothing, and from 3
  // to -1 takes one away.
  if (was != now && at >= 0 && static_cast<uint32_t>(at) < nodes->Count() && (*nodes)[static_cast<uint32_t>(at)] == node) {
    if (now) {
      ++issuedNodes;
    } else {
      --issuedNodes;
    }
  }
  node->issueCycle = issue;
}

uint32_t Scheduler::CountIssuedNodes() const {
  // Recounts from the nodes themselves instead of reading issuedNodes. The two agree only while
  // issue cycles of listed nodes are changed through SetIssueCycle.
  uint32_t n = 0;
  for (uint32_t k = 0; k < nodes->Count(); ++k) n += (*nodes)[k]->issueCycle >= 0 ? 1 : 0;
  return n;
}

void Scheduler::InsertByPriority(DList& list, SchedNode* node) {
  DListLink* at = list.tail.prev;
  // The search runs from the tail and passes only entries that node strictly beats, so nodes of
  // equal priority keep their order of arrival. On an empty list it stops at the head at once.
  while (at != &list.head && ComparePriority(node, static_cast<SchedNode*>(static_cast<DListNode*>(at))) > 0)
    at = at->prev;
  node->InsertAfter(at);
}

void Scheduler::DispatchAvailableNode(SchedNode* node) {
  if (resourceModel->CoissueTypeMayChange()) {
    const uint8_t flexible =
        compiler->OptFlagIsOn(49) && resourceModel->InstHasAlternativeForm(node) ? 1 : node->flexible;
    const int type = resourceModel->GetCoissueType(node->inst);
    if (flexible != node->flexible || type != node->coissueType) {
      // The old usage must be subtracted while the node still holds its old type and flexible
      // flag. Overwriting them first would subtract from the wrong counters, and the block's
      // totals would drift.
      resourceModel->ReduceResourceUsage(node);
      node->flexible = flexible;
      node->coissueType = type;
      resourceModel->AddUpResourceUsage(node);
    }
  }
  const int need = EstimateGPRNeed(node);
  // A need of -2 is stored as 2 registers freed; a need of 3 is stored as 0.
  node->regsFreed = need <= 0 ? -need : 0;
  if (IsInstReady(node)) {
    AddToReadyList(node);
  } else {
    waitingList.Append(*node);
  }
}

void Scheduler::AddToReadyList(SchedNode* node) {
  // Held exports are diverted before any other test, so they can neither issue nor be skipped as
  // dead from here.
  if (node->held != 0) {
    heldList.Append(*node);
    return;
  }
  IRInst* inst = node->inst;
  if (IsFetchOrCf(threadModel, inst)) {
    if (IsDeadNode(node)) {
      SkipDeadInst(node);
    } else {
      InsertByPriority(fetchReadyList, node);
    }
    return;
  }
  const bool mova = IsAddressSetProjection(inst);
  // Type 0 nodes issue at once, without a ready list and before the dead test. Address set
  // projections are excepted, as they may have to wait for the address register.
  if (node->coissueType == 0 && !mova) {
    ScheduleInst(node);
    return;
  }
  if (IsDeadNode(node)) {
    SkipDeadInst(node);
    return;
  }
  // If ScheduleMOVA refuses, the node is not lost: it carries on to the ALU ready list like any
  // other.
  if (mova && resourceModel->WantMinimumMOVA() && ScheduleMOVA(node, true)) {
    ScheduleInst(node);
    return;
  }
  int n = inst->opInfo->OperationInputs(inst);
  // A negative count from the opcode table means that the instruction's own input count applies.
  if (n < 0) n = inst->numInputs;
  for (int k = 1; k <= n && k <= inst->numInputs; ++k) {
    if (inst->operands[k].regType != O::kRegLDS_Q) continue;
    bool onlyX = true;
    for (int c = 0; c < 4; ++c) {
      const int sel = inst->operands[k].swizzle[c];
      // Selectors above 3 do not count as a channel read. Swizzle {0, 4, 4, 4} reads only x, while
      // {0, 1, 4, 4} does not. Only the first kRegLDS_Q input decides, and each pointer keeps the
      // first reader it was given.
      if (sel <= 3 && sel != 0) onlyX = false;
    }
    if (onlyX) {
      if (ldsReaderX == nullptr) ldsReaderX = node;
    } else if (ldsReaderOther == nullptr) {
      ldsReaderOther = node;
    }
    break;
  }
  InsertByPriority(aluReadyList, node);
}

void Scheduler::ScheduleInst(SchedNode* node) {
  IRInst* inst = node->inst;
  if (IsPresub(inst)) {
    // A pre-subtract takes no slot in the group. It waits on presubList, where PresubBackConvert
    // can later turn it into an add.
    presubList.Append(*node);
  } else if (IsCachedConstProjection(inst)) {
    const uint32_t line = KcBufferNumber(inst);
    if (kcPending != nullptr && line < static_cast<uint32_t>(kcPendingCount)) ++kcPending[line];
    InsertByPriority(kcProjectionList, node);
  } else {
    resourceModel->AssignSlot(node, group);
  }
  // The issue cycle must be set before the thread model is applied, since ThreadModel::Apply reads
  // it to record the latest fetch and yield.
  SetIssueCycle(node, cycle);
  node->readyCycle = cycle;
  resourceModel->Apply(inst);
  // The block's counters describe work still to be issued, so the node leaves them now. It must
  // carry the same type and flexible flag as when it was added.
  resourceModel->ReduceResourceUsage(node);
  if (threadModel != nullptr) threadModel->Apply(node);
  if (IsLdsQueueEntry(inst)) ldsList.Append(*node);
  ReleaseSourceRegisters(node);
  // Tested after the thread model ran, because that is where the yield mark can be set on this
  // very instruction.
  if (compiler->target->LoseStatesOnYield() && (inst->flags & kInstYieldMark) != 0) HandleLostOnYield();
  EnableDepSuccessors(node);
  if (IsFetchOrCf(threadModel, inst) && node->prio.fetchDepth >= fetchDepthMark) ++fetchesAtMark;
}

void Scheduler::HoldAllExports() {
  heldExportCount = 0;
  for (uint32_t k = 0; k < nodes->Count(); ++k) {
    SchedNode* n = (*nodes)[k];
    if ((n->inst->flags & kInstOutputSlot) == 0) continue;
    // The mark takes effect in AddToReadyList, which sends the node to heldList once it becomes
    // available.
    n->held = 1;
    ++heldExportCount;
  }
}

void Scheduler::HoldCoissuingExports() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  const uint32_t count = nodes->Count();
  // Allocates at least one element, so a block without nodes does not ask for zero bytes.
  int32_t* depth = static_cast<int32_t*>(scratch->Calloc(count != 0 ? count : 1, sizeof(int32_t)));
  for (uint32_t k = 0; k < count; ++k) {
    SchedNode* n = (*nodes)[k];
    int32_t d = 1;
    // Depth is the longest latency path from the top of the block, starting at 1: a predecessor of
    // depth 3 over an edge of latency 4 gives 7. This needs predecessors to stand earlier in
    // nodes, so that their depth is already known. Edges from nodes not found at their own index
    // are ignored.
    for (uint32_t e = 0; e < n->predEdges->Count(); ++e) {
      const SchedEdge* edge = (*n->predEdges)[e];
      if (edge->from->index >= 0 && static_cast<uint32_t>(edge->from->index) < count &&
          (*nodes)[static_cast<uint32_t>(edge->from->index)] == edge->from)
        d = std::max(d, depth[edge->from->index] + edge->latency);
    }
    depth[k] = d;
  }
  // Exports in decreasing depth, equal depths in block order.
  Vector<SchedNode*>* order = Vector<SchedNode*>::Create(scratch);
  for (uint32_t k = 0; k < count; ++k) {
    SchedNode* n = (*nodes)[k];
    if ((n->inst->flags & kInstOutputSlot) == 0) continue;
    uint32_t at = order->Count();
    while (at > 0 && depth[(*order)[at - 1]->index] < depth[k]) --at;
    order->Insert(at);
    (*order)[at] = n;
  }
  heldExportCount = 0;
  for (uint32_t i = 0; i < order->Count(); ++i) {
    SchedNode* e = (*order)[i];
    // A null entry has already joined the group of a deeper export.
    if (e == nullptr) continue;
    // The resource model serves as a trial cycle here: it is emptied, the deepest remaining export
    // is booked, and later ones join as long as they still fit with everything booked so far.
    // Bookings of a cycle in progress would be lost.
    resourceModel->Reset();
    resourceModel->Apply(e->inst);
    bool partnered = false;
    for (uint32_t j = i + 1; j < order->Count(); ++j) {
      SchedNode* x = (*order)[j];
      if (x == nullptr || !resourceModel->Check(x->inst)) continue;
      resourceModel->Apply(x->inst);
      (*order)[j] = nullptr;
      x->held = 1;
      e->held = 1;
      ++heldExportCount;
      partnered = true;
    }
    // Each partner was counted as it joined, and the leader is added once here. A leader with two
    // partners makes 3; an export that found no partner is neither held nor counted.
    if (partnered) ++heldExportCount;
  }
  Arena::FreeObject(order);
  scratch->Free(depth);
}
