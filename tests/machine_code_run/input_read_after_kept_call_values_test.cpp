// A stage input read after a call of a function whose body is too large to
// be copied into every call site within the link's size limit: the link's
// compile then keeps the function as a subroutine, and the caller still
// reads the varying (or attribute) it was handed in a register after the
// last call. The subroutine's own temporaries must stay out of that
// register, or the caller reads whatever the body left there.
//
// The body is costly (a vec4 atan of two directions) but its result is
// exact: the angles' length is at least pi / sqrt(2) for every direction
// used here, so capping it at 0.5 gives 0.5, and the out argument is that
// plus a uniform chosen at a run-time index. Each program runs in both
// stages and both language versions, through both evaluators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

constexpr char kDeclarations[] =
    "uniform highp vec4 u_dir;\n"
    "uniform highp vec3 u_bias;\n"
    "uniform int u_pick;\n"
    "float cappedAngle(in vec2 scale, out float angle) {\n"
    "  angle = min(length(atan(u_dir, u_dir.wzyx)), 0.5) + u_bias[u_pick];\n"
    "  return scale.x;\n"
    "}\n";

NamedValues Uniforms(const Vec4& dir, int pick) {
  return {{"u_dir", {dir[0], dir[1], dir[2], dir[3]}},
          {"u_bias", {0.25f, 0.5f, 0.75f}},
          {"u_pick", {static_cast<float>(pick)}}};
}

// With u_dir = (+-1, 0, 1, 0) the angles are atan(+-1, 0), atan(0, 1),
// atan(1, 0), atan(0, 1) = (+-pi/2, 0, pi/2, 0), of length pi / sqrt(2)
// (about 2.22): every call's angle is 0.5 + u_bias[u_pick].
TEST(InputReadAfterKeptCall, TheInputKeepsItsValueAcrossTheCalls) {
  const char* body =
      "  float first = 0.0;\n"
      "  float second = 0.0;\n"
      "  float last = 0.0;\n"
      "  cappedAngle(a.xy, first);\n"
      "  if (u_dir.x > 0.0) cappedAngle(a.xy, second);\n"
      "  cappedAngle(vec2(2.0), last);\n"
      "  r = vec4(first, second, last + a.x, a.y);";
  ExpectColoursInEveryStage(kDeclarations, body,
                            {
                                // u_bias[1] = 0.5: each angle is 1; the if
                                // runs; z = 1 + 0.25, w = a.y.
                                {Uniforms({1, 0, 1, 0}, 1), {{"a", {0.25f, -1.5f, 0, 0}}}, {1, 1, 1.25f, -1.5f}},
                                // u_bias[2] = 0.75: each angle is 1.25; the
                                // if does not run (second stays 0); z = 1.25
                                // + 0.75.
                                {Uniforms({-1, 0, 1, 0}, 2), {{"a", {0.75f, 0.5f, 0, 0}}}, {1.25f, 0, 2, 0.5f}},
                            });
}

// The calls in a loop of u_pick trips, the input read after the loop: the
// last trip's angle is 0.5 + u_bias[u_pick].
TEST(InputReadAfterKeptCall, TheInputKeepsItsValueAcrossCallsInALoop) {
  const char* body =
      "  r = vec4(0.0);\n"
      "  for (int i = 0; i < u_pick; i++) {\n"
      "    cappedAngle(a.xy, r.x);\n"
      "    if (u_dir.x > 0.0) cappedAngle(a.yx, r.y);\n"
      "  }\n"
      "  cappedAngle(a.zw, r.z);\n"
      "  r.zw += a.xy;";
  ExpectColoursInEveryStage(kDeclarations, body,
                            {
                                // two trips with u_bias[2]: x = y = z = 1.25;
                                // z = 1.25 + 0.5, w = 0 - 2.
                                {Uniforms({1, 0, 1, 0}, 2), {{"a", {0.5f, -2, 0, 0}}}, {1.25f, 1.25f, 1.75f, -2}},
                                // no trip: x = y = 0; z = 0.5 + 0.25 - 0.125,
                                // w = 3.
                                {Uniforms({-1, 0, 1, 0}, 0), {{"a", {-0.125f, 3, 0, 0}}}, {0, 0, 0.625f, 3}},
                            });
}

}  // namespace
}  // namespace vxtest
