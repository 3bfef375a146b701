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
#include "frontend/compiler_options.h"
#include "frontend/pool_alloc.h"
#include "translator/kyv_compiler.h"
#include "translator/translator.h"

namespace vxtest {

// Options as the driver layer gives them, with code generation: the version
// set, the uniform-block size limit of 16384 bytes (with 0 every block
// without instance name is too big), every other word 0. Tests change the
// option words they need.
constexpr uint32_t kUniformBlockLimitBytes = 16384;
inline ShCompilerOptions TranslatorOptions(int version) {
  ShCompilerOptions options = {};
  options.generateCode = 1;
  options.glslVersion = static_cast<uint32_t>(version);
  options.optionWord16 = kUniformBlockLimitBytes;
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

namespace vxtest {

// A translator from the factory, a pool for front-end types and nodes, and a
// function of the test's own as the current function, for running the
// emission routines one at a time.
class TranslatorEmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGlobalPoolAllocator().push();
    Make(EShLangFragment, 0, false);
  }
  void TearDown() override {
    DeleteCompiler(compiler_);
    compiler_ = nullptr;
    GetGlobalPoolAllocator().pop();
  }

  // A new translator (ES 3.00 for a non-zero version) with the integer
  // operations word set or not and the default precision given.
  void Make(EShLanguage stage, int version, bool integerOperations, uint32_t defaultPrecision = EbpHigh) {
    DeleteCompiler(compiler_);
    compiler_ = ConstructCompiler(stage, version);
    TCompilerOptions options;
    options.integerOperations = integerOperations ? 1 : 0;
    options.varyingPrecision = defaultPrecision;
    options.optionWord16 = kUniformBlockLimitBytes;
    compiler_->setCompilerOptions(options);
    NewFunction();
  }
  TKyvCompiler& tr() { return *static_cast<TKyvCompiler*>(compiler_); }
  // Makes a new function current; its counters start at 0.
  KyvFunction& NewFunction() {
    KyvFunction* f = new KyvFunction;
    tr().functions.push_back(f);
    tr().currentFunction = f;
    return *f;
  }
  KyvFunction& fn() { return tr().GetCurrentFunction(); }
  std::string Log() { return tr().getInfoSink().info.str(); }

  static SymbolType Type(uint32_t dimension, uint32_t precision, uint32_t basicType = EbtFloat,
                         uint32_t arraySize = 1) {
    SymbolType t;
    t.dimension = dimension;
    t.precision = t.defaultPrecision = static_cast<uint16_t>(precision);
    t.basicType = basicType;
    t.arraySize = arraySize;
    t.isArray = arraySize != 1 ? 1 : 0;
    return t;
  }
  // A Symbol owned by the translator.
  Symbol* Sym(const SymbolType& type, SymbolFreq freq, uint32_t id) {
    return tr().Own(new Symbol(type, freq, id, type.isArray != 0));
  }
  static Operand Op(Symbol* s, uint32_t swizzle = 0x8D1u) {
    Operand op;
    op.symbol = s;
    op.swizzle = swizzle;
    return op;
  }

 private:
  TCompiler* compiler_ = nullptr;
};

}  // namespace vxtest
