/*
 * Folds unary and binary operators on constant operands and checks value, type and messages.
 * Binary and Unary go through the tree builder, which picks the specific operator and may widen an
 * operand, while other checks call fold on the operand itself to reach one operator directly. A
 * fold that succeeds gives a constant node; one that is refused gives null from fold, in most
 * cases with an internal error in the sink. Results are compared mainly as raw bits, so rounding,
 * wrapping and the sign of zero all count.
 */
#include <climits>
#include <cmath>
#include <string>

#include "fold_fixture.h"

namespace {

using fold::Bits;
using fold::Mat;
using fold::Scalar;
using fold::Vec;

class OperatorFold : public fold::FoldTest {
 protected:
  TIntermTyped* Binary(TOperator op, TIntermTyped* l, TIntermTyped* r) {
    return intermediate->addBinaryMath(op, l, r, 0, *table);
  }
  TIntermTyped* Unary(TOperator op, TIntermTyped* operand) {
    return intermediate->addUnaryMath(op, operand, 0, *table);
  }
};

// Takes 64-bit values so that one list can hold both negative ints and patterns such as 0xFFFFFFFF
// without narrowing. The cast keeps the low 32 bits: -3 becomes 0xFFFFFFFD.
std::vector<uint32_t> U(std::initializer_list<int64_t> v) {
  std::vector<uint32_t> out;
  for (int64_t x : v) out.push_back(static_cast<uint32_t>(x));
  return out;
}

TEST_F(OperatorFold, IntegerArithmetic) {
  struct Case {
    const char* name;
    TOperator op;
    // The arrays behind these lists live as long as the table because the table is initialized in
    // place as an aggregate. In a std::vector<Case> built from a braced list, they would be gone
    // once that statement ended.
    std::initializer_list<int> left, right;
    std::vector<uint32_t> expected;
  };
  // Division truncates toward zero, so 7 / -2 is -3 and the remainder takes the sign of the left
  // operand. A remainder by zero returns the left operand, and INT_MIN / -1 stays INT_MIN. Shift
  // counts use their low five bits: 33 becomes 1, so 4 >> 33 is 2; -1 becomes 31, so 1 << -1 sets
  // the sign bit; 32 becomes 0, which leaves 3 as it is. A scalar on either side is applied to
  // each component of the vector.
  const Case cases[] = {
      {"7 / -2", EOpDiv, {7}, {-2}, U({-3})},
      {"7 % -2", EOpMod, {7}, {-2}, U({1})},
      {"-7 % 2", EOpMod, {-7}, {2}, U({-1})},
      {"5 % 0", EOpMod, {5}, {0}, U({5})},
      {"INT_MIN / -1", EOpDiv, {INT_MIN}, {-1}, U({INT_MIN})},
      {"INT_MIN % -1", EOpMod, {INT_MIN}, {-1}, U({0})},
      {"INT_MAX + 1 wraps", EOpAdd, {INT_MAX}, {1}, U({INT_MIN})},
      {"INT_MIN - 1 wraps", EOpSub, {INT_MIN}, {1}, U({INT_MAX})},
      {"65536 * 65536 wraps", EOpMul, {65536}, {65536}, U({0})},
      {"-8 >> 1", EOpRightShift, {-8}, {1}, U({-4})},
      {"4 >> 33", EOpRightShift, {4}, {33}, U({2})},
      {"1 << -1", EOpLeftShift, {1}, {-1}, U({INT_MIN})},
      {"3 << 32", EOpLeftShift, {3}, {32}, U({3})},
      {"6 & 3", EOpAnd, {6}, {3}, U({2})},
      {"6 | 3", EOpInclusiveOr, {6}, {3}, U({7})},
      {"6 ^ 3", EOpExclusiveOr, {6}, {3}, U({5})},
      {"ivec2 - int", EOpSub, {5, 7}, {2}, U({3, 5})},
      {"int - ivec2", EOpSub, {10}, {1, 2}, U({9, 8})},
      {"ivec3 % int", EOpMod, {7, -7, 9}, {4}, U({3, -3, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIntermTyped* r = Binary(c.op, Ints(c.left), Ints(c.right));
    ASSERT_NE(r, nullptr);
    auto cells = Cells(r, static_cast<int>(c.expected.size()));
    EXPECT_EQ(RawBits(cells), c.expected);
    // The tag is checked apart from the value, because RawBits drops it.
    for (const auto& cell : cells) EXPECT_EQ(cell.getType(), EbtInt);
  }
  EXPECT_EQ(sink.info.str(), "");

  // Unsigned cells shift logically and divide unsigned.
  auto cells = Cells(Binary(EOpRightShift, Uints({0xFFFFFFF8u}), Uints({1})), 1);
  // An arithmetic shift would have kept the top bit and given 0xFFFFFFFC.
  EXPECT_EQ(cells[0].getBits(), 0x7FFFFFFCu);
  EXPECT_EQ(cells[0].getType(), EbtUInt);
  cells = Cells(Binary(EOpDiv, Uints({0xFFFFFFFEu}), Uints({2})), 1);
  // Read as signed, this would be -2 / 2 = -1, that is 0xFFFFFFFF.
  EXPECT_EQ(cells[0].getBits(), 0x7FFFFFFFu);
  cells = Cells(Binary(EOpMod, Uints({0xFFFFFFFFu}), Uints({10})), 1);
  // 4294967295 % 10 is 5, where a signed remainder would be -1.
  EXPECT_EQ(cells[0].getBits(), 5u);
}

TEST_F(OperatorFold, DivisionByZero) {
  // One warning per zero divisor and the largest value of the type.
  TIntermTyped* f = Binary(EOpDiv, Floats({1.0f, 2.0f}), Floats({0.0f, 4.0f}));
  // 0x7F7FFFFF is the largest finite float. The second component still divides normally, 2 / 4 =
  // 0.5, so a zero divisor affects its own component alone.
  EXPECT_EQ(RawBits(Cells(f, 2)), (std::vector<uint32_t>{0x7F7FFFFFu, Bits(0.5f)}));
  EXPECT_EQ(sink.info.str(), "WARNING: 0:? : Divide by zero error during constant folding\n");
  sink.info.erase();

  // Negative zero counts as zero, and the sign of neither operand reaches the result: -1 / -0
  // gives the positive maximum. The scalar divisor is used for three components, hence three
  // warnings.
  f = Binary(EOpDiv, Floats({-1.0f, 2.0f, 3.0f}), Floats({-0.0f}));
  EXPECT_EQ(RawBits(Cells(f, 3)), (std::vector<uint32_t>{0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu}));
  std::string three;
  for (int i = 0; i < 3; ++i) three += "WARNING: 0:? : Divide by zero error during constant folding\n";
  EXPECT_EQ(sink.info.str(), three);
  sink.info.erase();

  // The int result is INT_MAX even though the dividend is negative; the uint result has all bits
  // set.
  EXPECT_EQ(RawBits(Cells(Binary(EOpDiv, Ints({-5}), Ints({0})), 1)), U({0x7FFFFFFF}));
  EXPECT_EQ(RawBits(Cells(Binary(EOpDiv, Uints({5}), Uints({0})), 1)), U({0xFFFFFFFF}));
  EXPECT_EQ(sink.info.str(), "WARNING: 0:? : Divide by zero error during constant folding\n"
                             "WARNING: 0:? : Divide by zero error during constant folding\n");
}

TEST_F(OperatorFold, FloatArithmeticAndWidening) {
  // A scalar minus a vector takes the vector's type.
  TIntermTyped* r = Binary(EOpSub, Floats({1.0f}), Floats({1.0f, 2.0f}));
  EXPECT_TRUE(r->getTypeRef() == Vec(EbtFloat, 2));
  // Widening the left operand must not swap the operands: 1 - 1 = 0 and 1 - 2 = -1.
  EXPECT_EQ(RawBits(Cells(r, 2)), FloatBits({0.0f, -1.0f}));
  r = Binary(EOpAdd, Floats({1.0f, 2.0f, 3.0f}), Floats({0.5f}));
  EXPECT_TRUE(r->getTypeRef() == Vec(EbtFloat, 3));
  EXPECT_EQ(RawBits(Cells(r, 3)), FloatBits({1.5f, 2.5f, 3.5f}));
  // 2.0 * v folds as a vector-scale.
  r = Binary(EOpMul, Floats({2.0f}), Floats({1.0f, -3.0f, 0.25f, 8.0f}));
  EXPECT_TRUE(r->getTypeRef() == Vec(EbtFloat, 4));
  EXPECT_EQ(RawBits(Cells(r, 4)), FloatBits({2.0f, -6.0f, 0.5f, 16.0f}));
  // A matrix times a scalar scales all four cells and keeps the matrix type; the scalar is not
  // turned into a diagonal matrix first.
  r = Binary(EOpMul, Floats({1.0f, 2.0f, 3.0f, 4.0f}, Mat(2, 2)), Floats({3.0f}));
  EXPECT_TRUE(r->getTypeRef() == Mat(2, 2));
  EXPECT_EQ(RawBits(Cells(r, 4)), FloatBits({3.0f, 6.0f, 9.0f, 12.0f}));
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(OperatorFold, ComparisonsAndLogic) {
  struct Case {
    const char* name;
    TOperator op;
    TIntermConstantUnion *left, *right;
    bool expected;
  };
  // Equality of vectors folds to one bool for the whole operand, so a single differing component
  // decides it. Floats are compared by value, which makes -0 equal to 0 although their bits
  // differ. The uint case would come out true if 0xFFFFFFFF were read as -1.
  const Case cases[] = {
      {"equal vectors", EOpEqual, Floats({1.0f, 2.0f}), Floats({1.0f, 2.0f}), true},
      {"one component differs", EOpEqual, Floats({1.0f, 2.0f}), Floats({1.0f, 2.5f}), false},
      {"not equal", EOpNotEqual, Floats({1.0f, 2.0f}), Floats({1.0f, 2.5f}), true},
      {"not equal, same", EOpNotEqual, Ints({3, 4}), Ints({3, 4}), false},
      {"-0 == 0", EOpEqual, Floats({-0.0f}), Floats({0.0f}), true},
      {"bools", EOpEqual, Bools({true, false}), Bools({true, false}), true},
      {"int <", EOpLessThan, Ints({-1}), Ints({0}), true},
      {"uint < is unsigned", EOpLessThan, Uints({0xFFFFFFFFu}), Uints({0}), false},
      {"float >", EOpGreaterThan, Floats({2.5f}), Floats({2.0f}), true},
      {"float <=", EOpLessThanEqual, Floats({2.0f}), Floats({2.0f}), true},
      {"int >=", EOpGreaterThanEqual, Ints({-3}), Ints({-2}), false},
      {"&&", EOpLogicalAnd, Bools({true}), Bools({false}), false},
      {"||", EOpLogicalOr, Bools({true}), Bools({false}), true},
      {"^^ differ", EOpLogicalXor, Bools({true}), Bools({false}), true},
      {"^^ same", EOpLogicalXor, Bools({true}), Bools({true}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIntermTyped* r = Binary(c.op, c.left, c.right);
    ASSERT_NE(r, nullptr);
    auto cells = Cells(r, 1);
    EXPECT_EQ(cells[0].getType(), EbtBool);
    EXPECT_EQ(cells[0].getBConst(), c.expected);
    // The result type is a scalar bool even when the operands are vectors.
    EXPECT_TRUE(r->getTypeRef() == Scalar(EbtBool));
    // The const qualifier is checked for these two operators only; the other operators in the
    // table are left open.
    if (c.op == EOpEqual || c.op == EOpNotEqual) {
      EXPECT_EQ(r->getQualifier(), EvqConst);
    }
  }
}

TEST_F(OperatorFold, StructureEquality) {
  // struct { float; vec2 } and an array of two of them.
  TType s(EbtStruct, EvqConst);
  TTypeList* list = new TTypeList;
  list->push_back({new TType(EbtFloat), 1});
  list->push_back({new TType(EbtFloat, EvqTemporary, 2), 2});
  s.setStruct(list);
  // Takes the type as it stands, without setting a qualifier, and lays the members out flat. The
  // number of values must match the type: three for the structure, six for the array of two.
  auto make = [&](std::initializer_list<float> v, const TType& t) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (float f : v) cells[i++].setFConst(f);
    return intermediate->addConstantUnion(cells, t, 0);
  };
  auto result = [&](TIntermTyped* r) { return Cells(r, 1)[0].getBConst(); };
  EXPECT_TRUE(result(Binary(EOpEqual, make({1, 2, 3}, s), make({1, 2, 3}, s))));
  EXPECT_FALSE(result(Binary(EOpEqual, make({1, 2, 3}, s), make({1, 2, 4}, s))));
  EXPECT_TRUE(result(Binary(EOpNotEqual, make({1, 2, 3}, s), make({0, 2, 3}, s))));

  // Works on a copy, so s stays a plain structure for the comparison at the end of the test.
  TType arr = s;
  arr.setArray(true);
  arr.setArraySize(2);
  const TIntermConstantUnion* a = make({1, 2, 3, 4, 5, 6}, arr);
  // Differs from a in the last cell only, which lies in the second element, so the comparison has
  // to go through the whole array to see it.
  const TIntermConstantUnion* b = make({1, 2, 3, 4, 5, 7}, arr);
  EXPECT_TRUE(CompareStructure(arr, a->getUnionArrayPointer(), a->getUnionArrayPointer()));
  EXPECT_FALSE(CompareStructure(arr, a->getUnionArrayPointer(), b->getUnionArrayPointer()));
  // Only the first element differs in its first cell's type tag.
  constUnion* tagged = new constUnion[3];
  tagged[0].setIConst(0x3F800000);  // the bits of 1.0 under another tag
  tagged[1].setFConst(2);
  tagged[2].setFConst(3);
  // The cells agree in their bits, so a comparison of bits alone would call them equal; the
  // differing tag has to be enough.
  EXPECT_FALSE(CompareStruct(s, make({1, 2, 3}, s)->getUnionArrayPointer(), tagged));
}

TEST_F(OperatorFold, MatrixProductsAreColumnMajor) {
  // mat2x3 M: columns (1, 2, 3) and (4, 5, 6).
  auto M = [&] { return Floats({1, 2, 3, 4, 5, 6}, Mat(2, 3)); };
  // The product sums the columns weighted by the vector: (1 + 4, 2 + 5, 3 + 6) = (5, 7, 9). A
  // 2-column, 3-row matrix takes a vec2 and yields a vec3.
  TIntermTyped* mv = Binary(EOpMul, M(), Floats({1.0f, 1.0f}));
  ASSERT_NE(mv, nullptr);
  EXPECT_TRUE(mv->getTypeRef() == Vec(EbtFloat, 3));
  EXPECT_EQ(RawBits(Cells(mv, 3)), FloatBits({5.0f, 7.0f, 9.0f}));

  // With the vector on the left, each result component is its dot product with one column: 1 + 2 +
  // 3 = 6 and 4 + 5 + 6 = 15.
  TIntermTyped* vm = Binary(EOpMul, Floats({1.0f, 1.0f, 1.0f}), M());
  ASSERT_NE(vm, nullptr);
  EXPECT_TRUE(vm->getTypeRef() == Vec(EbtFloat, 2));
  EXPECT_EQ(RawBits(Cells(vm, 2)), FloatBits({6.0f, 15.0f}));

  // mat3x2 (columns (1,2), (3,4), (5,6)) times mat2x3 (columns (1,2,3), (4,5,6)).
  TIntermTyped* mm = Binary(EOpMul, Floats({1, 2, 3, 4, 5, 6}, Mat(3, 2)), M());
  ASSERT_NE(mm, nullptr);
  EXPECT_TRUE(mm->getTypeRef() == Mat(2, 2));
  EXPECT_EQ(RawBits(Cells(mm, 4)), FloatBits({22.0f, 28.0f, 49.0f, 64.0f}));
  EXPECT_EQ(sink.info.str(), "");

  // Integer operands are not folded by the products.
  TIntermConstantUnion* iv = Ints({1, 2, 3});
  // Calls fold with the specific product operator, so the refusal is seen directly as null plus a
  // message. One integer operand is enough for it, as the matrix here holds floats.
  EXPECT_EQ(iv->fold(EOpVectorTimesMatrix, M(), sink), nullptr);
  EXPECT_EQ(sink.info.str(), "INTERNAL ERROR: 0:? : Constant Folding cannot be done for vector times matrix\n");
}

TEST_F(OperatorFold, UnaryFolds) {
  struct Case {
    const char* name;
    TOperator op;
    std::initializer_list<float> in;
    std::vector<uint32_t> out;
  };
  // roundEven sends ties to the even neighbour, 2.5 to 2 and 3.5 to 4, while round sends them up,
  // 2.5 to 3 and -2.5 to -2. 3e9 is beyond the int range, so roundEven must not go through an int.
  // fract subtracts the floor: -0.25 - (-1) = 0.75. Because bits are compared, negating -0.0 must
  // give +0.0, and sign must return -0.0 for -0.0. The derivative of a constant is 0.
  const Case cases[] = {
      {"roundEven 2.5", EOpRoundEven, {2.5f}, FloatBits({2.0f})},
      {"roundEven 3.5", EOpRoundEven, {3.5f}, FloatBits({4.0f})},
      {"roundEven -2.5", EOpRoundEven, {-2.5f}, FloatBits({-2.0f})},
      {"roundEven 2.6", EOpRoundEven, {2.6f}, FloatBits({3.0f})},
      {"roundEven of 3e9", EOpRoundEven, {3.0e9f}, FloatBits({3.0e9f})},
      {"roundEven of infinity", EOpRoundEven, {-INFINITY}, FloatBits({-INFINITY})},
      {"roundEven 4.5", EOpRoundEven, {4.5f}, FloatBits({4.0f})},
      {"roundEven -3.5", EOpRoundEven, {-3.5f}, FloatBits({-4.0f})},
      {"round -2.5", EOpRound, {-2.5f}, FloatBits({-2.0f})},
      {"round 2.5", EOpRound, {2.5f}, FloatBits({3.0f})},
      {"trunc", EOpTrunc, {-2.7f, 2.7f}, FloatBits({-2.0f, 2.0f})},
      {"fract", EOpFract, {-0.25f}, FloatBits({0.75f})},
      {"ceil", EOpCeil, {1.25f}, FloatBits({2.0f})},
      // pi/180 and 180/pi rounded to single precision; radians(180) is the
      // float nearest pi and degrees(0.5) half of 180/pi.
      {"radians", EOpRadians, {1.0f, 180.0f}, U({0x3C8EFA35, 0x40490FDB})},
      {"degrees", EOpDegrees, {1.0f, 0.5f}, U({0x42652EE1, 0x41E52EE1})},
      {"negate", EOpNegative, {1.0f, -0.0f}, FloatBits({-1.0f, 0.0f})},
      {"abs", EOpAbs, {-3.5f}, FloatBits({3.5f})},
      {"sign", EOpSign, {2.0f, -7.0f, -0.0f}, FloatBits({1.0f, -1.0f, -0.0f})},
      {"sqrt", EOpSqrt, {16.0f}, FloatBits({4.0f})},
      {"inversesqrt", EOpInverseSqrt, {4.0f}, FloatBits({0.5f})},
      {"dFdx", EOpDFdx, {5.0f}, FloatBits({0.0f})},
      {"floatBitsToUint", EOpFloatBitsToUint, {1.0f}, U({0x3F800000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIntermConstantUnion* operand = Floats(c.in);
    // A null second operand selects the unary fold.
    TIntermTyped* r = operand->fold(c.op, nullptr, sink);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RawBits(Cells(r, static_cast<int>(c.out.size()))), c.out);
  }
  EXPECT_EQ(sink.info.str(), "");

  // Results typed by the operation.
  TIntermTyped* length = Unary(EOpLength, Floats({1.0f, 2.0f, 2.0f}));
  ASSERT_NE(length, nullptr);
  EXPECT_TRUE(length->getTypeRef() == Scalar(EbtFloat));
  EXPECT_EQ(RawBits(Cells(length, 1)), FloatBits({3.0f}));
  TIntermTyped* normalized = Floats({3.0f, 4.0f})->fold(EOpNormalize, nullptr, sink);
  // The expected values multiply by the rounded reciprocal of the length, because dividing
  // directly can round differently and the comparison is by bits.
  EXPECT_EQ(RawBits(Cells(normalized, 2)), FloatBits({3.0f * (1.0f / 5.0f), 4.0f * (1.0f / 5.0f)}));
  TIntermTyped* all = Bools({true, true})->fold(EOpAll, nullptr, sink);
  EXPECT_TRUE(all->getTypeRef() == Scalar(EbtBool));
  EXPECT_TRUE(Cells(all, 1)[0].getBConst());
  EXPECT_FALSE(Cells(Bools({true, false})->fold(EOpAll, nullptr, sink), 1)[0].getBConst());
  EXPECT_TRUE(Cells(Bools({false, true})->fold(EOpAny, nullptr, sink), 1)[0].getBConst());
  EXPECT_FALSE(Cells(Bools({false, false})->fold(EOpAny, nullptr, sink), 1)[0].getBConst());
  TIntermTyped* bits = Floats({1.0f, 2.0f})->fold(EOpFloatBitsToInt, nullptr, sink);
  // The node's type and the cell's tag are separate and both have to change to int.
  EXPECT_EQ(bits->getBasicType(), EbtInt);
  EXPECT_EQ(Cells(bits, 1)[0].getType(), EbtInt);
  // The bits are reinterpreted, not converted: 0x40000000 is the pattern of 2.0f, whereas a
  // conversion would give 1073741824.0.
  TIntermTyped* back = Ints({0x40000000})->fold(EOpIntBitsToFloat, nullptr, sink);
  EXPECT_EQ(back->getBasicType(), EbtFloat);
  EXPECT_EQ(Cells(back, 1)[0].getFConst(), 2.0f);
  EXPECT_EQ(RawBits(Cells(Bools({true, false})->fold(EOpVectorLogicalNot, nullptr, sink), 2)), U({0, 1}));

  // Integer negation and absolute value wrap rather than overflow.
  EXPECT_EQ(RawBits(Cells(Unary(EOpNegative, Ints({INT_MIN, 5})), 2)), U({INT_MIN, -5}));
  EXPECT_EQ(RawBits(Cells(Ints({INT_MIN, -4})->fold(EOpAbs, nullptr, sink), 2)), U({INT_MIN, 4}));
  // Unsigned negation counts modulo 2^32, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(RawBits(Cells(Uints({1})->fold(EOpNegative, nullptr, sink), 1)), U({0xFFFFFFFF}));
  EXPECT_EQ(RawBits(Cells(Ints({5, 0, -9})->fold(EOpSign, nullptr, sink), 3)), U({1, 0, -1}));
  EXPECT_EQ(RawBits(Cells(Ints({0})->fold(EOpBitwiseNot, nullptr, sink), 1)), U({-1}));
  EXPECT_TRUE(Cells(Unary(EOpLogicalNot, Bools({false})), 1)[0].getBConst());
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(OperatorFold, RefusedFoldsAreInternalErrors) {
  struct Case {
    const char* name;
    TIntermConstantUnion* operand;
    TOperator op;
    TIntermConstantUnion* other;
    const char* message;
  };
  // An operator that is no unary fold at all reports an invalid unary operator, while a known one
  // with an unsuitable operand type or shape reports that it was not folded. The binary side
  // likewise separates invalid operators from operand types that can't be folded. modf is the
  // exception: it returns null and reports nothing.
  const Case cases[] = {
      {"bitwise not of a float", Floats({1.0f}), EOpBitwiseNot, nullptr,
       "INTERNAL ERROR: 0:? : Unary operation not folded into constant\n"},
      {"logical not of an int", Ints({1}), EOpLogicalNot, nullptr,
       "INTERNAL ERROR: 0:? : Unary operation not folded into constant\n"},
      {"negate of a bool", Bools({true}), EOpNegative, nullptr,
       "INTERNAL ERROR: 0:? : Unary operation not folded into constant\n"},
      {"outer product of one operand", Floats({1.0f, 2.0f}), EOpOuterProduct, nullptr,
       "INTERNAL ERROR: 0:? : Invalid unary operator for constant folding\n"},
      {"pack of three components", Floats({1.0f, 2.0f, 3.0f}), EOpPackHalf2x16, nullptr,
       "INTERNAL ERROR: 0:? : Unary operation not folded into constant\n"},
      {"determinant of a non-square matrix", Floats({1, 2, 3, 4, 5, 6}, Mat(2, 3)), EOpDeterminant, nullptr,
       "INTERNAL ERROR: 0:? : Unary operation not folded into constant\n"},
      {"index", Floats({1.0f, 2.0f}), EOpIndexDirect, Ints({0}),
       "INTERNAL ERROR: 0:? : Invalid binary operator for constant folding\n"},
      {"assignment", Floats({1.0f}), EOpAssign, Floats({2.0f}),
       "INTERNAL ERROR: 0:? : Invalid binary operator for constant folding\n"},
      {"divide bools", Bools({true}), EOpDiv, Bools({true}),
       "INTERNAL ERROR: 0:? : Constant folding cannot be done for \"/\"\n"},
      {"matrix times int vector", Floats({1, 2, 3, 4}, Mat(2, 2)), EOpMatrixTimesVector, Ints({1, 2}),
       "INTERNAL ERROR: 0:? : Constant Folding cannot be done for matrix times vector\n"},
      {"matrix multiply of ints", Floats({1, 2, 3, 4}, Mat(2, 2)), EOpMatrixTimesMatrix, Ints({1, 2, 3, 4}),
       "INTERNAL ERROR: 0:? : Constant Folding cannot be done for matrix multiply\n"},
      {"modf", Floats({1.5f}), EOpModf, Floats({0.0f}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each fold, so an empty expected message really means that this fold was
    // silent.
    sink.info.erase();
    EXPECT_EQ(c.operand->fold(c.op, c.other, sink), nullptr);
    EXPECT_EQ(sink.info.str(), c.message);
  }
  // Bool cells under arithmetic give int 0.
  auto cells = Cells(Bools({true})->fold(EOpAdd, Bools({true}), sink), 1);
  // Addition of bools folds to a value, unlike the division of bools in the table, which is
  // refused.
  EXPECT_EQ(cells[0].getType(), EbtInt);
  EXPECT_EQ(cells[0].getBits(), 0u);
  // The caller keeps its operator node when the fold is refused.
  sink.info.erase();
  // The builder's result is not null even though the fold failed, so a caller must ask for a
  // constant node to learn whether folding took place.
  TIntermTyped* kept = intermediate->addUnaryMath(EOpAbs, Bools({true}), 0, *table);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->getAsUnaryNode(), nullptr);
}

}  // namespace
