// Texture call decoding and sampling: the operator table, argument checks,
// packed texel offsets, run-time indexed sampler arrays, the ES 1.00 texld
// family and the ES 3.00 sample family, resinfo and load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"
#include "support/visitor_nodes.h"
#include "translator/sampler_calls.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

// The search resumes one character after each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TranslatorSamplerTable, CoversEveryTextureOperatorButTheThreeGaps) {
  // The loop starts 8 below the first operator and ends 11 past the last, so lookups on both sides
  // of the table must give null. Inside, 178 to 329 is 152 operators, and without 257, 258 and 259
  // there are 149 with an entry.
  for (int op = 170; op <= 340; ++op) {
    const bool expected = op >= 178 && op <= 329 && (op < 257 || op > 259);
    EXPECT_EQ(FindSamplerCall(op) != nullptr, expected) << op;
  }
  struct Case {
    int op;
    // The mode depends on whether the call has its optional argument: 193 is TEX_BIAS with it and
    // TEX_SAMPLE without.
    TexType with, without;
    bool projective, shadow, lod, offset;
    int offsetArgument;
  } cases[] = {
      {193, TEX_BIAS, TEX_SAMPLE, false, false, false, false, 0},   // texture2D
      {199, TEX_BIAS, TEX_BIAS, false, false, true, false, 0},      // texture2DLod
      {210, TEX_BIAS, TEX_BIAS, true, false, true, false, 0},       // texture2DProjLod
      {233, TEX_LOD, TEX_SAMPLE, false, true, true, false, 0},      // textureLod, 2D shadow
      {234, TEX_LOD, TEX_SAMPLE, true, true, false, false, 0},      // textureProjLod, 2D shadow: lod clear
      {270, TEX_LOD, TEX_SAMPLE, false, true, false, true, 4},      // textureLodOffset, 2D shadow
      {231, TEX_BIAS, TEX_SAMPLE, false, true, false, false, 0},
      {187, TEX_SIZE, TEX_SIZE, false, true, false, false, 0},
      {284, TEX_FETCH, TEX_FETCH, false, false, false, true, 4},
      {300, TEX_COMPARE_GRADIENTS, TEX_SAMPLE, false, true, false, false, 0},
      {322, TEX_COMPARE_GRADIENTS, TEX_SAMPLE, true, true, false, true, 5},
      {327, TEX_GRADIENTS, TEX_GRADIENTS, false, false, false, false, 0},
  };
  for (const Case& k : cases) {
    const SamplerCallDescription* d = FindSamplerCall(k.op);
    // This must stop the test on null, because the checks below read through d.
    ASSERT_NE(d, nullptr) << k.op;
    EXPECT_EQ(d->withOptional, k.with) << k.op;
    EXPECT_EQ(d->withoutOptional, k.without) << k.op;
    EXPECT_EQ(d->projective, k.projective) << k.op;
    EXPECT_EQ(d->shadow, k.shadow) << k.op;
    EXPECT_EQ(d->lod, k.lod) << k.op;
    EXPECT_EQ(d->offset, k.offset) << k.op;
    EXPECT_EQ(d->offsetArgument, k.offsetArgument) << k.op;
  }
}

// Tests here either push Operands and call the writers directly, or build a call node and let the
// visitor translate it. Both ways append to fn().code, which Decode() and Opcodes() then read.
class TranslatorSamplerNodes : public vxtest::TranslatorNodeTest {
 protected:
  // A sampler Symbol of the shape at a fixed IL id, and its Operand.
  Operand SamplerAt(uint32_t dimension, uint32_t id, TPrecision p = EbpMedium, const char* name = "s") {
    Symbol* s = Sym(Type(dimension, p), SF_UNIFORM, id);
    s->SetName(name);
    return Op(s, 0);
  }
  // A swizzle packs one selector in each three bits, lowest first, with 1 for x up to 4 for w. So
  // 0x8D1 reads 1, 2, 3, 4 and means xyzw, 0xD1 is xyz, 0x11 is xy and 0x1 is x.
  Operand Value(uint32_t dimension, uint32_t id, TPrecision p = EbpHigh, uint32_t swizzle = 0x8D1u) {
    return Op(Sym(Type(dimension, p), SF_TEMP, id), swizzle);
  }
  // A call node of n arguments, only for the slot's argument count.
  TIntermAggregate* Call(size_t n) {
    // The count includes the sampler, so Call(2) goes with a sampler and a coordinate. The
    // operator stays 193 whatever instruction a test wants, as the mode and flags are passed
    // separately and the real operands come from the stack.
    TIntermAggregate* a = new TIntermAggregate(static_cast<TOperator>(193));
    for (size_t i = 0; i < n; ++i) a->getSequence().push_back(Const({0.0f}));
    return a;
  }
  TIntermConstantUnion* IntConst(std::initializer_list<int> values) {
    const size_t n = values.size();
    constUnion* v = static_cast<constUnion*>(GetGlobalPoolAllocator().allocate(sizeof(constUnion) * n));
    size_t i = 0;
    for (int x : values) {
      // The pool hands out raw memory, so each element has to be constructed in place before its
      // value is set.
      new (&v[i]) constUnion();
      v[i++].setIConst(x);
    }
    return new TIntermConstantUnion(v, TType(EbtInt, EvqConst, static_cast<int>(n), false, false, EbpHigh));
  }
  TIntermSymbol* SamplerVar(int id, TBasicType basic, const char* name = "s") {
    return Uniform(id, name, TType(basic, EvqUniform, 1, false, false, EbpMedium));
  }
  TIntermAggregate* Texture(int op, const TType& result, std::initializer_list<TIntermTyped*> args) {
    return Ctor(static_cast<TOperator>(op), result, args);
  }
};

// Each component is doubled and stored in its own byte, x lowest, as two's complement. For (1,
// -2), x gives 0x02 and y gives -4 or 0xFC, hence 0xFC02.
TEST_F(TranslatorSamplerNodes, PackedTexelOffsets) {
  EXPECT_EQ(PackTexelOffset(IntConst({1, -2})), 0x0000FC02u);
  EXPECT_EQ(PackTexelOffset(IntConst({1, -1})), 0x0000FE02u);
  // Float components lose their fraction toward zero before packing: 1.9 becomes 1 and packs as 2.
  // In the next line -1.5 becomes -1 and packs as 0xFE, where rounding down would give 0xFC.
  EXPECT_EQ(PackTexelOffset(Const({1.9f})), 2u);
  EXPECT_EQ(PackTexelOffset(Const({-1.5f, 3.0f, 0.0f})), 0x000006FEu);
}

TEST_F(TranslatorSamplerNodes, Es100SampleCarriesTheStageAndMakesAResultOfTheSamplersPrecision) {
  tr().Push(SamplerAt(SD_SAMPLER2D, 2, EbpMedium));
  tr().Push(Value(SD_VEC2, 8300, EbpMedium, 0x11));
  // The operands are pushed in argument order, sampler first. The four flags are projective,
  // shadow, lod and offset, in the order of the description's fields. The call consumes its
  // operands and leaves one result on the stack.
  Symbol* r = tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, false, false, false, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetType().dimension, static_cast<uint32_t>(SD_VEC4));
  EXPECT_EQ(r->GetType().precision, EbpMedium);
  ASSERT_EQ(tr().StackDepth(), 1u);
  EXPECT_EQ(tr().Pop().symbol, r);
  const auto s = Decode();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(fn().code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_TEXLD));
  // The mask keeps bits 16 to 29, so this checks stage 2 and also that the explicit-level bit 25
  // and the offset bit 29 are clear.
  EXPECT_EQ(fn().code[0] & 0x3FFF0000u, 0x00020000u);
  EXPECT_EQ(s[0].srcs[0].number, 8300u);
}

TEST_F(TranslatorSamplerNodes, Es100ProjectionBiasAndLevel) {
  // texture2DProj(s, vec3 p): divide by the last selector (z repeated in w).
  tr().Push(SamplerAt(SD_SAMPLER2D, 0));
  tr().Push(Value(SD_VEC3, 8300, EbpMedium, 0xD1));
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, true, false, false, false, nullptr);
  auto s = Decode();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].srcs[0].divComp, 3u);
  tr().Pop();
  // texture2DLod(s, uv, l) with the explicit-level bit; the bias form without.
  for (bool lod : {true, false}) {
    // Code is appended, so it has to be emptied before each round for code[0] to be this round's
    // opcode token.
    fn().code.clear();
    tr().Push(SamplerAt(SD_SAMPLER2D, 0));
    tr().Push(Value(SD_VEC2, 8300, EbpMedium, 0x11));
    tr().Push(Value(SD_SCALAR, 8301, EbpMedium, 0x1));
    tr().AddSamplerTextureOp(Call(3), TEX_BIAS, false, false, lod, false, nullptr);
    tr().Pop();
    s = Decode();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].opcode, static_cast<uint32_t>(IL_OP_TEXLDB));
    // Both forms share the texldb opcode, and bit 25 alone tells an explicit level from a bias.
    EXPECT_EQ((fn().code[0] >> 25) & 1u, lod ? 1u : 0u);
    // The scalar reads its selector in the fourth component.
    ASSERT_EQ(s[0].srcs.size(), 2u);
    EXPECT_EQ(s[0].srcs[1].number, 8301u);
    // Source components count from 0, so 0 in the fourth place means that w reads x of the scalar.
    EXPECT_EQ(s[0].srcs[1].component[3], 0u);
  }
}

TEST_F(TranslatorSamplerNodes, Es100CoordinateInAnIndexableTemporaryIsCopiedFirst) {
  Operand c = Value(SD_VEC2, 8300, EbpMedium, 0x11);
  // This association is what makes the coordinate indexable. The same call with a plain temporary
  // gives a single texld.
  c.symbol->SetITempAssociation(1, 8300, 8300, 4);
  tr().Push(SamplerAt(SD_SAMPLER2D, 0));
  tr().Push(c);
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, false, false, false, nullptr);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV, IL_OP_MOV, IL_OP_TEXLD, IL_OP_MOV}));
  const auto s = Decode();
  // The texld reads the copy and writes the working result; the last move
  // writes the call's result from it.
  EXPECT_EQ(s[2].srcs[0].number, s[1].dst.number);
  EXPECT_EQ(s[3].srcs[0].number, s[2].dst.number);
  EXPECT_EQ(s[3].dst.number, tr().Pop().symbol->GetILID());
}

TEST_F(TranslatorSamplerNodes, Es100LowPrecisionCoordinateRunsAtMedium) {
  tr().Push(SamplerAt(SD_SAMPLER2D, 0, EbpHigh));
  tr().Push(Value(SD_VEC2, 8300, EbpLow, 0x11));
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, false, false, false, nullptr);
  // No conversion of the coordinate: the instruction runs at its precision.
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_TEXLD});
}

TEST_F(TranslatorSamplerNodes, OlderWritersWithoutCallers) {
  // AddRGBFetch: texldd for gradients, nothing for a size query.
  Operand d = Value(SD_VEC4, 8400);
  // These writers take the destination on top of the stack and the inputs below it, so the result
  // is pushed last.
  tr().Push(Value(SD_VEC2, 8303));
  tr().Push(Value(SD_VEC2, 8302));
  tr().Push(Value(SD_VEC2, 8301));
  tr().Push(d);
  tr().AddRGBFetch(TEX_GRADIENTS, 5, false, false, false, nullptr);
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_TEXLDD});
  // The shift binds tighter than the mask, so this reads bits 16 to 23, which hold the stage.
  EXPECT_EQ(fn().code[0] >> 16 & 0xFFu, 5u);
  tr().Pop();
  fn().code.clear();
  tr().Push(d);
  tr().AddRGBFetch(TEX_SIZE, 5, false, false, false, nullptr);
  EXPECT_TRUE(fn().code.empty());
  tr().Pop();
  // AddTextureOp: marks the stage as used and leaves nothing.
  tr().Push(Value(SD_VEC2, 8301));
  tr().Push(d);
  tr().AddTextureOp(IL_OP_TEXLD, 2, 3);
  // Depth 0 also accounts for the two AddRGBFetch calls: each left its destination for the Pop
  // after it, and the gradient form consumed its three inputs.
  EXPECT_EQ(tr().StackDepth(), 0u);
  // The usage mask has one bit per stage. Comparing the whole mask also shows that the AddRGBFetch
  // calls on stage 5 set no bit.
  EXPECT_EQ(fn().samplerUsage, 1u << 3);
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_TEXLD});
}

TEST_F(TranslatorSamplerNodes, ExternalImageFetchWithoutCaller) {
  // Two planes of a samplerExternalOES: stage + 2 into z, then stage + 1 into
  // x y w; the operands are back on the stack afterwards.
  Operand result = Value(SD_VEC4, 8400);
  tr().Push(Value(SD_VEC2, 8301));
  tr().Push(result);
  tr().AddYUVFetchExternalImageKvask(result, SD_SAMPLER_EXTERNAL, 2, TEX_SAMPLE, 6, false, false, false, nullptr);
  EXPECT_EQ(tr().StackDepth(), 2u);
  const auto s = Decode();
  ASSERT_EQ(s.size(), 2u);
  // The field at is the index of a statement's opcode token in the code, so the stage can be read
  // from that token: 6 + 2 = 8 here and 6 + 1 = 7 for the second fetch.
  EXPECT_EQ((fn().code[s[0].at] >> 16) & 0xFFu, 8u);
  // For a destination, component holds write flags and not selectors: {0, 0, 1, 0} writes z only.
  // The second fetch writes x, y and w, so neither overwrites the other's plane.
  EXPECT_EQ(std::vector<uint32_t>(s[0].dst.component, s[0].dst.component + 4), (std::vector<uint32_t>{0, 0, 1, 0}));
  EXPECT_EQ((fn().code[s[1].at] >> 16) & 0xFFu, 7u);
  EXPECT_EQ(std::vector<uint32_t>(s[1].dst.component, s[1].dst.component + 4), (std::vector<uint32_t>{1, 1, 0, 1}));
  // Another kind samples nothing.
  fn().code.clear();
  // The two operands pushed at the start are still on the stack and serve this call as well.
  tr().AddYUVFetchExternalImageKvask(result, SD_SAMPLER_EXTERNAL_NV12, 2, TEX_SAMPLE, 6, false, false, false,
                                     nullptr);
  EXPECT_TRUE(fn().code.empty());
  EXPECT_EQ(tr().StackDepth(), 2u);
}

TEST_F(TranslatorSamplerNodes, BiasInAVertexShaderIsReportedButSampled) {
  Make(EShLangVertex, 0, false);
  // The third argument is the optional one, which turns operator 193 from TEX_SAMPLE into TEX_BIAS
  // and so triggers the report in a vertex shader.
  const Operand r = Run(Texture(193, Ty(EbtFloat, 4),
                                {SamplerVar(1, EbtSampler2D), Uniform(2, "uv", Ty(EbtFloat, 2)), Const({1.0f})}));
  EXPECT_NE(Log().find("Texture lookup functions containing bias parameter only available in FS, not VS"),
            std::string::npos);
  // The report does not stop translation: the biased sample is still written and a result is
  // returned.
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_TEXLDB});
  EXPECT_NE(r.symbol, nullptr);
  // Operator 231 (a depth-compare texture) is never taken for a bias.
  Make(EShLangVertex, 300, true);
  // The table gives 231 the mode TEX_BIAS when a third argument is present, so the mode alone
  // would trigger the report. The operator has to be taken into account as well.
  Run(Texture(231, Ty(EbtFloat), {SamplerVar(1, EbtSampler2DArrayShadow), Uniform(2, "p", Ty(EbtFloat, 4)),
                                  Const({0.5f})}));
  // The log held this text before, so the check relies on Make starting with an empty log.
  EXPECT_EQ(Log().find("bias parameter"), std::string::npos);
}

TEST_F(TranslatorSamplerNodes, ArgumentChecks) {
  Make(EShLangFragment, 300, true);
  // A non-constant offset: reported once, sampled with offset 0.
  TIntermSymbol* o = Uniform(3, "o", Ty(EbtInt, 2));
  // The report names the line of the offset argument itself, so the number is set on that node and
  // not on the call.
  o->setLine(7);
  Run(Texture(202, Ty(EbtFloat, 4), {SamplerVar(1, EbtSampler2D), Uniform(2, "uv", Ty(EbtFloat, 2)), o}));
  EXPECT_EQ(Count(Log(), "Line 7: Offset operand to a texture lookup function call must be a constant."), 1u);
  ASSERT_FALSE(fn().code.empty());
  // Plain sample and not sample_b: the third argument of operator 202 is taken as the offset, not
  // as a bias.
  EXPECT_EQ(fn().code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_SAMPLE));
  EXPECT_EQ(fn().code[1], 0u);  // the offset token
  // 18 arguments: two beyond 16, two reports.
  Make(EShLangFragment, 300, true);
  TIntermAggregate* many = Texture(193, Ty(EbtFloat, 4), {SamplerVar(1, EbtSampler2D)});
  // The sampler and these 17 constants make 18 arguments, and the 17th and 18th each cause a
  // report.
  for (int i = 0; i < 17; ++i) many->getSequence().push_back(Const({0.25f}));
  tr().TraverseNode(many);
  EXPECT_EQ(Count(Log(), "Too many operands in a sampler call."), 2u);
  // TraverseNode leaves the result on the stack, so a depth of 1 shows that the surplus arguments
  // left no operands behind.
  EXPECT_EQ(tr().StackDepth(), 1u);
}

TEST_F(TranslatorSamplerNodes, Es300Operations) {
  Make(EShLangFragment, 300, true);
  struct Case {
    const char* name;
    int op;
    TBasicType sampler;
    std::vector<TIntermTyped*> args;
    uint32_t opcode;
    // A shadow lookup adds its reference as a source of its own, so textureLod on a shadow sampler
    // has three: coordinate, reference and level.
    size_t sources;
    uint32_t resultDimension;
  };
  auto uv = [&](int id, int size) { return static_cast<TIntermTyped*>(Uniform(id, "c", Ty(EbtFloat, size))); };
  const Case cases[] = {
      {"texture", 193, EbtSampler2D, {uv(10, 2)}, IL_OP_SAMPLE, 1, SD_VEC4},
      {"texture isampler", 194, EbtISampler2D, {uv(11, 2)}, IL_OP_SAMPLE, 1, SD_IVEC4},
      {"textureSize", 178, EbtSampler2D, {IntConst({0})}, IL_OP_RESINFO, 1, SD_IVEC4},
      {"textureProj shadow", 232, EbtSampler2DShadow, {uv(12, 4)}, IL_OP_SAMPLE_C, 2, SD_VEC4},
      {"textureLod shadow", 233, EbtSampler2DShadow, {uv(13, 3), Const({1.0f})}, IL_OP_SAMPLE_C_L, 3, SD_VEC4},
      {"textureProjLod shadow", 234, EbtSampler2DShadow, {uv(14, 4), Const({1.0f})}, IL_OP_SAMPLE_C_L, 3, SD_VEC4},
      {"textureGrad", 323, EbtSampler2D, {uv(15, 2), uv(16, 2), uv(17, 2)}, IL_OP_SAMPLE_G, 3, SD_VEC4},
  };
  // Sampler ids run from 1 to 7 here and the coordinates use 10 to 17, so no two uniforms share an
  // id.
  int id = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new function for each case keeps the code of earlier calls out of Decode().
    NewFunction();
    std::initializer_list<TIntermTyped*> none = {};
    // Every call node is typed as a float vec4, yet the isampler and textureSize rows expect
    // SD_IVEC4. The result's dimension thus follows from the sampler and the operation, not from
    // the node's type.
    TIntermAggregate* call = Texture(k.op, Ty(EbtFloat, 4), none);
    call->getSequence().push_back(SamplerVar(id++, k.sampler));
    for (TIntermTyped* a : k.args) call->getSequence().push_back(a);
    const Operand r = Run(call);
    const auto s = Decode();
    ASSERT_FALSE(s.empty());
    // Only the last statement is checked, as moves that prepare operands may come before it.
    // Operator 234 has its lod flag clear in the table and still gives sample_c_l, because the
    // mode TEX_LOD chooses the opcode.
    EXPECT_EQ(s.back().opcode, k.opcode);
    EXPECT_EQ(s.back().srcs.size(), k.sources);
    EXPECT_EQ(r.symbol->GetType().dimension, k.resultDimension);
  }
}

TEST_F(TranslatorSamplerNodes, Es300ControlWordsReferenceAndOffsets) {
  Make(EShLangFragment, 300, true);
  // texture(s, uv) with s at id 3: resource 3, sampler 3.
  tr().Push(SamplerAt(SD_SAMPLER2D, 3));
  tr().Push(Value(SD_VEC2, 8300, EbpMedium, 0x11));
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, false, false, false, nullptr);
  // The low 16 bits, 0x0088, are the sample opcode, and the two bytes above each hold the id 3.
  // Bit 29 is clear, so no offset token follows.
  EXPECT_EQ(fn().code[0], 0x03030088u);
  tr().Pop();
  // textureSize: (id << 16) | 0x1000000.
  fn().code.clear();
  tr().Push(SamplerAt(SD_SAMPLER2D, 3));
  tr().Push(Value(SD_SCALAR, 8301));
  tr().AddSamplerTextureOp(Call(2), TEX_SIZE, false, false, false, false, nullptr);
  // For id 3 the upper half comes to 0x0103, with the opcode in the low 16 bits.
  EXPECT_EQ(fn().code[0], (3u << 16 | 0x1000000u | IL_OP_RESINFO));
  tr().Pop();
  // textureProj(sampler2DShadow, vec4 p): p and p.zwww, both divided by w.
  fn().code.clear();
  tr().Push(SamplerAt(SD_SAMPLER2D_SHADOW, 0));
  tr().Push(Value(SD_VEC4, 8302));
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, true, true, false, false, nullptr);
  // A mediump sampler: the result is a half temporary.
  const uint32_t kHalfTemp = IL_REGTYPE_HALF_TEMP;
  // The reference must be divided by w just like the coordinate. Reading zwww puts z first and
  // keeps w in the fourth place, where DivComp(3) looks for the divisor; zzzz would divide z by
  // itself.
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_SAMPLE_C)
                                      .Dst(Named(kHalfTemp, "r"))
                                      .Src(Pinned(kTemp, 8302))
                                      .DivComp(3)
                                      .Src(Pinned(kTemp, 8302), "zwww")
                                      .DivComp(3)}));
  tr().Pop();
  // texture(samplerCubeShadow, vec4 p): the reference is p.w.
  fn().code.clear();
  tr().Push(SamplerAt(SD_SAMPLERCUBE_SHADOW, 0));
  tr().Push(Value(SD_VEC4, 8302));
  tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, true, false, false, nullptr);
  // Without projection there is no divisor to keep in the fourth place, so the reference can be
  // repeated in all four components.
  EXPECT_TRUE(MatchIL(
      fn().code,
      {ExpectIL(IL_OP_SAMPLE_C).Dst(Named(kHalfTemp, "r")).Src(Pinned(kTemp, 8302)).Src(Pinned(kTemp, 8302), "wwww")}));
  tr().Pop();
  // textureOffset(s, uv, ivec2(1, -1), bias): sample_b, bit 29, the offset
  // token right after the opcode, sources (uv, bias).
  fn().code.clear();
  Operand offset = Value(SD_IVEC2, 8310, EbpHigh, 0x11);
  // This is the packed form of (1, -1), 0x02 for x and 0xFE for y. It is set by hand because the
  // writer is called without translating any argument node.
  offset.offsetWord = 0x0000FE02u;
  tr().Push(SamplerAt(SD_SAMPLER2D, 1));
  tr().Push(Value(SD_VEC2, 8300, EbpHigh, 0x11));
  // With a bias the offset comes before the optional argument; in textureLodOffset below, the
  // level comes first and the offset last. Swapping either pair would make the writer take the
  // wrong operand as the offset.
  tr().Push(offset);
  tr().Push(Value(SD_SCALAR, 8301, EbpHigh, 0x1));
  tr().AddSamplerTextureOp(Call(4), TEX_BIAS, false, false, false, true, nullptr);
  EXPECT_EQ(fn().code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_SAMPLE_B));
  EXPECT_EQ((fn().code[0] >> 29) & 1u, 1u);
  EXPECT_EQ(fn().code[1], 0x0000FE02u);
  auto s = Decode();
  ASSERT_EQ(s.size(), 1u);
  // The offset travels in its own token and is not a source, so four arguments leave only the
  // coordinate and the bias.
  ASSERT_EQ(s[0].srcs.size(), 2u);
  EXPECT_EQ(s[0].srcs[0].number, 8300u);
  EXPECT_EQ(s[0].srcs[1].number, 8301u);
  // The result is its own register: the offset count does not move it.
  const Operand r = tr().Pop();
  EXPECT_EQ(r.RegisterOffset(), 0u);
  EXPECT_EQ(s[0].dst.number, r.symbol->GetILID());
  // textureLodOffset(sampler2DShadow, p, lod, o): (p, p.zwww, lod).
  fn().code.clear();
  tr().Push(SamplerAt(SD_SAMPLER2D_SHADOW, 1));
  tr().Push(Value(SD_VEC3, 8302, EbpHigh, 0xD1));
  tr().Push(Value(SD_SCALAR, 8301, EbpHigh, 0x1));
  tr().Push(offset);
  tr().AddSamplerTextureOp(Call(4), TEX_LOD, false, true, false, true, nullptr);
  EXPECT_EQ(fn().code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_SAMPLE_C_L));
  EXPECT_EQ(fn().code[1], 0x0000FE02u);
  s = Decode();
  ASSERT_EQ(s[0].srcs.size(), 3u);
  EXPECT_EQ(s[0].srcs[0].number, 8302u);
  EXPECT_EQ(s[0].srcs[1].component[0], 2u);  // z
  // The level moves to third place, since the reference taken from p goes in between.
  EXPECT_EQ(s[0].srcs[2].number, 8301u);
  tr().Pop();
}

TEST_F(TranslatorSamplerNodes, Es300TexelFetchGathersCoordinateAndLevel) {
  Make(EShLangFragment, 300, true);
  Run(Texture(208, Ty(EbtFloat, 4),
              {SamplerVar(1, EbtSampler2D), Uniform(2, "c", Ty(EbtInt, 2)), IntConst({2})}));
  const auto s = Decode();
  // Two moves and the load. The load has a single source, so coordinate and level must first be
  // brought together in one register.
  ASSERT_EQ(s.size(), 3u) << vxtest::ILText(fn().code);
  EXPECT_EQ(s[2].opcode, static_cast<uint32_t>(IL_OP_LOAD));
  ASSERT_EQ(s[2].srcs.size(), 1u);
  // Both moves have to write the very register that the load reads, or it would miss the
  // coordinate or the level.
  EXPECT_EQ(s[0].dst.number, s[2].srcs[0].number);
  EXPECT_EQ(s[1].dst.number, s[2].srcs[0].number);
  EXPECT_EQ(s[1].dst.component[3], 1u);  // the level into w
}

// These tests compile shader source and inspect the finished function, so the code also holds the
// func and ret statements around the body.
class TranslatorSamplerMainRoad : public vxtest::TranslatorTest {};

TEST_F(TranslatorSamplerMainRoad, TextureTimesAConstantIntoFragColor) {
  ASSERT_EQ(Compile("precision mediump float; varying vec2 uv; uniform sampler2D s;"
                    " void main(){ gl_FragColor = texture2D(s, uv) * 2.0; }"),
            1)
      << log;
  const KyvFunction* main = Function("main(");
  ASSERT_NE(main, nullptr);
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(main->code, s, error)) << error;
  // func, texld, mul, mov, ret
  std::vector<uint32_t> ops;
  for (const auto& st : s) ops.push_back(st.opcode);
  ASSERT_EQ(ops, (std::vector<uint32_t>{IL_OP_FUNC, IL_OP_TEXLD, IL_OP_MUL, IL_OP_MOV, IL_OP_RET}));
  // The low 16 bits are the texld opcode and all others are zero, which means stage 0 and no
  // explicit-level bit.
  EXPECT_EQ(main->code[s[1].at], 0x0000005Du);
  // The varying is read straight from its interpolator, in the half register file because the
  // shader's default precision is mediump.
  EXPECT_EQ(s[1].srcs[0].type, static_cast<uint32_t>(IL_REGTYPE_HALF_INTERP));
  // The product of the sample and the 2.0 literal into a new temporary, then
  // into the output's shadow.
  EXPECT_EQ(s[2].srcs[0].number, s[1].dst.number);
  EXPECT_NE(s[2].dst.number, s[1].dst.number);
  EXPECT_EQ(s[3].dst.type, static_cast<uint32_t>(IL_REGTYPE_HALF_TEMP));
  EXPECT_EQ(s[3].dst.number, 4608u);
  // One literal definition takes six words: the def opcode, the register and four values.
  ASSERT_GE(main->literalCode.size(), 6u);
  EXPECT_EQ(main->literalCode[0], static_cast<uint32_t>(IL_OP_DEF));
  bool two = false;
  // Starting at 2 skips the opcode and register words of the first definition. 0x40000000 is the
  // bit pattern of 2.0f.
  for (size_t i = 2; i < main->literalCode.size(); ++i) two = two || main->literalCode[i] == 0x40000000u;
  EXPECT_TRUE(two);
  ASSERT_EQ(main->samplers.size(), 1u);
  EXPECT_EQ(main->samplers[0]->GetName(), "s");
  // The literal definitions are passed ahead of the code that reads them, and 0 is the result
  // expected for the pair.
  EXPECT_EQ(vxtest::ReadTranslatedIL(main->literalCode, main->code), 0);
}

TEST_F(TranslatorSamplerMainRoad, SamplerArrayIndexedAtRunTime) {
  ASSERT_EQ(Compile("precision mediump float; uniform sampler2D s[3]; uniform vec2 uv;"
                    " void main(){ vec4 c = vec4(0.0);"
                    " for (int i = 0; i < 3; i++) c += texture2D(s[i], uv); gl_FragColor = c; }"),
            1)
      << log;
  const KyvFunction* main = Function("main(");
  ASSERT_NE(main, nullptr);
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(main->code, s, error)) << error;
  // The stage is part of the texld token, so an index known only at run time cannot select it. The
  // call therefore needs one texld for each of the three elements.
  std::vector<uint32_t> stages;
  uint32_t result = 0;
  for (const auto& st : s) {
    if (st.opcode != IL_OP_TEXLD) continue;
    stages.push_back((main->code[st.at] >> 16) & 0xFFu);
    // The first texld sets the register that the others must write too, so the code after the call
    // finds the sample in one place whichever element was chosen.
    if (stages.size() == 1) result = st.dst.number;
    EXPECT_EQ(st.dst.number, result);
  }
  ASSERT_EQ(stages.size(), 3u);
  // Stages are compared with the first one, so the test asks only that the elements be consecutive
  // and in order, not where the array starts.
  EXPECT_EQ(stages[1], stages[0] + 1);
  EXPECT_EQ(stages[2], stages[0] + 2);
}

}  // namespace
