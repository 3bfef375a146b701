// Geometric and comparison built-ins: zero fill of narrow sources, source
// orders, refract's conditional block and outerProduct's columns, and the
// values through the IL evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

// Results are read back from this register file, since each built-in here leaves its value in a
// temporary.
constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
// Uniform operands sit in this register file, so the values handed to Eval are stored here under
// the register numbers that Reg answered.
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

using Vec = std::array<float, 4>;

// Only the first n lanes enter the sum, so the remaining numbers of a Vec act as padding. With the
// a and b of ValuesAgainstFormulas, n = 2 gives -0.75 - 0.3125 = -1.0625, and n = 4 gives -0.5625.
float Dot(const Vec& a, const Vec& b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[static_cast<size_t>(i)] * b[static_cast<size_t>(i)];
  return s;
}

class TranslatorBuiltinGeometric : public vxtest::TranslatorNodeTest {
 protected:
  // Not reset by NewFunction, so a uniform made later in the same test never reuses an id and
  // cannot turn into an earlier variable.
  int next_ = 1;
  TIntermSymbol* U(int size) { return Uniform(next_++, "u", Ty(EbtFloat, size)); }
  // Runs the code with the uniforms set; answers the evaluator.
  void Eval(vxtest::ILEvaluator& eval, const std::vector<std::pair<uint32_t, Vec>>& in) {
    // All four lanes are set whatever the operand's width. Lanes past the width therefore hold
    // live numbers, and an expansion that read them would miss the expected value.
    for (const auto& [reg, v] : in) eval.Set(kConst, reg, v[0], v[1], v[2], v[3]);
    std::string error;
    // ASSERT needs a void function, which is why Eval reports through the evaluator argument. A
    // failed run leaves only this helper; the caller's comparisons still execute afterwards.
    ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
  }
};

// A four-lane dp4 serves every width. It is enough to zero the surplus lanes of one operand, since
// x times 0 drops out of the sum, so the first argument may simply repeat its last component
// there. Width 2 adds ax*bx + ay*by + ay*0 + ay*0.
TEST_F(TranslatorBuiltinGeometric, DotZeroFillsOnlyItsSecondArgument) {
  struct Case {
    int size;
    const char* a;
    const char* b;
  } cases[] = {{3, "xyzz", "xyz0"}, {1, "xxxx", "x000"}, {2, "xyyy", "xy00"}, {4, "xyzw", "xyzw"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    NewFunction();
    TIntermSymbol* a = U(k.size);
    TIntermSymbol* b = U(k.size);
    // The registers are noted before the call is translated, so that the match can tell the two
    // uniforms apart and notice swapped sources.
    const uint32_t ra = Reg(a), rb = Reg(b);
    const Operand r = Run(Ctor(EOpDot, Ty(EbtFloat), {a, b}));
    // The second argument comes first in the instruction. The order does not change a dot product,
    // but the zero-filled pattern must belong to b and not to a.
    EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DP4)
                                        .Dst(Pinned(kTemp, r.symbol->GetILID()), "x___")
                                        .Src(Pinned(kConst, rb), k.b)
                                        .Src(Pinned(kConst, ra), k.a)}));
  }
}

TEST_F(TranslatorBuiltinGeometric, SourceOrdersAndFills) {
  // distance(p0, p1): both zero-filled, dist T, p1, p0.
  TIntermSymbol* p0 = U(2);
  TIntermSymbol* p1 = U(2);
  const uint32_t r0 = Reg(p0), r1 = Reg(p1);
  // Both operands need the fill, because dist squares lane differences. For a difference of (3, 4)
  // the answer is 5; repeating y in the last two lanes of both operands would add 16 twice and
  // give the root of 57.
  Operand r = Run(Ctor(EOpDistance, Ty(EbtFloat), {p0, p1}));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DIST)
                                      .Dst(Pinned(kTemp, r.symbol->GetILID()), "x___")
                                      .Src(Pinned(kConst, r1), "xy00")
                                      .Src(Pinned(kConst, r0), "xy00")}));
  // faceforward(N, I, Nref): only Nref is filled; faceforward T, Nref, I, N.
  TIntermSymbol* n = U(3);
  TIntermSymbol* i = U(3);
  TIntermSymbol* nref = U(3);
  const uint32_t rn = Reg(n), ri = Reg(i), rref = Reg(nref);
  r = Run(Ctor(EOpFaceForward, Ty(EbtFloat, 3), {n, i, nref}));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_FACEFORWARD)
                                      .Dst(Pinned(kTemp, r.symbol->GetILID()), "xyz_")
                                      .Src(Pinned(kConst, rref), "xyz0")
                                      .Src(Pinned(kConst, ri), "xyzz")
                                      .Src(Pinned(kConst, rn), "xyzz")}));
  // cross(a, b): crs T, a, b into a vec3 of the call's precision.
  TIntermSymbol* a = U(3);
  TIntermSymbol* b = U(3);
  const uint32_t ra = Reg(a), rb = Reg(b);
  // Unlike the two calls above, the sources keep the order of the call. Swapping them would negate
  // every component of the result.
  r = Run(Ctor(EOpCross, Ty(EbtFloat, 3), {a, b}));
  const auto s = Decode();
  // Fatal, because the lines below index s[0].
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].opcode, static_cast<uint32_t>(IL_OP_CRS));
  EXPECT_EQ(s[0].srcs[0].number, ra);
  EXPECT_EQ(s[0].srcs[1].number, rb);
  // The result is a vec3 of the call's precision (the sources are then
  // converted to it first).
  r = Run(Ctor(EOpCross, Ty(EbtFloat, 3, EbpMedium), {a, b}));
  EXPECT_EQ(r.symbol->GetType().dimension, static_cast<uint32_t>(SD_VEC3));
  EXPECT_EQ(r.symbol->GetType().precision, EbpMedium);
}

// The expansion is a dot product that depends on the width, followed by the same eleven
// instructions for all widths. Width 3 thus gives 12 opcodes and width 2 gives 13.
TEST_F(TranslatorBuiltinGeometric, RefractDotProductByWidthAndItsBlock) {
  struct Case {
    int size;
    // Instructions of the dot product alone. Width 2 multiplies the lanes and adds them, and width
    // 1 needs just the multiplication.
    std::vector<uint32_t> head;
  } cases[] = {
      {3, {IL_OP_DP3}},
      {2, {IL_OP_MUL, IL_OP_ADD}},
      {1, {IL_OP_MUL}},
      {4, {IL_OP_DP4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    NewFunction();
    Run(Ctor(EOpRefract, Ty(EbtFloat, k.size), {U(k.size), U(k.size), U(1)}));
    std::vector<uint32_t> want = k.head;
    // The tail computes k = 1 - eta * eta * (1 - d * d) and branches on its sign. One arm moves
    // zeros; the other takes the square root and builds the vector, so the root is not evaluated
    // for a negative k.
    for (uint32_t op : {IL_OP_MUL, IL_OP_MUL, IL_OP_MAD, IL_OP_IFC, IL_OP_MOV, IL_OP_ELSE, IL_OP_SQRT, IL_OP_MAD,
                        IL_OP_MUL, IL_OP_MAD, IL_OP_ENDIF}) {
      want.push_back(op);
    }
    const std::vector<uint32_t> got = Opcodes();
    // The scalar instructions are single ones here (a scalar destination).
    EXPECT_EQ(got, want);
    // One (1, 1, 1, 1) literal per call.
    const size_t once = fn().literalCode.size();
    EXPECT_EQ(once, 6u);
    Run(Ctor(EOpRefract, Ty(EbtFloat, k.size), {U(k.size), U(k.size), U(1)}));
    // The row is not shared between calls: a second refract in the same function takes the
    // literals from 6 entries to 12.
    EXPECT_EQ(fn().literalCode.size(), 2 * once);
  }
}

// Column i of the result is c scaled by component i of r. Each column is first filled with c and
// then multiplied in place, so the move has to precede its multiplication.
TEST_F(TranslatorBuiltinGeometric, OuterProductColumns) {
  TIntermSymbol* c = U(3);
  TIntermSymbol* r = U(2);
  const uint32_t rc = Reg(c), rr = Reg(r);
  // Mat takes columns, then rows: c's three components give the rows and r's two give the columns.
  const Operand m = Run(Ctor(EOpOuterProduct, Mat(2, 3), {c, r}));
  const uint32_t M = m.symbol->GetILID();
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, M), "xyz_").Src(Pinned(kConst, rc), "xyzz"),
                                  ExpectIL(IL_OP_MUL)
                                      .Dst(Pinned(kTemp, M), "xyz_")
                                      .Src(Pinned(kTemp, M), "xyzz")
                                      .Src(Pinned(kConst, rr), "xxxx"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, M + 1), "xyz_").Src(Pinned(kConst, rc), "xyzz"),
                                  ExpectIL(IL_OP_MUL)
                                      .Dst(Pinned(kTemp, M + 1), "xyz_")
                                      .Src(Pinned(kTemp, M + 1), "xyzz")
                                      .Src(Pinned(kConst, rr), "yyyy")}));
  // The last write went to M + 1, yet the answered operand must start at the first column again,
  // or a reader would take the matrix one register too late.
  EXPECT_EQ(m.RegisterOffset(), 0u);
  EXPECT_EQ(m.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT2X3));
}

TEST_F(TranslatorBuiltinGeometric, ValuesAgainstFormulas) {
  // Mixed signs and distinct magnitudes make a swapped, dropped or extra lane change the sum: the
  // dot product is -0.75 for n = 1, -1.0625 for n = 2 and 0.9375 for n = 3.
  const Vec a = {0.5f, -1.25f, 2.0f, 0.75f};
  const Vec b = {-1.5f, 0.25f, 1.0f, -2.0f};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("size " + std::to_string(n));
    // dot and distance
    NewFunction();
    TIntermSymbol* x = U(n);
    TIntermSymbol* y = U(n);
    const uint32_t rx = Reg(x), ry = Reg(y);
    Operand r = Run(Ctor(EOpDot, Ty(EbtFloat), {x, y}));
    vxtest::ILEvaluator e1;
    Eval(e1, {{rx, a}, {ry, b}});
    EXPECT_FLOAT_EQ(e1.Get(kTemp, r.symbol->GetILID(), 0), Dot(a, b, n));

    NewFunction();
    // x and y are reused in a new function, where their registers are assigned again. Asking in
    // the same order should give the same numbers, and e2 is filled through rx and ry on that
    // condition.
    ASSERT_EQ(Reg(x), rx);
    ASSERT_EQ(Reg(y), ry);
    r = Run(Ctor(EOpDistance, Ty(EbtFloat), {x, y}));
    vxtest::ILEvaluator e2;
    Eval(e2, {{rx, a}, {ry, b}});
    Vec d{};
    for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)];
    // The differences are (2, -1.5, 1, 2.75), so n = 1 expects 2 and n = 2 expects the root of
    // 6.25, which is 2.5. A small tolerance covers the rounding of the square root.
    EXPECT_NEAR(e2.Get(kTemp, r.symbol->GetILID(), 0), std::sqrt(Dot(d, d, n)), 1e-6f);

    // reflect(I, N) = I - 2 dot(N, I) N
    NewFunction();
    ASSERT_EQ(Reg(x), rx);
    ASSERT_EQ(Reg(y), ry);
    r = Run(Ctor(EOpReflect, Ty(EbtFloat, n), {x, y}));
    vxtest::ILEvaluator e3;
    Eval(e3, {{rx, a}, {ry, b}});
    for (int i = 0; i < n; ++i) {
      const auto c = static_cast<size_t>(i);
      // y plays N, so b is the vector being scaled. For n = 1 the dot product is -0.75 and the
      // result is 0.5 - 2 * (-0.75) * (-1.5) = -1.75.
      EXPECT_NEAR(e3.Get(kTemp, r.symbol->GetILID(), i), a[c] - 2.0f * Dot(b, a, n) * b[c], 1e-5f) << i;
    }
  }
  // cross
  // Uniform registers are numbered per function: each case reads them in
  // its own.
  NewFunction();
  TIntermSymbol* x = U(3);
  TIntermSymbol* y = U(3);
  const uint32_t rx = Reg(x), ry = Reg(y);
  Operand r = Run(Ctor(EOpCross, Ty(EbtFloat, 3), {x, y}));
  vxtest::ILEvaluator e4;
  Eval(e4, {{rx, a}, {ry, b}});
  // Comes to (-1.75, -3.5, -1.75); no component is zero, so reversed operands would show in all
  // three.
  const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(e4.Get(kTemp, r.symbol->GetILID(), i), cross[i]);
  // faceforward(N, I, Nref) = dot(Nref, I) < 0 ? N : -N, both ways.
  for (float sign : {1.0f, -1.0f}) {
    NewFunction();
    TIntermSymbol* nn = U(3);
    TIntermSymbol* ii = U(3);
    TIntermSymbol* ref = U(3);
    const uint32_t rn = Reg(nn), ri = Reg(ii), rref = Reg(ref);
    r = Run(Ctor(EOpFaceForward, Ty(EbtFloat, 3), {nn, ii, ref}));
    vxtest::ILEvaluator e5;
    const Vec nref = {sign * b[0], sign * b[1], sign * b[2], 9.0f};
    Eval(e5, {{rn, a}, {ri, b}, {rref, nref}});
    const float f = Dot(nref, b, 3) < 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(e5.Get(kTemp, r.symbol->GetILID(), i), f * a[static_cast<size_t>(i)]);
  }
}

TEST_F(TranslatorBuiltinGeometric, RefractValuesIncludingANegatedRatio) {
  // Unit I and N at an angle; eta 0.66, -0.66 (written as -e) and 1.5,
  // whose k < 0 gives 0.0.
  const float s = 1.0f / std::sqrt(2.0f);
  // d is -s and d * d is 0.5, so k = 1 - eta * eta / 2. Eta 0.66 gives k = 0.7822 and a result
  // near (0.467, -0.884, 0); eta 1.5 gives k = -0.125.
  const Vec in = {s, -s, 0.0f, 0.0f};
  const Vec normal = {0.0f, 1.0f, 0.0f, 0.0f};
  struct Case {
    float eta;
    // When set, the shader argument is -e and the uniform stores the opposite sign, so the
    // function still receives eta. The two -0.66 cases must therefore agree, whether the sign
    // comes from the operand or from the stored value.
    bool negatedArgument;
  } cases[] = {{0.66f, false}, {-0.66f, true}, {1.5f, false}, {-0.66f, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.eta) + (k.negatedArgument ? " as -e" : ""));
    NewFunction();
    TIntermSymbol* i = U(3);
    TIntermSymbol* n = U(3);
    TIntermSymbol* e = U(1);
    const uint32_t ri = Reg(i), rn = Reg(n), re = Reg(e);
    // The cast gives both arms of the conditional the same pointer type.
    TIntermTyped* eta = k.negatedArgument ? static_cast<TIntermTyped*>(Un(EOpNegative, e, Ty(EbtFloat))) : e;
    const Operand r = Run(Ctor(EOpRefract, Ty(EbtFloat, 3), {i, n, eta}));
    vxtest::ILEvaluator ev;
    const float stored = k.negatedArgument ? -k.eta : k.eta;
    Eval(ev, {{ri, in}, {rn, normal}, {re, {stored, 0, 0, 0}}});
    const float d = Dot(normal, in, 3);
    const float kk = 1.0f - k.eta * k.eta * (1.0f - d * d);
    for (int c = 0; c < 3; ++c) {
      const auto u = static_cast<size_t>(c);
      const float want = kk < 0.0f ? 0.0f : k.eta * in[u] - (k.eta * d + std::sqrt(kk)) * normal[u];
      EXPECT_NEAR(ev.Get(kTemp, r.symbol->GetILID(), c), want, 1e-6f) << c;
    }
  }
}

// A comparison whose sources are emitted in reverse must also have its relation mirrored. The
// lanes are less, equal, greater and greater, so less-than expects 1, 0, 0, 0, while a reversed
// one would give 0, 0, 1, 1.
TEST_F(TranslatorBuiltinGeometric, ComparisonsKeepTheirDirection) {
  struct Case {
    TOperator op;
    bool (*holds)(float, float);
  } cases[] = {
      {EOpLessThan, [](float x, float y) { return x < y; }},
      {EOpGreaterThanEqual, [](float x, float y) { return x >= y; }},
      {EOpGreaterThan, [](float x, float y) { return x > y; }},
      {EOpLessThanEqual, [](float x, float y) { return x <= y; }},
      {EOpVectorEqual, [](float x, float y) { return x == y; }},
      {EOpVectorNotEqual, [](float x, float y) { return x != y; }},
  };
  const Vec a = {1.0f, 2.0f, 3.0f, -1.0f};
  const Vec b = {2.0f, 2.0f, 1.0f, -4.0f};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op));
    NewFunction();
    TIntermSymbol* x = U(4);
    TIntermSymbol* y = U(4);
    const uint32_t rx = Reg(x), ry = Reg(y);
    const Operand r = Run(Ctor(k.op, Ty(EbtBool, 4), {x, y}));
    vxtest::ILEvaluator ev;
    Eval(ev, {{rx, a}, {ry, b}});
    for (int c = 0; c < 4; ++c) {
      const auto u = static_cast<size_t>(c);
      // A bool result is held as the float 1.0 or 0.0 per lane, hence the exact comparison.
      EXPECT_EQ(ev.Get(kTemp, r.symbol->GetILID(), c), k.holds(a[u], b[u]) ? 1.0f : 0.0f) << c;
    }
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
  }
}

TEST_F(TranslatorBuiltinGeometric, OuterProductValues) {
  TIntermSymbol* c = U(4);
  TIntermSymbol* r = U(3);
  const uint32_t rc = Reg(c), rr = Reg(r);
  const Operand m = Run(Ctor(EOpOuterProduct, Mat(3, 4), {c, r}));
  vxtest::ILEvaluator ev;
  const Vec cv = {1, 2, 3, 4};
  // r is a vec3, so the fourth number only pads the register and no column depends on it.
  const Vec rv = {-1, 0.5f, 2, 0};
  Eval(ev, {{rc, cv}, {rr, rv}});
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 4; ++row) {
      // Each entry is a single product of exactly representable numbers, so equality is exact.
      // Column 1, row 2 expects 3 * 0.5 = 1.5.
      EXPECT_EQ(ev.Get(kTemp, m.symbol->GetILID() + static_cast<uint32_t>(col), row),
                cv[static_cast<size_t>(row)] * rv[static_cast<size_t>(col)]);
    }
  }
}

}  // namespace
