// Bodies of operations whose behaviour belongs to parts of the back end that
// are not built yet; whoever builds one replaces its body (and drops it here).
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/interference.h"

// Pre-assigned values beyond the temporary limit stay where they are: no
// target here has scratch memory for them.
void CFG::ConvertPreAssignedToScratch() {}
