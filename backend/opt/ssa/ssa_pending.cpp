// Operations of value numbering that the IR already calls; value numbering
// gives them their bodies. Until then a record carries no value numbers and
// stands for itself.
#include "backend/ir/cfg.h"
#include "backend/opt/ssa/current_value.h"

void CurrentValue::MakeOperationValue() {}
void CurrentValue::MakeResultValue() {}
void CurrentValue::MakeDefs() {}

void CFG::ValueNumber(int, int, CurrentValue*&) {}
