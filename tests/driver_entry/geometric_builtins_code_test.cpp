// normalize, cross and reflect through the entry table, in the stage that
// computes them: the machine code must compute the built-in from every
// channel it needs. Each pattern is the built-in's arithmetic written as
// the target's instructions (a dot product, its reciprocal root, and the
// product of the vector with that root broadcast; the two rotated products
// of a cross product; the doubled dot product scaled onto the normal), with
// any register and either order of a product's factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"

namespace {



// Any instructions in between.
#define SKIP "[\\s\\S]*"

struct Program {
  const char* name;
  bool vertexStage;  // the built-in is in the vertex stage (else fragment)
  const char* vertex;
  const char* fragment;
  const char* pattern;  // over the listing of the stage named above
};

#define PLAIN_VS "attribute vec4 p; void main() { gl_Position = p; }"
#define UNIFORM_FS(expr) \
  "precision mediump float; uniform vec3 u_a; uniform vec3 u_b; void main() { gl_FragColor = " expr "; }"
#define ATTRIBUTE_VS(expr) \
  "attribute vec4 a_n; attribute vec4 a_m; varying vec3 v_r; void main() { v_r = " expr "; gl_Position = a_n; }"
#define VARYING_FS "precision mediump float; varying vec3 v_r; void main() { gl_FragColor = vec4(v_r, 1.0); }"

// normalize(X): d = dot3(X, X); s.w = rsq(d); out.xyz = X * s.wwww.
#define NORMALIZE(x, out)                                                          \
  "DOT3v (R\\d+)\\.x___ = " x ", " x SKIP "RECIPSQ_IEEEs  (R\\d+)\\.___w = \\1\\.xyzx" SKIP \
  "MULv " out " = (" x ", \\2\\.wwww|\\2\\.wwww, " x ")\\s*\\n"

// cross(a_n, a_m) with a_n in R0 and a_m in R1 into export0:
// n.yzx * m.zxy - m.yzx * n.zxy.
#define CROSS_OF_R0_R1                                                     \
  "MULv (R\\d+)\\.xyz_ = (R1\\.zxyw, R0\\.yzxw|R0\\.yzxw, R1\\.zxyw)" SKIP \
  "MULADDv export0\\.xyz_ = (-R1\\.yzxw, R0\\.zxyw|R0\\.zxyw, "            \
  "-R1\\.yzxw|R1\\.yzxw, -R0\\.zxyw|-R0\\.zxyw, "                          \
  "R1\\.yzxw), \\1\\s*\\n"

const Program kPrograms[] = {
    {"normalize of a uniform", false, PLAIN_VS, UNIFORM_FS("vec4(normalize(u_a), 1.0)"),
     NORMALIZE("C0", "export0\\.xyz1")},
    {"ES 3.00: normalize of a highp uniform", false, "#version 300 es\nin vec4 p; void main() { gl_Position = p; }",
     "#version 300 es\nprecision highp float; uniform vec3 u_a; out vec4 o; "
     "void main() { o = vec4(normalize(u_a), 1.0); }",
     NORMALIZE("C0", "export0\\.xyz1")},
    {"normalize of an attribute", true, ATTRIBUTE_VS("normalize(a_n.xyz)"), VARYING_FS,
     NORMALIZE("R0", "export0\\.xyz_")},
    // cross(a, b) = a.yzx * b.zxy - a.zxy * b.yzx: the first product in a
    // register, the second subtracted from it read as it stands.
    {"cross of two uniforms", false, PLAIN_VS, UNIFORM_FS("vec4(cross(u_a, u_b), 1.0)"),
     "MULv (R\\d+)\\.xyz_ = (C0\\.yzxw, C1\\.zxyw|C1\\.zxyw, C0\\.yzxw)" SKIP
     "MULADDv export0\\.xyz1 = (C0\\.zxyw, -C1\\.yzxw|-C1\\.yzxw, "
     "C0\\.zxyw|-C0\\.zxyw, C1\\.yzxw|C1\\.yzxw, "
     "-C0\\.zxyw), \\1\\s*\\n"},
    {"cross of two attributes", true, ATTRIBUTE_VS("cross(a_n.xyz, a_m.xyz)"), VARYING_FS, CROSS_OF_R0_R1},
    {"ES 3.00: cross of two inputs", true,
     "#version 300 es\nin vec4 a_n; in vec4 a_m; out vec3 v_r; void main() { "
     "v_r = cross(a_n.xyz, a_m.xyz);"
     " gl_Position = a_n; }",
     "#version 300 es\nprecision mediump float; in vec3 v_r; out vec4 o; void "
     "main() { o = vec4(v_r, 1.0); }",
     CROSS_OF_R0_R1},
    // reflect(I, N) = I - 2 dot(N, I) N.
    {"reflect of two uniforms", false, PLAIN_VS, UNIFORM_FS("vec4(reflect(u_a, u_b), 1.0)"),
     "DOT3v (R\\d+)\\.x___ = (C1, C0|C0, C1)" SKIP "ADDv \\1\\.x___ = \\1, \\1" SKIP
     "MULADDv export0\\.xyz1 = (C1, -\\1\\.xxxw|-\\1\\.xxxw, C1), C0\\s*\\n"},
    {"reflect of two attributes", true, ATTRIBUTE_VS("reflect(a_n.xyz, a_m.xyz)"), VARYING_FS,
     "DOT3v (R\\d+)\\.x___ = (R1, R0|R0, R1)" SKIP "ADDv \\1\\.x___ = \\1, \\1" SKIP
     "MULADDv export0\\.xyz_ = (R1, -\\1\\.xxxw|-\\1\\.xxxw, R1), R0\\s*\\n"},
};

class GeometricBuiltinsCode : public ExamplePairHarness {};

TEST_P(GeometricBuiltinsCode, ComputeFromEveryChannelTheyNeed) {
  for (const Program& prog : kPrograms) {
    SCOPED_TRACE(prog.name);
    vertexText_ = prog.vertex;
    fragmentText_ = prog.fragment;
    ASSERT_TRUE(CompileBoth());
    char log[4096];
    _sh_stats_t stats[2];
    ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0], &ilCount_[1],
                               &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr, nullptr),
              0)
        << log;
    ASSERT_NE(data_, nullptr);
    const std::string code = prog.vertexStage ? vxtest::CodeStreamListing(data_->vertex_code[0], 0) : vxtest::CodeStreamListing(data_->fragment_code[0], 1);
    EXPECT_TRUE(std::regex_search(code, std::regex(prog.pattern))) << code;
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, GeometricBuiltinsCode, ::testing::Values(0u, 1u, 2u));

}  // namespace
