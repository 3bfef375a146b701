// sin, cos and tan of angles inside and beyond [-pi, pi], in both stages and
// both versions, evaluated on the final IL (the translator brings each angle
// into range first) against the C++ library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};

float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

std::vector<ValueCase> Cases() {
  std::vector<ValueCase> out;
  static const std::string kNames[2][2] = {{"Es100Trig_vertex", "Es100Trig_fragment"},
                                           {"Es300Trig_vertex", "Es300Trig_fragment"}};
  // Angles: one inside the range, then beyond pi, below -pi and several turns out.
  const float angles[4] = {0.5f, 4.0f, -7.0f, 20.0f};
  for (int es300 = 0; es300 < 2; ++es300) {
    for (int stage = 0; stage < 2; ++stage) {
      const std::string head = es300 ? "#version 300 es\n" : "";
      const std::string body = "vec4(sin(u.x), cos(u.y), sin(u.z) + cos(u.z), tan(u.w))";
      ValueCase c;
      c.name = kNames[es300][stage].c_str();
      if (stage == 0) {
        c.vertex = head + (es300 ? "in vec4 p; out vec4 r;" : "attribute vec4 p; varying vec4 r;") +
                   " uniform vec4 u;\nvoid main() { r = " + body + "; gl_Position = p; }\n";
        c.fragment = head + "precision highp float; " + (es300 ? "in vec4 r; out vec4 c;" : "varying vec4 r;") +
                     "\nvoid main() { " + (es300 ? "c" : "gl_FragColor") + " = r; }\n";
      } else {
        c.vertex = head + (es300 ? "in vec4 p;" : "attribute vec4 p;") + " void main() { gl_Position = p; }\n";
        c.fragment = head + "precision highp float; uniform vec4 u; " + (es300 ? "out vec4 c;" : "") +
                     "\nvoid main() { " + (es300 ? "c" : "gl_FragColor") + " = " + body + "; }\n";
      }
      c.uniforms = {{"u", {angles[1], angles[2], angles[3], angles[0]}}};
      c.attributes = kPoint;
      c.colour = {Sin(angles[1]), Cos(angles[2]), Sin(angles[3]) + Cos(angles[3]), Tan(angles[0])};
      out.push_back(c);
    }
  }
  return out;
}

class TrigonometricValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TrigonometricValues, MatchTheLibrary) { vxtest::CheckValueCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(FinalIL, TrigonometricValues, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ValueCase>& i) { return std::string(i.param.name); });

}  // namespace
