// Loops whose body leaves on every path, through an if whose condition the
// compiler knows and whose live side is itself an if that breaks on both
// sides: nothing follows the known if, and folding it to its live side once
// refused these programs as internal errors. Each colour is the value worked
// out by hand, for a uniform on either side of the inner test.
#include <gtest/gtest.h>

#include "support/machine_code_run.h"

namespace vxtest {
namespace {

struct BreakCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  float u;
  Vec4 colour;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class AllPathsBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(AllPathsBreak, ColourIsWorkedOutValue) {
  const BreakCase& c = GetParam();
  ForEachCodeOrigin(c.vertex, c.fragment, {{"u", {c.u}}}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}},
                    [&](const MachineCodeRun& run) {
                      ASSERT_TRUE(run.ok) << run.Describe();
                      const Vec4 got = run.Colour(0);
                      for (int k = 0; k < 4; ++k)
                        EXPECT_EQ(got[k], c.colour[k]) << "channel " << k << "\n" << run.Describe();
                    });
}

const char kPassPosition[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";

// k is 1.0, so the first pass takes the then side and leaves the loop there
// with c = 1 when u > 0.5 and c = 0.5 otherwise.
const char kFragment100[] =
    "precision mediump float; uniform float u;\n"
    "void main() {\n"
    "  vec4 c = vec4(0.0); float k = 1.0;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    if (k > 0.0) { if (u > 0.5) { c = vec4(1.0); break; } else { c = vec4(0.5); break; } }\n"
    "    else { break; }\n"
    "  }\n"
    "  gl_FragColor = c;\n"
    "}\n";

const char kVertex300[] = "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
// The same shape in a while loop; the colour's alpha is 1 on both paths.
const char kFragment300[] =
    "#version 300 es\nprecision mediump float; uniform float u; out vec4 o;\n"
    "void main() {\n"
    "  vec3 c = vec3(0.25); int n = 2;\n"
    "  while (true) {\n"
    "    if (n == 2) { if (u > 0.5) { c = vec3(0.75); break; } else { c = vec3(0.125); break; } }\n"
    "    else { c = vec3(0.0); break; }\n"
    "  }\n"
    "  o = vec4(c, 1.0);\n"
    "}\n";

// The vertex stage computes the varying the same way: 2 when u > 0.5, else 3.
const char kVertexLoop[] =
    "attribute vec4 pos; uniform float u; varying float v;\n"
    "void main() {\n"
    "  float r = 0.0; float k = 1.0;\n"
    "  for (int i = 0; i < 3; i++) {\n"
    "    if (k > 0.0) { if (u > 0.5) { r = 2.0; break; } else { r = 3.0; break; } }\n"
    "    else { break; }\n"
    "  }\n"
    "  v = r; gl_Position = pos;\n"
    "}\n";
const char kFragmentVarying[] = "precision mediump float; varying float v; void main() { gl_FragColor = vec4(v); }\n";

const BreakCase kCases[] = {
    {"Fragment100InnerThen", kPassPosition, kFragment100, 0.75f, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"Fragment100InnerElse", kPassPosition, kFragment100, 0.25f, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"Fragment300InnerThen", kVertex300, kFragment300, 0.75f, {0.75f, 0.75f, 0.75f, 1.0f}},
    {"Fragment300InnerElse", kVertex300, kFragment300, 0.25f, {0.125f, 0.125f, 0.125f, 1.0f}},
    {"Vertex100InnerThen", kVertexLoop, kFragmentVarying, 0.75f, {2.0f, 2.0f, 2.0f, 2.0f}},
    {"Vertex100InnerElse", kVertexLoop, kFragmentVarying, 0.25f, {3.0f, 3.0f, 3.0f, 3.0f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, AllPathsBreak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
