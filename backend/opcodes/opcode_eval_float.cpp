// Evaluation of the float arithmetic classes on known inputs, one result
// channel from one channel of each input (inputs[1] is the first source), and
// of the dot products from whole input vectors.
#include <cmath>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/opcode_eval.h"
#include "backend/target/hw_limits.h"

using namespace opcode_eval;

namespace {

constexpr uint32_t kPi = 0x40490FDBu;      // pi in single precision
constexpr uint32_t kHalfPi = 0x3FC90FDBu;  // pi / 2
constexpr uint32_t kLog2OfE = 0x3FB8AA3Bu; // 1.4426950216293335

// maxNum and minNum: a NaN input yields the other input; +0 counts as larger
// than -0.
float MaxNum(NumberRep a, NumberRep b) {
  if (IsNaN(a)) return b.f;
  if (IsNaN(b)) return a.f;
  if (a.f > b.f) return a.f;
  if (b.f > a.f) return b.f;
  return (a.u & kSignBit) != 0 ? b.f : a.f;
}
float MinNum(NumberRep a, NumberRep b) {
  if (IsNaN(a)) return b.f;
  if (IsNaN(b)) return a.f;
  if (a.f < b.f) return a.f;
  if (b.f < a.f) return b.f;
  return (a.u & kSignBit) != 0 ? a.f : b.f;
}

// The NaN-aware forms test the first input first, so two NaNs give the second
// input's bits.
bool NaNAware(NumberRep& result, const NumberRep* in, float (*pick)(NumberRep, NumberRep)) {
  if (IsNaN(in[1])) {
    result = in[2];
  } else if (IsNaN(in[2])) {
    result = in[1];
  } else {
    result.f = pick(in[1], in[2]);
  }
  return true;
}

// The argument of a sine or cosine after the target's adjustment.
float SinCosArgument(float x, Compiler* compiler) {
  if (compiler != nullptr && compiler->target != nullptr) return compiler->target->AdjustArgForSinAndCos(x);
  return x;
}

// The plain IEEE product, shared by IrMulIEEE and IrMul.
bool EvalIEEEProduct(NumberRep& result, const NumberRep* in) {
  result.f = in[2].f * in[1].f;
  return true;
}

}  // namespace

bool IrAddFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = in[1].f + in[2].f;
  return true;
}

bool IrMulFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  if (IsZero(in[1])) {
    result.u = 0;
  } else if (IsZero(in[2])) {
    result = in[2];
  } else {
    result.f = in[2].f * in[1].f;
  }
  return true;
}

bool IrMulIEEE::EvalBool(NumberRep& result, NumberRep* in, Compiler*) { return EvalIEEEProduct(result, in); }
bool IrMul::EvalBool(NumberRep& result, NumberRep* in, Compiler*) { return EvalIEEEProduct(result, in); }

bool IrMulAddFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = ZeroRuleProduct(in[1].f, in[2].f) + in[3].f;
  return true;
}

bool IrFloorFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = std::floor(in[1].f);
  return true;
}

bool IrFractFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = in[1].f - std::floor(in[1].f);
  return true;
}

// Toward zero: the floor unless it lies below zero (a NaN does not), then the
// ceiling, so -0.5 gives -0.
bool IrTruncFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  float f = std::floor(in[1].f);
  result.f = f < 0.0f ? std::ceil(in[1].f) : f;
  return true;
}

bool IrMaxFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = MaxNum(in[1], in[2]);
  return true;
}

bool IrMinFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = MinNum(in[1], in[2]);
  return true;
}

bool IrMaxDx10::EvalBool(NumberRep& result, NumberRep* in, Compiler*) { return NaNAware(result, in, MaxNum); }
bool IrMinDx10::EvalBool(NumberRep& result, NumberRep* in, Compiler*) { return NaNAware(result, in, MinNum); }

bool IrMovFloat::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result = in[1];
  return true;
}

bool IrExp::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  result.f = in[1].u == 0 ? 1.0f : std::exp2(in[1].f);
  return true;
}

// Declines for +0, -0 and every negative input (their bits are below 1 as a
// signed integer).
bool IrLogInternal::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  if (in[1].f == 1.0f) {
    result.u = 0;
    return true;
  }
  if (in[1].i < 1) return false;
  result.f = std::log(std::fabs(in[1].f)) * FromBits(kLog2OfE).f;
  return true;
}

// Declines for +0 only: 1 / -0 is -infinity.
bool IrRecipInternal::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  if (in[1].u == 0) return false;
  result.f = 1.0f / in[1].f;
  return true;
}

bool IrRecipSqrtInternal::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  if (in[1].f == 1.0f) {
    result.u = kFloatOne;
    return true;
  }
  if (!(in[1].f > 0.0f)) return false;  // zero, negative or NaN
  result.f = 1.0f / std::sqrt(in[1].f);
  return true;
}

bool IrSqrt::EvalBool(NumberRep& result, NumberRep* in, Compiler*) {
  if (in[1].f == 1.0f || in[1].u == 0) {
    result = in[1];
    return true;
  }
  if ((in[1].u & kSignBit) != 0) return false;  // -0 and negatives
  result.f = std::sqrt(in[1].f);
  return true;
}

// The exact answers at 0, +-pi/2 and +-pi; the library sine elsewhere.
bool IrSin::EvalBool(NumberRep& result, NumberRep* in, Compiler* compiler) {
  NumberRep x = FromFloat(SinCosArgument(in[1].f, compiler));
  uint32_t magnitude = x.u & ~kSignBit;
  if (magnitude == kPi) {
    result.u = 0;
  } else if (magnitude == 0) {
    result = x;
  } else if (magnitude == kHalfPi) {
    result.f = x.f > 0.0f ? 1.0f : -1.0f;
  } else {
    result.f = std::sin(x.f);
  }
  return true;
}

bool IrCos::EvalBool(NumberRep& result, NumberRep* in, Compiler* compiler) {
  NumberRep x = FromFloat(SinCosArgument(in[1].f, compiler));
  uint32_t magnitude = x.u & ~kSignBit;
  if (magnitude == kPi) {
    result.f = -1.0f;
  } else if (magnitude == kHalfPi) {
    result.u = 0;
  } else if (magnitude == 0) {
    result.f = 1.0f;
  } else {
    result.f = std::cos(x.f);
  }
  return true;
}

// ---- dot products: a, b and c are the x, y, z, w channels of the three inputs;
// the additions run in the order written.

void IrDot3::EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep*, Compiler*) {
  float xy = ZeroRuleProduct(a[1].f, b[1].f) + ZeroRuleProduct(a[0].f, b[0].f);
  result.f = xy + ZeroRuleProduct(a[2].f, b[2].f);
}

void IrDot4::EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep*, Compiler*) {
  float xy = ZeroRuleProduct(a[1].f, b[1].f) + ZeroRuleProduct(a[0].f, b[0].f);
  float zw = ZeroRuleProduct(a[2].f, b[2].f) + ZeroRuleProduct(a[3].f, b[3].f);
  result.f = xy + zw;
}

void IrDot2Add::EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler*) {
  float first = c[2].f + ZeroRuleProduct(a[0].f, b[0].f);
  result.f = first + ZeroRuleProduct(a[1].f, b[1].f);
}

// The IEEE dot products are fused by definition.
void IrDot4IEEE::EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep*, Compiler*) {
  float sum = std::fma(a[1].f, b[1].f, a[0].f * b[0].f);
  sum = std::fma(a[2].f, b[2].f, sum);
  result.f = std::fma(a[3].f, b[3].f, sum);
}

void IrDot2AddIEEE::EvalDot(NumberRep& result, NumberRep* a, NumberRep* b, NumberRep* c, Compiler*) {
  result.f = std::fma(a[1].f, b[1].f, a[0].f * b[0].f) + c[2].f;
}
