// Symbol and SymbolType: register rules, register counts, GL types, used
// elements, locations and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "il_opcodes.h"
#include "translator/symbol.h"

namespace {

// Builds Symbols from hand-made SymbolTypes and compares what their getters answer with literal
// values. TypeOf fills the type, the Symbol constructor adds frequency, register id and array
// flag, and the tests then read the derived register, count or GL type. The first three tests are
// tables of independent rows; the later ones change a Symbol step by step, so their assertions
// depend on the order of the calls. The last two follow the ownership of the texts inside uniform
// records when a Symbol or a record is copied, shared or assigned.
SymbolType TypeOf(uint32_t dimension, uint32_t basic = EbtFloat, uint16_t precision = EbpHigh,
                  uint32_t arraySize = 1, uint32_t matrixLayout = EmlNone) {
  SymbolType t;
  t.dimension = dimension;
  t.basicType = basic;
  t.precision = t.defaultPrecision = precision;
  t.arraySize = arraySize;
  t.isArray = arraySize > 1 ? 1 : 0;
  t.matrixLayout = matrixLayout;
  return t;
}

// Register number and type both follow from the frequency, with id and precision as inputs for
// some frequencies only. Depth ignores both: id 7 at high and id 0 at medium precision give
// register 0 of the same type. An immediate keeps its id 8192 but moves from the full to the half
// temporary type when precision drops to medium. An id of kNoId must come out as number 0, and a
// frequency or built-in varying id without a rule as IL_REGTYPE_LAST.
TEST(TranslatorCoreSymbol, RegisterRules) {
  struct Case {
    SymbolFreq freq;
    uint32_t id;
    uint16_t precision;
    uint32_t number, type;
  } cases[] = {
      {SF_BUILTIN_VARYING, 1, EbpHigh, 0, IL_REGTYPE_PRIMCOORD},    // gl_LineCoord: the table's number
      {SF_BUILTIN_VARYING, 0, EbpLow, 0, IL_REGTYPE_SPRITECOORD},   // gl_PointCoord
      {SF_BUILTIN_VARYING, 2, EbpHigh, 0, IL_REGTYPE_LAST},         // stray id: outside the table
      {SF_BUILTIN_VARYING, kNoId, EbpHigh, 0, IL_REGTYPE_LAST},     // unassigned
      {SF_DEPTH, 7, EbpHigh, 0, IL_REGTYPE_DEPTH},
      {SF_DEPTH, 0, EbpMedium, 0, IL_REGTYPE_DEPTH},
      {SF_TEMP, kNoId, EbpHigh, 0, IL_REGTYPE_TEMP},
      {SF_UNIFORM, kNoId, EbpHigh, 0, IL_REGTYPE_CONST_FLOAT},
      {SF_IMMEDIATE, 8192, EbpHigh, 8192, IL_REGTYPE_TEMP},
      {SF_IMMEDIATE, 8192, EbpMedium, 8192, IL_REGTYPE_HALF_TEMP},
      {SF_POS, 3, EbpHigh, 0, IL_REGTYPE_POS},
      {SF_UNIFORM, 0x8001, EbpMedium, 0x8001, IL_REGTYPE_CONST_HALF},
      {SF_ATTRIBUTE, 2, EbpLow, 2, IL_REGTYPE_HALF_VERTEX},
      {SF_VARYING, 4, EbpHigh, 4, IL_REGTYPE_INTERP},
      {SF_PCOLOR, 1, EbpMedium, 1, IL_REGTYPE_HALF_PCOLOR},
      {SF_BUILTIN_TEXCOORD, 5, EbpLow, 5, IL_REGTYPE_SPRITECOORD},
      {SF_FRAGCOORD, 0, EbpHigh, 0, IL_REGTYPE_WINCOORD},
      {SF_FACE, 4608, EbpHigh, 4608, IL_REGTYPE_FACE},
      {SF_UNIFORM_BUFFER, 2, EbpHigh, 2, IL_REGTYPE_BUFF},
      {SF_VERTEX_ID, 9, EbpHigh, 0, IL_REGTYPE_INDEX},
      {SF_INSTANCE_ID, 9, EbpHigh, 0, IL_REGTYPE_SHADER_INSTANCE_ID},
      {SF_DEPTH_VEC4, 9, EbpHigh, 0, IL_REGTYPE_DEPTH_VEC4},
      {SF_SPRITE, 9, EbpHigh, 0, IL_REGTYPE_SPRITE},
      {SF_CLIPVERTEX, 9, EbpHigh, 0, IL_REGTYPE_CLIP},
      {SF_PS_OUT_FOG, 9, EbpHigh, 0, IL_REGTYPE_PS_OUT_FOG},
      {SF_PS_LINE_COORD, 9, EbpHigh, 0, IL_REGTYPE_PRIMCOORD},
      {static_cast<SymbolFreq>(21), 5, EbpHigh, 0, IL_REGTYPE_LAST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "freq " << c.freq << " id " << c.id);
    Symbol s(TypeOf(SD_VEC4, EbtFloat, c.precision), c.freq, c.id, false);
    EXPECT_EQ(s.GetRegId(), c.number);
    EXPECT_EQ(s.GetRegType(), c.type);
  }
}

// The used count follows the matrix layout, the packed count does not. Four MAT2X3 elements use 4
// * 2 = 8 registers in column-major order and 4 * 3 = 12 in row-major order, while the packed
// count stays 8. The external and Y2R samplers use more registers than they pack: two Y2R elements
// use 2 * 3 = 6 and pack 2.
TEST(TranslatorCoreSymbol, RegisterCounts) {
  struct Case {
    uint32_t dimension, arraySize, matrixLayout;
    uint32_t used, packed;
  } cases[] = {
      {SD_MAT2X3, 4, EmlColumnMajor, 8, 8},
      {SD_MAT2X3, 4, EmlRowMajor, 12, 8},
      {SD_MAT4X2, 1, EmlRowMajor, 2, 4},
      {SD_MAT3X3, 2, EmlNone, 6, 6},
      {SD_SAMPLER_EXTERNAL_NV12, 1, EmlNone, 2, 1},
      {SD_SAMPLER_EXTERNAL, 1, EmlNone, 3, 1},
      {SD_SAMPLER2D_709_Y2R, 2, EmlNone, 6, 2},
      {SD_SAMPLER2D_709_R2Y, 1, EmlNone, 1, 1},
      {SD_IVEC3, 3, EmlNone, 3, 3},
      {SD_BVEC2, 1, EmlNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " layout " << c.matrixLayout);
    Symbol s(TypeOf(c.dimension, EbtFloat, EbpHigh, c.arraySize, c.matrixLayout), SF_UNIFORM, 0, c.arraySize > 1);
    EXPECT_EQ(s.GetRegisterUsed(), c.used);
    EXPECT_EQ(s.GetPackedRegisterUsed(), c.packed);
  }
  // A uniform buffer's size comes from its structure, 5 registers * 2 elements = 10. arraySize is
  // set after TypeOf ran, so the type's isArray is still 0 here, and only the constructor's last
  // argument marks the Symbol as an array.
  SymbolType block = TypeOf(SD_UNIFORM_BUFFER);
  block.structRegisterCount = 5;
  block.arraySize = 2;
  EXPECT_EQ(Symbol(block, SF_UNIFORM_BUFFER, 0, true).GetRegisterUsed(), 10u);
}

// Each row is asked twice, because the flag passed to GetARBType can change the answer: an
// unsigned scalar gives 0x1406 for false and 0x1405 for true. The value for a dimension without a
// GL type differs too: SD_BVEC2 gives 0xBAADC0DE for false and 0xFFFFFFFF for true.
TEST(TranslatorCoreSymbol, GLTypes) {
  struct Case {
    uint32_t dimension, basic;
    uint32_t es100, es300;
  } cases[] = {
      {SD_VEC3, EbtBool, 0x8B51, 0x8B58},  // bool vec3 with integer operations off
      {SD_SCALAR, EbtUInt, 0x1406, 0x1405},
      {SD_SCALAR, EbtStruct, 0x1406, 0x1406},
      {SD_IVEC2, EbtInt, 0x8B53, 0x8B53},
      {SD_MAT2X4, EbtFloat, 0x8B66, 0x8B66},
      {SD_MAT4X4, EbtFloat, 0x8B5C, 0x8B5C},
      {SD_SAMPLER_EXTERNAL_NV12, 31, 0x8FBA, 0xFFFFFFFF},
      {SD_STRUCT, EbtStruct, 0xACDC, 0xACDC},
      {SD_UNIFORM_BUFFER, EbtUniformBuffer, 0x8A11, 0xFFFFFFFF},
      {SD_BVEC2, EbtBool, 0xBAADC0DE, 0xFFFFFFFF},
      {SD_SAMPLER1D, 5, 0xBAADC0DE, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " basic " << c.basic);
    Symbol s(TypeOf(c.dimension, c.basic), SF_TEMP, 8192, false);
    EXPECT_EQ(s.GetARBType(false), c.es100);
    EXPECT_EQ(s.GetARBType(true), c.es300);
  }
}

TEST(TranslatorCoreSymbol, UsedElementsAndSparseCount) {
  Symbol s(TypeOf(SD_VEC4, EbtFloat, EbpHigh, 10), SF_UNIFORM, 0, true);
  // With no element recorded the maximum is -1, which cannot be mistaken for element 0.
  EXPECT_EQ(s.GetMaxArrayElementUsed(), -1);
  EXPECT_EQ(s.GetSparsePackedRegisterUsed(), 0u);
  s.AddArrayElementUsed(1);
  s.AddArrayElementUsed(7);
  // Elements 1 and 7 count as two registers, not the eight up to the highest index or the ten
  // declared.
  EXPECT_EQ(s.GetSparsePackedRegisterUsed(), 2u);

  Symbol t(TypeOf(SD_VEC4, EbtFloat, EbpHigh, 10), SF_UNIFORM, 0, true);
  // The unsorted input with a repeated 2 shows that elements keep the order of their first use and
  // that duplicates are dropped.
  for (int e : {3, 0, 2, 2}) t.AddArrayElementUsed(e);
  EXPECT_EQ(t.GetMaxArrayElementUsed(), 3);
  EXPECT_EQ(t.GetArrayElementsUsed(), (std::vector<int>{3, 0, 2}));
  EXPECT_TRUE(t.hasArrayElement(0));
  EXPECT_FALSE(t.hasArrayElement(1));

  // Not an array: the whole packed count.
  Symbol m(TypeOf(SD_MAT3X4, EbtFloat, EbpHigh, 1, EmlRowMajor), SF_UNIFORM, 0, false);
  // Row-major makes this row telling: the packed count of a MAT3X4 is 3, whereas its used count
  // would follow the other dimension and be 4.
  EXPECT_EQ(m.GetSparsePackedRegisterUsed(), 3u);
}

TEST(TranslatorCoreSymbol, DefaultsLocationAndAssociation) {
  Symbol s(TypeOf(SD_VEC4), SF_TEMP, 8192, false);
  EXPECT_EQ(s.GetITempSize(), 1u);
  EXPECT_EQ(s.GetITempILID(), -1);
  EXPECT_EQ(s.GetITempStartReg(), 12345u);
  EXPECT_EQ(s.GetUboOffset(), -1);
  EXPECT_FALSE(s.GetDerived());
  // Together the two loops test both edges of the accepted range: -1 and 4 fail, 0 and 3 pass.
  for (int32_t location : {-1, 4, 100}) {
    s.SetLocation(location);
    EXPECT_FALSE(s.checkSymbolLocation()) << location;
  }
  for (int32_t location : {0, 3}) {
    s.SetLocation(location);
    EXPECT_TRUE(s.checkSymbolLocation()) << location;
  }
  s.SetName("v");
  // Setting a name turns the derived flag on, so the check for false has to come before SetName.
  EXPECT_TRUE(s.GetDerived());

  Symbol holder(TypeOf(SD_MAT2X2), SF_TEMP, 8200, false);
  // The arguments are the indexable temporary's id, its start register and the structure's start
  // register; the size is left out and stays 1.
  holder.SetITempAssociation(4, 8200, 0);
  Symbol other(TypeOf(SD_MAT2X2), SF_TEMP, 8300, false);
  other.SetITempAssociation(&holder);
  EXPECT_EQ(other.GetITempILID(), 4);
  EXPECT_EQ(other.GetITempStartReg(), 8200u);
  // The structure start is not copied from the 0 given to holder: it reads 8200, which is both
  // holder's register id and its start register.
  EXPECT_EQ(other.GetStructStartReg(), 8200);
  EXPECT_EQ(other.GetITempSize(), 1u);
  other.SetITempAssociation(5, 10, 7, 3);
  EXPECT_EQ(other.GetStructStartReg(), 7);
  EXPECT_EQ(other.GetITempSize(), 3u);
}

// The record holds its own duplicates of both texts, so literals can be passed in and the tests
// may write to the result. A null base stays null, and both stages get the same register.
ShUniformInfo Record(const char* name, const char* base, int32_t reg) {
  ShUniformInfo r{};
  r.name = ShDuplicateText(name);
  r.baseName = ShDuplicateText(base);
  r.vsRegister = r.fsRegister = reg;
  r.type = 0x1406;
  return r;
}

TEST(TranslatorCoreSymbol, CopiesOwnTheirUniformRecords) {
  Symbol s(TypeOf(SD_STRUCT, EbtStruct), SF_UNIFORM, 0x8000, false);
  s.SetName("u");
  s.SetUsedFlag(1);
  s.SetIntBool(1);
  s.SetUniformInfo({Record(".a", nullptr, 0), Record(".b[0]", ".b", 1)});

  // This is the constructor taking a pointer. It carries over name, id and uniform records, but
  // the used and int-bool flags set above start cleared in the new Symbol.
  Symbol copy(&s);
  EXPECT_EQ(copy.GetName(), "u");
  EXPECT_EQ(copy.GetILID(), 0x8000u);
  EXPECT_TRUE(copy.GetDerived());
  EXPECT_FALSE(copy.GetUsedFlag());
  EXPECT_FALSE(copy.GetIntBool());
  const std::vector<ShUniformInfo>* mine = s.GetUniformInfo();
  const std::vector<ShUniformInfo>* theirs = copy.GetUniformInfo();
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(mine, theirs);
  ASSERT_EQ(theirs->size(), 2u);
  // Changing a text of one list leaves the other alone.
  (*mine)[0].name[1] = 'z';
  EXPECT_STREQ((*mine)[0].name, ".z");
  EXPECT_STREQ((*theirs)[0].name, ".a");
  EXPECT_STREQ((*theirs)[1].baseName, ".b");
  EXPECT_EQ((*theirs)[0].baseName, nullptr);
  EXPECT_EQ((*theirs)[1].vsRegister, 1);

  // Shared lists live as long as their last Symbol.
  Symbol* sharer = new Symbol(TypeOf(SD_STRUCT, EbtStruct), SF_UNIFORM, 0x8001, false);
  // Sharing hands over the handle, so both Symbols see the same vector. Deleting the sharer must
  // leave the list alive for copy, which is read afterwards.
  sharer->ShareUniformInfo(copy.GetUniformInfoHandle());
  EXPECT_EQ(sharer->GetUniformInfo(), theirs);
  delete sharer;
  EXPECT_STREQ((*copy.GetUniformInfo())[1].name, ".b[0]");
}

TEST(TranslatorCoreSymbol, UniformRecordAssignmentCopiesTexts) {
  ShUniformInfo target{};
  // The target starts with a text of its own, three letters and the terminator, so the assignment
  // has to replace an existing allocation and not just fill a null pointer.
  target.name = new char[4];
  std::strcpy(target.name, "old");
  ShUniformInfo source = Record("new", nullptr, 9);
  source.precision = 2;
  target = source;
  EXPECT_NE(target.name, source.name);
  EXPECT_STREQ(target.name, "new");
  EXPECT_EQ(target.baseName, nullptr);
  EXPECT_EQ(target.vsRegister, 9);
  EXPECT_EQ(target.precision, 2u);
  // Assigning through the alias is self-assignment. An operator that released the old text before
  // duplicating the source would read freed memory here.
  ShUniformInfo& alias = target;
  target = alias;
  EXPECT_STREQ(target.name, "new");
}

}  // namespace
