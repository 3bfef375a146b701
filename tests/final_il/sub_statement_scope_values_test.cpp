// A declaration that is the whole sub-statement of an if, an else or a loop
// lives in a scope of its own: after the statement the enclosing name is
// read again. Programs of both versions and stages, evaluated on their final
// IL; the global or outer "a" is 0.25 and the declaration in the
// sub-statement gives its own "a" 0.75.
#include <gtest/gtest.h>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const char* kPassVertex100 =
    "attribute vec4 p; attribute vec4 a; varying vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kPassVertex300 =
    "#version 300 es\n"
    "in vec4 p; in vec4 a; out vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kShowFragment100 =
    "precision mediump float; varying vec4 r; void main() { gl_FragColor = r; }\n";
const char* kShowFragment300 =
    "#version 300 es\nprecision mediump float; in vec4 r; out vec4 c; void main() { c = r; }\n";

// v = a = (1, 2, 3, 0.5): v.x > 0.5 holds, v.y < 0.5 does not.
const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 0.5f}}};
const vxtest::Vec4 kOuter = {0.25f, 0.25f, 0.25f, 0.25f};

class SubStatementScopeValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SubStatementScopeValues, ReadTheEnclosingName) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    {"Es100FragmentIfBranch", kPassVertex100,
     "precision mediump float; float a = 0.25;\n"
     "void main() { if (true) float a = 0.75; gl_FragColor = vec4(a); }\n",
     {}, kPoint, kOuter},
    {"Es300FragmentIfBranch", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c; float a = 0.25;\n"
     "void main() { if (true) float a = 0.75; c = vec4(a); }\n",
     {}, kPoint, kOuter},
    // The else branch runs (v.y < 0.5 is false).
    {"Es100FragmentElseBranch", kPassVertex100,
     "precision mediump float; varying vec4 v; float a = 0.25;\n"
     "void main() { if (v.y < 0.5) a = 0.5; else float a = 0.75; gl_FragColor = vec4(a); }\n",
     {}, kPoint, kOuter},
    {"Es300FragmentElseBranch", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; float a = 0.25;\n"
     "void main() { if (v.y < 0.5) a = 0.5; else float a = 0.75; c = vec4(a); }\n",
     {}, kPoint, kOuter},
    // A local "a": the if branch declares its own, the else branch (not run
    // here) assigns the local one; then the local is read. x, y and z show
    // the branch that ran, w the local.
    {"Es300FragmentLocalShadowedInOneBranch", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c;\n"
     "void main() { float a = 0.25; float b = 0.0;\n"
     "  if (v.x > 0.5) float a = b = 0.75; else a = 0.5;\n"
     "  c = vec4(b, b, b, a); }\n",
     {}, kPoint, {0.75f, 0.75f, 0.75f, 0.25f}},
    {"Es100FragmentLocalAssignedInTheOtherBranch", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { float a = 0.25; if (v.y < 0.5) float a = 0.75; else a = 0.5; gl_FragColor = vec4(a); }\n",
     {}, kPoint, {0.5f, 0.5f, 0.5f, 0.5f}},
    // Nested: the inner if's else branch declares the name.
    {"Es100FragmentNestedElse", kPassVertex100,
     "precision mediump float; varying vec4 v; float a = 0.25;\n"
     "void main() { if (v.x > 0.5) if (v.y < 0.5) ; else float a = 0.75; gl_FragColor = vec4(a); }\n",
     {}, kPoint, kOuter},
    // Loop bodies: the loop's own scope holds them.
    {"Es100FragmentForBody", kPassVertex100,
     "precision mediump float; float a = 0.25;\n"
     "void main() { for (int i = 0; i < 2; i++) float a = 0.75; gl_FragColor = vec4(a); }\n",
     {}, kPoint, kOuter},
    {"Es300FragmentWhileBody", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; float a = 0.25;\n"
     "void main() { int n = 0; while (n < 1) float a = float(n++) + 0.75; c = vec4(a); }\n",
     {}, kPoint, kOuter},
    {"Es300FragmentDoBody", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c; float a = 0.25;\n"
     "void main() { do float a = 0.75; while (false); c = vec4(a); }\n",
     {}, kPoint, kOuter},
    {"Es100FragmentDoBody", kPassVertex100,
     "precision mediump float; float a = 0.25;\n"
     "void main() { do float a = 0.75; while (false); gl_FragColor = vec4(a); }\n",
     {}, kPoint, kOuter},
    // Vertex stages.
    {"Es100VertexIfBranch",
     "attribute vec4 p; varying vec4 r; float a = 0.25;\n"
     "void main() { if (p.w > 0.5) float a = 0.75; r = vec4(a); gl_Position = p; }\n",
     kShowFragment100, {}, kPoint, kOuter},
    {"Es300VertexElseAndDo",
     "#version 300 es\nin vec4 p; out vec4 r; float a = 0.25;\n"
     "void main() { float b = 0.5; if (p.w < 0.5) ; else float b = 0.75;\n"
     "  do float a = 1.0; while (false); r = vec4(a, b, a, b); gl_Position = p; }\n",
     kShowFragment300, {}, kPoint, {0.25f, 0.5f, 0.25f, 0.5f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, SubStatementScopeValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
