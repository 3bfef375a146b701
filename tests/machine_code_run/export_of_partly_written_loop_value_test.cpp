// The colour (or varying) is a value a loop writes in part and an inner loop
// may overwrite whole: the channels the partial write leaves alone come from
// the loop's phi, and moving the output's write up to where those channels
// are computed must not leave the partial write reading a value that went.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct PartlyWrittenCase {
  const char* name;
  const char* body;
  Vec4 a;
  int innerTrips;
  // The colour with no inner trip; with innerTrips trips it is u_2.
  Vec4 untouched;
};

TEST(ExportOfPartlyWrittenLoopValue, KeepsTheChannelsTheLoopLeavesAlone) {
  const PartlyWrittenCase cases[] = {
      // Each trip writes x, y and w from a; z keeps its 3.0 from before.
      {"x, y and w from a", "  r = vec4(a.xy, 3.0, 2.0);\n  for (int i = 0; i < 3; i++) {\n"
       "    r.xyw = vec3(a.xy, 1.0);\n    for (int j = 0; j < u_n; j++) { r = u_2; }\n  }",
       {0.5f, 0.25f, 0, 0}, 1, {0.5f, 0.25f, 3.0f, 1.0f}},
      // reflect(I, N) = I - 2 dot(N, I) N with I = (-2.25, 1, -1.5) and
      // N = a.yxy = (0, 1, 0): dot = 1, so (-2.25, -1, -1.5), negated
      // (2.25, 1, 1.5) into x, y and w; z keeps 0.75.
      {"a negated reflect", "  r = vec4(a.x, a.y, 0.75, 2.0);\n  for (int i = 0; i < 3; i++) {\n"
       "    r.xyw = -reflect(vec3(-2.25, 1.0, -1.5), a.yxy);\n    int n = 0;\n"
       "    while (n < u_n) { n++; r = u_2; }\n  }",
       {1.0f, 0, 0, 0}, 2, {2.25f, 1.0f, 0.75f, 1.5f}},
  };
  const Vec4 u2 = {-1, -2, -4, -8};
  for (const PartlyWrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NamedValues a = {{"a", {c.a[0], c.a[1], c.a[2], c.a[3]}}};
    ExpectColoursInEveryStage("uniform int u_n;\nuniform vec4 u_2;\n", c.body,
                              {{{{"u_n", {0}}, {"u_2", {u2[0], u2[1], u2[2], u2[3]}}}, a, c.untouched},
                               {{{"u_n", {static_cast<float>(c.innerTrips)}}, {"u_2", {u2[0], u2[1], u2[2], u2[3]}}}, a, u2}});
  }
}

}  // namespace
}  // namespace vxtest
