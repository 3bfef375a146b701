// Front-end types to translator types, and the registers of structures and
// uniform blocks.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/pool_alloc.h"
#include "translator/stage_compilers.h"
#include "translator/type_mapping.h"
#include "support/type_makers.h"

namespace {

using fetypes::ArrayOf;
using fetypes::Mat;
using fetypes::Scalar;
using fetypes::Vec;

// The helpers allocate types and lists with new and nothing here deletes them. A pool level is
// pushed before each test and popped after it, so no pointer from a helper may be kept past
// TearDown.
class TranslatorCoreTypes : public ::testing::Test {
 protected:
  void SetUp() override { GetGlobalPoolAllocator().push(); }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }

  void IntegerOperations(bool on) {
    TCompilerOptions options;
    options.integerOperations = on ? 1 : 0;
    translator.setCompilerOptions(options);
  }
  // Copies each type, so the list does not see later changes to the caller's TType. A qualifier
  // must be set before the call, as the row-major matrix test below does.
  TTypeList* Members(const std::vector<TType>& types) {
    TTypeList* list = new TTypeList;
    for (const TType& t : types) list->push_back({new TType(t), 0});
    return list;
  }
  TType* Struct(const std::vector<TType>& members) {
    TType* s = new TType(EbtStruct);
    s->setStruct(Members(members));
    return s;
  }
  // Passes the list's own size as the member limit, so every member is counted.
  unsigned Block(const std::vector<TType>& members, TBlockLayout layout, TMatrixLayout matrix = EmlColumnMajor) {
    TTypeList* list = Members(members);
    return translator.GetUBOPackedStructRegisterUsed(list, list->size(), layout, matrix);
  }

  TKyvFragmentCompiler translator;
};

TEST_F(TranslatorCoreTypes, ShapesFromFrontEndTypes) {
  // The integer option changes only the int and uint vectors here: an int vector of three is
  // SD_VEC3 with it off and SD_IVEC3 with it on. The bool vector is SD_VEC2 either way, and int
  // and bool scalars are plain SD_SCALAR. The basic type is kept in every case, so it still tells
  // an int vector from a float one when the dimension does not.
  struct Case {
    TType type;
    bool integerOps;
    uint32_t dimension;
  } cases[] = {
      {Vec(EbtInt, 3), false, SD_VEC3},
      {Vec(EbtInt, 3), true, SD_IVEC3},
      {Vec(EbtUInt, 4), true, SD_UVEC4},
      {Vec(EbtUInt, 4), false, SD_VEC4},
      {Vec(EbtBool, 2), false, SD_VEC2},
      {Vec(EbtBool, 2), true, SD_VEC2},
      {Scalar(EbtInt), true, SD_SCALAR},
      {Scalar(EbtBool), false, SD_SCALAR},
      {Mat(2, 3), false, SD_MAT2X3},
      {Mat(4, 2), false, SD_MAT4X2},
      {Mat(3, 3), false, SD_MAT3X3},
      {Scalar(EbtSampler2D), false, SD_SAMPLER2D},
      {Scalar(EbtSamplerCubeShadow), false, SD_SAMPLERCUBE_SHADOW},
      {Scalar(EbtUSampler2DArray), false, SD_USAMPLER2D_ARRAY},
      {Scalar(EbtSamplerExternalOES), false, SD_SAMPLER_EXTERNAL},
      {Scalar(EbtSampler2DY2Y), false, SD_SAMPLER_Y2Y},
      {Scalar(EbtSamplerExternalNV12), false, SD_SAMPLER_EXTERNAL_NV12},
      {Scalar(EbtSamplerExternalYUYV), false, SD_SAMPLER_EXTERNAL_YUYV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type.getCompleteString().c_str() << " integer ops " << c.integerOps);
    // One translator serves all the cases, so the option is set anew for each; otherwise the
    // setting of the case before would still hold.
    IntegerOperations(c.integerOps);
    const SymbolType t = translator.GetTypeFromTType(&c.type);
    EXPECT_EQ(t.dimension, c.dimension);
    EXPECT_EQ(t.basicType, static_cast<uint32_t>(c.type.getBasicType()));
    // A type that is no array has size 1, not 0, so a product such as array size times registers
    // per element works for it too.
    EXPECT_EQ(t.arraySize, 1u);
    EXPECT_EQ(t.isArray, 0);
  }
}

TEST_F(TranslatorCoreTypes, PrecisionsLayoutsAndArraySizes) {
  TType t = ArrayOf(Mat(2, 3), 4);
  t.setPrecision(EbpMedium);
  t.setDefPrecision(EbpHigh);
  t.setMatrixLayoutQualifier(EmlRowMajor);
  t.setBlockLayoutQualifier(EblStd140);
  const SymbolType s = translator.GetTypeFromTType(&t);
  EXPECT_EQ(s.precision, EbpMedium);
  EXPECT_EQ(s.defaultPrecision, EbpHigh);
  EXPECT_EQ(s.arraySize, 4u);
  EXPECT_EQ(s.isArray, 1);
  EXPECT_EQ(s.matrixLayout, uint32_t{EmlRowMajor});
  EXPECT_EQ(s.blockLayout, uint32_t{EblStd140});
  // Row-major, a mat2x3 takes one register for each of its three rows: 4 * 3 = 12. By columns it
  // would be 4 * 2 = 8.
  EXPECT_EQ(s.arraySize * s.RegistersPerElement(), 12u);

  // An array declared without a size whose highest index used is 5: the front
  // end records the used size 6.
  TType unsized = ArrayOf(Scalar(EbtFloat), 0);
  unsized.setMaxArraySize(6);
  EXPECT_EQ(translator.GetTypeFromTType(&unsized).arraySize, 6u);
}

TEST_F(TranslatorCoreTypes, StructRegistersOutsideBlocks) {
  // Outside a block nothing is packed: inner takes 3 registers for the matrix and 1 for the float.
  // In outer the three vec2 elements take a register each and the last float one more, 8 in all.
  TType* inner = Struct({Mat(3, 3), Scalar(EbtFloat)});
  TType* outer = Struct({*inner, ArrayOf(Vec(EbtFloat, 2), 3), Scalar(EbtFloat)});
  const SymbolType t = translator.GetTypeFromTType(outer);
  EXPECT_EQ(t.dimension, SD_STRUCT);
  EXPECT_EQ(t.structRegisterCount, 4u + 3u + 1u);
  EXPECT_EQ(t.members, outer->getStruct());
  // The second argument limits how many members are counted: 1 stops after inner, and 99, more
  // than the list holds, counts all three instead of reading past the end.
  EXPECT_EQ(translator.GetStructRegisterUsed(outer->getStruct(), 1), 4u);
  EXPECT_EQ(translator.GetStructRegisterUsed(outer->getStruct(), 99), 8u);
}

TEST_F(TranslatorCoreTypes, BlockRegisterCounts) {
  const TType f = Scalar(EbtFloat);
  // A member shares the open register only if it fits. "vec3 float" fills one register, but "float
  // vec3" takes two, since a vec3 does not start at component 1 although three components are
  // free. In "float vec4 float" the vec4 moves on to register 1 and the last float opens register
  // 2.
  struct Case {
    const char* what;
    std::vector<TType> members;
    // Under std140 an array element takes a whole register and the array starts a new one, even
    // with a single element: "float float[1]" gives 2, and a float after float[4] gives 5. Shared
    // and packed place the elements side by side, so a float and a float[3] fill exactly one
    // register.
    TBlockLayout layout;
    TMatrixLayout matrix;
    // A matrix takes whole registers and shares none with its neighbours: float, mat4, float is 1
    // + 4 + 1 = 6. A sampler adds nothing, so a sampler and a float count as the float alone.
    unsigned registers;
  } cases[] = {
      {"float float vec2", {f, f, Vec(EbtFloat, 2)}, EblShared, EmlColumnMajor, 1},
      {"vec3 float", {Vec(EbtFloat, 3), f}, EblStd140, EmlColumnMajor, 1},
      {"vec3 vec3", {Vec(EbtFloat, 3), Vec(EbtFloat, 3)}, EblStd140, EmlColumnMajor, 2},
      {"float vec3", {f, Vec(EbtFloat, 3)}, EblStd140, EmlColumnMajor, 2},
      {"float vec4 float", {f, Vec(EbtFloat, 4), f}, EblStd140, EmlColumnMajor, 3},
      {"std140 float[4]", {ArrayOf(f, 4)}, EblStd140, EmlColumnMajor, 4},
      {"std140 float[4] float", {ArrayOf(f, 4), f}, EblStd140, EmlColumnMajor, 5},
      {"shared float[4]", {ArrayOf(f, 4)}, EblShared, EmlColumnMajor, 1},
      {"packed float float[3]", {f, ArrayOf(f, 3)}, EblPacked, EmlColumnMajor, 1},
      {"std140 float float[1]", {f, ArrayOf(f, 1)}, EblStd140, EmlColumnMajor, 2},
      {"mat2x3 column-major", {Mat(2, 3)}, EblStd140, EmlColumnMajor, 2},
      {"mat2x3 row-major", {Mat(2, 3)}, EblStd140, EmlRowMajor, 3},
      {"float mat4 float", {f, Mat(4, 4), f}, EblShared, EmlColumnMajor, 6},
      {"vec3 vec2", {Vec(EbtFloat, 3), Vec(EbtFloat, 2)}, EblStd140, EmlColumnMajor, 2},
      {"five floats", {f, f, f, f, f}, EblStd140, EmlColumnMajor, 2},
      {"sampler float", {Scalar(EbtSampler2D), f}, EblStd140, EmlColumnMajor, 1},
      {"float vec2 vec3 float vec4", {f, Vec(EbtFloat, 2), Vec(EbtFloat, 3), f, Vec(EbtFloat, 4)}, EblStd140,
       EmlColumnMajor, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Block(c.members, c.layout, c.matrix), c.registers) << c.what;
  }
}

TEST_F(TranslatorCoreTypes, MatrixCountedWithItsOwnLayoutElseTheBlocks) {
  // A member's own layout is where its records place it, so the count keeps
  // it; the member's type is left as it was.
  TType m = Mat(2, 3);
  m.setMatrixLayoutQualifier(EmlRowMajor);
  TTypeList* list = Members({m});
  // The member's row-major layout wins over the column-major argument, which would give 2.
  EXPECT_EQ(translator.GetUBOPackedStructRegisterUsed(list, 1, EblStd140, EmlColumnMajor), 3u);
  EXPECT_EQ((*list)[0].type->getMatrixLayoutQualifier(), EmlRowMajor);
  EXPECT_EQ(translator.GetUBOPackedStructRegisterUsed(list, 1, EblShared, EmlRowMajor), 3u);
  // Without a layout of its own the block's counts.
  TTypeList* plain = Members({Mat(2, 3)});
  EXPECT_EQ(translator.GetUBOPackedStructRegisterUsed(plain, 1, EblStd140, EmlColumnMajor), 2u);
  EXPECT_EQ(translator.GetUBOPackedStructRegisterUsed(plain, 1, EblShared, EmlRowMajor), 3u);
}

TEST_F(TranslatorCoreTypes, StructMembersOfABlockStartAndCloseRows) {
  // {float a; S s; float b;} with S one register: s starts a new register and
  // b does not share it.
  TType* s = Struct({Scalar(EbtFloat)});
  TType block(EbtUniformBuffer);
  // Packed together the three floats would fit one register; the structure in the middle makes it
  // a, s and b on registers 0, 1 and 2.
  block.setStruct(Members({Scalar(EbtFloat), *s, Scalar(EbtFloat)}));
  block.setBlockLayoutQualifier(EblShared);
  block.setTranslated(true);
  const SymbolType t = translator.GetTypeFromTType(&block);
  EXPECT_EQ(t.dimension, SD_UNIFORM_BUFFER);
  EXPECT_EQ(t.structRegisterCount, 3u);
  // The in-block mark of the member structure is cleared again.
  EXPECT_FALSE((*block.getStruct())[1].type->isTranslated());

  // A nested structure counts with the block's packing: {float; float} is one
  // register inside a block, two outside.
  TType* pair = Struct({Scalar(EbtFloat), Scalar(EbtFloat)});
  EXPECT_EQ(translator.GetTypeFromTType(pair).structRegisterCount, 2u);
  TType outer(EbtUniformBuffer);
  outer.setStruct(Members({*pair}));
  outer.setBlockLayoutQualifier(EblStd140);
  outer.setTranslated(true);
  EXPECT_EQ(translator.GetTypeFromTType(&outer).structRegisterCount, 1u);
  // Listed directly, nested structures are packed the same way.
  EXPECT_EQ(Block({*pair, *pair}, EblShared), 2u);
}

TEST_F(TranslatorCoreTypes, PackedPositions) {
  // std140 {float a; vec2 b; vec3 c; float d; vec4 e;}: (0,0) (0,2) (1,0) (1,3) (2,0), 3 registers.
  struct Place {
    uint32_t dimension;
    int32_t reg;
    uint32_t component;
  } places[] = {{SD_SCALAR, 0, 0}, {SD_VEC2, 0, 2}, {SD_VEC3, 1, 0}, {SD_SCALAR, 1, 3}, {SD_VEC4, 2, 0}};
  // The open row and the next register are carried from one call to the following one, so both
  // live outside the loop and the members must be placed in declaration order.
  std::vector<ILPartial> row;
  int next = 0;
  for (const Place& p : places) {
    SymbolType t;
    t.dimension = p.dimension;
    ShUniformInfo record{};
    next = PackStd140UniformBufferMember(record, row, next, t);
    EXPECT_EQ(record.vsRegister, p.reg) << p.dimension;
    EXPECT_EQ(record.fsRegister, p.reg) << p.dimension;
    EXPECT_EQ(record.vsComponent, p.component) << p.dimension;
    EXPECT_EQ(record.fsComponent, p.component) << p.dimension;
    // At most one row stays open, so a later member never goes back to fill a gap: component 1 of
    // register 0 is left empty after b, and d lands at (1,3) instead.
    EXPECT_LE(row.size(), 1u);
  }
  EXPECT_EQ(next, 3);
}

}  // namespace
