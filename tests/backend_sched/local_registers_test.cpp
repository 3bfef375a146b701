// The block-local register pool: best fit by channels, reuse after the last
// reader, overflow numbers that become virtual registers, the register-need
// estimate, and the release-time placement of targets with clause
// temporaries and previous-value registers.
#include <vector>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/target/zentho.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct SchedServiceRegisters : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // The graph of b and the pool state Run and ScheduleBlock leave: every
  // pool register open, no owners, nothing handed out yet.
  void Pool() {
    ASSERT_FALSE(Graph(b).jumped);
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    s.localRegs = bitset::Create(ir, 64);
    for (uint64_t r = 0; r < 64; ++r) s.localRegs->Set(r);
    for (SchedNode**& owners : s.regOwner) owners = static_cast<SchedNode**>(ir->Calloc(64, sizeof(SchedNode*)));
    s.ownerCapacity = 64;
    s.nextReg = 64;
    s.group = new (ir) ParallelGroup();
    s.cycle = 3;
  }
  // A node that owns the channels of register r and still has readers.
  SchedNode* Busy(int r, uint32_t channels) {
    SchedNode* n = s.NewNode(Value(b));
    for (int c = 0; c < 4; ++c) {
      if ((channels >> c & 1u) == 0) continue;
      s.regOwner[c][r] = n;
      n->channelUses[c] = 1;
    }
    return n;
  }
  static RequiredChannels Ch(uint32_t m) {
    return RequiredChannels((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  }
  // The graph's own edges into inst are forgotten: the test makes its own.
  void Unlinked(IRInst* inst) {
    Vector<SchedEdge*>* in = N(inst)->predEdges;
    while (in->Count() != 0) in->Remove(in->Count() - 1);
  }
  // A flow edge from `from` to `to` reading the channels.
  SchedEdge* Reads(SchedNode* from, SchedNode* to, uint32_t channels) {
    SchedEdge* e = s.AddEdge(from, to, kDepFlow, 1);
    e->channels = Ch(channels);
    for (int c = 0; c < 4; ++c) from->channelUses[c] += (channels >> c & 1u) != 0;
    return e;
  }
  Block* b = nullptr;
};

TEST_F(SchedServiceRegisters, ARequestTakesTheRegisterWithTheFewestSpareFreeChannels) {
  Pool();
  // Registers 0 to 4 are below the high-water mark; 5 and above are empty.
  Busy(0, 0xC);  // free x y
  // 1 empty
  Busy(2, 0x3);  // free z w
  Busy(3, 0x2);  // free x z w
  Busy(4, 0x3);  // free z w
  s.tempHighWater = 4;
  struct Case {
    const char* name;
    uint32_t request;
    int reg;
  } cases[] = {
      {"x y: the register with only x y free beats the empty one", 0x3, 0},
      {"z w: two exact fits, the lower", 0xC, 2},
      {"x: one spare channel beats two and three", 0x1, 0},
      {"z: one spare channel", 0x4, 2},
      {"all four: only the empty one fits", 0xF, 1},
  };
  for (const Case& t : cases) {
    int r = -2;
    ASSERT_FALSE(Run([&] { r = s.FirstAvailableRegister(O::kRegR, Ch(t.request)); }).jumped) << t.name;
    EXPECT_EQ(r, t.reg) << t.name;
  }
  // Nothing below the mark fits: the first register above it.
  Busy(1, 0x1);
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0xF)), 5);
  EXPECT_EQ(s.tempHighWater, 5);
}

TEST_F(SchedServiceRegisters, ARegisterFreedThisCycleIsReusedExceptForTheSpecialDestination) {
  IRInst* v = Value(b);
  IRInst* reader = Op(b, O::IrAddFloat, {v});
  Pool();
  SchedNode* owner = N(v);
  v->operands[0].regNum = 0;
  v->flags |= kInstFinalRegister;
  for (int c = 0; c < 4; ++c) s.regOwner[c][0] = owner;
  for (int c = 0; c < 4; ++c) owner->channelUses[c] = 0;
  // The only reader issued in the current cycle.
  N(reader)->issueCycle = s.cycle;
  s.tempHighWater = 1;
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0xF)), 0);
  cfg->specialDestination = v;
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0xF)), 1);
  // A cycle later it is free for the special destination too.
  ++s.cycle;
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0xF)), 0);
  cfg->specialDestination = nullptr;
}

TEST_F(SchedServiceRegisters, WithLocalAllocationOffEveryDestinationGetsAFreshVirtualNumber) {
  IRInst* v1 = Value(b);
  IRInst* v2 = Value(b);
  Pool();
  compiler->ResetOptFlag(46);
  s.group->slots[0] = N(v1);
  s.group->slots[1] = N(v2);
  const int32_t before = compiler->virtualRegCounter;
  ASSERT_FALSE(Run([&] { s.AssignDestinationRegisters(s.group); }).jumped);
  EXPECT_EQ(v1->operands[0].regNum, before + 1);
  EXPECT_EQ(v2->operands[0].regNum, before + 2);
  EXPECT_FALSE(v1->flags & kInstFinalRegister);
  EXPECT_FALSE(v2->flags & kInstFinalRegister);
  compiler->SetOptFlag(46);
}

TEST_F(SchedServiceRegisters, AFullPoolGivesOverflowNumbersThatTurnVirtualAfterTheLastReader) {
  IRInst* v1 = Value(b);
  IRInst* v2 = Value(b);
  IRInst* r1 = Op(b, O::IrAddFloat, {v1, v2});
  IRInst* r2 = Op(b, O::IrAddFloat, {v1});
  Pool();
  for (int r = 0; r < 64; ++r) Busy(r, 0xF);
  s.tempHighWater = 63;
  s.group->slots[0] = N(v1);
  s.group->slots[1] = N(v2);
  ASSERT_FALSE(Run([&] { s.AssignDestinationRegisters(s.group); }).jumped);
  EXPECT_EQ(v1->operands[0].regNum, 64);
  EXPECT_EQ(v2->operands[0].regNum, 65);
  EXPECT_TRUE(v1->flags & kInstFinalRegister);
  EXPECT_EQ(s.nextReg, 66);
  EXPECT_GE(s.ownerCapacity, 66);

  // Only the flow edges made here count: v1 read twice, v2 once.
  for (IRInst* i : {v1, v2})
    for (int c = 0; c < 4; ++c) N(i)->channelUses[c] = 0;
  for (IRInst* i : {r1, r2}) Unlinked(i);
  Reads(N(v1), N(r1), 0xF);
  Reads(N(v2), N(r1), 0xF);
  Reads(N(v1), N(r2), 0xF);
  const int32_t before = compiler->virtualRegCounter;
  N(r1)->issueCycle = s.cycle;
  ASSERT_FALSE(Run([&] { s.ReleaseSourceRegisters(N(r1)); }).jumped);
  // v2's range ended; v1 keeps its number until its second reader.
  EXPECT_EQ(v2->operands[0].regNum, before + 1);
  EXPECT_FALSE(v2->flags & kInstFinalRegister);
  EXPECT_EQ(v1->operands[0].regNum, 64);
  N(r2)->issueCycle = s.cycle;
  ASSERT_FALSE(Run([&] { s.ReleaseSourceRegisters(N(r2)); }).jumped);
  EXPECT_EQ(v1->operands[0].regNum, before + 2);
  EXPECT_FALSE(v1->flags & kInstFinalRegister);
}

TEST_F(SchedServiceRegisters, AValueReadTwiceKeepsItsPoolRegisterUntilTheSecondReader) {
  IRInst* v = Value(b);
  IRInst* r1 = Op(b, O::IrAddFloat, {v});
  IRInst* r2 = Op(b, O::IrMulFloat, {v});
  Pool();
  for (int c = 0; c < 4; ++c) N(v)->channelUses[c] = 0;
  for (IRInst* i : {r1, r2}) Unlinked(i);
  Reads(N(v), N(r1), 0xF);
  Reads(N(v), N(r2), 0xF);
  s.group->slots[0] = N(v);
  ASSERT_FALSE(Run([&] { s.AssignDestinationRegisters(s.group); }).jumped);
  ASSERT_EQ(v->operands[0].regNum, 0);
  N(r1)->issueCycle = s.cycle;
  s.ReleaseSourceRegisters(N(r1));
  s.tempHighWater = 1;
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0x1)), 1);
  N(r2)->issueCycle = s.cycle;
  s.ReleaseSourceRegisters(N(r2));
  ++s.cycle;
  EXPECT_EQ(s.FirstAvailableRegister(O::kRegR, Ch(0x1)), 0);
  EXPECT_EQ(v->operands[0].regNum, 0);
}

TEST_F(SchedServiceRegisters, TheNeedOfAFourChannelWriteCountsTheSourcesThatDie) {
  IRInst* a = Value(b, Mask(0, 1, 1, 1));
  IRInst* c = Value(b, Mask(1, 0, 1, 1));
  IRInst* kept = Value(b, Mask(1, 1, 0, 1));
  IRInst* w = Op(b, O::IrMulAddFloat, {a, c, kept});
  w->GetOperand(1)->swizzle = Swz(0, 0, 0, 0);
  w->GetOperand(2)->swizzle = Swz(1, 1, 1, 1);
  w->GetOperand(3)->swizzle = Swz(2, 2, 2, 2);
  IRInst* later = Op(b, O::IrAddFloat, {kept});
  later->GetOperand(1)->swizzle = Swz(2, 2, 2, 2);
  ASSERT_FALSE(Graph(b).jumped);
  ASSERT_FALSE(Run([&] {
                 s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
                 s.ComputeNumbers(0);
               }).jumped);
  // Four channels written, the single channels of a and c freed; kept is
  // still read later.
  EXPECT_EQ(s.EstimateGPRNeed(N(w)), 2);
  EXPECT_EQ(N(a)->channelUses[0], 1);
}

// Zentho with four clause temporaries and two previous-value registers.
struct ClauseTarget : Zentho {
  ClauseTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    for (size_t k = 0; k < sizeof capabilityMask; ++k) capabilityMask[k] = real->capabilityMask[k];
    // The real target's models, lent: the real target destroys them.
    schedModel = real->schedModel;
    threadModel = real->threadModel;
  }
  ~ClauseTarget() override {
    schedModel = nullptr;
    threadModel = nullptr;
  }
  int GetClauseTempLimit(Compiler*) const override { return 4; }
  int GetPrevValueLimit(Compiler*) const override { return 2; }
};

struct SchedServiceClauseTemps : SchedServiceRegisters {
  void SetUp() override {
    SchedServiceRegisters::SetUp();
    real = compiler->target;
    compiler->target = new (storage) ClauseTarget(compiler, real);
  }
  void TearDown() override {
    compiler->target->~HwLimits();
    compiler->target = real;
    SchedServiceRegisters::TearDown();
  }
  void Tables() {
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    for (int32_t*& t : s.releaseTime) t = static_cast<int32_t*>(ir->Calloc(64, sizeof(int32_t)));
    for (int32_t*& t : s.altReleaseTime) t = static_cast<int32_t*>(ir->Calloc(4, sizeof(int32_t)));
  }
  alignas(ClauseTarget) unsigned char storage[sizeof(ClauseTarget)];
  HwLimits* real = nullptr;
};

TEST_F(SchedServiceClauseTemps, AnEndedRangeTakesTheClauseRegisterReleasedLatestBeforeItsStart) {
  IRInst* v = Value(b);
  IRInst* reader = Op(b, O::IrAddFloat, {v});
  Pool();
  Tables();
  // Clause registers released at 2, 4, 6 and 0: 6 is after the start.
  const int32_t released[4] = {2, 4, 6, 0};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) s.altReleaseTime[c][r] = released[r];
  s.altReleaseHighWater = 3;
  v->operands[0].regNum = 70;  // an overflow number
  v->flags |= kInstFinalRegister;
  N(v)->issueCycle = 5;
  for (int c = 0; c < 4; ++c) N(v)->channelUses[c] = 0;
  Unlinked(reader);
  Reads(N(v), N(reader), 0xF);
  s.prevCycle = 8;
  s.cycle = 9;
  N(reader)->issueCycle = 9;
  ASSERT_FALSE(Run([&] { s.ReleaseSourceRegisters(N(reader)); }).jumped);
  // The pool holds 64: clause register 1 is number 65.
  EXPECT_EQ(v->operands[0].regNum, 65);
  EXPECT_TRUE(v->flags & kInstFinalRegister);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.altReleaseTime[c][1], 9) << c;
  EXPECT_EQ(s.altReleaseTime[0][2], 6);
}

TEST_F(SchedServiceClauseTemps, ARangeStartedInThePreviousCycleTakesAPreviousValueRegister) {
  IRInst* v = Value(b);
  IRInst* reader = Op(b, O::IrAddFloat, {v});
  Pool();
  Tables();
  v->operands[0].regNum = 70;
  v->flags |= kInstFinalRegister;
  N(v)->issueCycle = 8;
  for (int c = 0; c < 4; ++c) N(v)->channelUses[c] = 0;
  Unlinked(reader);
  Reads(N(v), N(reader), 0xF);
  s.prevCycle = 8;
  s.cycle = 9;
  ASSERT_FALSE(Run([&] { s.ReleaseSourceRegisters(N(reader)); }).jumped);
  // 64 pool + 4 clause + 2 previous-value registers: the first is 68.
  EXPECT_EQ(v->operands[0].regNum, compiler->target->TotalTempLimit(compiler) - 2);
  EXPECT_EQ(v->operands[0].regNum, 68);
}

TEST_F(SchedServiceClauseTemps, WithNoChannelsTheFirstRegisterAboveTheMarkIsTheAnswer) {
  Pool();
  Tables();
  s.altReleaseHighWater = 1;
  EXPECT_EQ(s.FindRegByReleaseTime(Ch(0), 4, true), 2);
  s.releaseHighWater = -1;
  s.localRegs->Reset(0);
  EXPECT_EQ(s.FindRegByReleaseTime(Ch(0), 4, false), 1);
}

// A value placed in a previous-value register (beyond the pool and the
// owner tables) by one block and read in the next is only looked at, never
// recorded past the tables. A live-in inside the pool owns its register for
// the whole block: seen when the block's first node is dispatched, right
// after the block's tables were set up.
const IRInst* g_liveIn = nullptr;
struct Seen {
  bool looked = false;
  const IRInst* owner = nullptr;
  int32_t release = -1;
  int32_t releaseOther = -1;
};
Seen g_atStart;
int PeekAtStart(Scheduler* s, SchedNode* node) {
  const int reg = g_liveIn->operands[0].regNum;
  if (!g_atStart.looked && s->block == g_liveIn->block->GetSuccessor(0)) {
    g_atStart.looked = true;
    if (reg < s->ownerCapacity && s->regOwner[0][reg] != nullptr) g_atStart.owner = s->regOwner[0][reg]->inst;
    if (reg < s->regBudget) g_atStart.release = s->releaseTime[0][reg];
    g_atStart.releaseOther = s->releaseTime[0][10];
  }
  return DefaultSchedServicePasses().estimateGPRNeed(s, node);
}

TEST_F(SchedServiceClauseTemps, ALiveInBeyondThePoolIsReadWithoutTouchingThePoolTables) {
  for (int reg : {3, 68, 69}) {
    Kind(1);
    Block* a = Main();
    b = Main();
    Chain({entry, a, b, exit});
    IRInst* v = Value(a);
    v->operands[0].regNum = reg;
    v->flags |= kInstFinalRegister | kInstGlobalValue;
    IRInst* y = Op(b, O::IrMulFloat, {v, v});
    Export(O::kRegEC, 0, y);
    g_liveIn = v;
    g_atStart = {};
    SchedServicePasses services = DefaultSchedServicePasses();
    services.estimateGPRNeed = &PeekAtStart;
    SetSchedServicePasses(&services);
    const bool jumped = Run([&] { cfg->ScheduleInstructions(); }).jumped;
    SetSchedServicePasses(nullptr);
    ASSERT_FALSE(jumped) << reg;
    EXPECT_EQ(v->operands[0].regNum, reg);
    EXPECT_TRUE(v->flags & kInstFinalRegister);
    EXPECT_EQ(y->GetParm(1), v);
    ASSERT_TRUE(g_atStart.looked) << reg;
    EXPECT_EQ(g_atStart.releaseOther, 0) << reg;
    if (reg == 3) {
      EXPECT_EQ(g_atStart.owner, v);
      EXPECT_EQ(g_atStart.release, 0x7fffffff);
    } else {
      EXPECT_EQ(g_atStart.owner, nullptr) << reg;
    }
  }
}

}  // namespace
