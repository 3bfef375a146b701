// sinh, cosh, tanh, asinh, acosh and atanh from exn, ln, sqrt and arithmetic.
// Each takes the operand X with the result temporary T above it, leaves T
// holding the value, and makes its work temporaries of the node's type. The
// constant 1.0 is read through the 1.0 selector of a temporary that is never
// written, so only tanh defines literals of its own.
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

using opseq::Emit;

namespace {

constexpr uint32_t kOnes = 0xDB6u;  // all four selectors read 1.0

Operand Negated(Operand op) {
  op.swizzle ^= operand_bits::kNegate;
  return op;
}

Operand One(const Operand& u) {
  Operand one = u;
  one.swizzle = (one.swizzle & ~operand_bits::kSelectors) | kOnes;
  return one;
}

Operand WorkTemp(TKyvCompiler& c, TIntermUnary* node) {
  Operand t;
  t.symbol = c.GetNewTemp(c.GetTypeFromNode(node));
  t.SetMask();
  return t;
}

Symbol* Splat(TKyvCompiler& c, uint32_t bits, TPrecision precision) {
  IL_Float lanes;
  for (uint32_t& lane : lanes.bits) lane = bits;
  return c.SymbolFromFloatConstantDefinition(&lanes, precision);
}

}  // namespace

// (e^x - e^-x) / 2 or (e^x + e^-x) / 2. A negated operand stays correct: the
// negate bit is toggled, so -y reads +y in the second exponential.
static void SinhOrCosh(TKyvCompiler& c, TIntermUnary* node, ILOpCode combine) {
  const Operand t = c.Pop();
  const Operand x = c.Pop();
  const Operand u = WorkTemp(c, node);
  Emit(c, IL_OP_EXN, {x}, t, true);
  Emit(c, IL_OP_EXN, {Negated(x)}, u, true);
  Emit(c, combine, {t, u}, t);
  c.Push(c.GetConstOperand(1, EbpHigh));
  c.Push(t);
  c.Push(t);
  c.AddVectorOp(IL_OP_DIV, 3);
}

void TKyvCompiler::AddSinhOp(TIntermUnary* node) { SinhOrCosh(*this, node, IL_OP_SUB); }
void TKyvCompiler::AddCoshOp(TIntermUnary* node) { SinhOrCosh(*this, node, IL_OP_ADD); }

// (e^x - e^-x) / (e^x + e^-x), with the scale s (0.25 above x = 87, else 1.0)
// on the denominator and on the quotient. The exponentials read x clamped to
// [-10, 10]: beyond that tanh is +-1 in single and half precision, and an
// unclamped e^x overflows to infinity (the quotient would be NaN).
void TKyvCompiler::AddTanhOp(TIntermUnary* node) {
  const Operand a = WorkTemp(*this, node);
  const Operand b = WorkTemp(*this, node);
  const Operand w = WorkTemp(*this, node);
  const TPrecision precision = DefaultPrecision();
  Operand k1;
  k1.symbol = Splat(*this, 0x3F800000u, precision);  // 1.0
  Operand k2;
  k2.symbol = Splat(*this, 0x3E800000u, precision);  // 0.25
  const Operand t = Pop();
  const Operand x = Pop();
  Operand k3;
  k3.symbol = Splat(*this, 0x42AE0000u, precision);  // 87.0
  Operand d;
  d.symbol = GetNewTemp(SD_VEC4, precision);
  d.SetMask();
  Operand e;
  e.symbol = GetNewTemp(SD_VEC4, precision);
  e.SetMask();

  // s = (x - 87.0 > 0.0) ? 0.25 : 1.0
  Push(k1);
  Push(k2);
  Push(k3);
  Push(x);
  Push(d);
  AddVectorOp(IL_OP_SUB, 3);
  Push(e);
  AddSelectOp(IL_RELOP_GT, IL_CMPVAL_0_0);
  Pop();

  // The clamp bounds -10.0 and 10.0, read as .xxxx and .yyyy.
  IL_Float bounds;
  bounds.bits[0] = 0xC1200000u;
  bounds.bits[1] = 0x41200000u;
  bounds.bits[2] = 0;
  bounds.bits[3] = 0;
  Operand lo;
  lo.symbol = SymbolFromFloatConstantDefinition(&bounds, precision);
  lo.swizzle = 0x249u;  // xxxx
  Operand hi = lo;
  hi.swizzle = 0x492u;  // yyyy
  const Operand clamped = Emit(*this, IL_OP_CLAMP, {x, lo, hi}, WorkTemp(*this, node));

  Emit(*this, IL_OP_EXN, {clamped}, a, true);
  Emit(*this, IL_OP_EXN, {Negated(clamped)}, b, true);
  Emit(*this, IL_OP_SUB, {a, b}, t);
  Emit(*this, IL_OP_ADD, {a, b}, w);
  Push(w);
  Push(e);
  Push(w);
  AddVectorOp(IL_OP_MUL, 3);
  Push(t);
  Push(t);
  AddVectorOp(IL_OP_DIV, 3);
  Push(e);
  Push(t);
  AddVectorOp(IL_OP_MUL, 3);
}

// sign(x) * ln(|x| + sqrt(x*x + 1)). asinh is odd, and worked on |x| the sum
// never cancels: x + sqrt(x*x + 1) itself loses every digit for large
// negative x (at -8192 the square root rounds to 8192, and ln(0) is -inf).
void TKyvCompiler::AddAsinhOp(TIntermUnary* node) {
  const Operand t = Pop();
  const Operand x = Pop();
  const Operand u = WorkTemp(*this, node);  // never written: read for 1.0
  const Operand a = WorkTemp(*this, node);
  Emit(*this, IL_OP_MUL, {x, x}, t);
  Emit(*this, IL_OP_ADD, {t, One(u)}, t);
  Emit(*this, IL_OP_SQRT, {t}, t, true);
  Emit(*this, IL_OP_ABS, {x}, a);
  Emit(*this, IL_OP_ADD, {a, t}, t);
  const Operand l = Emit(*this, IL_OP_LN, {t}, t, true);
  Emit(*this, IL_OP_SGN, {x}, a);
  Push(Emit(*this, IL_OP_MUL, {l, a}, t));
}

// ln(x + sqrt(x*x - 1)) (x >= 1: no cancellation).
void TKyvCompiler::AddAcoshOp(TIntermUnary* node) {
  const Operand t = Pop();
  const Operand x = Pop();
  const Operand u = WorkTemp(*this, node);
  Emit(*this, IL_OP_MUL, {x, x}, t);
  Emit(*this, IL_OP_SUB, {t, One(u)}, t);
  Emit(*this, IL_OP_SQRT, {t}, t, true);
  Emit(*this, IL_OP_ADD, {x, t}, t);
  Push(t);
  Push(t);
  AddScalarOp(IL_OP_LN, 2);
}

// ln((1 + x) / (1 - x)) / 2.
void TKyvCompiler::AddAtanhOp(TIntermUnary* node) {
  const Operand t = Pop();
  const Operand x = Pop();
  const Operand a = WorkTemp(*this, node);
  const Operand u = WorkTemp(*this, node);
  Emit(*this, IL_OP_ADD, {One(u), x}, t);
  Emit(*this, IL_OP_SUB, {One(u), x}, a);
  Emit(*this, IL_OP_DIV, {t, a}, t);
  Emit(*this, IL_OP_LN, {t}, t, true);
  Push(GetConstOperand(1, EbpHigh));
  Push(t);
  Push(t);
  AddVectorOp(IL_OP_DIV, 3);
}
