// A value nothing reads, written in the same instruction word as a value that
// keeps a channel of its partial-write input through that word. A dead atan
// (its varying is written again later) leaves the moves that build its
// operand; one of them must not take the register channel that a reciprocal
// of the live atan keeps until it is read, or the live atan reads the dead
// move's value instead.
#include <gtest/gtest.h>

#include <string>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

struct DeadWriteCase {
  const char* name;
  // The vertex stage's declarations before main, and the fragment stage's
  // declarations and the statement writing its colour.
  const char* vertexHead;
  const char* fragment;
};

// The vertex stage's main, the same in both versions.
constexpr char kVertexMain[] =
    "void main() {\n"
    "  vec4 r = vec4(-1.875, a_0.y * 0.5, 0.25, -1.5);\n"
    "  o_1 = mat2(r.y);\n"
    "  o_2[0] = atan(o_1[1].xyx, a_0).y;\n"
    "  o_2[1] = 1.0;\n"
    "  r += vec4(atan(vec2(2.625, -0.75), o_1[0]), vec2(1.625, 1.625));\n"
    "  o_2[0] = 0.5;\n"
    "  r_v = r;\n"
    "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";

// a_0 = (2, 1, 4): r.y = 0.5, o_1 = mat2(0.5), so o_1[0] = (0.5, 0) and
// o_1[1] = (0, 0.5). atan(2.625, 0.5) = atan(5.25) = 1.3825748 and
// atan(-0.75, 0) = -pi/2 = -1.5707963, so r_v = (-1.875 + 1.3825748,
// 0.5 - 1.5707963, 0.25 + 1.625, -1.5 + 1.625) = (-0.4924252, -1.0707963,
// 1.875, 0.125). The colour adds (o_1[0], o_1[1]) = (0.5, 0, 0, 0.5) and
// (o_2[0], o_2[1], 0, 0) = (0.5, 1, 0, 0): (0.5075748, -0.0707963, 1.875,
// 0.625). With the dead move in the reciprocal's channel o_1[0].x reads as 0
// and x becomes -1.875 + pi/2 + 1 = 0.6957963.
const DeadWriteCase kCases[] = {
    {"Version100",
     "attribute vec3 a_0;\nvarying vec4 r_v;\nvarying mat2 o_1;\nvarying float o_2[2];\n",
     "precision mediump float;\nvarying vec4 r_v;\nvarying mat2 o_1;\nvarying float o_2[2];\n"
     "void main() { gl_FragColor = r_v + vec4(o_1[0], o_1[1]) + vec4(o_2[0], o_2[1], 0.0, 0.0); }\n"},
    {"Version300",
     "#version 300 es\nin vec3 a_0;\nout vec4 r_v;\nout mat2 o_1;\nout float o_2[2];\n",
     "#version 300 es\nprecision mediump float;\nin vec4 r_v;\nin mat2 o_1;\nin float o_2[2];\n"
     "out vec4 colour;\n"
     "void main() { colour = r_v + vec4(o_1[0], o_1[1]) + vec4(o_2[0], o_2[1], 0.0, 0.0); }\n"},
};

// atan is computed by a series in both evaluators, so the check allows its
// rounding.
constexpr float kAtanTolerance = 1e-5f;

TEST(DeadWriteBesideKeptChannel, LiveValueKeepsItsRegisterChannel) {
  const Vec4 expected = {0.5075748f, -0.0707963f, 1.875f, 0.625f};
  for (const DeadWriteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FinalILInputs inputs{{}, {{"a_0", {2.0f, 1.0f, 4.0f}}}, {}};
    const std::string vertex = std::string(c.vertexHead) + kVertexMain;
    const FinalILRun il = RunFinalIL(vertex, c.fragment, inputs);
    ASSERT_TRUE(il.ok) << il.Describe();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(il.Colour(0)[k], expected[k], kAtanTolerance) << "final IL " << k;
    MachineCodeInputs machine{inputs.uniforms, inputs.attributes, inputs.textures, {}};
    ForEachCodeOrigin(vertex, c.fragment, machine, [&](const MachineCodeRun& code) {
      ASSERT_TRUE(code.ok) << CodeOriginName(code.origin) << "\n" << code.Describe();
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(code.Colour(0)[k], expected[k], kAtanTolerance) << CodeOriginName(code.origin) << " " << k;
      }
    });
  }
}

}  // namespace
}  // namespace vxtest
