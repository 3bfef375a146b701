// Returns from main and from helpers followed by code that decides
// something (an if, a select, a loop's test, a do-while's test), in both
// stages and both versions, through the final IL and both machine codes.
// After a return the rest of the function must neither write nor decide:
// its conditions would read values whose writes the return skipped.
//
// The runs give u_x, u_n and the input a = (0.5, -1, 2, 0.25); the colours
// are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct ReturnRun {
  float x;
  float n;
  Vec4 colour;
};

struct ReturnForm {
  const char* name;
  const char* functions;
  // "$RETURN" hands r on and returns from main.
  const char* body;
  std::vector<ReturnRun> runs;
};

void PrintTo(const ReturnForm& f, std::ostream* os) { *os << f.name; }

const char kUniforms[] = "uniform float u_x; uniform int u_n;\n";

// a, 2a, 3a and 4a.
constexpr Vec4 kA = {0.5f, -1, 2, 0.25f};
constexpr Vec4 k2A = {1, -2, 4, 0.5f};
constexpr Vec4 k3A = {1.5f, -3, 6, 0.75f};
constexpr Vec4 k4A = {2, -4, 8, 1};

const ReturnForm kForms[] = {
    {"ReturnThenIf", "",
     "  r = a;\n  if (u_x > 0.0) { r = vec4(1.0, 2.0, 3.0, 4.0); $RETURN }\n  if (u_n > 0) { r += a; }\n",
     {{1, 1, {1, 2, 3, 4}}, {-1, 1, k2A}, {-1, 0, kA}}},
    {"ReturnThenSelect", "",
     "  if (u_x > 0.0) { r = vec4(1.0, 2.0, 3.0, 4.0); $RETURN }\n  r = u_n > 0 ? a * 2.0 : a;\n",
     {{1, 1, {1, 2, 3, 4}}, {-1, 1, k2A}, {-1, 0, kA}}},
    {"ReturnThenLoopOfUniformTrips", "",
     "  if (u_x > 0.0) { r = vec4(9.0); $RETURN }\n  r = vec4(0.0);\n  for (int i = 0; i < u_n; i++) r += a;\n",
     {{1, 3, {9, 9, 9, 9}}, {-1, 3, k3A}, {-1, 0, {0, 0, 0, 0}}}},
    // The do-while's counter is declared after the return.
    {"ReturnThenDoWhile", "",
     "  if (u_x > 0.0) { r = a; $RETURN }\n  int k = 0;\n  r = vec4(0.0);\n  do { r += a; k++; } while (k < u_n);\n",
     {{1, 3, kA}, {-1, 3, k3A}, {-1, 1, kA}}},
    // The return leaves the loop in its second pass; the do-while's test
    // would read the counter after it.
    {"ReturnInDoWhile", "",
     "  r = vec4(0.0);\n  int i = 0;\n  do { r += a; i++; if (i == 2) { r.w = 7.0; $RETURN } } while (i < u_n);\n"
     "  r.w = -1.0;\n",
     {{0, 5, {1, -2, 4, 7}}, {0, 1, {0.5f, -1, 2, -1}}}},
    {"ReturnInForThenIf", "",
     "  r = vec4(0.0);\n  for (int i = 0; i < 4; i++) { if (float(i) >= u_x) { $RETURN } r += a; }\n"
     "  if (r.x > 100.0) r = vec4(-1.0);\n",
     {{2, 0, k2A}, {9, 0, k4A}}},
    // f(x): 2 above 1, else 3x less 1 when that is above 1, else 3x.
    {"HelperReturnsThenDecides",
     "float f(float x) { if (x > 1.0) return 2.0; float y = x * 3.0; if (y > 1.0) { y = y - 1.0; } return y; }\n",
     "  r = vec4(f(u_x), f(0.5), f(0.25), 1.0);\n", {{2, 0, {2, 0.5f, 0.75f, 1}}, {0.25f, 0, {0.75f, 0.5f, 0.75f, 1}}}},
    // A return in a helper's loop, then a loop of its own after it.
    {"HelperReturnsFromALoopThenLoops",
     "float g(float x) { float s = 0.0; for (int i = 0; i < 4; i++) { if (s >= x) return s; s += 1.0; }\n"
     "  for (int j = 0; j < 2; j++) s += 0.5; return s; }\n",
     "  r = vec4(g(u_x), g(9.0), 0.0, 1.0);\n", {{2, 0, {2, 5, 0, 1}}, {-1, 0, {0, 5, 0, 1}}}},
};

class EarlyReturns : public ::testing::TestWithParam<ReturnForm> {};

TEST_P(EarlyReturns, ColourIsWorkedOutValue) {
  const ReturnForm& f = GetParam();
  std::vector<ColourRun> runs;
  for (const ReturnRun& r : f.runs) {
    runs.push_back({{{"u_x", {r.x}}, {"u_n", {r.n}}}, {{"a", {kA[0], kA[1], kA[2], kA[3]}}}, r.colour});
  }
  ExpectColoursInEveryStage(std::string(kUniforms) + f.functions, f.body, runs);
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, EarlyReturns, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<ReturnForm>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
