// A stage with many literal constants. Each literal of the code gets a
// register of its own, and the link packs them into a few; a row vector times
// a mat2 adds nothing as the third source of each of its two-component dot
// products, a read of the vector's register that selects only 0.0. That read
// kept the number the register had before packing, which with two hundred
// literals came to lie at the top of the constant file, on the registers the
// driver fills (for gl_FragCoord in a fragment stage, for the binning pass's
// position export in a vertex stage), and the link refused the pair ("no free
// constant register") although the stage uses few registers. The read now
// names the packed block, and the pair builds and computes its value.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

struct PackingCase {
  const char* name;
  bool es300;
  bool inVertexStage;  // else the body runs in the fragment stage
  // The matrix declaration and the matrix the row vector is multiplied by.
  const char* uniform;
  const char* matrix;
  int steps;  // of the literal chain before the product
  NamedValues uniforms;
};

void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }

// q starts at (1.0, 1.0): gl_FragCoord.xy + 0.5 for the pixel at (0.5, 0.5),
// or pos.xy + 0.5 for the vertex at (0.5, 0.5). Each step q * 3.0 - 2.0
// keeps 1.0 where it is, with two literals of its own.
std::string Body(const PackingCase& c, const char* start, const char* result) {
  std::string s = "#define STEP(q) ((q) * 3.0 - 2.0)\nvoid main() {\n";
  s += std::string("  vec2 q = ") + start + " + 0.5;\n";
  for (int i = 0; i < c.steps; ++i) s += "  q = STEP(q);\n";
  s += std::string("  ") + result + " = vec4(q, vec2(0.5, -0.25) * " + c.matrix + ");\n";
  return s;
}

std::string Vertex(const PackingCase& c) {
  const std::string in = c.es300 ? "in" : "attribute";
  const std::string out = c.es300 ? "out" : "varying";
  std::string s = c.es300 ? "#version 300 es\n" : "";
  s += in + " vec4 pos;\n";
  if (!c.inVertexStage) return s + "void main() { gl_Position = pos; }\n";
  s += c.uniform + out + " vec4 v;\n" + Body(c, "pos.xy", "v") + "  gl_Position = pos;\n}\n";
  return s;
}

std::string Fragment(const PackingCase& c) {
  std::string s =
      c.es300 ? "#version 300 es\nprecision highp float;\nout vec4 o_colour;\n" : "precision highp float;\n";
  const char* colour = c.es300 ? "o_colour" : "gl_FragColor";
  if (c.inVertexStage) return s + (c.es300 ? "in" : "varying") + " vec4 v;\nvoid main() { " + colour + " = v; }\n";
  return s + c.uniform + Body(c, "gl_FragCoord.xy", colour) + "}\n";
}

class ConstantSelectReadsAfterPacking : public ::testing::TestWithParam<PackingCase> {};

// The matrix has the columns (2, 1) and (4, -2): d.x = 0.5 * 2 - 0.25 * 1 =
// 0.75 and d.y = 0.5 * 4 - 0.25 * -2 = 2.5.
TEST_P(ConstantSelectReadsAfterPacking, PairBuildsAndComputesItsValue) {
  const PackingCase& c = GetParam();
  ExpectColourInBothRuns(Vertex(c), Fragment(c), c.uniforms, {{"pos", {0.5f, 0.5f, 0, 1}}}, {1, 1, 0.75f, 2.5f});
}

const PackingCase kCases[] = {
    // The product's read had kept register 223, the top of the fragment
    // constants.
    {"FragmentMat2Uniform300", true, false, "uniform mat2 u_m;\n", "u_m", 103, {{"u_m", {2, 1, 4, -2}}}},
    // One uniform register fewer: register 222, the one below it.
    {"FragmentMat2FromVec4Uniform100", false, false, "uniform vec4 u_c;\n", "mat2(u_c)", 103,
     {{"u_c", {2, 1, 4, -2}}}},
    // A register among the top five of the vertex constants, which the
    // binning pass's position export takes.
    {"VertexMat2Uniform100", false, true, "uniform mat2 u_m;\n", "u_m", 112, {{"u_m", {2, 1, 4, -2}}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ConstantSelectReadsAfterPacking, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PackingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
