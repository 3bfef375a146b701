// The machine-code harness's other inputs and outputs: kills, textures,
// gl_Position and the rasteriser's inputs, vertex exports that carry no
// value, in both machine codes.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

const char* const kPassPosition =
    "attribute vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";

const NamedValues kOrigin = {{"pos", {0, 0, 0, 1}}};

TEST(MachineCodeRun, DiscardKillsOnlyWhereItsConditionHolds) {
  const char* fragment =
      "precision mediump float; uniform float s;\n"
      "void main() { if (s > 0.0) discard; gl_FragColor = vec4(0.5, 0.25, 1.0, 1.0); }\n";
  for (float s : {1.0f, -1.0f}) {
    ForEachCodeOrigin(kPassPosition, fragment, {{"s", {s}}}, kOrigin, [&](const MachineCodeRun& run) {
      ASSERT_TRUE(run.ok) << run.Describe();
      EXPECT_EQ(run.discarded, s > 0.0f) << "s = " << s << run.Describe();
      if (!run.discarded) ExpectNearUlps(run.Colour(0), {0.5f, 0.25f, 1.0f, 1.0f}, 0, "colour");
    });
  }
}

TEST(MachineCodeRun, TextureSamplesReturnTheUnitsColour) {
  const char* fragment =
      "precision mediump float; uniform sampler2D t; uniform vec4 tint;\n"
      "void main() { gl_FragColor = texture2D(t, vec2(0.5)) * tint; }\n";
  MachineCodeInputs in;
  in.uniforms = {{"tint", {2, 4, 0.5f, 1}}};
  in.attributes = kOrigin;
  in.textures = {{0, {0.25f, 0.5f, 0.75f, 1.0f}}};
  ForEachCodeOrigin(kPassPosition, fragment, in, [](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNearUlps(run.Colour(0), {0.5f, 2.0f, 0.375f, 1.0f}, 0, "colour");
  });
}

// Lookups of a cube map, with a bias and projected (ES 1.00) return the
// unit's colour too: the cube face coordinates and the level set before the
// sample do not change what the texture model returns.
TEST(MachineCodeRun, CubeBiasedAndProjectedLookupsReturnTheUnitsColour) {
  const char* fragments[] = {
      "precision mediump float; uniform samplerCube t; uniform vec3 d;\n"
      "void main() { gl_FragColor = textureCube(t, d) * 2.0; }\n",
      "precision mediump float; uniform samplerCube t; uniform vec3 d;\n"
      "void main() { gl_FragColor = textureCube(t, d, 1.5) * 2.0; }\n",
      "precision mediump float; uniform sampler2D t; uniform vec3 d;\n"
      "void main() { gl_FragColor = texture2D(t, d.xy, -1.0) * 2.0; }\n",
      "precision mediump float; uniform sampler2D t; uniform vec3 d;\n"
      "void main() { gl_FragColor = texture2DProj(t, d) * 2.0; }\n",
  };
  for (const char* f : fragments) {
    MachineCodeInputs in;
    in.uniforms = {{"d", {0.5f, -0.25f, 2.0f}}};
    in.attributes = kOrigin;
    in.textures = {{0, {0.25f, 0.5f, 0.125f, 1.0f}}};
    ForEachCodeOrigin(kPassPosition, f, in, [&](const MachineCodeRun& run) {
      ASSERT_TRUE(run.ok) << f << run.Describe();
      ExpectNearUlps(run.Colour(0), {0.5f, 1.0f, 0.25f, 2.0f}, 0, f);
    });
  }
}

TEST(MachineCodeRun, GlPositionIsTheVertexPositionExport) {
  const char* vertex =
      "attribute vec4 pos; uniform vec4 offset;\n"
      "void main() { gl_Position = pos + offset; }\n";
  const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  ForEachCodeOrigin(vertex, fragment, {{"offset", {0.5f, -1, 0, 0}}}, {{"pos", {1, 2, 3, 1}}},
                    [](const MachineCodeRun& run) {
                      ASSERT_TRUE(run.ok) << run.Describe();
                      ExpectNearUlps(run.Position(), {1.5f, 1, 3, 1}, 0, "gl_Position");
                    });
}

// The rasteriser's inputs reach the fragment stage in both harnesses: the
// machine code through the generated parameter, the final IL through its
// window-coordinate, face and point-coordinate registers (the vertex stage
// of a pair that reads gl_FragCoord also writes the position into an
// interpolator it does not declare); with the window at (4.5, 2.5), a back
// face and the point coordinate (0.5, 0.25) both give the values the source
// reads.
TEST(MachineCodeRun, RasteriserInputsReachBothHarnesses) {
  struct Case {
    const char* fragment;
    Vec4 colour;
  };
  const Case cases[] = {
      {"precision mediump float; void main() { gl_FragColor = vec4(gl_FragCoord.xy, 0.0, 1.0); }\n", {4.5f, 2.5f, 0, 1}},
      {"precision mediump float; void main() { gl_FragColor = gl_FrontFacing ? vec4(1.0) : vec4(0.0); }\n", {0, 0, 0, 0}},
      {"precision mediump float; void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }\n", {0.5f, 0.25f, 0, 1}},
  };
  RasterInputs raster;
  raster.windowX = 4.5f;
  raster.windowY = 2.5f;
  raster.frontFacing = false;
  raster.pointS = 0.5f;
  raster.pointT = 0.25f;
  for (const Case& c : cases) {
    MachineCodeInputs in;
    in.attributes = kOrigin;
    in.raster = raster;
    ForEachCodeOrigin(kPassPosition, c.fragment, in, [&](const MachineCodeRun& code) {
      ASSERT_TRUE(code.ok) << c.fragment << code.Describe();
      ExpectNearUlps(code.Colour(0), c.colour, 0, std::string("machine code: ") + c.fragment);
    });
    const FinalILRun il = RunFinalIL(kPassPosition, c.fragment, FinalILInputs{{}, kOrigin, {}, raster});
    ASSERT_TRUE(il.ok) << c.fragment << il.Describe();
    ExpectNearUlps(il.Colour(0), c.colour, 0, std::string("final IL: ") + c.fragment);
  }
}

// Runs a pair through the final IL and both machine codes and checks colour
// 0 and gl_Position exactly.
void ExpectColourAndPosition(const char* vertex, const char* fragment, const FinalILInputs& inputs,
                             const Vec4& colour, const Vec4& position) {
  const FinalILRun il = RunFinalIL(vertex, fragment, inputs);
  ASSERT_TRUE(il.ok) << il.Describe();
  ExpectNearUlps(il.Colour(0), colour, 0, "final IL colour");
  ExpectNearUlps(il.position, position, 0, "final IL gl_Position");
  MachineCodeInputs in;
  in.uniforms = inputs.uniforms;
  in.attributes = inputs.attributes;
  in.raster = inputs.raster;
  ForEachCodeOrigin(vertex, fragment, in, [&](const MachineCodeRun& code) {
    ASSERT_TRUE(code.ok) << code.Describe();
    ExpectNearUlps(code.Colour(0), colour, 0, "colour");
    ExpectNearUlps(code.Position(), position, 0, "gl_Position");
  });
}

// gl_FragCoord.z and .w come from the position the vertex stage hands on in
// an interpolator: (0.5, 0.25, 0.5, 2) gives z = 0.5 / 2 * 0.5 + 0.5 =
// 0.625 with the depth range [0, 1], and w = 1 / 2; x and y are the
// window's (4.5, 2.5). Both versions.
TEST(MachineCodeRun, WindowCoordinateDepthAndInverseW) {
  struct Case {
    const char* vertex;
    const char* fragment;
    Vec4 colour;
  };
  const Case cases[] = {
      {"attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n",
       "precision mediump float; void main() { gl_FragColor = gl_FragCoord; }\n", {4.5f, 2.5f, 0.625f, 0.5f}},
      {"#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n",
       "#version 300 es\nprecision highp float; out vec4 o;\nvoid main() { o = gl_FragCoord.zwxy; }\n",
       {0.625f, 0.5f, 4.5f, 2.5f}},
  };
  FinalILInputs in;
  in.attributes = {{"pos", {0.5f, 0.25f, 0.5f, 2.0f}}};
  in.raster.windowX = 4.5f;
  in.raster.windowY = 2.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    ExpectColourAndPosition(c.vertex, c.fragment, in, c.colour, {0.5f, 0.25f, 0.5f, 2.0f});
  }
}

// ceil in both stages: (2.25, -2.25, -0.5, 3) rounds up to (3, -2, 0, 3) in
// the vertex stage, (0.5, 1, -1.75, 7.125) to (1, 1, -1, 8) in the fragment
// stage; the colour is their sum.
TEST(MachineCodeRun, CeilingInBothStagesAndVersions) {
  const char* const vertices[] = {
      "attribute vec4 pos; attribute vec4 a;\nvarying vec4 v;\nvoid main() { v = ceil(a); gl_Position = pos; }\n",
      "#version 300 es\nin vec4 pos; in vec4 a;\nout vec4 v;\nvoid main() { v = ceil(a); gl_Position = pos; }\n"};
  const char* const fragments[] = {
      "precision mediump float; uniform vec4 u; varying vec4 v;\nvoid main() { gl_FragColor = v + ceil(u); }\n",
      "#version 300 es\nprecision mediump float; uniform vec4 u; in vec4 v; out vec4 o;\n"
      "void main() { o = v + ceil(u); }\n"};
  FinalILInputs in;
  in.uniforms = {{"u", {0.5f, 1.0f, -1.75f, 7.125f}}};
  in.attributes = {{"pos", {0, 0, 0, 1}}, {"a", {2.25f, -2.25f, -0.5f, 3.0f}}};
  for (int version = 0; version < 2; ++version) {
    SCOPED_TRACE(version == 0 ? "ES 1.00" : "ES 3.00");
    ExpectColourAndPosition(vertices[version], fragments[version], in, {4, -1, -1, 11}, {0, 0, 0, 1});
  }
}

// A switch in each stage: the vertex stage's cases 0 (break), 1 (falls into
// 2), 2 (break) and default set r from 0.5; the fragment stage's case -1
// doubles it, case 3 falls into default, which adds 100.
TEST(MachineCodeRun, SwitchInBothStages) {
  const char* vertex =
      "#version 300 es\nin vec4 pos; uniform int u_k; out float v;\n"
      "void main() {\n"
      "  float r = 0.5;\n"
      "  switch (u_k) { case 0: r = 1.0; break; case 1: r = 2.0; case 2: r += 10.0; break; default: r = -1.0; }\n"
      "  v = r; gl_Position = pos;\n"
      "}\n";
  const char* fragment =
      "#version 300 es\nprecision mediump float; uniform int u_j; in float v; out vec4 o;\n"
      "void main() {\n"
      "  float s = v;\n"
      "  switch (u_j) { case -1: s *= 2.0; break; case 3: default: s += 100.0; }\n"
      "  o = vec4(s, v, 0.0, 1.0);\n"
      "}\n";
  struct Case {
    float k, j;
    float v, s;
  };
  const Case cases[] = {{0, -1, 1, 2}, {1, -1, 12, 24}, {1, 3, 12, 112}, {2, 3, 10.5f, 110.5f}, {5, 7, -1, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE("u_k " + std::to_string(c.k) + ", u_j " + std::to_string(c.j));
    FinalILInputs in;
    in.uniforms = {{"u_k", {c.k}}, {"u_j", {c.j}}};
    in.attributes = kOrigin;
    ExpectColourAndPosition(vertex, fragment, in, {c.s, c.v, 0, 1}, {0, 0, 0, 1});
  }
}

// A varying element the vertex stage never writes holds no value: a
// fragment stage may copy it as long as the colour does not depend on it
// (u_s = 1: the copy is overwritten by twice the element that is written),
// and when the colour does depend on it every run ends with that reason.
TEST(MachineCodeRun, AVaryingElementTheVertexStageNeverWritesHoldsNoValue) {
  const char* vertex =
      "#version 300 es\nin vec4 pos; uniform vec4 u_c; out vec4 v_a[2];\n"
      "void main() { v_a[0] = u_c; gl_Position = pos; }\n";
  const char* fragment =
      "#version 300 es\nprecision mediump float; uniform float u_s; in vec4 v_a[2]; out vec4 o;\n"
      "void main() { vec4 t = v_a[1]; if (u_s > 0.0) t = v_a[0] * 2.0; o = t; }\n";
  FinalILInputs in;
  in.uniforms = {{"u_s", {1}}, {"u_c", {1, 2, 3, 4}}};
  in.attributes = kOrigin;
  ExpectColourAndPosition(vertex, fragment, in, {2, 4, 6, 8}, {0, 0, 0, 1});
  in.uniforms["u_s"] = {-1};
  const FinalILRun il = RunFinalIL(vertex, fragment, in);
  EXPECT_FALSE(il.ok);
  EXPECT_NE(il.error.find("which the vertex stage does not write"), std::string::npos) << il.Describe();
  ForEachCodeOrigin(vertex, fragment, MachineCodeInputs{in.uniforms, in.attributes, {}, {}},
                    [](const MachineCodeRun& code) {
                      EXPECT_FALSE(code.ok);
                      EXPECT_NE(code.error.find("which no vertex output feeds"), std::string::npos) << code.Describe();
                    });
}

// The final IL may branch on an attribute whose value cannot change the
// result (a_w > 0.5 && u_b || true), which the link's compile drops and
// the linker data therefore binds to nothing: the final IL is run both ways
// of that branch and both give gl_Position = pos.
TEST(MachineCodeRun, ABranchOnAnAttributeThatIsBoundToNothing) {
  const char* vertex =
      "attribute vec4 pos; attribute float a_w; uniform bool u_b;\n"
      "void main() { bool b = a_w > 0.5 && u_b || true; gl_Position = b ? pos : vec4(0.0); }\n";
  const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";
  FinalILInputs in;
  in.uniforms = {{"u_b", {1}}};
  in.attributes = {{"pos", {1, 2, 3, 4}}, {"a_w", {1}}};
  ExpectColourAndPosition(vertex, fragment, in, {1, 0.5f, 0.25f, 1}, {1, 2, 3, 4});
}

// A vertex stage whose code pairs a scalar multiply by a relatively
// addressed constant with a vector compare of a plain and a relatively
// addressed constant (three constants in one word): sign of a constant
// array element and pow of |a| with it as exponent (all 1), and
// normalize(u_v[1].xxxy).w of (0, 4) = 1 added to length(u_a) = 7.
TEST(MachineCodeRun, AWordWithThreeConstantSources) {
  const char* vertex =
      "attribute vec3 a; uniform vec3 u_a; uniform vec2 u_v[4]; uniform int u_k;\n"
      "varying vec4 v0; varying vec3 v1;\n"
      "void main() {\n"
      "  v0 = dot(vec4(0.0), sign(vec2[4](vec2(0.0), vec2(0.0), vec2(0.0), vec2(0.0))[u_k].xyyy)) - vec4(0.0);\n"
      "  v1 = pow(abs(a), clamp(vec2[4](vec2(0.0), vec2(0.0), vec2(0.0), vec2(0.0))[u_k].yxx, -2.0, 2.0));\n"
      "  gl_Position = vec4(length(u_a) + normalize(u_v[u_k].xxxy)[3], 0.0, 0.0, u_v[2][1]);\n"
      "}\n";
  const char* fragment =
      "precision mediump float; varying vec4 v0; varying vec3 v1;\n"
      "void main() { gl_FragColor = vec4(dot(v0, vec4(1.0, 2.0, 0.25, 4.0)), 0.0, dot(v1, vec3(1.0, 2.0, 2.0)), 0.0); }\n";
  FinalILInputs in;
  in.uniforms = {{"u_a", {2, 3, 6}}, {"u_v", {1, 2, 0, 4, -3, -0.5f, 4, 4}}, {"u_k", {1}}};
  in.attributes = {{"a", {1, 2, 3}}};
  ExpectColourAndPosition(vertex, fragment, in, {0, 0, 5, 0}, {8, 0, 0, -0.5f});
}

// A varying whose value the fragment stage only passes to a call that
// discards it is dead: the link drops its attribute, but the final IL, and
// so the code SCCompileShader makes from it, still fetches that attribute
// and exports the varying. The fetch delivers no value (no attribute is
// bound to it), and the export carries none to the pixel stage, which never
// uses it: the colour is still computed, -3 from v_1.z, in every run.
TEST(MachineCodeRun, AnExportWithoutValueThatNoColourUsesEndsNoRun) {
  const char* vertex =
      "attribute vec4 pos; attribute vec2 a_0; attribute vec4 a_1; attribute vec4 a_2;\n"
      "varying vec2 v_0; varying vec4 v_1; varying vec4 v_2;\n"
      "void main() { v_0 = a_0; v_1 = a_1; v_2 = a_2; gl_Position = pos; }\n";
  const char* fragment =
      "precision highp float; varying vec2 v_0; varying vec4 v_1; varying vec4 v_2; uniform int u_k;\n"
      "void f0(in mat2 p8) { p8[u_k].y += -1.25; }\n"
      "void main() { vec4 r = vec4(1.0); f0(v_2[3] * mat2(v_0[1], 1.875, -0.75, v_2.x)); r.x = v_1.z;\n"
      "  gl_FragColor = r; }\n";
  const NamedValues attributes = {{"pos", {0, 0, 0, 1}},
                                  {"a_0", {-2.375f, -2.75f}},
                                  {"a_1", {-1.75f, -2.5f, -3.0f, 3.0f}},
                                  {"a_2", {0.25f, 0.125f, -0.625f, 0.25f}}};
  ForEachCodeOrigin(vertex, fragment, {{"u_k", {1}}}, attributes, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNearUlps(run.Colour(0), {-3.0f, 1.0f, 1.0f, 1.0f}, 0, "colour");
  });
}

// A function with an out parameter and an early return under a texture
// test, called in a do-while: the code selects the return value between the
// early one and the register that holds the later one, which nothing has
// written on the first pass. The select picks the early value, so the colour
// has one.
TEST(MachineCodeRun, SelectOfAnUnwrittenRegisterHasThePickedValue) {
  const std::string body =
      "uniform vec2 u_m; uniform float u_t; uniform int u_n; uniform sampler2D u_tex;\n"
      "vec4 f(out vec2 o, in vec2 i) {\n"
      "  o = i;\n"
      "  if (u_t < TEX(u_tex, gl_FragCoord.xy).y) return vec4(2.375, 2.5, 2.625, -0.875);\n"
      "  return o.yxyx;\n"
      "}\n"
      "void main() {\n"
      "  vec4 r = vec4(-1.75);\n"
      "  int k = 0;\n"
      "  do { k++; vec2 x; r = f(x, u_m); } while (k < u_n);\n"
      "  OUT = r;\n"
      "}\n";
  const auto make = [&](bool es300) {
    std::string s = body;
    const auto put = [&s](const std::string& from, const std::string& to) {
      for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    };
    put("TEX", es300 ? "texture" : "texture2D");
    put("OUT", es300 ? "c" : "gl_FragColor");
    return (es300 ? "#version 300 es\nprecision highp float; out vec4 c;\n" : "precision highp float;\n") + s;
  };
  const std::string vertex[2] = {kPassPosition, "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n"};
  // The unit's colour is (0.25, 0.5, 0.75, 1): with u_t = -0.5 the early
  // return gives (2.375, 2.5, 2.625, -0.875) on every pass; with u_t = 0.75
  // the late one gives u_m.yxyx = (-2.375, 1, -2.375, 1).
  const struct {
    float t;
    Vec4 want;
  } cases[] = {{-0.5f, {2.375f, 2.5f, 2.625f, -0.875f}}, {0.75f, {-2.375f, 1, -2.375f, 1}}};
  for (int es300 = 0; es300 < 2; ++es300)
    for (const auto& c : cases) {
      SCOPED_TRACE((es300 ? "ES 3.00, u_t = " : "ES 1.00, u_t = ") + std::to_string(c.t));
      FinalILInputs in{{{"u_m", {1, -2.375f}}, {"u_t", {c.t}}, {"u_n", {3}}}, kOrigin, {{0, {0.25f, 0.5f, 0.75f, 1.0f}}}};
      ExpectColourInBothRuns(vertex[es300], make(es300 != 0), in, c.want);
    }
}

}  // namespace
}  // namespace vxtest
