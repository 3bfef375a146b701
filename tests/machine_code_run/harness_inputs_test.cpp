// The machine-code harness's other inputs and outputs: kills, textures,
// gl_Position and the rasteriser's inputs, in both machine codes.
#include <gtest/gtest.h>

#include <string>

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
// window-coordinate, face and point-coordinate registers; with the window
// at (4.5, 2.5), a back face and the point coordinate (0.5, 0.25) both give
// the values the source reads. (The final IL of a pair that reads
// gl_FragCoord writes the position into interpolator 65535 in the vertex
// stage, which the IL evaluator refuses as undeclared; its machine code is
// checked alone.)
TEST(MachineCodeRun, RasteriserInputsReachBothHarnesses) {
  struct Case {
    const char* fragment;
    Vec4 colour;
    bool finalIL;
  };
  const Case cases[] = {
      {"precision mediump float; void main() { gl_FragColor = vec4(gl_FragCoord.xy, 0.0, 1.0); }\n", {4.5f, 2.5f, 0, 1},
       false},
      {"precision mediump float; void main() { gl_FragColor = gl_FrontFacing ? vec4(1.0) : vec4(0.0); }\n", {0, 0, 0, 0},
       true},
      {"precision mediump float; void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }\n", {0.5f, 0.25f, 0, 1},
       true},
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
    if (!c.finalIL) continue;
    const FinalILRun il = RunFinalIL(kPassPosition, c.fragment, FinalILInputs{{}, kOrigin, {}, raster});
    ASSERT_TRUE(il.ok) << c.fragment << il.Describe();
    ExpectNearUlps(il.Colour(0), c.colour, 0, std::string("final IL: ") + c.fragment);
  }
}

}  // namespace
}  // namespace vxtest
