// Exports of values that repeat one channel over several (a swizzle such as
// .xx, a splatted dot product or length, a uniform splatted into a colour)
// and of varyings packed side by side into one interpolator. Nothing on this
// target tells the next stage or the colour buffer where a channel went, so
// every channel the shader writes must be written by the machine code, and a
// repeated channel must read the same value as its first copy.
//
// Checked on the machine code of small pairs of both language versions,
// linked through the entry table: the write masks of the export instructions
// in the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"

namespace {



// One export instruction of a listing: its slot, the channels it writes
// (a forced 0 or 1 counts as written), and for a move (MAXv of one source
// twice) the source selectors of the written channels.
struct Export {
  int slot = -1;
  unsigned written = 0;
  bool move = false;
  std::string selectors;  // four letters, '.' where not written
  std::string line;
};

std::vector<Export> Exports(const std::string& listing) {
  std::vector<Export> out;
  static const std::regex kExport(
      R"(\b([A-Z_0-9]+[vs]?)\s+export([0-9]+)\.([xyzw01_]{4})(?:\s+CLAMP)?\s*=\s*([^,\s]+)(?:,\s*([^,\s]+))?)");
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (!std::regex_search(line, m, kExport)) continue;
    Export e;
    e.slot = std::stoi(m[2]);
    e.line = line;
    const std::string mask = m[3];
    for (int c = 0; c < 4; ++c) {
      if (mask[c] != '_') e.written |= 1u << c;
    }
    const std::string op = m[1];
    const std::string a = m[4];
    const std::string b = m[5];
    e.move = op == "MAXv" && a == b && a.find('-') == std::string::npos;
    if (e.move) {
      const size_t dot = a.find('.');
      const std::string swizzle = dot == std::string::npos ? "xyzw" : a.substr(dot + 1);
      e.selectors = "....";
      for (int c = 0; c < 4; ++c) {
        if (std::strchr("xyzw", mask[c]) != nullptr) e.selectors[c] = swizzle[c];
      }
    }
    out.push_back(e);
  }
  return out;
}

// The channels written into each slot, over all its exports.
std::map<int, unsigned> WrittenBySlot(const std::vector<Export>& exports) {
  std::map<int, unsigned> m;
  for (const Export& e : exports) m[e.slot] |= e.written;
  return m;
}

int Count(unsigned mask) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += (mask >> c) & 1u;
  return n;
}

constexpr int kPositionSlot = 62;

// A shader pair written once and spelled in both language versions: the
// declarations use the words of ES 1.00 (attribute, varying, gl_FragColor)
// and are rewritten for ES 3.00.
struct Case {
  const char* name;
  const char* vertexDecls;    // attributes, uniforms and varyings
  const char* vertexBody;     // statements of main, gl_Position included
  const char* fragmentDecls;  // uniforms and varyings
  const char* colour;         // the expression written to the colour
  // The varying checks: the generic channels the vertex code must export
  // (summed over its slots; -1 not checked), and for a single varying written by a swizzle
  // of an attribute, the swizzle (empty otherwise).
  int varyingChannels;
  const char* varyingSwizzle;
  // The colour's write mask must be whole; for a colour that is a swizzle of
  // one varying, the swizzle (empty otherwise).
  const char* colourSwizzle;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

std::string VertexText(const Case& c, bool es300) {
  std::string decls = c.vertexDecls;
  if (es300) decls = Replace(Replace(decls, "attribute ", "in "), "varying ", "out ");
  return std::string(es300 ? "#version 300 es\n" : "") + decls + "\nvoid main() { " + c.vertexBody + " }\n";
}

std::string FragmentText(const Case& c, bool es300) {
  std::string decls = c.fragmentDecls;
  if (es300) decls = Replace(decls, "varying ", "in ");
  std::string text = es300 ? "#version 300 es\nprecision mediump float;\nout vec4 o_colour;\n" : "precision mediump float;\n";
  text += decls;
  text += std::string("\nvoid main() { ") + (es300 ? "o_colour" : "gl_FragColor") + " = " + c.colour + "; }\n";
  return text;
}

// Channels i and j of a swizzle name the same component exactly when their
// letters are equal; a move export must read them through equal selectors.
void ExpectSelectorsFollow(const Export& e, const std::string& swizzle, const std::string& listing) {
  if (!e.move) return;
  for (size_t i = 0; i < swizzle.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (e.selectors[i] == '.' || e.selectors[j] == '.') continue;
      if (swizzle[i] == swizzle[j]) {
        EXPECT_EQ(e.selectors[i], e.selectors[j]) << "channels " << j << " and " << i << " of ." << swizzle << "\n"
                                                  << listing;
      } else {
        EXPECT_NE(e.selectors[i], e.selectors[j]) << "channels " << j << " and " << i << " of ." << swizzle << "\n"
                                                  << listing;
      }
    }
  }
}

class RepeatedChannelExports : public ExamplePairHarness {
 protected:
  // Links the pair; answers false when it did not build.
  bool Link(const Case& c, bool es300) {
    vertexText_ = VertexText(c, es300);
    fragmentText_ = FragmentText(c, es300);
    if (!CompileBoth()) return false;
    char log[4096];
    _sh_stats_t stats[2];
    const int32_t linked =
        api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0], &ilCount_[1],
                         &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr, nullptr);
    EXPECT_EQ(linked, 0) << log << "\n" << vertexText_ << fragmentText_;
    return linked == 0 && data_ != nullptr && data_->num_vertex_variants >= 1 && data_->num_fragment_variants >= 1;
  }

  void Check(const Case& c, bool es300) {
    SCOPED_TRACE(std::string(c.name) + (es300 ? ", ES 3.00" : ", ES 1.00"));
    ASSERT_TRUE(Link(c, es300));
    ASSERT_EQ(data_->vertex_code[0].kind, SH_VARIANT_VERTEX);
    const std::string vertex = vxtest::CodeStreamListing(data_->vertex_code[0], 0);
    const std::string fragment = vxtest::CodeStreamListing(data_->fragment_code[0], 1);

    const std::vector<Export> vx = Exports(vertex);
    std::map<int, unsigned> slots = WrittenBySlot(vx);
    EXPECT_EQ(slots[kPositionSlot], 0xFu) << vertex;
    int generic = 0;
    for (const auto& [slot, mask] : slots) {
      if (slot != kPositionSlot) generic += Count(mask);
    }
    if (c.varyingChannels >= 0) {
      EXPECT_EQ(generic, c.varyingChannels) << vertex;
    }
    const std::string vs = c.varyingSwizzle;
    if (!vs.empty()) {
      const unsigned want = (1u << vs.size()) - 1u;
      EXPECT_EQ(slots[0] & want, want) << vertex;
      for (const Export& e : vx) {
        if (e.slot == 0) ExpectSelectorsFollow(e, vs, vertex);
      }
    }

    const std::vector<Export> fx = Exports(fragment);
    EXPECT_EQ(WrittenBySlot(fx)[0], 0xFu) << "colour\n" << fragment;
    const std::string cs = c.colourSwizzle;
    for (const Export& e : fx) {
      if (e.slot == 0 && !cs.empty()) ExpectSelectorsFollow(e, cs, fragment);
    }
    TearDown();
  }
};

const char kPass[] = "attribute vec4 a_p; attribute vec4 a_q; varying vec4 v_a; varying vec4 v_b;";
const char kPassBody[] = "v_a = a_p; v_b = a_q; gl_Position = a_p;";
const char kTwo[] = "varying vec4 v_a; varying vec4 v_b;";

// Swizzles with repeated components into a varying; the fragment stage
// passes the varying through (widened to a colour).
TEST_P(RepeatedChannelExports, RepeatedSwizzlesIntoVaryings) {
  const Case cases[] = {
      {"float copied", "attribute vec4 a_p; varying float v;", "v = a_p.y; gl_Position = a_p;",
       "varying float v;", "vec4(v, v, v, v)", 1, "", "xxxx"},
      {".xx", "attribute vec4 a_p; varying vec2 v;", "v = a_p.xx; gl_Position = a_p;", "varying vec2 v;",
       "vec4(v, v)", 2, "xx", "xyxy"},
      {".yy", "attribute vec4 a_p; varying vec2 v;", "v = a_p.yy; gl_Position = a_p;", "varying vec2 v;",
       "vec4(v, 0.0, 1.0)", 2, "yy", ""},
      {".zzz", "attribute vec4 a_p; varying vec3 v;", "v = a_p.zzz; gl_Position = a_p;", "varying vec3 v;",
       "vec4(v, 1.0)", 3, "zzz", ""},
      {".xxy", "attribute vec4 a_p; varying vec3 v;", "v = a_p.xxy; gl_Position = a_p;", "varying vec3 v;",
       "vec4(v, 1.0)", 3, "xxy", ""},
      {".yxy", "attribute vec4 a_p; varying vec3 v;", "v = a_p.yxy; gl_Position = a_p;", "varying vec3 v;",
       "vec4(v, 1.0)", 3, "yxy", ""},
      {".wwww", "attribute vec4 a_p; varying vec4 v;", "v = a_p.wwww; gl_Position = a_p;", "varying vec4 v;", "v",
       4, "wwww", "xyzw"},
      {".xyxy", "attribute vec4 a_p; varying vec4 v;", "v = a_p.xyxy; gl_Position = a_p;", "varying vec4 v;", "v",
       4, "xyxy", "xyzw"},
      {".zzxx", "attribute vec4 a_p; varying vec4 v;", "v = a_p.zzxx; gl_Position = a_p;", "varying vec4 v;", "v",
       4, "zzxx", "xyzw"},
      {"vec4(scalar)", "attribute vec4 a_p; varying vec4 v;", "v = vec4(a_p.x); gl_Position = a_p;",
       "varying vec4 v;", "v", 4, "xxxx", "xyzw"},
      {"vec3(scalar) of a uniform", "attribute vec4 a_p; uniform float u; varying vec3 v;",
       "v = vec3(u); gl_Position = a_p;", "varying vec3 v;", "vec4(v, 1.0)", 3, "", ""},
  };
  for (const Case& c : cases) {
    Check(c, false);
    Check(c, true);
  }
}

// Splatted results of dot, length and distance of every size, in the vertex
// stage into a varying.
TEST_P(RepeatedChannelExports, SplattedBuiltInsIntoVaryings) {
  const Case cases[] = {
      {"vec4(dot(vec4))", "attribute vec4 a_p; attribute vec4 a_q; varying vec4 v;",
       "v = vec4(dot(a_p, a_q)); gl_Position = a_p;", "varying vec4 v;", "v", 4, "", "xyzw"},
      {"vec3(dot(vec3))", "attribute vec4 a_p; attribute vec4 a_q; varying vec3 v;",
       "v = vec3(dot(a_p.xyz, a_q.xyz)); gl_Position = a_p;", "varying vec3 v;", "vec4(v, 1.0)", 3, "", ""},
      {"vec2(dot(vec2))", "attribute vec4 a_p; attribute vec4 a_q; varying vec2 v;",
       "v = vec2(dot(a_p.xy, a_q.zw)); gl_Position = a_p;", "varying vec2 v;", "vec4(v, v)", 2, "", "xyxy"},
      {"vec4(length(vec4))", "attribute vec4 a_p; varying vec4 v;", "v = vec4(length(a_p)); gl_Position = a_p;",
       "varying vec4 v;", "v", 4, "", "xyzw"},
      {"vec2(length(vec3))", "attribute vec4 a_p; varying vec2 v;",
       "v = vec2(length(a_p.xyz)); gl_Position = a_p;", "varying vec2 v;", "vec4(v, 0.0, 1.0)", 2, "", ""},
      {"vec3(length(vec2))", "attribute vec4 a_p; varying vec3 v;", "v = vec3(length(a_p.zw)); gl_Position = a_p;",
       "varying vec3 v;", "vec4(v, 1.0)", 3, "", ""},
      {"vec4(distance(vec4))", "attribute vec4 a_p; attribute vec4 a_q; varying vec4 v;",
       "v = vec4(distance(a_p, a_q)); gl_Position = a_p;", "varying vec4 v;", "v", 4, "", "xyzw"},
      {"vec2(distance(float))", "attribute vec4 a_p; attribute vec4 a_q; varying vec2 v;",
       "v = vec2(distance(a_p.x, a_q.y)); gl_Position = a_p;", "varying vec2 v;", "vec4(v, v)", 2, "", "xyxy"},
  };
  for (const Case& c : cases) {
    Check(c, false);
    Check(c, true);
  }
}

// Repeated channels into the colour; the vertex stage passes two vectors
// through.
TEST_P(RepeatedChannelExports, RepeatedChannelsIntoColours) {
  const Case cases[] = {
      {"colour .xxxx", kPass, kPassBody, kTwo, "v_a.xxxx", -1, "", "xxxx"},
      {"colour .yyww", kPass, kPassBody, kTwo, "v_a.yyww", -1, "", "yyww"},
      {"colour .xyxy", kPass, kPassBody, kTwo, "v_b.xyxy", -1, "", "xyxy"},
      {"colour vec4(float)", kPass, kPassBody, kTwo, "vec4(v_b.z)", -1, "", "zzzz"},
      {"colour vec4(u, u, u, 1.0)", kPass, kPassBody, "uniform float u; varying vec4 v_a; varying vec4 v_b;",
       "vec4(u, u, u, 1.0)", -1, "", ""},
      {"colour vec4(dot(vec4))", kPass, kPassBody, kTwo, "vec4(dot(v_a, v_b))", -1, "", ""},
      {"colour vec4(dot(vec3))", kPass, kPassBody, kTwo, "vec4(dot(v_a.xyz, v_b.xyz))", -1, "", ""},
      {"colour vec4(dot(vec2))", kPass, kPassBody, kTwo, "vec4(dot(v_a.xy, v_b.xy))", -1, "", ""},
      {"colour vec4(dot(float))", kPass, kPassBody, kTwo, "vec4(dot(v_a.x, v_b.y))", -1, "", ""},
      {"colour vec4(length(vec4))", kPass, kPassBody, kTwo, "vec4(length(v_a))", -1, "", ""},
      {"colour vec4(length(vec2))", kPass, kPassBody, kTwo, "vec4(length(v_a.xy))", -1, "", ""},
      {"colour vec3(length(vec3)), 1", kPass, kPassBody, kTwo, "vec4(vec3(length(v_b.xyz)), 1.0)", -1, "", ""},
      {"colour vec4(distance(vec4))", kPass, kPassBody, kTwo, "vec4(distance(v_a, v_b))", -1, "", ""},
      {"colour vec4(distance(vec2))", kPass, kPassBody, kTwo, "vec4(distance(v_a.xy, v_b.zw))", -1, "", ""},
      {"colour vec4(distance(vec3))", kPass, kPassBody, kTwo, "vec4(distance(v_a.xyz, v_b.xyz))", -1, "", ""},
  };
  for (const Case& c : cases) {
    Check(c, false);
    Check(c, true);
  }
}

// Float, vec2 and vec3 varyings packed together: every channel of each is
// exported, whichever value it repeats.
TEST_P(RepeatedChannelExports, PackedVaryingsExportEveryChannel) {
  const char kAttr[] = "attribute vec4 a_p; attribute vec4 a_q;";
  const std::string d31 = std::string(kAttr) + " varying vec3 v_a; varying float v_b;";
  const std::string d22 = std::string(kAttr) + " varying vec2 v_a; varying vec2 v_b;";
  const std::string d211 = std::string(kAttr) + " varying vec2 v_a; varying float v_b; varying float v_c;";
  const std::string d1111 = std::string(kAttr) + " varying float v_a; varying float v_b; varying float v_c; varying float v_d;";
  const Case cases[] = {
      {"vec3 + float of another attribute", d31.c_str(), "v_a = a_p.xyz; v_b = a_q.x; gl_Position = a_p;",
       "varying vec3 v_a; varying float v_b;", "vec4(v_a, v_b)", 4, "", ""},
      {"vec3 + float repeating its x", d31.c_str(), "v_a = a_p.xyz; v_b = a_p.x; gl_Position = a_p;",
       "varying vec3 v_a; varying float v_b;", "vec4(v_a, v_b)", 4, "", ""},
      {"vec3 + float repeating its z", d31.c_str(), "v_a = a_q.xyz; v_b = a_q.z; gl_Position = a_p;",
       "varying vec3 v_a; varying float v_b;", "vec4(v_b, v_a)", 4, "", ""},
      {"vec3 repeating + float", d31.c_str(), "v_a = a_p.xxx; v_b = a_p.x; gl_Position = a_p;",
       "varying vec3 v_a; varying float v_b;", "vec4(v_a, v_b)", 4, "", ""},
      {"vec2 + vec2 the same", d22.c_str(), "v_a = a_p.xy; v_b = a_p.xy; gl_Position = a_p;",
       "varying vec2 v_a; varying vec2 v_b;", "vec4(v_a, v_b)", 4, "", ""},
      {"vec2 + vec2 repeating", d22.c_str(), "v_a = a_p.yy; v_b = a_q.yx; gl_Position = a_p;",
       "varying vec2 v_a; varying vec2 v_b;", "vec4(v_b, v_a)", 4, "", ""},
      {"vec2 + float + float", d211.c_str(), "v_a = a_p.zw; v_b = a_p.w; v_c = a_p.z; gl_Position = a_p;",
       "varying vec2 v_a; varying float v_b; varying float v_c;", "vec4(v_a, v_b, v_c)", 4, "", ""},
      {"four floats, two values", d1111.c_str(),
       "v_a = a_q.x; v_b = a_q.y; v_c = a_q.x; v_d = a_q.y; gl_Position = a_p;",
       "varying float v_a; varying float v_b; varying float v_c; varying float v_d;", "vec4(v_a, v_b, v_c, v_d)", 4,
       "", ""},
      {"vec3 + float of a dot product", d31.c_str(),
       "v_a = vec3(dot(a_p, a_q)); v_b = dot(a_p, a_q); gl_Position = a_p;", "varying vec3 v_a; varying float v_b;",
       "vec4(v_a, v_b)", 4, "", ""},
  };
  for (const Case& c : cases) {
    Check(c, false);
    Check(c, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, RepeatedChannelExports, ::testing::Values(0u, 1u, 2u));

}  // namespace
