// The address register read at a run-time index is a value like any other
// once the program is in SSA form: where a join or a loop header merges it
// and a way in gives some of its channels as known constants, the moves that
// make those constants write an R temporary, as the renamed merge does.
// Before, such a move kept the address register's own kind, which belongs to
// no register group, and register allocation stopped with an internal
// error. The shape is the sweep's (a vertex stage with lookups under an if,
// a switch reading a uniform array at an index folded to a constant, a loop
// after it), in both stages (ES 3.00: textureGrad, textureOffset).
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"
#include "support/texture_lookup_case.h"

namespace vxtest {
namespace {

// The body, in the vertex stage (its results leaving through r_v and o_0)
// or in the fragment stage (a_0 a varying). a_0.y = -1.625: r = (-0.5,
// -0.5, -0.5, -0.5); u_3[2] = (2.625, 2.125), so o_0 = (2.625, 2.125,
// 2.125) * -0.5 = (-1.3125, -1.0625, -1.0625), and the colour r + (o_0, 0)
// is (-1.8125, -1.5625, -1.5625, -0.5). The lookups and the loops write
// nothing the colour reads (the cube's w is 0.25 at unit 1, not 2.75; the
// switch takes its default).
const char* const kDeclarations =
    "struct S { float x; vec2 y; mat2 m; };\n"
    "struct P { int n; vec3 w; bool b; };\n"
    "uniform vec2 u_3[3];\n"
    "uniform int u_k;\n"
    "uniform int u_n;\n"
    "uniform mediump sampler3D u_volume;\n"
    "uniform highp samplerCube u_sky;\n"
    "S g_18 = S(2.75, vec2(2.875, -0.375), mat2(-2.125, 2.625, -2.25, -2.0));\n"
    "P g_20 = P(-5, vec3(0.125, 1.625, -2.25), true);\n";
const char* const kBody =
    "  vec4 r = sign(a_0.yyyy) * 0.5;\n"
    "  o_0 = u_3[2].xyy * r.xyz;\n"
    "  vec3 dx = vec3(log(abs(g_20.w.xz) + vec2(0.25, 0.25)), a_0.x);\n"
    "  vec3 dy = textureOffset(u_volume, vec3(2.875, 0.125, -2.125), ivec3(-3, -4, 0)).yzy;\n"
    "  if (2.75 == textureGrad(u_sky, vec3(1.0), dx, dy).w) {\n"
    "    int k = 0;\n"
    "    do {\n"
    "      k++;\n"
    "      float x[2] = float[2](a_0.y, g_20.w.y);\n"
    "    } while (k < u_n);\n"
    "  }\n"
    "  switch (clamp(int(g_18.y[0]) + u_k * u_n, -1, 3)) {\n"
    "    case 2:\n"
    "      if (o_0.z != 0.75) {\n"
    "      }\n"
    "    default:\n"
    "      if (!(-2.375 == u_3[clamp(g_20.n, 0, 2)].y)) {\n"
    "      }\n"
    "  }\n"
    "  int w = 0;\n"
    "  while (w < 3) {\n"
    "    w++;\n"
    "  }\n";

TEST(AddressRegisterMergedWithKnownChannels, BuildsAndComputesTheColourInTheVertexStage) {
  const std::string vertex = std::string("#version 300 es\nin vec4 pos;\nin vec2 a_0;\nout vec4 r_v;\nout vec3 o_0;\n") +
                             kDeclarations + "void main() {\n" + kBody + "  r_v = r;\n  gl_Position = pos;\n}\n";
  const std::string fragment =
      "#version 300 es\nprecision highp float;\nin vec4 r_v;\nin vec3 o_0;\nout vec4 o_colour;\n"
      "void main() { o_colour = r_v + vec4(o_0, 0.0); }\n";
  FinalILInputs inputs;
  inputs.uniforms = {{"u_3", {2.875f, -2.875f, -2.125f, 1, 2.625f, 2.125f}}, {"u_k", {1}}, {"u_n", {2}}};
  inputs.attributes = {{"pos", {0, 0, 0, 1}}, {"a_0", {-2.25f, -1.625f}}};
  inputs.textures = kTextureUnitColours;
  ExpectColourInBothRuns(vertex, fragment, inputs, {-1.8125f, -1.5625f, -1.5625f, -0.5f});
}

TEST(AddressRegisterMergedWithKnownChannels, BuildsAndComputesTheColourInTheFragmentStage) {
  const std::string vertex =
      "#version 300 es\nin vec4 pos;\nin vec2 a_in;\nout vec2 a_0;\n"
      "void main() { a_0 = a_in; gl_Position = pos; }\n";
  const std::string fragment = std::string("#version 300 es\nprecision highp float;\nin vec2 a_0;\nout vec4 o_colour;\n") +
                               kDeclarations + "void main() {\n  vec3 o_0;\n" + kBody +
                               "  o_colour = r + vec4(o_0, 0.0);\n}\n";
  FinalILInputs inputs;
  inputs.uniforms = {{"u_3", {2.875f, -2.875f, -2.125f, 1, 2.625f, 2.125f}}, {"u_k", {1}}, {"u_n", {2}}};
  inputs.attributes = {{"pos", {0, 0, 0, 1}}, {"a_in", {-2.25f, -1.625f}}};
  inputs.textures = kTextureUnitColours;
  ExpectColourInBothRuns(vertex, fragment, inputs, {-1.8125f, -1.5625f, -1.5625f, -0.5f});
}

}  // namespace
}  // namespace vxtest
