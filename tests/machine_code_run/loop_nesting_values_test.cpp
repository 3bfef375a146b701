// Loops nested four deep, the most the target runs, counting a called
// function's loops inside the loops around the call: they build and
// compute their counts (five deep is refused by name, see the driver-entry
// tests).
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

TEST(LoopNesting, FourDeepThroughACallComputesItsCount) {
  // With u_n = 2 each call adds 2 x 2 = 4 and main calls it 2 x 2 times;
  // a.x starts the sum.
  const char declarations[] =
      "uniform int u_n;\n"
      "float f(float x) { for (int p = 0; p < u_n; p++) { int q = 0; do { x += 1.0; q++; } while (q < u_n); }"
      " return x; }\n";
  const char body[] =
      "  float s = a.x;\n"
      "  for (int i = 0; i < u_n; i++) { int j = 0; while (j < u_n) { s += f(0.0); j++; } }\n"
      "  r = vec4(s, float(u_n), 0.0, 1.0);";
  ExpectColoursInEveryStage(declarations, body,
                            {{{{"u_n", {2}}}, {{"a", {0.5f, 0, 0, 0}}}, {16.5f, 2, 0, 1}},
                             {{{"u_n", {3}}}, {{"a", {0.5f, 0, 0, 0}}}, {81.5f, 3, 0, 1}}});
}

}  // namespace
}  // namespace vxtest
