// The later generation through the entry table: with this library's back end
// both stages compile and the link fails at the back end; with the test
// double as the back end the link builds kind-20 linker data that survives a
// program binary, is released completely and is listed from the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/client_entry.h"
#include "driver/scl_state.h"
#include "driver/tolvi_generation.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "tests/support/example_shaders.h"
#include "tests/support/temp_dir.h"
#include "example_pair_harness.h"
#include "tolvi_double.h"
#include "tools/driver_defaults.h"

namespace {

// Forwards to the real back-end call and keeps its raw results.
std::vector<int>* g_results = nullptr;
int RecordingRealBackEnd(CompilerExternal* handle, _SC_HWSHADER* records[2],
                         const _SC_SRCSHADER* source, int pairMode) {
  const int raw = TolviCompileWithBackEnd(handle, records, source, pairMode);
  if (g_results != nullptr) g_results->push_back(raw);
  return raw;
}

class DriverEntryTolviEntry : public ExamplePairHarness {
 protected:
  int Link(char* log, size_t size) {
    return api_.linkShaders(&data_, log, static_cast<uint32_t>(size), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, objects_[0], objects_[1], &panel_, &target_, nullptr,
                            nullptr, nullptr);
  }
};

TEST_P(DriverEntryTolviEntry, TheRealBackEndFailsTheLink) {
  for (uint32_t mode : {0u, 2u, 1u}) {  // single, pair, reuse
    SCOPED_TRACE(mode);
    panel_.laterGenMode = mode;
    std::vector<int> results;
    g_results = &results;
    const TolviBackEndCompile saved = g_tolviBackEndCompile;
    g_tolviBackEndCompile = &RecordingRealBackEnd;
    ASSERT_TRUE(CompileBoth());
    char log[4096];
    EXPECT_EQ(Link(log, sizeof log), -1);
    g_tolviBackEndCompile = saved;
    g_results = nullptr;
    EXPECT_STREQ(log, "--From Vertex Shader:\n--From Fragment Shader:\n");
    EXPECT_EQ(data_, nullptr);
    // The fragment compile reached the back end first; the pair path needs
    // the later generation's instruction set and may stop before the call.
    ASSERT_FALSE(results.empty());
    for (int r : results) EXPECT_EQ(r, 12);
    TearDown();
  }
}

TEST_P(DriverEntryTolviEntry, KindTwentyLinkerDataWithTheDouble) {
  tolvitest::TolviBackEnd backEnd;
  backEnd.pixelInputs = 1;
  backEnd.codeBytes = 100;
  vxtest::GpuDirScope gpu;
  ASSERT_TRUE(CompileBoth());
  char log[4096];
  ASSERT_EQ(Link(log, sizeof log), 0) << log;
  ASSERT_NE(data_, nullptr);
  EXPECT_EQ(data_->kind, uint32_t{SH_LINKER_DATA_KIND_TOLVI});
  EXPECT_EQ(data_->num_vertex_variants, 2u);
  EXPECT_EQ(data_->vertex_code[0].kind, uint32_t{SH_VARIANT_VERTEX});
  EXPECT_EQ(data_->vertex_code[1].kind, uint32_t{SH_VARIANT_VERTEX_BIN_FIRST_PASS});
  // 100 bytes: a multiple of 128 with target word 4, of 32 otherwise; both 128.
  EXPECT_EQ(data_->vertex_code[0].size, 128u);
  EXPECT_EQ(data_->fragment_code[0].size, 128u);
  EXPECT_EQ(data_->num_varying_vectors[0], 1u);
  EXPECT_EQ(data_->varying_vectors[0][0].vs_register, 1u);  // the generic output of the double
  EXPECT_EQ(data_->vertex_cntl[0].words[SH_VCNTL_TOLVI_HW_WORD0], 0x100u);
  EXPECT_EQ(data_->fragment_cntl[0].words[SH_FCNTL_TOLVI_HW_WORD0], 0x200u);
  EXPECT_EQ(data_->vs_stats.words[0], 3u);
  EXPECT_EQ(data_->vs_stats.words[1], 7u);
  ASSERT_EQ(data_->num_attributes, 1u);
  EXPECT_STREQ(data_->attributes[0].name, "a_position");

  // Write, read and write again: the same bytes.
  const int ints[1] = {0};
  uint32_t size = 0;
  void* binary = nullptr;
  ASSERT_EQ(api_.buildProgramBinary(data_, ints, nullptr, nullptr, &size, &binary), 0);
  _linker_data2_t* cached = nullptr;
  int loadedInts[1] = {};
  char* strings[2] = {};
  ASSERT_EQ(api_.loadProgramBinary(size, binary, &cached, 1, loadedInts, &strings[0], &strings[1]), 0);
  uint32_t size2 = 0;
  void* binary2 = nullptr;
  ASSERT_EQ(api_.buildProgramBinary(cached, ints, nullptr, nullptr, &size2, &binary2), 0);
  ASSERT_EQ(size2, size);
  EXPECT_EQ(std::memcmp(binary, binary2, size), 0);
  api_.destroyProgramBinary(binary);
  api_.destroyProgramBinary(binary2);

  panel_.logFlags = SH_PANEL_LOG_TO_FILES;
  panel_.vertexLogPath = "/data/vendor/gpu/vs.log";
  panel_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  _cached_shader_logging_t cache{};
  cache.linkerData = cached;
  EXPECT_EQ(api_.logCachedShaders(&cache, objects_[0], objects_[1], &panel_, &target_), 0);
  for (const char* file : {"vs.log", "fs.log"}) {
    std::ifstream in(gpu.dir().file(file), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const size_t banner = s.find("                  --- Shader Cache Hit, No IL Information ---\n\n");
    ASSERT_NE(banner, std::string::npos) << file;
    EXPECT_GT(s.find("Disassembled Tolvi Shader:"), banner) << file << "\n" << s;
    size_t blocks = 0;
    for (size_t at = s.find("Disassembled Tolvi Shader:"); at != std::string::npos;
         at = s.find("Disassembled Tolvi Shader:", at + 1))
      ++blocks;
    // The vertex log lists the main and the binning record.
    EXPECT_EQ(blocks, std::string(file) == "vs.log" ? 2u : 1u) << file;
  }
  api_.freeLinkerData(cached);
}

INSTANTIATE_TEST_SUITE_P(LaterSelectors, DriverEntryTolviEntry, ::testing::Values(3u, 4u));

// Linker data from an application's binary may hold counts past the rebuilt
// arrays' room: the logging takes no more than fits.
TEST(DriverEntryTolviCacheLogging, HostileCountsStayWithinTheRebuiltArrays) {
  vxtest::GpuDirScope gpu;
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  d->kind = SH_LINKER_DATA_KIND_TOLVI;
  d->num_attributes = 40;
  d->attributes = static_cast<_sh_attribute_info_t*>(os_calloc(40, sizeof(_sh_attribute_info_t)));
  for (uint32_t a = 0; a < 40; ++a) d->attributes[a].hw_register = static_cast<int32_t>(a);
  d->num_vertex_variants = 1;
  d->vertex_code[0].kind = SH_VARIANT_VERTEX;
  d->num_varying_vectors[0] = 200;
  d->varying_vectors[0] =
      static_cast<_sh_varying_vector_info_t*>(os_calloc(200, sizeof(_sh_varying_vector_info_t)));
  d->num_fragment_variants = 1;
  d->fragment_code[0].kind = SH_VARIANT_FRAGMENT;
  d->fragment_code[0].size = 32;
  d->fragment_code[0].code = static_cast<uint8_t*>(os_calloc(32, 1));
  d->fragment_cntl[0].words[SH_FCNTL_TOLVI_NUM_PS_OUTPUTS] = 20;

  // Through a binary, as a driver's cache would bring it.
  const std::vector<int> ints(40, 0);
  uint32_t size = 0;
  void* binary = nullptr;
  ASSERT_EQ(tvx_build_program_binary(d, ints.data(), nullptr, nullptr, &size, &binary), 0);
  __free_linker_data(d);
  _linker_data2_t* cached = nullptr;
  std::vector<int> loaded(40);
  char* strings[2] = {};
  ASSERT_EQ(tvx_load_program_binary(size, binary, &cached, 40, loaded.data(), &strings[0], &strings[1]), 0);
  tvx_destroy_program_binary(binary);
  ASSERT_EQ(cached->num_attributes, 40u);
  ASSERT_EQ(cached->num_varying_vectors[0], 200u);
  ASSERT_EQ(cached->fragment_cntl[0].words[SH_FCNTL_TOLVI_NUM_PS_OUTPUTS], 20u);

  _panelSettings_t panel = vornix_defaults::PanelSettings();
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  panel.vertexLogPath = "/data/vendor/gpu/vs.log";
  panel.fragmentLogPath = "/data/vendor/gpu/fs.log";
  _sh_target_settings_t target = vornix_defaults::TargetSettings(4);
  _cached_shader_logging_t cache{};
  cache.linkerData = cached;
  sclCompilerParams params;
  InitParams(&params, nullptr, &panel, &target, nullptr, nullptr, &cache);
  TolviLogHwShaders(15, nullptr, params);  // ASan reports any write past an array
  std::ifstream in(gpu.dir().file("fs.log"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Disassembled Tolvi Shader:"), std::string::npos);
  __free_linker_data(cached);
}

}  // namespace
