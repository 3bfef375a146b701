// Bitwise not of an int: the target keeps integers in floats, where ~x is
// exactly -x - 1 (two's complement); the negation alone is one off. Scalars
// and every vector size, of uniforms, of expressions and inside further
// integer arithmetic, in both stages of ES 3.00.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct BitwiseNotCase {
  const char* name;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const BitwiseNotCase& c, std::ostream* os) { *os << c.name; }

class IntBitwiseNot : public ::testing::TestWithParam<BitwiseNotCase> {};

const char kDeclarations[] = "uniform ivec3 u_i; uniform int u_k; uniform ivec4 u_j;\n";

TEST_P(IntBitwiseNot, IsMinusXMinusOne) {
  ExpectColoursInEveryStage(kDeclarations, GetParam().body, GetParam().runs, kVersion300Stages);
}

ColourRun With(NamedValues uniforms, Vec4 colour) { return {std::move(uniforms), {{"a", {0, 0, 0, 0}}}, colour}; }

const BitwiseNotCase kCases[] = {
    {"OfAVectorExpressionAndAScalar",
     "  ivec3 v = ~(u_i + u_i);\n"
     "  int w = ~u_k;\n"
     "  r = vec4(v, float(w));",
     {
         // u_i + u_i = (-8, 0, 6): ~ gives (7, -1, -7); ~4 = -5.
         With({{"u_i", {-4, 0, 3}}, {"u_k", {4}}}, {7, -1, -7, -5}),
         // ~0 = -1, ~-1 = 0.
         With({{"u_i", {-1, 100, -50}}, {"u_k", {-1}}}, {1, -201, 99, 0}),
     }},
    {"OfEveryVectorSize",
     "  ivec4 v4 = ~u_j;\n"
     "  ivec2 v2 = ~u_j.wz;\n"
     "  r = vec4(v4.xy, v2);",
     {
         // ~(1, -2, 0, 9) = (-2, 1, -1, -10); ~(9, 0) = (-10, -1).
         With({{"u_j", {1, -2, 0, 9}}}, {-2, 1, -10, -1}),
     }},
    // Twice is the value itself; in arithmetic the -1 is kept.
    {"InIntegerArithmetic",
     "  int twice = ~~u_k;\n"
     "  int sum = ~u_k + 10;\n"
     "  int product = (~u_k) * 3;\n"
     "  ivec3 masked = ~u_i - u_i;\n"
     "  r = vec4(float(twice), float(sum), float(product), float(masked.y + ~4));",
     {
         // ~4 = -5: -5 + 10 = 5, -5 * 3 = -15; ~2 - 2 + ~4 = -3 - 2 - 5.
         With({{"u_k", {4}}, {"u_i", {0, 2, 0}}}, {4, 5, -15, -10}),
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, IntBitwiseNot, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BitwiseNotCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
