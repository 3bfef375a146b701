// The built-in variables, constants and the depth-range uniform: names, types,
// qualifiers, precisions and extension masks as the declaration tables give
// them, and the limits behind the constants. Unique ids are not pinned (the
// texture functions are declared first and move them).
#include <set>
#include <string>

#include "compile_fixture.h"
#include "frontend/compiler_options.h"
#include "frontend/symbol_table.h"

namespace compiletest {
namespace {

// Gives each test a fresh symbol table inside its own pool scope. The base class is set up first
// and torn down last, so the scope nests within the base fixture's.
class FrontEndBuiltins : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    GetGlobalPoolAllocator().push();
    table = new TSymbolTable;
  }
  void TearDown() override {
    GetGlobalPoolAllocator().pop();
    FrontEndTest::TearDown();
  }

  // Level 0 as a compile of the stage and version fills it.
  void Declare(EShLanguage stage, int version, const TCompilerOptions& options = TCompilerOptions()) {
    // The version is set before DeclareBuiltIns because the set of declared names depends on it.
    // The push creates level 0, where the built-ins go.
    table->setIsEs300(version == 300 ? 1 : 0);
    table->push();
    DeclareBuiltIns(*table, stage, options);
  }
  const TVariable* Find(const char* name, int level = 0) const {
    const TSymbol* s = table->getLevel(level)->find(TString(name));
    // A function found under the name also yields null, which keeps the cast to TVariable valid.
    return s != nullptr && s->isVariable() ? static_cast<const TVariable*>(s) : nullptr;
  }
  // The variables of a level (level 0 also holds the stage's texture functions).
  std::set<std::string> Names(int level = 0) const {
    // Names are copied into std::string, so a set stays usable after the pool scope holding the
    // table has been popped.
    std::set<std::string> out;
    for (const auto& entry : table->getLevel(level)->entries()) {
      if (entry.second->isVariable()) out.insert(entry.first.c_str());
    }
    return out;
  }
  // The limits form a prefix of one list: the first 8 belong to ES 1.00, and ES 3.00 uses all 12.
  std::set<std::string> LimitNames(int count) const {
    return std::set<std::string>(kResourceLimitNames, kResourceLimitNames + count);
  }
  // The value of a built-in constant; -999 when it is missing or not an int
  // constant.
  int ConstantValue(const char* name) const {
    const TVariable* v = Find(name);
    // The sentinel -999 lies outside all values the tests expect, so a missing constant cannot
    // pass as a match.
    if (v == nullptr || v->getConstPointer() == nullptr) return -999;
    const TType& t = v->getType();
    if (t.getQualifier() != EvqConst || t.getBasicType() != EbtInt || t.getNominalSize() != 1) return -999;
    // The stored value carries its own type tag besides the variable's type. Both must be int
    // before the integer is read.
    if (v->getConstPointer()[0].getType() != EbtInt) return -999;
    return v->getConstPointer()[0].getIConst();
  }

  TSymbolTable* table = nullptr;
};

// The precision settings of a compile whose built-in variables are medium and
// whose point coordinate is high.
TCompilerOptions MixedPrecisions() {
  TCompilerOptions options;
  options.varyingPrecision = EbpHigh;
  options.uniformPrecision = EbpMedium;
  options.builtinPrecision = EbpMedium;
  return options;
}

TEST_F(FrontEndBuiltins, LimitsBelowTheirFloorsAreRaisedAndWrittenBack) {
  for (int& limit : g_resourceLimits) limit = 0;
  // The floor of this limit is 0, so starting at 0 would not show any raising. Starting at -3
  // does.
  g_resourceLimits[ELimitMaxVertexTextureImageUnits] = -3;
  Declare(EShLangFragment, 100);
  // The floors in limit order. Both the declared constant and the global array must hold them,
  // because raising a limit also stores it back.
  const int expected[8] = {8, 128, 8, 0, 8, 8, 16, 1};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kResourceLimitNames[i]);
    EXPECT_EQ(ConstantValue(kResourceLimitNames[i]), expected[i]);
    EXPECT_EQ(g_resourceLimits[i], expected[i]);
  }
  // ES 1.00 has none of the other four, and their stored values stay.
  for (int i = 8; i < kResourceLimitCount; ++i) {
    EXPECT_EQ(Find(kResourceLimitNames[i]), nullptr) << kResourceLimitNames[i];
    EXPECT_EQ(g_resourceLimits[i], 0);
  }
  const TVariable* fragData = Find("gl_FragData");
  ASSERT_NE(fragData, nullptr);
  EXPECT_TRUE(fragData->getType().isArray());
  // The array is sized by the draw-buffer limit after raising: the stored 0 became 1.
  EXPECT_EQ(fragData->getType().getArraySize(), 1);
}

TEST_F(FrontEndBuiltins, Es300LimitsAreDeclaredAsStored) {
  // The values include a negative one to show that these four have no floor: -12 is declared as
  // -12, and the array keeps it.
  const int stored[4] = {3, 2, -12, 100};
  for (int i = 0; i < 4; ++i) g_resourceLimits[8 + i] = stored[i];
  // Above its floor of 1, so it is declared unchanged as 4.
  g_resourceLimits[ELimitMaxDrawBuffers] = 4;
  Declare(EShLangVertex, 300, MixedPrecisions());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kResourceLimitNames[8 + i]);
    EXPECT_EQ(ConstantValue(kResourceLimitNames[8 + i]), stored[i]);
    EXPECT_EQ(g_resourceLimits[8 + i], stored[i]);
  }
  EXPECT_EQ(ConstantValue("gl_MaxDrawBuffers"), 4);
  // The constants take the uniform precision.
  const TType& t = Find("gl_MaxDrawBuffers")->getType();
  // Medium is the uniform setting here. The varying setting is high and would show up as a
  // mismatch.
  EXPECT_EQ(t.getPrecision(), EbpMedium);
  EXPECT_EQ(t.getDefPrecision(), EbpMedium);
}

TEST_F(FrontEndBuiltins, Es100VertexStageHasOnlyPositionAndPointSize) {
  Declare(EShLangVertex, 100, MixedPrecisions());
  std::set<std::string> expected = LimitNames(8);
  // The set is compared for equality, so an extra variable such as gl_VertexID fails just as a
  // missing one does.
  expected.insert({"gl_Position", "gl_PointSize"});
  EXPECT_EQ(Names(), expected);
  const TType& position = Find("gl_Position")->getType();
  EXPECT_EQ(position.getQualifier(), EvqPosition);
  EXPECT_EQ(position.getNominalSize(), 4);
  // High even though the options ask for medium built-in variables, so the vertex outputs do not
  // follow that setting.
  EXPECT_EQ(position.getPrecision(), EbpHigh);
  const TType& pointSize = Find("gl_PointSize")->getType();
  EXPECT_EQ(pointSize.getQualifier(), EvqPointSize);
  EXPECT_EQ(pointSize.getNominalSize(), 1);
  EXPECT_EQ(pointSize.getPrecision(), EbpHigh);
}

// One variable with the stage and version that declare it, and the type properties expected of it.
struct BuiltinCase {
  EShLanguage stage;
  int version;
  const char* name;
  TBasicType basic;
  int size;
  TQualifier qualifier;
  TPrecision precision;
  // 0 means the variable needs no extension. Otherwise it is the bit that extensionSupportCheck
  // tests, for example 0x8 for gl_LineCoord.
  uint32_t extensionMask;
};

// With the variable precision medium and the point-coordinate precision high:
// only gl_FragDepth_vec4_MEBA, the ES 3.00 gl_FragDepth (high) and
// gl_FragDepthEXT (none) have fixed precisions among the fragment built-ins,
// and the ES 3.00 gl_PointCoord stays the varying input declared first.
TEST_F(FrontEndBuiltins, StageVariables) {
  const BuiltinCase cases[] = {
      {EShLangFragment, 100, "gl_PointCoord", EbtFloat, 2, EvqVaryingIn, EbpHigh, 0},
      {EShLangFragment, 100, "gl_FrontFacing", EbtBool, 1, EvqFace, EbpMedium, 0},
      {EShLangFragment, 100, "gl_FragCoord", EbtFloat, 4, EvqFragCoord, EbpMedium, 0},
      {EShLangFragment, 100, "gl_FragColor", EbtFloat, 4, EvqFragColor, EbpMedium, 0},
      {EShLangFragment, 100, "gl_FragDepthEXT", EbtFloat, 1, EvqFragDepthEXT, EbpUndefined, 0x80},
      {EShLangFragment, 100, "gl_FragDepth_vec4_MEBA", EbtFloat, 4, EvqFragDepthVec4, EbpHigh, 0x40},
      {EShLangFragment, 100, "gl_FragData", EbtFloat, 4, EvqFragData, EbpMedium, 0},
      {EShLangFragment, 100, "gl_FogFactor", EbtFloat, 1, EvqFogBlend, EbpMedium, 0x4},
      {EShLangFragment, 100, "gl_LineCoord", EbtFloat, 2, EvqLineCoord, EbpMedium, 0x8},
      {EShLangFragment, 300, "gl_PointCoord", EbtFloat, 2, EvqVaryingIn, EbpHigh, 0},
      {EShLangFragment, 300, "gl_FrontFacing", EbtBool, 1, EvqFace, EbpMedium, 0},
      {EShLangFragment, 300, "gl_FragCoord", EbtFloat, 4, EvqFragCoord, EbpMedium, 0},
      {EShLangFragment, 300, "gl_FragDepth", EbtFloat, 1, EvqFragDepth, EbpHigh, 0},
      {EShLangFragment, 300, "gl_FogFactor", EbtFloat, 1, EvqFogBlend, EbpMedium, 0x4},
      {EShLangFragment, 300, "gl_LineCoord", EbtFloat, 2, EvqLineCoord, EbpMedium, 0x8},
      {EShLangVertex, 300, "gl_Position", EbtFloat, 4, EvqPosition, EbpHigh, 0},
      {EShLangVertex, 300, "gl_PointSize", EbtFloat, 1, EvqPointSize, EbpHigh, 0},
      {EShLangVertex, 300, "gl_VertexID", EbtInt, 1, EvqVertexID, EbpMedium, 0},
      {EShLangVertex, 300, "gl_InstanceID", EbtInt, 1, EvqInstanceID, EbpMedium, 0},
  };
  for (const BuiltinCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << " " << c.name);
    GetGlobalPoolAllocator().push();
    // Each row fills a new table, since stage and version change from row to row and the built-ins
    // of one must not be found in the next.
    table = new TSymbolTable;
    Declare(c.stage, c.version, MixedPrecisions());
    const TVariable* v = Find(c.name);
    ASSERT_NE(v, nullptr);
    const TType& t = v->getType();
    EXPECT_EQ(t.getBasicType(), c.basic);
    EXPECT_EQ(t.getNominalSize(), c.size);
    EXPECT_FALSE(t.isMatrix());
    // gl_FragData is the sole array among these variables, so its qualifier doubles as the
    // expected answer.
    EXPECT_EQ(t.isArray(), c.qualifier == EvqFragData);
    EXPECT_EQ(t.getQualifier(), c.qualifier);
    EXPECT_EQ(t.getPrecision(), c.precision);
    EXPECT_EQ(t.getDefPrecision(), c.precision);
    EXPECT_EQ(v->getExtensionMask(), c.extensionMask);
    // No constant value and no user type: this is what sets these variables apart from the limits
    // and from the gl_DepthRangeParameters entry.
    EXPECT_EQ(v->getConstPointer(), nullptr);
    EXPECT_FALSE(v->isUserType());
    GetGlobalPoolAllocator().pop();
  }
}

TEST_F(FrontEndBuiltins, Es300StagesDeclareNothingElse) {
  Declare(EShLangFragment, 300, MixedPrecisions());
  // Equality with the full set also proves that the ES 1.00 outputs gl_FragColor, gl_FragData and
  // gl_FragDepthEXT are absent in ES 3.00.
  std::set<std::string> expected = LimitNames(12);
  expected.insert({"gl_PointCoord", "gl_FrontFacing", "gl_FragCoord", "gl_FragDepth", "gl_FogFactor", "gl_LineCoord"});
  EXPECT_EQ(Names(), expected);

  GetGlobalPoolAllocator().push();
  table = new TSymbolTable;
  // Default options are enough, as only names are compared and precisions do not matter here.
  Declare(EShLangVertex, 300);
  expected = LimitNames(12);
  expected.insert({"gl_Position", "gl_PointSize", "gl_VertexID", "gl_InstanceID"});
  EXPECT_EQ(Names(), expected);
  GetGlobalPoolAllocator().pop();

  GetGlobalPoolAllocator().push();
  table = new TSymbolTable;
  Declare(EShLangPack, 300);
  // This stage gets no variables at all, not even the resource limits that the other two stages
  // share.
  EXPECT_TRUE(Names().empty());
  GetGlobalPoolAllocator().pop();
}

TEST_F(FrontEndBuiltins, DepthRangeUniformLivesInTheGlobalLevel) {
  Declare(EShLangFragment, 100);
  // Opens level 1 on top of the built-ins. InitDepthRangeUniform adds to the innermost level, so
  // without this push the names would land in level 0.
  table->push();
  InitDepthRangeUniform(*table);
  EXPECT_EQ(Find("gl_DepthRange", 0), nullptr);
  EXPECT_EQ(Names(1), (std::set<std::string>{"gl_DepthRange", "gl_DepthRangeParameters"}));
  for (const char* name : {"gl_DepthRangeParameters", "gl_DepthRange"}) {
    SCOPED_TRACE(name);
    const TVariable* v = Find(name, 1);
    ASSERT_NE(v, nullptr);
    // The struct name and the uniform are two entries with the same type. The flag marks the first
    // as a type name, so it can be told from a usable variable.
    EXPECT_EQ(v->isUserType(), std::string(name) == "gl_DepthRangeParameters");
    const TType& t = v->getType();
    EXPECT_EQ(t.getBasicType(), EbtStruct);
    EXPECT_EQ(t.getQualifier(), EvqUniform);
    EXPECT_EQ(t.getPrecision(), EbpHigh);
    ASSERT_NE(t.getTypeName(), nullptr);
    EXPECT_STREQ(t.getTypeName()->c_str(), "gl_DepthRangeParameters");
    ASSERT_NE(t.getStruct(), nullptr);
    ASSERT_EQ(t.getStruct()->size(), 3u);
    const char* fields[] = {"near", "far", "diff"};
    for (int i = 0; i < 3; ++i) {
      const TTypeLine& member = (*t.getStruct())[i];
      EXPECT_EQ(member.line, 0);
      EXPECT_EQ(member.type->getBasicType(), EbtFloat);
      EXPECT_EQ(member.type->getNominalSize(), 1);
      EXPECT_EQ(member.type->getQualifier(), EvqUniform);
      // The members leave their precision undefined, while the struct that holds them is high.
      EXPECT_EQ(member.type->getPrecision(), EbpUndefined);
      ASSERT_NE(member.type->getFieldName(), nullptr);
      EXPECT_STREQ(member.type->getFieldName()->c_str(), fields[i]);
    }
  }
}

// The parser's extension check refuses a built-in whose extension is not
// enabled and accepts it once "#extension" has enabled it.
TEST_F(FrontEndBuiltins, GuardedBuiltinsNeedTheirExtension) {
  ParserFixture f;
  // Fills the parser's own table, not the fixture's member, so that the directives and the lookups
  // below share one context.
  DeclareBuiltIns(*f.table, EShLangFragment, TCompilerOptions());
  // Covers two behaviors, enable and warn, and both must let the built-in through. The other two
  // gated variables are not named here and stay refused.
  ASSERT_EQ(f.Parse("#extension GL_TVX_fog_blend : enable\n#extension GL_EXT_frag_depth : warn\n"), 0);
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"gl_FogFactor", false},
      {"gl_FragDepthEXT", false},
      {"gl_LineCoord", true},
      {"gl_FragDepth_vec4_MEBA", true},
      {"gl_FragColor", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search below wants the error at the very start of the log, so earlier output has to go.
    f.sink.info.erase();
    const TSymbol* s = f.table->getInnermostLevel()->find(TString(c.name));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(f.context->extensionSupportCheck(Loc(0, 5), s->getExtensionMask(), c.name), c.refused);
    // Returned result and message must agree. The comparison looks for this error at position 0
    // instead of demanding an empty log, so other output for an accepted name would not fail it.
    EXPECT_EQ(f.Log().find("ERROR: 0:5: '" + std::string(c.name) + "' : requires extension ") == 0, c.refused)
        << f.Log();
  }
  f.sink.info.erase();
  // Pins the whole text once. The variable name comes from the argument, while the extension name
  // is derived from the mask 0x8.
  f.context->extensionSupportCheck(Loc(0, 5), 0x8, "gl_LineCoord");
  EXPECT_EQ(f.Log(), "ERROR: 0:5: 'gl_LineCoord' : requires extension GL_TVX_line_coord to be enabled \n");
}

}  // namespace
}  // namespace compiletest
