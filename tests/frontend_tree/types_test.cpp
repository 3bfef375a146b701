/*
 * Checks TType through its public calls: sizes, mangled codes, display texts, structure sizes,
 * copying, building from a TPublicType, setters and equality. The tests first make types with the
 * short makers of the fixture, then compare what the getters return with literal values worked out
 * by hand. Structure types refer to a member list by pointer, and much of what is tested here
 * follows from that: plain copies share the list, a later push_back is seen through it, and
 * equality depends on which list is held. Each test runs inside the pool mark of its fixture, so
 * nothing made with new is deleted here.
 */
#include <climits>
#include <string>

#include "frontend/types.h"
#include "tree_fixture.h"

namespace {

using fetest::ArrayOf;
using fetest::Mat;
using fetest::Scalar;
using fetest::Struct;
using fetest::Vec;

class Types : public fetest::PoolTest {};

// The name is built into an empty string and handed back as std::string, so that it can be
// compared directly with the literals of the tests.
std::string Mangled(const TType& t) {
  TString s;
  t.buildMangledName(s);
  return std::string(s.c_str());
}

TEST_F(Types, ShapesCodesAndTexts) {
  // The expected instance size is nominal times column, so mat4x2 gives 4 * 2 = 8. An array does
  // not multiply it: ivec2[4] still gives 2, and only its code carries the [4].
  struct Case {
    const char* name;
    TType type;
    int nominal, column, instance;
    const char* code;
    const char* text;
  };
  TType cube(EbtSamplerCube, EvqUniform);
  TType nv12(EbtSamplerExternalNV12, EvqUniform);
  // In the codes a scalar or sampler ends with its size 1, vectors and matrices start with v or m,
  // and an array adds its size in brackets. A type without a code of its own, such as void, leaves
  // just the 1. The texts omit array sizes and print no qualifier for temporaries and globals,
  // while values without a name fall back to the unknown texts.
  const Case cases[] = {
      {"mat4x2", Mat(4, 2), 4, 2, 8, "mf4x2", "4X2 matrix of float"},
      {"mat2x3", Mat(2, 3), 2, 3, 6, "mf2x3", "2X3 matrix of float"},
      {"float", Scalar(EbtFloat), 1, 1, 1, "f1", "float"},
      {"vec3", Vec(EbtFloat, 3), 3, 1, 3, "vf3", "3-component vector of float"},
      {"ivec2[4]", ArrayOf(Vec(EbtInt, 2), 4), 2, 1, 2, "vi2[4]", "array of 2-component vector of int"},
      {"samplerCube", cube, 1, 1, 1, "sC1", "uniform samplerCube"},
      {"NV12 external", nv12, 1, 1, 1, "s21", "uniform NV12 samplerExternalOES"},
      {"temporary int", Scalar(EbtInt), 1, 1, 1, "i1", "int"},
      {"global float", Scalar(EbtFloat, EvqGlobal), 1, 1, 1, "f1", "float"},
      {"const bvec2", Vec(EbtBool, 2, EvqConst), 2, 1, 2, "vb2", "const 2-component vector of bool"},
      {"uniform vec4[]", ArrayOf(Vec(EbtFloat, 4, EvqUniform), 8), 4, 1, 4, "vf4[8]",
       "uniform array of 4-component vector of float"},
      {"uvec4 out", Vec(EbtUInt, 4, EvqVaryingOut), 4, 1, 4, "vu4", "varying 4-component vector of uint"},
      {"sampler2DArrayShadow", TType(EbtSampler2DArrayShadow), 1, 1, 1, "s2SA1", "sampler2DArrayShadow"},
      {"usampler2DArray", TType(EbtUSampler2DArray), 1, 1, 1, "us2A1", "usampler2DArray"},
      {"isampler3D", TType(EbtISampler3D), 1, 1, 1, "is31", "isampler3D"},
      {"void", TType(EbtVoid), 1, 1, 1, "1", "void"},
      {"basic type 34", TType(static_cast<TBasicType>(34)), 1, 1, 1, "1", "unknown type"},
      {"qualifier 33", TType(EbtFloat, static_cast<TQualifier>(33)), 1, 1, 1, "f1", "unknown qualifier float"},
      {"block qualifier", TType(EbtFloat, EvqUniformBlock), 1, 1, 1, "f1", "unknown qualifier float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type.getNominalSize(), c.nominal);
    EXPECT_EQ(c.type.getColumnSize(), c.column);
    EXPECT_EQ(c.type.getInstanceSize(), c.instance);
    EXPECT_EQ(Mangled(c.type), c.code);
    EXPECT_EQ(std::string(c.type.getCompleteString().c_str()), c.text);
  }
}

TEST_F(Types, StructureAndBlockCodes) {
  // The code is the kind, the name and each member's code joined by dashes, followed by the
  // structure's own size. The tail vf31 is therefore vf3 for the last member and then 1 for the
  // structure, not a vector of 31.
  TType s = Struct("Light", {Scalar(EbtFloat), Vec(EbtFloat, 3)});
  EXPECT_EQ(Mangled(s), "struct-Light-f1-vf31");
  // A nested structure puts its full code in place, including its own closing 1, before the next
  // dash.
  TType nested = Struct("Outer", {s, ArrayOf(Scalar(EbtInt), 2)});
  EXPECT_EQ(Mangled(nested), "struct-Outer-struct-Light-f1-vf31-i1[2]1");
  // Without a type name the place of the name stays empty, which leaves two dashes in a row.
  TType anonymous = Struct(nullptr, {Scalar(EbtBool)});
  EXPECT_EQ(Mangled(anonymous), "struct--b11");
  TType block = Struct("Block", {Mat(2, 2)});
  // Changing only the basic type switches the prefix from struct to ubo; name and members are
  // kept.
  block.setBasicType(EbtUniformBuffer);
  EXPECT_EQ(Mangled(block), "ubo-Block-mf2x21");
}

TEST_F(Types, DisplayTables) {
  EXPECT_STREQ(getBasicString(0), "void");
  EXPECT_STREQ(getBasicString(21), "sampler2D_601Y2R");
  EXPECT_STREQ(getBasicString(33), "uniform buffer");
  // Index 33 is the last basic type with a text. The next index and a negative one must both give
  // the fallback instead of reading outside the table.
  EXPECT_STREQ(getBasicString(34), "unknown type");
  EXPECT_STREQ(getBasicString(-1), "unknown type");
  EXPECT_STREQ(getQualifierString(5), "varying");
  EXPECT_STREQ(getQualifierString(17), "const");
  // Index 25 lies inside the range of the qualifier table but has no text, so it gives the same
  // fallback as 33, which lies past the end.
  EXPECT_STREQ(getQualifierString(25), "unknown qualifier");
  EXPECT_STREQ(getQualifierString(32), "FragDepthVec4");
  EXPECT_STREQ(getQualifierString(33), "unknown qualifier");
}

TEST_F(Types, StructureSizeIsCachedAndUsesTheGrownArraySize) {
  // { float[3]; struct { vec4; mat2 } } = 3 + (4 + 4).
  TType inner = Struct("In", {Vec(EbtFloat, 4), Mat(2, 2)});
  TType outer = Struct("Out", {ArrayOf(Scalar(EbtFloat), 3), inner});
  // This first call fixes the result. The vec4 added next would make it 15 if the members were
  // summed again.
  EXPECT_EQ(outer.getStructSize(), 11);
  // A second call does not walk the members again.
  outer.getStruct()->push_back({new TType(Vec(EbtFloat, 4)), 9});
  EXPECT_EQ(outer.getStructSize(), 11);

  // The larger of the declared size and the maximum array size counts: 5 and 7 give 7 floats,
  // while 5 and 3 below keep 5, so 5 * 2 = 10.
  TType grown = ArrayOf(Scalar(EbtFloat), 5);
  grown.setMaxArraySize(7);
  EXPECT_EQ(Struct("G", {grown}).getStructSize(), 7);
  TType shrunk = ArrayOf(Vec(EbtFloat, 2), 5);
  shrunk.setMaxArraySize(3);
  EXPECT_EQ(Struct("S", {shrunk}).getStructSize(), 10);

  // A type that is no structure has no members to sum and gives 0.
  EXPECT_EQ(Scalar(EbtFloat).getStructSize(), 0);
}

TEST_F(Types, StructureSizeSaturatesInsteadOfWrapping) {
  // vec4[1,000,000] per inner structure, 1,000 of them: 4e9 components.
  TType inner = Struct("Big", {ArrayOf(Vec(EbtFloat, 4), 1000000)});
  EXPECT_EQ(inner.getStructSize(), 4000000);
  // 1,000 * 4,000,000 is above INT_MAX (2,147,483,647) and would wrap to a negative number in 32
  // bits, so the product has to be clamped.
  TType outer = Struct("Bigger", {ArrayOf(inner, 1000)});
  EXPECT_EQ(outer.getStructSize(), INT_MAX);
  // Saturated sizes stay saturated one level further out.
  TType outermost = Struct("Biggest", {ArrayOf(outer, 3), Scalar(EbtFloat)});
  // Here both steps start from a clamped value: three times INT_MAX, then one more float added to
  // the sum.
  EXPECT_EQ(outermost.getStructSize(), INT_MAX);
}

TEST_F(Types, DefaultBlockSizeIsNotCached) {
  TType block(EbtUniformBuffer, EvqUniformBlock);
  // A block whose members were not set yet has size 0.
  EXPECT_EQ(block.getDefaultUboSize(), 0);
  TTypeList* list = new TTypeList;
  list->push_back({new TType(Vec(EbtFloat, 4)), 1});
  list->push_back({new TType(ArrayOf(Scalar(EbtFloat), 2)), 2});
  block.setBlockMembers(list);
  EXPECT_EQ(block.getDefaultUboSize(), 6);
  // The block holds the list itself, so a member added after setBlockMembers counts at the next
  // call: 4 + 2 + 9 = 15. Caching the 6 would hide it.
  list->push_back({new TType(Mat(3, 3)), 3});
  EXPECT_EQ(block.getDefaultUboSize(), 15);
}

TEST_F(Types, DeepCopySharesCopiedMemberListsThroughTheRemapTable) {
  TType s = Struct("S", {Scalar(EbtFloat), Vec(EbtInt, 3)});
  TType a = s;
  TType b = s;
  // Only b gets these values. Its member list stays the one it shares with a, which the remap
  // table relies on below.
  b.changeQualifier(EvqUniform);
  b.setFieldName(TString("field"));
  b.setLocationId(4);
  b.setTranslated(true);
  TTypeList blockList;
  b.setBlockMembers(&blockList);
  ASSERT_EQ(a.getStruct(), b.getStruct());

  // The table maps an original member list to its copy. The first deep copy fills it and later
  // ones with the same table reuse the entry, so types that shared a list before still share one
  // afterwards. This matters because equality of structures compares the lists by identity.
  TStructureMap remap;
  TType ca(a, remap);
  TType cb(b, remap);
  ASSERT_NE(ca.getStruct(), nullptr);
  EXPECT_NE(ca.getStruct(), a.getStruct());
  EXPECT_EQ(ca.getStruct(), cb.getStruct());
  EXPECT_EQ(remap.size(), 1u);
  TType again(a, remap);
  EXPECT_EQ(again.getStruct(), ca.getStruct());

  const TTypeList& copied = *ca.getStruct();
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_NE(copied[1].type, (*a.getStruct())[1].type);
  EXPECT_EQ(*copied[1].type, Vec(EbtInt, 3));
  EXPECT_EQ(copied[1].line, 2);

  // Names are new strings with the same text; location back to -1; the rest kept.
  ASSERT_NE(cb.getFieldName(), nullptr);
  EXPECT_NE(cb.getFieldName(), b.getFieldName());
  EXPECT_EQ(*cb.getFieldName(), "field");
  ASSERT_NE(cb.getTypeName(), nullptr);
  EXPECT_EQ(*cb.getTypeName(), "S");
  EXPECT_EQ(cb.getLocationId(), -1);
  EXPECT_EQ(cb.getQualifier(), EvqUniform);
  EXPECT_TRUE(cb.isTranslated());
  // Unlike the structure's list, the block member list is not copied: the new type points to the
  // same one.
  EXPECT_EQ(cb.getBlockMembers(), &blockList);
  EXPECT_EQ(cb.getArraySizeLink(), nullptr);
}

TEST_F(Types, ConstructionFromThePublicType) {
  TType structType = Struct("FromStruct", {Scalar(EbtFloat)});
  TType blockType = Struct("FromBlock", {Vec(EbtFloat, 2)});
  TPublicType p{};
  p.type = EbtFloat;
  p.qualifier = EvqUniform;
  p.size = 3;
  p.columnSize = 2;
  p.matrix = 1;
  p.array = 1;
  // Array size and location are signed 16-bit fields and must keep their sign when widened: 0x8001
  // becomes 32769 - 65536 = -32767.
  p.arraySize = static_cast<int16_t>(-2);
  p.location = static_cast<int16_t>(0x8001);
  p.precision = EbpMedium;
  p.defaultPrecision = EbpHigh;
  p.invariant = 1;
  p.flat = 1;
  p.centroid = 1;
  p.layout = ElqYuv2Yuv;
  p.blockLayout = EblStd140;
  p.matrixLayout = EmlRowMajor;
  p.structType = &structType;
  p.blockType = &blockType;

  TType t(p);
  EXPECT_EQ(t.getBasicType(), EbtFloat);
  EXPECT_EQ(t.getQualifier(), EvqUniform);
  EXPECT_EQ(t.getNominalSize(), 3);
  EXPECT_EQ(t.getColumnSize(), 2);
  EXPECT_TRUE(t.isMatrix());
  EXPECT_TRUE(t.isArray());
  EXPECT_EQ(t.getArraySize(), -2);
  EXPECT_EQ(t.getLocationId(), -32767);
  EXPECT_EQ(t.getPrecision(), EbpMedium);
  EXPECT_EQ(t.getDefPrecision(), EbpHigh);
  EXPECT_TRUE(t.isInvariant());
  EXPECT_TRUE(t.isFlat());
  EXPECT_TRUE(t.isCentroid());
  EXPECT_EQ(t.getLayoutQualifier(), ElqYuv2Yuv);
  EXPECT_EQ(t.getBlockLayoutQualifier(), EblStd140);
  EXPECT_EQ(t.getMatrixLayoutQualifier(), EmlRowMajor);
  // Both lists are taken over by pointer, not copied.
  EXPECT_EQ(t.getStruct(), structType.getStruct());
  EXPECT_EQ(t.getBlockMembers(), blockType.getStruct());
  // The block's name wins over the structure's.
  ASSERT_NE(t.getTypeName(), nullptr);
  EXPECT_EQ(*t.getTypeName(), "FromBlock");
  EXPECT_FALSE(t.isTranslated());
  EXPECT_EQ(t.getMaxArraySize(), 0);
  EXPECT_EQ(t.getFieldName(), nullptr);

  p.structType = nullptr;
  p.blockType = nullptr;
  p.location = -1;
  TType plain(p);
  EXPECT_EQ(plain.getTypeName(), nullptr);
  EXPECT_EQ(plain.getStruct(), nullptr);
  EXPECT_EQ(plain.getLocationId(), -1);
}

TEST_F(Types, SettersKeepWhatTheyDoNotName) {
  TType t(EbtInt, EvqVaryingOut, 2);
  t.setFlat(true);
  t.setCentroid(true);
  // This overload overwrites shape, precision and the invariant flag. Qualifier and flat survive,
  // but centroid is cleared although it was set just before, and the default precision follows the
  // precision.
  t.setType(EbtFloat, 4, false, true, 6, true, EbpLow, 1);
  EXPECT_EQ(t.getQualifier(), EvqVaryingOut);
  EXPECT_TRUE(t.isFlat());
  EXPECT_FALSE(t.isCentroid());
  EXPECT_EQ(t.getPrecision(), EbpLow);
  EXPECT_EQ(t.getDefPrecision(), EbpLow);
  EXPECT_TRUE(t.isArray());
  EXPECT_EQ(t.getArraySize(), 6);
  EXPECT_TRUE(t.isInvariant());

  TType s = Struct("S", {Scalar(EbtFloat)});
  TType u(EbtFloat, EvqUniform, 1, false, true);
  // The overload that takes a structure adopts its member list and leaves the array flag and the
  // qualifier as they were.
  u.setType(EbtStruct, 1, false, &s, 1);
  EXPECT_EQ(u.getStruct(), s.getStruct());
  EXPECT_TRUE(u.isArray());
  EXPECT_EQ(u.getQualifier(), EvqUniform);

  // The packed word's unused high bits survive every setter.
  TType k(EbtFloat);
  const uint32_t high = k.getPackedWord() & 0xfe000000u;
  // Writing a value with seven set bits first shows that the next write clears the old qualifier
  // fully and that neither spills into the bits above.
  k.changeQualifier(static_cast<TQualifier>(0x7f));
  k.changeQualifier(EvqConst);
  k.setMatrix(true);
  k.setArray(true);
  EXPECT_EQ(k.getPackedWord() & 0xfe000000u, high);
  EXPECT_EQ(k.getQualifier(), EvqConst);
  // Setters store only the lowest bit.
  k.setInvariant(static_cast<bool>(2 & 1));
  EXPECT_FALSE(k.isInvariant());
}

TEST_F(Types, EqualityIgnoresQualifierPrecisionAndNames) {
  TType a = Vec(EbtFloat, 3, EvqUniform);
  TType b = Vec(EbtFloat, 3);
  b.setPrecision(EbpHigh);
  b.setFieldName(TString("f"));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(Vec(EbtFloat, 3) == Vec(EbtInt, 3));
  // Both have six components, so the shape itself must be compared and not just the component
  // count.
  EXPECT_FALSE(Mat(2, 3) == Mat(3, 2));
  EXPECT_FALSE(ArrayOf(Scalar(EbtFloat), 2) == ArrayOf(Scalar(EbtFloat), 3));
  EXPECT_FALSE(ArrayOf(Scalar(EbtFloat), 2) == Scalar(EbtFloat));
  TType s1 = Struct("S", {Scalar(EbtFloat)});
  TType s2 = Struct("S", {Scalar(EbtFloat)});
  EXPECT_FALSE(s1 == s2);  // same text, different member lists
  // A plain copy keeps the pointer to the same list, which makes it equal.
  TType s3 = s1;
  EXPECT_TRUE(s1 == s3);
}

}  // namespace
