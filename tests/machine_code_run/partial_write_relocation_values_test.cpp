// A scalar write of one channel whose previous value sits in another
// register than its result, in a schedule group that also reads the
// result's register, is moved through the partial-write register: the
// instruction computes into that register and a copy takes its channels
// back. The copy is plain: the negate of the instruction's first input
// (the constant of a subtract, r.y -= k) and its clamp and shift belong to
// the instruction alone. Met in unrolled loops whose counter is read in a
// subtraction and as an index, in both stages and both language versions.
#include <gtest/gtest.h>

#include <string>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// u_a = (1, 0.5), (2, 1), (4, 2), (8, 4); a loop of u_n trips first.
const NamedValues kUniforms = {
    {"u_n", {5}},
    {"u_a", {1, 0.5f, 2, 1, 4, 2, 8, 4}},
};
const char* const kDeclarations = "uniform int u_n; uniform vec2 u_a[4];\n";
// The run-time count in the form ES 1.00 allows: a constant bound, left by a
// break at u_n (five trips).
const char* const kCount = "  for (int g = 0; g < 8; g++) {\n    if (g >= u_n) break;\n    r.x += 1.0;\n  }\n";

class PartialWriteRelocation : public ::testing::TestWithParam<BodyCase> {};

TEST_P(PartialWriteRelocation, CopiesTheResultBackAsComputed) {
  ExpectColoursInEveryStage(kDeclarations, std::string("  r = vec4(0.0, a.y, 0.0, 0.0);\n") + kCount + GetParam().body,
                            {{kUniforms, {{"a", {0.5f, 2, 0, 0}}}, GetParam().colour}});
}

const BodyCase kCases[] = {
    // t = 0, 0.25, 0.5, 0.75: r.y = 2 - (0 + 0.125 + 0.25 + 0.375) = 1.25;
    // r.zw adds all of u_a: (15, 7.5); r.x counted 5.
    {"FloatCounterSubtractedAndIndexing",
     "  for (float t = 0.0; t < 1.0; t += 0.25) {\n    r.y -= t * 0.5;\n    r.zw += u_a[int(t * 4.0)];\n  }",
     {5, 1.25f, 15, 7.5f}},
    // The same written out as r.y = r.y - t * 0.5.
    {"SubtractWrittenOut",
     "  for (float t = 0.0; t < 1.0; t += 0.25) {\n    r.y = r.y - t * 0.5;\n    r.zw += u_a[int(t * 4.0)];\n  }",
     {5, 1.25f, 15, 7.5f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, PartialWriteRelocation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
