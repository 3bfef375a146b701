// A varying chosen by a condition at the end of a vertex stage
// (v_ok = (all checks passed) ? 1.0 : 0.0): the value may be written into
// the output on each side of the if, but then each write must be under the
// predicate the if sets, and after it. Two unconditional writes of the same
// output mean one of them ignores the condition: the last one wins in every
// vertex.
//
// Checked on the vertex machine code of pairs of both language versions,
// linked through the entry table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"

namespace {



std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

constexpr int kPositionSlot = 62;

struct Pair {
  const char* name;
  const char* vertex;
  const char* fragment;
};

const char kFragment100[] = "precision mediump float; varying float v_ok; void main() { gl_FragColor = vec4(v_ok); }";
const char kFragment300[] =
    "#version 300 es\nprecision mediump float; in float v_ok; out vec4 o; void main() { o = vec4(v_ok); }";

class ConditionalVaryingExports : public ExamplePairHarness {
 protected:
  std::string VertexListing(const Pair& p) {
    vertexText_ = p.vertex;
    fragmentText_ = p.fragment;
    if (!CompileBoth()) return "";
    char log[4096];
    _sh_stats_t stats[2];
    const int32_t linked =
        api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0], &ilCount_[1],
                         &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr, nullptr);
    EXPECT_EQ(linked, 0) << log;
    if (linked != 0 || data_ == nullptr || data_->num_vertex_variants < 1) return "";
    EXPECT_EQ(data_->vertex_code[0].kind, SH_VARIANT_VERTEX);
    return vxtest::CodeStreamListing(data_->vertex_code[0], 0);
  }

  // The generic output of the listing (v_ok, the stage's only varying) is
  // written at most once without a predicate, and every predicated write of
  // it comes after a predicate set.
  void Check(const Pair& p) {
    SCOPED_TRACE(p.name);
    const std::string listing = VertexListing(p);
    ASSERT_FALSE(listing.empty());
    static const std::regex kExport(R"(\bexport([0-9]+)\.([xyzw01_]{4}))");
    bool predicateSet = false;
    int unconditional = 0;
    int writes = 0;
    for (const std::string& line : Lines(listing)) {
      if (line.find("PRED_SET") != std::string::npos) predicateSet = true;
      std::smatch m;
      if (!std::regex_search(line, m, kExport) || std::stoi(m[1]) == kPositionSlot) continue;
      if (m[2].str()[0] == '_') continue;  // channel x, where v_ok is, not written
      ++writes;
      if (line.find("?(p)") == std::string::npos) {
        ++unconditional;
      } else {
        EXPECT_TRUE(predicateSet) << "a predicated write before any predicate is set: " << line << "\n" << listing;
      }
    }
    EXPECT_GE(writes, 1) << listing;
    EXPECT_LE(unconditional, 1) << "v_ok written unconditionally more than once\n" << listing;
    TearDown();
  }
};

// Checks of folded integer values that fail (12 is neither 0 nor 1), so the
// count of failures is at least 2 and v_ok is 0.0 in every vertex, followed
// by one check of an attribute.
TEST_P(ConditionalVaryingExports, AConditionalVaryingAfterSeveralChecksKeepsItsCondition) {
  const Pair pairs[] = {
      {"ES 1.00, counted failures",
       "attribute vec4 a_p; attribute vec4 a_q; varying float v_ok;\n"
       "void main() {\n"
       "  int i = 3 * 4; int j = 3 * 4; float m = max(a_p.z, a_q.w);\n"
       "  int bad = 0;\n"
       "  if (!(i == 0)) bad++;\n"
       "  if (!(j == 1)) bad++;\n"
       "  if (!(m > 10.0)) bad++;\n"
       "  v_ok = (bad == 0) ? 1.0 : 0.0;\n"
       "  gl_Position = a_p;\n"
       "}\n",
       kFragment100},
      {"ES 3.00, counted failures",
       "#version 300 es\nin vec4 a_p; in vec4 a_q; out float v_ok;\n"
       "void main() {\n"
       "  int i = 3 * 4; int j = 3 * 4; float m = max(a_p.z, a_q.w);\n"
       "  int bad = 0;\n"
       "  if (!(i == 0)) bad++;\n"
       "  if (!(j == 1)) bad++;\n"
       "  if (!(m > 10.0)) bad++;\n"
       "  v_ok = (bad == 0) ? 1.0 : 0.0;\n"
       "  gl_Position = a_p;\n"
       "}\n",
       kFragment300},
      {"ES 1.00, several computed values and one condition",
       "attribute vec4 a_p; attribute vec4 a_q; uniform mat4 u_m; varying float v_ok;\n"
       "void main() {\n"
       "  vec4 s = a_p + a_q; vec4 t = u_m * a_p; float l = length(s);\n"
       "  float f = fract(a_q.x * 3.5); float e = exp2(a_q.w); float q = sqrt(abs(a_q.z));\n"
       "  float err = abs(s.x - 3.0) + abs(t.y - 2.0) + abs(l - 1.0) + abs(f - 0.5) + abs(e - 2.0) + abs(q - 1.5);\n"
       "  v_ok = err < 0.01 ? 1.0 : 0.0;\n"
       "  gl_Position = t;\n"
       "}\n",
       kFragment100},
      {"ES 3.00, checks joined by &&",
       "#version 300 es\nin vec4 a_p; in vec4 a_q; out float v_ok;\n"
       "void main() {\n"
       "  vec4 s = a_p + a_q; vec4 d = a_p - a_q; float l = dot(s, d);\n"
       "  v_ok = (abs(s.x - 3.0) < 0.01 && abs(d.y + 1.0) < 0.01 && abs(l - 2.0) < 0.01) ? 1.0 : 0.0;\n"
       "  gl_Position = a_p;\n"
       "}\n",
       kFragment300},
  };
  for (const Pair& p : pairs) Check(p);
}

INSTANTIATE_TEST_SUITE_P(Selectors, ConditionalVaryingExports, ::testing::Values(0u, 1u, 2u));

}  // namespace
