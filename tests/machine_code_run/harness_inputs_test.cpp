// The machine-code harness's other inputs and outputs: kills, textures and
// the fragment inputs it cannot supply.
#include <gtest/gtest.h>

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
    const MachineCodeRun run = RunMachineCode(kPassPosition, fragment, {{"s", {s}}}, kOrigin);
    ASSERT_TRUE(run.ok) << run.Describe();
    EXPECT_EQ(run.discarded, s > 0.0f) << "s = " << s << run.Describe();
    if (!run.discarded) ExpectNearUlps(run.Colour(0), {0.5f, 0.25f, 1.0f, 1.0f}, 0, "colour");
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
  const MachineCodeRun run = RunMachineCode(kPassPosition, fragment, in);
  ASSERT_TRUE(run.ok) << run.Describe();
  ExpectNearUlps(run.Colour(0), {0.5f, 2.0f, 0.375f, 1.0f}, 0, "colour");
}

TEST(MachineCodeRun, GlPositionIsTheVertexPositionExport) {
  const char* vertex =
      "attribute vec4 pos; uniform vec4 offset;\n"
      "void main() { gl_Position = pos + offset; }\n";
  const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  const MachineCodeRun run = RunMachineCode(vertex, fragment, {{"offset", {0.5f, -1, 0, 0}}}, {{"pos", {1, 2, 3, 1}}});
  ASSERT_TRUE(run.ok) << run.Describe();
  ExpectNearUlps(run.Position(), {1.5f, 1, 3, 1}, 0, "gl_Position");
}

// Inputs the harness does not give (the window position, the facing and the
// point coordinate come from the rasteriser) make the run fail with a
// reason instead of computing from nothing.
TEST(MachineCodeRun, RasteriserInputsFailWithAReason) {
  const char* fragments[] = {
      "precision mediump float; void main() { gl_FragColor = gl_FragCoord; }\n",
      "precision mediump float; void main() { gl_FragColor = gl_FrontFacing ? vec4(1.0) : vec4(0.0); }\n",
      "precision mediump float; void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }\n",
  };
  for (const char* f : fragments) {
    const MachineCodeRun run = RunMachineCode(kPassPosition, f, {}, kOrigin);
    EXPECT_FALSE(run.ok) << f;
    EXPECT_NE(run.error.find("fragment stage"), std::string::npos) << f << run.error;
  }
}

}  // namespace
}  // namespace vxtest
