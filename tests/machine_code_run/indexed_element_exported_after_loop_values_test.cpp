// A product of a uniform element read at a run-time index, computed before a
// loop and handed on after it in one output slot with a second value, while
// a column of a matrix read at another run-time index goes out beside it.
// The compile may merge the product into the move after the loop that packs
// the slot; the product must then still read its element at its own index,
// not at the index the address register was loaded with last (the matrix
// column's). The index values differ in both runs, so a read at the wrong
// index shows in lanes x to z. Run in both stages and both language
// versions: in the vertex stage the values go out through varyings, in the
// fragment stage they make the colour directly.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

struct StageForm {
  const char* name;
  bool es300;
  bool vertex;
};
void PrintTo(const StageForm& f, std::ostream* os) { *os << f.name; }

const StageForm kForms[] = {
    {"Vertex100", false, true},
    {"Vertex300", true, true},
    {"Fragment100", false, false},
    {"Fragment300", true, false},
};

class IndexedElementExportedAfterLoop : public ::testing::TestWithParam<StageForm> {};

// The body, in either stage: s, t and w are the three values, the loop runs
// u_n times and computes nothing that is read.
const char kDeclarations[] = "uniform mat2 u_m; uniform vec4 u_v[3]; uniform int u_k; uniform int u_n;\n";

void Programs(const StageForm& f, std::string& vertex, std::string& fragment) {
  const std::string head = f.es300 ? "#version 300 es\n" : "";
  const std::string in = f.es300 ? "in" : "attribute";
  const std::string out = f.es300 ? "out" : "varying";
  const std::string fragIn = f.es300 ? "in" : "varying";
  const std::string fragHead = head + "precision highp float;\n" + (f.es300 ? "out vec4 c;\n" : "");
  const std::string colour = f.es300 ? "c" : "gl_FragColor";
  const std::string loop = "  int k = 0;\n  do { k++; } while (k < u_n);\n";
  if (f.vertex) {
    // v_a, v_b and v_c: the float and the vec3 share one output slot.
    vertex = head + in + " vec4 pos; " + in + " vec3 a;\n" + out + " float v_a; " + out + " vec2 v_b; " + out +
             " vec3 v_c;\n" + kDeclarations + "void main() {\n  v_a = a.x;\n  v_b = u_m[u_n - 2];\n" +
             "  v_c = u_v[u_k].xyz * a;\n" + loop + "  gl_Position = pos;\n}\n";
    fragment = fragHead + fragIn + " float v_a; " + fragIn + " vec2 v_b; " + fragIn + " vec3 v_c;\n" +
               "void main() { " + colour + " = vec4(v_c, v_a) + vec4(v_b, 0.0, 0.0); }\n";
  } else {
    vertex = head + in + " vec4 pos; " + in + " vec3 a_in; " + out + " vec3 a;\n" +
             "void main() { a = a_in; gl_Position = pos; }\n";
    fragment = fragHead + fragIn + " vec3 a;\n" + kDeclarations +
               "void main() {\n  float s = a.x;\n  vec2 t = u_m[u_n - 2];\n  vec3 w = u_v[u_k].xyz * a;\n" + loop +
               "  " + colour + " = vec4(w, s) + vec4(t, 0.0, 0.0);\n}\n";
  }
}

TEST_P(IndexedElementExportedAfterLoop, ReadsTheElementAtItsOwnIndex) {
  const StageForm& f = GetParam();
  std::string vertex, fragment;
  Programs(f, vertex, fragment);
  // u_m has the columns (1, 2) and (3, 4); u_v[0] = (0.5, 1, 2), u_v[1] =
  // (-1, -2, 4), u_v[2] = (8, 16, 32); a = (2, 0.5, -0.25).
  const NamedValues base = {{"u_m", {1, 2, 3, 4}}, {"u_v", {0.5f, 1, 2, 0, -1, -2, 4, 0, 8, 16, 32, 0}}};
  const NamedValues attributes = {{f.vertex ? "a" : "a_in", {2, 0.5f, -0.25f}}, {"pos", {0, 0, 0, 1}}};
  NamedValues first = base;
  first["u_k"] = {0};
  first["u_n"] = {3};
  NamedValues second = base;
  second["u_k"] = {1};
  second["u_n"] = {2};
  const std::vector<ColourRun> runs = {
      // u_k = 0, u_n = 3: w = (0.5, 1, 2) * a = (1, 0.5, -0.5), t = u_m[1] =
      // (3, 4), s = 2: (1 + 3, 0.5 + 4, -0.5, 2).
      {first, attributes, {4, 4.5f, -0.5f, 2}},
      // u_k = 1, u_n = 2: w = (-1, -2, 4) * a = (-2, -1, -1), t = u_m[0] =
      // (1, 2), s = 2: (-2 + 1, -1 + 2, -1, 2).
      {second, attributes, {-1, 1, -1, 2}},
  };
  ExpectColoursInBothRuns(vertex, fragment, runs);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, IndexedElementExportedAfterLoop, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<StageForm>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
