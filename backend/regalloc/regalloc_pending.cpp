// Bodies of operations whose behaviour belongs to parts of the back end that
// are not built yet; whoever builds one replaces its body (and drops it here).
#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/regalloc_pending.h"

// Control-flow queries: no enclosing if is known yet.
IfHeader* FindEnclosingIfHeaderAndPath(Block*, bool* onThen) {
  if (onThen != nullptr) *onThen = false;
  return nullptr;
}

// Coalescing: no interference is passed on yet.
bool Interference::ExtendRange(int, int) { return false; }

// Physical register bookkeeping over the CFG's two free-register sets; a
// register outside a set is neither allocatable nor available.
bool CFG::IsRegisterAllocatable(int r) const {
  return allocatablePhysicals != nullptr && r >= 0 && static_cast<uint64_t>(r) < allocatablePhysicals->bitCount &&
         allocatablePhysicals->Test(static_cast<uint64_t>(r));
}
bool CFG::IsRegisterAvailable(int r) const {
  return availablePhysicals != nullptr && r >= 0 && static_cast<uint64_t>(r) < availablePhysicals->bitCount &&
         availablePhysicals->Test(static_cast<uint64_t>(r));
}
void CFG::ReservePhysicalRegister(int r) {
  if (availablePhysicals != nullptr && r >= 0 && static_cast<uint64_t>(r) < availablePhysicals->bitCount) {
    availablePhysicals->Reset(static_cast<uint64_t>(r));
  }
  flags |= kCfgPreassigned;
}

// Scratch memory for pre-assigned values: no target here has it.
void CFG::ConvertPreAssignedToScratch() {}
