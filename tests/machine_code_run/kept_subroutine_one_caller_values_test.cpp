// A helper whose first call sits under a constant condition that is never
// true (a debug view switched off by a constant), and that is then called
// on each trip of a loop. With calls kept, the compile folds the dead branch
// away before it walks the helper's body, so the body is numbered with a
// single caller left: the value its parameter brings in through the
// subroutine's entry was given one value number in all four channels, and
// the body's p.x += p.y was turned into p.x += p.x (p.z -= p.y into
// p.z -= p.x). Each program runs through the final IL, both usual machine
// codes (where the helper is inlined) and the IL-level code with calls
// kept, which must really call the helper. Every value is worked out by
// hand below and is exact in single precision.
#include <gtest/gtest.h>

#include <string>

#include "support/kept_call_runs.h"

namespace vxtest {
namespace {

// ES 3.00, vertex: shear(p) adds p.y to p.x and takes it from p.z; main
// shears a_v under the switched-off debug view, then once on each of
// u_steps trips.
const char* kShearVertex300 = R"(#version 300 es
in vec4 a_pos;
in vec3 a_v;
uniform int u_steps;
out vec4 v_colour;
const int kDebugView = 0;
vec3 shear(vec3 p) {
  p.x += p.y;
  p.z -= p.y;
  return p;
}
void main() {
  vec3 p = a_v;
  if (kDebugView == 1) p = shear(p);
  for (int i = 0; i < u_steps; i++) p = shear(p);
  v_colour = vec4(p, 1.0);
  gl_Position = a_pos;
}
)";

// ES 1.00, fragment: the same helper on v_v, in a loop of at most four
// trips that stops after u_steps.
const char* kPassVertex100 =
    "attribute vec4 a_pos;\nattribute vec3 a_v;\nvarying vec3 v_v;\n"
    "void main() { v_v = a_v; gl_Position = a_pos; }\n";
const char* kShearFragment100 = R"(precision mediump float;
uniform int u_steps;
varying vec3 v_v;
const bool kDebugView = false;
vec3 shear(vec3 p) {
  p.x += p.y;
  p.z -= p.y;
  return p;
}
void main() {
  vec3 p = v_v;
  if (kDebugView) p = shear(p);
  for (int i = 0; i < 4; i++) {
    if (i >= u_steps) break;
    p = shear(p);
  }
  gl_FragColor = vec4(p, 1.0);
}
)";

const KeptCallCase kCases[] = {
    // (1, 0.25, 2) sheared twice: x 1.25, 1.5; z 1.75, 1.5.
    {"ShearVertex300TwoSteps", kShearVertex300, kVaryingFragment300, 0, {{"u_steps", {2.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {1.0f, 0.25f, 2.0f}}}, false, {1.5f, 0.25f, 1.5f, 1.0f}},
    // (-0.5, 0.75, 0.125) sheared three times: x 0.25, 1, 1.75; z -0.625,
    // -1.375, -2.125.
    {"ShearVertex300ThreeSteps", kShearVertex300, kVaryingFragment300, 0, {{"u_steps", {3.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {-0.5f, 0.75f, 0.125f}}}, false, {1.75f, 0.75f, -2.125f, 1.0f}},
    // (1, 0.25, 2) sheared three times: x 1.25, 1.5, 1.75; z 1.75, 1.5, 1.25.
    {"ShearFragment100BreaksAfterThree", kPassVertex100, kShearFragment100, 1, {{"u_steps", {3.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {1.0f, 0.25f, 2.0f}}}, false, {1.75f, 0.25f, 1.25f, 1.0f}},
    // (0.5, -0.25, 0) sheared twice: x 0.25, 0; z 0.25, 0.5.
    {"ShearFragment100BreaksAfterTwo", kPassVertex100, kShearFragment100, 1, {{"u_steps", {2.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {0.5f, -0.25f, 0.0f}}}, false, {0.0f, -0.25f, 0.5f, 1.0f}},
    // Nine steps stop at the loop's four trips: (1, 0.25, 2) gives x 2, z 1.
    {"ShearFragment100AllTrips", kPassVertex100, kShearFragment100, 1, {{"u_steps", {9.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {1.0f, 0.25f, 2.0f}}}, false, {2.0f, 0.25f, 1.0f, 1.0f}},
};

class KeptSubroutineOneCaller : public ::testing::TestWithParam<KeptCallCase> {};

TEST_P(KeptSubroutineOneCaller, ParameterKeepsItsChannels) { ExpectInEveryRunWithCallsKept(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Programs, KeptSubroutineOneCaller, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
