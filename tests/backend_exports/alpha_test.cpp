// The map of resources feeding the alpha output, and the final barrier.
#include <memory>

#include "backend/ir/compiler_external.h"
#include "sc_interface.h"
#include "tests/backend_exports/exports_fixture.h"

namespace {

using namespace exptest;

// Checks which fetched resources are recorded as feeding an exported alpha, and what becomes of a
// compute shader's final barrier. The fixture links entry to exit and hangs a handle with source
// and hardware records on the compiler, since the analysis writes its result into the hardware
// record. A test builds its instructions first, then calls Mark, which reports a jump out of the
// analysis as a result, and reads the map with Word. Resource n is bit n % 32 of word n / 32.
struct ImportExportAlpha : ExportsFixture {
  void SetUp() override {
    ExportsFixture::SetUp();
    Kind(1);
    Edge(entry, exit);
    record = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    // Hands out no memory: the tests need this handle only to carry the record pointers, and the
    // compiler they run comes from the fixture.
    client.allocate = [](void*, uint32_t) -> void* { return nullptr; };
    handle = std::make_unique<CompilerExternal>(&client);
    for (int s = 0; s < 4; ++s) handle->srcShaders[s] = &source;
    // Vertex and pixel slots: the vertex case must find the record too.
    handle->hwShaders[kSlotPixel] = &record->common;
    handle->hwShaders[kSlotVertex] = &record->common;
    compiler->handle = handle.get();
  }
  void TearDown() override {
    // Detached first, so the base teardown cannot reach this handle through the compiler.
    compiler->handle = nullptr;
    ExportsFixture::TearDown();
  }
  vxtest::JumpResult Mark() { return Run([&] { cfg->MarkResourcesAffectAlphaOutput(); }); }
  uint32_t Word(int w) const { return record->common.ResourcesAffectAlphaOutput[w]; }
  std::unique_ptr<_SC_ZENTHOPSHWSHADER> record;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_SRCSHADER source = {};
  // Declared last and so destroyed first, before the records its slots point to.
  std::unique_ptr<CompilerExternal> handle;
};

TEST_F(ImportExportAlpha, OnlyFetchesReachingChannelWAreMarked) {
  IRInst* tex = Fetch(entry, 1);
  IRInst* rgb = Fetch(entry, 4);
  IRInst* mul = Op(entry, O::IrMulFloat, {tex, Lit(0.5f)});
  // x, y, z from the second fetch, w from the product.
  IRInst* colour = Op(entry, O::IrMovFloat, {rgb}, Mask(0, 0, 0, 1));
  // A 0 in a mask means the channel is written, so this instruction supplies only w and the one
  // above supplies x, y and z.
  IRInst* alpha = Op(entry, O::IrMovFloat, {mul}, Mask(1, 1, 1, 0));
  PW(alpha, colour);
  Export(O::kRegEC, 0, alpha);
  ASSERT_NE(compiler->GetHw(), nullptr);
  ASSERT_FALSE(Mark().jumped);
  // Resource 1 reaches w through the product and gives 1 << 1 = 2. Resource 4 feeds only the
  // colour channels; marking it would add 0x10.
  EXPECT_EQ(Word(0), 0x2u);
  for (int w = 1; w < 4; ++w) EXPECT_EQ(Word(w), 0u);
}

TEST_F(ImportExportAlpha, FetchChannelsReceivingXAreWritten) {
  // A coverage fetch: every channel receives the fetched x.
  IRInst* tex = Fetch(entry, 5);
  tex->operands[0].swizzle = SwizzleOrMaskInfo(4, 4, 4, 4);
  Export(O::kRegEC, 0, Op(entry, O::IrMulFloat, {tex, Lit(0.5f)}));
  ASSERT_FALSE(Mark().jumped);
  EXPECT_EQ(Word(0), 1u << 5);
}

TEST_F(ImportExportAlpha, ConstantAlphaAndSelectConditionsMarkNothing) {
  IRInst* cond = Fetch(entry, 2);
  // The fetch only decides which of two literals is chosen, so no fetched value flows into the
  // alpha.
  IRInst* sel = Op(entry, O::IrCndGEFloat, {cond, Lit(1.0f), Lit(0.0f)});
  IRInst* colour = Op(entry, O::IrMovFloat, {Fetch(entry, 3)}, Mask(0, 0, 0, 1));
  IRInst* alpha = Op(entry, O::IrMovFloat, {sel}, Mask(1, 1, 1, 0));
  PW(alpha, colour);
  Export(O::kRegEC, 0, alpha);
  Export(O::kRegEC, 1, Lit(1.0f));
  ASSERT_FALSE(Mark().jumped);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(Word(w), 0u);
}

TEST_F(ImportExportAlpha, ResourceNumbersOutsideTheMapAreNotRecorded) {
  // A word of -1 means that no bit may be set. 127 is the last number that fits, bit 31 of word 3,
  // and 128 is the first past the four words.
  const struct {
    int resource;
    int word;
    uint32_t bit;
  } cases[] = {{127, 3, 0x80000000u}, {128, -1, 0}, {-1, -1, 0}, {32, 1, 0x1u}};
  for (const auto& t : cases) {
    Kind(1);
    Edge(entry, exit);
    *record = {};
    const uint32_t before = record->common.ResourcesAffectAlphaOutput[3];
    ASSERT_EQ(before, 0u);
    // The fields right around the map stay as they were.
    uint32_t* map = record->common.ResourcesAffectAlphaOutput;
    map[-1] = 0x5A5A5A5Au;
    map[4] = 0xA5A5A5A5u;
    Export(O::kRegEC, 0, Fetch(entry, t.resource));
    ASSERT_FALSE(Mark().jumped) << t.resource;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(map[w], w == t.word ? t.bit : 0u) << t.resource;
    EXPECT_EQ(map[-1], 0x5A5A5A5Au);
    EXPECT_EQ(map[4], 0xA5A5A5A5u);
  }
}

TEST_F(ImportExportAlpha, AVertexShaderMarksNothingAndAdvancesThePassNumberBy15) {
  Kind(0);
  Edge(entry, exit);
  Export(O::kRegINTEX, 0, Fetch(entry, 1));
  // A known start makes the advance visible, 40 + 15 = 55, and it must happen although nothing is
  // marked.
  cfg->walkNumber = 40;
  ASSERT_FALSE(Mark().jumped);
  EXPECT_EQ(cfg->walkNumber, 55);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(Word(w), 0u);
}

TEST_F(ImportExportAlpha, AChannelNoInstructionWritesIsBrokenIR) {
  // The value writes only x and has no partial-write input.
  Export(O::kRegEC, 0, Value(entry, Mask(0, 1, 1, 1)));
  // The analysis cannot find a source for w and leaves by a jump with code 1 instead of returning
  // normally.
  vxtest::JumpResult r = Mark();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(ImportExportAlpha, TheFinalBarrierOfAComputeShaderIsNoLongerLive) {
  Kind(3);
  Edge(entry, exit);
  IRInst* fence = New(O::IrFence);
  exit->Append(*fence);
  cfg->finalBarrierInst = fence;
  const uint32_t blocks = cfg->CountBlocks();
  ASSERT_FALSE(Run([&] { cfg->PutFinalSyncBarrier(); }).jumped);
  // The barrier is no longer live but stays linked: it is still the last instruction of the exit
  // block, and no block is added.
  EXPECT_FALSE(Alive(fence));
  EXPECT_EQ(fence->block, exit);
  EXPECT_EQ(Insts(exit).back(), fence);
  EXPECT_EQ(cfg->CountBlocks(), blocks);
  // Without a barrier nothing changes.
  Kind(0);
  Edge(entry, exit);
  IRInst* v = Value(entry);
  ASSERT_FALSE(Run([&] { cfg->PutFinalSyncBarrier(); }).jumped);
  EXPECT_TRUE(Alive(v));
}

}  // namespace
