// The vector, scalar and component-wise lowerings: opcode rewrites, the
// conversion opcodes, per-component scalar instructions and vector folds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kNeg = 1u << 13;
constexpr uint32_t kXY = 1 | 2 << 3;
constexpr uint32_t kXYZ = 1 | 2 << 3 | 3 << 6;

class TranslatorLoweringVector : public vxtest::TranslatorEmitTest {
 protected:
  Symbol* Temp(uint32_t dim, uint32_t id, uint32_t basic = EbtFloat, uint32_t precision = EbpHigh) {
    return Sym(Type(dim, precision, basic), SF_TEMP, id);
  }
  // Pushes the sources so that the first ends directly below the
  // destination, then the destination, and runs the vector lowering.
  void Vector(uint32_t op, Operand d, std::vector<Operand> srcs) {
    fn().code.clear();
    for (auto it = srcs.rbegin(); it != srcs.rend(); ++it) tr().Push(*it);
    tr().Push(d);
    tr().AddVectorOp(static_cast<ILOpCode>(op), static_cast<int>(srcs.size()) + 1);
    ASSERT_EQ(tr().StackDepth(), 1u);
    EXPECT_EQ(tr().Pop().symbol, d.symbol);
  }
  void Scalar(uint32_t op, Operand d, std::vector<Operand> srcs) {
    fn().code.clear();
    for (auto it = srcs.rbegin(); it != srcs.rend(); ++it) tr().Push(*it);
    tr().Push(d);
    tr().AddScalarOp(static_cast<ILOpCode>(op), static_cast<int>(srcs.size()) + 1);
    ASSERT_EQ(tr().StackDepth(), 1u);
    EXPECT_EQ(tr().Pop().symbol, d.symbol);
  }
};

TEST_F(TranslatorLoweringVector, NormalizeTakesItsWidthFromTheW) {
  // A vec3 reaches nrm with w reading 0.0.
  Vector(IL_OP_NRM, Op(Temp(SD_VEC3, 8400), kXYZ), {Op(Temp(SD_VEC3, 8300), kXYZ | 5 << 9)});
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_NRM, 0x3).Dst(Pinned(kTemp, 8400), "xyz_").Src(Pinned(kTemp, 8300),
                                                                                                    "xyz0")}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, fn().code), 0);
  Vector(IL_OP_NRM, Op(Temp(SD_VEC4, 8401)), {Op(Temp(SD_VEC4, 8301))});
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_NRM, 0x7).Dst(Pinned(kTemp, 8401)).Src(Pinned(kTemp, 8301))}));
  // div carries the same zero mode.
  Vector(IL_OP_DIV, Op(Temp(SD_VEC4, 8402)), {Op(Temp(SD_VEC4, 8302)), Op(Temp(SD_VEC4, 8303))});
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DIV, 0x3)
                                      .Dst(Pinned(kTemp, 8402))
                                      .Src(Pinned(kTemp, 8302))
                                      .Src(Pinned(kTemp, 8303))}));
}

TEST_F(TranslatorLoweringVector, IntegerSubtractionAddsTheNegatedSecondSource) {
  Make(EShLangFragment, 0, true);
  for (bool negated : {false, true}) {
    Vector(IL_OP_SUB, Op(Temp(SD_IVEC3, 8400, EbtInt), kXYZ),
           {Op(Temp(SD_IVEC3, 8300, EbtInt), kXYZ), Op(Temp(SD_IVEC3, 8301, EbtInt), kXYZ | (negated ? kNeg : 0))});
    ExpectIL want = ExpectIL(IL_OP_I_ADD).Dst(Pinned(kTemp, 8400), "xyz_").Src(Pinned(kTemp, 8300), "xyzz");
    want.Src(Pinned(kTemp, 8301), "xyzz");
    if (!negated) want.Neg("xyzw");
    EXPECT_TRUE(MatchIL(fn().code, {want})) << negated;
  }
}

TEST_F(TranslatorLoweringVector, IntegerDivisionOnlyForIntScalars) {
  Make(EShLangFragment, 0, true);
  Vector(IL_OP_DIV, Op(Temp(SD_IVEC2, 8400, EbtInt), kXY),
         {Op(Temp(SD_IVEC2, 8300, EbtInt), kXY), Op(Temp(SD_IVEC2, 8301, EbtInt), kXY)});
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DIV, 0x3)
                                      .Dst(Pinned(kTemp, 8400), "xy__")
                                      .Src(Pinned(kTemp, 8300), "xyyy")
                                      .Src(Pinned(kTemp, 8301), "xyyy")}));
  Vector(IL_OP_DIV, Op(Temp(SD_SCALAR, 8401, EbtInt), 1),
         {Op(Temp(SD_SCALAR, 8302, EbtInt), 1), Op(Temp(SD_SCALAR, 8303, EbtInt), 1)});
  ASSERT_FALSE(fn().code.empty());
  EXPECT_EQ(fn().code[0], 0x3015Du);
}

TEST_F(TranslatorLoweringVector, IntegerMovesBecomeConversions) {
  Make(EShLangFragment, 0, true);
  struct Case {
    uint32_t dBasic, dPrecision, sBasic, sPrecision, sFlags;
    uint32_t opcode, control;
    const char* negate;
  } cases[] = {
      {EbtInt, EbpHigh, EbtFloat, EbpMedium, 0, IL_OP_CVT, 0x23, "____"},    // f16 to i32
      {EbtInt, EbpHigh, EbtInt, EbpHigh, 0, IL_OP_CVT, 0x22, "____"},        // i32 to i32
      {EbtFloat, EbpHigh, EbtUInt, EbpLow, 0, IL_OP_CVT, 0x04, "____"},     // u16 to f32
      {EbtUInt, EbpMedium, EbtFloat, EbpHigh, 0, IL_OP_CVT, 0x40, "____"},  // f32 to u16
      {EbtUInt, EbpHigh, EbtUInt, EbpHigh, kNeg, IL_OP_CVT, 0x22, "xxxx"},  // signed codes, negate kept
      {EbtBool, EbpHigh, EbtFloat, EbpHigh, 0, IL_OP_CVT, 0x20, "____"},    // through ftoi
      {EbtFloat, EbpHigh, EbtFloat, EbpHigh, 0, IL_OP_MOV, 0, "____"},
      {EbtFloat, EbpHigh, EbtBool, EbpHigh, 0, IL_OP_MOV, 0, "____"},
      {EbtUInt, EbpHigh, EbtInt, EbpHigh, 0, IL_OP_MOV, 0, "____"},
  };
  for (const Case& c : cases) {
    Vector(IL_OP_MOV, Op(Temp(SD_SCALAR, 8400, c.dBasic, c.dPrecision), 1),
           {Op(Temp(SD_SCALAR, 8300, c.sBasic, c.sPrecision), 1 | c.sFlags)});
    std::vector<vxtest::ILStatementView> got;
    std::string error;
    ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
    ASSERT_EQ(got.size(), 1u) << vxtest::ILText(fn().code);
    EXPECT_EQ(got[0].opcode, c.opcode) << std::hex << c.control;
    EXPECT_EQ(got[0].control, c.control) << std::hex << c.control;
    ASSERT_EQ(got[0].srcs.size(), 1u);
    EXPECT_EQ(got[0].srcs[0].negate[0], c.negate[0] == 'x') << std::hex << c.control;
  }
  // A negated signed source moves its negate into the opcode: inegate with the
  // conversion's control, the source read plainly.
  Vector(IL_OP_MOV, Op(Temp(SD_SCALAR, 8400, EbtInt), 1), {Op(Temp(SD_SCALAR, 8300, EbtInt), 1 | kNeg)});
  constexpr uint32_t kMod = 1u << 23;
  EXPECT_EQ(fn().code, std::vector<uint32_t>({IL_OP_I_NEGATE | 0x22u << 16, 8400 | kTemp << 16 | kMod, 0x1,
                                              8300 | kTemp << 16 | kMod, 0x0000}));
}

TEST_F(TranslatorLoweringVector, ConversionOpcodesAlwaysTravelAsCvt) {
  struct Case {
    uint32_t op;
    uint32_t dBasic, dPrecision, sBasic, sPrecision;
    uint32_t control;
  } cases[] = {
      {IL_OP_ITOF, EbtFloat, EbpHigh, EbtInt, EbpMedium, 0x05},   {IL_OP_FTOI, EbtInt, EbpMedium, EbtFloat, EbpHigh, 0x50},
      {IL_OP_UTOF, EbtFloat, EbpMedium, EbtUInt, EbpHigh, 0x31},  {IL_OP_FTOU, EbtUInt, EbpHigh, EbtFloat, EbpHigh, 0x10},
      {IL_OP_F_2_F16, EbtFloat, EbpHigh, EbtFloat, EbpHigh, 0x30}, {IL_OP_F16_2_F, EbtFloat, EbpLow, EbtFloat, EbpLow, 0x03},
  };
  for (bool on : {false, true}) {
    Make(EShLangFragment, 0, on);
    for (const Case& c : cases) {
      Vector(c.op, Op(Temp(SD_VEC4, 8400, c.dBasic, c.dPrecision)), {Op(Temp(SD_VEC4, 8300, c.sBasic, c.sPrecision))});
      std::vector<vxtest::ILStatementView> got;
      std::string error;
      ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
      ASSERT_EQ(got.size(), 1u) << vxtest::ILText(fn().code);
      EXPECT_EQ(got[0].opcode, static_cast<uint32_t>(IL_OP_CVT)) << c.op << " " << on;
      EXPECT_EQ(got[0].control, c.control) << c.op << " " << on;
    }
  }
}

TEST_F(TranslatorLoweringVector, ScalarOperationWritesOneComponentAtATime) {
  Scalar(IL_OP_RCP, Op(Temp(SD_VEC3, 8400), kXYZ), {Op(Temp(SD_VEC3, 8300), kXYZ)});
  const auto src = Pinned(kTemp, 8300);
  const auto dst = Pinned(kTemp, 8400);
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_RCP, 3).Dst(dst, "x___").Src(src, "xxxx"),
                                  ExpectIL(IL_OP_RCP, 3).Dst(dst, "_y__").Src(src, "yyyy"),
                                  ExpectIL(IL_OP_RCP, 3).Dst(dst, "__z_").Src(src, "zzzz")}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, fn().code), 0);
  // A source with fewer selectors repeats its last one; negate is kept.
  Scalar(IL_OP_POW, Op(Temp(SD_VEC2, 8401), kXY), {Op(Temp(SD_VEC4, 8301), 3 | kNeg), Op(Temp(SD_VEC4, 8302), 4 | 1 << 3)});
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_POW)
                                      .Dst(Pinned(kTemp, 8401), "x___")
                                      .Src(Pinned(kTemp, 8301), "zzzz")
                                      .Neg("xyzw")
                                      .Src(Pinned(kTemp, 8302), "wwww"),
                                  ExpectIL(IL_OP_POW)
                                      .Dst(Pinned(kTemp, 8401), "_y__")
                                      .Src(Pinned(kTemp, 8301), "zzzz")
                                      .Neg("xyzw")
                                      .Src(Pinned(kTemp, 8302), "xxxx")}));
}

TEST_F(TranslatorLoweringVector, ScalarOperationRefusesMatrixDestinations) {
  Scalar(IL_OP_RCP, Op(Temp(SD_MAT2X2, 8400)), {Op(Temp(SD_VEC4, 8300))});
  EXPECT_TRUE(fn().code.empty());
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("matrix destinations cannot hold scalar operation results."), std::string::npos);
}

TEST_F(TranslatorLoweringVector, ScalarOperationReadsEachRelativeSourceThroughItsOwnAddressComponent) {
  // pow(u[i], u[j]): each source has its own index; the second must read
  // ADDR.y, which the set-up loaded with j.
  Symbol* u = Sym(Type(SD_VEC4, EbpHigh, EbtFloat, 4), SF_UNIFORM, 10);
  Operand ui = Op(u, 1);
  ui.indexRegister = 8500;
  Operand uj = Op(u, 1);
  uj.indexRegister = 8501;
  Scalar(IL_OP_POW, Op(Temp(SD_SCALAR, 8400), 1), {ui, uj});
  std::vector<vxtest::ILStatementView> got;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
  ASSERT_EQ(got.size(), 3u) << vxtest::ILText(fn().code);
  EXPECT_EQ(got[0].opcode, static_cast<uint32_t>(IL_OP_MOVA));
  EXPECT_EQ(got[0].srcs[0].number, 8500u);
  EXPECT_EQ(got[1].opcode, static_cast<uint32_t>(IL_OP_MOVA));
  EXPECT_EQ(got[1].srcs[0].number, 8501u);
  EXPECT_EQ(got[2].opcode, static_cast<uint32_t>(IL_OP_POW));
  ASSERT_EQ(got[2].srcs.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[2].srcs[i].relMode, 1u) << i;
    ASSERT_EQ(got[2].srcs[i].words.size(), 1u) << i;
    EXPECT_EQ(got[2].srcs[i].words[0], i << 17) << i;  // ADDR.x, then ADDR.y
  }
}

TEST_F(TranslatorLoweringVector, ComponentWiseFoldOverTheVectorsWidth) {
  struct Case {
    uint32_t dim;
    const char* components;
  } cases[] = {{SD_VEC2, "y"}, {SD_VEC3, "yz"}, {SD_VEC4, "yzw"}};
  for (const Case& c : cases) {
    fn().code.clear();
    tr().Push(Op(Temp(c.dim, 8300)));
    tr().Push(Op(Temp(SD_SCALAR, 8301), 1));
    tr().AddComponentWiseVectorOp(IL_OP_ADD);
    ASSERT_EQ(tr().StackDepth(), 1u);
    const Operand result = tr().Pop();
    EXPECT_EQ(result.swizzle & 0xFFFu, 1u);
    std::vector<ExpectIL> want;
    const auto t = Named(kTemp, "t");
    want.push_back(ExpectIL(IL_OP_ADD).Dst(t, "x___").Src(Pinned(kTemp, 8300), "xxxx").Src(Pinned(kTemp, 8300), "yyyy"));
    for (const char* k = c.components + 1; *k != 0; ++k) {
      const char rep[5] = {*k, *k, *k, *k, 0};
      want.push_back(ExpectIL(IL_OP_ADD).Dst(t, "x___").Src(t, "xxxx").Src(Pinned(kTemp, 8300), rep));
    }
    EXPECT_TRUE(MatchIL(fn().code, want)) << c.dim;
    EXPECT_EQ(result.symbol->GetILID(), 8192u + fn().tempCount - 1);
  }
}

}  // namespace
