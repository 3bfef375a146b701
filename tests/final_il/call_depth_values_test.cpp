// A chain of nested calls: 32 deep builds and computes its value; one more
// is refused by name (the back end inlines no deeper), never as an internal
// error.
#include <gtest/gtest.h>

#include <string>

#include "support/final_il_run.h"
#include "tests/support/pair_link.h"
#include "value_case.h"

namespace {

// f0(x) = x + 1, f(i)(x) = f(i-1)(x) + 1: f(n-1)(u) = u + n.
std::string Chain(int depth) {
  std::string s = "precision highp float; uniform float u; float f0(float x) { return x + 1.0; }\n";
  for (int i = 1; i < depth; ++i) {
    s += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(x) + 1.0; }\n";
  }
  return s + "void main() { gl_FragColor = vec4(f" + std::to_string(depth - 1) + "(u) * 0.25); }\n";
}

const char kVertex[] = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n";

TEST(CallDepth, ThirtyTwoNestedCallsComputeTheirValue) {
  const vxtest::FinalILRun run =
      vxtest::RunFinalIL(kVertex, Chain(32), {{"u", {4.0f}}}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}});
  ASSERT_TRUE(run.ok) << run.Describe();
  // (4 + 32) * 0.25 = 9 in every channel.
  EXPECT_TRUE(vxtest::SameColour(run.Colour(0), {9.0f, 9.0f, 9.0f, 9.0f})) << run.Describe();
}

TEST(CallDepth, ThirtyThreeAreRefusedByName) {
  const vxtest::PairLinkResult r = vxtest::LinkPair(kVertex, Chain(33));
  EXPECT_FALSE(r.Built());
  EXPECT_NE(r.linkLog.find("Fragment shader failed: the back end failed with result 21 (IL construct "
                           "rejected: calls nested deeper than 32)."),
            std::string::npos)
      << r.linkLog;
  EXPECT_EQ(r.linkLog.find("internal"), std::string::npos) << r.linkLog;
}

}  // namespace
