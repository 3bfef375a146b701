// Moves that legalise operands before scheduling: the block's table of
// shared moves, where a move is placed, and the Zentho model's rewrites of
// absolute constants, constant pairs and exports of undefined values.
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/legalize_moves.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

struct SchedBlockLegalize : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // Input k of inst reads constant register (t, n) directly.
  void ReadConst(IRInst* inst, int k, O::RegType t, int n, SwizzleOrMaskInfo swz) {
    inst->SetOperand(k, static_cast<IRInst*>(nullptr), compiler);
    IRInst::Operand* in = inst->GetOperand(k);
    in->regType = static_cast<uint32_t>(t);
    in->regNum = n;
    in->swizzle = swz;
  }
  IRInst* Move(IRInst* inst, int k) {
    IRInst* m = nullptr;
    EXPECT_FALSE(Run([&] { m = CreateAMove(inst, k, compiler); }).jumped);
    return m;
  }
  DaskSchedModel* Model() { return static_cast<DaskSchedModel*>(compiler->GetTargetSchedModel()); }
  vxtest::JumpResult Preprocess() { return Run([&] { Model()->Preprocess(cfg); }); }
  std::vector<IRInst*> OpsOf(O::Op op) { return Ops(b, op); }
  Block* b = nullptr;
};

TEST_F(SchedBlockLegalize, FetchesShareAMoveOnlyForTheSameChannelsAndModifiers) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo first, second;
    bool negateSecond;
    bool shared;
  } cases[] = {
      {"same channels, other order", Swz(0, 1, 4, 4), Swz(1, 0, 0, 4), false, true},
      {"other channels", Swz(0, 1, 4, 4), Swz(0, 2, 4, 4), false, false},
      {"negated read", Swz(0, 1, 4, 4), Swz(0, 1, 4, 4), true, false},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* c = Lit(2.0f);
    IRInst* f1 = Fetch(b, 0);
    IRInst* f2 = Fetch(b, 1);
    f1->SetParm(1, c, false, compiler);
    f2->SetParm(1, c, false, compiler);
    f1->GetOperand(1)->swizzle = t.first;
    f2->GetOperand(1)->swizzle = t.second;
    if (t.negateSecond) f2->GetOperand(1)->flags |= kOperandNegate;
    IRInst* m1 = Move(f1, 1);
    IRInst* m2 = Move(f2, 1);
    EXPECT_EQ(m1 == m2, t.shared) << t.name;
    EXPECT_EQ(f1->GetParm(1), m1) << t.name;
    EXPECT_EQ(f2->GetParm(1), m2) << t.name;
    EXPECT_EQ(OpsOf(O::IrMovFloat).size(), t.shared ? 1u : 2u) << t.name;
    // The move copies what it reads in place, so the fetch's swizzle stays.
    EXPECT_EQ(f2->GetOperand(1)->swizzle, t.second) << t.name;
    EXPECT_EQ(m1->GetParm(1), c) << t.name;
    if (t.negateSecond) {
      EXPECT_TRUE(m2->GetOperand(1)->flags & kOperandNegate) << t.name;
      EXPECT_FALSE(f2->GetOperand(1)->flags & kOperandNegate) << t.name;
    }
  }
}

TEST_F(SchedBlockLegalize, AMoveWritesExactlyTheReadChannels) {
  IRInst* c = Lit(2.0f);
  IRInst* f = Fetch(b, 0);
  f->SetParm(1, c, false, compiler);
  f->GetOperand(1)->swizzle = Swz(3, 3, 1, 4);
  IRInst* m = Move(f, 1);
  EXPECT_EQ(m->operands[0].swizzle, Mask(1, 0, 1, 0));
  EXPECT_EQ(m->GetOperand(1)->swizzle, Swz(4, 1, 4, 3));
  EXPECT_EQ(m->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_EQ(m->operands[0].regNum, static_cast<int32_t>(m->id));
}

TEST_F(SchedBlockLegalize, AFetchMoveGoesBeforeTheFetchesAheadOfItButNeverAboveItsValue) {
  // x, fetch a, fetch b, fetch c reading k: the move lands after x.
  IRInst* x = Value(b);
  IRInst* k = Lit(3.0f);
  IRInst* fa = Fetch(b, 0);
  IRInst* fb = Fetch(b, 1);
  IRInst* fc = Fetch(b, 2);
  fc->SetParm(1, k, false, compiler);
  IRInst* m = Move(fc, 1);
  EXPECT_EQ(AsIRInst(x->next), m);
  EXPECT_EQ(AsIRInst(m->next), fa);
  // A fetch reading fb's result: its move goes right after fb.
  IRInst* fd = Fetch(b, 3);
  fd->SetParm(1, fb, false, compiler);
  fd->GetOperand(1)->swizzle = Swz(1, 4, 4, 4);
  // Between fb and fd only fetches: fc and the walk stops at fb.
  IRInst* m2 = Move(fd, 1);
  EXPECT_EQ(AsIRInst(fb->next), m2);
  EXPECT_EQ(AsIRInst(m2->next), fc);
  // A move for an ALU instruction goes directly before it.
  IRInst* add = Op(b, O::IrAddFloat, {fa, fa});
  IRInst* m3 = Move(add, 2);
  EXPECT_EQ(AsIRInst(m3->next), add);
  EXPECT_EQ(AsIRInst(add->prev), m3);
}

TEST_F(SchedBlockLegalize, TheThirtyThirdMoveOfABlockIsNotRemembered) {
  std::vector<IRInst*> lits;
  for (int n = 0; n < 33; ++n) lits.push_back(Lit(static_cast<float>(n)));
  IRInst* m33 = nullptr;
  for (int n = 0; n < 33; ++n) {
    IRInst* f = Fetch(b, n);
    f->SetParm(1, lits[static_cast<size_t>(n)], false, compiler);
    IRInst* m = Move(f, 1);
    if (n < 32) {
      EXPECT_EQ(b->legalizationMoves[n], m) << n;
    } else {
      m33 = m;
    }
  }
  // An equal request to a remembered move shares it, to the 33rd makes another.
  IRInst* again0 = Fetch(b, 40);
  again0->SetParm(1, lits[0], false, compiler);
  EXPECT_EQ(Move(again0, 1), b->legalizationMoves[0]);
  IRInst* again33 = Fetch(b, 41);
  again33->SetParm(1, lits[32], false, compiler);
  IRInst* other = Move(again33, 1);
  EXPECT_NE(other, m33);
  EXPECT_EQ(other->block, b);
}

TEST_F(SchedBlockLegalize, APartialWriteInputIsReplacedThroughItsOwnSlot) {
  IRInst* prior = Value(b, Mask(1, 0, 0, 0));
  IRInst* x = Value(b);
  IRInst* v = Op(b, O::IrMovFloat, {x}, Mask(0, 1, 1, 1));
  PW(v, prior);
  const int inputs = v->numInputs;
  IRInst* m = Move(v, inputs);
  EXPECT_EQ(v->numInputs, inputs);
  EXPECT_TRUE(v->flags & kInstPartialWrite);
  EXPECT_EQ(v->GetParm(inputs), m);
  EXPECT_EQ(v->GetParm(1), x);
  EXPECT_EQ(m->GetParm(1), prior);
}

TEST_F(SchedBlockLegalize, ASwizzleMoveAppliesTheSwizzleAndNeverChangesASharedMove) {
  IRInst* c = Lit(2.0f);
  IRInst* f1 = Fetch(b, 0);
  IRInst* f2 = Fetch(b, 1);
  for (IRInst* f : {f1, f2}) {
    f->SetParm(1, c, false, compiler);
    f->GetOperand(1)->swizzle = Swz(1, 0, 4, 4);
  }
  IRInst* plain = Move(f1, 1);
  IRInst* m = nullptr;
  ASSERT_FALSE(Run([&] { m = CreateASwizzleMove(f2, 1, compiler); }).jumped);
  // The first fetch's move still copies x and y in place.
  EXPECT_EQ(f1->GetParm(1), plain);
  EXPECT_EQ(plain->GetOperand(1)->swizzle, Swz(0, 1, 4, 4));
  EXPECT_EQ(plain->operands[0].swizzle, Mask(0, 0, 1, 1));
  // The second reads its own move, which swaps the channels for it.
  ASSERT_NE(m, plain);
  EXPECT_EQ(f2->GetParm(1), m);
  EXPECT_EQ(m->GetParm(1), c);
  EXPECT_EQ(m->GetOperand(1)->swizzle, Swz(1, 0, 4, 4));
  EXPECT_EQ(m->operands[0].swizzle, Mask(0, 0, 1, 1));
  EXPECT_EQ(f2->GetOperand(1)->swizzle, Swz(0, 1, 4, 4));
  EXPECT_EQ(m->block, b);
  EXPECT_NE(m->operands[0].regNum, plain->operands[0].regNum);
}

TEST_F(SchedBlockLegalize, PreSplittingChainsOneCopyPerChannelBeforeTheLast) {
  IRInst* x = Value(b);
  IRInst* v = Op(b, O::IrAddFloat, {x, x}, Mask(0, 1, 0, 0));
  IRInst* first = nullptr;
  ASSERT_FALSE(Run([&] { first = PreSplitParallelInst(v, 3, compiler); }).jumped);
  ASSERT_NE(first, nullptr);
  // x, then z reading x's copy as its partial-write input, then v with w.
  IRInst* second = AsIRInst(first->next);
  EXPECT_EQ(AsIRInst(second->next), v);
  EXPECT_EQ(first->operands[0].swizzle, Mask(0, 1, 1, 1));
  EXPECT_EQ(second->operands[0].swizzle, Mask(1, 1, 0, 1));
  EXPECT_EQ(v->operands[0].swizzle, Mask(1, 1, 1, 0));
  EXPECT_FALSE(first->flags & kInstPartialWrite);
  ASSERT_TRUE(second->flags & kInstPartialWrite);
  EXPECT_EQ(second->GetParm(second->numInputs), first);
  ASSERT_TRUE(v->flags & kInstPartialWrite);
  EXPECT_EQ(v->GetParm(v->numInputs), second);
  // Unread source channels are free.
  EXPECT_EQ(first->GetOperand(1)->swizzle, Swz(0, 4, 4, 4));
  EXPECT_EQ(v->GetOperand(1)->swizzle, Swz(4, 4, 4, 3));
  // Below two channels the instruction is only cut to its first channel.
  IRInst* u = Op(b, O::IrAddFloat, {x, x}, Mask(1, 0, 0, 1));
  ASSERT_FALSE(Run([&] { first = PreSplitParallelInst(u, 1, compiler); }).jumped);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(u->operands[0].swizzle, Mask(1, 0, 1, 1));
}

TEST_F(SchedBlockLegalize, AnAbsoluteConstantGetsOneMaximumSharedByTheBlock) {
  IRInst* x = Value(b);
  IRInst* a1 = Op(b, O::IrAddFloat, {x, x});
  IRInst* a2 = Op(b, O::IrMulFloat, {x, x});
  for (IRInst* a : {a1, a2}) {
    ReadConst(a, 2, O::kRegC, 5, Swz(0, 1, 1, 4));
    a->GetOperand(2)->flags |= kOperandAbs;
  }
  a2->GetOperand(2)->flags |= kOperandNegate;
  ASSERT_FALSE(Preprocess().jumped);
  std::vector<IRInst*> maxes = OpsOf(O::IrMaxFloat);
  ASSERT_EQ(maxes.size(), 1u);
  IRInst* max = maxes[0];
  // max(c, -c) over the read channels x and y.
  EXPECT_EQ(max->operands[0].swizzle, Mask(0, 0, 1, 1));
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(max->GetOperand(k)->regType, static_cast<uint32_t>(O::kRegC));
    EXPECT_EQ(max->GetOperand(k)->regNum, 5);
    EXPECT_FALSE(max->GetOperand(k)->flags & kOperandAbs);
  }
  EXPECT_FALSE(max->GetOperand(1)->flags & kOperandNegate);
  EXPECT_TRUE(max->GetOperand(2)->flags & kOperandNegate);
  EXPECT_EQ(AsIRInst(max->next), a1);
  for (IRInst* a : {a1, a2}) {
    EXPECT_EQ(a->GetParm(2), max);
    EXPECT_FALSE(a->GetOperand(2)->flags & kOperandAbs);
  }
  // -|c| keeps its negate on the reader.
  EXPECT_TRUE(a2->GetOperand(2)->flags & kOperandNegate);
}

TEST_F(SchedBlockLegalize, AConstantAndALiteralGetOneMoveOnTheFirstInputThatHelps) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo constSwizzle;
    O::Op moveOp;
    SwizzleOrMaskInfo moveSwizzle;
  } cases[] = {
      {"four channels", Swz(0, 1, 2, 3), O::IrMovFloat, Swz(0, 1, 2, 3)},
      {"one channel everywhere: a scalar move", Swz(1, 1, 1, 1), O::IrMov, Swz(1, 1, 1, 1)},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* k = Lit(4.0f);
    IRInst* add = Op(b, O::IrAddFloat, {k, k});
    ReadConst(add, 1, O::kRegC, 2, t.constSwizzle);
    ASSERT_EQ(DaskConstantModel::InstConstantState(add, compiler), -1) << t.name;
    bool moved = false;
    ASSERT_FALSE(Run([&] { moved = Model()->LegalizeInstruction(add); }).jumped) << t.name;
    EXPECT_TRUE(moved) << t.name;
    IRInst* m = AsIRInst(add->prev);
    ASSERT_TRUE(Is(m, t.moveOp)) << t.name << " " << m->opInfo->opcode;
    EXPECT_EQ(add->GetParm(1), m) << t.name;
    EXPECT_EQ(m->GetOperand(1)->regType, static_cast<uint32_t>(O::kRegC)) << t.name;
    EXPECT_EQ(m->GetOperand(1)->regNum, 2) << t.name;
    EXPECT_EQ(m->GetOperand(1)->swizzle, t.moveSwizzle) << t.name;
    // The literal stays where it was; one move is all it takes.
    EXPECT_EQ(add->GetParm(2), k) << t.name;
    EXPECT_EQ(AsIRInst(m->prev), b->entryInst) << t.name;
    EXPECT_NE(DaskConstantModel::InstConstantState(add, compiler), -1) << t.name;
    // A legal instruction is left alone.
    ASSERT_FALSE(Run([&] { moved = Model()->LegalizeInstruction(add); }).jumped) << t.name;
    EXPECT_FALSE(moved) << t.name;
  }
}

TEST_F(SchedBlockLegalize, AnExportOfAnUndefinedValueWritesNothingUnlessAChannelIsForced) {
  struct Case {
    SwizzleOrMaskInfo mask, after;
  } cases[] = {
      {Mask(0, 0, 0, 0), Mask(1, 1, 1, 1)},
      {Mask(0, 0, 0, 3), Mask(0, 0, 0, 3)},
  };
  for (const auto& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* u = Op(b, O::IrUndefined, {});
    IRInst* e = Export(O::kRegEC, 0, u, t.mask);
    ASSERT_FALSE(Preprocess().jumped);
    EXPECT_EQ(e->operands[0].swizzle, t.after);
  }
}

}  // namespace
