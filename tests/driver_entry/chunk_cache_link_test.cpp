// The example pair linked through the entry table with each request of an
// arena chunk made to fail in turn (a sample of them, most served by the
// driver layer's chunk cache): the request fails as a fresh allocation would,
// the link fails and says so in its log, and the link after it gives the
// first link's results.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/chunk_cache.h"
#include "driver/scl_state.h"
#include "include/sc_client_api.h"
#include "platform/pvx_test_hooks.h"
#include "tests/support/example_shaders.h"
#include "tools/driver_defaults.h"

namespace {

TEST(ChunkCacheLink, AFailedChunkFailsTheLinkAndTheNextLinkIsAsTheFirst) {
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
  // The link's log, and its IL and machine code as bytes.
  std::vector<uint8_t> code;
  auto link = [&](std::string* text) {
    _linker_data2_t* data = nullptr;
    uint32_t counts[2] = {};
    uint32_t* il[2] = {};
    log[0] = '\0';
    const int32_t r = api.linkShaders(&data, log, sizeof log, nullptr, nullptr, &counts[0], &il[0], &counts[1], &il[1],
                                      objects[0], objects[1], &panel, &target, nullptr, nullptr, nullptr);
    *text = log;
    code.clear();
    for (int s = 0; s < 2; ++s) {
      if (il[s] != nullptr) {
        const auto* b = reinterpret_cast<const uint8_t*>(il[s]);
        code.insert(code.end(), b, b + counts[s] * sizeof(uint32_t));
      }
    }
    if (data != nullptr) {
      for (uint32_t v = 0; v < data->num_vertex_variants && v < SH_MAX_VARIANTS; ++v) {
        code.insert(code.end(), data->vertex_code[v].code, data->vertex_code[v].code + data->vertex_code[v].size);
      }
      for (uint32_t v = 0; v < data->num_fragment_variants && v < SH_MAX_VARIANTS; ++v) {
        code.insert(code.end(), data->fragment_code[v].code,
                    data->fragment_code[v].code + data->fragment_code[v].size);
      }
    }
    api.freeILStreams(il[0], il[1]);
    api.freeLinkerData(data);
    return r;
  };
  std::string text;
  const unsigned long start = pvx::AllocationCalls();
  ASSERT_EQ(link(&text), 0) << text;
  const unsigned long calls = pvx::AllocationCalls() - start;
  const std::string reference = text;
  const std::vector<uint8_t> referenceCode = code;
  ASSERT_FALSE(referenceCode.empty());
  ASSERT_GT(calls, 100u);
  // The same link makes the same calls again.
  const unsigned long again = pvx::AllocationCalls();
  ASSERT_EQ(link(&text), 0);
  ASSERT_EQ(pvx::AllocationCalls() - again, calls);
  // The calls that ask for an arena chunk, by number from the start of a link.
  struct Seen {
    unsigned long first = 0;
    std::vector<unsigned long> chunkCalls;
  } seen;
  seen.first = pvx::AllocationCalls() + 1;
  pvx::SetAllocationObserver(
      [](unsigned long call, size_t size, void* context) {
        auto* s = static_cast<Seen*>(context);
        if (size == sclchunks::kChunkBytes) s->chunkCalls.push_back(call - s->first + 1);
      },
      &seen);
  ASSERT_EQ(link(&text), 0);
  pvx::SetAllocationObserver(nullptr, nullptr);
  // Most chunks of a link come from the cache.
  ASSERT_GT(seen.chunkCalls.size(), 20u);
  int failed = 0;
  const size_t step = 1 + seen.chunkCalls.size() / 100;
  for (size_t i = 0; i < seen.chunkCalls.size(); i += step) {
    const unsigned long n = seen.chunkCalls[i];
    pvx::FailNthAllocation(n);
    const int32_t r = link(&text);
    pvx::FailNthAllocation(0);
    // A chunk the back end cannot have fails its compile, and so the link.
    EXPECT_NE(r, 0) << n;
    if (r != 0) ++failed;
    EXPECT_NE(text.find("Link failed.\n"), std::string::npos) << n << ": " << text;
    EXPECT_EQ(g_sclInitCount, 0) << n;
    // What the failed link left behind (the state set aside, its kept
    // chunks) gives the next link the results of the first.
    ASSERT_EQ(link(&text), 0) << n << ": " << text;
    EXPECT_EQ(text, reference) << n;
    EXPECT_EQ(code, referenceCode) << n;
  }
  EXPECT_GT(failed, 10);
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
}

}  // namespace
