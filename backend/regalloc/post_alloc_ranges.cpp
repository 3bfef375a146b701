// Registers taken after allocation: the assembler asks for a few registers of
// its own (loop and predicate registers, compare results, split partial
// writes) and gets a new range bound at once to the register right after the
// group's taken ones. Taken registers are the clear bits of
// availablePhysicals.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/regalloc/physical_registers.h"
#include "backend/regalloc/register_groups.h"

namespace {

bool ValidGroup(int group) { return group >= 0 && group < kMaxRegisterGroups; }

// A range r in the tables, with its register and group.
int BindRange(CFG* cfg, int r, int physical, int group) {
  cfg->AllocateRange(r);
  (*cfg->physicalAssignment)[static_cast<size_t>(r)] = physical;
  (*cfg->rangeGroup)[static_cast<size_t>(r)] = group;
  return r;
}

}  // namespace

int CFG::GetNumTemps(int group) const {
  if (!ValidGroup(group) || groupStart[group] < 0 || groupEnd[group] <= groupStart[group]) return 0;
  return CountClearBits(availablePhysicals, static_cast<uint64_t>(groupStart[group]),
                        static_cast<uint64_t>(groupEnd[group]));
}

int CFG::GetMaxTempNumber(int group) const {
  if (!ValidGroup(group) || groupStart[group] < 0 || groupEnd[group] <= groupStart[group]) return -1;
  const int top = HighestClearBit(availablePhysicals, static_cast<uint64_t>(groupEnd[group]));
  return top >= groupStart[group] ? top - groupStart[group] : -1;
}

int CFG::GetNewRangeAndAllocate(int group) {
  // The register right after the taken ones (group 1 counts from 32). One
  // that lies outside the group or past the set is as unusable as a taken
  // one: a full group 0 would name register 64, and an empty group 1 a
  // register of group 0.
  const int64_t p = int64_t{GetNumTemps(group)} + (group == 1 ? 32 : 0);
  const bool inGroup = ValidGroup(group) && p >= groupStart[group] && p < groupEnd[group];
  if (!inGroup || availablePhysicals == nullptr || static_cast<uint64_t>(p) >= availablePhysicals->bitCount ||
      !IsRegisterAvailable(static_cast<int>(p))) {
    compiler->Error(kResultRegisterAllocation);
  }
  ReservePhysicalRegister(static_cast<int>(p));
  return BindRange(this, nextFreeRange++, static_cast<int>(p), group);
}

int CFG::GetNewRangeForPhysical(int physical) { return BindRange(this, nextFreeRange++, physical, 0); }

int CFG::GetNewRange() {
  const int r = numRanges;
  AllocateRange(r);
  ++numRanges;
  ++numVirtualRegs;
  return r;
}

void CFG::AllocatePackedTempregs() {
  Vector<int32_t>* map = Vector<int32_t>::Create(compiler->MakeAp(Compiler::kIRArena),
                                                 static_cast<uint32_t>(rangeCapacity > 0 ? rangeCapacity : 2));
  for (int i = 0; i < rangeCapacity; ++i) (*map)[static_cast<size_t>(i)] = i;
  packedRegisterMap = map;
}
