// Flow edges through a mix whose first input is a pre-subtract: each edge from
// a value the pre-subtract combines names the operand of the consumer that
// reads the mix, so that the register grouping of partial writes never takes
// values read by different operands for parts of one register.
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct MixOverPresub : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // mix(presub(x, y)): the mix hands on the pre-subtract's channels as its
  // operand-1 swizzle selects them.
  IRInst* MixOf(IRInst* x, IRInst* y, SwizzleOrMaskInfo handOn = Swz(0, 1, 2, 3)) {
    IRInst* p = Op(b, O::IrPresubSub, {x, y});
    IRInst* m = Op(b, O::IrMix, {p});
    m->GetOperand(1)->swizzle = handOn;
    return m;
  }
  // The flow edges from a into b, as (operand, inner operand) pairs.
  std::vector<std::pair<uint32_t, uint32_t>> Operands(const IRInst* a, const IRInst* to) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t k = 0; k < N(a)->succEdges->Count(); ++k) {
      const SchedEdge* e = (*N(a)->succEdges)[k];
      if (e->to == N(to) && e->kind == kDepFlow) out.emplace_back(e->operand, e->altOperand);
    }
    return out;
  }
  Block* b = nullptr;
};

using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(MixOverPresub, EachEdgeNamesTheOperandThatReadsTheMix) {
  // Which input of the consumer reads mix(presub(a1, b1)), and which reads
  // the other value: a second mix over a pre-subtract, or a plain one.
  struct Case {
    const char* name;
    bool secondIsMix;
  } cases[] = {{"two mixes over pre-subtracts", true}, {"a mix and a plain pre-subtract", false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* a1 = Value(b);
    IRInst* b1 = Value(b);
    IRInst* a2 = Value(b);
    IRInst* b2 = Value(b);
    IRInst* second = t.secondIsMix ? MixOf(a2, b2) : Op(b, O::IrPresubSub, {a2, b2});
    IRInst* first = MixOf(a1, b1);
    IRInst* user = Op(b, O::IrMulFloat, {second, first});
    ASSERT_FALSE(Graph(b).jumped);
    // The mix is read by operand 2: so are the values under it.
    EXPECT_EQ(Operands(a1, user), (Edges{{2, 1}}));
    EXPECT_EQ(Operands(b1, user), (Edges{{2, 2}}));
    EXPECT_EQ(Operands(a2, user), (Edges{{1, 1}}));
    EXPECT_EQ(Operands(b2, user), (Edges{{1, 2}}));
  }
}

TEST_F(MixOverPresub, ValuesUnderDifferentOperandsShareNoRegisterGroup) {
  IRInst* a1 = Value(b);
  IRInst* b1 = Value(b);
  IRInst* a2 = Value(b);
  IRInst* b2 = Value(b);
  IRInst* user = Op(b, O::IrAddFloat, {MixOf(a1, b1), MixOf(a2, b2)});
  ASSERT_FALSE(Graph(b).jumped);
  ASSERT_FALSE(Run([&] { s.GroupLocalPartialWritesInDDG(); }).jumped);
  // a1 and a2 are the first inputs of two different pre-subtracts, read by
  // operands 1 and 2 of the add: two unrelated values.
  for (IRInst* v : {a1, b1, a2, b2}) {
    EXPECT_EQ(N(v)->pwGroup, nullptr) << "value " << v->id;
  }
  EXPECT_EQ(N(user)->pwGroup, nullptr);
}

TEST_F(MixOverPresub, TheEdgeCarriesTheChannelsTheMixHandsOn) {
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  // The mix hands on w and z of the pre-subtract in x and y; the reader
  // takes x and y of the mix: the pre-subtract's w and z, so x's and y's w
  // and z (identity swizzles on the pre-subtract).
  IRInst* m = MixOf(x, y, Swz(3, 2, 4, 4));
  IRInst* user = Op(b, O::IrAddFloat, {Value(b), m});
  user->GetOperand(2)->swizzle = Swz(0, 1, 4, 4);
  ASSERT_FALSE(Graph(b).jumped);
  int seen = 0;
  for (uint32_t k = 0; k < N(x)->succEdges->Count(); ++k) {
    const SchedEdge* e = (*N(x)->succEdges)[k];
    if (e->to != N(user) || e->kind != kDepFlow) continue;
    ++seen;
    EXPECT_EQ(e->operand, 2u);
    EXPECT_EQ(e->channels, RequiredChannels(0, 0, 1, 1));
  }
  EXPECT_EQ(seen, 1);
}

}  // namespace
