// The small rewrites made on a numbered instruction: the level-zero sample,
// the narrowing of a result that repeats values, and the subtract form of a
// float add with its readers compensated.
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

// Zentho answering that every opcode is supported, so that the level-zero
// samples exist.
struct LevelZeroTarget : Zentho {
  LevelZeroTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool IsOpcodeSupported(OpTables::Op, Compiler*) override { return true; }
};

struct NumberingAidSampleLevelZero : SsaFixture {
  void TearDown() override {
    if (realTarget != nullptr) compiler->target = realTarget;
    realTarget = nullptr;
    SsaFixture::TearDown();
  }
  void UseLevelZeroTarget() {
    realTarget = compiler->target;
    target = new (storage) LevelZeroTarget(compiler, realTarget);
    compiler->target = target;
  }
  // entry -> b -> exit; b: t1 = (0.5, 0.25, 0.75, lod); t2 = sample(t1).
  // The rewrite runs where numbering hands the sample to the rules.
  void Number(O::Op op, float lod) {
    Block* b = Main();
    Chain({entry, b, exit});
    Literal(b, Temp(1), 0.5f, 0.25f, 0.75f, lod);
    sample = Op(b, op, Temp(2), {Temp(1)});
    g_sample = sample;
    g_converted = -1;
    log.onValueNumber = [](CFG*, int, int, CurrentValue*& cv) {
      if (cv->inst == g_sample) g_converted = cv->ConvertSampleLToSampleLZ() ? 1 : 0;
    };
    ASSERT_FALSE(Build().jumped);
    ASSERT_NE(g_converted, -1) << "the sample was numbered";
  }
  static inline IRInst* g_sample = nullptr;
  static inline int g_converted = -1;
  IRInst* sample = nullptr;
  HwLimits* realTarget = nullptr;
  LevelZeroTarget* target = nullptr;
  alignas(LevelZeroTarget) unsigned char storage[sizeof(LevelZeroTarget)];
};

TEST_F(NumberingAidSampleLevelZero, KnownZeroLevelGivesTheLevelZeroForm) {
  struct Case {
    const char* name;
    O::Op op;
    float lod;
    bool supported;
    bool converted;
    O::Op result;
    SwizzleOrMaskInfo swizzle;  // operand 1 afterwards
  };
  const SwizzleOrMaskInfo xyzw(0, 1, 2, 3);
  const Case cases[] = {
      {"-0.0", O::IrSample_L_EXT, -0.0f, true, true, O::IrSample_LZ_EXT, SwizzleOrMaskInfo(0, 1, 2, 4)},
      {"+0.0", O::IrSampleL, 0.0f, true, true, O::IrSampleLZ, SwizzleOrMaskInfo(0, 1, 2, 4)},
      // (A level equal to another channel would let the swizzle read that
      // channel instead, so it is one of its own.)
      {"0.625 stays", O::IrSample_L_EXT, 0.625f, true, false, O::IrSample_L_EXT, xyzw},
      // Compare and level: the compare value moves from z to w.
      {"compare", O::IrSampleCL, 0.0f, true, true, O::IrSampleCLZ, SwizzleOrMaskInfo(0, 1, 4, 2)},
      {"compare extension", O::IrSampleCL_EXT, -0.0f, true, true, O::IrSampleCLZ_EXT, SwizzleOrMaskInfo(0, 1, 4, 2)},
      {"Zentho has no level-zero forms", O::IrSample_L_EXT, 0.0f, false, false, O::IrSample_L_EXT, xyzw},
  };
  for (const Case& k : cases) {
    Fresh();
    if (realTarget == nullptr) UseLevelZeroTarget();
    compiler->target = k.supported ? target : realTarget;
    Number(k.op, k.lod);
    EXPECT_EQ(g_converted, k.converted ? 1 : 0) << k.name;
    EXPECT_EQ(sample->opInfo->opcode, static_cast<uint32_t>(k.result)) << k.name;
    EXPECT_EQ(sample->operands[1].swizzle, k.swizzle) << k.name;
  }
}

TEST(NumberingAidLevelZeroTable, OneTableForBothRewrites) {
  // The compare-with-extension sample keeps its compare and extension.
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSampleCL_EXT), O::IrSampleCLZ_EXT);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSampleCL), O::IrSampleCLZ);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSample_L_CA), O::IrSample_LZ_CA);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSampleCL_CA), O::IrSampleCLZCA);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSample_L_EXT), O::IrSample_LZ_EXT);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrSampleL), O::IrSampleLZ);
  EXPECT_EQ(OpcodeInfo::LevelZeroSample(O::IrFetchTextureLOD), O::IrSampleLZ);
}

// Records built on hand-made instructions of entry -> b -> c -> exit.
struct NumberingAidResultAndSubtract : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    b = Main();
    c = Main();
    Chain({entry, b, c, exit});
  }
  Block* b = nullptr;
  Block* c = nullptr;
};

TEST_F(NumberingAidResultAndSubtract, RepeatedResultValues) {
  IRInst* add = Add(b, Temp(2), Temp(1), Temp(1));
  CurrentValue cv(add, compiler);
  struct Case {
    int32_t vn[4];
    bool redundant;
  };
  const Case cases[] = {
      {{2, 2, 2, 2}, true},  // every channel unwritten
      {{10, 11, 12, 13}, false},
      {{10, 11, 12, 10}, true},
      {{10, 11, 11, 13}, true},
  };
  for (const Case& k : cases) {
    for (int ch = 0; ch < 4; ++ch) cv.result.vn[ch] = k.vn[ch];
    EXPECT_EQ(cv.ResultHasRedundancies(), k.redundant) << k.vn[0] << k.vn[1] << k.vn[2] << k.vn[3];
  }
}

TEST_F(NumberingAidResultAndSubtract, RepeatedValuesAreComputedOnceAndCopied) {
  VRegInfo* t2 = Temp(2);
  IRInst* add = Add(b, t2, Temp(1), Temp(1));
  IRInst* later = Add(b, Temp(3), t2, t2);
  CurrentValue cv(add, compiler);
  const int32_t vns[4] = {10, 11, 10, 11};
  for (int ch = 0; ch < 4; ++ch) cv.result.vn[ch] = vns[ch];
  const uint32_t folds = cfg->foldCount;
  bool done = false;
  ASSERT_FALSE(Run([&] { done = cv.SimplifyResultAndAddCopy(); }).jumped);
  EXPECT_TRUE(done);
  EXPECT_EQ(cfg->foldCount, folds + 1);
  // x and y written; z and w not.
  EXPECT_EQ(add->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
  std::vector<IRInst*> insts = Insts(b);
  ASSERT_EQ(insts.size(), 3u);
  EXPECT_EQ(insts[0], add);
  EXPECT_EQ(insts[2], later);
  IRInst* mov = insts[1];
  EXPECT_EQ(mov->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(mov->operands[0].reg, t2);
  EXPECT_EQ(mov->operands[1].reg, t2);
  EXPECT_EQ(mov->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 0));
  EXPECT_EQ(mov->operands[1].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
  EXPECT_EQ(mov->block, b);
  // Its uses and definition are built.
  EXPECT_TRUE(Holds(t2->uses, mov));
  EXPECT_TRUE(Holds(t2->defs, mov));
}

TEST_F(NumberingAidResultAndSubtract, SubtractFormAndItsReaders) {
  VRegInfo* t1 = Temp(1);
  VRegInfo* t2 = Temp(2);
  VRegInfo* t3 = Temp(3);
  IRInst* add = Add(b, t3, t1, t2);
  add->operands[1].flags |= kOperandNegate;
  CurrentValue cv(add, compiler);
  bool temp = false;
  ASSERT_FALSE(Run([&] { temp = cv.CanonicalizeSubtract(b); }).jumped);
  EXPECT_TRUE(temp);
  EXPECT_EQ(add->operands[1].flags & kOperandNegate, 0u);
  EXPECT_NE(add->operands[2].flags & kOperandNegate, 0u);
  EXPECT_NE(add->flags & 0x200000u, 0u);
  ASSERT_NE(b->negatedRegs, nullptr);
  EXPECT_TRUE(b->negatedRegs->Test(static_cast<uint64_t>(t3->tempIndex)));

  // Readers in c, which b dominates on the current path (b at depth 0, c
  // at 1): the plain reader's negate flips, the one with an absolute value
  // keeps it, a phi's is set.
  b->defRegs = Vector<VRegInfo*>::Create(ir);
  b->defRegs->Append(t3);
  cfg->scopeBlocks = Vector<Block*>::Create(ir);
  cfg->scopeBlocks->Append(b);
  cfg->scopeBlocks->Append(c);
  IRInst* plain = Add(c, Temp(4), t3, t1);
  IRInst* withAbs = Add(c, Temp(5), t3, t1);
  withAbs->operands[1].flags |= kOperandAbs;
  IRInst* negated = Add(c, Temp(6), t3, t1);
  negated->operands[1].flags |= kOperandNegate;
  IRInst* phi = Op(c, O::IrPhi, Temp(7), {t3, t1});
  phi->numInputs = 2;
  struct Case {
    const char* name;
    IRInst* reader;
    uint32_t operand1;  // negate and abs of operand 1 afterwards
  };
  const Case cases[] = {
      {"plain reader", plain, kOperandNegate},
      {"absolute value", withAbs, kOperandAbs},
      {"already negated", negated, 0},
      {"phi", phi, kOperandNegate},
  };
  for (const Case& k : cases) {
    CurrentValue reader(k.reader, compiler);
    ASSERT_FALSE(Run([&] { reader.PullNegateFromDef(1, 0); }).jumped) << k.name;
    EXPECT_EQ(k.reader->operands[1].flags & (kOperandNegate | kOperandAbs), k.operand1) << k.name;
    // t1 was never negated by a subtract.
    EXPECT_EQ(k.reader->operands[2].flags & kOperandNegate, 0u) << k.name;
  }
  // A path that does not reach b's depth sees nothing.
  CurrentValue again(plain, compiler);
  ASSERT_FALSE(Run([&] { again.PullNegateFromDef(1, 1); }).jumped);
  EXPECT_NE(plain->operands[1].flags & kOperandNegate, 0u);
}

TEST_F(NumberingAidResultAndSubtract, OtherInstructionsClearTheNegatedBit) {
  VRegInfo* t3 = Temp(3);
  struct Case {
    const char* name;
    O::Op op;
    bool clamp;
    bool bothNegated;
  };
  const Case cases[] = {
      {"clamped add", O::IrAddFloat, true, false},
      {"both operands negated", O::IrAddFloat, false, true},
      {"a multiply", O::IrMulFloat, false, false},
  };
  for (const Case& k : cases) {
    // First a subtract sets the bit, then the other instruction writes t3.
    IRInst* sub = Add(b, t3, Temp(1), Temp(2));
    sub->operands[1].flags |= kOperandNegate;
    CurrentValue s(sub, compiler);
    ASSERT_FALSE(Run([&] { s.CanonicalizeSubtract(b); }).jumped);
    ASSERT_TRUE(b->negatedRegs->Test(static_cast<uint64_t>(t3->tempIndex))) << k.name;
    IRInst* other = Op(b, k.op, t3, {Temp(1), Temp(2)});
    other->clamp = k.clamp;
    other->operands[1].flags |= kOperandNegate;
    if (k.bothNegated) other->operands[2].flags |= kOperandNegate;
    CurrentValue o(other, compiler);
    bool temp = false;
    ASSERT_FALSE(Run([&] { temp = o.CanonicalizeSubtract(b); }).jumped) << k.name;
    EXPECT_TRUE(temp) << k.name;
    EXPECT_FALSE(b->negatedRegs->Test(static_cast<uint64_t>(t3->tempIndex))) << k.name;
    EXPECT_NE(other->operands[1].flags & kOperandNegate, 0u) << k.name << ": unchanged";
    EXPECT_EQ(other->flags & 0x200000u, 0u) << k.name;
  }
  // A destination that is not a temporary: nothing, and false.
  // (Built by hand: entering it in a block would give the export a
  // temporary.)
  IRInst* out = New(O::IrAddFloat);
  out->SetOperandWithVReg(0, Reg(O::kRegEP, 0));
  out->SetOperandWithVReg(1, Temp(1));
  out->SetOperandWithVReg(2, Temp(2));
  out->operands[1].flags |= kOperandNegate;
  ASSERT_FALSE(out->operands[0].reg->IsTemp());
  CurrentValue e(out, compiler);
  bool temp = true;
  ASSERT_FALSE(Run([&] { temp = e.CanonicalizeSubtract(b); }).jumped);
  EXPECT_FALSE(temp);
  EXPECT_NE(out->operands[1].flags & kOperandNegate, 0u);
}

}  // namespace
