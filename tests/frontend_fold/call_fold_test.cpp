/*
 * Folds built-in calls on constant arguments and compares the cells that come back. The arguments
 * come from the fixture's makers and go to foldAggregate as one sequence, and Cells reads the
 * constant it returns. A call that can't be folded shows up as a null result with nothing written
 * to the sink. The last test goes one layer up, through setAggregateOperator, where the returned
 * node is either the folded constant or the same call node with its operator set.
 */
#include "fold_fixture.h"

namespace {

using fold::Bits;
using fold::Scalar;
using fold::Vec;

class CallFold : public fold::FoldTest {
 protected:
  // Hands back foldAggregate's result unchanged, so null means the call was not folded. No
  // aggregate node is built; operator and arguments go in separately.
  TIntermTyped* Call(TOperator op, std::initializer_list<TIntermNode*> args) {
    TIntermSequence sequence;
    for (TIntermNode* a : args) sequence.push_back(a);
    return intermediate->foldAggregate(op, sequence, sink);
  }
};

TEST_F(CallFold, FoldedCalls) {
  // The table is built inside the test body because the makers need the intermediate and the pool
  // mark that SetUp creates. Expected values are raw 32-bit patterns, so one table can hold float,
  // int and uint results.
  struct Case {
    const char* name;
    TOperator op;
    std::vector<TIntermNode*> args;
    std::vector<uint32_t> expected;
  };
  // A scalar argument is spread over the components of a vector one: mod(vec2(5, 7), 4) gives 5 -
  // 4 = 1 and 7 - 4 = 3. mod rounds the quotient down, so mod(-1, 3) is -1 - 3 * (-1) = 2, where a
  // C remainder would be -1. step gives 1 when the value equals the edge, and smoothstep clamps
  // outside the edges. Integer mix is plain arithmetic, 2 * 100 + (1 - 2) * 7 = 193. reflect has
  // dot(N, I) = -1, so (1, -1) + 2 * (0, 1) = (1, 1).
  const std::vector<Case> cases = {
      {"mod(-1, 3)", EOpMod, {Floats({-1.0f}), Floats({3.0f})}, FloatBits({2.0f})},
      {"mod(vec2(5, 7), 4)", EOpMod, {Floats({5.0f, 7.0f}), Floats({4.0f})}, FloatBits({1.0f, 3.0f})},
      {"min(ivec2(-3, 4), 0)", EOpMin, {Ints({-3, 4}), Ints({0})}, {static_cast<uint32_t>(-3), 0u}},
      {"min(uvec2(1, max), 2u)", EOpMin, {Uints({1, 0xFFFFFFFFu}), Uints({2})}, {1u, 2u}},
      {"max(vec2(1, 5), vec2(3, 2))", EOpMax, {Floats({1, 5}), Floats({3, 2})}, FloatBits({3.0f, 5.0f})},
      {"clamp(vec3, 0, 1)", EOpClamp, {Floats({-1.0f, 0.5f, 2.0f}), Floats({0.0f}), Floats({1.0f})},
       FloatBits({0.0f, 0.5f, 1.0f})},
      {"clamp(ivec2, ivec2, ivec2)", EOpClamp, {Ints({-5, 50}), Ints({0, 0}), Ints({10, 10})}, {0u, 10u}},
      {"step(0.5, vec3)", EOpStep, {Floats({0.5f}), Floats({0.2f, 0.5f, 0.8f})}, FloatBits({0.0f, 1.0f, 1.0f})},
      {"smoothstep 2.0", EOpSmoothStep, {Floats({0.0f}), Floats({1.0f}), Floats({2.0f})}, FloatBits({1.0f})},
      {"smoothstep 0.5", EOpSmoothStep, {Floats({0.0f}), Floats({1.0f}), Floats({0.5f})}, FloatBits({0.5f})},
      {"smoothstep -1.0", EOpSmoothStep, {Floats({0.0f}), Floats({1.0f}), Floats({-1.0f})}, FloatBits({0.0f})},
      {"dot", EOpDot, {Floats({1, 2, 3}), Floats({4, 5, 6})}, FloatBits({32.0f})},
      {"distance", EOpDistance, {Floats({1, 1}), Floats({4, 5})}, FloatBits({5.0f})},
      {"cross", EOpCross, {Floats({1, 0, 0}), Floats({0, 1, 0})}, FloatBits({0.0f, 0.0f, 1.0f})},
      {"matrixCompMult", EOpMul, {Floats({1, 2, 3, 4}), Floats({2, 2, 0.5f, -1})}, FloatBits({2, 4, 1.5f, -4})},
      {"pow", EOpPow, {Floats({2.0f}), Floats({10.0f})}, FloatBits({1024.0f})},
      {"atan(0, -1)", EOpAtan, {Floats({0.0f}), Floats({-1.0f})}, FloatBits({3.14159274f})},
      {"mix floats", EOpMix, {Floats({0, 10}), Floats({10, 20}), Floats({0.25f})}, FloatBits({2.5f, 12.5f})},
      {"mix ints wraps", EOpMix, {Ints({7}), Ints({100}), Ints({2})}, {static_cast<uint32_t>(2 * 100 + (1 - 2) * 7)}},
      {"faceforward d < 0", EOpFaceForward, {Floats({1, 2}), Floats({1, 0}), Floats({-1, 0})}, FloatBits({1, 2})},
      {"faceforward d >= 0", EOpFaceForward, {Floats({1, 2}), Floats({1, 0}), Floats({1, 0})}, FloatBits({-1, -2})},
      {"reflect", EOpReflect, {Floats({1, -1}), Floats({0, 1})}, FloatBits({1, 1})},
      // N . I = 0, eta 2: 1 - 4 (1 - 0) < 0.
      {"refract total reflection", EOpRefract, {Floats({1, 0, 0}), Floats({0, 1, 0}), Floats({2.0f})},
       FloatBits({0, 0, 0})},
      // eta 1, straight through: I - (d + 1) N with d = -1.
      {"refract eta 1", EOpRefract, {Floats({0, -1}), Floats({0, 1}), Floats({1.0f})}, FloatBits({0, -1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIntermSequence sequence;
    for (TIntermNode* a : c.args) sequence.push_back(a);
    // Called directly because the arguments sit in a vector, while Call takes an initializer_list.
    TIntermTyped* r = intermediate->foldAggregate(c.op, sequence, sink);
    ASSERT_NE(r, nullptr);
    // The number of cells to read comes from the expected list, not from the result's type: dot
    // yields one cell on a node still typed as a three-component vector, and step yields three on
    // a scalar-typed one. Comparing bits makes the match exact and tells -0.0 from 0.0.
    EXPECT_EQ(RawBits(Cells(r, static_cast<int>(c.expected.size()))), c.expected);
    // The result carries the first argument's type and line until the call sets its own.
    EXPECT_TRUE(r->getTypeRef() == c.args[0]->getAsTyped()->getTypeRef());
  }
  // The sink is not cleared between cases, so this one check covers the whole table.
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(CallFold, ComponentComparisons) {
  auto bools = [&](TIntermTyped* r, int n) {
    std::vector<bool> out;
    for (const constUnion& c : Cells(r, n)) {
      EXPECT_EQ(c.getType(), EbtBool);
      out.push_back(c.getBConst());
    }
    return out;
  };
  EXPECT_EQ(bools(Call(EOpLessThan, {Ints({-1, 2}), Ints({0, 2})}), 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(bools(Call(EOpGreaterThanEqual, {Ints({-1, 2}), Ints({0, 2})}), 2), (std::vector<bool>{false, true}));
  // Shows an unsigned comparison: read as a signed int, 0xFFFFFFFF would be -1 and the result
  // false.
  EXPECT_EQ(bools(Call(EOpGreaterThan, {Uints({0xFFFFFFFFu}), Uints({1})}), 1), (std::vector<bool>{true}));
  EXPECT_EQ(bools(Call(EOpLessThanEqual, {Floats({1.5f, 3.0f}), Floats({1.5f, 2.0f})}), 2),
            (std::vector<bool>{true, false}));
  // As a call, EOpEqual gives one bool per component, here 1 == 1 and 2 != 3. The same operator on
  // the binary path gives a single bool for the whole operand.
  EXPECT_EQ(bools(Call(EOpEqual, {Floats({1.0f, 2.0f}), Floats({1.0f, 3.0f})}), 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(bools(Call(EOpNotEqual, {Bools({true, false}), Bools({true, true})}), 2),
            (std::vector<bool>{false, true}));
}

// equal, notEqual, mix with a bool selector and outerProduct are constant
// expressions too.
TEST_F(CallFold, VectorRelationalMixAndOuterProduct) {
  // Checks the type tag and collects the raw bits, so true reads as 1 and false as 0.
  auto bits = [](TIntermTyped* r, int n, TBasicType t) {
    std::vector<uint32_t> out;
    for (const constUnion& c : Cells(r, n)) {
      EXPECT_EQ(c.getType(), t);
      out.push_back(c.getBits());
    }
    return out;
  };
  using B = std::vector<uint32_t>;
  EXPECT_EQ(bits(Call(EOpVectorEqual, {Floats({1, 2}), Floats({1, 3})}), 2, EbtBool), (B{1, 0}));
  EXPECT_EQ(bits(Call(EOpVectorNotEqual, {Ints({-1, 4, 7}), Ints({-1, 5, 7})}), 3, EbtBool), (B{0, 1, 0}));
  EXPECT_EQ(bits(Call(EOpVectorEqual, {Uints({0xFFFFFFFFu, 0}), Uints({0xFFFFFFFFu, 1})}), 2, EbtBool), (B{1, 0}));
  // mix(x, y, a): y where a is true.
  EXPECT_EQ(bits(Call(EOpMixBool, {Floats({1, 2}), Floats({3, 4}), Bools({true, false})}), 2, EbtFloat),
            (B{0x40400000u /* 3.0 */, 0x40000000u /* 2.0 */}));
  // outerProduct((1, 2), (3, 4, 5)): three columns (3, 6), (4, 8), (5, 10).
  std::vector<float> outer;
  // Six cells are read, two rows by three columns, stored column by column: cell 2 is 1 * 4 and
  // cell 3 is 2 * 4.
  for (const constUnion& c : Cells(Call(EOpOuterProduct, {Floats({1, 2}), Floats({3, 4, 5})}), 6))
    outer.push_back(c.getFConst());
  EXPECT_EQ(outer, (std::vector<float>{3, 6, 4, 8, 5, 10}));
  EXPECT_EQ(sink.info.str(), "");
}

// Refusal is silent here: a wrong argument count, an empty sequence or an operator that is not a
// call gives null and leaves the sink empty, so the caller has to test the pointer.
TEST_F(CallFold, CallsThatAreNotFolded) {
  EXPECT_EQ(Call(EOpDot, {Floats({1, 2})}), nullptr);
  EXPECT_EQ(Call(EOpDot, {}), nullptr);
  EXPECT_EQ(Call(EOpAdd, {Floats({1}), Floats({2})}), nullptr);
  EXPECT_EQ(Call(EOpLength, {Floats({1, 2}), Floats({3, 4})}), nullptr);
  EXPECT_EQ(Call(EOpClamp, {Floats({1}), Floats({0})}), nullptr);  // third argument missing
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(CallFold, AggregateOperatorFoldsConstantCalls) {
  TIntermAggregate* call = intermediate->makeAggregate(Floats({1, 2, 3}), 4);
  call->getSequence().push_back(Floats({4, 5, 6}));
  // The returned pointer has to replace the call node, since a successful fold hands back a
  // constant: 1 * 4 + 2 * 5 + 3 * 6 = 32.
  TIntermTyped* r = intermediate->setAggregateOperator(call, EOpDot, 0);
  ASSERT_NE(r->getAsConstantUnion(), nullptr);
  EXPECT_EQ(Cells(r, 1)[0].getBits(), Bits(32.0f));

  // A call with a non-constant argument keeps its aggregate.
  TIntermAggregate* live = intermediate->makeAggregate(Floats({1, 2, 3}), 4);
  live->getSequence().push_back(Sym(Vec(EbtFloat, 3)));
  TIntermTyped* kept = intermediate->setAggregateOperator(live, EOpDot, 9);
  EXPECT_EQ(kept, live);
  EXPECT_EQ(live->getOp(), EOpDot);
  EXPECT_EQ(live->getLine(), 9);
}

}  // namespace
