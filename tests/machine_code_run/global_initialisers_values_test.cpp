// Global matrices and structures with an initialiser live in an indexable
// temporary that the global scope writes; the link must declare it like
// any other. It once declared it nowhere: the final IL wrote an undeclared
// indexable temporary, and the machine code read it through fetch slots
// that held no fetch. Each program's colour against the value worked out
// by hand, in both stages and versions.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

const char kPassVarying[] = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n";
const char kPassVarying300[] =
    "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }\n";
const char kPassPosition[] = "attribute vec4 p; void main() { gl_Position = p; }\n";
const char kPassPosition300[] = "#version 300 es\nin vec4 p; void main() { gl_Position = p; }\n";
const NamedValues kOrigin = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};

class GlobalInitialisers : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(GlobalInitialisers, ColourIsWorkedOutValue) {
  const PairColourCase& c = GetParam();
  NamedValues attributes = c.attributes;
  attributes.insert(kOrigin.begin(), kOrigin.end());
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, attributes, c.colour);
}

const PairColourCase kCases[] = {
    // g[1] = (0, -2.375, 0, 0) plus a = (1, 2, 3, 4).
    {"VertexMatrixColumnPlusAttribute",
     "attribute vec4 p; attribute vec4 a; varying vec4 v; mat4 g = mat4(-2.375);\n"
     "void main() { v = a + g[1]; gl_Position = p; }\n",
     kPassVarying, {}, {{"a", {1, 2, 3, 4}}}, {1, -0.375f, 3, 4}},
    // An initialised matrix nothing reads leaves the colour alone.
    {"FragmentMatrixNothingReads", kPassPosition,
     "precision mediump float; uniform vec4 u; mat4 g = mat4(-2.375);\n"
     "void main() { gl_FragColor = u; }\n",
     {{"u", {0.5f, 0.25f, 0.125f, 1}}}, {}, {0.5f, 0.25f, 0.125f, 1}},
    {"FragmentStructureMembers", kPassPosition,
     "precision mediump float; struct S { vec2 a; float b; }; S g = S(vec2(0.5, 0.25), 2.0);\n"
     "void main() { gl_FragColor = vec4(g.a, g.b, 1.0); }\n",
     {}, {}, {0.5f, 0.25f, 2, 1}},
    // A column written in main: g = columns (u.x, 0), (0.25, 2); g * (1, 0.5)
    // = (u.x + 0.125, 1) with u.x = 3.
    {"FragmentMatrixColumnWrittenThenProduct", kPassPosition,
     "precision mediump float; uniform vec4 u; mat2 g = mat2(1.0);\n"
     "void main() { g[0][0] = u.x; g[1] = vec2(0.25, 2.0); gl_FragColor = vec4(g * vec2(1.0, 0.5), 0.0, 1.0); }\n",
     {{"u", {3, 0, 0, 0}}}, {}, {3.125f, 1, 0, 1}},
    // mat2(1, 2, 3, 4) * (1, 0.5) = (1 + 1.5, 2 + 2).
    {"Es300VertexMatrixTimesVector",
     "#version 300 es\nin vec4 p; out vec4 v; mat2 m = mat2(1.0, 2.0, 3.0, 4.0);\n"
     "void main() { v = vec4(m * vec2(1.0, 0.5), 0.0, 1.0); gl_Position = p; }\n",
     kPassVarying300, {}, {}, {2.5f, 4, 0, 1}},
    {"Es300FragmentStructureWithArrayMember", kPassPosition300,
     "#version 300 es\nprecision mediump float; out vec4 o;\n"
     "struct S { float a[2]; vec2 b; }; S g = S(float[2](1.0, 2.0), vec2(3.0, 4.0));\n"
     "void main() { o = vec4(g.a[1], g.b, g.a[0]); }\n",
     {}, {}, {2, 3, 4, 1}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, GlobalInitialisers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
