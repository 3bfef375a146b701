// The one-argument built-ins that are more than one instruction, or whose
// form depends on the operand: abs and sign of integers, isnan and isinf on
// the bit pattern, and the transcendental functions (with the range
// reduction of sin, cos and tan).
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

using opseq::Emit;

namespace {

Operand NodeTemp(TKyvCompiler& c, TIntermUnary* node) {
  Operand t;
  t.symbol = c.GetNewTemp(c.GetTypeFromNode(node));
  t.SetMask();
  return t;
}

}  // namespace

void TKyvCompiler::AddAbsOp(TIntermUnary* node) {
  if (!IntegerOperations() || GetTypeFromNode(node).basicType == EbtFloat) {
    AddBuiltinOperation(node, IL_OP_ABS);
    return;
  }
  // abs(x) = max(-x, x).
  TraverseNode(node->getOperand());
  const Operand x = operandStack.empty() ? Operand() : operandStack.back();
  const Operand t1 = NodeTemp(*this, node);
  Push(x);
  Push(t1);
  AddVectorOp(IL_OP_I_NEGATE, 2);
  Push(NodeTemp(*this, node));
  AddVectorOp(IL_OP_I_MAX, 3);
}

void TKyvCompiler::AddSignOp(TIntermUnary* node) {
  if (!IntegerOperations() || GetTypeFromNode(node).basicType != EbtInt) {
    AddBuiltinOperation(node, IL_OP_SGN);
    return;
  }
  // The sign of the value as a float, back to an integer, in one temporary.
  TraverseNode(node->getOperand());
  const Operand t = NodeTemp(*this, node);
  Push(t);
  AddVectorOp(IL_OP_ITOF, 2);
  Push(t);
  AddVectorOp(IL_OP_SGN, 2);
  Push(t);
  AddVectorOp(IL_OP_FTOI, 2);
}

// round and roundEven. A back end with round_nearest takes it; for the
// Zentho target, which has none, they are written in float lanes, exactly:
// T = trunc(x) and F = x - T (exact: the fraction of x with its sign), then
// T moved one unit toward F's sign where |F| passes one half. round goes
// away from zero at one half (|F| >= 0.5); roundEven moves only an odd T
// there, found as |T / 2 - trunc(T / 2)| = 0.5, by comparing
// |F| + |T / 2 - trunc(T / 2)| with one half where |F| is one half. From
// 2^23 on every float is whole, so F is 0 and T + sign(F) is never taken.
void TKyvCompiler::AddRoundOp(TIntermUnary* node, bool toEven) {
  if (!ForZenthoTarget()) {
    AddBuiltinOperation(node, IL_OP_ROUND_NEAR);
    return;
  }
  TraverseNode(node->getOperand());
  const Operand x = Pop();
  const Operand t = NodeTemp(*this, node);
  const Operand f = NodeTemp(*this, node);
  const Operand u = NodeTemp(*this, node);
  const Operand r = NodeTemp(*this, node);
  // D = (test relop 0.5) ? taken : other.
  auto select = [&](ILRelOp relop, const Operand& test, const Operand& taken, const Operand& other,
                    const Operand& d) {
    Push(other);
    Push(taken);
    Push(test);
    Push(d);
    AddSelectOp(relop, IL_CMPVAL_0_5);
    Pop();
  };
  Emit(*this, IL_OP_TRC, {x}, t);
  Emit(*this, IL_OP_SUB, {x, t}, f);
  Emit(*this, IL_OP_SGN, {f}, u);
  Emit(*this, IL_OP_ADD, {t, u}, u);  // T + sign(F)
  Emit(*this, IL_OP_ABS, {f}, f);     // |F|
  if (!toEven) {
    select(IL_RELOP_GE, f, u, t, r);
    Push(r);
    return;
  }
  const Operand h = NodeTemp(*this, node);
  const Operand k = NodeTemp(*this, node);
  Emit(*this, IL_OP_MUL, {t, GetConstOperand(4, static_cast<TPrecision>(GetTypeFromNode(node).precision))}, h);
  Emit(*this, IL_OP_TRC, {h}, k);
  Emit(*this, IL_OP_SUB, {h, k}, h);
  Emit(*this, IL_OP_ABS, {h}, h);     // 0.5 for an odd T, 0 for an even one
  Emit(*this, IL_OP_ADD, {f, h}, h);  // |F| + that
  select(IL_RELOP_EQ, f, h, f, k);    // the sum where |F| is one half, |F| elsewhere
  select(IL_RELOP_GT, k, u, t, r);
  Push(r);
}

// NaN: every exponent bit set and a non-zero mantissa; infinity: every
// exponent bit set and a zero mantissa. The masks are those of a 32-bit float
// at high precision, of a 16-bit one otherwise (what a medium- or
// low-precision register holds). They are integer bits in both modes, and
// without integer operations the 0/1 result becomes 0.0/1.0, the float truth
// value the rest of the code reads.
void TKyvCompiler::AddIsNanOrInfOp(TIntermUnary* node, bool isNan) {
  const Operand t = Pop();
  const Operand x = Pop();
  const auto p = static_cast<TPrecision>(GetTypeFromNode(node).precision);
  const bool high = p == EbpHigh;
  const TPrecision literalPrecision = high ? EbpHigh : EbpMedium;
  auto mask = [&](uint32_t bits) {
    const uint32_t lanes[4] = {bits, bits, bits, bits};
    Operand op;
    op.symbol = SymbolFromBitsDefinition(lanes, literalPrecision, EbtInt);
    return op;
  };
  const Operand e = mask(high ? 0x7F800000u : 0x7C00u);
  const Operand m = mask(high ? 0x7FFFFFu : 0x3FFu);
  const Operand z = mask(0);
  Operand s;
  s.symbol = GetNewTemp(static_cast<SymbolDimension>(t.symbol != nullptr ? t.symbol->GetType().dimension : 0), p);
  s.SetMask();

  Emit(*this, IL_OP_AND, {x, e}, t, true);
  Emit(*this, IL_OP_I_EQ, {e, t}, t, true);
  Emit(*this, IL_OP_AND, {x, m}, s);
  Emit(*this, isNan ? IL_OP_I_NE : IL_OP_I_EQ, {z, s}, s);
  Emit(*this, IL_OP_AND, {s, t}, t, true);
  Emit(*this, IL_OP_I_NEGATE, {t}, t, true);
  if (!IntegerOperations()) Emit(*this, IL_OP_ITOF, {t}, t);
  Push(t);
}

void TKyvCompiler::AddBuiltinTrigOp(TIntermUnary* node, ILOpCode op, bool reduce) {
  TraverseNode(node->getOperand());
  const Symbol* xs = operandStack.empty() ? nullptr : operandStack.back().symbol;
  // A value in an indexable temporary is worked on whole; anything else
  // component by component.
  const bool vector = xs != nullptr && xs->GetITempILID() != -1;
  const Operand t = PushResultTemp(node);
  auto write = [&](ILOpCode code) {
    if (vector) {
      AddVectorOp(code, 2);
    } else {
      AddScalarOp(code, 2);
    }
  };
  if (reduce) {
    write(IL_OP_PIREDUCE);
    Push(t);
  }
  write(op);
}
