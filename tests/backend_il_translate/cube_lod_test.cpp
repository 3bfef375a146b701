// Cube-map face coordinates and the lowering of gradient samples into
// explicit-level samples.
#include <cmath>
#include <map>

#include "backend/il/il_cube_lod.h"
#include "ir_evaluator.h"
#include "translate_fixture.h"

using namespace trt;

namespace {

// Kind values as the resource table stores them. The cube map's value, 4, is written out in the
// one case that uses it.
constexpr uint32_t kKind1d = 1;
constexpr uint32_t kKind2d = 2;
constexpr uint32_t kKind3d = 3;
constexpr int32_t kResource = 2;

// Swizzle bytes x, y, z, w.
constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 8 | z << 16 | w << 24; }

// The lowering tests build a block, set the resource's kind and append a gradient sample.
// ConvertSampleGToSampleL then places the level computation and an explicit-level sample ahead of
// that sample, where Before collects them. Some tests look at the instructions after Run has
// returned, so the arena must keep them until then.
class CubeLodTest : public TranslateTest {
 protected:
  Block* NewBlock() {
    Block* b = new (IrArena()) Block(c);
    // Placed ahead of the exit block, so the new block belongs to the graph the lowering works on.
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  }
  // The table is a flat array with six words per resource and the kind in the second: resource 2
  // has its kind in word 6 * 2 + 1 = 13. The kind must be set before the lowering, which chooses
  // its instructions by it.
  void SetKind(int32_t r, uint32_t kind) { static_cast<uint32_t*>(cfg->resourceTable)[6 * r + 1] = kind; }

  // A gradient sample of resource kResource reading coordinate and
  // gradients through the given operands, the last in its block.
  IRInst* GradientSample(Block* b, Op op, VRegInfo* coord, VRegInfo* gx, VRegInfo* gy) {
    IRInst* s = Inst(op);
    s->kindData[0] = kResource;
    s->SetOperandWithVReg(0, NewTemp());
    // On operand 0, the destination, this field is a write mask and not a swizzle.
    s->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    // The inputs count from 1: the coordinate, then the x gradient and the y gradient. Tests that
    // change one operand afterwards rely on this order.
    s->SetOperandWithVReg(1, coord);
    s->SetOperandWithVReg(2, gx);
    s->SetOperandWithVReg(3, gy);
    cfg->BUAndDAppendValidate(s, b);
    return s;
  }
};

// Every instruction ahead of the sample.
std::vector<IRInst*> Before(const Block* b, const IRInst* sample) {
  // Stops at the given sample. After a lowering the last entry is therefore the explicit-level
  // sample, with the level computation in front of it.
  std::vector<IRInst*> out;
  for (IRInst* i : BlockInsts(b)) {
    if (i == sample) break;
    out.push_back(i);
  }
  return out;
}

TEST_F(CubeLodTest, CubeMapFetchGetsFaceCoordinatesInFourInstructions) {
  std::vector<Want> want;
  std::vector<IRInst*> got;
  int32_t q = 0, t1 = 0, t2 = 0;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              Block* b = NewBlock();
              VRegInfo* coord = NewTemp();
              VRegInfo* regs[2] = {NewTemp(), NewTemp()};
              q = coord->GetEffectiveName();
              t1 = regs[0]->GetEffectiveName();
              t2 = regs[1]->GetEffectiveName();
              cfg->ExpandForCubeMap(IL_OP_TEXLDD, coord, regs, 0, 1, b);
              got = BlockInsts(b);
              // The further sources are left as they were.
              EXPECT_EQ(regs[0]->GetEffectiveName(), t1);
              EXPECT_EQ(regs[1]->GetEffectiveName(), t2);
            }),
            kCaseDone);
  ASSERT_EQ(got.size(), 4u);
  // The work is done in a new temporary, because the coordinate is read twice by the cube
  // instruction and must not change before the final move.
  const int32_t t = got[0]->operands[0].regNum;
  EXPECT_NE(t, q);
  EXPECT_NE(t, t1);
  EXPECT_NE(t, t2);
  // The reciprocal replaces t.z in place, so it has to precede the multiply-add that reads it. The
  // absolute value keeps a negative divisor from mirroring the coordinates, and the narrow masks
  // leave the face index in t.w untouched.
  ExpectInsts(got,
              {
                  {Op::IrCube, Tmp(t, kAll), {Tmp(q, Swz(2, 2, 0, 1)), Tmp(q, Swz(1, 0, 2, 2))}},
                  {Op::IrRecipIEEE, Tmp(t, Mask(0, 0, 1, 0)), {Tmp(t, kZZZZ, kOperandAbs)}},
                  {Op::IrMulAddFloat, Tmp(t, Mask(1, 1, 0, 0)), {Tmp(t, kIdent), Tmp(t, kZZZZ), Float(1.5f)}},
                  {Op::IrMovFloat, Tmp(q, Mask(1, 1, 1, 0)), {Tmp(t, kAnySwizzle)}},
              },
              "cube");
  // x = t.y, y = t.x, z = t.w (the face index); w is not written.
  const SwizzleOrMaskInfo s = got[3]->operands[1].swizzle;
  // The list above accepts any swizzle for the final move, so the three channels it writes are
  // checked one by one here.
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 3);
  // No instruction reads or writes the gradients.
  for (IRInst* i : got) {
    // Operand 0 is the destination and the inputs run from 1 to numInputs, hence the inclusive
    // bound.
    for (int k = 0; k <= i->numInputs; ++k) {
      EXPECT_NE(i->GetOperand(k)->regNum, t1);
      EXPECT_NE(i->GetOperand(k)->regNum, t2);
    }
  }
}

// The level is log2 of the longer gradient measured in texels. The code takes half the logarithm
// of the squared length instead, which saves the square root: a gradient of 4 texels has the
// square 16, log2 gives 4 and the half is 2.
TEST_F(CubeLodTest, TwoDimensionalSampleLowersToTheLevelOfTheLongerGradient) {
  std::vector<IRInst*> got;
  IRInst* lod = nullptr;
  int32_t q = 0, gx = 0, gy = 0, dst = 0;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              Block* b = NewBlock();
              SetKind(kResource, kKind2d);
              VRegInfo* rq = NewTemp();
              VRegInfo* rx = NewTemp();
              VRegInfo* ry = NewTemp();
              q = rq->GetEffectiveName();
              gx = rx->GetEffectiveName();
              gy = ry->GetEffectiveName();
              IRInst* s = GradientSample(b, Op::IrSampleG, rq, rx, ry);
              // Read before the lowering, to show below that the new sample writes the register
              // the old one wrote.
              dst = s->operands[0].regNum;
              cfg->ConvertSampleGToSampleL(s);
              got = Before(b, s);
              ASSERT_FALSE(got.empty());
              // The explicit-level sample is taken off the list, which leaves the level
              // computation alone for the comparison.
              lod = got.back();
              got.pop_back();
            }),
            kCaseDone);
  // An ASSERT inside the lambda leaves only the lambda, so the list is tested again before it is
  // indexed.
  ASSERT_FALSE(got.empty());
  // z holds the texture size, first as integers and then as floats. The gradients are scaled by
  // it, squared and summed into x in their own temporaries, and the level ends up in q.w. The
  // lowering thus overwrites both gradients and the coordinate's w.
  const int32_t z = got[0]->operands[0].regNum;
  // Partial writes read their destination as a last input.
  ExpectInsts(got,
              {
                  {Op::IrGetResource, Tmp(z, kAll), {Ints(0)}},
                  {Op::IrInt2F, Tmp(z, Mask(1, 0, 0, 0)), {Tmp(z), Tmp(z)}},
                  {Op::IrInt2F, Tmp(z, Mask(0, 1, 0, 0)), {Tmp(z), Tmp(z)}},
                  {Op::IrInt2F, Tmp(z, Mask(0, 0, 1, 0)), {Tmp(z), Tmp(z)}},
                  {Op::IrInt2F, Tmp(z, Mask(0, 0, 0, 1)), {Tmp(z), Tmp(z)}},
                  {Op::IrMovFloat, Tmp(z, Mask(0, 0, 1, 1)), {Float(0.0f), Tmp(z)}},
                  {Op::IrMulIEEE, Tmp(gx, kAll), {Tmp(gx), Tmp(z)}},
                  {Op::IrMulIEEE, Tmp(gx, kAll), {Tmp(gx), Tmp(gx)}},
                  {Op::IrAddFloat, Tmp(gx, Mask(1, 0, 0, 0)), {Tmp(gx), Tmp(gx, kYYYY), Tmp(gx)}},
                  {Op::IrMulIEEE, Tmp(gy, kAll), {Tmp(gy), Tmp(z)}},
                  {Op::IrMulIEEE, Tmp(gy, kAll), {Tmp(gy), Tmp(gy)}},
                  {Op::IrAddFloat, Tmp(gy, Mask(1, 0, 0, 0)), {Tmp(gy), Tmp(gy, kYYYY), Tmp(gy)}},
                  {Op::IrMaxFloat, Tmp(gx, Mask(1, 0, 0, 0)), {Tmp(gx), Tmp(gy), Tmp(gx)}},
                  {Op::IrLogIEEE, Tmp(gx, Mask(1, 0, 0, 0)), {Tmp(gx, kXXXX), Tmp(gx)}},
                  {Op::IrMovFloat, Tmp(q, Mask(0, 0, 0, 1)), {Tmp(gx, kXXXX), Tmp(q)}},
              },
              "2d");
  // Instruction 13 is the logarithm. Its result shift of -1 halves the result, so no separate
  // multiplication is needed.
  EXPECT_EQ(got[13]->resultShift, -1);
  EXPECT_EQ(got[0]->kindData[0], static_cast<uint32_t>(kResource));
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(OpOf(lod), Op::IrSampleL);
  EXPECT_EQ(lod->kindData[0], static_cast<uint32_t>(kResource));
  ExpectOperand(lod, 0, Tmp(dst, kAll), "explicit-level sample destination");
  // The sample finds its level in channel w of the coordinate, so the whole register is read
  // unswizzled.
  ExpectOperand(lod, 1, Tmp(q, kIdent), "explicit-level sample coordinate");
}

TEST_F(CubeLodTest, TextureKindDecidesTheSizeChannelsThatCount) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool clears;
    uint32_t clearMask;  // the move of 0.0 into the size
    // One less than the number of dimensions, since x already holds the first square and the
    // others are added to it.
    int adds;            // per gradient
  };
  const Case cases[] = {
      {"1d clears y, z and w", kKind1d, true, Mask(0, 1, 1, 1), 0},
      {"2d clears z and w", kKind2d, true, Mask(0, 0, 1, 1), 1},
      {"3d keeps all four", kKind3d, false, 0, 2},
      {"cube map counts two", 4, true, Mask(0, 0, 1, 1), 1},
  };
  EXPECT_EQ(getNumTexCoord(0), 1);
  EXPECT_EQ(getNumTexCoord(12), 2);
  EXPECT_EQ(getNumTexCoord(13), 1);
  for (const Case& k : cases) {
    std::vector<IRInst*> got;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                Block* b = NewBlock();
                SetKind(kResource, k.kind);
                IRInst* s = GradientSample(b, Op::IrSampleG, NewTemp(), NewTemp(), NewTemp());
                cfg->ConvertSampleGToSampleL(s);
                got = Before(b, s);
              }),
              kCaseDone)
        << k.name;
    // Query, four conversions, the clear, then per gradient two products
    // and the adds, then max, log, move and the sample.
    ASSERT_EQ(got.size(), 5u + (k.clears ? 1u : 0u) + 2u * (2u + static_cast<size_t>(k.adds)) + 4u) << k.name;
    // Index 5 comes right after the size query and the four conversions. It is the clearing move
    // if there is one, otherwise the first gradient's scaling.
    if (k.clears) {
      EXPECT_EQ(OpOf(got[5]), Op::IrMovFloat) << k.name;
      EXPECT_EQ(got[5]->operands[0].swizzle.Value(), k.clearMask) << k.name;
    } else {
      EXPECT_EQ(OpOf(got[5]), Op::IrMulIEEE) << k.name;
    }
    // g is the first gradient's scaling and g + 1 its squaring, so the sums start at g + 2. For a
    // 3d texture g is 5, and the instructions at 7 and 8 add y and z. Only the first gradient's
    // sums are looked at.
    const size_t g = 5u + (k.clears ? 1u : 0u);
    for (int a = 0; a < k.adds; ++a) {
      const IRInst* add = got[g + 2 + static_cast<size_t>(a)];
      EXPECT_EQ(OpOf(add), Op::IrAddFloat) << k.name;
      EXPECT_EQ(add->operands[2].swizzle.Value(), SwizzleOrMaskInfo(a + 1, a + 1, a + 1, a + 1).Value()) << k.name;
    }
  }
}

// The lowering works in its input registers, so an input can be used directly only if it is a
// temporary read without swizzle or modifier. Otherwise a move into a new temporary comes first
// and applies the swizzle and modifier once.
TEST_F(CubeLodTest, OnlyPlainTemporaryInputsAreUsedWithoutACopy) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t swizzle;
    uint32_t flags;
    bool copied;
    // An entry of 4 stands for a channel whose value does not matter. The copy fills such entries
    // from the first channel in use, so 4, 2, 4, 4 becomes 2, 2, 2, 2.
    uint32_t copySwizzle;
  };
  const Case cases[] = {
      {"temporary, identity, no modifier", OpTables::kRegR, kIdent, 0, false, 0},
      {"swizzled", OpTables::kRegR, Swz(1, 0, 2, 3), 0, true, Swz(1, 0, 2, 3)},
      {"any entries read the first channel in use", OpTables::kRegR, Swz(4, 2, 4, 4), 0, true, Swz(2, 2, 2, 2)},
      {"negated", OpTables::kRegR, kIdent, kOperandNegate, true, kIdent},
      {"absolute value", OpTables::kRegR, kIdent, kOperandAbs, true, kIdent},
      {"another register type", OpTables::kRegC, kIdent, 0, true, kIdent},
  };
  for (const Case& k : cases) {
    std::vector<IRInst*> got;
    int32_t n = 0;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                Block* b = NewBlock();
                SetKind(kResource, kKind2d);
                // The last case needs a register that is not a temporary and takes constant c3.
                VRegInfo* gx = k.type == OpTables::kRegR ? NewTemp() : cfg->vregTable->FindOrCreate(
                                                                           static_cast<RegType>(k.type), 3, 0);
                n = gx->GetEffectiveName();
                IRInst* s = GradientSample(b, Op::IrSampleG, NewTemp(), gx, NewTemp());
                // Operand 2 is the x gradient. It is altered after the sample is built and before
                // the lowering looks at it.
                s->operands[2].swizzle = SwizzleOrMaskInfo(k.swizzle);
                s->operands[2].flags = k.flags;
                cfg->ConvertSampleGToSampleL(s);
                got = Before(b, s);
              }),
              kCaseDone)
        << k.name;
    ASSERT_FALSE(got.empty()) << k.name;
    // Without a copy the size query is the very first instruction. With one, the move stands
    // before it.
    if (!k.copied) {
      EXPECT_EQ(OpOf(got[0]), Op::IrGetResource) << k.name;
      continue;
    }
    ASSERT_EQ(OpOf(got[0]), Op::IrMovFloat) << k.name;
    ExpectOperand(got[0], 0, Tmp(got[0]->operands[0].regNum, kAll), k.name);
    ExpectOperand(got[0], 1, Rg(k.type, n, k.copySwizzle, k.flags), k.name);
    // The copy must not go back into the source register, whose value would then be lost to other
    // readers.
    EXPECT_NE(got[0]->operands[0].regNum, n) << k.name;
    EXPECT_EQ(OpOf(got[1]), Op::IrGetResource) << k.name;
  }
}

TEST_F(CubeLodTest, CompareSampleIsRefused) {
  // Its compare value would share channel w with the level.
  EXPECT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              // The refusal ends the run from inside the lowering, so its result code is all there
              // is to check.
              Block* b = NewBlock();
              SetKind(kResource, kKind2d);
              cfg->ConvertSampleGToSampleL(GradientSample(b, Op::IrSampleCG, NewTemp(), NewTemp(), NewTemp()));
            }),
            kResultUnsupportedOperand);
}

TEST_F(CubeLodTest, ExplicitLevelOpcodeFollowsTheGradientForm) {
  struct Case {
    Op from, to;
    bool keepsLastInput;
  };
  const Case cases[] = {
      {Op::IrSampleG, Op::IrSampleL, false},
      {Op::IrSample_G_CA, Op::IrSample_L_CA, true},
  };
  for (const Case& k : cases) {
    IRInst* lod = nullptr;
    int32_t last = 0;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                Block* b = NewBlock();
                SetKind(kResource, kKind2d);
                IRInst* s = GradientSample(b, k.from, NewTemp(), NewTemp(), NewTemp());
                // GradientSample fills operands 1 to 3 only. Where the opcode takes more, its last
                // input is given a known temporary here, so that it can be recognised afterwards.
                if (s->numInputs >= 4) {
                  VRegInfo* extra = NewTemp();
                  last = extra->GetEffectiveName();
                  s->SetOperandWithVReg(s->numInputs, extra);
                }
                cfg->ConvertSampleGToSampleL(s);
                std::vector<IRInst*> got = Before(b, s);
                lod = got.back();
              }),
              kCaseDone)
        << k.from;
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(OpOf(lod), k.to);
    if (k.keepsLastInput) {
      ASSERT_GE(lod->numInputs, 2);
      // With both gradients gone, the extra input moves up to operand 2, directly behind the
      // coordinate.
      EXPECT_EQ(lod->GetOperand(2)->regNum, last) << k.from;
    }
  }
}

// The emitted level computation through the opcodes' own evaluation, with
// the size query answered by the table's size.
IrEvaluator LevelEvaluator(Compiler* c, const std::array<int32_t, 4>& size) {
  // The size is captured by value, because the evaluator keeps the function after the caller's
  // argument may be gone.
  return IrEvaluator(c, [size](const IRInst* i, int ch, const NumberRep*, NumberRep& out) {
    // Returning false hands the instruction back to the evaluator's ordinary arithmetic. The size
    // query alone is answered here, with integers, as the lowered code converts them itself.
    if (OpOf(i) != Op::IrGetResource) return false;
    out.i = size[ch];
    return true;
  });
}

TEST_F(CubeLodTest, EmittedLevelMatchesReferenceArithmetic) {
  struct Case {
    uint32_t kind;
    // Channels beyond the texture's dimensions hold values that would spoil the result if they
    // counted. In the 1d case x gives 0.5 * 512 = 256 texels and level 8, while the unused y would
    // give 3 * 99 = 297.
    std::array<int32_t, 4> size;
    std::array<float, 4> gx, gy;
  };
  const Case cases[] = {
      {kKind2d, {256, 128, 1, 1}, {0.01f, 0.0f, 9.0f, 9.0f}, {0.0f, 0.02f, 9.0f, 9.0f}},
      {kKind2d, {64, 64, 1, 1}, {-0.25f, 0.125f, 0, 0}, {0.03125f, -0.0625f, 0, 0}},
      {kKind2d, {1024, 512, 7, 7}, {0.001f, 0.002f, 1.0f, 1.0f}, {0.004f, 0.0f, 1.0f, 1.0f}},
      {kKind1d, {512, 99, 99, 99}, {0.5f, 3.0f, 3.0f, 3.0f}, {-0.125f, 3.0f, 3.0f, 3.0f}},
      {kKind3d, {32, 16, 8, 1}, {0.1f, 0.2f, 0.3f, 5.0f}, {0.3f, 0.1f, 0.1f, 5.0f}},
  };
  for (const Case& k : cases) {
    // Reference: half the base-2 logarithm of the larger squared length of
    // the gradients in texels, over the texture's own dimensions.
    const int n = k.kind == kKind3d ? 3 : k.kind == kKind2d ? 2 : 1;
    // Computed in double precision from the same inputs, independently of the emitted
    // instructions.
    double len[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
      const auto& v = g == 0 ? k.gx : k.gy;
      for (int ch = 0; ch < n; ++ch) {
        const double t = static_cast<double>(v[ch]) * k.size[ch];
        len[g] += t * t;
      }
    }
    const double want = 0.5 * std::log2(std::max(len[0], len[1]));

    float level = 0;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                Block* b = NewBlock();
                SetKind(kResource, k.kind);
                VRegInfo* q = NewTemp();
                VRegInfo* gx = NewTemp();
                VRegInfo* gy = NewTemp();
                IRInst* s = GradientSample(b, Op::IrSampleG, q, gx, gy);
                cfg->ConvertSampleGToSampleL(s);
                std::vector<IRInst*> got = Before(b, s);
                // What remains is plain arithmetic that the evaluator can run without a texture.
                got.pop_back();  // the explicit-level sample
                IrEvaluator e = LevelEvaluator(c, k.size);
                // 77 in channel w is a marker that the level must replace, while x is checked
                // below to have kept its 0.5.
                e.SetF(q->GetEffectiveName(), {0.5f, 0.5f, 0.5f, 77.0f});
                e.SetF(gx->GetEffectiveName(), k.gx);
                e.SetF(gy->GetEffectiveName(), k.gy);
                e.Run(got);
                level = e.Get(q->GetEffectiveName(), 3).f;
                EXPECT_EQ(e.Get(q->GetEffectiveName(), 0).f, 0.5f);
              }),
              kCaseDone);
    // The emitted code works in single precision, so the two levels may differ slightly.
    EXPECT_NEAR(level, want, 1e-4) << "size " << k.size[0] << "x" << k.size[1];
  }
}

}  // namespace
