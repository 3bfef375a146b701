// An array or matrix member of a structure array element picked at run time
// (t[k].w[1], t[k].m[1][0]): the run-time index already carries the
// member's place, so the constant index after it adds only its own
// elements. Constant tables are read in place, uniforms in their registers
// and local arrays through an indexable temp; ES 3.00 programs of both
// stages (structure array constructors need 3.00), evaluated on their final
// IL. Every expected value is worked out by hand in the comment above its
// case.
#include <gtest/gtest.h>

#include <string>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};
const char* kPassVertex =
    "#version 300 es\nin vec4 p; out vec4 v;\n"
    "void main() { v = vec4(0.0); gl_Position = p; }\n";
const char* kShowFragment =
    "#version 300 es\nprecision mediump float; in vec4 r; out vec4 c; void main() { c = r; }\n";

std::string Fragment(const std::string& rest) {
  return "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n" + rest;
}
std::string Vertex(const std::string& rest) {
  return "#version 300 es\nin vec4 p; uniform int k; out vec4 r;\n" + rest;
}

// T[0] = ((0.5, 0.25, 1), (2, 3)), T[1] = ((0.125, 0.75, 0.375), (4, 5)):
// three registers an element, the array member in the last two.
const char* kLightType = "struct Light { vec3 colour; float weight[2]; };\n";
const char* kLights =
    "const Light lights[2] = Light[2](Light(vec3(0.5, 0.25, 1.0), float[2](2.0, 3.0)),"
    " Light(vec3(0.125, 0.75, 0.375), float[2](4.0, 5.0)));\n";

// A fault of the final IL still open (see ValueCase::knownFault).
const char* kLocalStructureArray =
    "a local structure array indexed at run time is refused by the back end (result 13)";

vxtest::NamedValues K(float k) { return {{"k", {k}}}; }

class StructureMemberArrayValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StructureMemberArrayValues, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // lights[1]: weight = (4, 5), colour = (0.125, 0.75, 0.375).
    {"ConstantTableFragment", kPassVertex,
     Fragment(std::string(kLightType) + kLights +
              "void main() { c = vec4(lights[k].weight[1], lights[k].weight[0], lights[k].colour.yz); }\n"),
     K(1.0f), kPoint, {5.0f, 4.0f, 0.75f, 0.375f}},
    // lights[1] again from the vertex stage; weight[1] + colour.x = 5.125.
    {"ConstantTableVertex",
     Vertex(std::string(kLightType) + kLights +
            "void main() { r = vec4(lights[k].weight[1] + lights[k].colour.x, lights[k].weight[0], 0.0, 1.0);"
            " gl_Position = p; }\n"),
     kShowFragment, K(1.0f), kPoint, {5.125f, 4.0f, 0.0f, 1.0f}},
    // An array member of vectors: t[1].v[2] = (7, 8), t[1].v[0].y = 4, t[1].f = 9.
    {"ConstantTableVectorArrayMember", kPassVertex,
     Fragment("struct T { float f; vec2 v[3]; };\n"
              "const T t[2] = T[2](T(1.0, vec2[3](vec2(0.0), vec2(0.0), vec2(0.0))),"
              " T(9.0, vec2[3](vec2(3.0, 4.0), vec2(5.0, 6.0), vec2(7.0, 8.0))));\n"
              "void main() { c = vec4(t[k].v[2], t[k].v[0].y, t[k].f); }\n"),
     K(1.0f), kPoint, {7.0f, 8.0f, 4.0f, 9.0f}},
    // A matrix member: t[1].m = columns (5, 6), (7, 8): m[1][0] = 7, m[0] = (5, 6), f = 2.
    {"ConstantTableMatrixMember", kPassVertex,
     Fragment("struct T { float f; mat2 m; };\n"
              "const T t[2] = T[2](T(1.0, mat2(1.0, 2.0, 3.0, 4.0)), T(2.0, mat2(5.0, 6.0, 7.0, 8.0)));\n"
              "void main() { c = vec4(t[k].m[1][0], t[k].m[0], t[k].f); }\n"),
     K(1.0f), kPoint, {7.0f, 5.0f, 6.0f, 2.0f}},
    // A member array of a structure that is not an array, indexed at run time
    // and then by a constant: cs.m[1] = columns (5, 6), (7, 8): [1][1] = 8, [0].x = 5.
    {"ConstantStructureMatrixArrayMember", kPassVertex,
     Fragment("struct T { float f; mat2 m[2]; };\n"
              "const T cs = T(0.5, mat2[2](mat2(1.0, 2.0, 3.0, 4.0), mat2(5.0, 6.0, 7.0, 8.0)));\n"
              "void main() { c = vec4(cs.m[k][1][1], cs.m[k][0].x, cs.f, 1.0); }\n"),
     K(1.0f), kPoint, {8.0f, 5.0f, 0.5f, 1.0f}},
    // The same structure in a uniform array: u[1].weight = (4, 5), u[1].colour.x = 0.125.
    {"UniformTable", kPassVertex,
     Fragment(std::string(kLightType) + "uniform Light u[2];\n"
                                        "void main() { c = vec4(u[k].weight[1], u[k].weight[0], u[k].colour.x, 1.0); }\n"),
     {{"k", {1.0f}},
      {"u[0].colour", {0.5f, 0.25f, 1.0f}},
      {"u[0].weight[0]", {2.0f}},
      {"u[0].weight[1]", {3.0f}},
      {"u[1].colour", {0.125f, 0.75f, 0.375f}},
      {"u[1].weight[0]", {4.0f}},
      {"u[1].weight[1]", {5.0f}}},
     kPoint, {5.0f, 4.0f, 0.125f, 1.0f}},
    // A local copy of the table, read through an indexable temp: as the first case.
    {"LocalTable", kPassVertex,
     Fragment(std::string(kLightType) + kLights +
              "void main() { Light l[2] = lights; c = vec4(l[k].weight[1], l[k].weight[0], l[k].colour.yz); }\n"),
     K(1.0f), kPoint, {5.0f, 4.0f, 0.75f, 0.375f}, kLocalStructureArray},
};

INSTANTIATE_TEST_SUITE_P(Es300, StructureMemberArrayValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
