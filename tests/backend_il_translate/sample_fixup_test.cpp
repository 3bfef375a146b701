// The sampling fix-ups, run through the opcodes' own evaluation with the
// resource queries and buffer loads answered from tables of the test.
#include <cstring>

#include "backend/il/il_inst_fields.h"
#include "backend/il/il_sample_fixups.h"
#include "ir_evaluator.h"
#include "periphery_target.h"

using namespace trt;

namespace {

constexpr int32_t kResource = 1;

// What the queries and loads of one case answer.
struct World {
  // A query's channel n is answered with size[n]. The layer count is in z for a 2D array and in y
  // for a 1D array.
  std::array<uint32_t, 4> size{};  // the size query: width, y, z, mip levels
  // Buffer b, element e, channel c.
  std::function<uint32_t(int b, uint32_t e, int c)> buffer;
};

// Registers and buffers are held as raw 32-bit words, so float values go in as their bit patterns.
uint32_t F(float f) { return Bits(f); }

// The hook answers the opcodes that depend on the case's world and returns true for them. It
// captures the world by reference, so the World must outlive the evaluator; a temporary passed
// here would dangle.
IrEvaluator Evaluator(Compiler* c, const World& w) {
  return IrEvaluator(c, [&w](const IRInst* i, int ch, const NumberRep* in, NumberRep& out) {
    switch (OpOf(i)) {
      case Op::IrGetResource:
      case Op::IrGetResourceEXT:
        out.u = w.size[ch];
        return true;
      case Op::IrLdBuffer: {
        // Each result channel has its own select: 0 to 3 take that channel of the element, 6 gives
        // 1.0, and the others give 0. The element number is the load's first input.
        const int s = MemorySwizzle(i)[ch];
        out.u = s <= 3 ? w.buffer(LoadBufferNumber(i), in[1].u, s) : s == 6 ? F(1.0f) : 0;
        return true;
      }
      case Op::IrCndE:
        // Inputs are numbered from 1. The comparison is a float one, so -0.0 also picks input 2,
        // and a NaN picks input 3.
        out = in[1].f == 0.0f ? in[2] : in[3];
        return true;
      default:
        // False leaves the opcode to the evaluator's own handling.
        return false;
    }
  });
}

class SampleFixupTest : public PeripheryTest {
 protected:
  // The block is allocated in the IR arena, so nothing here deletes it. It is linked in ahead of
  // the exit block, and the code under test appends its instructions to it.
  Block* NewBlock() {
    Block* b = new (IrArena()) Block(c);
    b->cfg = cfg;
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  }
  // The table is read as records of six words with the kind in word 1, so resource 1 has its kind
  // in word 7. Kind 8 is a 1D array and kind 9 a 2D array in the cases below.
  void SetKind(int32_t r, uint32_t kind) { static_cast<uint32_t*>(cfg->resourceTable)[6 * r + 1] = kind; }
};

// The loaded value is kept when the unsigned index is below the layer count, with a count of 0
// taken as 1; otherwise all four channels become 0. With 3 layers, index 2 keeps the value and
// index 5 clears it.
TEST_F(SampleFixupTest, ArrayIndexOutsideTheArrayGivesZero) {
  const std::array<uint32_t, 4> loaded = {F(1.5f), F(2.5f), F(3.5f), F(4.5f)};
  const std::array<uint32_t, 4> zero = {0, 0, 0, 0};
  struct Case {
    const char* name;
    uint32_t kind;
    std::array<uint32_t, 4> size, coord;
    bool keeps;
  } cases[] = {
      {"2darray, 3 layers, index 5", 9, {64, 64, 3, 1}, {0, 0, 5, 0}, false},
      {"2darray, 3 layers, index 2", 9, {64, 64, 3, 1}, {0, 0, 2, 0}, true},
      {"0 layers count as 1, index 0", 9, {64, 64, 0, 1}, {0, 0, 0, 0}, true},
      {"0 layers count as 1, index 1", 9, {64, 64, 0, 1}, {0, 0, 1, 0}, false},
      // A 1D array: y against y (z is not looked at).
      {"1darray, index 5 of 3", 8, {64, 3, 9, 1}, {0, 5, 0, 0}, false},
      {"1darray, index 2 of 3", 8, {64, 3, 0, 1}, {0, 2, 9, 0}, true},
      // The index is unsigned: -1 is far outside.
      {"2darray, index -1", 9, {64, 64, 3, 1}, {0, 0, 0xFFFFFFFFu, 0}, false},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                UsePeriphery();
                SetKind(kResource, k.kind);
                Block* b = NewBlock();
                VRegInfo* result = NewTemp();
                VRegInfo* coord = NewTemp();
                // The correction is made in place: the register passed in is also the one
                // returned.
                EXPECT_EQ(cfg->ExpandToFixupSampleArray(result, coord, kResource, b), result);
                std::vector<IRInst*> got = BlockInsts(b);
                // A failed ASSERT leaves only this lambda, not the test. It guards the indexing of
                // got[0], which must be the size query.
                ASSERT_EQ(got.size(), 4u);
                EXPECT_EQ(FetchResource(got[0]), kResource);
                // This fix-up must not load from a buffer; a load would call an empty
                // std::function, which throws.
                World w{k.size, nullptr};
                IrEvaluator e = Evaluator(c, w);
                e.SetU(result->GetEffectiveName(), loaded);
                e.SetU(coord->GetEffectiveName(), k.coord);
                e.Run(got);
                std::array<uint32_t, 4> out{};
                for (int ch = 0; ch < 4; ++ch) out[ch] = e.Get(result->GetEffectiveName(), ch).u;
                EXPECT_EQ(out, k.keeps ? loaded : zero) << k.name;
              }),
              kCaseDone)
        << k.name;
  }
  // A resource number without a record.
  EXPECT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              UsePeriphery();
              // The record count is the first number past the last record.
              cfg->ExpandToFixupSampleArray(NewTemp(), NewTemp(), static_cast<int>(cfg->resourceRecords), NewBlock());
            }),
            kResultIndexBeyondLimit);
}

// The result's y is the level plus the sampler's added value minus the subtracted one; x is y held
// within the sampler's bounds and at most mips - 1. In the first row y = 1 + 0.5 = 1.5, and the
// lower bound raises x to 2. In the second y = 5.5, and 3 mip levels limit x to 2.
TEST_F(SampleFixupTest, LevelOfDetailCorrection) {
  struct Case {
    std::array<float, 3> sampler;  // added, lower bound, upper bound
    float subtracted;              // the sample-info y
    uint32_t mips;
    float lod;
    float wantY, wantX;
  } cases[] = {
      {{0.5f, 2.0f, 3.0f}, 0.0f, 3, 1.0f, 1.5f, 2.0f},
      {{0.5f, 0.0f, 10.0f}, 0.0f, 3, 5.0f, 5.5f, 2.0f},
      {{0.0f, 0.0f, 10.0f}, 1.0f, 8, 4.0f, 3.0f, 3.0f},
      {{-1.0f, 0.25f, 10.0f}, 0.0f, 4, 1.0f, 0.0f, 0.25f},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                UsePeriphery();
                Block* b = NewBlock();
                VRegInfo* lod = NewTemp();
                EXPECT_EQ(cfg->ExpandToFixupGetLod(lod, 3, kResource, b), lod);
                World w{{64, 64, 1, k.mips}, [&](int buf, uint32_t e, int ch) -> uint32_t {
                          if (buf == 2 && e == 3) return ch < 3 ? F(k.sampler[ch]) : 0;  // sampler 3
                          // The value to subtract is in y. The other channels answer 99, so
                          // reading the wrong one changes the result.
                          if (buf == 0 && e == kResource) return ch == 1 ? F(k.subtracted) : F(99.0f);
                          // A load from any other place fails the test instead of passing as a
                          // plausible 0.
                          ADD_FAILURE() << "buffer " << buf << " element " << e;
                          return 0;
                        }};
                IrEvaluator e = Evaluator(c, w);
                // The level is read from y; the 7s would show up in the result if another channel
                // were used.
                e.SetF(lod->GetEffectiveName(), {7.0f, k.lod, 7.0f, 7.0f});
                e.Run(BlockInsts(b));
                // Exact comparison works because all values here are exactly representable in
                // binary.
                EXPECT_EQ(e.Get(lod->GetEffectiveName(), 1).f, k.wantY) << k.lod;
                EXPECT_EQ(e.Get(lod->GetEffectiveName(), 0).f, k.wantX) << k.lod;
              }),
              kCaseDone);
  }
}

// The palette entry is the element's base plus the sample number, as long as that number is below
// the count of 4. Element 2 has base 12, so sample 1 reads entry 13 and sample 3 entry 15.
TEST_F(SampleFixupTest, SamplePositionFromThePalette) {
  // Sample info element e: 4 samples, palette from entry 10 + e.
  struct Case {
    // With useTargetIndex set the element is 6, and the index given, 2, is ignored.
    int useTargetIndex, index;
    uint32_t sample;
    uint32_t element;  // the sample-info element read
    uint32_t entry;    // the palette entry read
  } cases[] = {
      {0, 2, 1, 2, 13},
      {0, 2, 3, 2, 15},
      // Equal to the count, or above it: entry 0.
      {0, 2, 4, 2, 0},
      {0, 0, 0xFFFFFFFFu, 0, 0},
      // The target's own element (6).
      {1, 2, 0, 6, 16},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                UsePeriphery();
                Block* b = NewBlock();
                VRegInfo* dst = NewTemp();
                VRegInfo* sample = NewTemp();
                ExpandForSamplePos(dst, sample, k.useTargetIndex, k.index, b, cfg, nullptr);
                World w{{}, [&](int buf, uint32_t e, int ch) -> uint32_t {
                          if (buf == 0) {
                            EXPECT_EQ(e, k.element);
                            // The sample count is in x and the palette base in z.
                            return ch == 0 ? 4 : ch == 2 ? 10 + e : 0;
                          }
                          EXPECT_EQ(buf, 1);
                          EXPECT_EQ(e, k.entry);
                          // x encodes the entry number, so the result shows which entry was read:
                          // 3.25 for entry 13, 0 for entry 0.
                          return ch == 0 ? F(0.25f * static_cast<float>(e)) : F(-0.5f);
                        }};
                IrEvaluator e = Evaluator(c, w);
                e.SetU(sample->GetEffectiveName(), {k.sample, 7, 7, 7});
                e.Run(BlockInsts(b));
                EXPECT_EQ(e.Get(dst->GetEffectiveName(), 0).f, 0.25f * static_cast<float>(k.entry));
                EXPECT_EQ(e.Get(dst->GetEffectiveName(), 1).f, -0.5f);
                // The palette answers -0.5 for z as well, so a 0 here shows that z is not taken
                // from it.
                EXPECT_EQ(e.Get(dst->GetEffectiveName(), 2).f, 0.0f);
              }),
              kCaseDone);
  }
}

// The resource index goes through CF_INDEX 0 and the sampler index through CF_INDEX 1. Without a
// sampler register the resource is the last input; with one it is the input before the last.
TEST_F(SampleFixupTest, IndexedFetchesReloadTheIndexRegisters) {
  ASSERT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              UsePeriphery();
              Block* b = NewBlock();
              VRegInfo* res = NewTemp();
              VRegInfo* smp = NewTemp();
              // The extended size query: its resource operand comes last.
              IRInst* q1 = Inst(Op::IrGetResourceEXT);
              IRInst* q2 = Inst(Op::IrGetResourceEXT);
              const int n = q1->opInfo->OperationInputs(q1);
              // The operand numbers checked below hold only for an opcode with two inputs.
              ASSERT_EQ(n, 2);
              ExpandForIndexedFetches(q1, res, nullptr, b, cfg);
              ExpandForIndexedFetches(q2, res, smp, b, cfg);
              EXPECT_EQ(q1->GetOperand(2)->regType, static_cast<uint32_t>(OpTables::kRegCF_INDEX));
              EXPECT_EQ(q1->GetOperand(2)->regNum, 0);
              // Without a sampler register the other input must stay as it was.
              EXPECT_NE(q1->GetOperand(1)->regType, static_cast<uint32_t>(OpTables::kRegCF_INDEX));
              EXPECT_EQ(q2->GetOperand(1)->regNum, 0);
              EXPECT_EQ(q2->GetOperand(1)->regType, static_cast<uint32_t>(OpTables::kRegCF_INDEX));
              EXPECT_EQ(q2->GetOperand(2)->regNum, 1);
              // Each fetch loads its own: AR then CF_INDEX, per index.
              const uint32_t ar = OpTables::kRegAR;
              const uint32_t cf = OpTables::kRegCF_INDEX;
              const int32_t r = res->GetEffectiveName();
              const int32_t s = smp->GetEffectiveName();
              // Index 0 is loaded again for the second fetch although its register is unchanged.
              // All loads share AR 0, so each SetCFIndex must come before the next projection
              // overwrites it.
              ExpectInsts(BlockInsts(b),
                          {
                              {Op::IrProjection, Rg(ar, 0, kAll), {Tmp(r, kXXXX)}},
                              {Op::IrSetCFIndex, Rg(cf, 0, kAll), {Rg(ar, 0, kXXXX)}},
                              {Op::IrProjection, Rg(ar, 0, kAll), {Tmp(r, kXXXX)}},
                              {Op::IrSetCFIndex, Rg(cf, 0, kAll), {Rg(ar, 0, kXXXX)}},
                              {Op::IrProjection, Rg(ar, 0, kAll), {Tmp(s, kXXXX)}},
                              {Op::IrSetCFIndex, Rg(cf, 1, kAll), {Rg(ar, 0, kXXXX)}},
                          },
                          "index loads");
              EXPECT_TRUE(IsIndexLoad(BlockInsts(b)[0]));
            }),
            kCaseDone);
}

// Unlike the other tests of this class, neither case calls UsePeriphery before expanding, so the
// expansion must stop with a refusal.
TEST_F(SampleFixupTest, TargetBuffersThatNameNoBufferAreRefused) {
  // Zentho names none of the three buffers.
  EXPECT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)},
                [&](ILInstIterator&) { cfg->ExpandToFixupGetLod(NewTemp(), 0, kResource, NewBlock()); }),
            kResultUnsupportedOperand);
  // The sample position reads the sample info and the palette, so it is refused in the same way as
  // the level correction.
  EXPECT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_NOP)},
                [&](ILInstIterator&) { ExpandForSamplePos(NewTemp(), NewTemp(), 0, 0, NewBlock(), cfg, nullptr); }),
            kResultUnsupportedOperand);
}

}  // namespace
