// The compile entry reads no byte of the caller's text beyond the length it
// was given: a buffer of exactly that length with no NUL after it compiles
// like the same text with one, with every switch off and with the source dump
// (which names its file by the text's hash) on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/scl_state.h"
#include "include/sc_client_api.h"
#include "tests/support/temp_dir.h"
#include "tools/driver_defaults.h"

namespace {

// The source hash written out by hand: h = rotl7(h ^ byte) over the bytes.
uint32_t ReferenceHash(const std::string& text) {
  uint32_t h = 0;
  for (unsigned char c : text) {
    h ^= c;
    h = (h << 7) | (h >> 25);
  }
  return h;
}

TEST(CompileEntrySourceBounds, TextWithoutTerminatorIsReadToItsLengthOnly) {
  const std::string text =
      "precision mediump float;\nuniform vec4 u_tint;\n"
      "void main() { gl_FragColor = u_tint * 0.5; }\n";
  vxtest::TempDir dir;
  setenv("VORNIX_GPU_DIR", dir.path().c_str(), 1);
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _sh_target_settings_t target = vornix_defaults::TargetSettings();

  for (bool dump : {false, true}) {
    SCOPED_TRACE(dump ? "source dump on" : "every switch off");
    _panelSettings_t panel = vornix_defaults::PanelSettings();
    if (dump) panel.sourceFlags = SH_PANEL_SOURCE_DUMP;
    // An exact-size heap block: any read past its end is an overflow.
    char* buffer = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(buffer, text.data(), text.size());
    char log[1024] = {};
    SCL_Compiled_Program* object = api.compileShaderSource(
        1, buffer, static_cast<int32_t>(text.size()), log, sizeof log, &panel, &target);
    std::free(buffer);
    ASSERT_NE(object, nullptr) << log;
    EXPECT_EQ(object->sourceLength, text.size());
    EXPECT_EQ(std::string(object->source), text);
    EXPECT_EQ(api.calcShaderSourceHash(object->source), ReferenceHash(text));
    api.freeShaderObject(object);
    if (dump) {
      char name[40];
      std::snprintf(name, sizeof name, "GLSL_FS_%08x_Orig.txt", ReferenceHash(text));
      std::ifstream f(dir.file(name));
      ASSERT_TRUE(f.good()) << name;
      std::stringstream got;
      got << f.rdbuf();
      EXPECT_EQ(got.str(), text);
    }
  }
  unsetenv("VORNIX_GPU_DIR");
}

}  // namespace
