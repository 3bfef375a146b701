// The rest of the "#version" line: blanks and comments may follow the
// version as they may precede it, and anything else still makes the line
// malformed. A shader whose first line carries a comment behind
// "#version 300 es" is an ES 3.00 shader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/scl_state.h"
#include "driver/version_prescan.h"
#include "include/sc_client_api.h"
#include "tools/driver_defaults.h"

namespace {

TEST(VersionLineComment, BlanksAndCommentsMayEndTheLine) {
  struct Case {
    const char* name;
    std::string text;
    int32_t version;
  };
  const Case cases[] = {
      {"a line comment", "#version 300 es // a comment\nin vec4 p;", 300},
      {"a line comment right behind es", "#version 300 es// x\r\n", 300},
      {"a block comment", "#version 300 es /* a comment */\n", 300},
      {"a block comment right behind the number", "#version 100/**/\n", 0},
      {"a block comment, blanks and a line comment", "#version 300 es /* a */ \t/* b */ // c\n", 300},
      {"a block comment holding a line end", "#version 300 es /* one\ntwo */\nin vec4 p;", 300},
      {"a line comment of 100", "#version 100 // GLSL ES 1.00\n", 0},
      // Still malformed: something other than a comment, or no line end.
      {"a word after a comment", "#version 300 es /* a */ x\n", -1},
      {"a lone slash", "#version 300 es /\n", -1},
      {"a semicolon", "#version 300 es ;\n", -1},
      {"a block comment left open", "#version 300 es /* open\n", -1},
      {"the text ends in the line comment", "#version 300 es // no line end", -1},
      {"the text ends behind a block comment", "#version 300 es /**/", -1},
      {"a comment between 300 and es", "#version 300 /* x */ es\n", -1},
      {"another number with a comment", "#version 310 es // c\n", -1},
  };
  for (const Case& c : cases) {
    uint32_t number = 0;
    EXPECT_EQ(ScanLanguageVersion(c.text.c_str(), c.text.size(), &number), c.version) << c.name;
  }
  // The scan stops at the length: a comment cut before its line end is no line end.
  const char text[] = "#version 300 es // c\n";
  EXPECT_EQ(ScanLanguageVersion(text, sizeof text - 2, nullptr), -1);
  EXPECT_EQ(ScanLanguageVersion(text, sizeof text - 1, nullptr), 300);
}

TEST(VersionLineComment, TheShaderCompilesAsGlslEs300) {
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings();
  struct Case {
    uint32_t stage;
    const char* source;
  };
  const Case cases[] = {
      {0,
       "#version 300 es // skinned quad\n"
       "in vec4 a_position;\nin vec2 a_uv;\nout vec2 v_uv;\n"
       "void main() { v_uv = a_uv; gl_Position = a_position; }\n"},
      {1,
       "#version 300 es /* tinted */\n"
       "precision mediump float;\nin vec2 v_uv;\nuniform vec4 u_tint;\nout vec4 color;\n"
       "void main() { color = u_tint * vec4(v_uv, 0.0, 1.0); }\n"},
  };
  for (const Case& c : cases) {
    char log[4096];
    std::memset(log, 'Z', sizeof log);
    SCL_Compiled_Program* o = api.compileShaderSource(c.stage, c.source, static_cast<int32_t>(std::strlen(c.source)),
                                                      log, sizeof log, &panel, &target);
    ASSERT_NE(o, nullptr) << log;
    EXPECT_STREQ(log, "") << c.source;
    EXPECT_EQ(o->languageVersion, 300) << c.source;
    api.freeShaderObject(o);
    EXPECT_EQ(g_sclInitCount, 0);
  }
}

}  // namespace
