// The linker's records own their texts, and the shape rules the record fields
// are built from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "linker_builder.h"
#include "translator/il_linker_records.h"

namespace {

using linkertest::Shape;
using linkertest::Struct;

// Each text is checked by pointer, which must differ from the source, and by content, which must
// match. A copy that only shared the pointers would pass the content checks but leave two records
// owning one buffer.
TEST(LinkerSymbolsRecords, CopiesOwnTheirTexts) {
  ShUniformInfo u;
  u.name = ShDuplicateText("u[0]");
  u.baseName = ShDuplicateText("u");
  u.vsRegister = -1;
  u.fsRegister = 7;
  u.usedElementMask = 9;

  ShUniformInfo copy(u);
  EXPECT_NE(copy.name, u.name);
  EXPECT_NE(copy.baseName, u.baseName);
  EXPECT_STREQ(copy.name, "u[0]");
  EXPECT_STREQ(copy.baseName, "u");
  EXPECT_EQ(copy.vsRegister, -1);
  EXPECT_EQ(copy.fsRegister, 7);
  EXPECT_EQ(copy.usedElementMask, 9u);

  // Assignment frees the target's old texts (LeakSanitizer) and takes copies;
  // a null base name stays null.
  ShUniformInfo target;
  target.name = ShDuplicateText("old");
  target.baseName = ShDuplicateText("old base");
  ShUniformInfo plain;
  // An empty text is still an allocated one, so it must arrive as a separate non-null copy. The
  // base name of plain was never set, so the assignment has to replace "old base" with null.
  plain.name = ShDuplicateText("");
  target = plain;
  ASSERT_NE(target.name, nullptr);
  EXPECT_NE(target.name, plain.name);
  EXPECT_STREQ(target.name, "");
  EXPECT_EQ(target.baseName, nullptr);
  // Going through a reference makes this a self-assignment that compilers don't warn about. An
  // operator that freed the old text before copying it would read its own freed name here.
  const ShUniformInfo& alias = target;
  target = alias;
  EXPECT_STREQ(target.name, "");
}

// Every record kind keeps its texts through vector growth, copies of the
// vector and assignment; changing one copy leaves the others alone.
template <class Record>
void CheckVectorCopies() {
  // No reserve is called, so the pushes outgrow the storage several times and existing records are
  // relocated, while r, the source of each push, dies at the end of its turn.
  std::vector<Record> records;
  for (int i = 0; i < 40; ++i) {
    Record r;
    char name[16];
    std::snprintf(name, sizeof name, "n%d", i);
    r.name = ShDuplicateText(name);
    records.push_back(r);
  }
  std::vector<Record> copy = records;
  // Writes straight into the copy's buffer: "n3" becomes "x3" there, and records[3] must still
  // read "n3".
  copy[3].name[0] = 'x';
  EXPECT_STREQ(records[3].name, "n3");
  EXPECT_STREQ(copy[3].name, "x3");
  EXPECT_STREQ(records[39].name, "n39");
  // Both vectors hold 40 records, so this can assign onto live elements, whose old texts have to
  // be released, rather than build new ones.
  records = copy;
  EXPECT_STREQ(records[3].name, "x3");
  EXPECT_NE(records[3].name, copy[3].name);
}

TEST(LinkerSymbolsRecords, VectorsOfEveryKindCopyDeeply) {
  CheckVectorCopies<ShAttributeInfo>();
  CheckVectorCopies<ShVaryingInfo>();
  CheckVectorCopies<ShUniformInfo>();
  CheckVectorCopies<ShSamplerInfo>();
  CheckVectorCopies<ShOutputInfo>();
  CheckVectorCopies<ShUniformBufferInfo>();
}

TEST(LinkerSymbolsRecords, BlockRecordsCopyTheirMembers) {
  ShUniformBufferInfo block;
  block.name = ShDuplicateText("Block");
  ShUniformInfo member;
  member.name = ShDuplicateText("m");
  member.baseName = ShDuplicateText("Block");
  // Each push makes its own copy of member, so the two lists share no text with each other or with
  // member.
  block.members.push_back(member);
  block.activeMembers.push_back(member);
  block.memberCount = block.activeMemberCount = 1;

  ShUniformBufferInfo copy = block;
  ASSERT_EQ(copy.members.size(), 1u);
  ASSERT_EQ(copy.activeMembers.size(), 1u);
  EXPECT_NE(copy.members[0].name, block.members[0].name);
  EXPECT_NE(copy.activeMembers[0].baseName, block.activeMembers[0].baseName);
  EXPECT_STREQ(copy.activeMembers[0].baseName, "Block");
  EXPECT_EQ(copy.memberCount, 1);
}

TEST(LinkerSymbolsRecords, SamplerTypesByShape) {
  struct Case {
    // A type of 0 means the dimension has no sampler type: 25 lies just below the first one that
    // has, 41 sits between two that have, and 1000 is far outside the table.
    uint32_t dimension, type;
  } cases[] = {
      {26, 0x8B5E}, {27, 0x8B5F}, {28, 0x8B60}, {29, 0x8D66}, {30, 0x8BCD}, {31, 0x8BCE}, {32, 0x8BCF},
      {33, 0x8BD1}, {34, 0x8BD0}, {35, 0x8FBA}, {36, 0x8BE3}, {40, 0x8BE7}, {41, 0},      {42, 0x8B62},
      {43, 0x8DC5}, {44, 0x8DC1}, {45, 0x8DC4}, {46, 0x8DCA}, {49, 0x8DCF}, {50, 0x8DD2}, {53, 0x8DD7},
      {25, 0},      {54, 0},      {0, 0},       {56, 0},      {58, 0},      {1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SamplerGLType(c.dimension), c.type) << c.dimension;
}

TEST(LinkerSymbolsRecords, RegistersPerElementByRule) {
  // Per dimension 0-58: the layout-aware rule column-major and row-major,
  // then the column rule. Structures and blocks (56, 57) store 5.
  struct Row {
    uint32_t layout, rowMajor, column;
  };
  // The index is the dimension itself, so the order of the rows matters. Row 17, a mat2x3, reads
  // {2, 3, 2}: two registers column-major, three row-major, and two by the column rule, which
  // ignores the layout.
  const Row rows[59] = {
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},                           // scalar, vec2-vec4
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0},                                      // bvec
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},     // ivec, uvec
      {0, 0, 2}, {0, 0, 3}, {0, 0, 4},                                      // mat2-mat4
      {2, 2, 2}, {2, 3, 2}, {2, 4, 2},                                      // mat2x2-mat2x4
      {3, 2, 3}, {3, 3, 3}, {3, 4, 3},                                      // mat3x2-mat3x4
      {4, 2, 4}, {4, 3, 4}, {4, 4, 4},                                      // mat4x2-mat4x4
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},                           // sampler1D-cube
      {3, 3, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 1}, {2, 2, 1}, {3, 3, 1}, {2, 2, 1},  // external images
      {3, 3, 1}, {3, 3, 1}, {1, 1, 1}, {1, 1, 1}, {3, 3, 1},                // conversions
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},                // shadow, array
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},                           // isampler
      {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},                           // usampler
      {1, 1, 1}, {1, 1, 1},                                                 // rectangle
      {5, 5, 5}, {5, 5, 5},                                                 // struct, block
      {0, 0, 1},                                                            // past the shapes
  };
  for (uint32_t d = 0; d <= 58; ++d) {
    SCOPED_TRACE(d);
    SymbolType t = Shape(d);
    // Set for every dimension, so the table also checks that shapes other than 56 and 57 ignore
    // it.
    t.structRegisterCount = 5;
    EXPECT_EQ(LayoutRegistersPerElement(t), rows[d].layout);
    EXPECT_EQ(ColumnRegistersPerElement(t), rows[d].column);
    t.matrixLayout = EmlRowMajor;
    EXPECT_EQ(LayoutRegistersPerElement(t), rows[d].rowMajor);
    EXPECT_EQ(ColumnRegistersPerElement(t), rows[d].column);
  }
}

TEST(LinkerSymbolsRecords, OutputWriteMasks) {
  struct Case {
    // A scalar shifts its bit by the field, so field 2 gives 1 << 2 = 4, but field 5 falls back to
    // 1. Two rows give 3 at field 0 and 12 at the other fields tried. Three and four rows ignore
    // the field: {14, 3} still gives 7.
    uint32_t dimension, field, mask;
  } cases[] = {
      {0, 0, 1},   {0, 1, 2},   {0, 2, 4},   {0, 3, 8},    {0, 5, 1},                 // scalar
      {1, 0, 3},   {1, 2, 12},  {7, 1, 12},  {16, 0, 3},   {22, 2, 12}, {13, 0, 3},   // two rows
      {2, 0, 7},   {8, 1, 7},   {17, 0, 7},  {23, 0, 7},   {14, 3, 7},                // three rows
      {3, 0, 15},  {12, 0, 15}, {18, 2, 15}, {24, 0, 15},  {15, 0, 15},               // four rows
      {25, 0, 1},  {26, 2, 1},  {56, 0, 1},  {57, 1, 1},   {90, 0, 1},                // others
  };
  for (const Case& c : cases) EXPECT_EQ(OutputWriteMask(c.dimension, c.field), c.mask) << c.dimension << " " << c.field;
}

TEST(LinkerSymbolsRecords, ComponentCounts) {
  struct Case {
    // Components are columns times rows times array elements, so a vec3[4] counts 3 * 4 = 12. A
    // structure counts its registers instead: Struct(2, 3) gives 2 * 3 = 6.
    SymbolType type;
    int64_t components;
  } cases[] = {
      {Shape(SD_SCALAR), 1},        {Shape(SD_VEC2), 2},     {Shape(SD_IVEC3), 3},     {Shape(SD_UVEC4), 4},
      {Shape(SD_MAT2X2), 4},        {Shape(SD_MAT2X3), 6},   {Shape(SD_MAT3X2), 6},    {Shape(SD_MAT2X4), 8},
      {Shape(SD_MAT4X2), 8},        {Shape(SD_MAT3X3), 9},   {Shape(SD_MAT3X4), 12},   {Shape(SD_MAT4X3), 12},
      {Shape(SD_MAT4X4), 16},       {Shape(SD_MAT3), 9},     {Shape(SD_SAMPLER2D), 1}, {Struct(3), 3},
      {Shape(SD_VEC3, EbpHigh, 4), 12}, {Struct(2, 3), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(ComponentCount(c.type), c.components) << c.type.dimension;
}

}  // namespace
