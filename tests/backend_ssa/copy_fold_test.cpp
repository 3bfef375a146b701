// Copy folding and reading through moves, as the renaming walk runs them on
// every instruction: one table of moves for each.
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

// entry: u = a value; a: r = move (the case); reader = r + r.
struct SsaBuildCopyFold : SsaFixture {
  void Graph() {
    a = Main();
    Chain({entry, a, exit});
    u = Temp(1);
    source = Value(entry, u);
  }
  Block* a = nullptr;
  VRegInfo* u = nullptr;
  IRInst* source = nullptr;
};

TEST_F(SsaBuildCopyFold, MovesFoldOnlyWhenTheyCopyAValueAsItIs) {
  enum class Change { kNone, kSwizzle, kForcedW, kConstantSource, kSharedDestination, kNoLimit, kInvariant };
  // What the reader reads afterwards: the moved value, the move, or (for a
  // move of a constant, which the reader reads through) the constant.
  enum class Reads { kSource, kMove, kConstant };
  struct Case {
    const char* name;
    Change change;
    SwizzleOrMaskInfo swizzle;
    bool folds;
    Reads reads;
  };
  const SwizzleOrMaskInfo identity(0, 1, 2, 3);
  const Case cases[] = {
      {"identity", Change::kNone, identity, true, Reads::kSource},
      {"identity where used", Change::kNone, SwizzleOrMaskInfo(0, 4, 2, 4), true, Reads::kSource},
      {"invariant mark", Change::kInvariant, identity, true, Reads::kSource},
      {"y in channel z", Change::kSwizzle, SwizzleOrMaskInfo(0, 1, 1, 3), false, Reads::kMove},
      {"w forced to 1.0", Change::kForcedW, identity, false, Reads::kMove},
      {"constant source", Change::kConstantSource, identity, false, Reads::kConstant},
      {"shared destination", Change::kSharedDestination, identity, false, Reads::kMove},
      {"limit 0", Change::kNoLimit, identity, false, Reads::kMove},
  };
  for (const Case& k : cases) {
    Fresh();
    Graph();
    compiler->copyFoldLimit = k.change == Change::kNoLimit ? 0 : 0x7fffffff;
    VRegInfo* r = k.change == Change::kSharedDestination ? Reg(O::kRegSR, 0) : Temp(2);
    IRInst* move = k.change == Change::kConstantSource ? Literal(a, r, 5.0f) : Mov(a, r, u);
    if (k.change != Change::kConstantSource) move->operands[1].swizzle = k.swizzle;
    if (k.change == Change::kForcedW) move->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 3);
    if (k.change == Change::kInvariant) move->flags |= kInstInvariant;
    IRInst* reader = Add(a, Temp(3), r, r);
    NonLocal({});
    ASSERT_FALSE(Build().jumped) << k.name;
    EXPECT_EQ(!Alive(move), k.folds) << k.name;
    EXPECT_EQ(cfg->foldedMoveCount, k.folds ? 1u : 0u) << k.name;
    IRInst* read = k.reads == Reads::kSource ? source : k.reads == Reads::kMove ? move : move->GetParm(1);
    EXPECT_EQ(reader->GetParm(1), read) << k.name;
    if (k.change == Change::kInvariant) {
      EXPECT_TRUE(source->flags & kInstInvariant);
      EXPECT_TRUE(Holds(cfg->invariantSet, source));
    }
    EXPECT_EQ(Check(), "") << k.name;
  }
}

// entry: two literals; a: r = move of the first literal, s = move of the
// second; reader = op(r, s). The target accepts every input and swizzle. The
// two-operand readers do not commute, so that value numbering keeps their
// operand order.
struct SsaBuildPropagation : SsaFixture {
  void Graph(O::Op readerOp, bool secondOperand) {
    Answering()->legalInput = true;
    a = Main();
    Chain({entry, a, exit});
    r = Temp(1);
    s = Temp(2);
    move = Literal(a, r, 1.0f, 2.0f, 3.0f, 4.0f);
    move2 = Literal(a, s, 5.0f, 6.0f, 7.0f, 8.0f);
    reader = secondOperand ? Op(a, readerOp, Temp(3), {r, s}) : Op(a, readerOp, Temp(3), {r});
  }
  Block* a = nullptr;
  VRegInfo* r = nullptr;
  VRegInfo* s = nullptr;
  IRInst* move = nullptr;
  IRInst* move2 = nullptr;
  IRInst* reader = nullptr;
};

// The composed swizzle: each channel the reader needs reads the move's source
// through the move's swizzle; the others select nothing.
TEST_F(SsaBuildPropagation, ReadingThroughAMoveComposesTheSwizzles) {
  Graph(O::IrSetGTFloat, true);
  move->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 3, 0);
  reader->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 0);  // x, y, w written
  reader->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
  NonLocal({});
  IRInst* literal = nullptr;
  ASSERT_FALSE(Build().jumped);
  literal = move->GetParm(1);
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(reader->GetParm(1), literal);
  // x: s=3 -> move's w = 0; y: s=2 -> 3; z unwritten -> 4; w: s=0 -> 1.
  EXPECT_EQ(reader->operands[1].swizzle, SwizzleOrMaskInfo(0, 3, 4, 1));
  EXPECT_EQ(reader->GetParm(2), move2->GetParm(1));
  EXPECT_EQ(cfg->propagatedInputCount, 2u);
  EXPECT_EQ(Check(), "");
}

// Reading y and z of a move that writes x and y keeps reading the move, and
// the next operand is not tried either.
TEST_F(SsaBuildPropagation, AnUnwrittenChannelStopsPropagation) {
  Graph(O::IrSetGTFloat, true);
  move->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  reader->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 1, 2);
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(reader->GetParm(1), move);
  EXPECT_EQ(reader->GetParm(2), move2);
  EXPECT_EQ(cfg->propagatedInputCount, 0u);
}

// A scalar-unit operation composes all four swizzle bytes as they stand.
TEST_F(SsaBuildPropagation, AScalarUnitOperationComposesAllFourBytes) {
  Graph(O::IrRecipClamp, false);
  move->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 3, 0);
  reader->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 4, 1);
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(reader->GetParm(1), move->GetParm(1));
  // s = (w, z, -, y) through (1, 2, 3, 0): 0, 3, 1 (a 4 reads position 0), 2.
  EXPECT_EQ(reader->operands[1].swizzle, SwizzleOrMaskInfo(0, 3, 1, 2));
}

// Modifiers: with the reader's own absolute value both its flags stay; else
// absolute value comes from the move and the negates cancel. The target is
// asked with absolute = a or a', negate = a' when a is set, else n xor n'.
TEST_F(SsaBuildPropagation, ModifiersCompose) {
  struct Case {
    bool a, n, a2, n2;    // reader's abs and negate, the move's
    bool abs, neg;        // the operand afterwards
  };
  const Case cases[] = {
      {false, false, false, true, false, true},  {false, true, false, true, false, false},
      {false, true, true, false, true, true},    {true, false, false, true, true, false},
      {true, true, true, true, true, true},
  };
  for (const Case& k : cases) {
    Fresh();
    // The literals are positive: without a limit of 0 the operand
    // simplification of value numbering would drop the absolute values.
    compiler->foldLimit = 0;
    Graph(O::IrAddFloat, false);
    move->operands[1].CopyFlag(kOperandAbs, k.a2);
    move->operands[1].CopyFlag(kOperandNegate, k.n2);
    reader->operands[1].CopyFlag(kOperandAbs, k.a);
    reader->operands[1].CopyFlag(kOperandNegate, k.n);
    NonLocal({});
    ASSERT_FALSE(Build().jumped);
    const uint32_t f = reader->operands[1].flags;
    EXPECT_EQ((f & kOperandAbs) != 0, k.abs) << k.a << k.n << k.a2 << k.n2;
    EXPECT_EQ((f & kOperandNegate) != 0, k.neg) << k.a << k.n << k.a2 << k.n2;
    EXPECT_EQ(reader->GetParm(1), move->GetParm(1));
  }
}

// The target refusing the input stops propagation.
TEST_F(SsaBuildPropagation, ARefusedInputStopsPropagation) {
  Graph(O::IrSetGTFloat, true);
  answering->legalInput = false;
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(reader->GetParm(1), move);
  EXPECT_EQ(reader->GetParm(2), move2);
  // Only operand 1 was asked about.
  EXPECT_EQ(answering->legalInputQuestions, 1);
  EXPECT_EQ(answering->lastInput, 1);
}

}  // namespace
