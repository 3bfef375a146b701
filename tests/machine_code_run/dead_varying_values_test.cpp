// A varying the fragment stage leaves dead: the link drops it (and the
// attribute that feeds it), while the final IL still reads it. The code
// SCCompileShader makes from the same final IL may keep the read where the
// link's compile proved it dead: it exports the colour from the varying
// before a constant loop and again in the loop, or computes a colour it
// then discards. Neither colour may depend on the dropped varying: the
// colour the pixel finally writes (or the discard) is what counts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/colour_in_both_runs.h"
#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

// The vertex stage of every case: a_0 reaches v_0, a_1 reaches v_1.
constexpr const char* kVertex100 =
    "attribute vec4 pos;\n"
    "attribute vec2 a_0;\n"
    "attribute vec2 a_1;\n"
    "varying vec2 v_0;\n"
    "varying vec2 v_1;\n"
    "void main() {\n"
    "  v_0 = a_0;\n"
    "  v_1 = a_1;\n"
    "  gl_Position = pos;\n"
    "}\n";
constexpr const char* kVertex300 =
    "#version 300 es\n"
    "in vec4 pos;\n"
    "in vec2 a_0;\n"
    "in vec2 a_1;\n"
    "out vec2 v_0;\n"
    "out vec2 v_1;\n"
    "void main() {\n"
    "  v_0 = a_0;\n"
    "  v_1 = a_1;\n"
    "  gl_Position = pos;\n"
    "}\n";
constexpr const char* kHead100 =
    "precision highp float;\n"
    "varying vec2 v_0;\n"
    "varying vec2 v_1;\n"
    "uniform float u_s;\n";
constexpr const char* kHead300 =
    "#version 300 es\n"
    "precision highp float;\n"
    "in vec2 v_0;\n"
    "in vec2 v_1;\n"
    "uniform float u_s;\n"
    "out vec4 o_colour;\n";

struct DeadVaryingCase {
  const char* name;
  bool es300;
  const char* body;  // main's body up to the colour's write; it computes r
  const char* tail;  // what follows it (a discard)
  bool discarded;
  Vec4 colour;
};

void PrintTo(const DeadVaryingCase& c, std::ostream* os) { *os << c.name; }

// u_s = 0.25, a_0 = (0.5, -1.25), a_1 = (3, 4).
const NamedValues kUniforms = {{"u_s", {0.25f}}};
const NamedValues kAttributes = {{"pos", {0, 0, 0, 1}}, {"a_0", {0.5f, -1.25f}}, {"a_1", {3, 4}}};

// r starts from v_1; every trip of the loop writes all of r from v_0. The
// last trip (i = 2): t = (0.5, -1.25, -1.25, 0.5) + 2 = (2.5, 0.75, 0.75,
// 2.5); r.zxwy = t gives r = (0.75, 2.5, 2.5, 0.75); r.yw = r.wx gives
// (0.75, 0.75, 2.5, 0.75).
constexpr const char* kOverwrittenInLoop =
    "  vec4 r = v_1.xxyy;\n"
    "  for (int i = 0; i < 3; i++) {\n"
    "    r.zxwy = vec4(v_0, v_0.yx) + float(i);\n"
    "    r.yw = r.wx;\n"
    "  }\n";
// v_1 is read only under i == 3, which no trip meets: r = (0.5, -1.25,
// 0.25 + 0.5 + 0.5, 1) = (0.5, -1.25, 1.25, 1).
constexpr const char* kDeadBranchInLoop =
    "  vec4 r = vec4(v_0, u_s, 1.0);\n"
    "  for (int i = 0; i < 2; i++) {\n"
    "    if (i == 3) r.xw = v_1;\n"
    "    r.z += 0.5;\n"
    "  }\n";
// After the loop above: max(0, 6) is never 0, so the pixel is discarded;
// neither varying reaches a colour and the link drops both.
constexpr const char* kDiscard100 = "  if (0.0 != max(0.0, 6.0 / 1.0)) discard;\n";
constexpr const char* kDiscard300 = "  if (0u != max(0u, 6u / 1u)) discard;\n";

const DeadVaryingCase kCases[] = {
    {"OverwrittenInALoop100", false, kOverwrittenInLoop, "", false, {0.75f, 0.75f, 2.5f, 0.75f}},
    {"OverwrittenInALoop300", true, kOverwrittenInLoop, "", false, {0.75f, 0.75f, 2.5f, 0.75f}},
    {"ReadOnlyInADeadBranch100", false, kDeadBranchInLoop, "", false, {0.5f, -1.25f, 1.25f, 1}},
    {"ReadOnlyInADeadBranch300", true, kDeadBranchInLoop, "", false, {0.5f, -1.25f, 1.25f, 1}},
    {"ColourOfADiscardedPixel100", false, kOverwrittenInLoop, kDiscard100, true, {}},
    {"ColourOfADiscardedPixel300", true, kOverwrittenInLoop, kDiscard300, true, {}},
};

class DeadVarying : public ::testing::TestWithParam<DeadVaryingCase> {};

TEST_P(DeadVarying, NoColourDependsOnIt) {
  const DeadVaryingCase& c = GetParam();
  const std::string fragment = std::string(c.es300 ? kHead300 : kHead100) + "void main() {\n" + c.body + c.tail +
                               (c.es300 ? "  o_colour = r;\n" : "  gl_FragColor = r;\n") + "}\n";
  const char* vertex = c.es300 ? kVertex300 : kVertex100;
  if (!c.discarded) {
    ExpectColourInBothRuns(vertex, fragment, kUniforms, kAttributes, c.colour);
    return;
  }
  const FinalILRun il = RunFinalIL(vertex, fragment, FinalILInputs{kUniforms, kAttributes, {}});
  ASSERT_TRUE(il.ok) << il.Describe();
  EXPECT_TRUE(il.discarded) << il.Describe();
  ForEachCodeOrigin(vertex, fragment, MachineCodeInputs{kUniforms, kAttributes, {}, {}},
                    [](const MachineCodeRun& run) {
                      ASSERT_TRUE(run.ok) << run.Describe();
                      EXPECT_TRUE(run.discarded) << run.Describe();
                    });
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadVarying, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeadVaryingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
