// A symbol table set up as a compile sets it up (level 0 with the stage's
// built-ins, then the global level) inside one pool mark, with a parse
// context for resolving calls through findFunction, and makers for the
// argument types and calls of the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frontend/builtins.h"
#include "frontend/compiler_options.h"
#include "frontend/extension_support.h"
#include "frontend/intermediate.h"
#include "frontend/parse_context.h"
#include "frontend/symbol_table.h"
#include "sh_interface.h"

namespace builtintest {

inline TType Scalar(TBasicType b) { return TType(b, EvqTemporary, 1); }
inline TType Vec(TBasicType b, int n) { return TType(b, EvqTemporary, n); }
// GLSL matCxR: C columns (nominal size), R rows (column size).
inline TType Mat(int columns, int rows) { return TType(EbtFloat, EvqTemporary, columns, true, false, EbpUndefined, rows); }
inline TType ArrayOf(TType t, int size) {
  t.setArray(true);
  t.setArraySize(size);
  return t;
}

// Every extension flag set or clear.
inline void SetExtensionSupport(bool on) {
  std::memset(g_glslExtensionSupport, on ? 1 : 0, sizeof g_glslExtensionSupport);
}

class BuiltinFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExtensionSupport(false);
    GetGlobalPoolAllocator().push();
  }
  void TearDown() override {
    GetGlobalPoolAllocator().pop();
    SetExtensionSupport(false);
  }

  // The table of a compile of the stage and version: level 0 with the
  // built-ins, the global level above it, and a parse context over both.
  void Compile(EShLanguage stage, int version, const ShBuiltinFunctionPrecision* precision = nullptr) {
    table = new TSymbolTable;
    table->setUniqueId(0);
    table->setBuiltinPrecision(precision);
    table->setIsEs300(version == 300 ? 1 : 0);
    table->push();
    DeclareBuiltIns(*table, stage, TCompilerOptions());
    table->push();
    intermediate = new TIntermediate(sink);
    context = new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext)))
        TParseContext(*table, *intermediate, stage, sink, TCompilerOptions());
  }

  // The functions of level 0 in the order they were declared.
  std::vector<const TFunction*> Functions() const {
    std::vector<const TFunction*> out;
    for (const auto& entry : table->getLevel(0)->entries()) {
      if (entry.second->isFunction()) out.push_back(static_cast<const TFunction*>(entry.second));
    }
    std::sort(out.begin(), out.end(),
              [](const TFunction* a, const TFunction* b) { return a->getUniqueId() < b->getUniqueId(); });
    return out;
  }
  size_t Level0Size() const { return table->getLevel(0)->entries().size(); }
  const TFunction* InLevel0(const std::string& mangled) const {
    const TSymbol* s = table->getLevel(0)->find(TString(mangled.c_str()));
    return s != nullptr && s->isFunction() ? static_cast<const TFunction*>(s) : nullptr;
  }

  // A call as the grammar builds it: the name and one parameter per argument.
  static TFunction* Call(const char* name, std::initializer_list<TType> args) {
    return Call(name, std::vector<TType>(args));
  }
  static TFunction* Call(const char* name, const std::vector<TType>& args) {
    TFunction* call = new TFunction(NewPoolTString(name), TType(EbtVoid, EvqTemporary, 1));
    for (const TType& t : args) {
      TParameter p{nullptr, new TType(t)};
      call->addParameter(p);
    }
    return call;
  }
  // The call resolved as the parser resolves it; null when refused.
  const TFunction* Resolve(const char* name, std::initializer_list<TType> args, bool* builtIn = nullptr) {
    return context->findFunction(7, Call(name, args), builtIn);
  }
  static std::string Mangled(const char* name, std::initializer_list<TType> args) {
    return Call(name, args)->getMangledName().c_str();
  }

  std::string Log() const { return sink.info.str(); }

  TInfoSink sink;
  TSymbolTable* table = nullptr;
  TIntermediate* intermediate = nullptr;
  TParseContext* context = nullptr;
};

}  // namespace builtintest
