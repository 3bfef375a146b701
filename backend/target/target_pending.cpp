// Bodies of target operations whose behaviour belongs to parts of the back end
// that are not built yet. Each keeps the base behaviour or, for operations
// without a default, does nothing and answers null or false. Whoever builds
// the behaviour replaces the body here (and removes it from this list).
//
// Zentho overrides that keep the base behaviour until then (not declared in
// Zentho yet): MarkColorFogAsExport (pixel fog export as an export flag of the
// CFG).
#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"

// ---- HwLimits defaults built with the shader imports and exports ----

// ---- Zentho ----
