// A swizzle of a local vector handed to a function as an out or inout
// argument (r.zx, r.yw, v.x): the call's result lands in exactly the named
// channels, in their order, and the other channels keep what was written
// before the call. The calls sit under an if or else, in a loop of one trip
// and in a loop whose trip count is a uniform. Each program runs in both
// stages and both language versions, through both evaluators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct OutArgumentCase {
  const char* name;
  // Statements computing vec4 r from the uniforms t and n and the vector a.
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const OutArgumentCase& c, std::ostream* os) { *os << c.name; }

class SwizzledOutArguments : public ::testing::TestWithParam<OutArgumentCase> {};

constexpr char kFunctions[] =
    "uniform float t;\n"
    "uniform int n;\n"
    "struct S { float x; vec2 y; };\n"
    "void pairOut(float k, out vec2 p) { p = vec2(k, k + 1.0); }\n"
    "void twiceIn(float k, inout vec2 p) { p = p * 2.0 + vec2(k, -k); }\n"
    "void oneOut(out float p) { p = -2.125; }\n"
    "void fill(float k, out vec2 p, out S s) { s = S(0.75, vec2(k, 1.0)); p = vec2(k, s.y.y); }\n"
    "vec2 moveIndex(out int k) { k = 1; return vec2(2.5, -0.75); }\n";

TEST_P(SwizzledOutArguments, EveryStageComputesTheSourceValue) {
  const OutArgumentCase& c = GetParam();
  ExpectColoursInEveryStage(kFunctions, c.body, c.runs);
}

NamedValues Uniforms(float t, int n) { return {{"t", {t}}, {"n", {static_cast<float>(n)}}}; }

const OutArgumentCase kCases[] = {
    // The shape of the sweep's program: r.wx written under the else, then
    // r.zx filled by a call with an out structure in a loop of one trip.
    {"OutZXWithAStructureInAOneTripWhileUnderElse",
     "  r = vec4(0.0, 0.25, 0.0, 0.5);\n"
     "  if (a.x > t) {\n"
     "    r.y = 1.0;\n"
     "  } else {\n"
     "    r.wx = vec2(2.0);\n"
     "    int w_n = 0;\n"
     "    while (w_n < 1) {\n"
     "      w_n++;\n"
     "      S s = S(-0.875, vec2(0.125, -2.375));\n"
     "      fill(a.y, r.zx, s);\n"
     "      r.y += s.x;\n"
     "    }\n"
     "  }",
     {
         // else: r = (2, 0.25, 0, 2); p = (-2.125, 1) gives z = -2.125 and
         // x = 1; y = 0.25 + 0.75.
         {Uniforms(0.25f, 0), {{"a", {0, -2.125f, 0, 0}}}, {1, 1, -2.125f, 2}},
         // if: only y = 1.
         {Uniforms(0.25f, 0), {{"a", {1, -2.125f, 0, 0}}}, {0, 1, 0, 0.5f}},
     }},
    // The same with r.wx converted from the uniform int, and a return under
    // a uniform if after it that hands r on before r.zx is written again.
    {"OutZXUnderElseThenAReturnUnderAnIf",
     "  r = vec4(0.0, 0.5, 1.0, 1.5);\n"
     "  if (a.x > t) {\n"
     "    r.y = 1.0;\n"
     "  } else {\n"
     "    r.wx = vec2(ivec2(n));\n"
     "    int w_n = 0;\n"
     "    while (w_n < 1) {\n"
     "      w_n++;\n"
     "      S s = S(-0.875, vec2(0.125, -2.375));\n"
     "      fill(a.y, r.zx, s);\n"
     "    }\n"
     "  }\n"
     "  if (t == 0.25) { r.y += a.z; $RETURN }\n"
     "  r.zx = vec2(7.0);",
     {
         // else: r = (2, 0.5, 1, 2); z = -2.125, x = 1; the return:
         // y = 0.5 + 0.5.
         {Uniforms(0.25f, 2), {{"a", {0, -2.125f, 0.5f, 0}}}, {1, 1, -2.125f, 2}},
         // else again (0 is not above 0.5), no return: z = x = 7.
         {Uniforms(0.5f, 2), {{"a", {0, -2.125f, 0.5f, 0}}}, {7, 0.5f, 7, 2}},
     }},
    // An out r.zx alone in the one-trip while under the else.
    {"OutZXInAOneTripWhileUnderElse",
     "  r = vec4(0.5, 1.5, 2.5, 3.5);\n"
     "  if (a.x > t) {\n"
     "    r.y = 9.0;\n"
     "  } else {\n"
     "    r.wx = vec2(2.0);\n"
     "    int w = 0;\n"
     "    while (w < 1) { w++; pairOut(a.y, r.zx); }\n"
     "  }",
     {
         // else: r = (2, 1.5, 2.5, 2); p = (-2, -1): z = -2, x = -1.
         {Uniforms(0.25f, 0), {{"a", {0, -2, 0, 0}}}, {-1, 1.5f, -2, 2}},
         {Uniforms(0.25f, 0), {{"a", {1, -2, 0, 0}}}, {0.5f, 9, 2.5f, 3.5f}},
     }},
    // An inout r.yw in a one-trip for under the if.
    {"InoutYWInAOneTripForUnderIf",
     "  r = vec4(1.0, 2.0, 3.0, 4.0);\n"
     "  if (a.x > t) {\n"
     "    for (int i = 0; i < 1; i++) twiceIn(a.y, r.yw);\n"
     "  } else {\n"
     "    r.x = -1.0;\n"
     "  }",
     {
         // p = (2, 4) * 2 + (0.5, -0.5) = (4.5, 7.5): y = 4.5, w = 7.5.
         {Uniforms(0.25f, 0), {{"a", {1, 0.5f, 0, 0}}}, {1, 4.5f, 3, 7.5f}},
         {Uniforms(0.25f, 0), {{"a", {0, 0.5f, 0, 0}}}, {-1, 2, 3, 4}},
     }},
    // An inout r.zx in a loop of n trips, under the else.
    {"InoutZXInAUniformTripLoopUnderElse",
     "  r = vec4(3.0, 0.0, 0.5, 0.0);\n"
     "  if (a.x > t) {\n"
     "    r.y = 1.0;\n"
     "  } else {\n"
     "    for (int i = 0; i < n; i++) twiceIn(a.y, r.zx);\n"
     "  }",
     {
         // p = (0.5, 3); trip 1: (1 + 1, 6 - 1) = (2, 5); trip 2:
         // (4 + 1, 10 - 1) = (5, 9): z = 5, x = 9.
         {Uniforms(0.25f, 2), {{"a", {0, 1, 0, 0}}}, {9, 0, 5, 0}},
         // no trip: r as written.
         {Uniforms(0.25f, 0), {{"a", {0, 1, 0, 0}}}, {3, 0, 0.5f, 0}},
         // the if: y = 1 whatever n.
         {Uniforms(0.25f, 2), {{"a", {1, 1, 0, 0}}}, {3, 1, 0.5f, 0}},
     }},
    // An out r.yw in a loop of n trips whose trips each overwrite it.
    {"OutYWInAUniformTripLoop",
     "  r = vec4(0.5);\n"
     "  for (int i = 0; i < n; i++) pairOut(a.y + float(i), r.yw);\n"
     "  r.x += 1.0;",
     {
         // the last trip (i = 2) writes p = (a.y + 2, a.y + 3) = (1, 2).
         {Uniforms(0.25f, 3), {{"a", {0, -1, 0, 0}}}, {1.5f, 1, 0.5f, 2}},
         {Uniforms(0.25f, 0), {{"a", {0, -1, 0, 0}}}, {1.5f, 0.5f, 0.5f, 0.5f}},
     }},
    // An out v.x on one side of an if and an out v.w on the other.
    {"OutOneChannelOnEitherSideOfAnIf",
     "  vec4 v = a;\n"
     "  if (a.x > t) oneOut(v.x); else oneOut(v.w);\n"
     "  r = v;",
     {
         {Uniforms(0.25f, 0), {{"a", {1, 2, 3, 4}}}, {-2.125f, 2, 3, 4}},
         {Uniforms(0.25f, 0), {{"a", {0, 2, 3, 4}}}, {0, 2, 3, -2.125f}},
     }},
    // An out v.x in a one-trip while under the else, v read after the if.
    {"OutOneChannelInAOneTripWhileUnderElse",
     "  vec4 v = vec4(1.0, 2.0, 3.0, 4.0);\n"
     "  if (a.x > t) {\n"
     "    v.y = a.y;\n"
     "  } else {\n"
     "    v.x = 2.0;\n"
     "    int w = 0;\n"
     "    while (w < 1) { w++; oneOut(v.x); }\n"
     "  }\n"
     "  r = v.xyzw + vec4(0.0, 0.0, 0.0, v.x);",
     {
         // else: x = -2.125 after the call; w = 4 - 2.125.
         {Uniforms(0.25f, 0), {{"a", {0, 5, 0, 0}}}, {-2.125f, 2, 3, 1.875f}},
         // if: y = 5; w = 4 + 1.
         {Uniforms(0.25f, 0), {{"a", {1, 5, 0, 0}}}, {1, 5, 3, 5}},
     }},
    // m[k] = f(k) with out k: the column assigned is the one k named
    // before the call (0), though the call leaves k at 1.
    {"OutArgumentChangesTheIndexOfTheAssignedColumn",
     "  mat2 m = mat2(a.x, a.y, a.z, a.w);\n"
     "  int k = 0;\n"
     "  m[k] = moveIndex(k);\n"
     "  r = vec4(m[0], m[1].x + float(k), m[1].y);",
     {
         // m[0] = (2.5, -0.75), m[1] = (3, 4); z = 3 + 1.
         {Uniforms(0.25f, 0), {{"a", {1, 2, 3, 4}}}, {2.5f, -0.75f, 4, 4}},
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, SwizzledOutArguments, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OutArgumentCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
