// Built-in calls with constant arguments are constant expressions in ES 3.00:
// whole compiles that declare a const from such a call and check its value at
// compile time through an array size, which must be positive: a wrong value
// makes the size -1 and the compile fails. The expected values are worked out
// by hand.
#include <string>

#include "frontend_compile/compile_fixture.h"

namespace {

using ConstantCalls = compiletest::FrontEndTest;
using compiletest::Compile;

constexpr const char kNoErrors[] = "No errors.  No code generation or linking was requested.\n";

struct Case {
  const char* declaration;  // const T v = <call>;
  const char* check;        // true exactly when v has the expected value
};

const Case kCases[] = {
    // 0x7fc00000 is a quiet NaN, 0x7f800000 and 0xff800000 are the infinities.
    {"const bool v = isnan(1.0);", "!v"},
    {"const bvec2 v = isnan(vec2(1.0, uintBitsToFloat(0x7fc00000u)));", "v == bvec2(false, true)"},
    {"const bvec3 v = isinf(vec3(uintBitsToFloat(0xff800000u), 3.0, uintBitsToFloat(0x7f800000u)));",
     "v == bvec3(true, false, true)"},
    {"const bvec2 v = equal(vec2(1.0, 2.0), vec2(1.0, 3.0));", "v == bvec2(true, false)"},
    {"const bvec3 v = notEqual(ivec3(1, 2, 3), ivec3(1, 5, 3));", "v == bvec3(false, true, false)"},
    {"const bvec2 v = equal(uvec2(4u, 0xffffffffu), uvec2(4u, 0xfffffffeu));", "v == bvec2(true, false)"},
    // Columns (1, 2, 3) and (4, 5, 6) become three columns of two rows.
    {"const mat3x2 v = transpose(mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));",
     "v == mat3x2(1.0, 4.0, 2.0, 5.0, 3.0, 6.0)"},
    // 2 * 3 - 1 * 1.
    {"const float v = determinant(mat2(2.0, 1.0, 1.0, 3.0));", "v == 5.0"},
    // Rows (1 2 0), (0 1 3), (2 0 1): 1 * (1 - 0) - 2 * (0 - 6) = 13 (the
    // columns as written are the rows of the transpose, whose determinant is
    // the same).
    {"const float v = determinant(mat3(1.0, 2.0, 0.0, 0.0, 1.0, 3.0, 2.0, 0.0, 1.0));", "v == 13.0"},
    // Rows (1 2 0 1), (0 1 3 0), (0 0 2 1), (1 0 0 3): along column 0,
    // 1 * 6 - 1 * 8 = -2.
    {"const float v = determinant(mat4(1.0, 0.0, 0.0, 1.0, 2.0, 1.0, 0.0, 0.0, 0.0, 3.0, 2.0, 0.0,"
     " 1.0, 0.0, 1.0, 3.0));",
     "v == -2.0"},
    // Rows (2 1), (1 1): determinant 1, inverse rows (1 -1), (-1 2).
    {"const mat2 v = inverse(mat2(2.0, 1.0, 1.0, 1.0));", "v == mat2(1.0, -1.0, -1.0, 2.0)"},
    // Rows (1 2 0), (0 1 0), (0 0 2): inverse rows (1 -2 0), (0 1 0), (0 0 0.5).
    {"const mat3 v = inverse(mat3(1.0, 0.0, 0.0, 2.0, 1.0, 0.0, 0.0, 0.0, 2.0));",
     "v == mat3(1.0, 0.0, 0.0, -2.0, 1.0, 0.0, 0.0, 0.0, 0.5)"},
    // Rows (1 2 0 0), (0 1 0 0), (0 0 2 0), (1 0 0 1): inverse rows
    // (1 -2 0 0), (0 1 0 0), (0 0 0.5 0), (-1 2 0 1).
    {"const mat4 v = inverse(mat4(1.0, 0.0, 0.0, 1.0, 2.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0,"
     " 0.0, 0.0, 0.0, 1.0));",
     "v == mat4(1.0, 0.0, 0.0, -1.0, -2.0, 1.0, 0.0, 2.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 1.0)"},
    // The y field in the upper half: -32767 is 0x8001, 32767 is 0x7fff.
    {"const uint v = packSnorm2x16(vec2(1.0, -1.0));", "v == 0x80017fffu"},
    {"const uint v = packSnorm2x16(vec2(-1.0, 0.0));", "v == 0x00008001u"},
    // 0.25 * 32767 = 8191.75 rounds to 8192 (0x2000); -3.0 is held at -1.0.
    {"const uint v = packSnorm2x16(vec2(0.25, -3.0));", "v == 0x80012000u"},
    {"const uint v = packUnorm2x16(vec2(2.0, -0.5));", "v == 0x0000ffffu"},
    // 0.5 * 65535 = 32767.5, a tie, rounds to the even 32768.
    {"const uint v = packUnorm2x16(vec2(0.5, 1.0));", "v == 0xffff8000u"},
    {"const uint v = packHalf2x16(vec2(1.0, -2.0));", "v == 0xc0003c00u"},
    // 65520 lies halfway between the largest half 65504 and 65536: to even,
    // that is infinity (0x7c00); 2^-24 is the smallest subnormal (0x0001).
    {"const uint v = packHalf2x16(vec2(65520.0, 5.9604644775390625e-8));", "v == 0x00017c00u"},
    // 1 + 2^-11 is halfway between 1.0 and 1 + 2^-10: to even, 0x3c00;
    // 1 + 3 * 2^-11 is halfway between 0x3c01 and 0x3c02: to even, 0x3c02.
    {"const uint v = packHalf2x16(vec2(1.00048828125, 1.00146484375));", "v == 0x3c023c00u"},
    {"const vec2 v = unpackSnorm2x16(0x80017fffu);", "v == vec2(1.0, -1.0)"},
    // -32768 / 32767 is held at -1.0.
    {"const vec2 v = unpackSnorm2x16(0x00008000u);", "v == vec2(-1.0, 0.0)"},
    {"const vec2 v = unpackUnorm2x16(0xffff0000u);", "v == vec2(0.0, 1.0)"},
    {"const vec2 v = unpackHalf2x16(0xc0003c00u);", "v == vec2(1.0, -2.0)"},
    // 0x0001 is 2^-24, 0xfc00 minus infinity.
    {"const vec2 v = unpackHalf2x16(0xfc000001u);", "v.x == 5.9604644775390625e-8 && isinf(v.y) && v.y < 0.0"},
    // Columns: (1, 2) times 3, 4 and 5.
    {"const mat3x2 v = outerProduct(vec2(1.0, 2.0), vec3(3.0, 4.0, 5.0));",
     "v == mat3x2(3.0, 6.0, 4.0, 8.0, 5.0, 10.0)"},
    {"const vec2 v = mix(vec2(1.0, 2.0), vec2(3.0, 4.0), bvec2(true, false));", "v == vec2(3.0, 2.0)"},
    // A folded shift has the first operand's type and shape, whatever the
    // second one's basic type; the count is taken modulo 32.
    {"const uvec2 v = uvec2(8u, 0xfffffff8u) >> 1;", "v == uvec2(4u, 0x7ffffffcu)"},
    {"const ivec2 v = ivec2(-8, 3) << uvec2(1u, 33u);", "v == ivec2(-16, 6)"},
    {"const uvec3 v = uvec3(1u) << ivec3(0, 1, 2);", "v == uvec3(1u, 2u, 4u)"},
    {"const uint v = 0xf0u >> 4;", "v == 0xfu"},
    // A component of a folded call is a constant too.
    {"const bool v = isnan(vec2(1.0, uintBitsToFloat(0x7fc00000u))).y;", "v"},
};

std::string Shader(const Case& c) {
  return std::string("#version 300 es\nprecision highp float;\nout vec4 o;\n") + c.declaration +
         "\nfloat check[(" + c.check + ") ? 1 : -1];\nvoid main() { o = vec4(check[0]); }\n";
}

TEST_F(ConstantCalls, FoldedValuesInConstDeclarationsAndArraySizes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.declaration);
    const compiletest::Compiled out = Compile(Shader(c).c_str(), EShLangFragment, 300);
    EXPECT_EQ(out.log, kNoErrors);
    EXPECT_EQ(out.result, 1);
  }
}

// The check itself fails for a wrong value, so the cases above do not pass by
// accident.
TEST_F(ConstantCalls, AWrongValueFailsTheCheck) {
  const Case wrong = {"const float v = determinant(mat2(2.0, 1.0, 1.0, 3.0));", "v == 6.0"};
  const compiletest::Compiled out = Compile(Shader(wrong).c_str(), EShLangFragment, 300);
  EXPECT_EQ(out.log.rfind("ERROR: 0:5: '' : array size must be a positive integer \n", 0), 0u) << out.log;
  EXPECT_EQ(out.result, 0);
}

// A folded value used as a constant index: determinant 5 indexes an array of
// six, and is out of range for an array of five.
TEST_F(ConstantCalls, FoldedValueAsAnIndex) {
  auto shader = [](int size) {
    return "#version 300 es\nprecision highp float;\nout vec4 o;\nvoid main() {\n  float a[" +
           std::to_string(size) +
           "];\n  a[int(determinant(mat2(2.0, 1.0, 1.0, 3.0)))] = 1.0;\n  o = vec4(a[0]);\n}\n";
  };
  EXPECT_EQ(Compile(shader(6).c_str(), EShLangFragment, 300).log, kNoErrors);
  EXPECT_EQ(Compile(shader(5).c_str(), EShLangFragment, 300).log,
            "ERROR: 0:6: '[' :  array index out of range '5'\n"
            "ERROR: 1 compilation errors.  No code generated.\n\n");
}

}  // namespace
