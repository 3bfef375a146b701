// Spill and rematerialisation marks, the order of scratch loads and stores,
// and the small services around memory instructions: the load match, the
// memory index, export classes, burst semantics and the burst hooks.
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/regalloc/mem_index.h"
#include "backend/regalloc/scratch_buffers.h"
#include "backend/regalloc/spill_marks.h"
#include "tests/backend_regalloc/alloc_fixture.h"

namespace {

using namespace ratest;

struct ScratchFixture : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    b = OneBlock();
    Target()->CanSpill(compiler);
  }
  // A literal load of (v, v + 1, v + 2, v + 3) as integers, type K, in the
  // entry block.
  IRInst* Lit(int v, O::RegType t = O::kRegK) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = t;
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    for (int c = 0; c < 4; ++c) SetKonst(l, c, Konst{kKonstInt, static_cast<uint32_t>(v + c)});
    SetDefinedChannels(l, 0xF);
    entry->Append(*l);
    return l;
  }
  // A scratch load of range r from buffer memory `from` at index idx.
  IRInst* Load(int r, IRInst* from, IRInst* idx, O::Op op = O::IrScratchLoad) {
    IRInst* l = Value(b, op, r);
    Read(l, 1, from, "xyzw");
    Read(l, 2, idx, "xxxx");
    l->numInputs = 2;
    return l;
  }
  // A scratch store of value at index idx.
  IRInst* Store(IRInst* value, IRInst* idx) {
    IRInst* s = New(O::IrScratchStore);
    s->operands[0].regType = O::kRegSMB;
    s->operands[0].regNum = 0;
    Read(s, 1, value, "xyzw");
    Read(s, 2, idx, "xxxx");
    s->numInputs = 2;
    b->Append(*s);
    return s;
  }
  IRInst* Add(int r, IRInst* x, IRInst* y, O::Op op = O::IrAddFloat) {
    IRInst* a = Value(b, op, r);
    Read(a, 1, x, "xyzw");
    Read(a, 2, y, "xyzw");
    a->numInputs = 2;
    return a;
  }
  std::vector<IRInst*> Order() {
    std::vector<IRInst*> out;
    for (IRInst* i = static_cast<IRInst*>(b->entryInst->Next()); i != b->exitInst; i = static_cast<IRInst*>(i->Next()))
      out.push_back(i);
    return out;
  }
  static bool Remat(const IRInst* i) { return (i->flags2 & kInst2RematMark) != 0; }

  Block* b = nullptr;
};

// ---------------------------------------------------------------- spill marks

struct RaScratchMarks : ScratchFixture {};

TEST_F(RaScratchMarks, SpillReloadsGetTheSpillMarkAndTheirRangesBecomeSpilled) {
  Ranges(0, 3);
  Tables(3);
  IRInst* mem = Lit(0);
  IRInst* reload = Load(0, mem, Lit(1));
  reload->flags2 |= kInst2SpillReload;
  IRInst* cb = Load(1, mem, Lit(2), O::IrCbLoad);
  cb->flags2 |= kInst2SpillReload;
  IRInst* plain = Load(2, mem, Lit(3));
  ASSERT_EQ(reload->opInfo->opKind >= 41 && reload->opInfo->opKind <= 43, true);
  Interference* g = NewGraph();
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(Run([&] { g->MarkSpilledRanges(); }).jumped);
  EXPECT_TRUE(reload->flags2 & kInst2SpillMark);
  EXPECT_FALSE(cb->flags2 & kInst2SpillMark);
  EXPECT_FALSE(plain->flags2 & kInst2SpillMark);
  EXPECT_TRUE(g->GetRange(0)->spilled);
  EXPECT_FALSE(g->GetRange(1)->spilled);
  EXPECT_FALSE(g->GetRange(2)->spilled);
  // The node count itself lies outside the graph.
  g->markedNodes->Set(2);
  EXPECT_TRUE(g->RangeIsSpilled(2));
  EXPECT_FALSE(g->RangeIsSpilled(g->numNodes));
  EXPECT_FALSE(g->RangeIsSpilled(-1));
}

// Chains of ALU instructions over constants: one and two levels are
// rematerialisable, three are not; a fixed-value input counts as constant.
TEST_F(RaScratchMarks, AluChainsOverConstantsUpToTwoDeepAreRematerialisable) {
  IRInst* k1 = Lit(1);
  IRInst* k2 = Lit(2);
  IRInst* a1 = Add(0, k1, k2);
  IRInst* a2 = Add(1, a1, k1);
  IRInst* a3 = Add(2, a2, k2);
  IRInst* gpr = Value(b, O::IrLoad, 3);
  IRInst* overGpr = Add(4, gpr, k1);
  EXPECT_TRUE(AluCanBeRematerialized(a1, false));
  EXPECT_FALSE(AluCanBeRematerialized(a2, false));
  EXPECT_TRUE(AluCanBeRematerialized(a2, true));
  EXPECT_FALSE(AluCanBeRematerialized(a3, true));
  EXPECT_FALSE(AluCanBeRematerialized(overGpr, true));
  // An input of a fixed-value type (no definer) counts like a constant.
  IRInst* overFixed = Value(b, O::IrMulFloat, 5);
  Read(overFixed, 1, k1, "xyzw");
  overFixed->GetOperand(2)->regType = O::kRegF;
  overFixed->numInputs = 2;
  EXPECT_TRUE(AluCanBeRematerialized(overFixed, false));
  overFixed->GetOperand(2)->regType = O::kRegR;
  EXPECT_FALSE(AluCanBeRematerialized(overFixed, false));
  overFixed->GetOperand(2)->regType = O::kRegF;
  // A flagged instruction, and one that is no ALU operation, never are.
  a1->flags |= 0x40000000u;
  EXPECT_FALSE(AluCanBeRematerialized(a1, false));
  a1->flags &= ~0x40000000u;
  EXPECT_FALSE(AluCanBeRematerialized(gpr, true));

  ASSERT_FALSE(Run([&] { cfg->MarkForRematerialization(); }).jumped);
  EXPECT_TRUE(Remat(a1));
  EXPECT_TRUE(Remat(a2));
  EXPECT_FALSE(Remat(a3));
  EXPECT_FALSE(Remat(overGpr));
}

TEST_F(RaScratchMarks, LoadsWithALiteralIndexAreRematerialisable) {
  IRInst* mem = Lit(0);
  IRInst* known = Load(0, mem, Lit(7));
  IRInst* reload = Load(1, mem, Lit(7));
  reload->flags2 |= kInst2SpillReload;
  IRInst* computed = Load(2, mem, Value(b, O::IrLoad, 3));
  // An index whose x channel is not defined is not known.
  IRInst* noX = Lit(5);
  SetDefinedChannels(noX, 0xE);
  IRInst* undefinedX = Load(4, mem, noX);
  ASSERT_FALSE(Run([&] { cfg->MarkForRematerialization(); }).jumped);
  EXPECT_TRUE(Remat(known));
  EXPECT_FALSE(Remat(reload));
  EXPECT_FALSE(Remat(computed));
  EXPECT_FALSE(Remat(undefinedX));
}

TEST_F(RaScratchMarks, WithoutTheScratchCapabilityNothingIsMarkedOrMoved) {
  alloc->featureBits &= ~0x8000u;
  IRInst* k1 = Lit(1);
  IRInst* a1 = Add(0, k1, k1);
  IRInst* load = Load(1, Lit(0), Lit(7));
  IRInst* store = Store(a1, Lit(2));
  ASSERT_FALSE(Run([&] {
                 cfg->MarkForRematerialization();
                 RearrangeLoadsAndStores(compiler);
               }).jumped);
  EXPECT_FALSE(Remat(a1));
  EXPECT_FALSE(Remat(load));
  EXPECT_EQ(Order(), (std::vector<IRInst*>{a1, load, store}));
}

// Whether the channels an input reads are all supplied: by the definer, by
// partial writes inside its group, or, outside the group, only by an
// undefined value at the end of the partial-write chain.
TEST_F(RaScratchMarks, ReadChannelsAreSuppliedInsideTheGroupOrByAnUndefinedValue) {
  struct Case {
    const char* name;
    const char* definerMask;  // channels the definer writes
    bool partialWrite;        // the definer has a partial-write input
    bool grouped;             // that input continues the definer's group
    bool undefined;           // that input is an undefined value
    bool supplied;
  } cases[] = {
      {"written", "xy", false, false, false, true},
      {"missing y", "x", false, false, false, false},
      {"pw in group", "x", true, true, false, true},
      {"pw outside group", "x", true, false, false, false},
      {"undefined outside group", "x", true, false, true, true},
  };
  for (const Case& t : cases) {
    IRInst* prior = Value(b, t.undefined ? O::IrUndefined : O::IrMulFloat, 10, "xyzw");
    if (t.grouped) prior->flags |= kInstGrouped;
    IRInst* d = Value(b, O::IrMulFloat, 11, t.definerMask);
    if (t.partialWrite) PartialWrite(d, prior);
    IRInst* user = Value(b, O::IrAddFloat, 12);
    Read(user, 1, d, "xy__");
    user->numInputs = 1;
    EXPECT_EQ(ParmSuppliesAllDependencies(user, 1), t.supplied) << t.name;
  }
}

// ---------------------------------------------------------------- reordering

struct RaScratchReorder : ScratchFixture {};

TEST_F(RaScratchReorder, StoresMoveAheadOfTheLoadTheyFollowUnlessItDefinesThem) {
  IRInst* mem = Lit(0);
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* load = Load(1, mem, Value(b, O::IrLoad, 2));
  IRInst* idx = Order()[1];
  // A computed index: the store stays out of the constant rule.
  IRInst* s1 = Store(v, idx);
  IRInst* s2 = Store(load, idx);
  load->flags |= kInstGrouped;
  s1->flags |= kInstGrouped;
  ASSERT_FALSE(Run([&] { RearrangeLoadsAndStores(compiler); }).jumped);
  // s1 went before the load; s2 stores the load's own value and stays.
  EXPECT_EQ(Order(), (std::vector<IRInst*>{v, idx, s1, load, s2}));
  EXPECT_FALSE(load->flags & kInstGrouped);
  EXPECT_FALSE(s1->flags & kInstGrouped);
}

TEST_F(RaScratchReorder, AStoreAtAConstantIndexFollowsTheGroupOfItsValue) {
  IRInst* k = Lit(4);
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* other1 = Value(b, O::IrMulFloat, 1);
  IRInst* other2 = Value(b, O::IrMulFloat, 2);
  IRInst* s = Store(v, k);
  ASSERT_FALSE(Run([&] { RearrangeLoadsAndStores(compiler); }).jumped);
  EXPECT_EQ(Order(), (std::vector<IRInst*>{v, s, other1, other2}));
  EXPECT_TRUE(other1->flags & kInstYieldMark);
  EXPECT_FALSE(s->flags & kInstGrouped);
  // Right behind its value's group already: nothing moves.
  other1->flags &= ~kInstYieldMark;
  ASSERT_FALSE(Run([&] { RearrangeLoadsAndStores(compiler); }).jumped);
  EXPECT_EQ(Order(), (std::vector<IRInst*>{v, s, other1, other2}));
  EXPECT_FALSE(other1->flags & kInstYieldMark);
}

TEST_F(RaScratchReorder, AStoreAtAComputedIndexMovesAboveTheLoadsBeforeIt) {
  IRInst* mem = Lit(0);
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* idx = Value(b, O::IrLoad, 1);
  IRInst* l1 = Load(2, mem, idx);
  IRInst* l2 = Load(3, mem, idx);
  IRInst* s = Store(v, idx);
  ASSERT_FALSE(Run([&] { RearrangeLoadsAndStores(compiler); }).jumped);
  EXPECT_EQ(Order(), (std::vector<IRInst*>{v, idx, s, l1, l2}));
}

// ---------------------------------------------------------------- memory services

struct RaScratchMemServices : ScratchFixture {};

TEST_F(RaScratchMemServices, LoadsMatchOnTheirAddressDefinitionsAndIndexSwizzle) {
  IRInst* mem = Lit(0);
  IRInst* idx = Value(b, O::IrLoad, 9);
  IRInst* a = Load(0, mem, idx);
  IRInst* sameAddress = Load(1, mem, idx);  // another destination only
  IRInst* otherSwizzle = Load(2, mem, idx);
  otherSwizzle->GetOperand(2)->swizzle = Swz("yyyy");
  IRInst* otherIndex = Load(3, mem, Value(b, O::IrLoad, 8));
  EXPECT_EQ(CmpMemLoad(a, sameAddress), 0);
  EXPECT_EQ(HashMemLoad(a), HashMemLoad(sameAddress));
  EXPECT_EQ(CmpMemLoad(a, otherSwizzle), -1);
  EXPECT_EQ(CmpMemLoad(a, otherIndex), -1);

  HashTable<IRInst*>* table = nullptr;
  ASSERT_FALSE(Run([&] {
                 table = static_cast<HashTable<IRInst*>*>(
                     new (ir) InternalHashTable(ir, &CmpMemLoad, &HashMemLoad, 128));
                 static_cast<InternalHashTable*>(table)->Insert(a);
               }).jumped);
  EXPECT_EQ(FindMemLoad(table, sameAddress), a);
  EXPECT_EQ(FindMemLoad(table, otherSwizzle), nullptr);
  EXPECT_EQ(FindMemLoad(table, otherIndex), nullptr);
}

TEST_F(RaScratchMemServices, MemoryIndexIsALiteralOrAStepFromABase) {
  IRInst* mem = Lit(0);
  IRInst* base = Value(b, O::IrLoad, 5);
  IRInst* otherBase = Value(b, O::IrLoad, 6);
  IRInst* step3 = Add(7, base, Lit(3), O::IrAddInt);
  IRInst* otherStep3 = Add(8, otherBase, Lit(3), O::IrAddInt);
  IRInst* literal = Load(0, mem, Lit(7));
  IRInst* stepped = Load(1, mem, step3);
  IRInst* computed = Load(2, mem, base);
  IRInst* fromOther = Load(3, mem, otherStep3);
  // A literal read through its y channel is the literal's y value.
  IRInst* throughY = Load(4, mem, Lit(7));
  throughY->GetOperand(2)->swizzle = Swz("yyyy");
  EXPECT_EQ(GetMemIndex(literal), 7);
  EXPECT_EQ(GetMemIndex(throughY), 8);
  EXPECT_EQ(GetMemIndex(stepped), 3);
  EXPECT_EQ(GetMemIndex(computed), -1);
  // A literal of type SMI is no known index.
  IRInst* smi = Load(5, mem, Lit(2, O::kRegSMI));
  EXPECT_FALSE(MemIndexIsKnown(smi));

  IRInst* found = base;
  EXPECT_FALSE(MemIndexIsIncFromBase(fromOther, found));
  EXPECT_TRUE(MemIndexIsIncFromBase(stepped, found));
  EXPECT_TRUE(MemIndexIsIncFromBase(computed, found));
  IRInst* fresh = nullptr;
  EXPECT_TRUE(MemIndexIsIncFromBase(fromOther, fresh));
  EXPECT_EQ(fresh, otherBase);
}

TEST_F(RaScratchMemServices, ExportClasses) {
  IRInst* ring = Value(b, O::IrExportRing, 0);
  IRInst* colour = Value(b, O::IrExportFloat, 1);
  colour->operands[0].regType = O::kRegEC;
  IRInst* position = Value(b, O::IrExportFloat, 2);
  position->operands[0].regType = O::kRegEP;
  IRInst* g = Value(b, O::IrLoad, 3);
  g->operands[0].regType = O::kRegG;
  IRInst* memExport = Store(Lit(1), Lit(2));
  Read(memExport, 3, g, "xyzw");
  memExport->numInputs = 3;
  IRInst* scratchStore = Store(Lit(1), Lit(2));
  struct Case {
    const char* name;
    IRInst* inst;
    bool ring, mrt, mem;
  } cases[] = {{"ring", ring, true, false, false},
               {"colour", colour, false, true, false},
               {"position", position, false, false, false},
               {"memory", memExport, false, false, true},
               {"scratch", scratchStore, false, false, false}};
  for (const Case& t : cases) {
    EXPECT_EQ(IsRingExport(t.inst), t.ring) << t.name;
    EXPECT_EQ(IsMRTExport(t.inst), t.mrt) << t.name;
    EXPECT_EQ(IsMemExport(t.inst), t.mem) << t.name;
  }
}

TEST_F(RaScratchMemServices, BurstSemanticsExtendWhenReadBeyondTheirEnd) {
  IRInst* e = Value(b, O::IrExportRing, 0);
  EXPECT_EQ(e->GetExportBurstSemantic(0), nullptr);
  SemanticForBurst* s0 = reinterpret_cast<SemanticForBurst*>(&e->kindData[0]);
  SemanticForBurst* s1 = reinterpret_cast<SemanticForBurst*>(&e->kindData[1]);
  ASSERT_FALSE(Run([&] {
                 e->PushBurstSemantic(s0, compiler);
                 e->PushBurstSemantic(s1, compiler);
               }).jumped);
  ASSERT_NE(e->burstSemantics, nullptr);
  EXPECT_EQ(e->burstSemantics->Count(), 2u);
  EXPECT_EQ(e->GetExportBurstSemantic(1), s1);
  EXPECT_EQ(e->GetExportBurstSemantic(4), nullptr);
  EXPECT_EQ(e->burstSemantics->Count(), 5u);
  EXPECT_EQ(e->GetExportBurstSemantic(0), s0);
  // A copy has its own list.
  IRInst* copy = New(O::IrExportRing);
  copy->Copy(e, compiler);
  EXPECT_EQ(copy->burstSemantics, nullptr);
}

// The hooks called for each shader kind, in order.
struct BurstTarget : AllocTarget {
  using AllocTarget::AllocTarget;
  void CollapseAndBurstRingExport(InternalVector*, Compiler*) override { calls += "ring "; }
  void CollapseAndBurstMRTExport(InternalVector*, Compiler*) override { calls += "mrt "; }
  void CollapseAndBurstMemExport(InternalVector*, Compiler*) override { calls += "mem "; }
  std::string calls;
};

TEST_F(RaScratchMemServices, BurstHooksFollowTheShaderKind) {
  alignas(BurstTarget) unsigned char storage[sizeof(BurstTarget)];
  BurstTarget* t = new (storage) BurstTarget(compiler, realTarget);
  compiler->target = t;
  struct Case {
    int kind;
    const char* calls;
  } cases[] = {{0, "ring mem "}, {1, "mrt mem "}, {2, "ring mem "}, {3, "mem "}, {4, "ring mem "}, {5, "ring mem "}};
  for (const Case& k : cases) {
    t->calls.clear();
    cfg->shaderKind = k.kind;
    ASSERT_FALSE(Run([&] { cfg->BurstMem(Vector<RegAggregate*>::Create(ir)); }).jumped);
    EXPECT_EQ(t->calls, k.calls) << k.kind;
  }
  compiler->target = alloc;
  t->~BurstTarget();
}

}  // namespace
