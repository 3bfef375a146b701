// Graph changes while a block is scheduled: input-definition nodes, flow
// edges along partial-write chains, the move of a split channel, fetch
// readiness inside a clause, the choice of list, zero-latency release and
// the implicit resources of folded pre-subtracts and mixes.
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/regalloc/alloc_values.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct SchedServiceGraph : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // The flow edges into inst, in the order made.
  std::vector<SchedEdge*> FlowInto(const IRInst* inst) const {
    std::vector<SchedEdge*> out;
    for (uint32_t k = 0; k < N(inst)->predEdges->Count(); ++k) {
      SchedEdge* e = (*N(inst)->predEdges)[k];
      if (e->kind == kDepFlow) out.push_back(e);
    }
    return out;
  }
  Block* b = nullptr;
};

TEST_F(SchedServiceGraph, AnOperandFromAnotherBlockGetsOneInputDefinitionNode) {
  Block* a = Main();
  Chain({entry, a, b, exit});
  IRInst* v = Value(a);
  IRInst* y = Op(b, O::IrMulFloat, {v, v});
  ASSERT_FALSE(Graph(b).jumped);
  const std::vector<SchedEdge*> in = FlowInto(y);
  ASSERT_EQ(in.size(), 2u);
  SchedNode* def = in[0]->from;
  EXPECT_EQ(in[1]->from, def);
  EXPECT_EQ(def->inst, v);
  EXPECT_EQ(N(v), nullptr);
  EXPECT_EQ(def->issueCycle, 0);
  EXPECT_EQ(def->prio.height, 1);
  // Listed once among the block's input definitions, not among its nodes.
  int seen = 0;
  for (uint32_t k = 0; k < s.inputDefNodes->Count(); ++k) seen += (*s.inputDefNodes)[k] == def;
  EXPECT_EQ(seen, 1);
  for (uint32_t k = 0; k < s.nodes->Count(); ++k) EXPECT_NE((*s.nodes)[k], def);
}

// A register written by two partial writes: the older writes x and y, the
// newer x again. Reads of it walk back along the chain as far as needed.
TEST_F(SchedServiceGraph, ReadsOfPartialWritesTakeEachChannelFromItsLatestWriter) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo swizzle;
    int newerEdges;  // flow edges from the newer write (channel x)
    int olderEdges;  // flow edges from the older write (channel y)
    bool ordered;    // a kind-3 edge from the older write to the newer
    bool repointed;  // the operand now names the older write
  } cases[] = {
      {"x and y", Swz(0, 1, 4, 4), 1, 1, true, false},
      {"y alone", Swz(1, 1, 1, 1), 0, 1, false, true},
      {"x alone", Swz(0, 0, 0, 0), 1, 0, false, false},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* older = Value(b, Mask(0, 0, 1, 1));
    IRInst* newer = Value(b, Mask(0, 1, 1, 1));
    PW(newer, older);
    IRInst* user = Op(b, O::IrAddFloat, {newer});
    user->GetOperand(1)->swizzle = t.swizzle;
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    int fromNewer = 0;
    int fromOlder = 0;
    for (SchedEdge* e : FlowInto(user)) {
      if (e->from == N(newer)) {
        ++fromNewer;
        EXPECT_EQ(e->channels, RequiredChannels(1, 0, 0, 0)) << t.name;
      }
      if (e->from == N(older)) {
        ++fromOlder;
        EXPECT_EQ(e->channels, RequiredChannels(0, 1, 0, 0)) << t.name;
      }
    }
    EXPECT_EQ(fromNewer, t.newerEdges) << t.name;
    EXPECT_EQ(fromOlder, t.olderEdges) << t.name;
    // With local allocation and its chaining on (the default), the newer
    // write's own partial-write input makes no edge: only the read can.
    EXPECT_EQ(Has(older, newer, kDepPartialWrite), t.ordered) << t.name;
    EXPECT_EQ(user->GetParm(1), t.repointed ? older : newer) << t.name;
  }
}

TEST_F(SchedServiceGraph, APartialWriteInputGetsAnEdgeOnlyWithoutChainedLocalAllocation) {
  struct Case {
    bool chained;  // option flags 46 and 47
    bool global;   // the writer's value lives beyond its block
    bool edge;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    if (!t.chained) compiler->ResetOptFlag(47);
    IRInst* older = Value(b, Mask(0, 1, 1, 1));
    IRInst* newer = Value(b, Mask(1, 0, 1, 1));
    PW(newer, older);
    if (t.global) newer->flags |= kInstGlobalValue;
    ASSERT_FALSE(Graph(b).jumped);
    EXPECT_EQ(Has(older, newer, kDepPartialWrite), t.edge) << t.chained << t.global;
    if (t.edge) {
      for (uint32_t k = 0; k < N(newer)->predEdges->Count(); ++k) {
        const SchedEdge* e = (*N(newer)->predEdges)[k];
        if (e->kind == kDepPartialWrite) {
          EXPECT_EQ(e->channels, RequiredChannels(0, 1, 0, 0));
        }
      }
    }
    compiler->SetOptFlag(47);
  }
}

// The kind-3 edge that keeps an older write of a register ahead of a newer
// one lets the two share an instruction word only when they write different
// channels: two writes of one channel in one word would not land in the
// program's order. Both ways of making the edge: the newer write's own
// partial-write input (its value lives beyond the block), and a read that
// takes channels from both writes.
TEST_F(SchedServiceGraph, AnOrderingEdgeOfTwoWritesOfOneChannelTakesACycle) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo olderMask;
    SwizzleOrMaskInfo newerMask;
    bool global;  // the edge from the newer write's partial-write input
    int latency;
  } cases[] = {
      {"input, x z w then z", Mask(0, 1, 0, 0), Mask(1, 1, 0, 1), true, 1},
      {"input, x then y", Mask(0, 1, 1, 1), Mask(1, 0, 1, 1), true, 0},
      {"read, x y then x", Mask(0, 0, 1, 1), Mask(0, 1, 1, 1), false, 1},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* older = Value(b, t.olderMask);
    IRInst* newer = Value(b, t.newerMask);
    PW(newer, older);
    if (t.global) newer->flags |= kInstGlobalValue;
    IRInst* user = Op(b, O::IrAddFloat, {newer});
    user->GetOperand(1)->swizzle = Swz(0, 1, 4, 4);
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    int edges = 0;
    for (uint32_t k = 0; k < N(newer)->predEdges->Count(); ++k) {
      const SchedEdge* e = (*N(newer)->predEdges)[k];
      if (e->kind != kDepPartialWrite || e->from != N(older)) continue;
      ++edges;
      EXPECT_EQ(e->latency, t.latency) << t.name;
    }
    EXPECT_GE(edges, 1) << t.name;
  }
}

TEST_F(SchedServiceGraph, SplittingZOffMovesTheZOnlyConsumerAndSharesTheOther) {
  IRInst* whole = Value(b);
  IRInst* zOnly = Op(b, O::IrAddFloat, {whole});
  zOnly->GetOperand(1)->swizzle = Swz(2, 2, 2, 2);
  IRInst* xz = Op(b, O::IrAddFloat, {whole});
  xz->GetOperand(1)->swizzle = Swz(0, 2, 4, 4);
  ASSERT_FALSE(Graph(b).jumped);
  IRInst* piece = Value(b, Mask(1, 1, 0, 1));
  SchedNode* part = nullptr;
  ASSERT_FALSE(Run([&] { part = s.AddNodeOnFly(piece, &N(whole)->prio, 0); }).jumped);
  N(xz)->pendingPreds = 1;
  ASSERT_FALSE(Run([&] { UpdateDDGAfterSplittingParallelOp(N(whole), part, 2, compiler); }).jumped);

  EXPECT_TRUE(Has(piece, zOnly, kDepFlow));
  EXPECT_FALSE(Has(whole, zOnly, kDepFlow));
  EXPECT_EQ(zOnly->GetParm(1), piece);
  EXPECT_TRUE(Has(whole, xz, kDepFlow));
  EXPECT_TRUE(Has(piece, xz, kDepFlow));
  EXPECT_EQ(xz->GetParm(1), whole);
  for (SchedEdge* e : FlowInto(xz)) {
    EXPECT_EQ(e->channels, e->from == part ? RequiredChannels(0, 0, 1, 0) : RequiredChannels(1, 0, 0, 0));
  }
  EXPECT_EQ(N(xz)->pendingPreds, 2);
  // The whole no longer writes z and takes the part as its partial-write
  // input; both share one new register group.
  EXPECT_EQ(whole->operands[0].swizzle[2], 1);
  EXPECT_EQ(PartialWriteInput(whole), piece);
  ASSERT_NE(part->pwGroup, nullptr);
  EXPECT_EQ(N(whole)->pwGroup, part->pwGroup);
  EXPECT_EQ(part->pwGroup->members, 2);
  EXPECT_EQ(part->pwGroup->channels, RequiredChannels(1, 1, 1, 1));
}

// r.xz written over an earlier value of r that passes on y and w; a reader
// of r.zxy takes y from the earlier write through the chain. When the
// earlier write's y is split off, the edge for y moves to the part, but the
// reader keeps naming the later write: the part alone lacks x and z.
TEST_F(SchedServiceGraph, SplittingAChannelALaterPartialWritePassesOnKeepsItsReader) {
  IRInst* whole = Value(b, Mask(1, 0, 1, 0));
  IRInst* later = Value(b, Mask(0, 1, 0, 1));
  PW(later, whole);
  IRInst* reader = Op(b, O::IrAddFloat, {later});
  reader->GetOperand(1)->swizzle = Swz(2, 0, 1, 4);
  ASSERT_FALSE(Graph(b).jumped);
  ASSERT_TRUE(Has(whole, reader, kDepFlow));
  ASSERT_TRUE(Has(later, reader, kDepFlow));
  ASSERT_EQ(reader->GetParm(1), later);
  IRInst* piece = Value(b, Mask(1, 0, 1, 1));
  SchedNode* part = nullptr;
  ASSERT_FALSE(Run([&] { part = s.AddNodeOnFly(piece, &N(whole)->prio, 0); }).jumped);
  ASSERT_FALSE(Run([&] { UpdateDDGAfterSplittingParallelOp(N(whole), part, 1, compiler); }).jumped);

  EXPECT_TRUE(Has(piece, reader, kDepFlow));
  EXPECT_FALSE(Has(whole, reader, kDepFlow));
  EXPECT_TRUE(Has(later, reader, kDepFlow));
  EXPECT_EQ(reader->GetParm(1), later);
  // y still reaches the later write along its chain: later, whole, piece.
  EXPECT_EQ(PartialWriteInput(later), whole);
  EXPECT_EQ(PartialWriteInput(whole), piece);
}

TEST_F(SchedServiceGraph, AFetchWaitsForAFetchOfTheClauseBeingFormed) {
  IRInst* first = Fetch(b, 0);
  IRInst* second = Fetch(b, 1);
  second->SetParm(1, first, false, compiler);
  ++first->useCount;
  ASSERT_FALSE(Graph(b).jumped);
  N(first)->issueCycle = 3;
  N(second)->readyCycle = 4;
  s.cycle = 6;
  struct Case {
    int clauseStart;
    bool ready;
  } cases[] = {{2, false}, {3, false}, {4, true}};
  for (const Case& t : cases) {
    s.clauseStartCycle = t.clauseStart;
    bool ready = false;
    ASSERT_FALSE(Run([&] { ready = s.IsInstReady(N(second)); }).jumped);
    EXPECT_EQ(ready, t.ready) << t.clauseStart;
  }
  s.cycle = 3;
  s.clauseStartCycle = 0;
  EXPECT_FALSE(s.IsInstReady(N(second)));
}

TEST_F(SchedServiceGraph, TheListChoiceLeavesAnEmptyFetchListAndRestartsTheClause) {
  IRInst* f = Fetch(b, 0);
  ASSERT_FALSE(Graph(b).jumped);
  s.fetchBound = 1;
  s.cycle = 7;
  s.clauseStartCycle = 2;
  s.PickWhichReadyListNext(0, 0);
  EXPECT_EQ(s.fetchBound, 0);
  EXPECT_EQ(s.clauseStartCycle, 7);
  // With only a fetch ready, as deep as the ALU work, the fetch list is
  // taken: its threshold is the fetch level and its count starts again.
  s.fetchReadyList.Append(*N(f));
  s.fetchFetchLevel = 2;
  s.aluFetchLevel = 2;
  s.fetchesIssued = 5;
  s.PickWhichReadyListNext(0, 0);
  EXPECT_EQ(s.fetchBound, 1);
  EXPECT_EQ(s.fetchLevelThreshold, 2);
  EXPECT_EQ(s.fetchesIssued, 0);
  N(f)->Remove();
}

// Every instruction issues in the scalar unit's co-issue class.
struct CoissueOneModel : ResourceModel {
  explicit CoissueOneModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  int GetCoissueType(const IRInst*) override { return 1; }
};

TEST_F(SchedServiceGraph, AZOrWResultFeedsAnAddInItsOwnCycleWithZeroLatencyOn) {
  CoissueOneModel model(compiler);
  struct Case {
    const char* name;
    bool flag89;
    SwizzleOrMaskInfo mask;
    bool negate;
    int ready;  // producer issued at 5, latency 1
  } cases[] = {
      {"w into operand 2", true, Mask(1, 1, 1, 0), false, 5},
      {"negated", true, Mask(1, 1, 1, 0), true, 6},
      {"flag off", false, Mask(1, 1, 1, 0), false, 6},
      {"writes x", true, Mask(0, 1, 1, 1), false, 6},
  };
  // Zentho has no zero-latency forwarding: the capability is lent.
  uint8_t& capability = compiler->target->capabilityMask[89 >> 3];
  const uint8_t saved = capability;
  capability |= static_cast<uint8_t>(1u << (89 & 7));
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    if (t.flag89) compiler->SetOptFlag(89);
    IRInst* p = Value(b, t.mask);
    IRInst* c = Op(b, O::IrAddFloat, {Lit(), p});
    if (t.negate) c->GetOperand(2)->flags |= kOperandNegate;
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    s.resourceModel = &model;
    N(p)->issueCycle = 5;
    N(c)->pendingPreds = 2;
    ASSERT_FALSE(Run([&] { s.EnableDepSuccessors(N(p)); }).jumped) << t.name;
    EXPECT_EQ(N(c)->readyCycle, t.ready) << t.name;
    EXPECT_EQ(N(c)->pendingPreds, 1) << t.name;
    compiler->ResetOptFlag(89);
  }
  capability = saved;
}

TEST_F(SchedServiceGraph, FoldedPreSubtractsAndMixesAddTheirInputsAsResources) {
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  IRInst* sub = Op(b, O::IrPresubSub, {x, y});
  sub->GetOperand(2)->swizzle = Swz(3, 3, 3, 3);
  IRInst* reader = Op(b, O::IrAddFloat, {sub, x});
  AddImplicitResources(reader, compiler);
  ASSERT_EQ(reader->numInputs, 4);
  EXPECT_EQ(reader->GetParm(3), x);
  EXPECT_EQ(reader->GetParm(4), y);
  EXPECT_EQ(reader->GetOperand(4)->swizzle, Swz(3, 3, 3, 3));

  IRInst* v = Value(b);
  IRInst* mix = Op(b, O::IrMix, {v});
  mix->GetOperand(1)->swizzle = Swz(1, 1, 0, 0);
  IRInst* mixReader = Op(b, O::IrMulFloat, {mix, x});
  AddImplicitResources(mixReader, compiler);
  ASSERT_EQ(mixReader->numInputs, 3);
  EXPECT_EQ(mixReader->GetParm(3), v);
  EXPECT_EQ(mixReader->GetOperand(3)->swizzle, Swz(1, 1, 0, 0));

  // A mix reading a pre-subtract hands on the pre-subtract's inputs.
  IRInst* sub2 = Op(b, O::IrPresubSub, {x, y});
  IRInst* mix2 = Op(b, O::IrMix, {sub2});
  IRInst* reader2 = Op(b, O::IrAddFloat, {mix2, mix2});
  AddImplicitResources(reader2, compiler);
  ASSERT_EQ(reader2->numInputs, 6);
  EXPECT_EQ(reader2->GetParm(3), x);
  EXPECT_EQ(reader2->GetParm(4), y);
}

}  // namespace
