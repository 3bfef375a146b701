// The log line of an unsupported version names the number as the shader wrote
// it, also one too large for 32 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/sc_client_api.h"
#include "tools/driver_defaults.h"

namespace {

// Every source is compiled as stage 0 and must be rejected, so the log is the only result left to
// compare.
TEST(VersionNumberMessage, TheNumberIsReportedAsWritten) {
  struct Case {
    const char* name;
    const char* source;
    // Expected log text up to, but not including, its first line feed; later log lines are not
    // compared.
    const char* firstLine;
  };
  const Case cases[] = {
      {"twenty digits", "#version 99999999999999999999\nvoid main() {}\n",
       "OpenGL ES #version 99999999999999999999 is not supported."},
      // 2^32 + 200 reads as 200 in 32 bits.
      {"wraps to 200", "#version 4294967496\nvoid main() {}\n",
       "OpenGL ES #version 4294967496 is not supported."},
      {"an ordinary unsupported number", "#version 200\nvoid main() {}\n",
       "OpenGL ES #version 200 is not supported."},
      {"leading zeros kept", "#version 0110\nvoid main() {}\n",
       "OpenGL ES #version 0110 is not supported."},
      {"no digits", "#version es\nvoid main() {}\n", "OpenGL ES #version 0 is not supported."},
      {"a run of 45 digits is cut at 40",
       "#version 123456789012345678901234567890123456789012345\nvoid main() {}\n",
       "OpenGL ES #version 1234567890123456789012345678901234567890... is not supported."},
  };
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed for each case, so a compile that writes nothing leaves an empty string, not stale or
    // unterminated bytes.
    char log[1024] = {};
    SCL_Compiled_Program* object = api.compileShaderSource(
        0, c.source, static_cast<int32_t>(std::strlen(c.source)), log, sizeof log, &panel, &target);
    // A non-fatal check: if a compile succeeds unexpectedly, the log is still compared and the
    // object still released below.
    EXPECT_EQ(object, nullptr);
    const std::string text(log);
    // Without a line feed, find gives npos and substr keeps the whole log.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << text;
    api.freeShaderObject(object);
  }
}

}  // namespace
