// The example pair (examples/textured.vert and .frag) compiled and linked
// through the client entry table, as a GL ES driver does on a program-cache
// miss: milliseconds per compile+link and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "include/sc_client_api.h"
#include "tests/support/example_shaders.h"
#include "tools/driver_defaults.h"

namespace {

// Each timed iteration compiles both stages, links the two objects and frees what they produced,
// so the time includes the releases. The function table, the settings and the sources are prepared
// once, outside the timing. The benchmark argument goes into the target settings, which is how the
// three registered runs differ.
void BM_CompileAndLinkThroughTheTable(benchmark::State& state) {
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target =
      vornix_defaults::TargetSettings(static_cast<uint32_t>(state.range(0)));
  const std::string sources[2] = {vxtest::ExampleShader("textured.vert"),
                                  vxtest::ExampleShader("textured.frag")};
  char log[4096];
  // Stays false after a single failed link, so a failure in the middle of the run is still
  // reported after the loop.
  bool ok = true;
  for (auto _ : state) {
    SCL_Compiled_Program* objects[2];
    for (uint32_t stage = 0; stage < 2; ++stage) {
      objects[stage] = api.compileShaderSource(
          stage, sources[stage].c_str(), static_cast<int32_t>(sources[stage].size()), log,
          sizeof log, &panel, &target);
    }
    _linker_data2_t* data = nullptr;
    uint32_t counts[2] = {};
    uint32_t* il[2] = {};
    const int32_t linked =
        api.linkShaders(&data, log, sizeof log, nullptr, nullptr, &counts[0], &il[0], &counts[1],
                        &il[1], objects[0], objects[1], &panel, &target, nullptr, nullptr, nullptr);
    ok = ok && linked == 0;
    benchmark::DoNotOptimize(data);
    // Freed inside the loop, since results kept from earlier iterations would make peak memory
    // grow with the iteration count.
    api.freeILStreams(il[0], il[1]);
    api.freeLinkerData(data);
    api.freeShaderObject(objects[0]);
    api.freeShaderObject(objects[1]);
  }
  if (!ok) state.SkipWithError("the example pair did not link");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in KiB. It is a high-water mark of the whole process, so a later
  // argument never shows less than an earlier one.
  state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sources[0].size() + sources[1].size()));
}
BENCHMARK(BM_CompileAndLinkThroughTheTable)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
