// What the library keeps from one client entry to the next gives the same
// results as a fresh start: the front end's kept built-in function sets
// (texture and derivative overloads) and the compiler state that the release
// step sets aside, with its back-end handle and kept arena chunks. A pair
// built twice through the entry table gives the same logs, IL and machine
// code the second time; an entry for other settings lets the kept things go
// and builds its own; the release request lets go of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/chunk_cache.h"
#include "driver/scl_state.h"
#include "frontend/builtins.h"
#include "tests/support/entry_table_pair.h"

namespace {

struct Built {
  bool linked = false;
  std::string log;
  std::vector<uint32_t> il[2];
  std::vector<std::vector<uint8_t>> code;
};

Built Build(const std::string& vertex, const std::string& fragment, uint32_t selector) {
  vxtest::EntryTablePair pair;
  pair.target = vornix_defaults::TargetSettings(selector);
  Built b;
  std::string error;
  b.linked = pair.Build(vertex, fragment, b.log, error);
  b.log += error;
  for (int s = 0; s < 2; ++s) {
    if (pair.il[s] != nullptr) b.il[s].assign(pair.il[s], pair.il[s] + pair.ilCount[s]);
  }
  if (pair.data != nullptr) {
    for (uint32_t v = 0; v < pair.data->num_vertex_variants && v < SH_MAX_VARIANTS; ++v) {
      const _sh_code_stream_t& c = pair.data->vertex_code[v];
      b.code.emplace_back(c.code, c.code + c.size);
    }
    for (uint32_t v = 0; v < pair.data->num_fragment_variants && v < SH_MAX_VARIANTS; ++v) {
      const _sh_code_stream_t& c = pair.data->fragment_code[v];
      b.code.emplace_back(c.code, c.code + c.size);
    }
  }
  return b;
}

void ExpectSame(const Built& a, const Built& b) {
  EXPECT_EQ(a.linked, b.linked);
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.il[0], b.il[0]);
  EXPECT_EQ(a.il[1], b.il[1]);
  EXPECT_EQ(a.code, b.code);
}

// A lit, textured ES 1.00 pair whose fragment stage takes derivatives, and
// an ES 3.00 pair with a loop and a conditional (its stages declare the
// ES 3.00 texture functions all the same).
const char kVertex100[] =
    "attribute vec4 a_pos;\nattribute vec2 a_uv;\nattribute vec3 a_nrm;\nuniform mat4 u_mvp;\n"
    "varying vec2 v_uv;\nvarying vec3 v_nrm;\n"
    "void main() { v_uv = a_uv; v_nrm = a_nrm; gl_Position = u_mvp * a_pos; }\n";
const char kFragment100[] =
    "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n"
    "uniform sampler2D s_tex;\nvarying vec2 v_uv;\nvarying vec3 v_nrm;\n"
    "void main() {\n  float edge = fwidth(v_uv.x) * 4.0;\n"
    "  float d = max(dot(normalize(v_nrm), vec3(0.0, 0.0, 1.0)), 0.0);\n"
    "  gl_FragColor = texture2D(s_tex, v_uv) * d + vec4(edge);\n}\n";
const char kVertex300[] =
    "#version 300 es\nin vec4 a_pos;\nuniform float u_t;\nout vec4 v_c;\n"
    "void main() { vec4 c = vec4(0.0); for (int i = 0; i < 3; ++i) c += a_pos * float(i);\n"
    "  v_c = c * u_t; gl_Position = a_pos; }\n";
const char kFragment300[] =
    "#version 300 es\nprecision mediump float;\nin vec4 v_c;\nout vec4 o_colour;\n"
    "void main() { o_colour = v_c.x > 0.5 ? v_c : vec4(1.0) - v_c; }\n";

class KeptAcrossEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_sclInitCount, 0);
    Release();
  }
  void TearDown() override { Release(); }
  static void Release() {
    scClientAPIFunctions api{};
    scGetClientAPIFunctions(&api);
    api.releaseCompiler();
  }
};

TEST_F(KeptAcrossEntries, ASecondBuildUsesTheSetsAndGivesTheSameResults) {
  ASSERT_EQ(KeptStageFunctionSets(), 0);
  const Built first = Build(kVertex100, kFragment100, 0);
  ASSERT_TRUE(first.linked) << first.log;
  ASSERT_FALSE(first.code.empty());
  // One set per stage of ES 1.00, still there after the entries returned.
  EXPECT_EQ(KeptStageFunctionSets(), 2);
  const Built second = Build(kVertex100, kFragment100, 0);
  ExpectSame(first, second);
  EXPECT_EQ(KeptStageFunctionSets(), 2);

  const Built first300 = Build(kVertex300, kFragment300, 0);
  ASSERT_TRUE(first300.linked) << first300.log;
  EXPECT_EQ(KeptStageFunctionSets(), 4);
  ExpectSame(first300, Build(kVertex300, kFragment300, 0));
  // The ES 1.00 pair again, between builds of the other version.
  ExpectSame(first, Build(kVertex100, kFragment100, 0));
  EXPECT_EQ(KeptStageFunctionSets(), 4);
}

TEST_F(KeptAcrossEntries, OtherSettingsBuildTheirOwnSets) {
  const Built zentho = Build(kVertex100, kFragment100, 0);
  ASSERT_TRUE(zentho.linked) << zentho.log;
  EXPECT_EQ(KeptStageFunctionSets(), 2);
  // Selector 1 is another profile: the sets go and its compiles build anew.
  const Built other = Build(kVertex300, kFragment300, 1);
  ASSERT_TRUE(other.linked) << other.log;
  EXPECT_EQ(KeptStageFunctionSets(), 2);
  // Back to the first settings: rebuilt, and the results are as before.
  ExpectSame(zentho, Build(kVertex100, kFragment100, 0));
  EXPECT_EQ(KeptStageFunctionSets(), 2);
  Release();
  EXPECT_EQ(KeptStageFunctionSets(), 0);
  ExpectSame(zentho, Build(kVertex100, kFragment100, 0));
}

TEST_F(KeptAcrossEntries, TheStateSetAsideGivesTheResultsOfAFreshOne) {
  ASSERT_EQ(sclParkedState(), nullptr);
  const Built fresh100 = Build(kVertex100, kFragment100, 0);
  ASSERT_TRUE(fresh100.linked) << fresh100.log;
  // The entries set the state aside, holding some chunks, never above 4 MB.
  ASSERT_NE(sclParkedState(), nullptr);
  EXPECT_GT(sclchunks::HeldBytes(), 0u);
  EXPECT_LE(sclchunks::HeldBytes(), size_t{4} << 20);
  Release();
  const Built fresh300 = Build(kVertex300, kFragment300, 0);
  ASSERT_TRUE(fresh300.linked) << fresh300.log;
  // Each pair after the other, on the state the other's entries set aside.
  for (int round = 0; round < 2; ++round) {
    ExpectSame(fresh100, Build(kVertex100, kFragment100, 0));
    ExpectSame(fresh300, Build(kVertex300, kFragment300, 0));
  }
  EXPECT_LE(sclchunks::HeldBytes(), size_t{4} << 20);
  // Another profile destroys the state set aside and makes its own.
  ASSERT_NE(sclParkedState(), nullptr);
  const Built other = Build(kVertex100, kFragment100, 2);
  ASSERT_TRUE(other.linked) << other.log;
  ASSERT_NE(sclParkedState(), nullptr);
  EXPECT_EQ(sclParkedState()->profile.profileId, uint32_t{SCL_PROFILE_ZENTHO_2});
  ExpectSame(fresh100, Build(kVertex100, kFragment100, 0));
  Release();
  EXPECT_EQ(sclParkedState(), nullptr);
  EXPECT_EQ(sclchunks::HeldBytes(), 0u);
}

}  // namespace
