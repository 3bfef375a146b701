// Global values (copy webs) and the physical live sets.
#include <map>

#include "backend/regalloc/live_sets.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Runs two scheduler steps on their own over small graphs: MarkGlobalDefs, which flags values
// needed outside their block, and BuildPhysicalLiveness, which fills the live-in and live-out
// register sets. Plain copies and partial writes tie values into webs, and a reader in another
// block makes the web global. The liveness fixture builds on the first one and replaces the
// service that adds a register to a live set with Record, which logs calls and seeds the sets.
// Mark and Live both call Sched before the step they run.
bool Global(const IRInst* i) { return (i->flags & kInstGlobalValue) != 0; }

struct SchedCoreGlobals : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    a = Main();
    b = Main();
    Chain({entry, a, b, exit});
  }
  vxtest::JumpResult Mark() {
    Sched();
    return Run([&] { s.MarkGlobalDefs(); });
  }
  IRInst* Move(Block* in, IRInst* src, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(exptest::kAll)) {
    return Op(in, O::IrMovFloat, {src}, mask);
  }
  Block* a = nullptr;
  Block* b = nullptr;
};

// In each row m is read in block b and is therefore global, while v is read by m alone, so the
// flag on v shows whether the move joined the two. A move that changes the value in some way does
// not join. A 4 in the source swizzle fits any channel, so 0, 4, 2, 4 still counts as identity.
TEST_F(SchedCoreGlobals, CopyWebsAreGlobalWhenAnyMemberIs) {
  struct Case {
    const char* name;
    void (*modify)(IRInst* move);
    bool joins;
  } cases[] = {
      {"identity", [](IRInst*) {}, true},
      {"negated", [](IRInst* m) { m->GetOperand(1)->flags |= kOperandNegate; }, false},
      {"swizzled", [](IRInst* m) { m->GetOperand(1)->swizzle = Swz(1, 0, 2, 3); }, false},
      {"shifted", [](IRInst* m) { m->resultShift = 1; }, false},
      {"clamped", [](IRInst* m) { m->clamp = true; }, false},
      {"forced channel", [](IRInst* m) { m->operands[0].swizzle = Mask(0, 0, 0, 2); }, false},
      {"any channel", [](IRInst* m) { m->GetOperand(1)->swizzle = Swz(0, 4, 2, 4); }, true},
  };
  for (const Case& t : cases) {
    Kind(1);
    a = Main();
    b = Main();
    Chain({entry, a, b, exit});
    IRInst* v = Value(a);
    IRInst* m = Move(a, v);
    t.modify(m);
    IRInst* reader = Op(b, O::IrAddFloat, {m});  // m is read in another block
    ASSERT_FALSE(Mark().jumped) << t.name;
    EXPECT_TRUE(Global(m)) << t.name;
    EXPECT_EQ(Global(v), t.joins) << t.name;
    EXPECT_FALSE(Global(reader)) << t.name;
  }
}

TEST_F(SchedCoreGlobals, ChainsOfCopiesAndPartialWritesInsideABlockStayLocal) {
  IRInst* x = Value(a, Mask(0, 1, 1, 1));
  IRInst* y = Value(a, Mask(1, 0, 1, 1));
  // y writes the second channel on top of x, which ties the two into one web.
  PW(y, x);
  IRInst* m1 = Move(a, y);
  IRInst* m2 = Move(a, m1);
  IRInst* use = Op(a, O::IrAddFloat, {m2});
  IRInst* touchSr = Write(a, O::IrMovFloat, O::kRegSR, 0, {m2});
  ASSERT_FALSE(Mark().jumped);
  for (IRInst* i : {x, y, m1, m2, use, touchSr}) EXPECT_FALSE(Global(i)) << i->id;
  // A reader in another block makes the whole web global, but not a move
  // into SR.
  Op(b, O::IrAddFloat, {x});
  // The new reader names x only; y, m1 and m2 become global through the web.
  ASSERT_FALSE(Mark().jumped);
  for (IRInst* i : {x, y, m1, m2}) EXPECT_TRUE(Global(i)) << i->id;
  EXPECT_FALSE(Global(use));
  EXPECT_FALSE(Global(touchSr));
}

TEST_F(SchedCoreGlobals, PhisLiteralsAndWrittenChannels) {
  IRInst* early = Value(a, Mask(0, 1, 0, 2));
  IRInst* phi = Op(b, O::IrPhi, {early});
  IRInst* lit = Op(b, O::IrLit, {Value(b)});
  IRInst* local = Value(b);
  IRInst* callee = Op(b, O::IrCalleeDef, {local});
  ASSERT_FALSE(Mark().jumped);
  EXPECT_TRUE(Global(phi));
  EXPECT_TRUE(Global(early));
  EXPECT_TRUE(Global(lit));
  EXPECT_FALSE(Global(local));
  // A mask entry of 1 leaves its channel alone, while 0 and 2 both write it, so the mask 0, 1, 0,
  // 2 gives 1, 0, 1, 1.
  EXPECT_EQ(early->writtenChannels, RequiredChannels(1, 0, 1, 1));
  EXPECT_EQ(callee->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
}

TEST_F(SchedCoreGlobals, AValueReadAcrossABackEdgeStaysGlobal) {
  // The phi at the loop top is visited before the value it reads.
  IRInst* phi = Op(a, O::IrPhi, {nullptr});
  IRInst* next = Value(b);
  phi->SetOperand(1, next, compiler);
  ASSERT_FALSE(Mark().jumped);
  // The flag set on next while visiting the phi must survive the later visit to next itself.
  EXPECT_TRUE(Global(next));
}

TEST_F(SchedCoreGlobals, PixelShadersTagWhatFeedsAnImplicitLodFetch) {
  IRInst* coord0 = Value(a);
  IRInst* coord = Op(a, O::IrMulFloat, {coord0, coord0});
  IRInst* fetch = Op(b, O::IrFetchTextureMap, {coord});
  IRInst* plain = Op(b, O::IrFetch3DNoiseMap, {Value(b)});
  ASSERT_FALSE(Mark().jumped);
  // An implicit LOD depends on how the coordinate differs between neighbouring pixels, so the tag
  // runs from the fetch back through coord to coord0, but not onto the fetch.
  EXPECT_TRUE(coord->flags & kInstDerivativeTag);
  EXPECT_TRUE(coord0->flags & kInstDerivativeTag);
  EXPECT_FALSE(fetch->flags & kInstDerivativeTag);
  EXPECT_FALSE(plain->GetParm(1)->flags & kInstDerivativeTag);
  EXPECT_TRUE(a->flags & kBlockDerivativeTag);
}

// ---------------------------------------------------------------- liveness

struct Recorded {
  IRInst* def;
  Block* block;
  // The operand number for a read by a phi, -1 for any other read.
  int phiInput;
};
std::vector<Recorded> g_calls;
std::map<IRInst*, int> g_physical;  // values sitting in a physical register

void Record(Scheduler*, IRInst* def, RequiredChannels, Block* b, int phiInput) {
  g_calls.push_back({def, b, phiInput});
  auto it = g_physical.find(def);
  // Sets the bit only in the block passed in, so a register seen live elsewhere got there by the
  // spreading under test.
  if (it != g_physical.end()) LiveSet(b, kLiveSetIn)->Set(static_cast<uint64_t>(it->second));
}

struct SchedCoreLiveness : SchedCoreGlobals {
  void SetUp() override {
    SchedCoreGlobals::SetUp();
    g_calls.clear();
    g_physical.clear();
    services = DefaultSchedServicePasses();
    services.addBitToLivePhysicalSet = &Record;
    SetSchedServicePasses(&services);
  }
  void TearDown() override {
    // The installed table is a member of this fixture and must not stay in use after it is gone.
    SetSchedServicePasses(nullptr);
    SchedCoreGlobals::TearDown();
  }
  vxtest::JumpResult Live() {
    Sched();
    return Run([&] { s.BuildPhysicalLiveness(); });
  }
  static bool In(Block* b, int r) { return LiveSet(b, kLiveSetIn)->Test(static_cast<uint64_t>(r)); }
  static bool Out(Block* b, int r) { return LiveSet(b, kLiveSetOut)->Test(static_cast<uint64_t>(r)); }
  SchedServicePasses services;
};

TEST_F(SchedCoreLiveness, ReadsArePassedThroughMixesAndTagPhiOperands) {
  IRInst* v1 = Value(a);
  IRInst* v2 = Value(a);
  IRInst* mix = Op(a, O::IrMix, {v1, v2});
  IRInst* user = Op(a, O::IrAddFloat, {mix, v1});
  user->numInputs = 2;
  IRInst* phi = Op(b, O::IrPhi, {v2});
  ASSERT_FALSE(Live().jumped);
  auto count = [](IRInst* def, int phiInput) {
    int n = 0;
    for (const Recorded& r : g_calls) n += r.def == def && r.phiInput == phiInput;
    return n;
  };
  for (const Recorded& r : g_calls) EXPECT_NE(r.def, mix);
  // The mix's own inputs, then the user's through the mix and directly.
  EXPECT_EQ(count(v1, -1), 3);
  EXPECT_EQ(count(v2, -1), 2);
  // The phi's read is reported apart, under its operand number, so v2 has three calls in total.
  EXPECT_EQ(count(v2, 1), 1);
  (void)phi;
}

TEST_F(SchedCoreLiveness, ARegisterLiveIntoABlockIsLiveAlongEveryPathToIt) {
  // entry -> a -> h -> {t, e} -> f -> exit, the register read in t only.
  Kind(1);
  a = Main();
  IfHeader* h = AddBlock<IfHeader>(new (ir) IfHeader(compiler, false));
  Block* t = Main();
  Block* e = Main();
  Block* f = Main();
  Chain({entry, a, h, t, f, exit});
  Edge(h, e);
  Edge(e, f);
  IRInst* fixed = Value(a);
  g_physical[fixed] = 7;
  Op(t, O::IrAddFloat, {fixed});
  ASSERT_FALSE(Live().jumped);
  for (Block* blk : {Block::CommonDominator(a, a), static_cast<Block*>(h)}) EXPECT_TRUE(In(blk, 7) && Out(blk, 7));
  EXPECT_TRUE(In(t, 7));
  EXPECT_TRUE(Out(a, 7));
  // The spread upwards does not stop at block a, although fixed is defined there.
  EXPECT_TRUE(In(entry, 7));
  // No path leads from e, f or exit to the read in t, so the register is not live there.
  EXPECT_FALSE(In(e, 7));
  EXPECT_FALSE(In(f, 7));
  EXPECT_FALSE(Out(t, 7));
  EXPECT_FALSE(In(exit, 7));
}

}  // namespace
