// The opcode classes' simplification hooks. Value numbering gives each
// instruction's class one chance to simplify it after constant folding; a hook
// does no algebra of its own but decides which folding rules apply to its
// opcode, in which order, under which option flags, and whether per channel.
//
// Result codes: 0 and 2 rewritten, this round ends; 1 rewritten, run the rules
// again; 3 not handled (the generic rules follow).
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opt/ssa/current_value.h"

namespace {

constexpr int kNotHandled = 3;
constexpr uint32_t kOpKindMove = 21;

// Option flags of the hooks.
constexpr int kFlagAddOffsets = 13;      // integer add and multiply by constants
constexpr int kFlagXPlusXToShift = 16;   // x + x as an output shift
constexpr int kFlagDivideByConstant = 19;

// Walks x, y, z, w; a channel takes part while the record's instruction still
// writes it and folding found no number for it. The code of the last channel
// that changed wins; kNotHandled when none did.
template <class TryChannel>
int PerChannel(CurrentValue* cv, const NumberRep* known, TryChannel tryChannel) {
  int result = kNotHandled;
  for (int c = 0; c < 4; ++c) {
    if (!cv->inst->ChannelIsWritten(c) || known[c].u != kNoNumber) continue;
    int code = tryChannel(c);
    if (code < kNotHandled) result = code;
  }
  return result;
}

// The second operand is a known number in channel c.
bool SecondOperandIsConstant(CurrentValue* cv, int c) { return cv->OperandValueNumber(2, c) < 0; }

// Splits channel c off when the divisor or modulus is a known number there,
// then applies the whole-instruction rule to the split-off channel.
template <class Rule>
bool SplitWhenConstant(CurrentValue* cv, Compiler* compiler, int c, Rule rule) {
  if (!compiler->OptFlagIsOn(kFlagDivideByConstant) || !SecondOperandIsConstant(cv, c)) return false;
  cv->SplitScalarFromVector(c);
  rule();
  return true;
}

int IntegerDivide(CurrentValue* cv, NumberRep* known, Compiler* compiler, bool isSigned, bool preValueNumbering) {
  if (cv->IntegerDivToMov(isSigned)) {
    // A signed division by -1 becomes a negation, which the rules see again.
    return isSigned && cv->inst->opInfo->opKind != kOpKindMove ? 1 : 0;
  }
  if (cv->IntegerDivToMulAndShift(isSigned, preValueNumbering)) return 1;
  return PerChannel(cv, known, [&](int c) {
    if (cv->IntegerDivToMovS(c, isSigned)) return 0;
    auto rule = [&] { cv->IntegerDivToMulAndShift(isSigned, preValueNumbering); };
    return SplitWhenConstant(cv, compiler, c, rule) ? 1 : kNotHandled;
  });
}

// The pre-value-numbering division and modulo keep their computed result as
// the third input: when no rule changed them they become a move of it.
int MoveOfComputedResult(CurrentValue* cv) {
  cv->ConvertToMov(3);
  cv->ClearRHSOperands();
  cv->MakeReq();
  cv->MakeRHS();
  return 0;
}

int MulLow(CurrentValue* cv, NumberRep* known) {
  if (cv->MulLoOneToMov()) return 0;
  if (cv->MulLoToLShift()) return 2;
  // A channel multiplied by zero or a power of two is split off and shifted.
  return PerChannel(cv, known, [&](int c) {
    int32_t vn = cv->OperandValueNumber(2, c);
    if (vn >= 0) return kNotHandled;
    uint32_t v = cv->KnownValueOf(vn).u;
    if ((v & (v - 1)) != 0) return kNotHandled;
    cv->SplitScalarFromVector(c);
    cv->MulLoToLShift();
    return 2;
  });
}

int FloatSet(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  return compiler->DoIEEEFloatMath() ? kNotHandled : SimplifyForSet(cv, known, compiler);
}

int Kill(CurrentValue* cv) { return cv->SplitKill() ? 1 : kNotHandled; }
int SampleAtLevel(CurrentValue* cv) { return cv->ConvertSampleLToSampleLZ() ? 1 : kNotHandled; }

}  // namespace

int SimplifyForSet(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  if (cv->SetToMov() || cv->SetXXToMov()) return 0;
  const CFG* cfg = compiler->currentCfg;
  int result = kNotHandled;
  for (int c = 0; c < 4; ++c) {
    if (!cv->inst->ChannelIsWritten(c)) continue;
    if (cfg != nullptr && int64_t{cfg->foldCount} >= int64_t{compiler->foldLimit}) break;
    if (known[c].u == kNoNumber && (cv->SetToMovS(c) || cv->SetXXToMovS(c))) result = 0;
  }
  return result;
}

// Identities that ignore NaN, infinity and signed zero hold only without IEEE
// float math.
int IrAddFloat::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  bool ieee = compiler->DoIEEEFloatMath();
  bool toShift = compiler->OptFlagIsOn(kFlagXPlusXToShift);
  if (!ieee && (cv->AddInverseToMov() || cv->AddIdentityToMov())) return 0;
  if (toShift && cv->AddXPlusXToMovWithShift()) return 0;
  return PerChannel(cv, known, [&](int c) {
    if (!ieee && (cv->AddInverseToMovS(c) || cv->AddIdentityToMovS(c))) return 0;
    if (toShift && cv->AddXPlusXToMovWithShiftS(c)) return 0;
    return kNotHandled;
  });
}

int IrAddInt::Simplify(CurrentValue* cv, NumberRep*, Compiler* compiler) {
  if (cv->OrZeroToMov()) return 0;
  if (compiler->OptFlagIsOn(kFlagAddOffsets) && cv->AddCheckIfOffset() && cv->AddOffset()) return 1;
  return kNotHandled;
}

int IrSubInt::Simplify(CurrentValue*, NumberRep*, Compiler*) { return kNotHandled; }
int IrOrInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return cv->OrZeroToMov() ? 0 : kNotHandled; }
int IrXorInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return cv->OrZeroToMov() ? 0 : kNotHandled; }
int IrAshrInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return cv->ShiftZeroToMov() ? 0 : kNotHandled; }
int IrLshrInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return cv->ShiftZeroToMov() ? 0 : kNotHandled; }
int IrLshlInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return cv->ShiftZeroToMov() ? 0 : kNotHandled; }

int IrMulLowInt::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  if (compiler->OptFlagIsOn(kFlagAddOffsets)) {
    cv->MulCheckIfFactor();  // records the factor relation; its answer is not needed
    if (cv->MulFactor()) return 1;
  }
  return MulLow(cv, known);
}

int IrMulLowUInt::Simplify(CurrentValue* cv, NumberRep* known, Compiler*) { return MulLow(cv, known); }

int IrDivUInt::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  return IntegerDivide(cv, known, compiler, false, false);
}

int IrDivSInt::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  return IntegerDivide(cv, known, compiler, true, false);
}

int IrUDivPreVn::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  int result = IntegerDivide(cv, known, compiler, false, true);
  return result == kNotHandled ? MoveOfComputedResult(cv) : result;
}

int IrModUInt::Simplify(CurrentValue* cv, NumberRep* known, Compiler*) {
  if (cv->UModToMov()) return 0;
  if (cv->UModToAndInt()) return 1;
  return PerChannel(cv, known, [&](int c) {
    if (cv->UModToMovS(c)) return 0;
    return cv->UModToAndIntS(c) ? 1 : kNotHandled;
  });
}

int IrUModPreVn::Simplify(CurrentValue* cv, NumberRep* known, Compiler* compiler) {
  if (cv->UModToMov()) return 0;
  if (cv->UModToAndInt() || cv->UModToUMulAndUShift()) return 2;
  int result = PerChannel(cv, known, [&](int c) {
    if (cv->UModToMovS(c)) return 0;
    if (cv->UModToAndIntS(c)) return 2;
    auto rule = [&] { cv->UModToUMulAndUShift(); };
    return SplitWhenConstant(cv, compiler, c, rule) ? 2 : kNotHandled;
  });
  return result == kNotHandled ? MoveOfComputedResult(cv) : result;
}

int IrKillEFloat::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGTFloat::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGEFloat::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillNEFloat::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGTInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGEInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGTUint::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillGEUint::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillEInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }
int IrKillNEInt::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return Kill(cv); }

int IrSampleL::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrSampleCL::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrSample_L_CA::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrSampleCL_CA::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrSample_L_EXT::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrSampleCL_EXT::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }
int IrFetchTextureLOD::Simplify(CurrentValue* cv, NumberRep*, Compiler*) { return SampleAtLevel(cv); }

int IrSetEFloat::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGTFloat::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGEFloat::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetNEFloat::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetE::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGT::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGE::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetNE::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetE_Dx10::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGTDx10::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetGE_Dx10::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }
int IrSetNE_Dx10::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return FloatSet(cv, k, c); }

int IrSetEInt::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
int IrSetGTInt::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
int IrSetGEInt::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
int IrSetGTUint::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
int IrSetGEUint::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
int IrSetNEInt::Simplify(CurrentValue* cv, NumberRep* k, Compiler* c) { return SimplifyForSet(cv, k, c); }
