// A fragment stage with many literal constants reading gl_FragCoord. Each
// literal of the code gets a register of its own, and the link packs them
// into a few; a row vector times a mat2 adds nothing as the third source of
// each of its two-component dot products, a read of the vector's register
// that selects only 0.0. That read kept the number the register had before
// packing, which with two hundred literals came to lie at the top of the
// constant file, on the registers the driver fills for the window coordinate,
// and the link refused the pair ("no free constant register") although the
// stage uses few registers. The read now names the packed block, and the
// pair builds and computes its value.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

struct PackingCase {
  const char* name;
  bool es300;
  // The matrix declaration and the matrix the row vector is multiplied by.
  const char* uniform;
  const char* matrix;
  int steps;  // of the literal chain before the product
  NamedValues uniforms;
};

void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }

// q starts at gl_FragCoord.xy + 0.5 = (1.0, 1.0) for the pixel at (0.5, 0.5)
// and each step q * 3.0 - 2.0 keeps 1.0 where it is, two literals a step.
std::string Fragment(const PackingCase& c) {
  std::string s = c.es300 ? "#version 300 es\n" : "";
  s += "precision highp float;\n";
  s += c.uniform;
  if (c.es300) s += "out vec4 o_colour;\n";
  s += "#define STEP(q) ((q) * 3.0 - 2.0)\n"
       "void main() {\n"
       "  vec2 q = gl_FragCoord.xy + 0.5;\n";
  for (int i = 0; i < c.steps; ++i) s += "  q = STEP(q);\n";
  s += std::string("  vec2 d = vec2(0.5, -0.25) * ") + c.matrix + ";\n";
  s += c.es300 ? "  o_colour = vec4(q, d);\n" : "  gl_FragColor = vec4(q, d);\n";
  s += "}\n";
  return s;
}

const char kVertex300[] = "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char kVertex100[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";

class ConstantSelectReadsAfterPacking : public ::testing::TestWithParam<PackingCase> {};

// The matrix has the columns (2, 1) and (4, -2): d.x = 0.5 * 2 - 0.25 * 1 =
// 0.75 and d.y = 0.5 * 4 - 0.25 * -2 = 2.5.
TEST_P(ConstantSelectReadsAfterPacking, PairBuildsAndComputesItsValue) {
  const PackingCase& c = GetParam();
  ExpectColourInBothRuns(c.es300 ? kVertex300 : kVertex100, Fragment(c), c.uniforms,
                         {{"pos", {0, 0, 0, 1}}}, {1, 1, 0.75f, 2.5f});
}

const PackingCase kCases[] = {
    // The product's read had kept register 223, the top of the fragment
    // constants.
    {"Mat2Uniform300", true, "uniform mat2 u_m;\n", "u_m", 103, {{"u_m", {2, 1, 4, -2}}}},
    // One uniform register fewer: register 222, the one below it.
    {"Mat2FromVec4Uniform100", false, "uniform vec4 u_c;\n", "mat2(u_c)", 103, {{"u_c", {2, 1, 4, -2}}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ConstantSelectReadsAfterPacking, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PackingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
