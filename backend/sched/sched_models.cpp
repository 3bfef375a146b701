// Default bodies of the resource and thread model interfaces.
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"

bool IsFetchOrMemoryKind(uint32_t k) {
  switch (k) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43: case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- ThreadModel

void ThreadModel::Reset() {
  // Apply compares a producer's issue cycle with this value, so after a reset only producers
  // issued in cycle 1 or later can cause a yield.
  latestYieldCycle = 1;
  latestFetchCycle = 0;
}

bool ThreadModel::IsRealFetch(const IRInst* inst) const {
  // Accepts a null instruction or one without opcode info and answers false, so callers may pass
  // an edge's producer unchecked.
  return inst != nullptr && inst->opInfo != nullptr && IsFetchOrMemoryKind(inst->opInfo->opKind);
}

void ThreadModel::MarkYield(SchedNode* node) {
  node->inst->flags |= kInstYieldMark;
  // The node must already have its issue cycle, which becomes the new mark that later producers
  // are measured against.
  latestYieldCycle = node->issueCycle;
}

void ThreadModel::Apply(SchedNode* node) {
  IRInst* inst = node->inst;
  if (IsFetchOrMemoryKind(inst->opInfo->opKind) && IsRealFetch(inst)) latestFetchCycle = node->issueCycle;
  if (node->predEdges == nullptr) return;
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    // One yield covers all producers issued before it. With the mark at 1, a reader issued in
    // cycle 9 of a fetch from cycle 4 is marked and moves the mark to 9. Another reader of that
    // fetch in cycle 10 is not marked, since 4 is below 9.
    if (e->yields != 0 && e->from->issueCycle >= latestYieldCycle) MarkYield(node);
  }
}

// -------------------------------------------------------------- ResourceModel

bool ResourceModel::InstIsPositionExport(const IRInst* inst) {
  const uint32_t t = inst->operands[0].regType;
  // The range test comes first, so a type at or beyond kNoRegType is never cast to RegType.
  return t < kNoRegType && RegTypeIsPositionExport(static_cast<OpTables::RegType>(t));
}

bool ResourceModel::LikelyHighRegisterPressure(int a, int b, int c, int, int, int*) {
  const RetryManager& retry = compiler->retry;
  if (retry.minimizeInstructions) return false;
  if (a > 15 || retry.minimizeRegisters) return true;
  // The product is formed in 64 bits so that a large b cannot overflow. For b = 16, c = 65 gives
  // true and c = 64 gives false.
  return b > 15 && 4 * static_cast<int64_t>(b) < c;
}

void ResourceModel::CountUsage(const IRInst* inst, int coissueType, bool flexible, int sign) {
  // Type 3 occupies both units and is counted in both, even when flexible. A flexible node goes
  // only into flexibleCount, so it is not also counted under its present unit. Other types, such
  // as 0, touch no unit counter.
  if (coissueType == 3) {
    vectorCount += sign;
    scalarCount += sign;
  } else if (flexible) {
    flexibleCount += sign;
  } else if (coissueType == 2) {
    scalarCount += sign;
  } else if (coissueType == 1) {
    vectorCount += sign;
  }
  if (inst == nullptr || inst->numOutputs <= 0) return;
  // Channels are counted only for a general register that will really be allocated. Output slots,
  // instructions without register allocation and undefined values leave channelCount alone.
  const uint32_t t = inst->operands[0].regType;
  if (t >= kNoRegType || !RegTypeIsGpr(static_cast<OpTables::RegType>(t))) return;
  if ((inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0 || inst->opInfo->opKind == kOpKindUndefined) return;
  for (int c = 0; c < 4; ++c)
    if (inst->operands[0].swizzle[c] != 1) channelCount[c] += sign;
}

void ResourceModel::AddUpResourceUsage(const SchedNode* node) {
  // Must be paired with ReduceResourceUsage under an unchanged coissueType and flexible flag;
  // otherwise the subtraction hits other counters than the addition did.
  CountUsage(node->inst, node->coissueType, node->flexible != 0, 1);
}

void ResourceModel::ReduceResourceUsage(const SchedNode* node) {
  CountUsage(node->inst, node->coissueType, node->flexible != 0, -1);
}

bool ResourceModel::AddUpResourcePerInst(const IRInst* inst) {
  // Works from the instruction alone, before a node has stored its type. The flexible answer is
  // returned so that the caller can use the same one that was counted.
  const bool flexible = InstMayBeFlexible(inst);
  CountUsage(inst, GetCoissueType(inst), flexible, 1);
  return flexible;
}

int ResourceModel::ComputeResourceHeight() {
  const int64_t v = vectorCount, s = scalarCount, f = flexibleCount;
  const int64_t half = (v + s + f) / 2;
  // If the flexible instructions cannot close the gap, the busier unit sets the height: v = 6, s =
  // 2, f = 2 gives 6. Otherwise they even out the units and half the total is used: v = 5, s = 3,
  // f = 4 gives 6.
  if (v > s) return static_cast<int>(v - s > f ? v : half);
  return static_cast<int>(s - v > f ? s : half);
}

int ResourceModel::GetBalancePriority(const SchedNode* node) {
  const int64_t v = vectorCount, s = scalarCount, f = flexibleCount;
  const int32_t* t = node->prio.lookAhead;
  // When one unit outweighs the other even with all flexible work added to the latter, one
  // look-ahead term is left out: t[1] if vector work dominates, t[2] if scalar work does. In
  // between, all three are summed.
  if (v > f + s) return t[2] + t[0];
  return t[1] + t[0] + (s > f + v ? 0 : t[2]);
}

int ResourceModel::GetResourcePriority(const SchedNode* node) {
  const int64_t v = vectorCount, s = scalarCount, f = flexibleCount;
  const int64_t lo = v < s ? v : s;
  const int64_t hi = v < s ? s : v;
  // With enough flexible work to fill the gap and two to spare, every node gets the same balanced
  // value: v = 4, s = 3, f = 3 gives (10 + 1) / 2 = 5. With f = 2 the node's own unit decides: 4
  // for type 3 or vector, 3 for flexible or scalar.
  if (2 + hi - lo <= f) return static_cast<int>((v + s + f + 1) / 2);
  if (node->coissueType == 3) return static_cast<int>(hi);
  if (node->flexible != 0) return static_cast<int>(lo);
  if (node->coissueType == 2) return static_cast<int>(s);
  if (node->coissueType == 1) return static_cast<int>(v);
  return 0;
}

void ResourceModel::AssignSlot(SchedNode* node, ParallelGroup* group) {
  if (node->coissueType == 0) {
    group->others.Insert(*node);
    return;
  }
  for (SchedNode*& slot : group->slots) {
    if (slot == nullptr) {
      slot = node;
      return;
    }
  }
}

bool ResourceModel::HasFreeSlot(const SchedNode* node, const ParallelGroup* group) {
  // Type 0 fits even into a full group, because AssignSlot puts it on the others list and not into
  // a slot.
  if (node->coissueType == 0) return true;
  for (const SchedNode* slot : group->slots)
    if (slot == nullptr) return true;
  return false;
}

IRInst* ResourceModel::CreateMovBase(IRInst* inst, bool floatForm, bool, bool, uint32_t) {
  if (inst != nullptr) return inst;
  IRInst* m = new (compiler->MakeAp(Compiler::kIRArena))
      IRInst(floatForm ? OpTables::IrMovaRoundFloat : OpTables::IrMovaFlr, compiler);
  m->kindData[0] = floatForm ? 1u : 0u;
  return m;
}

void ResourceModel::ResetResourceUsage() {
  // The counters accumulate through the AddUp calls, so they must be cleared before a new block is
  // counted. The state word of the current cycle is not touched.
  vectorCount = 0;
  scalarCount = 0;
  flexibleCount = 0;
  for (int32_t& c : channelCount) c = 0;
}
