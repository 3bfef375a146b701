// Matrices and arrays built from varyings or attributes live in indexed
// temporaries: every value stored into one must still reach what reads it
// back. Checked through the entry table on the vertex program the link
// builds: every attribute is fetched into its register with the channels it
// has, every varying is exported, and the linker data names both; the
// fragment program reads every varying it was handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"

namespace {



// One source pair and what the fragment listing must show for it. varyingVectors counts registers
// from R0 up, one per varying: four float varyings give 4, so R0, R1, R2 and R3 must each be read,
// and three vec3 varyings give 3.
struct Program {
  const char* name;
  const char* vertex;
  const char* fragment;
  int varyingVectors;  // registers the fragment program must read
};

// Each float varying is copied from an attribute of its own, so a lost or merged value shows up as
// a missing fetch or export.
#define FLOAT_VS                                                                                     \
  "precision highp float; attribute highp vec4 p; attribute float a0; varying float v0;"             \
  " attribute float a1; varying float v1; attribute float a2; varying float v2; attribute float a3;" \
  " varying float v3; void main() { gl_Position = p; v0 = a0; v1 = a1; v2 = a2; v3 = a3; }"
// Ends after the declarations. The programs below add their main() by joining string literals,
// which is why those pieces start with a space.
#define FLOAT_FS_HEAD "precision mediump float; varying float v0; varying float v1; varying float v2; varying float v3;"

const Program kPrograms[] = {
    {"mat2 of four float varyings", FLOAT_VS,
     FLOAT_FS_HEAD " void main() { mat2 m = mat2(v0, v1, v2, v3); gl_FragColor = vec4(m[0], m[1]); }", 4},
    {"mat2 read element by element", FLOAT_VS,
     FLOAT_FS_HEAD " void main() { mat2 m = mat2(v0, v1, v2, v3);"
                   " gl_FragColor = vec4(m[0].x, m[0].y, m[1].x, m[1].y); }",
     4},
    {"array of two vec2 from float varyings", FLOAT_VS,
     FLOAT_FS_HEAD " void main() { vec2 a[2]; a[0] = vec2(v0, v1); a[1] = vec2(v2, v3);"
                   " gl_FragColor = vec4(a[0], a[1]); }",
     4},
    {"mat2 of two vec2 varyings",
     "attribute vec4 p; attribute vec2 a0; attribute vec2 a1; varying vec2 u0; varying vec2 u1;"
     " void main() { gl_Position = p; u0 = a0; u1 = a1; }",
     "precision mediump float; varying vec2 u0; varying vec2 u1;"
     " void main() { mat2 m = mat2(u0, u1); gl_FragColor = vec4(m[1], m[0]); }",
     2},
    {"mat3 of three vec3 varyings",
     "attribute vec4 p; attribute vec3 a0; attribute vec3 a1; attribute vec3 a2;"
     " varying vec3 w0; varying vec3 w1; varying vec3 w2;"
     " void main() { gl_Position = p; w0 = a0; w1 = a1; w2 = a2; }",
     "precision mediump float; varying vec3 w0; varying vec3 w1; varying vec3 w2;"
     " void main() { mat3 m = mat3(w0, w1, w2); gl_FragColor = vec4(m[0] * m[1] + m[2], 1.0); }",
     3},
    {"array of vec2 in the vertex stage",
     "attribute vec4 p; attribute float a0; attribute float a1; attribute float a2; attribute float a3;"
     " varying float v0; varying float v1; varying float v2; varying float v3;"
     " void main() { vec2 t[2]; t[0] = vec2(a0, a1); t[1] = vec2(a2, a3); gl_Position = p;"
     " v0 = t[0].x; v1 = t[0].y; v2 = t[1].x; v3 = t[1].y; }",
     FLOAT_FS_HEAD " void main() { gl_FragColor = vec4(v0, v1, v2, v3); }", 4},
    {"ES 3.00: mat2 of four float varyings",
     "#version 300 es\nprecision highp float; in vec4 p; in float a0; in float a1; in float a2; in float a3;"
     " out float v0; out float v1; out float v2; out float v3;"
     " void main() { gl_Position = p; v0 = a0; v1 = a1; v2 = a2; v3 = a3; }",
     "#version 300 es\nprecision mediump float; in float v0; in float v1; in float v2; in float v3;"
     " out vec4 o; void main() { mat2 m = mat2(v0, v1, v2, v3); o = vec4(m[0], m[1]); }",
     4},
    {"ES 3.00: mat3x2 of three vec2 varyings",
     "#version 300 es\nin vec4 p; in vec2 a0; in vec2 a1; in vec2 a2; out vec2 u0; out vec2 u1; out vec2 u2;"
     " void main() { gl_Position = p; u0 = a0; u1 = a1; u2 = a2; }",
     "#version 300 es\nprecision mediump float; in vec2 u0; in vec2 u1; in vec2 u2; out vec4 o;"
     " void main() { mat3x2 m = mat3x2(u0, u1, u2); o = vec4(m[0] + m[2], m[1]); }",
     3},
};

class MatrixVaryings : public ExamplePairHarness {
 protected:
  // Returns void because the ASSERT macros leave the function with a plain return. A failed ASSERT
  // ends the check of this one program and the caller goes on with the next.
  void Check(const Program& prog);
};

// Runs the whole table once per selector, within a single fixture instance.
TEST_P(MatrixVaryings, EveryAttributeIsFetchedAndEveryVaryingExported) {
  for (const Program& prog : kPrograms) {
    SCOPED_TRACE(prog.name);
    Check(prog);
    // Releases this program's objects before the next pair overwrites the members that hold them.
    // The framework calls TearDown once more after the loop, so it has to stand being called twice
    // in a row.
    TearDown();
  }
}

void MatrixVaryings::Check(const Program& prog) {
  {
    // CompileBoth takes no arguments: the pair reaches it through these two members, so they are
    // set first.
    vertexText_ = prog.vertex;
    fragmentText_ = prog.fragment;
    ASSERT_TRUE(CompileBoth());
    char log[4096];
    _sh_stats_t stats[2];
    ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0],
                               &ilCount_[1], &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr,
                               nullptr, nullptr),
              0)
        << log;
    ASSERT_NE(data_, nullptr);
    // Slot 0 may be read only when there is at least one variant, hence an ASSERT before the
    // listing is made.
    ASSERT_GE(data_->num_vertex_variants, 1u);
    ASSERT_EQ(data_->vertex_code[0].kind, SH_VARIANT_VERTEX);
    // The second argument is the stage, 0 for vertex and 1 for fragment, and must match the stream
    // that is passed.
    const std::string vs = vxtest::CodeStreamListing(data_->vertex_code[0], 0);
    const std::string fs = vxtest::CodeStreamListing(data_->fragment_code[0], 1);

    // Each attribute has its register, and a fetch writes channels of it.
    std::set<int32_t> registers;
    for (uint32_t a = 0; a < data_->num_attributes; ++a) {
      const _sh_attribute_info_t& at = data_->attributes[a];
      SCOPED_TRACE(at.name);
      ASSERT_GE(at.hw_register, 0) << vs;
      // insert reports false for a number already in the set, so two attributes placed in the same
      // register fail here.
      EXPECT_TRUE(registers.insert(at.hw_register).second) << "register shared: " << at.hw_register;
      // For register 2 this matches "VFETCH R2.xy__ =" and captures "xy__". The dot after the
      // number keeps R1 from matching R12.
      const std::regex fetch("VFETCH R" + std::to_string(at.hw_register) + R"(\.([xyzw_]{4}) =)");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(vs, m, fetch)) << vs;
      // Four underscores mean that the fetch writes no channel at all.
      EXPECT_NE(m[1].str(), "____") << vs;
    }
    // The search above stops at the first fetch of a register. This one covers the whole listing,
    // so a later fetch or an ALU instruction with an empty mask fails too.
    EXPECT_EQ(vs.find(".____ ="), std::string::npos) << "a fetch or an instruction writes nothing:\n" << vs;

    // Each varying has its own export slot, written by the vertex program.
    std::set<int32_t> slots;
    for (uint32_t v = 0; v < data_->num_varyings; ++v) {
      const _sh_varying_info_t& va = data_->varyings[v];
      SCOPED_TRACE(va.name);
      ASSERT_GE(va.vs_output_slot, 0) << vs;
      EXPECT_TRUE(slots.insert(va.vs_output_slot).second);
      // At least one real channel letter is needed between the underscores: "export0.x___ ="
      // matches and "export0.____ =" does not. The dot after the number also keeps slot 6 from
      // matching the position's export62.
      const std::regex exported(R"(\bexport)" + std::to_string(va.vs_output_slot) + R"(\.[xyzw_]*[xyzw][xyzw_]* =)");
      EXPECT_TRUE(std::regex_search(vs, exported)) << vs;
    }

    // The fragment program reads each register that carries a varying.
    for (int r = 0; r < prog.varyingVectors; ++r) {
      // The register must stand to the right of an equals sign on the same line, since a dot does
      // not match a line break in this regex grammar. The word boundaries keep R1 from matching
      // R10.
      const std::regex reads("= .*\\bR" + std::to_string(r) + "\\b");
      EXPECT_TRUE(std::regex_search(fs, reads)) << "R" << r << " unread:\n" << fs;
    }
    // None of the programs samples a texture, so a fetch here can only come from a matrix or array
    // that was left in memory instead of registers.
    EXPECT_EQ(fs.find("FETCH"), std::string::npos) << "a memory access left in the fragment program:\n" << fs;
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, MatrixVaryings, ::testing::Values(0u, 1u, 2u));

}  // namespace
