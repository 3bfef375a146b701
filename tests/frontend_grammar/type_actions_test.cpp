// The type specifier and structure actions: keyword shapes and precisions,
// the stage gates and extension checks, the YUV external-sampler form, and
// structure specifiers with their members, run on hand-built cells and through
// the parser.
#include <cstring>
#include <string>

#include "action_fixture.h"
#include "decl_fixture.h"

namespace {

using namespace actiontest;
using decltest::DriverOptions;
using decltest::Members;
using decltest::Parsed;

class GrammarDeclTypes : public ActionTest {
 protected:
  YYSTYPE KeywordCell(TTypeKeyword keyword, int line = L(3)) {
    YYSTYPE token = Cell(line);
    YYSTYPE result = token;
    ActTypeKeyword(grammar, *context, result, &token, keyword);
    return result;
  }
  TPublicType Keyword(TTypeKeyword keyword, int line = L(3)) { return KeywordCell(keyword, line).interm.type; }
  // IDENTIFIER "samplerExternalOES"
  TPublicType Yuv(const char* layout, int layoutLine = L(4), int line = L(5)) {
    return Reduce(ActYuvExternalSampler, {NameCell(layout, layoutLine), Cell(line)}).interm.type;
  }
  // Default precisions of the scope: float medium, int low, so that the
  // two sides can be told apart.
  void DistinctDefaults() {
    context->floatPrecisionStack.back() = EbpMedium;
    context->intPrecisionStack.back() = EbpLow;
  }
};

TEST_F(GrammarDeclTypes, KeywordShapes) {
  const struct {
    TTypeKeyword keyword;
    TBasicType type;
    unsigned size, columnSize;
    bool matrix;
  } cases[] = {
      {EKwFloat, EbtFloat, 1, 1, false},      {EKwUint, EbtUInt, 1, 1, false},
      {EKwBool, EbtBool, 1, 1, false},        {EKwVec3, EbtFloat, 3, 1, false},
      {EKwBvec2, EbtBool, 2, 1, false},       {EKwIvec4, EbtInt, 4, 1, false},
      {EKwUvec3, EbtUInt, 3, 1, false},       {EKwMat3, EbtFloat, 3, 3, true},
      {EKwMat2x3, EbtFloat, 2, 3, true},      {EKwMat3x2, EbtFloat, 3, 2, true},
      {EKwMat4x2, EbtFloat, 4, 2, true},      {EKwMat4x4, EbtFloat, 4, 4, true},
      {EKwSampler2DArrayShadow, EbtSampler2DArrayShadow, 1, 1, false},
      {EKwIsamplerCube, EbtISamplerCube, 1, 1, false},
      {EKwUsampler2DArray, EbtUSampler2DArray, 1, 1, false},
      {EKwSamplerExternalOES, EbtSamplerExternalOES, 1, 1, false},
      {EKwSampler2D709R2Y, EbtSampler2D709R2Y, 1, 1, false},
  };
  Configure(EGrammarEs300, EShLangFragment);
  context->enabledExtensions = 0x1ff;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // The public type keeps the line of its location word, not the string.
    const TPublicType t = Keyword(c.keyword, (2 << 16) | 7);
    EXPECT_EQ(t.type, static_cast<unsigned>(c.type));
    EXPECT_EQ(t.size, c.size);
    EXPECT_EQ(t.columnSize, c.columnSize);
    EXPECT_EQ(t.matrix, c.matrix ? 1u : 0u);
    EXPECT_EQ(t.line, 7u);
    EXPECT_EQ(t.location, -1);
    EXPECT_EQ(t.array, 0u);
    EXPECT_EQ(t.structType, nullptr);
  }
  EXPECT_EQ(Log(), "");
}

// The keyword's qualifier says where the type is written.
TEST_F(GrammarDeclTypes, KeywordQualifierFollowsTheScope) {
  EXPECT_EQ(Keyword(EKwVec2).qualifier, static_cast<unsigned>(EvqTemporary));
  AtGlobalScope();
  EXPECT_EQ(Keyword(EKwVec2).qualifier, static_cast<unsigned>(EvqGlobal));
}

// Precisions by grammar and option: the float side reads the float stack,
// the int side (bool included) the int stack; ES 1.00 keeps the scope's
// default, ES 3.00 gives most keywords a default of high.
TEST_F(GrammarDeclTypes, KeywordPrecisions) {
  enum Option { None, Force, SamplerHigh };
  const struct {
    TGrammar grammar;
    Option option;
    TTypeKeyword keyword;
    unsigned precision, defaultPrecision;
  } cases[] = {
      {EGrammarEs100, None, EKwFloat, 2, 2},       {EGrammarEs100, None, EKwVec4, 2, 2},
      {EGrammarEs100, None, EKwInt, 1, 1},         {EGrammarEs100, None, EKwBool, 1, 1},
      {EGrammarEs100, None, EKwBvec3, 1, 1},       {EGrammarEs100, None, EKwSampler2D, 2, 2},
      {EGrammarEs100, None, EKwVoid, 3, 0},        {EGrammarEs100, Force, EKwFloat, 3, 2},
      {EGrammarEs100, Force, EKwInt, 3, 1},        {EGrammarEs100, Force, EKwSampler2D, 3, 2},
      {EGrammarEs100, SamplerHigh, EKwSampler2D, 3, 2},
      {EGrammarEs100, SamplerHigh, EKwFloat, 2, 2},
      {EGrammarEs300, None, EKwFloat, 2, 3},       {EGrammarEs300, None, EKwInt, 1, 1},
      {EGrammarEs300, None, EKwUint, 1, 3},        {EGrammarEs300, None, EKwBool, 1, 3},
      {EGrammarEs300, None, EKwBvec3, 1, 3},       {EGrammarEs300, None, EKwMat2x4, 2, 3},
      {EGrammarEs300, None, EKwSampler2D, 2, 2},   {EGrammarEs300, None, EKwIsampler2D, 1, 1},
      {EGrammarEs300, Force, EKwFloat, 3, 3},      {EGrammarEs300, Force, EKwInt, 3, 1},
      {EGrammarEs300, Force, EKwIsampler2D, 3, 3}, {EGrammarEs300, SamplerHigh, EKwUsampler3D, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "grammar " << c.grammar << " option " << c.option << " keyword "
                                      << c.keyword);
    Configure(c.grammar, EShLangFragment, DriverOptions(c.option == Force, c.option == SamplerHigh));
    DistinctDefaults();
    const TPublicType t = Keyword(c.keyword);
    EXPECT_EQ(t.precision, c.precision);
    EXPECT_EQ(t.defaultPrecision, c.defaultPrecision);
  }
}

// Matrices, samplers and structures belong to the vertex and fragment
// languages; the YUV conversion samplers to the fragment language only.
TEST_F(GrammarDeclTypes, StageGates) {
  const std::string vf = " supported in vertex/fragment shaders only  \n";
  const std::string f = " supported in fragment shaders only  \n";
  const struct {
    TTypeKeyword keyword;
    const char* text;
    bool vertexFragment, fragmentOnly;
  } cases[] = {
      {EKwFloat, "float", false, false},
      {EKwIvec3, "ivec3", false, false},
      {EKwMat4, "mat4", true, false},
      {EKwMat2x3, "mat2x3", true, false},
      {EKwSampler2D, "sampler2D", true, false},
      {EKwUsamplerCube, "usamplerCube", true, false},
      {EKwSamplerExternalOES, "samplerExternalOES", true, false},
      {EKwSampler2D601Y2R, "sampler2D_601_Y2R", false, true},
      {EKwSampler2DY2Y, "sampler2D_Y2Y", false, true},
  };
  for (EShLanguage language : {EShLangVertex, EShLangFragment, EShLangPack}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "language " << language << " " << c.text);
      Configure(EGrammarEs300, language);
      context->enabledExtensions = 0x1ff;
      ClearLog();
      Keyword(c.keyword, L(6));
      std::string expected;
      if (c.vertexFragment && language == EShLangPack) expected = std::string("ERROR: 0:6: '") + c.text + "' : " + vf;
      if (c.fragmentOnly && language != EShLangFragment)
        expected = std::string("ERROR: 0:6: '") + c.text + "' : " + f;
      EXPECT_EQ(Log(), expected);
    }
  }

  // A structure specifier used as a type, at the structure's line.
  Configure(EGrammarEs100, EShLangPack);
  ClearLog();
  YYSTYPE specifier = Cell(L(2));
  specifier.interm.type = Public(EbtStruct, 1, 9);
  Reduce(ActStructType, {specifier});
  EXPECT_EQ(Log(), "ERROR: 0:9: 'struct' : " + vf);
}

TEST_F(GrammarDeclTypes, ExtensionChecksOfSamplers) {
  Configure(EGrammarEs300, EShLangFragment);
  Keyword(EKwSamplerExternalOES, L(2));
  Keyword(EKwSampler2D709Y2R, L(3));
  EXPECT_EQ(Log(),
            "ERROR: 0:2: 'samplerExternalOES' : requires extension GL_OES_EGL_image_external to be enabled \n"
            "ERROR: 0:3: 'sampler2D_709_Y2R' : requires extension GL_MEBA_YUV_target to be enabled \n");
  // The keyword still gives its sampler.
  ClearLog();
  EXPECT_EQ(Keyword(EKwSamplerExternalOES).type, static_cast<unsigned>(EbtSamplerExternalOES));
}

TEST_F(GrammarDeclTypes, YuvExternalSamplerLayouts) {
  const struct {
    const char* layout;
    TBasicType type;
  } cases[] = {
      {"YUYV", EbtSamplerExternalYUYV},           {"UYVY", EbtSamplerExternalUYVY},
      {"NV21", EbtSamplerExternalNV21},           {"NV12Tiled", EbtSamplerExternalNV12Tiled},
      {"YV12", EbtSamplerExternalYV12},           {"NV12", EbtSamplerExternalNV12},
  };
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    Configure(g, EShLangFragment, DriverOptions(false, true));
    ClearLog();
    context->enabledExtensions = 0x30;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.layout);
      const TPublicType t = Yuv(c.layout, L(4), L(5));
      EXPECT_EQ(t.type, static_cast<unsigned>(c.type));
      EXPECT_EQ(t.line, 5u);
      EXPECT_EQ(t.precision, static_cast<unsigned>(EbpHigh));  // a sampler, with sampler precision forced
    }
    EXPECT_EQ(Log(), "");

    // Names are compared exactly.
    const TPublicType wrong = Yuv("yuyv", L(4), L(5));
    EXPECT_EQ(wrong.type, static_cast<unsigned>(EbtVoid));
    EXPECT_EQ(Log(),
              "ERROR: 0:4: 'yuyv' :  is not a valid layout specifier. Should be one of: YUYV, UYVY, YV12, NV21, NV12 "
              "or NV12Tiled. \n");
  }
}

// Without the extensions each check reports; in a language without samplers
// the gate reports first and both checks still run.
TEST_F(GrammarDeclTypes, YuvExternalSamplerChecks) {
  const std::string checks =
      "ERROR: 0:4: 'YUYV' : requires extension TVX_EGL_image_external_layout_specifier to be enabled \n"
      "ERROR: 0:5: 'samplerExternalOES' : requires extension GL_OES_EGL_image_external to be enabled \n";
  Configure(EGrammarEs100, EShLangFragment);
  EXPECT_EQ(Yuv("YUYV").type, static_cast<unsigned>(EbtSamplerExternalYUYV));
  EXPECT_EQ(Log(), checks);

  Configure(EGrammarEs300, EShLangPack);
  ClearLog();
  Yuv("YUYV");
  EXPECT_EQ(Log(), "ERROR: 0:5: 'samplerExternalOES' :  supported in vertex/fragment shaders only  \n" + checks);
}

TEST_F(GrammarDeclTypes, PrecisionQualifiers) {
  const struct {
    TGrammar grammar;
    TPrecision written, value;
  } cases[] = {
      {EGrammarEs100, EbpHigh, EbpHigh}, {EGrammarEs100, EbpMedium, EbpMedium}, {EGrammarEs100, EbpLow, EbpMedium},
      {EGrammarEs300, EbpHigh, EbpHigh}, {EGrammarEs300, EbpMedium, EbpMedium}, {EGrammarEs300, EbpLow, EbpLow},
  };
  for (const auto& c : cases) {
    Configure(c.grammar, EShLangFragment);
    YYSTYPE token = Cell(L(1));
    YYSTYPE result = token;
    ActPrecisionQualifier(grammar, *context, result, &token, c.written);
    EXPECT_EQ(result.interm.precision, c.value) << c.grammar << " " << c.written;
  }
}

// A structure type name gives the structure of the name's symbol, with the
// float side's precisions.
TEST_F(GrammarDeclTypes, TypeName) {
  Configure(EGrammarEs300, EShLangFragment, DriverOptions(true));
  TTypeList* members = new TTypeList;
  TType structure(EbtStruct);
  structure.setStruct(members);
  Declare("S", structure)->setUserType(true);
  const TPublicType t = Reduce(ActTypeName, {NameCell("S", L(8))}).interm.type;
  EXPECT_EQ(t.type, static_cast<unsigned>(EbtStruct));
  ASSERT_NE(t.structType, nullptr);
  EXPECT_EQ(t.structType->getStruct(), members);
  EXPECT_EQ(t.precision, static_cast<unsigned>(EbpHigh));
  EXPECT_EQ(t.defaultPrecision, static_cast<unsigned>(EbpHigh));
  EXPECT_EQ(t.line, 8u);
}

// --- Structures --------------------------------------------------------------------

// The structure specifier itself is a temporary; used as a type it takes the
// qualifier of the scope it is written in.
TEST_F(GrammarDeclTypes, StructureSpecifierQualifier) {
  for (bool global : {false, true}) {
    Configure(EGrammarEs100, EShLangFragment);
    if (global) AtGlobalScope();
    YYSTYPE member = Reduce(ActStructDeclarator, {NameCell("f", L(2))});
    YYSTYPE list = Reduce(ActFirstStructDeclarator, {member});
    YYSTYPE declaration =
        Reduce(ActStructDeclaration, {KeywordCell(EKwFloat, L(2)), list, Cell(L(2))});
    YYSTYPE structure = Reduce(ActAnonymousStruct, {Cell(L(1)), Cell(L(1)), Cell(0), declaration, Cell(0), Cell(L(3))});
    EXPECT_EQ(structure.interm.type.qualifier, static_cast<unsigned>(EvqTemporary));
    EXPECT_EQ(structure.interm.type.line, 1u);
    EXPECT_EQ(Reduce(ActStructType, {structure}).interm.type.qualifier,
              static_cast<unsigned>(global ? EvqGlobal : EvqTemporary));
  }
}

// Two definitions of one name at one level: the second is reported and its
// own type is still the specifier's.
TEST_F(GrammarDeclTypes, StructureRedefinitionAtOneLevel) {
  auto define = [&](const char* field) {
    YYSTYPE member = Reduce(ActStructDeclarator, {NameCell(field, L(3))});
    YYSTYPE declaration = Reduce(ActStructDeclaration,
                                 {KeywordCell(EKwInt, L(3)), Reduce(ActFirstStructDeclarator, {member}), Cell(L(3))});
    return Reduce(ActNamedStruct, {Cell(L(2)), NameCell("S", L(2)), Cell(L(2)), Cell(0), declaration, Cell(0),
                                   Cell(L(4))})
        .interm.type;
  };
  const TPublicType first = define("a");
  EXPECT_EQ(Log(), "");
  const TPublicType second = define("b");
  EXPECT_EQ(Log(), "ERROR: 0:2: 'S' : redefinition struct\n");
  ASSERT_NE(second.structType, nullptr);
  EXPECT_NE(second.structType, first.structType);
  EXPECT_EQ(Members(second.structType->getStruct()), "b:int");
  EXPECT_EQ(*second.structType->getTypeName(), "S");
}

TEST(GrammarDeclStructures, NamedStructureIsATypeName) {
  for (int version : {100, 300}) {
    SCOPED_TRACE(version);
    Parsed p("struct S { float f; vec2 g[2]; };\nS s;\nS t[3];", version);
    EXPECT_EQ(p.Log(), "");
    TSymbol* name = p.Global("S");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVariable());
    EXPECT_TRUE(static_cast<TVariable*>(name)->isUserType());
    const TType& s = p.Var("s");
    EXPECT_EQ(s.getBasicType(), EbtStruct);
    EXPECT_EQ(*s.getTypeName(), "S");
    EXPECT_EQ(Members(s.getStruct()), "f:float g:float[2]");
    EXPECT_EQ(p.Var("t").getArraySize(), 3);
    EXPECT_EQ(p.Var("t").getStruct(), s.getStruct());
  }
}

TEST(GrammarDeclStructures, NestedDefinitionReportedOnce) {
  const struct {
    const char* source;
    const char* log;
    const char* members;
  } cases[] = {
      {"struct A {\n  struct B { float f; } b;\n  float g;\n} a;",
       "ERROR: 0:2: 'B' : nested structure definition not allowed \n", "b:structure g:float"},
      {"struct A {\n  struct { float f; } b;\n} a;", "ERROR: 0:2: '' : nested structure definition not allowed \n",
       "b:structure"},
  };
  for (const auto& c : cases) {
    Parsed p(c.source);
    EXPECT_EQ(p.Log(), c.log);
    EXPECT_EQ(p.Context().structNestingLevel, 0);
    // Both structures are still built.
    EXPECT_EQ(Members(p.Var("a").getStruct()), c.members);
    EXPECT_EQ(Members(p.Var("a").getStruct()->front().type->getStruct()), "f:float");
  }
}

// A structure name that is already a variable of the level.
TEST(GrammarDeclStructures, RedefinitionOfAName) {
  Parsed p("float S;\nstruct S { int i; } s;");
  EXPECT_EQ(p.Log(), "ERROR: 0:2: 'S' : redefinition struct\n");
  EXPECT_EQ(p.Var("S").getBasicType(), EbtFloat);
  EXPECT_EQ(Members(p.Var("s").getStruct()), "i:int");
}

// Names of one declaration are not compared with each other; a later
// declaration's member is compared with every member before it.
TEST(GrammarDeclStructures, DuplicateFieldNames) {
  const struct {
    const char* members;
    int reports;
  } cases[] = {
      {"float a, a;", 0},
      {"float a; int b; float a;", 1},
      {"float a, a; float a;", 2},
      {"float a; float a, a;", 3},
      {"float a; int b; vec2 b, a;", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    Parsed p((std::string("struct S {\n") + c.members + "\n} s;").c_str());
    EXPECT_EQ(decltest::CountLines(p.Log(), "ERROR: 0:2: 'struct' : duplicate field name in structure: "), c.reports);
    EXPECT_EQ(decltest::CountLines(p.Log(), "ERROR: "), c.reports);
  }
  // Every member is kept.
  Parsed p("struct S { float a; int a; } s;");
  EXPECT_EQ(p.Log(), "ERROR: 0:1: 'struct' : duplicate field name in structure: a\n");
  EXPECT_EQ(Members(p.Var("s").getStruct()), "a:float a:int");
}

TEST(GrammarDeclStructures, MemberTypes) {
  const struct {
    int version;
    const char* source;
    const char* log;
    const char* members;
  } cases[] = {
      {100, "struct S {\n void v, w;\n} s;", "ERROR: 0:2: 'v' : illegal use of type 'void' \n", "v:void w:void"},
      {100, "struct S { float[2] a; mat3 m; } s;", "", "a:float[2] m:float"},
      // The type specifier's size replaces the member's.
      {100, "struct S {\n float[2] a[3];\n} s;", "ERROR: 0:2: 'array of float' : cannot declare arrays of arrays \n",
       "a:float[2]"},
      // An ES 3.00 member needs a size; it stays a plain member.
      {300, "struct S {\n float a[];\n int b;\n} s;",
       "ERROR: 0:2: 'a' : Non-zero positive array size needs to be specified \n", "a:float b:int"},
      {300, "struct S { float a[4]; } s;", "", "a:float[4]"},
      {100, "struct S { float a[0]; } s;", "ERROR: 0:1: '' : array size must be a positive integer \n", "a:float[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, c.version);
    EXPECT_EQ(p.Log(), c.log);
    EXPECT_EQ(Members(p.Var("s").getStruct()), c.members);
  }
}

// Members take the type specifier's precisions, except in an ES 3.00 member
// declaration that starts with a type qualifier: there they keep what their
// declarators gave them (the scope's float precision).
TEST(GrammarDeclStructures, MemberPrecisions) {
  Parsed p("precision highp float;\nstruct S { mediump int i; const mediump int j; lowp vec2 k; } s;", 300);
  EXPECT_EQ(p.Log(), "");
  const TTypeList& m = *p.Var("s").getStruct();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].type->getPrecision(), EbpMedium);
  EXPECT_EQ(m[0].type->getDefPrecision(), EbpMedium);
  EXPECT_EQ(m[1].type->getPrecision(), EbpHigh);
  EXPECT_EQ(m[1].type->getDefPrecision(), EbpHigh);
  EXPECT_EQ(m[2].type->getPrecision(), EbpLow);
  EXPECT_EQ(m[2].type->getBasicType(), EbtFloat);
  EXPECT_EQ(m[2].type->getNominalSize(), 2);
}

// A member of a named structure type carries that type's name and members.
TEST(GrammarDeclStructures, MemberOfAStructureType) {
  Parsed p("struct A { float f; };\nstruct B { A a; float g; } b;");
  EXPECT_EQ(p.Log(), "");
  const TTypeList& m = *p.Var("b").getStruct();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].type->getBasicType(), EbtStruct);
  EXPECT_EQ(*m[0].type->getTypeName(), "A");
  EXPECT_EQ(Members(m[0].type->getStruct()), "f:float");
  EXPECT_EQ(m[0].line, 2);
}

}  // namespace
