/*
 * Builds small syntax trees by hand, dumps them as indented text and compares the result with
 * literals, so a change in wording, spacing or order makes a test fail. The tests create nodes
 * directly or through the small helpers and hand the root to Text, which runs outputTree and
 * returns what landed in the debug half of the fixture's sink. Internal errors land in the info
 * half instead, and a test must read that half before its next dump, because each dump starts by
 * erasing both.
 */
#include <string>

#include "frontend/intermediate.h"
#include "tree_fixture.h"

namespace {

using fetest::ArrayOf;
using fetest::Mat;
using fetest::Scalar;
using fetest::Vec;

class Dump : public fetest::PoolTest {
 protected:
  // Erasing both halves first keeps text from an earlier call in the same test out of the result
  // and out of sink.info. A null root is accepted and gives an empty string.
  std::string Text(TIntermNode* root) {
    sink.debug.erase();
    sink.info.erase();
    TIntermediate intermediate(sink);
    intermediate.outputTree(root);
    return sink.debug.str();
  }
  TInfoSink sink;
};

// Every symbol gets id 1, which does not appear in the dump. With line left at 0 the prefix reads
// "0:?".
TIntermSymbol* Sym(const char* name, TType t, int line = 0) {
  auto* s = new TIntermSymbol(1, TString(name), t);
  s->setLine(line);
  return s;
}

// The node receives a pointer and a type but no count, so values must supply as many cells as the
// type calls for, such as two for a vec2.
TIntermConstantUnion* Floats(std::initializer_list<float> values, TType t) {
  constUnion* cells = new constUnion[values.size()];
  size_t i = 0;
  for (float v : values) cells[i++].setFConst(v);
  return new TIntermConstantUnion(cells, t);
}

TEST_F(Dump, SymbolLinePrefixAndDepth) {
  auto* root = new TIntermAggregate(EOpSequence);
  auto* inner = new TIntermAggregate(EOpSequence);
  inner->setLine((5 << 16) | 0);
  inner->getSequence().push_back(Sym("name", Vec(EbtFloat, 4, EvqUniform), 3));
  root->getSequence().push_back(inner);
  // The "?" is followed by a blank of its own, a known line number is not, and each level adds two
  // blanks. The inner sequence at depth 1 therefore has three blanks after "5:?", and the symbol
  // at depth 2 has four after "0:3".
  EXPECT_EQ(Text(root),
            "0:? Sequence\n"
            "5:?   Sequence\n"
            "0:3    'name' (uniform 4-component vector of float)\n");
  EXPECT_EQ(sink.info.str(), "");
  Text(nullptr);
  EXPECT_EQ(sink.debug.str(), "");
}

TEST_F(Dump, LongSymbolNamesAreCut) {
  // The opening quote uses one of the 99 places, leaving 98 for the name; the closing quote, the
  // type and the newline are cut off too.
  std::string name(300, 'n');
  Text(Sym(name.c_str(), Scalar(EbtFloat), 1));
  // Prefix "0:1" then at most 99 characters of the 100-character line buffer.
  EXPECT_EQ(sink.debug.str(), "0:1'" + std::string(98, 'n'));
}

TEST_F(Dump, Constants) {
  struct Case {
    const char* name;
    TIntermConstantUnion* node;
    const char* text;
  };
  constUnion* ints = new constUnion[2];
  ints[0].setIConst(-3);
  // An unsigned cell is printed as a signed number labelled const int, so 0xFFFFFFFF is expected
  // as -1.
  ints[1].setUConst(0xFFFFFFFFu);
  constUnion* bools = new constUnion[2];
  bools[0].setBConst(true);
  bools[1].setBConst(false);
  // Declared with size 1 and then grown to a maximum of 2, this array prints two cells: the count
  // follows the maximum, not the declared size.
  TType grown = ArrayOf(Scalar(EbtFloat), 1);
  grown.setMaxArraySize(2);
  TType s = fetest::Struct("S", {Scalar(EbtFloat), Scalar(EbtFloat)});
  const Case cases[] = {
      {"const vec2", Floats({1.5f, -2.0f}, Vec(EbtFloat, 2, EvqConst)),
       "0:? 1.500000 (const float)\n0:? -2.000000 (const float)\n"},
      {"ints", new TIntermConstantUnion(ints, Vec(EbtInt, 2, EvqConst)),
       "0:? -3 (const int)\n0:? -1 (const int)\n"},
      {"bools", new TIntermConstantUnion(bools, Vec(EbtBool, 2, EvqConst)),
       "0:? true (const bool)\n0:? false (const bool)\n"},
      {"grown array", Floats({0.25f, 4.0f}, grown), "0:? 0.250000 (const float)\n0:? 4.000000 (const float)\n"},
      {"structure", Floats({1.0f, 2.0f}, s), "0:? 1.000000 (const float)\n0:? 2.000000 (const float)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.node), c.text) << c.name;
    EXPECT_EQ(sink.info.str(), "") << c.name;
  }
}

TEST_F(Dump, UnknownConstantTagIsAnInternalErrorInTheInfoText) {
  constUnion* cells = new constUnion[2];
  cells[0].setFConst(1.0f);
  cells[1].setBits(7, EbtSampler2D);
  auto* node = new TIntermConstantUnion(cells, Vec(EbtFloat, 2));
  node->setLine(7);
  Text(node);
  EXPECT_EQ(sink.info.str(), "INTERNAL ERROR: 0:7: Unknown constant\n");
  // The prefix is written before the cell's tag is examined, so the unknown cell leaves a bare
  // "0:7" without a newline. The cell before it is already out in full.
  EXPECT_EQ(sink.debug.str(), "0:71.000000 (const float)\n0:7");
}

TEST_F(Dump, OperatorNodes) {
  // These helpers take a plain int so that the table can also pass operator numbers such as 193 or
  // 323. The nodes have no children, which limits each dump to the node's own text.
  auto binary = [](int op, TType t) {
    auto* b = new TIntermBinary(static_cast<TOperator>(op));
    b->setType(t);
    return b;
  };
  auto unary = [](int op) { return new TIntermUnary(static_cast<TOperator>(op)); };
  auto aggregate = [](int op, TType t, const char* name = "") {
    auto* a = new TIntermAggregate(static_cast<TOperator>(op));
    a->setType(t);
    a->setName(TString(name));
    return a;
  };
  struct Case {
    TIntermNode* node;
    const char* text;
  };
  // An operator without a name gets a fallback that depends on the node class. The unary and
  // aggregate fallbacks contain a newline themselves, which pushes the type onto a line of its
  // own. Number 322 still has a name, while 323 falls back.
  const Case cases[] = {
      {binary(EOpAdd, Vec(EbtFloat, 3)), "0:? add (3-component vector of float)\n"},
      {binary(EOpVectorTimesMatrixAssign, Vec(EbtFloat, 2)),
       "0:? matrix mult second child into first child (2-component vector of float)\n"},
      {binary(EOpMatrixTimesMatrixAssign, Mat(2, 2)),
       "0:? matrix mult second child into first child (2X2 matrix of float)\n"},
      {binary(EOpIndexDirectBlock, Scalar(EbtFloat)), "0:? <unknown op> (float)\n"},
      {binary(EOpRightShiftAssign, Scalar(EbtInt)), "0:? right shift second child into first child (int)\n"},
      {unary(EOpVectorLogicalNot), "0:? Negate conditional (float)\n"},
      {unary(EOpConvFloatToUint), "0:? ERROR: Bad unary op\n (float)\n"},
      {unary(EOpAll), "0:? all (float)\n"},
      {aggregate(EOpNull, Scalar(EbtFloat)), "0:? ERROR: node is still EOpNull!\n"},
      {aggregate(EOpComma, Scalar(EbtFloat)), "0:? Comma\n"},
      {aggregate(EOpFunctionCall, Scalar(EbtFloat), "f(f1;"), "0:? Function Call: f(f1; (float)\n"},
      {aggregate(EOpFunction, Scalar(EbtVoid), "main("), "0:? Function - void main(\n"},
      {aggregate(EOpParameters, Scalar(EbtVoid)), "0:? Function Parameters: \n"},
      {aggregate(EOpConstructMat3x2, Mat(3, 2)), "0:? Construct mat3x2 (3X2 matrix of float)\n"},
      {aggregate(EOpConstructUVec3, Vec(EbtUInt, 3)), "0:? Construct ivec3 (3-component vector of uint)\n"},
      {aggregate(193, Vec(EbtFloat, 4)), "0:? texture2d (4-component vector of float)\n"},
      {aggregate(322, Scalar(EbtFloat)), "0:? texture2DShadowProjGradOffset (float)\n"},
      {aggregate(323, Scalar(EbtFloat)), "0:? ERROR: Bad aggregation op\n (float)\n"},
      {aggregate(EOpMixBool, Scalar(EbtFloat)), "0:? ERROR: Bad aggregation op\n (float)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.node), c.text);
}

// Children come out left before right. The negation is at depth 0, the addition at 1 and its
// operands at 2, giving one, three and five blanks after "0:?".
TEST_F(Dump, OperatorChildrenFollowOneLevelDeeper) {
  auto* add = new TIntermBinary(EOpAdd);
  add->setLeft(Sym("a", Scalar(EbtFloat)));
  add->setRight(Floats({2.0f}, Scalar(EbtFloat, EvqConst)));
  auto* neg = new TIntermUnary(EOpNegative);
  neg->setOperand(add);
  EXPECT_EQ(Text(neg),
            "0:? Negate value (float)\n"
            "0:?   add (float)\n"
            "0:?     'a' (float)\n"
            "0:?     2.000000 (const float)\n");
}

// Labels such as "Condition" stand at the same depth as the child they introduce, one level below
// the statement. A missing else prints nothing, whereas a missing true case is reported as null.
TEST_F(Dump, SelectionLoopAndBranch) {
  auto* ifNoElse = new TIntermSelection(Sym("c", Scalar(EbtBool)), new TIntermBranch(EOpBreak, nullptr), nullptr);
  EXPECT_EQ(Text(ifNoElse),
            "0:? Test condition and select (void)\n"
            "0:?   Condition\n"
            "0:?   'c' (bool)\n"
            "0:?   true case\n"
            "0:?   Branch: Break\n");

  auto* ternary = new TIntermSelection(Sym("c", Scalar(EbtBool)), nullptr, Sym("b", Scalar(EbtFloat)),
                                       Scalar(EbtFloat));
  EXPECT_EQ(Text(ternary),
            "0:? Test condition and select (float)\n"
            "0:?   Condition\n"
            "0:?   'c' (bool)\n"
            "0:?   true case is null\n"
            "0:?   false case\n"
            "0:?   'b' (float)\n");

  // The constructor takes body, condition, terminal expression and the test-first flag, but the
  // dump prints the condition before the body.
  auto* forNoCondition = new TIntermLoop(new TIntermBranch(EOpContinue, nullptr), nullptr,
                                         Sym("i", Scalar(EbtInt)), true);
  EXPECT_EQ(Text(forNoCondition),
            "0:? Loop with condition tested first\n"
            "0:?   No loop condition\n"
            "0:?   Loop Body\n"
            "0:?   Branch: Continue\n"
            "0:?   Loop Terminal Expression\n"
            "0:?   'i' (int)\n");

  // A missing condition or body gets a line saying so; a missing terminal expression is left out
  // silently.
  auto* doWhile = new TIntermLoop(nullptr, Sym("c", Scalar(EbtBool)), nullptr, false);
  EXPECT_EQ(Text(doWhile),
            "0:? Loop with condition not tested first\n"
            "0:?   Loop Condition\n"
            "0:?   'c' (bool)\n"
            "0:?   No loop body\n");

  EXPECT_EQ(Text(new TIntermBranch(EOpReturn, nullptr)), "0:? Branch: Return\n");
  EXPECT_EQ(Text(new TIntermBranch(EOpReturn, Sym("x", Scalar(EbtFloat)))),
            "0:? Branch: Return with expression\n"
            "0:?   'x' (float)\n");
  EXPECT_EQ(Text(new TIntermBranch(EOpKill, nullptr)), "0:? Branch: Kill\n");
  // An operator that is no known branch still has its expression printed below the fallback text.
  EXPECT_EQ(Text(new TIntermBranch(EOpCase, Floats({1.0f}, Scalar(EbtFloat)))),
            "0:? Branch: Unknown Branch with expression\n"
            "0:?   1.000000 (const float)\n");
}

// Depth has to drop back after each subtree. The selection's children reach depth 3 through the
// loop, yet 'after' must return to depth 1, beside the loop.
TEST_F(Dump, NestedWalksKeepTheirDepth) {
  // An if inside a loop body inside a sequence.
  auto* seq = new TIntermAggregate(EOpSequence);
  auto* sel = new TIntermSelection(Sym("c", Scalar(EbtBool)), Sym("t", Scalar(EbtFloat)),
                                   Sym("f", Scalar(EbtFloat)));
  seq->getSequence().push_back(new TIntermLoop(sel, nullptr, nullptr, true));
  seq->getSequence().push_back(Sym("after", Scalar(EbtFloat)));
  EXPECT_EQ(Text(seq),
            "0:? Sequence\n"
            "0:?   Loop with condition tested first\n"
            "0:?     No loop condition\n"
            "0:?     Loop Body\n"
            "0:?     Test condition and select (void)\n"
            "0:?       Condition\n"
            "0:?       'c' (bool)\n"
            "0:?       true case\n"
            "0:?       't' (float)\n"
            "0:?       false case\n"
            "0:?       'f' (float)\n"
            "0:?   'after' (float)\n");
}

}  // namespace
