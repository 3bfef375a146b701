// #extension through the parser's pump and the directive dispatcher: the
// behaviours (1 require, 2 enable, 3 warn, 4 disable) and the enabled mask in
// the parse context, and the reports of a malformed directive. No extension is
// supported, so every behaviour starts at 0: the directive does not consult
// support.
#include <array>
#include <string>

#include "compile_fixture.h"

namespace compiletest {
namespace {

using FrontEndExtensionDirective = FrontEndTest;
using Behaviors = std::array<uint32_t, kExtensionCount>;

constexpr Behaviors kNone = {0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Behaviors kAll4 = {4, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr Behaviors kAll3 = {3, 3, 3, 3, 3, 3, 3, 3, 3};

Behaviors Only(int index, uint32_t behavior) {
  Behaviors b = kNone;
  b[index] = behavior;
  return b;
}

Behaviors Read(const TParseContext& context) {
  Behaviors b;
  for (int i = 0; i < kExtensionCount; ++i) b[i] = context.extensionBehavior[i];
  return b;
}

struct DirectiveCase {
  std::string source;
  Behaviors behaviors;
  uint32_t mask;
  std::string log;
};

void RunCases(const std::vector<DirectiveCase>& cases, int version = 100) {
  for (const DirectiveCase& c : cases) {
    SCOPED_TRACE(c.source);
    ParserFixture f(version);
    f.Parse(c.source.c_str());
    EXPECT_EQ(Read(*f.context), c.behaviors);
    EXPECT_EQ(f.context->enabledExtensions, c.mask);
    EXPECT_EQ(f.Log(), c.log);
    EXPECT_EQ(f.context->errorFlag, c.log.find("ERROR: ") != std::string::npos);
  }
}

const std::string kDiagnostic = "ERROR: 0:1: '' :     GLSL error: ";
const std::string kError = "ERROR: 0:1: '' :     GLSL compile error:  ";

TEST_F(FrontEndExtensionDirective, BehavioursAndMask) {
  RunCases({
      {"#extension GL_OES_standard_derivatives : enable\n", Only(0, 2), 0x1, ""},
      {"#extension GL_OES_standard_derivatives : enable\n#extension GL_OES_standard_derivatives : disable\n",
       Only(0, 4), 0x0, ""},
      {"#extension GL_TVX_fog_blend : warn\n", Only(2, 3), 0x4, ""},
      {"#extension GL_OES_texture_3D : require\n", Only(1, 1), 0x2, ""},
      {"#extension GL_MEBA_YUV_target : enable\n", Only(8, 2), 0x100, ""},
      // A name without the "GL_" prefix is still a table name.
      {"#extension TVX_EGL_image_external_layout_specifier : enable\n", Only(5, 2), 0x20, ""},
      {"#extension GL_OES_standard_derivatives : enable\n#extension all : disable\n", kAll4, 0x0, ""},
      {"#extension GL_OES_standard_derivatives : enable\n#extension all : warn\n", kAll3, 0x1, ""},
      // The last line of a source needs no newline after the directive.
      {"#extension GL_OES_standard_derivatives : enable", Only(0, 2), 0x1, ""},
  });
}

TEST_F(FrontEndExtensionDirective, UnknownNamesAndWords) {
  RunCases({
      {"#extension all : enable\n", kNone, 0x0,
       kDiagnostic + "extension 'all' cannot have 'require' or 'enable' behavior\n"},
      {"#extension all : require\n", kNone, 0x0,
       kDiagnostic + "extension 'all' cannot have 'require' or 'enable' behavior\n"},
      {"#extension GL_FOO_bar : enable\n", kNone, 0x0, "WARNING: 0:1: extension 'GL_FOO_bar' is not supported\n"},
      {"#extension GL_FOO_bar : disable\n", kNone, 0x0, "WARNING: 0:1: extension 'GL_FOO_bar' is not supported\n"},
      {"#extension GL_FOO_bar : require\n", kNone, 0x0, kDiagnostic + "extension 'GL_FOO_bar' is not supported\n"},
      // An unknown word is reported and acts as disable.
      {"#extension GL_OES_texture_3D : enable\n#extension GL_OES_texture_3D : maybe\n", Only(1, 4), 0x0,
       "ERROR: 0:2: '' :     GLSL error: behavior 'maybe' is not supported\n"},
      // Names are compared exactly.
      {"#extension gl_oes_texture_3d : enable\n", kNone, 0x0,
       "WARNING: 0:1: extension 'gl_oes_texture_3d' is not supported\n"},
      // Longer names are cut to 79 characters.
      {"#extension " + std::string(100, 'e') + " : enable\n", kNone, 0x0,
       "WARNING: 0:1: extension '" + std::string(79, 'e') + "' is not supported\n"},
  });
}

TEST_F(FrontEndExtensionDirective, MalformedDirectives) {
  RunCases({
      {"#extension GL_OES_texture_3D enable\n", kNone, 0x0, kDiagnostic + "':' missing after extension name\n"},
      // Reported on the directive's line although its newline has been read.
      {"#extension\nfloat x;\n", kNone, 0x0, kDiagnostic + "extension name not specified\n"},
      {"#extension GL_OES_texture_3D : 1\n", kNone, 0x0, kDiagnostic + "behavior for extension not specified\n"},
      // Spurious tokens are reported after the behaviour has been applied.
      {"#extension GL_OES_texture_3D : enable extra\n", Only(1, 2), 0x2,
       kError + "#extension is followed by spurious tokens.\n"},
      // Without a name the word "extension" itself stands for it.
      {"#extension 3 : enable\n", kNone, 0x0,
       kError + "#extension must be followed by an extension identifier\n"
                "WARNING: 0:1: extension 'extension' is not supported\n"},
  });
}

// After "#version 300 es" an extension directive must precede every ordinary
// token of its source; without it (ES 1.00) it may come anywhere.
TEST_F(FrontEndExtensionDirective, PlacementAfterAVersion300Directive) {
  RunCases({{"#version 300 es\nfloat x;\n#extension GL_OES_texture_3D : enable\n", kNone, 0x0,
             "ERROR: 0:3: '' :     GLSL compile error:  Extension directives must occur before any "
             "non-preprocessor tokens.\n"},
            {"#version 300 es\n#extension GL_OES_texture_3D : enable\nfloat x;\n", Only(1, 2), 0x2, ""}},
           300);
  RunCases({{"float x;\n#extension GL_OES_texture_3D : enable\n", Only(1, 2), 0x2, ""}});
}

// The preamble of a compile defines one macro per supported extension, so a
// shader can test for it; enabling works with or without support.
TEST_F(FrontEndExtensionDirective, ShadersTestThePreambleMacros) {
  const char* source =
      "#ifndef GL_OES_standard_derivatives\n"
      "#error no derivatives\n"
      "#endif\n"
      "#extension GL_OES_standard_derivatives : enable\n";
  const Compiled without = Compile(source);
  EXPECT_NE(without.log.find("no derivatives"), std::string::npos) << without.log;
  EXPECT_EQ(without.result, 0);

  Initialize(nullptr, &kAllExtensions);
  const Compiled with = Compile(source);
  EXPECT_EQ(with.log, "WARNING: 0 Empty shader. No code generated.\n\n");
}

}  // namespace
}  // namespace compiletest
