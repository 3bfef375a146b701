// Loops whose body holds an if that, taken, leaves through an inner if on both
// sides (break and break, break and continue, break and return), followed by
// code that runs when it is not taken. When the compiler knows the outer
// condition and folds the if, its dead side's inner if (whose footer nothing
// reaches) must go with it while the code after the if stays, and the loop
// keeps its back edge: once such programs were refused as internal errors.
// Each colour is worked out by hand for the uniforms k and u on either side of
// their tests; every channel of the colour holds the same value.
#include <gtest/gtest.h>

#include <string>

#include "support/machine_code_run.h"

namespace vxtest {
namespace {

enum Stage { kFragment100, kFragment300, kVertex100 };

// The loop computes a vec4 c from the uniforms k and u; the pair hands c to
// the colour from the named stage.
std::string Vertex(Stage s, const std::string& loop) {
  if (s == kFragment300) return "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
  if (s == kFragment100) return "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";
  return "attribute vec4 pos; uniform float k; uniform float u; varying vec4 v;\n"
         "void main() {\n  gl_Position = pos;\n" +
         loop + "  v = c;\n}\n";
}

std::string Fragment(Stage s, const std::string& loop) {
  if (s == kVertex100) return "precision mediump float; varying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
  if (s == kFragment300) {
    return "#version 300 es\nprecision mediump float; uniform float k; uniform float u; out vec4 o;\n"
           "void main() {\n" +
           loop + "  o = c;\n}\n";
  }
  return "precision mediump float; uniform float k; uniform float u;\nvoid main() {\n" + loop +
         "  gl_FragColor = c;\n}\n";
}

struct LoopCase {
  const char* name;
  Stage stage;
  // The statements that compute c (a return leaves with the colour 0.25).
  const char* loop;
  // The colour for (k, u) = (1, 0), (1, 1), (-1, 0), (-1, 1).
  float colour[4];
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// Unknown condition, both inner sides break: k = 1 adds 0.125 four times;
// k = -1 leaves in the first pass with 1 (u > 0.5) or 0.75.
const char kBothBreak[] =
    "  vec4 c = vec4(0.0);\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (k < 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.75); break; } }\n"
    "    c += vec4(0.125);\n"
    "  }\n";

// The test turned round: k = 1 leaves in the first pass, k = -1 adds.
const char kBothBreakGreater[] =
    "  vec4 c = vec4(0.0);\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (k > 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.75); break; } }\n"
    "    c += vec4(0.125);\n"
    "  }\n";

// One side continues: with u > 0.5 every pass sets 1 and goes on, so c ends
// at 1; else the first pass leaves with 0.75.
const char kContinueAndBreak[] =
    "  vec4 c = vec4(0.0);\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (k < 0.0) { if (u > 0.5) { c = vec4(1.0); continue; } else { c = vec4(0.75); break; } }\n"
    "    c += vec4(0.125);\n"
    "  }\n";

// The condition is known false: the inner if never runs; each of the four
// passes adds 0.25 (k > 0) or 0.125.
const char kKnownFalse[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s < 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.75); break; } }\n"
    "    c += k > 0.0 ? vec4(0.25) : vec4(0.125);\n"
    "  }\n";

// Known true, with the inner if on the dead else side: the same sums.
const char kKnownTrueDeadElse[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s > 0.0) { c += k > 0.0 ? vec4(0.25) : vec4(0.125); }\n"
    "    else { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.75); break; } }\n"
    "  }\n";

// Known false, the inner if breaking on both sides in the dead then side, an
// else side that runs in every pass and code after the if.
const char kKnownFalseWithElse[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s < 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.75); break; } }\n"
    "    else { c += vec4(0.0625); }\n"
    "    c += k > 0.0 ? vec4(0.1875) : vec4(0.0625);\n"
    "  }\n";

// Known false, the dead then side holding a loop of its own (whose body
// breaks on both sides in the second form) and a break after it; the inner
// if of the third form breaks on both sides one level deeper.
const char kKnownFalseDeadLoop[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s < 0.0) { for (int j = 0; j < 3; j++) { if (u > 0.5) break; c += vec4(0.5); } if (k > 0.0) break; }\n"
    "    c += k > 0.0 ? vec4(0.25) : vec4(0.125);\n"
    "  }\n";
const char kKnownFalseDeadLoopBreaking[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s < 0.0) { for (int j = 0; j < 3; j++) { if (u > 0.5) { break; } else { break; } } break; }\n"
    "    c += k > 0.0 ? vec4(0.25) : vec4(0.125);\n"
    "  }\n";
const char kKnownFalseDeeperBreaks[] =
    "  vec4 c = vec4(0.0); float s = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (s < 0.0) { if (u > 0.5) { if (k > 0.0) break; else break; } else { c = vec4(0.75); break; } }\n"
    "    c += k > 0.0 ? vec4(0.25) : vec4(0.125);\n"
    "  }\n";

const char kFragmentReturn[] =
    "precision mediump float; uniform float k; uniform float u;\n"
    "void main() {\n"
    "  vec4 c = vec4(0.0);\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (k < 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { gl_FragColor = vec4(0.25); return; } }\n"
    "    c += vec4(0.125);\n"
    "  }\n"
    "  gl_FragColor = c;\n"
    "}\n";

const LoopCase kCases[] = {
    {"BothBreak100", kFragment100, kBothBreak, {0.5f, 0.5f, 0.75f, 1.0f}},
    {"BothBreak300", kFragment300, kBothBreak, {0.5f, 0.5f, 0.75f, 1.0f}},
    {"BothBreakVertex", kVertex100, kBothBreak, {0.5f, 0.5f, 0.75f, 1.0f}},
    {"BothBreakGreater100", kFragment100, kBothBreakGreater, {0.75f, 1.0f, 0.5f, 0.5f}},
    {"ContinueAndBreak100", kFragment100, kContinueAndBreak, {0.5f, 0.5f, 0.75f, 1.0f}},
    {"ContinueAndBreakVertex", kVertex100, kContinueAndBreak, {0.5f, 0.5f, 0.75f, 1.0f}},
    {"KnownFalse100", kFragment100, kKnownFalse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalse300", kFragment300, kKnownFalse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseVertex", kVertex100, kKnownFalse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownTrueDeadElse100", kFragment100, kKnownTrueDeadElse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownTrueDeadElse300", kFragment300, kKnownTrueDeadElse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseWithElse100", kFragment100, kKnownFalseWithElse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseWithElseVertex", kVertex100, kKnownFalseWithElse, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseDeadLoop100", kFragment100, kKnownFalseDeadLoop, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseDeadLoopBreaking300", kFragment300, kKnownFalseDeadLoopBreaking, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseDeeperBreaks100", kFragment100, kKnownFalseDeeperBreaks, {1.0f, 1.0f, 0.5f, 0.5f}},
    {"KnownFalseDeeperBreaksVertex", kVertex100, kKnownFalseDeeperBreaks, {1.0f, 1.0f, 0.5f, 0.5f}},
};

class LoopInnerIfBreakingSides : public ::testing::TestWithParam<LoopCase> {};

const float kK[4] = {1.0f, 1.0f, -1.0f, -1.0f};
const float kU[4] = {0.0f, 1.0f, 0.0f, 1.0f};

void ExpectColour(const std::string& vertex, const std::string& fragment, float k, float u, float want) {
  ForEachCodeOrigin(vertex, fragment, {{"k", {k}}, {"u", {u}}}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}},
                    [&](const MachineCodeRun& run) {
                      ASSERT_TRUE(run.ok) << "k " << k << ", u " << u << "\n" << run.Describe();
                      const Vec4 got = run.Colour(0);
                      for (int ch = 0; ch < 4; ++ch) {
                        EXPECT_EQ(got[ch], want)
                            << "k " << k << ", u " << u << ", channel " << ch << "\n" << run.Describe();
                      }
                    });
}

TEST_P(LoopInnerIfBreakingSides, ColourIsWorkedOutValue) {
  const LoopCase& c = GetParam();
  for (int n = 0; n < 4; ++n) ExpectColour(Vertex(c.stage, c.loop), Fragment(c.stage, c.loop), kK[n], kU[n], c.colour[n]);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, LoopInnerIfBreakingSides, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// A return on one inner side: the colour is the return's 0.25.
TEST(LoopInnerIfBreakingSidesReturn, ColourIsWorkedOutValue) {
  const std::string vertex = Vertex(kFragment100, "");
  const float want[4] = {0.5f, 0.5f, 0.25f, 1.0f};
  for (int n = 0; n < 4; ++n) ExpectColour(vertex, kFragmentReturn, kK[n], kU[n], want[n]);
}

}  // namespace
}  // namespace vxtest
