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
  CacheTarget(Compiler* c, const HwLimits* real, int l, int per) : Zentho(false, c), lines(l), perLine(per) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    for (size_t k = 0; k < sizeof capabilityMask; ++k) capabilityMask[k] = real->capabilityMask[k];
    SetOptFlag(150);
    schedModel = real->schedModel;
    threadModel = real->threadModel;
  }
  ~CacheTarget() override {
    schedModel = nullptr;
    threadModel = nullptr;
  }
  int GetConstCacheCount() override { return lines; }
  int GetNumConstsPerCache() override { return perLine; }
  int lines;
  int perLine;
};

struct CacheModel : ResourceModel {
  explicit CacheModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  bool AtAluClauseBoundary() override { return boundary; }
  bool CheckLDSReadMerging(SchedNode*, SchedNode*) override { return true; }
  bool boundary = false;
};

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
      compiler->target->~HwLimits();
      compiler->target = real;
    }
    compiler->ResetOptFlag(150);
    SchedFixture::TearDown();
  }
  void Target(int lines, int perLine) {
    if (compiler->target != real) compiler->target->~HwLimits();
    compiler->target = new (storage) CacheTarget(compiler, real, lines, perLine);
  }
  // A kc projection of constant `index` of buffer `buffer` and a reader.
  IRInst* Kc(int buffer, int index, O::RegType t = O::kRegkc) {
    IRInst* p = Op(b, O::IrProjection, {bufferDef}, SwizzleOrMaskInfo(exptest::kAll), t, index);
    p->kindData[0] = static_cast<uint32_t>(buffer);
    p->kindData[1] = static_cast<uint32_t>(index);
    readers.push_back(Op(b, O::IrAddFloat, {Lit(), p}));
    return p;
  }
  void Start() {
    ASSERT_FALSE(Graph(b).jumped);
    // Channel uses and priorities, as the block's scheduling starts.
    ASSERT_FALSE(Run([&] {
                   s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
                   s.ComputeNumbers(0);
                 }).jumped);
    s.resourceModel = &model;
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    s.group = new (ir) ParallelGroup();
    s.cycle = 4;
    s.kcPendingCount = 4;
    s.kcPending = static_cast<int32_t*>(ir->Calloc(4, sizeof(int32_t)));
    const int lines = compiler->target->GetConstCacheCount();
    if (lines > 0) s.cacheLines = static_cast<SchedNode**>(ir->Calloc(static_cast<size_t>(lines), sizeof(SchedNode*)));
  }
  vxtest::JumpResult Load(IRInst* p) {
    N(p)->issueCycle = s.cycle;
    return Run([&] { s.ScheduleConstCacheLoad(N(p)); });
  }
  // The line a projection reads: -1 when it reads no line load.
  static int LineOf(const IRInst* p) {
    const IRInst* l = p->GetParm(1);
    if (l == nullptr || l->opInfo->opcode != static_cast<uint32_t>(O::IrMemInit)) return -1;
    return l->operands[0].regNum;
  }
  HwLimits* real = nullptr;
  alignas(CacheTarget) unsigned char storage[sizeof(CacheTarget)];
  Block* b = nullptr;
  IRInst* bufferDef = nullptr;
  CacheModel model{nullptr};
  std::vector<IRInst*> readers;
};

TEST_F(SchedCache, TheLineTableCoversWidensAndClaims) {
  struct Case {
    const char* name;
    int perLine;
    bool reserve;  // option flag 150
    int index;
    O::RegType type;
    CKInfo before[2];
    bool ok;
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
    if (t.reserve) {
      compiler->SetOptFlag(150);
    } else {
      compiler->ResetOptFlag(150);
    }
    IRInst* p = Op(b, O::IrProjection, {Lit()}, SwizzleOrMaskInfo(exptest::kAll), t.type, 0);
    p->kindData[0] = 1;
    p->kindData[1] = static_cast<uint32_t>(t.index);
    CKInfo table[2] = {t.before[0], t.before[1]};
    EXPECT_EQ(model.UpdateConstCacheState(p, 2, table), t.ok) << t.name;
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(table[e].buffer, t.after[e].buffer) << t.name << " entry " << e;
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
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    readers.clear();
    Target(2, t.perLine);
    bufferDef = Lit();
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
    EXPECT_EQ(load->kindData[0], static_cast<uint32_t>(t.size0)) << t.name;
    EXPECT_EQ(load->kindData[1], 0u) << t.name;
    EXPECT_EQ(load->kindData[2], 0u) << t.name;
    EXPECT_EQ(load->kindData[3], 1u) << t.name;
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
  // Another buffer's low constant replaces what line 0 holds.
  ASSERT_FALSE(Load(p6).jumped);
  EXPECT_EQ(LineOf(p6), 0);
  EXPECT_NE(p6->GetParm(1), p5->GetParm(1));
  EXPECT_EQ(s.cacheLines[0]->inst, p6->GetParm(1));
}

TEST_F(SchedCache, WithoutLinesAProjectionEndsTheCompileAndItsConsumerNeverPasses) {
  bufferDef = Lit();
  IRInst* p = Kc(0, 3);
  Start();
  ASSERT_EQ(compiler->target->GetConstCacheCount(), 0);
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
  line->issueCycle = N(p)->issueCycle = 2;
  yieldPoint->flags |= kInstYieldMark;
  const uint32_t nodes = s.nodes->Count();
  ASSERT_FALSE(Run([&] { s.ScheduleInst(N(yieldPoint)); }).jumped);
  EXPECT_EQ(s.cacheLines[0], nullptr);
  ASSERT_EQ(s.nodes->Count(), nodes + 1);
  SchedNode* copy = (*s.nodes)[nodes];
  EXPECT_EQ(copy->inst->opInfo->opcode, static_cast<uint32_t>(O::IrProjection));
  EXPECT_EQ(copy->inst->GetParm(1), bufferDef);
  EXPECT_EQ(copy->inst->kindData[1], 3u);
  EXPECT_EQ(readers[0]->GetParm(2), copy->inst);
  EXPECT_EQ(N(p)->channelUses[0], 0);
  EXPECT_GE(copy->channelUses[0], 1);
  bool taken = false;
  for (uint32_t k = 0; k < copy->succEdges->Count(); ++k) taken |= (*copy->succEdges)[k]->to == N(readers[0]);
  EXPECT_TRUE(taken);
  // The graph still gives each edge back once.
  ASSERT_FALSE(Run([&] { s.CleanGraph(); }).jumped);
}

}  // namespace
