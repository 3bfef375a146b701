// The unary visitor: minus, logical and bitwise not, increment and
// decrement, the conversions the front end inserts and the built-in functions
// of one argument.
//
// Without integer operations int, uint and bool values are floats: negation
// and logical not are source modifiers, bitwise not of an int is -x - 1, and
// every conversion to or from bool is the select (value != 0) ? 1.0 : 0.0
// with the constants read through selectors.
#include "translator/kyv_compiler.h"

namespace {

// Selector patterns that make an operand read as the constant 0.0 or 1.0 whatever its register
// holds. This is why the code below may apply them to a copy of a temporary that has not been
// written yet.
constexpr uint32_t kAllZero = 0xB6Du;
constexpr uint32_t kAllOne = 0xDB6u;

// Replaces the selectors and keeps the remaining bits of the word, such as the negate flag.
uint32_t WithSelectors(uint32_t word, uint32_t selectors) {
  return (word & ~operand_bits::kSelectors) | (selectors & operand_bits::kSelectors);
}

// Bool is left out on purpose of the test, so negateOrNot handles a bool value with the source
// flag and not with an integer instruction.
bool IsIntegerBasic(uint32_t b) { return b == EbtInt || b == EbtUInt; }

}  // namespace

// The pattern of most one-argument functions: the operand goes on the stack first, the result
// temporary above it, and the instruction takes both. The count of 2 includes the destination, and
// the result is left on the stack for the parent node.
void TKyvCompiler::AddBuiltinOperation(TIntermUnary* node, ILOpCode op) {
  TraverseNode(node->getOperand());
  PushResultTemp(node);
  AddVectorOp(op, 2);
}

// temp is an output: the caller passes an empty Operand, the comparison receives it by reference,
// and it is then pushed as the destination of the negation. The comparison's result must still be
// on the stack below it.
void TKyvCompiler::AddIntToBoolConversionLogic(SymbolType type, Operand& temp) {
  AddIntCompareWithZero(type, temp);
  Push(temp);
  AddVectorOp(IL_OP_I_NEGATE, 2);
}

// Both directions reduce the value to the outcome of a comparison with zero, so they share one
// sequence.
void TKyvCompiler::AddBoolToIntConversionLogic(SymbolType type, Operand& temp) {
  AddIntToBoolConversionLogic(type, temp);
}

// LeaveExpression pairs with a successful EnterExpression. A node refused on the target is not
// translated but still has to be left, while a failed entry must return without leaving.
void TKyvCompiler::TraverseUnaryNode(TIntermUnary* node) {
  if (!EnterExpression(node)) return;
  if (!RefusedOnTarget(node)) VisitUnary(node);
  LeaveExpression();
}

// Leaves one Operand on the stack for the node, which the parent relies on. The lambdas hold the
// sequences that several operators share; the switch at the end picks one. Some helpers expect the
// operand already translated, others receive just the node, so a case must not translate the
// operand a second time.
void TKyvCompiler::VisitUnary(TIntermUnary* node) {
  TIntermTyped* operand = node->getOperand();
  const TOperator op = node->getOp();

  // Translates the operand and pushes the result temporary above it.
  auto temporaryRoad = [&]() {
    TraverseNode(operand);
    PushResultTemp(node);
  };
  // Null when the stack is empty, which callers have to check before they look at the type.
  auto topSymbol = [&]() -> Symbol* { return operandStack.empty() ? nullptr : operandStack.back().symbol; };

  // Negation and bitwise not: an integer instruction on integer values, the
  // negate flag otherwise (so a double negation cancels).
  auto negateOrNot = [&](ILOpCode integerOp) {
    TraverseNode(operand);
    Symbol* s = topSymbol();
    if (IntegerOperations() && s != nullptr && IsIntegerBasic(s->GetBasicType())) {
      Operand t;
      // The temporary takes its type and swizzle word from the operand, not from the node, so
      // source and destination agree in shape.
      t.symbol = GetNewTemp(SymbolType(s->GetType()));
      t.swizzle = operandStack.back().swizzle;
      Push(t);
      AddVectorOp(integerOp, 2);
    } else if (!operandStack.empty()) {
      operandStack.back().swizzle ^= operand_bits::kNegate;
    }
  };
  // Bitwise not of an int held in a float: ~x is exactly -x - 1 (the two's
  // complement identity), with 1.0 read through the constant selectors.
  auto intBitwiseNot = [&]() {
    TraverseNode(operand);
    if (operandStack.empty()) return;
    Operand value = Pop();
    // Toggled rather than set, so an operand that is already negated works too. For x = 5 the
    // result is -5 - 1 = -6; for -5, whose flag cancels, it is 5 - 1 = 4.
    value.swizzle ^= operand_bits::kNegate;
    Operand t;
    t.symbol = GetNewTemp(GetTypeFromNode(node));
    t.SetMask();
    Operand one = t;
    one.swizzle = WithSelectors(one.swizzle, kAllOne);
    // Sources are pushed last first: the subtrahend 1.0, then the value, then the destination on
    // top. Swapping the first two would compute 1 + x.
    Push(one);
    Push(value);
    Push(t);
    AddVectorOp(IL_OP_SUB, 3);
  };
  auto logicalNot = [&]() {
    TraverseNode(operand);
    if (!IntegerOperations()) {
      // Toggling the flag emits no instruction and lets a double not cancel.
      if (!operandStack.empty()) operandStack.back().swizzle ^= operand_bits::kInvert;
      return;
    }
    // The Symbol and the swizzle word are read before the comparison, because that puts its own
    // result on top of the stack. The final temporary then has the operand's type and selection.
    Symbol* s = topSymbol();
    const uint32_t word = operandStack.empty() ? operand_bits::kIdentity : operandStack.back().swizzle;
    const SymbolType nodeType = GetTypeFromNode(node);
    Operand compared;
    AddIntCompareWithZero(nodeType, compared);
    Operand t;
    t.symbol = GetNewTemp(s != nullptr ? SymbolType(s->GetType()) : nodeType);
    t.swizzle = word;
    Push(t);
    AddVectorOp(IL_OP_I_NOT, 2);
  };
  // (value != 0) ? 1.0 : 0.0.
  auto booleanSelect = [&]() {
    TraverseNode(operand);
    Operand r;
    r.symbol = GetNewTemp(GetTypeFromNode(node));
    r.SetMask();
    // With integer operations the value is first converted into r. r is then the value compared as
    // well as the destination of the select.
    if (IntegerOperations()) {
      Push(r);
      AddConversion();
    }
    const Operand value = Pop();
    Operand zero = r;
    zero.swizzle = WithSelectors(zero.swizzle, kAllZero);
    Operand one = r;
    one.swizzle = WithSelectors(one.swizzle, kAllOne);
    // The same reversed order as for the subtraction: the value for 0, the value for non-zero, the
    // tested value, the destination. A value of 3 selects 1.0 and a value of 0 selects 0.0.
    Push(zero);
    Push(one);
    Push(value);
    Push(r);
    AddSelectOp(IL_RELOP_NE, IL_CMPVAL_0_0);
  };
  // The direction matters just for the choice of helper on integer targets; without integer
  // operations the select serves both.
  auto toFromBool = [&](bool toBool) {
    if (!IntegerOperations()) {
      booleanSelect();
      return;
    }
    TraverseNode(operand);
    Operand temp;
    if (toBool) {
      AddIntToBoolConversionLogic(GetTypeFromNode(node), temp);
    } else {
      AddBoolToIntConversionLogic(GetTypeFromNode(node), temp);
    }
  };
  // radians and degrees: all four components of the temporary are written;
  // the value goes on with the selection of its own shape, so that a
  // constructor takes as many components as the result has.
  auto scaled = [&](int literal) {
    TraverseNode(operand);
    Operand t;
    t.symbol = GetNewTemp(GetTypeFromNode(node));
    // The constant is requested at high precision whatever the precision of the operand.
    Push(GetConstOperand(literal, EbpHigh));
    Push(t);
    AddVectorOp(IL_OP_MUL, 3);
    Operand result = Pop();
    result.SetMask();
    Push(result);
  };
  // The operand's register read under another basic type; the operand's
  // own Symbol keeps its type.
  auto reinterpret = [&]() {
    TraverseNode(operand);
    Symbol* s = topSymbol();
    if (s == nullptr) return;
    const auto dimension = static_cast<SymbolDimension>(s->GetType().dimension);
    // Reading bits under another type needs the full 32-bit value, so a lower-precision operand is
    // copied into a highp temporary first. For EOpFloatBitsToInt the copy is made even from a
    // highp operand, because the case below changes the type of the Symbol on the stack directly
    // and must not change that of a variable.
    if (op == EOpFloatBitsToInt || s->GetType().precision != EbpHigh) {
      Operand t;
      t.symbol = TKyvCompiler::GetNewTemp(dimension, EbpHigh);
      t.SetMask();
      Push(t);
      AddVectorOp(IL_OP_MOV, 2);
    }
    // Pushes a new Symbol made from the old one, owned by the compiler, so other references to the
    // variable still see its original type. No instruction is needed.
    auto retyped = [&](uint32_t basic, uint32_t glType) {
      Operand top = Pop();
      if (top.symbol != nullptr) {
        top.symbol = Own(new Symbol(top.symbol));
        top.symbol->SetBasicType(basic);
        top.symbol->SetARBType(glType, true);
      }
      Push(top);
    };
    switch (op) {
      case EOpFloatBitsToInt:
        if (Symbol* t = topSymbol()) {
          t->SetBasicType(EbtInt);
          t->SetARBType(0x1404, true);
        }
        break;
      case EOpFloatBitsToUint: {
        Symbol* top = topSymbol();
        // A varying is read through a copy. Its Symbol is switched to uint for the length of the
        // MOV, so that source and destination have the same type, and then set back, since the
        // same Symbol may serve other references.
        if (top != nullptr && top->GetFreq() == SF_VARYING) {
          Operand t;
          t.symbol = TKyvCompiler::GetNewTemp(dimension, EbpHigh);
          t.symbol->SetBasicType(EbtUInt);
          t.symbol->SetARBType(0x1405, true);
          t.SetMask();
          const uint32_t basic = top->GetBasicType();
          const uint32_t glType = top->GetARBType(true);
          top->SetBasicType(EbtUInt);
          top->SetARBType(0x1405, true);
          Push(t);
          AddVectorOp(IL_OP_MOV, 2);
          // Works through the saved pointer: after the MOV the top of the stack is the temporary
          // and no longer the varying.
          top->SetBasicType(basic);
          top->SetARBType(glType, true);
        } else {
          retyped(EbtUInt, 0x1405);
        }
        break;
      }
      default:
        retyped(EbtFloat, 0x1406);
        break;
    }
  };
  auto lengthOrNormalize = [&](ILOpCode code) {
    TraverseNode(operand);
    // Must run while the operand is still on top. The instruction is given no component count, so
    // components outside the operand's shape have to be dealt with in the operand itself.
    if (!operandStack.empty()) ZeroUnusedCmp(operandStack.back());
    PushResultTemp(node);
    AddVectorOp(code, 2);
  };
  // Chooses by the matrix size of the operand, because a determinant's own type is a scalar. The
  // operand is not translated here; the chosen method gets the node and has that left to do.
  auto bySize = [&](void (TKyvCompiler::*two)(TIntermUnary*), void (TKyvCompiler::*three)(TIntermUnary*),
                    void (TKyvCompiler::*four)(TIntermUnary*)) {
    switch (operand->getNominalSize()) {
      case 2: (this->*two)(node); break;
      case 3: (this->*three)(node); break;
      case 4: (this->*four)(node); break;
      default:
        // Still one Operand, as for every other node.
        internalError("unexpected operator");
        PushResultTemp(node);
        break;
    }
  };
  auto anyOrAll = [&](ILOpCode code) {
    TraverseNode(operand);
    Operand r;
    r.symbol = GetNewTemp(GetTypeFromNode(node));
    r.SetMask();
    // Without integer operations any is a sum, which can exceed 1: for (true, true, false) it is
    // 2.0, and saturation brings it back to 1.0. For all the product is 1.0 or 0.0 anyway.
    r.swizzle |= operand_bits::kSaturate;
    Push(r);
    // The component count comes from the operand, as the node itself is a single bool.
    AddComponentWiseVectorOp(code, operand->getNominalSize());
  };

  const bool integer = IntegerOperations();
  // Switching on the int value allows the label 21 below, for which there is no enumerator.
  switch (static_cast<int>(op)) {
    case EOpNegative: negateOrNot(IL_OP_I_NEGATE); break;
    case EOpLogicalNot:
    case EOpVectorLogicalNot: logicalNot(); break;
    case EOpBitwiseNot:
      // The subtraction is for an int held in a float; with integer operations the bits are
      // inverted by an instruction.
      if (!integer && node->getBasicType() == EbtInt) {
        intBitwiseNot();
      } else {
        negateOrNot(IL_OP_I_NOT);
      }
      break;
    case EOpPostIncrement: IncrementDecrement(node, 1, true); break;
    case EOpPostDecrement: IncrementDecrement(node, -1, true); break;
    case EOpPreIncrement: IncrementDecrement(node, 1, false); break;
    case EOpPreDecrement: IncrementDecrement(node, -1, false); break;
    case EOpConvIntToBool:
    case EOpConvFloatToBool: toFromBool(true); break;
    case EOpConvBoolToFloat: booleanSelect(); break;
    // Without integer operations an int already is a float, and a plain copy is enough.
    case EOpConvIntToFloat: AddBuiltinOperation(node, integer ? IL_OP_ITOF : IL_OP_MOV); break;
    // When ints are held in floats, converting means dropping the fraction towards zero: 2.7
    // becomes 2.0 and -2.7 becomes -2.0.
    case EOpConvFloatToInt: AddBuiltinOperation(node, integer ? IL_OP_FTOI : IL_OP_TRC); break;
    case EOpConvBoolToInt: toFromBool(false); break;
    case EOpConvUintToFloat: AddBuiltinOperation(node, integer ? IL_OP_UTOF : IL_OP_MOV); break;
    case EOpConvFloatToUint: AddBuiltinOperation(node, integer ? IL_OP_FTOU : IL_OP_TRC); break;
    case 21:  // the conversion with no name of its own
    case EOpConvIntUint: AddBuiltinOperation(node, IL_OP_MOV); break;
    case EOpRadians: scaled(3); break;
    case EOpDegrees: scaled(2); break;
    case EOpSin: AddBuiltinTrigOp(node, IL_OP_SIN, true); break;
    case EOpCos: AddBuiltinTrigOp(node, IL_OP_COS, true); break;
    case EOpTan: AddBuiltinTrigOp(node, IL_OP_TAN, true); break;
    case EOpAsin: AddBuiltinTrigOp(node, IL_OP_ASIN, false); break;
    case EOpAcos: AddBuiltinTrigOp(node, IL_OP_ACOS, false); break;
    // The inverse tangent and the hyperbolic functions work on the stack and expect the operand
    // with the result temporary above it, so temporaryRoad has to come first.
    case EOpAtan: temporaryRoad(); AddAtanOp(); break;
    case EOpSinh: temporaryRoad(); AddSinhOp(node); break;
    case EOpCosh: temporaryRoad(); AddCoshOp(node); break;
    case EOpTanh: temporaryRoad(); AddTanhOp(node); break;
    case EOpAsinh: temporaryRoad(); AddAsinhOp(node); break;
    case EOpAcosh: temporaryRoad(); AddAcoshOp(node); break;
    case EOpAtanh: temporaryRoad(); AddAtanhOp(node); break;
    case EOpExp: AddBuiltinTrigOp(node, IL_OP_EXN, false); break;
    case EOpLog: AddBuiltinTrigOp(node, IL_OP_LN, false); break;
    case EOpExp2: AddBuiltinTrigOp(node, IL_OP_EXP, false); break;
    case EOpLog2: AddBuiltinTrigOp(node, IL_OP_LOG, false); break;
    case EOpSqrt: AddBuiltinTrigOp(node, IL_OP_SQRT, false); break;
    case EOpInverseSqrt: AddBuiltinTrigOp(node, IL_OP_RSQ, false); break;
    case EOpAbs: AddAbsOp(node); break;
    case EOpSign: AddSignOp(node); break;
    case EOpFloor: AddBuiltinOperation(node, IL_OP_FLR); break;
    case EOpTrunc: AddBuiltinOperation(node, IL_OP_TRC); break;
    case EOpRound: AddRoundOp(node, false); break;
    case EOpRoundEven: AddRoundOp(node, true); break;
    case EOpCeil: AddBuiltinOperation(node, IL_OP_CLG); break;
    case EOpFract: AddBuiltinOperation(node, IL_OP_FRC); break;
    case EOpFloatBitsToInt:
    case EOpFloatBitsToUint:
    case EOpIntBitsToFloat:
    case EOpUintBitsToFloat: reinterpret(); break;
    case EOpPackSnorm2x16: AddPackSnorm2x16(node); break;
    case EOpUnpackSnorm2x16: AddUnpackSnorm2x16(node); break;
    case EOpPackUnorm2x16: AddPackUnorm2x16(node); break;
    case EOpUnpackUnorm2x16: AddUnpackUnorm2x16(node); break;
    case EOpPackHalf2x16: AddPackHalf2x16(node); break;
    case EOpUnpackHalf2x16: AddUnpackHalf2x16(node); break;
    case EOpLength: lengthOrNormalize(IL_OP_LEN); break;
    case EOpNormalize: lengthOrNormalize(IL_OP_NRM); break;
    case EOpTranspose: temporaryRoad(); Transpose(); break;
    case EOpDeterminant:
      bySize(&TKyvCompiler::Determinant2x2, &TKyvCompiler::Determinant3x3, &TKyvCompiler::Determinant4x4);
      break;
    case EOpInverse: bySize(&TKyvCompiler::Inverse2x2, &TKyvCompiler::Inverse3x3, &TKyvCompiler::Inverse4x4); break;
    case EOpIsNan:
    case EOpIsInf: {
      TraverseNode(operand);
      Operand r;
      r.symbol = GetNewTemp(GetTypeFromNode(node));
      // The basic type is set to bool explicitly on the result's Symbol before the test is
      // emitted.
      r.symbol->SetBasicType(EbtBool);
      r.SetMask();
      Push(r);
      AddIsNanOrInfOp(node, op == EOpIsNan);
      break;
    }
    case EOpDFdx: temporaryRoad(); AddVectorOp(IL_OP_DSX, 2); break;
    case EOpDFdy: {
      temporaryRoad();
      AddVectorOp(IL_OP_DSY, 2);
      // The vertical derivative runs the other way: negate it.
      Operand r = Pop();
      // Source and destination are the same register. The flag belongs on the source copy alone
      // and is cleared on the destination, which is also what the parent node reads; left there it
      // would negate the value again.
      Operand negated = r;
      negated.swizzle |= operand_bits::kNegate;
      r.swizzle &= ~operand_bits::kNegate;
      Push(negated);
      Push(r);
      AddVectorOp(IL_OP_MOV, 2);
      break;
    }
    case EOpFwidth: AddBuiltinOperation(node, IL_OP_FWIDTH); break;
    case EOpAny: anyOrAll(integer ? IL_OP_I_OR : IL_OP_ADD); break;
    case EOpAll: anyOrAll(IL_OP_MUL); break;
    // An unknown operator is reported and still pushes a result, so that the parent finds the
    // Operand it is going to pop.
    default:
      internalError("unexpected operator");
      PushResultTemp(node);
      break;
  }
}
