// Export merging on a target that lets option flag 63 take effect, in both
// walks: with use lists (the candidates are the value's readers) and without
// (the candidates are the roots, counts moved by hand).
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/export_merge.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Two exports of one value to the same output register are merged into one that writes the
// channels of both, and the other export is removed. Export and PartialWrite build the readers and
// Merge calls the entry point that fits the current walk. Lists has to be set before values are
// read, because Read links its operands differently in the two modes. Besides the merged mask and
// selectors, the tests check that the use count of the value falls by the read that went away.
constexpr int kFlagMergeExports = 63;

struct ExportMerge : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    Allow(true);
  }
  void Allow(bool on) {
    if (on) {
      compiler->SetOptFlag(kFlagMergeExports);
      compiler->target->SetOptFlag(kFlagMergeExports);
    } else {
      // Switching off clears the target's flag and leaves the compiler's set, so the test sees
      // that the target has the last word.
      compiler->target->ResetOptFlag(kFlagMergeExports);
    }
  }
  void Lists(bool on) {
    lists = on;
    if (on) cfg->flags |= kCfgUseLists;
    else cfg->flags &= ~kCfgUseLists;
  }
  IRInst* Read(O::Op op, std::initializer_list<IRInst*> reads) {
    // Without lists the fixture's Put does the linking. With lists SetParm is passed true, which
    // also enters the new instruction among the readers of d.
    if (!lists) return Put(op, reads);
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, true, compiler);
    frag->Append(*i);
    return i;
  }
  // An export of v to output register 2 writing mask through selectors sel.
  IRInst* Export(IRInst* v, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo sel) {
    IRInst* e = Read(O::IrMovFloat, {v});
    e->MarkInstructionAsExport(cfg, O::kRegEC, 2);
    e->operands[0].swizzle = mask;
    e->GetOperand(1)->swizzle = sel;
    return e;
  }
  // v with a partial write of the given channels over it.
  IRInst* PartialWrite(IRInst* v, SwizzleOrMaskInfo mask) {
    IRInst* w = Read(O::IrMovFloat, {Value(), v});
    // Operand 1 is the new data and operand 2 the older value whose other channels show through.
    w->numInputs = 2;
    w->flags |= kInstPartialWrite;
    w->operands[0].swizzle = mask;
    return w;
  }
  void Merge(IRInst* e) {
    ASSERT_FALSE(Run([&] {
                   // The flag here has to agree with kCfgUseLists, which is why Lists changes the
                   // two together.
                   if (lists) MergeExportInstruction(e, cfg);
                   else MergeExportInstructionWithoutUseVectors(e, cfg);
                 }).jumped);
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

  bool lists = false;
};

// In a mask 0 writes a channel and 1 leaves it, so this is y alone. In the selectors below 4 means
// that nothing is read.
const SwizzleOrMaskInfo kY(1, 0, 1, 1);
const SwizzleOrMaskInfo kW(1, 1, 1, 0);
const SwizzleOrMaskInfo kSelX(0, 4, 4, 4);
const SwizzleOrMaskInfo kSelY(4, 1, 4, 4);

TEST_F(ExportMerge, TwoChannelsOfOneValueBecomeOneExportInEitherWalk) {
  for (bool withLists : {false, true}) {
    SCOPED_TRACE(withLists ? "with use lists" : "without use lists");
    Lists(withLists);
    IRInst* v = Value();
    IRInst* e = Export(v, kX, kSelX);
    IRInst* y = Export(v, kY, kSelY);
    // Called on the earlier export, which survives and takes over the channel of the later one.
    Merge(e);
    EXPECT_FALSE(Alive(y));
    EXPECT_TRUE(Alive(e));
    EXPECT_EQ(e->operands[0].swizzle, kXY);
    // Joined channel by channel: x comes from (0, 4, 4, 4) and y from (4, 1, 4, 4).
    EXPECT_EQ(e->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
    EXPECT_EQ(e->GetParm(1), v);
    EXPECT_EQ(Uses(v), 1) << "the removed export's read is released";
    // In this mode the reader list must shrink together with the count, or the removed export
    // would still be found as a reader.
    if (withLists) {
      EXPECT_EQ(v->useList->Count(), 1u);
    }
  }
}

TEST_F(ExportMerge, WhichWritesOfWQualify) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo mask;
    SwizzleOrMaskInfo sel;
    bool merges;
    // Read in the merging case alone; the refused rows are compared with their own mask.
    SwizzleOrMaskInfo merged;
  } cases[] = {
      {"x, y, z and w together never", kXYZW, SwizzleOrMaskInfo(0, 1, 2, 3), false, kXYZW},
      {"w with another channel never", SwizzleOrMaskInfo(0, 1, 1, 0), SwizzleOrMaskInfo(0, 4, 4, 3), false, kXYZW},
      {"w alone does", kW, SwizzleOrMaskInfo(4, 4, 4, 3), true, SwizzleOrMaskInfo(1, 0, 1, 0)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* v = Value();
    IRInst* e = Export(v, t.mask, t.sel);
    // This export would merge by itself, so the outcome depends on how e writes w. For w alone,
    // (1, 1, 1, 0) and (1, 0, 1, 1) join to (1, 0, 1, 0).
    IRInst* y = Export(v, kY, kSelY);
    Merge(e);
    EXPECT_EQ(Alive(y), !t.merges);
    EXPECT_EQ(e->operands[0].swizzle, t.merges ? t.merged : t.mask);
  }
}

TEST_F(ExportMerge, WhatKeepsTwoExportsApart) {
  struct Case {
    const char* name;
    // Null marks the case with the flag off; the others start from a pair that can merge and
    // change one thing.
    void (*spoil)(IRInst* y, IRInst* e);
  } cases[] = {
      {"the flag is off", nullptr},
      {"another output register", [](IRInst* y, IRInst*) { y->operands[0].regNum = 3; }},
      {"a clamp on one", [](IRInst* y, IRInst*) { y->clamp = true; }},
      {"another output shift", [](IRInst* y, IRInst*) { y->resultShift = -1; }},
      {"a negated source on one", [](IRInst* y, IRInst*) { y->GetOperand(1)->flags |= kOperandNegate; }},
      {"an absolute source on one", [](IRInst*, IRInst* e) { e->GetOperand(1)->flags |= kOperandAbs; }},
      {"one channel written from two selectors",
       [](IRInst* y, IRInst*) {
         // Now both write x, e from selector 0 and y from selector 1, and one export cannot hold
         // two sources for a channel.
         y->operands[0].swizzle = kXY;
         y->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 4, 4);
       }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Run for each case, so the flag cleared by the first one is set again for the rest.
    Allow(t.spoil != nullptr);
    IRInst* v = Value();
    IRInst* e = Export(v, kX, kSelX);
    IRInst* y = Export(v, kY, kSelY);
    if (t.spoil != nullptr) t.spoil(y, e);
    Merge(e);
    EXPECT_TRUE(Alive(y));
    EXPECT_EQ(e->operands[0].swizzle, kX);
    // Two readers before and after: a refused merge must not release anything.
    EXPECT_EQ(Uses(v), 2);
  }
}

TEST_F(ExportMerge, AForcedChannelOfEitherSurvivesTheMerge) {
  IRInst* v = Value();
  // E writes x from v and 1.0 into z; Y writes 0.0 into y. A bytewise AND of
  // the masks would lose z and turn y into a plain write.
  IRInst* e = Export(v, SwizzleOrMaskInfo(0, 1, 3, 1), SwizzleOrMaskInfo(0, 4, 4, 4));
  IRInst* y = Export(v, SwizzleOrMaskInfo(1, 2, 1, 1), SwizzleOrMaskInfo(4, 4, 4, 4));
  Merge(e);
  EXPECT_FALSE(Alive(y));
  // In a mask 2 forces 0.0 and 3 forces 1.0. An AND would give 3 & 1 = 1 for z and 1 & 2 = 0 for
  // y; the merge has to keep the 3 and the 2.
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0, 2, 3, 1));
}

TEST_F(ExportMerge, AnOlderValueOfThePartialWriteChainMergesOnlyWhereNoNewerMemberWrote) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo newer;  // what the member between E's source and v writes
    bool merges;
  } cases[] = {
      {"the newer member writes z", SwizzleOrMaskInfo(1, 1, 0, 1), true},
      {"the newer member rewrote y", kY, false},
  };
  for (bool withLists : {false, true}) {
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(t.name) + (withLists ? ", with use lists" : ", without"));
      Lists(withLists);
      IRInst* v = Value();
      // e reads the newer member d while y reads v beneath it, so the merge is right only if d
      // still shows v in channel y. A write of z leaves it visible, a write of y hides it.
      IRInst* d = PartialWrite(v, t.newer);
      IRInst* e = Export(d, kX, kSelX);
      IRInst* y = Export(v, kY, kSelY);
      Merge(e);
      EXPECT_EQ(Alive(y), !t.merges);
      EXPECT_EQ(e->operands[0].swizzle, t.merges ? kXY : kX);
      // v is read by d and by the second export, so a merge leaves the read by d.
      EXPECT_EQ(Uses(v), t.merges ? 1 : 2);
      EXPECT_EQ(e->GetParm(1), d);
    }
  }
}

TEST_F(ExportMerge, LoadsEndTheSearch) {
  // The two exports are the same as in the first test; the load as their source is what stops the
  // merge.
  IRInst* v = Put(O::IrLoadInterp, {});
  IRInst* e = Export(v, kX, kSelX);
  IRInst* y = Export(v, kY, kSelY);
  Merge(e);
  EXPECT_TRUE(Alive(y));
}

TEST_F(ExportMerge, ModifierComparisons) {
  IRInst* v = Value();
  IRInst* a = Put(O::IrAddFloat, {v, v});
  IRInst* b = Put(O::IrAddFloat, {v, v});
  EXPECT_TRUE(SameOutputMods(a, b));
  EXPECT_TRUE(SameSrcMods(a, b, 1));
  b->resultShift = 1;
  EXPECT_FALSE(SameOutputMods(a, b));
  // Reset so that the clamp is the one output difference in the next check.
  b->resultShift = 0;
  b->clamp = true;
  EXPECT_FALSE(SameOutputMods(a, b));
  b->GetOperand(2)->flags |= kOperandAbs;
  // b is still clamped here: source modifiers are compared for the given operand alone, without
  // regard to the output.
  EXPECT_TRUE(SameSrcMods(a, b, 1));
  EXPECT_FALSE(SameSrcMods(a, b, 2));
  // The swizzle counts as a source modifier too.
  b->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  EXPECT_FALSE(SameSrcMods(a, b, 1));
  // A phi carries no modifiers whatever its flag bits say.
  IRInst* p = Put(O::IrPhi, {v});
  IRInst* q = Put(O::IrPhi, {v});
  p->GetOperand(1)->flags |= kOperandNegate;
  EXPECT_TRUE(SameSrcMods(p, q, 1));
}

TEST_F(ExportMerge, ValidateReferencesComparesTheCountAboveTheBaseWithTheList) {
  cfg->flags |= kCfgUseLists;
  lists = true;
  IRInst* v = Value();
  // The number of uses is the count minus the base, and nothing below the base. So 40 agrees with
  // an empty list, while 101 means one use that the list does not have.
  cfg->useCountBase = 100;
  v->useCount = 40;  // below the base: no uses
  EXPECT_TRUE(ValidateReferences(v, cfg, true));
  v->useCount = 101;
  EXPECT_FALSE(ValidateReferences(v, cfg, true));
  // The same mismatch is accepted when the last argument is false.
  EXPECT_TRUE(ValidateReferences(v, cfg, false));
  v->useCount = 100;
  // Adds a list entry and raises the count to 101, so the two agree again.
  Read(O::IrMovFloat, {v});
  EXPECT_TRUE(ValidateReferences(v, cfg, true));
}

}  // namespace
