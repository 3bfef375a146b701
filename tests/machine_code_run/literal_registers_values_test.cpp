// The literal constants the compile makes itself (the coefficients of
// built-ins such as tan and asin, the element numbers a run-time index is
// compared with, the markers of predicated loops) share a few registers per
// stage: 13 in a vertex stage, whose binning pass also spends five on its
// memory exports, 12 in a fragment stage. A local array of 32 elements read
// at a run-time index took one register per four elements, and every
// predicated loop three markers of its own, so vertex programs within the
// README's limits were refused with "no free constant register". The
// element numbers now take two registers whatever the array's size, and the
// markers 0.0 and 20000.0 are read from the literals every shader holds.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

struct LiteralCase {
  const char* name;
  std::string vertex;
  std::string fragment;
  NamedValues uniforms;
  NamedValues attributes;
  CheckedOutput output;
  Vec4 expected;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class LiteralRegisters : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralRegisters, ProgramBuildsAndComputesItsValue) {
  const LiteralCase& c = GetParam();
  ExpectOutputInBothRuns(c.output, c.vertex, c.fragment, c.uniforms, c.attributes, c.expected);
}

// t[i] = a.x * i with a.x = 0.25: element 5 is 1.25, element 26 is 6.5.
const std::string kArray32Main =
    "void main() {\n"
    "  float t[32];\n"
    "  for (int i = 0; i < 32; i++) t[i] = a.x * float(i);\n"
    "  v = vec4(t[u_k], t[31 - u_k], 0.0, 1.0);\n"
    "  gl_Position = vec4(pos.xy, t[u_k], 1.0);\n"
    "}\n";
const std::string kArray32Vertex100 =
    "attribute vec4 pos; attribute vec4 a; uniform int u_k; varying vec4 v;\n" + kArray32Main;
const std::string kArray32Vertex300 = "#version 300 es\nin vec4 pos; in vec4 a; uniform int u_k; out vec4 v;\n" + kArray32Main;
const char kVaryingColour100[] = "precision highp float; varying vec4 v; void main() { gl_FragColor = v; }\n";
const char kVaryingColour300[] =
    "#version 300 es\nprecision highp float; in vec4 v; out vec4 c; void main() { c = v; }\n";
const char kArray32Fragment300[] =
    "#version 300 es\nprecision highp float; uniform int u_k; uniform vec4 u_a; out vec4 c;\n"
    "void main() {\n"
    "  float t[32];\n"
    "  for (int i = 0; i < 32; i++) t[i] = u_a.x * float(i);\n"
    "  c = vec4(t[u_k], t[31 - u_k], 0.0, 1.0);\n"
    "}\n";
const char kPosition300[] = "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n";

// The generator's program: tan, asin and a loop to a uniform bound with a
// continue, its position read from an array at a run-time index. Element 1
// is 0, element 2 is tan(a3) with a3.y = 0.
const char kBuiltInsAndAContinue100[] =
    "attribute vec3 a3; uniform int uv9; uniform int uv18; vec2 g5 = vec2(1.0);\n"
    "void main() {\n"
    "  vec3 t8[4];\n"
    "  t8[1] = vec3(0.0);\n"
    "  t8[2] = tan(a3);\n"
    "  t8[3] = asin(g5.rrr);\n"
    "  for (int i10 = 0; i10 < uv9; ++i10) {\n"
    "    if (i10 == 1) continue;\n"
    "  }\n"
    "  gl_Position = vec4(0.0, 0.0, t8[uv18][1], 1.0);\n"
    "}\n";
const char kConstantColour100[] = "precision mediump float; void main() { gl_FragColor = vec4(0.5); }\n";

const NamedValues kA = {{"pos", {0, 0, 0, 1}}, {"a", {0.25f, 0.5f, 0.75f, 0.125f}}};

const LiteralCase kCases[] = {
    {"Array32ReadInTheVertexStage100", kArray32Vertex100, kVaryingColour100, {{"u_k", {5}}}, kA,
     CheckedOutput::kColour, {1.25f, 6.5f, 0, 1}},
    {"Array32PositionInTheVertexStage100", kArray32Vertex100, kVaryingColour100, {{"u_k", {5}}}, kA,
     CheckedOutput::kPosition, {0, 0, 1.25f, 1}},
    // The last element and the first.
    {"Array32ReadInTheVertexStage300", kArray32Vertex300, kVaryingColour300, {{"u_k", {31}}}, kA,
     CheckedOutput::kColour, {7.75f, 0, 0, 1}},
    {"Array32ReadInTheFragmentStage300", kPosition300, kArray32Fragment300,
     {{"u_k", {17}}, {"u_a", {0.25f, 0, 0, 0}}}, {{"pos", {0, 0, 0, 1}}}, CheckedOutput::kColour,
     {4.25f, 3.5f, 0, 1}},
    {"BuiltInsAndAContinueElement2", kBuiltInsAndAContinue100, kConstantColour100,
     {{"uv9", {3}}, {"uv18", {2}}}, {{"a3", {1.375f, 0, 0.5f}}}, CheckedOutput::kPosition, {0, 0, 0, 1}},
    {"BuiltInsAndAContinueElement1", kBuiltInsAndAContinue100, kConstantColour100,
     {{"uv9", {3}}, {"uv18", {1}}}, {{"a3", {1.375f, 0, 0.5f}}}, CheckedOutput::kPosition, {0, 0, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, LiteralRegisters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LiteralCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
