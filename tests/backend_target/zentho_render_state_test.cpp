// The render-state answers of the Zentho target, read from a hand-built
// render-state block of the current stage's source record.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

// Fills a render-state block by hand, hangs it on the source record of the current stage and
// checks the yes-or-no answers and copied bytes that the target takes from it. The target reaches
// the data through src.renderState, then the holder, then its block, so a test changes the answers
// by filling the block or by swapping one of these links. The block is read when a query is made,
// which is why tests can fill it after Shader.
struct ZenthoTargetRenderState : ZenthoFixture {
  void SetUp() override {
    ZenthoFixture::SetUp();
    holder.block = &block;
    src.renderState = &holder;
    // With every bit set, a false answer from this block cannot come from a clear bit.
    std::memset(&ones, 0xFF, sizeof ones);
    onesHolder.block = &ones;
  }
  // The cast lets tests pass numbers that name no query, such as -1 and 100.
  bool Ask(int q, int stage) { return z->CompileWithStage(static_cast<CompileWithQuery>(q), stage, c); }

  _SC_RENDERSTATE_BLOCK block = {};
  _SC_RENDERSTATE holder = {};
  _SC_RENDERSTATE_BLOCK ones;
  _SC_RENDERSTATE onesHolder = {};
};

TEST_F(ZenthoTargetRenderState, QueriesReadTheirWordOrFlagBit) {
  Shader(1);
  block.stageBits[12] = 1u << 0;
  block.stageBits[13] = 1u << 4;
  block.stageBits[10] = 1u << 2;
  block.stageBits[2] = 1u << 0;
  block.stageBits[7] = 1u << 31;
  block.flags[0] = 0x80;  // byte 56 bit 7
  block.flags[1] = 0x01;  // byte 57 bit 0
  block.flags[2] = 0x01;  // byte 58 bit 0
  // The bit index depends on the query. Query 40 uses the stage itself, so stage 4 reads bit 4 of
  // word 13, while queries 42 and 30 subtract one, so stage 3 of query 30 reads bit 2 of word 10.
  const struct {
    int q, stage;
    bool want;
  } cases[] = {
      {42, 1, true},   // word 12, bit stage - 1
      {42, 2, false},  {40, 4, true},  {40, 3, false}, {30, 3, true},  {30, 2, false},
      {18, 0, true},   {0, 31, true},  {0, 30, false}, {4, 0, true},   {36, 9, true},
      {41, 0, true},   {5, 0, false},  {19, 0, false},
  };
  for (const auto& t : cases) EXPECT_EQ(Ask(t.q, t.stage), t.want) << "query " << t.q << " stage " << t.stage;
}

TEST_F(ZenthoTargetRenderState, AnswersThatNoBitTurnsOn) {
  Shader(1);
  src.renderState = &onesHolder;
  const struct {
    int q, stage;
  } cases[] = {
      {8, 0},    // pixel fog is never asked of the block
      {21, 0},   {29, 3}, {34, 0}, {38, 0},
      {43, 0},   {100, 1}, {-1, 0},  // no such query
      // Bit indices outside the word.
      {42, 0},   {42, -1}, {30, 0},  {0, 32}, {6, -1}, {42, 33},
  };
  for (const auto& t : cases) EXPECT_FALSE(Ask(t.q, t.stage)) << "query " << t.q << " stage " << t.stage;
  // The last index inside the word: 32 - 1 = 31 for query 42, whereas 33 falls outside. Query 0
  // does not subtract, so its limit is 31.
  EXPECT_TRUE(Ask(42, 32));  // bit 31
  EXPECT_TRUE(Ask(0, 31));
}

TEST_F(ZenthoTargetRenderState, MissingBlockAnswersFalseAndWritesNothing) {
  Shader(1);
  std::memset(&ones, 0xFF, sizeof ones);
  uint8_t out[40];
  // The first pass has no holder at all, the second a holder whose block is null.
  for (int missing = 0; missing < 2; ++missing) {
    if (missing == 0) {
      src.renderState = nullptr;
    } else {
      onesHolder.block = nullptr;
      src.renderState = &onesHolder;
    }
    EXPECT_FALSE(Ask(0, 0));
    EXPECT_FALSE(Ask(42, 1));
    // A nonzero fill shows any write, even one that only clears the buffer.
    std::memset(out, 0xAB, sizeof out);
    z->CompileGetInternal(static_cast<CompileGetQuery>(13), 0, reinterpret_cast<char*>(out), c);
    z->CompileGetInternal(static_cast<CompileGetQuery>(44), 0, reinterpret_cast<char*>(out), c);
    for (uint8_t b : out) EXPECT_EQ(b, 0xAB);
  }
}

TEST_F(ZenthoTargetRenderState, ValuesAndFormatRecords) {
  Shader(0);
  handle->srcShaders[kSlotPixel] = nullptr;  // a vertex shader reads the vertex slot
  auto* bytes = reinterpret_cast<uint8_t*>(&block);
  // Neighbouring bytes differ, so a copy from a slightly wrong offset is noticed; byte 80, for
  // instance, holds 561 mod 256 = 49.
  for (size_t i = 0; i < sizeof block; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  uint8_t out[40] = {};
  z->CompileGetInternal(static_cast<CompileGetQuery>(13), 5, reinterpret_cast<char*>(out), c);
  // Stream values are four bytes each from offset 60, so stream 5 lies at 60 + 5 * 4 = 80. The 16
  // streams end at 124, where the 40-byte format records begin, and record 2 lies at 124 + 2 * 40
  // = 204.
  EXPECT_EQ(std::memcmp(out, bytes + 80, 4), 0);
  for (int i = 4; i < 40; ++i) EXPECT_EQ(out[i], 0);
  z->CompileGetInternal(static_cast<CompileGetQuery>(44), 2, reinterpret_cast<char*>(out), c);
  EXPECT_EQ(std::memcmp(out, bytes + 204, 40), 0);

  // Stages beyond the block's 16 streams and 32 records, and other queries,
  // leave the buffer alone.
  const struct {
    int q, stage;
  } outside[] = {{13, 16}, {13, -1}, {44, 32}, {44, -1}, {12, 0}, {45, 0}};
  for (const auto& t : outside) {
    uint8_t zero[40] = {};
    z->CompileGetInternal(static_cast<CompileGetQuery>(t.q), t.stage, reinterpret_cast<char*>(zero), c);
    for (uint8_t b : zero) EXPECT_EQ(b, 0) << "query " << t.q << " stage " << t.stage;
  }
}

TEST_F(ZenthoTargetRenderState, EachStageReadsItsOwnRecord) {
  _SC_SRCSHADER pixelSrc = {};
  _SC_RENDERSTATE_BLOCK pixelBlock = {};
  _SC_RENDERSTATE pixelHolder = {&pixelBlock};
  pixelSrc.renderState = &pixelHolder;
  handle->srcShaders[kSlotPixel] = &pixelSrc;
  block.flags[0] = 0x08;       // vertex fog in the vertex slot's block
  pixelBlock.flags[0] = 0x10;  // point anti-aliasing in the pixel slot's block
  Shader(0);
  EXPECT_TRUE(Ask(5, 0));
  EXPECT_FALSE(Ask(9, 0));
  // Changing the shader kind is enough to switch records: the slot is picked at each query and not
  // remembered from Shader.
  cfg->shaderKind = 1;
  EXPECT_FALSE(Ask(5, 0));
  EXPECT_TRUE(Ask(9, 0));
}

TEST_F(ZenthoTargetRenderState, ExportedQueriesReachTheTarget) {
  Shader(1);
  block.stageBits[12] = 1u << 0;
  block.stageBits[13] = 1u << 4;
  // All flag bits of this byte are set, so the false answer for pixel fog below does not come from
  // a clear bit here.
  block.flags[0] = 0xFF;
  const float interval = 4.0f;
  std::memcpy(&block.streamValues[5], &interval, 4);
  // Marking the first and the last byte of the record shows that all 40 bytes are covered.
  block.vertexFormats[2][0] = 0x5A;
  block.vertexFormats[2][39] = 0xA5;
  EXPECT_TRUE(CompileWithStreamInstancingMode(1, c));
  EXPECT_FALSE(CompileWithStreamInstancingMode(0, c));
  EXPECT_TRUE(CompileWithPointSizeClamp(4, c));
  EXPECT_TRUE(CompileWithVertexFog(c));
  EXPECT_FALSE(CompileWithPixelFog(c));
  EXPECT_EQ(CompileGetVertexStreamFrequencyDivideInterval(5, c), 4.0f);
  uint8_t format[40] = {};
  CompileGetVertexFormatData(2, format, c);
  EXPECT_EQ(format[0], 0x5A);
  EXPECT_EQ(format[39], 0xA5);
}

}  // namespace
}  // namespace zt
