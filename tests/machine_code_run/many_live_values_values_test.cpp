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

#include "support/pair_link.h"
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

// n vectors t_k = a + k that a loop of u_n passes carries, each pass
// t_k = t_k * u_x + t_(k+1), the last one reading t_0 as the pass left it;
// r sums them. All n stay live across the loop's way back.
std::string CarriedVectors(int n) {
  std::string body;
  for (int k = 0; k < n; ++k) body += "  vec4 t" + std::to_string(k) + " = a + vec4(" + std::to_string(k) + ".0);\n";
  body += "  for (int i = 0; i < u_n; i++) {\n";
  for (int k = 0; k < n; ++k)
    body += "    t" + std::to_string(k) + " = t" + std::to_string(k) + " * u_x + t" + std::to_string((k + 1) % n) + ";\n";
  body += "  }\n  r = vec4(0.0);\n";
  for (int k = 0; k < n; ++k) body += "  r += t" + std::to_string(k) + ";\n";
  return body;
}

// With u_x = 0 each pass shifts the vectors by one: after p passes of 48
// vectors the sum is 48a + (0 + 1 + ... + 47) + p = 48a + 1128 + p, with
// 48a = (24, -48, 96, 12).
TEST(ManyLiveValues, FortyEightVectorsCarriedByALoop) {
  const std::vector<float> a = {0.5f, -1, 2, 0.25f};
  const std::vector<ColourRun> runs = {
      {{{"u_x", {0}}, {"u_n", {0}}}, {{"a", a}}, {1152, 1080, 1224, 1140}},
      {{{"u_x", {0}}, {"u_n", {1}}}, {{"a", a}}, {1153, 1081, 1225, 1141}},
      {{{"u_x", {0}}, {"u_n", {2}}}, {{"a", a}}, {1154, 1082, 1226, 1142}},
  };
  ExpectColoursInEveryStage("uniform float u_x;\nuniform int u_n;\n", CarriedVectors(48), runs);
}

// 64 vectors live across the loop need more than the target's 64
// registers, and the target has no scratch memory to spill to: the stage
// is refused by name.
TEST(ManyLiveValues, SixtyFourCarriedVectorsAreRefusedByName) {
  for (const ProgramStage s : {ProgramStage{false, true}, ProgramStage{true, false}}) {
    std::string vertex, fragment;
    StagePrograms(s, "uniform float u_x;\nuniform int u_n;\n", CarriedVectors(64), vertex, fragment);
    const PairLinkResult link = LinkPair(vertex, fragment);
    EXPECT_FALSE(link.Built());
    EXPECT_NE(link.linkLog.find(std::string(s.vertex ? "Vertex" : "Fragment") +
                                " shader failed: the back end failed with result 3 (register allocation failed)"),
              std::string::npos)
        << link.linkLog;
  }
}

}  // namespace
}  // namespace vxtest
