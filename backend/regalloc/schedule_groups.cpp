/*
 * Finds the boundaries of schedule groups by walking a block's instruction list, and sets, clears
 * and looks for yield marks on the groups found. Nothing is cached: each query reads the kinds and
 * flags of neighbouring instructions afresh, so a changed flag or a moved instruction shifts the
 * boundaries at once. A yield mark is both a result and an input here, since it also splits runs
 * of fetches and exports in the search for a group's first instruction. The functions that edit
 * marks start from that first instruction and follow the group-continuation flag.
 */
#include "backend/regalloc/schedule_groups.h"

#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

IRInst* Prev(const IRInst* i) { return static_cast<IRInst*>(i->Prev()); }
IRInst* Next(const IRInst* i) { return static_cast<IRInst*>(i->Next()); }
uint32_t Kind(const IRInst* i) { return i->opInfo->opKind; }
bool Grouped(const IRInst* i) { return (i->flags & kInstGrouped) != 0; }
bool Yields(const IRInst* i) { return (i->flags & kInstYieldMark) != 0; }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// Scratch stores and the two unordered-access write kinds: each a group of
// its own.
bool IsStandAloneMemoryWrite(const IRInst* i) {
  const uint32_t k = Kind(i);
  return k == 39 || k == 40 || k == 52;
}

bool IsOwnGroup(const IRInst* i) { return IsStandAloneMemoryWrite(i) || IsScratchLoadForSpilling(i); }

// Visits the group's members from its first instruction along the
// group-continuation flag; f answers false to stop.
template <class F>
void WalkGroupMembers(IRInst* inst, F f) {
  // The flag is tested after f has run, so the last member, which lacks it, is still visited. The
  // block's closing marker has no successor and is left out.
  for (IRInst* x = GetFirstInstInScheduleGroup(inst); x != nullptr && Next(x) != nullptr; x = Next(x)) {
    if (!f(x)) return;
    if (!Grouped(x)) return;
  }
}

}  // namespace

bool IsConstantBufferLoad(const IRInst* inst) { return inst->opInfo->opcode == OpTables::IrCbLoad; }

bool IsScratchLoadForSpilling(const IRInst* inst) {
  const uint32_t k = Kind(inst);
  return (k == 41 || k == 42 || k == 43) && (inst->flags2 & kInst2SpillReload) != 0 &&
         !IsConstantBufferLoad(inst);
}

bool InstIsScheduledInFetchGroup(const IRInst* inst) {
  if (IsConstantBufferLoad(inst)) return true;
  switch (Kind(inst)) {
    case 1: case 20: case 36: case 37: case 38: case 43: case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}

IRInst* GetFirstInstInScheduleGroup(IRInst* inst) {
  // Must come before the fetch test: a spill reload of kind 43 is also a fetch kind and would
  // otherwise join its neighbours.
  if (Kind(inst) == kOpKindEntry || IsOwnGroup(inst)) return inst;
  if (InstIsScheduledInFetchGroup(inst)) {
    // A yield mark opens a new fetch group.
    IRInst* x = inst;
    while (!Yields(x)) {
      IRInst* p = Prev(x);
      if (p == nullptr || IsOwnGroup(p) || !InstIsScheduledInFetchGroup(p)) break;
      x = p;
    }
    return x;
  }
  if ((inst->flags & kInstOutputSlot) != 0) {
    IRInst* x = inst;
    while (!Yields(x)) {
      IRInst* p = Prev(x);
      if (p == nullptr || (p->flags & kInstOutputSlot) == 0) break;
      x = p;
    }
    return x;
  }
  IRInst* x = inst;
  // The flag sits on the earlier instruction of a pair. With A and B flagged and C not, a start at
  // C steps back to A.
  for (IRInst* p = Prev(x); p != nullptr && Grouped(p); p = Prev(x)) x = p;
  return x;
}

IRInst* GetLastInstInScheduleGroup(IRInst* inst) {
  if (Kind(inst) == kOpKindExit || IsOwnGroup(inst)) return inst;
  if (InstIsScheduledInFetchGroup(inst)) {
    IRInst* x = inst;
    // An instruction with a yield mark opens the next group, so the run ends just before it.
    for (IRInst* n = Next(x); n != nullptr && !IsOwnGroup(n) && InstIsScheduledInFetchGroup(n) && !Yields(n);
         n = Next(x)) {
      x = n;
    }
    return x;
  }
  return GetLastInstInCoissueGroup(inst);
}

IRInst* GetLastInstInCoissueGroup(IRInst* inst) {
  IRInst* x = inst;
  while (Grouped(x) && Next(x) != nullptr) x = Next(x);
  return x;
}

IRInst* GetPrevGroup(IRInst* inst) {
  IRInst* first = GetFirstInstInScheduleGroup(inst);
  if (Kind(first) == kOpKindEntry) return first;
  IRInst* p = Prev(first);
  return p != nullptr ? GetFirstInstInScheduleGroup(p) : first;
}

// Null for the block's closing marker, which ends a loop over the groups.
IRInst* GetNextGroup(IRInst* inst) { return Next(GetLastInstInScheduleGroup(inst)); }

// Walks forward only, so members in front of start are not found. A dead op answers false even
// when it is in the chain.
bool OperationInGroup(const IRInst* op, const IRInst* start) {
  for (const IRInst* x = start; x != nullptr && Next(x) != nullptr; x = Next(x)) {
    if (x == op && Alive(x)) return true;
    if (!Grouped(x)) return false;
  }
  return false;
}

IRInst* GetFirstInstInClause(IRInst*) { return nullptr; }
IRInst* GetLastInstInClause(IRInst*) { return nullptr; }

void AddYieldToInst(IRInst* inst) { inst->flags |= kInstYieldMark; }
void RemoveYieldFromInst(IRInst* inst) { inst->flags &= ~kInstYieldMark; }

void AddYieldToScheduleGroup(IRInst* inst) {
  bool placed = false;
  WalkGroupMembers(inst, [&placed](IRInst* x) {
    // A dead member neither takes the mark nor uses up the one placement: if A is dead and B and C
    // are live, B gets the mark and C loses it.
    if (!Alive(x)) return true;
    if (placed) {
      RemoveYieldFromInst(x);
    } else {
      AddYieldToInst(x);
      placed = true;
    }
    return true;
  });
}

void RemoveYieldFromScheduleGroup(IRInst* inst) {
  WalkGroupMembers(inst, [](IRInst* x) {
    if (Alive(x)) RemoveYieldFromInst(x);
    return true;
  });
}

bool YieldMarkFoundOnGroup(IRInst* inst) {
  bool found = false;
  WalkGroupMembers(inst, [&found](IRInst* x) {
    found = Alive(x) && Yields(x);
    return !found;
  });
  return found;
}
