// Bodies of operations that import and export placement calls before their
// owners build them; whoever builds one replaces its body here.
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/exports/export_fields.h"

// Direct export of indexed output elements (reached only on targets that
// export indexed values without general registers): until it exists the
// element's export only gets its ordering input.
void CFG::MarkDirectExport(IRInst* alloc, IRInst* exportInst) { AddOrderingInput(exportInst, alloc, compiler); }
