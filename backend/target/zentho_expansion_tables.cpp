#include "backend/il/il2ir_table.h"
#include "backend/target/zentho.h"

// The target's IL-to-IR translation table. The records are constant data shared
// by every target object, so the target refers to them instead of holding a
// private copy; readers always go through the current target's pointer.
void Zentho::InitExpansionTables() { expansionTable = IL2IR_InstTable; }
