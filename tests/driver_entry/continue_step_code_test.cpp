// A continue in a for loop through the entry table: the lanes that continue
// leave the body with their predicate turned off, so they must run the
// loop's step (the instructions of the loop footer) themselves before they
// do. Checked on the machine code of the stage with the loop: in every loop
// whose footer turns continued lanes back on, each continue marker is
// preceded, since the predicate push that selects its lanes, by every
// predicated instruction of the footer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"

namespace {



// One line of the listing: a CF word, or an ALU operation with its
// instruction number and clause marks taken off.
struct Line {
  bool cf = false;
  std::string text;
};

std::vector<Line> Lines(const std::string& listing) {
  static const std::regex cf(R"(^\d+ )");
  static const std::regex alu(R"(^\s*(\d+\s+)?(\(S\))?\s*ALU:\s*)");
  static const std::regex coIssued(R"(^\s{8,}(\S.*)$)");
  std::vector<Line> out;
  std::istringstream in(listing);
  std::string s;
  while (std::getline(in, s)) {
    std::smatch m;
    if (std::regex_search(s, m, cf)) {
      out.push_back({true, s});
    } else if (std::regex_search(s, m, alu)) {
      out.push_back({false, m.suffix().str()});
    } else if (std::regex_match(s, m, coIssued)) {
      out.push_back({false, m[1].str()});
    }
  }
  return out;
}

bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Checks every loop of the listing; the number of continue markers found.
int CheckContinues(const std::vector<Line>& lines, const std::string& listing) {
  static const std::regex rejoin(R"(^SETGTv (R\d+)\.___w = \1\.wwww, (k\[\d+\])\.xxxx)");
  int found = 0;
  std::vector<size_t> open;
  for (size_t e = 0; e < lines.size(); ++e) {
    if (!lines[e].cf) continue;
    if (Has(lines[e].text, " loop jump_address")) open.push_back(e);
    if (!Has(lines[e].text, " loop_end") || open.empty()) continue;
    const size_t start = open.back();
    open.pop_back();
    // The footer: the last clause before loop_end.
    size_t f = e;
    while (f > start && !lines[f - 1].cf) --f;
    std::vector<std::string> step;
    std::string marker;
    for (size_t k = f; k < e; ++k) {
      std::smatch m;
      if (std::regex_search(lines[k].text, m, rejoin)) marker = m[2].str();
      if (Has(lines[k].text, "?(p)") && !Has(lines[k].text, "PRED_")) step.push_back(lines[k].text);
    }
    if (marker.empty()) continue;  // no continue turns lanes off in this loop
    // The continue markers of this loop (not of a loop nested in it).
    int depth = 0;
    for (size_t k = start + 1; k < f; ++k) {
      if (lines[k].cf && Has(lines[k].text, " loop_end")) --depth;
      if (lines[k].cf && Has(lines[k].text, " loop jump_address")) ++depth;
      if (depth != 0 || lines[k].cf) continue;
      if (!Has(lines[k].text, "PRED_SET_RESTOREs") || !Has(lines[k].text, ("= " + marker).c_str())) continue;
      ++found;
      size_t from = k;
      while (from > start && !Has(lines[from - 1].text, "PUSH")) --from;
      for (const std::string& s : step) {
        bool ran = false;
        for (size_t q = from; q < k && !ran; ++q) ran = lines[q].text == s;
        EXPECT_TRUE(ran) << "a continue skips the step '" << s << "':\n" << listing;
      }
    }
  }
  return found;
}

struct Program {
  const char* name;
  bool vertexStage;  // the loop is in the vertex stage (else fragment)
  const char* vertex;
  const char* fragment;
};

#define PLAIN_VS "attribute vec4 p; void main() { gl_Position = p; }"
#define LOOP_FS(body) \
  "precision mediump float; uniform vec4 u_a; void main() { vec4 a = u_a; " body " gl_FragColor = a; }"
#define ES3_LOOP_VS(body)                                                                                        \
  "#version 300 es\nin vec4 p; out vec4 v; uniform vec4 u_a; uniform int u_n; void main() { vec4 a = u_a; " body \
  " v = a; gl_Position = p; }"
#define ES3_VARYING_FS "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }"

const Program kPrograms[] = {
    {"continue before a statement", false, PLAIN_VS,
     LOOP_FS("for (int i = 0; i < 6; i++) { if (i == 4) continue; a = -a; }")},
    {"continue as the last statement", false, PLAIN_VS,
     LOOP_FS("for (int i = 0; i < 6; i++) { a = -a; if (i == 4) continue; }")},
    {"continue after a statement in its if", false, PLAIN_VS,
     LOOP_FS("for (int i = 0; i < 6; i++) { if (i == 4) { a = a * 2.0; continue; } a = -a; }")},
    {"continue in a loop nested in another", false, PLAIN_VS,
     LOOP_FS("for (int j = 0; j < 3; j++) { for (int i = 0; i < 6; i++) { if (i == 4) continue; a = -a; }"
             " a = a * 0.5; }")},
    {"ES 3.00 vertex: continue before a statement", true,
     ES3_LOOP_VS("for (int i = 0; i < 6; i++) { if (i == 4) continue; a = -a; }"), ES3_VARYING_FS},
    {"ES 3.00 vertex: continue as the last statement", true,
     ES3_LOOP_VS("for (int i = 0; i < 6; i++) { a = -a; if (i == 4) continue; }"), ES3_VARYING_FS},
    {"ES 3.00 vertex: continue in a loop nested in another", true,
     ES3_LOOP_VS("for (int j = 0; j < u_n; j++) { for (int i = 0; i < 6; i++) { if (i == 4) continue; a = -a; }"
                 " a = a * 0.5; }"),
     ES3_VARYING_FS},
};

class ContinueStepCode : public ExamplePairHarness {};

TEST_P(ContinueStepCode, ContinuedLanesRunTheLoopStep) {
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
    EXPECT_GE(CheckContinues(Lines(code), code), 1) << "no continue turns its lanes off:\n" << code;
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, ContinueStepCode, ::testing::Values(0u, 1u, 2u));

}  // namespace
