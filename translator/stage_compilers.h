// The four stage translators: vertex and fragment, ES 1.00 and ES 3.00. Each
// owns the info sink its diagnostics land in (destroyed before its translator
// part) and completes compile and the two register queries. The ES 3.00
// fragment class holds its translator part as a virtual base, so its own sink
// comes first in the object; every pointer that leaves the factory is that of
// the TKyvCompilerHalti part.
#pragma once

#include "translator/kyv_compiler.h"

#define VX_STAGE_OPERATIONS                                                  \
  bool compile(TIntermNode* root) override { return CompileTree(root); }    \
  uint32_t GetRegType(Symbol* s) override { return s->GetRegType(); }       \
  uint32_t GetRegNumber(Symbol* s) override { return s->GetRegId(); }

class TKyvVertexCompiler : public TKyvCompiler {
 public:
  TKyvVertexCompiler() : TKyvCompiler(EShLangVertex, stageSink) {}
  VX_STAGE_OPERATIONS

 private:
  TInfoSink stageSink;
};

class TKyvFragmentCompiler : public TKyvCompiler {
 public:
  TKyvFragmentCompiler() : TKyvCompiler(EShLangFragment, stageSink) {}
  VX_STAGE_OPERATIONS

 private:
  TInfoSink stageSink;
};

class TKyvVertexCompilerHalti : public TKyvCompilerHalti {
 public:
  TKyvVertexCompilerHalti() : TKyvCompilerHalti(EShLangVertex, stageSink) {}
  VX_STAGE_OPERATIONS

 private:
  TInfoSink stageSink;
};

class TKyvFragmentCompilerHalti : public virtual TKyvCompilerHalti {
 public:
  TKyvFragmentCompilerHalti() : TKyvCompilerHalti(EShLangFragment, stageSink) {}
  VX_STAGE_OPERATIONS

 private:
  TInfoSink stageSink;
};

#undef VX_STAGE_OPERATIONS
