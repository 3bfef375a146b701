// Register pre-assignment of indexed pixel inputs, indexed temporaries and
// indexed vertex inputs, with the limits on ranges that come from the IL.
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "prep_fixture.h"

namespace cfgtest {
namespace {

using OpTables::RegType;

// Drives the three pre-assignment passes on hand-built shaders and checks which physical registers
// they reserve. A test picks a shader kind, sets range flags and ranges on the CFG and limits on
// the recording target, creates the registers the range covers, and then runs one pass under a
// jump guard. Results are read from the virtual registers, the two physical register sets, the
// root set and the offsets left on the CFG. The passes share these CFG fields, so a range that one
// leaves behind decides where another starts. Settings on the CFG must therefore follow Shader or
// Fresh, which begin a new shader.
struct PreAssignTest : PrepFixture {
  void SetUp() override {
    PrepFixture::SetUp();
    MapInputs();
  }
  VRegInfo* Reg(RegType t, int n) { return table()->FindOrCreate(t, n, 0); }
  // A live definition of (t, n) in a block of its own.
  IRInst* Define(RegType t, int n) {
    // The block is made on first use and shared by later definitions, so two calls append to the
    // same block in call order.
    if (block == nullptr) block = AddBlock();
    IRInst* i = New(OpTables::IrMovFloat);
    VRegInfo* r = Reg(t, n);
    i->SetOperandWithVReg(0, r);
    r->BumpDefs(i);
    block->Append(*i);
    return i;
  }
  vxtest::JumpResult Pixel() {
    return Run([this] { cfg->PreAssignRegistersForPixelInputs(); });
  }
  vxtest::JumpResult Vertex() {
    return Run([this] { cfg->PreAssignRegistersForVertexInputs(); });
  }
  vxtest::JumpResult Temps() {
    return Run([this] { cfg->PreAssignRegistersForTemps(); });
  }
  void Buffers(std::initializer_list<uint32_t> sizes) {
    cfg->scratchBufferSizes = Vector<int32_t>::Create(ir);
    for (uint32_t s : sizes) cfg->scratchBufferSizes->Append(static_cast<int32_t>(s));
  }
  void Fresh(int kind) {
    // The old block belongs to the previous shader; clearing the pointer makes the next Define add
    // one to the new shader.
    block = nullptr;
    NewShader(kind);
  }
  Block* block = nullptr;
};

TEST_F(PreAssignTest, IndexedPixelInputsTakeConsecutiveRegisters) {
  struct Case {
    const char* name;
    int firstPixelRegister;
    std::vector<int> inputs;      // elements that have an IN register
    std::vector<int> texCoords;   // elements that have an INTEX register
    // Registers are handed out without gaps: with element 1 absent, elements 0, 2 and 3 get
    // registers 0, 1 and 2.
    std::vector<int> physicals;   // per element present, in element order
    uint32_t mask;
    int offset;
  };
  const Case cases[] = {
      {"all four", 0, {0, 1, 2, 3}, {}, {0, 1, 2, 3}, 0xF, 0},
      {"element 1 absent", 0, {0, 2, 3}, {}, {0, 1, 2}, 0x7, 0},
      {"texture coordinate in place of an input", 0, {0, 2, 3}, {1}, {0, 1, 2, 3}, 0xF, 0},
      {"first pixel register 2", 2, {0, 1, 2, 3}, {}, {2, 3, 4, 5}, 0x3C, 2},
  };
  for (const Case& k : cases) {
    Fresh(1);
    prep->pixelPhysicals = k.firstPixelRegister;
    // The target outlives each shader, so its record would still hold the previous case's loads,
    // and the index e below counts from zero.
    prep->assigned.clear();
    cfg->rangeFlags = 0x10;
    cfg->indexedRange = {0, 3};
    std::vector<VRegInfo*> present;
    // Walking by element number, whichever register type holds the element, keeps present[e] lined
    // up with physicals[e].
    for (int e = 0; e < 4; ++e) {
      bool in = std::find(k.inputs.begin(), k.inputs.end(), e) != k.inputs.end();
      bool tex = std::find(k.texCoords.begin(), k.texCoords.end(), e) != k.texCoords.end();
      if (in) present.push_back(Reg(OpTables::kRegIN, e));
      if (tex) present.push_back(Reg(OpTables::kRegINTEX, e));
    }
    ASSERT_FALSE(Pixel().jumped) << k.name;
    ASSERT_EQ(present.size(), k.physicals.size());
    for (size_t e = 0; e < present.size(); ++e) {
      int p = k.physicals[e];
      EXPECT_EQ(present[e]->name, p) << k.name;
      EXPECT_TRUE(present[e]->flags & kVRegPreassigned) << k.name;
      EXPECT_FALSE(Available(p)) << k.name << " " << p;
      EXPECT_FALSE(Allocatable(p)) << k.name << " " << p;
      // The interpolator load is pinned and handed to the target with its
      // register.
      IRInst* load = (*present[e]->defs)[0];
      EXPECT_TRUE(load->flags & kInstRoot);
      EXPECT_TRUE(Holds(cfg->rootSet, load));
      ASSERT_LT(e, prep->assigned.size());
      EXPECT_EQ(prep->assigned[e], std::make_pair(load, p)) << k.name;
    }
    int highest = k.physicals.back();
    EXPECT_TRUE(Available(highest + 1)) << k.name;
    if (k.physicals.front() > 0) {
      EXPECT_TRUE(Available(k.physicals.front() - 1)) << k.name;
    }
    EXPECT_EQ(cfg->highestPreassignedPixelInput, highest) << k.name;
    // The mask has one bit per register handed out: registers 2 to 5 give 0x3C.
    EXPECT_EQ(cfg->preassignedPixelInputMask, k.mask) << k.name;
    EXPECT_EQ(cfg->pixelInputOffset, k.offset) << k.name;
    EXPECT_TRUE(cfg->flags & kCfgPreassigned) << k.name;
    // The working range is a copy of the whole indexed range, absent elements included.
    EXPECT_EQ(cfg->indexedRangeWork.first, 0);
    EXPECT_EQ(cfg->indexedRangeWork.last, 3);
  }
}

// The mask bit is the register number modulo 32, so registers 0 and 32 both set bit 0, while the
// highest register is kept in full. Flag 0x20 starts the pass just as 0x10 does.
TEST_F(PreAssignTest, PixelInputMaskWrapsAt32) {
  for (int first : {0, 32}) {
    Fresh(1);
    prep->pixelPhysicals = first;
    cfg->rangeFlags = 0x20;
    cfg->indexedRange = {0, 0};
    Reg(OpTables::kRegIN, 0);
    ASSERT_FALSE(Pixel().jumped);
    EXPECT_EQ(cfg->preassignedPixelInputMask, 0x1u) << first;
    EXPECT_EQ(cfg->highestPreassignedPixelInput, first);
  }
}

TEST_F(PreAssignTest, NothingHappensWithoutTheRangeFlagsOrOutsideItsKind) {
  struct Case {
    int kind;
    uint32_t rangeFlags;
  };
  // In turn: a pixel shader with the flag that the vertex tests use, a vertex shader with the
  // pixel flag, and a pixel shader with no flag. Both passes run on each, and neither may touch
  // the register.
  for (Case k : {Case{1, 0x4}, Case{0, 0x10}, Case{1, 0}}) {
    Fresh(k.kind);
    cfg->rangeFlags = k.rangeFlags;
    cfg->indexedRange = {0, 1};
    cfg->vertexInputRange = {0, 1};
    VRegInfo* in = Reg(k.kind == 1 ? OpTables::kRegIN : OpTables::kRegV, 0);
    int name = in->name;
    ASSERT_FALSE(Pixel().jumped);
    ASSERT_FALSE(Vertex().jumped);
    EXPECT_EQ(in->name, name);
    EXPECT_FALSE(in->flags & kVRegPreassigned);
    EXPECT_FALSE(cfg->flags & kCfgPreassigned);
  }
}

TEST_F(PreAssignTest, EmptyPixelRangeSetsOnlyTheOffset) {
  Shader(1);
  prep->pixelPhysicals = 7;
  cfg->rangeFlags = 0x10;
  cfg->indexedRange = {5, 2};
  ASSERT_FALSE(Pixel().jumped);
  // The offset is the first pixel register less the start of the range, 7 - 5 = 2, and is set even
  // though first lies above last.
  EXPECT_EQ(cfg->pixelInputOffset, 2);
  EXPECT_FALSE(cfg->flags & kCfgPreassigned);
  EXPECT_EQ(cfg->availablePhysicals->Words()[0], 0xFFFFFFFFu);
}

TEST_F(PreAssignTest, PixelRangesFromTheILStayWithinTheRegisterSets) {
  // An element beyond the sets ends the compile with 3 and no retry, before
  // any bit is touched.
  Shader(1);
  cfg->rangeFlags = 0x10;
  cfg->indexedRange = {100, 100};
  VRegInfo* in = Reg(OpTables::kRegIN, 100);
  // Set beforehand so that the zero checked below shows the failure clearing it.
  compiler->retry.retryRequested = 1;
  auto r = Pixel();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  EXPECT_EQ(compiler->retry.retryRequested, 0);
  EXPECT_FALSE(in->flags & kVRegPreassigned);
  EXPECT_TRUE(prep->assigned.empty());
  for (uint64_t w = 0; w < cfg->availablePhysicals->wordCount; ++w) {
    EXPECT_EQ(cfg->availablePhysicals->Words()[w], 0xFFFFFFFFu);
  }

  // A range ending at the largest index: the walk ends, whether or not the
  // elements exist.
  Fresh(1);
  cfg->rangeFlags = 0x10;
  // Every int satisfies i <= INT_MAX, so a walk with that test alone would step past the end and
  // overflow.
  cfg->indexedRange = {INT_MAX - 2, INT_MAX};
  EXPECT_FALSE(Pixel().jumped);
  // The range starts far above pixel register 0, yet the offset stays at 0 and does not go
  // negative.
  EXPECT_EQ(cfg->pixelInputOffset, 0);
  Fresh(1);
  cfg->rangeFlags = 0x10;
  cfg->indexedRange = {INT_MAX - 2, INT_MAX};
  Reg(OpTables::kRegIN, INT_MAX);
  EXPECT_EQ(Pixel().code, kResultRegisterAllocation);
}

TEST_F(PreAssignTest, UnmappedInputTypeEndsWith13) {
  Shader(1);
  // Replaces the pair that MapInputs set for IL type 12, leaving that type without an IR register
  // type.
  Map(0, 12, -1);
  cfg->rangeFlags = 0x10;
  cfg->indexedRange = {0, 0};
  auto r = Pixel();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

TEST_F(PreAssignTest, ZenthoVertexInputsFollowTheFirstVertexRegister) {
  Shader(0);
  cfg->rangeFlags = 0x4;
  cfg->vertexInputRange = {0, 1};
  IRInst* d0 = Define(OpTables::kRegV, 0);
  IRInst* d1 = Define(OpTables::kRegV, 1);
  ASSERT_FALSE(Vertex().jumped);
  // The target reports 1 as its first vertex register, so elements 0 and 1 land in 1 and 2, and
  // registers 0 and 3 stay free.
  EXPECT_EQ(Reg(OpTables::kRegV, 0)->name, 1);
  EXPECT_EQ(Reg(OpTables::kRegV, 1)->name, 2);
  EXPECT_EQ(cfg->vertexInputOffset, 1);
  EXPECT_TRUE(Available(0));
  EXPECT_FALSE(Available(1));
  EXPECT_FALSE(Allocatable(2));
  EXPECT_TRUE(Available(3));
  EXPECT_TRUE(Holds(cfg->rootSet, d0));
  EXPECT_TRUE(Holds(cfg->rootSet, d1));
  // The test set only 0x4; the pass itself adds 0x2.
  EXPECT_TRUE(cfg->rangeFlags & 0x2);
}

TEST_F(PreAssignTest, VertexInputsFollowIndexedOutputsAndTemporaries) {
  // Indexed outputs over 0..2 and two temporaries: vertex inputs from 5.
  Shader(0);
  cfg->rangeFlags = 0x8 | 0x1;
  cfg->indexedRangeWork = {0, 2};
  cfg->preassignedTempRange = {0, 1};
  cfg->vertexInputRange = {0, 0};
  Define(OpTables::kRegV, 0);
  ASSERT_FALSE(Vertex().jumped);
  // Three outputs plus two temporaries make 5. The target's first vertex register, 1, is not added
  // on top.
  EXPECT_EQ(Reg(OpTables::kRegV, 0)->name, 5);
  EXPECT_EQ(cfg->vertexInputOffset, 5);
}

TEST_F(PreAssignTest, TargetThatOnlyPinsVertexInputs) {
  Shader(0);
  prep->featureBits |= 0x2000;
  cfg->rangeFlags = 0x4;
  cfg->vertexInputRange = {0, 1};
  // Element 0 has no definition here, so the range also covers an element with nothing to pin.
  IRInst* d = Define(OpTables::kRegV, 1);
  ASSERT_FALSE(Vertex().jumped);
  EXPECT_TRUE(Holds(cfg->rootSet, d));
  EXPECT_FALSE(Reg(OpTables::kRegV, 1)->flags & kVRegPreassigned);
  EXPECT_FALSE(cfg->flags & kCfgPreassigned);
}

TEST_F(PreAssignTest, IndexedTemporariesFollowTheIndexedInputs) {
  prep->featureBits |= 0x80000;
  Shader(1);
  cfg->rangeFlags = 0x1;
  cfg->indexedRangeWork = {0, 3};
  Buffers({2, 3});
  ASSERT_FALSE(Temps().jumped);
  // The working range 0..3 takes four registers, so the 2 + 3 = 5 temporaries occupy 4 to 8. The
  // temporary range is counted from the offset, hence 0..4. Registers 0 to 3 still read as
  // available because this pass skips them without reserving them.
  EXPECT_EQ(cfg->tempOffset, 4);
  EXPECT_EQ(cfg->preassignedTempRange.first, 0);
  EXPECT_EQ(cfg->preassignedTempRange.last, 4);
  for (int p = 0; p < 12; ++p) EXPECT_EQ(Available(p), p < 4 || p > 8) << p;
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);

  // Without the target flag, or without buffers, nothing is reserved.
  for (bool flag : {false, true}) {
    Fresh(1);
    prep->featureBits = flag ? (prep->featureBits | 0x80000) : (prep->featureBits & ~0x80000u);
    if (!flag) Buffers({2});
    ASSERT_FALSE(Temps().jumped);
    EXPECT_EQ(cfg->tempOffset, 0);
    EXPECT_FALSE(cfg->flags & kCfgPreassigned);
  }
}

TEST_F(PreAssignTest, TemporarySizesFromTheILStayWithinTheRegisterSets) {
  prep->featureBits |= 0x80000;
  // Two buffers of 2^31 - 1 registers (the largest dimension IL input
  // records): the sum needs more than 32 bits, and the first register beyond
  // the sets ends the compile.
  Shader(3);
  // The sum, 4294967294, would be -2 as a signed 32-bit count, and a walk bounded by that would
  // reserve nothing.
  Buffers({0x7FFFFFFFu, 0x7FFFFFFFu});
  auto r = Temps();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  // Unlike the pixel case, registers are taken one after another before the failing one is
  // reached, so the first 64 are already gone.
  EXPECT_EQ(cfg->availablePhysicals->Words()[0], 0u);
  EXPECT_EQ(cfg->availablePhysicals->Words()[1], 0u);

  // An empty working range holds no register: the temporaries start at 0.
  Fresh(3);
  cfg->rangeFlags = 0x1;
  Buffers({2});
  ASSERT_FALSE(Temps().jumped);
  EXPECT_EQ(cfg->tempOffset, 0);
  EXPECT_FALSE(Available(0));
  EXPECT_FALSE(Available(1));
  EXPECT_TRUE(Available(2));
}

}  // namespace
}  // namespace cfgtest
