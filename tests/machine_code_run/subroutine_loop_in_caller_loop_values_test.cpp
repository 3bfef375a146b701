// A helper function with a loop of its own (break or continue under a
// condition), called once before and once inside a loop of main that has
// its own conditional break or continue, with the call in a branch of that
// loop; after main's loop a discard on the result and a colour write (or,
// in the vertex stage, the varying write). With calls kept the helper is a
// subroutine, and its loop saves the predicate (the pixel's nesting count)
// at its own entry while main's loop still holds the count it saved at its
// entry: the two saves must not share a place, or main's loop ends with the
// count of the call's branch and the pixel stays off for the discard and the
// exports. Each program runs through the final IL, both usual machine codes
// (where the helper is inlined) and the IL-level code with calls kept, which
// must really call the helper. Every value is worked out by hand below and
// is exact in single precision.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"
#include "support/kept_call_runs.h"

namespace vxtest {
namespace {

// ES 1.00, fragment: ramp(n) adds 0.5 for each i = 0, 1, 2, 3 below n (a
// for loop that breaks at the first i >= n); main's for loop breaks at the
// first j >= u_count and otherwise adds ramp(u_count).
const char* kRampFragment100 = R"(precision mediump float;
uniform float u_count;
uniform float u_limit;
uniform vec4 u_tint;
float ramp(float n) {
  float s = 0.0;
  for (int i = 0; i < 4; i++) {
    if (float(i) >= n) break;
    s += 0.5;
  }
  return s;
}
void main() {
  float sum = ramp(u_count - 1.0);
  for (int j = 0; j < 3; j++) {
    if (float(j) >= u_count) break;
    sum += ramp(u_count);
  }
  if (sum > u_limit) discard;
  gl_FragColor = u_tint * sum;
}
)";

// ES 3.00, fragment: settle(x) halves x in a do-while of at most 6 trips
// until x <= 1 (break), but an x of exactly 3 becomes 2 and continues; main's
// while loop steps x from u_start to u_stop and adds settle(x) for x > 4.
const char* kSettleFragment300 = R"(#version 300 es
precision highp float;
uniform float u_start;
uniform float u_stop;
uniform float u_cap;
uniform vec4 u_base;
out vec4 o_colour;
float settle(float x) {
  int i = 0;
  do {
    i++;
    if (x == 3.0) { x = 2.0; continue; }
    if (x <= 1.0) break;
    x *= 0.5;
  } while (i < 6);
  return x;
}
void main() {
  float acc = settle(u_start);
  float x = u_start;
  while (x < u_stop) {
    x += 1.0;
    if (x > 4.0) {
      acc += settle(x);
    }
  }
  if (acc >= u_cap) discard;
  o_colour = u_base * acc;
}
)";

// ES 1.00, vertex: fade(w) halves 1 for each i = 0, 1, 2, 3 below w (a while
// loop that breaks at the first i >= w); main's for loop skips j = a_w.y
// (continue), breaks at the first j >= u_steps and otherwise adds
// fade(a_w.z).
const char* kFadeVertex100 = R"(attribute vec4 a_pos;
attribute vec4 a_w;
uniform float u_steps;
varying vec4 v_colour;
float fade(float w) {
  float f = 1.0;
  int i = 0;
  while (i < 4) {
    if (float(i) >= w) break;
    f *= 0.5;
    i++;
  }
  return f;
}
void main() {
  float a = fade(a_w.x);
  for (int j = 0; j < 4; j++) {
    if (float(j) == a_w.y) continue;
    if (float(j) >= u_steps) break;
    a += fade(a_w.z);
  }
  v_colour = vec4(a, a_w.w, 0.0, 1.0);
  gl_Position = a_pos;
}
)";

// ES 3.00, vertex: spread(n) sums i = 1 ... 5 up to n in a do-while that
// breaks at the first i > n and skips i = 3 (continue); main's for loop
// skips k = a_d.y, breaks at the first k > u_last and otherwise adds half
// of spread(a_d.z).
const char* kSpreadVertex300 = R"(#version 300 es
in vec4 a_pos;
in vec4 a_d;
uniform int u_last;
out vec4 v_colour;
float spread(float n) {
  float s = 0.0;
  int i = 0;
  do {
    i++;
    if (float(i) > n) break;
    if (i == 3) continue;
    s += float(i);
  } while (i < 5);
  return s;
}
void main() {
  float total = spread(a_d.x);
  for (int k = 0; k < 4; k++) {
    if (float(k) == a_d.y) continue;
    if (k > u_last) break;
    total += spread(a_d.z) * 0.5;
  }
  v_colour = vec4(total * 0.125, a_d.w, 0.0, 1.0);
  gl_Position = a_pos;
}
)";

const Vec4 kTint = {0.25f, 0.5f, 1.0f, 0.125f};

const KeptCallCase kCases[] = {
    // ramp(1) = 0.5 (i = 0 only); j = 0 and 1 add ramp(2) = 1 each, j = 2
    // breaks: sum = 2.5, times the tint (0.25, 0.5, 1, 0.125).
    {"RampFor100Colour", kPositionVertex100, kRampFragment100, 1,
     {{"u_count", {2.0f}}, {"u_limit", {10.0f}}, {"u_tint", {kTint[0], kTint[1], kTint[2], kTint[3]}}}, kAtOrigin,
     false, {0.625f, 1.25f, 2.5f, 0.3125f}},
    // The same sum 2.5 is above the limit 2.
    {"RampFor100Discard", kPositionVertex100, kRampFragment100, 1,
     {{"u_count", {2.0f}}, {"u_limit", {2.0f}}, {"u_tint", {kTint[0], kTint[1], kTint[2], kTint[3]}}}, kAtOrigin,
     true, {}},
    // settle(3): 3 -> 2 (continue), 2 -> 1, then 1 <= 1 breaks: 1. The while
    // loop runs x = 4 (not above 4), 5, 6, 7: settle(5) = 0.625 (5, 2.5,
    // 1.25, 0.625), settle(6) = 1 (6, 3 -> 2, 1), settle(7) = 0.875 (7,
    // 3.5, 1.75, 0.875); acc = 1 + 0.625 + 1 + 0.875 = 3.5, below the cap 8.
    {"SettleDoWhile300Colour", kPositionVertex300, kSettleFragment300, 1,
     {{"u_start", {3.0f}}, {"u_stop", {7.0f}}, {"u_cap", {8.0f}}, {"u_base", {kTint[0], kTint[1], kTint[2], kTint[3]}}},
     kAtOrigin, false, {0.875f, 1.75f, 3.5f, 0.4375f}},
    // The same acc 3.5 reaches the cap 3.
    {"SettleDoWhile300Discard", kPositionVertex300, kSettleFragment300, 1,
     {{"u_start", {3.0f}}, {"u_stop", {7.0f}}, {"u_cap", {3.0f}}, {"u_base", {kTint[0], kTint[1], kTint[2], kTint[3]}}},
     kAtOrigin, true, {}},
    // a_w = (1, 1, 2, 0.75): fade(1) = 0.5; j = 0 adds fade(2) = 0.25, j = 1
    // continues, j = 2 adds 0.25, j = 3 >= 3 breaks: a = 1.
    {"FadeWhile100Vertex", kFadeVertex100, kVaryingFragment100, 0, {{"u_steps", {3.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_w", {1.0f, 1.0f, 2.0f, 0.75f}}}, false, {1.0f, 0.75f, 0.0f, 1.0f}},
    // a_d = (2, 1, 4, 0.5): spread(2) = 1 + 2 (3 > 2 breaks) = 3; k = 0
    // adds spread(4) / 2 = (1 + 2 + 4) / 2 = 3.5 (i = 3 continues, 5 > 4
    // breaks), k = 1 continues, k = 2 adds 3.5, k = 3 > 2 breaks: total =
    // 10, and 10 / 8 = 1.25.
    {"SpreadDoWhile300Vertex", kSpreadVertex300, kVaryingFragment300, 0, {{"u_last", {2.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_d", {2.0f, 1.0f, 4.0f, 0.5f}}}, false, {1.25f, 0.5f, 0.0f, 1.0f}},
};

class SubroutineLoopInCallerLoop : public ::testing::TestWithParam<KeptCallCase> {};

// The helper's two call sites are CCALL words: one runs before main's loop
// and one on each trip of it, with the pixels that broke turned off.
TEST_P(SubroutineLoopInCallerLoop, KeepsTheCallersNestingCount) { ExpectInEveryRunWithCallsKept(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Programs, SubroutineLoopInCallerLoop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
