// Matrix products and constant-index sub-elements of arrays and matrices.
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
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;

class TranslatorLoweringMatrix : public vxtest::TranslatorEmitTest {
 protected:
  Symbol* Temp(uint32_t dim, uint32_t id) { return Sym(Type(dim, EbpHigh), SF_TEMP, id); }
  // Stack: bottom, middle, destination on top, then the routine.
  template <typename F>
  Operand Run(const Operand& bottom, const Operand& middle, const Operand& d, F routine) {
    fn().code.clear();
    tr().Push(bottom);
    tr().Push(middle);
    tr().Push(d);
    routine();
    EXPECT_EQ(tr().StackDepth(), 1u);
    return tr().Pop();
  }
};

TEST_F(TranslatorLoweringMatrix, VectorTimesMatrixTakesOneDotPerColumn) {
  // vec3 * mat3: dp3 into x, y, z from the columns 8301.. of the matrix.
  Run(Op(Temp(SD_VEC3, 8200), 0xD1), Op(Temp(SD_MAT3X3, 8300)), Op(Temp(SD_VEC3, 8400), 0xD1),
      [&] { tr().AddMatrixOp(); });
  const auto d = Pinned(kTemp, 8400);
  const auto v = Pinned(kTemp, 8200);
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DP3).Dst(d, "x___").Src(Pinned(kTemp, 8300), "xyzz").Src(v, "xyzz"),
                                  ExpectIL(IL_OP_DP3).Dst(d, "_y__").Src(Pinned(kTemp, 8301), "xyzz").Src(v, "xyzz"),
                                  ExpectIL(IL_OP_DP3).Dst(d, "__z_").Src(Pinned(kTemp, 8302), "xyzz").Src(v, "xyzz")}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, fn().code), 0);
  // vec2 * mat2: dp2add with V.0000 as the third source.
  Run(Op(Temp(SD_VEC2, 8201), 0x11), Op(Temp(SD_MAT2X2, 8310)), Op(Temp(SD_VEC2, 8401), 0x11),
      [&] { tr().AddMatrixOp(); });
  const auto v2 = Pinned(kTemp, 8201);
  EXPECT_TRUE(MatchIL(
      fn().code,
      {ExpectIL(IL_OP_DP2ADD).Dst(Pinned(kTemp, 8401), "x___").Src(Pinned(kTemp, 8310), "xyyy").Src(v2, "xyyy").Src(v2, "0000"),
       ExpectIL(IL_OP_DP2ADD).Dst(Pinned(kTemp, 8401), "_y__").Src(Pinned(kTemp, 8311), "xyyy").Src(v2, "xyyy").Src(v2, "0000")}));
  // vec4 * mat2x4: two dp4.
  Run(Op(Temp(SD_VEC4, 8202)), Op(Temp(SD_MAT2X4, 8320)), Op(Temp(SD_VEC2, 8402), 0x11), [&] { tr().AddMatrixOp(); });
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DP4).Dst(Pinned(kTemp, 8402), "x___").Src(Pinned(kTemp, 8320)).Src(
                                      Pinned(kTemp, 8202)),
                                  ExpectIL(IL_OP_DP4).Dst(Pinned(kTemp, 8402), "_y__").Src(Pinned(kTemp, 8321)).Src(
                                      Pinned(kTemp, 8202))}));
}

TEST_F(TranslatorLoweringMatrix, MatrixTimesVectorSumsFromTheLastColumn) {
  // mat2x3 * vec2.
  Run(Op(Temp(SD_VEC2, 8200), 0x11), Op(Temp(SD_MAT2X3, 8300)), Op(Temp(SD_VEC3, 8400), 0xD1),
      [&] { tr().AddReverseMatrixOp(); });
  const auto d = Pinned(kTemp, 8400);
  const auto v = Pinned(kTemp, 8200);
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MUL).Dst(d, "xyz_").Src(v, "yyyy").Src(Pinned(kTemp, 8301)),
                                  ExpectIL(IL_OP_MAD).Dst(d, "xyz_").Src(v, "xxxx").Src(Pinned(kTemp, 8300)).Src(
                                      d, "xyzz")}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, fn().code), 0);
}

TEST_F(TranslatorLoweringMatrix, MatrixTimesMatrixWritesColumnByColumn) {
  Symbol* d = Temp(SD_MAT4X4, 8400);
  const Operand result =
      Run(Op(Temp(SD_MAT4X4, 8300)), Op(Temp(SD_MAT4X4, 8200)), Op(d), [&] { tr().AddMatrixTimesMatrixOp(); });
  EXPECT_EQ(result.RegisterOffset(), 0u);
  EXPECT_EQ(d->GetType().dimension, static_cast<uint32_t>(SD_MAT4X4));
  std::vector<vxtest::ILStatementView> got;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
  ASSERT_EQ(got.size(), 16u);
  for (size_t i = 0; i < got.size(); ++i) {
    const uint32_t j = static_cast<uint32_t>(i / 4);  // result column
    const uint32_t k = 3 - static_cast<uint32_t>(i % 4);  // left column, last first
    EXPECT_EQ(got[i].opcode, static_cast<uint32_t>(i % 4 == 0 ? IL_OP_MUL : IL_OP_MAD)) << i;
    EXPECT_EQ(got[i].dst.number, 8400 + j) << i;
    // V is column j of R read at component k.
    EXPECT_EQ(got[i].srcs[0].number, 8300 + j) << i;
    EXPECT_EQ(got[i].srcs[0].component[0], k) << i;
    EXPECT_EQ(got[i].srcs[1].number, 8200 + k) << i;
  }
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, fn().code), 0);
  // mat3x2 * mat2x3: a mat2x2 result, two columns of mul and two mad.
  Run(Op(Temp(SD_MAT2X3, 8310)), Op(Temp(SD_MAT3X2, 8210)), Op(Temp(SD_MAT2X2, 8410)),
      [&] { tr().AddMatrixTimesMatrixOp(); });
  got.clear();
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
  ASSERT_EQ(got.size(), 6u) << vxtest::ILText(fn().code);
  EXPECT_EQ(got[3].opcode, static_cast<uint32_t>(IL_OP_MUL));
  EXPECT_EQ(got[3].dst.number, 8411u);
}

TEST_F(TranslatorLoweringMatrix, SubElementsOfArraysAndMatrices) {
  Symbol* array = Sym(Type(SD_VEC3, EbpHigh, EbtFloat, 4), SF_TEMP, 8200);
  array->SetName("a");
  Operand e = tr().GetSubElement(array, 2);
  EXPECT_EQ(e.symbol->GetILID(), 8202u);
  EXPECT_EQ(e.symbol->GetName(), "a[2]");
  EXPECT_EQ(e.symbol->GetType().dimension, static_cast<uint32_t>(SD_VEC3));
  EXPECT_FALSE(e.symbol->GetIsArray());
  EXPECT_EQ(e.swizzle & 0xFFFu, 0xD1u);

  Symbol* m = Sym(Type(SD_MAT3X3, EbpHigh), SF_TEMP, 8300);
  m->SetITempAssociation(7, 0, 0, 3);
  Operand c = tr().GetSubElement(m, 1);
  EXPECT_EQ(c.symbol->GetILID(), 8301u);
  EXPECT_EQ(c.symbol->GetType().dimension, static_cast<uint32_t>(SD_VEC3));
  EXPECT_EQ(c.symbol->GetITempILID(), 7);
  EXPECT_EQ(c.symbol->GetITempStartReg(), 8300u);
  // A column counts from the register the matrix counts from, so it sits
  // one register past the matrix's own place in the indexable temporary.
  EXPECT_EQ(c.symbol->GetStructStartReg(), 0);
  EXPECT_EQ(c.symbol->GetILID() - static_cast<uint32_t>(c.symbol->GetStructStartReg()),
            m->GetILID() - static_cast<uint32_t>(m->GetStructStartReg()) + 1);
  // A matrix that is a member at register 2 of a structure in an indexable
  // temporary: its column 1 is register 3 of the structure.
  Symbol* member = Sym(Type(SD_MAT2X2, EbpHigh), SF_TEMP, 8402);
  member->SetITempAssociation(4, 8400, 8400, 4);
  Operand mc = tr().GetSubElement(member, 1);
  EXPECT_EQ(mc.symbol->GetITempILID(), 4);
  EXPECT_EQ(mc.symbol->GetILID() - static_cast<uint32_t>(mc.symbol->GetStructStartReg()), 3u);

  Symbol* uniforms = Sym(Type(SD_MAT2X2, EbpHigh, EbtFloat, 3), SF_UNIFORM, 10);
  EXPECT_EQ(tr().GetSubElement(uniforms, 1).symbol->GetILID(), 12u);
}

TEST_F(TranslatorLoweringMatrix, ElementsInsideUniformBlocks) {
  // A default-block float array at offset 3: std140 pads every element to a
  // register, other layouts pack four to one.
  struct Case {
    uint32_t layout;
    int32_t offset;
    uint32_t component;
  } cases[] = {{EblStd140, 5, 0}, {EblShared, 3, 2}};
  for (const Case& c : cases) {
    Symbol* a = Sym(Type(SD_SCALAR, EbpHigh, EbtFloat, 4), SF_UNIFORM_BUFFER, 0);
    a->SetDefaultUbo();
    a->SetUboOffset(3);
    a->SetBlockLayout(c.layout);
    const Operand e = tr().GetSubElement(a, 2);
    EXPECT_EQ(e.symbol->GetUboOffset(), c.offset) << c.layout;
    EXPECT_EQ(e.symbol->GetField(), c.component) << c.layout;
    EXPECT_EQ(e.swizzle & 0xFFFu, 0x8D1u) << c.layout;
  }
  // Column 2 of a block mat3 at offset 8.
  Symbol* m = Sym(Type(SD_MAT3X3, EbpHigh), SF_UNIFORM_BUFFER, 1);
  m->SetUboOffset(8);
  EXPECT_EQ(tr().GetSubElement(m, 2).symbol->GetUboOffset(), 10);
  // Element 1 of S s[2] with S = {vec4 p;}, in a block with an instance name,
  // at offset 1: one register further, not four.
  SymbolType s = Type(SD_STRUCT, EbpHigh, EbtStruct, 2);
  s.structRegisterCount = 1;
  Symbol* structs = Sym(s, SF_UNIFORM_BUFFER, 2);
  structs->SetUboOffset(0);
  EXPECT_EQ(tr().GetSubElement(structs, 1).symbol->GetUboOffset(), 1);
}

}  // namespace
