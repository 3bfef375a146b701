// Whole back-end compiles of mutated IL streams. The input is a sequence of
// little-endian IL tokens (a trailing part of a token is dropped), copied into
// a heap block of exactly that many tokens whose count goes into the source
// record, and compiled through SCCompileShader on one Zentho handle into a
// zero-filled record of the stage that the version token names (shader type
// 0 a vertex record, 1 a pixel record; streams of other stages are skipped), once with the
// default options (calls inlined, and kept on the retry a code that does not fit gets) and once
// with SCOption_KEEP_CALLS (calls kept from the first attempt). Every compile must end with
// 0 or a result code other than 1 (internal) and give back every block it took; a compile that
// succeeds must give a record the record checker accepts, and the listing and
// the record dump run over it.
//
// Seeds: run with VX_FUZZ_WRITE_SEEDS=<dir> the target writes into <dir> the
// two ES 1.00 streams and the final IL of the realistic pairs of
// tools/seed_programs.h and of the example shaders, both stages of each as
// the link entry hands them to the back end, and exits; the fuzz build does
// that after linking it.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "fuzz/fuzz_check.h"
#include "include/sc_interface.h"
#include "tests/support/es100_il_streams.h"
#include "tests/support/fake_client.h"
#include "tests/support/machine_code_check.h"
#include "tools/driver_defaults.h"
#include "tools/seed_programs.h"

namespace {

void Format(void*, const char*, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

void WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint32_t>& tokens) {
  const std::string path = dir + "/seed_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  CHECK(f != nullptr);
  for (uint32_t t : tokens) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
                              static_cast<uint8_t>(t >> 24)};
    std::fwrite(bytes, 1, 4, f);
  }
  std::fclose(f);
}

struct Handle {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = nullptr;
  Handle() {
    client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
    handle = SCCreate(&client, &caps);
    CHECK(handle != nullptr);
  }
};

Handle& TheHandle() {
  static Handle* h = new Handle;
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("VX_FUZZ_WRITE_SEEDS")) {
    WriteSeed(dir, "es100_vertex", es100il::VertexStream());
    WriteSeed(dir, "es100_pixel", es100il::PixelStream());
    std::vector<vornix_seeds::ShaderPair> pairs = vornix_seeds::SeedPrograms();
    CHECK(vornix_seeds::AppendExamplePairs(VX_EXAMPLES_DIR, &pairs));
    const vornix_seeds::WriteCounts counts = vornix_seeds::WriteFinalIL(dir, pairs);
    std::fprintf(stderr, "%u pairs written, %u not linked\n", counts.written, counts.notLinked);
    CHECK(counts.writeFailed == 0);
    std::exit(0);
  }
  return 0;
}

namespace {

constexpr uint32_t kKeepCalls = 42;  // SCOption_KEEP_CALLS

void CompileOnce(const uint32_t* il, size_t count, bool vertex, bool keepCalls) {
  const size_t recordSize = vertex ? sizeof(_SC_ZENTHOVSHWSHADER) : sizeof(_SC_ZENTHOPSHWSHADER);
  auto* block = static_cast<uint8_t*>(std::calloc(1, recordSize));
  CHECK(block != nullptr);
  auto* hw = reinterpret_cast<_SC_HWSHADER*>(block);
  ClientConstantTables tables;
  tables.Attach(hw);
  if (vertex) {
    auto* vs = reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(block);
    for (uint8_t k = 0; k < SC_VS_IN_SEMANTICS; ++k) vs->vsInSemantics[k] = {0, k, -1, {-1}, {0, 0, 0, 0}};
    vs->vsInSemantics[1] = {6, 5, -1, {-1}, {0, 0, 0, 0}};
  }

  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = static_cast<uint32_t>(count);
  if (keepCalls) SCSetSCOption(src.u32SCOptions, kKeepCalls, true);
  const uint32_t selector = vornix_defaults::kProfileSelector;
  const es100il::FreeConstants free =
      vertex ? es100il::FreeConstantsOf(es100il::kVertexUniformRegisters, vornix_defaults::VertexConstantCount(selector))
             : es100il::FreeConstantsOf(es100il::kPixelUniformRegisters, vornix_defaults::FragmentConstantCount(selector));
  std::memcpy(src.fConstantsAvailable, free.f, sizeof free.f);
  std::memcpy(src.iConstantsAvailable, free.i, sizeof free.i);
  std::memcpy(src.bConstantsAvailable, free.b, sizeof free.b);

  Handle& h = TheHandle();
  const size_t liveBefore = h.fake.liveBlocks();
  const uint32_t result = SCCompileShader(h.handle, &src, hw);
  // Result 1 after the stream was read and translated whole means one of the
  // back end's own walks or consistency checks failed: a fault of the back
  // end (while the stream is read, 1 is the answer to a broken structure).
  CHECK(result != 1 || !h.handle->compiler->ilTranslated);
  CHECK(h.fake.liveBlocks() == liveBefore);
  CHECK(h.fake.badFrees() == 0);
  if (result == 0) {
    const std::vector<std::string> problems = vxtest::CheckHwRecord(hw);
    for (const std::string& p : problems) std::fprintf(stderr, "record: %s\n", p.c_str());
    CHECK(problems.empty());
    SCDumpHwShaderData(nullptr, hw, &Format);
    SCDumpHwShader(nullptr, hw, hw->code, nullptr, &Format);
  }
  std::free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = size / 4;
  if (count == 0 || count > 0x10000) return 0;
  std::unique_ptr<uint32_t[]> il(new uint32_t[count]);
  for (size_t k = 0; k < count; ++k) {
    il[k] = uint32_t{data[4 * k]} | uint32_t{data[4 * k + 1]} << 8 | uint32_t{data[4 * k + 2]} << 16 |
            uint32_t{data[4 * k + 3]} << 24;
  }
  // Zentho compiles vertex and pixel stages; the other stage kinds go through
  // its vertex target into records of no layout of their own, so they are
  // left out here.
  const uint32_t stage = count < 2 ? 0 : (il[1] >> 16) & 0xFF;
  if (stage > 1) return 0;
  for (bool keepCalls : {false, true}) CompileOnce(il.get(), count, stage == 0, keepCalls);
  return 0;
}
