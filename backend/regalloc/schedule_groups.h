// Schedule groups of a scheduled block and the yield marks on them. After
// scheduling, a block's instruction list is a sequence of groups: co-issue
// groups linked by the group-continuation flag, runs of fetch-type
// instructions that form one fetch group, and runs of exports. Every pass that
// changes a scheduled block afterwards finds group boundaries here, so that it
// keeps groups whole and the yield marks where the hardware needs them.
//
// Plain functions over IRInst; none allocates memory or fails.
#pragma once

#include "backend/ir/block.h"
#include "backend/ir/ir_inst.h"

// Spill reloads: scratch loads (kinds 41 to 43) with the spill-reload flag,
// constant-buffer loads excepted.
bool IsScratchLoadForSpilling(const IRInst* inst);
// Fetch-group members: allocations, derivatives, texture and vertex fetches,
// scratch and data-share loads and stores and the like, and every
// constant-buffer load whatever its kind.
bool InstIsScheduledInFetchGroup(const IRInst* inst);
bool IsConstantBufferLoad(const IRInst* inst);

// The first and last instruction of the group inst belongs to.
IRInst* GetFirstInstInScheduleGroup(IRInst* inst);
IRInst* GetLastInstInScheduleGroup(IRInst* inst);
// The last instruction of the co-issue chain through inst.
IRInst* GetLastInstInCoissueGroup(IRInst* inst);
// The first instruction of the previous group, or the block's entry marker.
IRInst* GetPrevGroup(IRInst* inst);
// The instruction after the group's last instruction.
IRInst* GetNextGroup(IRInst* inst);
// op is a live member of the co-issue chain that begins at start.
bool OperationInGroup(const IRInst* op, const IRInst* start);
// The IR keeps no clause boundaries: both answer null.
IRInst* GetFirstInstInClause(IRInst* inst);
IRInst* GetLastInstInClause(IRInst* inst);

void AddYieldToInst(IRInst* inst);
void RemoveYieldFromInst(IRInst* inst);
// The group's first live member gets the yield mark, every later live member
// loses it.
void AddYieldToScheduleGroup(IRInst* inst);
// Every live member of the group loses the yield mark.
void RemoveYieldFromScheduleGroup(IRInst* inst);
// A live member of the group carries the yield mark.
bool YieldMarkFoundOnGroup(IRInst* inst);

// Calls f(first, end) for every co-issue group of b from the last to the
// first, end being the instruction after the group's last member. A group
// begins at an instruction whose predecessor lacks the group-continuation
// flag; the block's boundary markers are left out. f may change the group's
// members but not the instructions before it.
template <class F>
void ForEachGroupBackward(Block* b, F f) {
  IRInst* last = static_cast<IRInst*>(b->exitInst->Prev());
  while (last != nullptr && last != b->entryInst) {
    IRInst* first = last;
    for (IRInst* p = static_cast<IRInst*>(first->Prev());
         p != nullptr && p != b->entryInst && (p->flags & kInstGrouped) != 0; p = static_cast<IRInst*>(first->Prev())) {
      first = p;
    }
    IRInst* before = static_cast<IRInst*>(first->Prev());
    f(first, static_cast<IRInst*>(last->Next()));
    last = before;
  }
}
