// Loops whose break, continue or return sits under an if whose outcome is
// known while the program is put into SSA form: the if is folded to its live
// side during renaming, and the walk goes on over what is left. Each pair
// must link and export what its source writes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "program_pair_harness.h"

namespace {

constexpr const char* kPlainVertex = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }";
constexpr const char* kPlainVertex300 = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }";

struct LoopCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  // The colour every channel of the fragment program exports, when the
  // program computes a constant; negative otherwise.
  float colour;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const LoopCase kCases[] = {
    // A continue that is all the loop body does, under a condition on a
    // value that never changes.
    {"ContinueAloneUnderAKnownCondition", kPlainVertex,
     "precision mediump float; void main() { int n = 0; for (int i = 0; i < 3; i++) { if (n == 1) continue; } "
     "gl_FragColor = vec4(0.25); }",
     0.25f},
    {"ContinueUnderFalse", kPlainVertex,
     "precision mediump float; void main() { for (int i = 0; i < 4; i++) { if (false) continue; } "
     "gl_FragColor = vec4(0.5); }",
     0.5f},
    {"ContinueUnderAnUnreachedIndex", kPlainVertex300,
     "#version 300 es\nprecision mediump float; out vec4 o_colour; void main() { for (int i = 0; i < 3; i++) { "
     "if (i == 7) continue; } o_colour = vec4(0.75); }",
     0.75f},
    {"BreakUnderFalseBeforeWork", kPlainVertex,
     "precision mediump float; uniform float u; void main() { float x = 1.0; for (int i = 0; i < 4; i++) { "
     "if (false) break; x *= u; } gl_FragColor = vec4(x); }",
     -1.0f},
    {"ContinueUnderTrueSkipsWork", kPlainVertex,
     "precision mediump float; uniform float u; void main() { float x = 0.0; for (int i = 0; i < 8; i++) { "
     "if (true) continue; x += u; } gl_FragColor = vec4(x, 0.0, 0.0, 1.0); }",
     -1.0f},
    {"WhileTrueEndedByABreak", kPlainVertex,
     "precision mediump float; uniform float u; void main() { float x = 0.0; int i = 0; while (true) { x += u; "
     "i++; if (i >= 3) break; } gl_FragColor = vec4(x); }",
     -1.0f},
    {"WhileTrueWithContinueAndBreak", kPlainVertex300,
     "#version 300 es\nprecision mediump float; uniform float u; out vec4 o_colour; void main() { int k = 0; "
     "while (true) { k++; if (k == 2) continue; if (k > 3) break; } o_colour = vec4(u, float(k), 0.0, 1.0); }",
     -1.0f},
    {"ReturnFromALoopInAFunction", kPlainVertex,
     "precision mediump float; uniform float u; float f(float a) { for (int i = 0; i < 4; i++) { "
     "if (a > 1.0) return a; if (false) continue; a *= 2.0; } return a; } void main() { gl_FragColor = vec4(f(u)); }",
     -1.0f},
    // The vertex stage folds the same shapes.
    {"VertexLoopWithAKnownContinue",
     "attribute vec4 a_pos; uniform float u; varying float v_sum; void main() { float x = 0.0; "
     "for (int i = 0; i < 4; i++) { if (false) continue; x += u; } v_sum = x; gl_Position = a_pos; }",
     "precision mediump float; varying float v_sum; void main() { gl_FragColor = vec4(v_sum); }", -1.0f},
    {"VertexLoopWithContinueAndBreak300",
     "#version 300 es\nin vec4 a_pos; uniform int u_n; out float v_sum; void main() { float s = 0.0; "
     "for (int i = 0; i < 6; i++) { if (false) continue; if (i >= u_n) break; s += 1.0; } v_sum = s; "
     "gl_Position = a_pos; }",
     "#version 300 es\nprecision mediump float; in float v_sum; out vec4 o_colour; void main() { "
     "o_colour = vec4(v_sum); }",
     -1.0f},
};

class LoopJumpPrograms : public vxpair::ProgramPair, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopJumpPrograms, LinkAndExportWhatTheyWrite) {
  const LoopCase& c = GetParam();
  const std::string log = Link(c.vertex, c.fragment);
  ASSERT_EQ(status_, 0) << log;
  EXPECT_EQ(log, vxpair::kLinked);
  ASSERT_NE(data_, nullptr);
  const std::string vs = VertexListing();
  const std::string fs = FragmentListing();
  EXPECT_NE(vs.find("export62.xyzw"), std::string::npos) << vs;  // the position
  EXPECT_NE(fs.find("export0."), std::string::npos) << fs;       // the colour
  if (c.colour < 0.0f && std::string(c.fragment).find("v_sum") != std::string::npos) {
    EXPECT_NE(vs.find("export0."), std::string::npos) << vs;  // the varying
  }
  if (c.colour >= 0.0f) ExpectConstantColour(c.colour);
}

INSTANTIATE_TEST_SUITE_P(Programs, LoopJumpPrograms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace
