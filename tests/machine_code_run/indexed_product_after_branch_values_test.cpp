// A product of an element read at a run-time index, combined after a branch
// whose other side reads another array at a run-time index: each read takes
// the element of its own array, although the branch loads the address
// register again before the product and the sum meet (a multiply folded
// into the later add must not read its element through the branch's load).
// Likewise a sum merged with a write after an if that reads another array at
// a run-time index, and a product read at one run-time index whose one
// channel a later select or if reads, its side reading the same uniform at
// another index: the product moved into the side must not read its element
// through the side's load. Run in both stages and both language versions, at
// both indices.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

using ProductCase = IndexedBodyCase;

class IndexedProductAfterBranch : public ::testing::TestWithParam<ProductCase> {};

TEST_P(IndexedProductAfterBranch, ReadsEachArrayAtTheIndex) { ExpectColoursAtBothIndices(GetParam()); }

// u_v[0] = (1, 2, 3, 4), u_v[1] = (5, 6, 7, 8); u_w[0] = (0.5, 0.25, 0.125, 1),
// u_w[1] = (10, 20, 30, 40).
const NamedValues kVectors = {{"u_v", {1, 2, 3, 4, 5, 6, 7, 8}}, {"u_w", {0.5f, 0.25f, 0.125f, 1, 10, 20, 30, 40}}};

// u_p[0].w = (1, 2, 3), u_p[1].w = (4, 8, 12); u_m[0] has the columns (1, 2),
// (3, 4), u_m[1] the columns (5, 6), (7, 8).
const NamedValues kMembers = {{"u_p[0].n", {3}},    {"u_p[0].w", {1, 2, 3}},  {"u_p[0].b", {1}},
                              {"u_p[1].n", {-1}},   {"u_p[1].w", {4, 8, 12}}, {"u_p[1].b", {0}},
                              {"u_m", {1, 2, 3, 4, 5, 6, 7, 8}}};
NamedValues With(NamedValues a, const NamedValues& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// 1, 2, ..., n.
std::vector<float> Count(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(static_cast<float>(i));
  return v;
}

const char kMemberDeclarations[] =
    "struct P { int n; vec3 w; bool b; };\nuniform P u_p[2]; uniform mat2 u_m[2]; uniform int u_k;\n";

// u_4 has the columns (2.375, 2.875, -1.25, -1.375), (0.375, -1.125, -2.875,
// -0.25), (1.625, -3, 2.5, -2.625), (2.125, 1.5, 2.5, 1); u_n = 3, u_b = true.
const NamedValues kMatrix = {{"u_4", {2.375f, 2.875f, -1.25f, -1.375f, 0.375f, -1.125f, -2.875f, -0.25f, 1.625f, -3,
                                      2.5f, -2.625f, 2.125f, 1.5f, 2.5f, 1}},
                             {"u_n", {3}},
                             {"u_b", {1}}};
// u_a[0] = (1, 2, 3, 4), u_a[1] = (5, 6, 7, 8), u_a[2] = (0.5, 0.25, 0.125, 1),
// u_a[3] = (10, 20, 30, 40); u_n = 3, u_b = true.
const NamedValues kArray = {{"u_a", {1, 2, 3, 4, 5, 6, 7, 8, 0.5f, 0.25f, 0.125f, 1, 10, 20, 30, 40}},
                            {"u_n", {3}},
                            {"u_b", {1}}};

const ProductCase kCases[] = {
    // x.y = 4 * u_4[3].x = 8.5 in lane w whatever u_k; u_k = 0: (1, -1.25,
    // 2.375, 8.5); u_k = 1: (1, -2.875, 0.375, 8.5).
    {"ColumnProductLaneUnderASelect", "uniform mat4 u_4; uniform int u_k; uniform int u_n; uniform bool u_b;\n",
     "  r = vec4(0.0);\n  vec3 x = 4.0 * u_4[u_n].xxz;\n  r += (u_b ? vec4(1.0, u_4[u_k].zx, x.y) : vec4(0.0));",
     kMatrix, {{1, -1.25f, 2.375f, 8.5f}, {1, -2.875f, 0.375f, 8.5f}}},
    // x.y = 2 * u_a[3].y = 40 in lane w; u_k = 0: (1, 3, 1, 40); u_k = 1:
    // (1, 7, 5, 40).
    {"ElementProductLaneUnderASelect", "uniform vec4 u_a[4]; uniform int u_k; uniform int u_n; uniform bool u_b;\n",
     "  r = vec4(0.0);\n  vec3 x = 2.0 * u_a[u_n].xyz;\n  r += (u_b ? vec4(1.0, u_a[u_k].zx, x.y) : vec4(0.0));",
     kArray, {{1, 3, 1, 40}, {1, 7, 5, 40}}},
    // The two reads at different indices: u_k = 0: 2 * (1, 2, 3, 4) + (10, 20,
    // 30, 40); u_k = 1: 2 * (5, 6, 7, 8) + 1.
    {"ProductPlusASelect", "uniform vec4 u_v[2]; uniform vec4 u_w[2]; uniform int u_k;\n",
     "  r = 2.0 * u_v[u_k];\n  r += (u_k == 1 ? vec4(1.0) : u_w[1 - u_k]);", kVectors,
     {{12, 24, 36, 48}, {11, 13, 15, 17}}},
    // The sum inside the if: u_k = 0 leaves 1.5 * (1, 2, 3, 4); u_k = 1 gives
    // (7.5, 9, 10.5, 12) + (0.5, 0.25, 0.125, 1).
    {"ProductPlusAnElementUnderAnIf", "uniform vec4 u_v[2]; uniform vec4 u_w[2]; uniform int u_k;\n",
     "  r = u_v[u_k] * 1.5;\n  if (u_k != 0) r += u_w[u_k - 1];", kVectors,
     {{1.5f, 3, 4.5f, 6}, {8, 9.25f, 10.625f, 13}}},
    // A member of a structure array times a constant vector, plus a matrix
    // column: u_k = 0: (1, 3, 1, 1) * (0.25, 0.5, 2, -1) + 1 = (1.25, 2.5, 3, 0);
    // u_k = 1: (4, 12, 4, 4) * (0.25, 0.5, 2, -1) + (8, 7, 8, 7) = (9, 13, 16, 3).
    {"MemberProductPlusAColumn", kMemberDeclarations,
     "  r = vec4(0.25, 0.5, 2.0, -1.0) * u_p[u_k].w.xzxx;\n  r += (u_k == 0 ? vec4(1.0) : u_m[1][u_k].yxyx);", kMembers,
     {{1.25f, 2.5f, 3, 0}, {9, 13, 16, 3}}},
    // The same, then swizzled writes of r in place: r.xw = u_m[u_k] * (2, 0.5)
    // is (2 + 1.5, 4 + 2) = (3.5, 6) at u_k = 0 and (10 + 3.5, 12 + 4) = (13.5, 16) at u_k = 1;
    // r.xy = -(r.wz) then gives (-6, -3, 3, 6) and (-16, -16, 16, 16).
    {"MemberProductThenSwizzledWrites", kMemberDeclarations,
     "  r = vec4(0.25, 0.5, 2.0, -1.0) * u_p[u_k].w.xzxx;\n  r += (u_k == 0 ? vec4(1.0) : u_m[1][u_k].yxyx);\n"
     "  r.xw = u_m[u_k] * vec2(2.0, 0.5);\n  r.xy = -(r.wz);",
     kMembers, {{-6, -3, 3, 6}, {-16, -16, 16, 16}}},
    // A sum in place before an if that reads a component of a matrix array's
    // column at run-time indices (the elements four registers apart, so the
    // address differs); the sum is merged with the if's write of w after it.
    // u_q[k] holds 16k + 1, ..., 16k + 16 column after column.
    // u_k = 0: 2 * (1, 3, 3, 2) with w = u_q[0][0][3] = 4;
    // u_k = 1: 2 * (5, 7, 7, 6) with w = u_q[1][0][3] = 20.
    {"SumInPlaceThenAComponentAtARunTimeIndex",
     "uniform vec4 u_v[2]; uniform mat4 u_q[2]; uniform int u_k; uniform int u_n;\n",
     "  r = u_v[u_k].xzzy;\n  if (u_k < 2) {\n    r += r;\n    r.w = u_q[u_k][0][u_n];\n  }",
     With(kVectors, {{"u_q", Count(32)}, {"u_n", {3}}}), {{2, 6, 6, 4}, {10, 14, 14, 20}}},
    // A product taken before a select whose taken side reads another element:
    // u_k = 0: t = 4 * (1, 1, 3), and u_w[1].zx = (30, 10), so (1, 30, 10, 4);
    // u_k = 1: t = 4 * (5, 5, 7), and u_w[0].zx = (0.125, 0.5), so (1, 0.125, 0.5, 20).
    {"ProductThenASelectReadingAnotherElement", "uniform vec4 u_v[2]; uniform vec4 u_w[2]; uniform int u_k;\n",
     "  vec3 t = 4.0 * u_v[u_k].xxz;\n  r = (u_k < 2 ? vec4(1.0, u_w[1 - u_k].zx, t.y) : vec4(0.0));", kVectors,
     {{1, 30, 10, 4}, {1, 0.125f, 0.5f, 20}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, IndexedProductAfterBranch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
