// Building the interference graph from live sets: one table of small
// scheduled blocks with the edges worked out by hand, then the ranges that
// graph building adds while a graph exists.
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

struct RaAnalysisBuild : RaFixture {
  // A fresh shader whose one block lies between the entry and exit blocks.
  Block* OneBlock() {
    NewShader(1);
    Block* b = AddBlock();
    Edge(entry, b);
    Edge(b, exit);
    return b;
  }
  // v0 = add; v1 = op with mask, its partial-write input v0 (pw) or reading
  // v0 (v1ReadsV0); v2 = add reading v1 and, when given, v0. v0 may be kept
  // out of allocation.
  struct Chain {
    O::Op op;
    const char* mask;
    bool pw;
    const char* v1ReadsV0;
    const char* v2ReadsV1;
    const char* v2ReadsV0;
    bool v0OutsideAllocation;
  };
  void Build(Block* b, const Chain& c) {
    IRInst* v0 = Value(b, O::IrAddFloat, 0);
    if (c.v0OutsideAllocation) v0->flags |= kInstNoRegAlloc;
    IRInst* v1 = Value(b, c.op, 1, c.mask);
    if (c.pw) PartialWrite(v1, v0);
    if (c.v1ReadsV0 != nullptr) Read(v1, 1, v0, c.v1ReadsV0);
    IRInst* v2 = Value(b, O::IrAddFloat, 2);
    Read(v2, 1, v1, c.v2ReadsV1);
    if (c.v2ReadsV0 != nullptr) Read(v2, 2, v0, c.v2ReadsV0);
  }
  // v0 = add; v1 = mov v0, changed by modify; v2 = add v0, v1.
  void Copy(Block* b, void (*modify)(IRInst* copy)) {
    IRInst* v0 = Value(b, O::IrAddFloat, 0);
    IRInst* v1 = Move(b, 1, v0);
    modify(v1);
    IRInst* v2 = Value(b, O::IrAddFloat, 2);
    Read(v2, 1, v0, "xyzw");
    Read(v2, 2, v1, "xyzw");
  }
};

// Values are named by range: "vN = op reads" in the comments.
TEST_F(RaAnalysisBuild, EdgesOfSmallBlocks) {
  struct Case {
    const char* name;
    int physical;
    int virtuals;
    void (*build)(RaAnalysisBuild& t, Block* b);  // null: the chain below
    Chain chain;
    EdgeSet edges;
  };
  const Case cases[] = {
      {"PhysicalRangesAlwaysInterfere", 3, 1, [](RaAnalysisBuild& t, Block* b) { t.Value(b, O::IrAddFloat, 3); }, {},
       {{0, 1}, {0, 2}, {1, 2}}},
      // v0 = add; v1 = mov v0 (as the case changes it); v2 = add v0, v1.
      {"PlainCopyStaysApartFromItsSource", 0, 3, [](RaAnalysisBuild& t, Block* b) { t.Copy(b, [](IRInst*) {}); }, {},
       {}},
      {"NegatedCopyInterferes", 0, 3,
       [](RaAnalysisBuild& t, Block* b) { t.Copy(b, [](IRInst* c) { c->GetOperand(1)->flags |= kOperandNegate; }); }, {},
       {{0, 1}}},
      {"SwappingCopyInterferes", 0, 3,
       [](RaAnalysisBuild& t, Block* b) { t.Copy(b, [](IRInst* c) { c->GetOperand(1)->swizzle = Swz("yxzw"); }); }, {},
       {{0, 1}}},
      {"ClampedCopyInterferes", 0, 3,
       [](RaAnalysisBuild& t, Block* b) { t.Copy(b, [](IRInst* c) { c->clamp = true; }); }, {},
       {{0, 1}}},
      {"CopyForcingAChannelInterferes", 0, 3,
       [](RaAnalysisBuild& t, Block* b) { t.Copy(b, [](IRInst* c) { c->operands[0].swizzle.Set(3, 3); }); }, {},
       {{0, 1}}},
      // v4 = add; v0 = add v4; {v1 = add; v2 = add v1}; v3 = add v0, v2.
      {"ValueInsideItsGroupIsNotLiveAbove", 0, 5,
       [](RaAnalysisBuild& t, Block* b) {
         IRInst* v4 = t.Value(b, O::IrAddFloat, 4);
         IRInst* v0 = t.Value(b, O::IrAddFloat, 0);
         t.Read(v0, 1, v4, "xyzw");
         IRInst* v1 = t.Value(b, O::IrAddFloat, 1);
         IRInst* v2 = t.Value(b, O::IrAddFloat, 2);
         t.Read(v2, 1, v1, "xyzw");
         t.Group({v1, v2});
         IRInst* v3 = t.Value(b, O::IrAddFloat, 3);
         t.Read(v3, 1, v0, "xyzw");
         t.Read(v3, 2, v2, "xyzw");
       },
       {},
       // v1 is dead after its group: it meets v0, live across; v2 meets v0.
       // Not v4, whose definition lies above the group. v1 and v2 write the
       // same channels in one word, so they meet too.
       {{0, 1}, {0, 2}, {1, 2}}},
      // v0 = add; {v1 = add (unread); v3 = add}; v2 = add v0, v3.
      {"DeadDefinitionMeetsWhatCrossesItsGroup", 0, 4,
       [](RaAnalysisBuild& t, Block* b) {
         IRInst* v0 = t.Value(b, O::IrAddFloat, 0);
         IRInst* v1 = t.Value(b, O::IrAddFloat, 1);
         IRInst* v3 = t.Value(b, O::IrAddFloat, 3);
         t.Group({v1, v3});
         IRInst* v2 = t.Value(b, O::IrAddFloat, 2);
         t.Read(v2, 1, v0, "xyzw");
         t.Read(v2, 2, v3, "xyzw");
       },
       {},
       // v3 is live only below the group that defines it, but v1 (read by
       // nothing) writes the same channels in that word: v1 meets v3 too.
       {{0, 1}, {0, 3}, {1, 3}}},
      // v0 = add; v1 = op (as the row says); v2 = add v1, v0 (if read).
      {"PartialWriteMeetsItsInputWhereItWritesALiveChannel", 0, 3, nullptr,
       {O::IrAddFloat, "x", true, nullptr, "xyzw", "xxxx", false}, {{0, 1}}},
      {"PartialWriteKeepsApartOnlyWhereItWrites", 0, 3, nullptr,
       {O::IrAddFloat, "x", true, nullptr, "xyzw", "yyyy", false}, {}},
      {"XOnlyDefinitionMissesARangeLiveInY", 0, 3, nullptr,
       {O::IrAddFloat, "x", false, nullptr, "xxxx", "yyyy", false}, {}},
      {"XOnlyDefinitionMeetsARangeLiveInX", 0, 3, nullptr,
       {O::IrAddFloat, "x", false, nullptr, "xxxx", "xxxx", false}, {{0, 1}}},
      {"LitNeverSharesWithItsSource", 0, 3, nullptr,
       {O::IrLit, "xyzw", false, "xyzw", "xyzw", nullptr, false}, {{0, 1}}},
      {"SourceDyingAtAnAddIsFree", 0, 3, nullptr,
       {O::IrAddFloat, "xyzw", false, "xyzw", "xyzw", nullptr, false}, {}},
      {"VertexFetchMeetsItsIndex", 0, 3, nullptr,
       {O::IrFetchVertex, "xyzw", false, "xxxx", "xyzw", nullptr, false}, {{0, 1}}},
      {"VertexFetchMeetsAnIndexOutsideAllocation", 0, 3, nullptr,
       {O::IrFetchVertex, "xyzw", false, "xxxx", "xyzw", nullptr, true}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block* b = OneBlock();
    Ranges(c.physical, c.virtuals);
    if (c.build != nullptr) {
      c.build(*this, b);
    } else {
      Build(b, c.chain);
    }
    Interference* g = BuildGraph();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Edges(g), c.edges);
    // Every edge is listed once on each side.
    for (const auto& e : Edges(g)) {
      std::vector<int> na = Neighbors(g, e.first), nb = Neighbors(g, e.second);
      EXPECT_EQ(std::count(na.begin(), na.end(), e.second), 1);
      EXPECT_EQ(std::count(nb.begin(), nb.end(), e.first), 1);
    }
  }
}

// A second build with the map argument set sees merged nodes as their root.
TEST_F(RaAnalysisBuild, MappedBuildUsesRoots) {
  Block* b = OneBlock();
  Ranges(0, 4);
  // v0 = add; v1 = add; v2 = add v0, v1; live-out nothing.
  IRInst* v0 = Value(b, O::IrAddFloat, 0);
  IRInst* v1 = Value(b, O::IrAddFloat, 1);
  IRInst* v2 = Value(b, O::IrAddFloat, 2);
  Read(v2, 1, v0, "xyzw");
  Read(v2, 2, v1, "xyzw");
  Interference* g = BuildGraph();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Edges(g), (EdgeSet{{0, 1}}));
  // v1 becomes a child of v3: the rebuilt graph has v3 where v1 was.
  g->Union(3, 1);
  ASSERT_FALSE(Run([&] {
                 g->ClearDegree();
                 g->ClearMatrix();
                 compiler->target->BuildIGraph(g, cfg, true, compiler);
               }).jumped);
  EXPECT_EQ(Edges(g), (EdgeSet{{0, 3}}));
}

TEST_F(RaAnalysisBuild, AllocateRangeGrowsInStepsOfTenTotalTempLimits) {
  Ranges(0, 4);
  Tables(8);
  (*cfg->rangeGroup)[3] = 0;
  (*cfg->physicalAssignment)[3] = 17;
  ASSERT_EQ(compiler->target->TotalTempLimit(compiler), 64);
  Vector<int32_t>* before = cfg->rangeGroup;
  ASSERT_FALSE(Run([&] { cfg->AllocateRange(7); }).jumped);
  EXPECT_EQ(cfg->rangeCapacity, 8);
  EXPECT_EQ(cfg->rangeGroup, before);
  ASSERT_FALSE(Run([&] { cfg->AllocateRange(8); }).jumped);
  EXPECT_EQ(cfg->rangeCapacity, 648);
  EXPECT_EQ((*cfg->rangeGroup)[3], 0);
  EXPECT_EQ((*cfg->physicalAssignment)[3], 17);
  EXPECT_EQ((*cfg->rangeGroup)[647], -1);
  EXPECT_EQ((*cfg->physicalAssignment)[8], -1);
  // Far beyond: as many steps as it takes.
  ASSERT_FALSE(Run([&] { cfg->AllocateRange(2000); }).jumped);
  EXPECT_EQ(cfg->rangeCapacity, 2568);
  // The packed map, when there is one, grows with the identity.
  cfg->packedRegisterMap = Vector<int32_t>::Create(ir);
  for (int n = 0; n < cfg->rangeCapacity; ++n) (*cfg->packedRegisterMap)[n] = n == 5 ? 99 : n;
  ASSERT_FALSE(Run([&] { cfg->AllocateRange(2568); }).jumped);
  EXPECT_EQ((*cfg->packedRegisterMap)[5], 99);
  EXPECT_EQ((*cfg->packedRegisterMap)[3000], 3000);
}

// A target with no temporaries would give steps of zero.
struct NoTempsTarget : Zentho {
  NoTempsTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) { opTable = real->opTable; }
  int GetTempLimit(Compiler*) const override { return 0; }
};

TEST_F(RaAnalysisBuild, AllocateRangeEndsWithoutTemporaries) {
  alignas(NoTempsTarget) unsigned char storage[sizeof(NoTempsTarget)];
  HwLimits* real = compiler->target;
  compiler->target = new (storage) NoTempsTarget(compiler, real);
  Tables(2);
  auto r = Run([&] { cfg->AllocateRange(5); });
  compiler->target = real;
  EXPECT_FALSE(r.jumped);
  EXPECT_GT(cfg->rangeCapacity, 5);
}

TEST_F(RaAnalysisBuild, DisplacingAPartialWriteAddsARangeLiveAcrossTheBlock) {
  // Block A: p0 = add (physical 0); v1 = add; p0.x = add with p0 as its
  // partial-write input (physical 0 as well); then B reads v1 and p0.
  NewShader(1);
  Block* a = AddBlock();
  Block* b = AddBlock();
  Edge(entry, a);
  Edge(a, b);
  Edge(b, exit);
  Ranges(1, 3);  // ranges 0 (physical), 1, 2, 3
  Tables(8);
  IRInst* pw = Value(a, O::IrAddFloat, 0);
  pw->flags |= kInstFinalRegister;
  IRInst* v1 = Value(a, O::IrAddFloat, 1);
  IRInst* inst = Value(a, O::IrAddFloat, 0, "x");
  inst->flags |= kInstFinalRegister;
  PartialWrite(inst, pw);
  IRInst* user = Value(b, O::IrAddFloat, 2);
  Read(user, 1, v1, "xyzw");
  Read(user, 2, inst, "xyzw");
  Interference* g = BuildGraph();
  ASSERT_NE(g, nullptr);
  const int nodes = g->numNodes;
  const int ranges = cfg->numRanges;
  ASSERT_FALSE(Run([&] { g->DisplacePwWithCopy(inst, pw, inst, a, cfg); }).jumped);
  // The new range is the next one, in the graph and in the CFG.
  const int r = ranges;
  EXPECT_EQ(g->numNodes, nodes + 1);
  EXPECT_EQ(cfg->numRanges, ranges + 1);
  EXPECT_EQ(cfg->numVirtualRegs, 4);
  EXPECT_EQ(g->virtualCounts[0], 1);
  EXPECT_EQ((*cfg->rangeGroup)[r], 0);
  EXPECT_EQ((*cfg->physicalAssignment)[r], -1);
  // The copy stands right before the instruction and feeds its unwritten
  // channels.
  IRInst* copy = static_cast<IRInst*>(inst->Prev());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(copy->operands[0].regNum, r);
  EXPECT_EQ(copy->GetParm(1), pw);
  EXPECT_EQ(copy->flags & kInstFinalRegister, 0u);
  EXPECT_NE(copy->flags & kInstKeepMove, 0u);
  EXPECT_EQ(copy->block, a);
  EXPECT_EQ(PartialWriteInput(inst), copy);
  // It interferes with what is live out of A (v1 and physical 0).
  EXPECT_TRUE(g->Interfere(r, 0));
  EXPECT_TRUE(g->Interfere(r, 1));
  EXPECT_FALSE(g->Interfere(r, 2));
  // Every live-out set has room for the new range's channels.
  for (Block* x : {static_cast<Block*>(entry), a, b, static_cast<Block*>(exit)}) {
    const bitset* out = LiveSet(x, kLiveSetOut);
    ASSERT_NE(out, nullptr);
    EXPECT_GE(out->bitCount, 4u * (r + 1));
    EXPECT_EQ(RangeChannels(out, r), 0u);
  }
  EXPECT_EQ(Channels(LiveSet(a, kLiveSetOut), 1), "xyzw");
}

// A target that wants a yield before every added instruction.
struct YieldingTarget : Zentho {
  YieldingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) { opTable = real->opTable; }
  bool YieldNeededOnAdditionalInstruction(IRInst* before) override {
    asked = before;
    return true;
  }
  IRInst* asked = nullptr;
};

TEST_F(RaAnalysisBuild, InsertedCopyGoesBeforeTheGroup) {
  for (bool yield : {false, true}) {
    SCOPED_TRACE(yield);
    Block* b = OneBlock();
    Ranges(0, 2);
    Tables(4);
    IRInst* src = Value(b, O::IrAddFloat, 0);
    IRInst* g1 = Value(b, O::IrAddFloat, 1);
    IRInst* g2 = Value(b, O::IrAddFloat, 1);
    Group({g1, g2});
    Interference* g = BuildGraph();
    ASSERT_NE(g, nullptr);
    alignas(YieldingTarget) unsigned char storage[sizeof(YieldingTarget)];
    HwLimits* real = compiler->target;
    YieldingTarget* yielding = yield ? new (storage) YieldingTarget(compiler, real) : nullptr;
    if (yielding != nullptr) compiler->target = yielding;
    IRInst* copy = nullptr;
    auto r = Run([&] { copy = g->InsertCopy(g2, src, cfg); });
    compiler->target = real;
    ASSERT_FALSE(r.jumped);
    EXPECT_EQ(copy->Next(), g1);
    EXPECT_EQ(copy->Prev(), src);
    EXPECT_EQ(copy->block, b);
    EXPECT_EQ(copy->operands[0].regNum, 2);
    EXPECT_EQ(copy->GetParm(1), src);
    EXPECT_NE(copy->flags & kInstKeepMove, 0u);
    EXPECT_EQ(g->numNodes, 2);  // no node: the caller adds it
    EXPECT_EQ(cfg->numRanges, 3);
    // The target is asked with the instruction in front of the group.
    EXPECT_EQ((copy->flags & kInstYieldMark) != 0, yield);
    if (yielding != nullptr) {
      EXPECT_EQ(yielding->asked, src);
    }
  }
}

}  // namespace
}  // namespace ratest
