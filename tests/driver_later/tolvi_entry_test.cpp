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
#include "tests/driver_entry/example_pair_harness.h"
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

// What one stage compile answered and the status it left on its program,
// before the stage processing replaced a failure by status 1.
struct StageOutcome {
  uint32_t stage;
  uint32_t returned;
  uint32_t status;
  std::string log;
  std::vector<uint32_t> kinds;  // the variant kinds of the chain the compile made
  bool operator==(const StageOutcome&) const = default;
};
void PrintTo(const StageOutcome& o, std::ostream* os) {
  *os << "{stage " << o.stage << ", returned " << o.returned << ", status " << o.status << ", log \""
      << o.log << "\", kinds";
  for (uint32_t k : o.kinds) *os << " " << k;
  *os << "}";
}
std::vector<uint32_t> KindsOf(const sclProgram* p) {
  std::vector<uint32_t> kinds;
  for (; p != nullptr; p = p->nextVariant) kinds.push_back(p->variantKind);
  return kinds;
}
std::vector<StageOutcome>* g_outcomes = nullptr;
uint32_t WatchedVertexCompile(sclState* state, const __GLKYVILStream& stream,
                              CompilerExternal* handle, ShHandle linker, sclProgram* program,
                              ILProgramInfo& info, const sclCompilerParams& params,
                              cmArray<int>* attributes, cmArray<int>* varyings) {
  const uint32_t r = TolviCompileVertexShader(state, stream, handle, linker, program, info, params,
                                              attributes, varyings);
  g_outcomes->push_back({0, r, program->status, program->infoLog.c_str(), KindsOf(program)});
  return r;
}
uint32_t WatchedFragmentCompile(sclState* state, const __GLKYVILStream& stream,
                                CompilerExternal* handle, sclProgram* program, ILProgramInfo& info,
                                const sclCompilerParams& params) {
  const uint32_t r = TolviCompileFragmentShader(state, stream, handle, program, info, params);
  g_outcomes->push_back({1, r, program->status, program->infoLog.c_str(), KindsOf(program)});
  return r;
}

// Watches both stage compiles and the real back-end call for one scope.
struct StageWatch {
  StageWatch() {
    g_results = &results;
    g_outcomes = &outcomes;
    g_tolviBackEndCompile = &RecordingRealBackEnd;
    g_tolviVertexStageCompile = &WatchedVertexCompile;
    g_tolviFragmentStageCompile = &WatchedFragmentCompile;
  }
  ~StageWatch() {
    g_tolviBackEndCompile = &TolviCompileWithBackEnd;
    g_tolviVertexStageCompile = &TolviCompileVertexShader;
    g_tolviFragmentStageCompile = &TolviCompileFragmentShader;
    g_results = nullptr;
    g_outcomes = nullptr;
  }
  StageWatch(const StageWatch&) = delete;
  StageWatch& operator=(const StageWatch&) = delete;
  std::vector<int> results;
  std::vector<StageOutcome> outcomes;
};

class DriverLaterGenEntry : public ExamplePairHarness {
 protected:
  int Link(char* log, size_t size) {
    return api_.linkShaders(&data_, log, static_cast<uint32_t>(size), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, objects_[0], objects_[1], &panel_, &target_, nullptr,
                            nullptr, nullptr);
  }
};

TEST_P(DriverLaterGenEntry, TheRealBackEndFailsTheLink) {
  for (uint32_t mode : {0u, 2u, 1u}) {  // single, pair, reuse
    SCOPED_TRACE(mode);
    panel_.laterGenMode = mode;
    char log[4096];
    std::memset(log, 'Z', sizeof log);
    std::vector<int> results;
    std::vector<StageOutcome> outcomes;
    {
      StageWatch watch;
      ASSERT_TRUE(CompileBoth());
      // The compiles of the shader objects run the front end only.
      EXPECT_TRUE(watch.results.empty());
      EXPECT_TRUE(watch.outcomes.empty());
      EXPECT_EQ(Link(log, sizeof log), -1);
      results = watch.results;
      outcomes = watch.outcomes;
    }
    // Each stage names its failure in the same words: the back end's result
    // (the pair path stops before the back end, which has no target for it).
    const std::string vertexLine =
        mode == 2 ? "Vertex shader failed: the back end has no target for the vertex pair.\n"
                  : "Vertex shader failed: the back end failed with result 12 (unsupported target).\n";
    EXPECT_EQ(std::string(log),
              "--From Vertex Shader:\n" + vertexLine +
                  "--From Fragment Shader:\n"
                  "Fragment shader failed: the back end failed with result 12 (unsupported target).\n"
                  "Link failed.\n");
    EXPECT_EQ(data_, nullptr);
    // The fragment stage is compiled first and fails at the back end with
    // status 3, the vertex stage with status 2, its binning program already
    // chained behind it; neither writes a log line. The link releases the
    // chain (LeakSanitizer).
    const std::vector<StageOutcome> want = {{1, 0, 3, "", {5}}, {0, 0, 2, "", {4, 0}}};
    EXPECT_EQ(outcomes, want);
    // The fragment compile reached the back end first; the pair path needs
    // the later generation's instruction set and may stop before the call.
    ASSERT_FALSE(results.empty());
    for (int r : results) EXPECT_EQ(r, 12);
    TearDown();  // LeakSanitizer reports anything the failed link left
  }
}

TEST_P(DriverLaterGenEntry, KindTwentyLinkerDataWithTheDouble) {
  tolvitest::TolviBackEnd backEnd;
  backEnd.pixelInputs = 1;
  backEnd.codeBytes = 100;
  // Vertex registers 0-9 and 200; the fragment stage only the last register, 287.
  backEnd.vertexConstantUsage[0] = 0x3FF;
  backEnd.vertexConstantUsage[6] = 1u << 8;
  backEnd.pixelConstantUsage[8] = 1u << 31;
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
  // Constant ranges, with both limits 256: vertex low 10, high and first
  // 201; fragment low 0, high and first 288, clamped to the limit.
  const uint32_t* w = data_->program_words;
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_VS_LOW_CONSTANTS], 10u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_VS_NUM_CONSTANTS], 201u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_VS_HIGH_CONSTANT_BASE], 200u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS], 0u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_FS_NUM_CONSTANTS], 256u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_FS_HIGH_CONSTANT_BASE], 287u);
  EXPECT_EQ(w[SH_PROGWORD_TOLVI_PROGRAM_FLAGS], 0u);  // no point coordinate, no derivatives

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

// The attribute table of kind-20 linker data for the example pair, one column
// per vertex variant. The linker numbers attributes from 1, so a_position is
// IL register 1 and the attribute map sends 1 to 1; the driver pre-fills the
// single input with usage index 1, which the map also sends to 1, so each
// variant's column takes its record's input. The double places the main
// record's input at 0x20 (xyzw, in_mode 1) and the binning record's at 0x30
// (xy, in_mode 0); reusing the main record for the binning program repeats
// the main column. The attribute's own register is that of the last variant.
TEST_P(DriverLaterGenEntry, AttributeColumnsOfBothVertexVariants) {
  const struct {
    uint32_t mode;
    int32_t binRegister;
    uint8_t binMask;
    uint32_t binFlag;
  } cases[] = {{0, 0x30, 0x3, 0}, {1, 0x20, 0xF, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    panel_.laterGenMode = c.mode;
    tolvitest::TolviBackEnd backEnd;
    backEnd.placeInputs = true;
    ASSERT_TRUE(CompileBoth());
    char log[4096];
    ASSERT_EQ(Link(log, sizeof log), 0) << log;
    ASSERT_NE(data_, nullptr);
    ASSERT_EQ(data_->num_vertex_variants, 2u);
    ASSERT_EQ(data_->num_attributes, 1u);
    const _sh_attribute_info_t& a = data_->attributes[0];
    EXPECT_STREQ(a.name, "a_position");
    EXPECT_EQ(a.il_register, 1);
    EXPECT_EQ(a.hw_register, c.binRegister);
    const _sh_attribute_variant_t& main = a.variants[0];
    EXPECT_EQ(main.hw_register[0], 0x20);
    EXPECT_EQ(main.channel_mask[0], 0xF);
    EXPECT_EQ(main.flag, 1u);
    const _sh_attribute_variant_t& bin = a.variants[1];
    EXPECT_EQ(bin.hw_register[0], c.binRegister);
    EXPECT_EQ(bin.channel_mask[0], c.binMask);
    EXPECT_EQ(bin.flag, c.binFlag);
    // No output of the double forwards an attribute: no bypass column.
    for (const _sh_attribute_variant_t* v : {&main, &bin}) {
      EXPECT_EQ(v->bypass_mask[0], 0);
      EXPECT_EQ(v->bypass_register[0], 0);
    }
    TearDown();
  }
}

// The varying-vector array has room for four vectors per varying vector (8
// here): a pixel record with one generic input more than that fails the
// linker data, and the link with it; the log then says the link failed,
// though both stages compiled.
TEST_P(DriverLaterGenEntry, VaryingVectorsBeyondTheirRoomFailTheLink) {
  const struct {
    uint32_t inputs;
    int result;
  } cases[] = {{32, 0}, {33, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    tolvitest::TolviBackEnd backEnd;
    backEnd.pixelInputs = c.inputs;
    ASSERT_TRUE(CompileBoth());
    char log[4096];
    EXPECT_EQ(Link(log, sizeof log), c.result);
    if (c.result == 0) {
      ASSERT_NE(data_, nullptr);
      EXPECT_EQ(data_->num_varying_vectors[0], 32u);
      EXPECT_STREQ(log, "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n");
    } else {
      EXPECT_EQ(data_, nullptr);
      EXPECT_STREQ(log, "--From Vertex Shader:\n--From Fragment Shader:\nLink failed.\n");
    }
    TearDown();
  }
}

// A sampler read by both stages: two sampler entries, the vertex one first,
// sharing one sampler uniform, which the release frees once (ASan and
// LeakSanitizer check the release).
TEST_P(DriverLaterGenEntry, SamplerOfBothStagesSharesOneUniform) {
  const std::string vs =
      "uniform sampler2D u_tex;\n"
      "attribute vec4 a_position;\n"
      "varying vec2 v_uv;\n"
      "void main() {\n"
      "  v_uv = texture2DLod(u_tex, a_position.xy, 0.0).xy;\n"
      "  gl_Position = a_position;\n"
      "}\n";
  const std::string fs =
      "precision mediump float;\n"
      "uniform sampler2D u_tex;\n"
      "varying vec2 v_uv;\n"
      "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n";
  tolvitest::TolviBackEnd backEnd;
  objects_[0] = Compile(0, vs);
  objects_[1] = Compile(1, fs);
  ASSERT_NE(objects_[0], nullptr);
  ASSERT_NE(objects_[1], nullptr);
  char log[4096];
  ASSERT_EQ(Link(log, sizeof log), 0) << log;
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(data_->num_samplers, 2u);
  EXPECT_STREQ(data_->samplers[0].name, "u_tex");
  EXPECT_EQ(data_->samplers[0].in_vertex, 1);
  EXPECT_EQ(data_->samplers[0].in_fragment, 0);
  EXPECT_STREQ(data_->samplers[1].name, "u_tex");
  EXPECT_EQ(data_->samplers[1].in_vertex, 0);
  EXPECT_EQ(data_->samplers[1].in_fragment, 1);
  ASSERT_NE(data_->sampler_uniforms, nullptr);
  EXPECT_STREQ(data_->sampler_uniforms[0].name, "u_tex");
  // The fixture's release frees the linker data.
}

// The pair path (panel byte 48 = 2) needs the later generation's instruction
// set, which this library's back-end client does not name: even with a back
// end for the generation the vertex stage stops before the pair call and the
// link fails; only the fragment stage reached the back end.
TEST_P(DriverLaterGenEntry, PairPathNeedsTheLaterInstructionSet) {
  panel_.laterGenMode = 2;
  tolvitest::TolviBackEnd backEnd;
  ASSERT_TRUE(CompileBoth());
  char log[4096];
  EXPECT_EQ(Link(log, sizeof log), -1);
  EXPECT_STREQ(log,
               "--From Vertex Shader:\n"
               "Vertex shader failed: the back end has no target for the vertex pair.\n"
               "--From Fragment Shader:\nLink failed.\n");
  EXPECT_EQ(data_, nullptr);
  ASSERT_EQ(backEnd.calls.size(), 1u);
  EXPECT_FALSE(backEnd.calls[0].vertex);
}

INSTANTIATE_TEST_SUITE_P(LaterSelectors, DriverLaterGenEntry, ::testing::Values(3u, 4u));

// Linker data from an application's binary may hold counts past the rebuilt
// arrays' room: the logging takes no more than fits.
TEST(DriverLaterGenCacheLogging, HostileCountsStayWithinTheRebuiltArrays) {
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
