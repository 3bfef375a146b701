// The first end-to-end compile: a driver harness that builds the settings
// records, calls only the entry table, and links the example pair into
// linker data with Zentho machine code, a program binary and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/client_entry.h"
#include "driver/debug_dumps.h"
#include "driver/program_link.h"
#include "driver/scl_state.h"
#include "il_disassemble_shader.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "platform/pvx.h"
#include "platform/pvx_test_hooks.h"
#include "sc_interface.h"
#include "tests/support/example_shaders.h"
#include "tests/support/temp_dir.h"
#include "tools/driver_defaults.h"
#include "example_pair_harness.h"

namespace {

// Serves as the print callback of both disassemblers. The context must point to a std::string,
// which grows with each call. The prefix is copied as it stands, so a percent sign in it is not
// read as a format.
void Append(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  char buffer[4096];
  // Formatting consumes a va_list, so a copy is used and the caller's list stays usable.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  // vsnprintf returns the length the whole text would have had, not what fitted. A text of 5000
  // characters leaves 4095 in the buffer, so the append is capped there; a negative result, an
  // encoding error, adds nothing after the prefix.
  if (n > 0) out->append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string ILText(const uint32_t* tokens, uint32_t count) {
  std::string text;
  const ILPrintCallback print = &Append;
  // The callback is handed over as a pointer to a function pointer, hence the named local. The
  // address of the string comes back to Append as its context.
  ILDisassembleShader(&text, tokens, count, &print);
  return text;
}

std::string Listing(const _sh_code_stream_t& stream, uint32_t shaderType) {
  auto record = std::make_unique<_SC_HWSHADER>();
  // The dump takes a whole hardware shader record, while a code stream has just code and size.
  // Everything not set below is therefore zero, and the listing rests on the stage, the
  // instruction set and the length alone.
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = shaderType;
  record->eInstSet = SC_TARGET_ZENTHO;
  record->CodeLenInByte = stream.size;
  std::string text;
  SCDumpHwShader(&text, record.get(), stream.code, nullptr, &Append);
  return text;
}

// The last instruction line of main: the line before "endmain".
std::string LastOfMain(const std::string& il) {
  // For "a\nb\nendmain", end is 4, stop is 3 and start is 1, so the result is the one character at
  // index 2, "b". Text without "endmain", or with no line before it, gives an empty string, which
  // fails the caller's search.
  const size_t end = il.find("endmain");
  if (end == std::string::npos) return "";
  const size_t stop = il.rfind('\n', end);
  if (stop == std::string::npos) return "";
  const size_t start = il.rfind('\n', stop - 1);
  return il.substr(start == std::string::npos ? 0 : start + 1,
                   stop - (start == std::string::npos ? 0 : start + 1));
}

// A GL ES driver: its settings records and the entry table, nothing else.
class DriverEntryEndToEnd : public ExamplePairHarness {
 protected:
  void TearDown() override {
    // The base class goes first: it frees the objects and the linker data, and the compiler handle
    // is expected to be gone once nothing is left alive.
    ExamplePairHarness::TearDown();
    EXPECT_EQ(g_glslCompilerHandle, nullptr);
  }
};

TEST_P(DriverEntryEndToEnd, TheExamplePairBecomesZenthoMachineCode) {
  // Results go into the fixture's members rather than locals, so TearDown still releases them when
  // an ASSERT leaves the test early.
  objects_[0] = Compile(0, vertexText_);
  objects_[1] = Compile(1, fragmentText_);
  ASSERT_NE(objects_[0], nullptr);
  ASSERT_NE(objects_[1], nullptr);
  EXPECT_EQ(objects_[0]->languageVersion, 0);
  EXPECT_EQ(objects_[1]->languageVersion, 0);

  char log[4096];
  _sh_stats_t stats[2];
  // A pattern other than zero, so the zero check after the link can pass only if the link wrote
  // both records.
  std::memset(stats, 0xAB, sizeof stats);
  ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0],
                             &ilCount_[1], &il_[1], objects_[0], objects_[1], &panel_, &target_,
                             nullptr, nullptr, nullptr),
            0)
      << log;
  // Neither stage has anything to report, so each heading is followed directly by the next line.
  // The exact comparison also catches a stray warning.
  EXPECT_STREQ(log, "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n");
  // The target generation has no statistics: both copies are zero records.
  for (const _sh_stats_t& s : stats) {
    for (uint32_t w : s.words) EXPECT_EQ(w, 0u);
  }
  ASSERT_NE(data_, nullptr);
  EXPECT_EQ(data_->kind, SH_LINKER_DATA_KIND_ZENTHO);
  EXPECT_EQ(data_->num_attributes, 1u);
  EXPECT_EQ(data_->num_varyings, 1u);
  EXPECT_EQ(data_->num_uniforms, 2u);
  // The counts that guard an array access are ASSERTs, because the lines after them index samplers
  // and variants.
  ASSERT_EQ(data_->num_samplers, 1u);
  EXPECT_EQ(data_->samplers[0].unit, 0u);

  // A lower bound, since the vertex side may carry further variants; just the first two have a
  // fixed place, the normal one before the binning one.
  ASSERT_GE(data_->num_vertex_variants, 2u);
  EXPECT_EQ(data_->vertex_code[0].kind, SH_VARIANT_VERTEX);
  EXPECT_EQ(data_->vertex_code[1].kind, SH_VARIANT_VERTEX_BIN_FIRST_PASS);
  ASSERT_EQ(data_->num_fragment_variants, 1u);
  EXPECT_EQ(data_->fragment_code[0].kind, SH_VARIANT_FRAGMENT);
  const _sh_code_stream_t* streams[3] = {&data_->vertex_code[0], &data_->vertex_code[1],
                                         &data_->fragment_code[0]};
  for (const _sh_code_stream_t* s : streams) {
    EXPECT_GE(s->size, 1u);
    EXPECT_LE(s->size, 18432u);
    ASSERT_NE(s->code, nullptr);
  }
  const std::string vsListing = Listing(data_->vertex_code[0], 0);
  const std::string fsListing = Listing(data_->fragment_code[0], 1);
  EXPECT_NE(vsListing.find("EXEC_END"), std::string::npos) << vsListing;
  EXPECT_NE(fsListing.find("EXEC_END"), std::string::npos) << fsListing;
  EXPECT_NE(fsListing.find("SAMPLE"), std::string::npos) << fsListing;
  EXPECT_NE(vsListing.find("export62.xyzw"), std::string::npos) << vsListing;  // the position
  EXPECT_NE(vsListing.find("export0."), std::string::npos) << vsListing;      // the varying
  EXPECT_NE(fsListing.find("export0"), std::string::npos) << fsListing;       // the colour
  // Revision 0 (selector 0) ends the binning pass's main with memory exports.
  const std::string binning = Listing(data_->vertex_code[1], 0);
  // Comparing two booleans tests both directions: the memory export must be present for selector 0
  // and absent for selectors 1 and 2.
  EXPECT_EQ(binning.find("ALLOC MEMORY") != std::string::npos, GetParam() == 0) << binning;

  // The final IL of both stages: the patchers' temporary moved into the
  // outputs at the end of main, and no half-precision register left.
  ASSERT_NE(il_[0], nullptr);
  ASSERT_NE(il_[1], nullptr);
  const std::string vsIL = ILText(il_[0], ilCount_[0]);
  const std::string fsIL = ILText(il_[1], ilCount_[1]);
  // The vertex move must be the very last instruction of main, while the fragment move may stand
  // anywhere in the text.
  EXPECT_NE(LastOfMain(vsIL).find("mov oPos0, r10000"), std::string::npos) << vsIL;
  EXPECT_NE(fsIL.find("mov oC0, r10000"), std::string::npos) << fsIL;
  // Matches a register prefix at the start of a word with a digit right behind it: "rh3" is
  // caught, while "r10000" is not, as a plain "r" is not among the prefixes.
  const std::regex half(R"(\b(ch|rh|vh|vhInterp|ohInterp|ohC|xh|oh)[0-9])");
  EXPECT_FALSE(std::regex_search(vsIL, half)) << vsIL;
  EXPECT_FALSE(std::regex_search(fsIL, half)) << fsIL;

  // Build, load, build: the same bytes.
  uint32_t size = 0;
  void* binary = nullptr;
  const int ints[1] = {7};  // the driver's own integer beside the attribute
  ASSERT_EQ(api_.buildProgramBinary(data_, ints, "s1", "s2", &size, &binary), 0);
  _linker_data2_t* loaded = nullptr;
  char* strings[2] = {};
  int loadedInts[4] = {};
  // The 4 is the room in loadedInts. One integer was stored, so just the first element is
  // compared.
  ASSERT_EQ(api_.loadProgramBinary(size, binary, &loaded, 4, loadedInts, &strings[0], &strings[1]),
            0);
  EXPECT_EQ(loadedInts[0], 7);
  uint32_t again = 0;
  void* rebuilt = nullptr;
  // The second build takes only what the load returned, so anything lost or altered on the way
  // shows up as a different size or different bytes.
  ASSERT_EQ(api_.buildProgramBinary(loaded, loadedInts, strings[0], strings[1], &again, &rebuilt),
            0);
  // Must hold before the memcmp, which reads size bytes from both blocks.
  ASSERT_EQ(again, size);
  EXPECT_EQ(std::memcmp(binary, rebuilt, size), 0);
  // Each kind of result has its own release: binaries through destroyProgramBinary, linker data
  // through freeLinkerData, and the two loaded strings through os_free.
  api_.destroyProgramBinary(binary);
  api_.destroyProgramBinary(rebuilt);
  api_.freeLinkerData(loaded);
  os_free(strings[0]);
  os_free(strings[1]);
}

TEST_P(DriverEntryEndToEnd, OptionalOutputsMayBeLeftOut) {
  objects_[0] = Compile(0, vertexText_);
  objects_[1] = Compile(1, fragmentText_);
  ASSERT_TRUE(objects_[0] != nullptr && objects_[1] != nullptr);
  char log[4096];
  // One statistics pointer alone skips both copies; without all four IL
  // pointers no IL is handed out, and the link still succeeds.
  _sh_stats_t stats;
  std::memset(&stats, 0xAB, sizeof stats);
  // Starts at 5 so that the zero expected below proves the link wrote it. The vertex count and
  // array are both given, but the fragment count is null, and that one gap withholds the IL of
  // both stages.
  uint32_t count = 5;
  ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, &stats, nullptr, &count, &il_[0], nullptr,
                             &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr,
                             nullptr, nullptr),
            0)
      << log;
  // Four untouched 0xAB bytes read as one word: the record was not written although its own
  // pointer was valid.
  EXPECT_EQ(stats.words[0], 0xABABABABu);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(il_[0], nullptr);
  EXPECT_EQ(il_[1], nullptr);
  ASSERT_NE(data_, nullptr);
  // The objects link again, unchanged by the first link.
  _linker_data2_t* second = nullptr;
  // The same objects with every optional output null; the first vertex variant must match the
  // first link's in size and bytes.
  ASSERT_EQ(api_.linkShaders(&second, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, objects_[0], objects_[1], &panel_, &target_, nullptr,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(second->vertex_code[0].size, data_->vertex_code[0].size);
  EXPECT_EQ(std::memcmp(second->vertex_code[0].code, data_->vertex_code[0].code,
                        data_->vertex_code[0].size),
            0);
  api_.freeLinkerData(second);
}

// Positions of `pieces` in `text`, each searched behind the one before;
// npos for a piece not found.
std::vector<size_t> InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& p : pieces) {
    const size_t i = text.find(p, from);
    at.push_back(i);
    // Stops at the first miss, so a gap in the middle makes the result shorter than the list: with
    // the second of three pieces missing it has two entries, the last npos. If only the last piece
    // is missing, the length is full but the last entry is npos. Callers therefore check both.
    if (i == std::string::npos) break;
    from = i + p.size();
  }
  return at;
}

size_t FileCount(const std::string& dir) {
  size_t n = 0;
  // Counts direct entries of any kind, subdirectories included, without descending into them.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

TEST_P(DriverEntryEndToEnd, DebuggingFilesAppearOnlyWhenSwitchedOn) {
  vxtest::GpuDirScope gpu;
  vxtest::TempDir cwd;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The IL dumps vert_il and frag_il are looked for in the working directory, so the test moves
  // into an empty one of its own.
  ASSERT_EQ(chdir(cwd.path().c_str()), 0);
  // These counters are global, and earlier tests in the process may have advanced them. The
  // banners expected below carry #0, even though the round with logging off compiles first.
  vsShaderNum = fsShaderNum = 0;
  scDevShaderNum = -1;
  // The log paths are named but every switch is off: no file anywhere.
  panel_.vertexLogPath = "/data/vendor/gpu/vs.log";
  panel_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  panel_.shaderPairPath = "/data/vendor/gpu/pairs.txt";
  panel_.shaderPairPrefix = "app";
  char log[4096];
  // The round with the switches off has to come first, since files left by the other round would
  // spoil the counts of zero.
  for (int on = 0; on < 2; ++on) {
    if (on == 1) {
      panel_.logFlags = SH_PANEL_LOG_TO_FILES;
      panel_.dumpFlags = SH_PANEL_DUMP_SHADER_PAIRS;
    }
    SCL_Compiled_Program* vs = Compile(0, vertexText_);
    SCL_Compiled_Program* fs = Compile(1, fragmentText_);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    _linker_data2_t* data = nullptr;
    ASSERT_EQ(api_.linkShaders(&data, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, vs, fs, &panel_, &target_, nullptr, nullptr, nullptr),
              0)
        << log;
    api_.freeLinkerData(data);
    api_.freeShaderObject(vs);
    api_.freeShaderObject(fs);
    if (on == 0) {
      EXPECT_EQ(FileCount(gpu.dir().path()), 0u);
      EXPECT_EQ(FileCount(cwd.path()), 0u);
    }
  }
  // Every banner of one compile and link, in order, in each stage's log.
  const std::string blocks[] = {"Src Shader:\n\n", "Disassembled Zentho Shader:\n\n",
                                "MetaData from SC:\n\n"};
  struct Stage {
    const char* file;
    const char* source;
  };
  const Stage stages[] = {{"vs.log", "--- GLSL vertex shader #0 ---\n\n"},
                          {"fs.log", "--- GLSL fragment shader #0 ---\n\n"}};
  for (const Stage& st : stages) {
    // A log that was never created reads as empty text, so the size check below reports it by
    // name.
    std::ifstream in(gpu.dir().file(st.file), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> pieces = {st.source, kGeneratedILBanner, kPatchedILBanner,
                                             kDeTolvizedILBanner, blocks[0], blocks[1],
                                             blocks[2]};
    const std::vector<size_t> at = InOrder(text.str(), pieces);
    ASSERT_EQ(at.size(), pieces.size()) << st.file << "\n" << text.str();
    EXPECT_NE(at.back(), std::string::npos) << st.file << "\n" << text.str();
  }
  EXPECT_TRUE(std::filesystem::exists(gpu.dir().file("pairs.txt")));
  EXPECT_TRUE(std::filesystem::exists(cwd.file("vert_il")));
  EXPECT_TRUE(std::filesystem::exists(cwd.file("frag_il")));
  // The working directory belongs to the whole process, so it is restored before the temporary one
  // goes out of scope.
  ASSERT_EQ(chdir(here), 0);
}

TEST_P(DriverEntryEndToEnd, CacheHitOfAReloadedProgramListsItsCode) {
  vxtest::GpuDirScope gpu;
  objects_[0] = Compile(0, vertexText_);
  objects_[1] = Compile(1, fragmentText_);
  ASSERT_TRUE(objects_[0] != nullptr && objects_[1] != nullptr);
  char log[4096];
  ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, objects_[0], objects_[1], &panel_, &target_, nullptr,
                             nullptr, nullptr),
            0);
  // The driver's program cache: a binary, read back later without compiling.
  const int ints[1] = {0};
  uint32_t size = 0;
  void* binary = nullptr;
  ASSERT_EQ(api_.buildProgramBinary(data_, ints, nullptr, nullptr, &size, &binary), 0);
  _linker_data2_t* cached = nullptr;
  int loadedInts[1] = {};
  char* strings[2] = {};
  ASSERT_EQ(api_.loadProgramBinary(size, binary, &cached, 1, loadedInts, &strings[0], &strings[1]),
            0);
  api_.destroyProgramBinary(binary);

  // Logging is switched on only after the compile and link, so the logs hold just what
  // logCachedShaders writes.
  panel_.logFlags = SH_PANEL_LOG_TO_FILES;
  panel_.vertexLogPath = "/data/vendor/gpu/vs.log";
  panel_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  _cached_shader_logging_t cache{};
  cache.linkerData = cached;
  EXPECT_EQ(api_.logCachedShaders(&cache, objects_[0], objects_[1], &panel_, &target_), 0);
  const _sh_code_stream_t* streams[2] = {&cached->vertex_code[0], &cached->fragment_code[0]};
  const char* files[2] = {"vs.log", "fs.log"};
  for (uint32_t stage = 0; stage < 2; ++stage) {
    std::ifstream in(gpu.dir().file(files[stage]), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Heading and listing form a single piece, so the complete listing of the reloaded code must
    // follow its heading word for word. The loop index doubles as shader type, 0 for vertex and 1
    // for fragment.
    const std::vector<std::string> pieces = {
        kCacheHitBanner, "Disassembled Zentho Shader:\n\n" + Listing(*streams[stage], stage)};
    const std::vector<size_t> at = InOrder(text.str(), pieces);
    ASSERT_EQ(at.size(), 2u) << files[stage];
    EXPECT_NE(at[1], std::string::npos) << files[stage] << "\n" << text.str();
  }
  api_.freeLinkerData(cached);
}

TEST_P(DriverEntryEndToEnd, AnILArrayThatCannotBeAllocatedHandsOutNothing) {
  objects_[0] = Compile(0, vertexText_);
  objects_[1] = Compile(1, fragmentText_);
  ASSERT_TRUE(objects_[0] != nullptr && objects_[1] != nullptr);
  char log[4096];
  auto link = [&]() {
    return api_.linkShaders(&data_, log, sizeof log, nullptr, nullptr, &ilCount_[0], &il_[0],
                            &ilCount_[1], &il_[1], objects_[0], objects_[1], &panel_, &target_,
                            nullptr, nullptr, nullptr);
  };
  // A successful link is measured first, after the compiles, so the difference counts the link's
  // allocations alone.
  const unsigned long before = pvx::AllocationCalls();
  ASSERT_EQ(link(), 0);
  const unsigned long calls = pvx::AllocationCalls() - before;
  api_.freeILStreams(il_[0], il_[1]);
  api_.freeLinkerData(data_);
  // freeLinkerData takes the pointer by value. Without this reset the null check after a failed
  // link would prove nothing, and TearDown could free the data twice.
  data_ = nullptr;
  // The two arrays are the link's last allocations, vertex first: failing
  // either frees the other one and the linker data (LeakSanitizer is silent).
  for (unsigned long n : {calls - 1, calls}) {
    pvx::FailNthAllocation(n);
    EXPECT_EQ(link(), -1) << n;
    // Disarms the hook before anything else allocates, so that the checks and the next round run
    // normally.
    pvx::FailNthAllocation(0);
    EXPECT_EQ(data_, nullptr) << n;
    EXPECT_EQ(il_[0], nullptr) << n;
    EXPECT_EQ(il_[1], nullptr) << n;
    EXPECT_EQ(ilCount_[0], 0u) << n;
    EXPECT_EQ(ilCount_[1], 0u) << n;
  }
}

TEST_P(DriverEntryEndToEnd, AcceptedTransformFeedbackRequestReachesTheLinkerData) {
  const std::string vs =
      "#version 300 es\nin vec4 p;\nout vec3 v_a;\n"
      "void main() { v_a = p.xyz; gl_Position = p; }\n";
  const std::string fs =
      "#version 300 es\nprecision mediump float;\nin vec3 v_a;\nout vec4 c;\n"
      "void main() { c = vec4(v_a, 1.0); }\n";
  objects_[0] = Compile(0, vs);
  objects_[1] = Compile(1, fs);
  ASSERT_TRUE(objects_[0] != nullptr && objects_[1] != nullptr);
  EXPECT_EQ(objects_[0]->languageVersion, 300);
  // One length without the NUL, one with it.
  const char* names[2] = {"gl_Position", "v_a"};
  // "gl_Position" has 11 characters, so its length leaves the NUL out; "v_a" has 3, so 4 counts
  // it. Both must arrive as the same plain names, in the order requested.
  const uint32_t lengths[2] = {11, 4};
  const _tf_varyings_t tf = {names, lengths, 2, SH_TF_INTERLEAVED};
  const _tf_limits_t limits = {64, 4, 4};
  char log[4096];
  ASSERT_EQ(api_.linkShaders(&data_, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, objects_[0], objects_[1], &panel_, &target_, &tf, &limits,
                             nullptr),
            0)
      << log;
  ASSERT_EQ(data_->num_tf_varyings, 2u);
  EXPECT_EQ(data_->tf_buffer_mode, SH_TF_INTERLEAVED);
  EXPECT_STREQ(data_->tf_varying_names[0], "gl_Position");
  EXPECT_STREQ(data_->tf_varying_names[1], "v_a");
}

// The parameter is the target selector that SetUp turns into target settings, so every test here
// runs once for each of the three.
INSTANTIATE_TEST_SUITE_P(Selectors, DriverEntryEndToEnd, ::testing::Values(0u, 1u, 2u));

}  // namespace
