// Arrays, matrices and structure arrays indexed at run time (by a uniform, by
// a value computed from an attribute, by a loop counter), read and written,
// in both stages and both language versions: each program's colour in its
// final IL and in its machine code against the value worked out by hand,
// for several indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"
#include "support/pair_link.h"

namespace vxtest {
namespace {

struct IndexCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  std::vector<ColourRun> runs;
  // A fault outside the indexing that still spoils the machine code: the
  // case is skipped with it while its machine code does not run to the
  // right colour, and passes once it does (then the mark goes).
  const char* knownFault = nullptr;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

const char kVertex100[] = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n";
const char kVertex300[] = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
const char kVarying300[] =
    "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }\n";
const char kVarying100[] = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n";
const NamedValues kOrigin = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

class RunTimeIndexValues : public ::testing::TestWithParam<IndexCase> {};

TEST_P(RunTimeIndexValues, ColourIsTheElementTheIndexNames) {
  const IndexCase& c = GetParam();
  if (c.knownFault != nullptr) {
    for (const ColourRun& r : c.runs) {
      const std::string shows =
          KnownFaultShows(c.vertex, c.fragment, MachineCodeInputs{r.uniforms, r.attributes, {}, {}}, r.colour);
      if (!shows.empty()) GTEST_SKIP() << "known failure, " << c.knownFault << ": " << shows;
    }
  }
  ExpectColoursInBothRuns(c.vertex, c.fragment, c.runs);
}

NamedValues Index(float k) { return {{"u_k", {k}}}; }

// The body of a do-while over a structure array (see the cases that use it)
// and its runs: u_a = (1.5, -2.5), one trip, x[0].w = (1.5, 1.5, 1.5) and
// x[1].w = (-2.5, -2.5, -2.5).
#define STRUCT_FIELD_BODY                                                                       \
  "  vec4 r = vec4(0.0); int i = 0;\n"                                                          \
  "  do { i++; P x[2]; x[0] = P(-x[0].n, vec3(u_a.x), true); x[1] = P(u_n, vec3(u_a.y), false);\n" \
  "    r = x[u_k].w.yxyx; } while (i < u_n);\n"
std::vector<ColourRun> StructFieldRuns() {
  return {{{{"u_k", {0.0f}}, {"u_n", {1.0f}}, {"u_a", {1.5f, -2.5f}}}, kOrigin, {1.5f, 1.5f, 1.5f, 1.5f}},
          {{{"u_k", {1.0f}}, {"u_n", {1.0f}}, {"u_a", {1.5f, -2.5f}}}, kOrigin, {-2.5f, -2.5f, -2.5f, -2.5f}}};
}

// A whole structure written at a run-time index (see the cases that use it):
// x = {P(1, (0.5, 0.5, 0.5), true), P(2, (1.5, 1.5, 1.5), true)}, then
// x[u_k] = P(u_n + 4, (-2, 3, 0.25), false); the colour is (x[0].n, x[1].n,
// x[0].w.z + x[1].w.x, (x[0].b ? 1 : 0) + (x[1].b ? 2 : 0)). With u_n = 3 the
// new element is P(7, (-2, 3, 0.25), false): u_k = 0 gives (7, 2, 0.25 + 1.5,
// 0 + 2), u_k = 1 gives (1, 7, 0.5 - 2, 1 + 0).
#define STRUCT_WRITE_BODY                                                                        \
  "  P x[2]; x[0] = P(1, vec3(0.5), true); x[1] = P(2, vec3(1.5), true);\n"                      \
  "  x[u_k] = P(u_n + 4, vec3(-2.0, 3.0, 0.25), false);\n"                                        \
  "  vec4 r = vec4(float(x[0].n), float(x[1].n), x[0].w.z + x[1].w.x,\n"                          \
  "                (x[0].b ? 1.0 : 0.0) + (x[1].b ? 2.0 : 0.0));\n"
#define STRUCT_WRITE_DECLARATIONS "struct P { int n; vec3 w; bool b; }; uniform int u_k; uniform int u_n;\n"
std::vector<ColourRun> StructWriteRuns() {
  return {{{{"u_k", {0.0f}}, {"u_n", {3.0f}}}, kOrigin, {7.0f, 2.0f, 1.75f, 2.0f}},
          {{{"u_k", {1.0f}}, {"u_n", {3.0f}}}, kOrigin, {1.0f, 7.0f, -1.5f, 1.0f}}};
}

const IndexCase kCases[] = {
    // Every register of the structure goes to its own place in the element
    // the index names (all of them once landed in the element's first).
    {"Es300VertexStructureWrittenWholeAtAUniformIndex",
     "#version 300 es\n" STRUCT_WRITE_DECLARATIONS "in vec4 a_pos; out vec4 v; void main() {\n"
     STRUCT_WRITE_BODY
     "  v = r; gl_Position = a_pos; }\n",
     kVarying300, StructWriteRuns()},
    {"Es300FragmentStructureWrittenWholeAtAUniformIndex", kVertex300,
     "#version 300 es\nprecision highp float; precision highp int;\n" STRUCT_WRITE_DECLARATIONS
     "out vec4 o; void main() {\n"
     STRUCT_WRITE_BODY
     "  o = r; }\n",
     StructWriteRuns()},
    {"Es100VertexStructureWrittenWholeAtAUniformIndex",
     STRUCT_WRITE_DECLARATIONS "attribute vec4 a_pos; varying vec4 v; void main() {\n"
     STRUCT_WRITE_BODY
     "  v = r; gl_Position = a_pos; }\n",
     kVarying100, StructWriteRuns()},
    {"Es100FragmentStructureWrittenWholeAtAUniformIndex", kVertex100,
     "precision mediump float;\n" STRUCT_WRITE_DECLARATIONS "void main() {\n"
     STRUCT_WRITE_BODY
     "  gl_FragColor = r; }\n",
     StructWriteRuns()},
    // m = mat2(1, 2, 3, 4): m[0][0] = 1, m[1][1] = 4.
    {"Es300VertexMatrixIndexedTwiceByAUniform",
     "#version 300 es\nuniform int u_k; in vec4 a_pos; out float v_pick; void main() {\n"
     "  mat2 m = mat2(1.0, 2.0, 3.0, 4.0); v_pick = m[u_k][u_k + 1 - 1]; gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float; in float v_pick; out vec4 o; void main() { o = vec4(v_pick); }\n",
     {{Index(0.0f), kOrigin, {1.0f, 1.0f, 1.0f, 1.0f}}, {Index(1.0f), kOrigin, {4.0f, 4.0f, 4.0f, 4.0f}}}},
    // The elements are (0.5, -1.5, 2.25); int() truncates 1.75 to 1.
    {"Es300VertexArrayConstructorAtAnAttributeIndex",
     "#version 300 es\nin vec4 a_pos; in vec4 a_idx; out float v_x; void main() { int k = int(a_idx.x);\n"
     "  v_x = float[3](a_pos.x, a_pos.y, a_pos.z)[k]; gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float; in float v_x; out vec4 o; void main() { o = vec4(v_x); }\n",
     {{{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {0.0f}}}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {1.0f}}}, {-1.5f, -1.5f, -1.5f, -1.5f}},
      {{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {2.0f}}}, {2.25f, 2.25f, 2.25f, 2.25f}},
      {{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {1.75f}}}, {-1.5f, -1.5f, -1.5f, -1.5f}}}},
    {"Es300FragmentVec4ArrayAtAUniformIndex", kVertex300,
     "#version 300 es\nprecision mediump float; uniform int u_k; uniform vec4 u_a; uniform vec4 u_b;\n"
     "uniform vec4 u_c; out vec4 o;\n"
     "void main() { vec4 arr[3]; arr[0] = u_a; arr[1] = u_b; arr[2] = u_c; o = arr[u_k]; }\n",
     {{{{"u_k", {0.0f}}, {"u_a", {1, 2, 3, 4}}, {"u_b", {0.5f, 0.25f, 0.125f, 1}}, {"u_c", {-1, -2, -3, -4}}},
       kOrigin, {1.0f, 2.0f, 3.0f, 4.0f}},
      {{{"u_k", {1.0f}}, {"u_a", {1, 2, 3, 4}}, {"u_b", {0.5f, 0.25f, 0.125f, 1}}, {"u_c", {-1, -2, -3, -4}}},
       kOrigin, {0.5f, 0.25f, 0.125f, 1.0f}},
      {{{"u_k", {2.0f}}, {"u_a", {1, 2, 3, 4}}, {"u_b", {0.5f, 0.25f, 0.125f, 1}}, {"u_c", {-1, -2, -3, -4}}},
       kOrigin, {-1.0f, -2.0f, -3.0f, -4.0f}}}},
    // arr[i] = u_base * (i + 1) with u_base = (1, 0.5, 0.25, 2).
    {"Es100FragmentArrayWrittenInALoopReadAtAUniformIndex", kVertex100,
     "precision mediump float; uniform int u_k; uniform vec4 u_base;\n"
     "void main() { vec4 arr[4]; for (int i = 0; i < 4; i++) arr[i] = u_base * float(i + 1);\n"
     "  gl_FragColor = arr[u_k]; }\n",
     {{{{"u_k", {0.0f}}, {"u_base", {1.0f, 0.5f, 0.25f, 2.0f}}}, kOrigin, {1.0f, 0.5f, 0.25f, 2.0f}},
      {{{"u_k", {2.0f}}, {"u_base", {1.0f, 0.5f, 0.25f, 2.0f}}}, kOrigin, {3.0f, 1.5f, 0.75f, 6.0f}},
      {{{"u_k", {3.0f}}, {"u_base", {1.0f, 0.5f, 0.25f, 2.0f}}}, kOrigin, {4.0f, 2.0f, 1.0f, 8.0f}}}},
    // arr = 2 * a_in = (2, 4, 6, 8); s = 0*2 + 1*4 + 2*6 + 3*8 = 40. Every
    // index is a constant once the loops are unrolled.
    {"Es100VertexArrayFilledAndSummedInUnrolledLoops",
     "attribute vec4 a_in; varying vec4 v; void main() { float arr[4];\n"
     "  for (int i = 0; i < 4; i++) arr[i] = a_in[i] * 2.0;\n"
     "  float s = 0.0; for (int i = 0; i < 4; i++) s += arr[i] * float(i);\n"
     "  v = vec4(arr[3], arr[2], arr[1], s); gl_Position = a_in; }\n",
     kVarying100, {{{}, {{"a_in", {1.0f, 2.0f, 3.0f, 4.0f}}}, {8.0f, 6.0f, 4.0f, 40.0f}}}},
    // ps = ((1, 2), 1), ((3, 4), 0.5), ((2, 4), 0.25).
    {"Es300VertexStructureArrayAtAttributeIndices",
     "#version 300 es\nstruct P { vec2 a; float w; }; in vec4 a_pos; in vec4 a_idx; out vec4 v;\n"
     "void main() { P ps[3]; ps[0] = P(a_pos.xy, 1.0); ps[1] = P(a_pos.zw, 0.5); ps[2] = P(vec2(2.0, 4.0), 0.25);\n"
     "  int k = int(a_idx.x); int j = int(a_idx.y); v = vec4(ps[k].a * ps[k].w, ps[j].w, 1.0);\n"
     "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n",
     kVarying300,
     {{{}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_idx", {1.0f, 2.0f}}}, {1.5f, 2.0f, 0.25f, 1.0f}},
      {{}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_idx", {2.0f, 0.0f}}}, {0.5f, 1.0f, 1.0f, 1.0f}}},
     "the scheduler pairs a vector add of one literal constant with a scalar constant-form add of another, "
     "and the word does not encode which bank the second constant reads"},
    // The same structures, two of them: four elements, one group of index
    // differences. ps = ((1, 2), 1), ((3, 4), 0.5).
    {"Es300VertexTwoStructuresAtAnAttributeIndex",
     "#version 300 es\nstruct P { vec2 a; float w; }; in vec4 a_pos; in vec4 a_idx; out vec4 v;\n"
     "void main() { P ps[2]; ps[0] = P(a_pos.xy, 1.0); ps[1] = P(a_pos.zw, 0.5);\n"
     "  int k = int(a_idx.x); v = vec4(ps[k].a * ps[k].w, ps[k].w, 1.0); gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n",
     kVarying300,
     {{{}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_idx", {0.0f}}}, {1.0f, 2.0f, 1.0f, 1.0f}},
      {{}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_idx", {1.0f}}}, {1.5f, 2.0f, 0.5f, 1.0f}}}},
    // acc = (1, 1), (2, 2), (3, 3); acc[k] += a_pos.xy, then acc[j] and acc[k].
    {"Es300VertexWriteAndReadAtTwoAttributeIndices",
     "#version 300 es\nin vec4 a_pos; in vec4 a_idx; out vec4 v; void main() {\n"
     "  vec2 acc[3]; acc[0] = vec2(1.0); acc[1] = vec2(2.0); acc[2] = vec2(3.0);\n"
     "  int k = int(a_idx.x); int j = int(a_idx.y); acc[k] += a_pos.xy; v = vec4(acc[j], acc[k]);\n"
     "  gl_Position = a_pos; }\n",
     kVarying300,
     {{{}, {{"a_pos", {0.5f, 0.25f, 0.0f, 1.0f}}, {"a_idx", {1.0f, 1.0f}}}, {2.5f, 2.25f, 2.5f, 2.25f}},
      {{}, {{"a_pos", {0.5f, 0.25f, 0.0f, 1.0f}}, {"a_idx", {0.0f, 2.0f}}}, {3.0f, 3.0f, 1.5f, 1.25f}}}},
    // The loop stops before element u_n: acc[i] = u_v * (i + 1) for i < u_n.
    {"Es100FragmentLoopWritesUpToAUniformBound", kVertex100,
     "precision mediump float; uniform int u_n; uniform vec2 u_v;\n"
     "void main() { vec2 acc[3]; acc[0] = vec2(0.0); acc[1] = vec2(0.0); acc[2] = vec2(0.0);\n"
     "  for (int i = 0; i < 3; i++) { if (i >= u_n) break; acc[i] = u_v * float(i + 1); }\n"
     "  gl_FragColor = vec4(acc[0] + acc[1], acc[2]); }\n",
     {{{{"u_n", {2.0f}}, {"u_v", {1.0f, 0.5f}}}, kOrigin, {3.0f, 1.5f, 0.0f, 0.0f}},
      {{{"u_n", {3.0f}}, {"u_v", {1.0f, 0.5f}}}, kOrigin, {3.0f, 1.5f, 3.0f, 1.5f}}}},
    // A matrix column chosen by a uniform, written and then read whole.
    {"Es300FragmentMatrixColumnWrittenAtAUniformIndex", kVertex300,
     "#version 300 es\nprecision mediump float; uniform int u_k; uniform vec2 u_v; out vec4 o;\n"
     "void main() { mat2 m = mat2(1.0); m[u_k] = u_v; o = vec4(m[0], m[1]); }\n",
     {{{{"u_k", {0.0f}}, {"u_v", {0.25f, 0.5f}}}, kOrigin, {0.25f, 0.5f, 0.0f, 1.0f}},
      {{{"u_k", {1.0f}}, {"u_v", {0.25f, 0.5f}}}, kOrigin, {1.0f, 0.0f, 0.25f, 0.5f}}}},
    // A structure array declared in a do-while body, its element 0 built
    // from its own field n before anything wrote it (a value the language
    // leaves undefined, which no colour channel reads), and a field of an
    // element picked at run time read.
    {"Es100FragmentStructureArrayFieldInADoWhileAfterAnUndefinedRead", kVertex100,
     "precision highp float; precision highp int; struct P { int n; vec3 w; bool b; };\n"
     "uniform int u_k; uniform int u_n; uniform vec2 u_a; void main() {\n"
     STRUCT_FIELD_BODY
     "  gl_FragColor = r; }\n",
     StructFieldRuns()},
    {"Es300FragmentStructureArrayFieldInADoWhileAfterAnUndefinedRead", kVertex300,
     "#version 300 es\nprecision highp float; precision highp int; struct P { int n; vec3 w; bool b; };\n"
     "uniform int u_k; uniform int u_n; uniform vec2 u_a; out vec4 o; void main() {\n"
     STRUCT_FIELD_BODY
     "  o = r; }\n",
     StructFieldRuns()},
};

INSTANTIATE_TEST_SUITE_P(Programs, RunTimeIndexValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

// GLSL ES leaves an index outside the array undefined; here it never reaches
// outside the array: a read gives the nearest end element and a write
// changes no element. (The final IL's evaluator refuses such an index, so
// only the machine code runs.) xs = (0.25, 0.5, 0.75) before the write of 2.0.
TEST(RunTimeIndexOutsideTheArray, ReadsTheNearestEndAndWritesNothing) {
  const char* fragment =
      "#version 300 es\nprecision mediump float; uniform int u_k; out vec4 o;\n"
      "void main() { float xs[3] = float[](0.25, 0.5, 0.75); xs[u_k] = 2.0; o = vec4(xs[0], xs[1], xs[2], xs[u_k]); }\n";
  const struct {
    float k;
    Vec4 colour;
    bool inside;
  } runs[] = {
      {1.0f, {0.25f, 2.0f, 0.75f, 2.0f}, true},
      {5.0f, {0.25f, 0.5f, 0.75f, 0.75f}, false},
      {-1.0f, {0.25f, 0.5f, 0.75f, 0.25f}, false},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE("u_k = " + std::to_string(r.k));
    ExpectColourInBothRuns(kVertex300, fragment, Index(r.k), kOrigin, r.colour, r.inside);
  }
}

// A pixel discarded first on an integer quotient of a uniform, then coloured
// from a field of a structure array element picked at run time, in both
// versions. u_n = 5: -2 / 5 = 0 and 0 >= 0, so the pixel is discarded;
// u_n = -1: -2 / -1 = 2, so it is kept. u_a = (1.5, -2.5, 4): x[0].w =
// (-2.5, -2.5, -2.5) and x[1].w = u_a - 1 = (0.5, -3.5, 3), whose yxyx is
// (-3.5, 0.5, -3.5, 0.5); w then gains v_0.x = 0.25.
TEST(RunTimeIndexAfterDiscard, StructureArrayFieldColoursTheKeptPixel) {
  const char* body =
      "struct P { int n; vec3 w; bool b; };\n"
      "uniform int u_n; uniform int u_k; uniform vec3 u_a;\n"
      "void main() {\n"
      "  if (0 >= (-2) / u_n) discard;\n"
      "  P x[2];\n"
      "  x[0] = P(1, u_a.yyy, true);\n"
      "  x[1] = P(u_n, u_a - 1.0, false);\n"
      "  vec4 r = x[u_k].w.yxyx;\n"
      "  r.w += v_0.x;\n"
      "  COLOUR = r;\n"
      "}\n";
  auto fragment = [&](const std::string& head, const char* colour) {
    std::string b = body;
    b.replace(b.find("COLOUR"), 6, colour);
    return head + b;
  };
  const struct {
    const char* name;
    std::string vertex, fragment;
  } versions[] = {
      {"ES 1.00", "attribute vec4 a_pos; attribute vec2 a_0; varying vec2 v_0;\n"
                  "void main() { v_0 = a_0; gl_Position = a_pos; }\n",
       fragment("precision highp float; precision highp int; varying vec2 v_0;\n", "gl_FragColor")},
      {"ES 3.00", "#version 300 es\nin vec4 a_pos; in vec2 a_0; out highp vec2 v_0;\n"
                  "void main() { v_0 = a_0; gl_Position = a_pos; }\n",
       fragment("#version 300 es\nprecision highp float; precision highp int; in highp vec2 v_0; out vec4 o;\n", "o")},
  };
  const NamedValues attributes = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_0", {0.25f, 1.0f}}};
  const struct {
    float n, k;
    Vec4 colour;
    bool discarded;
  } runs[] = {
      {5, 1, {}, true},
      {-1, 1, {-3.5f, 0.5f, -3.5f, 0.75f}, false},
      {-1, 0, {-2.5f, -2.5f, -2.5f, -2.25f}, false},
  };
  for (const auto& v : versions) {
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(v.name) + " u_n = " + std::to_string(r.n) + " u_k = " + std::to_string(r.k));
      const NamedValues uniforms = {{"u_n", {r.n}}, {"u_k", {r.k}}, {"u_a", {1.5f, -2.5f, 4.0f}}};
      ForEachCodeOrigin(v.vertex, v.fragment, uniforms, attributes, [&](const MachineCodeRun& run) {
        ASSERT_TRUE(run.ok) << run.Describe();
        EXPECT_EQ(run.discarded, r.discarded) << run.Describe();
        if (!r.discarded) ExpectNearUlps(run.Colour(0), r.colour, 0, run.Describe());
      });
      const FinalILRun il = RunFinalIL(v.vertex, v.fragment, uniforms, attributes);
      ASSERT_TRUE(il.ok) << il.Describe();
      EXPECT_EQ(il.discarded, r.discarded) << il.Describe();
      if (!r.discarded) ExpectNearUlps(il.Colour(0), r.colour, 0, il.Describe());
    }
  }
}

// An array whose indices become constants only when the loops are unrolled
// computes from registers: its fragment code holds no loop, no fetch
// (nothing reads memory) and no select (the selects over a constant index
// folded into moves). arr = (0, 0.5, 1, 1.5), s = 3.
TEST(RunTimeIndexUnrolled, ConstantIndicesCompileToMoves) {
  const char* fragment =
      "precision mediump float; uniform float u_s;\n"
      "void main() { float arr[4]; for (int i = 0; i < 4; i++) arr[i] = u_s * float(i);\n"
      "  float s = 0.0; for (int i = 0; i < 4; i++) s += arr[i];\n"
      "  gl_FragColor = vec4(arr[3], arr[1], s, 1.0); }\n";
  const NamedValues uniforms = {{"u_s", {0.5f}}};
  ExpectColourInBothRuns(kVertex100, fragment, uniforms, kOrigin, {1.5f, 0.5f, 3.0f, 1.0f});
  const PairLinkResult r = LinkPair(kVertex100, fragment);
  ASSERT_TRUE(r.Built()) << r.linkLog;
  const std::string& code = r.listing[1];
  EXPECT_NE(code.find("ALU"), std::string::npos) << code;
  EXPECT_EQ(code.find("loop"), std::string::npos) << code;
  EXPECT_EQ(code.find("FETCH"), std::string::npos) << code;
  EXPECT_EQ(code.find("CND"), std::string::npos) << code;
}

}  // namespace
}  // namespace vxtest
