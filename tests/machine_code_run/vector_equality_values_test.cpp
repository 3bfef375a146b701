// == and != of whole vectors: == holds only when every channel is equal, !=
// when at least one differs. Float vectors of two to four channels and
// integer vectors, plain and swizzled, as values and as conditions, with all
// channels equal, exactly one different and all different; each program
// runs in both stages and both language versions, through both evaluators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct EqualityCase {
  const char* name;
  // Statements computing vec4 r from the vector a and the uniforms u0, u1
  // (vec4) and k (ivec3).
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.name; }

class VectorEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(VectorEquality, EveryStageComputesTheSourceValue) {
  ExpectColoursInEveryStage("uniform vec4 u0; uniform vec4 u1; uniform ivec3 k;\n", GetParam().body,
                            GetParam().runs);
}

// Every run takes a = (1, 2, 3, 4).
const NamedValues kA = {{"a", {1, 2, 3, 4}}};

NamedValues Uniforms(Vec4 u0, Vec4 k, Vec4 u1 = {0, 0, 0, 0}) {
  return {{"u0", {u0[0], u0[1], u0[2], u0[3]}}, {"u1", {u1[0], u1[1], u1[2], u1[3]}}, {"k", {k[0], k[1], k[2]}}};
}

const EqualityCase kCases[] = {
    // Channel by channel: vec2, vec3 and vec4 of a against u0, ivec3 of a
    // against k.
    {"EqualOfEveryWidth",
     "  r = vec4(float(a.xy == u0.xy), float(a.xyz == u0.xyz), float(a == u0), float(ivec3(a.xyz) == k));",
     {
         // All equal.
         {Uniforms({1, 2, 3, 4}, {1, 2, 3, 0}), kA, {1, 1, 1, 1}},
         // Only y differs, in every width.
         {Uniforms({1, 5, 3, 4}, {1, 5, 3, 0}), kA, {0, 0, 0, 0}},
         // Only x differs.
         {Uniforms({9, 2, 3, 4}, {9, 2, 3, 0}), kA, {0, 0, 0, 0}},
         // Only the last channel differs: w of the vec4, z of the ivec3;
         // the narrower compares do not read it.
         {Uniforms({1, 2, 3, 7}, {1, 2, 6, 0}), kA, {1, 1, 0, 0}},
         // All differ.
         {Uniforms({5, 6, 7, 8}, {5, 6, 7, 0}), kA, {0, 0, 0, 0}},
     }},
    // The same operands and runs: != is true wherever == was false.
    {"NotEqualOfEveryWidth",
     "  r = vec4(float(a.xy != u0.xy), float(a.xyz != u0.xyz), float(a != u0), float(ivec3(a.xyz) != k));",
     {
         {Uniforms({1, 2, 3, 4}, {1, 2, 3, 0}), kA, {0, 0, 0, 0}},
         {Uniforms({1, 5, 3, 4}, {1, 5, 3, 0}), kA, {1, 1, 1, 1}},
         {Uniforms({9, 2, 3, 4}, {9, 2, 3, 0}), kA, {1, 1, 1, 1}},
         {Uniforms({1, 2, 3, 7}, {1, 2, 6, 0}), kA, {0, 0, 1, 1}},
         {Uniforms({5, 6, 7, 8}, {5, 6, 7, 0}), kA, {1, 1, 1, 1}},
     }},
    // Integer vectors of two and four channels and swizzled operands:
    // x: (1, 2) == k.xy; y: (1, 2, 3, 4) != ivec4(u0); z: (1, 2) != u1.zw;
    // w: (4, 3, 2, 1) == (k.x + 3, k.z, k.y, k.x).
    {"IntegerAndSwizzledOperands",
     "  ivec4 i = ivec4(a);\n"
     "  r = vec4(float(i.xy == k.xy), float(i != ivec4(u0)), float(a.xy != u1.zw),\n"
     "           float(ivec4(a.wzyx) == ivec4(k.x + 3, k.zyx)));",
     {
         // All equal.
         {Uniforms({1, 2, 3, 4}, {1, 2, 3, 0}, {0, 0, 1, 2}), kA, {1, 0, 0, 1}},
         // One channel differs in each: k.z (seen by w only), u0.w, u1.w.
         {Uniforms({1, 2, 3, 9}, {1, 2, 7, 0}, {0, 0, 1, 5}), kA, {1, 1, 1, 0}},
         // One channel differs in each: k.y (seen by x and w), u0.y, u1.z.
         {Uniforms({1, 0, 3, 4}, {1, 5, 3, 0}, {0, 0, 9, 2}), kA, {0, 1, 1, 0}},
         // All differ: k = (5, 6, 7) makes (8, 7, 6, 5) for w.
         {Uniforms({5, 6, 7, 8}, {5, 6, 7, 0}, {0, 0, 5, 6}), kA, {0, 1, 1, 0}},
     }},
    // As conditions of ifs and of a select:
    // x: (1, 2, 3) == u0.xyz; y: (1, 2) != u0.zw; z: (3, 4) == k.xy;
    // w: 0.5 when (1, 2, 3) != k, else 0.25.
    {"EqualityAsConditions",
     "  r = vec4(0.0);\n"
     "  if (a.xyz == u0.xyz) r.x = 1.0;\n"
     "  if (a.xy != u0.zw) r.y = 1.0;\n"
     "  if (ivec2(a.zw) == k.xy) r.z = 1.0;\n"
     "  r.w = ivec3(a.xyz) != k ? 0.5 : 0.25;",
     {
         // x: z differs; y: (1, 2) equal; z: equal; w: all of k differ.
         {Uniforms({1, 2, 1, 2}, {3, 4, 0, 0}), kA, {0, 0, 1, 0.5f}},
         // x: equal; y: only x differs; z: only y differs; w: k differs.
         {Uniforms({1, 2, 3, 2}, {3, 9, 0, 0}), kA, {1, 1, 0, 0.5f}},
         // x: equal; y: both differ; z: both differ; w: k equal.
         {Uniforms({1, 2, 3, 4}, {1, 2, 3, 0}), kA, {1, 1, 0, 0.25f}},
         // Every channel of every compare differs.
         {Uniforms({5, 6, 7, 8}, {7, 8, 9, 0}), kA, {0, 1, 0, 0.5f}},
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, VectorEquality, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EqualityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
