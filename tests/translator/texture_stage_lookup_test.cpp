// ES 3.00 texture lookups for a back end that takes only the texld family
// (the translator's textureStageLookups, which the driver layer sets for the
// Zentho chip): the instruction of each access kind, explicit levels as
// texldb's explicit-level form, texel offsets in the secondary modifier word
// behind the opcode token, and the lookups that family cannot express
// refused by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"
#include "translator/sampler_calls.h"

namespace {

constexpr uint32_t kSecondaryModifier = 1u << 30;
constexpr uint32_t kExplicitLevel = 1u << 25;

class TextureStageLookups : public vxtest::TranslatorNodeTest {
 protected:
  void SetUp() override {
    vxtest::TranslatorNodeTest::SetUp();
    Make(EShLangFragment, 300, false);
    tr().textureStageLookups = 1;
  }
  void PushSampler(uint32_t dimension, uint32_t id) {
    Symbol* s = Sym(Type(dimension, EbpMedium), SF_UNIFORM, id);
    s->SetName("s");
    tr().Push(Op(s, 0));
  }
  // A value Operand; the offset constant's selectors (x, y) give its two
  // components, its offset word the packed offset.
  Operand Value(uint32_t dimension, uint32_t id, uint32_t swizzle = 0x8D1u, uint32_t offsetWord = 0) {
    Operand o = Op(Sym(Type(dimension, EbpHigh), SF_TEMP, id), swizzle);
    o.offsetWord = offsetWord;
    return o;
  }
  // A call node of the operator with n arguments, for the slot's argument
  // count, the built-in's name and the line of a refusal.
  TIntermAggregate* Call(int op, size_t n) {
    TIntermAggregate* a = new TIntermAggregate(static_cast<TOperator>(op));
    for (size_t i = 0; i < n; ++i) a->getSequence().push_back(Const({0.0f}));
    a->setLine(7);
    return a;
  }
};

TEST_F(TextureStageLookups, EachAccessKindWritesItsTexldInstruction) {
  struct Case {
    const char* name;
    int op;
    TexType texType;
    bool projective, lod;
    std::vector<uint32_t> sources;  // the argument registers after the sampler
    uint32_t opcode;
    uint32_t control;  // bits 16-29 of the opcode token
  };
  const Case cases[] = {
      {"texture", 193, TEX_SAMPLE, false, false, {8300}, IL_OP_TEXLD, 0x0003u},
      {"texture with bias", 193, TEX_BIAS, false, false, {8300, 8301}, IL_OP_TEXLDB, 0x0003u},
      {"textureLod", 199, TEX_BIAS, false, true, {8300, 8301}, IL_OP_TEXLDB, 0x0203u},
      {"textureGrad", 323, TEX_GRADIENTS, false, false, {8300, 8301, 8302}, IL_OP_TEXLDD, 0x0003u},
      {"textureProj", 196, TEX_SAMPLE, true, false, {8300}, IL_OP_TEXLD, 0x0003u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fn().code.clear();
    PushSampler(SD_SAMPLER2D, 3);
    for (uint32_t r : c.sources) tr().Push(Value(r == 8300 ? SD_VEC2 : SD_SCALAR, r, r == 8300 ? 0x11u : 0x1u));
    Symbol* result = tr().AddSamplerTextureOp(Call(c.op, 1 + c.sources.size()), c.texType, c.projective, false,
                                              c.lod, false, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(tr().StackDepth(), 1u);
    EXPECT_EQ(tr().Pop().symbol, result);
    const auto s = Decode();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].opcode, c.opcode);
    EXPECT_EQ(fn().code[0] >> 16, c.control);
    ASSERT_EQ(s[0].srcs.size(), c.sources.size());
    for (size_t i = 0; i < c.sources.size(); ++i) EXPECT_EQ(s[0].srcs[i].number, c.sources[i]);
    EXPECT_EQ(s[0].dst.number, result->GetILID());
    EXPECT_EQ(s[0].srcs[0].divComp, c.projective ? 3u : 0u);
  }
}

TEST_F(TextureStageLookups, TexelOffsetsGoInTheSecondaryModifierWord) {
  struct Case {
    const char* name;
    int op;
    TexType texType;
    bool lod;
    // Arguments after the sampler in call order; 9000 is the offset.
    std::vector<uint32_t> arguments;
    uint32_t opcode;
    uint32_t control;
    std::vector<uint32_t> sources;
  };
  const Case cases[] = {
      // textureOffset(s, uv, ivec2(1, -1)) and with a bias after the offset.
      {"textureOffset", 202, TEX_SAMPLE, false, {8300, 9000}, IL_OP_TEXLD, 0x4002u, {8300}},
      {"textureOffset with bias", 202, TEX_BIAS, false, {8300, 9000, 8301}, IL_OP_TEXLDB, 0x4002u, {8300, 8301}},
      // textureLodOffset(s, uv, lod, offset): the explicit level.
      {"textureLodOffset", 212, TEX_LOD, true, {8300, 8301, 9000}, IL_OP_TEXLDB, 0x4202u, {8300, 8301}},
      {"textureGradOffset", 301, TEX_GRADIENTS, false, {8300, 8302, 8303, 9000}, IL_OP_TEXLDD, 0x4002u,
       {8300, 8302, 8303}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fn().code.clear();
    PushSampler(SD_SAMPLER2D, 2);
    for (uint32_t r : c.arguments) {
      if (r == 9000) {
        tr().Push(Value(SD_IVEC2, r, 0x11u, 0x0000FE02u));
      } else {
        tr().Push(Value(r == 8300 ? SD_VEC2 : SD_SCALAR, r, r == 8300 ? 0x11u : 0x1u));
      }
    }
    Symbol* result =
        tr().AddSamplerTextureOp(Call(c.op, 1 + c.arguments.size()), c.texType, false, false, c.lod, true, nullptr);
    ASSERT_EQ(tr().StackDepth(), 1u);
    const Operand r = tr().Pop();
    EXPECT_EQ(r.symbol, result);
    // The result is its own register: the offset count went with the
    // instruction only.
    EXPECT_EQ(r.RegisterOffset(), 0u);
    ASSERT_GE(fn().code.size(), 2u);
    EXPECT_EQ(fn().code[0] & 0xFFFFu, c.opcode);
    EXPECT_EQ(fn().code[0] >> 16, c.control);
    EXPECT_EQ(fn().code[0] & kSecondaryModifier, kSecondaryModifier);
    EXPECT_EQ(fn().code[1], 0x0000FE02u);
    const auto s = Decode();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].dst.number, result->GetILID());
    ASSERT_EQ(s[0].srcs.size(), c.sources.size());
    for (size_t i = 0; i < c.sources.size(); ++i) EXPECT_EQ(s[0].srcs[i].number, c.sources[i]);
  }
}

TEST_F(TextureStageLookups, AnOffsetLookupOfAnIndexableTemporaryCarriesItsOffsetThroughTheCopies) {
  Operand c = Value(SD_VEC2, 8300, 0x11u);
  c.symbol->SetITempAssociation(1, 8300, 8300, 4);
  PushSampler(SD_SAMPLER2D, 0);
  tr().Push(c);
  tr().Push(Value(SD_IVEC2, 9000, 0x11u, 0x00000402u));
  Symbol* result = tr().AddSamplerTextureOp(Call(202, 3), TEX_SAMPLE, false, false, false, true, nullptr);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV, IL_OP_MOV, IL_OP_TEXLD, IL_OP_MOV}));
  const auto s = Decode();
  ASSERT_EQ(s.size(), 4u);
  // The texld reads the copy, writes the working result with its offset
  // word; the last move writes the call's own result register.
  EXPECT_EQ(s[2].srcs[0].number, s[1].dst.number);
  EXPECT_EQ(s[3].srcs[0].number, s[2].dst.number);
  EXPECT_EQ(s[3].dst.number, result->GetILID());
  EXPECT_EQ(s[0].dst.number, s[2].dst.number);
  EXPECT_EQ(tr().Pop().RegisterOffset(), 0u);
  bool offsetWord = false;
  for (size_t i = 0; i + 1 < fn().code.size(); ++i) {
    if ((fn().code[i] & 0xFFFFu) == IL_OP_TEXLD) offsetWord = fn().code[i + 1] == 0x00000402u;
  }
  EXPECT_TRUE(offsetWord);
}

TEST_F(TextureStageLookups, WhatTheTexldFamilyCannotExpressIsRefusedByName) {
  struct Case {
    int op;
    uint32_t sampler;
    TexType texType;
    bool shadow;
    const char* line;
  };
  const Case cases[] = {
      {208, SD_SAMPLER2D, TEX_FETCH, false,
       "Line 7: 'texelFetch' is not supported for sampler2D on this target: its texture unit has no fetch by "
       "integer texel coordinates.\n"},
      {184, SD_SAMPLERCUBE, TEX_SIZE, false,
       "Line 7: 'textureSize' is not supported for samplerCube on this target: its shaders cannot query the size "
       "of a texture.\n"},
      {229, SD_SAMPLER2D_SHADOW, TEX_SAMPLE, true,
       "Line 7: 'texture' is not supported for sampler2DShadow on this target: its texture unit has no depth "
       "comparison.\n"},
      {328, SD_SAMPLER2D_SHADOW, TEX_COMPARE_GRADIENTS, true,
       "Line 7: 'textureGrad' is not supported for sampler2DShadow on this target: its texture unit has no depth "
       "comparison.\n"},
      {226, SD_SAMPLER2D_ARRAY, TEX_SAMPLE, false,
       "Line 7: 'texture' is not supported for sampler2DArray on this target: its texture unit has no array "
       "textures.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Make(EShLangFragment, 300, false);
    tr().textureStageLookups = 1;
    PushSampler(c.sampler, 1);
    tr().Push(Value(SD_VEC3, 8300));
    Symbol* result = tr().AddSamplerTextureOp(Call(c.op, 2), c.texType, false, c.shadow, false, false, nullptr);
    // Nothing is written, the call still leaves its result, and the compile
    // fails with the line.
    EXPECT_TRUE(fn().code.empty());
    ASSERT_EQ(tr().StackDepth(), 1u);
    EXPECT_EQ(tr().Pop().symbol, result);
    EXPECT_EQ(Log(), c.line);
    EXPECT_EQ(tr().success, 0);
  }
}

TEST(TextureFunctionNames, NameEveryTextureOperator) {
  for (int op = 170; op <= 340; ++op) {
    const bool texture = op >= 178 && op <= 329 && (op < 257 || op > 259);
    EXPECT_EQ(TextureFunctionName(op) != nullptr, texture) << op;
  }
  struct Case {
    int op;
    const char* name;
  };
  const Case cases[] = {
      {178, "textureSize"},       {192, "textureSize"},        {193, "texture"},          {231, "texture"},
      {234, "textureProjLod"},    {235, "textureOffset"},      {209, "texelFetchOffset"}, {283, "texelFetch"},
      {300, "textureGrad"},       {311, "textureGradOffset"},  {322, "textureProjGradOffset"},
      {329, "textureProjGrad"},   {277, "textureProjLodOffset"}, {256, "textureLod"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(TextureFunctionName(c.op), nullptr) << c.op;
    EXPECT_STREQ(TextureFunctionName(c.op), c.name) << c.op;
  }
}

}  // namespace
