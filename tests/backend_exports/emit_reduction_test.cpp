// Geometry emit reduction on hand-built side-effect chains: a chain start
// without inputs, emits, cuts, merges, guards and ring writes, each reading
// the one before it, ending in the final memory export of the root set.
#include "backend/ir/compile_passes.h"
#include "exports_fixture.h"

namespace exptest {
namespace {

struct NumberingAidEmitReduction : ExportsFixture {
  void SetUp() override {
    ExportsFixture::SetUp();
    Geometry();
  }
  void Geometry() {
    Kind(2);
    b = Main();
    Chain({entry, b, exit});
    start = Op(b, O::IrLoad, {});
  }
  IRInst* Emit(IRInst* prev) { return Op(b, O::IrEmit, {prev}); }
  // A chain instruction that is neither emit nor cut.
  IRInst* Pass(IRInst* prev) { return Op(b, O::IrMovFloat, {prev}); }
  // A ring write whose index is a move of a literal's x; the chain goes on
  // through its last operand.
  IRInst* Ring(IRInst* prev) {
    IRInst* index = Op(b, O::IrMovFloat, {Lit(5.0f)});
    index->GetOperand(1)->swizzle = Swz(0, 0, 0, 0);
    return Op(b, O::IrExportRing, {Value(b), index, prev});
  }
  IRInst* Root(IRInst* last) {
    root = Op(exit, O::IrExportFloat, {last, last}, SwizzleOrMaskInfo(kAll), O::kRegMEM, 0);
    cfg->rootSet = Vector<IRInst*>::Create(ir);
    cfg->rootSet->Append(root);
    return root;
  }
  bool Reduce(int maxVertices) {
    cfg->maxOutputVertexCount = maxVertices;
    bool changed = false;
    EXPECT_FALSE(Run([&] { changed = cfg->ReduceEmits(); }).jumped);
    EXPECT_EQ(cfg->flags & 0x1000000u, 0u) << "the reduction flag is clear on return";
    return changed;
  }
  bool Reads(const IRInst* i, int k, const IRInst* def) { return i->GetParm(k) == def; }

  Block* b = nullptr;
  IRInst* start = nullptr;
  IRInst* root = nullptr;
};

TEST_F(NumberingAidEmitReduction, TrailingCutGoesAndAFinalEmitThenCutBecomesAnEmit) {
  IRInst* e1 = Emit(start);
  IRInst* e2 = Emit(e1);
  IRInst* cut = Op(b, O::IrCut, {e2});
  Root(cut);
  EXPECT_TRUE(Reduce(4));
  EXPECT_FALSE(Alive(cut));
  EXPECT_TRUE(Reads(root, 1, e2));
  EXPECT_TRUE(Reads(root, 2, e2));

  Geometry();
  IRInst* f1 = Emit(start);
  IRInst* last = Op(b, O::IrEmitThenCut, {f1});
  Root(last);
  EXPECT_TRUE(Reduce(4));
  EXPECT_EQ(last->opInfo->opcode, static_cast<uint32_t>(O::IrEmit));
  EXPECT_TRUE(Alive(last));
}

TEST_F(NumberingAidEmitReduction, EmitsBeyondTheMaximumAreDropped) {
  IRInst* e1 = Emit(start);
  IRInst* p1 = Pass(e1);
  IRInst* e2 = Emit(p1);
  IRInst* p2 = Pass(e2);
  IRInst* e3 = Emit(p2);
  IRInst* p3 = Pass(e3);
  IRInst* p4 = Pass(p3);
  IRInst* e4 = Emit(p4);
  Root(e4);
  EXPECT_TRUE(Reduce(3));
  for (IRInst* kept : {e1, p1, e2, p2, e3}) EXPECT_TRUE(Alive(kept));
  for (IRInst* gone : {p3, p4, e4}) EXPECT_FALSE(Alive(gone));
  EXPECT_TRUE(Reads(root, 1, e3));
  EXPECT_TRUE(Reads(root, 2, e3));
}

TEST_F(NumberingAidEmitReduction, AnEmitInOneBranchCountsOnlyAsTheUpperBound) {
  // if { emit } ; ring write ; emit, with at most one vertex: the merge
  // carries (0, 1), the second emit (1, 2): it stays, and its ring write's
  // index is not made constant (the count is not exact).
  Block* t = Main();
  Block* e = Main();
  Block* j = Main();
  IRInst* e1 = Op(t, O::IrEmit, {start});
  IRInst* phi = Op(j, O::IrPhi, {e1, start});
  (void)e;
  IRInst* ring = Ring(phi);
  IRInst* moveIndex = ring->GetParm(2);
  IRInst* e2 = Emit(ring);
  Root(e2);
  Reduce(1);
  for (IRInst* kept : {e1, phi, ring, e2}) EXPECT_TRUE(Alive(kept));
  EXPECT_TRUE(Reads(ring, 2, moveIndex));
  EXPECT_TRUE(Reads(e2, 1, ring));
}

TEST_F(NumberingAidEmitReduction, ExactCountsGiveRingWritesALiteralIndex) {
  IRInst* ring = Ring(start);
  IRInst* literal = ring->GetParm(2)->GetParm(1);
  IRInst* e1 = Emit(ring);
  Root(e1);
  EXPECT_TRUE(Reduce(3));
  EXPECT_TRUE(Reads(ring, 2, literal));
}

TEST_F(NumberingAidEmitReduction, AMergeOfOneEmitGoes) {
  // An if with no chain instruction in either branch: both inputs of the
  // merge name the same emit.
  IRInst* e1 = Emit(start);
  Block* j = Main();
  IRInst* phi = Op(j, O::IrPhi, {e1, e1});
  IRInst* e2 = Emit(phi);
  Root(e2);
  EXPECT_TRUE(Reduce(4));
  EXPECT_FALSE(Alive(phi));
  EXPECT_TRUE(Alive(e2));
  EXPECT_TRUE(Reads(e2, 1, e1));
}

TEST_F(NumberingAidEmitReduction, EmitsInALoopStopTheReduction) {
  for (bool trailingCut : {false, true}) {
    Geometry();
    LoopHeader* h = new (ir) LoopHeader(compiler);
    AddBlock(h);
    IRInst* e1 = Emit(start);
    IRInst* phi = Op(h, O::IrPhi, {e1, start});
    IRInst* e2 = Op(h, O::IrEmit, {phi});
    phi->SetOperand(2, e2, compiler);
    IRInst* e3 = Emit(e2);
    IRInst* last = e3;
    IRInst* cut = nullptr;
    if (trailingCut) last = cut = Op(b, O::IrCut, {e3});
    Root(last);
    EXPECT_EQ(Reduce(1), trailingCut) << trailingCut;
    // Nothing is counted, so nothing is dropped, though three emits exceed
    // the maximum of one.
    for (IRInst* kept : {e1, phi, e2, e3}) EXPECT_TRUE(Alive(kept)) << trailingCut;
    if (cut != nullptr) {
      EXPECT_FALSE(Alive(cut));
    }
  }
}

TEST_F(NumberingAidEmitReduction, RingWritesAfterTheLastEmitAreCutOff) {
  IRInst* e1 = Emit(start);
  IRInst* e2 = Emit(e1);
  IRInst* ring = Ring(e2);
  Root(ring);
  EXPECT_TRUE(Reduce(4));
  EXPECT_TRUE(Reads(root, 1, e2));
  EXPECT_TRUE(Reads(root, 2, e2));
}

TEST_F(NumberingAidEmitReduction, AGuardGoesWhenTheMaximumFits) {
  for (int maxVertices : {1, 0}) {
    Geometry();
    IRInst* guard = Op(b, O::IrKillGEUint, {Value(b), Value(b), start});
    IRInst* e1 = Emit(guard);
    Root(e1);
    Reduce(maxVertices);
    // With a maximum of 0 the emit cannot fit: it goes, and the guard with
    // the rest of its stretch of the chain.
    EXPECT_FALSE(Alive(guard)) << maxVertices;
    EXPECT_EQ(Alive(e1), maxVertices == 1) << maxVertices;
    if (maxVertices == 1) {
      EXPECT_TRUE(Reads(e1, 1, start));
    }
  }
}

TEST_F(NumberingAidEmitReduction, ThePassTableEntryRunsTheReduction) {
  // The compile calls the entry for geometry shaders only; it reduces.
  IRInst* e1 = Emit(start);
  IRInst* e2 = Emit(e1);
  Root(e2);
  cfg->maxOutputVertexCount = 1;
  bool changed = false;
  ASSERT_FALSE(Run([&] { changed = DefaultCompilePasses().reduceEmits(cfg); }).jumped);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(Alive(e1));
  EXPECT_FALSE(Alive(e2));
  EXPECT_TRUE(Reads(root, 1, e1));
}

TEST_F(NumberingAidEmitReduction, WithoutAMemoryExportNothingHappens) {
  IRInst* e1 = Emit(start);
  IRInst* cut = Op(b, O::IrCut, {e1});
  // The final export writes an output, not memory.
  root = Op(exit, O::IrExportFloat, {cut, cut}, SwizzleOrMaskInfo(kAll), O::kRegEP, 0);
  cfg->rootSet = Vector<IRInst*>::Create(ir);
  cfg->rootSet->Append(root);
  EXPECT_FALSE(Reduce(4));
  EXPECT_TRUE(Alive(cut));
  EXPECT_EQ(cfg->GetGeomExportRoot(), nullptr);
}

}  // namespace
}  // namespace exptest
