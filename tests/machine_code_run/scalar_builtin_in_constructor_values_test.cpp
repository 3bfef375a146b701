// Built-ins whose translation writes more components of their temporary than
// the result has (determinant keeps by-products in y-w; radians and degrees
// scale all four) as arguments of constructors, in every position, and as
// the scalar of a vector operation: each supplies only its own components,
// and the other arguments keep theirs.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct ConstructorCase {
  const char* name;
  const char* body;
  Vec4 colour;
  const std::vector<ProgramStage>* stages = &kVersion300Stages;
};

void PrintTo(const ConstructorCase& c, std::ostream* os) { *os << c.name; }

class ScalarBuiltinInConstructor : public ::testing::TestWithParam<ConstructorCase> {};

const char kDeclarations[] = "uniform mat2 u_m2; uniform mat3 u_m3; uniform mat4 u_m4;\n";

// Column after column: det(u_m2) = 1 * 4 - 3 * 2 = -2; det(u_m3) = 2 * (3 *
// 0.5 - 0 * 1) - 1 * (0 * 0.5 - 1 * 1) = 4; det(u_m4) = 3 * det of rows
// (2 1 0), (0 0.5 0), (1 0 1) = 3 * 1 = 3.
const NamedValues kMatrices = {
    {"u_m2", {1, 2, 3, 4}},
    {"u_m3", {2, 0, 1, 1, 3, 0, 0, 1, 0.5f}},
    {"u_m4", {2, 0, 0, 1, 0, 3, 0, 0, 1, 0, 0.5f, 0, 0, 0, 0, 1}},
};

TEST_P(ScalarBuiltinInConstructor, KeepsTheOtherArguments) {
  ExpectColoursInEveryStage(kDeclarations, GetParam().body,
                            {{kMatrices, {{"a", {2.0f, 0.5f, 0.5f, 0.25f}}}, GetParam().colour}},
                            *GetParam().stages);
}

// The translator's literals pi/180 and 180/pi in single precision; a.x = 2
// and a.y = 0.5 scale them exactly.
const float kRadiansOfTwo = 2.0f * std::bit_cast<float>(0x3C8EFA35u);
const float kDegreesOfHalf = 0.5f * std::bit_cast<float>(0x42652EE1u);

const ConstructorCase kCases[] = {
    {"DeterminantFirst", "  r = vec4(determinant(u_m2), 1.0, 1.0, 1.0);", {-2, 1, 1, 1}},
    {"DeterminantSecond", "  r = vec4(1.0, determinant(u_m2), 1.0, 1.0);", {1, -2, 1, 1}},
    {"DeterminantOfAMat3Third", "  r = vec4(1.0, 1.0, determinant(u_m3), 1.0);", {1, 1, 4, 1}},
    // mat3(u_m2) has u_m2 above and 1.0 on the rest of the diagonal.
    {"DeterminantOfAConstructedMatrix", "  r = vec4(determinant(mat3(u_m2)), 1.0, 1.0, 1.0);", {-2, 1, 1, 1}},
    {"DeterminantsInNestedConstructors", "  r = vec4(vec2(determinant(u_m4), 1.0), determinant(u_m2), a.w);",
     {3, 1, -2, 0.25f}},
    {"DeterminantInAMatrixConstructor",
     "  mat2 m = mat2(1.0, determinant(u_m2), determinant(u_m3), 1.0);\n  r = vec4(m[0], m[1]);", {1, -2, 4, 1}},
    // The scalar widened by a vector operation: -2 + (2, 0.5); 4 * (0.5, 0.25).
    {"DeterminantInVectorArithmetic",
     "  vec2 s = determinant(u_m2) + a.xy;\n  r = vec4(s, determinant(u_m3) * a.zw);", {0, -1.5f, 2, 1}},
    {"RadiansAndDegrees", "  r = vec4(radians(a.x), 1.0, degrees(a.y), 1.0);", {kRadiansOfTwo, 1, kDegreesOfHalf, 1},
     &kEveryStage},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ScalarBuiltinInConstructor, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConstructorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
