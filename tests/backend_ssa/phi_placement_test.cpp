// Which registers get phis, and where: iterated dominance frontiers on small
// hand-built graphs, the memory-like register types, subroutine call sites,
// the exit-dominator bit and the hoisting switch.
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

// entry -> h -> {t, e} -> f -> exit: the if/else of every case below.
struct SsaBuildPhiPlacement : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    MakeIf();
  }
  void MakeIf() {
    h = Main();
    t = Main();
    e = Main();
    f = Main();
    Chain({entry, h, t, f, exit});
    Edge(h, e);
    Edge(e, f);
  }
  void FreshShader() {
    Fresh();
    MakeIf();
  }
  std::vector<IRInst*> PhisOf(Block* b, VRegInfo* r) {
    std::vector<IRInst*> out;
    for (IRInst* p : Phis(b))
      if (p->operands[0].reg == r) out.push_back(p);
    return out;
  }
  Block* h = nullptr;
  Block* t = nullptr;
  Block* e = nullptr;
  Block* f = nullptr;
};

TEST_F(SsaBuildPhiPlacement, ATemporaryOfBothArmsGetsOnePhiAtTheFooter) {
  VRegInfo* r = Temp(1);
  IRInst* inThen = Literal(t, r, 1.0f);
  IRInst* inElse = Literal(e, r, 5.0f);
  IRInst* reader = Add(f, Temp(2), r, r);
  NonLocal({r});
  // A null entry in the footer's predecessor list takes no operand position.
  f->predecessors->Insert(0);
  ASSERT_FALSE(Build().jumped);
  std::vector<IRInst*> phis = PhisOf(f, r);
  ASSERT_EQ(phis.size(), 1u);
  IRInst* phi = phis[0];
  EXPECT_EQ(phi->numInputs, 2);
  EXPECT_EQ(phi->GetParm(1), inThen);
  EXPECT_EQ(phi->GetParm(2), inElse);
  EXPECT_EQ(reader->GetParm(1), phi);
  EXPECT_EQ(phi->operands[0].regNum, static_cast<int32_t>(phi->id));
  EXPECT_TRUE(f->flags & kBlockPhisPlaced);
  // No other block gets a phi for it.
  for (Block* b : {static_cast<Block*>(entry), h, t, e, static_cast<Block*>(exit)}) EXPECT_TRUE(PhisOf(b, r).empty());
  EXPECT_EQ(Check(), "");
}

TEST_F(SsaBuildPhiPlacement, ARegisterReadOnlyWhereItIsDefinedGetsNoPhi) {
  VRegInfo* r = Temp(1);
  Literal(t, r, 1.0f);
  Add(t, Temp(2), r, r);
  Literal(e, r, 5.0f);
  Add(e, Temp(3), r, r);
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  for (Block* b : {h, t, e, f}) EXPECT_TRUE(PhisOf(b, r).empty());
  EXPECT_EQ(Check(), "");
}

// Registers of memory and shared types need phis without a non-local read;
// MEM only once some MEM register is read outside its block.
TEST_F(SsaBuildPhiPlacement, MemoryLikeTypesGetPhisAtTheFrontier) {
  struct Case {
    O::RegType type;
    uint8_t memoryRead;
    bool phi;
  };
  const Case cases[] = {
      {O::kRegG, 0, true},    {O::kRegSR, 0, true},  {O::kRegLDS, 0, true}, {O::kRegGDS, 0, true},
      {O::kRegUAV, 0, true},  {O::kRegSMB, 0, true}, {O::kRegMEM, 0, false}, {O::kRegMEM, 1, true},
      {O::kRegR, 0, false},
  };
  for (const Case& k : cases) {
    FreshShader();
    VRegInfo* r = Reg(k.type, 0);
    Literal(t, r, 1.0f);
    NonLocal({});
    cfg->memoryReadFlag = k.memoryRead;
    ASSERT_FALSE(Build().jumped) << k.type;
    std::vector<IRInst*> phis = PhisOf(f, r);
    ASSERT_EQ(phis.size(), k.phi ? 1u : 0u) << k.type;
    if (!k.phi) continue;
    // One operand per predecessor; the MEM phi writes x only.
    EXPECT_EQ(phis[0]->numInputs, 2) << k.type;
    const SwizzleOrMaskInfo mask = k.type == O::kRegMEM ? SwizzleOrMaskInfo(0, 1, 1, 1) : SwizzleOrMaskInfo(0u);
    EXPECT_EQ(phis[0]->operands[0].swizzle, mask) << k.type;
    EXPECT_EQ(phis[0]->operands[0].regType, static_cast<uint32_t>(k.type)) << k.type;
  }
}

TEST_F(SsaBuildPhiPlacement, ABlockInTwoFrontiersGetsOnePhiPerRegister) {
  // Two registers, each defined in both arms and in the header of a loop
  // around the if: the footer lies in the frontiers of both arms and of the
  // loop body's end, and receives one phi of each.
  Block* latch = Main();
  Block* after = Main();
  Block::RemovePredAndSuccEdge(f, exit);
  Chain({f, latch, h});
  Chain({latch, after, exit});
  VRegInfo* a = Temp(1);
  VRegInfo* b = Temp(2);
  for (Block* x : {t, e}) {
    Literal(x, a, 1.0f);
    Literal(x, b, 7.0f);
  }
  Add(after, Temp(3), a, b);
  NonLocal({a, b});
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(PhisOf(f, a).size(), 1u);
  EXPECT_EQ(PhisOf(f, b).size(), 1u);
  // The loop header (frontier of the latch) has one of each as well.
  EXPECT_EQ(PhisOf(h, a).size(), 1u);
  EXPECT_EQ(PhisOf(h, b).size(), 1u);
  EXPECT_EQ(Check(), "");
}

TEST_F(SsaBuildPhiPlacement, TheExitDominatorBitMarksTheDominatorChainOfTheExit) {
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  for (Block* b : {static_cast<Block*>(entry), h, f, static_cast<Block*>(exit)}) {
    EXPECT_TRUE(b->flags & kBlockDominatesExit) << b->id;
  }
  EXPECT_FALSE(t->flags & kBlockDominatesExit);
  EXPECT_FALSE(e->flags & kBlockDominatesExit);
}

TEST_F(SsaBuildPhiPlacement, PlacingTwiceMakesThePhisOnce) {
  VRegInfo* r = Temp(1);
  Literal(t, r, 1.0f);
  NonLocal({r});
  ASSERT_FALSE(Run([&] {
                 Dominator::Run(cfg);
                 cfg->PhiSymbolsForAllBlocks();
                 cfg->PlacePhiNodes(f);
                 cfg->PlacePhiNodes(f);
               })
                   .jumped);
  EXPECT_EQ(PhisOf(f, r).size(), 1u);
}

// main: h -> (call 1 | skip) -> j1 -> h2 -> (call 2 | skip) -> j2 -> exit;
// the subroutine body defines the value that is read after j2.
struct SsaBuildCallSites : SsaFixture {};

TEST_F(SsaBuildCallSites, AValueOfASubroutineGetsPhisAtBothCallSitesFrontiers) {
  Block* h = Main();
  Block* r1 = Main();
  Block* n1 = Main();
  Block* j1 = Main();
  Block* h2 = Main();
  Block* r2 = Main();
  Block* n2 = Main();
  Block* j2 = Main();
  SubrExitBlock* x = nullptr;
  SubrEntryBlock* s = Subroutine(exit, &x);
  Block* body = In(s);
  cfg->Append(*x);
  Chain({s, body, x});
  Chain({entry, h});
  CallBlock* c1 = Call(h, s, r1);
  Chain({r1, j1});
  Chain({h, n1, j1, h2});
  CallBlock* c2 = Call(h2, s, r2);
  Chain({r2, j2});
  Chain({h2, n2, j2, exit});
  VRegInfo* g = Reg(O::kRegG, 3);
  Literal(body, g, 1.0f);
  Op(j2, O::IrMovFloat, Temp(5), {g});
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  auto phisOf = [&](Block* b) {
    int n = 0;
    for (IRInst* p : Phis(b)) n += p->operands[0].reg == g;
    return n;
  };
  EXPECT_EQ(phisOf(j1), 1);
  EXPECT_EQ(phisOf(j2), 1);
  for (Block* b : {h, r1, n1, h2, r2, n2, static_cast<Block*>(c1), static_cast<Block*>(c2)}) {
    EXPECT_EQ(phisOf(b), 0) << b->id;
  }
  EXPECT_EQ(Check(), "");
}

// The hoisting switch: on, block frequencies are marked (the entry block's
// level becomes 4); off (after a failed allocation), the entry block keeps
// the level 16 the walk gave it. (What hoisting then moves is tested with
// the reshaping passes.)
TEST_F(SsaBuildPhiPlacement, TheHoistingSwitchGatesFrequencies) {
  struct Case {
    uint8_t on;
    int32_t entryLevel;
  };
  for (const Case& k : {Case{1, 4}, Case{0, 16}}) {
    FreshShader();
    NonLocal({});
    compiler->retry.markExecFrequencies = k.on;
    ASSERT_FALSE(Build().jumped);
    EXPECT_EQ(entry->execFrequency, k.entryLevel) << int{k.on};
  }
}

}  // namespace
