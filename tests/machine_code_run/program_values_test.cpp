// Value tests of whole programs: each pair is compiled and linked as the GL
// ES driver does, its machine code runs for one point, and the colour it
// exports is compared with the value worked out by hand from the source.
#include <gtest/gtest.h>

#include <string>

#include "agreement_programs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

// Runs a table of small shader pairs and checks the colour each one exports against numbers a
// reader can recompute from the source. A row of the table carries the two stages, their inputs,
// the expected colour and how far the result may be off. The test body fills in a default
// position, then either asks whether a marked fault still shows or runs the pair in each code
// origin and compares colour output 0. The same table is also converted for the agreement programs
// at the end, so a new row reaches both users.
struct ProgramCase {
  // Becomes the last part of the test's name, as in
  // MachineCode/ProgramValues.ColourIsWorkedOutValue/LoopWithBreak100. GoogleTest accepts only
  // letters, digits and underscores there and wants each name once in the suite, so a copied row
  // needs a new name. The ending 100 or 300 tells the language version of the pair.
  const char* name;
  // Both stages of a row must be in the same language version, as a GL ES program does not link
  // across versions. Rows that need nothing computed here use one of the pass-through stages
  // below.
  const char* vertex;
  // Has to state a float precision, since the language gives the fragment stage no default one for
  // float. It should set all four channels, because the test compares all four; unused ones are
  // filled with constants such as 0.0 and 1.0.
  const char* fragment;
  // Values by the name used in the source, with a structure member written as its path, such as
  // "s.a". All types are given as plain numbers, bools as 1 or 0. Arrays go element after element
  // and matrices column after column: {1, 2, 3, 4, 5, 6} for a mat3x2 means the columns (1, 2),
  // (3, 4) and (5, 6), so multiplying by (1, 1, 1) gives (9, 12).
  NamedValues uniforms;
  // The inputs of the one vertex that is run. "pos" may be left out, and the test then supplies
  // it; other attributes the vertex stage reads are listed here. With a single point there is no
  // second vertex to blend with, so a varying reaches the fragment stage with the value the vertex
  // stage wrote.
  NamedValues attributes;
  // Red, green, blue and alpha as the shader computes them, not limited to the range 0 to 1:
  // MatrixTimesVector100 expects 23, 34, 17 and 39, and TwoVec2VaryingsAndTwoFloats100 expects a
  // red of -3.
  Vec4 colour;
  // 0: exact (moves, adds, multiplies, compares); otherwise the ulps the
  // program's reciprocal, square root, exponent, logarithm or sine may cost.
  uint32_t ulps;
  // A known fault of today's compiler that makes this program compute the
  // wrong value, with the code of the issue that mends it; empty when the
  // program must compute its value.
  const char* knownFault;
};

// GoogleTest finds this overload through the namespace of ProgramCase and uses it to print a
// failing parameter. Without it the report would show the raw bytes of the structure, so it has to
// stay in the same namespace as the type.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// For rows whose work is all in the fragment stage. It reads only "pos", which the test body
// provides, so such a row can leave its attributes empty.
const char* const kPassPosition100 =
    "attribute vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";
// The ES 3.00 counterpart, for fragment stages that start with the same directive. The version
// directive must come first in the source and end with a line break, so nothing may be put before
// it in this string.
const char* const kPassPosition300 =
    "#version 300 es\nin vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";

// Holds no state of its own: what a test needs comes from GetParam(), and rows cannot affect one
// another through the fixture.
class ProgramValues : public ::testing::TestWithParam<ProgramCase> {};

// One test per row, with two ways through. An unmarked row must give its colour in every run the
// helper makes. A marked row is only probed for its fault and never reaches the strict comparison,
// so it ends as skipped or passed.
TEST_P(ProgramValues, ColourIsWorkedOutValue) {
  const ProgramCase& c = GetParam();
  // A copy, because the parameter is const and shared by reference, while the next step may add an
  // entry.
  NamedValues attributes = c.attributes;
  // Adds the clip-space centre with w = 1 only when the row has no position of its own. The check
  // matters for VertexMatrixTransform100, which gives pos = (1, 3, 0, 1) and derives its colour
  // from it: pos.xy * 0.5 = (0.5, 1.5). Overwriting it would turn the expected red and green into
  // 0.
  if (attributes.count("pos") == 0) attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Looks at the first character, so the member must point to a string, if only an empty one. A
  // row that leaves off this last member would get a null pointer from aggregate initialisation
  // and be read through it here; that is why the rows spell out "".
  if (c.knownFault[0] != '\0') {
    // Marked: skipped while the value is wrong in either machine code,
    // passes once both compute it (then the mark comes off).
    const std::string shows =
        KnownFaultShows(c.vertex, c.fragment, MachineCodeInputs{c.uniforms, attributes, {}, {}}, c.colour);
    // GTEST_SKIP also returns from the test body. The message joins the mark's text with what the
    // probe found, so the test log still tells how the value is wrong.
    if (!shows.empty()) GTEST_SKIP() << "expected to fail: " << c.knownFault << "; " << shows;
    // An empty answer means the fault no longer shows. Leaving here without a recorded failure
    // makes the test pass, which is the sign that the row's mark can be cleared.
    return;
  }
  // The callback does the checking for each run it is handed. It uses the completed attributes,
  // not c.attributes, or rows without a position would run without one.
  ForEachCodeOrigin(c.vertex, c.fragment, c.uniforms, attributes, [&](const MachineCodeRun& run) {
    // Inside a lambda a failed ASSERT returns from the lambda only, not from the test. It keeps
    // the colour of a run that did not succeed from being compared, and the callback must return
    // void for it to compile.
    ASSERT_TRUE(run.ok) << run.Describe();
    // The row's own tolerance applies to all four channels: 0 asks for the exact value, 4 leaves
    // room for functions such as sqrt or sin. The name is made a std::string first because two
    // character pointers cannot be joined with +.
    ExpectNearUlps(run.Colour(0), c.colour, c.ulps, std::string(c.name) + "\n" + run.Describe());
  });
}

// Values are chosen so the colour can be followed by hand, and rows with 0 ulps need steps without
// rounding. In CommonBuiltIns100, u = (-2, 2.75, 5, 0.5) gives (2, 2, 0.75, 1) + (-2, 0.5, 1, 1) =
// (0, 2.5, 1.75, 2); step(0.5, 0.5) is 1 because the edge counts as reached. In
// SwizzlesAndWriteMasks100, u.wzyx = (4, 3, 2, 1) becomes (2, 3, 2, 1) through c.xz and then (2,
// 3, 2, 0.25) through c.w, so a write that touched other channels would show.
const ProgramCase kCases[] = {
    {"VaryingScaledByUniform100",
     "attribute vec4 pos; attribute vec4 a; uniform vec4 u; varying vec4 v;\n"
     "void main() { v = a * 2.0 + u; gl_Position = pos; }\n",
     "precision mediump float; varying vec4 v;\n"
     "void main() { gl_FragColor = v; }\n",
     {{"u", {1, 2, 3, 4}}}, {{"a", {0.5f, 1, 1.5f, 2}}}, {2, 4, 6, 8}, 0, ""},
    {"ArithmeticOnUniforms100", kPassPosition100,
     "precision mediump float; uniform vec2 a; uniform float b;\n"
     "void main() { gl_FragColor = vec4(a.x + a.y, a.x - b, a.y * b, -a.x); }\n",
     {{"a", {1.5f, 2.25f}}, {"b", {4.0f}}}, {}, {3.75f, -2.5f, 9.0f, -1.5f}, 0, ""},
    {"SwizzlesAndWriteMasks100", kPassPosition100,
     "precision mediump float; uniform vec4 u;\n"
     "void main() { vec4 c = u.wzyx; c.xz = u.yy; c.w = 0.25; gl_FragColor = c; }\n",
     {{"u", {1, 2, 3, 4}}}, {}, {2, 3, 2, 0.25f}, 0, ""},
    {"IntegerArithmetic100", kPassPosition100,
     "precision mediump float; uniform int i; uniform ivec2 j;\n"
     "void main() { int k = i * 3 + j.y; gl_FragColor = vec4(float(k), float(j.x - i), 0.0, 1.0); }\n",
     {{"i", {2}}, {"j", {7, 5}}}, {}, {11, 5, 0, 1}, 0, ""},
    {"CompareAndSelectInFragment100", kPassPosition100,
     "precision mediump float; uniform float s;\n"
     "void main() { gl_FragColor = s > 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n",
     {{"s", {0.25f}}}, {}, {0, 1, 0, 1}, 0, ""},
    {"IfElseOnUniform100", kPassPosition100,
     "precision mediump float; uniform float s; uniform vec4 a; uniform vec4 b;\n"
     "void main() { vec4 c; if (s > 0.0) { c = a; } else { c = b; } gl_FragColor = c; }\n",
     {{"s", {-1}}, {"a", {1, 1, 1, 1}}, {"b", {0.5f, 0.25f, 0.125f, 1}}}, {}, {0.5f, 0.25f, 0.125f, 1}, 0, ""},
    {"LoopWithConstantBound100", kPassPosition100,
     "precision mediump float; uniform float step;\n"
     "void main() { float t = 0.0; for (int i = 0; i < 4; i++) { t += step; } gl_FragColor = vec4(t, 0.0, 0.0, 1.0); }\n",
     {{"step", {0.5f}}}, {}, {2, 0, 0, 1}, 0, ""},
    {"LoopWithBreak100", kPassPosition100,
     "precision mediump float; uniform float limit;\n"
     "void main() { float t = 0.0;\n"
     "  for (int i = 0; i < 8; i++) { if (t >= limit) break; t += 1.0; }\n"
     "  gl_FragColor = vec4(t, 0.0, 0.0, 1.0); }\n",
     {{"limit", {3}}}, {}, {3, 0, 0, 1}, 0, ""},
    {"FunctionWithOutParameter100", kPassPosition100,
     "precision mediump float; uniform vec2 u;\n"
     "void split(in vec2 v, out float s, inout float p) { s = v.x + v.y; p = p * v.x; }\n"
     "void main() { float s; float p = 3.0; split(u, s, p); gl_FragColor = vec4(s, p, 0.0, 1.0); }\n",
     {{"u", {2, 5}}}, {}, {7, 6, 0, 1}, 0, ""},
    {"CommonBuiltIns100", kPassPosition100,
     "precision mediump float; uniform vec4 u;\n"
     "void main() { gl_FragColor = vec4(abs(u.x), floor(u.y), fract(u.y), clamp(u.z, 0.0, 1.0)) +\n"
     "                             vec4(min(u.x, u.w), max(u.x, u.w), step(0.5, u.w), mix(0.0, 4.0, 0.25)); }\n",
     {{"u", {-2, 2.75f, 5, 0.5f}}}, {}, {0.0f, 2.5f, 1.75f, 2.0f}, 0, ""},
    {"GeometricBuiltIns100", kPassPosition100,
     "precision highp float; uniform vec3 a; uniform vec3 b;\n"
     "void main() { gl_FragColor = vec4(dot(a, b), length(a), distance(a, b), 1.0); }\n",
     {{"a", {3, 0, 4}}, {"b", {3, 4, 4}}}, {}, {25, 5, 4, 1}, 4, ""},
    {"ExponentialBuiltIns100", kPassPosition100,
     "precision highp float; uniform vec4 u;\n"
     "void main() { gl_FragColor = vec4(sqrt(u.x), inversesqrt(u.y), exp2(u.z), log2(u.w)); }\n",
     {{"u", {16, 4, 3, 8}}}, {}, {4, 0.5f, 8, 3}, 4, ""},
    {"SineAtZeroAndCosine100", kPassPosition100,
     "precision highp float; uniform float z;\n"
     "void main() { gl_FragColor = vec4(sin(z), cos(z), 0.0, 1.0); }\n",
     {{"z", {0}}}, {}, {0, 1, 0, 1}, 4, ""},
    {"MatrixTimesVector100", kPassPosition100,
     "precision mediump float; uniform mat2 m; uniform vec2 v;\n"
     "void main() { gl_FragColor = vec4(m * v, v * m); }\n",
     // m = columns (1, 2) and (3, 4); m * v = (1*5 + 3*6, 2*5 + 4*6); v * m = (5*1 + 6*2, 5*3 + 6*4)
     {{"m", {1, 2, 3, 4}}, {"v", {5, 6}}}, {}, {23, 34, 17, 39}, 0, ""},
    {"VertexMatrixTransform100",
     "attribute vec4 pos; uniform mat4 mvp; varying vec4 v;\n"
     "void main() { gl_Position = mvp * pos; v = vec4(pos.xy * 0.5, 0.0, 1.0); }\n",
     "precision mediump float; varying vec4 v;\n"
     "void main() { gl_FragColor = v; }\n",
     {{"mvp", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}}, {{"pos", {1, 3, 0, 1}}}, {0.5f, 1.5f, 0, 1}, 0,
     ""},
    {"OutputsAndInputs300",
     "#version 300 es\nin vec4 pos; in vec2 uv; out vec2 t;\n"
     "void main() { t = uv * 4.0; gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; in vec2 t; out vec4 colour;\n"
     "void main() { colour = vec4(t, t.x - t.y, 1.0); }\n",
     {}, {{"uv", {0.25f, 0.125f}}}, {1, 0.5f, 0.5f, 1}, 0, ""},
    {"IntegerLoopAndContinue300", kPassPosition300,
     "#version 300 es\nprecision mediump float; uniform float add; out vec4 colour;\n"
     "void main() { float t = 0.0;\n"
     "  for (int i = 0; i < 6; i++) { if (i == 2) continue; t += add; }\n"
     "  colour = vec4(t, 0.0, 0.0, 1.0); }\n",
     // five of the six passes add
     {{"add", {1.5f}}}, {}, {7.5f, 0, 0, 1}, 0, ""},
    {"StructAndArrayConstantIndex300", kPassPosition300,
     "#version 300 es\nprecision mediump float; struct S { vec2 a; float b[2]; };\n"
     "uniform S s; out vec4 colour;\n"
     "void main() { colour = vec4(s.a, s.b[1], s.b[0] * 2.0); }\n",
     {{"s.a", {1, 2}}, {"s.b", {3, 4}}}, {}, {1, 2, 4, 6}, 0, ""},
    {"UniformBoundLoopWithBreak100", kPassPosition100,
     "precision mediump float; uniform int n;\n"
     "void main() { float t = 0.0; for (int i = 0; i < 16; i++) { if (i >= n) break; t += 1.0; }\n"
     "  gl_FragColor = vec4(t); }\n",
     {{"n", {5}}}, {}, {5, 5, 5, 5}, 0, ""},
    {"WhileLoop100", kPassPosition100,
     "precision mediump float; uniform float x;\n"
     "void main() { float t = 0.0; int i = 0; while (i < 3) { t += x; i++; } gl_FragColor = vec4(t, t, t, t); }\n",
     {{"x", {0.5f}}}, {}, {1.5f, 1.5f, 1.5f, 1.5f}, 0, ""},
    {"NestedIfElse100", kPassPosition100,
     "precision mediump float; uniform vec2 s;\n"
     "void main() { vec4 c = vec4(0.0);\n"
     "  if (s.x > 0.0) { if (s.y > 0.0) c.x = 1.0; else c.y = 1.0; } else c.z = 1.0;\n"
     "  gl_FragColor = c; }\n",
     {{"s", {1, -1}}}, {}, {0, 1, 0, 0}, 0, ""},
    {"FunctionWithEarlyReturn100", kPassPosition100,
     "precision mediump float; uniform float u;\n"
     "float f(float x) { if (x > 1.0) return 2.0; return 3.0; }\n"
     "void main() { gl_FragColor = vec4(f(u), f(0.0), 0.0, 1.0); }\n",
     {{"u", {5}}}, {}, {2, 3, 0, 1}, 0, ""},
    {"Mat3TimesVector100", kPassPosition100,
     "precision mediump float; uniform mat3 m; uniform vec3 v;\n"
     "void main() { gl_FragColor = vec4(m * v, 1.0); }\n",
     // columns (1, 2, 3), (4, 5, 6), (7, 8, 9); v = (1, 0, 2): column 0 + 2 column 2
     {{"m", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"v", {1, 0, 2}}}, {}, {15, 18, 21, 1}, 0, ""},
    {"NonSquareMatrix300", kPassPosition300,
     "#version 300 es\nprecision mediump float; uniform mat3x2 m; uniform vec3 v; out vec4 colour;\n"
     "void main() { colour = vec4(m * v, 0.0, 1.0); }\n",
     // columns (1, 2), (3, 4), (5, 6); v = (1, 1, 1): the sum of the columns
     {{"m", {1, 2, 3, 4, 5, 6}}, {"v", {1, 1, 1}}}, {}, {9, 12, 0, 1}, 0, ""},
    {"PowerAndExponentials100", kPassPosition100,
     "precision highp float; uniform vec4 u;\n"
     "void main() { gl_FragColor = vec4(pow(u.x, u.y), exp(u.z), log(u.w), exp2(-u.w)); }\n",
     {{"u", {2, 3, 0, 1}}}, {}, {8, 1, 0, 0.5f}, 4, ""},
    {"BooleanVectorReductions100", kPassPosition100,
     "precision mediump float; uniform bvec2 b;\n"
     "void main() { gl_FragColor = vec4(any(b) ? 1.0 : 0.0, all(b) ? 1.0 : 0.0, b.y ? 1.0 : 0.0, 1.0); }\n",
     {{"b", {1, 0}}}, {}, {1, 0, 0, 1}, 0, ""},
    {"UniformArrayConstantIndex100", kPassPosition100,
     "precision mediump float; uniform float a[3];\n"
     "void main() { gl_FragColor = vec4(a[0] + a[2], a[1], 0.0, 1.0); }\n",
     {{"a", {1, 2, 4}}}, {}, {5, 2, 0, 1}, 0, ""},
    {"TwoVec2VaryingsAndTwoFloats100",
     "attribute vec4 pos; attribute vec4 a; varying vec2 p; varying vec2 q; varying float r; varying float s;\n"
     "void main() { p = a.xy; q = a.zw; r = a.x + a.y; s = a.z * a.w; gl_Position = pos; }\n",
     "precision mediump float; varying vec2 p; varying vec2 q; varying float r; varying float s;\n"
     "void main() { gl_FragColor = vec4(p.x - q.y, p.y + q.x, r, s); }\n",
     {}, {{"a", {1, 2, 3, 4}}}, {-3, 5, 3, 12}, 0, ""},
    {"CrossProduct100", kPassPosition100,
     "precision mediump float; uniform vec3 a; uniform vec3 b;\n"
     "void main() { gl_FragColor = vec4(cross(a, b), 1.0); }\n",
     {{"a", {1, 0, 0}}, {"b", {0, 1, 0}}}, {}, {0, 0, 1, 1}, 0, ""},
    {"UniformArrayRuntimeIndex100", kPassPosition100,
     "precision mediump float; uniform vec4 a[3]; uniform int i;\n"
     "void main() { gl_FragColor = a[i]; }\n",
     {{"a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {"i", {2}}}, {}, {9, 10, 11, 12}, 0, ""},
    {"UniformArrayRuntimeIndexInVertex300",
     "#version 300 es\nin vec4 pos; uniform float w[4]; uniform int k; out float t;\n"
     "void main() { t = w[k] + w[k - 1]; gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; in float t; out vec4 colour;\n"
     "void main() { colour = vec4(t, 0.0, 0.0, 1.0); }\n",
     {{"w", {1, 2, 4, 8}}, {"k", {3}}}, {}, {12, 0, 0, 1}, 0, ""},
    {"MatrixVarying100",
     "attribute vec4 pos; attribute vec4 a; varying mat2 m;\n"
     "void main() { m = mat2(a.x, a.y, a.z, a.w); gl_Position = pos; }\n",
     "precision mediump float; varying mat2 m;\n"
     "void main() { gl_FragColor = vec4(m[0], m[1] * 2.0); }\n",
     {}, {{"a", {1, 2, 3, 4}}}, {1, 2, 6, 8}, 0, ""},
    {"FlatIntAndVec2Varyings300",
     "#version 300 es\nin vec4 pos; in vec4 a; flat out int k; out vec2 q;\n"
     "void main() { k = int(a.x) * 3; q = a.zw; gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; flat in int k; in vec2 q; out vec4 colour;\n"
     "void main() { colour = vec4(float(k), q, 1.0); }\n",
     {}, {{"a", {2, 0, 5, 6}}}, {6, 5, 6, 1}, 0, ""},
    {"UniformBoundLoopInVertex300",
     "#version 300 es\nin vec4 pos; uniform int n; out float t;\n"
     "void main() { t = 0.0; for (int i = 0; i < n; i++) t += 2.0; gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; in float t; out vec4 colour;\n"
     "void main() { colour = vec4(t, 0.0, 0.0, 1.0); }\n",
     {{"n", {3}}}, {}, {6, 0, 0, 1}, 0, ""},
    {"VertexSelectOfSwizzledAttribute100",
     "attribute vec4 pos; attribute vec4 a; uniform float s; varying vec4 v;\n"
     "void main() { v = s > 0.0 ? a : a.wzyx; gl_Position = pos; }\n",
     "precision mediump float; varying vec4 v;\n"
     "void main() { gl_FragColor = v; }\n",
     {{"s", {-1}}}, {{"a", {1, 2, 3, 4}}}, {4, 3, 2, 1}, 0, ""},
    {"SignModSmoothstepDegrees100", kPassPosition100,
     "precision mediump float; uniform vec4 u;\n"
     "void main() { gl_FragColor = vec4(sign(u.x), mod(u.y, 3.0), smoothstep(0.0, 1.0, u.z), degrees(u.w)); }\n",
     // mod(7.5, 3) = 1.5; smoothstep at 0.5 = 0.5 * 0.5 * (3 - 1) = 0.5
     {{"u", {-2, 7.5f, 0.5f, 0}}}, {}, {-1, 1.5f, 0.5f, 0}, 0, ""},
    {"SineAtQuarterTurn100", kPassPosition100,
     "precision highp float; uniform float h;\n"
     "void main() { gl_FragColor = vec4(sin(h), sin(-h), 0.0, 1.0); }\n",
     {{"h", {1.5707963267948966f}}}, {}, {1, -1, 0, 1}, 4, ""},
    {"FaceforwardAndRelational100", kPassPosition100,
     "precision mediump float; uniform vec3 n; uniform vec2 a;\n"
     "void main() { bvec2 b = lessThan(a, vec2(1.0));\n"
     // dot(n, n) > 0, so faceforward gives -n
     "  gl_FragColor = vec4(faceforward(n, n, n).y, b.x ? 1.0 : 0.0, b.y ? 1.0 : 0.0, float(a.x == a.y)); }\n",
     {{"n", {0, 1, 0}}, {"a", {0.5f, 2}}}, {}, {-1, 1, 0, 0}, 0, ""},
    {"NormalizeOfVarying100",
     "attribute vec4 pos; attribute vec4 a; varying vec3 v;\n"
     "void main() { v = a.xyz; gl_Position = pos; }\n",
     "precision mediump float; varying vec3 v;\n"
     "void main() { gl_FragColor = vec4(normalize(v), 1.0); }\n",
     {}, {{"a", {0, 3, 4, 1}}}, {0, 0.6f, 0.8f, 1}, 4, ""},
    {"Reflect100", kPassPosition100,
     "precision mediump float; uniform vec3 i; uniform vec3 n;\n"
     "void main() { gl_FragColor = vec4(reflect(i, n), 1.0); }\n",
     // i - 2 dot(n, i) n = (1, -1, 0) + 2 (0, 1, 0)
     {{"i", {1, -1, 0}}, {"n", {0, 1, 0}}}, {}, {1, 1, 0, 1}, 0, ""},
    {"LocalArrayInVertex100",
     "attribute vec4 pos; attribute vec4 a_in; varying vec3 v_out;\n"
     "void main() { float arr[3]; arr[0] = a_in.z; arr[1] = a_in.x; arr[2] = a_in.y;\n"
     "  v_out = vec3(arr[0], arr[1], arr[2]); gl_Position = pos; }\n",
     "precision mediump float; varying vec3 v_out;\n"
     "void main() { gl_FragColor = vec4(v_out, 1.0); }\n",
     {}, {{"a_in", {3, -2.5f, 0, 1}}}, {0, 3, -2.5f, 1}, 0, ""},
    {"LocalArrayRuntimeIndex100", kPassPosition100,
     "precision mediump float; uniform int k; uniform vec3 u;\n"
     "void main() { float arr[3]; arr[0] = u.x; arr[1] = u.y; arr[2] = u.z;\n"
     "  gl_FragColor = vec4(arr[k], 0.0, 0.0, 1.0); }\n",
     {{"k", {1}}, {"u", {0.5f, 0.25f, 0.125f}}}, {}, {0.25f, 0, 0, 1}, 0, ""},
    // Programs that once computed something else: a splat into the colour,
    // normalize of a uniform, a repeated channel into a varying, a continued
    // loop's step.
    {"UniformFloatSplatIntoColour100", kPassPosition100,
     "precision mediump float; uniform float u;\n"
     "void main() { gl_FragColor = vec4(u, u, u, 1.0); }\n",
     {{"u", {0.5f}}}, {}, {0.5f, 0.5f, 0.5f, 1}, 0, ""},
    {"NormalizeOfUniform100", kPassPosition100,
     "precision mediump float; uniform vec3 n;\n"
     "void main() { gl_FragColor = vec4(normalize(n), 1.0); }\n",
     {{"n", {0, 4, 0}}}, {}, {0, 1, 0, 1}, 4, ""},
    {"FloatVaryingPackedAfterVec3_100",
     "attribute vec4 pos; attribute vec4 a; varying vec3 v_a; varying float v_b;\n"
     "void main() { v_a = a.xyz; v_b = a.w * 2.0; gl_Position = pos; }\n",
     "precision mediump float; varying vec3 v_a; varying float v_b;\n"
     "void main() { gl_FragColor = vec4(v_a, v_b); }\n",
     {}, {{"a", {0.25f, 0.5f, 0.75f, 1.5f}}}, {0.25f, 0.5f, 0.75f, 3}, 0, ""},
    {"RepeatedChannelVarying100",
     "attribute vec4 pos; attribute vec4 a; varying vec2 v;\n"
     "void main() { v = a.xx; gl_Position = pos; }\n",
     "precision mediump float; varying vec2 v;\n"
     "void main() { gl_FragColor = vec4(v, 0.0, 1.0); }\n",
     {}, {{"a", {0.75f, 0, 0, 1}}}, {0.75f, 0.75f, 0, 1}, 0, ""},
    {"ContinueSkipsNoLoopStep100", kPassPosition100,
     "precision mediump float; uniform float a0;\n"
     "void main() { float a = a0; for (int i = 0; i < 6; i++) { if (i == 4) continue; a = -a; }\n"
     "  gl_FragColor = vec4(a, 0.0, 0.0, 1.0); }\n",
     // five of the six passes negate a
     {{"a0", {2}}}, {}, {-2, 0, 0, 1}, 0, ""},
    // t = 1, then 1.5; the else side's known break leaves its continue dead.
    {"KnownBreakBeforeContinueInElse100", kPassPosition100,
     "precision mediump float; uniform bool u_b;\n"
     "void main() { float t = 0.0; int j = 0;\n"
     "  do { j++; if (u_b) { t = t * 0.5 + 1.0; } else { if (true) break; continue; } } while (j < 2);\n"
     "  gl_FragColor = vec4(t, 0.0, 0.0, 1.0); }\n",
     {{"u_b", {1}}}, {}, {1.5f, 0, 0, 1}, 0, ""},
    {"VertexSelectAfterLongerStage100",
     "attribute vec4 pos; attribute vec4 a; uniform vec4 u; varying float v_ok;\n"
     "void main() { float s1 = a.x + u.x; float s2 = a.y * u.y; vec2 s3 = a.zw - u.zw;\n"
     "  gl_Position = pos + vec4(s1, s2, s3) * 0.0;\n"
     "  v_ok = (s1 == 3.0 && s2 == 8.0 && s3.x == 1.0) ? 1.0 : 0.0; }\n",
     "precision mediump float; varying float v_ok;\n"
     "void main() { gl_FragColor = vec4(v_ok, 0.0, 0.0, 1.0); }\n",
     // s2 = 2 * 3 = 6, not 8: the condition is false
     {{"u", {1, 3, 1, 1}}}, {{"a", {2, 2, 2, 2}}}, {0, 0, 0, 1}, 0,
     ""},
    {"VertexSelectAfterLongerStageTrue100",
     "attribute vec4 pos; attribute vec4 a; uniform vec4 u; varying float v_ok;\n"
     "void main() { float s1 = a.x + u.x; float s2 = a.y * u.y; vec2 s3 = a.zw - u.zw;\n"
     "  gl_Position = pos + vec4(s1, s2, s3) * 0.0;\n"
     "  v_ok = (s1 == 3.0 && s2 == 8.0 && s3.x == 1.0) ? 1.0 : 0.0; }\n",
     "precision mediump float; varying float v_ok;\n"
     "void main() { gl_FragColor = vec4(v_ok, 0.0, 0.0, 1.0); }\n",
     // s1 = 3, s2 = 2 * 4 = 8, s3.x = 1: the condition holds
     {{"u", {1, 4, 1, 1}}}, {{"a", {2, 2, 2, 2}}}, {1, 0, 0, 1}, 0,
     ""},
};

// Makes one test of each row, so adding a row to the table is enough to have it run. The last
// argument names the test after the row instead of its index, which keeps names and test filters
// stable when rows are inserted or moved.
INSTANTIATE_TEST_SUITE_P(MachineCode, ProgramValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vxtest

namespace vxtest {

// Defined outside the unnamed namespace so that other files can link to it, while the table itself
// stays private to this one. The table holds containers built at program start, so call this from
// running code and not from another file's static initialiser, where the order of construction is
// not fixed.
std::vector<AgreementProgram> ProgramValueCases() { return AgreementProgramsOf(kCases); }

}  // namespace vxtest
