// A helper function called more than once whose body computes, inside a
// loop or an if of its own, a value from uniforms and literals alone (a
// clamp or max of a uniform), which the compile moves out of the frequently
// run code. With calls kept the helper is a subroutine, and such a value
// must stay in the subroutine's own code: its body is chained after the
// main program, so a move up past the subroutine's entry landed in main,
// after some of the calls (once after the first call, once in front of
// main's loop), and the calls before it compared or added a register
// nothing wrote. Each program runs through the final IL, both usual machine
// codes (where the helper is inlined) and the IL-level code with calls
// kept, which must really call the helper. Every value is worked out by
// hand below and is exact in single precision.
#include <gtest/gtest.h>

#include <string>

#include "support/kept_call_runs.h"

namespace vxtest {
namespace {

// ES 3.00, fragment: stepUp(p) adds u_step to p on each of u_trips trips
// while clamp(u_mode, -1, 3) is 1; main calls it once on 0.5 and then once
// on each trip of a loop of u_trips trips, carrying b.
const char* kStepFragment300 = R"(#version 300 es
precision highp float;
uniform int u_mode;
uniform int u_trips;
uniform float u_step;
out vec4 o_colour;
float stepUp(float p) {
  for (int w = 0; w < u_trips; w++) {
    if (clamp(u_mode, -1, 3) == 1) p += u_step;
  }
  return p;
}
void main() {
  float a = stepUp(0.5);
  float b = 0.0;
  for (int i = 0; i < u_trips; i++) {
    b = stepUp(b);
  }
  o_colour = vec4(a, b, a + b, 1.0);
}
)";

// ES 1.00, fragment: lift(x) adds 0.5 to x on at most four trips, and
// stops once int(x) is above 6 / u_k (an integer division of uniform and
// literal alone); main lifts v_x.x, then adds the lift of that to the lift
// of v_x.y.
const char* kLiftFragment100 = R"(precision mediump float;
uniform int u_k;
varying vec2 v_x;
float lift(float x) {
  for (int i = 0; i < 4; i++) {
    x += 0.5;
    if (int(x) > 6 / u_k) break;
  }
  return x;
}
void main() {
  float a = lift(v_x.x);
  float b = lift(a) + lift(v_x.y);
  gl_FragColor = vec4(a, b, 0.0, 1.0);
}
)";

// ES 1.00, vertex: grow(x) doubles x on at most four trips, and stops once
// x is above 12 / u_d.
const char* kGrowVertex100 = R"(attribute vec4 a_pos;
attribute vec4 a_v;
uniform float u_d;
varying vec4 v_colour;
float grow(float x) {
  for (int i = 0; i < 4; i++) {
    x *= 2.0;
    if (x > 12.0 / u_d) break;
  }
  return x;
}
void main() {
  float g = grow(a_v.x);
  v_colour = vec4(g, grow(a_v.y), a_v.z, 1.0);
  gl_Position = a_pos;
}
)";

const KeptCallCase kCases[] = {
    // clamp(1) is 1: a = 0.5 + 2 * 0.75 = 2; b = 0 -> 1.5 -> 3; a + b = 5.
    {"StepUpLoop300Adds", kPositionVertex300, kStepFragment300, 1,
     {{"u_mode", {1.0f}}, {"u_trips", {2.0f}}, {"u_step", {0.75f}}}, kAtOrigin, false, {2.0f, 3.0f, 5.0f, 1.0f}},
    // Three trips of 0.25: a = 0.5 + 0.75 = 1.25; b = 0.75, 1.5, 2.25.
    {"StepUpLoop300ThreeTrips", kPositionVertex300, kStepFragment300, 1,
     {{"u_mode", {1.0f}}, {"u_trips", {3.0f}}, {"u_step", {0.25f}}}, kAtOrigin, false, {1.25f, 2.25f, 3.5f, 1.0f}},
    // clamp(7) is 3, not 1: nothing is added; a = 0.5, b = 0.
    {"StepUpLoop300ClampedAbove", kPositionVertex300, kStepFragment300, 1,
     {{"u_mode", {7.0f}}, {"u_trips", {2.0f}}, {"u_step", {0.75f}}}, kAtOrigin, false, {0.5f, 0.0f, 0.5f, 1.0f}},
    // 6 / 2 = 3: lift(2) goes 2.5, 3, 3.5, 4 and breaks at int 4: a = 4;
    // lift(4) = 4.5 and lift(3.5) = 4 break at once: b = 8.5.
    {"LiftFor100Division", kPairVertex100, kLiftFragment100, 1, {{"u_k", {2.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {2.0f, 3.5f}}}, false, {4.0f, 8.5f, 0.0f, 1.0f}},
    // 6 / 4 = 1: lift(2) = 2.5 breaks at once: a = 2.5; lift(2.5) = 3,
    // lift(3.5) = 4: b = 7.
    {"LiftFor100DivisionTruncated", kPairVertex100, kLiftFragment100, 1, {{"u_k", {4.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {2.0f, 3.5f}}}, false, {2.5f, 7.0f, 0.0f, 1.0f}},
    // 6 / 1 = 6 stops none of the lifts: four trips add 2 each time: a =
    // 4; lift(4) = 6 (int 6 is not above 6), lift(3.5) = 5.5: b = 11.5.
    {"LiftFor100AllTrips", kPairVertex100, kLiftFragment100, 1, {{"u_k", {1.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {2.0f, 3.5f}}}, false, {4.0f, 11.5f, 0.0f, 1.0f}},
    // 12 / 3 = 4: grow(0.75) goes 1.5, 3, 6 and breaks: 6; grow(0.125) goes
    // 0.25, 0.5, 1, 2 in its four trips.
    {"GrowFor100VertexBreaks", kGrowVertex100, kVaryingFragment100, 0, {{"u_d", {3.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {0.75f, 0.125f, 0.25f, 0.0f}}}, false, {6.0f, 2.0f, 0.25f, 1.0f}},
    // 12 / 0.5 = 24 stops neither: grow(0.75) = 12, grow(0.125) = 2.
    {"GrowFor100VertexAllTrips", kGrowVertex100, kVaryingFragment100, 0, {{"u_d", {0.5f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {0.75f, 0.125f, 0.25f, 0.0f}}}, false, {12.0f, 2.0f, 0.25f, 1.0f}},
};

class InvariantInKeptSubroutine : public ::testing::TestWithParam<KeptCallCase> {};

TEST_P(InvariantInKeptSubroutine, StaysInTheSubroutine) { ExpectInEveryRunWithCallsKept(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Programs, InvariantInKeptSubroutine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
