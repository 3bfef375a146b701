// A vector built lane by lane (y and w folded to constants, x and z computed
// by inversesqrt) whose lanes are written in the same instruction word as a
// read of a uniform matrix at a run-time index. When the vector's lanes end in
// two registers, the assembler merges them with a move; that read of the
// constant file, through the address register, carries a number of its own
// that can equal the general register of the lane computed in the word. It
// was taken for a write of that register, and the merging move went in front
// of the word, where the lane it copies had not been computed yet: the
// exported vector's x came from a register nothing wrote (the early return
// in the nested loop exports it, and so does the end of main).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

// r = inversesqrt(|c| + 0.25) with c = (1, 0.75, 1.125, 0): inversesqrt of
// (1.25, 1, 1.375, 0.25) = (0.894427191, 1, 0.852802865, 2). o_0 = u_0[0].m
// (columns (1.25, -1.75) and (0.375, -0.375)), o_1 = 2. The first if is not
// taken: cos(1.625) = -0.054 against 3 - (-1.75) = 4.75 (a_0.x = -0.125 is
// not o_0[0].y, so u_0[1].y.y = 3 is picked).
const char kVertex[] =
    "#version 300 es\n"
    "struct S { float x; vec2 y; mat2 m; };\n"
    "struct Q { float a[3]; S s; ivec2 c[2]; };\n"
    "in vec4 pos;\n"
    "in vec4 a_0;\n"
    "out vec4 r_v;\n"
    "out mat2 o_0;\n"
    "flat out highp int o_1;\n"
    "uniform S u_0[2];\n"
    "uniform lowp vec2 u_1;\n"
    "uniform ivec3 u_2;\n"
    "uniform vec4 u_3;\n"
    "uniform int u_k;\n"
    "uniform highp int u_n;\n"
    "layout(std140) uniform UB {\n"
    "  vec4 b_18;\n"
    "};\n"
    "void main() {\n"
    "  vec4 r;\n"
    "  r = inversesqrt(abs((true ? vec4(1.0, 0.75, 1.125, 0.0) : a_0) * 0.0 + (true ? vec4(1.0, 0.75, 1.125, 0.0) : a_0)) + vec4(0.25, 0.25, 0.25, 0.25));\n"
    "  o_0 = u_0[u_k].m;\n"
    "  o_1 = 2;\n"
    "  if ((cos(1625e-3) > (((a_0[0] != o_0[0].y) ? u_0[1].y.y : o_0[0].x) - o_0[u_k].y))) {\n"
    "    r.wyxz += sign(a_0.z);\n"
    "  }\n"
    "  int g42 = 0;\n"
    "  float x43 = 1.5;\n"
    "  while ((x43 <= 2.0 || g42 < 1) && g42 < 3) {\n"
    "    g42++;\n"
    "    x43 *= 2.0;\n"
    "    mediump int g44 = 0;\n"
    "    float x45 = 0.75;\n"
    "    while (g44 < 2 && x45 <= 2.0) {\n"
    "      g44++;\n"
    "      if (u_0[0].x <= o_0[1][1]) {\n"
    "        Q x46 = Q(float[3](1.75, x43, -0.875), S(u_1[0], a_0.xy, u_0[0].m), ivec2[2](u_2.yz, u_2.yx));\n"
    "        x46 = Q(float[3](u_1.y, -1.25, b_18.x), S(a_0.x, u_1.xy, o_0), ivec2[2](x46.c[0], ivec2(6, 2)));\n"
    "        r.z += a_0.x;\n"
    "        r_v = r;\n"
    "        gl_Position = pos;\n"
    "        return;\n"
    "      }\n"
    "      x45 = x45 * 1.5 + 0.25;\n"
    "    }\n"
    "  }\n"
    "  int k11_n = 0;\n"
    "  do {\n"
    "    k11_n++;\n"
    "    for (int i12 = 0; i12 >= 0; i12--) {\n"
    "      if (acos(clamp(u_3[2], -0.75, 0.75)) < o_0[0].x) {\n"
    "        break;\n"
    "      }\n"
    "    }\n"
    "  } while (k11_n < u_n);\n"
    "  vec3 x13 = (max(4u, 6u) > 3u) ? sin(vec3(u_0[1].m[0], a_0.y)) : (u_3 * mat3x4(-0.625, -0.875, -1.125, -0.125, 1.5, -2.125, 1.75, 1.375, -0.25, 2.75, -1.5, -1.75));\n"
    "  int k14_n = 0;\n"
    "  do {\n"
    "    k14_n++;\n"
    "    if (-0.625 != (length(vec3(-2.625, 1.625, -1.625)) - min(0.75, o_0[0].y))) {\n"
    "      o_0 -= transpose(mat2(-2.25, 1.5, 0.75, -2.5));\n"
    "    }\n"
    "  } while (k14_n < u_n);\n"
    "  r_v = r;\n"
    "  gl_Position = pos;\n"
    "}\n";

const char kFragment[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "out vec4 o_colour;\n"
    "in vec4 r_v;\n"
    "in mat2 o_0;\n"
    "flat in highp int o_1;\n"
    "void main() {\n"
    "  o_colour = r_v + vec4(o_0[0], 0.0, 0.0) + vec4(o_0[1], 0.0, 0.0) + vec4(float(o_1), 0.0, 0.0, 0.0);\n"
    "}\n";

struct ReturnCase {
  const char* name;
  float u0x;  // u_0[0].x: at or below o_0[1][1] = -0.375 the nested loop returns
  Vec4 colour;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

// The colour is r_v + (o_0[0], 0, 0) + (o_0[1], 0, 0) + (o_1, 0, 0, 0).
//
// Returned: u_0[0].x = -2 <= -0.375 on the first inner trip, r.z += a_0.x
// gives 0.852802865 - 0.125 = 0.727802865; x = 0.894427191 + 1.25 + 0.375 + 2
// = 4.519427191, y = 1 - 1.75 - 0.375 = -1.125.
//
// Not returned: u_0[0].x = 1. The inner loop ends after two trips (x45 0.75
// -> 1.375 -> 2.3125), the outer after one (x43 = 3, g42 = 1). The first
// do-while only breaks its inner loop (acos(0.75) = 0.72 < 1.25). The second
// runs three trips and each subtracts the transpose, columns (-2.25, 0.75)
// and (1.5, -2.5), from o_0 (its test, 3.4888 - min(0.75, o_0[0].y) != -0.625,
// holds every time): o_0[0] = (1.25 + 6.75, -1.75 - 2.25) = (8, -4), o_0[1] =
// (0.375 - 4.5, -0.375 + 7.5) = (-4.125, 7.125). x = 0.894427191 + 8 - 4.125
// + 2 = 6.769427191, y = 1 - 4 + 7.125 = 4.125, z = 0.852802865.
const ReturnCase kCases[] = {
    {"ReturnInNestedLoop", -2.0f, {4.519427191f, -1.125f, 0.727802865f, 2.0f}},
    {"EndOfMain", 1.0f, {6.769427191f, 4.125f, 0.852802865f, 2.0f}},
};

NamedValues Uniforms(float u0x) {
  return {{"b_18", {-2.625f, -0.25f, -2.25f, 1.625f}},
          {"u_0[0].m", {1.25f, -1.75f, 0.375f, -0.375f}},
          {"u_0[0].x", {u0x}},
          {"u_0[0].y", {3, 1}},
          {"u_0[1].m", {-2.25f, 1.375f, -1.25f, -3}},
          {"u_0[1].x", {-1.25f}},
          {"u_0[1].y", {1.5f, 3}},
          {"u_1", {0.5f, -0.375f}},
          {"u_2", {3, -5, 0}},
          {"u_3", {1, 2.125f, 0.75f, 0.375f}},
          {"u_k", {0}},
          {"u_n", {3}}};
}

const NamedValues kAttributes = {{"pos", {0, 0, 0, 1}}, {"a_0", {-0.125f, -2.75f, -1.125f, 2.75f}}};

void ExpectNear(const Vec4& got, const Vec4& want, const std::string& what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2e-4f) << what << " lane " << k;
}

class LanesBesideAnIndexedConstantRead : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(LanesBesideAnIndexedConstantRead, ExportedVectorKeepsItsComputedLanes) {
  const ReturnCase& c = GetParam();
  const NamedValues uniforms = Uniforms(c.u0x);
  const FinalILRun il = RunFinalIL(kVertex, kFragment, FinalILInputs{uniforms, kAttributes, {}});
  ASSERT_TRUE(il.ok) << il.Describe();
  ExpectNear(il.Colour(0), c.colour, "final IL");
  for (const CodeOrigin origin : kCodeOrigins) {
    SCOPED_TRACE(CodeOriginName(origin));
    const MachineCodeRun run = RunMachineCode(kVertex, kFragment, uniforms, kAttributes, origin);
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNear(run.Colour(0), c.colour, CodeOriginName(origin));
  }
}

INSTANTIATE_TEST_SUITE_P(Vertex300, LanesBesideAnIndexedConstantRead, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
