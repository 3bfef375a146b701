// An input whose value a constant loop overwrites: r = cos(refract(x, n,
// -2.75)) from a_1 (or from its varying v_1), then every trip of a two-trip
// loop writes all of r from a_0. The link drops a_1 (and v_1) as dead, so
// the final IL and the link's code give r = a_0.yyxx. The code
// SCCompileShader makes from the same final IL keeps refract, whose test
// of k = 1 - eta^2 (1 - dot(n, x)^2) against 0 sets the predicate from
// the input the link dropped, through a scalar multiply by the constant
// eta. Whatever that input holds, the loop overwrites r; the evaluator
// cannot follow a decision on a value nothing gave, so that run may stop
// there, but only naming the fetch of the attribute nothing is bound to,
// which is how the random program sweep tells the limit from a fault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

// The unused initialised global moves refract's multiply by eta into the
// scalar unit's constant form.
constexpr const char* kBody =
    "vec2 g = vec2(0.5, 0.25);\n"
    "vec4 overwritten(vec2 x, vec2 y) {\n"
    "  vec4 r = cos(refract(x.yyyx, normalize(vec4(-0.375, -0.125, 0.0, -2.75)), -2.75));\n"
    "  for (int i = 0; i < 2; i++) r = y.yyxx;\n"
    "  return r;\n"
    "}\n";

struct DroppedInputCase {
  const char* name;
  std::string vertex;
  std::string fragment;
  const char* stage;  // the stage that decides on the dropped input
};

void PrintTo(const DroppedInputCase& c, std::ostream* os) { *os << c.name; }

const DroppedInputCase kCases[] = {
    {"Vertex100",
     std::string("attribute vec4 pos;\nattribute vec2 a_0;\nattribute vec2 a_1;\nvarying vec4 v;\n") + kBody +
         "void main() {\n  v = overwritten(a_1, a_0);\n  gl_Position = pos;\n}\n",
     "precision highp float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n", "vertex"},
    {"Vertex300",
     std::string("#version 300 es\nin vec4 pos;\nin vec2 a_0;\nin vec2 a_1;\nout vec4 v;\n") + kBody +
         "void main() {\n  v = overwritten(a_1, a_0);\n  gl_Position = pos;\n}\n",
     "#version 300 es\nprecision highp float;\nin vec4 v;\nout vec4 o_colour;\nvoid main() { o_colour = v; }\n",
     "vertex"},
    {"Fragment100",
     "attribute vec4 pos;\nattribute vec2 a_0;\nattribute vec2 a_1;\nvarying vec2 v_0;\nvarying vec2 v_1;\n"
     "void main() {\n  v_0 = a_0;\n  v_1 = a_1;\n  gl_Position = pos;\n}\n",
     std::string("precision highp float;\nvarying vec2 v_0;\nvarying vec2 v_1;\n") + kBody +
         "void main() { gl_FragColor = overwritten(v_1, v_0); }\n",
     "fragment"},
    {"Fragment300",
     "#version 300 es\nin vec4 pos;\nin vec2 a_0;\nin vec2 a_1;\nout vec2 v_0;\nout vec2 v_1;\n"
     "void main() {\n  v_0 = a_0;\n  v_1 = a_1;\n  gl_Position = pos;\n}\n",
     std::string("#version 300 es\nprecision highp float;\nin vec2 v_0;\nin vec2 v_1;\nout vec4 o_colour;\n") + kBody +
         "void main() { o_colour = overwritten(v_1, v_0); }\n",
     "fragment"},
};

// a_0 = (0.5, -1.25): r = a_0.yyxx = (-1.25, -1.25, 0.5, 0.5); a_1 is
// given but the link binds it to nothing.
const NamedValues kAttributes = {{"pos", {0, 0, 0, 1}}, {"a_0", {0.5f, -1.25f}}, {"a_1", {3, 4}}};
const Vec4 kColour = {-1.25f, -1.25f, 0.5f, 0.5f};

class DecisionOnADroppedInput : public ::testing::TestWithParam<DroppedInputCase> {};

TEST_P(DecisionOnADroppedInput, ColourOrAStopThatNamesTheUnboundFetch) {
  const DroppedInputCase& c = GetParam();
  const FinalILRun il = RunFinalIL(c.vertex, c.fragment, FinalILInputs{{}, kAttributes, {}});
  ASSERT_TRUE(il.ok) << il.Describe();
  EXPECT_EQ(il.Colour(0), kColour) << il.Describe();
  const MachineCodeRun link = RunMachineCode(c.vertex, c.fragment, {}, kAttributes, CodeOrigin::kLink);
  ASSERT_TRUE(link.ok) << link.Describe();
  EXPECT_EQ(link.Colour(0), kColour) << link.Describe();
  const MachineCodeRun level = RunMachineCode(c.vertex, c.fragment, {}, kAttributes, CodeOrigin::kILLevel);
  if (level.ok) {
    EXPECT_EQ(level.Colour(0), kColour) << level.Describe();
    return;
  }
  const std::string& e = level.error;
  EXPECT_EQ(e.rfind(std::string(c.stage) + " stage: ", 0), 0u) << e;
  EXPECT_NE(e.find("sets the predicate or kills from a value nothing gave ("), std::string::npos) << e;
  EXPECT_NE(e.find("(vertex fetch of fetch constant "), std::string::npos) << e;
  EXPECT_NE(e.find(", to which no attribute is bound)"), std::string::npos) << e;
}

INSTANTIATE_TEST_SUITE_P(Cases, DecisionOnADroppedInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DroppedInputCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
