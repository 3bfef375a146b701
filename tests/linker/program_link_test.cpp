// The program link over hand-built translators: the order of its checks, the
// messages it writes itself, where it stops, the uniform store and the
// sampler numbering of both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/pool_alloc.h"
#include "il_opcodes.h"
#include "linker_builder.h"
#include "support/link_options.h"
#include "translator/stage_compilers.h"

namespace {

using linkertest::Info;
using linkertest::Shape;

// A whole mov as five consecutive tokens. It differs from the position dummy in the destination,
// the source and the last token, so finding one run in a stream never stands in for the other.
const std::vector<uint32_t> kDummyColour = {IL_OP_MOV, 0x00BF0000u, 0x55, 0x00BC0000u, 0x4444};
const std::vector<uint32_t> kDummyPosition = {IL_OP_MOV, 0x008E0000u, 0x55, 0x00840000u, 0x5444};

// The run must appear unbroken and in order. An empty run counts as found in any stream that has
// tokens, so callers pass at least one token.
bool Contains(const std::vector<uint32_t>& stream, const std::vector<uint32_t>& run) {
  return std::search(stream.begin(), stream.end(), run.begin(), run.end()) != stream.end();
}

// A translator whose functions and symbols the test writes by hand: the
// global-scope function and a main, both empty.
template <class Base>
class HandStage : public Base {
 public:
  // The translator is marked valid by hand because nothing is compiled. The main function has to
  // be the first one pushed, since Main() answers whatever stands at the front of the list. Its
  // name keeps the opening parenthesis.
  HandStage() {
    this->setValid(true);
    auto* f = new KyvFunction;
    f->name = "main(";
    this->functions.push_back(f);
  }
  void SetLinkable(bool v) { this->setValid(v); }
  KyvFunction& Main() { return *this->functions.front(); }
  KyvFunction& Global() { return this->GetGlobalFunction(); }
  // The symbol starts without an IL id and is handed to the stage through Own, while the list only
  // receives the pointer. The pointer is returned so that a test can go on to set the id, the type
  // name or the array elements used.
  Symbol* Add(std::vector<Symbol*>& list, const std::string& name, const SymbolType& type, SymbolFreq freq) {
    Symbol* s = this->Own(new Symbol(type, freq, kNoId, type.isArray != 0));
    s->SetName(name);
    list.push_back(s);
    return s;
  }
};

// The ES 3.00 fragment translator without the virtual base the factory's
// class has, so the hand-built stage can derive from it.
class HaltiFragment : public TKyvCompilerHalti {
 public:
  HaltiFragment() : TKyvCompilerHalti(EShLangFragment, sink) {}
  // These tests go straight to the link with symbols made by hand, so no tree reaches this
  // override and its answer is fixed.
  bool compile(TIntermNode*) override { return false; }
  uint32_t GetRegType(Symbol* s) override { return s->GetRegType(); }
  uint32_t GetRegNumber(Symbol* s) override { return s->GetRegId(); }

 private:
  TInfoSink sink;
};

using Vertex100 = HandStage<TKyvVertexCompiler>;
using Fragment100 = HandStage<TKyvFragmentCompiler>;
using Vertex300 = HandStage<TKyvVertexCompilerHalti>;
using Fragment300 = HandStage<HaltiFragment>;

// Profile 2 is the default because it accepts every depth output tried in the tables below. The
// two vector limits replace whatever ProgramLinkOptions filled in, which lets the overflow tests
// shrink them per link.
ShLinkerOptions Options(int32_t profile = 2, int32_t vertexLimit = 256, int32_t fragmentLimit = 224) {
  ShLinkerOptions o = vxtest::ProgramLinkOptions(profile);
  o.maxVertexUniformVectors = vertexLimit;
  o.maxFragmentUniformVectors = fragmentLimit;
  return o;
}

// The stages and the linker are members, so they keep their symbols, lists and log from one Link
// call to the next within a test. Several tests depend on that to check what a second link resets.
// Each test gets a new fixture and so starts clear.
template <class V, class F, class L>
class Program : public ::testing::Test {
 protected:
  // Members are constructed before SetUp and destroyed after TearDown, so the pool level opened
  // here covers what the test body allocates, not the construction of the stages.
  void SetUp() override { GetGlobalPoolAllocator().push(); }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }

  // Links fragment first, as the driver layer hands the stages.
  bool Link(ShLinkerOptions options) {
    // The list is built anew for every call from pointers to the members. The options come by
    // value, so the link works on a copy and callers may pass a temporary.
    TVector<TCompiler*> list;
    list.push_back(&fs);
    list.push_back(&vs);
    return linker.link(list, options);
  }
  // The IL ids of the ES 1.00 sampler declarations of a stage.
  std::vector<uint32_t> SamplerIds(int stage) {
    std::vector<uint32_t> ids;
    for (uint32_t t : linker.objectCode[stage]) {
      // The low half of a token is the opcode and bits 16 to 23 hold the id. The shift binds
      // before the mask, so an upper half of 0x0001 gives id 1.
      if ((t & 0xFFFFu) == IL_OP_DCLPT) ids.push_back(t >> 16 & 0xFFu);
    }
    return ids;
  }
  // Despite the name, the symbol goes into main's list of globals and not into the global-scope
  // function. A type conflict needs the same name in both, so those tests call Add directly.
  Symbol* Global(F& stage, const std::string& name, uint32_t dimension = SD_VEC4) {
    return stage.Add(stage.Main().globals, name, Shape(dimension), SF_TEMP);
  }

  V vs;
  F fs;
  L linker;
};

using LinkerProgram100 = Program<Vertex100, Fragment100, TKyvLinker>;
using LinkerProgram300 = Program<Vertex300, Fragment300, TKyvLinkerHalti>;

TEST_F(LinkerProgram100, EmptyPairLinksWithDummyOutputs) {
  ASSERT_TRUE(Link(Options())) << Info(linker);
  // No gl_Position and no colour written: both stages write their dummy.
  EXPECT_FALSE(linker.writesPosition);
  // Index 0 is the vertex stream and index 1 the fragment stream, although the stages are handed
  // over the other way round.
  EXPECT_TRUE(Contains(linker.objectCode[0], kDummyPosition));
  EXPECT_TRUE(Contains(linker.objectCode[1], kDummyColour));
  ASSERT_GE(linker.objectCode[0].size(), 3u);
  // The second token tells the stages apart by bit 16: 0x200 for vertex, 0x10200 for fragment.
  EXPECT_EQ(linker.objectCode[0][1], 0x200u);
  EXPECT_EQ(linker.objectCode[1][1], 0x10200u);
  EXPECT_EQ(linker.objectCode[0].back(), static_cast<uint32_t>(IL_OP_END));
  EXPECT_EQ(Info(linker), "");
}

TEST_F(LinkerProgram100, PositionWrittenKeepsTheFlagOnTheNextLink) {
  ASSERT_TRUE(Link(Options()));
  EXPECT_FALSE(linker.writesPosition);
  // A second link of a stage that does write the position starts afresh.
  vs.Add(vs.Main().globals, "gl_Position", Shape(SD_VEC4), SF_TEMP);
  // A gl_Position symbol among main's globals is enough to count as written; no instruction is
  // needed. Both links use the same linker, so the flag has to be worked out again and the dummy
  // has to disappear from the rebuilt stream.
  ASSERT_TRUE(Link(Options())) << Info(linker);
  EXPECT_TRUE(linker.writesPosition);
  EXPECT_FALSE(Contains(linker.objectCode[0], kDummyPosition));
}

TEST_F(LinkerProgram100, ColourAndDataBothWrittenFailsAndTypeConflictsStillReport) {
  Global(fs, "gl_FragColor");
  Global(fs, "gl_FragData", SD_VEC4);
  // A global of two types in each stage.
  vs.Add(vs.Global().globals, "g", Shape(SD_VEC4), SF_TEMP);
  // The global-scope function already holds g as a vec4, so a vec2 of that name in main is the
  // conflict. The fragment stage repeats the pattern with h, which makes two identical messages.
  vs.Add(vs.Main().globals, "g", Shape(SD_VEC2), SF_TEMP);
  fs.Add(fs.Global().globals, "h", Shape(SD_VEC4), SF_TEMP);
  fs.Add(fs.Main().globals, "h", Shape(SD_SCALAR), SF_TEMP);
  EXPECT_FALSE(Link(Options()));
  const std::string log = Info(linker);
  const std::string global = "Error: A Global has been declared with more than one type.\n";
  const size_t first = log.find(global);
  ASSERT_NE(first, std::string::npos) << log;
  // Searching from one past the first hit makes this a second occurrence, one message per stage.
  // The order relative to the colour message is left open.
  EXPECT_NE(log.find(global, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("Error: shader writes to both 'gl_FragColor' and 'gl_FragData'; only one can be written to.\n"),
            std::string::npos);
  EXPECT_TRUE(linker.objectCode[0].empty());
  EXPECT_TRUE(linker.objectCode[1].empty());
}

TEST_F(LinkerProgram100, PointAndLineCoordSkipThePairChecks) {
  fs.Add(fs.Main().varyings, "gl_PointCoord", Shape(SD_VEC2), SF_BUILTIN_VARYING);
  fs.Add(fs.Main().varyings, "gl_LineCoord", Shape(SD_VEC2), SF_BUILTIN_VARYING);
  // A uniform declared with two types would be reported by the uniform check.
  vs.Add(vs.Main().uniforms, "u", Shape(SD_VEC4), SF_UNIFORM);
  fs.Add(fs.Main().uniforms, "u", Shape(SD_VEC2), SF_UNIFORM);
  EXPECT_FALSE(Link(Options()));
  // The whole log is compared, so a message about u would fail the test. That is how the skipped
  // uniform check shows.
  EXPECT_EQ(Info(linker),
            "Error: shader reads from both 'gl_PointCoord' and 'gl_LineCoord'; only one can be read from.\n");
  EXPECT_TRUE(linker.varyingList.empty());
}

TEST_F(LinkerProgram100, DepthOutputsByChipModel) {
  struct Case {
    const char* name;
    int32_t profile;
    const char* message;  // null: links
  } cases[] = {
      {"gl_FragDepth_vec4_MEBA", 0, "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth_vec4_MEBA.\n"},
      {"gl_FragDepth_vec4_MEBA", 1, nullptr},
      {"gl_FragDepth_vec4_MEBA", 2, nullptr},
      {"gl_FragDepth_vec4_MEBA", 3, "Error: Vornix (TM) Sotrel does not support gl_FragDepth_vec4_MEBA.\n"},
      {"gl_FragDepth_vec4_MEBA", 4, "Error: Vornix (TM) Quendo does not support gl_FragDepth_vec4_MEBA.\n"},
      {"gl_FragDepthEXT", 0, "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepthEXT.\n"},
      {"gl_FragDepthEXT", 1, "Error: Vornix (TM) Ruvek does not support gl_FragDepthEXT.\n"},
      {"gl_FragDepthEXT", 2, nullptr},
      {"gl_FragDepthEXT", 3, nullptr},
      {"gl_FragDepthEXT", 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.profile);
    // Each case builds its own stages and linker. With the fixture's, the depth symbols and the
    // log of earlier cases would pile up and spoil the exact comparison.
    Vertex100 v;
    Fragment100 f;
    const bool ext = std::string(c.name) == "gl_FragDepthEXT";
    f.Add(f.Main().globals, c.name, Shape(ext ? SD_SCALAR : SD_VEC4), ext ? SF_DEPTH : SF_DEPTH_VEC4);
    TKyvLinker l;
    TVector<TCompiler*> list;
    list.push_back(&f);
    list.push_back(&v);
    ShLinkerOptions o = Options(c.profile);
    const bool linked = l.link(list, o);
    EXPECT_EQ(linked, c.message == nullptr);
    // A null message stands for success and has to become an empty text first, because a
    // std::string cannot be compared with a null pointer.
    EXPECT_EQ(Info(l), c.message != nullptr ? c.message : "");
    // A depth output counts as the fragment output: no dummy colour.
    if (linked) {
      EXPECT_FALSE(Contains(l.objectCode[1], kDummyColour));
    }
  }
}

TEST_F(LinkerProgram100, BothUniformOverflowsReportVertexFirst) {
  // Arrays of 10 vec4s used up to their last element.
  vs.Add(vs.Main().uniforms, "a", Shape(SD_VEC4, EbpHigh, 10), SF_UNIFORM)->AddArrayElementUsed(9);
  fs.Add(fs.Main().uniforms, "b", Shape(SD_VEC4, EbpHigh, 10), SF_UNIFORM)->AddArrayElementUsed(9);
  // Element 9 in use means ten registers, more than the 4 allowed for vertex and the 6 for
  // fragment. The first overflow does not end the check, so both are reported.
  EXPECT_FALSE(Link(Options(2, 4, 6)));
  EXPECT_EQ(Info(linker),
            "Error: uniform variables in vertex shader do not fit in 4 vectors.\n"
            "Error: uniform variables in fragment shader do not fit in 6 vectors.\n");
}

// The overflow message names the limit this link packed against, not the
// first link's.
TEST_F(LinkerProgram100, OverflowMessageNamesEachLinksOwnLimit) {
  Symbol* a = vs.Add(vs.Main().uniforms, "a", Shape(SD_VEC4, EbpHigh, 10), SF_UNIFORM);
  a->AddArrayElementUsed(9);
  EXPECT_FALSE(Link(Options(2, 8, 8)));
  EXPECT_EQ(Info(linker), "Error: uniform variables in vertex shader do not fit in 8 vectors.\n");
  // The log grows across links of one linker. Without the erase the next exact comparison would
  // also see the 8-vector message.
  linker.getInfoSink().info.erase();
  EXPECT_FALSE(Link(Options(2, 4, 4)));
  EXPECT_EQ(Info(linker), "Error: uniform variables in vertex shader do not fit in 4 vectors.\n");
  // Eight vectors hold the array once the limit allows it.
  linker.getInfoSink().info.erase();
  // The array keeps its declared size of 10. Only the used elements change: with 7 as the highest,
  // eight registers are needed, which exactly meets the limit of 8.
  a->GetArrayElementsUsed().clear();
  a->AddArrayElementUsed(7);
  EXPECT_TRUE(Link(Options(2, 8, 8))) << Info(linker);
}

TEST_F(LinkerProgram100, SamplerIdsByProfile) {
  // "a" only in the fragment stage, "b" in both.
  fs.Add(fs.Main().samplers, "a", Shape(SD_SAMPLER2D), SF_UNIFORM);
  fs.Add(fs.Main().samplers, "b", Shape(SD_SAMPLER2D), SF_UNIFORM);
  vs.Add(vs.Main().samplers, "b", Shape(SD_SAMPLER2D), SF_UNIFORM);
  struct Case {
    int32_t profile;
    std::vector<uint32_t> vertex, fragment;
  } cases[] = {
      {0, {1}, {0, 1}}, {1, {1}, {0, 1}}, {2, {1}, {0, 1}}, {3, {0}, {0, 1}}, {4, {0}, {0, 1}}, {5, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // The same stages are linked again for each profile, so ids must be assigned anew. In profiles
    // 0 to 2 b has id 1 in both stages, as if numbered over the program; in 3 and 4 the vertex
    // stage counts for itself and b becomes 0 there. Profile 5 yields no such declarations.
    ASSERT_TRUE(Link(Options(c.profile))) << Info(linker);
    EXPECT_EQ(SamplerIds(0), c.vertex);
    EXPECT_EQ(SamplerIds(1), c.fragment);
  }
}

TEST_F(LinkerProgram100, UniformStoreCountsPackedRegistersAndLiterals) {
  fs.Add(fs.Main().uniforms, "m", Shape(SD_MAT4X4), SF_UNIFORM);
  fs.Add(fs.Main().uniforms, "v", Shape(SD_VEC4), SF_UNIFORM);
  fs.Global().literalConstantCount = 2;
  fs.Main().literalConstantCount = 3;
  ASSERT_TRUE(Link(Options())) << Info(linker);
  // Four registers for the mat4, one for the vec4, and the literals of both functions, 2 and 3: 4
  // + 1 + 2 + 3 = 10.
  EXPECT_EQ(linker.uniformStoreSize[1], 10);
  // No uniforms and no literals: nothing is packed.
  EXPECT_EQ(linker.uniformStoreSize[0], 0);
}

TEST_F(LinkerProgram100, ConflictsOfOneFunctionReportVaryingBeforeSampler) {
  fs.Add(fs.Global().samplers, "s", Shape(SD_SAMPLER2D), SF_UNIFORM);
  fs.Add(fs.Global().varyings, "v", Shape(SD_VEC4), SF_VARYING);
  fs.Add(fs.Main().samplers, "s", Shape(SD_SAMPLERCUBE), SF_UNIFORM);
  fs.Add(fs.Main().varyings, "v", Shape(SD_VEC2), SF_VARYING);
  // In both functions the sampler was added before the varying, so the order in the log comes from
  // the linker's checks and not from the order of insertion.
  EXPECT_FALSE(Link(Options()));
  const std::string log = Info(linker);
  const size_t varying = log.find("Error: A Varying has been declared with more than one type.\n");
  const size_t sampler = log.find("Error: A Sampler has been declared with more than one type.\n");
  ASSERT_NE(varying, std::string::npos) << log;
  ASSERT_NE(sampler, std::string::npos) << log;
  EXPECT_LT(varying, sampler);
}

TEST_F(LinkerProgram100, StagesThatCannotLinkFail) {
  fs.SetLinkable(false);
  EXPECT_FALSE(Link(Options()));
  TVector<TCompiler*> none;
  ShLinkerOptions o = Options();
  EXPECT_FALSE(linker.link(none, o));
  // This is the entire log after two failed links, so the stage marked as not linkable failed
  // without a message. Only the empty stage list wrote one.
  EXPECT_EQ(Info(linker), "The main function is missing.\n");
}

TEST_F(LinkerProgram100, SecondLinkStartsFromAnEmptyLinker) {
  vs.Add(vs.Main().attributes, "a", Shape(SD_VEC4), SF_ATTRIBUTE);
  ASSERT_TRUE(Link(Options())) << Info(linker);
  EXPECT_EQ(linker.attributeList.size(), 1u);
  Global(fs, "gl_FragColor");
  Global(fs, "gl_FragData");
  // This link fails on the two colour outputs, yet the attribute record and the code of the
  // earlier success are gone. The linker must therefore clear its results before it can stop on an
  // error.
  EXPECT_FALSE(Link(Options()));
  EXPECT_TRUE(linker.attributeList.empty());
  EXPECT_TRUE(linker.objectCode[0].empty());
}

TEST_F(LinkerProgram300, MismatchedVaryingsStillAssembleBothStages) {
  vs.Add(vs.Main().attributes, "a", Shape(SD_VEC4), SF_ATTRIBUTE);
  vs.Add(vs.Main().uniforms, "u", Shape(SD_VEC4), SF_UNIFORM);
  fs.Add(fs.Main().samplers, "s", Shape(SD_SAMPLER2D), SF_UNIFORM);
  vs.Add(vs.Main().varyings, "v", Shape(SD_VEC3), SF_VARYING);
  // The vertex varying is entered in both lists, the varyings and the declared varyings, with the
  // same vec3 type. The conflict is only with the fragment stage's vec2.
  vs.Add(vs.Main().declaredVaryings, "v", Shape(SD_VEC3), SF_VARYING);
  fs.Add(fs.Main().varyings, "v", Shape(SD_VEC2), SF_VARYING);
  fs.Add(fs.Main().fragmentOutputs, "colour", Shape(SD_VEC4), SF_PCOLOR);
  Symbol* block = fs.Add(fs.Global().uniformBlocks, "B", Shape(SD_UNIFORM_BUFFER), SF_UNIFORM);
  block->SetTypeName("B");
  EXPECT_FALSE(Link(Options()));
  EXPECT_FALSE(linker.objectCode[0].empty());
  EXPECT_FALSE(linker.objectCode[1].empty());
  EXPECT_EQ(linker.attributeList.size(), 1u);
  EXPECT_EQ(linker.uniformList.size(), 1u);
  EXPECT_EQ(linker.samplerList.size(), 1u);
  // The fragment stage does have an output and a block, so these empty lists show that their
  // records are left out after a varying mismatch, while attributes, uniforms and samplers are
  // still recorded.
  EXPECT_TRUE(linker.fsOutputList.empty());
  EXPECT_TRUE(linker.uniformBufferList.empty());
}

TEST_F(LinkerProgram300, DepthOutputsByChipModel) {
  struct Case {
    bool vec4, depth;
    int32_t profile;
    const char* log;
  } cases[] = {
      {false, true, 0, "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth.\n"},
      {false, true, 1, "Error: Vornix (TM) Ruvek does not support gl_FragDepth.\n"},
      {false, true, 2, nullptr},
      {false, true, 3, nullptr},
      {false, true, 4, nullptr},
      {true, true, 0,
       "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth_vec4_MEBA.\n"
       "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth.\n"},
      {true, false, 4, "Error: Vornix (TM) Quendo does not support gl_FragDepth_vec4_MEBA.\n"},
      {true, false, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vec4 << c.depth << " " << c.profile);
    Vertex300 v;
    Fragment300 f;
    if (c.vec4) f.Add(f.Main().globals, "gl_FragDepth_vec4_MEBA", Shape(SD_VEC4), SF_DEPTH_VEC4);
    if (c.depth) f.Add(f.Main().globals, "gl_FragDepth", Shape(SD_SCALAR), SF_DEPTH);
    TKyvLinkerHalti l;
    TVector<TCompiler*> list;
    list.push_back(&f);
    list.push_back(&v);
    ShLinkerOptions o = Options(c.profile);
    // With both outputs present on profile 0 the log must hold two messages, the vec4 one first,
    // so the first unsupported output does not hide the second.
    const bool linked = l.link(list, o);
    EXPECT_EQ(linked, c.log == nullptr);
    EXPECT_EQ(Info(l), c.log != nullptr ? c.log : "");
    if (linked) {
      EXPECT_FALSE(Contains(l.objectCode[1], kDummyColour));
    } else {
      // The link stops before any final code.
      EXPECT_TRUE(l.objectCode[1].empty());
    }
  }
}

// A block both stages declare: its member Symbols come from each stage's
// created Symbols, each stream declares its constant buffer after the
// sampler declarations, and the program gets one block record.
TEST_F(LinkerProgram300, UniformBlockOfBothStages) {
  ShUniformInfo member;
  // A member record of a named block: the block name goes in front.
  member.name = ShDuplicateText(".tint");
  member.type = 0x8B52;
  member.registerCount = 1;
  const std::vector<ShUniformInfo> members = {member};
  for (int stage = 0; stage < 2; ++stage) {
    KyvFunction& global = stage == 0 ? vs.Global() : fs.Global();
    // A scratch list, needed only because Add wants one. The member symbol outlives it through the
    // stage's ownership, and the type name "B" ties it to the block.
    std::vector<Symbol*> owned;
    SymbolType t = Shape(SD_UNIFORM_BUFFER);
    // Two registers: this count returns as the size token 2 in the buffer declarations and as an
    // element size of 2 * 4 = 8 components in the record.
    t.structRegisterCount = 2;
    Symbol* block = stage == 0 ? vs.Add(global.uniformBlocks, "B", t, SF_UNIFORM)
                               : fs.Add(global.uniformBlocks, "B", t, SF_UNIFORM);
    block->SetTypeName("B");
    // Different numbers per stage make sure that each stream is checked for its own buffer, 3 in
    // vertex and 5 in fragment.
    block->SetILID(stage == 0 ? 3 : 5);
    block->SetUniformInfo(members);
    Symbol* m = stage == 0 ? vs.Add(owned, "b.tint", Shape(SD_VEC4), SF_UNIFORM_BUFFER)
                           : fs.Add(owned, "b.tint", Shape(SD_VEC4), SF_UNIFORM_BUFFER);
    m->SetTypeName("B");
  }
  fs.Add(fs.Main().samplers, "s", Shape(SD_SAMPLER2D), SF_UNIFORM);
  ASSERT_TRUE(Link(Options())) << Info(linker);
  const uint32_t cb = IL_REGTYPE_BUFF << 16 | 1u << 27;
  EXPECT_TRUE(Contains(linker.objectCode[0], {118, cb | 3, 2}));
  // The two sampler tokens and the three buffer tokens are searched as one run, which proves that
  // the buffer declaration follows directly after the sampler's.
  EXPECT_TRUE(Contains(linker.objectCode[1], {0x02000080u, 0xB6D00000u, 118, cb | 5, 2}));
  ASSERT_EQ(linker.uniformBufferList.size(), 1u);
  const ShUniformBufferInfo& r = linker.uniformBufferList[0];
  EXPECT_STREQ(r.name, "B");
  // The block's first constant register in each stage: neither stage has
  // uniforms or literal constants, so both start at c0 (the constant-buffer
  // numbers 3 and 5 stay in the declarations).
  EXPECT_EQ(r.vsRegister, 0);
  EXPECT_EQ(r.fsRegister, 0);
  EXPECT_EQ(r.elementSize, 8);
  ASSERT_EQ(r.activeMemberCount, 1);
  // The record joins the block name "B" and the member text ".tint". The symbol's own name starts
  // with the lower-case "b" and does not show up here.
  EXPECT_STREQ(r.activeMembers[0].name, "B.tint");
}

TEST_F(LinkerProgram300, OutputVariableCountsAsFragmentOutput) {
  fs.Add(fs.Main().fragmentOutputs, "colour", Shape(SD_VEC4), SF_PCOLOR);
  ASSERT_TRUE(Link(Options())) << Info(linker);
  EXPECT_FALSE(Contains(linker.objectCode[1], kDummyColour));
}

TEST_F(LinkerProgram300, VertexIdFlagFollowsTheVertexTranslator) {
  // The set flag comes first on purpose: the second pass then shows that a link can also take it
  // back to false.
  for (uint8_t flag : {1, 0}) {
    vs.usesVertexID = flag;
    ASSERT_TRUE(Link(Options())) << Info(linker);
    EXPECT_EQ(linker.usesVertexID, flag != 0);
  }
}

TEST_F(LinkerProgram300, SamplerDeclarationsCarryKindAndReturnType) {
  fs.Add(fs.Main().samplers, "s", Shape(SD_ISAMPLER2D_ARRAY, EbpHigh, 2), SF_UNIFORM);
  ASSERT_TRUE(Link(Options(3))) << Info(linker);
  // Two array elements give two declarations of two tokens, alike except for the ids 0 and 1 in
  // bits 16 to 23.
  EXPECT_TRUE(Contains(linker.objectCode[1], {0x09000080u, 0x6DB00000u, 0x09010080u, 0x6DB00000u}));
}

// The attribute slots: explicit locations first, then the rest in the first
// free run, never past the table of 64 slots whatever the limit.
TEST(LinkerProgramAttributes, CheckAttributeListFitsAndRefuses) {
  struct Attr {
    std::string name;
    uint32_t dimension;
    // -1 asks the linker to find a place, while 0 to 63 names the first slot taken; a matrix takes
    // one slot per column from there on.
    int32_t location;
  };
  struct Case {
    const char* label;
    int32_t limit;
    std::vector<Attr> attributes;
    const char* log;
  };
  // vec4s at 0 to count - 1, then the extra attributes.
  auto run = [](int count, std::vector<Attr> extra) {
    std::vector<Attr> all;
    // Names run from a100 to at most a163. Equal length keeps their text order the same as their
    // slot order, and the extra attribute named z sorts after them.
    for (int k = 0; k < count; ++k) all.push_back({"a" + std::to_string(100 + k), SD_VEC4, k});
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const char* noRoom = "linker error: not enough room for attribute \n";
  // A mat3 at 2 covers slots 2 to 4, so a vec4 collides at 4 and fits at 5. After 0-13 a limit of
  // 16 leaves two slots, enough for a mat2 but not a mat4. A mat4 at 62 would reach 65 and is
  // refused even with limit 100; at 60 it ends on 63. A start outside the table, such as 64 or -2,
  // is passed over without a message.
  const Case cases[] = {
      {"mat3 at 2 and vec4 at 4 collide", 16, {{"m", SD_MAT3X3, 2}, {"v", SD_VEC4, 4}},
       "linker error: multiple attribute attempt to bind at same location \n"},
      {"mat3 at 2 and vec4 at 5 fit", 16, {{"m", SD_MAT3X3, 2}, {"v", SD_VEC4, 5}}, ""},
      {"a mat4 without location after 0-13", 16, run(14, {{"z", SD_MAT4X4, -1}}), noRoom},
      {"a mat2 without location after 0-13", 16, run(14, {{"z", SD_MAT2X2, -1}}), ""},
      {"a mat4 at 62 with 64 slots", 64, {{"m", SD_MAT4X4, 62}}, noRoom},
      {"a mat4 at 62 with a larger limit", 100, {{"m", SD_MAT4X4, 62}}, noRoom},
      {"a mat4 at 60 with 64 slots", 64, {{"m", SD_MAT4X4, 60}}, ""},
      {"all 64 slots taken and a larger limit", 100, run(64, {{"z", SD_VEC4, -1}}), noRoom},
      {"the last slot left", 100, run(63, {{"z", SD_VEC4, -1}}), ""},
      {"no slots", 0, {{"v", SD_VEC4, -1}}, noRoom},
      {"locations out of range are skipped", 1, {{"v", SD_VEC4, 64}, {"w", SD_VEC4, -2}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    linkertest::Builder b;
    linkertest::OwnedMap attributes;
    for (const Attr& a : c.attributes) {
      Symbol* s = new Symbol(b.Sym(a.name, Shape(a.dimension), SF_ATTRIBUTE));
      s->SetLocation(a.location);
      attributes.map[a.name] = s;
    }
    TKyvLinkerHalti linker;
    ShLinkerOptions o = Options();
    o.maxVertexAttribs = c.limit;
    // CheckAttributeList is called without a link, so the test sets the options pointer itself. It
    // points at a local, which has to live until the call returns.
    linker.options = &o;
    // The expected result follows from the expected log: success exactly when no message is due.
    EXPECT_EQ(linker.CheckAttributeList(attributes.map), std::string(c.log).empty());
    EXPECT_EQ(Info(linker), c.log);
  }
}

TEST(LinkerProgramSamplers, HaltiDeclarationsByShape) {
  struct Case {
    uint32_t dimension;
    uint32_t arraySize;
    int firstId;
    int count;
    // The first token of a pair has the opcode in its low half, the id in bits 16 to 23 and the
    // kind above. The second repeats the return type in four fields, so 3 gives 0x6DB00000 and 4
    // gives 0x92400000. The NV12 sampler takes two ids, and the one after 255 wraps to 0 in its
    // eight bits.
    std::vector<uint32_t> tokens;
  } cases[] = {
      {SD_ISAMPLER2D_ARRAY, 2, 3, 2, {0x09030080u, 0x6DB00000u, 0x09040080u, 0x6DB00000u}},
      // Return type 5 in all four fields: 5 << 20 | 5 << 23 | 5 << 26 | 5 << 29.
      {SD_SAMPLER2D, 1, 0, 1, {0x02000080u, 0xB6D00000u}},
      {SD_USAMPLER3D, 1, 7, 1, {0x03070080u, 0x92400000u}},
      {SD_SAMPLER_EXTERNAL_NV12, 1, 255, 2, {0x02FF0080u, 0xB6D00000u, 0x02000080u, 0xB6D00000u}},
      {SD_SAMPLER1D, 1, 1, 1, {0x00010080u, 0u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimension);
    linkertest::Builder b;
    Symbol* s = b.Sym("s", Shape(c.dimension, EbpHigh, c.arraySize));
    std::vector<uint32_t> declarations;
    // Starts at 1, so the cases that expect 2 show that the call itself raises it, for a
    // two-element array or for a sampler that needs two declarations.
    int count = 1;
    AssignHaltiSamplerILIDs(*s, c.firstId, declarations, count);
    // The symbol keeps the first id, even where the call hands out a second.
    EXPECT_EQ(s->GetILID(), static_cast<uint32_t>(c.firstId));
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(declarations, c.tokens);
  }
}

}  // namespace
