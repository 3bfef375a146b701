// Shader input and output preparation: the default pixel export and the
// depth clamp, split exports, implicit inputs, the projections of indexed
// output sets and the index offsets.
#include <climits>

#include "prep_fixture.h"

namespace cfgtest {
namespace {

using OpTables::RegType;

constexpr SwizzleOrMaskInfo kAll(0u);
constexpr SwizzleOrMaskInfo Mask(int x, int y, int z, int w) { return SwizzleOrMaskInfo(x, y, z, w); }

struct ShaderIoTest : PrepFixture {
  VRegInfo* Reg(RegType t, int n) { return table()->FindOrCreate(t, n, 0); }
  // An instruction writing (t, n) under mask, appended to b.
  IRInst* Write(OpTables::Op op, RegType t, int n, SwizzleOrMaskInfo mask, Block* b) {
    IRInst* i = New(op);
    VRegInfo* r = Reg(t, n);
    i->SetOperandWithVReg(0, r);
    i->operands[0].swizzle = mask;
    r->BumpDefs(i);
    b->Append(*i);
    return i;
  }
  static int Count(Vector<IRInst*>* v, const IRInst* i) {
    int n = 0;
    for (uint32_t k = 0; k < v->Count(); ++k) n += (*v)[k] == i;
    return n;
  }
  // Turns option flag n on, capability included.
  void Flag(int n) {
    prep->SetOptFlag(n);
    compiler->SetOptFlag(n);
  }
  vxtest::JumpResult Implicit() {
    return Run([this] { cfg->AddImplicitInputs(); });
  }
};

// ------------------------------------------------------- pixel import/export

TEST_F(ShaderIoTest, PixelShaderWithoutOutputsGetsAZeroColourExport) {
  Shader(1);
  ASSERT_FALSE(Run([this] { cfg->ProcessPixelImportExport(); }).jumped);
  std::vector<IRInst*> insts = Insts(exit);
  ASSERT_EQ(insts.size(), 1u);
  IRInst* e = insts[0];
  EXPECT_EQ(e->opInfo->opcode, static_cast<uint32_t>(OpTables::IrExportFloat));
  EXPECT_EQ(e->operands[0].regType, static_cast<uint32_t>(OpTables::kRegEC));
  EXPECT_EQ(e->operands[0].regNum, 0);
  EXPECT_EQ(e->operands[0].swizzle, kAll);
  EXPECT_EQ(e->kindData[4], static_cast<uint32_t>(OpTables::kRegEC));
  EXPECT_EQ(cfg->colorExport, e);
  EXPECT_EQ(prep->recorded, e);
  // The source reads the literal register and is one of its readers.
  VRegInfo* k = e->operands[1].reg;
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->type, OpTables::kRegK);
  EXPECT_EQ(Count(k->uses, e), 1);
}

TEST_F(ShaderIoTest, DepthOnlyPixelShaderKeepsItsExports) {
  Shader(1);
  Reg(OpTables::kRegEZ, 0);  // the depth output makes its own export
  ASSERT_NE(cfg->depthExport, nullptr);
  std::vector<IRInst*> before = Insts(exit);
  ASSERT_FALSE(Run([this] { cfg->ProcessPixelImportExport(); }).jumped);
  EXPECT_EQ(Insts(exit), before);
  EXPECT_EQ(cfg->colorExport, nullptr);
  EXPECT_EQ(prep->recorded, nullptr);
}

TEST_F(ShaderIoTest, DepthClampIsBuiltBeforeTheDepthExport) {
  // max(d, h) * g + d * g with h just above 0.5 and g just below 1.0, the
  // first two results clamped to [0, 1].
  prep->featureBits |= 0x4000;
  Shader(1);
  Reg(OpTables::kRegEZ, 0);
  IRInst* e = cfg->depthExport;
  VRegInfo* d = e->operands[1].reg;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Count(d->uses, e), 1);
  ASSERT_FALSE(Run([this] { cfg->ProcessPixelImportExport(); }).jumped);
  std::vector<IRInst*> insts = Insts(exit);
  ASSERT_EQ(insts.size(), 4u);
  IRInst* t1 = insts[0];
  IRInst* t2 = insts[1];
  IRInst* t3 = insts[2];
  EXPECT_EQ(insts[3], e);
  struct Step {
    IRInst* inst;
    OpTables::Op op;
    bool clamp;
  };
  for (Step s : {Step{t1, OpTables::IrMaxFloat, true}, Step{t2, OpTables::IrMulFloat, true},
                 Step{t3, OpTables::IrMulAddFloat, false}}) {
    EXPECT_EQ(s.inst->opInfo->opcode, static_cast<uint32_t>(s.op));
    EXPECT_EQ(s.inst->clamp, s.clamp);
    EXPECT_EQ(s.inst->operands[0].regType, static_cast<uint32_t>(OpTables::kRegR));
    EXPECT_LT(s.inst->operands[0].regNum, 0);  // an internal temporary
    EXPECT_EQ(s.inst->operands[0].swizzle, kAll);
    EXPECT_EQ(Count(s.inst->operands[0].reg->defs, s.inst), 1);
  }
  // The constants by their bits, in channel x.
  auto constX = [](IRInst* i, int k) {
    auto* reg = static_cast<FixedValue*>(i->GetOperand(k)->reg);
    return GetKonst(reg->loadInst, i->GetOperand(k)->swizzle[0]).value;
  };
  EXPECT_EQ(t1->operands[1].reg, d);
  EXPECT_EQ(constX(t1, 2), 0x3F000001u);
  EXPECT_EQ(t2->operands[1].reg, d);
  EXPECT_EQ(constX(t2, 2), 0x3F7FFFFFu);
  EXPECT_EQ(t3->operands[1].reg, t1->operands[0].reg);
  EXPECT_EQ(t3->operands[1].swizzle, ScalarSwizzle[0]);
  EXPECT_EQ(constX(t3, 2), 0x3F7FFFFFu);
  EXPECT_EQ(t3->operands[3].reg, t2->operands[0].reg);
  EXPECT_EQ(t3->operands[3].swizzle, ScalarSwizzle[0]);
  // The export reads t3 and is listed among its readers only.
  EXPECT_EQ(e->operands[1].reg, t3->operands[0].reg);
  EXPECT_EQ(e->operands[1].regNum, t3->operands[0].regNum);
  EXPECT_EQ(Count(t3->operands[0].reg->uses, e), 1);
  EXPECT_EQ(Count(d->uses, e), 0);
}

// ------------------------------------------------------------ split exports

TEST_F(ShaderIoTest, ExportsSplitByFlags63And65) {
  struct Case {
    int flag;
    SwizzleOrMaskInfo mask;
    std::vector<uint32_t> masks;  // the exports in order, the original last
  };
  const Case cases[] = {
      // x, z, w: x-only and z-only copies before the w-only export.
      {65, Mask(0, 1, 0, 0), {ScalarMask[0].Value(), ScalarMask[2].Value(), ScalarMask[3].Value()}},
      // A forced channel is exported as written.
      {65, Mask(2, 1, 1, 0), {ScalarMask[0].Value(), ScalarMask[3].Value()}},
      {65, Mask(1, 0, 1, 1), {Mask(1, 0, 1, 1).Value()}},
      // x, y, w: the x, y copy before the w-only export.
      {63, Mask(0, 0, 1, 0), {Mask(0, 0, 1, 1).Value(), ScalarMask[3].Value()}},
      {63, Mask(0, 0, 0, 1), {Mask(0, 0, 0, 1).Value()}},
      {63, Mask(1, 1, 1, 0), {ScalarMask[3].Value()}},
  };
  for (const Case& k : cases) {
    NewShader(1);
    compiler->ResetOptFlag(63);
    compiler->ResetOptFlag(65);
    Flag(k.flag);
    IRInst* e = New(OpTables::IrExportFloat);
    e->operands[0].regType = OpTables::kRegEC;
    e->operands[0].regNum = 1;
    e->operands[0].swizzle = k.mask;
    VRegInfo* src = Reg(OpTables::kRegR, 7);
    e->SetOperandWithVReg(1, src);
    src->BumpUses(1, e);
    exit->Append(*e);
    ASSERT_FALSE(Run([this] { cfg->MaybeSplitExports(); }).jumped);
    std::vector<IRInst*> insts = Insts(exit);
    ASSERT_EQ(insts.size(), k.masks.size()) << k.flag << " " << k.mask.Value();
    EXPECT_EQ(insts.back(), e);
    for (size_t i = 0; i < insts.size(); ++i) {
      EXPECT_EQ(insts[i]->operands[0].swizzle.Value(), k.masks[i]) << k.flag << " export " << i;
      EXPECT_EQ(insts[i]->operands[1].reg, src);
      // Every copy is a root and a reader of the source.
      EXPECT_TRUE(Holds(cfg->rootSet, insts[i]));
      EXPECT_EQ(Count(src->uses, insts[i]), 1);
    }
  }
}

TEST_F(ShaderIoTest, ZenthoCapabilitiesVetoSplitting) {
  Shader(1);
  compiler->SetOptFlag(63);
  compiler->SetOptFlag(65);
  IRInst* e = New(OpTables::IrExportFloat);
  e->operands[0].regType = OpTables::kRegEC;
  e->operands[0].swizzle = Mask(0, 1, 0, 0);
  exit->Append(*e);
  ASSERT_FALSE(Run([this] { cfg->MaybeSplitExports(); }).jumped);
  EXPECT_EQ(Insts(exit), std::vector<IRInst*>{e});
  EXPECT_EQ(e->operands[0].swizzle, Mask(0, 1, 0, 0));
}

// ---------------------------------------------------------- implicit inputs

TEST_F(ShaderIoTest, PartialWritesGetTheirOldValueAsLastInput) {
  struct Case {
    OpTables::Op op;
    SwizzleOrMaskInfo mask;
    bool gets;
  };
  const Case cases[] = {
      {OpTables::IrAddFloat, Mask(0, 0, 1, 1), true},
      {OpTables::IrAddFloat, kAll, false},
      // A forced channel is written.
      {OpTables::IrAddFloat, Mask(0, 2, 3, 0), false},
      {OpTables::IrLoadInterp, Mask(0, 0, 1, 1), false},
  };
  for (const Case& k : cases) {
    NewShader(0);
    Block* b = AddBlock();
    IRInst* i = Write(k.op, OpTables::kRegR, 5, k.mask, b);
    int inputs = i->numInputs;
    ASSERT_FALSE(Implicit().jumped);
    VRegInfo* r = Reg(OpTables::kRegR, 5);
    if (!k.gets) {
      EXPECT_EQ(i->numInputs, inputs) << k.op;
      EXPECT_EQ(Count(r->uses, i), 0) << k.op;
      continue;
    }
    ASSERT_EQ(i->numInputs, inputs + 1);
    EXPECT_EQ(i->GetOperand(i->numInputs)->reg, r);
    EXPECT_TRUE(i->flags & kInstPartialWrite);
    EXPECT_EQ(Count(r->uses, i), 1);
  }
}

TEST_F(ShaderIoTest, DataShareInputIsAddedOnce) {
  Shader(0);
  Block* b = AddBlock();
  VRegInfo* lds = Reg(OpTables::kRegLDS, 0);
  // An LDS read that already reads LDS 0, one that does not, and one whose
  // destination is an output slot.
  IRInst* reads = Write(OpTables::IrLDSRead, OpTables::kRegR, 1, kAll, b);
  reads->SetOperandWithVReg(1, lds);
  lds->BumpUses(1, reads);
  IRInst* plain = Write(OpTables::IrLDSRead, OpTables::kRegR, 2, kAll, b);
  IRInst* slot = Write(OpTables::IrLDSRead, OpTables::kRegR, 3, kAll, b);
  slot->flags |= kInstOutputSlot;
  int slotInputs = slot->numInputs;
  ASSERT_FALSE(Implicit().jumped);
  EXPECT_EQ(reads->GetOperand(reads->numInputs)->reg, lds);
  EXPECT_EQ(Count(lds->uses, reads), 1);
  EXPECT_EQ(plain->GetOperand(plain->numInputs)->reg, lds);
  EXPECT_EQ(Count(lds->uses, plain), 1);
  EXPECT_EQ(slot->numInputs, slotInputs);
  EXPECT_EQ(Count(lds->uses, slot), 0);
}

TEST_F(ShaderIoTest, TextureKillWritesTxkAndBecomesARoot) {
  Shader(1);
  Block* b = AddBlock();
  IRInst* kill = Write(OpTables::IrFetchTextureMapKill, OpTables::kRegR, 4, kAll, b);
  cfg->RemoveFromRootSet(kill);
  ASSERT_FALSE(Implicit().jumped);
  VRegInfo* txk = Reg(OpTables::kRegTXK, 0);
  EXPECT_EQ(kill->operands[0].reg, txk);
  EXPECT_EQ(kill->operands[0].regType, static_cast<uint32_t>(OpTables::kRegTXK));
  EXPECT_EQ(Count(txk->defs, kill), 1);
  EXPECT_TRUE(kill->flags & kInstRoot);
  EXPECT_TRUE(Holds(cfg->rootSet, kill));
}

// --------------------------------------------------- indexed output expansion

struct ShaderIoIndexedTest : ShaderIoTest {
  // A vertex shader writing its indexed output set over first..last.
  IRInst* Setup(int first, int last) {
    Shader(0);
    cfg->indexedRange = {first, last};
    cfg->indexedOutputElementType = OpTables::kRegPIVO;
    block = AddBlock();
    return Write(OpTables::IrMovFloat, OpTables::kRegOLI, 0, Mask(0, 0, 1, 1), block);
  }
  // A new current CFG, not yet prepared.
  void Fresh() {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
  }
  // The projections standing after i.
  std::vector<IRInst*> Projections(IRInst* i) {
    std::vector<IRInst*> out;
    for (DListLink* p = i->next; p != block->exitInst; p = p->next) {
      auto* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (inst->opInfo->opcode == OpTables::IrProjection) out.push_back(inst);
    }
    return out;
  }
  Block* block = nullptr;
};

TEST_F(ShaderIoIndexedTest, ElementsGetProjectionsOnConsecutiveRegisters) {
  IRInst* w = Setup(2, 4);
  VRegInfo* set = w->operands[0].reg;
  ASSERT_FALSE(Implicit().jumped);
  std::vector<IRInst*> projs = Projections(w);
  ASSERT_EQ(projs.size(), 3u);
  EXPECT_EQ(static_cast<IRInst*>(static_cast<DListNode*>(w->next)), projs[0]);
  for (int k = 0; k < 3; ++k) {
    IRInst* p = projs[k];
    VRegInfo* r = p->operands[0].reg;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(p->destRelOffset, static_cast<uint32_t>(2 + k));
    EXPECT_EQ(r->name, 2 + k);
    EXPECT_TRUE(r->flags & kVRegPreassigned);
    EXPECT_EQ(p->operands[0].swizzle, Mask(0, 0, 1, 1));
    EXPECT_EQ(Count(r->defs, p), 1);
    EXPECT_EQ(p->operands[1].reg, set);
    EXPECT_EQ(Count(set->uses, p), 1);
    EXPECT_EQ(p->GetOperand(2)->reg, r);
    EXPECT_EQ(Count(r->uses, p), 1);
    EXPECT_FALSE(Available(2 + k));
    EXPECT_FALSE(Allocatable(2 + k));
    // The element's export stays where it is.
    VRegInfo* element = table()->Find(OpTables::kRegPIVO, 2 + k, 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetExportInst()->directExport, 1);
  }
  EXPECT_TRUE(Available(1));
  EXPECT_TRUE(Available(5));
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);
  EXPECT_TRUE(cfg->rangeFlags & 0x1);
}

TEST_F(ShaderIoIndexedTest, EmptyRangeGivesNoProjection) {
  IRInst* w = Setup(4, 2);
  ASSERT_FALSE(Implicit().jumped);
  EXPECT_TRUE(Projections(w).empty());
  EXPECT_FALSE(cfg->flags & kCfgPreassigned);
}

TEST_F(ShaderIoIndexedTest, RangeBeyondTheRegisterSetsFailsWith3WithoutRetry) {
  IRInst* w = Setup(0, INT_MAX);
  compiler->retry.retryRequested = 1;
  auto r = Implicit();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  EXPECT_EQ(compiler->retry.retryRequested, 0);
  EXPECT_LE(Projections(w).size(), 64u);
}

TEST_F(ShaderIoIndexedTest, RangeEndingAtTheLargestIndexTerminates) {
  // Without registers to fix the three elements are expanded and the walk
  // ends; with them the first element already lies beyond the sets.
  IRInst* w = Setup(INT_MAX - 2, INT_MAX);
  prep->indexedViaGpr = false;
  ASSERT_FALSE(Implicit().jumped);
  std::vector<IRInst*> projs = Projections(w);
  ASSERT_EQ(projs.size(), 3u);
  EXPECT_EQ(projs[2]->destRelOffset, static_cast<uint32_t>(INT_MAX));

  Fresh();
  w = Setup(INT_MAX - 2, INT_MAX);
  prep->indexedViaGpr = true;
  uint32_t before = cfg->availablePhysicals->Words()[0];
  EXPECT_EQ(Implicit().code, kResultRegisterAllocation);
  EXPECT_TRUE(Projections(w).empty());
  EXPECT_EQ(cfg->availablePhysicals->Words()[0], before);
}

TEST_F(ShaderIoIndexedTest, RetryPathOnTargetsWithScratchMemory) {
  // Flag 0x8000: a register at the temporary limit runs the retry ladder for
  // code 3, unless pre-assigned values already go to scratch memory.
  for (bool toScratch : {false, true}) {
    Fresh();
    IRInst* w = Setup(0, 3);
    prep->featureBits |= 0x8000;
    prep->tempLimit = 2;
    RetryManager& retry = compiler->retry;
    retry.owner = compiler;
    compiler->retryLimit = 32;
    retry.retries = 0;
    retry.markExecFrequencies = 0;
    retry.minimizeRegisters = 0;
    retry.preAssignedToScratch = toScratch ? 1 : 0;
    auto r = Implicit();
    if (toScratch) {
      EXPECT_FALSE(r.jumped);
      EXPECT_EQ(Projections(w).size(), 4u);
      continue;
    }
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultRegisterAllocation);
    EXPECT_EQ(Projections(w).size(), 2u);
    EXPECT_EQ(retry.retryRequested, 1);
    EXPECT_EQ(retry.minimizeRegisters, 1);
  }
}

// ------------------------------------------------------------- index offsets

TEST_F(ShaderIoTest, IndexOffsetsReachIndexedAccesses) {
  Shader(0);
  Block* b = AddBlock();
  cfg->rangeFlags = 0x2;
  cfg->vertexInputOffset = 1;
  cfg->pixelInputOffset = 5;  // a vertex shader's output offset
  cfg->tempOffset = 7;
  IRInst* out = Write(OpTables::IrMovFloat, OpTables::kRegOLI, 0, kAll, b);
  IRInst* temp = Write(OpTables::IrMovFloat, OpTables::kRegTRI, 0, kAll, b);
  IRInst* plain = Write(OpTables::IrMovFloat, OpTables::kRegR, 3, kAll, b);
  IRInst* load = Write(OpTables::IrMovFloat, OpTables::kRegVLI, 0, kAll, b);
  IRInst* reader = Write(OpTables::IrMovFloat, OpTables::kRegR, 4, kAll, b);
  reader->SetOperandWithVReg(1, Reg(OpTables::kRegVLI, 0));
  ASSERT_FALSE(Run([this] { cfg->AddIndexArrayOffset(); }).jumped);
  EXPECT_EQ(out->destRelOffset, 5u);
  EXPECT_EQ(temp->destRelOffset, 7u);
  EXPECT_EQ(plain->destRelOffset, 0u);
  // The definition of the loop-indexed input the reader reads.
  EXPECT_EQ(load->destRelOffset, 1u);

  // Pixel shaders have no output offset; without any offset nothing moves.
  NewShader(1);
  b = AddBlock();
  cfg->rangeFlags = 0x1;
  cfg->pixelInputOffset = 0;
  out = Write(OpTables::IrMovFloat, OpTables::kRegOLI, 0, kAll, b);
  out->destRelOffset = 3;
  ASSERT_FALSE(Run([this] { cfg->AddIndexArrayOffset(); }).jumped);
  EXPECT_EQ(out->destRelOffset, 3u);
}

}  // namespace
}  // namespace cfgtest
