// The per-function register tables built from the link's merged maps.
#include <gtest/gtest.h>

#include <vector>

#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::Shape;
using linkertest::Struct;

// Each test fills the function's lists with symbols at provisional ids, while Pair files a merged
// copy under the same name. Generate then builds the tables from both, so expected ids are those
// of the merged copies.
class LinkerAssemblyTables : public ::testing::Test {
 protected:
  // A function-side Symbol at its provisional id and its merged copy at the
  // final id, entered in the map.
  Symbol* Pair(const char* name, const SymbolType& type, SymbolFreq freq, uint32_t provisional, uint32_t merged,
               SymbolMapByName& map, uint32_t field = 0) {
    Symbol* s = b.Sym(name, type, freq, provisional);
    Symbol* m = b.Sym(name, type, freq, merged);
    // Only the merged copy gets the field, so a field table showing this value must have looked
    // the symbol up by name.
    m->SetField(field);
    map[name] = m;
    return s;
  }
  void Generate() { f->generateTables(uniforms, varyings, globals, attributes, samplers, blocks); }

  Builder b;
  // Initialised from b, so it has to stay declared after it.
  KyvFunction* f = b.Function("f(");
  SymbolMapByName uniforms, varyings, globals, attributes, samplers, blocks;
};

TEST_F(LinkerAssemblyTables, UniformsTakeOneEntryPerRegister) {
  f->uniforms.push_back(Pair("a", Shape(SD_SCALAR), SF_UNIFORM, 0x8000, 20, uniforms, 2));
  f->uniforms.push_back(Pair("b", Shape(SD_VEC4, EbpHigh, 3), SF_UNIFORM, 0x8001, 30, uniforms, 0));
  f->uniforms.push_back(Pair("c", Shape(SD_MAT3X3), SF_UNIFORM, 0x8004, 40, uniforms, 1));
  Generate();
  // The scalar gives 20, the three vec4 elements give 30 to 32, and the three matrix columns give
  // 40 to 42.
  EXPECT_EQ(f->uniformIdTable, (std::vector<int32_t>{20, 30, 31, 32, 40, 41, 42}));
  EXPECT_EQ(f->uniformFieldTable, (std::vector<int32_t>{2, 0, 0, 0, 1, 1, 1}));
}

TEST_F(LinkerAssemblyTables, MatrixLayoutDecidesTheRegisterCount) {
  Symbol* row = Pair("r", Shape(SD_MAT2X3), SF_UNIFORM, 0x8000, 10, uniforms);
  // The layout is set through the function-side symbol alone. Row-major, a matrix of two columns
  // and three rows takes three registers (10 to 12); the default layout below takes two (20 and
  // 21).
  row->SetMatrixLayout(EmlRowMajor);
  row->GetType().matrixLayout = EmlRowMajor;
  f->uniforms.push_back(row);
  f->uniforms.push_back(Pair("c", Shape(SD_MAT2X3), SF_UNIFORM, 0x8003, 20, uniforms));
  Generate();
  EXPECT_EQ(f->uniformIdTable, (std::vector<int32_t>{10, 11, 12, 20, 21}));
}

TEST_F(LinkerAssemblyTables, StructureArrayUniformsRepeatTheirMembers) {
  Symbol* s = Pair("s", Struct(2, 3), SF_UNIFORM, 0x8000, 10, uniforms);
  ShUniformInfo first, second;
  first.name = ShDuplicateText(".a");
  first.registerCount = 1;
  first.vsRegister = 0;
  first.vsComponent = 0;
  second.name = ShDuplicateText(".b");
  second.registerCount = 1;
  second.vsRegister = 1;
  second.vsComponent = 2;
  s->SetUniformInfo({first, second});
  f->uniforms.push_back(s);
  Generate();
  // Two one-register members over three elements make six consecutive ids from 10. The fields
  // repeat each member's vsComponent, 0 then 2.
  EXPECT_EQ(f->uniformIdTable, (std::vector<int32_t>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(f->uniformFieldTable, (std::vector<int32_t>{0, 2, 0, 2, 0, 2}));
}

TEST_F(LinkerAssemblyTables, VaryingsFillTheirPositionsAndLeaveGaps) {
  f->varyings.push_back(Pair("v", Shape(SD_VEC4), SF_VARYING, 4, 7, varyings, 1));
  f->varyings.push_back(Pair("w", Shape(SD_VEC2, EbpHigh, 2), SF_VARYING, 0, 9, varyings, 2));
  // Held in an indexable temporary: the merged symbol's temporary id.
  Symbol* t = Pair("t", Shape(SD_VEC4, EbpHigh, 2), SF_VARYING, 5, 12, varyings, 0);
  t->SetITempILID(3);
  // This id, not the merged register 12, is what the table must show for t.
  varyings["t"]->SetITempILID(40);
  f->varyings.push_back(t);
  // A merged varying without a register.
  f->varyings.push_back(Pair("u", Shape(SD_SCALAR), SF_VARYING, 7, kNoId, varyings));
  Generate();
  // The index is the function's own provisional register: w fills 0 and 1, nothing claims 2 and 3,
  // v sits at 4, t fills 5 and 6 with 40 and 41, and u at 7 has no merged register, so it reads -1
  // like a gap.
  EXPECT_EQ(f->varyingIdTable, (std::vector<int32_t>{9, 10, -1, -1, 7, 40, 41, -1}));
  EXPECT_EQ(f->varyingFieldTable, (std::vector<int32_t>{2, 2, -1, -1, 1, 0, 0, -1}));
}

TEST_F(LinkerAssemblyTables, GlobalsMapEveryRegisterToTheMergedSymbol) {
  f->globals.push_back(Pair("g", Shape(SD_VEC4), SF_TEMP, 4610, 1030, globals));
  f->globals.push_back(Pair("m", Shape(SD_MAT2X2), SF_TEMP, 4612, 1031, globals));
  Generate();
  // The vec4 takes one register and the 2x2 matrix two, 4612 and 4613, which both lead to the same
  // merged symbol.
  ASSERT_EQ(f->globalRegisterMap.size(), 3u);
  EXPECT_EQ(f->globalRegisterMap[4610], globals["g"]);
  EXPECT_EQ(f->globalRegisterMap[4612], globals["m"]);
  EXPECT_EQ(f->globalRegisterMap[4613], globals["m"]);
}

// A name the map lacks reads as missing rather than through a null symbol.
TEST_F(LinkerAssemblyTables, NamesMissingFromTheMapsGiveMissingEntries) {
  // Made with Sym rather than Pair, so the attribute map stays empty.
  f->attributes.push_back(b.Sym("a", Shape(SD_VEC4), SF_ATTRIBUTE, 0));
  f->samplers.push_back(Pair("s", Shape(SD_SAMPLER2D), SF_UNIFORM, 0, 3, samplers));
  f->samplers.push_back(b.Sym("lost", Shape(SD_SAMPLER2D), SF_UNIFORM, 1));
  Generate();
  EXPECT_EQ(f->attributeIdTable, (std::vector<int32_t>{-1}));
  // The missing sampler still takes its slot, which keeps table positions in step with the
  // function's list.
  EXPECT_EQ(f->samplerIdTable, (std::vector<int32_t>{3, -1}));
}

TEST_F(LinkerAssemblyTables, UniformBlockArraysTakeOneEntryPerElement) {
  f->uniformBlocks.push_back(Pair("blk", Shape(SD_UNIFORM_BUFFER, EbpHigh, 2), SF_UNIFORM_BUFFER, 0, 6, blocks));
  Generate();
  // Two elements count up from the merged id 6.
  EXPECT_EQ(f->uniformBlockIdTable, (std::vector<int32_t>{6, 7}));
}

}  // namespace
