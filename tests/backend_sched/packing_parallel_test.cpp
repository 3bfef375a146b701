// Parallel add formation: two adds of one value and different literals are
// chained into one register, the second relocated to free channels; the
// exports see the same values before and after.
#include "backend/opt/ssa/parallel_adds.h"
#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

constexpr uint32_t kXXXX = 0x00000000u, kYYYY = 0x01010101u, kWWWW = 0x03030303u;
constexpr uint32_t kXYZ = 0x01000000u;

struct PackingParallelAdds : PackingFixture {
  void Value() { v = Lit(body, 1.5f, -2.0f, 3.25f, -0.0f); }
  // v (through sw) plus the literal k, writing mask.
  IRInst* AddLit(uint32_t mask, IRInst* x, uint32_t sw, float k) {
    IRInst* i = Alu(O::IrAddFloat, mask, {{x, sw}});
    i->numInputs = 2;
    i->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdent);
    EXPECT_FALSE(Run([&] { i->SetConstArg(cfg, 2, k, k, k, k); }).jumped);
    return i;
  }
  vxtest::JumpResult Parallels() {
    return Run([&] { cfg->FindParallels(); });
  }
};

TEST_F(PackingParallelAdds, TwoXAddsBecomeXAndYOfOneRegister) {
  Value();
  IRInst* p = AddLit(kX, v, kIdent, 10.0f);
  IRInst* q = AddLit(kX, v, kIdent, -20.0f);
  IRInst* ep = Export(body, p, kXXXX);
  IRInst* eq = Export(body, q, kXXXX);
  Prepare();
  const irinterp::Outcome before = Interpret();
  ASSERT_FALSE(Parallels().jumped);
  EXPECT_EQ(Differ(before, Interpret()), "");
  EXPECT_EQ(Mask(p), kX);
  EXPECT_EQ(Mask(q), kY);
  EXPECT_EQ(GetPartialWriteInput(q), p);
  EXPECT_EQ(Sw(q, q->numInputs), 0x04040400u);  // P's x passes in place
  EXPECT_EQ(Sw(q, 1) & 0xFF00u, 0x0000u);         // y computes v.x
  EXPECT_EQ(eq->GetParm(1), q);
  EXPECT_EQ(Sw(eq, 1), kYYYY);
  EXPECT_EQ(ep->GetParm(1), p);
  std::vector<IRInst*> list = Insts(body);
  auto at = std::find(list.begin(), list.end(), p);
  ASSERT_NE(at + 1, list.end());
  EXPECT_EQ(at[1], q);
  EXPECT_EQ(CheckUseLists(), "");
}

TEST_F(PackingParallelAdds, CandidatesThatNeverPair) {
  enum Kind { kReadsEarlier, kPhiReader, kFiveChannels };
  for (Kind kind : {kReadsEarlier, kPhiReader, kFiveChannels}) {
    SetUp();
    Value();
    IRInst* a = AddLit(kind == kFiveChannels ? kXYZ : kX, v, kIdent, 10.0f);
    if (kind == kReadsEarlier) {
      IRInst* reader = AddLit(kX, a, kIdent, 1.0f);  // a barrier before it
      Export(body, reader, kXXXX);
    }
    IRInst* b = AddLit(kind == kFiveChannels ? 0x01010000u : kX, v, kIdent, -20.0f);
    if (kind == kPhiReader) {
      Block* join = Later();
      IRInst* phi = Phi(join, kX, {a});
      Export(join, phi, kXXXX);
    } else {
      Export(body, a, kIdent, kind == kFiveChannels ? kXYZ : 0x01010100u);
    }
    Export(body, b, kIdent, kind == kFiveChannels ? 0x01010000u : 0x01010100u);
    Prepare();
    const uint32_t mb = Mask(b);
    ASSERT_FALSE(Parallels().jumped) << kind;
    EXPECT_EQ(GetPartialWriteInput(b), nullptr) << kind;
    EXPECT_EQ(Mask(b), mb) << kind;
  }
}

// P is read in x, y and z, Q in x: Q's x moves to w, which splits off into N
// at the end of the chain; every reader of P and of Q reads N.
TEST_F(PackingParallelAdds, ARelocationToWSplitsTheChannelOff) {
  Value();
  IRInst* p = AddLit(kXYZ, v, kIdent, 10.0f);
  IRInst* q = AddLit(kX, v, kIdent, -20.0f);
  IRInst* ep = Export(body, p, kIdent, kXYZ);
  IRInst* eq = Export(body, q, kXXXX);
  Prepare();
  const irinterp::Outcome before = Interpret();
  ASSERT_FALSE(Parallels().jumped);
  EXPECT_EQ(Differ(before, Interpret()), "");
  IRInst* n = eq->GetParm(1);
  ASSERT_NE(n, q);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Mask(n), 0x00010101u);
  EXPECT_EQ(GetPartialWriteInput(n), q);
  EXPECT_EQ(GetPartialWriteInput(q), p);
  EXPECT_EQ(Mask(q) & 0xFF000000u, 0x01000000u);  // Q no longer writes w
  EXPECT_EQ(Sw(n, n->numInputs), 0x04020100u);   // P's x, y, z pass in place
  EXPECT_EQ(Sw(q, q->numInputs), 0x04020100u);
  EXPECT_EQ(Sw(eq, 1), kWWWW);
  EXPECT_EQ(ep->GetParm(1), n);
  EXPECT_EQ(CheckUseLists(), "");
}

// Option flag 62 changes which write masks make a candidate: without it every
// mask but none and all four channels; with it also all four, but neither w
// alone nor x, y and z. P is paired with Q (Q.x = v.x - 20, read as x) exactly
// when P's mask qualifies.
TEST_F(PackingParallelAdds, Flag62ChangesTheCandidateMasks) {
  struct Case {
    const char* name;
    uint32_t pMask;
    uint32_t pRead;  // the export's swizzle of P
    bool flag62;
    bool chained;
  } cases[] = {
      {"w alone", kW, kWWWW, false, true},
      {"w alone, flag 62", kW, kWWWW, true, false},
      {"x y z", kXYZ, kIdent, false, true},
      {"x y z, flag 62", kXYZ, kIdent, true, false},
      {"all four", kAll, kXXXX, false, false},
      {"all four, flag 62", kAll, kXXXX, true, true},
  };
  for (const Case& k : cases) {
    SetUp();
    Value();
    IRInst* p = AddLit(k.pMask, v, kIdent, 10.0f);
    IRInst* q = AddLit(kX, v, kIdent, -20.0f);
    Export(body, p, k.pRead, k.pMask == kXYZ ? kXYZ : kAll);
    Export(body, q, kXXXX);
    Prepare();
    if (k.pMask == kAll) {
      // Only x is read, so dependence reduction leaves x alone; the mask is
      // widened again to see the filter at work.
      p->operands[0].swizzle = SwizzleOrMaskInfo(kAll);
      p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdent);
      p->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdent);
      p->walkChannels = RequiredChannels(1, 1, 1, 1);
    }
    ASSERT_EQ(Mask(p), k.pMask) << k.name;
    // In effect for the pass alone (the split before the dependence
    // reduction would give w an instruction of its own).
    compiler->SetOptFlag(62);
    if (k.flag62) compiler->target->SetOptFlag(62);
    const irinterp::Outcome before = Interpret();
    ASSERT_FALSE(Parallels().jumped) << k.name;
    EXPECT_EQ(Differ(before, Interpret()), "") << k.name;
    EXPECT_EQ(GetPartialWriteInput(q) == p, k.chained) << k.name;
    EXPECT_EQ(CheckUseLists(), "") << k.name;
  }
}

// Q = v.x - 20 takes over a move of v into y whose own partial-write input R
// supplies z; Q keeps R as its partial-write input for z. Chained onto P
// (v.x + 10), Q would lose R and with it the z its reader takes through Q,
// so Q is no candidate and both stay as they are.
TEST_F(PackingParallelAdds, AnAddStillPassingChannelsOnIsNotPaired) {
  Value();
  IRInst* p = AddLit(kX, v, kIdent, 10.0f);
  IRInst* r = Alu(O::IrMulFloat, kZ, {{v, kIdent}, {v, kIdent}});
  IRInst* m = Alu(O::IrMovFloat, kY, {{v, kIdent}});
  PW(m, r);
  IRInst* q = AddLit(kX, v, kIdent, -20.0f);
  PW(q, m);
  Export(body, p, kXXXX);
  Export(body, q, kIdent, kXYZ);
  Prepare();
  ASSERT_EQ(GetPartialWriteInput(q), m);
  const irinterp::Outcome before = Interpret();
  ASSERT_FALSE(Parallels().jumped);
  EXPECT_EQ(Differ(before, Interpret()), "");
  EXPECT_FALSE(Alive(m));  // absorbed into Q
  EXPECT_EQ(Mask(q), 0x01010000u);
  EXPECT_EQ(GetPartialWriteInput(q), r);
  EXPECT_EQ(GetPartialWriteInput(p), nullptr);
  EXPECT_EQ(Mask(p), kX);
  EXPECT_EQ(CheckUseLists(), "");
}

}  // namespace
