// Bodies of the folding rules and rewrites of value numbering and folding,
// which are not built yet: every rule declines and the rewrites do nothing.
// Whoever builds one replaces its body here.
#include "backend/opt/ssa/current_value.h"

// Defines members of CurrentValue that each answer false at once, without reading an argument or
// touching the object, so calling them in any order or number changes nothing. The false result is
// all a caller gets, and it does not tell one rule from another. These are ordinary non-inline
// definitions, and a program may hold just one body per signature: a body written in another
// source file has to take the place of the one here, or the link fails with a duplicate symbol.
bool CurrentValue::AddInverseToMov() { return false; }
bool CurrentValue::AddIdentityToMov() { return false; }
bool CurrentValue::AddXPlusXToMovWithShift() { return false; }
// The int has no name because the body does not read it. A body that needs it must name it here,
// while its type has to keep matching the class declaration. The rules whose names end in S take
// an int first and are separate functions from the forms without the S, so a change to one does
// not reach the other.
bool CurrentValue::AddInverseToMovS(int) { return false; }
bool CurrentValue::AddIdentityToMovS(int) { return false; }
bool CurrentValue::AddXPlusXToMovWithShiftS(int) { return false; }
bool CurrentValue::OrZeroToMov() { return false; }
bool CurrentValue::AddOffset() { return false; }
bool CurrentValue::ShiftZeroToMov() { return false; }
bool CurrentValue::MulFactor() { return false; }
bool CurrentValue::MulLoOneToMov() { return false; }
bool CurrentValue::MulLoToLShift() { return false; }
bool CurrentValue::IntegerDivToMov(bool) { return false; }
bool CurrentValue::IntegerDivToMovS(int, bool) { return false; }
// Both parameters are bool, so arguments passed in the wrong order still compile; a body that
// reads them depends on callers keeping the declared order.
bool CurrentValue::IntegerDivToMulAndShift(bool, bool) { return false; }
bool CurrentValue::UModToMov() { return false; }
bool CurrentValue::UModToMovS(int) { return false; }
bool CurrentValue::UModToAndInt() { return false; }
bool CurrentValue::UModToAndIntS(int) { return false; }
bool CurrentValue::UModToUMulAndUShift() { return false; }
bool CurrentValue::SplitKill() { return false; }
bool CurrentValue::SetToMov() { return false; }
bool CurrentValue::SetToMovS(int) { return false; }
bool CurrentValue::SetXXToMov() { return false; }
bool CurrentValue::SetXXToMovS(int) { return false; }
bool CurrentValue::SimplifyNegatesFromProducts() { return false; }
bool CurrentValue::MulZeroToMov() { return false; }
bool CurrentValue::MulIdentityToMov() { return false; }
bool CurrentValue::MulNToMovWithShift() { return false; }
bool CurrentValue::MulZeroToMovS(int) { return false; }
bool CurrentValue::MulIdentityToMovS(int) { return false; }
bool CurrentValue::MulNToMovWithShiftS(int) { return false; }
bool CurrentValue::MadZeroToMov() { return false; }
bool CurrentValue::MadIdentityToMul() { return false; }
bool CurrentValue::MadIdentityToAdd() { return false; }
bool CurrentValue::MadToAdd() { return false; }
bool CurrentValue::MadZeroToMovS(int) { return false; }
bool CurrentValue::MadIdentityToMulS(int) { return false; }
bool CurrentValue::MadIdentityToAddS(int) { return false; }
bool CurrentValue::MaxToMov() { return false; }
bool CurrentValue::MinToMov() { return false; }
bool CurrentValue::MinMaxXXToMov() { return false; }
bool CurrentValue::MaxMinXmXToMov(bool) { return false; }
bool CurrentValue::MinMaxXXToMovS(int) { return false; }
bool CurrentValue::MaxXmXToMovS(int) { return false; }
bool CurrentValue::MinXmXToMovS(int) { return false; }
bool CurrentValue::Dp3ToMov() { return false; }
bool CurrentValue::Dp4ToMov() { return false; }
bool CurrentValue::DpToDpShift() { return false; }
bool CurrentValue::Dp4ToDp3() { return false; }
bool CurrentValue::CndToMov(int) { return false; }
bool CurrentValue::CndXXToMov() { return false; }
bool CurrentValue::CndXXXToMovWithAbs() { return false; }
bool CurrentValue::CndXXToMovS(int) { return false; }
bool CurrentValue::Cmp2Eval() { return false; }
bool CurrentValue::Cmp2XX() { return false; }
bool CurrentValue::Cmp2ChangeRelOp() { return false; }
bool CurrentValue::Cmp1DEval() { return false; }
