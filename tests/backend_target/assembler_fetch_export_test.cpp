// Fetch and export assembly: vertex fetches and their patch list, texture
// fetches and their expansions, exports and the pixel colour-and-fog export.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assembler_fixture.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/target/vertex_fetch_fields.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

struct AssemblerFetch : AssemblerFixture {
  // The vertex-format record of fetch constant k (ten words).
  void Format(int k, std::vector<uint32_t> words) {
    std::memcpy(renderBlock.vertexFormats[k], words.data(), words.size() * 4);
  }
  IRInst* VertexFetch(int reg, int input, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u)) {
    IRInst* f = Emit(IrFetchVertex, reg, mask);
    Read(f, 1, Value(2), SwizzleOrMaskInfo(1, 4, 4, 4));
    SetVertexFetchInput(f, input);
    return f;
  }
  IRInst* TextureFetch(OpTables::Op op, int reg, int resource, SwizzleOrMaskInfo coord = SwizzleOrMaskInfo(kIdentitySwizzle)) {
    IRInst* f = Emit(op, reg);
    Read(f, 1, Value(3), coord);
    f->kindData[0] = static_cast<uint32_t>(resource);
    return f;
  }
  // Encoded in place at the instruction write pointer, as the clause
  // builder does, so that the patch offset is the word's place.
  InstWord Vertex(IRInst* f) {
    InstWord{}.Store(ma->instWrite);
    auto r = Run([&] { ma->AssembleVertexFetch(f, reinterpret_cast<char*>(ma->instWrite), c); });
    EXPECT_FALSE(r.jumped) << r.code;
    return InstWord::Load(ma->instWrite);
  }
  InstWord Texture(IRInst* f) {
    return Encode([&](char* w) { ma->AssembleTextureFetch(f, w, c); });
  }
  InstWord Export(IRInst* e) {
    return Encode([&](char* w) { ma->AssembleExport(e, w, c); });
  }
};

// Stride 16 and offset 8 in the format record with fetch offset 2: STRIDE 4
// and OFFSET 2 + 8 / 4 = 4; the format bits come from words 1-6.
TEST_F(AssemblerFetch, VertexFetchFromFormatRecord) {
  Start(0);
  Format(5, {0, 1, 0, 1, 0, 6, 3, 16, 8, 0});
  IRInst* f = VertexFetch(3, 5);
  SetVertexFetchOffset(f, 2);
  const InstWord w = Vertex(f);
  EXPECT_EQ(w.Get(fetch::kVtxStride), 4u);
  EXPECT_EQ(w.Get(fetch::kVtxOffset), 4u);
  EXPECT_EQ(w.Get(fetch::kVtxFormatCompAll), 1u);
  EXPECT_EQ(w.Get(fetch::kVtxMode), 1u);
  EXPECT_EQ(w.Get(fetch::kVtxDataFormat), 6u);
  EXPECT_EQ(w.Get(fetch::kVtxExpAdjustAll), 3u);
  EXPECT_EQ(w.Get(fetch::kOpcode), 0u);
  EXPECT_EQ(w.Get(fetch::kFetchValid), 1u);
  EXPECT_EQ(w.Get(fetch::kConst), 5u);
  EXPECT_EQ(w.Get(fetch::kVtxConstSelect), 1u);
  EXPECT_EQ(w.Get(fetch::kSrcReg), 2u);
  EXPECT_EQ(w.Get(fetch::kVtxSrcSelect), 1u);
  EXPECT_EQ(w.Get(fetch::kDstReg), 3u);
  EXPECT_EQ(w.Get(fetch::kVtxBaby), 1u);      // no group of its own
  EXPECT_EQ(w.Get(fetch::kVtxMomCount), 2u);  // start value kept
  // The patch entry: constant, word offset 0, fetch offset, selectors 0-3.
  ASSERT_EQ(Vs().numVertexPatches, 1u);
  EXPECT_EQ(Vs().vertexPatches[0].fetchConst, 5u);
  EXPECT_EQ(Vs().vertexPatches[0].codeOffset, 0u);
  EXPECT_EQ(Vs().vertexPatches[0].fetchOffset, 2u);
  EXPECT_EQ(Vs().vertexPatches[0].selector[3], 3u);
}

// A group leader writes the linked projection's register and MOM_COUNT;
// groups of more than eight cannot be encoded.
TEST_F(AssemblerFetch, VertexFetchGroups) {
  struct Case {
    uint32_t count;
    bool fails;
  };
  Start(0);
  for (const Case k : {Case{1, false}, Case{8, false}, Case{9, true}, Case{0, true}}) {
    IRInst* link = Emit(IrAddFloat, 11, SwizzleOrMaskInfo(0, 0, 1, 1));
    IRInst* f = VertexFetch(3, 1);
    SetVertexFetchGroup(f, link, k.count);
    uint8_t bytes[kInstWordBytes] = {};
    auto r = Run([&] { ma->AssembleVertexFetch(f, reinterpret_cast<char*>(bytes), c); });
    EXPECT_EQ(r.jumped, k.fails) << k.count;
    if (k.fails) {
      EXPECT_EQ(r.code, kResultUnsupportedOperand);
      continue;
    }
    const InstWord w = InstWord::Load(bytes);
    EXPECT_EQ(w.Get(fetch::kVtxBaby), 0u);
    EXPECT_EQ(w.Get(fetch::kVtxMomCount), k.count - 1);
    EXPECT_EQ(w.Get(fetch::kDstReg), 11u);
    EXPECT_EQ(w.Get(fetch::kDstSelects), 0u | 1u << 3 | 7u << 6 | 7u << 9);
  }
  // A dead link: the fetch writes nothing.
  IRInst* dead = Emit(IrAddFloat, 11);
  dead->flags &= ~kInstAlive;
  IRInst* f = VertexFetch(3, 1);
  SetVertexFetchGroup(f, dead, 2);
  EXPECT_EQ(Vertex(f).Get(fetch::kDstSelects), kAllSelectsUnwritten);
}

// The patch list holds sixteen fetches; the seventeenth fails with 13
// instead of overwriting the count and the control words after the list.
TEST_F(AssemblerFetch, SeventeenthVertexFetchFails) {
  Start(0);
  for (int k = 0; k < 16; ++k) Vertex(VertexFetch(3, k));
  ASSERT_EQ(Vs().numVertexPatches, 16u);
  Vs().vs_export_count = 0x5A5A;
  IRInst* f = VertexFetch(3, 1);
  uint8_t bytes[kInstWordBytes] = {};
  auto r = Run([&] { ma->AssembleVertexFetch(f, reinterpret_cast<char*>(bytes), c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
  EXPECT_EQ(Vs().numVertexPatches, 16u);
  EXPECT_EQ(Vs().vs_export_count, 0x5A5Au);
}

// Two vertex fetches in a list: their patch offsets are the words' places
// in the instruction area (0 and 12); the record's input slots follow.
TEST_F(AssemblerFetch, VertexFetchesInAListRecordPatchOffsets) {
  Start(0);
  VertexFetch(3, 0);
  VertexFetch(4, 1, SwizzleOrMaskInfo(0, 0, 1, 1));
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(Vs().numVertexPatches, 2u);
  EXPECT_EQ(Vs().vertexPatches[0].codeOffset, 0u);
  EXPECT_EQ(Vs().vertexPatches[1].codeOffset, 12u);
  EXPECT_EQ(ma->numFetches, 2);
  ASSERT_EQ(z->numInputDecls, 2);
  EXPECT_EQ(z->inputDecls[1].hwReg, 4u);
  EXPECT_EQ(z->inputDecls[1].usageIndex, 1u);
  EXPECT_EQ(z->inputDecls[1].componentMask, 0x3u);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x5u);
}

// Two vertex fetches, an allocation and an ALU clause: four CF words with
// the fill word, so the written image moves both patch offsets by 24 bytes.
TEST_F(AssemblerFetch, PatchOffsetsMoveWithTheCfArea) {
  Start(0);
  VertexFetch(3, 0);
  VertexFetch(4, 1)->flags |= kInstEndOfClause;
  Emit(IrAllocPos, 0);
  IRInst* add = Emit(IrAddFloat, 5);
  Read(add, 1, Value(3));
  Read(add, 2, Value(4));
  unsigned size = 0;
  auto r = Run([&] {
    ma->AssembleIRList(b->insts, false);
    ma->FinishShaderMain();
    ma->FinishUp();
    ma->OutputCode(size, 0);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  ASSERT_EQ(ma->numCfWords, 4);
  EXPECT_EQ(size, 3u * 3 + 6);  // three words and four CF words, in dwords
  ASSERT_EQ(Vs().numVertexPatches, 2u);
  EXPECT_EQ(Vs().vertexPatches[0].codeOffset, 24u);
  EXPECT_EQ(Vs().vertexPatches[1].codeOffset, 36u);
  // The first fetch word sits at the patched offset of the written image.
  const uint8_t* image = static_cast<const uint8_t*>(c->codeBuffers[0]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(InstWord::Load(image + 24).Get(fetch::kDstReg), 3u);
  EXPECT_EQ(InstWord::Load(image + 36).Get(fetch::kDstReg), 4u);
  EXPECT_EQ(CfWord::Load(image).Get(cf::kExecSerialize), 0x5u);
  EXPECT_EQ(CfWord::Load(image + 12).Opcode(), kCfExecEnd);
}

// Coordinate selects: an "any" selector repeats the first selector of x, y,
// z (then w) that names a channel; all "any" leaves them 0.
TEST_F(AssemblerFetch, TextureCoordinateSelects) {
  struct Case {
    SwizzleOrMaskInfo coord;
    uint32_t sel[3];
  };
  const Case cases[] = {
      {SwizzleOrMaskInfo(4, 1, 4, 4), {1, 1, 1}},
      {SwizzleOrMaskInfo(0, 1, 2, 3), {0, 1, 2}},
      {SwizzleOrMaskInfo(4, 4, 4, 2), {2, 2, 2}},
      {SwizzleOrMaskInfo(3, 4, 0, 4), {3, 3, 0}},
      {SwizzleOrMaskInfo(4, 4, 4, 4), {0, 0, 0}},
  };
  Start(1);
  for (const Case& k : cases) {
    const InstWord w = Texture(TextureFetch(IrFetchTextureMap, 4, 0, k.coord));
    for (int c3 = 0; c3 < 3; ++c3) EXPECT_EQ(w.Get(fetch::kTexSrcSelect[c3]), k.sel[c3]) << k.coord.Value();
  }
}

// The texture constant: a pixel shader never adds 21; a vertex shader adds
// it when its linkage asks for offset resource ids; a sum beyond the five
// bits of the field fails with 13 instead of wrapping.
TEST_F(AssemblerFetch, TextureConstantOffset) {
  struct Case {
    int kind;
    uint32_t flag;
    int resource;
    bool fails;
    uint32_t field;
  };
  const Case cases[] = {
      {1, 1, 3, false, 3}, {0, 0, 3, false, 3}, {0, 1, 3, false, 24},
      {0, 1, 10, false, 31}, {0, 1, 11, true, 0}, {1, 0, 32, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.flag << " " << k.resource);
    TearDown();
    SetUp();
    linkage.resourceIdOffsetFlag = k.flag;
    Start(k.kind);
    IRInst* f = TextureFetch(IrFetchTextureMap, 4, k.resource);
    uint8_t bytes[kInstWordBytes] = {};
    auto r = Run([&] { ma->AssembleTextureFetch(f, reinterpret_cast<char*>(bytes), c); });
    EXPECT_EQ(r.jumped, k.fails);
    if (k.fails) {
      EXPECT_EQ(r.code, kResultUnsupportedOperand);
    } else {
      EXPECT_EQ(InstWord::Load(bytes).Get(fetch::kConst), k.field);
    }
  }
}

// A sample: opcode, registers, relative flags, selects from the write mask
// and the select codes, filters and offsets from the sampler state.
TEST_F(AssemblerFetch, TextureSampleFields) {
  Start(1);
  IRInst* f = TextureFetch(IrFetchTextureMap, 6, 2);
  f->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 3);
  SetFetchSelectCodes(f, SwizzleOrMaskInfo(4, 5, 1, 6));
  f->operandWords[0] = 1;
  SetTextureUnnormalizedCoords(f, true);
  FetchRecord* rec = GetFetchRecord(f);
  rec->magFilter = 1;
  rec->minFilter = 2;
  rec->mipFilter = 0;
  rec->anisoFilter = 5;
  rec->biasKind = 0;
  rec->biasMode = 2;
  rec->offsetX = 0x1F;
  rec->offsetY = 4;
  const InstWord w = Texture(f);
  EXPECT_EQ(w.Get(fetch::kOpcode), 1u);  // SAMPLE
  EXPECT_EQ(w.Get(fetch::kFetchValid), 0u);
  EXPECT_EQ(w.Get(fetch::kSrcReg), 3u);
  EXPECT_EQ(w.Get(fetch::kDstReg), 6u);
  EXPECT_EQ(w.Get(fetch::kDstRel), 1u);
  EXPECT_EQ(w.Get(fetch::kSrcRel), 0u);
  EXPECT_EQ(w.Get(fetch::kTexCoordNorm), 1u);
  // x code 4 -> select 0, y code 5 -> 4 (zero), z unwritten 7, w forced 0.
  EXPECT_EQ(w.Get(fetch::kDstSelects), 0u | 4u << 3 | 7u << 6 | 0u << 9);
  EXPECT_EQ(w.Get(fetch::kTexMagFilter), 1u);
  EXPECT_EQ(w.Get(fetch::kTexMinFilter), 2u);
  EXPECT_EQ(w.Get(fetch::kTexAnisoFilter), 5u);
  EXPECT_EQ(w.Get(fetch::kTexComputedLod), 0u);
  EXPECT_EQ(w.Get(fetch::kTexRegLod), 2u);
  EXPECT_EQ(w.Get(fetch::kTexRegGradients), 0u);
  EXPECT_EQ(w.Get(fetch::kTexCentroidOff), 1u);
  EXPECT_EQ(w.Get(fetch::kTexOffsetX), 0x1Fu);
  EXPECT_EQ(w.Get(fetch::kTexOffsetY), 4u);
}

// Predicate bits of a fetch: state 3 sets both, state 2 only bit 63, and an
// instruction kept out of predication sets neither.
TEST_F(AssemblerFetch, FetchPredicateBits) {
  struct Case {
    uint32_t state;
    uint32_t flags;
    uint32_t predicated;
    uint32_t sense;
  };
  const Case cases[] = {{0, 0, 0, 0}, {2, 0, 1, 0}, {3, 0, 1, 1}, {3, 0x80000, 0, 0}, {3, kInstSetsPredicate, 0, 0}};
  Start(1);
  for (const Case& k : cases) {
    IRInst* f = TextureFetch(IrFetchTextureMap, 4, 1);
    f->predSense = k.state;
    f->flags |= k.flags;
    const InstWord w = Texture(f);
    EXPECT_EQ(w.Get(fetch::kPredicated), k.predicated) << k.state << " " << k.flags;
    EXPECT_EQ(w.Get(fetch::kPredSense), k.sense) << k.state << " " << k.flags;
  }
}

// The state setters write no register: selects 0xFFF and bits 60-62 0b001.
TEST_F(AssemblerFetch, SetTexLodWord) {
  Start(1);
  IRInst* f = TextureFetch(IrSetTexLod, 0, 2, SwizzleOrMaskInfo(3, 3, 3, 3));
  const InstWord w = Texture(f);
  EXPECT_EQ(w.Get(fetch::kOpcode), 24u);  // SETTEXLOD
  EXPECT_EQ(w.Get(fetch::kDstSelects), 0xFFFu);
  EXPECT_EQ(w.Get({60, 3}), 0x1u);
}

// A biased fetch becomes SETTEXLOD (reading the coordinate's w) and a plain
// sample; the wait moves to the setter.
TEST_F(AssemblerFetch, LodFetchGetsItsSetter) {
  Start(1);
  IRInst* f = TextureFetch(IrFetchTextureMapBias, 4, 2, SwizzleOrMaskInfo(0, 1, 4, 2));
  f->flags |= kInstWaitMark;
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numInstWords, 2);
  EXPECT_EQ(Word(0).Get(fetch::kOpcode), 24u);
  EXPECT_EQ(Word(0).Get(fetch::kTexSrcSelect[0]), 2u);  // w of the coordinate
  EXPECT_EQ(Word(0).Get(fetch::kConst), 2u);
  EXPECT_EQ(Word(1).Get(fetch::kOpcode), 1u);
  EXPECT_EQ(f->opInfo->opcode, static_cast<uint32_t>(IrFetchTextureMap));
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x1u | 0x2u | 0x4u);  // both fetches, the first waits
  // Only the sample counts as a fetch of the resource.
  EXPECT_EQ(Ps().common.numFetchesPerTexResource[2], 1u);
}

// A gradient fetch becomes SETGRADIENTV, SETGRADIENTH and a sample with
// REG_GRADIENTS; the setters read the gradients.
TEST_F(AssemblerFetch, GradientFetchExpansion) {
  Start(1);
  IRInst* f = TextureFetch(IrFetchTextureMapGradients, 4, 2);
  Read(f, 2, Value(7), SwizzleOrMaskInfo(0, 1, 4, 4));
  Read(f, 3, Value(8), SwizzleOrMaskInfo(1, 0, 4, 4));
  ASSERT_EQ(f->numInputs, 3);
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numInstWords, 3);
  EXPECT_EQ(Word(0).Get(fetch::kOpcode), 26u);  // SETGRADIENTV
  EXPECT_EQ(Word(0).Get(fetch::kSrcReg), 7u);
  EXPECT_EQ(Word(1).Get(fetch::kOpcode), 25u);  // SETGRADIENTH
  EXPECT_EQ(Word(1).Get(fetch::kSrcReg), 8u);
  EXPECT_EQ(Word(1).Get(fetch::kTexSrcSelect[0]), 1u);
  EXPECT_EQ(Word(2).Get(fetch::kOpcode), 1u);   // SAMPLE
  EXPECT_EQ(Word(2).Get(fetch::kTexRegGradients), 1u);
  EXPECT_EQ(Word(2).Get(fetch::kSrcReg), 3u);
  EXPECT_EQ(f->numInputs, 1);
}

// A sample assembled in a list enters the texture statistics: the sampler's
// resource bit, the resource's fetch count and the written channels; the
// gradient setters it expands into count nothing. In a merged compile
// nothing is recorded.
TEST_F(AssemblerFetch, SampleEntersTextureStatistics) {
  _SC_SRCSHADER second = {};
  for (bool merged : {false, true}) {
    SCOPED_TRACE(merged);
    TearDown();
    SetUp();
    if (merged) handle->srcShaders[kSlotGeometry] = &second;
    std::memset(ps.get(), 0, sizeof *ps);
    Start(1);
    IRInst* f = TextureFetch(IrFetchTextureMapGradients, 4, 6);
    f->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
    GetFetchRecord(f)->sampler = 2;
    Read(f, 2, Value(7));
    Read(f, 3, Value(8));
    ASSERT_FALSE(AssembleList().jumped);
    const _SC_HWSHADER& hw = Ps().common;
    EXPECT_EQ(hw.numFetchesPerTexResource[6], merged ? 0u : 1u);
    EXPECT_EQ(hw.samplerResourceMapping[2][0], merged ? 0u : 1u << 6);
    EXPECT_EQ(hw.dstChannelUsesPerResource[0][0], merged ? 0u : 1u << 6);
    EXPECT_EQ(hw.dstChannelUsesPerResource[1][0], 0u);
    EXPECT_EQ(hw.dstChannelUsesPerResource[2][0], merged ? 0u : 1u << 6);
  }
}

// Exports: a scalar export of .w has 0x03 in the source 3 swizzle byte, one
// of .x 0x40; a vector export of .wwww 0x1B in both source swizzle fields.
TEST_F(AssemblerFetch, ExportSwizzles) {
  Start(0);
  struct Case {
    OpTables::Op op;
    SwizzleOrMaskInfo swizzle;
    BitField field;
    uint32_t code;
  };
  const Case cases[] = {
      {IrExport, SwizzleOrMaskInfo(3, 3, 3, 3), alu::kSrc3Swizzle, 0x03},
      {IrExport, SwizzleOrMaskInfo(0, 0, 0, 0), alu::kSrc3Swizzle, 0x40},
      {IrExportFloat, SwizzleOrMaskInfo(3, 3, 3, 3), alu::kSrc1Swizzle, 0x1B},
      {IrExportFloat, SwizzleOrMaskInfo(3, 3, 3, 3), alu::kSrc2Swizzle, 0x1B},
  };
  for (const Case& k : cases) {
    ASSERT_EQ((Dask_OpTable[k.op].flags & kOpRowScalar) != 0, k.op == IrExport);
    IRInst* e = Emit(k.op, 0, SwizzleOrMaskInfo(0u), kRegEP);
    e->flags |= kInstOutputSlot;
    Read(e, 1, Value(5), k.swizzle);
    const InstWord w = Export(e);
    EXPECT_EQ(w.Get(k.field), k.code) << k.op << " " << k.swizzle.Value();
    EXPECT_EQ(w.Get(alu::kExport), 1u);
    EXPECT_EQ(w.Get(alu::kVecDst), 62u);
    if (k.op == IrExport) {
      EXPECT_EQ(w.Get(alu::kSclOpcode), kSclMAX);
      EXPECT_EQ(w.Get(alu::kSrc3), 5u);
      EXPECT_EQ(w.Get(alu::kSclMask), 0xFu);
    } else {
      EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMAX);
      EXPECT_EQ(w.Get(alu::kVecMask), 0xFu);
    }
  }
}

// Pixel colour and fog: the colour through the vector half, fog + 1.0 in
// the scalar constant form reading the literal that holds 1.0.
TEST_F(AssemblerFetch, PixelColorAndFog) {
  Start(1);
  Literal(9, {0.5f, NAN, 1.0f});
  IRInst* e = Emit(IrPsColorFog, 0, SwizzleOrMaskInfo(0, 0, 0, 1), kRegEC);
  e->flags |= kInstOutputSlot;
  Read(e, 1, Value(4));
  Read(e, 2, Value(13));  // 13 = 0b001101
  const InstWord w = Encode([&](char* wd) { ma->AssemblePixelColorAndFog(e, wd, c); });
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMAX);
  EXPECT_EQ(w.Get(alu::kSrc1), 4u);
  EXPECT_EQ(w.Get(alu::kVecMask), 0x7u);
  EXPECT_EQ(w.Get(alu::kSclOpcode), 45u);  // ADD_CONST_1s: 13 is odd
  EXPECT_EQ(w.Get(alu::kSrc3IsReg), 0u);   // bit 1 of 13
  EXPECT_EQ(w.Get({34, 4}), 3u);           // bits 2-5 of 13
  EXPECT_EQ(w.Get(alu::kSrc3), 9u);
  EXPECT_EQ(w.Get(alu::kSrc3SwizzleW), 3u);  // channel z: (2 + 1) mod 4
  EXPECT_EQ(w.Get(alu::kSrc3SwizzleX), 0u);
  EXPECT_EQ(w.Get(alu::kConstAddr29), 1u);
  EXPECT_EQ(w.Get(alu::kConstAddr31), 0u);
  EXPECT_EQ(w.Get(alu::kSclDst), w.Get(alu::kVecDst));
  EXPECT_EQ(w.Get(alu::kSclMask), 0u);
  EXPECT_EQ(w.Get(alu::kExport), 1u);
}

}  // namespace
}  // namespace zt
