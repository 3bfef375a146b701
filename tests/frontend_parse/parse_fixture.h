// A parse context over its own info sink, tree builder and symbol table (the
// built-in level and the global level pushed), inside one pool mark per test,
// with makers for the nodes, types and functions the checks take.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frontend/parse_context.h"
#include "support/type_makers.h"

namespace parsetest {

// The packed location word: string number in the upper 16 bits, line below.
constexpr int Loc(int string, int line) { return (string << 16) | line; }

using fetypes::ArrayOf;
using fetypes::Mat;
using fetypes::Scalar;
using fetypes::Vec;

// A public type with every field cleared, the given basic type, size and
// qualifier, no location.
inline TPublicType Public(TBasicType b, int size = 1, TQualifier q = EvqTemporary) {
  TPublicType p;
  std::memset(&p, 0, sizeof p);
  p.type = b;
  p.size = static_cast<unsigned>(size);
  p.qualifier = q;
  p.columnSize = 1;
  p.location = -1;
  return p;
}

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGlobalPoolAllocator().push();
    std::memset(g_glslExtensionSupport, 0, sizeof g_glslExtensionSupport);
    intermediate = new TIntermediate(sink);
    table = new TSymbolTable;
    table->push();  // built-ins
    table->push();  // globals
    context = MakeContext(EShLangFragment, TCompilerOptions());
  }
  void TearDown() override {
    std::memset(g_glslExtensionSupport, 0, sizeof g_glslExtensionSupport);
    GetGlobalPoolAllocator().pop();
  }

  TParseContext* MakeContext(EShLanguage stage, const TCompilerOptions& options) {
    return new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext)))
        TParseContext(*table, *intermediate, stage, sink, options);
  }

  std::string Log() const { return sink.info.str(); }
  // The log's lines, each without its "\n".
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    const std::string& s = sink.info.str();
    size_t start = 0;
    for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
      out.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
  }
  void ClearLog() { sink.info.erase(); }

  // Nodes.
  TIntermSymbol* Sym(const char* name, const TType& t, int line = 0) {
    return intermediate->addSymbol(++nextId, TString(name), t, line);
  }
  TIntermConstantUnion* Floats(std::initializer_list<float> v, TType t) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (float f : v) cells[i++].setFConst(f);
    t.changeQualifier(EvqConst);
    return intermediate->addConstantUnion(cells, t, 0);
  }
  TIntermConstantUnion* Floats(std::initializer_list<float> v) {
    return Floats(v, v.size() == 1 ? Scalar(EbtFloat) : Vec(EbtFloat, static_cast<int>(v.size())));
  }
  TIntermConstantUnion* Ints(std::initializer_list<int> v, TType t) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (int x : v) cells[i++].setIConst(x);
    t.changeQualifier(EvqConst);
    return intermediate->addConstantUnion(cells, t, 0);
  }
  TIntermConstantUnion* Ints(std::initializer_list<int> v) {
    return Ints(v, v.size() == 1 ? Scalar(EbtInt) : Vec(EbtInt, static_cast<int>(v.size())));
  }
  // An operator-less list of arguments.
  TIntermAggregate* List(std::initializer_list<TIntermNode*> nodes) {
    TIntermAggregate* a = nullptr;
    for (TIntermNode* n : nodes) a = intermediate->growAggregate(a, n, 0);
    return a;
  }

  // A function record with the given return type and parameter types.
  TFunction* Function(const char* name, const TType& ret, std::initializer_list<TType> params,
                      TOperator op = EOpNull) {
    TFunction* f = new TFunction(NewPoolTString(name), ret, op);
    for (const TType& p : params) {
      TParameter param{nullptr, new TType(p)};
      f->addParameter(param);
    }
    return f;
  }

  // A structure type with float members named by names (types given).
  TType Struct(const char* name, std::initializer_list<std::pair<const char*, TType>> members) {
    TTypeList* list = new TTypeList;
    for (const auto& m : members) {
      TType* t = new TType(m.second);
      t->setFieldName(TString(m.first));
      list->push_back({t, 0});
    }
    TType s(EbtStruct);
    s.setStruct(list);
    s.setTypeName(TString(name));
    return s;
  }

  TInfoSink sink;
  TIntermediate* intermediate = nullptr;
  TSymbolTable* table = nullptr;
  TParseContext* context = nullptr;
  int nextId = 100;
};

}  // namespace parsetest
