// Compiles a vertex and a fragment shader from arbitrary text and links the
// pair when both compile.
// Input: first byte = language version (bit 0: ES 3.00) and the target
// profile selector (bits 1-3, 0-7: 5-7 number no samplers); the rest is the
// vertex source, a NUL byte, then the fragment source (empty when there is
// no NUL).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/frontend_setup.h"
#include "platform/pvx_test_hooks.h"
#include "sh_interface.h"
#include "tests/support/link_options.h"

namespace {

bool Compile(ShHandle handle, const std::string& text, int version) {
  const char* strings[] = {text.c_str()};
  ShCompilerOptions options = {};
  options.generateCode = 1;
  options.glslVersion = static_cast<uint32_t>(version);
  const bool ok = ShCompile(handle, strings, 1, &options) == 1;
  ShGetInfoLog(handle);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsetup::InitializeFrontEndOnce();
  if (size < 1) return 0;
  pvx::SetLogSink(&fuzzsetup::QuietSink, nullptr, true);
  const int version = (data[0] & 1) != 0 ? 300 : 100;
  std::string sources[2];
  int stage = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && stage == 0) {
      stage = 1;
      continue;
    }
    sources[stage].push_back(static_cast<char>(data[i]));
  }

  ShHandle vertex = ShConstructCompiler(EShLangVertex, version == 300 ? 1 : 0);
  ShHandle fragment = ShConstructCompiler(EShLangFragment, version == 300 ? 1 : 0);
  ShHandle linker = ShConstructLinker(0, 0, version);
  if (Compile(vertex, sources[0], version) && Compile(fragment, sources[1], version)) {
    ShLinkerOptions options = vxtest::ProgramLinkOptions((data[0] >> 1) & 7);
    const ShHandle stages[] = {fragment, vertex};
    ShLink(linker, stages, 2, &options);
    ShGetInfoLog(linker);
    int count = 0;
    ShUniformInfo* uniforms = nullptr;
    ShGetUniforms(linker, count, &uniforms);
    ShGetExecutableSize(linker, EShLangVertex);
    ShGetExecutableSize(linker, EShLangFragment);
  }
  ShDestruct(linker);
  ShDestruct(fragment);
  ShDestruct(vertex);
  pvx::ClearLogSink();
  return 0;
}
