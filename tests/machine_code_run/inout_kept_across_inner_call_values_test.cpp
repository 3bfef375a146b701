// A helper called more than once that takes an inout argument it leaves as
// it came and calls a second helper, called only there, for a value it adds
// to a global. With calls kept the first helper is a subroutine and the
// second is inlined into it: the body saves the argument, the inner helper's
// result overwrites the register the argument came and goes back in, and the
// body copies the saved argument back at its end. After each call the
// caller must read its own argument back, not the inner helper's result the
// body wrote on the way. Each program runs through the final IL, both usual
// machine codes (where the helpers are inlined) and the IL-level code with
// calls kept, which must really call the helper. Every value is worked out
// by hand below and is exact in single precision.
#include <gtest/gtest.h>

#include <string>

#include "support/kept_call_runs.h"

namespace vxtest {
namespace {

// ES 3.00, fragment: addGain(c) adds c.w * u_gain to total and leaves c;
// main hands it u_tint and then u_tint.wzyx.
const char* kGainFragment300 = R"(#version 300 es
precision highp float;
uniform vec4 u_tint;
uniform float u_gain;
out vec4 o_colour;
float total;
float gained(float x) { return x * u_gain; }
void addGain(inout vec4 c) { total += gained(c.w); }
void main() {
  vec4 a = u_tint;
  vec4 b = a.wzyx;
  total = 0.0;
  addGain(a);
  addGain(b);
  o_colour = vec4(a.x, b.x, total, a.w + b.w);
}
)";

// ES 1.00, fragment: count(x) adds 1 to hits when x is above u_k and
// leaves x; main counts v_x.x and v_x.y.
const char* kCountFragment100 = R"(precision mediump float;
uniform float u_k;
varying vec2 v_x;
float hits;
float over(float x) { return x > u_k ? 1.0 : 0.0; }
void count(inout float x) { hits += over(x); }
void main() {
  float a = v_x.x;
  float b = v_x.y;
  hits = 0.0;
  count(a);
  count(b);
  gl_FragColor = vec4(a, b, hits, 1.0);
}
)";

// ES 1.00, vertex: tally(p) adds p.y * u_k to sum (from 1) and leaves p;
// main tallies a_v.xy and a_v.zw.
const char* kTallyVertex100 = R"(attribute vec4 a_pos;
attribute vec4 a_v;
uniform float u_k;
varying vec4 v_colour;
float sum;
float scaled(float x) { return x * u_k; }
void tally(inout vec2 p) { sum += scaled(p.y); }
void main() {
  vec2 p = a_v.xy;
  vec2 q = a_v.zw;
  sum = 1.0;
  tally(p);
  tally(q);
  v_colour = vec4(p, q.x + sum, q.y);
  gl_Position = a_pos;
}
)";

const KeptCallCase kCases[] = {
    // a = (0.5, 0.25, 1.5, 2), b = (2, 1.5, 0.25, 0.5): total = 2 * 3 +
    // 0.5 * 3 = 7.5; a.w + b.w = 2.5.
    {"GainFragment300", kPositionVertex300, kGainFragment300, 1,
     {{"u_tint", {0.5f, 0.25f, 1.5f, 2.0f}}, {"u_gain", {3.0f}}}, kAtOrigin, false, {0.5f, 2.0f, 7.5f, 2.5f}},
    // a = (1, -2, 0.75, -0.25), b = (-0.25, 0.75, -2, 1): total = -0.25 * 4
    // + 1 * 4 = 3; a.w + b.w = 0.75.
    {"GainFragment300NegativeW", kPositionVertex300, kGainFragment300, 1,
     {{"u_tint", {1.0f, -2.0f, 0.75f, -0.25f}}, {"u_gain", {4.0f}}}, kAtOrigin, false, {1.0f, -0.25f, 3.0f, 0.75f}},
    // 2.5 is above 1, 0.5 is not: one hit.
    {"CountFragment100OneHit", kPairVertex100, kCountFragment100, 1, {{"u_k", {1.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {2.5f, 0.5f}}}, false, {2.5f, 0.5f, 1.0f, 1.0f}},
    // Both are above 0.25: two hits.
    {"CountFragment100TwoHits", kPairVertex100, kCountFragment100, 1, {{"u_k", {0.25f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {2.5f, 0.5f}}}, false, {2.5f, 0.5f, 2.0f, 1.0f}},
    // p = (0.5, 1.25), q = (-3, 0.75): sum = 1 + 1.25 * 2 + 0.75 * 2 = 5;
    // q.x + sum = 2.
    {"TallyVertex100", kTallyVertex100, kVaryingFragment100, 0, {{"u_k", {2.0f}}},
     {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_v", {0.5f, 1.25f, -3.0f, 0.75f}}}, false, {0.5f, 1.25f, 2.0f, 0.75f}},
};

class InoutKeptAcrossInnerCall : public ::testing::TestWithParam<KeptCallCase> {};

TEST_P(InoutKeptAcrossInnerCall, CallerReadsItsArgumentBack) { ExpectInEveryRunWithCallsKept(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Programs, InoutKeptAcrossInnerCall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
