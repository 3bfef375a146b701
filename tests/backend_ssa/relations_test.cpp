// Relations between unknown values: the offset and factor recognisers of
// integer adds and multiplies, the other recognisers, and the predicates.
// Records are built by hand on instructions of one block, with the value
// numbers of their operands set in the key and their definitions set.
#include "backend/opt/ssa/value_numbers.h"
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

struct NumberingAidRelations : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    ASSERT_FALSE(Run([&] { compiler->CreateValueTables(); }).jumped);
    b = Main();
    Chain({entry, b, exit});
    base = Value(b, Temp(1));
    constant = Literal(b, Temp(2), 3.0f, 3.0f, 3.0f, 3.0f);
    three.f = 3.0f;
  }
  int32_t Known(NumberRep v) {
    int32_t vn = 0;
    EXPECT_FALSE(Run([&] { vn = compiler->FindOrCreateKnownVN(v)->vn; }).jumped);
    return vn;
  }
  // A record of inst whose operands 1 and 2 carry these value numbers in
  // every channel and are defined by d1 and d2.
  CurrentValue* Record(IRInst* inst, int32_t a, int32_t bvn, IRInst* d1, IRInst* d2) {
    CurrentValue* cv = nullptr;
    EXPECT_FALSE(Run([&] {
                   cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(inst, compiler);
                   for (int c = 0; c < 4; ++c) {
                     cv->SetKeyNumber(1, c, a);
                     cv->SetKeyNumber(2, c, bvn);
                   }
                   cv->definitions[1] = d1;
                   cv->definitions[2] = d2;
                 }).jumped);
    return cv;
  }
  Block* b = nullptr;
  IRInst* base = nullptr;
  IRInst* constant = nullptr;
  NumberRep three;
};

TEST_F(NumberingAidRelations, OffsetAndFactorInEitherOperandOrder) {
  const int32_t k = Known(three);
  const int32_t v = 40;
  struct Case {
    const char* name;
    O::Op op;
    bool constantFirst;
    bool factor;
  };
  const Case cases[] = {
      {"add (value, constant)", O::IrAddInt, false, false},
      {"add (constant, value)", O::IrAddInt, true, false},
      {"multiply (value, constant)", O::IrMulLowInt, false, true},
      {"multiply (constant, value)", O::IrMulLowInt, true, true},
  };
  for (const Case& t : cases) {
    IRInst* inst = t.constantFirst ? Op(b, t.op, Temp(3), {Temp(2), Temp(1)}) : Op(b, t.op, Temp(3), {Temp(1), Temp(2)});
    inst->operands[t.constantFirst ? 2 : 1].swizzle = SwizzleOrMaskInfo(1, 0, 3, 2);
    CurrentValue* cv = t.constantFirst ? Record(inst, k, v, constant, base) : Record(inst, v, k, base, constant);
    bool answer = false;
    ASSERT_FALSE(Run([&] { answer = t.factor ? cv->MulCheckIfFactor() : cv->AddCheckIfOffset(); }).jumped) << t.name;
    EXPECT_TRUE(answer) << t.name;
    EXPECT_EQ(cv->variableOperand, t.constantFirst ? 2 : 1) << t.name;
    EXPECT_EQ(cv->constantOperand, t.constantFirst ? 1 : 2) << t.name;
    const uint32_t channels[4] = {1, 0, 3, 2};
    for (int c = 0; c < 4; ++c) {
      const UnknownNumber* u = cv->unknownNumbers[c];
      ASSERT_NE(u, nullptr) << t.name << c;
      EXPECT_EQ(t.factor ? u->factorFlag : u->offsetFlag, 1) << t.name << c;
      EXPECT_EQ(t.factor ? u->offsetFlag : u->factorFlag, 0) << t.name << c;
      EXPECT_EQ(t.factor ? u->factorConst : u->offsetConst, k) << t.name << c;
      EXPECT_EQ(u->baseValue, v) << t.name << c;
      EXPECT_EQ(u->baseChannel, channels[c]) << t.name << c;
      EXPECT_EQ(u->baseInst, base) << t.name << c;
      EXPECT_EQ(u->source, cv) << t.name << c;
      EXPECT_EQ(u->sourceChannel, c) << t.name << c;
    }
  }
}

TEST_F(NumberingAidRelations, MixedChannelsRecordNothing) {
  // x adds a constant to a value, z adds two values.
  const int32_t k = Known(three);
  IRInst* inst = Op(b, O::IrAddInt, Temp(3), {Temp(1), Temp(2)});
  CurrentValue* cv = Record(inst, 40, k, base, constant);
  cv->SetKeyNumber(2, 2, 41);
  bool answer = true;
  ASSERT_FALSE(Run([&] { answer = cv->AddCheckIfOffset(); }).jumped);
  EXPECT_FALSE(answer);
  EXPECT_EQ(cv->variableOperand, -1);
  EXPECT_EQ(cv->constantOperand, -1);
  for (UnknownNumber* u : cv->unknownNumbers) EXPECT_EQ(u, nullptr);
  // Two constants are no relation either.
  CurrentValue* both = Record(Op(b, O::IrAddInt, Temp(4), {Temp(2), Temp(2)}), k, k, constant, constant);
  ASSERT_FALSE(Run([&] { answer = both->AddCheckIfOffset(); }).jumped);
  EXPECT_FALSE(answer);
}

TEST_F(NumberingAidRelations, BaseInstructionThroughDeadMovesAndPartialWrites) {
  // t1.y comes from base; a dead move t5 = t1.yxzw makes x of t5 hold it; a
  // partial write t6.y = ... keeps t6.x from the move.
  IRInst* move = Mov(b, Temp(5), Temp(1));
  move->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
  move->flags &= ~kInstAlive;
  ASSERT_FALSE(Run([&] { move->SetParm(1, base, false, compiler); }).jumped);
  IRInst* partial = Value(b, Temp(6));
  partial->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);  // writes y only
  ASSERT_FALSE(Run([&] { partial->SetPWInput(move, false, compiler); }).jumped);
  const int32_t k = Known(three);
  IRInst* inst = Op(b, O::IrAddInt, Temp(3), {Temp(6), Temp(2)});
  inst->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);  // writes x only
  CurrentValue* cv = Record(inst, 40, k, partial, constant);
  ASSERT_FALSE(Run([&] { EXPECT_TRUE(cv->AddCheckIfOffset()); }).jumped);
  ASSERT_NE(cv->unknownNumbers[0], nullptr);
  EXPECT_EQ(cv->unknownNumbers[0]->baseChannel, 0u);
  EXPECT_EQ(cv->unknownNumbers[0]->baseInst, base);
  // Unwritten channels are not touched.
  EXPECT_EQ(cv->unknownNumbers[1], nullptr);
  // A dead writer that is not a move ends the walk with none.
  partial->flags &= ~kInstAlive;
  partial->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
  CurrentValue* dead = Record(Op(b, O::IrAddInt, Temp(7), {Temp(6), Temp(2)}), 40, k, partial, constant);
  ASSERT_FALSE(Run([&] { EXPECT_TRUE(dead->AddCheckIfOffset()); }).jumped);
  EXPECT_EQ(dead->unknownNumbers[0]->baseInst, nullptr);
}

TEST_F(NumberingAidRelations, SubtractRecordsTheNegatedConstantAndAnswersFalse) {
  const int32_t k = Known(three);
  NumberRep minusThree;
  minusThree.f = -3.0f;
  IRInst* inst = Op(b, O::IrAddFloat, Temp(3), {Temp(1), Temp(2)});
  CurrentValue* cv = Record(inst, 40, k, base, constant);
  bool answer = true;
  ASSERT_FALSE(Run([&] { answer = cv->SubCheckIfOffset(); }).jumped);
  EXPECT_FALSE(answer);
  const int32_t negated = Known(minusThree);
  for (int c = 0; c < 4; ++c) {
    ASSERT_NE(cv->unknownNumbers[c], nullptr) << c;
    EXPECT_EQ(cv->unknownNumbers[c]->offsetFlag, 1) << c;
    EXPECT_EQ(cv->unknownNumbers[c]->offsetConst, negated) << c;
    EXPECT_EQ(cv->unknownNumbers[c]->baseValue, 40) << c;
  }
  // Operand 2 not constant: nothing.
  CurrentValue* none = Record(Op(b, O::IrAddFloat, Temp(4), {Temp(1), Temp(1)}), 40, 40, base, base);
  ASSERT_FALSE(Run([&] { EXPECT_FALSE(none->SubCheckIfOffset()); }).jumped);
  for (UnknownNumber* u : none->unknownNumbers) EXPECT_EQ(u, nullptr);
}

TEST_F(NumberingAidRelations, MultipleInverseAndReciprocalRecognisers) {
  // A shifted move: 2^2 times its operand.
  IRInst* shifted = Mov(b, Temp(3), Temp(1));
  shifted->resultShift = 2;
  CurrentValue* m = Record(shifted, 40, 0, base, nullptr);
  ASSERT_FALSE(Run([&] { m->MovCheckIfMultiple(); }).jumped);
  ASSERT_NE(m->unknownNumbers[0], nullptr);
  EXPECT_EQ(m->unknownNumbers[0]->multipleFlag, 1);
  EXPECT_EQ(m->unknownNumbers[0]->multipleBase, 40);
  EXPECT_EQ(m->unknownNumbers[0]->multiplier, 0x40800000u);  // 4.0

  // A negating move: the additive inverse; the predicate sees it both ways.
  IRInst* neg = Mov(b, Temp(4), Temp(1));
  neg->operands[1].flags |= kOperandNegate;
  CurrentValue* n = Record(neg, 40, 0, base, nullptr);
  ASSERT_FALSE(Run([&] {
                 n->MovCheckIfAdditiveInverse();
                 // The records the predicates look up by number.
                 compiler->FindOrCreateUnknownVN(40);
               }).jumped);
  ASSERT_NE(n->unknownNumbers[1], nullptr);
  const int32_t negVn = n->unknownNumbers[1]->vn;
  EXPECT_EQ(n->unknownNumbers[1]->additiveInverseFlag, 1);
  EXPECT_EQ(n->unknownNumbers[1]->additiveInverseOf, 40);
  EXPECT_TRUE(ValuesAreAdditiveInverse(negVn, 40, compiler));
  EXPECT_TRUE(ValuesAreAdditiveInverse(40, negVn, compiler));
  EXPECT_FALSE(ValuesAreAdditiveInverse(40, 40, compiler));
  EXPECT_FALSE(ValuesAreMulInverse(negVn, 40, compiler));

  // A reciprocal: the multiplicative inverse.
  IRInst* rcp = Op(b, O::IrRecipIEEE, Temp(5), {Temp(1)});
  CurrentValue* r = Record(rcp, 40, 0, base, nullptr);
  ASSERT_FALSE(Run([&] { r->RcpCheckIfMulInverse(); }).jumped);
  ASSERT_NE(r->unknownNumbers[2], nullptr);
  EXPECT_EQ(r->unknownNumbers[2]->mulInverseFlag, 1);
  EXPECT_TRUE(ValuesAreMulInverse(r->unknownNumbers[2]->vn, 40, compiler));

  // Clamped, unshifted or modified operands record nothing.
  IRInst* clamped = Mov(b, Temp(6), Temp(1));
  clamped->clamp = true;
  clamped->resultShift = 1;
  CurrentValue* c1 = Record(clamped, 40, 0, base, nullptr);
  IRInst* plain = Mov(b, Temp(7), Temp(1));
  CurrentValue* c2 = Record(plain, 40, 0, base, nullptr);
  IRInst* absRcp = Op(b, O::IrRecipIEEE, Temp(8), {Temp(1)});
  absRcp->operands[1].flags |= kOperandAbs;
  CurrentValue* c3 = Record(absRcp, 40, 0, base, nullptr);
  ASSERT_FALSE(Run([&] {
                 c1->MovCheckIfMultiple();
                 c2->MovCheckIfMultiple();
                 c2->MovCheckIfAdditiveInverse();
                 c3->RcpCheckIfMulInverse();
               }).jumped);
  for (CurrentValue* cv : {c1, c2, c3}) {
    for (UnknownNumber* u : cv->unknownNumbers) EXPECT_EQ(u, nullptr);
  }
}

TEST_F(NumberingAidRelations, TheAddRuleRecordsOnlyUnderItsOptionFlag) {
  // No driver option sets flag 13; a Compiler with it set records the
  // offset when the add's rule runs, one without never does.
  const int32_t k = Known(three);
  compiler->target->SetOptFlag(13);
  for (bool on : {false, true}) {
    if (on) {
      compiler->SetOptFlag(13);
    } else {
      compiler->ResetOptFlag(13);
    }
    IRInst* inst = Op(b, O::IrAddInt, Temp(3), {Temp(1), Temp(2)});
    CurrentValue* cv = Record(inst, 40, k, base, constant);
    NumberRep known[4] = {};
    ASSERT_FALSE(Run([&] { inst->opInfo->Simplify(cv, known, compiler); }).jumped) << on;
    EXPECT_EQ(cv->unknownNumbers[0] != nullptr && cv->unknownNumbers[0]->offsetFlag == 1, on) << on;
  }
}

TEST(NumberingAidRelationPredicates, NumbersBelowOneAreNeverRelated) {
  EXPECT_FALSE(ValuesCanBeSwapped(0, 0));
  EXPECT_TRUE(ValuesCanBeSwapped(7, 7));
  EXPECT_TRUE(ValuesCanBeSwapped(-5, -5));
  EXPECT_FALSE(ValuesCanBeSwapped(7, 8));
  // No tables are looked at for numbers below 1.
  EXPECT_FALSE(ValuesAreAdditiveInverse(0, 5, nullptr));
  EXPECT_FALSE(ValuesAreAdditiveInverse(5, -3, nullptr));
  EXPECT_FALSE(ValuesAreMulInverse(-4, 5, nullptr));
}

}  // namespace
