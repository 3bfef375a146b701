// Channel writes of a vector in an inner loop of constant trip count, under an
// outer loop: once the loops are unrolled, every trip but the last writes
// channels of r that the next trip writes again, and the next trip keeps only
// r's other channels. Such a write is dead, but it may still be issued in the
// same instruction word as the live one; it must never land in the live
// write's register channel. The programs read no input, so in the link's code
// the trips' values become literal constants.
//
// Each row starts from r = vec4(0.5); w runs 0, 1 (, 2), so the channels the
// inner loop writes end with the last trip's value of w. The colours are
// worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct DeadWriteCase {
  const char* name;
  // The inner loop's bound and the statement it runs for w.
  const char* trips;
  const char* write;
  // Whether the outer loop breaks after its first trip.
  bool breaks;
  Vec4 colour;
};

void PrintTo(const DeadWriteCase& c, std::ostream* os) { *os << c.name; }

const DeadWriteCase kCases[] = {
    // The last of two trips leaves w = 1 in z.
    {"ZTwoTrips", "2", "r.z = float(w);", true, {0.5f, 0.5f, 1.0f, 0.5f}},
    // Three trips: w = 2.
    {"ZThreeTrips", "3", "r.z = float(w);", true, {0.5f, 0.5f, 2.0f, 0.5f}},
    // The outer loop runs both its trips; the second sets z to 1 again.
    {"ZTwoTripsNoBreak", "2", "r.z = float(w);", false, {0.5f, 0.5f, 1.0f, 0.5f}},
    // x: w + 0.25 for w = 1, then 2.
    {"XTwoTrips", "2", "r.x = float(w) + 0.25;", true, {1.25f, 0.5f, 0.5f, 0.5f}},
    {"XThreeTrips", "3", "r.x = float(w) + 0.25;", true, {2.25f, 0.5f, 0.5f, 0.5f}},
    // y and w: (w, 2 w) for w = 1, then 2.
    {"YWTwoTrips", "2", "r.yw = vec2(float(w), 2.0 * float(w));", true, {0.5f, 1.0f, 0.5f, 2.0f}},
    {"YWThreeTrips", "3", "r.yw = vec2(float(w), 2.0 * float(w));", true, {0.5f, 2.0f, 0.5f, 4.0f}},
};

class DeadChannelWriteInLoop : public ::testing::TestWithParam<DeadWriteCase> {};

TEST_P(DeadChannelWriteInLoop, ColourIsLastTripsValue) {
  const DeadWriteCase& c = GetParam();
  const std::string body = std::string("  r = vec4(0.5);\n  for (int i = 0; i < 2; i++) {\n    int w_n = 0;\n") +
                           "    while (w_n < " + c.trips + ") { int w = w_n; w_n++; " + c.write + " }\n" +
                           (c.breaks ? "    break;\n" : "") + "  }\n";
  ExpectColoursInEveryStage("", body, {{{}, {{"a", {0.0f, 0.0f, 0.0f, 0.0f}}}, c.colour}});
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, DeadChannelWriteInLoop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeadWriteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vxtest
