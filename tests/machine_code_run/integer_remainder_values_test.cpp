// The integer remainder of the default device (integers carried in float
// lanes) is the remainder of the truncating division: a % b == a - b * (a / b),
// so it keeps the dividend's sign for negative operands. % and %= in both
// stages, through both evaluators.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

class IntegerRemainder : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(IntegerRemainder, ColourIsTheRemainderOfTheTruncatingDivision) {
  const PairColourCase& c = GetParam();
  NamedValues attributes = c.attributes;
  if (attributes.count("pos") == 0) attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, attributes, c.colour);
}

const char kPassPosition[] = "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char kRemainderInTheFragmentStage[] =
    "#version 300 es\nprecision highp float; precision highp int;\n"
    "uniform ivec4 n; uniform ivec4 d; out vec4 o;\n"
    "void main() { o = vec4(n % d); }\n";
const char kRemainderAssignInTheVertexStage[] =
    "#version 300 es\nin vec4 pos; uniform ivec4 n; uniform ivec4 d; out vec4 v;\n"
    "void main() { ivec4 m = n; m %= d; v = vec4(m); gl_Position = pos; }\n";
const char kColourFromVarying[] =
    "#version 300 es\nprecision highp float; in vec4 v; out vec4 o;\nvoid main() { o = v; }\n";
// A scalar remainder by a literal, of an integer made from an attribute.
const char kScalarInTheVertexStage[] =
    "#version 300 es\nin vec4 pos; in vec4 a; out vec4 v;\n"
    "void main() { int i = int(a.x); v = vec4(float(i % 4), float(-i % 4), float(i % -3), float(i / 4 * 4 + i % 4));\n"
    "  gl_Position = pos; }\n";

// -7 % 3 = -1, 7 % -2 = 1, -7 % -2 = -1, -6 % 3 = 0.
const NamedValues kNegative = {{"n", {-7, 7, -7, -6}}, {"d", {3, -2, -2, 3}}};
// 7 % 3 = 1, -9 % 4 = -1 (-9 / 4 = -2), 9 % -4 = 1 (9 / -4 = -2), 0 % 5 = 0.
const NamedValues kMixed = {{"n", {7, -9, 9, 0}}, {"d", {3, 4, -4, 5}}};

const PairColourCase kCases[] = {
    {"NegativeOperandsInTheFragmentStage", kPassPosition, kRemainderInTheFragmentStage, kNegative, {}, {-1, 1, -1, 0}},
    {"MixedSignsInTheFragmentStage", kPassPosition, kRemainderInTheFragmentStage, kMixed, {}, {1, -1, 1, 0}},
    {"NegativeOperandsAssignedInTheVertexStage", kRemainderAssignInTheVertexStage, kColourFromVarying, kNegative, {},
     {-1, 1, -1, 0}},
    {"MixedSignsAssignedInTheVertexStage", kRemainderAssignInTheVertexStage, kColourFromVarying, kMixed, {},
     {1, -1, 1, 0}},
    // i = -11: -11 % 4 = -3, 11 % 4 = 3, -11 % -3 = -2, and -11 / 4 * 4 +
    // -11 % 4 = -8 - 3 = -11 gives the dividend back.
    {"ScalarByALiteral", kScalarInTheVertexStage, kColourFromVarying, {}, {{"a", {-11, 0, 0, 0}}}, {-3, 3, -2, -11}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, IntegerRemainder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
