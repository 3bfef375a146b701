// Built-ins the target computes one channel at a time (sqrt, inversesqrt,
// exp2, log2, pow) applied to a whole matrix column or array element: each
// channel of the result is the built-in of its own channel. The translator
// hands such an operand over as one multi-channel statement of an operation
// that reads one source channel, and the back end used to compute the
// channel the last lane names and copy it into every lane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// A built-in, the input a and the built-in of each of a's channels, worked
// out by hand (every value exact).
struct Function {
  const char* name;
  Vec4 a;
  Vec4 f;  // f[i] = name(a[i])
};

const Function kFunctions[] = {
    {"sqrt", {4.0f, 16.0f, 0.25f, 1.0f}, {2.0f, 4.0f, 0.5f, 1.0f}},
    {"inversesqrt", {4.0f, 16.0f, 0.25f, 1.0f}, {0.5f, 0.25f, 2.0f, 1.0f}},
    {"exp2", {1.0f, 2.0f, 3.0f, -1.0f}, {2.0f, 4.0f, 8.0f, 0.5f}},
    {"log2", {2.0f, 8.0f, 0.5f, 1.0f}, {1.0f, 3.0f, -1.0f, 0.0f}},
};

// A body using F on whole elements, and which channel of f (or 1.0 for -1)
// each channel of r takes with u_k = 0 and with u_k = 1.
struct Shape {
  const char* what;
  const char* body;
  int lanes0[4];
  int lanes1[4];
};

const Shape kShapes[] = {
    {"mat2 columns in a constructor", "mat2 m = mat2(a.x, a.y, a.z, a.w); r = vec4(F(m[1]), F(m[u_k]));",
     {2, 3, 0, 1}, {2, 3, 2, 3}},
    {"mat3 column beside a literal", "mat3 m = mat3(a.xyz, a.yzw, a.wxy); r = vec4(F(m[2]), 1.0);", {3, 0, 1, -1},
     {3, 0, 1, -1}},
    {"vec2 array elements at a run-time index",
     "vec2 arr[2]; arr[0] = a.xy; arr[1] = a.zw; r = vec4(F(arr[u_k]), F(arr[1 - u_k]));", {0, 1, 2, 3},
     {2, 3, 0, 1}},
    {"vec4 array element read whole", "vec4 arr[2]; arr[0] = a; arr[1] = a.wzyx; r = F(arr[u_k]);", {0, 1, 2, 3},
     {3, 2, 1, 0}},
    {"vec3 array element beside a float", "vec3 arr[2]; arr[0] = a.xyz; arr[1] = a.yzw; r = vec4(F(arr[1]), F(a.x));",
     {1, 2, 3, 0}, {1, 2, 3, 0}},
};

std::string WithFunction(std::string body, const std::string& function) {
  for (size_t at = body.find("F("); at != std::string::npos; at = body.find("F(", at + function.size())) {
    body.replace(at, 1, function);
  }
  return body;
}

Vec4 Lanes(const Function& f, const int (&lanes)[4]) {
  Vec4 v{};
  for (int k = 0; k < 4; ++k) v[k] = lanes[k] < 0 ? 1.0f : f.f[lanes[k]];
  return v;
}

TEST(OneChannelBuiltinsOfElements, EveryChannelTakesItsOwnValueInEveryStage) {
  for (const Function& f : kFunctions) {
    for (const Shape& shape : kShapes) {
      SCOPED_TRACE(std::string(f.name) + " of " + shape.what);
      const std::vector<float> a(f.a.begin(), f.a.end());
      ExpectColoursInEveryStage("uniform int u_k; ", WithFunction(shape.body, f.name),
                                {{{{"u_k", {0.0f}}}, {{"a", a}}, Lanes(f, shape.lanes0)},
                                 {{{"u_k", {1.0f}}}, {{"a", a}}, Lanes(f, shape.lanes1)}});
    }
  }
}

// pow reads one channel of each of its two operands: both must follow the
// channel. With a = (4, 16, 2, 0.5): pow((4, 16), (2, 0.5)) = (16, 4),
// pow((2, 0.5), (4, 16)) = (16, 2^-16) and pow((2, 0.5), 2) = (4, 0.25).
TEST(OneChannelBuiltinsOfElements, PowFollowsTheChannelInBothOperands) {
  const std::vector<float> a = {4.0f, 16.0f, 2.0f, 0.5f};
  const float tiny = 1.52587890625e-05f;  // 2^-16
  ExpectColoursInEveryStage(
      "uniform int u_k; ",
      "vec2 arr[2]; arr[0] = a.xy; arr[1] = a.zw; r = vec4(pow(arr[u_k], arr[1 - u_k]), pow(arr[1], vec2(2.0)));",
      {{{{"u_k", {0.0f}}}, {{"a", a}}, {16.0f, 4.0f, 4.0f, 0.25f}},
       {{{"u_k", {1.0f}}}, {{"a", a}}, {16.0f, tiny, 4.0f, 0.25f}}});
  ExpectColoursInEveryStage("", "mat2 m = mat2(a.x, a.y, a.z, a.w); r = vec4(pow(m[1], m[0]).yx, pow(m[0], m[1]));",
                            {{{}, {{"a", a}}, {tiny, 16.0f, 16.0f, 4.0f}}});
}

}  // namespace
}  // namespace vxtest
