// ES 3.00 layout qualifiers and uniform blocks: the identifiers and their
// merge, the location checks of vertex inputs and fragment outputs, the
// default layouts, and the three forms of a block declaration with their
// member checks and declared symbols.
#include <string>

#include "decl_fixture.h"
#include "frontend/extension_support.h"

namespace {

using decltest::Parsed;

class GrammarStmtLayout : public compiletest::FrontEndTest {};

constexpr EShLanguage V = EShLangVertex;
constexpr EShLanguage F = EShLangFragment;

const char kAttributeRange[] = "the location is not within attribute range [0, MAX_ATTRIBUTES-1]";
const char kDrawBuffers[] = "the location is not in supported DrawBuffers range [0, MAX_DRAWBUFFERS-1]";

std::string Line(int line, const std::string& token, const std::string& text) {
  return "ERROR: 0:" + std::to_string(line) + ": '" + token + "' : " + text + "\n";
}

TEST_F(GrammarStmtLayout, LocationRanges) {
  // The YUV layouts need their extension.
  g_glslExtensionSupport[8] = 1;
  const std::string yuv = "#extension GL_MEBA_YUV_target : enable\n";
  const struct {
    std::string source;
    EShLanguage stage;
    std::string log;
  } cases[] = {
      {"layout(location = 0) in vec4 a;", V, ""},
      {"layout(location = 31) in vec4 a;", V, ""},
      {"layout(location = 32) in vec4 a;", V, Line(1, "", std::string(kAttributeRange) + " ")},
      // Without a location the attribute test fails too, at the list's line.
      {"layout(\ncolumn_major) in vec4 a;", V, Line(2, "", std::string(kAttributeRange) + " ")},
      // Values beyond the 16-bit field stay out of range instead of wrapping.
      {"layout(location = 65536) in vec4 a;", V, Line(1, "", std::string(kAttributeRange) + " ")},
      {"layout(location = 4294967295u) in vec4 a;", V, Line(1, "", std::string(kAttributeRange) + " ")},
      {"layout(location = 7) out vec4 c;", F, ""},
      {"layout(location = 8) out vec4 c;", F, Line(1, "", std::string(kDrawBuffers) + " ")},
      {"layout(location = 65544) out vec4 c;", F, Line(1, "", std::string(kDrawBuffers) + " ")},
      {"layout(std140) out vec4 c;", F, Line(1, "", std::string(kDrawBuffers) + " ")},
      {yuv + "layout(yuv_2_yuv) out vec4 c;", F, ""},
      {yuv + "layout(rgb_2_yuv_601, location = 0) out vec4 c;", F, ""},
      {yuv + "layout(rgb_2_yuv_601, location = 1) out vec4 c;", F,
       Line(2, "", "when yuv qualifier specified, location can't be more than 0 ")},
      // Other storage qualifiers take no location check.
      {"layout(location = 40) out vec4 v;", V, ""},
      {"layout(location = 40) in vec4 v;", F, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source.c_str(), 300, c.stage);
    EXPECT_EQ(p.Log(), c.log);
  }
  // Without the extension the YUV layout is refused by its check.
  g_glslExtensionSupport[8] = 0;
  Parsed refused("layout(yuv_2_yuv) out vec4 c;", 300, F);
  EXPECT_EQ(refused.Log(), Line(1, "yuv_2_yuv", "requires extension GL_MEBA_YUV_target to be enabled "));
}

TEST_F(GrammarStmtLayout, IdentifiersAndMerge) {
  Parsed p(
      "layout(location = 3, location = 5) out vec4 c;\n"
      "layout(location = 2u) out vec4 d;\n"
      "layout(shared, packed) uniform;\n"
      "layout(row_major, column_major) uniform;",
      300, F);
  EXPECT_EQ(p.Log(), "");
  EXPECT_EQ(p.Var("c").getLocationId(), 5);
  EXPECT_EQ(p.Var("d").getLocationId(), 2);
  EXPECT_EQ(p.Context().defaultBlockLayout, static_cast<uint32_t>(EblPacked));
  EXPECT_EQ(p.Context().defaultMatrixLayout, static_cast<uint32_t>(EmlColumnMajor));

  // Only "location" takes a value; the names are compared exactly.
  Parsed bad("layout(foo) uniform;\nlayout(std140 = 1) uniform;\nlayout(Std140, location = 1) uniform;", 300, F);
  EXPECT_EQ(bad.Log(), Line(1, "foo", "not a legal layout qualifier id ") +
                           Line(2, "std140", "not a legal layout qualifier id ") +
                           Line(3, "Std140", "not a legal layout qualifier id "));

  // A layout qualifier alone is a const qualifier.
  Parsed alone("layout(location = 0) vec4 v;", 300, F);
  EXPECT_EQ(alone.Log(), Line(1, "v", "variables with qualifier 'const' must be initialized "));
}

TEST_F(GrammarStmtLayout, OnlyAtGlobalScope) {
  Parsed p("void main() {\n  layout(location = 0)\n  out vec4 c;\n}", 300, F);
  EXPECT_EQ(p.Log(),
            Line(2, "layout", "only allowed at global scope ") + Line(3, "out", "only allowed at global scope "));
}

// A default layout statement sets both defaults; only a block without instance
// name applies them (to its members and its variable too).
TEST_F(GrammarStmtLayout, DefaultLayouts) {
  Parsed plain("layout(std140, row_major) uniform;\nuniform B { mat4 m; float f; layout(column_major) mat2 n; };", 300,
               F);
  EXPECT_EQ(plain.Log(), "");
  EXPECT_EQ(plain.Var("m").getBlockLayoutQualifier(), EblStd140);
  EXPECT_EQ(plain.Var("m").getMatrixLayoutQualifier(), EmlRowMajor);
  EXPECT_EQ(plain.Var("f").getMatrixLayoutQualifier(), EmlRowMajor);
  EXPECT_EQ(plain.Var("n").getMatrixLayoutQualifier(), EmlColumnMajor);
  EXPECT_EQ(plain.Var("B").getBlockLayoutQualifier(), EblStd140);
  EXPECT_EQ(plain.Var("B").getMatrixLayoutQualifier(), EmlRowMajor);
  const TTypeList* members = plain.Var("B").getStruct();
  ASSERT_NE(members, nullptr);
  for (const TTypeLine& member : *members) {
    EXPECT_EQ(member.type->getBlockLayoutQualifier(), EblStd140);
    EXPECT_EQ(member.type->getQualifier(), EvqUniformBlock);
  }
  EXPECT_EQ((*members)[0].type->getMatrixLayoutQualifier(), EmlRowMajor);

  Parsed instance("layout(std140, row_major) uniform;\nuniform B { mat4 m; } b;", 300, F);
  EXPECT_EQ(instance.Log(), "");
  EXPECT_EQ(instance.Var("b").getBlockLayoutQualifier(), EblNone);
  EXPECT_EQ(instance.Var("b").getMatrixLayoutQualifier(), EmlNone);
  const TTypeList* instanceMembers = instance.Var("b").getStruct();
  ASSERT_TRUE(instanceMembers != nullptr && instanceMembers->size() == 1u);
  EXPECT_EQ((*instanceMembers)[0].type->getMatrixLayoutQualifier(), EmlNone);
  EXPECT_EQ((*instanceMembers)[0].type->getBlockLayoutQualifier(), EblNone);

  // The qualifier's own layouts win over the defaults.
  Parsed own("layout(std140, row_major) uniform;\nlayout(packed, column_major) uniform B { mat4 m; };", 300, F);
  EXPECT_EQ(own.Var("m").getBlockLayoutQualifier(), EblPacked);
  EXPECT_EQ(own.Var("m").getMatrixLayoutQualifier(), EmlColumnMajor);
}

TEST_F(GrammarStmtLayout, BlockForms) {
  // Form 1: the members are globals, and so is the block's name.
  Parsed plain("uniform B { float x; };\nfloat x;", 300, F);
  EXPECT_EQ(plain.Log(), Line(2, "x", "redefinition "));
  EXPECT_EQ(plain.Var("x").getQualifier(), EvqUniformBlock);
  EXPECT_EQ(plain.Var("B").getQualifier(), EvqUniformBlock);
  EXPECT_EQ(plain.Var("B").getBasicType(), EbtUniformBuffer);
  EXPECT_EQ(decltest::Members(plain.Var("B").getStruct()), "x:float");

  // Form 2: the instance is declared and the block name is a user type.
  Parsed instance("uniform B { float x; vec4 y; } b;", 300, F);
  EXPECT_EQ(instance.Log(), "");
  EXPECT_EQ(instance.Var("b").getQualifier(), EvqUniformBlockInstance);
  EXPECT_EQ(decltest::Members(instance.Var("b").getStruct()), "x:float y:float");
  EXPECT_EQ(instance.Global("x"), nullptr);
  ASSERT_NE(instance.Global("B"), nullptr);
  EXPECT_TRUE(static_cast<TVariable*>(instance.Global("B"))->isUserType());

  // Form 3: an array of instances over a block type without components.
  Parsed array("uniform B { float x; } b[2];", 300, F);
  EXPECT_EQ(array.Log(), "");
  EXPECT_TRUE(array.Var("b").isArray());
  EXPECT_EQ(array.Var("b").getArraySize(), 2);
  EXPECT_EQ(array.Var("b").getQualifier(), EvqUniformBlockInstance);
  EXPECT_EQ(array.Var("B").getNominalSize(), 0);
  EXPECT_TRUE(array.Var("B").isArray());
  EXPECT_EQ(array.Var("B").getArraySize(), 0);
  // Each form's declaration is one symbol in a sequence.
  for (Parsed* p : {&plain, &instance, &array}) {
    TIntermNode* root = p->Context().treeRoot;
    ASSERT_NE(root, nullptr);
    TIntermAggregate* declaration = root->getAsAggregate();
    if (declaration->getOp() == EOpNull) declaration = declaration->getSequence()[0]->getAsAggregate();
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration->getOp(), EOpSequence);
    ASSERT_EQ(declaration->getSequence().size(), 1u);
    ASSERT_NE(declaration->getSequence()[0]->getAsSymbolNode(), nullptr);
  }
  // An instance array whose variable cannot be declared (a reserved name
  // inside a function) has no declaration node.
  Parsed reserved("void main() {\n  uniform B { float x; } gl_b[2];\n}", 300, F);
  // The name is reported once, by the array's declaration.
  EXPECT_EQ(reserved.Log(), Line(2, "uniform", "only allowed at global scope ") +
                                Line(2, "gl_b", "reserved built-in name "));
  TIntermAggregate* function = reserved.Context().treeRoot->getAsAggregate();
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->getSequence().size(), 1u);  // the parameters, no body
  // A refused size is 1.
  Parsed refusedSize("uniform B { float x; } b[-1];", 300, F);
  EXPECT_EQ(refusedSize.Log(), Line(1, "", "array size must be a positive integer "));
  EXPECT_EQ(refusedSize.Var("b").getArraySize(), 1);
}

TEST_F(GrammarStmtLayout, MemberChecks) {
  const std::string inMember = "storage qualifier must be uniform x";
  const struct {
    const char* source;
    EShLanguage stage;
    std::string log;
  } cases[] = {
      {"uniform B {\n  in float x;\n} b;", F,
       Line(2, "varying", "storage qualifier must be uniform x") +
           Line(2, "varying", "inside UBO, in or out qualifers are not to be specified x")},
      {"uniform B {\n  in float x;\n};", F, Line(2, "varying", "storage qualifier must be uniform x")},
      {"uniform B {\n  in float x;\n} b[2];", V,
       Line(2, "attribute", "storage qualifier must be uniform x") +
           Line(2, "attribute", "inside UBO, in or out qualifers are not to be specified x")},
      {"uniform B { uniform float x; layout(row_major) mat3 m; };", F, ""},
      {"uniform B { sampler2D s; } b;", F, Line(1, "sampler2D", "sampler types are not allowed s")},
      {"uniform B { sampler2D s; };", F, Line(1, "sampler2D", "sampler types are not allowed s")},
      {"uniform B { layout(std140) float x; } b;", F,
       Line(1, "Temporary", "Layout qualifiers shared, packed, or std140 cannot be used on member declarations x")},
      {"uniform B { layout(row_major) float x; };", F,
       Line(1, "Temporary", "Layout qualifier must be used only for matrices x")},
      {"in B { float x; } b;", F, Line(1, "varying", "block definitions are allowed only for uniforms ")},
      {"uniform B { float x; } b;\nuniform C { float y; } b;", F,
       Line(2, "b", "redefinition ") + Line(2, "b", "redefinition UBO")},
      {"float B;\nuniform B { float x; } b;", F, Line(2, "B", "redefinition UBO")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, 300, c.stage);
    EXPECT_EQ(p.Log(), c.log);
  }
  // A structure's members keep their own qualifier.
  Parsed structure("struct S { in float x; };", 300, F);
  EXPECT_EQ(structure.Log(), "");
  const TTypeList* fields = structure.Var("S").getStruct();
  ASSERT_TRUE(fields != nullptr && fields->size() == 1u);
  EXPECT_EQ((*fields)[0].type->getQualifier(), EvqTemporary);
}

}  // namespace
