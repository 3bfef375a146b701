// Evaluation of the integer arithmetic classes on known inputs. Sums and
// products are computed unsigned (wrapping modulo 2^32), shift counts are
// masked to 0-31, and division by zero gives all ones.
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/opcode_eval.h"

namespace {

// The modulo classes return it for a zero divisor too, rather than the dividend.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Writes the raw bits and returns true, since no evaluator in this file declines its inputs.
bool Set(NumberRep& result, uint32_t value) {
  result.u = value;
  return true;
}

// Sign-extends to 64 bits: 0xFFFFFFFF becomes -1, so the products and quotients built on it keep
// their sign and cannot overflow.
int64_t Signed(NumberRep v) { return v.i; }

}  // namespace

bool IrAddInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u + in[2].u); }
bool IrSubInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u - in[2].u); }

// The type compared decides, and the chosen bits are copied unchanged: of 0x80000000 and 1, the
// signed maximum is 1 and the unsigned one 0x80000000.
bool IrMaxInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].i >= in[2].i ? in[1].u : in[2].u); }
bool IrMinInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].i <= in[2].i ? in[1].u : in[2].u); }
bool IrMaxUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u >= in[2].u ? in[1].u : in[2].u); }
bool IrMinUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u <= in[2].u ? in[1].u : in[2].u); }

// Copies the sign bit downward: 0x80000000 by 4 gives 0xF8000000, where the two right shifts below
// give 0x08000000. A count of 33 shifts by 1; unmasked, a count above 31 would be undefined in
// C++.
bool IrAshrInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  r.i = in[1].i >> (in[2].u & 31u);  // arithmetic in C++20
  return true;
}
bool IrLshrInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u >> (in[2].u & 31u)); }
bool IrShrUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u >> (in[2].u & 31u)); }
bool IrLshlInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u << (in[2].u & 31u)); }

// The low 32 bits of a product are the same for signed and unsigned operands, so both forms share
// one expression.
bool IrMulLowInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u * in[2].u); }
bool IrMulLowUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u * in[2].u); }
bool IrMulHiInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  // |a * b| <= 2^62, so the 64-bit signed product cannot overflow.
  int64_t product = Signed(in[1]) * Signed(in[2]);
  // -1 times 1 is -1 in 64 bits, so the high word is 0xFFFFFFFF.
  return Set(r, static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32));
}
bool IrMulHiUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  // Both factors are widened first, as a 32-bit product would have lost the high word. 0xFFFFFFFF
  // squared gives 0xFFFFFFFE here.
  uint64_t product = uint64_t{in[1].u} * uint64_t{in[2].u};
  return Set(r, static_cast<uint32_t>(product >> 32));
}
bool IrMadUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u * in[2].u + in[3].u); }
bool IrMadInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u * in[2].u + in[3].u); }

bool IrAndInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u & in[2].u); }
bool IrOrInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u | in[2].u); }
bool IrXorInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, in[1].u ^ in[2].u); }
bool IrNotInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) { return Set(r, ~in[1].u); }

bool IrDivUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  // The zero test has to come before the division, which C++ leaves undefined for a zero divisor.
  return Set(r, in[2].u == 0 ? kAllOnes : in[1].u / in[2].u);
}
bool IrUDivPreVn::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  return Set(r, in[2].u == 0 ? kAllOnes : in[1].u / in[2].u);
}
bool IrModUInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  return Set(r, in[2].u == 0 ? kAllOnes : in[1].u % in[2].u);
}
bool IrUModPreVn::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  return Set(r, in[2].u == 0 ? kAllOnes : in[1].u % in[2].u);
}

// Truncated toward zero; computed in 64 bits, where the most negative value
// divided by -1 (2^31) wraps back to the most negative value.
bool IrDivSInt::EvalBool(NumberRep& r, NumberRep* in, Compiler*) {
  // Read as signed this is -1, whatever the sign of the dividend.
  if (in[2].u == 0) return Set(r, kAllOnes);
  int64_t quotient = Signed(in[1]) / Signed(in[2]);
  return Set(r, static_cast<uint32_t>(static_cast<uint64_t>(quotient)));
}
