// Shaders whose verdict the GLSL ES languages settle: a function returning a
// structure with an array member (refused in ES 1.00 only), a shader function
// with a built-in function's own signature, and a structure defined inside a
// uniform block or holding a sampler there. Each case is compiled through the
// front-end interface; a refused one names its cause in exactly one error line.
#include <cstring>
#include <ostream>
#include <string>

#include "compile_fixture.h"

namespace compiletest {
namespace {

// Compiles a table of small shaders, one test per record, and holds each to the verdict its record
// states. A record pairs a source with the stage and version it is compiled for, since the same
// construct can be legal in one language or stage and refused in another. The test body hands
// these to the fixture's Compile and reads back a result and a log. An accepted shader must leave
// no error text; a refused one must give the stated line and a total of one error.
struct Verdict {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits and underscores.
  const char* name;
  EShLanguage stage;
  // Handed to Compile beside the source, not read from it. The records keep the two in step: 300
  // goes with a first line of "#version 300 es", 100 with a source that has no version line.
  int version;
  const char* source;
  const char* error;  // the one error line, or null when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Verdict. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Verdict& v, std::ostream* os) { *os << v.name; }

// The line number in an expected error counts from 1 and includes the lines before the shader's
// own declarations: in Es300StructureDefinedInBlock the block follows the version, precision and
// output lines, hence "0:4". Adding a source line above the refused one shifts the number. A
// refused source may hold one error only, because the test also checks the total.
const Verdict kVerdicts[] = {
    // Returned structures holding arrays.
    {"Es100ReturnedStructureWithArrayMember", EShLangFragment, 100,
     "precision mediump float;\n"
     "struct S { float a[2]; };\n"
     "S f() { S s; s.a[0] = 1.0; s.a[1] = 2.0; return s; }\n"
     "void main() { gl_FragColor = vec4(f().a[0]); }\n",
     "ERROR: 0:3: 'f' : functions cannot return a structure that holds an array"},
    {"Es100PrototypeReturningStructureWithArrayInMember", EShLangVertex, 100,
     "struct I { vec2 a[2]; };\n"
     "struct O { float b; I i; };\n"
     "O g();\n"
     "attribute vec4 p;\n"
     "void main() { gl_Position = p; }\n",
     "ERROR: 0:3: 'g' : functions cannot return a structure that holds an array"},
    {"Es100ReturnedStructureWithoutArray", EShLangFragment, 100,
     "precision mediump float;\n"
     "struct S { float a; vec2 b; };\n"
     "S f() { return S(1.0, vec2(2.0)); }\n"
     "void main() { gl_FragColor = vec4(f().b, f().a, 1.0); }\n",
     nullptr},
    {"Es100StructureWithArrayAsParameter", EShLangFragment, 100,
     "precision mediump float;\n"
     "struct S { float a[2]; };\n"
     "float f(S s) { return s.a[1]; }\n"
     "void main() { S s; s.a[0] = 0.0; s.a[1] = 1.0; gl_FragColor = vec4(f(s)); }\n",
     nullptr},
    {"Es300ReturnedStructureWithArrayMember", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "struct S { float a[2]; };\n"
     "S f() { S s; s.a[0] = 1.0; s.a[1] = 2.0; return s; }\n"
     "void main() { o = vec4(f().a[1]); }\n",
     nullptr},

    // Built-in functions: their own signatures are not the shader's to declare.
    {"Es100DefinitionWithBuiltInSignature", EShLangFragment, 100,
     "precision mediump float;\n"
     "float sin(float x) { return x; }\n"
     "void main() { gl_FragColor = vec4(sin(1.0)); }\n",
     "ERROR: 0:2: 'sin' : built-in functions cannot be redeclared or redefined"},
    {"Es100PrototypeWithBuiltInSignature", EShLangVertex, 100,
     "attribute vec4 p;\n"
     "vec4 normalize(vec4 v);\n"
     "void main() { gl_Position = normalize(p); }\n",
     "ERROR: 0:2: 'normalize' : built-in functions cannot be redeclared or redefined"},
    {"Es100TextureFunctionRedefined", EShLangFragment, 100,
     "precision mediump float;\n"
     "uniform sampler2D t;\n"
     "vec4 texture2D(sampler2D s, vec2 c) { return vec4(c, 0.0, 1.0); }\n"
     "void main() { gl_FragColor = texture2D(t, vec2(0.5)); }\n",
     "ERROR: 0:3: 'texture2D' : built-in functions cannot be redeclared or redefined"},
    {"Es100VertexOnlyTextureFunctionRedefinedInVertexStage", EShLangVertex, 100,
     "attribute vec4 p;\n"
     "uniform sampler2D t;\n"
     "vec4 texture2DLod(sampler2D s, vec2 c, float l) { return vec4(l); }\n"
     "void main() { gl_Position = p + texture2DLod(t, p.xy, 0.0); }\n",
     "ERROR: 0:3: 'texture2DLod' : built-in functions cannot be redeclared or redefined"},
    // The fragment stage of ES 1.00 has no texture2DLod, and dFdx is a
    // built-in only with its extension: both names are free for the shader.
    {"Es100FragmentDefinesTexture2DLod", EShLangFragment, 100,
     "precision mediump float;\n"
     "uniform sampler2D t;\n"
     "vec4 texture2DLod(sampler2D s, vec2 c, float l) { return vec4(l); }\n"
     "void main() { gl_FragColor = texture2DLod(t, vec2(0.5), 1.0); }\n",
     nullptr},
    {"Es100DerivativeNameWithoutItsExtension", EShLangFragment, 100,
     "precision mediump float;\n"
     "float dFdx(float p) { return 2.0 * p; }\n"
     "void main() { gl_FragColor = vec4(dFdx(0.25)); }\n",
     nullptr},
    {"Es300DefinitionWithBuiltInSignature", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "float sin(float x) { return x; }\n"
     "void main() { o = vec4(sin(1.0)); }\n",
     "ERROR: 0:4: 'sin' : built-in functions cannot be redeclared or redefined"},
    {"Es300PrototypeWithBuiltInSignature", EShLangVertex, 300,
     "#version 300 es\n"
     "in vec4 p;\n"
     "vec3 cross(vec3 a, vec3 b);\n"
     "void main() { gl_Position = vec4(cross(p.xyz, p.zyx), 1.0); }\n",
     "ERROR: 0:3: 'cross' : built-in functions cannot be redeclared or redefined"},
    {"Es300TextureFunctionRedefined", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "uniform sampler2D t;\n"
     "vec4 texture(sampler2D s, vec2 c) { return vec4(c, 0.0, 1.0); }\n"
     "void main() { o = texture(t, vec2(0.5)); }\n",
     "ERROR: 0:5: 'texture' : built-in functions cannot be redeclared or redefined"},

    // Structures in uniform blocks: named from outside, never defined inside.
    {"Es300StructureDefinedInBlock", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "uniform U { struct T { float a; } t; };\n"
     "void main() { o = vec4(t.a); }\n",
     "ERROR: 0:4: 'T' : structure definition not allowed inside a uniform block"},
    {"Es300StructureDefinedInBlockWithInstance", EShLangVertex, 300,
     "#version 300 es\n"
     "in vec4 p;\n"
     "uniform U {\n"
     "  float b;\n"
     "  struct T { vec2 a; } t;\n"
     "} u;\n"
     "void main() { gl_Position = p * u.b; }\n",
     "ERROR: 0:5: 'T' : structure definition not allowed inside a uniform block"},
    {"Es300AnonymousStructureDefinedInBlock", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "uniform U { float b; struct { float a; } t; };\n"
     "void main() { o = vec4(b); }\n",
     "ERROR: 0:4: '' : structure definition not allowed inside a uniform block"},
    {"Es300StructureNamedInBlock", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "struct T { float a; }; uniform U { T t; T s[2]; } u;\n"
     "void main() { o = vec4(u.t.a + u.s[1].a); }\n",
     nullptr},
    // Samplers have no place in a block, also not inside a member structure.
    {"Es300StructureWithSamplerAsBlockMember", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "struct T { float a; sampler2D s; };\n"
     "uniform U { float b; T t; };\n"
     "void main() { o = vec4(b); }\n",
     "ERROR: 0:5: 'structure' : sampler types are not allowed t"},
    {"Es300NestedStructureWithSamplerInInstanceBlock", EShLangVertex, 300,
     "#version 300 es\n"
     "in vec4 p;\n"
     "struct I { sampler2D s; };\n"
     "struct T { I i; };\n"
     "uniform U {\n"
     "  T t;\n"
     "} u;\n"
     "void main() { gl_Position = p; }\n",
     "ERROR: 0:6: 'structure' : sampler types are not allowed t"},
    {"Es300StructureNamedInStructureMember", EShLangFragment, 300,
     "#version 300 es\n"
     "precision mediump float;\n"
     "out vec4 o;\n"
     "struct T { float a; }; struct S { T t; float b; };\n"
     "uniform S s;\n"
     "void main() { o = vec4(s.t.a, s.b, 0.0, 1.0); }\n",
     nullptr},
};

class LanguageVerdicts : public FrontEndTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(LanguageVerdicts, MatchTheLanguage) {
  const Verdict& v = GetParam();
  const Compiled c = Compile(v.source, v.stage, v.version);
  if (v.error == nullptr) {
    EXPECT_EQ(c.result, 1) << c.log;
    // The result alone would not show an error that was logged but did not change it, so the log
    // is searched as well. Warnings may appear.
    EXPECT_EQ(c.log.find("ERROR"), std::string::npos) << c.log;
    // The checks below pass v.error to find and strlen, which must not get a null pointer.
    return;
  }
  EXPECT_EQ(c.result, 0) << c.log;
  // The line ends after the message; an empty extra text leaves one blank.
  const std::size_t at = c.log.find(v.error);
  // Has to stop the test: with at equal to npos, the sums below would wrap round and no longer
  // point behind the message.
  ASSERT_NE(at, std::string::npos) << c.log;
  // If no newline follows the message, end is npos; the length computed below is then huge and
  // substr cuts it to what is left.
  const std::size_t end = c.log.find('\n', at);
  // Keeps the text between the message and the line's end, so an expected text that is merely the
  // beginning of a longer message fails the next check.
  const std::string rest = c.log.substr(at + std::strlen(v.error), end - at - std::strlen(v.error));
  EXPECT_TRUE(rest.empty() || rest == " ") << c.log;
  // A second error elsewhere in the log would not disturb the search above; the total of 1 is what
  // rules it out.
  EXPECT_NE(c.log.find("ERROR: 1 compilation errors."), std::string::npos) << c.log;
}

// ValuesIn copies the records, whose pointers lead to string literals and so stay valid. The
// lambda puts the record's name in place of the default index, as in
// Shaders/LanguageVerdicts.MatchTheLanguage/Es100ReturnedStructureWithArrayMember, so a case keeps
// its name when the table is reordered.
INSTANTIATE_TEST_SUITE_P(Shaders, LanguageVerdicts, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<Verdict>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace compiletest
