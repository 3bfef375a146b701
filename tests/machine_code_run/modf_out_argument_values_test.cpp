// modf(x, i) writes the whole part of x into its out argument i and gives
// the fraction (both with the sign of x). An out argument that is a swizzle
// takes the components in the swizzle's order: i.xwyz = whole part gets
// the whole part's second component in w. In both stages (ES 3.00, which
// has modf).
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct ModfCase {
  const char* name;
  const char* body;
  Vec4 colour;
};

void PrintTo(const ModfCase& c, std::ostream* os) { *os << c.name; }

class ModfOutArgument : public ::testing::TestWithParam<ModfCase> {};

// a = (2.5, -1.125, -2.25, 1.625): whole parts (2, -1, -2, 1), fractions
// (0.5, -0.125, -0.25, 0.625), four times the fractions (2, -0.5, -1, 2.5).
TEST_P(ModfOutArgument, WritesTheWholePartInTheArgumentsOrder) {
  ExpectColoursInEveryStage("", GetParam().body, {{{}, {{"a", {2.5f, -1.125f, -2.25f, 1.625f}}}, GetParam().colour}},
                            kVersion300Stages);
}

const ModfCase kCases[] = {
    // (2, -1, -2, 1) + (2, -0.5, -1, 2.5)
    {"WholeVariable", "  vec4 i = vec4(0.0);\n  vec4 f = modf(a, i);\n  r = i + f * 4.0;", {4, -1.5f, -3, 3.5f}},
    // i.x = 2, i.w = -1, i.y = -2, i.z = 1: (2, -2, 1, -1) + (2, -0.5, -1, 2.5)
    {"ReorderedSwizzle", "  vec4 i = vec4(0.0);\n  vec4 f = modf(a, i.xwyz);\n  r = i + f * 4.0;", {4, -2.5f, 0, 1.5f}},
    // a.wy = (1.625, -1.125): i.y = 1, i.z = -1, x and w keep 8; fractions
    // (0.625, -0.125) times 4 in x and y
    {"NarrowerSwizzle", "  vec4 i = vec4(8.0);\n  vec2 f = modf(a.wy, i.yz);\n  r = i + vec4(f, 0.0, 0.0) * 4.0;",
     {10.5f, 0.5f, -1, 8}},
    // m[1].y = 2, m[1].x = -1; fractions (0.5, -0.125) times 4
    {"MatrixColumnSwizzle",
     "  mat2 m = mat2(0.0);\n  vec2 f = modf(a.xy, m[1].yx);\n  r = vec4(m[0], m[1]) + vec4(f, 0.0, 0.0) * 4.0;",
     {2, -0.5f, -1, 2}},
    // an element: i[1] = -2, fraction -0.25
    {"ArrayElement", "  float i[2] = float[2](0.0, 0.0);\n  float f = modf(a.z, i[1]);\n  r = vec4(i[0], i[1], f, 0.0);",
     {0, -2, -0.25f, 0}},
    // the fraction used at once in an expression, the swizzle read after
    // it: i.z = -1, i.x = -2, i.y = 1, so i = (-2, 1, -1); four times the
    // fractions (-0.125, -0.25, 0.625) and 1.0
    {"InAnExpression", "  vec3 i = vec3(0.0);\n  r = vec4(modf(a.yzw, i.zxy), 1.0) * 4.0;\n  r.xyz += i;",
     {-2.5f, 0, 1.5f, 4}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ModfOutArgument, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModfCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
