// The arctangents. IL atan is only used on arguments in [0, 1]: atan(x)
// reduces |x| > 1 through the reciprocal and puts the sign and pi/2 back;
// atan(y, x) corrects atan(y / x) by the quadrant of (x, y) and for x = 0 and
// (x < 0, y = 0). Both work per component inside ifc blocks.
#include <initializer_list>

#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

using namespace iltok;

namespace {

int ComponentCount(const Operand& op) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += SelectorAt(op.swizzle, i) != 0 ? 1 : 0;
  if (op.symbol != nullptr && op.symbol->GetFreq() == SF_UNIFORM_BUFFER && n > 2) {
    const uint32_t d = op.symbol->GetType().dimension;
    if (d == SD_VEC2) n = 2;
    if (d == SD_VEC3 && n == 4) n = 3;
  }
  return n;
}

// Only selector c kept, the other three cleared.
Operand Component(Operand op, int c) {
  const Swiz s = SelectorAt(op.swizzle, c);
  op.swizzle &= ~operand_bits::kSelectors;
  op.swizzle = WithSelector(op.swizzle, c, s);
  return op;
}

// The condition of block c: the first selector replaced by selector c.
Operand Condition(Operand op, int c) {
  op.swizzle = WithSelector(op.swizzle, 0, SelectorAt(op.swizzle, c));
  return op;
}

Operand All(Operand op, Swiz s) {
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | s | s << 3 | s << 6 | s << 9;
  return op;
}

using opseq::Emit;

TPrecision PrecisionOf(const Operand& op) {
  return static_cast<TPrecision>(op.symbol != nullptr ? op.symbol->GetType().precision : 0);
}

}  // namespace

// pi/2 and pi as single-precision values, then 0.5 and 0.0; read as .xxxx and
// .yyyy.
static Symbol* DefineAtanLiteral(TKyvCompiler& c) {
  IL_Float lanes;
  lanes.bits[0] = 0x3FC90FDBu;
  lanes.bits[1] = 0x40490FDBu;
  lanes.bits[2] = 0x3F000000u;
  lanes.bits[3] = 0;
  return c.SymbolFromFloatConstantDefinition(&lanes, EbpHigh);
}

void TKyvCompiler::AddAtanOp() {
  const Operand d = Pop();
  const Operand x = Pop();
  if (d.symbol == nullptr) {
    internalError("arctangent without a destination");
    Push(d);
    return;
  }
  // One reduction block per component of the result: the argument may be
  // a one-component value held in a whole register (a component read at a
  // run-time index), whose extra selectors name no component of the flag.
  const int n = ComponentCount(d);
  auto temp = [&]() {
    Operand t;
    t.symbol = GetNewTemp(d.symbol->GetType());
    t.SetMask();
    return t;
  };
  const Operand s = temp();
  const Operand a = temp();
  const Operand f = temp();
  const Operand t = temp();
  const Operand o = temp();
  Symbol* literal = DefineAtanLiteral(*this);
  Operand halfPi;
  halfPi.symbol = literal;
  halfPi = All(halfPi, 1);

  auto vector = [&](ILOpCode op, std::initializer_list<Operand> srcs, const Operand& dst) {
    return Emit(*this, op, srcs, dst, false);
  };
  auto scalar = [&](ILOpCode op, std::initializer_list<Operand> srcs, const Operand& dst) {
    Emit(*this, op, srcs, dst, true);
  };

  vector(IL_OP_MOV, {All(o, 5)}, o);
  vector(IL_OP_SGN, {x}, s);
  vector(IL_OP_ABS, {x}, a);
  // Where |x| > 1.0 (exactly 1.0 is not reduced).
  Push(All(a, 6));
  Push(a);
  Push(f);
  AddCompareOp(IL_RELOP_GT, 3, false, IL_OP_MUL);
  const Operand flag = Pop();

  for (int c = 0; c < n; ++c) {
    Push(Condition(flag, c));
    AddIfConditionOp(IL_RELOP_GT, PrecisionOf(flag), 5);
    const Operand ac = Component(a, c);
    const Operand sc = Component(s, c);
    scalar(IL_OP_RCP, {ac}, ac);
    scalar(IL_OP_MUL, {sc, halfPi}, Component(o, c));
    Operand negated = sc;
    negated.swizzle ^= operand_bits::kNegate;
    scalar(IL_OP_MOV, {negated}, sc);
    currentFunction->code.push_back(IL_OP_ENDIF);
  }
  scalar(IL_OP_ATAN, {a}, t);
  Push(o);
  Push(t);
  Push(s);
  Push(d);
  AddVectorOp(IL_OP_MAD, 4);
}

void TKyvCompiler::AddAtanQuadrantSelect(Operand x, Operand y, Operand r) {
  const Operand d = Pop();
  if (d.symbol == nullptr || x.symbol == nullptr) {
    internalError("arctangent without a destination");
    Push(d);
    return;
  }
  const int n = ComponentCount(d);
  Symbol* literal = DefineAtanLiteral(*this);
  Operand halfPi;
  halfPi.symbol = literal;
  halfPi = All(halfPi, 1);
  const Operand pi = All(halfPi, 2);
  auto temp = [&]() {
    Operand t;
    t.symbol = GetNewTemp(d.symbol->GetType());
    t.SetMask();
    return t;
  };
  const Operand signY = temp();
  const Operand signR = temp();
  const Operand z = temp();
  const Operand w = temp();
  const Operand neg = temp();
  const Operand inverse = temp();
  const Operand zero = All(halfPi, 4);

  auto vector = [&](ILOpCode op, std::initializer_list<Operand> srcs, const Operand& dst) {
    return Emit(*this, op, srcs, dst, false);
  };
  auto scalar = [&](ILOpCode op, std::initializer_list<Operand> srcs, const Operand& dst) {
    Emit(*this, op, srcs, dst, true);
  };
  auto compare = [&](ILRelOp relop, const Operand& value, const Operand& placeholder) {
    Push(All(x, 5));
    Push(value);
    Push(placeholder);
    AddCompareOp(relop, 3, false, IL_OP_MUL);
    return Pop();
  };

  vector(IL_OP_SGN, {y}, signY);
  vector(IL_OP_SGN, {r}, signR);
  const Operand xZero = compare(IL_RELOP_EQ, x, z);
  Operand yZero = compare(IL_RELOP_EQ, y, w);
  const Operand xNegative = compare(IL_RELOP_LT, x, neg);
  // Where x < 0 and y = 0.
  yZero = vector(IL_OP_MUL, {xNegative, yZero}, yZero);

  for (int c = 0; c < n; ++c) {
    const Operand dc = Component(d, c);
    const Operand yc = Component(signY, c);
    const Operand rc = Component(signR, c);
    Push(Condition(xZero, c));
    AddIfConditionOp(IL_RELOP_GT, PrecisionOf(xZero), 5);
    scalar(IL_OP_MUL, {yc, halfPi}, dc);
    currentFunction->code.push_back(IL_OP_ELSE);
    Push(Condition(yZero, c));
    AddIfConditionOp(IL_RELOP_GT, PrecisionOf(yZero), 5);
    // On the negative x axis the angle takes the sign of y's zero: -0 gives
    // -pi, as the reciprocal of -0 is negative.
    const Operand ic = Component(inverse, c);
    scalar(IL_OP_RCP, {Component(y, c)}, ic);
    Push(Condition(inverse, c));
    AddIfConditionOp(IL_RELOP_LT, PrecisionOf(inverse), 5);
    scalar(IL_OP_SUB, {zero, pi}, dc);
    currentFunction->code.push_back(IL_OP_ELSE);
    scalar(IL_OP_MOV, {pi}, dc);
    currentFunction->code.push_back(IL_OP_ENDIF);
    currentFunction->code.push_back(IL_OP_ELSE);
    // (sign(atan(y/x)) - sign(y)) * pi/2 is 0 for x > 0 and -pi or pi on the
    // left half-plane.
    scalar(IL_OP_SUB, {rc, yc}, rc);
    scalar(IL_OP_MUL, {rc, halfPi}, rc);
    scalar(IL_OP_SUB, {dc, rc}, dc);
    currentFunction->code.push_back(IL_OP_ENDIF);
    currentFunction->code.push_back(IL_OP_ENDIF);
  }
  Push(d);
}
