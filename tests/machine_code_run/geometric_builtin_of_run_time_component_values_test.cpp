// The geometric built-ins of floats (dot, distance, length, normalize,
// reflect) whose argument is a vector's component picked at run time
// (v[k]): the component is one value, and the four-component instructions
// that compute them must read it once, not once per lane of the vector it
// came from. In both stages and both language versions.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// u_v = (-0.5, 2, 3, 0.25): u_v[u_k] is -0.5 with u_k = 0, 2 with u_k = 1;
// u_v[u_k + 2] is 3, then 0.25. The attribute a gives x = 1.5, y = -1.
const NamedValues kVector = {{"u_v", {-0.5f, 2, 3, 0.25f}}};
const char* const kDeclarations = "uniform vec4 u_v; uniform int u_k;\n";

class GeometricBuiltinOfARunTimeComponent : public ::testing::TestWithParam<IndexedBodyCase> {};

TEST_P(GeometricBuiltinOfARunTimeComponent, ReadsTheComponentOnce) {
  const IndexedBodyCase& c = GetParam();
  std::vector<ColourRun> runs;
  for (int k = 0; k < 2; ++k) {
    NamedValues uniforms = c.uniforms;
    uniforms["u_k"] = {static_cast<float>(k)};
    runs.push_back({uniforms, {{"a", {1.5f, -1, 0, 0}}}, c.colours[k]});
  }
  ExpectColoursInEveryStage(c.declarations, c.body, runs, *c.stages);
}

const IndexedBodyCase kCases[] = {
    // e = u_v[u_k], x = 1.5: dot(x, e) = 1.5 * e; distance(e, x) = |e - x|;
    // length(e) = |e|; reflect(x, e) = x - 2 * (e * x) * e.
    // e = -0.5: -0.75, 2, 0.5, 1.5 - 0.75 = 0.75.
    // e = 2: 3, 0.5, 2, 1.5 - 12 = -10.5.
    {"DotDistanceLengthReflect", kDeclarations,
     "  r = vec4(dot(a.x, u_v[u_k]), distance(u_v[u_k], a.x), length(u_v[u_k]), reflect(a.x, u_v[u_k]));", kVector,
     {{-0.75f, 2, 0.5f, 0.75f}, {3, 0.5f, 2, -10.5f}}},
    // normalize(e) is the sign of e; length(-e) = |e|; the dot of two
    // components picked at run time, e * u_v[u_k + 2]: -0.5 * 3 = -1.5, then
    // 2 * 0.25 = 0.5; distance(x, e) as above.
    {"NormalizeNegatedAndTwoChosen", kDeclarations,
     "  r = vec4(normalize(u_v[u_k]), length(-u_v[u_k]), dot(u_v[u_k], u_v[u_k + 2]), distance(a.x, u_v[u_k]));",
     kVector, {{-1, 0.5f, -1.5f, 2}, {1, 2, 0.5f, 0.5f}}},
    // The component as the incident with y = -1 as the normal: reflect(e, y)
    // = e - 2 * (y * e) * y = -e; and as the normal: reflect(y, e) = y - 2 *
    // (e * y) * e = -1 + 2 * e * e: -0.5 with e = -0.5, 7 with e = 2.
    {"AsIncidentAndAsNormal", kDeclarations,
     "  r = vec4(reflect(u_v[u_k], a.y), reflect(a.y, u_v[u_k]), 0.0, 1.0);", kVector,
     {{0.5f, -0.5f, 0, 1}, {-2, 7, 0, 1}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, GeometricBuiltinOfARunTimeComponent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexedBodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
