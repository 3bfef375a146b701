// One class per IR opcode, each deriving from OpcodeInfo. A class's
// constructor takes its kind, channel class and fetch flags from the opcode rows;
// classes override the virtual operations where their opcode behaves
// differently from the base.
//
// Beyond one class per opcode: IrAdd derives from IrAddFloat and shares all of
// its operations; IrMul evaluates as IrMulIEEE does; three evaluator bases that
// no table entry instantiates (IrLogInternal, IrRecipInternal,
// IrRecipSqrtInternal) hold the evaluation of the logarithms, reciprocals and
// reciprocal square roots. The bodies live in one source per family:
// opcode_eval_float.cpp, opcode_eval_int.cpp, opcode_eval_convert.cpp,
// opcode_eval_compare.cpp and opcode_simplify.cpp.
#pragma once

#include "backend/opcodes/opcode_info.h"

// Classes with a constructor and nothing else, such as this one, differ from OpcodeInfo in nothing
// but the opcode they hand it; a virtual call on them lands in the base. Overriding an operation
// here changes one opcode, while a change in OpcodeInfo reaches all such classes at once.
class IrCall : public OpcodeInfo {
 public:
  // The OpTables:: qualifier is needed: inside the class the bare name IrCall means the class
  // itself, so it could not be passed as an OpTables::Op. The same holds for the other classes
  // named after their opcode.
  IrCall() : OpcodeInfo(OpTables::IrCall) {}
};
class IrRet : public OpcodeInfo {
 public:
  IrRet() : OpcodeInfo(OpTables::IrRet) {}
};
class IrCondJmp : public OpcodeInfo {
 public:
  IrCondJmp() : OpcodeInfo(OpTables::IrCondJmp) {}
};
class IrAlloc : public OpcodeInfo {
 public:
  IrAlloc() : OpcodeInfo(OpTables::IrAlloc) {}
};
// Overrides Rewrite, Fold, EvalBool and Simplify, and IrAdd inherits all four, so a change to one
// of these bodies changes two opcodes. Fold is overridden in just two other classes here,
// IrMulFloat and IrTruncFloat.
class IrAddFloat : public OpcodeInfo {
 public:
  // Used for the IrAddFloat opcode itself. The protected constructor that takes an op lets IrAdd
  // reuse the bodies while its object still carries the opcode IrAdd.
  IrAddFloat() : OpcodeInfo(OpTables::IrAddFloat) {}
  // The override keyword makes the compiler reject a signature that drifts from the one in
  // OpcodeInfo. Without it a mistyped parameter would quietly declare a new function, and calls
  // through the base would go on reaching the base version.
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool Fold(IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;

 protected:
  // For IrAdd, which shares every operation of the float add.
  explicit IrAddFloat(OpTables::Op op) : OpcodeInfo(op) {}
};
// Has no Simplify, unlike IrAddFloat. ReWriteDP3CommutativityPushOff searches a dot product's
// sources for this opcode; on a match the multiply instruction takes over the dot opcode and the
// dot instruction becomes an IrMulFloat, so the two swap roles.
class IrMulFloat : public OpcodeInfo {
 public:
  IrMulFloat() : OpcodeInfo(OpTables::IrMulFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool Fold(IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The multiply-add with both a Rewrite and an evaluation. IrMulAddIEEE, IrMulAdd and IrMad derive
// from OpcodeInfo and override nothing, so work done in these bodies does not carry over to them.
class IrMulAddFloat : public OpcodeInfo {
 public:
  IrMulAddFloat() : OpcodeInfo(OpTables::IrMulAddFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// IrFloorFloat, IrFractFloat and IrTruncFloat carry an evaluation of their own; the separate
// opcodes IrFloor, IrFract and IrTrunc do not and fall back to OpcodeInfo.
class IrFloorFloat : public OpcodeInfo {
 public:
  IrFloorFloat() : OpcodeInfo(OpTables::IrFloorFloat) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrFractFloat : public OpcodeInfo {
 public:
  IrFractFloat() : OpcodeInfo(OpTables::IrFractFloat) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrMaxFloat : public OpcodeInfo {
 public:
  IrMaxFloat() : OpcodeInfo(OpTables::IrMaxFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Shares nothing with IrMaxFloat but the OpcodeInfo base: it has neither that class's Rewrite nor
// its evaluation.
class IrMax4 : public OpcodeInfo {
 public:
  IrMax4() : OpcodeInfo(OpTables::IrMax4) {}
};
// The other nesting, min(max(x, 0.0), 1.0), clamps too, with the two constants changing places.
// When the sources are x and -x, ReWriteMinMaxXmXToMovAbs sets the negate flag on top of abs for
// this opcode: min(3, -3) is -3, that is -|3|, where the max form gives 3.
class IrMinFloat : public OpcodeInfo {
 public:
  IrMinFloat() : OpcodeInfo(OpTables::IrMinFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrTruncFloat : public OpcodeInfo {
 public:
  IrTruncFloat() : OpcodeInfo(OpTables::IrTruncFloat) {}
  // Distinguishes this class from IrFloorFloat and IrFractFloat, which evaluate but do not
  // override Fold.
  bool Fold(IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCube : public OpcodeInfo {
 public:
  IrCube() : OpcodeInfo(OpTables::IrCube) {}
};
// ReWriteDP3CommutativityPushOff relies on dot(V x s, Z) = dot(V, Z) x s. With V = (1, 2, 3), s =
// 2 and Z = (4, 5, 6) the left side is 8 + 20 + 36 = 64 and the right side is 32 x 2 = 64.
// Rounding can make the two differ in the last bits.
class IrDot3 : public OpcodeInfo {
 public:
  IrDot3() : OpcodeInfo(OpTables::IrDot3) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Dot classes evaluate through EvalDot, which takes whole operand arrays, and declare no
  // EvalBool. The signature has three arrays so that plain dots and dot-adds can share one virtual
  // function.
  void EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler* compiler) override;
};
// Accepted by ReWriteDP3CommutativityPushOff as well, despite the DP3 in that name. The rewrite
// copies the opcode of the dot instruction onto the multiply, so a four-component dot stays an
// IrDot4.
class IrDot4 : public OpcodeInfo {
 public:
  IrDot4() : OpcodeInfo(OpTables::IrDot4) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  void EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler* compiler) override;
};
// A dot product with an added term, which is where a third operand comes in: (1, 2) . (3, 4) + 5 =
// 3 + 8 + 5 = 16. There is no Rewrite here, and the push-off rewrite for dot products does not
// test for this opcode.
class IrDot2Add : public OpcodeInfo {
 public:
  IrDot2Add() : OpcodeInfo(OpTables::IrDot2Add) {}
  void EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler* compiler) override;
};
class IrDst : public OpcodeInfo {
 public:
  IrDst() : OpcodeInfo(OpTables::IrDst) {}
};
// The four float kills override Rewrite and Simplify but no EvalBool, in contrast to the float
// sets with the same suffixes below, which have all three. They share no base class, so a rule
// meant for every float kill has to be put into four pairs of bodies.
class IrKillEFloat : public OpcodeInfo {
 public:
  IrKillEFloat() : OpcodeInfo(OpTables::IrKillEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrKillGTFloat : public OpcodeInfo {
 public:
  IrKillGTFloat() : OpcodeInfo(OpTables::IrKillGTFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrKillGEFloat : public OpcodeInfo {
 public:
  IrKillGEFloat() : OpcodeInfo(OpTables::IrKillGEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrKillNEFloat : public OpcodeInfo {
 public:
  IrKillNEFloat() : OpcodeInfo(OpTables::IrKillNEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The three IrCnd...Float classes pair Rewrite with EvalBool. IrCndEInt, IrCndGTInt and IrCndGEInt
// evaluate without a Rewrite, and IrCndGT has a Rewrite without an evaluation, so do not assume
// the families match.
class IrCndEFloat : public OpcodeInfo {
 public:
  IrCndEFloat() : OpcodeInfo(OpTables::IrCndEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCndGEFloat : public OpcodeInfo {
 public:
  IrCndGEFloat() : OpcodeInfo(OpTables::IrCndGEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCndGTFloat : public OpcodeInfo {
 public:
  IrCndGTFloat() : OpcodeInfo(OpTables::IrCndGTFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A set that yields a number. Eval writes the value for a compare outcome, and
// ReturnsZeroOrFloatOne promises that the value is 0.0 or 1.0, so the two have to agree. The Dx10
// and integer sets make a different promise, -1 or 0, through ReturnsIntMinOneOrZero.
class IrSetEFloat : public OpcodeInfo {
 public:
  IrSetEFloat() : OpcodeInfo(OpTables::IrSetEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  // Receives the outcome of a compare and not its operands, so code that already knows the outcome
  // can ask for its encoding without evaluating anything. Being const, it leaves the shared
  // per-opcode object unchanged.
  void Eval(NumberRep& result, bool outcome) const override;
  // Code that asks this question may rely on the result having one of two bit patterns, 0x00000000
  // or 0x3F800000. A change to what Eval writes needs a change to this answer too.
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The four float sets declare the same five overrides independently of one another. A change to
// the common contract, such as the encoding Eval uses, must be made in all four.
class IrSetGTFloat : public OpcodeInfo {
 public:
  IrSetGTFloat() : OpcodeInfo(OpTables::IrSetGTFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetGEFloat : public OpcodeInfo {
 public:
  IrSetGEFloat() : OpcodeInfo(OpTables::IrSetGEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetNEFloat : public OpcodeInfo {
 public:
  IrSetNEFloat() : OpcodeInfo(OpTables::IrSetNEFloat) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// This class and IrMovaRound are the two that override InternalRoundingMode, both answering 1.
// IrMovaFloor, IrMovaFlr, IrMovaFloorFloat, IrMovaFloorGprInt and IrMovaFloorInt keep the base
// answer.
class IrMovaRoundFloat : public OpcodeInfo {
 public:
  IrMovaRoundFloat() : OpcodeInfo(OpTables::IrMovaRoundFloat) {}
  int InternalRoundingMode() const override { return 1; }
};
// The predicate sets override nothing, neither here nor in the plain, integer and 64-bit groups
// below. Rewriting or simplification added to a set or kill with the same suffix therefore leaves
// the predicate form as it was.
class IrPredSetEPush : public OpcodeInfo {
 public:
  IrPredSetEPush() : OpcodeInfo(OpTables::IrPredSetEPush) {}
};
class IrPredSetNEPush : public OpcodeInfo {
 public:
  IrPredSetNEPush() : OpcodeInfo(OpTables::IrPredSetNEPush) {}
};
class IrPredSetGTPush : public OpcodeInfo {
 public:
  IrPredSetGTPush() : OpcodeInfo(OpTables::IrPredSetGTPush) {}
};
class IrPredSetGEPush : public OpcodeInfo {
 public:
  IrPredSetGEPush() : OpcodeInfo(OpTables::IrPredSetGEPush) {}
};
class IrExportFloat : public OpcodeInfo {
 public:
  IrExportFloat() : OpcodeInfo(OpTables::IrExportFloat) {}
};
// The opcode that ReWriteMinMaxToClamp gives to an outer min or max once its constant source is
// dropped. The clamp is then set on the instruction, not on this object, which is shared by the
// instructions that have the opcode.
class IrMovFloat : public OpcodeInfo {
 public:
  IrMovFloat() : OpcodeInfo(OpTables::IrMovFloat) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrLit : public OpcodeInfo {
 public:
  IrLit() : OpcodeInfo(OpTables::IrLit) {}
};
// Declares no operations: the constructor passes the opcode up to the protected IrAddFloat
// constructor and the rest is inherited. An override placed here would part the two opcodes for
// that one operation and leave the others shared.
class IrAdd : public IrAddFloat {
 public:
  IrAdd() : IrAddFloat(OpTables::IrAdd) {}
};
// Not tied to the float add the way IrAdd is; it derives from OpcodeInfo directly and has no
// evaluation of its own.
class IrSub : public OpcodeInfo {
 public:
  IrSub() : OpcodeInfo(OpTables::IrSub) {}
};
// Derives from OpcodeInfo and not from IrMulFloat, so the float multiply's Rewrite and Fold do not
// apply to it. ReWriteDP3CommutativityPushOff looks for IrMulFloat, not for this opcode.
class IrMul : public OpcodeInfo {
 public:
  IrMul() : OpcodeInfo(OpTables::IrMul) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// OneChannelPowUnknownConst recognises a power written out as exp(k x log(x)), which equals x to
// the power k when both functions use the same base. For x = 4 and k = 0.5 the product is half the
// log of 4 and the exp of it is 2. Callers must look at the return value before they use the three
// out pointers, since nothing is stored on false.
class IrExp : public OpcodeInfo {
 public:
  IrExp() : OpcodeInfo(OpTables::IrExp) {}
  // Belongs to the exponential alone: the logarithm classes, which share IrLogInternal, have an
  // evaluation but no Rewrite.
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  // exp writes one channel of exp(k x log(x)) where k is a constant whose
  // value is not known at compile time: true with the log, x and the
  // constant's load stored; false (nothing stored) otherwise.
  bool OneChannelPowUnknownConst(IRInst* exp, IRInst** log, IRInst** x, IRInst** k, Compiler* compiler);
};
class IrFloor : public OpcodeInfo {
 public:
  IrFloor() : OpcodeInfo(OpTables::IrFloor) {}
};
class IrFract : public OpcodeInfo {
 public:
  IrFract() : OpcodeInfo(OpTables::IrFract) {}
};
// Shared evaluation of the logarithms; never instantiated.
class IrLogInternal : public OpcodeInfo {
 public:
  // One body serves IrLogClamp and IrLogIEEE. As declared, the two differ in their opcode alone,
  // so a result that should differ between them has to be chosen by opcode in the body or moved to
  // an override in one of the classes.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;

 protected:
  // Being protected, it can run just as part of building a derived class, which has to name its
  // own opcode. That is what keeps this evaluator from standing for an opcode itself.
  explicit IrLogInternal(OpTables::Op op) : OpcodeInfo(op) {}
};
class IrLogClamp : public IrLogInternal {
 public:
  IrLogClamp() : IrLogInternal(OpTables::IrLogClamp) {}
};
class IrLogIEEE : public IrLogInternal {
 public:
  IrLogIEEE() : IrLogInternal(OpTables::IrLogIEEE) {}
};
// Neither IrMax nor IrMin overrides anything. The versions with rewriting and evaluation are the
// Float, Dx10, Int and UInt classes.
class IrMax : public OpcodeInfo {
 public:
  IrMax() : OpcodeInfo(OpTables::IrMax) {}
};
class IrMin : public OpcodeInfo {
 public:
  IrMin() : OpcodeInfo(OpTables::IrMin) {}
};
// Shared evaluation of the reciprocals; never instantiated.
class IrRecipInternal : public OpcodeInfo {
 public:
  // Shared by IrRecipClamp, IrRecipFF and IrRecipIEEE. An input of zero has no finite reciprocal,
  // so it is the first case to check for all three opcodes when this body changes.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;

 protected:
  explicit IrRecipInternal(OpTables::Op op) : OpcodeInfo(op) {}
};
class IrRecipClamp : public IrRecipInternal {
 public:
  IrRecipClamp() : IrRecipInternal(OpTables::IrRecipClamp) {}
};
class IrRecipFF : public IrRecipInternal {
 public:
  IrRecipFF() : IrRecipInternal(OpTables::IrRecipFF) {}
};
class IrRecipIEEE : public IrRecipInternal {
 public:
  IrRecipIEEE() : IrRecipInternal(OpTables::IrRecipIEEE) {}
};
// Shared evaluation of the reciprocal square roots; never instantiated.
class IrRecipSqrtInternal : public OpcodeInfo {
 public:
  // Shared by the Clamp, FF and IEEE forms. IrSqrt is not among them and has an EvalBool of its
  // own: in exact arithmetic an input of 4 gives 0.5 here and 2 there.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;

 protected:
  // Same arrangement as in the logarithm and reciprocal bases: the derived constructor supplies
  // the opcode, and the base adds no state.
  explicit IrRecipSqrtInternal(OpTables::Op op) : OpcodeInfo(op) {}
};
class IrRecipSqrtClamp : public IrRecipSqrtInternal {
 public:
  IrRecipSqrtClamp() : IrRecipSqrtInternal(OpTables::IrRecipSqrtClamp) {}
};
class IrRecipSqrtFF : public IrRecipSqrtInternal {
 public:
  IrRecipSqrtFF() : IrRecipSqrtInternal(OpTables::IrRecipSqrtFF) {}
};
class IrRecipSqrtIEEE : public IrRecipSqrtInternal {
 public:
  IrRecipSqrtIEEE() : IrRecipSqrtInternal(OpTables::IrRecipSqrtIEEE) {}
};
// Derives from OpcodeInfo and not from IrRecipSqrtInternal, so a change to the reciprocal square
// roots does not reach the plain one.
class IrSqrt : public OpcodeInfo {
 public:
  IrSqrt() : OpcodeInfo(OpTables::IrSqrt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrTrunc : public OpcodeInfo {
 public:
  IrTrunc() : OpcodeInfo(OpTables::IrTrunc) {}
};
// The Const0 and Const1 variants from here to IrSubConst1, like the Prev variants below, override
// nothing. The evaluation and rewriting of IrAddFloat and IrMulFloat are not inherited, because
// these classes derive from OpcodeInfo.
class IrAddConst0 : public OpcodeInfo {
 public:
  IrAddConst0() : OpcodeInfo(OpTables::IrAddConst0) {}
};
class IrMulConst0 : public OpcodeInfo {
 public:
  IrMulConst0() : OpcodeInfo(OpTables::IrMulConst0) {}
};
class IrSubConst0 : public OpcodeInfo {
 public:
  IrSubConst0() : OpcodeInfo(OpTables::IrSubConst0) {}
};
class IrAddConst1 : public OpcodeInfo {
 public:
  IrAddConst1() : OpcodeInfo(OpTables::IrAddConst1) {}
};
class IrMulConst1 : public OpcodeInfo {
 public:
  IrMulConst1() : OpcodeInfo(OpTables::IrMulConst1) {}
};
class IrSubConst1 : public OpcodeInfo {
 public:
  IrSubConst1() : OpcodeInfo(OpTables::IrSubConst1) {}
};
// IrSin and IrCos have an evaluation but neither Rewrite nor Simplify. Each has its own body, so a
// change to how the angle is treated has to be made in both to keep them consistent.
class IrSin : public OpcodeInfo {
 public:
  IrSin() : OpcodeInfo(OpTables::IrSin) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCos : public OpcodeInfo {
 public:
  IrCos() : OpcodeInfo(OpTables::IrCos) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The kills without a type suffix override nothing. Simplification of kills is found in the Float,
// Int and Uint classes, and rewriting in the Float ones, IrKillEInt and IrKillNEInt.
class IrKillE : public OpcodeInfo {
 public:
  IrKillE() : OpcodeInfo(OpTables::IrKillE) {}
};
class IrKillGT : public OpcodeInfo {
 public:
  IrKillGT() : OpcodeInfo(OpTables::IrKillGT) {}
};
class IrKillGE : public OpcodeInfo {
 public:
  IrKillGE() : OpcodeInfo(OpTables::IrKillGE) {}
};
class IrKillNE : public OpcodeInfo {
 public:
  IrKillNE() : OpcodeInfo(OpTables::IrKillNE) {}
};
class IrKillOne : public OpcodeInfo {
 public:
  IrKillOne() : OpcodeInfo(OpTables::IrKillOne) {}
};
class IrPredSetE : public OpcodeInfo {
 public:
  IrPredSetE() : OpcodeInfo(OpTables::IrPredSetE) {}
};
class IrPredSetNE : public OpcodeInfo {
 public:
  IrPredSetNE() : OpcodeInfo(OpTables::IrPredSetNE) {}
};
class IrPredSetGT : public OpcodeInfo {
 public:
  IrPredSetGT() : OpcodeInfo(OpTables::IrPredSetGT) {}
};
class IrPredSetGE : public OpcodeInfo {
 public:
  IrPredSetGE() : OpcodeInfo(OpTables::IrPredSetGE) {}
};
class IrPredSetInv : public OpcodeInfo {
 public:
  IrPredSetInv() : OpcodeInfo(OpTables::IrPredSetInv) {}
};
class IrPredSetPop : public OpcodeInfo {
 public:
  IrPredSetPop() : OpcodeInfo(OpTables::IrPredSetPop) {}
};
class IrPredSetClr : public OpcodeInfo {
 public:
  IrPredSetClr() : OpcodeInfo(OpTables::IrPredSetClr) {}
};
class IrPredSetRst : public OpcodeInfo {
 public:
  IrPredSetRst() : OpcodeInfo(OpTables::IrPredSetRst) {}
};
// Constant evaluation declines, yet Eval and ReturnsZeroOrFloatOne are still in force: once the
// outcome is known by another route, its value can be produced. Keep these even though EvalBool
// gives no result, as they do not depend on a second operand.
class IrSetE : public OpcodeInfo {
 public:
  IrSetE() : OpcodeInfo(OpTables::IrSetE) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Built as one-operand scalar sets whose 1.0-or-0.0 result scales a marker;
  // a second operand is not there to compare, so evaluation declines.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  // The numeric encoding is what makes scaling a marker work: 1.0 x 5.0 keeps the 5.0 and 0.0 x
  // 5.0 gives 0.0. The -1 of the integer sets, read as a float, would be a NaN pattern and spoil
  // the product.
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Repeats the overrides of IrSetE instead of inheriting them, as do IrSetGE and IrSetNE. A change
// to the one-operand convention has to be made in all four classes.
class IrSetGT : public OpcodeInfo {
 public:
  IrSetGT() : OpcodeInfo(OpTables::IrSetGT) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Built as one-operand scalar sets whose 1.0-or-0.0 result scales a marker;
  // a second operand is not there to compare, so evaluation declines.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetGE : public OpcodeInfo {
 public:
  IrSetGE() : OpcodeInfo(OpTables::IrSetGE) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Built as one-operand scalar sets whose 1.0-or-0.0 result scales a marker;
  // a second operand is not there to compare, so evaluation declines.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetNE : public OpcodeInfo {
 public:
  IrSetNE() : OpcodeInfo(OpTables::IrSetNE) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Built as one-operand scalar sets whose 1.0-or-0.0 result scales a marker;
  // a second operand is not there to compare, so evaluation declines.
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsZeroOrFloatOne() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// IrAddPrev, IrMulPrev, IrMulPrev2 and IrSubPrev keep the base operations, so they have no
// constant evaluation of their own.
class IrAddPrev : public OpcodeInfo {
 public:
  IrAddPrev() : OpcodeInfo(OpTables::IrAddPrev) {}
};
class IrMulPrev : public OpcodeInfo {
 public:
  IrMulPrev() : OpcodeInfo(OpTables::IrMulPrev) {}
};
class IrMulPrev2 : public OpcodeInfo {
 public:
  IrMulPrev2() : OpcodeInfo(OpTables::IrMulPrev2) {}
};
class IrSubPrev : public OpcodeInfo {
 public:
  IrSubPrev() : OpcodeInfo(OpTables::IrSubPrev) {}
};
class IrMovaRound : public OpcodeInfo {
 public:
  IrMovaRound() : OpcodeInfo(OpTables::IrMovaRound) {}
  // Gives the same answer as IrMovaRoundFloat; changing one alone would make the two rounding
  // moves report different modes.
  int InternalRoundingMode() const override { return 1; }
};
class IrMovaFloor : public OpcodeInfo {
 public:
  IrMovaFloor() : OpcodeInfo(OpTables::IrMovaFloor) {}
};
class IrExport : public OpcodeInfo {
 public:
  IrExport() : OpcodeInfo(OpTables::IrExport) {}
};
// Has no EvalBool, which IrMovFloat has. A rewrite that turns an instruction into a move thus has
// to pick the opcode with care; the clamp rewrite picks IrMovFloat.
class IrMov : public OpcodeInfo {
 public:
  IrMov() : OpcodeInfo(OpTables::IrMov) {}
};
// The fetches from here to IrFetchShadowMap keep the base answer for ReadArgsForFetch. Classes
// that need another mask override it with a constant, beginning with IrFetchMultiSample.
class IrFetchVertex : public OpcodeInfo {
 public:
  IrFetchVertex() : OpcodeInfo(OpTables::IrFetchVertex) {}
};
class IrFetchTextureMap : public OpcodeInfo {
 public:
  IrFetchTextureMap() : OpcodeInfo(OpTables::IrFetchTextureMap) {}
};
class IrFetch3DNoiseMap : public OpcodeInfo {
 public:
  IrFetch3DNoiseMap() : OpcodeInfo(OpTables::IrFetch3DNoiseMap) {}
};
class IrFetchShadowMap : public OpcodeInfo {
 public:
  IrFetchShadowMap() : OpcodeInfo(OpTables::IrFetchShadowMap) {}
};
class IrFetchMultiSample : public OpcodeInfo {
 public:
  IrFetchMultiSample() : OpcodeInfo(OpTables::IrFetchMultiSample) {}
  // The value is a bit mask: 0x8 is binary 1000, so bit 3 alone is set. The method gets no
  // instruction, so the answer is fixed per opcode and cannot depend on the operands present.
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrGetBorderColorFraction : public OpcodeInfo {
 public:
  IrGetBorderColorFraction() : OpcodeInfo(OpTables::IrGetBorderColorFraction) {}
};
// The one class among those named IrGet... that overrides ReadArgsForFetch. The others, from
// IrGetBorderColorFraction to IrGetDX101LOD, keep the base answer.
class IrGetCompTexLod : public OpcodeInfo {
 public:
  IrGetCompTexLod() : OpcodeInfo(OpTables::IrGetCompTexLod) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrGetGradients : public OpcodeInfo {
 public:
  IrGetGradients() : OpcodeInfo(OpTables::IrGetGradients) {}
};
class IrGetWeights : public OpcodeInfo {
 public:
  IrGetWeights() : OpcodeInfo(OpTables::IrGetWeights) {}
};
// A Set prefix does not make a class a compare. This one, IrSetGradientsH, IrSetGradientsV,
// IrSetFilter4Weights and IrSetCFIndex have no Eval and claim neither kind of two-valued result,
// so test the Returns... methods and not the name.
class IrSetTexLod : public OpcodeInfo {
 public:
  IrSetTexLod() : OpcodeInfo(OpTables::IrSetTexLod) {}
};
class IrSetGradientsH : public OpcodeInfo {
 public:
  IrSetGradientsH() : OpcodeInfo(OpTables::IrSetGradientsH) {}
};
class IrSetGradientsV : public OpcodeInfo {
 public:
  IrSetGradientsV() : OpcodeInfo(OpTables::IrSetGradientsV) {}
};
class IrSetFilter4Weights : public OpcodeInfo {
 public:
  IrSetFilter4Weights() : OpcodeInfo(OpTables::IrSetFilter4Weights) {}
};
class IrFetchTextureMapProj : public OpcodeInfo {
 public:
  IrFetchTextureMapProj() : OpcodeInfo(OpTables::IrFetchTextureMapProj) {}
  // 0xB is binary 1011: bits 0, 1 and 3 are set and bit 2 is clear. IrFetchTextureMapBias,
  // IrFetchTextureLOD, IrSample_B_CA and IrSample_B_EXT return the same mask.
  unsigned ReadArgsForFetch() const override { return 0xB; }
};
class IrFetchTextureMapBias : public OpcodeInfo {
 public:
  IrFetchTextureMapBias() : OpcodeInfo(OpTables::IrFetchTextureMapBias) {}
  unsigned ReadArgsForFetch() const override { return 0xB; }
};
// Not connected in code with the kill classes: it has none of their overrides and keeps the base
// fetch mask.
class IrFetchTextureMapKill : public OpcodeInfo {
 public:
  IrFetchTextureMapKill() : OpcodeInfo(OpTables::IrFetchTextureMapKill) {}
};
class IrFetchTextureMapGradients : public OpcodeInfo {
 public:
  IrFetchTextureMapGradients() : OpcodeInfo(OpTables::IrFetchTextureMapGradients) {}
};
// The classes from here to IrExit override nothing. What sets them apart is the opcode and what
// the opcode rows hold for it, so their behaviour is changed in the rows or in code that tests the
// opcode.
class IrLoadConst : public OpcodeInfo {
 public:
  IrLoadConst() : OpcodeInfo(OpTables::IrLoadConst) {}
};
class IrLoadTemp : public OpcodeInfo {
 public:
  IrLoadTemp() : OpcodeInfo(OpTables::IrLoadTemp) {}
};
class IrLoadPhysical : public OpcodeInfo {
 public:
  IrLoadPhysical() : OpcodeInfo(OpTables::IrLoadPhysical) {}
};
class IrLoadAbstractState : public OpcodeInfo {
 public:
  IrLoadAbstractState() : OpcodeInfo(OpTables::IrLoadAbstractState) {}
};
class IrLoadTempDefault : public OpcodeInfo {
 public:
  IrLoadTempDefault() : OpcodeInfo(OpTables::IrLoadTempDefault) {}
};
class IrLoadInterp : public OpcodeInfo {
 public:
  IrLoadInterp() : OpcodeInfo(OpTables::IrLoadInterp) {}
};
class IrVertexLoopFetch : public OpcodeInfo {
 public:
  IrVertexLoopFetch() : OpcodeInfo(OpTables::IrVertexLoopFetch) {}
};
class IrPixelLoopFetch : public OpcodeInfo {
 public:
  IrPixelLoopFetch() : OpcodeInfo(OpTables::IrPixelLoopFetch) {}
};
class IrLoopStart : public OpcodeInfo {
 public:
  IrLoopStart() : OpcodeInfo(OpTables::IrLoopStart) {}
};
class IrLoopIndex : public OpcodeInfo {
 public:
  IrLoopIndex() : OpcodeInfo(OpTables::IrLoopIndex) {}
};
class IrMerge : public OpcodeInfo {
 public:
  IrMerge() : OpcodeInfo(OpTables::IrMerge) {}
};
// Unrelated to the accessor OpTables::Projection, which reads a flag from an opcode's row. This
// class stands for an opcode of its own.
class IrProjection : public OpcodeInfo {
 public:
  IrProjection() : OpcodeInfo(OpTables::IrProjection) {}
};
class IrUndefined : public OpcodeInfo {
 public:
  IrUndefined() : OpcodeInfo(OpTables::IrUndefined) {}
};
class IrCalleeDef : public OpcodeInfo {
 public:
  IrCalleeDef() : OpcodeInfo(OpTables::IrCalleeDef) {}
};
class IrEntry : public OpcodeInfo {
 public:
  IrEntry() : OpcodeInfo(OpTables::IrEntry) {}
};
class IrExit : public OpcodeInfo {
 public:
  IrExit() : OpcodeInfo(OpTables::IrExit) {}
};
// Overrides Rewrite like IrCmp1D, but has no helper for set results; IrCmp1S overrides nothing.
class IrCmp2 : public OpcodeInfo {
 public:
  IrCmp2() : OpcodeInfo(OpTables::IrCmp2) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
};
// RewriteSetCmp1ToCmp2 works because the result of a set is nonzero exactly when its comparison
// holds. With a = 5 and b = 3, set(a > b) is nonzero, and testing that against zero tells no more
// than comparing 5 with 3 directly, so this compare can do without the set's result.
class IrCmp1D : public OpcodeInfo {
 public:
  IrCmp1D() : OpcodeInfo(OpTables::IrCmp1D) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // A compare of a set result with zero becomes the two-input compare of
  // the set's operands.
  bool RewriteSetCmp1ToCmp2(IRInst* inst, Compiler* compiler);
};
class IrCmp1S : public OpcodeInfo {
 public:
  IrCmp1S() : OpcodeInfo(OpTables::IrCmp1S) {}
};
// Phis are kept out of rewrites by tests in the rewrites and not by overrides here.
// ReWriteMinMaxToClamp, for example, gives up when the inner instruction is a phi.
class IrPhi : public OpcodeInfo {
 public:
  IrPhi() : OpcodeInfo(OpTables::IrPhi) {}
};
// The call markers and the IrAlloc... classes down to IrAllocInterp have no overrides. They derive
// from OpcodeInfo separately, so IrAllocPos and its neighbours are not kinds of IrAlloc to a cast.
class IrStartCallRoutine : public OpcodeInfo {
 public:
  IrStartCallRoutine() : OpcodeInfo(OpTables::IrStartCallRoutine) {}
};
class IrStartMakeCall : public OpcodeInfo {
 public:
  IrStartMakeCall() : OpcodeInfo(OpTables::IrStartMakeCall) {}
};
class IrEndCall : public OpcodeInfo {
 public:
  IrEndCall() : OpcodeInfo(OpTables::IrEndCall) {}
};
class IrEndMakeCall : public OpcodeInfo {
 public:
  IrEndMakeCall() : OpcodeInfo(OpTables::IrEndMakeCall) {}
};
class IrAllocPos : public OpcodeInfo {
 public:
  IrAllocPos() : OpcodeInfo(OpTables::IrAllocPos) {}
};
class IrAllocMem : public OpcodeInfo {
 public:
  IrAllocMem() : OpcodeInfo(OpTables::IrAllocMem) {}
};
class IrAllocColor : public OpcodeInfo {
 public:
  IrAllocColor() : OpcodeInfo(OpTables::IrAllocColor) {}
};
class IrAllocInterp : public OpcodeInfo {
 public:
  IrAllocInterp() : OpcodeInfo(OpTables::IrAllocInterp) {}
};
// Declares no EvalDot, so it does not evaluate the way IrDot3 and IrDot4 do.
class IrOpDp : public OpcodeInfo {
 public:
  IrOpDp() : OpcodeInfo(OpTables::IrOpDp) {}
};
class IrOpSop : public OpcodeInfo {
 public:
  IrOpSop() : OpcodeInfo(OpTables::IrOpSop) {}
};
// The four presub classes hold no logic. ReWriteMinMaxXmXToMovAbs handles presubs itself: two
// different instructions count as the same source if both are presubs and eq_psb finds them equal,
// so max(p, -p) becomes |p| even when p was built twice.
class IrPresubBX2Neg : public OpcodeInfo {
 public:
  IrPresubBX2Neg() : OpcodeInfo(OpTables::IrPresubBX2Neg) {}
};
class IrPresubSub : public OpcodeInfo {
 public:
  IrPresubSub() : OpcodeInfo(OpTables::IrPresubSub) {}
};
class IrPresubAdd : public OpcodeInfo {
 public:
  IrPresubAdd() : OpcodeInfo(OpTables::IrPresubAdd) {}
};
class IrPresubInvert : public OpcodeInfo {
 public:
  IrPresubInvert() : OpcodeInfo(OpTables::IrPresubInvert) {}
};
class IrCnd05 : public OpcodeInfo {
 public:
  IrCnd05() : OpcodeInfo(OpTables::IrCnd05) {}
};
// The rule that gives derivatives the texture class lives in OpcodeInfo::ClassifyInst, which
// answers 9 for channel class 15 with a texture kind. The four derivative classes therefore need
// no override for it.
class IrDsx : public OpcodeInfo {
 public:
  IrDsx() : OpcodeInfo(OpTables::IrDsx) {}
};
class IrDsx1 : public OpcodeInfo {
 public:
  IrDsx1() : OpcodeInfo(OpTables::IrDsx1) {}
};
class IrDsy : public OpcodeInfo {
 public:
  IrDsy() : OpcodeInfo(OpTables::IrDsy) {}
};
class IrDsy1 : public OpcodeInfo {
 public:
  IrDsy1() : OpcodeInfo(OpTables::IrDsy1) {}
};
class IrMix : public OpcodeInfo {
 public:
  IrMix() : OpcodeInfo(OpTables::IrMix) {}
};
// Declares no EvalDot, while IrDot2Add and IrDot2AddIEEE do; the base version applies.
class IrDp3Add : public OpcodeInfo {
 public:
  IrDp3Add() : OpcodeInfo(OpTables::IrDp3Add) {}
};
class IrLoad : public OpcodeInfo {
 public:
  IrLoad() : OpcodeInfo(OpTables::IrLoad) {}
};
// No evaluation here. A power spelled out as exp, multiply and log is recognised from the other
// end, by IrExp::OneChannelPowUnknownConst.
class IrPow : public OpcodeInfo {
 public:
  IrPow() : OpcodeInfo(OpTables::IrPow) {}
};
class IrMovaFlr : public OpcodeInfo {
 public:
  IrMovaFlr() : OpcodeInfo(OpTables::IrMovaFlr) {}
};
class IrBrennExpp : public OpcodeInfo {
 public:
  IrBrennExpp() : OpcodeInfo(OpTables::IrBrennExpp) {}
};
// Does not derive from IrLogInternal, so the evaluation shared by IrLogClamp and IrLogIEEE does
// not apply to it.
class IrDxLogp : public OpcodeInfo {
 public:
  IrDxLogp() : OpcodeInfo(OpTables::IrDxLogp) {}
};
class IrBrennExpBaseE : public OpcodeInfo {
 public:
  IrBrennExpBaseE() : OpcodeInfo(OpTables::IrBrennExpBaseE) {}
};
class IrMad : public OpcodeInfo {
 public:
  IrMad() : OpcodeInfo(OpTables::IrMad) {}
};
class IrCndE1 : public OpcodeInfo {
 public:
  IrCndE1() : OpcodeInfo(OpTables::IrCndE1) {}
};
class IrCndGE1 : public OpcodeInfo {
 public:
  IrCndGE1() : OpcodeInfo(OpTables::IrCndGE1) {}
};
class IrCndGT1 : public OpcodeInfo {
 public:
  IrCndGT1() : OpcodeInfo(OpTables::IrCndGT1) {}
};
// One of seven fetches that override both Rewrite and Simplify; the others are IrSampleL and
// IrSampleCL with their CA and EXT forms. No common base ties them together, so when one of them
// changes, check the other six.
class IrFetchTextureLOD : public OpcodeInfo {
 public:
  IrFetchTextureLOD() : OpcodeInfo(OpTables::IrFetchTextureLOD) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // Bits 0, 1 and 3, where IrSampleL and its CA and EXT forms answer 0x8. The classes that share
  // the same pair of rewriting overrides do not share a mask, so copy the mask with care when
  // adding a variant.
  unsigned ReadArgsForFetch() const override { return 0xB; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrFetchTextureUncached : public OpcodeInfo {
 public:
  IrFetchTextureUncached() : OpcodeInfo(OpTables::IrFetchTextureUncached) {}
};
// The four IrCmov classes have no evaluation and no rewriting, unlike the IrCnd...Float classes;
// nothing passes between the two groups through inheritance.
class IrCmovEQ : public OpcodeInfo {
 public:
  IrCmovEQ() : OpcodeInfo(OpTables::IrCmovEQ) {}
};
class IrCmovGE : public OpcodeInfo {
 public:
  IrCmovGE() : OpcodeInfo(OpTables::IrCmovGE) {}
};
class IrCmovGT : public OpcodeInfo {
 public:
  IrCmovGT() : OpcodeInfo(OpTables::IrCmovGT) {}
};
class IrCmovNE : public OpcodeInfo {
 public:
  IrCmovNE() : OpcodeInfo(OpTables::IrCmovNE) {}
};
class IrScatter : public OpcodeInfo {
 public:
  IrScatter() : OpcodeInfo(OpTables::IrScatter) {}
};
// This class and IrScratchStore are the two that override RewriteWithUses, next to an ordinary
// Rewrite. RewriteWithUses gets the instruction alone, without the consumer and index that Rewrite
// is given, so a body that needs a particular consumer belongs in Rewrite.
class IrScratchLoad : public OpcodeInfo {
 public:
  IrScratchLoad() : OpcodeInfo(OpTables::IrScratchLoad) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool RewriteWithUses(IRInst* inst, Compiler* compiler) override;
};
// Declares the same overrides as IrScratchLoad but shares no base with it. A change in how scratch
// accesses are rewritten has to be considered for both.
class IrScratchStore : public OpcodeInfo {
 public:
  IrScratchStore() : OpcodeInfo(OpTables::IrScratchStore) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool RewriteWithUses(IRInst* inst, Compiler* compiler) override;
};
class IrRegDefine : public OpcodeInfo {
 public:
  IrRegDefine() : OpcodeInfo(OpTables::IrRegDefine) {}
};
class IrPsColorFog : public OpcodeInfo {
 public:
  IrPsColorFog() : OpcodeInfo(OpTables::IrPsColorFog) {}
};
class IrPsColorFog2 : public OpcodeInfo {
 public:
  IrPsColorFog2() : OpcodeInfo(OpTables::IrPsColorFog2) {}
};
class IrMemInit : public OpcodeInfo {
 public:
  IrMemInit() : OpcodeInfo(OpTables::IrMemInit) {}
};
class IrFetchShaderCall : public OpcodeInfo {
 public:
  IrFetchShaderCall() : OpcodeInfo(OpTables::IrFetchShaderCall) {}
};
// IrMul is meant to evaluate the same way, so a change to this evaluation must keep the two equal.
// IrMulFloat has a separate EvalBool and may give other results.
class IrMulIEEE : public OpcodeInfo {
 public:
  IrMulIEEE() : OpcodeInfo(OpTables::IrMulIEEE) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Separate from IrMaxFloat, with its own Rewrite and evaluation. The rewrites to a clamped move
// and to a move of |x| test for IrMaxFloat and IrMinFloat, so neither this class nor IrMinDx10 is
// what they look for.
class IrMaxDx10 : public OpcodeInfo {
 public:
  IrMaxDx10() : OpcodeInfo(OpTables::IrMaxDx10) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrMinDx10 : public OpcodeInfo {
 public:
  IrMinDx10() : OpcodeInfo(OpTables::IrMinDx10) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A float compare whose result is an integer mask: -1 is 0xFFFFFFFF, all bits set. A bitwise and
// can then select a value, since and(-1, v) = v and and(0, v) = 0, which the 1.0 of the float sets
// cannot do.
class IrSetE_Dx10 : public OpcodeInfo {
 public:
  IrSetE_Dx10() : OpcodeInfo(OpTables::IrSetE_Dx10) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  // Has to write the -1 or 0 that ReturnsIntMinOneOrZero promises. It is the counterpart of the
  // Eval in IrSetEFloat, which encodes an outcome as a float.
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The four Dx10 sets have no Rewrite, unlike the float sets. A rewrite that involves them starts
// at the consumer, as RewriteAndSetDx10ToSetFloat in IrAndInt does.
class IrSetGTDx10 : public OpcodeInfo {
 public:
  IrSetGTDx10() : OpcodeInfo(OpTables::IrSetGTDx10) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetGE_Dx10 : public OpcodeInfo {
 public:
  IrSetGE_Dx10() : OpcodeInfo(OpTables::IrSetGE_Dx10) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetNE_Dx10 : public OpcodeInfo {
 public:
  IrSetNE_Dx10() : OpcodeInfo(OpTables::IrSetNE_Dx10) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// IrCeil and IrRoundNearestEven have no evaluation, while IrFloorFloat, IrFractFloat and
// IrTruncFloat have one.
class IrCeil : public OpcodeInfo {
 public:
  IrCeil() : OpcodeInfo(OpTables::IrCeil) {}
};
class IrRoundNearestEven : public OpcodeInfo {
 public:
  IrRoundNearestEven() : OpcodeInfo(OpTables::IrRoundNearestEven) {}
};
class IrMovaFloorFloat : public OpcodeInfo {
 public:
  IrMovaFloorFloat() : OpcodeInfo(OpTables::IrMovaFloorFloat) {}
};
class IrMovaFloorGprInt : public OpcodeInfo {
 public:
  IrMovaFloorGprInt() : OpcodeInfo(OpTables::IrMovaFloorGprInt) {}
};
class IrMovaFloorInt : public OpcodeInfo {
 public:
  IrMovaFloorInt() : OpcodeInfo(OpTables::IrMovaFloorInt) {}
};
// RewriteAndSetDx10ToSetFloat rests on the mask encoding of the compare. A true compare gives
// 0xFFFFFFFF, and anding that with 0x3F800000 leaves 0x3F800000, which is 1.0; a false one gives
// 0, which is 0.0. Those are the two results of the float set, so the and can become that set.
class IrAndInt : public OpcodeInfo {
 public:
  IrAndInt() : OpcodeInfo(OpTables::IrAndInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // and(float compare, bits of 1.0) becomes the float set-on-compare.
  bool RewriteAndSetDx10ToSetFloat(IRInst* inst, Compiler* compiler);
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Overrides Simplify as IrXorInt does; IrAndInt does not and relies on its Rewrite. The bitwise
// classes share no base, so a rule for all of them has to be written more than once.
class IrOrInt : public OpcodeInfo {
 public:
  IrOrInt() : OpcodeInfo(OpTables::IrOrInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrXorInt : public OpcodeInfo {
 public:
  IrXorInt() : OpcodeInfo(OpTables::IrXorInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Evaluates and does nothing else: there is no Rewrite and no Simplify as in the or and xor
// classes.
class IrNotInt : public OpcodeInfo {
 public:
  IrNotInt() : OpcodeInfo(OpTables::IrNotInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Overrides the trio Rewrite, EvalBool and Simplify, as IrSubInt, IrMulLowInt, IrMulLowUInt,
// IrOrInt and IrXorInt do. Fold, which the float add has as well, is not declared by any of the
// integer classes.
class IrAddInt : public OpcodeInfo {
 public:
  IrAddInt() : OpcodeInfo(OpTables::IrAddInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Signed and unsigned forms are separate because the same bits order differently. 0xFFFFFFFF is -1
// when signed and loses a max against 1, but is 4294967295 when unsigned and wins it. One shared
// body would give a wrong result for one of the two.
class IrMaxInt : public OpcodeInfo {
 public:
  IrMaxInt() : OpcodeInfo(OpTables::IrMaxInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrMinInt : public OpcodeInfo {
 public:
  IrMinInt() : OpcodeInfo(OpTables::IrMinInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A constant that is neutral here need not be so for IrMaxInt: max(x, 0) = x holds for every
// unsigned x, whereas a signed x of -1 gives 0. Do not copy a rewrite from one class to the other
// without checking this.
class IrMaxUInt : public OpcodeInfo {
 public:
  IrMaxUInt() : OpcodeInfo(OpTables::IrMaxUInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The counterpart of the rule for max: an unsigned min(x, 0) is 0 whatever x is, but a signed x of
// -1 gives -1. Only the unsigned form can be replaced by the constant.
class IrMinUInt : public OpcodeInfo {
 public:
  IrMinUInt() : OpcodeInfo(OpTables::IrMinUInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Source order matters, unlike in IrAddInt: 5 - 3 is 2, while 3 - 5 is -2, or 0xFFFFFFFE. Likewise
// x - 0 is x but 0 - x is not, so logic that treats the two sources of an add alike cannot be
// reused here.
class IrSubInt : public OpcodeInfo {
 public:
  IrSubInt() : OpcodeInfo(OpTables::IrSubInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// RewriteSetEIntToMov holds because the set returns the same two values that x can have. For x =
// -1 the compare is true and gives -1; for x = 0 it is false and gives 0. It would not hold for an
// x with other values: x = 7 gives 0, not 7.
class IrSetEInt : public OpcodeInfo {
 public:
  IrSetEInt() : OpcodeInfo(OpTables::IrSetEInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // x == -1 with x a -1-or-0 compare result becomes x.
  bool RewriteSetEIntToMov(IRInst* inst, Compiler* compiler);
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// No Rewrite, and the same goes for the other integer sets that follow; IrSetEInt is the one that
// has it.
class IrSetGTInt : public OpcodeInfo {
 public:
  IrSetGTInt() : OpcodeInfo(OpTables::IrSetGTInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetGEInt : public OpcodeInfo {
 public:
  IrSetGEInt() : OpcodeInfo(OpTables::IrSetGEInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Needs its own compare, since 0xFFFFFFFF > 1 holds for unsigned operands and not for signed ones,
// where the bits mean -1. Equality and inequality get by with one class each: equal bits are equal
// under either reading.
class IrSetGTUint : public OpcodeInfo {
 public:
  IrSetGTUint() : OpcodeInfo(OpTables::IrSetGTUint) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSetGEUint : public OpcodeInfo {
 public:
  IrSetGEUint() : OpcodeInfo(OpTables::IrSetGEUint) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Like the Dx10 and other integer sets it promises -1 or 0, so its result can serve as the x that
// RewriteSetEIntToMov in IrSetEInt looks for.
class IrSetNEInt : public OpcodeInfo {
 public:
  IrSetNEInt() : OpcodeInfo(OpTables::IrSetNEInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  void Eval(NumberRep& result, bool outcome) const override;
  bool ReturnsIntMinOneOrZero() const override { return true; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The ordered integer kills, signed and unsigned, override Simplify alone. IrKillEInt and
// IrKillNEInt below add a Rewrite.
class IrKillGTInt : public OpcodeInfo {
 public:
  IrKillGTInt() : OpcodeInfo(OpTables::IrKillGTInt) {}
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrKillGEInt : public OpcodeInfo {
 public:
  IrKillGEInt() : OpcodeInfo(OpTables::IrKillGEInt) {}
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Kept apart from IrKillGTInt for the same reason as the sets: with 0xFFFFFFFF and 1 as operands
// the unsigned compare holds and the signed one does not, so simplifying with the wrong signedness
// would change which pixels are killed.
class IrKillGTUint : public OpcodeInfo {
 public:
  IrKillGTUint() : OpcodeInfo(OpTables::IrKillGTUint) {}
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrKillGEUint : public OpcodeInfo {
 public:
  IrKillGEUint() : OpcodeInfo(OpTables::IrKillGEUint) {}
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrPredSetEInt : public OpcodeInfo {
 public:
  IrPredSetEInt() : OpcodeInfo(OpTables::IrPredSetEInt) {}
};
class IrPredSetGTInt : public OpcodeInfo {
 public:
  IrPredSetGTInt() : OpcodeInfo(OpTables::IrPredSetGTInt) {}
};
class IrPredSetGEInt : public OpcodeInfo {
 public:
  IrPredSetGEInt() : OpcodeInfo(OpTables::IrPredSetGEInt) {}
};
class IrPredSetNEInt : public OpcodeInfo {
 public:
  IrPredSetNEInt() : OpcodeInfo(OpTables::IrPredSetNEInt) {}
};
class IrPredSetLTInt : public OpcodeInfo {
 public:
  IrPredSetLTInt() : OpcodeInfo(OpTables::IrPredSetLTInt) {}
};
class IrPredSetLEInt : public OpcodeInfo {
 public:
  IrPredSetLEInt() : OpcodeInfo(OpTables::IrPredSetLEInt) {}
};
class IrKillEInt : public OpcodeInfo {
 public:
  IrKillEInt() : OpcodeInfo(OpTables::IrKillEInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// RewriteSetKill1ToKill2 uses the fact that a set is nonzero just when its comparison holds. For
// set(a > b) with a = 5 and b = 3 the set gives a nonzero value and the kill fires, as a kill on 5
// > 3 does; with a = 2 neither fires. The two-input kill must keep the set's comparison and
// signedness.
class IrKillNEInt : public OpcodeInfo {
 public:
  IrKillNEInt() : OpcodeInfo(OpTables::IrKillNEInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // kill(set(a, b) != 0) becomes the two-input kill of a and b.
  bool RewriteSetKill1ToKill2(IRInst* inst, Compiler* compiler);
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrPredSetEPushInt : public OpcodeInfo {
 public:
  IrPredSetEPushInt() : OpcodeInfo(OpTables::IrPredSetEPushInt) {}
};
class IrPredSetNEPushInt : public OpcodeInfo {
 public:
  IrPredSetNEPushInt() : OpcodeInfo(OpTables::IrPredSetNEPushInt) {}
};
class IrPredSetGTPushInt : public OpcodeInfo {
 public:
  IrPredSetGTPushInt() : OpcodeInfo(OpTables::IrPredSetGTPushInt) {}
};
class IrPredSetGEPushInt : public OpcodeInfo {
 public:
  IrPredSetGEPushInt() : OpcodeInfo(OpTables::IrPredSetGEPushInt) {}
};
class IrPredSetLTPushInt : public OpcodeInfo {
 public:
  IrPredSetLTPushInt() : OpcodeInfo(OpTables::IrPredSetLTPushInt) {}
};
class IrPredSetLEPushInt : public OpcodeInfo {
 public:
  IrPredSetLEPushInt() : OpcodeInfo(OpTables::IrPredSetLEPushInt) {}
};
// From here to IrBitMaskUint nothing is overridden. These bit operations have no constant
// evaluation of their own, in contrast to and, or, xor, not and the shifts.
class IrCountbitsInt : public OpcodeInfo {
 public:
  IrCountbitsInt() : OpcodeInfo(OpTables::IrCountbitsInt) {}
};
class IrFirstbitHighInt : public OpcodeInfo {
 public:
  IrFirstbitHighInt() : OpcodeInfo(OpTables::IrFirstbitHighInt) {}
};
class IrFirstbitHighUint : public OpcodeInfo {
 public:
  IrFirstbitHighUint() : OpcodeInfo(OpTables::IrFirstbitHighUint) {}
};
class IrFirstbitLowInt : public OpcodeInfo {
 public:
  IrFirstbitLowInt() : OpcodeInfo(OpTables::IrFirstbitLowInt) {}
};
class IrCarryInt : public OpcodeInfo {
 public:
  IrCarryInt() : OpcodeInfo(OpTables::IrCarryInt) {}
};
class IrBorrowInt : public OpcodeInfo {
 public:
  IrBorrowInt() : OpcodeInfo(OpTables::IrBorrowInt) {}
};
class IrBitExtractInt : public OpcodeInfo {
 public:
  IrBitExtractInt() : OpcodeInfo(OpTables::IrBitExtractInt) {}
};
class IrBitExtractUint : public OpcodeInfo {
 public:
  IrBitExtractUint() : OpcodeInfo(OpTables::IrBitExtractUint) {}
};
class IrBitReverseUint : public OpcodeInfo {
 public:
  IrBitReverseUint() : OpcodeInfo(OpTables::IrBitReverseUint) {}
};
class IrBitInsertUint : public OpcodeInfo {
 public:
  IrBitInsertUint() : OpcodeInfo(OpTables::IrBitInsertUint) {}
};
class IrBitMaskUint : public OpcodeInfo {
 public:
  IrBitMaskUint() : OpcodeInfo(OpTables::IrBitMaskUint) {}
};
// Evaluates through EvalDot but has no Rewrite, and the push-off rewrite does not test for this
// opcode; it accepts IrDot3 and IrDot4.
class IrDot4IEEE : public OpcodeInfo {
 public:
  IrDot4IEEE() : OpcodeInfo(OpTables::IrDot4IEEE) {}
  void EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler* compiler) override;
};
class IrDot3IEEE : public OpcodeInfo {
 public:
  IrDot3IEEE() : OpcodeInfo(OpTables::IrDot3IEEE) {}
};
// IrF2Int, IrF2IntRpi and IrF2IntFloor each have their own EvalBool and no common base. How NaN
// and values beyond the int range are treated is therefore decided in three places.
class IrF2Int : public OpcodeInfo {
 public:
  IrF2Int() : OpcodeInfo(OpTables::IrF2Int) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrF2IntRpi : public OpcodeInfo {
 public:
  IrF2IntRpi() : OpcodeInfo(OpTables::IrF2IntRpi) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrF2IntFloor : public OpcodeInfo {
 public:
  IrF2IntFloor() : OpcodeInfo(OpTables::IrF2IntFloor) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Separate from IrUInt2F because the bits 0xFFFFFFFF mean -1.0 here and 4294967295 there. The
// latter needs 32 significant bits and a float has 24, so under rounding to nearest it becomes
// 4294967296.0.
class IrInt2F : public OpcodeInfo {
 public:
  IrInt2F() : OpcodeInfo(OpTables::IrInt2F) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrUInt2F : public OpcodeInfo {
 public:
  IrUInt2F() : OpcodeInfo(OpTables::IrUInt2F) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// An arithmetic shift repeats the sign bit and a logical one shifts in zeros: 0x80000000 shifted
// right by 4 is 0xF8000000 here and 0x08000000 for IrLshrInt. The two agree as long as the top bit
// is clear, so test with negative values.
class IrAshrInt : public OpcodeInfo {
 public:
  IrAshrInt() : OpcodeInfo(OpTables::IrAshrInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrLshrInt : public OpcodeInfo {
 public:
  IrLshrInt() : OpcodeInfo(OpTables::IrLshrInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// A left shift needs no signed and unsigned pair, as the resulting bits are the same: 1 shifted by
// 31 is 0x80000000 in both readings. In C++ a shift count of 32 or more on a 32-bit value is
// undefined, so an evaluation must bring the count into range first.
class IrLshlInt : public OpcodeInfo {
 public:
  IrLshlInt() : OpcodeInfo(OpTables::IrLshlInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The low 32 bits of a product do not depend on signedness: 0xFFFFFFFF x 3 ends in 0xFFFFFFFD,
// whether the first factor is read as -1 or as 4294967295. IrMulLowUInt has the same set of
// overrides; the high halves are where the readings part.
class IrMulLowInt : public OpcodeInfo {
 public:
  IrMulLowInt() : OpcodeInfo(OpTables::IrMulLowInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The high half depends on signedness. For 0xFFFFFFFF x 2 the signed product is -2, with a high
// half of 0xFFFFFFFF, while the unsigned product is 0x1FFFFFFFE, with a high half of 1. An
// evaluation needs a 64-bit product of the right type.
class IrMulHiInt : public OpcodeInfo {
 public:
  IrMulHiInt() : OpcodeInfo(OpTables::IrMulHiInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrMulLowUInt : public OpcodeInfo {
 public:
  IrMulLowUInt() : OpcodeInfo(OpTables::IrMulLowUInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// The two high multiplies have no Simplify, while the low ones do. Rules for the low half do not
// carry over: multiplying by 1 leaves x in the low half, but the high half is then 0 for unsigned
// operands.
class IrMulHiUInt : public OpcodeInfo {
 public:
  IrMulHiUInt() : OpcodeInfo(OpTables::IrMulHiUInt) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// IrRecipInt and IrRecipUInt do not derive from IrRecipInternal, which serves the float
// reciprocals, and have no evaluation of their own.
class IrRecipInt : public OpcodeInfo {
 public:
  IrRecipInt() : OpcodeInfo(OpTables::IrRecipInt) {}
};
class IrRecipUInt : public OpcodeInfo {
 public:
  IrRecipUInt() : OpcodeInfo(OpTables::IrRecipUInt) {}
};
// The three integer forms share no code with the IrCnd...Float classes, since the same bits can
// compare differently: 0x80000000 is -0.0 as a float and equals zero, but as an integer it does
// not.
class IrCndEInt : public OpcodeInfo {
 public:
  IrCndEInt() : OpcodeInfo(OpTables::IrCndEInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCndGTInt : public OpcodeInfo {
 public:
  IrCndGTInt() : OpcodeInfo(OpTables::IrCndGTInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrCndGEInt : public OpcodeInfo {
 public:
  IrCndGEInt() : OpcodeInfo(OpTables::IrCndGEInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The one conversion to Flt16 here with an evaluation; those from 32-bit and 16-bit integers have
// none. Narrowing can lose bits: a half float has 11 significant bits, so 2049.0 has no exact half
// value.
class IrFlt32ToFlt16 : public OpcodeInfo {
 public:
  IrFlt32ToFlt16() : OpcodeInfo(OpTables::IrFlt32ToFlt16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The widening direction needs no rounding, because every finite half value is also a float value.
// Its denormals become ordinary normalised floats, which makes them the inputs to check.
class IrFlt16ToFlt32 : public OpcodeInfo {
 public:
  IrFlt16ToFlt32() : OpcodeInfo(OpTables::IrFlt16ToFlt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A separate EvalDot from that of IrDot2Add, so a change to one dot-add leaves the other as it is.
// There is no Rewrite in either.
class IrDot2AddIEEE : public OpcodeInfo {
 public:
  IrDot2AddIEEE() : OpcodeInfo(OpTables::IrDot2AddIEEE) {}
  void EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler* compiler) override;
};
class IrMulAddIEEE : public OpcodeInfo {
 public:
  IrMulAddIEEE() : OpcodeInfo(OpTables::IrMulAddIEEE) {}
};
class IrMulAdd : public OpcodeInfo {
 public:
  IrMulAdd() : OpcodeInfo(OpTables::IrMulAdd) {}
};
class IrCndE : public OpcodeInfo {
 public:
  IrCndE() : OpcodeInfo(OpTables::IrCndE) {}
};
class IrCndGT : public OpcodeInfo {
 public:
  IrCndGT() : OpcodeInfo(OpTables::IrCndGT) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
};
class IrCndGE : public OpcodeInfo {
 public:
  IrCndGE() : OpcodeInfo(OpTables::IrCndGE) {}
};
class IrMulLit : public OpcodeInfo {
 public:
  IrMulLit() : OpcodeInfo(OpTables::IrMulLit) {}
};
// IrDot4_8S and IrDot4IEEE_8S derive from OpcodeInfo and not from IrDot4 or IrDot4IEEE, so they
// inherit neither an EvalDot nor a Rewrite.
class IrDot4_8S : public OpcodeInfo {
 public:
  IrDot4_8S() : OpcodeInfo(OpTables::IrDot4_8S) {}
};
class IrDot4IEEE_8S : public OpcodeInfo {
 public:
  IrDot4IEEE_8S() : OpcodeInfo(OpTables::IrDot4IEEE_8S) {}
};
class IrEmit : public OpcodeInfo {
 public:
  IrEmit() : OpcodeInfo(OpTables::IrEmit) {}
};
class IrDynamicReturn : public OpcodeInfo {
 public:
  IrDynamicReturn() : OpcodeInfo(OpTables::IrDynamicReturn) {}
};
class IrExportRing : public OpcodeInfo {
 public:
  IrExportRing() : OpcodeInfo(OpTables::IrExportRing) {}
};
class IrWhileStart : public OpcodeInfo {
 public:
  IrWhileStart() : OpcodeInfo(OpTables::IrWhileStart) {}
};
class IrCbLoad : public OpcodeInfo {
 public:
  IrCbLoad() : OpcodeInfo(OpTables::IrCbLoad) {}
};
// IrFetchLoad and IrFetchLoadExt report bit 3 as several sample classes do, whereas IrLdBuffer and
// IrLdBufferExt keep the base answer.
class IrFetchLoad : public OpcodeInfo {
 public:
  IrFetchLoad() : OpcodeInfo(OpTables::IrFetchLoad) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrFetchLoadExt : public OpcodeInfo {
 public:
  IrFetchLoadExt() : OpcodeInfo(OpTables::IrFetchLoadExt) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
// Most sample classes come as a plain form, a CA form and an EXT form. None derives from another,
// so an override given to one has to be repeated in its siblings by hand.
class IrSampleC : public OpcodeInfo {
 public:
  IrSampleC() : OpcodeInfo(OpTables::IrSampleC) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleL : public OpcodeInfo {
 public:
  IrSampleL() : OpcodeInfo(OpTables::IrSampleL) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  unsigned ReadArgsForFetch() const override { return 0x8; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// No overrides in this class or in its CA and EXT forms. IrSampleCLZ and its forms, by contrast,
// return 0x8.
class IrSampleLZ : public OpcodeInfo {
 public:
  IrSampleLZ() : OpcodeInfo(OpTables::IrSampleLZ) {}
};
class IrSampleCLZ : public OpcodeInfo {
 public:
  IrSampleCLZ() : OpcodeInfo(OpTables::IrSampleCLZ) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleG : public OpcodeInfo {
 public:
  IrSampleG() : OpcodeInfo(OpTables::IrSampleG) {}
};
class IrSampleCL : public OpcodeInfo {
 public:
  IrSampleCL() : OpcodeInfo(OpTables::IrSampleCL) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  // 0xC is binary 1100, so bits 2 and 3 are set. IrSampleCB returns the same mask, as do the CA
  // and EXT forms of both classes and IrSampleCProj.
  unsigned ReadArgsForFetch() const override { return 0xC; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSampleCG : public OpcodeInfo {
 public:
  IrSampleCG() : OpcodeInfo(OpTables::IrSampleCG) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCB : public OpcodeInfo {
 public:
  IrSampleCB() : OpcodeInfo(OpTables::IrSampleCB) {}
  unsigned ReadArgsForFetch() const override { return 0xC; }
};
class IrLdBuffer : public OpcodeInfo {
 public:
  IrLdBuffer() : OpcodeInfo(OpTables::IrLdBuffer) {}
};
class IrLdBufferExt : public OpcodeInfo {
 public:
  IrLdBufferExt() : OpcodeInfo(OpTables::IrLdBufferExt) {}
};
class IrCut : public OpcodeInfo {
 public:
  IrCut() : OpcodeInfo(OpTables::IrCut) {}
};
class IrDynamicReturnSwitch : public OpcodeInfo {
 public:
  IrDynamicReturnSwitch() : OpcodeInfo(OpTables::IrDynamicReturnSwitch) {}
};
class IrEmitThenCut : public OpcodeInfo {
 public:
  IrEmitThenCut() : OpcodeInfo(OpTables::IrEmitThenCut) {}
};
// Shares no base with IrF2Int. Negative input is where the two have to part: -3.0 has a signed
// integer value but no unsigned one.
class IrF2UInt : public OpcodeInfo {
 public:
  IrF2UInt() : OpcodeInfo(OpTables::IrF2UInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrGetResource : public OpcodeInfo {
 public:
  IrGetResource() : OpcodeInfo(OpTables::IrGetResource) {}
};
class IrGetResourceEXT : public OpcodeInfo {
 public:
  IrGetResourceEXT() : OpcodeInfo(OpTables::IrGetResourceEXT) {}
};
class IrImmedConstBuffer : public OpcodeInfo {
 public:
  IrImmedConstBuffer() : OpcodeInfo(OpTables::IrImmedConstBuffer) {}
};
class IrImmedConstLoad : public OpcodeInfo {
 public:
  IrImmedConstLoad() : OpcodeInfo(OpTables::IrImmedConstLoad) {}
};
class IrMemIndex : public OpcodeInfo {
 public:
  IrMemIndex() : OpcodeInfo(OpTables::IrMemIndex) {}
};
// Keeps the base fetch mask, as IrFetchTextureMap and IrFetchTextureMapExt do.
class IrFetchTextureMapCA : public OpcodeInfo {
 public:
  IrFetchTextureMapCA() : OpcodeInfo(OpTables::IrFetchTextureMapCA) {}
};
class IrSample_B_CA : public OpcodeInfo {
 public:
  IrSample_B_CA() : OpcodeInfo(OpTables::IrSample_B_CA) {}
  unsigned ReadArgsForFetch() const override { return 0xB; }
};
class IrSample_G_CA : public OpcodeInfo {
 public:
  IrSample_G_CA() : OpcodeInfo(OpTables::IrSample_G_CA) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
// Matches IrSampleL in its overrides and in the 0x8 mask, but through separate bodies.
class IrSample_L_CA : public OpcodeInfo {
 public:
  IrSample_L_CA() : OpcodeInfo(OpTables::IrSample_L_CA) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  unsigned ReadArgsForFetch() const override { return 0x8; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSample_LZ_CA : public OpcodeInfo {
 public:
  IrSample_LZ_CA() : OpcodeInfo(OpTables::IrSample_LZ_CA) {}
};
class IrSampleC_CA : public OpcodeInfo {
 public:
  IrSampleC_CA() : OpcodeInfo(OpTables::IrSampleC_CA) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCLZCA : public OpcodeInfo {
 public:
  IrSampleCLZCA() : OpcodeInfo(OpTables::IrSampleCLZCA) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
// Combines the Rewrite and Simplify pair of the seven fetches that have both with the 0xC mask,
// like IrSampleCL.
class IrSampleCL_CA : public OpcodeInfo {
 public:
  IrSampleCL_CA() : OpcodeInfo(OpTables::IrSampleCL_CA) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  unsigned ReadArgsForFetch() const override { return 0xC; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSampleCG_CA : public OpcodeInfo {
 public:
  IrSampleCG_CA() : OpcodeInfo(OpTables::IrSampleCG_CA) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCB_CA : public OpcodeInfo {
 public:
  IrSampleCB_CA() : OpcodeInfo(OpTables::IrSampleCB_CA) {}
  unsigned ReadArgsForFetch() const override { return 0xC; }
};
// Among the gathers, the four with _C in their name return 0x8. This class, IrFetch4CA,
// IrFetch4Ext, IrGather4_O and IrGather4_O_EXT keep the base mask.
class IrFetch4 : public OpcodeInfo {
 public:
  IrFetch4() : OpcodeInfo(OpTables::IrFetch4) {}
};
class IrFetch4CA : public OpcodeInfo {
 public:
  IrFetch4CA() : OpcodeInfo(OpTables::IrFetch4CA) {}
};
class IrGather4_O : public OpcodeInfo {
 public:
  IrGather4_O() : OpcodeInfo(OpTables::IrGather4_O) {}
};
class IrGather4_C : public OpcodeInfo {
 public:
  IrGather4_C() : OpcodeInfo(OpTables::IrGather4_C) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrGather4_C_O : public OpcodeInfo {
 public:
  IrGather4_C_O() : OpcodeInfo(OpTables::IrGather4_C_O) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrFetchTextureMapExt : public OpcodeInfo {
 public:
  IrFetchTextureMapExt() : OpcodeInfo(OpTables::IrFetchTextureMapExt) {}
};
class IrSample_B_EXT : public OpcodeInfo {
 public:
  IrSample_B_EXT() : OpcodeInfo(OpTables::IrSample_B_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0xB; }
};
class IrSampleG_EXT : public OpcodeInfo {
 public:
  IrSampleG_EXT() : OpcodeInfo(OpTables::IrSampleG_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSample_L_EXT : public OpcodeInfo {
 public:
  IrSample_L_EXT() : OpcodeInfo(OpTables::IrSample_L_EXT) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  unsigned ReadArgsForFetch() const override { return 0x8; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSample_LZ_EXT : public OpcodeInfo {
 public:
  IrSample_LZ_EXT() : OpcodeInfo(OpTables::IrSample_LZ_EXT) {}
};
class IrSampleC_EXT : public OpcodeInfo {
 public:
  IrSampleC_EXT() : OpcodeInfo(OpTables::IrSampleC_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCLZ_EXT : public OpcodeInfo {
 public:
  IrSampleCLZ_EXT() : OpcodeInfo(OpTables::IrSampleCLZ_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCL_EXT : public OpcodeInfo {
 public:
  IrSampleCL_EXT() : OpcodeInfo(OpTables::IrSampleCL_EXT) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
  unsigned ReadArgsForFetch() const override { return 0xC; }
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrSampleCG_EXT : public OpcodeInfo {
 public:
  IrSampleCG_EXT() : OpcodeInfo(OpTables::IrSampleCG_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSampleCB_EXT : public OpcodeInfo {
 public:
  IrSampleCB_EXT() : OpcodeInfo(OpTables::IrSampleCB_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0xC; }
};
class IrFetch4Ext : public OpcodeInfo {
 public:
  IrFetch4Ext() : OpcodeInfo(OpTables::IrFetch4Ext) {}
};
class IrGather4_O_EXT : public OpcodeInfo {
 public:
  IrGather4_O_EXT() : OpcodeInfo(OpTables::IrGather4_O_EXT) {}
};
class IrGather4_C_EXT : public OpcodeInfo {
 public:
  IrGather4_C_EXT() : OpcodeInfo(OpTables::IrGather4_C_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrGather4_C_O_EXT : public OpcodeInfo {
 public:
  IrGather4_C_O_EXT() : OpcodeInfo(OpTables::IrGather4_C_O_EXT) {}
  unsigned ReadArgsForFetch() const override { return 0x8; }
};
class IrSetCFIndex : public OpcodeInfo {
 public:
  IrSetCFIndex() : OpcodeInfo(OpTables::IrSetCFIndex) {}
};
class IrGetSampleInfo : public OpcodeInfo {
 public:
  IrGetSampleInfo() : OpcodeInfo(OpTables::IrGetSampleInfo) {}
};
class IrGetSampleInfoExt : public OpcodeInfo {
 public:
  IrGetSampleInfoExt() : OpcodeInfo(OpTables::IrGetSampleInfoExt) {}
};
class IrGetBufferInfo : public OpcodeInfo {
 public:
  IrGetBufferInfo() : OpcodeInfo(OpTables::IrGetBufferInfo) {}
};
class IrGetBufferInfoExt : public OpcodeInfo {
 public:
  IrGetBufferInfoExt() : OpcodeInfo(OpTables::IrGetBufferInfoExt) {}
};
class IrGetDX101LOD : public OpcodeInfo {
 public:
  IrGetDX101LOD() : OpcodeInfo(OpTables::IrGetDX101LOD) {}
};
// The mask differs both from IrSampleC, which returns 0x8, and from IrFetchTextureMapProj, which
// returns 0xB, so it cannot be taken over from either relative.
class IrSampleCProj : public OpcodeInfo {
 public:
  IrSampleCProj() : OpcodeInfo(OpTables::IrSampleCProj) {}
  unsigned ReadArgsForFetch() const override { return 0xC; }
};
// An opcode apart from IrSampleCL: the Rewrite, Simplify and 0xC mask of that class are not
// inherited. The same goes for IrSampleCBTarn and the mask of IrSampleCB.
class IrSampleCLTarn : public OpcodeInfo {
 public:
  IrSampleCLTarn() : OpcodeInfo(OpTables::IrSampleCLTarn) {}
};
class IrSampleCBTarn : public OpcodeInfo {
 public:
  IrSampleCBTarn() : OpcodeInfo(OpTables::IrSampleCBTarn) {}
};
// None of the 64-bit classes, here or from IrSqrt64 to IrRsqClamped64, overrides EvalBool. That
// method returns its value through a single NumberRep, whose u member is given 32-bit patterns in
// the min/max rewrite.
class IrFREXP64 : public OpcodeInfo {
 public:
  IrFREXP64() : OpcodeInfo(OpTables::IrFREXP64) {}
};
class IrAddFlt64 : public OpcodeInfo {
 public:
  IrAddFlt64() : OpcodeInfo(OpTables::IrAddFlt64) {}
};
class IrMulFlt64 : public OpcodeInfo {
 public:
  IrMulFlt64() : OpcodeInfo(OpTables::IrMulFlt64) {}
};
class IrFlt64To32 : public OpcodeInfo {
 public:
  IrFlt64To32() : OpcodeInfo(OpTables::IrFlt64To32) {}
};
class IrFlt32To64 : public OpcodeInfo {
 public:
  IrFlt32To64() : OpcodeInfo(OpTables::IrFlt32To64) {}
};
class IrLDEXP64 : public OpcodeInfo {
 public:
  IrLDEXP64() : OpcodeInfo(OpTables::IrLDEXP64) {}
};
class IrFractFlt64 : public OpcodeInfo {
 public:
  IrFractFlt64() : OpcodeInfo(OpTables::IrFractFlt64) {}
};
class IrPredSetGT64 : public OpcodeInfo {
 public:
  IrPredSetGT64() : OpcodeInfo(OpTables::IrPredSetGT64) {}
};
class IrPredSetEQ64 : public OpcodeInfo {
 public:
  IrPredSetEQ64() : OpcodeInfo(OpTables::IrPredSetEQ64) {}
};
class IrPredSetGE64 : public OpcodeInfo {
 public:
  IrPredSetGE64() : OpcodeInfo(OpTables::IrPredSetGE64) {}
};
class IrMuladd64 : public OpcodeInfo {
 public:
  IrMuladd64() : OpcodeInfo(OpTables::IrMuladd64) {}
};
class IrMaxFlt64 : public OpcodeInfo {
 public:
  IrMaxFlt64() : OpcodeInfo(OpTables::IrMaxFlt64) {}
};
class IrMinFlt64 : public OpcodeInfo {
 public:
  IrMinFlt64() : OpcodeInfo(OpTables::IrMinFlt64) {}
};
// The classes from here to IrTfWrite have no overrides. In particular there is no EvalBool on the
// loads and stores, whose effect depends on memory and not just on their operands.
class IrDSLoad : public OpcodeInfo {
 public:
  IrDSLoad() : OpcodeInfo(OpTables::IrDSLoad) {}
};
class IrDSStore : public OpcodeInfo {
 public:
  IrDSStore() : OpcodeInfo(OpTables::IrDSStore) {}
};
class IrFence : public OpcodeInfo {
 public:
  IrFence() : OpcodeInfo(OpTables::IrFence) {}
};
// There is one class per Uav operation and no common Uav base. Code that wants to treat them alike
// cannot cast to a shared type and has to go by the opcode or by opInfo->opKind.
class IrUavLoad : public OpcodeInfo {
 public:
  IrUavLoad() : OpcodeInfo(OpTables::IrUavLoad) {}
};
class IrUavStore : public OpcodeInfo {
 public:
  IrUavStore() : OpcodeInfo(OpTables::IrUavStore) {}
};
class IrUavAdd : public OpcodeInfo {
 public:
  IrUavAdd() : OpcodeInfo(OpTables::IrUavAdd) {}
};
class IrUavSub : public OpcodeInfo {
 public:
  IrUavSub() : OpcodeInfo(OpTables::IrUavSub) {}
};
class IrUavRsub : public OpcodeInfo {
 public:
  IrUavRsub() : OpcodeInfo(OpTables::IrUavRsub) {}
};
class IrUavMin : public OpcodeInfo {
 public:
  IrUavMin() : OpcodeInfo(OpTables::IrUavMin) {}
};
class IrUavMax : public OpcodeInfo {
 public:
  IrUavMax() : OpcodeInfo(OpTables::IrUavMax) {}
};
// Distinct from IrUavMin because signedness changes the answer: of 0xFFFFFFFF and 1, a signed min
// takes 0xFFFFFFFF and an unsigned min takes 1.
class IrUavUmin : public OpcodeInfo {
 public:
  IrUavUmin() : OpcodeInfo(OpTables::IrUavUmin) {}
};
class IrUavUmax : public OpcodeInfo {
 public:
  IrUavUmax() : OpcodeInfo(OpTables::IrUavUmax) {}
};
class IrUavAnd : public OpcodeInfo {
 public:
  IrUavAnd() : OpcodeInfo(OpTables::IrUavAnd) {}
};
class IrUavOr : public OpcodeInfo {
 public:
  IrUavOr() : OpcodeInfo(OpTables::IrUavOr) {}
};
class IrUavXor : public OpcodeInfo {
 public:
  IrUavXor() : OpcodeInfo(OpTables::IrUavXor) {}
};
class IrUavCmpSt : public OpcodeInfo {
 public:
  IrUavCmpSt() : OpcodeInfo(OpTables::IrUavCmpSt) {}
};
class IrUavReadXchg : public OpcodeInfo {
 public:
  IrUavReadXchg() : OpcodeInfo(OpTables::IrUavReadXchg) {}
};
class IrUavReadNop : public OpcodeInfo {
 public:
  IrUavReadNop() : OpcodeInfo(OpTables::IrUavReadNop) {}
};
class IrRbufLoad : public OpcodeInfo {
 public:
  IrRbufLoad() : OpcodeInfo(OpTables::IrRbufLoad) {}
};
class IrMbcnt64 : public OpcodeInfo {
 public:
  IrMbcnt64() : OpcodeInfo(OpTables::IrMbcnt64) {}
};
class IrBcnt64 : public OpcodeInfo {
 public:
  IrBcnt64() : OpcodeInfo(OpTables::IrBcnt64) {}
};
class IrGdsAlloc : public OpcodeInfo {
 public:
  IrGdsAlloc() : OpcodeInfo(OpTables::IrGdsAlloc) {}
};
class IrGdsConsume : public OpcodeInfo {
 public:
  IrGdsConsume() : OpcodeInfo(OpTables::IrGdsConsume) {}
};
class IrLdVpmAcMask : public OpcodeInfo {
 public:
  IrLdVpmAcMask() : OpcodeInfo(OpTables::IrLdVpmAcMask) {}
};
class IrTfWrite : public OpcodeInfo {
 public:
  IrTfWrite() : OpcodeInfo(OpTables::IrTfWrite) {}
};
class IrLDSRead : public OpcodeInfo {
 public:
  IrLDSRead() : OpcodeInfo(OpTables::IrLDSRead) {}
};
class IrLDSReadRel : public OpcodeInfo {
 public:
  IrLDSReadRel() : OpcodeInfo(OpTables::IrLDSReadRel) {}
};
class IrLDSRead2 : public OpcodeInfo {
 public:
  IrLDSRead2() : OpcodeInfo(OpTables::IrLDSRead2) {}
};
// The one IrLDS... class with an override. IrLDSWriteRel and IrLDSWrite2 derive from OpcodeInfo,
// so this Rewrite does not apply to them.
class IrLDSWrite : public OpcodeInfo {
 public:
  IrLDSWrite() : OpcodeInfo(OpTables::IrLDSWrite) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* compiler) override;
};
class IrLDSWriteRel : public OpcodeInfo {
 public:
  IrLDSWriteRel() : OpcodeInfo(OpTables::IrLDSWriteRel) {}
};
class IrLDSWrite2 : public OpcodeInfo {
 public:
  IrLDSWrite2() : OpcodeInfo(OpTables::IrLDSWrite2) {}
};
// The operations from here to IrLDSXor appear a second time below as IrLDSReadAdd to IrLDSReadXor.
// They are distinct opcodes with distinct classes, so a test for one form does not cover the
// other.
class IrLDSAdd : public OpcodeInfo {
 public:
  IrLDSAdd() : OpcodeInfo(OpTables::IrLDSAdd) {}
};
class IrLDSSub : public OpcodeInfo {
 public:
  IrLDSSub() : OpcodeInfo(OpTables::IrLDSSub) {}
};
class IrLDSRSub : public OpcodeInfo {
 public:
  IrLDSRSub() : OpcodeInfo(OpTables::IrLDSRSub) {}
};
class IrLDSMin : public OpcodeInfo {
 public:
  IrLDSMin() : OpcodeInfo(OpTables::IrLDSMin) {}
};
class IrLDSMax : public OpcodeInfo {
 public:
  IrLDSMax() : OpcodeInfo(OpTables::IrLDSMax) {}
};
class IrLDSUMin : public OpcodeInfo {
 public:
  IrLDSUMin() : OpcodeInfo(OpTables::IrLDSUMin) {}
};
class IrLDSUMax : public OpcodeInfo {
 public:
  IrLDSUMax() : OpcodeInfo(OpTables::IrLDSUMax) {}
};
class IrLDSAnd : public OpcodeInfo {
 public:
  IrLDSAnd() : OpcodeInfo(OpTables::IrLDSAnd) {}
};
class IrLDSOr : public OpcodeInfo {
 public:
  IrLDSOr() : OpcodeInfo(OpTables::IrLDSOr) {}
};
class IrLDSXor : public OpcodeInfo {
 public:
  IrLDSXor() : OpcodeInfo(OpTables::IrLDSXor) {}
};
class IrLDSCmp : public OpcodeInfo {
 public:
  IrLDSCmp() : OpcodeInfo(OpTables::IrLDSCmp) {}
};
class IrLDSReadAdd : public OpcodeInfo {
 public:
  IrLDSReadAdd() : OpcodeInfo(OpTables::IrLDSReadAdd) {}
};
class IrLDSReadSub : public OpcodeInfo {
 public:
  IrLDSReadSub() : OpcodeInfo(OpTables::IrLDSReadSub) {}
};
class IrLDSReadRSub : public OpcodeInfo {
 public:
  IrLDSReadRSub() : OpcodeInfo(OpTables::IrLDSReadRSub) {}
};
class IrLDSReadMin : public OpcodeInfo {
 public:
  IrLDSReadMin() : OpcodeInfo(OpTables::IrLDSReadMin) {}
};
class IrLDSReadMax : public OpcodeInfo {
 public:
  IrLDSReadMax() : OpcodeInfo(OpTables::IrLDSReadMax) {}
};
class IrLDSReadUMin : public OpcodeInfo {
 public:
  IrLDSReadUMin() : OpcodeInfo(OpTables::IrLDSReadUMin) {}
};
class IrLDSReadUMax : public OpcodeInfo {
 public:
  IrLDSReadUMax() : OpcodeInfo(OpTables::IrLDSReadUMax) {}
};
class IrLDSReadAnd : public OpcodeInfo {
 public:
  IrLDSReadAnd() : OpcodeInfo(OpTables::IrLDSReadAnd) {}
};
class IrLDSReadOr : public OpcodeInfo {
 public:
  IrLDSReadOr() : OpcodeInfo(OpTables::IrLDSReadOr) {}
};
class IrLDSReadXor : public OpcodeInfo {
 public:
  IrLDSReadXor() : OpcodeInfo(OpTables::IrLDSReadXor) {}
};
class IrLDSReadXchg : public OpcodeInfo {
 public:
  IrLDSReadXchg() : OpcodeInfo(OpTables::IrLDSReadXchg) {}
};
class IrLDSCmpXchg : public OpcodeInfo {
 public:
  IrLDSCmpXchg() : OpcodeInfo(OpTables::IrLDSCmpXchg) {}
};
class IrInterpXY : public OpcodeInfo {
 public:
  IrInterpXY() : OpcodeInfo(OpTables::IrInterpXY) {}
};
class IrInterpZW : public OpcodeInfo {
 public:
  IrInterpZW() : OpcodeInfo(OpTables::IrInterpZW) {}
};
class IrInterpLoadP0 : public OpcodeInfo {
 public:
  IrInterpLoadP0() : OpcodeInfo(OpTables::IrInterpLoadP0) {}
};
class IrEvalCentroid : public OpcodeInfo {
 public:
  IrEvalCentroid() : OpcodeInfo(OpTables::IrEvalCentroid) {}
};
class IrEvalSnapped : public OpcodeInfo {
 public:
  IrEvalSnapped() : OpcodeInfo(OpTables::IrEvalSnapped) {}
};
// IrMulUint24 and IrMulAddUint24 have no evaluation, unlike the 32-bit multiplies and IrMadUInt.
class IrMulUint24 : public OpcodeInfo {
 public:
  IrMulUint24() : OpcodeInfo(OpTables::IrMulUint24) {}
};
class IrMulAddUint24 : public OpcodeInfo {
 public:
  IrMulAddUint24() : OpcodeInfo(OpTables::IrMulAddUint24) {}
};
// EvalBool and Simplify come together here as in IrModUInt, IrUDivPreVn, IrUModPreVn and
// IrDivSInt. Integer division by zero is undefined in C++, so an evaluation has to settle a zero
// divisor before it divides.
class IrDivUInt : public OpcodeInfo {
 public:
  IrDivUInt() : OpcodeInfo(OpTables::IrDivUInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Evaluates separately from IrLshrInt and has no Simplify, which IrLshrInt does have.
class IrShrUInt : public OpcodeInfo {
 public:
  IrShrUInt() : OpcodeInfo(OpTables::IrShrUInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Quotient and remainder belong together: x = (x / d) x d + x % d, as in 17 = 3 x 5 + 2. A change
// to the evaluation here or in IrDivUInt should keep that true for nonzero divisors.
class IrModUInt : public OpcodeInfo {
 public:
  IrModUInt() : OpcodeInfo(OpTables::IrModUInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// When just the low 32 bits are kept, signed and unsigned multiply-add give the same bits:
// 0xFFFFFFFF x 2 + 3 ends in 1 in both readings. IrMadInt still has its own EvalBool.
class IrMadUInt : public OpcodeInfo {
 public:
  IrMadUInt() : OpcodeInfo(OpTables::IrMadUInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrMadInt : public OpcodeInfo {
 public:
  IrMadInt() : OpcodeInfo(OpTables::IrMadInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// IrUnpack0 to IrUnpack3 are four opcodes without a common base or overrides; they differ in the
// opcode passed up and nothing else.
class IrUnpack0 : public OpcodeInfo {
 public:
  IrUnpack0() : OpcodeInfo(OpTables::IrUnpack0) {}
};
class IrUnpack1 : public OpcodeInfo {
 public:
  IrUnpack1() : OpcodeInfo(OpTables::IrUnpack1) {}
};
class IrUnpack2 : public OpcodeInfo {
 public:
  IrUnpack2() : OpcodeInfo(OpTables::IrUnpack2) {}
};
class IrUnpack3 : public OpcodeInfo {
 public:
  IrUnpack3() : OpcodeInfo(OpTables::IrUnpack3) {}
};
// From here to IrRsqClamped64 no class overrides anything, so the align, Sad and 64-bit root and
// reciprocal opcodes have no constant evaluation of their own.
class IrByteAlign : public OpcodeInfo {
 public:
  IrByteAlign() : OpcodeInfo(OpTables::IrByteAlign) {}
};
class IrBitAlign : public OpcodeInfo {
 public:
  IrBitAlign() : OpcodeInfo(OpTables::IrBitAlign) {}
};
class IrU4lerp : public OpcodeInfo {
 public:
  IrU4lerp() : OpcodeInfo(OpTables::IrU4lerp) {}
};
class IrSad : public OpcodeInfo {
 public:
  IrSad() : OpcodeInfo(OpTables::IrSad) {}
};
class IrSadHi : public OpcodeInfo {
 public:
  IrSadHi() : OpcodeInfo(OpTables::IrSadHi) {}
};
class IrSad4 : public OpcodeInfo {
 public:
  IrSad4() : OpcodeInfo(OpTables::IrSad4) {}
};
class IrF2u4 : public OpcodeInfo {
 public:
  IrF2u4() : OpcodeInfo(OpTables::IrF2u4) {}
};
// The 64-bit roots and reciprocals do not derive from the float evaluator bases, so
// IrRecipInternal and IrRecipSqrtInternal have no part in them.
class IrSqrt64 : public OpcodeInfo {
 public:
  IrSqrt64() : OpcodeInfo(OpTables::IrSqrt64) {}
};
class IrRcp64 : public OpcodeInfo {
 public:
  IrRcp64() : OpcodeInfo(OpTables::IrRcp64) {}
};
class IrRcpClamped64 : public OpcodeInfo {
 public:
  IrRcpClamped64() : OpcodeInfo(OpTables::IrRcpClamped64) {}
};
class IrRsq64 : public OpcodeInfo {
 public:
  IrRsq64() : OpcodeInfo(OpTables::IrRsq64) {}
};
class IrRsqClamped64 : public OpcodeInfo {
 public:
  IrRsqClamped64() : OpcodeInfo(OpTables::IrRsqClamped64) {}
};
// Does not derive from IrDivUInt, though it overrides the same two operations; a change to the one
// is not seen by the other. IrUModPreVn stands in the same relation to IrModUInt.
class IrUDivPreVn : public OpcodeInfo {
 public:
  IrUDivPreVn() : OpcodeInfo(OpTables::IrUDivPreVn) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
class IrUModPreVn : public OpcodeInfo {
 public:
  IrUModPreVn() : OpcodeInfo(OpTables::IrUModPreVn) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Signed division has a second undefined case in C++ besides a zero divisor: -2147483648 / -1
// would be 2147483648, one more than an int32 can hold. Shifts are no plain substitute either,
// since -7 / 2 is -3 while an arithmetic shift right by 1 gives -4.
class IrDivSInt : public OpcodeInfo {
 public:
  IrDivSInt() : OpcodeInfo(OpTables::IrDivSInt) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
  int Simplify(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler) override;
};
// Reads 16 bits as unsigned, so 0xFFFF is 65535.0 here and -1.0 for IrInt16ToFlt32. Both results
// are exact, as a float has 24 significant bits.
class IrUint16ToFlt32 : public OpcodeInfo {
 public:
  IrUint16ToFlt32() : OpcodeInfo(OpTables::IrUint16ToFlt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrInt16ToFlt32 : public OpcodeInfo {
 public:
  IrInt16ToFlt32() : OpcodeInfo(OpTables::IrInt16ToFlt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The largest finite half is 65504, well inside 32 bits, so a large finite input cannot overflow.
// Negative values, infinities and NaN are the inputs without a matching unsigned result.
class IrFlt16ToUint32 : public OpcodeInfo {
 public:
  IrFlt16ToUint32() : OpcodeInfo(OpTables::IrFlt16ToUint32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// The whole finite half range, -65504 to 65504, fits a signed 32-bit integer. That leaves
// infinities and NaN as the inputs with no integer value.
class IrFlt16ToInt32 : public OpcodeInfo {
 public:
  IrFlt16ToInt32() : OpcodeInfo(OpTables::IrFlt16ToInt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Widening from unsigned fills with zeros and from signed repeats the sign: 0xFFFF becomes 65535
// here and -1, or 0xFFFFFFFF, in IrInt16ToInt32. Up to 0x7FFF the two agree.
class IrUint16ToInt32 : public OpcodeInfo {
 public:
  IrUint16ToInt32() : OpcodeInfo(OpTables::IrUint16ToInt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrInt16ToInt32 : public OpcodeInfo {
 public:
  IrInt16ToInt32() : OpcodeInfo(OpTables::IrInt16ToInt32) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// This class and the three after it override nothing; of the conversions to Flt16, IrFlt32ToFlt16
// is the one that evaluates.
class IrUint32ToFlt16 : public OpcodeInfo {
 public:
  IrUint32ToFlt16() : OpcodeInfo(OpTables::IrUint32ToFlt16) {}
};
class IrInt32ToFlt16 : public OpcodeInfo {
 public:
  IrInt32ToFlt16() : OpcodeInfo(OpTables::IrInt32ToFlt16) {}
};
class IrUint16ToFlt16 : public OpcodeInfo {
 public:
  IrUint16ToFlt16() : OpcodeInfo(OpTables::IrUint16ToFlt16) {}
};
class IrInt16ToFlt16 : public OpcodeInfo {
 public:
  IrInt16ToFlt16() : OpcodeInfo(OpTables::IrInt16ToFlt16) {}
};
class IrFlt32ToUint16 : public OpcodeInfo {
 public:
  IrFlt32ToUint16() : OpcodeInfo(OpTables::IrFlt32ToUint16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A finite half cannot exceed 65535, so the upper limit matters for infinity alone; negative input
// is the more likely trouble.
class IrFlt16ToUint16 : public OpcodeInfo {
 public:
  IrFlt16ToUint16() : OpcodeInfo(OpTables::IrFlt16ToUint16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrFlt32ToInt16 : public OpcodeInfo {
 public:
  IrFlt32ToInt16() : OpcodeInfo(OpTables::IrFlt32ToInt16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// A value such as 70000 does not fit 16 signed bits. Keeping its low 16 bits gives 4464 and
// clamping gives 32767, so the two rules are not interchangeable.
class IrInt32ToInt16 : public OpcodeInfo {
 public:
  IrInt32ToInt16() : OpcodeInfo(OpTables::IrInt32ToInt16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
// Here the upper limit does matter for finite input: 40000 is a valid half value but exceeds
// 32767, unlike in IrFlt16ToUint16, where it fits.
class IrFlt16ToInt16 : public OpcodeInfo {
 public:
  IrFlt16ToInt16() : OpcodeInfo(OpTables::IrFlt16ToInt16) {}
  bool EvalBool(NumberRep& result, NumberRep* inputs, Compiler* compiler) override;
};
class IrJumpTable : public OpcodeInfo {
 public:
  IrJumpTable() : OpcodeInfo(OpTables::IrJumpTable) {}
};
