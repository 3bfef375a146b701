// The small CFG operations of the import and export machinery: the bounded
// register-type and usage lookups, loop depths, the control-flow test and
// the register defines of the indexed input range.
#include <cstdint>

#include "exports_fixture.h"
#include "tests/support/cfg_builder.h"

namespace exptest {
namespace {

// Usages as the IR numbers them: 0 position, 1 point size, 6 generic.
constexpr int32_t kPos = 0;
constexpr int32_t kPointSize = 1;
constexpr int32_t kGeneric = 6;

// Each row's got value is computed while the table is built, so a lookup that reads outside its
// table would do so before the first comparison. The rows pair in-range entries with the arguments
// just past either end, such as -1 and 118 for register types, -1 and 25 for IL usages.
TEST(NumberingAidLookups, TableEntriesAndBoundedArguments) {
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  };
  // The row with 1 << 40 covers a wide argument: its low 32 bits are all zero, so a bound checked
  // after narrowing would take it for register type 0 and return that entry instead of -1.
  const Case cases[] = {
      {"EP through IL POS", CFG::IR_RegType2ImportUsage(O::kRegEP), kPos},
      {"ES through IL SPRITE", CFG::IR_RegType2ImportUsage(O::kRegES), kPointSize},
      {"R has no usage of its own", CFG::IR_RegType2ImportUsage(O::kRegR), kGeneric},
      {"Rt has no IL type", CFG::IR_RegType2ImportUsage(1), kGeneric},
      {"EP is IL POS", CFG::IR2IL_RegType(O::kRegEP), 14},
      {"Rt has no IL type", CFG::IR2IL_RegType(1), -1},
      {"IL clip distance", CFG::IL2IR_ImportUsage(7), 14},
      {"IL point size", CFG::IL2IR_ImportUsage(1), kPointSize},
      {"IL POS register", CFG::ILRegType2IRImportUsage(14), kPos},
      {"IR point size", CFG::IR2IL_ImportUsage(kPointSize), 1},
      // Out of range: usages answer generic, register types none.
      {"register type -1", CFG::IR2IL_RegType(-1), -1},
      {"register type 118", CFG::IR2IL_RegType(118), -1},
      {"register type far out", CFG::IR2IL_RegType(int64_t{1} << 40), -1},
      {"usage of register type 118", CFG::IR_RegType2ImportUsage(118), kGeneric},
      {"usage of register type -1", CFG::IR_RegType2ImportUsage(-1), kGeneric},
      {"IL usage 25", CFG::IL2IR_ImportUsage(25), kGeneric},
      {"IL usage -1", CFG::IL2IR_ImportUsage(-1), kGeneric},
      {"IL register type 67", CFG::ILRegType2IRImportUsage(67), kGeneric},
      {"IL register type -1", CFG::ILRegType2IRImportUsage(-1), kGeneric},
      {"IR usage 22", CFG::IR2IL_ImportUsage(22), kGeneric},
      {"IR usage -5", CFG::IR2IL_ImportUsage(-5), kGeneric},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.name;
}

struct NumberingAidCfgUtilities : ExportsFixture {
  // Every block's depth set to a value the walk never writes.
  void Scramble() {
    // A depth the walk forgets to write stays at -9 and fails the comparison. Without this, a
    // block that already held 0 would pass even if it had been skipped.
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) static_cast<Block*>(n)->loopDepth = -9;
  }
};

// An if with an else branches and joins but has no back edge, so neither the arms nor the join may
// raise the depth.
TEST_F(NumberingAidCfgUtilities, WithoutLoopsEveryBlockHasDepthZero) {
  ASSERT_FALSE(Run([&] {
                 vxtest::CfgBuilder b(cfg);
                 b.Start();
                 b.If(b.Test(1));
                 b.Else();
                 b.EndIf();
                 b.EndMain();
               }).jumped);
  Scramble();
  ASSERT_FALSE(Run([&] { cfg->CalculateLoopDepths(); }).jumped);
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    const Block* b = static_cast<Block*>(n);
    EXPECT_EQ(b->loopDepth, 0) << b->TypeName() << " " << b->id;
  }
}

TEST_F(NumberingAidCfgUtilities, NestedLoopsGiveDepthsTwoOneAndZero) {
  // The builder's current block changes with each call, so the blocks to be checked are captured
  // while the graph is being built and compared after the walk.
  Block *before = nullptr, *outerBody = nullptr, *innerBody = nullptr, *between = nullptr, *after = nullptr;
  LoopHeader *outer = nullptr, *inner = nullptr;
  ASSERT_FALSE(Run([&] {
                 vxtest::CfgBuilder b(cfg);
                 b.Start();
                 before = b.current();
                 outer = b.Loop();
                 outerBody = b.current();
                 inner = b.Loop();
                 innerBody = b.current();
                 b.EndLoop();
                 between = b.current();  // after the inner loop, inside the outer one
                 b.EndLoop();
                 after = b.current();
                 b.EndMain();
               }).jumped);
  Scramble();
  ASSERT_FALSE(Run([&] { cfg->CalculateLoopDepths(); }).jumped);
  struct Want {
    const char* name;
    const Block* block;
    int32_t depth;
  };
  // A loop's header, body and footer share its depth, while its post-loop block already has the
  // depth of the surroundings. The inner loop therefore gives 2, 2, 2 and then 1, the outer one 1,
  // 1, 1 and then 0.
  const Want wants[] = {
      {"entry", entry, 0},
      {"before the loops", before, 0},
      {"outer header", outer, 1},
      {"outer body", outerBody, 1},
      {"outer loop footer", outer->loopFooter, 1},
      {"inner header", inner, 2},
      {"inner body", innerBody, 2},
      {"inner loop footer", inner->loopFooter, 2},
      {"inner post-loop block", inner->postLoopFooter, 1},
      {"between the loops", between, 1},
      {"outer post-loop block", outer->postLoopFooter, 0},
      {"after the loops", after, 0},
      {"exit", exit, 0},
  };
  for (const Want& w : wants) EXPECT_EQ(w.block->loopDepth, w.depth) << w.name;
  // A second walk marks afresh: it sets the same depths again.
  Scramble();
  ASSERT_FALSE(Run([&] { cfg->CalculateLoopDepths(); }).jumped);
  for (const Want& w : wants) EXPECT_EQ(w.block->loopDepth, w.depth) << "again: " << w.name;
}

TEST_F(NumberingAidCfgUtilities, ControlFlowPresentOnlyWithABranchOrAJoin) {
  Chain({entry, Main(), exit});
  EXPECT_FALSE(cfg->ControlFlowPresent());
  // Starts a new shader, so the edges of the straight chain above do not count in the second half
  // of the test.
  Kind(0);
  Block* a = Main();
  Block* t = Main();
  Block* e = Main();
  Block* j = Main();
  Chain({entry, a, t, j, exit});
  // Adds the second arm: a now has the successors t and e, and j has both as predecessors, so this
  // graph holds a branch as well as a join.
  Chain({a, e, j});
  EXPECT_TRUE(cfg->ControlFlowPresent());
}

TEST_F(NumberingAidCfgUtilities, DefinesOfTheRangeAreMadeOnceLastFirst) {
  Chain({entry, Main(), exit});
  // Both ends belong to the range, so {2, 4} stands for the three registers 2, 3 and 4.
  cfg->indexedRange = {2, 4};
  cfg->pixelInputOffset = 3;
  cfg->numRanges = 10;
  ASSERT_FALSE(Run([&] { cfg->CreateDefine(); }).jumped);
  EXPECT_NE(cfg->rangeFlags & 0x100u, 0u);
  std::vector<IRInst*> defs = Insts(entry);
  ASSERT_EQ(defs.size(), 3u);
  // Register 2 was made first (range 10, physical 5) and ends up last.
  const int32_t regs[3] = {4, 3, 2};
  for (int k = 0; k < 3; ++k) {
    IRInst* d = defs[static_cast<size_t>(k)];
    EXPECT_EQ(d->opInfo->opcode, O::IrRegDefine) << k;
    EXPECT_EQ(d->kindData[0], static_cast<uint32_t>(regs[k])) << k;
    // Range numbers continue from the old numRanges in register order, and the physical register
    // is the offset plus the register number. Register 4 gets range 10 + (4 - 2) = 12 and physical
    // register 3 + 4 = 7.
    const int32_t range = 10 + (regs[k] - 2);
    EXPECT_EQ(d->operands[0].regNum, range) << k;
    EXPECT_EQ(d->operands[0].regType, O::kRegR) << k;
    EXPECT_EQ(d->block, entry) << k;
    EXPECT_EQ((*cfg->physicalAssignment)[static_cast<size_t>(range)], 3 + regs[k]) << k;
    EXPECT_EQ(cfg->FindDefine(regs[k]), d) << k;
  }
  EXPECT_EQ(cfg->numRanges, 13);
  // 5 and 1 lie directly beside the range on either side, so an end that is off by one would show
  // here.
  EXPECT_EQ(cfg->FindDefine(5), nullptr);
  EXPECT_EQ(cfg->FindDefine(1), nullptr);

  // The second call makes nothing.
  ASSERT_FALSE(Run([&] { cfg->CreateDefine(); }).jumped);
  EXPECT_EQ(Insts(entry).size(), 3u);
  EXPECT_EQ(cfg->numRanges, 13);

  // A dead define is not found.
  defs[1]->flags &= ~kInstAlive;
  // The defines stand in the order 4, 3, 2, so defs[1] belongs to register 3. It is still linked
  // into the block; clearing the alive bit alone has to hide it from the lookup.
  EXPECT_EQ(cfg->FindDefine(3), nullptr);
}

TEST_F(NumberingAidCfgUtilities, DefinesBeyondTheFreeRegistersFail) {
  struct Case {
    const char* name;
    int32_t first, last, offset;
  };
  // The first row depends on the real size of the register set: with an offset of bits - 1,
  // register 0 maps to the last bit and register 1 to bit number bits, one past the end.
  const int32_t bits = static_cast<int32_t>(cfg->availablePhysicals->bitCount);
  const Case cases[] = {
      {"the second register is past the sets", 0, 1, bits - 1},
      {"a range at the top of the 32-bit numbers", 0x7FFFFFFE, 0x7FFFFFFF, 0},
      {"a negative offset", 0, 0, -1},
  };
  for (const Case& k : cases) {
    // Every row needs its own shader, because a failing CreateDefine leaves by a jump and may have
    // made part of its defines by then, as in the first row.
    Kind(0);
    Chain({entry, Main(), exit});
    cfg->indexedRange = {k.first, k.last};
    cfg->pixelInputOffset = k.offset;
    const vxtest::JumpResult r = Run([&] { cfg->CreateDefine(); });
    EXPECT_TRUE(r.jumped) << k.name;
    // The jump alone does not say why the compile ended; the result code ties it to running out of
    // registers. In the second row last is the largest int32_t, so a 32-bit counter stepped beyond
    // it would overflow.
    EXPECT_EQ(compiler->resultCode, kResultPreAssignedExhausted) << k.name;
  }
}

}  // namespace
}  // namespace exptest
