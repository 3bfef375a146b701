// Thirty-nine vectors live across a loop whose body writes a float array of
// sixteen at two run-time indices, in both stages and both versions,
// through the final IL and both machine codes. About fifty-eight values are
// live at once, fewer than the target's 64 registers, so the program must
// build. The first write's sixteen new elements stay inside the loop's
// block: the scheduler gave them the lowest registers of its pool, which
// the vectors live across the block could then not take, and the stage
// was refused with register allocation failed although no point needs more
// than 64 registers. The compile now retries with the whole allocation left
// to the global allocator.
//
// t_k = a + k for k = 0 to 38, e[k] = k, and each of u_n passes adds 1 to
// e[u_i] and 2 to e[u_j]. r = t_0 + ... + t_38 = 39a + 741 (0 + 1 + ... +
// 38 = 38 * 39 / 2), and r.x gets e[0] * 0 + ... + e[15] * 15 on top: the
// squares 0 to 15 sum to 15 * 16 * 31 / 6 = 1240, and the passes add
// u_n * (u_i + 2 * u_j). With a = (0.5, -1, 2, 0.25), 39a = (19.5, -39, 78,
// 9.75), so r = (2000.5 + u_n * (u_i + 2 * u_j), 702, 819, 750.75).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

std::string CarriedBesideRunTimeWrites() {
  std::string body = "  float e[16];\n  for (int k = 0; k < 16; k++) e[k] = float(k);\n";
  for (int k = 0; k < 39; ++k) body += "  vec4 t" + std::to_string(k) + " = a + vec4(" + std::to_string(k) + ".0);\n";
  body += "  for (int p = 0; p < u_n; p++) {\n    e[u_i] += 1.0;\n    e[u_j] += 2.0;\n  }\n  r = vec4(0.0);\n";
  for (int k = 0; k < 39; ++k) body += "  r += t" + std::to_string(k) + ";\n";
  body += "  for (int k = 0; k < 16; k++) r.x += e[k] * float(k);\n";
  return body;
}

TEST(CarriedValuesBesideRunTimeWrites, ThirtyNineVectorsAndAnArrayWrittenTwice) {
  const std::vector<float> a = {0.5f, -1, 2, 0.25f};
  const std::vector<ColourRun> runs = {
      // no pass: the array keeps 0 to 15
      {{{"u_n", {0}}, {"u_i", {3}}, {"u_j", {5}}}, {{"a", a}}, {2000.5f, 702, 819, 750.75f}},
      // one pass: e[3] + 1, e[5] + 2, so 3 + 10 more
      {{{"u_n", {1}}, {"u_i", {3}}, {"u_j", {5}}}, {{"a", a}}, {2013.5f, 702, 819, 750.75f}},
      // two passes on one element: e[7] + 6, so 42 more
      {{{"u_n", {2}}, {"u_i", {7}}, {"u_j", {7}}}, {{"a", a}}, {2042.5f, 702, 819, 750.75f}},
      // the last and the first element, three passes: 3 * (15 + 0)
      {{{"u_n", {3}}, {"u_i", {15}}, {"u_j", {0}}}, {{"a", a}}, {2045.5f, 702, 819, 750.75f}},
  };
  ExpectColoursInEveryStage("uniform int u_n;\nuniform int u_i;\nuniform int u_j;\n", CarriedBesideRunTimeWrites(),
                            runs);
}

}  // namespace
}  // namespace vxtest
