// Sixteen vectors computed up front and each read once more only after
// all of them exist, in both stages and both versions, through the final
// IL and both machine codes: the program keeps many values live at once
// and must build and compute its value.
//
// t_k = a * u_x + k for k = 0 to 15, and r sums t_k * t_(15-k) for k = 0
// to 7. Per lane, with x = a * u_x, that is 8x^2 + 120x + 280 (the sum of
// k(15 - k) over k = 0..7 is 15 * 28 - 140 = 280). The input a is
// (0.5, -1, 2, 0.25); the colours are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

TEST(ManyLiveValues, SixteenVectorsLiveAtOnce) {
  std::string body;
  for (int k = 0; k < 16; ++k)
    body += "  vec4 t" + std::to_string(k) + " = a * u_x + vec4(" + std::to_string(k) + ".0);\n";
  body += "  r = vec4(0.0);\n";
  for (int k = 0; k < 8; ++k) body += "  r += t" + std::to_string(k) + " * t" + std::to_string(15 - k) + ";\n";
  const std::vector<ColourRun> runs = {
      // x = a: 8 * 0.25 + 60 + 280, 8 - 120 + 280, 32 + 240 + 280,
      // 8 * 0.0625 + 30 + 280
      {{{"u_x", {1}}}, {{"a", {0.5f, -1, 2, 0.25f}}}, {342, 168, 552, 310.5f}},
      // x = 0: 280 in every lane
      {{{"u_x", {0}}}, {{"a", {0.5f, -1, 2, 0.25f}}}, {280, 280, 280, 280}},
      // x = -a: 2 - 60 + 280, 8 + 120 + 280, 32 - 240 + 280, 0.5 - 30 + 280
      {{{"u_x", {-1}}}, {{"a", {0.5f, -1, 2, 0.25f}}}, {222, 408, 72, 250.5f}},
  };
  ExpectColoursInEveryStage("uniform float u_x;\n", body, runs);
}

}  // namespace
}  // namespace vxtest
