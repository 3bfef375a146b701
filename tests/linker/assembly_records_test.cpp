// The cross-stage uniform check and the record lists of a linked program:
// uniforms by element and member, samplers and their declarations, vertex
// output rows and the draw buffers of colour outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "linker_builder.h"
#include "translator/il_linker_records.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::Shape;
using linkertest::Struct;

constexpr uint32_t kFloatGL = 0x1406;
constexpr uint32_t kSampler2DGL = 0x8B5E;

// The name keeps its leading dot so that it can be put straight after the structure's name. reg is
// an offset inside the structure, the same for both stages, to which the list builders add each
// stage's base register.
ShUniformInfo Member(const char* name, uint32_t type, int32_t reg) {
  ShUniformInfo m;
  m.name = ShDuplicateText(name);
  m.type = type;
  m.arraySize = 1;
  m.registerCount = 1;
  m.vsRegister = reg;
  m.fsRegister = reg;
  return m;
}

class LinkerAssemblyRecords : public ::testing::Test {
 protected:
  TKyvLinker linker;
  Builder b;
};

TEST_F(LinkerAssemblyRecords, EachMismatchIsReportedAndCheckingGoesOn) {
  SymbolMapByName vertex, fragment;
  // Both versions go in under one name, since the stages are matched by name. The expected
  // messages follow the letter that starts each name.
  auto pair = [&](const char* name, const SymbolType& v, const SymbolType& f) {
    vertex[name] = b.Sym(name, v);
    fragment[name] = b.Sym(name, f);
  };
  SymbolType s1 = Struct(1);
  s1.memberTypes = {Shape(SD_SCALAR)};
  SymbolType s2 = Struct(2);
  s2.memberTypes = {Shape(SD_SCALAR), Shape(SD_VEC2)};
  pair("a_struct", s1, s2);
  pair("b_precision", Shape(SD_VEC4, EbpHigh), Shape(SD_VEC4, EbpMedium));
  SymbolType intScalar = Shape(SD_SCALAR);
  intScalar.basicType = EbtInt;
  pair("c_base", Shape(SD_SCALAR), intScalar);
  pair("d_components", Shape(SD_VEC2), Shape(SD_VEC3));
  pair("e_array", Shape(SD_SCALAR, EbpHigh, 2), Shape(SD_SCALAR, EbpHigh, 3));
  // Matching pairs: bools skip the precision check; a structure member of a
  // different precision is a precision mismatch.
  SymbolType highBool = Shape(SD_SCALAR, EbpHigh);
  highBool.basicType = EbtBool;
  SymbolType lowBool = Shape(SD_SCALAR, EbpLow);
  lowBool.basicType = EbtBool;
  pair("f_bool", highBool, lowBool);
  // The two structures have the same size and member count and differ one level down, so they pass
  // the structure comparison and fail on the member, with the precision message.
  SymbolType m1 = Struct(1), m2 = Struct(1);
  m1.memberTypes = {Shape(SD_SCALAR, EbpHigh)};
  m2.memberTypes = {Shape(SD_SCALAR, EbpMedium)};
  pair("g_member", m1, m2);
  // A uniform found in one stage alone has nothing to be compared with and adds no message.
  vertex["only_vertex"] = b.Sym("only_vertex", Shape(SD_VEC4));

  EXPECT_FALSE(linker.CheckUniformMatch(vertex, fragment));
  EXPECT_EQ(Info(linker),
            "Error: uniform structures for a_struct do not match in vertex and fragment shaders.\n"
            "Error: Symbol b_precision defined with different precision in vertex and fragment shaders.\n"
            "Error: Symbol c_base defined with different base types in vertex and fragment shaders.\n"
            "Error: Symbol d_components defined with different component number for vertex and fragment shaders.\n"
            "Error: Symbol e_array defined with different array sizes in vertex and fragment shaders.\n"
            "Error: Symbol g_member defined with different precision in vertex and fragment shaders.\n");
}

TEST_F(LinkerAssemblyRecords, MatchingArraysEndWithTheUnionOfUsedElements) {
  SymbolMapByName vertex, fragment;
  Symbol* v = vertex["u"] = b.Sym("u", Shape(SD_VEC4, EbpHigh, 4));
  Symbol* f = fragment["u"] = b.Sym("u", Shape(SD_VEC4, EbpHigh, 4));
  v->AddArrayElementUsed(0);
  v->AddArrayElementUsed(3);
  f->AddArrayElementUsed(2);
  f->AddArrayElementUsed(0);
  EXPECT_TRUE(linker.CheckUniformMatch(vertex, fragment));
  EXPECT_EQ(Info(linker), "");
  // Each side keeps its own order and appends what only the other had: {0,3} gains 2 and {2,0}
  // gains 3. Element 0, used by both, is not repeated. The stages therefore agree on the set of
  // elements, not on its order.
  EXPECT_EQ(v->GetArrayElementsUsed(), (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(f->GetArrayElementsUsed(), (std::vector<int>{2, 0, 3}));
}

TEST_F(LinkerAssemblyRecords, ArrayUniformsGiveOneRecordPerElementUpToTheLastUsed) {
  struct Case {
    const char* name;
    std::vector<int> used;
    std::vector<int32_t> sizes;
    std::vector<uint32_t> masks;
  } cases[] = {
      {"{0,2}", {0, 2}, {3, 2, 1}, {5, 2, 1}},
      {"{0,3}", {0, 3}, {4, 3, 2, 1}, {9, 4, 2, 1}},
  };
  // Records stop at the last used element, so {0,2} in an array of 4 gives three. arraySize counts
  // the elements from this one to the last used, and the mask is shifted to start at this one:
  // binary 101 is 5, then 2, then 1, and {0,3} gives 9, 4, 2, 1. arrayLength stays at the declared
  // 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKyvLinker l;
    SymbolMapByName vertex, fragment;
    Symbol* u = fragment["u"] = b.Sym("u", Shape(SD_VEC4, EbpHigh, 4), SF_UNIFORM, 10);
    for (int e : c.used) u->AddArrayElementUsed(e);
    l.CreateUniformList(vertex, fragment);
    ASSERT_EQ(l.uniformList.size(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const ShUniformInfo& r = l.uniformList[i];
      EXPECT_STREQ(r.name, ("u[" + std::to_string(i) + "]").c_str());
      EXPECT_EQ(r.isArray, 1u);
      EXPECT_EQ(r.fsRegister, static_cast<int32_t>(10 + i));
      EXPECT_EQ(r.vsRegister, -1);
      EXPECT_EQ(r.arraySize, c.sizes[i]);
      EXPECT_EQ(r.registerCount, 1);
      EXPECT_EQ(r.arrayLength, 4);
      EXPECT_EQ(r.usedElementMask, c.masks[i]);
      EXPECT_EQ(r.blockIndex, -1);
      // Only the first element carries the bare array name; the ones after it have a null
      // baseName.
      if (i == 0) {
        EXPECT_STREQ(r.baseName, "u");
      } else {
        EXPECT_EQ(r.baseName, nullptr);
      }
    }
  }
}

// Element 31 sets the top bit of the mask, which every later element keeps.
TEST_F(LinkerAssemblyRecords, TheTopMaskBitStaysInEveryElement) {
  SymbolMapByName vertex, fragment;
  Symbol* u = vertex["u"] = b.Sym("u", Shape(SD_SCALAR, EbpHigh, 32), SF_UNIFORM, 0);
  u->AddArrayElementUsed(31);
  linker.CreateUniformList(vertex, fragment);
  ASSERT_EQ(linker.uniformList.size(), 32u);
  // A plain right shift would give 0x40000000 for element 1. All 32 records are expected to hold
  // the same value instead, so bit 31 is held in place rather than moved.
  for (const ShUniformInfo& r : linker.uniformList) EXPECT_EQ(r.usedElementMask, 0x80000000u) << r.name;
}

TEST_F(LinkerAssemblyRecords, StructureUniformsGiveOneRecordPerNonSamplerMember) {
  // A float member at offset 0 and a sampler member: the sampler gets no
  // record; the vertex stage's register is added, the fragment stage has none.
  SymbolMapByName vertex, fragment;
  Symbol* s = vertex["s"] = b.Sym("s", Struct(1), SF_UNIFORM, 7);
  // Both members have offset 0, so .f lands on the base register 7. Its fragment offset of 0 does
  // not become a register, because the structure is missing from that stage.
  s->SetUniformInfo({Member(".t", kSampler2DGL, 0), Member(".f", kFloatGL, 0)});
  linker.CreateUniformList(vertex, fragment);
  ASSERT_EQ(linker.uniformList.size(), 1u);
  EXPECT_STREQ(linker.uniformList[0].name, "s.f");
  EXPECT_EQ(linker.uniformList[0].vsRegister, 7);
  EXPECT_EQ(linker.uniformList[0].fsRegister, -1);
  EXPECT_EQ(linker.uniformList[0].type, kFloatGL);
}

TEST_F(LinkerAssemblyRecords, StructureArrayElementsAdvanceByTheStructureSize) {
  SymbolMapByName vertex, fragment;
  // The first argument of Struct is the size in registers and the second the array length. Element
  // i starts at base + 2 * i and the member adds its offset of 1, so element 1 gives 20 + 2 + 1 =
  // 23 in the vertex stage and 30 + 2 + 1 = 33 in the fragment stage.
  Symbol* v = vertex["a"] = b.Sym("a", Struct(2, 2), SF_UNIFORM, 20);
  Symbol* f = fragment["a"] = b.Sym("a", Struct(2, 2), SF_UNIFORM, 30);
  for (Symbol* s : {v, f}) s->SetUniformInfo({Member(".m", kFloatGL, 1)});
  linker.CreateUniformList(vertex, fragment);
  ASSERT_EQ(linker.uniformList.size(), 2u);
  EXPECT_STREQ(linker.uniformList[0].name, "a[0].m");
  EXPECT_EQ(linker.uniformList[0].vsRegister, 21);
  EXPECT_EQ(linker.uniformList[0].fsRegister, 31);
  EXPECT_STREQ(linker.uniformList[1].name, "a[1].m");
  EXPECT_EQ(linker.uniformList[1].vsRegister, 23);
  EXPECT_EQ(linker.uniformList[1].fsRegister, 33);
}

TEST_F(LinkerAssemblyRecords, BuildStructUniformsPrefixesAndRebasesTheMembers) {
  std::vector<ShUniformInfo> members = {Member(".p", kFloatGL, 0), Member(".q", kFloatGL, 3)};
  // With noPrefix the name stays ".q" where the other member becomes "s.p"; its base name is
  // carried along, and its register is rebased all the same.
  members[1].noPrefix = 1;
  members[1].baseName = ShDuplicateText("q");
  std::vector<ShUniformInfo> out;
  // After the members come the highest register so far, the two base registers and the mask. The
  // result is one past the highest register used: 10 + 3 = 13 is above 2, so 14 comes back. A base
  // of -1 is passed on as -1, without the member's offset.
  EXPECT_EQ(buildStructUniforms(out, "s", members, 2, 10, -1, 6), 14);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].name, "s.p");
  EXPECT_EQ(out[0].baseName, nullptr);
  EXPECT_EQ(out[0].vsRegister, 10);
  EXPECT_EQ(out[0].fsRegister, -1);
  EXPECT_EQ(out[0].usedElementMask, 6u);
  EXPECT_EQ(out[0].blockIndex, -1);
  EXPECT_STREQ(out[1].name, ".q");
  EXPECT_STREQ(out[1].baseName, "q");
  EXPECT_EQ(out[1].vsRegister, 13);
  // With no register written above it, highest decides.
  std::vector<ShUniformInfo> none;
  EXPECT_EQ(buildStructUniforms(none, "s", members, 20, 0, 0, 0), 21);
}

TEST_F(LinkerAssemblyRecords, SamplerDeclarationsTakeOneIdPerPlaneAndElement) {
  struct Case {
    const char* name;
    SymbolType type;
    int first;
    std::vector<uint32_t> ids;
    int count;
    uint32_t kind;
  } cases[] = {
      {"NV12 at 3", Shape(SD_SAMPLER_EXTERNAL_NV12), 3, {3, 4}, 2, 10},
      {"YV12", Shape(SD_SAMPLER_EXTERNAL_YV12), 0, {0, 1, 2}, 3, 10},
      {"2D", Shape(SD_SAMPLER2D), 5, {5}, 1, 10},
      {"cube", Shape(SD_SAMPLERCUBE), 6, {6}, 1, 12},
      {"2D array wrapping", Shape(SD_SAMPLER2D, EbpHigh, 3), 255, {255, 0, 1}, 3, 10},
      {"empty array", Shape(SD_SAMPLER3D, EbpHigh, 0), 9, {}, 0, 11},
  };
  // Ids wrap after 255, so an array of three that starts there takes 255, 0 and 1. Planes use up
  // ids just as elements do, two for NV12 and three for YV12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Symbol* s = b.Sym("s", c.type);
    std::vector<uint32_t> declarations;
    // Starting from 1 lets the empty array show that count is overwritten, even with 0.
    int count = 1;
    AssignSamplerILIDs(s, c.first, declarations, count);
    EXPECT_EQ(s->GetILID(), static_cast<uint32_t>(c.first));
    std::vector<uint32_t> expected;
    for (uint32_t id : c.ids) expected.push_back(IL_OP_DCLPT | id << 16 | c.kind << 24);
    EXPECT_EQ(declarations, expected);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(LinkerAssemblyRecords, SamplerRecordsCarryTheirExternalListPositions) {
  SymbolMapByName vertex, fragment;
  fragment["y"] = b.Sym("y", Shape(SD_SAMPLER_EXTERNAL_NV12), SF_UNIFORM, 3);
  vertex["p"] = b.Sym("p", Shape(SD_SAMPLER2D), SF_UNIFORM, 0);
  Symbol* arr = fragment["t"] = b.Sym("t", Shape(SD_SAMPLER2D, EbpHigh, 4), SF_UNIFORM, 5);
  arr->AddArrayElementUsed(1);
  // The last two lists name the external samplers of the vertex and the fragment stage, and a
  // record holds its position in them: y is second in the fragment list, hence 1, and -1 means not
  // listed. The two planes of y share one record, so there are four in all: p, two for t, and y.
  linker.CreateSamplerList(vertex, fragment, {}, {"x", "y"});
  ASSERT_EQ(linker.samplerList.size(), 4u);
  const ShSamplerInfo& p = linker.samplerList[0];
  EXPECT_STREQ(p.name, "p");
  EXPECT_EQ(p.usedInVertex, 1);
  EXPECT_EQ(p.usedInFragment, 0);
  EXPECT_EQ(p.vsExternalIndex, -1);
  EXPECT_EQ(p.type, kSampler2DGL);
  // t[0], t[1]: the highest used element plus one.
  EXPECT_STREQ(linker.samplerList[1].name, "t[0]");
  EXPECT_STREQ(linker.samplerList[1].baseName, "t");
  EXPECT_EQ(linker.samplerList[1].arraySize, 2);
  EXPECT_STREQ(linker.samplerList[2].name, "t[1]");
  EXPECT_EQ(linker.samplerList[2].arraySize, 1);
  const ShSamplerInfo& y = linker.samplerList[3];
  EXPECT_STREQ(y.name, "y");
  EXPECT_EQ(y.fsExternalIndex, 1);
  EXPECT_EQ(y.vsExternalIndex, -1);
  EXPECT_EQ(y.type, 0x8FBAu);
}

TEST_F(LinkerAssemblyRecords, VertexOutputsGiveOneRecordPerRow) {
  SymbolMapByName vertex, fragment;
  Symbol* m = vertex["m"] = b.Sym("m", Shape(SD_MAT3X3), SF_VARYING, 4);
  m->SetField(0);
  EXPECT_TRUE(linker.CreateOutputList(vertex, fragment));
  ASSERT_EQ(linker.vsOutputList.size(), 3u);
  // The rows take registers 4, 5 and 6. The mask here has one bit per component, so three
  // components give 7, while componentCount is that of the whole matrix, 9, in each row.
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(linker.vsOutputList[r].ilRegister, 4 + r);
    EXPECT_EQ(linker.vsOutputList[r].writeMask, 7u);
    EXPECT_EQ(linker.vsOutputList[r].componentCount, 9);
    EXPECT_STREQ(linker.vsOutputList[r].name, "m");
  }
}

TEST_F(LinkerAssemblyRecords, ColourOutputsTakeFreeDrawBuffers) {
  struct Output {
    const char* name;
    int32_t location;  // -1: none
    uint32_t arraySize;
    uint32_t id;
  };
  // buffers holds one entry per array element or single output, and is compared only when the call
  // succeeds. Buffers run from 0 to maxDrawBuffers - 1: location 4 with a maximum of 4 fails, and
  // so does an array of 3 at 6 with a maximum of 8, because it would need buffer 8.
  struct Case {
    const char* name;
    int32_t maxDrawBuffers;
    std::vector<Output> outputs;
    bool ok;
    const char* message;
    std::vector<int32_t> buffers;
  } cases[] = {
      {"two at location 1", 8, {{"a", 1, 1, 1}, {"b", 1, 1, 1}}, false,
       "draw buffer attempted by color out is already in use \n", {}},
      {"array of 3 at 6", 8, {{"a", 6, 3, 6}}, false, "not enough draw buffers for color output array \n", {}},
      {"location at the maximum", 4, {{"a", 4, 1, 4}}, false,
       "color buffer location exceeds max allowed draw buffers \n", {}},
      {"array over a taken buffer", 8, {{"a", 2, 1, 2}, {"b", 1, 2, 1}}, false,
       "location attempted by color output array already in use \n", {}},
      {"location-less array after one at 0", 8, {{"a", 0, 1, 0}, {"b", -1, 3, 1}}, true, "", {0, 1, 2, 3}},
      // Without a free buffer, or running past the last one, a location-less
      // array fails rather than taking buffer -1 or a buffer beyond the
      // maximum.
      {"location-less array, none free", 1, {{"a", 0, 1, 0}, {"b", -1, 2, 1}}, false,
       "not enough draw buffers for color output array \n", {}},
      {"location-less array past the maximum", 3, {{"a", 0, 1, 0}, {"b", -1, 3, 1}}, false,
       "not enough draw buffers for color output array \n", {}},
      {"location-less array over a located one", 8, {{"a", 0, 1, 0}, {"b", -1, 2, 1}, {"c", 2, 1, 2}}, false,
       "not enough draw buffers for color output array \n", {}},
      // A located array takes every buffer it covers, whatever comes after
      // it: a single output on its second buffer, or another array whose
      // first element shares that buffer, fails; one past its end links.
      {"single output on a located array's second buffer", 4, {{"a", 0, 2, 0}, {"b", 1, 1, 1}}, false,
       "draw buffer attempted by color out is already in use \n", {}},
      {"single output on a located array's last buffer", 8, {{"a", 1, 2, 1}, {"b", 2, 1, 2}}, false,
       "draw buffer attempted by color out is already in use \n", {}},
      {"array element sharing another array's buffer", 4, {{"a", 0, 2, 0}, {"b", 1, 2, 1}}, false,
       "location attempted by color output array already in use \n", {}},
      {"single output past a located array", 4, {{"a", 0, 2, 0}, {"b", 2, 1, 2}}, true, "", {0, 1, 2}},
  };
  // A location-less array starts at the lowest free buffer and needs consecutive ones from there.
  // With a at 0 and c at 2, b would start at 1 and run into 2, and it fails instead of moving on
  // to 3 and 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is compared whole, so each case needs a linker whose log is empty. These messages
    // have no "Error: " prefix and end in a space and a newline, which the table repeats exactly.
    TKyvLinker l;
    ShLinkerOptions options = {};
    options.maxDrawBuffers = c.maxDrawBuffers;
    l.options = &options;
    SymbolMapByName vertex, fragment;
    for (const Output& o : c.outputs) {
      Symbol* s = fragment[o.name] = b.Sym(o.name, Shape(SD_VEC4, EbpHigh, o.arraySize), SF_PCOLOR, o.id);
      s->SetLocation(o.location);
    }
    EXPECT_EQ(l.CreateOutputList(vertex, fragment), c.ok);
    EXPECT_EQ(Info(l), c.message);
    if (!c.ok) continue;
    std::vector<int32_t> buffers;
    for (const ShOutputInfo& o : l.fsOutputList) buffers.push_back(o.drawBuffer);
    EXPECT_EQ(buffers, c.buffers);
  }
}

}  // namespace
