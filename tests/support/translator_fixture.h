// Compiles GLSL through the front-end interface with code generation and
// keeps the translator object for the test to read: its functions, Symbols
// and info log. The process-wide configuration is that of Initialize(null,
// null) around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/extension_support.h"
#include "frontend/builtins.h"
#include "sh_interface.h"
#include "translator/kyv_compiler.h"

namespace vxtest {

// Options as the driver layer gives them, with code generation: the version
// set, every other word 0. Tests change the option words they need.
inline ShCompilerOptions TranslatorOptions(int version) {
  ShCompilerOptions options = {};
  options.generateCode = 1;
  options.glslVersion = static_cast<uint32_t>(version);
  return options;
}

class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override {
    Release();
    ResetConfiguration();
  }

  // Compiles one source string; answers ShCompile's result. The translator
  // stays alive until the next Compile or the end of the test.
  int Compile(const char* source, EShLanguage stage = EShLangFragment, int version = 100) {
    ShCompilerOptions options = TranslatorOptions(version);
    return Compile(source, stage, options);
  }
  int Compile(const char* source, EShLanguage stage, ShCompilerOptions& options) {
    Release();
    handle = ShConstructCompiler(stage, options.glslVersion == 300 ? 1 : 0);
    const int result = ShCompile(handle, &source, 1, &options);
    const char* text = ShGetInfoLog(handle);
    log = text != nullptr ? text : "";
    return result;
  }

  TKyvCompiler& translator() {
    return *static_cast<TKyvCompiler*>(static_cast<TShHandleBase*>(handle)->getAsCompiler());
  }
  // The translated function of the mangled name, or null.
  const KyvFunction* Function(const std::string& name) {
    for (const KyvFunction* f : translator().GetFunctions()) {
      if (f->name == name) return f;
    }
    return nullptr;
  }

  std::string log;

 private:
  static void ResetConfiguration() {
    std::memset(g_glslExtensionSupport, 0, sizeof g_glslExtensionSupport);
    Initialize(nullptr, nullptr);
  }
  void Release() {
    if (handle != nullptr) ShDestruct(handle);
    handle = nullptr;
  }

  ShHandle handle = nullptr;
};

}  // namespace vxtest
