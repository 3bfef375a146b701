// The example pair linked through the entry table with each allocation call
// of the link made to fail in turn (a sample of them): the calls that the
// driver layer's chunk cache serves fail like the others, and every failed
// link says so in its log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/scl_state.h"
#include "include/sc_client_api.h"
#include "platform/pvx_test_hooks.h"
#include "tests/support/example_shaders.h"
#include "tools/driver_defaults.h"

namespace {

TEST(ChunkCacheLink, FailuresOfEveryKindOfCallLeaveALoggedFailure) {
  while (g_sclInitCount > 0) sclDestroy(nullptr);
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings();
  const std::string texts[2] = {vxtest::ExampleShader("textured.vert"), vxtest::ExampleShader("textured.frag")};
  ASSERT_FALSE(texts[0].empty());
  ASSERT_FALSE(texts[1].empty());
  char log[4096];
  SCL_Compiled_Program* objects[2] = {};
  for (uint32_t stage = 0; stage < 2; ++stage) {
    objects[stage] = api.compileShaderSource(stage, texts[stage].c_str(), static_cast<int32_t>(texts[stage].size()),
                                             log, sizeof log, &panel, &target);
    ASSERT_NE(objects[stage], nullptr);
  }
  auto link = [&](std::string* text) {
    _linker_data2_t* data = nullptr;
    uint32_t counts[2] = {};
    uint32_t* il[2] = {};
    log[0] = '\0';
    const int32_t r = api.linkShaders(&data, log, sizeof log, nullptr, nullptr, &counts[0], &il[0], &counts[1], &il[1],
                                      objects[0], objects[1], &panel, &target, nullptr, nullptr, nullptr);
    *text = log;
    api.freeILStreams(il[0], il[1]);
    api.freeLinkerData(data);
    return r;
  };
  std::string text;
  const unsigned long start = pvx::AllocationCalls();
  ASSERT_EQ(link(&text), 0) << text;
  const unsigned long calls = pvx::AllocationCalls() - start;
  ASSERT_GT(calls, 100u);
  // The same link makes the same calls again.
  const unsigned long again = pvx::AllocationCalls();
  ASSERT_EQ(link(&text), 0);
  ASSERT_EQ(pvx::AllocationCalls() - again, calls);
  int failed = 0;
  for (unsigned long n = 1; n <= calls; n += 1 + calls / 150) {
    pvx::FailNthAllocation(n);
    const int32_t r = link(&text);
    pvx::FailNthAllocation(0);
    if (r != 0) {
      ++failed;
      const bool said = text.find("Link failed.\n") != std::string::npos ||
                        text == "Link cannot proceed.  Out of memory\n";
      EXPECT_TRUE(said) << n << ": " << text;
    }
    EXPECT_EQ(g_sclInitCount, 0) << n;
  }
  EXPECT_GT(failed, 0);
  // And the link still succeeds afterwards.
  EXPECT_EQ(link(&text), 0) << text;
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
}

}  // namespace
