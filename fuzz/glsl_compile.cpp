// Compiles arbitrary text through the front-end interface (preamble,
// preprocessor, scanner and grammar) and translates what parses.
// Input: first byte = language version (bit 0: ES 3.00), stage (bit 1:
// fragment), integer IL operations (bit 2) and the target-profile selector
// (bits 3-4); the rest is split at NUL bytes into at most 16 source strings.
// After a compile the translator's operand stack must be empty again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/shader_handles.h"
#include "fuzz/frontend_setup.h"
#include "platform/pvx_test_hooks.h"
#include "sh_interface.h"
#include "translator/kyv_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsetup::InitializeFrontEndOnce();
  if (size < 1) return 0;
  pvx::SetLogSink(&fuzzsetup::QuietSink, nullptr, true);
  const bool es300 = (data[0] & 1) != 0;
  const EShLanguage stage = (data[0] & 2) != 0 ? EShLangFragment : EShLangVertex;
  std::vector<std::string> texts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      if (texts.size() == 16) break;
      texts.emplace_back();
    } else {
      texts.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<const char*> strings;
  for (const std::string& s : texts) strings.push_back(s.c_str());

  ShHandle handle = ShConstructCompiler(stage, es300 ? 1 : 0);
  ShCompilerOptions options = {};
  options.generateCode = 1;
  options.glslVersion = es300 ? 300 : 100;
  options.integerOperations = (data[0] >> 2) & 1u;
  options.optionWord53 = (data[0] >> 3) & 3u;
  ShCompile(handle, strings.data(), static_cast<int>(strings.size()), &options);
  ShGetInfoLog(handle);
  TCompiler* compiler = handle != nullptr ? static_cast<TShHandleBase*>(handle)->getAsCompiler() : nullptr;
  if (compiler != nullptr && static_cast<TKyvCompiler*>(compiler)->StackDepth() != 0) __builtin_trap();
  ShDestruct(handle);
  pvx::ClearLogSink();
  return 0;
}
