// == and != of a whole uniform structure with a constructed one: the
// comparison reads the uniform's members, also where the uniform and the
// constructed value differ in precision (the uniform is kept at highp, the
// computation here is mediump), in if conditions, conditional expressions
// and booleans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct EqualityCase {
  const char* name;
  const char* declarations;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.name; }

class UniformStructureEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(UniformStructureEquality, ComparesTheUniformsMembers) {
  ExpectColoursInEveryStage(GetParam().declarations, GetParam().body, GetParam().runs);
}

ColourRun With(NamedValues uniforms, Vec4 colour) { return {std::move(uniforms), {{"a", {0, 0, 0, 0}}}, colour}; }

const EqualityCase kCases[] = {
    {"OneMember", "precision mediump float;\nstruct S { float x; };\nuniform S u;\n",
     "  r = vec4(1.0);\n"
     "  if (u == S(0.0)) r.w = 0.5;\n"
     "  if (u == S(1.0)) r.z = 0.25;\n"
     "  if (u != S(1.0)) r.y = 0.125;",
     {
         With({{"u.x", {1}}}, {1, 1, 0.25f, 1}),
         With({{"u.x", {0}}}, {1, 0.125f, 1, 0.5f}),
     }},
    // Members of several registers; each one decides.
    {"SeveralMembers", "precision mediump float;\nstruct T { vec3 p; float q; mat2 m; };\nuniform T t;\n",
     "  bool same = t == T(vec3(1.0, 2.0, 3.0), 4.0, mat2(0.5));\n"
     "  r = vec4(same ? 2.0 : 3.0, t != T(vec3(1.0, 2.0, 3.0), 4.0, mat2(0.5)) ? 2.0 : 3.0, 1.0, 1.0);",
     {
         With({{"t.p", {1, 2, 3}}, {"t.q", {4}}, {"t.m", {0.5f, 0, 0, 0.5f}}}, {2, 3, 1, 1}),
         With({{"t.p", {1, 2, 3.5f}}, {"t.q", {4}}, {"t.m", {0.5f, 0, 0, 0.5f}}}, {3, 2, 1, 1}),
         With({{"t.p", {1, 2, 3}}, {"t.q", {-4}}, {"t.m", {0.5f, 0, 0, 0.5f}}}, {3, 2, 1, 1}),
         With({{"t.p", {1, 2, 3}}, {"t.q", {4}}, {"t.m", {0.5f, 0, 0.25f, 0.5f}}}, {3, 2, 1, 1}),
     }},
    // A structure inside the structure, and an array member.
    {"NestedStructureAndArrayMember",
     "precision mediump float;\nstruct S { float x[2]; };\nstruct O { S s; vec2 y; };\nuniform O u;\n",
     "  float k[2];\n"
     "  k[0] = 1.0;\n"
     "  k[1] = 2.0;\n"
     "  r = vec4(u == O(S(k), vec2(3.0, 4.0)) ? 2.0 : 3.0, u != O(S(k), vec2(3.0, 4.0)) ? 2.0 : 3.0, 1.0, 1.0);",
     {
         With({{"u.s.x", {1, 2}}, {"u.y", {3, 4}}}, {2, 3, 1, 1}),
         With({{"u.s.x", {1, -2}}, {"u.y", {3, 4}}}, {3, 2, 1, 1}),
         With({{"u.s.x", {1, 2}}, {"u.y", {3, 5}}}, {3, 2, 1, 1}),
     }},
    // Two uniforms of the same structure, at highp.
    {"TwoUniforms", "struct S { vec2 x; };\nuniform S u; uniform S w;\n",
     "  r = vec4(u == w ? 2.0 : 3.0, u != w ? 2.0 : 3.0, 1.0, 1.0);",
     {
         With({{"u.x", {1, 2}}, {"w.x", {1, 2}}}, {2, 3, 1, 1}),
         With({{"u.x", {1, 2}}, {"w.x", {1, -2}}}, {3, 2, 1, 1}),
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, UniformStructureEquality, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EqualityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
