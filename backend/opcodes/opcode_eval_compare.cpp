// Evaluation of the selects and the set-on-compare classes on known inputs,
// and the encoding of a comparison outcome in each set's result format: 1.0 or
// 0 for the float and generic sets, all ones (-1) or 0 for the others.
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/opcode_eval.h"

using namespace opcode_eval;

namespace {

void FloatOneOrZero(NumberRep& result, bool outcome) { result.u = outcome ? kFloatOne : 0u; }
void AllOnesOrZero(NumberRep& result, bool outcome) { result.u = outcome ? 0xFFFFFFFFu : 0u; }

// The chosen input's bits are copied unchanged.
bool Select(NumberRep& result, const NumberRep* in, bool firstChosen) {
  result = firstChosen ? in[2] : in[3];
  return true;
}

// Evaluates through the class's own Eval.
bool Outcome(const OpcodeInfo& op, NumberRep& result, bool outcome) {
  op.Eval(result, outcome);
  return true;
}

}  // namespace

// ---- selects: the second input when the condition on the first holds
// (a NaN never satisfies a float condition), else the third.

bool IrCndEFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].f == 0.0f); }
bool IrCndGTFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].f > 0.0f); }
bool IrCndGEFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].f >= 0.0f); }
bool IrCndEInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].i == 0); }
bool IrCndGTInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].i > 0); }
bool IrCndGEInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Select(r, in, in[1].i >= 0); }

// ---- float sets (a NaN makes E, GT and GE false and NE true; +0 equals -0)

void IrSetEFloat::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetGTFloat::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetGEFloat::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetNEFloat::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
bool IrSetEFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f == in[2].f); }
bool IrSetGTFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f > in[2].f); }
bool IrSetGEFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f >= in[2].f); }
bool IrSetNEFloat::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, !(in[1].f == in[2].f)); }

// ---- the same float comparisons with an integer result

void IrSetE_Dx10::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGTDx10::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGE_Dx10::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetNE_Dx10::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
bool IrSetE_Dx10::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f == in[2].f); }
bool IrSetGTDx10::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f > in[2].f); }
bool IrSetGE_Dx10::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].f >= in[2].f); }
bool IrSetNE_Dx10::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  return Outcome(*this, r, !(in[1].f == in[2].f));
}

// ---- integer sets

void IrSetEInt::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetNEInt::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGTInt::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGEInt::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGTUint::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
void IrSetGEUint::Eval(NumberRep& r, bool outcome) const { AllOnesOrZero(r, outcome); }
bool IrSetEInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].u == in[2].u); }
bool IrSetNEInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].u != in[2].u); }
bool IrSetGTInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].i > in[2].i); }
bool IrSetGEInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].i >= in[2].i); }
bool IrSetGTUint::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].u > in[2].u); }
bool IrSetGEUint::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Outcome(*this, r, in[1].u >= in[2].u); }

// ---- generic sets: their result is 1.0 or 0.0, as ReturnsZeroOrFloatOne
// says; they have no second operand to evaluate.

void IrSetE::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetGT::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetGE::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
void IrSetNE::Eval(NumberRep& r, bool outcome) const { FloatOneOrZero(r, outcome); }
bool IrSetE::EvalBool(NumberRep&, NumberRep*, Compiler*) { return false; }
bool IrSetGT::EvalBool(NumberRep&, NumberRep*, Compiler*) { return false; }
bool IrSetGE::EvalBool(NumberRep&, NumberRep*, Compiler*) { return false; }
bool IrSetNE::EvalBool(NumberRep&, NumberRep*, Compiler*) { return false; }
