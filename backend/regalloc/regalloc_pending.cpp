// Bodies of operations whose behaviour belongs to parts of the back end that
// are not built yet; whoever builds one replaces its body (and drops it here).
#include "backend/regalloc/regalloc_pending.h"

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/interference.h"

// Scratch memory, spill marks and rematerialisation: nothing is converted,
// marked or moved, and no spill buffer exists, as on a target without the
// scratch capability.
bool CFG::ConvertScratchToArray() { return false; }
void CFG::MarkForRematerialization() {}
IRInst* CFG::GetMemForSpilling() { return nullptr; }
void CFG::SetMemDimension(IRInst*, int) {}
void Interference::MarkSpilledRanges() {}
void RearrangeLoadsAndStores(Compiler*) {}
bool IsMemIndex(const IRInst* inst) { return inst->opInfo->opcode == OpTables::IrMemIndex; }
int32_t MemIndexBuffer(const IRInst*) { return -1; }
int32_t MemIndexSlot(const IRInst* inst) { return inst->operands[0].regNum; }
void SetMemIndexSlot(IRInst*, int32_t) {}

// Pre-assigned values beyond the temporary limit stay where they are: no
// target here has scratch memory for them.
void CFG::ConvertPreAssignedToScratch() {}
