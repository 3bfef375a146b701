// The position written by the instruction that computes it, or through a
// register: a value that another instruction still reads may not be computed
// straight into the export, or that reader would see the register before the
// value is in it. Checked on the vertex machine code of small pairs of both
// language versions, linked through the entry table.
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



// The ALU lines of a listing (vector or scalar slot), in order.
std::vector<std::string> AluLines(const std::string& listing) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    if (std::regex_search(line, std::regex(R"(\b[A-Z_]+[vs] +(export|R)[0-9]+)"))) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

struct Pair {
  const char* name;
  const char* vertex;
  const char* fragment;
};

const char kFragment100[] = "precision mediump float; varying vec4 v_c; void main() { gl_FragColor = v_c; }";
const char kFragment300[] =
    "#version 300 es\nprecision mediump float; in vec4 v_c; out vec4 o; void main() { o = v_c; }";

class PositionExportPlacement : public ExamplePairHarness {
 protected:
  // Links the pair and answers the main vertex program's listing.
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
};

// The sum a_position + u_off is both the position and a factor of the
// varying: it must land in a register that the position export and the
// multiply both read, after the add has written it.
TEST_P(PositionExportPlacement, APositionThatIsReadAgainGoesThroughARegister) {
  const Pair pairs[] = {
      {"ES 1.00",
       "attribute vec4 a_position; attribute vec4 a_color; uniform vec4 u_off; varying vec4 v_c;\n"
       "void main() { vec4 p = a_position + u_off; gl_Position = p; v_c = p * a_color; }",
       kFragment100},
      {"ES 3.00",
       "#version 300 es\nin vec4 a_position; in vec4 a_color; uniform vec4 u_off; out vec4 v_c;\n"
       "void main() { vec4 p = a_position + u_off; gl_Position = p; v_c = p * a_color; }",
       kFragment300},
      {"ES 1.00, the varying read first",
       "attribute vec4 a_position; attribute vec4 a_color; uniform vec4 u_off; varying vec4 v_c;\n"
       "void main() { vec4 p = a_position + u_off; v_c = a_color * p; gl_Position = p; }",
       kFragment100},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const std::string listing = VertexListing(p);
    ASSERT_FALSE(listing.empty());
    const std::vector<std::string> alu = AluLines(listing);
    std::smatch m;
    std::string sum;
    for (const std::string& line : alu) {
      if (std::regex_search(line, m, std::regex(R"(ADDv +(R[0-9]+)\b)"))) sum = m[1];
    }
    ASSERT_FALSE(sum.empty()) << "the add writes no register:\n" << listing;
    const std::regex readsSum("= .*\\b" + sum + "\\b");
    bool position = false, varying = false;
    for (const std::string& line : alu) {
      if (line.find("export62.xyzw") != std::string::npos) {
        position = true;
        EXPECT_TRUE(std::regex_search(line, readsSum)) << line << "\n" << listing;
      }
      if (line.find("export0.xyzw") != std::string::npos) {
        varying = true;
        EXPECT_NE(line.find("MULv"), std::string::npos) << line;
        EXPECT_TRUE(std::regex_search(line, readsSum)) << line << "\n" << listing;
      }
    }
    EXPECT_TRUE(position) << listing;
    EXPECT_TRUE(varying) << listing;
    TearDown();
  }
}

// A sum that nothing else reads may be computed straight into the position.
TEST_P(PositionExportPlacement, APositionReadOnlyByItsExportIsComputedInPlace) {
  const Pair pairs[] = {
      {"ES 1.00",
       "attribute vec4 a_position; attribute vec4 a_color; uniform vec4 u_off; varying vec4 v_c;\n"
       "void main() { gl_Position = a_position + u_off; v_c = a_color; }",
       kFragment100},
      {"ES 3.00",
       "#version 300 es\nin vec4 a_position; in vec4 a_color; uniform vec4 u_off; out vec4 v_c;\n"
       "void main() { gl_Position = a_position + u_off; v_c = a_color; }",
       kFragment300},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const std::string listing = VertexListing(p);
    ASSERT_FALSE(listing.empty());
    EXPECT_TRUE(std::regex_search(listing, std::regex(R"(ADDv +export62\.xyzw)"))) << listing;
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, PositionExportPlacement, ::testing::Values(0u, 1u, 2u));

}  // namespace
