// Texture lookups of both language versions, compiled and linked as the GL ES
// driver does and run as Zentho machine code: every sample of a texture unit
// returns that unit's colour, so the colour each program exports shows which
// unit each lookup read, which channels reached the result and what the
// program did with them.
#include <gtest/gtest.h>

#include <string>

#include "support/machine_code_run.h"
#include "support/texture_lookup_case.h"

namespace vxtest {
namespace {

using LookupCase = TextureLookupCase;

// Rows whose fragment shader is ES 3.00 and needs no more than a coordinate share this vertex
// shader; the others bring their own. It maps clip positions from -1..1 to 0..1, so the position
// the test feeds, (0.5, -0.5), gives v_uv = (0.75, 0.25). GLSL ES wants the #version line first in
// the source, so nothing may be put before it in the string.
const char* const kQuad300 =
    "#version 300 es\n"
    "in vec4 a_position;\n"
    "out vec2 v_uv;\n"
    "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = a_position; }\n";
// The same mapping for the ES 1.00 rows. Without a #version line a shader is ES 1.00, which has
// attribute and varying in place of in and out. Both shaders of a program must be of one language
// version, so a row pairs this one only with a fragment shader that also lacks the line.
const char* const kQuad100 =
    "attribute vec4 a_position;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = a_position; }\n";

// Each side of the if samples its own texture.
const char* const kPickInsideAnIf300 =
    "#version 300 es\nprecision mediump float;\n"
    "uniform sampler2D u_a; uniform sampler2D u_b; uniform float u_pick; in vec2 v_uv; out vec4 o_colour;\n"
    "void main() {\n"
    "  vec4 c = vec4(0.0);\n"
    "  if (u_pick > 0.5) { c = texture(u_b, v_uv); } else { c = texture(u_a, v_uv) * 2.0; }\n"
    "  o_colour = c;\n"
    "}\n";

// The fixture keeps no state: the row is the only thing that varies, and each test builds its
// inputs afresh from it.
class TextureLookupValues : public ::testing::TestWithParam<LookupCase> {};

// Takes one row's shader pair through every run that ForEachCodeOrigin hands over and holds each
// run to the same colour, so a row has a single expected value however its code came about.
TEST_P(TextureLookupValues, ColourIsWorkedOutFromTheUnitsColours) {
  const LookupCase& c = GetParam();
  MachineCodeInputs in;
  // Values are given as floats whatever the GLSL type, so the int u_taps is written 3.0. Rows list
  // no sampler here; their expected colours rely on samplers taking units in the order they are
  // declared, from 0.
  in.uniforms = c.uniforms;
  // Each vertex shader in the table reads a_position, the only attribute supplied, so a new row
  // has to keep to that name or this list has to grow.
  in.attributes = {{"a_position", {0.5f, -0.5f, 0.0f, 1.0f}}};
  in.textures = kTextureUnitColours;
  ForEachCodeOrigin(c.vertex, c.fragment, in, [&](const MachineCodeRun& run) {
    // ASSERT_TRUE returns from the lambda alone, which keeps the colour of a failed run from being
    // read below it. The lambda must go on returning void for the macro to compile.
    ASSERT_TRUE(run.ok) << run.Describe();
    // The tolerance of 0 works because the expected colours are all multiples of 1/8, which binary
    // floats hold exactly. A row whose arithmetic rounds would need another tolerance or other
    // constants.
    ExpectNearUlps(run.Colour(0), c.colour, 0, std::string(c.name) + "\n" + run.Describe());
  });
}

// The expected colours work out with unit 0 as (0.25, 0.5, 0.75, 1), unit 1 as (1, 0, 0.5, 0.25)
// and unit 2 as (0.125, 0.25, 0, 0.5). TwoTexturesMixed300 is the mean of units 0 and 1: (0.625,
// 0.25, 0.625, 0.625). SamplerArrayElement300 adds units 2 and 0: (0.375, 0.75, 0.75, 1.5). The
// loops add half of unit 0 three times, 1.5 times its colour. Coordinates, biases, levels and
// offsets leave these sums unchanged, so only the unit, the swizzle and the arithmetic count when
// working out a new row.
const LookupCase kCases[] = {
    // ES 3.00.
    {"TexturedQuad300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_texture; uniform vec4 u_tint; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() { o_colour = texture(u_texture, v_uv) * u_tint; }\n",
     {{"u_tint", {2, 2, 2, 0.5f}}}, {0.5f, 1.0f, 1.5f, 0.5f}},
    {"TwoTexturesMixed300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_base; uniform sampler2D u_detail; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() { o_colour = mix(texture(u_base, v_uv), texture(u_detail, v_uv * 4.0), 0.5); }\n",
     {}, {0.625f, 0.25f, 0.625f, 0.625f}},
    {"TextureWithBiasSwizzled300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_texture; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() { o_colour = texture(u_texture, v_uv, 1.5).wzyx; }\n",
     {}, {1.0f, 0.75f, 0.5f, 0.25f}},
    {"TextureLodAndGrad300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform sampler2D u_b; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() {\n"
     "  o_colour = textureLod(u_a, v_uv, 2.0) + textureGrad(u_b, v_uv, vec2(0.125, 0.0), vec2(0.0, 0.125));\n"
     "}\n",
     {}, {1.25f, 0.5f, 1.25f, 1.25f}},
    {"TextureProj300",
     "#version 300 es\n"
     "in vec4 a_position; uniform mat4 u_projector; out vec2 v_uv; out vec4 v_shadow;\n"
     "void main() { v_uv = a_position.xy; v_shadow = u_projector * a_position; gl_Position = a_position; }\n",
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform sampler2D u_b; in vec2 v_uv; in vec4 v_shadow; out vec4 o_colour;\n"
     "void main() { o_colour = textureProj(u_a, vec3(v_uv, 2.0)) - textureProj(u_b, v_shadow); }\n",
     {{"u_projector", {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 2.0f}}},
     {-0.75f, 0.5f, 0.25f, 0.75f}},
    {"TexelOffsets300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform sampler2D u_b; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() {\n"
     "  o_colour = textureOffset(u_a, v_uv, ivec2(1, -1)) + textureLodOffset(u_b, v_uv, 1.0, ivec2(-8, 7))\n"
     "           + textureProjLod(u_a, vec3(v_uv, 2.0), 0.0);\n"
     "}\n",
     {}, {1.5f, 1.0f, 2.0f, 2.25f}},
    {"ThreeDimensionalTexture300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform mediump sampler3D u_volume; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() { o_colour = texture(u_volume, vec3(v_uv, 0.5)) * 2.0; }\n",
     {}, {0.5f, 1.0f, 1.5f, 2.0f}},
    {"LookupsInsideAnIf300", kQuad300,
     kPickInsideAnIf300,
     {{"u_pick", {1.0f}}}, {1.0f, 0.0f, 0.5f, 0.25f}},
    {"LookupsInsideAnIfOtherSide300", kQuad300,
     kPickInsideAnIf300,
     {{"u_pick", {0.0f}}}, {0.5f, 1.0f, 1.5f, 2.0f}},
    {"LookupsInsideALoop300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_texture; uniform int u_taps; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() {\n"
     "  vec4 sum = vec4(0.0);\n"
     "  for (int i = 0; i < u_taps; i++) sum += texture(u_texture, v_uv + vec2(float(i) * 0.125, 0.0)) * 0.5;\n"
     "  o_colour = sum;\n"
     "}\n",
     {{"u_taps", {3.0f}}}, {0.375f, 0.75f, 1.125f, 1.5f}},
    {"SamplerArrayElement300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_layers[3]; in vec2 v_uv; out vec4 o_colour;\n"
     "void main() { o_colour = texture(u_layers[2], v_uv) + texture(u_layers[0], v_uv); }\n",
     {}, {0.375f, 0.75f, 0.75f, 1.5f}},
    {"SamplerParameterOfAFunction300", kQuad300,
     "#version 300 es\nprecision mediump float;\n"
     "uniform sampler2D u_a; uniform sampler2D u_b; in vec2 v_uv; out vec4 o_colour;\n"
     "vec4 tap(sampler2D t, vec2 uv) { return textureOffset(t, uv, ivec2(1, 0)) * 0.5; }\n"
     "void main() { o_colour = tap(u_a, v_uv) + tap(u_b, v_uv.yx); }\n",
     {}, {0.625f, 0.25f, 0.625f, 0.625f}},
    {"VertexStageTextureLod300",
     "#version 300 es\n"
     "in vec4 a_position; uniform sampler2D u_height; out vec4 v_sample;\n"
     "void main() { v_sample = textureLod(u_height, a_position.xy, 0.0); gl_Position = a_position; }\n",
     "#version 300 es\nprecision mediump float; in vec4 v_sample; out vec4 o_colour;\n"
     "void main() { o_colour = v_sample.yxwz; }\n",
     {}, {0.5f, 0.25f, 1.0f, 0.75f}},
    // The same lookups in ES 1.00.
    {"TexturedQuad100", kQuad100,
     "precision mediump float;\n"
     "uniform sampler2D u_texture; uniform vec4 u_tint; varying vec2 v_uv;\n"
     "void main() { gl_FragColor = texture2D(u_texture, v_uv) * u_tint; }\n",
     {{"u_tint", {2, 2, 2, 0.5f}}}, {0.5f, 1.0f, 1.5f, 0.5f}},
    {"TwoTexturesBiasAndProj100", kQuad100,
     "precision mediump float;\n"
     "uniform sampler2D u_a; uniform sampler2D u_b; varying vec2 v_uv;\n"
     "void main() {\n"
     "  gl_FragColor = texture2D(u_a, v_uv, 1.5) + texture2DProj(u_b, vec3(v_uv, 2.0)) * 0.5;\n"
     "}\n",
     {}, {0.75f, 0.5f, 1.0f, 1.125f}},
    {"LookupsInsideALoop100", kQuad100,
     "precision mediump float;\n"
     "uniform sampler2D u_texture; varying vec2 v_uv;\n"
     "void main() {\n"
     "  vec4 sum = vec4(0.0);\n"
     "  for (int i = 0; i < 3; i++) sum += texture2D(u_texture, v_uv + vec2(float(i) * 0.125, 0.0)) * 0.5;\n"
     "  gl_FragColor = sum;\n"
     "}\n",
     {}, {0.375f, 0.75f, 1.125f, 1.5f}},
    {"VertexStageTextureLod100",
     "attribute vec4 a_position; uniform sampler2D u_height; varying vec4 v_sample;\n"
     "void main() { v_sample = texture2DLod(u_height, a_position.xy, 0.0); gl_Position = a_position; }\n",
     "precision mediump float; varying vec4 v_sample;\n"
     "void main() { gl_FragColor = v_sample.yxwz; }\n",
     {}, {0.5f, 0.25f, 1.0f, 0.75f}},
};

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// made of letters, digits and underscores, as googletest requires. The endings 300 and 100 keep
// apart rows that repeat a lookup in both language versions, such as TexturedQuad300 and
// TexturedQuad100.
INSTANTIATE_TEST_SUITE_P(MachineCode, TextureLookupValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
