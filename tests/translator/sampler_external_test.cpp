// External images and colour conversion: the planes of each layout, the
// driver-filled flag and matrix registers, literal matrix rows and their
// reuse, YUV outputs, the colour matrices, and the ES 3.00 conversion
// samplers.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"
#include "translator/color_conversion.h"
#include "translator/sampler_calls.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

class TranslatorSamplerExternal : public vxtest::TranslatorNodeTest {
 protected:
  void Selector(uint32_t value) {
    TCompilerOptions o = tr().getCompilerOptions();
    o.optionWord53 = value;
    tr().setCompilerOptions(o);
  }
  Operand Sampler(uint32_t kind, uint32_t id, const std::string& name) {
    Symbol* s = Sym(Type(kind, EbpMedium), SF_UNIFORM, id);
    s->SetName(name);
    return Op(s, 0);
  }
  TIntermAggregate* Call(size_t n) {
    TIntermAggregate* a = new TIntermAggregate(static_cast<TOperator>(193));
    for (size_t i = 0; i < n; ++i) a->getSequence().push_back(Const({0.0f}));
    return a;
  }
  // Samples the sampler at uv (one plain sample); answers the Operand left.
  Operand Sample(const Operand& sampler) {
    tr().Push(sampler);
    tr().Push(Op(Sym(Type(SD_VEC2, EbpMedium), SF_TEMP, 8300 + next_++), 0x11));
    tr().AddSamplerTextureOp(Call(2), TEX_SAMPLE, false, false, false, false, nullptr);
    EXPECT_EQ(tr().StackDepth(), 1u);
    return tr().Pop();
  }
  int next_ = 0;
  // The constant registers the dp4 rows and the ifc flag read.
  std::vector<uint32_t> Rows() {
    std::vector<uint32_t> r;
    for (const auto& s : Decode()) {
      if (s.opcode == IL_OP_DP4) r.push_back(s.srcs[1].number);
    }
    return r;
  }
};

TEST_F(TranslatorSamplerExternal, DriverFilledRegistersBySamplerIndex) {
  struct Case {
    EShLanguage stage;
    int k;
    uint32_t flag, component, firstRow;
  } cases[] = {
      {EShLangFragment, 0, 208, 0, 209}, {EShLangFragment, 3, 208, 3, 218}, {EShLangFragment, 4, 221, 0, 222},
      {EShLangVertex, 0, 239, 0, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stage) + " k=" + std::to_string(c.k));
    Make(c.stage, 0, false);
    Selector(3);
    // k samplers before this one.
    for (int i = 0; i < c.k; ++i) Sample(Sampler(SD_SAMPLER_EXTERNAL, static_cast<uint32_t>(i), "e" + std::to_string(i)));
    fn().code.clear();
    Sample(Sampler(SD_SAMPLER_EXTERNAL, static_cast<uint32_t>(c.k), "e" + std::to_string(c.k)));
    const auto s = Decode();
    // texld, the flag test, the conversion, else, the plain copy, endif.
    std::vector<uint32_t> ops;
    for (const auto& st : s) ops.push_back(st.opcode);
    EXPECT_EQ(ops, (std::vector<uint32_t>{IL_OP_TEXLD, IL_OP_MOV, IL_OP_IFC, IL_OP_DP4, IL_OP_DP4, IL_OP_DP4,
                                          IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV, IL_OP_MOV, IL_OP_MOV, IL_OP_MOV,
                                          IL_OP_ENDIF}))
        << vxtest::ILText(fn().code);
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[2].srcs[0].type, static_cast<uint32_t>(IL_REGTYPE_CONST_HALF));  // a mediump sampler
    EXPECT_EQ(s[2].srcs[0].number, c.flag);
    EXPECT_EQ(s[2].srcs[0].component[0], c.component);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{c.firstRow, c.firstRow + 1, c.firstRow + 2}));
    EXPECT_EQ(Log().find("External sampler exceed max allowed numbers") != std::string::npos, c.k > 3);
  }
}

TEST_F(TranslatorSamplerExternal, TwoPlaneImageInLiteralMode) {
  Selector(0);
  const Operand r = Sample(Sampler(SD_SAMPLER_EXTERNAL_NV12, 4, "nv"));
  const auto s = Decode();
  std::vector<uint32_t> ops;
  for (const auto& st : s) ops.push_back(st.opcode);
  EXPECT_EQ(ops, (std::vector<uint32_t>{IL_OP_TEXLD, IL_OP_TEXLD, IL_OP_DP4, IL_OP_DP4, IL_OP_DP4, IL_OP_MOV}));
  // Stages s and s + 1 into y w and x z w of the result.
  EXPECT_EQ((fn().code[s[0].at] >> 16) & 0xFFu, 4u);
  EXPECT_EQ((fn().code[s[1].at] >> 16) & 0xFFu, 5u);
  EXPECT_EQ(std::vector<uint32_t>(s[0].dst.component, s[0].dst.component + 4), (std::vector<uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<uint32_t>(s[1].dst.component, s[1].dst.component + 4), (std::vector<uint32_t>{1, 0, 1, 1}));
  // Three literal rows of the BT.601 YUV-to-RGB matrix.
  ASSERT_EQ(fn().literalCode.size(), 18u);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(fn().literalCode[6 * static_cast<size_t>(row) + 2 + static_cast<size_t>(col)],
                ColorConversion::kBits[0][4 * row + col]);
    }
  }
  // The converted colour is what the call leaves.
  EXPECT_EQ(r.symbol->GetILID(), s.back().dst.number);
}

TEST_F(TranslatorSamplerExternal, ThreePlaneImageWithItsBooleanFlag) {
  Selector(0);
  Sample(Sampler(SD_SAMPLER_EXTERNAL, 2, "oes"));
  const auto s = Decode();
  std::vector<uint32_t> ops;
  for (const auto& st : s) ops.push_back(st.opcode);
  EXPECT_EQ(ops, (std::vector<uint32_t>{IL_OP_IFNZ, IL_OP_TEXLD, IL_OP_TEXLD, IL_OP_TEXLD, IL_OP_ADD, IL_OP_DP4,
                                        IL_OP_DP4, IL_OP_DP4, IL_OP_MOV, IL_OP_ELSE, IL_OP_TEXLD, IL_OP_ENDIF}))
      << vxtest::ILText(fn().code);
  // k = 0 in a fragment shader: boolean register 16.
  EXPECT_EQ(fn().code[1] & 0xFFFFu, 16u);
  EXPECT_EQ((fn().code[1] >> 16) & 0x7Fu, static_cast<uint32_t>(IL_REGTYPE_CONST_BOOL));
  // The plain sample of the else branch writes the converted result.
  EXPECT_EQ(s[10].dst.number, s[8].dst.number);
}

TEST_F(TranslatorSamplerExternal, LiteralRowsAreSharedOnlyWhereTheyAreDefined) {
  Selector(0);
  // Two images in one function: one set of rows.
  Sample(Sampler(SD_SAMPLER_EXTERNAL_NV12, 0, "a"));
  Sample(Sampler(SD_SAMPLER_EXTERNAL_NV21, 2, "b"));
  EXPECT_EQ(fn().literalCode.size(), 18u);
  const std::vector<uint32_t> firstRows = Rows();
  // Another function defines its own rows and reads them.
  NewFunction();
  Sample(Sampler(SD_SAMPLER_EXTERNAL_NV12, 0, "a"));
  EXPECT_EQ(fn().literalCode.size(), 18u);
  const std::vector<uint32_t> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (uint32_t r : rows) {
    bool defined = false;
    for (size_t at = 0; at + 1 < fn().literalCode.size(); at += 6) defined |= (fn().literalCode[at + 1] & 0xFFFFu) == r;
    EXPECT_TRUE(defined) << r;
  }
  // Two YUV outputs of different layouts use their own matrices.
  NewFunction();
  for (TLayout layout : {static_cast<TLayout>(3), static_cast<TLayout>(4)}) {
    tr().Push(Op(Sym(Type(SD_VEC4, EbpMedium), SF_TEMP, 8400), 0x8D1u));
    tr().Push(Op(Sym(Type(SD_VEC4, EbpMedium), SF_PCOLOR, 0), 0x8D1u));
    tr().AddYUVOutputPatching(layout, EbpMedium);
    tr().Pop();
  }
  ASSERT_EQ(fn().literalCode.size(), 36u);
  EXPECT_EQ(fn().literalCode[2], ColorConversion::kBits[1][0]);   // BT.601 RGB to YUV
  EXPECT_EQ(fn().literalCode[20], ColorConversion::kBits[3][0]);  // BT.709 RGB to YUV
}

TEST_F(TranslatorSamplerExternal, YuvOutputs) {
  // Layout 5: copied without a matrix, channel order by the driver's flag.
  Selector(0);
  Operand value = Op(Sym(Type(SD_VEC4, EbpMedium), SF_TEMP, 8400), 0x8D1u);
  Operand out = Op(Sym(Type(SD_VEC4, EbpMedium), SF_PCOLOR, 0), 0x8D1u);
  tr().Push(value);
  tr().Push(out);
  tr().AddYUVOutputPatching(static_cast<TLayout>(5), EbpMedium);
  EXPECT_EQ(tr().StackDepth(), 1u);
  tr().Pop();
  EXPECT_TRUE(fn().literalCode.empty());
  const auto s = Decode();
  std::vector<uint32_t> ops;
  for (const auto& st : s) ops.push_back(st.opcode);
  EXPECT_EQ(ops, (std::vector<uint32_t>{IL_OP_MOV, IL_OP_MOV, IL_OP_IFC, IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV,
                                        IL_OP_ENDIF}));
  EXPECT_EQ(s[2].srcs[0].number, 207u);
  EXPECT_EQ(std::vector<uint32_t>(s[3].srcs[0].component, s[3].srcs[0].component + 4),
            (std::vector<uint32_t>{0, 2, 1, 3}));
  // Selector 4: yxzw, no test.
  NewFunction();
  Selector(4);
  tr().Push(value);
  tr().Push(out);
  tr().AddYUVOutputPatching(static_cast<TLayout>(5), EbpMedium);
  tr().Pop();
  const auto t = Decode();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(t[1].srcs[0].component, t[1].srcs[0].component + 4),
            (std::vector<uint32_t>{1, 0, 2, 3}));
}

TEST(TranslatorSamplerColour, MatricesHoldTheirBitPatterns) {
  // Row-major, 3 rows of 4, as the tables give them.
  const uint32_t want[4][12] = {
      {0x3FCC8000, 0x3F950000, 0x00000000, 0xBF5F7F80, 0xBF500000, 0x3F950000, 0xBEC80000, 0x3F086868, 0x00000000,
       0x3F950000, 0x40010000, 0xBF8A9A9B},
      {0x3E840011, 0x3F00FFFC, 0x3DC7FFDE, 0x3D83FFEF, 0xBE180022, 0xBE940011, 0x3EE00000, 0x3F007FFE, 0x3EE00000,
       0xBEBC0011, 0xBD900043, 0x3F007FFE},
      {0x3FE68000, 0x3F950000, 0x00000000, 0xBF79999A, 0xBF090000, 0x3F950000, 0xBE5C0000, 0x3E9C5C57, 0x00000000,
       0x3F950000, 0x4007C000, 0xBF91613D},
      {0x3E400000, 0x3F200000, 0x3D800000, 0x3D83FFEF, 0xBDD00043, 0xBEAC0011, 0x3EE00000, 0x3F007FFE, 0x3EE00000,
       0xBECC0011, 0xBD200086, 0x3F007FFE},
  };
  // By format: 0, 4 and 5 (and anything else) BT.601 YUV to RGB.
  const struct {
    int format, table;
  } formats[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}, {5, 0}, {9, 0}};
  for (const auto& f : formats) {
    const float* m = ColorConversion::GetColorConversionMatrix(static_cast<ConversionFormatType>(f.format));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(m[i]), want[f.table][i]) << f.format << " " << i;
  }
}

TEST_F(TranslatorSamplerExternal, ConversionRowsApplyTheMatrix) {
  for (int format = 0; format < 4; ++format) {
    SCOPED_TRACE(format);
    NewFunction();
    Operand colour = Op(Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8500 + static_cast<uint32_t>(format)), 0x8D1u);
    Operand none;
    Operand out;
    tr().Push(colour);
    tr().AddFormatConversionPatching(colour, none, out, 0, EbpHigh, format, false, 0);
    tr().Pop();
    // (V, Y, U, 1) for the YUV-to-RGB matrices, (R, G, B, 1) for the others.
    const float in[4] = {0.3f, 0.6f, 0.2f, 1.0f};
    vxtest::ILEvaluator eval;
    eval.Set(kTemp, colour.symbol->GetILID(), in[0], in[1], in[2], in[3]);
    std::string error;
    ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
    const float* m = ColorConversion::GetColorConversionMatrix(static_cast<ConversionFormatType>(format));
    for (int r = 0; r < 3; ++r) {
      float want = 0.0f;
      for (int c = 0; c < 4; ++c) want += m[4 * r + c] * in[c];
      EXPECT_NEAR(eval.Get(kTemp, out.symbol->GetILID(), r), want, 1e-5f) << r;
    }
    EXPECT_EQ(eval.Get(kTemp, out.symbol->GetILID(), 3), 1.0f);
  }
}

TEST_F(TranslatorSamplerExternal, Es300ConversionSamplers) {
  Make(EShLangFragment, 300, true);
  // samplerY2Y: read yzxw, not converted.
  const Operand y = Sample(Sampler(SD_SAMPLER_Y2Y, 0, "y"));
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_SAMPLE});
  EXPECT_EQ(y.swizzle & operand_bits::kSelectors, 0x85Au);
  // sampler2D_709_Y2R: converted with the BT.709 rows from literals.
  NewFunction();
  Sample(Sampler(SD_SAMPLER2D_709_Y2R, 1, "c"));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_SAMPLE, IL_OP_DP4, IL_OP_DP4, IL_OP_DP4, IL_OP_MOV}));
  ASSERT_EQ(fn().literalCode.size(), 18u);
  EXPECT_EQ(fn().literalCode[2], ColorConversion::kBits[2][0]);
  // A fifth samplerExternalOES reports the limit once and still samples
  // (the conversion samplers above count among the external ones too, so a
  // fresh translator).
  Make(EShLangFragment, 300, true);
  for (int i = 0; i < 5; ++i) Sample(Sampler(SD_SAMPLER_EXTERNAL, static_cast<uint32_t>(i), "x" + std::to_string(i)));
  size_t reports = 0;
  const std::string log = Log();
  for (size_t at = log.find("External sampler exceed max allowed count"); at != std::string::npos;
       at = log.find("External sampler exceed max allowed count", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u);
  size_t samples = 0;
  for (uint32_t op : Opcodes()) samples += op == IL_OP_SAMPLE ? 1 : 0;
  EXPECT_EQ(samples, 5u);
}

}  // namespace
