// Texture lookups of both language versions evaluated on the final IL the
// link hands the back end: every texld, texldb and texldd of a sampler stage
// returns that stage's colour, so the colour shows which stage each lookup
// read and what the program did with it. Cube maps are checked here (the
// machine-code evaluator does not model the cube face computation).
#include <gtest/gtest.h>

#include <string>

#include "support/final_il_run.h"
#include "support/texture_lookup_case.h"

namespace vxtest {
namespace {

using LookupCase = TextureLookupCase;

// Passes the position's xyz on as v_dir, the name the 3.00 fragment shaders below declare as
// input. GLSL ES links only stages of the same version, so the 1.00 cases need the twin that
// follows.
const char* const kPass300 =
    "#version 300 es\n"
    "in vec4 a_position; out vec3 v_dir;\n"
    "void main() { v_dir = a_position.xyz; gl_Position = a_position; }\n";
const char* const kPass100 =
    "attribute vec4 a_position; varying vec3 v_dir;\n"
    "void main() { v_dir = a_position.xyz; gl_Position = a_position; }\n";

class TextureLookupValues : public ::testing::TestWithParam<LookupCase> {};

// Runs one vertex and fragment pair and compares output 0 with the colour worked out by hand in
// the case.
TEST_P(TextureLookupValues, ColourIsWorkedOutFromTheStagesColours) {
  const LookupCase& c = GetParam();
  FinalILInputs in;
  in.uniforms = c.uniforms;
  // The name must match the attribute in both pass-through shaders. v_dir becomes (0.5, -0.5, 1),
  // but a lookup returns its stage's colour whatever the coordinate, so these numbers do not reach
  // the expected colours.
  in.attributes = {{"a_position", {0.5f, -0.5f, 1.0f, 1.0f}}};
  in.textures = kTextureUnitColours;
  const FinalILRun run = RunFinalIL(c.vertex, c.fragment, in);
  // Stops here when the run failed, so that no colour is read from it.
  ASSERT_TRUE(run.ok) << run.Describe();
  // The comparison is exact, with no tolerance: keep new cases to values that binary floats hold
  // exactly, such as multiples of 0.125.
  EXPECT_EQ(run.Colour(0), c.colour) << c.name << "\n" << run.Describe();
}

// The expected colours follow from stage 0 = (0.25, 0.5, 0.75, 1), stage 1 = (1, 0, 0.5, 0.25) and
// stage 2 = (0.125, 0.25, 0, 0.5), with samplers taking stages in the order they are declared. In
// the loop case u_n = 3, so passes 0 and 2 add u_a and pass 1 adds u_b: red is 0.125 + 2 * 0.25 +
// 1 = 1.625. The offsets case is twice stage 0 minus stage 1: red is 0.5 - 1 = -0.5, which also
// shows that nothing clamps the result.
const LookupCase kCases[] = {
    {"CubeMapReflection300", kPass300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform samplerCube u_environment; uniform vec4 u_tint; in vec3 v_dir; out vec4 o_colour;\n"
     "void main() { o_colour = texture(u_environment, reflect(v_dir, vec3(0.0, 0.0, 1.0))) * u_tint; }\n",
     {{"u_tint", {2, 2, 2, 0.5f}}}, {0.5f, 1.0f, 1.5f, 0.5f}},
    {"CubeMapLodAndBias300", kPass300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform samplerCube u_a; uniform samplerCube u_b; in vec3 v_dir; out vec4 o_colour;\n"
     "void main() { o_colour = textureLod(u_a, v_dir, 3.0) + texture(u_b, v_dir, -1.0); }\n",
     {}, {1.25f, 0.5f, 1.25f, 1.25f}},
    {"CubeMapGrad300", kPass300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform samplerCube u_sky; in vec3 v_dir; out vec4 o_colour;\n"
     "void main() { o_colour = textureGrad(u_sky, v_dir, vec3(0.125), vec3(0.25)).zyxw; }\n",
     {}, {0.75f, 0.5f, 0.25f, 1.0f}},
    {"MixedKindsInsideAnIfAndALoop300", kPass300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform samplerCube u_b; uniform mediump sampler3D u_c; uniform int u_n;\n"
     "in vec3 v_dir; out vec4 o_colour;\n"
     "void main() {\n"
     "  vec4 sum = texture(u_c, v_dir);\n"
     "  for (int i = 0; i < u_n; i++) {\n"
     "    if (i == 1) sum += texture(u_b, v_dir); else sum += textureProj(u_a, vec3(v_dir.xy, 2.0));\n"
     "  }\n"
     "  o_colour = sum;\n"
     "}\n",
     {{"u_n", {3.0f}}}, {1.625f, 1.25f, 2.0f, 2.75f}},
    {"OffsetsAndProjectiveLevels300", kPass300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform mediump sampler3D u_b; in vec3 v_dir; out vec4 o_colour;\n"
     "void main() {\n"
     "  o_colour = textureOffset(u_a, v_dir.xy, ivec2(3, -2), 0.5) - textureProjLodOffset(u_b, vec4(v_dir, 2.0),\n"
     "             1.0, ivec3(1, 1, -1)) + textureProjGrad(u_a, vec4(v_dir, 2.0), vec2(0.0), vec2(0.0));\n"
     "}\n",
     {}, {-0.5f, 1.0f, 1.0f, 1.75f}},
    // ES 1.00.
    {"CubeMapReflection100", kPass100,
     "precision mediump float;\n"
     "uniform samplerCube u_environment; uniform vec4 u_tint; varying vec3 v_dir;\n"
     "void main() { gl_FragColor = textureCube(u_environment, reflect(v_dir, vec3(0.0, 0.0, 1.0))) * u_tint; }\n",
     {{"u_tint", {2, 2, 2, 0.5f}}}, {0.5f, 1.0f, 1.5f, 0.5f}},
    {"TwoTexturesAndACube100", kPass100,
     "precision mediump float;\n"
     "uniform sampler2D u_a; uniform samplerCube u_b; uniform sampler2D u_c; varying vec3 v_dir;\n"
     "void main() {\n"
     "  gl_FragColor = texture2D(u_a, v_dir.xy) + textureCube(u_b, v_dir, 0.5) - texture2DProj(u_c, v_dir);\n"
     "}\n",
     {}, {1.125f, 0.25f, 1.25f, 0.75f}},
};

// Case names become test names, so each must be unique and hold only letters, digits and
// underscores; the 300 or 100 ending keeps the two reflection cases apart.
INSTANTIATE_TEST_SUITE_P(FinalIL, TextureLookupValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
