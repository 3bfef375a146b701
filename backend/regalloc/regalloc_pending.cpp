// Bodies of operations whose behaviour belongs to parts of the back end that
// are not built yet; whoever builds one replaces its body (and drops it here).
#include "backend/regalloc/regalloc_pending.h"

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/interference.h"

// Scratch conversions, spill marks and rematerialisation: nothing is
// converted, marked or moved, as on a target without the scratch capability.
bool CFG::ConvertScratchToArray() { return false; }
void CFG::MarkForRematerialization() {}
void Interference::MarkSpilledRanges() {}
void RearrangeLoadsAndStores(Compiler*) {}

// Pre-assigned values beyond the temporary limit stay where they are: no
// target here has scratch memory for them.
void CFG::ConvertPreAssignedToScratch() {}
