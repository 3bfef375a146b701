// The placement driver and the two allocation instructions.
#include <string>

#include "tests/backend_exports/exports_fixture.h"

namespace {

using namespace exptest;

// A target that answers the two placement questions as a test asks and
// records the slot assignment it is asked for.
struct PlacementTarget : Zentho {
  PlacementTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
    colorAllocThreshold = real->colorAllocThreshold;
  }
  bool IndexedExportViaGPR() const override { return viaGpr; }
  bool ExportViaCFInst() override { return viaCF; }
  void AssignVertexShaderInputRegisters(CFG*) override { calls += "inputs "; }
  void AssignVertexShaderOutputSlots(CFG*) override { calls += "outputs "; }
  void AssignPixelShaderInterpolators(CFG*) override { calls += "interpolators "; }
  void MarkMergable(CFG*, Compiler*) override { calls += "mergable "; }
  bool viaGpr = true;
  bool viaCF = false;
  std::string calls;
};

struct ImportExportPlacement : ExportsFixture {
  PlacementTarget* Target() {
    if (target == nullptr) {
      realTarget = compiler->target;
      target = new (storage) PlacementTarget(compiler, realTarget);
    }
    compiler->target = target;
    return target;
  }
  // The target is never destroyed (targets live in client memory); its
  // string goes here.
  void TearDown() override {
    if (target != nullptr) std::string().swap(target->calls);
    ExportsFixture::TearDown();
  }
  PlacementTarget* target = nullptr;
  alignas(PlacementTarget) unsigned char storage[sizeof(PlacementTarget)] = {};
};

TEST_F(ImportExportPlacement, PositionAndPointSizeOnlyGiveAnICAllocationOfCountZero) {
  Edge(entry, exit);
  IRInst* p = Value(entry);
  IRInst* s = Value(entry, Mask(0, 1, 1, 1));
  IRInst* ep = Export(O::kRegEP, 0, p);
  IRInst* es = Export(O::kRegES, 0, s, Mask(0, 1, 1, 1));
  Dominate();
  ASSERT_FALSE(Place().jumped);
  ASSERT_NE(cfg->icAllocInst, nullptr);
  EXPECT_EQ(cfg->icAllocInst->opInfo->opcode, static_cast<uint32_t>(O::IrAllocInterp));
  EXPECT_EQ(AllocationCount(cfg->icAllocInst), 0);
  // The pair is converted: both values write their outputs, and the IC
  // allocation is no ordering input of anything.
  EXPECT_FALSE(Alive(ep));
  EXPECT_FALSE(Alive(es));
  EXPECT_TRUE(WritesOutput(p, O::kRegEP, 0));
  EXPECT_TRUE(WritesOutput(s, O::kRegES, 0));
  EXPECT_FALSE(OrderedBy(p, cfg->icAllocInst));
  EXPECT_EQ(AllocationCount(cfg->posAllocInst), 1);
  EXPECT_TRUE(cfg->flags & kCfgExportsPlaced);
}

TEST_F(ImportExportPlacement, TheLaterOfTwoPositionExportsIsThePosition) {
  Edge(entry, exit);
  IRInst* first = Export(O::kRegEP, 0, Value(entry));
  IRInst* v = Value(entry);
  IRInst* second = Export(O::kRegEP, 0, v);
  IRInst* other = Export(O::kRegINTEX, 0, Value(entry));
  Dominate();
  ASSERT_FALSE(Place().jumped);
  EXPECT_TRUE(Alive(first));
  EXPECT_FALSE(OrderedBy(first, cfg->posAllocInst));
  EXPECT_FALSE(OrderedBy(first, cfg->icAllocInst));
  EXPECT_FALSE(Alive(second));
  EXPECT_TRUE(WritesOutput(v, O::kRegEP, 0));
  // Only the generic output counts: one export, count 0.
  EXPECT_EQ(AllocationCount(cfg->icAllocInst), 0);
  EXPECT_FALSE(Alive(other));
}

TEST_F(ImportExportPlacement, ColourFogExtraCountsOnlyARecordedFogInstruction) {
  const struct {
    const char* name;
    int fog;  // 0 none, 1 an ordinary export recorded, 2 IrPsColorFog
    int count;
  } cases[] = {{"none", 0, 2}, {"export", 1, 2}, {"fog", 2, 3}};
  for (const auto& t : cases) {
    Kind(1);
    Edge(entry, exit);
    IRInst* c0 = Export(O::kRegEC, 0, Value(entry));
    Export(O::kRegEC, 1, Value(entry));
    IRInst* fog = nullptr;
    if (t.fog == 1) cfg->colorExport = c0;
    if (t.fog == 2) {
      fog = Op(exit, O::IrPsColorFog, {Value(entry)}, SwizzleOrMaskInfo(kAll), O::kRegEC, 0);
      cfg->colorExport = fog;
    }
    Dominate();
    ASSERT_FALSE(Place().jumped) << t.name;
    ASSERT_NE(cfg->icAllocInst, nullptr);
    EXPECT_EQ(cfg->icAllocInst->opInfo->opcode, static_cast<uint32_t>(O::IrAllocColor)) << t.name;
    EXPECT_EQ(AllocationCount(cfg->icAllocInst), t.count - 1) << t.name;
    if (fog != nullptr) {
      EXPECT_TRUE(fog->flags & kInstOutputSlot);
      EXPECT_TRUE(OrderedBy(fog, cfg->icAllocInst));
    }
  }
}

TEST_F(ImportExportPlacement, ALatchReachingAFetchThroughItsHeaderCarriesTheFetchBit) {
  Block* header = Main();
  Block* latch = Main();
  Block* after = Main();
  Chain({entry, header, latch});
  Edge(latch, header);
  Edge(header, after);
  Edge(after, exit);
  after->flags |= kBlockHasFetch;
  exit->flags |= kBlockMemoryExport;  // the exit block passes nothing on
  Dominate();
  ASSERT_FALSE(Run([&] { cfg->MarkBlocksForFetchesAndMemexports(); }).jumped);
  for (Block* b : {static_cast<Block*>(entry), header, latch}) {
    EXPECT_EQ(b->flags & (kBlockHasFetch | kBlockMemoryExport), kBlockHasFetch | kBlockMemoryExport);
  }
  EXPECT_EQ(after->flags & kBlockMemoryExport, kBlockMemoryExport);
}

TEST_F(ImportExportPlacement, SlotAssignmentByShaderKind) {
  const struct {
    int kind;
    const char* calls;
  } cases[] = {{0, "inputs outputs mergable "}, {1, "interpolators mergable "}, {2, "mergable "},
               {3, "mergable "},                 {4, "mergable "},                {5, "outputs mergable "}};
  for (const auto& t : cases) {
    Kind(t.kind);
    Edge(entry, exit);
    Dominate();
    PlacementTarget* target = Target();
    target->calls.clear();
    ASSERT_FALSE(Place().jumped) << t.kind;
    EXPECT_EQ(target->calls, t.calls) << t.kind;
    EXPECT_TRUE(cfg->flags & kCfgExportsPlaced);
  }
}

TEST_F(ImportExportPlacement, IndexedExportsWithoutGprsUseADummyAllocationInTheEntryBlock) {
  Block* mid = Main();
  Chain({entry, mid, exit});
  IRInst* v = Value(mid);
  IRInst* e = Export(O::kRegINTEX, 0, v);
  IRInst* w = Value(mid);
  IRInst* direct = Export(O::kRegINTEX, 1, w);
  direct->directExport = 1;
  Dominate();
  Target()->viaGpr = false;
  ASSERT_FALSE(Place().jumped);
  IRInst* a = cfg->icAllocInst;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->opInfo->opcode, static_cast<uint32_t>(O::IrAllocPos));
  EXPECT_EQ(a->operands[0].regType, static_cast<uint32_t>(O::kRegIC_RSC));
  EXPECT_EQ(Top(entry), a);
  for (Block* b : {static_cast<Block*>(entry), mid, static_cast<Block*>(exit)}) EXPECT_TRUE(Region(b));
  EXPECT_FALSE(Alive(e));
  EXPECT_TRUE(WritesOutput(v, O::kRegINTEX, 0));
  EXPECT_TRUE(OrderedBy(v, a));
  // A marked export of a plain value is hoisted like any other.
  EXPECT_FALSE(Alive(direct));
  EXPECT_TRUE(WritesOutput(w, O::kRegINTEX, 1));
  EXPECT_TRUE(OrderedBy(w, a));
}

TEST_F(ImportExportPlacement, ExportsThroughControlFlowGetBothAllocationsAtTheTopOfTheExitBlock) {
  Edge(entry, exit);
  IRInst* ep = Export(O::kRegEP, 0, Value(entry));
  IRInst* ef = Export(O::kRegEF, 0, Value(entry));
  IRInst* g0 = Export(O::kRegINTEX, 0, Value(entry));
  IRInst* g1 = Export(O::kRegINTEX, 1, Value(entry));
  IRInst* g2 = Export(O::kRegINTEX, 2, Value(entry));
  Dominate();
  Target()->viaCF = true;
  ASSERT_FALSE(Place().jumped);
  IRInst* pos = cfg->posAllocInst;
  IRInst* ic = cfg->icAllocInst;
  ASSERT_NE(pos, nullptr);
  ASSERT_NE(ic, nullptr);
  std::vector<IRInst*> insts = Insts(exit);
  ASSERT_GE(insts.size(), 2u);
  EXPECT_EQ(insts[0], pos);
  EXPECT_EQ(insts[1], ic);
  EXPECT_EQ(ic->opInfo->opcode, static_cast<uint32_t>(O::IrAllocInterp));
  EXPECT_EQ(AllocationCount(pos), 1);  // two exports
  EXPECT_EQ(AllocationCount(ic), 2);   // three exports
  for (IRInst* e : {ep, ef}) EXPECT_TRUE(OrderedBy(e, pos));
  for (IRInst* e : {g0, g1, g2}) EXPECT_TRUE(OrderedBy(e, ic));
}

// ---- the IC allocation ----

struct ImportExportICAllocation : ExportsFixture {
  // entry -> a -> b -> c -> exit, a straight chain.
  void Straight() {
    a = Main();
    b = Main();
    c = Main();
    Chain({entry, a, b, c, exit});
    Dominate();
  }
  IRInst* Insert(int n) {
    EXPECT_FALSE(Run([&] { cfg->InsertICAllocInstruction(n); }).jumped);
    return cfg->icAllocInst;
  }
  Block* a = nullptr;
  Block* b = nullptr;
  Block* c = nullptr;
};

TEST_F(ImportExportICAllocation, FourOrMoreExportsStayAtTheTopOfTheExitBlock) {
  Straight();
  IRInst* ic = Insert(4);
  EXPECT_EQ(ic->block, exit);
  EXPECT_EQ(Top(exit), ic);
  EXPECT_EQ(AllocationCount(ic), 3);
  EXPECT_TRUE(Region(exit));
  for (Block* x : {static_cast<Block*>(entry), a, b, c}) EXPECT_FALSE(Region(x));
}

TEST_F(ImportExportICAllocation, FromABlockWithOnePredecessorItGoesIntoTheFetchingDominator) {
  // Fetch bits as propagation leaves them when the only fetch is in the
  // entry block: the climb reaches a, whose dominator fetches; a has one
  // predecessor, so the allocation goes one block further.
  Straight();
  entry->flags |= kBlockHasFetch;
  IRInst* ic = Insert(3);
  EXPECT_EQ(ic->block, entry);
  EXPECT_EQ(AllocationCount(ic), 2);
  for (Block* x : {static_cast<Block*>(entry), a, b, c, static_cast<Block*>(exit)}) EXPECT_TRUE(Region(x));
}

TEST_F(ImportExportICAllocation, ClimbsUntilTheDominatorAboveReachesAFetch) {
  // entry -> h -> {t, e} -> f -> g -> exit with a fetch reached from h
  // only (in t): the climb passes g and stops in f, which has two
  // predecessors.
  Block* h = Main();
  Block* t = Main();
  Block* e = Main();
  Block* f = Main();
  Block* g = Main();
  Chain({entry, h, t, f, g, exit});
  Chain({h, e, f});
  Dominate();
  for (Block* x : {static_cast<Block*>(entry), h, t}) x->flags |= kBlockHasFetch;
  IRInst* ic = Insert(2);
  EXPECT_EQ(ic->block, f);
  for (Block* x : {f, g, static_cast<Block*>(exit)}) EXPECT_TRUE(Region(x));
  for (Block* x : {static_cast<Block*>(entry), h, t, e}) EXPECT_FALSE(Region(x));
}

TEST_F(ImportExportICAllocation, StopsBelowAJoinWhoseDominatorHasAKill) {
  // entry -> h -> {t, e} -> f -> exit: f has two predecessors, h a kill.
  Block* h = Main();
  Block* t = Main();
  Block* e = Main();
  Block* f = Main();
  Chain({entry, h, t, f, exit});
  Chain({h, e, f});
  Dominate();
  h->flags |= kBlockHasKill;
  ASSERT_FALSE(Run([&] { cfg->InsertICAllocInstruction(1); }).jumped);
  EXPECT_EQ(cfg->icAllocInst->block, f);
  EXPECT_TRUE(Region(f));
  EXPECT_TRUE(Region(exit));
  for (Block* x : {static_cast<Block*>(entry), h, t, e}) EXPECT_FALSE(Region(x));
}

TEST_F(ImportExportICAllocation, WithoutFetchesItEndsInTheEntryBlockAndEveryBlockIsInTheRegion) {
  Straight();
  IRInst* ic = Insert(0);
  EXPECT_EQ(ic->block, entry);
  EXPECT_EQ(AllocationCount(ic), 0);
  for (Block* x : {static_cast<Block*>(entry), a, b, c, static_cast<Block*>(exit)}) EXPECT_TRUE(Region(x));
}

TEST_F(ImportExportICAllocation, AllocationKindByShaderKind) {
  const struct {
    int kind;
    int op;  // -1 none
  } cases[] = {{0, O::IrAllocInterp}, {1, O::IrAllocColor}, {2, O::IrAllocInterp},
               {3, -1},               {4, O::IrAllocInterp}, {5, O::IrAllocInterp}};
  for (const auto& t : cases) {
    Kind(t.kind);
    Edge(entry, exit);
    Dominate();
    IRInst* ic = Insert(2);
    if (t.op < 0) {
      EXPECT_EQ(ic, nullptr);
      EXPECT_FALSE(Region(exit));
      continue;
    }
    // Hull and domain shaders have no allocation recorded beforehand and get
    // one of their own.
    ASSERT_NE(ic, nullptr) << t.kind;
    EXPECT_EQ(ic->opInfo->opcode, static_cast<uint32_t>(t.op)) << t.kind;
    EXPECT_EQ(ic->operands[0].regType, static_cast<uint32_t>(O::kRegIC_RSC));
    EXPECT_TRUE(Alive(ic));
    EXPECT_EQ(ic->block, entry);
  }
}

// ---- the position allocation ----

struct ImportExportPosition : ExportsFixture {
  vxtest::JumpResult PlacePos(IRInst* p, IRInst* s = nullptr) {
    return Run([&] { cfg->PlacePosAllocAndExports(p, s); });
  }
};

TEST_F(ImportExportPosition, APartialWriteChainWritesThePositionDirectly) {
  Block* b = Main();
  Chain({entry, b, exit});
  IRInst* xy = Value(b, Mask(0, 0, 1, 1));
  IRInst* z = Value(b, Mask(1, 1, 0, 1));
  PW(z, xy);
  IRInst* w = Value(b, Mask(1, 1, 1, 0));
  PW(w, z);
  IRInst* ep = Export(O::kRegEP, 0, w);
  cfg->AddToRootSet(ep);
  ep->flags |= kInstRoot;
  Dominate();
  ASSERT_FALSE(PlacePos(ep).jumped);
  IRInst* a = cfg->posAllocInst;
  EXPECT_FALSE(Alive(ep));
  EXPECT_FALSE(Holds(cfg->rootSet, ep));
  for (IRInst* i : {xy, z, w}) {
    EXPECT_TRUE(WritesOutput(i, O::kRegEP, 0));
    EXPECT_TRUE(OrderedBy(i, a));
    EXPECT_TRUE(Holds(cfg->rootSet, i));
    EXPECT_FALSE(i->flags & kInstPartialWrite);
  }
  EXPECT_EQ(Top(b), a);
  EXPECT_TRUE(Ops(b, O::IrMovFloat).empty());  // no fill move
}

TEST_F(ImportExportPosition, AChainStartingFromAPhiGetsAFillMove) {
  Block* h = Main();
  Block* t = Main();
  Block* f = Main();
  Chain({entry, h, t, f, exit});
  Edge(h, f);
  IRInst* phi = Phi(f, {Value(h), Value(t)});
  IRInst* xy = Value(f, Mask(0, 0, 1, 1));
  PW(xy, phi);
  IRInst* ep = Export(O::kRegEP, 0, xy);
  Dominate();
  ASSERT_FALSE(PlacePos(ep).jumped);
  std::vector<IRInst*> moves = Ops(f, O::IrMovFloat);
  ASSERT_EQ(moves.size(), 1u);
  IRInst* fill = moves[0];
  EXPECT_EQ(fill->GetParm(1), phi);
  EXPECT_EQ(fill->operands[0].swizzle, Mask(1, 1, 0, 0));
  EXPECT_TRUE(WritesOutput(fill, O::kRegEP, 0));
  EXPECT_TRUE(OrderedBy(fill, cfg->posAllocInst));
  EXPECT_EQ(AsIRInst(fill->next), xy);
  // The allocation goes after the block's phi.
  EXPECT_EQ(Top(f), phi);
  EXPECT_EQ(AsIRInst(phi->next), cfg->posAllocInst);
}

TEST_F(ImportExportPosition, PositionsThatAreNotConvertedKeepTheAllocationAsOrderingInput) {
  const struct {
    const char* name;
    SwizzleOrMaskInfo mask;
    SwizzleOrMaskInfo swz;
    SwizzleOrMaskInfo valueMask;
  } cases[] = {
      {"swizzled", SwizzleOrMaskInfo(kAll), Swz(1, 0, 2, 3), SwizzleOrMaskInfo(kAll)},
      // w forced to 1.0, value writing x, y, z: converting would lose the 1.0.
      {"forced w", Mask(0, 0, 0, 3), SwizzleOrMaskInfo(kIdentity), Mask(0, 0, 0, 1)},
  };
  for (const auto& t : cases) {
    Kind(0);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* v = Value(b, t.valueMask);
    IRInst* ep = Export(O::kRegEP, 0, v, t.mask, t.swz);
    Dominate();
    ASSERT_FALSE(PlacePos(ep).jumped);
    EXPECT_TRUE(Alive(ep)) << t.name;
    EXPECT_TRUE(OrderedBy(ep, cfg->posAllocInst)) << t.name;
    EXPECT_EQ(Top(exit), cfg->posAllocInst) << t.name;
    EXPECT_EQ(ep->operands[0].swizzle, t.mask) << t.name;
    EXPECT_FALSE(WritesOutput(v, O::kRegEP, 0)) << t.name;
  }
}

TEST_F(ImportExportPosition, APairReadThroughASwizzleIsNotConverted) {
  // The point size reads y of its value into x: written directly, the value
  // would land in the wrong channel.
  IRInst* p = Value(entry);
  IRInst* s = Value(entry);
  Edge(entry, exit);
  IRInst* ep = Export(O::kRegEP, 0, p);
  IRInst* es = Export(O::kRegES, 0, s, Mask(0, 1, 1, 1), Swz(1, 1, 1, 1));
  Dominate();
  ASSERT_FALSE(PlacePos(ep, es).jumped);
  EXPECT_TRUE(Alive(ep));
  EXPECT_TRUE(Alive(es));
  EXPECT_TRUE(OrderedBy(ep, cfg->posAllocInst));
  EXPECT_TRUE(OrderedBy(es, cfg->posAllocInst));
  EXPECT_EQ(AllocationCount(cfg->posAllocInst), 1);
}

TEST_F(ImportExportPosition, OutsideVertexShadersTheAllocationStaysUnplaced) {
  Kind(5);
  Edge(entry, exit);
  IRInst* ep = Export(O::kRegEP, 0, Value(entry));
  Dominate();
  ASSERT_FALSE(PlacePos(ep).jumped);
  ASSERT_NE(cfg->posAllocInst, nullptr);
  EXPECT_EQ(cfg->posAllocInst->block, nullptr);
  EXPECT_FALSE(OrderedBy(ep, cfg->posAllocInst));
  EXPECT_TRUE(Alive(ep));
}

TEST_F(ImportExportPosition, WithoutDirectPositionExportsThePlacementIsSimple) {
  compiler->ResetOptFlag(44);
  Edge(entry, exit);
  IRInst* ep = Export(O::kRegEP, 0, Value(entry));
  IRInst* es = Export(O::kRegES, 0, Value(entry), Mask(0, 1, 1, 1));
  Dominate();
  ASSERT_FALSE(PlacePos(ep, es).jumped);
  IRInst* a = cfg->posAllocInst;
  EXPECT_EQ(Top(exit), a);
  EXPECT_EQ(AllocationCount(a), 1);
  EXPECT_TRUE(OrderedBy(ep, a));
  EXPECT_TRUE(OrderedBy(es, a));
  EXPECT_TRUE(Alive(ep));
}

// Marked exports of indexed output elements on a target without indexed
// export through general registers: the instructions that assemble the
// value write the output register themselves.
struct DirectExport : ImportExportPlacement {
  void SetUp() override {
    ImportExportPlacement::SetUp();
    top = Main();
    left = Main();
    right = Main();
    join = Main();
    Chain({entry, top, left, join, exit});
    Edge(top, right);
    Edge(right, join);
    set = Op(top, O::IrAddFloat, {Lit(), Lit()}, SwizzleOrMaskInfo(kAll), O::kRegOLI, 0);
  }
  // An element of the indexed output set, written in b.
  IRInst* Element(Block* b) { return Op(b, O::IrProjection, {set}); }
  IRInst* Marked(IRInst* value, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll)) {
    IRInst* e = Export(O::kRegINTEX, 1, value, mask);
    e->directExport = 1;
    return e;
  }
  vxtest::JumpResult PlaceDirect() {
    Dominate();
    Target()->viaGpr = false;
    return Place();
  }
  int Moves() {
    int n = 0;
    for (Block* b : {top, left, right, join}) {
      for (IRInst* i : Insts(b)) n += i->opInfo->opcode == static_cast<uint32_t>(O::IrMovFloat) ? 1 : 0;
    }
    return n;
  }
  Block* top = nullptr;
  Block* left = nullptr;
  Block* right = nullptr;
  Block* join = nullptr;
  IRInst* set = nullptr;
};

TEST_F(DirectExport, WritesOfTheSameOutputMergedByAPhiNeedNoFillMove) {
  IRInst* a = Element(left);
  IRInst* b = Element(right);
  IRInst* phi = Phi(join, {a, b});
  IRInst* e = Marked(phi);
  ASSERT_FALSE(PlaceDirect().jumped);
  for (IRInst* i : {a, b, phi}) EXPECT_TRUE(WritesOutput(i, O::kRegINTEX, 1)) << i->id;
  EXPECT_EQ(Moves(), 0);
  // Nothing is left for the export to bring.
  EXPECT_FALSE(Alive(e));
}

TEST_F(DirectExport, ASelectOfAnElementBecomesAConditionalMoveOfTheOtherValue) {
  IRInst* t = Value(join);
  IRInst* element = Element(join);
  IRInst* sel = Op(join, O::IrCndGTFloat, {Value(join), element, t});
  IRInst* e = Marked(sel);
  ASSERT_FALSE(PlaceDirect().jumped);
  // The element already sits in the output register; the move brings t in
  // when the select would have taken it.
  EXPECT_EQ(sel->opInfo->opcode, static_cast<uint32_t>(O::IrCmovGE));
  EXPECT_TRUE(WritesOutput(sel, O::kRegINTEX, 1));
  EXPECT_TRUE(WritesOutput(element, O::kRegINTEX, 1));
  EXPECT_EQ(sel->GetParm(2), t);
  EXPECT_EQ(Moves(), 0);
  // Killed, not hoisted: hoisting would have ordered the move after the
  // allocation as if the export still had channels to bring.
  EXPECT_FALSE(Alive(e));
  EXPECT_FALSE(OrderedBy(sel, cfg->icAllocInst));
}

TEST_F(DirectExport, APhiInputFromATemporaryGetsAFillMoveAtTheEndOfItsPredecessor) {
  IRInst* a = Element(left);
  IRInst* t = Value(right);
  IRInst* phi = Phi(join, {a, t});
  // The export writes x and y only.
  IRInst* e = Marked(phi, Mask(0, 0, 1, 1));
  ASSERT_FALSE(PlaceDirect().jumped);
  EXPECT_TRUE(WritesOutput(phi, O::kRegINTEX, 1));
  IRInst* m = phi->GetParm(2);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m, t);
  EXPECT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(m->GetParm(1), t);
  EXPECT_TRUE(WritesOutput(m, O::kRegINTEX, 1));
  EXPECT_EQ(m->block, right);
  EXPECT_EQ(AsIRInst(right->exitInst->prev), m);
  // It writes what t and the export both write, and reads no other channel.
  EXPECT_EQ(m->operands[0].swizzle.Value(), Mask(0, 0, 1, 1).Value());
  EXPECT_EQ(m->GetOperand(1)->swizzle.Value(), Swz(0, 1, 4, 4).Value());
  EXPECT_EQ(phi->GetParm(1), a);
  EXPECT_FALSE(Alive(e));
}

}  // namespace
