// Pre-assigned values moved into scratch memory when they crowd the
// temporaries: when it acts, the stores after the entry block, one reload per
// block that reads a value, and the limits that end the compile.
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/regalloc/scratch_buffers.h"
#include "tests/backend_regalloc/alloc_fixture.h"

namespace {

using namespace ratest;

struct RaScratchPreassigned : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    Target()->CanSpill(compiler);
  }
  // A fresh shader, entry -> b1 -> b2 -> exit, on a target with temps
  // temporaries.
  void Fresh(int temps) {
    alloc->tempLimit = temps;
    NewShader(1);
    cfg->flags |= kCfgSsaForm | kCfgInSsaForm;
    b1 = AddBlock();
    b2 = AddBlock();
    Edge(entry, b1);
    Edge(b1, b2);
    Edge(b2, exit);
    defs.clear();
  }
  // Pre-assigned definitions of registers first .. last in the entry block.
  void Defs(int first, int last) {
    for (int r = first; r <= last; ++r) {
      IRInst* d = Value(entry, O::IrLoadInterp, r);
      d->flags |= kInstFinalRegister;
      d->numOutputs = 1;
      cfg->ReservePhysicalRegister(r);
      cfg->MakeRegisterNonAllocatable(r);
      defs.push_back(d);
    }
  }
  IRInst* Use(Block* b, IRInst* x, IRInst* y) {
    IRInst* a = Value(b, O::IrAddFloat, 100 + static_cast<int>(b->id));
    Read(a, 1, x, "xyzw");
    Read(a, 2, y, "yyyy");
    a->numInputs = 2;
    return a;
  }
  vxtest::JumpResult Convert() { return Run([&] { cfg->ConvertPreAssignedToScratch(); }); }
  static bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  std::vector<IRInst*> Stores() {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(b1))
      if (Is(i, O::IrScratchStore)) out.push_back(i);
    return out;
  }
  IRInst* MemInit() {
    for (IRInst* i : Insts(entry))
      if (IsMemInit(i)) return i;
    return nullptr;
  }
  int Loads(Block* b) {
    int n = 0;
    for (IRInst* i : Insts(b)) n += Is(i, O::IrScratchLoad);
    return n;
  }

  Block* b1 = nullptr;
  Block* b2 = nullptr;
  std::vector<IRInst*> defs;
};

// With 64 temporaries the conversion needs a count (highest register + 1) of
// at least 48.
TEST_F(RaScratchPreassigned, ActsOnceTheHighestRegisterReaches47) {
  struct Case {
    int highest;
    bool acts;
  } cases[] = {{46, false}, {47, true}};
  for (const Case& t : cases) {
    Fresh(64);
    Defs(t.highest - 3, t.highest);
    ASSERT_EQ(defs[0]->opInfo->opKind, 33u);
    Use(b1, defs[0], defs[1]);
    ASSERT_FALSE(Convert().jumped) << t.highest;
    EXPECT_EQ(cfg->preassignedToScratchCount, t.acts ? 1 : 0) << t.highest;
    EXPECT_EQ((cfg->flags & kCfgPreassignedInScratch) != 0, t.acts) << t.highest;
    EXPECT_EQ(Stores().size(), t.acts ? 1u : 0u) << t.highest;
    if (!t.acts) continue;
    // The buffer holds registers 0 .. 47 and stays in memory.
    ASSERT_NE(cfg->scratchBufferSizes, nullptr);
    EXPECT_EQ((*cfg->scratchBufferSizes)[0], 48);
    EXPECT_TRUE(cfg->scratchBuffersKept->Test(0));
    for (IRInst* d : defs) {
      EXPECT_TRUE(cfg->IsRegisterAllocatable(d->operands[0].regNum));
      EXPECT_FALSE(cfg->IsRegisterAvailable(d->operands[0].regNum));
    }
  }
}

// 20 values: one store of 16 and one of 4, in order right after b1's
// opening, each holding the previous one (the memory initialisation for the
// first) as a resource; the index is the first value's register.
TEST_F(RaScratchPreassigned, StoresChunksOfSixteenAfterTheEntryBlock) {
  Fresh(64);
  Defs(28, 47);
  IRInst* user = Use(b1, defs[0], defs[19]);
  ASSERT_FALSE(Convert().jumped);
  std::vector<IRInst*> stores = Stores();
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(static_cast<IRInst*>(b1->entryInst->Next()), stores[0]);
  EXPECT_EQ(static_cast<IRInst*>(stores[0]->Next()), stores[1]);
  struct Expect {
    IRInst* first;
    int values;
  } expect[] = {{defs[0], 16}, {defs[16], 4}};
  for (int k = 0; k < 2; ++k) {
    IRInst* s = stores[static_cast<size_t>(k)];
    EXPECT_EQ(s->GetParm(1), expect[k].first) << k;
    EXPECT_EQ(s->operands[0].regType, static_cast<uint32_t>(O::kRegSMB)) << k;
    EXPECT_EQ(s->kindData[0], static_cast<uint32_t>(expect[k].values - 1)) << k;
    // Value, index, the previous store, the other values.
    ASSERT_EQ(s->numInputs, 2 + 1 + expect[k].values - 1) << k;
    IRInst* idx = s->GetParm(2);
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(static_cast<int>(GetKonst(idx, s->GetOperand(2)->swizzle[0]).value), expect[k].first->operands[0].regNum);
    EXPECT_EQ(s->GetParm(3), k == 0 ? MemInit() : stores[0]) << k;
  }
  for (IRInst* d : defs) EXPECT_TRUE(d->flags & kInstRoot);
  // The user now reads reloads.
  EXPECT_TRUE(Is(user->GetParm(1), O::IrScratchLoad));
  EXPECT_TRUE(Is(user->GetParm(2), O::IrScratchLoad));
  EXPECT_EQ(user->GetParm(1)->GetParm(1), stores[1]);
}

TEST_F(RaScratchPreassigned, AValueIsReloadedOncePerBlockThatReadsIt) {
  Fresh(64);
  Defs(44, 47);
  IRInst* u1 = Use(b1, defs[0], defs[0]);
  IRInst* u2 = Use(b1, defs[0], defs[1]);
  IRInst* u3 = Use(b2, defs[0], defs[3]);
  ASSERT_FALSE(Convert().jumped);
  // b1: reloads of r44 and r45; b2: of r44 and r47.
  EXPECT_EQ(Loads(b1), 2);
  EXPECT_EQ(Loads(b2), 2);
  IRInst* r44 = u1->GetParm(1);
  EXPECT_TRUE(Is(r44, O::IrScratchLoad));
  EXPECT_EQ(u1->GetParm(2), r44);
  EXPECT_EQ(u2->GetParm(1), r44);
  EXPECT_NE(u3->GetParm(1), r44);
  EXPECT_EQ(u3->GetParm(1)->block, b2);
  EXPECT_TRUE(r44->flags2 & 0x80u);
  // The reads keep their swizzles.
  EXPECT_EQ(u1->GetOperand(2)->swizzle.Value(), Swz("yyyy").Value());
}

TEST_F(RaScratchPreassigned, LimitsEndTheCompileWithTwenty) {
  struct Case {
    const char* name;
    int temps;
    int first, last;
  } cases[] = {
      // More values than temporaries.
      {"17 values, 16 temporaries", 16, 0, 16},
      // A register beyond the 64-entry table on a target with 80 temporaries.
      {"register 70 of 80", 80, 70, 70},
  };
  for (const Case& t : cases) {
    Fresh(t.temps);
    Defs(t.first, t.last);
    Use(b1, defs[0], defs[0]);
    const vxtest::JumpResult r = Convert();
    EXPECT_TRUE(r.jumped) << t.name;
    EXPECT_EQ(r.code, kResultPreAssignedExhausted) << t.name;
    EXPECT_EQ(compiler->retry.retryRequested, 0) << t.name;
  }
}

TEST_F(RaScratchPreassigned, AHoleInTheRegistersStoresOnlyTheDefinedOnes) {
  Fresh(64);
  Defs(44, 45);
  Defs(47, 47);
  Use(b1, defs[0], defs[2]);
  ASSERT_FALSE(Convert().jumped);
  std::vector<IRInst*> stores = Stores();
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]->kindData[0], 2u);
  for (int k = 1; k <= stores[0]->numInputs; ++k) EXPECT_NE(stores[0]->GetParm(k), nullptr) << k;
}

TEST_F(RaScratchPreassigned, WithoutTheScratchCapabilityNothingMoves) {
  Fresh(64);
  alloc->featureBits &= ~0x8000u;
  Defs(0, 47);
  Use(b1, defs[0], defs[1]);
  ASSERT_FALSE(Convert().jumped);
  EXPECT_TRUE(Stores().empty());
  EXPECT_EQ(cfg->preassignedToScratchCount, 0);
}

// A ring export that is a partial write in allocation reads its
// partial-write value from a reload too.
TEST_F(RaScratchPreassigned, ARingExportsPartialWriteValueIsReloaded) {
  Fresh(64);
  Defs(46, 47);
  IRInst* ring = Value(b1, O::IrExportRing, 120, "x");
  ring->numOutputs = 1;
  ring->flags &= ~(kInstOutputSlot | kInstNoRegAlloc);
  ASSERT_TRUE(IsAllocatableValue(ring));
  Read(ring, 1, defs[0], "xxxx");
  ring->numInputs = 1;
  PartialWrite(ring, defs[1]);
  ASSERT_FALSE(Convert().jumped);
  IRInst* input = ring->GetParm(1);
  IRInst* pw = ring->GetParm(ring->numInputs);
  ASSERT_TRUE(ring->flags & kInstPartialWrite);
  EXPECT_TRUE(Is(input, O::IrScratchLoad));
  EXPECT_TRUE(Is(pw, O::IrScratchLoad));
  EXPECT_NE(input, pw);
  EXPECT_EQ(Loads(b1), 2);
}

// A vertex shader whose inputs were pre-assigned as a block: the values take
// new registers from the first vertex input on (after the target's vertex
// registers, since that input is 0), in entry-block order, and the buffer
// covers the vertex inputs.
TEST_F(RaScratchPreassigned, VertexInputsAsABlockAreRenumberedFromTheFirstInput) {
  Fresh(64);
  cfg->shaderKind = 0;
  cfg->rangeFlags |= 0x2 | 0x4;
  cfg->vertexInputRangeWork.first = 0;
  cfg->vertexInputRangeWork.last = 3;
  const int np = alloc->NumVertexPhysicals();
  ASSERT_LT(np + 4, 44);
  Defs(44, 47);
  Use(b1, defs[0], defs[3]);
  ASSERT_FALSE(Convert().jumped);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(defs[static_cast<size_t>(k)]->operands[0].regNum, np + k) << k;
    EXPECT_FALSE(cfg->IsRegisterAvailable(np + k)) << k;
    EXPECT_TRUE(cfg->IsRegisterAvailable(44 + k)) << k;
    EXPECT_TRUE(cfg->IsRegisterAllocatable(44 + k)) << k;
  }
  ASSERT_NE(cfg->scratchBufferSizes, nullptr);
  EXPECT_EQ((*cfg->scratchBufferSizes)[0], 4 + np);
  std::vector<IRInst*> stores = Stores();
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]->GetParm(1), defs[0]);
  EXPECT_EQ(stores[0]->kindData[0], 3u);
}

}  // namespace
