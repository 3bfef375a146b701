// Scheduling one block: the rebuilt block's groups, the cycle loop's jumps,
// the priority order, the hard limits of the node numbers, the Zentho slots
// and the flexible-instruction answers.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/zentho.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Issue cycles seen by the successor-release service, per instruction.
std::map<const IRInst*, int> g_issued;
// Each scheduled block overwrites this with the cycle the scheduler stood at when the block was
// finished, so a test reads the value of the last block only.
int g_lastCycle = 0;

// Notes the cycle and then hands over to the default service. Without that call the node's
// successors would not be released and the rest of the block could not issue.
void RecordingEnable(Scheduler* s, SchedNode* node) {
  g_issued[node->inst] = node->issueCycle;
  DefaultSchedServicePasses().enableDepSuccessors(s, node);
}
void RecordingBlock(Scheduler* s, Block* b) {
  s->ScheduleBlock(b);
  g_lastCycle = s->cycle;
}

// The block's instructions grouped by the group-continuation flag.
std::vector<std::vector<IRInst*>> Groups(Block* b) {
  // A set kInstGrouped flag means that the next instruction belongs to the same group, so the last
  // member of a group has it clear. For three instructions with flags set, clear, clear the result
  // is two groups, of two and of one.
  std::vector<std::vector<IRInst*>> out;
  bool open = false;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if (!open) out.emplace_back();
    out.back().push_back(i);
    open = (i->flags & kInstGrouped) != 0;
  }
  return out;
}

// Swaps recording functions into copies of the default service and hook tables. The setters take
// the address of a table, so both tables are members that last as long as the test, and a test
// that wants another service changes its entry and sets the table again before calling Schedule.
struct SchedBlockLoop : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    g_issued.clear();
    g_lastCycle = 0;
    services = DefaultSchedServicePasses();
    services.enableDepSuccessors = &RecordingEnable;
    SetSchedServicePasses(&services);
    hooks = DefaultSchedPassHooks();
    hooks.scheduleBlock = &RecordingBlock;
    SetSchedPassHooks(&hooks);
  }
  void TearDown() override {
    SetSchedServicePasses(nullptr);
    SchedFixture::TearDown();
  }
  vxtest::JumpResult Schedule() { return Run([&] { cfg->ScheduleInstructions(); }); }
  SchedServicePasses services;
  SchedPassHooks hooks;
};

TEST_F(SchedBlockLoop, AStraightBlockIsRebuiltAsCheckedGroupsWithEveryInstructionOnce) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  IRInst* z = Op(b, O::IrAddFloat, {y, x});
  IRInst* w = Op(b, O::IrMulFloat, {z, y});
  Export(O::kRegEC, 0, w);
  std::set<IRInst*> before;
  for (IRInst* i : Insts(b)) before.insert(i);
  ASSERT_FALSE(Schedule().jumped);
  std::set<IRInst*> after;
  std::vector<std::vector<IRInst*>> groups = Groups(b);
  std::map<const IRInst*, size_t> groupOf;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (IRInst* i : groups[g]) {
      EXPECT_TRUE(after.insert(i).second) << "twice";
      groupOf[i] = g;
    }
  }
  // The exports moved in from the exit block; everything else once.
  for (IRInst* i : before) EXPECT_TRUE(after.count(i)) << i->id;
  // A chain of four results needs four cycles; each reads only earlier ones.
  for (IRInst* i : {y, z, w}) {
    // Operands without a recorded group are defined outside the block and are skipped. The
    // comparison is strict because a result cannot be read by another member of its own group
    // here.
    for (int k = 1; k <= i->numInputs; ++k) {
      IRInst* d = i->GetParm(k);
      if (d != nullptr && groupOf.count(d)) {
        EXPECT_LT(groupOf[d], groupOf[i]);
      }
    }
  }
  // Plain results are ready one cycle later, so a chain of dependent instructions takes
  // consecutive cycles.
  EXPECT_EQ(g_issued[x] + 1, g_issued[y]);
  EXPECT_EQ(g_issued[y] + 1, g_issued[z]);
  EXPECT_EQ(g_issued[z] + 1, g_issued[w]);
}

TEST_F(SchedBlockLoop, AnAllPinnedBlockKeepsOneGroupAtItsTop) {
  Block* head = Main();
  Block* body = Main();
  Chain({entry, head, body, exit});
  // The edge back to head makes it a loop header. Its only instructions are the two phis, so there
  // is nothing to schedule around them, yet the rebuilt block must still hold them as one properly
  // closed group.
  Edge(body, head);
  IRInst* l1 = Lit(1.0f);
  IRInst* l2 = Lit(2.0f);
  IRInst* p1 = Phi(head, {l1});
  IRInst* p2 = Phi(head, {l2});
  Op(body, O::IrAddFloat, {p1, p2});
  ASSERT_FALSE(Schedule().jumped);
  std::vector<std::vector<IRInst*>> groups = Groups(head);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (std::vector<IRInst*>{p1, p2}));
  EXPECT_FALSE(p2->flags & kInstGrouped);
}

TEST_F(SchedBlockLoop, AResultNobodyReadsIsSkippedNotIssued) {
  for (bool fetch : {false, true}) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* used = Value(b);
    IRInst* unused = fetch ? Fetch(b, 0) : Op(b, O::IrMulFloat, {used, used});
    Export(O::kRegEC, 0, used);
    ASSERT_FALSE(Schedule().jumped) << fetch;
    // Losing the block pointer and the alive flag shows that the instruction was taken out of the
    // program and not merely placed late. The value that is exported must stay in b.
    EXPECT_EQ(unused->block, nullptr) << fetch;
    EXPECT_FALSE(unused->flags & kInstAlive) << fetch;
    EXPECT_EQ(used->block, b) << fetch;
  }
}

TEST_F(SchedBlockLoop, APreSubtractReadByTwoMembersOfAGroupGoesOnceRightBeforeIt) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  IRInst* p = Op(b, O::IrPresubSub, {x, y});
  // One register for both inputs: the add can take the scalar unit.
  IRInst* a1 = Op(b, O::IrAddFloat, {p, p}, Mask(0, 1, 1, 1));
  // The second input reads y of the same register whose x the first input uses. The 4s fill the
  // channels that the add does not write.
  a1->GetOperand(2)->swizzle = Swz(1, 4, 4, 4);
  IRInst* a2 = Op(b, O::IrMulFloat, {p, x});
  Export(O::kRegEC, 0, a1);
  Export(O::kRegEC, 1, a2);
  ASSERT_FALSE(Schedule().jumped);
  std::vector<std::vector<IRInst*>> groups = Groups(b);
  int copies = 0;
  for (const std::vector<IRInst*>& g : groups) {
    for (size_t k = 0; k < g.size(); ++k) {
      if (g[k] != p) continue;
      ++copies;
      // First in the group of its readers.
      EXPECT_EQ(k, 0u);
      // The two counts add up to 2 only when both readers sit in this group. Together with the
      // single copy, this shows that one pre-subtract serves both and is not repeated for each
      // reader.
      const bool both = std::count(g.begin(), g.end(), a1) + std::count(g.begin(), g.end(), a2) == 2;
      EXPECT_TRUE(both);
    }
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(SchedBlockLoop, ABlockOfSlotlessNodesEndsAfterItsFirstGroup) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* z = Value(b);
  // Nothing reads x or z, and a result nobody reads is dropped. The root flag keeps them in the
  // block, so the test sees them issue without a slot.
  for (IRInst* i : {x, z}) i->flags |= kInstNoIssueSlot | kInstRoot;
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(g_issued[x], 1);
  EXPECT_EQ(g_issued[z], 1);
  // Both nodes go in cycle 1 and nothing is left after them, so the scheduler must finish without
  // moving on to another cycle.
  EXPECT_EQ(g_lastCycle, 1);
  EXPECT_EQ(x->block, b);
  EXPECT_EQ(z->block, b);
}

TEST_F(SchedBlockLoop, ASlotlessNodeIssuesInTheCycleItBecomesReady) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* w = Op(b, O::IrMulFloat, {x, x});
  IRInst* y = Op(b, O::IrMulFloat, {w, w});
  y->flags |= kInstNoIssueSlot | kInstRoot;
  Export(O::kRegEC, 0, w);
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(g_issued[y], g_issued[w] + 1);
  EXPECT_EQ(y->block, b);
}

TEST_F(SchedBlockLoop, AFetchNotYieldedAtTheBlockEndMarksEverySuccessor) {
  for (bool fetch : {true, false}) {
    Kind(1);
    Block* b1 = Main();
    Block* b2 = Main();
    Chain({entry, b1, b2, exit});
    IRInst* v = fetch ? Fetch(b1, 0) : Value(b1);
    Export(O::kRegEC, 0, Op(b2, O::IrMulFloat, {v, v}));
    // The flag is cleared by hand first, so finding it set afterwards can only come from
    // scheduling. The plain value in the second round shows that a block without a fetch leaves
    // its successor unmarked.
    b2->flags &= ~kBlockAssembleFlag;
    ASSERT_FALSE(Schedule().jumped) << fetch;
    EXPECT_EQ((b2->flags & kBlockAssembleFlag) != 0, fetch) << fetch;
  }
}

TEST_F(SchedBlockLoop, AnOpBeyondTheTargetsTableFailsWithCodeThirteen) {
  for (int op : {182, 183}) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    Export(O::kRegEC, 0, Op(b, static_cast<O::Op>(op), {x, x}));
    const vxtest::JumpResult r = Schedule();
    EXPECT_TRUE(r.jumped) << op;
    EXPECT_EQ(r.code, kResultUnsupportedOperand) << op;
  }
}

// A dependence cycle would leave its nodes unissued: the block fails with
// code 1 instead of losing them.
void CyclicFlow(Scheduler* s, SchedNode* node, IRInst* inst, int input, int through) {
  // The normal edge from x to the multiply is added first, and then an order edge from the
  // multiply back to x. Each now waits for the other, so neither can ever become ready.
  DefaultSchedServicePasses().addFlowDependence(s, node, inst, input, through);
  if (inst->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat) && input == 1) {
    // The multiply's input feeds back from the multiply itself.
    s->AddEdge(node, s->NodeOf(inst->GetParm(1)), kDepOrder, 1);
  }
}

TEST_F(SchedBlockLoop, ADependenceCycleFailsTheBlockWithCodeOne) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  Export(O::kRegEC, 0, y);
  services.addFlowDependence = &CyclicFlow;
  SetSchedServicePasses(&services);
  const vxtest::JumpResult r = Schedule();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
}

// ---------------------------------------------------------------- cycle jumps

// One instruction per cycle; a multiply waits five cycles for its inputs.
struct OneAtATimeModel : ResourceModel {
  explicit OneAtATimeModel(Compiler* c) : ResourceModel(c) {}
  // Passes only while nothing has been booked in the cycle. Apply then sets state to 1, which
  // makes both this check refuse a second instruction and FullState report the cycle as full.
  bool Check(const IRInst*) override { return state == 0; }
  int Apply(const IRInst*) override {
    state = 1;
    return 0;
  }
  bool FullState() override { return state == 1; }
  // Returning true means that *latency holds the answer; returning false leaves the latency to the
  // caller. Only the consumer decides, so any input of a multiply costs five cycles, whoever
  // produced it.
  bool SpecialLatency(const IRInst*, const IRInst* consumer, int, int* latency) override {
    if (consumer->opInfo->opcode != static_cast<uint32_t>(O::IrMulFloat)) return false;
    *latency = 5;
    return true;
  }
  bool LikelyExportBound(int, int, int) override { return exportBound; }
  bool RecordHole(SchedHole* hole) override {
    holes.push_back(hole->lastInst);
    return false;
  }
  bool exportBound = false;
  std::vector<IRInst*> holes;
};

// The hooks are plain function pointers and carry no data of their own, so the model reaches
// WithModel through this global.
OneAtATimeModel* g_model = nullptr;
std::vector<int> g_cycles;

void WithModel(Scheduler* s, Block* b) {
  s->resourceModel = g_model;
  s->ScheduleBlock(b);
  g_lastCycle = s->cycle;
}
// Called at the end of every move to a new cycle.
void RecordCycle(Scheduler* s, int sum, int largest) {
  g_cycles.push_back(s->cycle);
  DefaultSchedServicePasses().pickWhichReadyListNext(s, sum, largest);
}

// Builds on SchedBlockLoop but replaces its block hook, so that each block is scheduled with the
// one-per-cycle model. The model needs the compiler and is therefore made after the base SetUp. It
// is deleted after the base TearDown, when no schedule can still use it.
struct SchedBlockCycles : SchedBlockLoop {
  void SetUp() override {
    SchedBlockLoop::SetUp();
    g_cycles.clear();
    model = new OneAtATimeModel(compiler);
    g_model = model;
    hooks.scheduleBlock = &WithModel;
    SetSchedPassHooks(&hooks);
    services.pickWhichReadyListNext = &RecordCycle;
    SetSchedServicePasses(&services);
    b = Main();
    Chain({entry, b, exit});
  }
  void TearDown() override {
    SchedBlockLoop::TearDown();
    delete model;
    g_model = nullptr;
  }
  OneAtATimeModel* model = nullptr;
  Block* b = nullptr;
};

TEST_F(SchedBlockCycles, WithEveryNodeWaitingTheCycleJumpsToTheEarliestReadyOne) {
  IRInst* x = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  Export(O::kRegEC, 0, y);
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(g_issued[y], g_issued[x] + 5);
  // From x's cycle straight to y's: no cycle in between is visited.
  for (int c : g_cycles) EXPECT_FALSE(c > g_issued[x] && c < g_issued[y]) << c;
}

TEST_F(SchedBlockCycles, ADeferredAluNodeStopsTheJump) {
  // x and z ready at once, one per cycle: the one left over issues in the
  // next cycle although the multiply waits longer.
  IRInst* x = Value(b);
  IRInst* z = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  Export(O::kRegEC, 0, y);
  Export(O::kRegEC, 1, z);
  ASSERT_FALSE(Schedule().jumped);
  // Either value may go first, so the test orders the two cycles itself. If x issues in cycle 1
  // and z in 2, the multiply goes in 6; if z goes first, x issues in 2 and the multiply in 7.
  const int first = std::min(g_issued[x], g_issued[z]);
  const int second = std::max(g_issued[x], g_issued[z]);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(g_issued[y], g_issued[x] + 5);
}

TEST_F(SchedBlockCycles, AWaitingFetchHoldsTheJumpOnlyWhenNoAluNodeIsLeft) {
  for (bool aluLeft : {true, false}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    g_issued.clear();
    IRInst* x = Value(b);
    IRInst* f = Fetch(b, 0);
    // Makes the fetch depend on x, so that it has to wait at least a cycle. The use count of x is
    // raised alongside, to include the new read.
    f->SetParm(1, x, false, compiler);
    ++x->useCount;
    Export(O::kRegEC, 0, f);
    if (aluLeft) Export(O::kRegEC, 1, Op(b, O::IrMulFloat, {x, x}));
    ASSERT_FALSE(Schedule().jumped) << aluLeft;
    // Not fetch-bound: the cycle follows the multiply's latency past the
    // cycle the fetch could have had.
    if (aluLeft) {
      // The multiply alone sets the target of the jump, so the fetch, though ready at x + 1,
      // cannot go before x + 5. Without the multiply there is nothing else to jump to and the
      // fetch goes at x + 1.
      EXPECT_GE(g_issued[f], g_issued[x] + 5);
    } else {
      EXPECT_EQ(g_issued[f], g_issued[x] + 1);
    }
  }
}

// Leaves the fetch list only to the ALU list while an ALU node is ready or
// waiting, so the block is not fetch-bound while the multiply waits.
void PreferAlu(Scheduler* s, int sum, int largest) {
  // The default choice runs first, inside RecordCycle, and fetchBound is set after it. In the
  // opposite order the default could overwrite the value chosen here.
  RecordCycle(s, sum, largest);
  bool aluWaiting = !s->aluReadyList.IsEmpty();
  for (DListNode* p = s->waitingList.First(); p != nullptr && !aluWaiting; p = p->Next())
    aluWaiting = !IsFetchOrCf(s->threadModel, static_cast<SchedNode*>(p)->inst);
  s->fetchBound = !s->fetchReadyList.IsEmpty() && !aluWaiting ? 1 : 0;
}

TEST_F(SchedBlockCycles, ADeferredFetchStopsTheJumpOnlyInAFetchBoundBlock) {
  // Three fetches are the roots, one issues per cycle, and a multiply waits
  // five cycles for the first fetch. The block starts fetch-bound, so after
  // the first fetch's cycle x the deferred fetches hold the cycle: x + 1 and
  // x + 2, while the multiply issues at x + 5. When the block stops being
  // fetch-bound after the first cycle, the deferred fetches no longer hold
  // it: from x + 2 the cycle goes straight to the multiply's x + 5.
  for (bool bound : {true, false}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    g_issued.clear();
    g_cycles.clear();
    // The two rounds differ only in this service. RecordCycle keeps the default choice, while
    // PreferAlu ends the fetch-bound state as soon as the multiply is waiting.
    services.pickWhichReadyListNext = bound ? &RecordCycle : &PreferAlu;
    SetSchedServicePasses(&services);
    IRInst* fa = Fetch(b, 0);
    IRInst* fb = Fetch(b, 1);
    IRInst* fc = Fetch(b, 2);
    IRInst* y = Op(b, O::IrMulFloat, {fa, fa});
    Export(O::kRegEC, 0, fb);
    Export(O::kRegEC, 1, fc);
    Export(O::kRegEC, 2, y);
    ASSERT_FALSE(Schedule().jumped) << bound;
    const int x = std::min({g_issued[fa], g_issued[fb], g_issued[fc]});
    EXPECT_EQ(x, g_issued[fa]) << bound;
    EXPECT_EQ(g_issued[y], x + 5) << bound;
    const int second = std::min(g_issued[fb], g_issued[fc]);
    const int third = std::max(g_issued[fb], g_issued[fc]);
    if (bound) {
      EXPECT_EQ(second, x + 1);
      EXPECT_EQ(third, x + 2);
    } else {
      EXPECT_GT(second, x + 5);
      // Cycle x + 1 is allowed, and so is x + 2, because the block still starts out fetch-bound.
      // Only the cycles strictly between x + 2 and x + 5 must be missing from the record.
      for (int c : g_cycles) EXPECT_FALSE(c > x + 2 && c < x + 5) << c;
    }
  }
}

// The multiply is refused the first two times it is asked whether it is
// ready: when it goes waiting and when the cycle has jumped to it.
int g_asked = 0;
bool RefuseMultiplyTwice(Scheduler* s, SchedNode* node) {
  // The counter moves only when the node is a multiply, because && stops at the first false
  // operand. Questions one and two find 0 and 1 and are refused; the third finds 2 and goes to the
  // default service, which leaves the counter at 3.
  if (node->inst->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat) && g_asked++ < 2) return false;
  return DefaultSchedServicePasses().isInstReady(s, node);
}

TEST_F(SchedBlockCycles, WithBothListsEmptyButANodeWaitingAnEmptyCycleGoesBy) {
  g_asked = 0;
  services.isInstReady = &RefuseMultiplyTwice;
  SetSchedServicePasses(&services);
  IRInst* x = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  Export(O::kRegEC, 0, y);
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(g_asked, 3);
  // The jump lands on x + 5, where the second refusal leaves nothing to issue. The scheduler must
  // then step on by one cycle instead of stopping or jumping again, so the multiply goes at x + 6.
  EXPECT_EQ(g_issued[y], g_issued[x] + 6);
  // The jump to x + 5, then one cycle more.
  std::vector<int> after;
  for (int c : g_cycles)
    if (c > g_issued[x] && c <= g_issued[y]) after.push_back(c);
  EXPECT_EQ(after, (std::vector<int>{g_issued[x] + 5, g_issued[x] + 6}));
}

TEST_F(SchedBlockCycles, WithHolesOnEveryFilledCycleOffersItsLastInstruction) {
  for (bool on : {false, true}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    model->holes.clear();
    // Zentho records no holes: the capability is lent for the test.
    uint8_t& capability = compiler->target->capabilityMask[86 >> 3];
    // Capability 86 is bit 6 of byte 10, since 86 >> 3 is 10 and 86 & 7 is 6. The whole byte is
    // saved because its other bits belong to other capabilities.
    const uint8_t saved = capability;
    if (on) {
      compiler->SetOptFlag(86);
      capability |= static_cast<uint8_t>(1u << (86 & 7));
    }
    IRInst* x = Value(b);
    IRInst* y = Op(b, O::IrAddFloat, {x, x});
    Export(O::kRegEC, 0, y);
    const bool jumped = Schedule().jumped;
    // Restored before the assertion, because a failing ASSERT returns from the test at once and
    // would leave the target changed.
    capability = saved;
    ASSERT_FALSE(jumped) << on;
    EXPECT_EQ(model->holes.empty(), !on) << on;
    // One instruction per cycle: each hole names the one of its cycle.
    for (IRInst* last : model->holes) {
      EXPECT_EQ(last->block, b);
      // With one instruction per cycle, the instruction named by the hole must also close its
      // group, so its continuation flag is clear.
      EXPECT_FALSE(last->flags & kInstGrouped);
    }
  }
}

TEST_F(SchedBlockCycles, HeldExportsOfAnExportBoundShaderGoTogetherAtTheEnd) {
  // The option is on in both rounds, so the answer of the model about being export-bound is the
  // only difference between them.
  compiler->SetOptFlag(45);
  for (bool bound : {false, true}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    model->exportBound = bound;
    g_issued.clear();
    IRInst* x = Value(b);
    IRInst* y = Op(b, O::IrMulFloat, {x, x});
    IRInst* z = Op(b, O::IrAddFloat, {y, y});
    IRInst* early = Export(O::kRegEC, 0, x);
    IRInst* late = Export(O::kRegEC, 1, z);
    ASSERT_FALSE(Schedule().jumped) << bound;
    ASSERT_TRUE(g_issued.count(early) && g_issued.count(late)) << bound;
    // Held, the early export waits until every other node has issued and
    // the late one is ready with it.
    EXPECT_EQ(g_issued[early] > g_issued[z], bound) << bound;
    if (bound) {
      // Only one instruction fits in a cycle, so two exports that go together are one cycle apart.
      EXPECT_LE(std::abs(g_issued[late] - g_issued[early]), 1);
    }
  }
}

// ---------------------------------------------------------------- priorities

struct SchedBlockPriority : SchedFixture {};

TEST_F(SchedBlockPriority, TheOrderOfTwoNodesInEveryMode) {
  Scheduler& sch = Sched();
  struct Case {
    const char* name;
    int mode;  // 0 height mode, 1 resource-bound, 2 register pressure
    SchedPriority a, b;
    int freedA, freedB;
    int expected;  // sign of ComparePriority(a, b)
  };
  auto P = [](int number, int height, int critical) {
    SchedPriority p;
    p.nodeNumber = number;
    p.height = height;
    p.critical = static_cast<uint8_t>(critical);
    return p;
  };
  // A positive sign puts a first. The first three rows show the lower node number winning a tie in
  // each mode: 3 against 4 gives 1, and 4 against 3 gives -1. In the last row height 7 beats 6,
  // even though b frees five registers and has the lower number, because freed registers count
  // first only under pressure.
  const Case cases[] = {
      {"equal but number, height mode", 0, P(3, 5, 0), P(4, 5, 0), 0, 0, 1},
      {"equal but number, resource-bound", 1, P(4, 5, 0), P(3, 5, 0), 0, 0, -1},
      {"equal but number, pressure", 2, P(3, 5, 0), P(4, 5, 0), 0, 0, 1},
      {"critical beats any height", 0, P(9, 1, 1), P(1, 500, 0), 0, 0, 1},
      {"critical beats resource priority", 1, P(9, 1, 1), P(1, 500, 0), 0, 0, 1},
      {"critical ignored under pressure", 2, P(9, 1, 1), P(1, 500, 0), 0, 0, -1},
      {"registers freed first under pressure", 2, P(9, 1, 0), P(1, 9, 0), 2, 1, 1},
      {"height first otherwise", 0, P(9, 7, 0), P(1, 6, 0), 0, 5, 1},
  };
  for (const Case& t : cases) {
    SchedNode a, b;
    a.prio = t.a;
    b.prio = t.b;
    a.regsFreed = t.freedA;
    b.regsFreed = t.freedB;
    // The scheduler is shared by all rows, so both switches are written each time. Mode 0 is
    // simply the case where neither is on.
    sch.minRegMode = t.mode == 2;
    sch.resourceBound = t.mode == 1;
    const int r = sch.ComparePriority(&a, &b);
    EXPECT_EQ((r > 0) - (r < 0), t.expected) << t.name;
    // Comparing in the other direction must give the opposite sign. An order that failed this
    // would make the place of a node depend on which argument it was.
    const int back = sch.ComparePriority(&b, &a);
    EXPECT_EQ((back > 0) - (back < 0), -t.expected) << t.name;
  }
}

TEST_F(SchedBlockPriority, LookAheadBitsStopAtThirtyTwoNumbers) {
  struct Case {
    int distance;
    uint32_t mask;
    uint32_t bits;
  } cases[] = {
      {1, 0x0u, 0x1u},                 // the next node: bit 0
      {1, 0x3u, 0x7u},                 // its mask shifted along by one
      {31, 0xFFFFFFFFu, 0xC0000000u},  // bit 30 and the mask's bit 0 at 31
      {32, 0xFFFFFFFFu, 0x80000000u},  // bit 31 only
      {33, 0x1u, 0x0u},
      {40, 0xFFFFFFFFu, 0x0u},
  };
  // The result joins bit distance - 1 with the mask shifted left by distance. For distance 31 and
  // a full mask that is 0x40000000 | 0x80000000 = 0xC0000000. At 32 the mask has moved out
  // completely and only bit 31 is left. C++ does not define a shift of a 32-bit value by 32 or
  // more, so those distances need handling of their own.
  for (const auto& t : cases) EXPECT_EQ(LookAheadBits(t.distance, t.mask), t.bits) << t.distance;
}

TEST_F(SchedBlockPriority, FetchDepthAndTextureResourceLimits) {
  struct Case {
    const char* name;
    int depth;     // fetch depth given to the single node
    int resource;  // texture resource of the fetch
    bool fails;
    int code;
  } cases[] = {
      {"depth 1023", 1023, 0, false, 0},  {"depth 1024", 1024, 0, true, kResultSchedulingLimit},
      {"resource 255", 0, 255, false, 0}, {"resource 256", 0, 256, true, kResultIndexBeyondLimit},
      {"no resource", 0, -1, false, 0},
  };
  for (const Case& t : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* f = Fetch(b, t.resource);
    ASSERT_FALSE(Graph(b).jumped);
    s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
    // Planted after the graph is built and before the numbers are computed, so a single fetch can
    // stand for a chain of any depth. The rows pair the last accepted value with the first refused
    // one: 1023 with 1024, and resource 255 with 256.
    N(f)->prio.fetchDepth = t.depth;
    const vxtest::JumpResult r = Run([&] { s.ComputeNumbers(0); });
    EXPECT_EQ(r.jumped, t.fails) << t.name;
    if (t.fails) {
      EXPECT_EQ(r.code, t.code) << t.name;
    }
  }
}

TEST_F(SchedBlockPriority, TheOptionToMinimiseRegistersTurnsRegisterPressureModeOn) {
  // The retry state reads its switches from the option flags.
  RetryManager& retry = compiler->retry;
  Compiler* const owner = retry.owner;
  // InitState reads the options through the owner, so the owner must be this compiler while the
  // test runs. The previous owner is put back at the end, after a last InitState has cleared the
  // effect of the option.
  retry.owner = compiler;
  for (bool option : {false, true}) {
    Kind(1);
    uint32_t words[3] = {};
    // Option 34 lies in the second 32-bit word, at bit 34 - 32 = 2, so the word becomes 4. The
    // defaults are loaded before the driver words and InitState runs after both, so that it sees
    // the final options.
    if (option) words[1] = 1u << (34 - 32);
    compiler->OptFlagDefaults();
    compiler->SetOptFlagsWithDriver(words);
    retry.InitState();
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    Export(O::kRegEC, 0, Op(b, O::IrMulFloat, {x, x}));
    ASSERT_FALSE(Graph(b).jumped);
    s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
    ASSERT_FALSE(Run([&] { s.ComputeNumbers(0); }).jumped);
    EXPECT_EQ(s.minRegMode, option ? 1 : 0) << option;
  }
  compiler->OptFlagDefaults();
  retry.InitState();
  retry.owner = owner;
}

// A target whose blocks may hold chains of at most four dependent fetches.
struct FourLevelTarget : Zentho {
  // Takes over the tables of the real target, so instructions still find their rows and only the
  // fetch level limit differs.
  FourLevelTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  int FetchLevelLimit() override { return 4; }
};

TEST_F(SchedBlockPriority, FewFetchLevelsSpreadTheWidestLevelOverTheFreeOnes) {
  // Five independent fetches: one level of five, four levels free. The
  // bundle is 5 / 4 = 1, plus 1 since 4 * 1 < 5: 2. Under register pressure
  // it stays; otherwise it is raised to 1024.
  for (bool pressure : {true, false}) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    for (int k = 0; k < 5; ++k) Export(O::kRegEC, k, Fetch(b, k));
    ASSERT_FALSE(Graph(b).jumped);
    s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
    compiler->retry.minimizeRegisters = pressure ? 1 : 0;
    alignas(FourLevelTarget) static unsigned char storage[sizeof(FourLevelTarget)];
    HwLimits* real = compiler->target;
    compiler->target = new (storage) FourLevelTarget(compiler, real);
    const bool jumped = Run([&] { s.ComputeNumbers(0); }).jumped;
    // The real target returns before any assertion can leave the test. Run reports a jump as a
    // result, so this line is reached even when the compile ends early.
    compiler->target = real;
    compiler->retry.minimizeRegisters = 0;
    ASSERT_FALSE(jumped) << pressure;
    EXPECT_EQ(s.minRegMode, pressure ? 1 : 0);
    EXPECT_EQ(s.fetchBundleSize, pressure ? 2 : 1024) << pressure;
  }
}

// A target with the zero-latency feature and its option flag.
struct ZeroLatencyTarget : Zentho {
  ZeroLatencyTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    // The capabilities of the real target are copied before flag 89 is set, so the copy cannot
    // wipe out what the call sets.
    for (size_t k = 0; k < sizeof capabilityMask; ++k) capabilityMask[k] = real->capabilityMask[k];
    SetOptFlag(89);
  }
  uint32_t SchedFeatureWord() override { return 0x200; }
};

// A cycle that takes nothing but zero-latency issue into a fixed slot.
struct FixedSlotModel : ResourceModel {
  explicit FixedSlotModel(Compiler* c) : ResourceModel(c) {}
  // Refuses every ordinary issue, and ZeroState says that the cycle is not empty.
  // CheckWithFixedSlot is then the only way a node can be taken, and lastSlot stays -1 unless it
  // was asked.
  bool Check(const IRInst*) override { return false; }
  int Apply(const IRInst*) override { return 0; }
  bool ZeroState() override { return false; }
  bool CheckWithFixedSlot(SchedNode*, int slot) override {
    lastSlot = slot;
    return true;
  }
  int lastSlot = -1;
};

int g_zeroChannel = 0;
int ZeroLatencyProducer(Scheduler*, SchedNode*, int& channel, int& input) {
  // Names the channel chosen by the test and input 1 as the zero-latency read. The channel comes
  // through a global because the service is a plain function pointer.
  channel = g_zeroChannel;
  input = 1;
  return 1;
}

TEST_F(SchedBlockPriority, AZeroLatencyIssueTakesTheFixedSlotOfAZOrWResult) {
  struct Case {
    const char* name;
    O::Op op;
    int channel;
    bool taken;
    uint32_t flags;
    int slot;
  } cases[] = {
      {"add reading z", O::IrAddFloat, 2, true, 0x4000000u, 0},
      {"multiply-add reading w", O::IrMulAddFloat, 3, true, 0x4000000u | 0x8000000u, 1},
      {"add reading y", O::IrAddFloat, 1, false, 0, -1},
  };
  SchedServicePasses services = DefaultSchedServicePasses();
  services.detectZeroLatIssuing = &ZeroLatencyProducer;
  SetSchedServicePasses(&services);
  compiler->SetOptFlag(89);
  for (const Case& t : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    IRInst* i = t.op == O::IrMulAddFloat ? Op(b, t.op, {x, x, x}) : Op(b, t.op, {x, x});
    Export(O::kRegEC, 0, i);
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    // Selection is called directly, without ScheduleBlock, so the test supplies the group, the
    // model and a ready list with one node itself.
    s.group = new (compiler->MakeAp(Compiler::kIRArena)) ParallelGroup();
    FixedSlotModel model(compiler);
    s.resourceModel = &model;
    g_zeroChannel = t.channel;
    s.aluReadyList.Append(*N(i));
    alignas(ZeroLatencyTarget) static unsigned char storage[sizeof(ZeroLatencyTarget)];
    HwLimits* real = compiler->target;
    compiler->target = new (storage) ZeroLatencyTarget(compiler, real);
    SchedNode* picked = nullptr;
    const bool jumped = Run([&] { picked = s.SelectFromReadyList(0x7fffffff); }).jumped;
    compiler->target = real;
    ASSERT_FALSE(jumped) << t.name;
    EXPECT_EQ(picked == N(i), t.taken) << t.name;
    // Both bits are compared at once, so a missing or an extra one fails the row. A z result sets
    // the first bit and asks for slot 0, a w result sets both and asks for slot 1, and a y result
    // must leave the bits clear and not ask for a slot.
    EXPECT_EQ(i->flags & (0x4000000u | 0x8000000u), t.flags) << t.name;
    EXPECT_EQ(model.lastSlot, t.slot) << t.name;
    EXPECT_EQ(s.zeroLatencyIssues, t.taken ? 1 : 0) << t.name;
  }
  SetSchedServicePasses(nullptr);
}

TEST_F(SchedBlockPriority, UnderPressureTheWalkStopsAtANodeFreeingNothingBeyondTheLimit) {
  struct Case {
    const char* name;
    int number;
    int freed;
    bool taken;
  } cases[] = {
      {"at the limit", 10000, 0, true},
      {"beyond, freeing nothing", 10001, 0, false},
      {"beyond, freeing a register", 10001, 1, true},
  };
  for (const Case& t : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    Export(O::kRegEC, 0, x);
    ASSERT_FALSE(Graph(b).jumped);
    s.group = new (compiler->MakeAp(Compiler::kIRArena)) ParallelGroup();
    compiler->GetTargetSchedModel()->Reset();
    SchedNode* n = N(x);
    // Number and freed registers are planted after the graph is built. The limit passed below is
    // 10000 and is itself still allowed: 10000 is taken, 10001 is not, unless the node frees a
    // register.
    n->prio.nodeNumber = t.number;
    n->regsFreed = t.freed;
    s.minRegMode = 1;
    s.aluReadyList.Append(*n);
    SchedNode* picked = nullptr;
    ASSERT_FALSE(Run([&] { picked = s.SelectFromReadyList(10000); }).jumped) << t.name;
    EXPECT_EQ(picked == n, t.taken) << t.name;
  }
}

TEST_F(SchedBlockPriority, AnAddressProjectionsRegisterLeavesTheLocalPoolWhenItIsInIt) {
  struct Case {
    int reg;
    bool inPool;
  } cases[] = {{3, true}, {500, false}};
  for (const auto& t : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    IRInst* p = Write(b, O::IrProjection, O::kRegTBI, t.reg, {x});
    Export(O::kRegEC, 0, Op(b, O::IrMulFloat, {p, x}));
    ASSERT_FALSE(Graph(b).jumped) << t.reg;
    s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
    // Opens all 64 registers, so any that are missing afterwards were removed by ComputeNumbers.
    // Register 3 leaves 63 open; 500 lies outside the set and must leave all 64.
    for (uint64_t r = 0; r < 64; ++r) s.localRegs->Set(r);
    ASSERT_FALSE(Run([&] { s.ComputeNumbers(0); }).jumped) << t.reg;
    // Only the recorded register leaves; a number outside the set removes
    // nothing.
    int open = 0;
    for (uint64_t r = 0; r < 64; ++r) open += s.localRegs->Test(r) ? 1 : 0;
    EXPECT_EQ(open, t.inPool ? 63 : 64) << t.reg;
    if (t.inPool) {
      EXPECT_FALSE(s.localRegs->Test(3));
    }
  }
}

TEST_F(SchedBlockPriority, EqualNodesLeaveAListInArrivalOrder) {
  Scheduler& sch = Sched();
  SchedNode n[4];
  DList list;
  // The four nodes keep their default priorities, so none goes before another. Each must be
  // inserted behind its equals, and the walk then meets them in array order.
  for (SchedNode& node : n) sch.InsertByPriority(list, &node);
  int k = 0;
  for (DListNode* p = list.First(); p != nullptr; p = p->Next()) EXPECT_EQ(p, &n[k++]);
  EXPECT_EQ(k, 4);
  list.Release();
}

// ---------------------------------------------------------------- Zentho

struct SchedBlockZentho : SchedFixture {
  // The cast is unchecked, so these tests depend on the fixture's target having a DaskSchedModel.
  DaskSchedModel* Model() { return static_cast<DaskSchedModel*>(compiler->GetTargetSchedModel()); }
};

TEST_F(SchedBlockZentho, ASlotIsNeverOverwritten) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* y = Op(b, O::IrMulFloat, {x, x});
  IRInst* z = Op(b, O::IrAddFloat, {x, x});
  SchedNode nx, ny, nz;
  nx.inst = x;
  ny.inst = y;
  nz.inst = z;
  nx.coissueType = ny.coissueType = nz.coissueType = 3;
  ParallelGroup g;
  ASSERT_FALSE(Run([&] {
                 Model()->AssignSlot(&nx, &g);
                 Model()->AssignSlot(&ny, &g);
               }).jumped);
  // Either order is accepted, because what matters is that both nodes keep a slot. The third node
  // then finds neither slot free and must end the compile instead of pushing one out.
  EXPECT_TRUE((g.slots[0] == &nx && g.slots[1] == &ny) || (g.slots[0] == &ny && g.slots[1] == &nx));
  const vxtest::JumpResult r = Run([&] { Model()->AssignSlot(&nz, &g); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
}

TEST_F(SchedBlockZentho, EachNodeTakesTheSlotOfItsUnitAndMovesAnOccupantOver) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* scalar = Op(b, O::IrAdd, {x, x}, Mask(0, 1, 1, 1));
  IRInst* vector = Op(b, O::IrMulFloat, {x, x});
  IRInst* fetch = Fetch(b, 0);
  struct Case {
    const char* name;
    IRInst* first;
    IRInst* second;
    int firstSlot, secondSlot;  // after both are placed
  } cases[] = {
      {"scalar then vector", scalar, vector, 1, 0},
      {"vector then scalar", vector, scalar, 0, 1},
      // A fetch takes the vector slot whatever its row says; the vector
      // occupant moves to the scalar slot.
      {"vector then fetch", vector, fetch, 1, 0},
      {"scalar then fetch", scalar, fetch, 1, 0},
  };
  // Nodes and group are new in each round, so no placement carries over. In "vector then fetch"
  // the multiply first takes slot 0, moves to slot 1 when the fetch arrives, and the fetch ends in
  // slot 0.
  for (const Case& t : cases) {
    SchedNode a, c;
    a.inst = t.first;
    c.inst = t.second;
    a.coissueType = c.coissueType = 3;
    ParallelGroup g;
    ASSERT_FALSE(Run([&] {
                   Model()->AssignSlot(&a, &g);
                   Model()->AssignSlot(&c, &g);
                 }).jumped)
        << t.name;
    EXPECT_EQ(g.slots[t.firstSlot], &a) << t.name;
    EXPECT_EQ(g.slots[t.secondSlot], &c) << t.name;
  }
  // A slotless node joins the others.
  SchedNode z;
  z.inst = x;
  z.coissueType = 0;
  ParallelGroup g;
  ASSERT_FALSE(Run([&] { Model()->AssignSlot(&z, &g); }).jumped);
  EXPECT_EQ(g.others.First(), &z);
  EXPECT_EQ(g.slots[0], nullptr);
  EXPECT_EQ(g.slots[1], nullptr);
  g.others.Release();
}

TEST_F(SchedBlockZentho, OpsWithoutARowAreNeitherFlexibleNorSplit) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  for (O::Op op : {static_cast<O::Op>(182), static_cast<O::Op>(183)}) {
    IRInst* i = Op(b, op, {x, x});
    SchedNode n;
    n.inst = i;
    EXPECT_FALSE(Model()->InstMayBeFlexible(i)) << op;
    EXPECT_FALSE(Model()->InstHasAlternativeForm(&n)) << op;
    EXPECT_EQ(Model()->SplittingOrder(i), 0) << op;
    // The three questions above must answer no, or 0, without a jump, because they may be asked of
    // any op. Transforming has no such harmless answer and ends the compile.
    const vxtest::JumpResult r = Run([&] { Model()->TransformInst(&n); });
    EXPECT_TRUE(r.jumped) << op;
    EXPECT_EQ(r.code, kResultUnsupportedOperand) << op;
  }
}

TEST_F(SchedBlockZentho, SplittingOrderOfWrittenChannels) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  struct Case {
    const char* name;
    O::Op op;
    SwizzleOrMaskInfo mask;
    bool isExport;
    int order;
  } cases[] = {
      {"add x,y", O::IrAddFloat, Mask(0, 0, 1, 1), false, 1},
      {"add x,y,z", O::IrAddFloat, Mask(0, 0, 0, 1), false, 0},
      {"add x,y export", O::IrAddFloat, Mask(0, 0, 1, 1), true, 0},
      {"mad x", O::IrMulAddFloat, Mask(0, 1, 1, 1), false, 1},
      {"mad x,y", O::IrMulAddFloat, Mask(0, 0, 1, 1), false, 0},
  };
  // A 0 in the mask marks a written channel. An add is split up to two channels and a multiply-add
  // only at one, so the rows sit on both sides of each limit. The export row repeats the
  // two-channel add to show that the flag alone turns 1 into 0.
  for (const Case& t : cases) {
    IRInst* i = t.op == O::IrMulAddFloat ? Op(b, t.op, {x, x, x}, t.mask) : Op(b, t.op, {x, x}, t.mask);
    // One register for both inputs: a scalar form exists.
    i->GetOperand(1)->swizzle = Swz(0, 1, 4, 4);
    i->GetOperand(2)->swizzle = Swz(0, 1, 4, 4);
    if (t.isExport) i->flags |= kInstOutputSlot;
    EXPECT_EQ(Model()->SplittingOrder(i), t.order) << t.name;
  }
}

TEST_F(SchedBlockZentho, AnIllegalConstantStateIsNeverBooked) {
  // Apply for an instruction that Check refused leaves the state alone.
  DaskConstantModel* m = Model()->constantModel;
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* x = Value(b);
  IRInst* add = Op(b, O::IrAddFloat, {x, x});
  // Reads a constant of kind C and a literal: an illegal pair by itself.
  add->operands[1].regType = O::kRegC;
  // The register type is written again after SetOperand, so the operand ends up with the intended
  // kind whatever the call leaves there.
  add->SetOperand(1, static_cast<IRInst*>(nullptr), compiler);
  add->operands[1].regType = O::kRegC;
  add->operands[2].regType = O::kRegK;
  add->SetOperand(2, static_cast<IRInst*>(nullptr), compiler);
  add->operands[2].regType = O::kRegK;
  // The value -1 marks a combination that no constant state can express. Asserting it first makes
  // sure that the Apply below really meets the illegal case.
  const int own = DaskConstantModel::InstConstantState(add, compiler);
  ASSERT_EQ(own, -1);
  m->Reset();
  ASSERT_FALSE(Run([&] { m->Apply(add); }).jumped);
  // Reset leaves 0, and Apply must not store the -1 over it, or later instructions in the cycle
  // would be checked against a state that does not exist.
  EXPECT_EQ(m->state, 0u);
}

}  // namespace
