/*
 * Checks how the tree builder types, folds and refuses operators: operands go in as hand-made
 * symbols or constants, and the returned node, its operator, type, qualifier and line are compared
 * with expected values. Two tests run mainly from tables, while the others walk through single
 * calls, some of which reuse nodes built earlier in the same test. A null return means refusal,
 * and the text gathered in the sink separates silent refusals from internal errors. That text is
 * compared as a whole, so where a test provokes an error on purpose, the provoking call has to
 * stay last.
 */
#include <climits>
#include <cmath>
#include <limits>

#include "fold_fixture.h"

namespace {

using fold::Mat;
using fold::Scalar;
using fold::Vec;

// Adds no members of its own. Googletest builds a new fixture object for each TEST_F, so a test
// must create the nodes it needs and cannot pick up those of another.
class Promote : public fold::FoldTest {};

// One row of the binary table. In a refused row the last two fields are fillers (EOpNull and an
// empty type) that the loop does not read.
struct BinaryCase {
  const char* name;
  bool assign;  // built with addAssign instead of addBinaryMath
  TOperator op;
  TType left, right;
  bool accepted;
  // Can differ from op, because multiplication is specialised by operand shape: EOpMul on a vec3
  // and a mat4x3 must come back as EOpVectorTimesMatrix, while vec3 * vec3 stays EOpMul.
  TOperator resultOp;
  TType result;
};

TEST_F(Promote, OperandTypesToOperatorAndResult) {
  // Both structs hold a single float field, but each has its own field list. The table accepts s1
  // == s1 and refuses s1 == s2, so having the same fields is not enough for two struct types to
  // match.
  TType s1(EbtStruct);
  TTypeList* list = new TTypeList;
  list->push_back({new TType(EbtFloat), 1});
  s1.setStruct(list);
  TType s2(EbtStruct);
  TTypeList* other = new TTypeList;
  other->push_back({new TType(EbtFloat), 1});
  s2.setStruct(other);
  // Used to show that arrays may be assigned but not compared. The accepted assignment row gives
  // its expected type as a plain float.
  TType floatArray = Scalar(EbtFloat);
  floatArray.setArray(true);
  floatArray.setArraySize(2);
  // Serves as operand and as expected result. Equality gives one bool even for vectors, so vec3 !=
  // vec3 expects this type and not a vector of three bools.
  const TType b1 = Scalar(EbtBool);

  // Mat takes columns first, then rows. A vector on the left needs one component per row and
  // yields one per column: vec3 * mat4x3 gives vec4, and vec4 * mat4x3 is refused. For two
  // matrices the left columns must equal the right rows, so mat3x2 * mat2x3 gives a 2 by 2 matrix.
  // The assigning forms must also keep the left type, which is why vec2 *= mat3x2 is refused: its
  // product would be a vec3.
  const BinaryCase cases[] = {
      {"int + float", false, EOpAdd, Scalar(EbtInt), Scalar(EbtFloat), false, EOpNull, {}},
      {"vec3 * mat4x3", false, EOpMul, Vec(EbtFloat, 3), Mat(4, 3), true, EOpVectorTimesMatrix, Vec(EbtFloat, 4)},
      {"vec4 * mat4x3", false, EOpMul, Vec(EbtFloat, 4), Mat(4, 3), false, EOpNull, {}},
      {"mat2x3 * vec2", false, EOpMul, Mat(2, 3), Vec(EbtFloat, 2), true, EOpMatrixTimesVector, Vec(EbtFloat, 3)},
      {"mat2x3 * vec3", false, EOpMul, Mat(2, 3), Vec(EbtFloat, 3), false, EOpNull, {}},
      {"mat3x2 * mat2x3", false, EOpMul, Mat(3, 2), Mat(2, 3), true, EOpMatrixTimesMatrix, Mat(2, 2)},
      {"mat2x3 * mat3x2", false, EOpMul, Mat(2, 3), Mat(3, 2), true, EOpMatrixTimesMatrix, Mat(3, 3)},
      {"mat2 * mat3", false, EOpMul, Mat(2, 2), Mat(3, 3), false, EOpNull, {}},
      {"float * vec4", false, EOpMul, Scalar(EbtFloat), Vec(EbtFloat, 4), true, EOpVectorTimesScalar, Vec(EbtFloat, 4)},
      {"vec4 * float", false, EOpMul, Vec(EbtFloat, 4), Scalar(EbtFloat), true, EOpVectorTimesScalar, Vec(EbtFloat, 4)},
      {"float * mat3", false, EOpMul, Scalar(EbtFloat), Mat(3, 3), true, EOpMatrixTimesScalar, Mat(3, 3)},
      {"mat3 * float", false, EOpMul, Mat(3, 3), Scalar(EbtFloat), true, EOpMatrixTimesScalar, Mat(3, 3)},
      {"vec3 * vec3", false, EOpMul, Vec(EbtFloat, 3), Vec(EbtFloat, 3), true, EOpMul, Vec(EbtFloat, 3)},
      {"vec3 * vec2", false, EOpMul, Vec(EbtFloat, 3), Vec(EbtFloat, 2), false, EOpNull, {}},
      {"struct == same struct", false, EOpEqual, s1, s1, true, EOpEqual, b1},
      {"struct == other struct", false, EOpEqual, s1, s2, false, EOpNull, {}},
      {"vec3 != vec3", false, EOpNotEqual, Vec(EbtFloat, 3), Vec(EbtFloat, 3), true, EOpNotEqual, b1},
      {"float[2] == float[2]", false, EOpEqual, floatArray, floatArray, false, EOpNull, {}},
      {"vec2 < vec2", false, EOpLessThan, Vec(EbtFloat, 2), Vec(EbtFloat, 2), false, EOpNull, {}},
      {"int < int", false, EOpLessThan, Scalar(EbtInt), Scalar(EbtInt), true, EOpLessThan, b1},
      {"uint >= uint", false, EOpGreaterThanEqual, Scalar(EbtUInt), Scalar(EbtUInt), true, EOpGreaterThanEqual, b1},
      {"bool && bool", false, EOpLogicalAnd, b1, b1, true, EOpLogicalAnd, b1},
      {"float || float", false, EOpLogicalOr, Scalar(EbtFloat), Scalar(EbtFloat), false, EOpNull, {}},
      {"vec2 + vec4", false, EOpAdd, Vec(EbtFloat, 2), Vec(EbtFloat, 4), false, EOpNull, {}},
      {"vec4 - vec4", false, EOpSub, Vec(EbtFloat, 4), Vec(EbtFloat, 4), true, EOpSub, Vec(EbtFloat, 4)},
      {"vec3 / float", false, EOpDiv, Vec(EbtFloat, 3), Scalar(EbtFloat), true, EOpDiv, Vec(EbtFloat, 3)},
      {"float - vec3", false, EOpSub, Scalar(EbtFloat), Vec(EbtFloat, 3), true, EOpSub, Vec(EbtFloat, 3)},
      {"vec2 + mat2", false, EOpAdd, Vec(EbtFloat, 2), Mat(2, 2), false, EOpNull, {}},
      {"mat2 + mat2", false, EOpAdd, Mat(2, 2), Mat(2, 2), true, EOpAdd, Mat(2, 2)},
      {"mat2 + mat2x3", false, EOpAdd, Mat(2, 2), Mat(2, 3), false, EOpNull, {}},
      {"mat2 + vec2", false, EOpAdd, Mat(2, 2), Vec(EbtFloat, 2), false, EOpNull, {}},
      {"int << uint", false, EOpLeftShift, Scalar(EbtInt), Scalar(EbtUInt), true, EOpLeftShift, Scalar(EbtInt)},
      {"ivec3 >> int", false, EOpRightShift, Vec(EbtInt, 3), Scalar(EbtInt), true, EOpRightShift, Vec(EbtInt, 3)},
      {"float << int", false, EOpLeftShift, Scalar(EbtFloat), Scalar(EbtInt), false, EOpNull, {}},
      {"ivec2 & int", false, EOpAnd, Vec(EbtInt, 2), Scalar(EbtInt), true, EOpAnd, Vec(EbtInt, 2)},
      {"uint | uvec3", false, EOpInclusiveOr, Scalar(EbtUInt), Vec(EbtUInt, 3), true, EOpInclusiveOr, Vec(EbtUInt, 3)},
      {"ivec2 ^ ivec3", false, EOpExclusiveOr, Vec(EbtInt, 2), Vec(EbtInt, 3), false, EOpNull, {}},
      {"float & float", false, EOpAnd, Scalar(EbtFloat), Scalar(EbtFloat), false, EOpNull, {}},
      {"ivec3 % int", false, EOpMod, Vec(EbtInt, 3), Scalar(EbtInt), true, EOpMod, Vec(EbtInt, 3)},
      {"int % ivec2", false, EOpMod, Scalar(EbtInt), Vec(EbtInt, 2), true, EOpMod, Vec(EbtInt, 2)},
      {"float % float", false, EOpMod, Scalar(EbtFloat), Scalar(EbtFloat), false, EOpNull, {}},
      // Assignments.
      {"vec2 += vec4", true, EOpAddAssign, Vec(EbtFloat, 2), Vec(EbtFloat, 4), false, EOpNull, {}},
      {"vec4 += vec4", true, EOpAddAssign, Vec(EbtFloat, 4), Vec(EbtFloat, 4), true, EOpAddAssign, Vec(EbtFloat, 4)},
      {"mat3 *= vec3", true, EOpMulAssign, Mat(3, 3), Vec(EbtFloat, 3), false, EOpNull, {}},
      {"mat3 *= mat3", true, EOpMulAssign, Mat(3, 3), Mat(3, 3), true, EOpMatrixTimesMatrixAssign, Mat(3, 3)},
      {"mat2x3 *= mat2", true, EOpMulAssign, Mat(2, 3), Mat(2, 2), true, EOpMatrixTimesMatrixAssign, Mat(2, 3)},
      {"vec3 *= mat3", true, EOpMulAssign, Vec(EbtFloat, 3), Mat(3, 3), true, EOpVectorTimesMatrixAssign,
       Vec(EbtFloat, 3)},
      {"vec2 *= mat3x2", true, EOpMulAssign, Vec(EbtFloat, 2), Mat(3, 2), false, EOpNull, {}},
      {"vec2 *= float", true, EOpMulAssign, Vec(EbtFloat, 2), Scalar(EbtFloat), true, EOpVectorTimesScalarAssign,
       Vec(EbtFloat, 2)},
      {"mat2 *= float", true, EOpMulAssign, Mat(2, 2), Scalar(EbtFloat), true, EOpMatrixTimesScalarAssign, Mat(2, 2)},
      {"float *= vec2", true, EOpMulAssign, Scalar(EbtFloat), Vec(EbtFloat, 2), false, EOpNull, {}},
      {"ivec2 &= int", true, EOpAndAssign, Vec(EbtInt, 2), Scalar(EbtInt), true, EOpAndAssign, Vec(EbtInt, 2)},
      {"int |= ivec2", true, EOpInclusiveOrAssign, Scalar(EbtInt), Vec(EbtInt, 2), false, EOpNull, {}},
      {"vec3 = vec3", true, EOpAssign, Vec(EbtFloat, 3), Vec(EbtFloat, 3), true, EOpAssign, Vec(EbtFloat, 3)},
      {"vec3 = vec2", true, EOpAssign, Vec(EbtFloat, 3), Vec(EbtFloat, 2), false, EOpNull, {}},
      {"float = int", true, EOpAssign, Scalar(EbtFloat), Scalar(EbtInt), false, EOpNull, {}},
      {"float[2] = float[2]", true, EOpAssign, floatArray, floatArray, true, EOpAssign, Scalar(EbtFloat)},
  };
  for (const BinaryCase& c : cases) {
    // Every row runs through the same assertions, so without the name a failure would not tell
    // which row caused it.
    SCOPED_TRACE(c.name);
    // The 3 passed here is the source line that the last check of the loop expects on the node.
    TIntermTyped* node = c.assign ? intermediate->addAssign(c.op, Sym(c.left), Sym(c.right), 3)
                                  : intermediate->addBinaryMath(c.op, Sym(c.left), Sym(c.right), 3, *table);
    if (!c.accepted) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    // Fatal on purpose, since the node is dereferenced next. A failure here leaves the test, so
    // later rows are not run.
    ASSERT_NE(node, nullptr);
    TIntermBinary* b = node->getAsBinaryNode();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getOp(), c.resultOp);
    EXPECT_TRUE(b->getTypeRef() == c.result) << b->getTypeRef().getCompleteString().c_str();
    EXPECT_EQ(b->getQualifier(), EvqTemporary);
    EXPECT_EQ(b->getLine(), 3);
  }
  // Refusals are silent.
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(Promote, UnaryOperands) {
  // There is no column for the result type because an accepted node is expected to have the type
  // of its operand. That includes EOpLength, which at this stage still carries vec3 and not float.
  struct Case {
    TOperator op;
    TType operand;
    bool accepted;
  };
  const Case cases[] = {
      {EOpNegative, Vec(EbtFloat, 3), true},   {EOpNegative, Mat(2, 2), true},
      {EOpNegative, Scalar(EbtBool), false},   {EOpPostIncrement, Vec(EbtUInt, 2), true},
      {EOpLogicalNot, Scalar(EbtBool), true},  {EOpLogicalNot, Vec(EbtBool, 2), false},
      {EOpLogicalNot, Scalar(EbtInt), false},  {EOpBitwiseNot, Vec(EbtInt, 4), true},
      {EOpBitwiseNot, Scalar(EbtFloat), false}, {EOpSin, Scalar(EbtFloat), true},
      {EOpSin, Scalar(EbtInt), false},         {EOpLength, Vec(EbtFloat, 3), true},
  };
  for (const Case& c : cases) {
    // The pointer is kept so the test can check that the node holds this very symbol. Its line, 9,
    // is what the node must take over, as the call below passes 0.
    TIntermSymbol* operand = Sym(c.operand, 9);
    TIntermTyped* node = intermediate->addUnaryMath(c.op, operand, 0, *table);
    EXPECT_EQ(node != nullptr, c.accepted) << c.op;
    // Skips refused rows, and also a row that was wrongly refused, so one failure does not stop
    // the table or lead to a null dereference.
    if (node == nullptr) continue;
    ASSERT_NE(node->getAsUnaryNode(), nullptr);
    EXPECT_EQ(node->getAsUnaryNode()->getOperand(), operand);
    EXPECT_EQ(node->getLine(), 9);  // the child's line when none is given
    EXPECT_TRUE(node->getTypeRef() == c.operand);
  }
  // The unchecked group keeps the type the caller gave the node.
  TIntermUnary* any = new TIntermUnary(EOpAny, TType(EbtBool, EvqTemporary, 1));
  // The operand has three components while the node was made as a single bool. promote must
  // succeed and leave that size at 1, unlike the rows above, where the result follows the operand.
  any->setOperand(Sym(Vec(EbtBool, 3)));
  EXPECT_TRUE(any->promote(sink));
  EXPECT_TRUE(any->getTypeRef() == Scalar(EbtBool));

  // A null operand is reported, unlike a wrong type. The message carries the given line as 0:4,
  // and because the whole log is compared, this also proves that the refusals above wrote nothing.
  EXPECT_EQ(intermediate->addUnaryMath(EOpNegative, nullptr, 4, *table), nullptr);
  EXPECT_EQ(sink.info.str(), "INTERNAL ERROR: 0:4: Bad type in AddUnaryMath\n");
}

TEST_F(Promote, ConversionsOfConstantsAndNodes) {
  // float(3) on an int constant: a new constant, no unary node.
  TIntermTyped* f = intermediate->addUnaryMath(EOpConstructFloat, Ints({3}), 0, *table);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->getAsConstantUnion(), nullptr);
  EXPECT_EQ(f->getBasicType(), EbtFloat);
  auto cells = Cells(f, 1);
  // The node's type and the tag inside each cell are stored separately, so a conversion has to
  // update both.
  EXPECT_EQ(cells[0].getType(), EbtFloat);
  EXPECT_EQ(cells[0].getBits(), fold::Bits(3.0f));

  // Going from int to uint keeps the bit pattern: -1 becomes 0xFFFFFFFF, and only the tag and type
  // change.
  TIntermTyped* u = intermediate->addUnaryMath(EOpConstructUint, Ints({-1}), 0, *table);
  cells = Cells(u, 1);
  EXPECT_EQ(cells[0].getBits(), 0xFFFFFFFFu);
  EXPECT_EQ(cells[0].getType(), EbtUInt);
  EXPECT_EQ(u->getBasicType(), EbtUInt);
  EXPECT_EQ(u->getQualifier(), EvqConst);

  // A non-constant ivec3 to float: a conversion node of type vec3.
  TIntermSymbol* iv = Sym(Vec(EbtInt, 3), 6);
  TIntermTyped* conv = intermediate->addConversion(EOpConstructFloat, Vec(EbtFloat, 3), iv);
  ASSERT_NE(conv, nullptr);
  ASSERT_NE(conv->getAsUnaryNode(), nullptr);
  EXPECT_EQ(conv->getAsUnaryNode()->getOp(), EOpConvIntToFloat);
  EXPECT_EQ(conv->getAsUnaryNode()->getOperand(), iv);
  EXPECT_TRUE(conv->getTypeRef() == Vec(EbtFloat, 3));
  EXPECT_EQ(conv->getLine(), 6);

  // Same type: the node itself; other basic types without a constructor: null.
  EXPECT_EQ(intermediate->addConversion(EOpAdd, Vec(EbtInt, 3), iv), iv);
  // EOpAdd is not a constructor, so it gives no licence to turn int into float; mixed arithmetic
  // has to be refused and not converted quietly.
  EXPECT_EQ(intermediate->addConversion(EOpAdd, Vec(EbtFloat, 3), iv), nullptr);
  EXPECT_EQ(intermediate->addConversion(EOpConstructFloat, Scalar(EbtFloat), Sym(TType(EbtSampler3D))), nullptr);
  // Shifts are the exception to the rule above: operands of different integer types may meet, in
  // keeping with the accepted int << uint row of the binary table.
  EXPECT_EQ(intermediate->addConversion(EOpLeftShift, Scalar(EbtUInt), Sym(Scalar(EbtInt))) != nullptr, true);
  // Must come before the next call, which writes to the sink on purpose.
  EXPECT_EQ(sink.info.str(), "");

  // A pair without a conversion operator is an internal error.
  EXPECT_EQ(intermediate->addConversion(EOpConstructFloat, Scalar(EbtFloat), Sym(Vec(EbtFloat, 2), 5)), nullptr);
  // The basic type is float on both sides, but vec2 and float differ in size, so the node cannot
  // be returned as it is, and no operator converts float to float. The 5 is the line of the
  // operand.
  EXPECT_EQ(sink.info.str(), "INTERNAL ERROR: 0:5: Bad promotion node\n");
}

TEST_F(Promote, ConversionTableAndSaturation) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected value is held as raw 32 bits so that int, uint and bool results fit one column;
  // -2, for example, is stored as 0xFFFFFFFE. The tag then tells equal bit patterns apart.
  struct FloatCase {
    TOperator op;
    float value;
    uint32_t bits;
    TBasicType tag;
  };
  // Fractions are cut toward zero, so -2.7 gives -2. In C++ a cast of an out-of-range float or a
  // NaN to int is undefined, so these results depend on explicit handling in the converter. The
  // uint rows follow the signed range: 3.0e9 would fit in 32 unsigned bits, yet INT_MAX is
  // expected. Bool tests the float itself, so -0.5 is true although it would truncate to 0.
  const FloatCase cases[] = {
      {EOpConstructUint, -1.0f, 0xFFFFFFFFu, EbtUInt},
      {EOpConstructInt, -2.7f, static_cast<uint32_t>(-2), EbtInt},
      {EOpConstructUint, 2.7f, 2u, EbtUInt},
      {EOpConstructInt, 3.0e9f, static_cast<uint32_t>(INT_MAX), EbtInt},
      {EOpConstructUint, 3.0e9f, static_cast<uint32_t>(INT_MAX), EbtUInt},
      {EOpConstructInt, -inf, static_cast<uint32_t>(INT_MIN), EbtInt},
      {EOpConstructInt, nan, 0u, EbtInt},
      {EOpConstructBool, 0.0f, 0u, EbtBool},
      {EOpConstructBool, -0.5f, 1u, EbtBool},
  };
  for (const FloatCase& c : cases) {
    TIntermTyped* r = intermediate->addUnaryMath(c.op, Floats({c.value}), 0, *table);
    auto cells = Cells(r, 1);
    // Guards the reads of cells[0] below.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].getBits(), c.bits) << c.value;
    EXPECT_EQ(cells[0].getType(), c.tag) << c.value;
  }
  auto cells = Cells(intermediate->addUnaryMath(EOpConstructFloat, Bools({true}), 0, *table), 1);
  EXPECT_EQ(cells[0].getBits(), fold::Bits(1.0f));
  // A float has 24 significant bits, so 4294967295 rounds up to 4294967296. Reading the cell as
  // signed would give -1.0 instead.
  cells = Cells(intermediate->addUnaryMath(EOpConstructFloat, Uints({0xFFFFFFFFu}), 0, *table), 1);
  EXPECT_EQ(cells[0].getBits(), fold::Bits(4294967296.0f));
  cells = Cells(intermediate->addUnaryMath(EOpConstructInt, Bools({true}), 0, *table), 1);
  EXPECT_EQ(cells[0].getBits(), 1u);
  EXPECT_EQ(cells[0].getType(), EbtInt);
  // Any non-zero int becomes exactly 1; the bits of -5 must not be carried over.
  cells = Cells(intermediate->addUnaryMath(EOpConstructBool, Ints({-5}), 0, *table), 1);
  EXPECT_EQ(cells[0].getBits(), 1u);
  // A whole vector is converted cell by cell and keeps its shape.
  TIntermTyped* v = intermediate->addUnaryMath(EOpConstructInt, Floats({1.5f, -1.5f, 9.9f}), 0, *table);
  EXPECT_EQ(RawBits(Cells(v, 3)), (std::vector<uint32_t>{1u, static_cast<uint32_t>(-1), 9u}));
  EXPECT_TRUE(v->getTypeRef() == Vec(EbtInt, 3));
  // Saturating, truncating and replacing NaN are all silent.
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(Promote, SelectionsCommasIndexesAndAggregates) {
  // These two nodes are reused throughout the test, and comparing pointers shows when the builder
  // hands back an existing node instead of a new one.
  TIntermConstantUnion* one = Floats({1.0f});
  TIntermConstantUnion* two = Floats({2.0f});
  // A constant condition is resolved at once: the chosen branch itself is returned and no
  // selection node is made.
  EXPECT_EQ(intermediate->addSelection(Bools({true}), one, two, 1), one);
  EXPECT_EQ(intermediate->addSelection(Bools({false}), one, two, 1), two);
  TIntermTyped* sel = intermediate->addSelection(Sym(Scalar(EbtBool)), one, Sym(Scalar(EbtFloat)), 2);
  ASSERT_NE(sel, nullptr);
  ASSERT_NE(sel->getAsSelectionNode(), nullptr);
  EXPECT_FALSE(sel->getAsSelectionNode()->isSwitch());
  // The condition and the second branch are symbols here, so the EvqConst qualifier alone does not
  // show that a node has a constant value.
  EXPECT_EQ(sel->getQualifier(), EvqConst);  // a copy of the first branch's type
  // The branches are float and int, and a selection does not convert one to match the other.
  EXPECT_EQ(intermediate->addSelection(Sym(Scalar(EbtBool)), one, Ints({2}), 2), nullptr);

  // The overload taking a node pair builds an if statement, which has type void and may lack an
  // else branch.
  TIntermNode* ifNode = intermediate->addSelection(Sym(Scalar(EbtBool)), TIntermNodePair{one, nullptr}, 4);
  ASSERT_NE(ifNode->getAsSelectionNode(), nullptr);
  EXPECT_EQ(ifNode->getAsSelectionNode()->getBasicType(), EbtVoid);
  // Passing an aggregate as the body selects the switch form, which has no false block.
  TIntermNode* sw = intermediate->addSelection(Sym(Scalar(EbtInt)), new TIntermAggregate(EOpSequence), 5);
  EXPECT_TRUE(sw->getAsSelectionNode()->isSwitch());
  EXPECT_EQ(sw->getAsSelectionNode()->getFalseBlock(), nullptr);

  // With two constants the left one can be dropped, so the right node itself comes back. In the
  // next call the left side is a symbol, so both operands are kept in an EOpComma aggregate.
  EXPECT_EQ(intermediate->addComma(one, two, 3), two);
  TIntermTyped* comma = intermediate->addComma(Sym(Scalar(EbtInt)), Floats({1.0f, 2.0f}), 3);
  ASSERT_NE(comma->getAsAggregate(), nullptr);
  EXPECT_EQ(comma->getAsAggregate()->getOp(), EOpComma);
  EXPECT_TRUE(comma->getTypeRef() == Vec(EbtFloat, 2));
  // The right operand is constant, but the comma expression as a whole is not, so the qualifier
  // must not be copied along with the type.
  EXPECT_EQ(comma->getQualifier(), EvqTemporary);
  EXPECT_EQ(comma->getAsAggregate()->getSequence().size(), 2u);

  TIntermTyped* index = intermediate->addIndex(EOpIndexDirect, Sym(Vec(EbtFloat, 4)), Ints({2}), 0);
  ASSERT_NE(index->getAsBinaryNode(), nullptr);
  EXPECT_TRUE(index->getTypeRef() == Scalar(EbtFloat));
  EXPECT_EQ(index->getQualifier(), EvqTemporary);

  EXPECT_EQ(intermediate->growAggregate(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(intermediate->makeAggregate(nullptr, 1), nullptr);
  // Neither input is an aggregate, so a new one is made with both as children.
  TIntermAggregate* grown = intermediate->growAggregate(one, two, 0);
  EXPECT_EQ(grown->getSequence().size(), 2u);
  EXPECT_EQ(intermediate->growAggregate(grown, one, 7), grown);
  EXPECT_EQ(grown->getSequence().size(), 3u);
  EXPECT_EQ(grown->getLine(), 7);
  // A null node gives an empty aggregate here, whereas makeAggregate above returns null for it.
  TIntermTyped* empty = intermediate->setAggregateOperator(nullptr, EOpSequence, 0);
  ASSERT_NE(empty->getAsAggregate(), nullptr);
  EXPECT_TRUE(empty->getAsAggregate()->getSequence().empty());
  TIntermSymbol* lone = Sym(Scalar(EbtFloat), 8);
  TIntermTyped* wrapped = intermediate->setAggregateOperator(lone, EOpFunctionCall, 0);
  EXPECT_EQ(wrapped->getAsAggregate()->getSequence()[0], lone);
  EXPECT_EQ(wrapped->getLine(), 8);

  // Only the first 3 offsets count, as the second member says; the trailing 3 in the array must
  // not produce a fourth child.
  TVectorFields fields{{2, 0, 1, 3}, 3};
  TIntermAggregate* swizzle = intermediate->addSwizzle(fields, 6);
  ASSERT_EQ(swizzle->getSequence().size(), 3u);
  EXPECT_EQ(swizzle->getOp(), EOpSequence);
  const int expected[] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    TIntermConstantUnion* c = swizzle->getSequence()[i]->getAsConstantUnion();
    ASSERT_NE(c, nullptr);
    // Each offset becomes an int constant of its own, in the order written: 2, 0, 1.
    EXPECT_EQ(c->getUnionArrayPointer()[0].getIConst(), expected[i]);
    EXPECT_EQ(c->getQualifier(), EvqConst);
    EXPECT_EQ(c->getLine(), 6);
  }

  // Created without an operator, the root must leave postProcess as EOpSequence.
  TIntermAggregate* root = new TIntermAggregate;
  EXPECT_TRUE(intermediate->postProcess(root, EShLangVertex));
  EXPECT_EQ(root->getOp(), EOpSequence);
  TPragmaTable pragmas;
  pragmas[TString("debug")] = TString("on");
  root->addToPragmaTable(pragmas);
  // The root is not used after this call, so any further check on it belongs above.
  intermediate->remove(root);  // releases the pragma copy
  EXPECT_EQ(sink.info.str(), "");
}

}  // namespace
