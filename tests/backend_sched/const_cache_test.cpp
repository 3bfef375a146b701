// Constant-cache lines: the line table the resource model keeps, the line
// each kc projection reads and the loads made for them, consumers deferred
// for a line, lost lines revived; and the LDS queue: reads merged into one
// entry and the queue drained before a yield.
#include <bit>
#include <tuple>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Zentho with constant-cache lines, merging LDS reads and chosen ALU clause
// boundaries.
struct CacheTarget : Zentho {
  // Takes the op tables, capability mask and both models from the real target, so the scheduler
  // sees the real hardware except for the two line counts overridden below. The models stay shared
  // with `real`, which therefore has to outlive this object.
  CacheTarget(Compiler* c, const HwLimits* real, int l, int per) : Zentho(false, c), lines(l), perLine(per) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    for (size_t k = 0; k < sizeof capabilityMask; ++k) capabilityMask[k] = real->capabilityMask[k];
    SetOptFlag(150);
    schedModel = real->schedModel;
    threadModel = real->threadModel;
  }
  // The shared models still belong to the real target. This body runs before the base destructors,
  // so they find null pointers instead of models that are still in use.
  ~CacheTarget() override {
    schedModel = nullptr;
    threadModel = nullptr;
  }
  int GetConstCacheCount() override { return lines; }
  int GetNumConstsPerCache() override { return perLine; }
  int lines;
  int perLine;
};

// Accepts every instruction at no cost, so a deferral in these tests comes from the constant-cache
// rules and not from ALU resources. The line table logic itself stays the inherited one.
struct CacheModel : ResourceModel {
  explicit CacheModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  bool AtAluClauseBoundary() override { return boundary; }
  bool CanAddInstWordsToAluClause(int) override { return true; }
  // Set by a test to choose whether the scheduler believes it stands at an ALU clause boundary.
  bool boundary = false;
};

// Swaps the compiler's target for a CacheTarget and builds projections with readers. A test picks
// a target, creates its instructions with Kc, calls Start, and then drives the scheduler state `s`
// directly.
struct SchedCache : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    real = compiler->target;
    // The fixture builds the compiler after the model.
    model.compiler = compiler;
    b = Main();
    Chain({entry, b, exit});
  }
  void TearDown() override {
    if (compiler->target != real) {
      // The object lives in `storage`, so it is destroyed in place and not deleted. The real
      // target has to be back before the base TearDown runs, or the compiler would be left
      // pointing at a dead object.
      compiler->target->~HwLimits();
      compiler->target = real;
    }
    compiler->ResetOptFlag(150);
    SchedFixture::TearDown();
  }
  // May be called repeatedly. The previous CacheTarget is destroyed first because both occupy the
  // same storage, and the new one copies from `real`, not from its predecessor.
  void Target(int lines, int perLine) {
    if (compiler->target != real) compiler->target->~HwLimits();
    compiler->target = new (storage) CacheTarget(compiler, real, lines, perLine);
  }
  // A fresh pixel shader on a target with the lines, and a buffer.
  void Fresh(int lines, int perLine) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    // Empties the list so that readers[0] belongs to the first Kc call of the new shader.
    readers.clear();
    Target(lines, perLine);
    bufferDef = Lit();
  }
  // A kc projection of constant `index` of buffer `buffer` and a reader.
  IRInst* Kc(int buffer, int index, O::RegType t = O::kRegkc) {
    // Operand 1 is whatever bufferDef holds at the time of the call, so a test changes the
    // buffer's definition by assigning bufferDef between calls.
    IRInst* p = Op(b, O::IrProjection, {bufferDef}, SwizzleOrMaskInfo(exptest::kAll), t, index);
    p->kindData[0] = static_cast<uint32_t>(buffer);
    p->kindData[1] = static_cast<uint32_t>(index);
    // The projection is the second source of the add, which is why the tests look for it at
    // GetParm(2) of the reader.
    readers.push_back(Op(b, O::IrAddFloat, {Lit(), p}));
    return p;
  }
  // Call this after the block's instructions exist, since the tests look up their nodes once
  // scheduling has begun.
  void Start() {
    ASSERT_FALSE(Begin(b, &model, 4).jumped);
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    // One pending counter per buffer number, so buffers 0 to 3 fit. A test that needs more
    // replaces the array.
    s.kcPendingCount = 4;
    s.kcPending = static_cast<int32_t*>(ir->Calloc(4, sizeof(int32_t)));
    const int lines = compiler->target->GetConstCacheCount();
    // Calloc leaves every line empty (null). With a line count of zero the table is not allocated
    // at all.
    if (lines > 0) s.cacheLines = static_cast<SchedNode**>(ir->Calloc(static_cast<size_t>(lines), sizeof(SchedNode*)));
  }
  // Stamps the projection with the current cycle, as if it had just been issued, and then asks for
  // its line. The result tells whether the call ended in a jump.
  vxtest::JumpResult Load(IRInst* p) {
    N(p)->issueCycle = s.cycle;
    return Run([&] { s.ScheduleConstCacheLoad(N(p)); });
  }
  // The line a projection reads: -1 when it reads no line load.
  static int LineOf(const IRInst* p) {
    // Before the load, operand 1 is the buffer's definition; afterwards it is the IrMemInit that
    // fills the line, whose destination register number is the line number.
    const IRInst* l = p->GetParm(1);
    if (l == nullptr || l->opInfo->opcode != static_cast<uint32_t>(O::IrMemInit)) return -1;
    return l->operands[0].regNum;
  }
  HwLimits* real = nullptr;
  // Raw, suitably aligned memory for one CacheTarget at a time.
  alignas(CacheTarget) unsigned char storage[sizeof(CacheTarget)];
  Block* b = nullptr;
  IRInst* bufferDef = nullptr;
  CacheModel model{nullptr};
  std::vector<IRInst*> readers;
};

// Exercises UpdateConstCacheState on a bare two-entry table, without a scheduler. Lines start at
// multiples of 16: index 21 opens a window at 16, covering 16 to 31. With 32 per line, a line at
// 16 that must also cover index 5 moves its start down to 0 and grows to 32.
TEST_F(SchedCache, TheLineTableCoversWidensAndClaims) {
  struct Case {
    const char* name;
    int perLine;
    // With the flag set, index 20 skips an empty entry 0 and claims entry 1, while index 5 may
    // take entry 0.
    bool reserve;  // option flag 150
    int index;
    O::RegType type;
    CKInfo before[2];
    bool ok;
    // When no entry can be claimed this equals `before`: a failed request must leave the table
    // unchanged.
    CKInfo after[2];
  } cases[] = {
      {"fresh window rounded down to 16", 16, false, 21, O::kRegkc, {{}, {}}, true, {{1, 16, 16, 1}, {}}},
      {"covered", 16, false, 12, O::kRegkc, {{1, 0, 16, 1}, {}}, true, {{1, 0, 16, 1}, {}}},
      {"16 per line: a second window", 16, false, 20, O::kRegkc, {{1, 0, 16, 1}, {}}, true,
       {{1, 0, 16, 1}, {1, 16, 16, 1}}},
      {"32 per line: widened upwards", 32, false, 20, O::kRegkc, {{1, 0, 16, 1}, {}}, true, {{1, 0, 32, 1}, {}}},
      {"32 per line: widened downwards", 32, false, 5, O::kRegkc, {{1, 16, 16, 1}, {}}, true, {{1, 0, 32, 1}, {}}},
      {"kc_al lines do not widen", 32, false, 20, O::kRegkc_al, {{1, 0, 16, 2}, {}}, true,
       {{1, 0, 16, 2}, {1, 16, 16, 2}}},
      {"other buffer is not used", 16, false, 3, O::kRegkc, {{2, 0, 16, 1}, {}}, true, {{2, 0, 16, 1}, {1, 0, 16, 1}}},
      {"entry 0 kept for indices below 8", 16, true, 20, O::kRegkc, {{}, {}}, true, {{}, {1, 16, 16, 1}}},
      {"an index below 8 takes entry 0", 16, true, 5, O::kRegkc, {{}, {}}, true, {{1, 0, 16, 1}, {}}},
      {"no free entry", 16, false, 3, O::kRegkc, {{2, 0, 16, 1}, {3, 0, 16, 1}}, false,
       {{2, 0, 16, 1}, {3, 0, 16, 1}}},
  };
  for (const Case& t : cases) {
    Target(2, t.perLine);
    // Both states are set explicitly after Target, so no case inherits the flag from the one
    // before it or from constructing the target.
    if (t.reserve) {
      compiler->SetOptFlag(150);
    } else {
      compiler->ResetOptFlag(150);
    }
    IRInst* p = Op(b, O::IrProjection, {Lit()}, SwizzleOrMaskInfo(exptest::kAll), t.type, 0);
    p->kindData[0] = 1;
    p->kindData[1] = static_cast<uint32_t>(t.index);
    // The table is updated in place, so each case works on a copy.
    CKInfo table[2] = {t.before[0], t.before[1]};
    EXPECT_EQ(model.UpdateConstCacheState(p, 2, table), t.ok) << t.name;
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(table[e].buffer, t.after[e].buffer) << t.name << " entry " << e;
      // A negative buffer marks a free entry, whose remaining fields carry no meaning.
      if (t.after[e].buffer < 0) continue;
      EXPECT_EQ(table[e].lineStart, t.after[e].lineStart) << t.name << " entry " << e;
      EXPECT_EQ(table[e].lineSize, t.after[e].lineSize) << t.name << " entry " << e;
      EXPECT_EQ(table[e].kind, t.after[e].kind) << t.name << " entry " << e;
    }
  }
}

TEST_F(SchedCache, ProjectionsShareALineOrWidenItOrTakeAnother) {
  struct Case {
    const char* name;
    int perLine;
    int line20;   // the line constant 20 reads
    int size0;    // line 0's size afterwards
    int loads;    // line loads made
  } cases[] = {{"16 per line", 16, 1, 16, 2}, {"32 per line", 32, 0, 32, 1}};
  for (const Case& t : cases) {
    Fresh(2, t.perLine);
    IRInst* p3 = Kc(0, 3);
    IRInst* p12 = Kc(0, 12);
    IRInst* p20 = Kc(0, 20);
    Start();
    const uint32_t nodes = s.nodes->Count();
    for (IRInst* p : {p3, p12, p20}) ASSERT_FALSE(Load(p).jumped) << t.name;
    EXPECT_EQ(LineOf(p3), 0) << t.name;
    EXPECT_EQ(LineOf(p12), 0) << t.name;
    EXPECT_EQ(LineOf(p20), t.line20) << t.name;
    IRInst* load = p3->GetParm(1);
    EXPECT_EQ(load->operands[0].regType, static_cast<uint32_t>(O::kRegCK)) << t.name;
    // kindData[0] is the line's size and kindData[2] its first constant.
    EXPECT_EQ(load->kindData[0], static_cast<uint32_t>(t.size0)) << t.name;
    EXPECT_EQ(load->kindData[1], 0u) << t.name;
    EXPECT_EQ(load->kindData[2], 0u) << t.name;
    EXPECT_EQ(load->kindData[3], 1u) << t.name;
    // The load has taken over the buffer operand that the projection read before.
    EXPECT_EQ(load->GetParm(1), bufferDef) << t.name;
    EXPECT_EQ(s.nodes->Count(), nodes + static_cast<uint32_t>(t.loads)) << t.name;
    if (t.line20 == 1) {
      EXPECT_EQ(p20->GetParm(1)->kindData[2], 16u) << t.name;
    }
    // The line's chain: newest projection first.
    EXPECT_EQ(s.cacheLines[0]->movaChain, t.line20 == 0 ? N(p20) : N(p12)) << t.name;
    EXPECT_EQ(s.cacheLines[0]->issueCycle, 4) << t.name;
  }
}

TEST_F(SchedCache, WithTheReservationLowConstantsAlwaysLoadIntoLineZero) {
  Target(2, 16);
  compiler->SetOptFlag(150);
  bufferDef = Lit();
  IRInst* p20 = Kc(0, 20);
  IRInst* p5 = Kc(1, 5);
  IRInst* p6 = Kc(2, 6);
  Start();
  ASSERT_FALSE(Load(p20).jumped);
  EXPECT_EQ(LineOf(p20), 1);
  ASSERT_FALSE(Load(p5).jumped);
  EXPECT_EQ(LineOf(p5), 0);
  // Another buffer's low constant replaces what line 0 holds. The replaced
  // line's projection still has a consumer to issue, which would read the
  // new line: it reads a copy of the projection instead, which needs a line
  // again.
  const uint32_t nodes = s.nodes->Count();
  ASSERT_FALSE(Load(p6).jumped);
  EXPECT_EQ(LineOf(p6), 0);
  EXPECT_NE(p6->GetParm(1), p5->GetParm(1));
  EXPECT_EQ(s.cacheLines[0]->inst, p6->GetParm(1));
  ASSERT_EQ(s.nodes->Count(), nodes + 2);  // the copy and the new load
  IRInst* copy = readers[1]->GetParm(2);
  EXPECT_NE(copy, p5);
  EXPECT_EQ(copy->opInfo->opcode, static_cast<uint32_t>(O::IrProjection));
  // The copy reads the buffer again and not the replaced line load.
  EXPECT_EQ(copy->GetParm(1), bufferDef);
  EXPECT_EQ(copy->kindData[1], 5u);
}

TEST_F(SchedCache, WithoutLinesAProjectionEndsTheCompileAndItsConsumerNeverPasses) {
  bufferDef = Lit();
  IRInst* p = Kc(0, 3);
  Start();
  ASSERT_EQ(compiler->target->GetConstCacheCount(), 0);
  // Starts as true, so the expected false has to come from the call.
  bool ok = true;
  ASSERT_FALSE(Run([&] { ok = s.CheckConstCacheAvailability(N(readers[0])); }).jumped);
  EXPECT_FALSE(ok);
  const vxtest::JumpResult r = Load(p);
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(SchedCache, AConsumerOfAnIndexedBufferMadeBeforeTheLastYieldWaitsForAClauseBoundary) {
  Target(2, 16);
  IRInst* cf = Op(b, O::IrSetCFIndex, {Lit()});
  // Only `p` gets its buffer through the IrSetCFIndex; bufferDef is replaced before `plain` is
  // made.
  bufferDef = cf;
  IRInst* p = Kc(0, 3);
  bufferDef = Lit();
  IRInst* plain = Kc(1, 3);
  Start();
  // Made after the latest yield.
  N(p)->readyCycle = N(plain)->readyCycle = s.threadModel->LatestYieldCycle() + 1;
  struct Case {
    const char* name;
    IRInst* reader;
    bool boundary;
    bool ok;
  } cases[] = {{"through IrSetCFIndex", readers[0], false, false},
               {"through IrSetCFIndex at a boundary", readers[0], true, true},
               {"plain buffer", readers[1], false, true}};
  for (const Case& t : cases) {
    model.boundary = t.boundary;
    // Starts as the opposite of the expected answer, so a call that sets nothing fails the case.
    bool ok = !t.ok;
    ASSERT_FALSE(Run([&] { ok = s.CheckConstCacheAvailability(N(t.reader)); }).jumped) << t.name;
    EXPECT_EQ(ok, t.ok) << t.name;
  }
}

TEST_F(SchedCache, ALostLineRevivesItsProjectionsForTheUnissuedConsumers) {
  Target(2, 16);
  bufferDef = Lit();
  IRInst* p = Kc(0, 3);
  IRInst* yieldPoint = Op(b, O::IrMulFloat, {Lit(), Lit()});
  Start();
  ASSERT_FALSE(Load(p).jumped);
  SchedNode* line = s.cacheLines[0];
  // Backdated so that the line and its projection lie before the yield point scheduled below.
  line->issueCycle = N(p)->issueCycle = 2;
  yieldPoint->flags |= kInstYieldMark;
  const uint32_t nodes = s.nodes->Count();
  ASSERT_FALSE(Run([&] { s.ScheduleInst(N(yieldPoint)); }).jumped);
  EXPECT_EQ(s.cacheLines[0], nullptr);
  // One new node, the copied projection. Its line is not loaded again at this point.
  ASSERT_EQ(s.nodes->Count(), nodes + 1);
  SchedNode* copy = (*s.nodes)[nodes];
  EXPECT_EQ(copy->inst->opInfo->opcode, static_cast<uint32_t>(O::IrProjection));
  EXPECT_EQ(copy->inst->GetParm(1), bufferDef);
  EXPECT_EQ(copy->inst->kindData[1], 3u);
  EXPECT_EQ(readers[0]->GetParm(2), copy->inst);
  // The unissued reader was the user of channel 0, and its use has moved to the copy along with
  // the operand.
  EXPECT_EQ(N(p)->channelUses[0], 0);
  EXPECT_GE(copy->channelUses[0], 1);
  bool taken = false;
  // The dependence must follow the operand, or the reader could issue before the copy it now
  // reads.
  for (uint32_t k = 0; k < copy->succEdges->Count(); ++k) taken |= (*copy->succEdges)[k]->to == N(readers[0]);
  EXPECT_TRUE(taken);
  // The graph still gives each edge back once.
  ASSERT_FALSE(Run([&] { s.CleanGraph(); }).jumped);
}

TEST_F(SchedCache, MovesOfCachedConstantsFillRecordedHoles) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo read;  // how the consumer reads the projection
    // Per channel, 1 means free. The second hole covers a read of channels 0 and 1; the third
    // lacks channel 1, so it is found by its slot bytes instead.
    uint8_t freeChannels[4];
    uint8_t slotBytes[2];
    bool after;          // the move follows the hole's instruction
    bool holeGrouped;    // the hole's instruction issues with the next one
    bool moveScalar;     // the move goes to the scalar unit
    bool nextScalar;     // the instruction after the move does
  } cases[] = {
      {"one channel, found by its slot byte", Swz(0, 0, 0, 0), {0, 0, 0, 0}, {1, 0}, true, true, true, false},
      {"covering hole with its first slot free", Swz(0, 1, 0, 1), {1, 1, 0, 0}, {1, 0}, true, true, false, false},
      {"several channels, found by both slot bytes", Swz(0, 1, 0, 1), {1, 0, 1, 1}, {1, 1}, false, false, false, true},
  };
  for (const Case& t : cases) {
    Fresh(2, 16);
    IRInst* holeInst = Value(b);
    IRInst* p = Kc(0, 3);
    // Changed before Start so that scheduling begins with the narrowed read.
    readers[0]->GetOperand(2)->swizzle = t.read;
    Start();
    // The consumer still waits for another input.
    ++N(readers[0])->pendingPreds;
    ASSERT_FALSE(Run([&] { s.ScheduleInst(N(p)); }).jumped) << t.name;
    ASSERT_EQ(s.kcPending[0], 1) << t.name;
    // Three buffers wanted, two lines: one move.
    s.kcPending[1] = s.kcPending[2] = 1;
    auto* hole = new (compiler->MakeAp(Compiler::kIRArena)) SchedHole();
    hole->cycle = 2;
    hole->lastInst = holeInst;
    for (int c = 0; c < 4; ++c) hole->freeChannels[c] = t.freeChannels[c];
    hole->slotBytes[0] = t.slotBytes[0];
    hole->slotBytes[1] = t.slotBytes[1];
    s.holeList.Insert(*hole);
    const uint32_t nodes = s.nodes->Count();
    // The argument caps the number of moves. The wish is buffers wanted minus lines, here 3 - 2 =
    // 1.
    ASSERT_FALSE(Run([&] { s.MoveCachedConstToTemp(2); }).jumped) << t.name;
    // The move, and the line load its read of the projection issues.
    ASSERT_EQ(s.nodes->Count(), nodes + 2) << t.name;
    // The move's node is appended first, ahead of the line load's.
    SchedNode* m = (*s.nodes)[nodes];
    ASSERT_NE(s.cacheLines[0], nullptr) << t.name;
    EXPECT_EQ(p->GetParm(1), s.cacheLines[0]->inst) << t.name;
    IRInst* mi = m->inst;
    EXPECT_EQ(mi->GetParm(1), p) << t.name;
    EXPECT_EQ(readers[0]->GetParm(2), mi) << t.name;
    EXPECT_EQ(mi->block, b) << t.name;
    // The move issues in the hole's cycle, not in the current one.
    EXPECT_EQ(m->issueCycle, 2) << t.name;
    EXPECT_TRUE(s.holeList.IsEmpty()) << t.name;
    IRInst* next = static_cast<IRInst*>(static_cast<DListNode*>(mi)->Next());
    IRInst* prev = static_cast<IRInst*>(static_cast<DListNode*>(mi)->Prev());
    // The move sits directly beside the hole's instruction. Whichever of the two comes first
    // carries kInstGrouped, so both issue together.
    EXPECT_EQ(t.after ? prev : next, holeInst) << t.name;
    EXPECT_EQ((holeInst->flags & kInstGrouped) != 0, t.holeGrouped) << t.name;
    EXPECT_EQ((mi->flags & kInstGrouped) != 0, !t.after) << t.name;
    EXPECT_EQ((mi->flags & 0x800u) != 0, t.moveScalar) << t.name;
    EXPECT_EQ((holeInst->flags & 0x800u) != 0, t.nextScalar) << t.name;
    // Without release-time tables the move's value leaves the block's pool.
    EXPECT_NE(mi->flags & kInstGlobalValue, 0u) << t.name;
  }
}

// The number of moves is the smaller of the excess buffers and the argument 2: 5 buffers on 2
// lines exceed by 3, yet 2 moves are made.
TEST_F(SchedCache, NoMoreMovesThanBuffersBeyondTheLines) {
  struct Case {
    const char* name;
    int wanted;  // buffers with pending projections
    int moves;
  } cases[] = {{"one more than the lines", 3, 1}, {"two more, two allowed", 4, 2}, {"three more, two allowed", 5, 2}};
  for (const Case& t : cases) {
    Fresh(2, 16);
    std::vector<IRInst*> holes;
    std::vector<IRInst*> ps;
    for (int i = 0; i < 3; ++i) holes.push_back(Value(b));
    for (int i = 0; i < 3; ++i) ps.push_back(Kc(0, 3));
    Start();
    for (IRInst* r : readers) ++N(r)->pendingPreds;  // waiting for another input
    // Up to five buffers are wanted, more than the four counters Start provides.
    s.kcPendingCount = 8;
    s.kcPending = static_cast<int32_t*>(compiler->MakeAp(Compiler::kIRArena)->Calloc(8, sizeof(int32_t)));
    for (int i = 0; i < 3; ++i) {
      // Kc made all three projections for buffer 0; each gets its own buffer before it is
      // scheduled.
      ps[static_cast<size_t>(i)]->kindData[0] = static_cast<uint32_t>(i);
      ASSERT_FALSE(Run([&] { s.ScheduleInst(N(ps[static_cast<size_t>(i)])); }).jumped) << t.name;
    }
    // These buffers have no projection in the block; their counters just raise the demand.
    for (int bf = 3; bf < t.wanted; ++bf) s.kcPending[bf] = 1;
    for (IRInst* h : holes) {
      auto* hole = new (compiler->MakeAp(Compiler::kIRArena)) SchedHole();
      hole->lastInst = h;
      // Fully free holes, three for at most two moves, so the limit comes from the count and not
      // from a lack of room.
      for (uint8_t& c : hole->freeChannels) c = 1;
      s.holeList.Insert(*hole);
    }
    const uint32_t nodes = s.nodes->Count();
    ASSERT_FALSE(Run([&] { s.MoveCachedConstToTemp(2); }).jumped) << t.name;
    // Each move comes with the line load its read issues.
    EXPECT_EQ(s.nodes->Count(), nodes + 2 * static_cast<uint32_t>(t.moves)) << t.name;
    // Each move uses up one hole, so two moves leave one.
    EXPECT_EQ(s.holeList.Length(), 3u - static_cast<uint32_t>(t.moves)) << t.name;
  }
}

}  // namespace
