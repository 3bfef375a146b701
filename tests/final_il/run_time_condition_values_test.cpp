// Conditions read at run time through an index: a boolean array element or
// a boolean vector component picked by a uniform or a loop index, tested by
// an if statement, a conditional expression, a loop condition or a logical
// operator. The test reads the element the index names, never element 0.
// Programs of both versions and stages, evaluated on their final IL; every
// expected value is worked out by hand in the comment above its case.
#include <gtest/gtest.h>

#include <string>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};
const char* kPassVertex300 =
    "#version 300 es\nin vec4 p; out vec4 v;\n"
    "void main() { v = vec4(0.0); gl_Position = p; }\n";
const char* kShowFragment300 =
    "#version 300 es\nprecision mediump float; in vec4 r; out vec4 c; void main() { c = r; }\n";
const char* kPassVertex100 = "attribute vec4 p; void main() { gl_Position = p; }\n";
const char* kShowFragment100 = "precision mediump float; varying vec4 r; void main() { gl_FragColor = r; }\n";

std::string Fragment300(const std::string& body) {
  return "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n"
         "const bool b[4] = bool[](true, false, true, false);\nvoid main() { " +
         body + " }\n";
}
std::string Vertex300(const std::string& body) {
  return "#version 300 es\nin vec4 p; uniform int k; out vec4 r;\n"
         "const bool b[4] = bool[](true, false, true, false);\nvoid main() { " +
         body + " gl_Position = p; }\n";
}

// A fault of the final IL still open (see ValueCase::knownFault).
const char* kLocalArrayByUniform =
    "a local array of an ES 3.00 shader indexed by a uniform is refused by the back end (result 13)";

vxtest::NamedValues K(float k) { return {{"k", {k}}}; }

class RunTimeConditionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RunTimeConditionValues, TestTheElementTheIndexNames) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // b = (true, false, true, false) throughout the 3.00 cases.
    // b[3] is false: the conditional expression gives 0.25.
    {"Es300FragmentConditionalExpression", kPassVertex300, Fragment300("c = vec4(b[k] ? 1.0 : 0.25);"), K(3.0f),
     kPoint, {0.25f, 0.25f, 0.25f, 0.25f}},
    // b[1] is false, b[2] true: (0.5, 1, 0, 1).
    {"Es300FragmentIfStatement", kPassVertex300,
     Fragment300("c = vec4(0.0, 0.0, 0.0, 1.0); if (b[k]) c.x = 1.0; else c.x = 0.5;"
                 " if (b[k + 1]) c.y = 1.0;"),
     K(1.0f), kPoint, {0.5f, 1.0f, 0.0f, 1.0f}},
    // b[2] is true, b[1] false: && gives false, || true: (0, 1, 0, 1).
    {"Es300VertexLogicalOperators", Vertex300("r = vec4(b[k] && b[k - 1] ? 1.0 : 0.0, b[k - 1] || b[k] ? 1.0 : 0.0, 0.0, 1.0);"),
     kShowFragment300, K(2.0f), kPoint, {0.0f, 1.0f, 0.0f, 1.0f}},
    // The loop runs while b[i] holds from i = k = 2: b[2] true, b[3] false,
    // so one pass: n = 1.
    {"Es300VertexLoopCondition",
     Vertex300("int i = k; float n = 0.0; while (i < 4 && b[i]) { n += 1.0; ++i; } r = vec4(n, float(i), 0.0, 1.0);"),
     kShowFragment300, K(2.0f), kPoint, {1.0f, 3.0f, 0.0f, 1.0f}},
    // A local array, held in an indexable temp: l[1] = b[0] = true, so 1.0.
    {"Es300VertexLocalArray",
     Vertex300("bool l[3]; l[0] = false; l[1] = b[0]; l[2] = false; r = vec4(l[k] ? 1.0 : 0.5);"),
     kShowFragment300, K(1.0f), kPoint, {1.0f, 1.0f, 1.0f, 1.0f}, kLocalArrayByUniform},
    {"Es300FragmentLocalArray", kPassVertex300,
     Fragment300("bool l[3]; l[0] = false; l[1] = b[0]; l[2] = false; c = vec4(l[k] ? 1.0 : 0.5);"), K(1.0f),
     kPoint, {1.0f, 1.0f, 1.0f, 1.0f}, kLocalArrayByUniform},
    // A component of a bvec3 picked at run time: bvec3(false, true, false)[1].
    {"Es300FragmentVectorComponent", kPassVertex300,
     Fragment300("bvec3 t = bvec3(b[1], b[2], b[3]); c = vec4(t[k] ? 1.0 : 0.5);"), K(1.0f), kPoint,
     {1.0f, 1.0f, 1.0f, 1.0f}},
    // ES 1.00: a uniform bool array picked by a uniform: ub[2] is false.
    {"Es100FragmentUniformArray", kPassVertex100,
     "precision mediump float; uniform int k; uniform bool ub[3];\n"
     "void main() { gl_FragColor = vec4(ub[k] ? 1.0 : 0.5); }\n",
     {{"k", {2.0f}}, {"ub[0]", {1.0f}}, {"ub[1]", {1.0f}}, {"ub[2]", {0.0f}}}, kPoint,
     {0.5f, 0.5f, 0.5f, 0.5f}},
    // ES 1.00: a local bool array read by the loop index; l = (false, true,
    // false): n counts the true ones, 1; the last element tested is false.
    {"Es100VertexLocalArrayInLoop",
     "attribute vec4 p; varying vec4 r;\n"
     "void main() { bool l[3]; l[0] = false; l[1] = true; l[2] = false; float n = 0.0; float last = 2.0;\n"
     "  for (int i = 0; i < 3; ++i) { if (l[i]) n += 1.0; last = l[i] ? 1.0 : 0.0; }\n"
     "  r = vec4(n, last, 0.0, 1.0); gl_Position = p; }\n",
     kShowFragment100, {}, kPoint, {1.0f, 0.0f, 0.0f, 1.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, RunTimeConditionValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
