// Scratch buffers turned into register arrays on a target with the scratch
// capability: which buffers fit, the registers they take, and how their
// stores and loads become register moves.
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

struct RaScratchToArray : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    b = OneBlock();
    Target()->CanSpill(compiler);
    compiler->retry.scratchToArray = 1;
  }
  // Buffers 0, 1, ... with these dimensions, each with its initialisation.
  void Buffers(std::initializer_list<int> dims) {
    int n = 0;
    for (int d : dims) {
      ASSERT_FALSE(Run([&] {
                     cfg->AllocateScratchBuffer(n);
                     IRInst* m = InitMemBuffer(n, cfg->GetScratchBufferOffset(n), compiler);
                     cfg->SetMemDimension(m, d);
                     memInits.push_back(m);
                   }).jumped);
      ++n;
    }
  }
  // Registers 0 .. n - 1 already reserved.
  void Reserved(int n) {
    for (int r = 0; r < n; ++r) cfg->ReservePhysicalRegister(r);
  }
  IRInst* Lit(int v) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    for (int c = 0; c < 4; ++c) SetKonst(l, c, Konst{kKonstInt, static_cast<uint32_t>(v)});
    SetDefinedChannels(l, 0xF);
    entry->Append(*l);
    return l;
  }
  IRInst* Store(int buffer, IRInst* value, IRInst* idx) {
    IRInst* s = New(O::IrScratchStore);
    s->operands[0].regType = O::kRegSMB;
    s->operands[0].regNum = buffer;
    Read(s, 1, value, "yxzw");
    Read(s, 2, idx, "xxxx");
    s->numInputs = 2;
    b->Append(*s);
    return s;
  }
  IRInst* Load(int r, int buffer, IRInst* idx) {
    IRInst* l = Value(b, O::IrScratchLoad, r);
    Read(l, 1, memInits[static_cast<size_t>(buffer)], "xyzw");
    Read(l, 2, idx, "xxxx");
    l->numInputs = 2;
    return l;
  }
  bool Convert() {
    bool any = false;
    EXPECT_FALSE(Run([&] { any = cfg->ConvertScratchToArray(); }).jumped);
    return any;
  }
  static bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  bool Taken(int r) { return !cfg->IsRegisterAvailable(r) && !cfg->IsRegisterAllocatable(r); }

  Block* b = nullptr;
  std::vector<IRInst*> memInits;
};

TEST_F(RaScratchToArray, AnEmptyBufferEndsTheSearch) {
  Buffers({0, 4});
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* s = Store(1, v, Lit(1));
  EXPECT_FALSE(Convert());
  EXPECT_TRUE(Is(s, O::IrScratchStore));
  EXPECT_TRUE(cfg->IsRegisterAvailable(0));
}

TEST_F(RaScratchToArray, WithoutTheSwitchOrTheCapabilityNothingConverts) {
  Buffers({4});
  IRInst* s = Store(0, Value(b, O::IrLoad, 0), Lit(1));
  compiler->retry.scratchToArray = 0;
  EXPECT_FALSE(Convert());
  compiler->retry.scratchToArray = 1;
  alloc->featureBits &= ~0x8000u;
  EXPECT_FALSE(Convert());
  EXPECT_TRUE(Is(s, O::IrScratchStore));
}

// With 50 registers reserved and a limit of 64, a buffer of 20 stays in
// memory and the next one, of 8, takes registers 50 to 57.
TEST_F(RaScratchToArray, ABufferThatDoesNotFitStaysWhileALaterOneConverts) {
  Reserved(50);
  Buffers({20, 8});
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* big = Store(0, v, Lit(2));
  IRInst* literal = Store(1, v, Lit(3));
  EXPECT_TRUE(Convert());
  EXPECT_TRUE(Is(big, O::IrScratchStore));
  for (int r = 50; r < 58; ++r) EXPECT_TRUE(Taken(r)) << r;
  EXPECT_TRUE(cfg->IsRegisterAvailable(58));
  EXPECT_TRUE(cfg->IsRegisterAllocatable(58));
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);
  // The store at index 3 writes register 3 + 50 directly.
  ASSERT_TRUE(Is(literal, O::IrMovFloat));
  EXPECT_TRUE(literal->flags & kInstFinalRegister);
  EXPECT_EQ(literal->operands[0].regNum, 53);
  EXPECT_EQ(literal->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_EQ(literal->numInputs, 1);
  EXPECT_EQ(literal->GetParm(1), v);
  EXPECT_EQ(literal->GetOperand(1)->swizzle.Value(), Swz("yxzw").Value());
}

TEST_F(RaScratchToArray, AComputedIndexGoesThroughTheAddressRegister) {
  Reserved(10);
  Buffers({8});
  IRInst* v = Value(b, O::IrLoad, 0);
  IRInst* idx = Value(b, O::IrLoad, 1);
  IRInst* s = Store(0, v, idx);
  s->flags |= kInstYieldMark;
  IRInst* l = Load(2, 0, idx);
  IRInst* fetch = Value(b, O::IrScratchLoad, 3);
  Read(fetch, 1, Lit(0), "xyzw");
  fetch->numInputs = 1;
  EXPECT_TRUE(Convert());

  // The store: address load, projection, then the indexed move.
  IRInst* proj = static_cast<IRInst*>(s->Prev());
  IRInst* mova = static_cast<IRInst*>(proj->Prev());
  ASSERT_TRUE(Is(mova, alloc->GetOpcodeForMovaInt()));
  EXPECT_EQ(mova->operands[0].regType, static_cast<uint32_t>(O::kRegA));
  EXPECT_EQ(mova->operands[0].swizzle.Value(), Mask("x").Value());
  EXPECT_EQ(mova->GetParm(1), idx);
  EXPECT_TRUE(mova->flags & kInstGrouped);
  EXPECT_TRUE(mova->flags & kInstYieldMark);
  // Its op lies beyond the target's op table: no row, no row bit.
  ASSERT_GE(static_cast<int>(alloc->GetOpcodeForMovaInt()), alloc->TableSize());
  EXPECT_FALSE(mova->flags & 0x800u);
  ASSERT_TRUE(Is(proj, O::IrProjection));
  EXPECT_EQ(proj->operands[0].regType, static_cast<uint32_t>(O::kRegTBI));
  EXPECT_EQ(proj->GetParm(1), mova);
  EXPECT_EQ(static_cast<int>(proj->destRelOffset), 10);
  ASSERT_TRUE(Is(s, O::IrMovFloat));
  EXPECT_EQ(s->operands[0].regType, static_cast<uint32_t>(O::kRegORI));
  EXPECT_EQ(s->numInputs, 2);
  EXPECT_EQ(s->GetParm(1), v);
  EXPECT_EQ(s->GetParm(2), proj);
  EXPECT_EQ(static_cast<int>(s->destRelOffset), 10);
  EXPECT_FALSE(s->flags & kInstYieldMark);

  // The load reads its own projection, and the fetch after it yields.
  ASSERT_TRUE(Is(l, O::IrMovFloat));
  EXPECT_EQ(l->numInputs, 1);
  IRInst* lp = l->GetParm(1);
  ASSERT_NE(lp, nullptr);
  EXPECT_TRUE(Is(lp, O::IrProjection));
  EXPECT_EQ(lp->GetParm(1)->GetParm(1), idx);
  EXPECT_TRUE(fetch->flags & kInstYieldMark);
  for (int r = 10; r < 18; ++r) EXPECT_TRUE(Taken(r)) << r;
}

// A literal index outside the buffer would write a register beyond the
// array: the buffer stays in memory, and a later one still converts.
TEST_F(RaScratchToArray, ALiteralIndexOutsideTheBufferKeepsItInMemory) {
  struct Case {
    int index;
    bool converts;
  } cases[] = {{7, true}, {8, false}, {-1, false}};
  for (const Case& t : cases) {
    memInits.clear();
    b = OneBlock();
    Buffers({8, 4});
    IRInst* v = Value(b, O::IrLoad, 0);
    IRInst* s = Store(0, v, Lit(t.index));
    IRInst* later = Store(1, v, Lit(0));
    EXPECT_TRUE(Convert()) << t.index;
    EXPECT_EQ(Is(s, O::IrMovFloat), t.converts) << t.index;
    EXPECT_TRUE(Is(later, O::IrMovFloat)) << t.index;
    EXPECT_EQ(later->operands[0].regNum, t.converts ? 8 : 0) << t.index;
  }
}

TEST_F(RaScratchToArray, AKeptBufferEndsTheSearch) {
  Buffers({4, 4});
  cfg->scratchBuffersKept->Set(0);
  IRInst* s = Store(1, Value(b, O::IrLoad, 0), Lit(1));
  EXPECT_FALSE(Convert());
  EXPECT_TRUE(Is(s, O::IrScratchStore));
}

}  // namespace
