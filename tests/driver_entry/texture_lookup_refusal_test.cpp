// The ES 3.00 texture lookups the Zentho texture unit cannot make (texel
// fetches by integer coordinates, size queries, depth comparison, array
// textures) are refused when the stage compiles: the compile log names the
// built-in, the sampler type and what the unit lacks, on the call's line.
// The lookups it can make build in both stages.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

// This shader samples nothing, so when a pair built with it is refused, the refusal comes from the
// fragment stage.
const char* const kVertex300 = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";

TEST(TextureLookupRefusal, TheCompileLogNamesTheBuiltInAndTheSampler) {
  // One refused lookup: the sampler uniform to declare, a vec4 expression that uses it as s, and
  // the message the compile log must hold for it.
  struct Case {
    const char* declaration;
    const char* expression;
    const char* line;
  };
  // Sampler types other than sampler2D and samplerCube have no default precision in ES 3.00 and
  // "precision mediump float" does not cover them, so those rows say mediump themselves. Without
  // it the shader would fail for its missing precision and not for the lookup. The shadow rows
  // vary the built-in over one sampler type, since the refusal there hangs on the sampler.
  const Case cases[] = {
      {"uniform sampler2D s;", "texelFetch(s, ivec2(1, 2), 0)",
       "Line 4: 'texelFetch' is not supported for sampler2D on this target: its texture unit has no fetch by "
       "integer texel coordinates."},
      {"uniform mediump sampler3D s;", "texelFetchOffset(s, ivec3(1), 0, ivec3(1, 0, -1))",
       "Line 4: 'texelFetchOffset' is not supported for sampler3D on this target: its texture unit has no fetch "
       "by integer texel coordinates."},
      {"uniform samplerCube s;", "vec4(vec2(textureSize(s, 0)), 0.0, 1.0)",
       "Line 4: 'textureSize' is not supported for samplerCube on this target: its shaders cannot query the size "
       "of a texture."},
      {"uniform mediump sampler2DShadow s;", "vec4(texture(s, vec3(0.5, 0.5, 0.25)))",
       "Line 4: 'texture' is not supported for sampler2DShadow on this target: its texture unit has no depth "
       "comparison."},
      {"uniform mediump sampler2DShadow s;", "vec4(textureProj(s, vec4(0.5, 0.5, 0.25, 2.0)))",
       "Line 4: 'textureProj' is not supported for sampler2DShadow on this target: its texture unit has no depth "
       "comparison."},
      {"uniform mediump sampler2DShadow s;", "vec4(textureGrad(s, vec3(0.5), vec2(0.0), vec2(0.0)))",
       "Line 4: 'textureGrad' is not supported for sampler2DShadow on this target: its texture unit has no depth "
       "comparison."},
      {"uniform mediump samplerCubeShadow s;", "vec4(texture(s, vec4(0.5)))",
       "Line 4: 'texture' is not supported for samplerCubeShadow on this target: its texture unit has no depth "
       "comparison."},
      {"uniform mediump sampler2DArray s;", "texture(s, vec3(0.5, 0.5, 2.0))",
       "Line 4: 'texture' is not supported for sampler2DArray on this target: its texture unit has no array "
       "textures."},
      {"uniform mediump isampler2DArray s;", "vec4(textureLod(s, vec3(0.5), 0.0))",
       "Line 4: 'textureLod' is not supported for isampler2DArray on this target: its texture unit has no array "
       "textures."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string fragment = std::string("#version 300 es\nprecision mediump float; ") + c.declaration +
                                 "\nout vec4 o_colour;\nvoid main() { o_colour = " + c.expression + "; }\n";
    const vxtest::PairLinkResult r = vxtest::LinkPair(kVertex300, fragment);
    // Index 0 is the vertex stage and index 1 the fragment stage, in compiled, compileLog and il
    // alike.
    EXPECT_TRUE(r.compiled[0]);
    EXPECT_FALSE(r.compiled[1]);
    EXPECT_FALSE(r.Built());
    // The added newline pins the end of the message, so a log line that carries on past the
    // expected text does not match.
    EXPECT_NE(r.compileLog[1].find(std::string(c.line) + "\n"), std::string::npos) << r.compileLog[1];
  }
}

TEST(TextureLookupRefusal, AVertexStageTexelFetchIsRefusedToo) {
  const char* vertex =
      "#version 300 es\nin vec4 a_pos; uniform sampler2D u_heights; out vec4 v_h;\n"
      "void main() {\n"
      "  v_h = texelFetch(u_heights, ivec2(a_pos.xy), 0); gl_Position = a_pos; }\n";
  const char* fragment =
      "#version 300 es\nprecision mediump float; in vec4 v_h; out vec4 o_colour;\n"
      "void main() { o_colour = v_h; }\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
  EXPECT_FALSE(r.compiled[0]);
  EXPECT_NE(r.compileLog[0].find("Line 4: 'texelFetch' is not supported for sampler2D on this target"),
            std::string::npos)
      << r.compileLog[0];
}

// The lookups the unit can make build in either stage and are written as
// the texld family over texture stage declarations.
TEST(TextureLookupRefusal, LookupsTheUnitCanMakeBuildAsTextureStageLookups) {
  const char* vertex =
      "#version 300 es\nin vec4 a_pos; uniform sampler2D u_heights; out vec4 v_h;\n"
      "void main() { v_h = textureLod(u_heights, a_pos.xy, 0.0); gl_Position = a_pos; }\n";
  // The expected stage numbers run on across both shaders: u_heights takes 0, then u_ids 1, u_sky
  // 2 and u_volume 3. That is the order of the names, not of the declarations, so renaming a
  // sampler may change the numbers checked below.
  const char* fragment =
      "#version 300 es\nprecision mediump float;\n"
      "uniform samplerCube u_sky; uniform mediump sampler3D u_volume; uniform mediump isampler2D u_ids;\n"
      "in vec4 v_h; out vec4 o_colour;\n"
      "void main() {\n"
      "  o_colour = texture(u_sky, v_h.xyz) + textureOffset(u_volume, v_h.xyz, ivec3(1, -1, 2))\n"
      "           + vec4(texture(u_ids, v_h.xy));\n"
      "}\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
  ASSERT_TRUE(r.Built()) << r.compileLog[0] << r.compileLog[1] << r.linkLog;
  EXPECT_NE(r.il[0].find("dclpt_type(2d)_coordmode(normalized)_stage(0)"), std::string::npos) << r.il[0];
  // The explicit level of textureLod shows up as the bias form of the lookup with the absolute
  // modifier.
  EXPECT_NE(r.il[0].find("texldb_stage(0)_absolute"), std::string::npos) << r.il[0];
  EXPECT_NE(r.il[1].find("dclpt_type(2d)_coordmode(normalized)_stage(1)"), std::string::npos) << r.il[1];
  EXPECT_NE(r.il[1].find("dclpt_type(cubemap)_coordmode(normalized)_stage(2)"), std::string::npos) << r.il[1];
  EXPECT_NE(r.il[1].find("dclpt_type(3d)_coordmode(normalized)_stage(3)"), std::string::npos) << r.il[1];
  // The integer offsets (1, -1, 2) are written into the lookup as floats with six decimals, and
  // stage 3 ties them to the 3D sampler.
  EXPECT_NE(r.il[1].find("texld_stage(3)_xoffset(1.000000)_yoffset(-1.000000)_zoffset(2.000000)"),
            std::string::npos)
      << r.il[1];
  // Neither stage may fall back on resource declarations or sample instructions. The search is for
  // a bare substring, so a longer word that contains "sample" fails it too.
  for (const std::string& il : r.il) {
    EXPECT_EQ(il.find("dcl_resource"), std::string::npos) << il;
    EXPECT_EQ(il.find("sample"), std::string::npos) << il;
  }
}

}  // namespace
