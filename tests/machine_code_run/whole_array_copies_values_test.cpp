// Arrays copied whole read every element of their source: a uniform array
// copied into a local array needs all its registers. The link once gave it
// only those of the elements read by index, and a literal constant then
// took the next element's register in the final IL. Each program's colour
// against the value worked out by hand, in both stages and versions;
// u_c = (0.25, 0.75), (-1.5, 4).
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

const char kPassPosition[] = "attribute vec4 p; void main() { gl_Position = p; }\n";
const char kPassPosition300[] = "#version 300 es\nin vec4 p; void main() { gl_Position = p; }\n";
const NamedValues kUniforms = {{"u_c", {0.25f, 0.75f, -1.5f, 4.0f}}};
const NamedValues kOrigin = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};

class WholeArrayCopies : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(WholeArrayCopies, ColourIsWorkedOutValue) {
  const PairColourCase& c = GetParam();
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, kOrigin, c.colour);
}

// (t[0], t[1].x, 1) * (1, 2, 3, 1) = (0.25, 1.5, -4.5, 1).
const PairColourCase kCases[] = {
    {"FragmentUniformArrayAssigned", kPassPosition,
     "precision mediump float; uniform vec2 u_c[2];\n"
     "void main() { vec2 t[2]; t = u_c; gl_FragColor = vec4(t[0], t[1].x, 1.0) * vec4(1.0, 2.0, 3.0, 1.0); }\n",
     kUniforms, {}, {0.25f, 1.5f, -4.5f, 1}},
    {"Es300FragmentUniformArrayInitialiser", kPassPosition300,
     "#version 300 es\nprecision mediump float; uniform vec2 u_c[2]; out vec4 o;\n"
     "void main() { vec2 t[2] = u_c; o = vec4(t[0], t[1].x, 1.0) * vec4(1.0, 2.0, 3.0, 1.0); }\n",
     kUniforms, {}, {0.25f, 1.5f, -4.5f, 1}},
    {"VertexUniformArrayAssigned",
     "attribute vec4 p; uniform vec2 u_c[2]; varying vec4 v;\n"
     "void main() { vec2 t[2]; t = u_c; v = vec4(t[0], t[1].x, 1.0) * vec4(1.0, 2.0, 3.0, 1.0); gl_Position = p; }\n",
     "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n", kUniforms, {},
     {0.25f, 1.5f, -4.5f, 1}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, WholeArrayCopies, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
