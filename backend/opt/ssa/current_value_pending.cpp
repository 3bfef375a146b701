// Bodies of the folding rules and rewrites of value numbering and folding,
// which are not built yet: every rule declines and the rewrites do nothing.
// Whoever builds one replaces its body here.
#include "backend/opt/ssa/current_value.h"

bool CurrentValue::AddCheckIfOffset() { return false; }
bool CurrentValue::MulCheckIfFactor() { return false; }
bool CurrentValue::ConvertSampleLToSampleLZ() { return false; }
// Value numbering's inference from a one-operand compare.
bool CurrentValue::Cmp1DPropInferredVal() { return false; }
