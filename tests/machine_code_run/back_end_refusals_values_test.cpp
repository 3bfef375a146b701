// Valid programs the back end once refused as unsupported operands or
// internal errors: all() and any() of a swizzle that reads fewer components
// than its vector holds (in selects, under ifs and loops), a comparison of a
// swizzle that reads more components than its vector holds, a loop index
// into a swizzle, refract on vec2, an array index that is constant once
// constants are propagated, and many inlined calls. Each program runs in both
// stages and both language versions, through the final IL and both machine
// codes, and every colour is worked out by hand from the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pair_link.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct RefusedCase {
  const char* name;
  // Declarations before main, then statements computing vec4 r from the
  // vector a and the uniforms.
  std::string declarations;
  std::string body;
  std::vector<ColourRun> runs;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class BackEndRefusals : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BackEndRefusals, EveryStageComputesTheSourceValue) {
  const RefusedCase& c = GetParam();
  ExpectColoursInEveryStage(c.declarations, c.body, c.runs);
}

const std::vector<float> kA0 = {0.0f, 0.0f, 0.0f, 0.0f};

// f0(a) = a and f(i)(a) = f(i-1)(a) + f(i-1)(a * 2.0): f11 makes 2,048 leaf
// calls at depth 12 and equals 3^11 a = 177147 a.
std::string CallTree() {
  std::string s = "float f0(float a) { return a; }\n";
  for (int i = 1; i <= 11; ++i) {
    const std::string f = "f" + std::to_string(i);
    const std::string g = "f" + std::to_string(i - 1);
    s += "float " + f + "(float a) { return " + g + "(a) + " + g + "(a * 2.0); }\n";
  }
  return s;
}

const RefusedCase kCases[] = {
    // all(x, x, z): (1, 1, 0) is false, (1, 1, 1) true.
    {"AllOfANarrowerSwizzleSelectsAMatrix",
     "uniform bvec4 ub;\n",
     "  mat3 m = all(ub.xxz) ? mat3(1.5) : mat3(0.75);\n"
     "  r = vec4(m[0][0], m[1][1], m[0][1], 1.0);",
     {{{{"ub", {1.0f, 1.0f, 0.0f, 1.0f}}}, {{"a", kA0}}, {0.75f, 0.75f, 0.0f, 1.0f}},
      {{{"ub", {1.0f, 0.0f, 1.0f, 0.0f}}}, {{"a", kA0}}, {1.5f, 1.5f, 0.0f, 1.0f}}}},
    // (1.875, 0, 0.125) * 1.125 >= -u: for u = 0 all three hold and every
    // inner loop breaks after one pass (n = 4); for u.y = -1 the y test fails,
    // all(yz) is false and every inner loop runs three passes (n = 12).
    {"NestedLoopsBreakOnAllOfAComparison",
     "uniform vec3 u15;\n",
     "  bvec3 v16 = greaterThanEqual(vec3(1.875, 0.0, 0.125) * vec3(1.125), -u15);\n"
     "  float n = 0.0;\n"
     "  for (int i = 0; i < 4; i++) for (int j = 0; j < 3; j++)\n"
     "    if (true || v16.y) { n += 1.0; if (all(v16.yz)) break; }\n"
     "  r = vec4(n / 16.0, 0.0, 0.0, 1.0);",
     {{{{"u15", {0.0f, 0.0f, 0.0f}}}, {{"a", kA0}}, {0.25f, 0.0f, 0.0f, 1.0f}},
      {{{"u15", {0.0f, -1.0f, 0.0f}}}, {{"a", kA0}}, {0.75f, 0.0f, 0.0f, 1.0f}}}},
    // In the else side ub.x is false, so all(w, z, x) is too.
    {"AllOfASwizzleInAnElse",
     "uniform bvec4 ub;\n",
     "  r = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "  if (ub.x) { r.x = 1.0; } else { if (all(ub.wzx)) { r.y = 1.0; } else { r.z = 1.0; } }",
     {{{{"ub", {1.0f, 0.0f, 0.0f, 0.0f}}}, {{"a", kA0}}, {1.0f, 0.0f, 0.0f, 1.0f}},
      {{{"ub", {0.0f, 1.0f, 1.0f, 1.0f}}}, {{"a", kA0}}, {0.0f, 0.0f, 1.0f, 1.0f}}}},
    // any(y, z) breaks after the first pass (0.25), else two passes (0.5).
    {"LoopBreaksOnAnyOfASwizzle",
     "uniform bvec3 uv7;\n",
     "  float n = 0.0;\n"
     "  for (int i = 0; i < 2; i++) { n += 0.25; if (any(uv7.yz)) break; }\n"
     "  r = vec4(n, 0.0, 0.0, 1.0);",
     {{{{"uv7", {1.0f, 0.0f, 0.0f}}}, {{"a", kA0}}, {0.5f, 0.0f, 0.0f, 1.0f}},
      {{{"uv7", {0.0f, 0.0f, 1.0f}}}, {{"a", kA0}}, {0.25f, 0.0f, 0.0f, 1.0f}}}},
    // v = 3; any(z, z) true adds int(3.0) / 4 = 0, false adds 3 + 3.
    {"SelectOnAnyOfARepeatedComponent",
     "uniform bvec3 uf10; uniform ivec2 uf11;\n",
     "  int v = 3 + 0 * (-uf11.y);\n"
     "  v += (any(uf10.zz) ? (int(abs(float(v))) / 4) : (v + v));\n"
     "  r = vec4(float(v) / 8.0, 0.0, 0.0, 1.0);",
     {{{{"uf10", {0.0f, 0.0f, 1.0f}}, {"uf11", {0.0f, 5.0f}}}, {{"a", kA0}}, {0.375f, 0.0f, 0.0f, 1.0f}},
      {{{"uf10", {1.0f, 1.0f, 0.0f}}, {"uf11", {0.0f, 5.0f}}}, {{"a", kA0}}, {1.125f, 0.0f, 0.0f, 1.0f}}}},
    // (a.yz)[j] > 2 a.x: for a = (0.5, 2, 0.75) only j = 0 (adds 0.25), for
    // a = (0.25, 0, 0.75) only j = 1 (adds 0.5).
    {"LoopIndexIntoASwizzle",
     "",
     "  float n = 0.0;\n"
     "  for (int i = 0; i < 1; i++) for (int j = 0; j < 2; j++)\n"
     "    { if ((a.yz)[j] > (a.x + a.x)) { n += 0.25 * float(j + 1); } }\n"
     "  r = vec4(n, 0.0, 0.0, 1.0);",
     {{{}, {{"a", {0.5f, 2.0f, 0.75f, 0.0f}}}, {0.25f, 0.0f, 0.0f, 1.0f}},
      {{}, {{"a", {0.25f, 0.0f, 0.75f, 0.0f}}}, {0.5f, 0.0f, 0.0f, 1.0f}}}},
    // u9.yyxx = (2, 2, 1, 1). lessThan(., u15).z is 1 < u15.z; f = 0.5 when
    // it holds, else 1. The equality compares all four components.
    {"ComparisonsOfAWiderSwizzle",
     "uniform bool ub13; uniform vec2 u9; uniform vec4 u15;\n",
     "  float f = 0.0;\n"
     "  if (true || ub13) { bool v14 = (u9.x > u9.x); v14 = !(lessThan(u9.yyxx, u15)).z; f = v14 ? 1.0 : 0.5; }\n"
     "  r = vec4(f, u9.yyxx == u15 ? 1.0 : 0.0, 0.0, 1.0);",
     {{{{"ub13", {0.0f}}, {"u9", {1.0f, 2.0f}}, {"u15", {0.0f, 0.0f, 3.0f, 0.0f}}}, {{"a", kA0}},
       {0.5f, 0.0f, 0.0f, 1.0f}},
      {{{"ub13", {0.0f}}, {"u9", {1.0f, 2.0f}}, {"u15", {2.0f, 2.0f, 0.0f, 0.0f}}}, {{"a", kA0}},
       {1.0f, 0.0f, 0.0f, 1.0f}},
      {{{"ub13", {0.0f}}, {"u9", {1.0f, 2.0f}}, {"u15", {2.0f, 2.0f, 1.0f, 1.0f}}}, {{"a", kA0}},
       {1.0f, 1.0f, 0.0f, 1.0f}}}},
    // I = a.xy, N = (0, 1), eta = a.z. For I = (0.5, -0.25), eta 0.5:
    // d = -0.25, k = 1 - 0.25 (1 - 0.0625) = 0.765625 = 0.875^2, and
    // r = 0.5 I - (0.5 d + 0.875) N = (0.25, -0.875). For I = (1, 0), eta 2:
    // k = 1 - 4 < 0, so r = 0.
    {"RefractOnVec2",
     "",
     "  vec2 t = refract(a.xy, vec2(0.0, 1.0), a.z);\n"
     "  r = vec4(t, 0.0, 1.0);",
     {{{}, {{"a", {0.5f, -0.25f, 0.5f, 0.0f}}}, {0.25f, -0.875f, 0.0f, 1.0f}},
      {{}, {{"a", {1.0f, 0.0f, 2.0f, 0.0f}}}, {0.0f, 0.0f, 0.0f, 1.0f}}}},
    // i is 4 and then 5 once constants are propagated: arr[4] = a.x and
    // arr[5] = a.y, in an array longer than a run-time index selects among.
    {"IndicesConstantOncePropagatedIntoALongArray",
     "",
     "  float arr[40]; int i = 4; arr[i++] = a.x; arr[i++] = a.y;\n"
     "  r = vec4(arr[5], arr[4], 0.0, 1.0);",
     {{{}, {{"a", {0.25f, 0.5f, 0.0f, 0.0f}}}, {0.5f, 0.25f, 0.0f, 1.0f}}}},
    {"TwoThousandInlinedCalls",
     CallTree(),
     "  r = vec4(f11(a.x) / 177147.0, 0.0, 0.0, 1.0);",
     {{{}, {{"a", {1.0f, 0.0f, 0.0f, 0.0f}}}, {1.0f, 0.0f, 0.0f, 1.0f}},
      {{}, {{"a", {0.5f, 0.0f, 0.0f, 0.0f}}}, {0.5f, 0.0f, 0.0f, 1.0f}}}},
};

INSTANTIATE_TEST_SUITE_P(Programs, BackEndRefusals, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// The bound on run-time indices still holds for an index that stays
// run-time: a uniform index into the long array is refused by name, in the
// stage that indexes it.
TEST(BackEndRefusals, ALongArrayAtARunTimeIndexIsStillRefused) {
  for (const ProgramStage s : {ProgramStage{false, true}, ProgramStage{true, false}}) {
    std::string vertex, fragment;
    StagePrograms(s, "uniform int uk;\n",
                  "  float arr[40]; for (int i = 0; i < 40; i++) arr[i] = a.x;\n"
                  "  arr[uk] = a.y; r = vec4(arr[uk + 1], 0.0, 0.0, 1.0);",
                  vertex, fragment);
    const PairLinkResult link = LinkPair(vertex, fragment);
    EXPECT_FALSE(link.Built());
    EXPECT_NE(link.linkLog.find(std::string(s.vertex ? "Vertex" : "Fragment") +
                                " shader failed: the back end failed with result 13 (unsupported operand: indexed "
                                "temporary array of 40 elements read at a run-time index (selects among at most 32))"),
              std::string::npos)
        << link.linkLog;
  }
}

}  // namespace
}  // namespace vxtest
