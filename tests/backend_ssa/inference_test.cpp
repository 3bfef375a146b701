// Inference from compares, through the renaming walk: the compare of an if
// header infers when numbering hands it to the rules, and what a block
// knows is read where numbering reaches an instruction of it, through the
// inference lookup a reader's operand makes.
#include "tests/backend_ssa/inference_fixture.h"

namespace {

using namespace inferencetest;

// The compare tests channel x of Temp(1) against zero, so each arm learns one half of the answer.
// Where the value is zero the reader's operand takes the number of the constant 0; in the other
// arm no constant is known, only a record whose sign is 4, the mark for non-zero.
TEST_F(NumberingAidInference, ZeroInTheThenBlockNonZeroInTheElseBlock) {
  struct Case {
    O::RelOp rel;
    bool zeroOnThen;
  };
  for (const Case& k : {Case{O::RelOpEqual, true}, Case{O::RelOpIntNotEqual, false}}) {
    Fresh();
    // SetUp runs again for each case because the fixture keeps readers, watched instructions and
    // results in static arrays. It clears them and installs the hook; otherwise a reached flag
    // from the previous case could pass for this one.
    SetUp();
    Block* p = Main();
    If i = MakeIf(p, exit);
    Chain({entry, p});
    IRInst* x = Value(p, Temp(1));
    Compare(i, Temp(1), k.rel);
    Reader(i.t, Temp(1), 0);
    Reader(i.e, Temp(1), 1);
    Watch({x});
    NonLocal({Temp(1)});
    ASSERT_FALSE(Build().jumped) << k.rel;
    const int32_t zero = Known(0);
    // Slot 0 is the reader in the then block and slot 1 the one in the else block. For RelOpEqual
    // the then block is the zero side; for RelOpIntNotEqual the sides swap.
    const Seen& zeroSide = g_seen[k.zeroOnThen ? 0 : 1];
    const Seen& otherSide = g_seen[k.zeroOnThen ? 1 : 0];
    ASSERT_TRUE(zeroSide.reached && otherSide.reached) << k.rel;
    EXPECT_EQ(zeroSide.operandVn, zero) << k.rel << ": the reader reads the constant 0";
    ASSERT_TRUE(otherSide.found[0]) << k.rel;
    EXPECT_EQ(otherSide.sign[0], 4u) << k.rel;
    EXPECT_NE(otherSide.operandVn, zero) << k.rel;
  }
}

// The compare is on x, yet facts must also reach a, the input x was computed from. x == 0 means a
// equals the other input, which pins a. x != 0 only excludes one value, and that can be recorded
// just when the value is 0 (sign 4, not zero) or -1 (sign 8, not -1).
TEST_F(NumberingAidInference, SetNotEqualPinsItsInputOrTellsItsSign) {
  // x = (a != other); if (x != 0) { then } else { e }.
  struct Case {
    const char* name;
    uint32_t other;
    uint32_t thenSignOfA;  // 0: nothing known of a where x is non-zero
  };
  const Case cases[] = {
      {"other input 5", 5u, 0},
      {"other input 0", 0u, 4},
      {"other input -1", 0xFFFFFFFFu, 8},
  };
  for (const Case& k : cases) {
    Fresh();
    SetUp();
    Block* p = Main();
    If i = MakeIf(p, exit);
    Chain({entry, p});
    IRInst* a = Value(p, Temp(2));
    // Literal takes floats, so the integers travel as bit patterns; Known looks numbers up by the
    // same bits.
    Literal(p, Temp(3), IntBits(k.other), IntBits(k.other), IntBits(k.other), IntBits(k.other));
    IRInst* x = Op(p, O::IrSetNEInt, Temp(1), {Temp(2), Temp(3)});
    Compare(i, Temp(1), O::RelOpIntNotEqual);
    Reader(i.t, Temp(1), 0);
    Reader(i.e, Temp(2), 1);
    // The order given here is the index into found, sign and vn: x is 0 and a is 1.
    Watch({x, a});
    NonLocal({Temp(1), Temp(2), Temp(3)});
    ASSERT_FALSE(Build().jumped) << k.name;
    ASSERT_TRUE(g_seen[0].reached && g_seen[1].reached) << k.name;
    // Where x is non-zero it is -1.
    EXPECT_EQ(g_seen[0].operandVn, Known(0xFFFFFFFFu)) << k.name;
    if (k.thenSignOfA == 0) {
      // That a is not 5 has no sign mark, so the lookup must find no record for a at all.
      EXPECT_FALSE(g_seen[0].found[1]) << k.name;
    } else {
      ASSERT_TRUE(g_seen[0].found[1]) << k.name;
      EXPECT_EQ(g_seen[0].sign[1], k.thenSignOfA) << k.name;
    }
    // Where x is 0, a equals the other input.
    EXPECT_EQ(g_seen[1].operandVn, Known(k.other)) << k.name;
  }
}

// x = a ^ -1 is zero exactly when a is -1. With RelOpIntNotEqual the then block learns that a is
// not -1 (sign 8); with RelOpIntEqual it learns that a is -1, so the reader's operand takes that
// constant's number.
TEST_F(NumberingAidInference, ExclusiveOrWithMinusOne) {
  for (O::RelOp rel : {O::RelOpIntNotEqual, O::RelOpIntEqual}) {
    Fresh();
    SetUp();
    Block* p = Main();
    If i = MakeIf(p, exit);
    Chain({entry, p});
    IRInst* a = Value(p, Temp(2));
    const float minusOne = IntBits(0xFFFFFFFFu);
    Literal(p, Temp(3), minusOne, minusOne, minusOne, minusOne);
    Op(p, O::IrXorInt, Temp(1), {Temp(2), Temp(3)});
    Compare(i, Temp(1), rel);
    Reader(i.t, Temp(2), 0);
    Watch({a});
    NonLocal({Temp(1), Temp(2), Temp(3)});
    ASSERT_FALSE(Build().jumped) << rel;
    ASSERT_TRUE(g_seen[0].reached) << rel;
    if (rel == O::RelOpIntNotEqual) {
      ASSERT_TRUE(g_seen[0].found[0]);
      EXPECT_EQ(g_seen[0].sign[0], 8u);
    } else {
      EXPECT_EQ(g_seen[0].operandVn, Known(0xFFFFFFFFu));
    }
  }
}

// The inference runs backwards through two ifs: the zero test on v selects an operand of the merge
// at the first footer, the operand selects an arm of the first if, and that arm's fact about t
// applies again in the second if.
TEST_F(NumberingAidInference, AMergeOfConstantsTellsWhichSideWasTaken) {
  // t = (a != 5); if (t != 0) v = 0.0 else v = 1.0; if (v == 0) { r }:
  // in r, v came from the then side, so t is non-zero, so t is -1.
  Block* p = Main();
  Block* mid = Main();
  If first = MakeIf(p, mid);
  If second = MakeIf(mid, exit);
  Chain({entry, p});
  Value(p, Temp(2));
  Literal(p, Temp(3), IntBits(5), IntBits(5), IntBits(5), IntBits(5));
  IRInst* t = Op(p, O::IrSetNEInt, Temp(1), {Temp(2), Temp(3)});
  Compare(first, Temp(1), O::RelOpIntNotEqual);
  Literal(first.t, Temp(4), 0.0f, 0.0f, 0.0f, 0.0f);
  Literal(first.e, Temp(4), 1.0f, 1.0f, 1.0f, 1.0f);
  Compare(second, Temp(4), O::RelOpEqual);
  Reader(second.t, Temp(1), 0);
  Reader(second.e, Temp(1), 1);
  Watch({t});
  NonLocal({Temp(1), Temp(2), Temp(3), Temp(4)});
  ASSERT_FALSE(Build().jumped);
  ASSERT_TRUE(g_seen[0].reached && g_seen[1].reached);
  EXPECT_EQ(g_seen[0].operandVn, Known(0xFFFFFFFFu));
  // In the else side v is non-zero, which does not tell the side.
  EXPECT_NE(g_seen[1].operandVn, Known(0xFFFFFFFFu));
}

// Here the merged value is tested for being non-zero, which must not be carried back to the
// condition of the first if.
TEST_F(NumberingAidInference, NonZeroMergeLearnsOnlyThatItIsNonZero) {
  Block* p = Main();
  Block* mid = Main();
  If first = MakeIf(p, mid);
  If second = MakeIf(mid, exit);
  Chain({entry, p});
  IRInst* t = Value(p, Temp(1));
  Compare(first, Temp(1), O::RelOpIntNotEqual);
  Literal(first.t, Temp(4), 0.0f, 0.0f, 0.0f, 0.0f);
  Literal(first.e, Temp(4), 1.0f, 1.0f, 1.0f, 1.0f);
  Compare(second, Temp(4), O::RelOpNotEqual);
  // The reader only marks the place where the lookup is made. It reads the merged value, while the
  // watched t is looked up by its own key whatever the operand is.
  Reader(second.t, Temp(4), 0);
  Watch({t});
  NonLocal({Temp(1), Temp(4)});
  ASSERT_FALSE(Build().jumped);
  // An unreached reader leaves found at false, so without this check the expectation below would
  // hold for nothing.
  ASSERT_TRUE(g_seen[0].reached);
  EXPECT_FALSE(g_seen[0].found[0]) << "nothing is known of t";
}

// ResolvePhi is called directly on phis that are placed in no block, without the renaming walk. A
// result of 0 means that no operand was singled out, and both values of rel must give it.
TEST_F(NumberingAidInference, ThreeOperandsOrAnUndefinedOperandAreNeverResolved) {
  const int targets[4] = {-3, -3, -3, -3};
  Block* b = Main();
  IRInst* k1 = Literal(b, Temp(1), 0.0f);
  IRInst* k2 = Literal(b, Temp(2), 1.0f);
  IRInst* k3 = Literal(b, Temp(3), 2.0f);
  // phi3 has every operand defined but one too many; phi2 has the right count but a hole at
  // operand 2. Each therefore tests one reason for giving up.
  IRInst* phi3 = New(O::IrPhi);
  IRInst* phi2 = New(O::IrPhi);
  ASSERT_FALSE(Run([&] {
                 phi3->SetParm(1, k1, false, compiler);
                 phi3->SetParm(2, k2, false, compiler);
                 phi3->SetParm(3, k3, false, compiler);
                 phi3->numInputs = 3;
                 phi2->SetParm(1, k1, false, compiler);
                 phi2->numInputs = 2;  // operand 2 has no definition
               }).jumped);
  ValueData r3(phi3, compiler);
  ValueData r2(phi2, compiler);
  for (int rel : {0, 1}) {
    EXPECT_EQ(r3.ResolvePhi(targets, rel, 0x01010100u), 0) << rel;
    EXPECT_EQ(r2.ResolvePhi(targets, rel, 0x01010100u), 0) << rel;
  }
}

// The condition compares a constant register with zero. Although the then block is entered only on
// equality, the reader's operand there must not become the constant 0.
TEST_F(NumberingAidInference, NothingFromAnOperandThatIsNoTemporary) {
  Block* p = Main();
  If i = MakeIf(p, exit, false);
  Chain({entry, p});
  Compare(i, Reg(O::kRegC, 0), O::RelOpEqual);
  Reader(i.t, Reg(O::kRegC, 0), 0);
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  ASSERT_TRUE(g_seen[0].reached);
  EXPECT_NE(g_seen[0].operandVn, Known(0));
}

// The hook hands every IrCmp1D to the inference, the stray one included, so the rule itself has to
// notice that a compare is not its header's condition.
TEST_F(NumberingAidInference, NothingFromACompareThatIsNotTheCondition) {
  // x == 0 is compared in p; the if tests another value.
  Block* p = Main();
  If i = MakeIf(p, exit, false);
  Chain({entry, p});
  IRInst* x = Value(p, Temp(1));
  Value(p, Temp(5));
  // Built by hand because Compare would emit it in the header and store it as the condition.
  IRInst* stray = New(O::IrCmp1D);
  SetRelOp(stray, O::RelOpEqual);
  stray->SetOperandWithVReg(1, Temp(1));
  stray->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
  Emit(p, stray);
  Compare(i, Temp(5), O::RelOpIntNotEqual);
  Reader(i.t, Temp(1), 0);
  Watch({x});
  NonLocal({Temp(1), Temp(5)});
  ASSERT_FALSE(Build().jumped);
  ASSERT_TRUE(g_seen[0].reached);
  EXPECT_FALSE(g_seen[0].found[0]);
  EXPECT_NE(g_seen[0].operandVn, Known(0));
}

TEST_F(NumberingAidInference, NestedIfsExtendACopyOfTheOuterRecord) {
  // if (x == 0) { if ((x ^ -1) != 0) { r } }: in r, x is 0 (from the outer
  // record, which the inner one copies) and not -1 (the inner fact).
  Block* p = Main();
  IfHeader* outer = new (ir) IfHeader(compiler, false);
  AddBlock(outer);
  outer->functionEntry = entry;
  Block* t1 = Main();
  IfHeader* inner = new (ir) IfHeader(compiler, false);
  AddBlock(inner);
  inner->functionEntry = entry;
  Block* t2 = Main();
  Block* e2 = Main();
  IfFooter* f2 = Main<IfFooter>();
  Block* e1 = Main();
  IfFooter* f1 = Main<IfFooter>();
  for (auto [h, t, e, f] : {std::tuple{outer, t1, e1, f1}, std::tuple{inner, t2, e2, f2}}) {
    h->thenBlock = t;
    h->elseBlock = e;
    h->footer = f;
    f->header = h;
  }
  Chain({entry, p, outer, t1, inner, t2, f2, f1, exit});
  Chain({inner, e2, f2});
  Chain({outer, e1, f1});
  IRInst* x = Value(p, Temp(1));
  const float minusOne = IntBits(0xFFFFFFFFu);
  Literal(p, Temp(3), minusOne, minusOne, minusOne, minusOne);
  Op(p, O::IrXorInt, Temp(4), {Temp(1), Temp(3)});
  // These only bundle the blocks so that Compare can be given each header.
  If o{outer, t1, e1, f1};
  If n{inner, t2, e2, f2};
  Compare(o, Temp(1), O::RelOpEqual);
  Compare(n, Temp(4), O::RelOpIntNotEqual);
  Reader(t2, Temp(1), 0);
  Watch({x});
  NonLocal({Temp(1), Temp(3), Temp(4)});
  ASSERT_FALSE(Build().jumped);
  ASSERT_TRUE(g_seen[0].reached);
  // One record has to hold both facts: the number of 0 comes from the outer compare and sign 8,
  // not -1, from the inner one. They agree, since 0 ^ -1 is -1, which is non-zero.
  EXPECT_EQ(g_seen[0].operandVn, Known(0));
  ASSERT_TRUE(g_seen[0].found[0]);
  EXPECT_EQ(g_seen[0].sign[0], 8u);
  EXPECT_EQ(g_seen[0].vn[0], Known(0));
}

// Without an else block the header's other edge goes directly to the footer. The footer is reached
// whether or not x is zero, so the fact x == 0 must end with the then block.
TEST_F(NumberingAidInference, AnIfWithoutElseInfersForTheThenBlockOnly) {
  Block* p = Main();
  If i = MakeIf(p, exit, false);
  Chain({entry, p});
  Value(p, Temp(1));
  Compare(i, Temp(1), O::RelOpEqual);
  Reader(i.t, Temp(1), 0);
  Reader(i.f, Temp(1), 1);
  NonLocal({Temp(1)});
  ASSERT_FALSE(Build().jumped);
  ASSERT_TRUE(g_seen[0].reached && g_seen[1].reached);
  EXPECT_EQ(g_seen[0].operandVn, Known(0));
  EXPECT_NE(g_seen[1].operandVn, Known(0)) << "the footer knows nothing";
}

}  // namespace
