// Scratch buffers: numbers, dimensions and offsets kept by the CFG, and the
// instructions that name a buffer or a slot in it.
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/regalloc/scratch_buffers.h"
#include "tests/backend_regalloc/ra_fixture.h"

namespace {

using namespace ratest;

// Checks the CFG's record of scratch buffers: the set of numbers in use, the table of sizes, and
// the offsets and totals summed from that table. Calls that may end the compile go through Run,
// whose result tells whether they jumped out. The early tests write sizes straight into the table,
// while the later ones go through SetMemDimension or the spill path, which must keep the
// instruction and the table in step. The spill tests add a set of free slots, where a set bit
// means free.
struct RaScratchBuffers : RaFixture {
  int Allocate() {
    int n = -1;
    EXPECT_FALSE(Run([&] { n = cfg->AllocateScratchBuffer(); }).jumped);
    return n;
  }
  int Dimension(int b) { return (*cfg->scratchBufferSizes)[static_cast<size_t>(b)]; }
  // Takes the numbers 0, 1, ... in order and writes each size after its allocation, since a newly
  // taken number has size 0. Dimensions({4, 0, 6}) gives buffers 0, 1 and 2 those sizes. A failed
  // assertion here returns from this helper only, not from the calling test.
  void Dimensions(std::initializer_list<int> dims) {
    int b = 0;
    for (int d : dims) {
      ASSERT_FALSE(Run([&] { cfg->AllocateScratchBuffer(b); }).jumped);
      (*cfg->scratchBufferSizes)[static_cast<size_t>(b++)] = d;
    }
  }
};

TEST_F(RaScratchBuffers, NumbersAreTheLowestFreeAndAReleasedOneComesBackEmpty) {
  EXPECT_EQ(Allocate(), 0);
  EXPECT_EQ(Allocate(), 1);
  (*cfg->scratchBufferSizes)[0] = 5;
  // Buffer 1 is still in use, so the lowest free number is now 0 and not 2.
  cfg->ReleaseScratchBuffer(0);
  EXPECT_EQ(Allocate(), 0);
  // The old size of 5 must not survive the release, or it would count in the offset of every
  // buffer above.
  EXPECT_EQ(Dimension(0), 0);
  EXPECT_EQ(Allocate(), 2);
  // Releasing what was never recorded changes nothing.
  cfg->ReleaseScratchBuffer(-1);
  cfg->ReleaseScratchBuffer(500);
  EXPECT_EQ(Allocate(), 3);
}

TEST_F(RaScratchBuffers, TheSetDoublesToHoldTheNumbersAskedFor) {
  int n = -1;
  ASSERT_FALSE(Run([&] { n = cfg->AllocateScratchBuffer(40); }).jumped);
  EXPECT_EQ(n, 40);
  EXPECT_EQ(cfg->scratchBufferCapacity, 64);
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 0);
  EXPECT_TRUE(cfg->scratchBuffersInUse->Test(40));
  // Asking for 40 by number reserves nothing below it, so the search still starts at 0.
  EXPECT_EQ(Allocate(), 0);
  // With the first 64 taken the next number is 64, in a set twice as large.
  for (int k = 1; k < 64; ++k)
    if (k != 40) Allocate();
  // The loop took 62 numbers; with 0 and 40 that makes 64, so the first set is full.
  EXPECT_EQ(Allocate(), 64);
  EXPECT_EQ(cfg->scratchBufferCapacity, 128);
  // Growing has to carry the old bits over, or 40 would be handed out twice.
  EXPECT_TRUE(cfg->scratchBuffersInUse->Test(40));
}

TEST_F(RaScratchBuffers, NumbersOutsideTheKeptSetEndTheCompile) {
  struct Case {
    int number;
    bool fails;
  } cases[] = {{1023, false}, {1024, true}, {0x7fffffff, true}, {-1, true}};
  for (const Case& t : cases) {
    // Each case starts without a set and at capacity 32, so the growth for 1023 (32 doubled five
    // times to 1024) cannot help the cases after it.
    cfg->scratchBuffersInUse = nullptr;
    cfg->scratchBufferCapacity = 32;
    const vxtest::JumpResult r = Run([&] { cfg->AllocateScratchBuffer(t.number); });
    EXPECT_EQ(r.jumped, t.fails) << t.number;
    if (t.fails) {
      EXPECT_EQ(r.code, kResultUnsupportedOperand) << t.number;
      // Nothing was grown for the refused number.
      EXPECT_LE(cfg->scratchBufferCapacity, 32) << t.number;
    } else {
      EXPECT_EQ(cfg->scratchBufferCapacity, 1024);
      EXPECT_TRUE(cfg->scratchBuffersInUse->Test(1023));
    }
  }
}

TEST_F(RaScratchBuffers, OffsetsCountTheSlotsOfTheBuffersBelow) {
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 0);
  // With no buffer recorded, an offset may still be asked for any number and is 0.
  EXPECT_EQ(cfg->GetScratchBufferOffset(3), 0);
  Dimensions({4, 0, 6});
  EXPECT_EQ(cfg->GetScratchBufferOffset(0), 0);
  EXPECT_EQ(cfg->GetScratchBufferOffset(1), 4);
  // Buffer 1 has no slots, so buffers 1 and 2 share offset 4.
  EXPECT_EQ(cfg->GetScratchBufferOffset(2), 4);
  // Number 3 was not allocated; its offset is the sum of all below, 4 + 0 + 6 = 10.
  EXPECT_EQ(cfg->GetScratchBufferOffset(3), 10);
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 10);
  // Sizes from the IL do not wrap the sum.
  (*cfg->scratchBufferSizes)[0] = 0x7fffffff;
  // 0x7fffffff + 0 + 6 does not fit an int, so the total stays at the largest int.
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 0x7fffffff);
}

TEST_F(RaScratchBuffers, InitialisationsCloseTheEntryBlockAndIndicesOpenIt) {
  Dimensions({3});
  IRInst* first = Value(entry, O::IrAddFloat, 1);
  IRInst* m = nullptr;
  IRInst* mi = nullptr;
  ASSERT_FALSE(Run([&] {
                 // The offset is the size of buffer 0, which is 3, and ends up in kMemInitOffset.
                 m = InitMemBuffer(1, cfg->GetScratchBufferOffset(1), compiler);
                 mi = InitMemIndex(1, 5, cfg, compiler);
               }).jumped);
  std::vector<IRInst*> insts = Insts(entry);
  // The spill buffer InitMemIndex asked for goes before the entry's end too.
  ASSERT_EQ(insts.size(), 4u);
  // The index was created last yet stands first, ahead of the instruction already in the block.
  EXPECT_EQ(insts[0], mi);
  EXPECT_EQ(insts[1], first);
  EXPECT_EQ(insts[2], m);
  EXPECT_EQ(m->block, entry);
  EXPECT_TRUE(IsMemInit(m));
  EXPECT_EQ(m->operands[0].regNum, 1);
  EXPECT_EQ(m->kindData[kMemInitOffset], 3u);
  EXPECT_TRUE(IsMemIndex(mi));
  EXPECT_EQ(MemIndexBuffer(mi), 1);
  EXPECT_EQ(MemIndexSlot(mi), 5);
  // The slot doubles as the register number of the index's SMI destination.
  EXPECT_EQ(mi->operands[0].regNum, 5);
  EXPECT_EQ(mi->operands[0].regType, static_cast<uint32_t>(O::kRegSMI));
  // One call has to update both copies in the instruction and the CFG's size table.
  cfg->SetMemDimension(m, 7);
  EXPECT_EQ(m->kindData[kMemInitDimension], 7u);
  EXPECT_EQ(m->kindData[kMemInitDimensionCopy], 7u);
  EXPECT_EQ(Dimension(1), 7);
}

TEST_F(RaScratchBuffers, TheSpillBufferIsMadeOnceAndAnIndexInItTakesItsSlot) {
  Dimensions({2});
  cfg->spillSlotsFree = bitset::Create(ir, 16);
  for (int k = 0; k < 16; ++k) cfg->spillSlotsFree->Set(static_cast<uint64_t>(k));
  IRInst* spill = nullptr;
  IRInst* again = nullptr;
  ASSERT_FALSE(Run([&] {
                 // Number 0 is taken, so the spill buffer becomes number 1 and starts at offset 2,
                 // behind buffer 0's two slots. Making it first lets the next call name it as
                 // buffer 1.
                 spill = cfg->GetMemForSpilling();
                 InitMemIndex(1, 3, cfg, compiler);
                 InitMemIndex(0, 4, cfg, compiler);
                 again = cfg->GetMemForSpilling();
               }).jumped);
  EXPECT_EQ(spill, again);
  EXPECT_EQ(spill->operands[0].regNum, 1);
  EXPECT_EQ(spill->kindData[kMemInitOffset], 2u);
  EXPECT_FALSE(cfg->spillSlotsFree->Test(3));
  EXPECT_TRUE(cfg->spillSlotsFree->Test(4));  // another buffer's index
  int inits = 0;
  // InitMemIndex asks for the spill buffer as well, so a count of 1 shows that those requests
  // reused it.
  for (IRInst* i : Insts(entry)) inits += IsMemInit(i);
  EXPECT_EQ(inits, 1);
}

TEST_F(RaScratchBuffers, KillingAnInitialisationGivesItsBufferBack) {
  IRInst* m = nullptr;
  ASSERT_FALSE(Run([&] {
                 const int b = cfg->AllocateScratchBuffer();
                 m = InitMemBuffer(b, 0, compiler);
                 cfg->SetMemDimension(m, 4);
               }).jumped);
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 4);
  // Killing the initialisation must clear the number's bit and drop its 4 slots from the total;
  // the next allocation then gets 0 again.
  ASSERT_FALSE(Run([&] { m->Kill(false, compiler); }).jumped);
  EXPECT_FALSE(cfg->scratchBuffersInUse->Test(0));
  EXPECT_EQ(cfg->CtTotalScratchBuffer(), 0);
  EXPECT_EQ(Allocate(), 0);
}

// The memory index of a spilled value: a literal outside allocation names
// its own slot; an allocatable value takes the first free slot once, the
// buffer grows to hold it and the slot table names it for the channels the
// value writes; with every slot taken there is none.
TEST_F(RaScratchBuffers, ASpilledValueGetsOneIndexInTheFirstFreeSlot) {
  Block* b = AddBlock();
  Edge(entry, b);
  Edge(b, exit);
  IRInst* spill = nullptr;
  ASSERT_FALSE(Run([&] { spill = cfg->GetMemForSpilling(); }).jumped);
  const int buffer = static_cast<int>(spill->kindData[kMemInitBuffer]);
  cfg->spillSlotsFree = bitset::Create(ir, 8096);
  // Marks every slot free; the three resets below then leave slot 3 as the first free one.
  for (uint64_t w = 0; w < cfg->spillSlotsFree->wordCount; ++w) cfg->spillSlotsFree->Words()[w] = 0xFFFFFFFFu;
  cfg->spillSlotsFree->Reset(0);
  cfg->spillSlotsFree->Reset(1);
  cfg->spillSlotsFree->Reset(2);
  // Four entries for each slot, found at slot * 4 + channel. The vector owns the storage and the
  // CFG only points to it.
  std::vector<IRInst*> table(8096 * 4, nullptr);
  cfg->spillSlotTable = table.data();

  IRInst* value = New(O::IrAddFloat);
  value->operands[0].regType = O::kRegR;
  value->operands[0].regNum = 5;
  // A 0 keeps a channel and a 1 masks it out.
  value->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);  // x and z
  value->numOutputs = 1;
  b->Append(*value);
  IRInst* mi = nullptr;
  IRInst* again = nullptr;
  ASSERT_FALSE(Run([&] {
                 mi = FindOrCreateMemIndexForSpilling(value, spill, cfg);
                 again = FindOrCreateMemIndexForSpilling(value, spill, cfg);
               }).jumped);
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(again, mi);
  EXPECT_EQ(MemIndexBuffer(mi), buffer);
  EXPECT_EQ(MemIndexSlot(mi), 3);
  EXPECT_FALSE(cfg->spillSlotsFree->Test(3));
  // Slot 3 needs a buffer of at least 4 slots, so the dimension grows to 3 + 1.
  EXPECT_EQ(static_cast<int>(spill->kindData[kMemInitDimension]), 4);
  EXPECT_EQ(Dimension(buffer), 4);
  // Slot 3 starts at entry 12: x is entry 12 and z is entry 14, while the unwritten y and w stay
  // null.
  EXPECT_EQ(table[3 * 4 + 0], mi);
  EXPECT_EQ(table[3 * 4 + 1], nullptr);
  EXPECT_EQ(table[3 * 4 + 2], mi);
  EXPECT_EQ(table[3 * 4 + 3], nullptr);

  // A literal outside allocation: its x value is the slot.
  IRInst* lit = New(O::IrLoadConst);
  lit->operands[0].regType = O::kRegK;
  lit->operands[0].regNum = 0;
  SetKonst(lit, 0, Konst{kKonstInt, 9u});
  SetDefinedChannels(lit, 0x1);
  entry->Append(*lit);
  IRInst* undefinedX = New(O::IrLoadConst);
  undefinedX->operands[0].regType = O::kRegK;
  // Mask 0x2 defines y alone, so there is no x value to name a slot and the result is null.
  SetDefinedChannels(undefinedX, 0x2);
  entry->Append(*undefinedX);
  IRInst* fromLiteral = nullptr;
  IRInst* none = nullptr;
  ASSERT_FALSE(Run([&] {
                 fromLiteral = FindOrCreateMemIndexForSpilling(lit, spill, cfg);
                 none = FindOrCreateMemIndexForSpilling(undefinedX, spill, cfg);
               }).jumped);
  ASSERT_NE(fromLiteral, nullptr);
  EXPECT_EQ(MemIndexSlot(fromLiteral), 9);
  EXPECT_EQ(none, nullptr);

  // Every slot taken.
  for (uint64_t w = 0; w < cfg->spillSlotsFree->wordCount; ++w) cfg->spillSlotsFree->Words()[w] = 0;
  // A new value is needed, because the first one already has an index and would get it back
  // without a search.
  IRInst* other = New(O::IrAddFloat);
  other->operands[0].regType = O::kRegR;
  other->numOutputs = 1;
  b->Append(*other);
  // Starts as a non-null pointer so that the null checked below must come from the call.
  IRInst* full = mi;
  ASSERT_FALSE(Run([&] { full = FindOrCreateMemIndexForSpilling(other, spill, cfg); }).jumped);
  EXPECT_EQ(full, nullptr);
  // The table is a local vector, so the CFG must let go of it before the test returns.
  cfg->spillSlotTable = nullptr;
}

}  // namespace
