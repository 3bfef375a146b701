// The translator's entries the front-end interface calls: the factory of the
// stage compilers and the precision patcher run over a tree before it is
// translated.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/shader_handles.h"
#include "frontend/shader_language.h"

class TIntermNode;

// A new compiler for stage 0 (vertex) or 1 (fragment), the ES 3.00 one when
// version is non-zero; null for other stages. General-heap object, released
// with ShDestruct.
TCompiler* ConstructCompiler(EShLanguage language, int version);

// Gives typed nodes that have no precision one, from the options record (null
// for a compile without options).
class TKyvASTPatcher {
 public:
  TKyvASTPatcher(EShLanguage language, TInfoSink& sink, const ShCompilerOptions* options);
  TKyvASTPatcher(const TKyvASTPatcher&) = delete;
  TKyvASTPatcher& operator=(const TKyvASTPatcher&) = delete;
  void TraverseNode(TIntermNode* root);

  EShLanguage getLanguage() const { return language; }
  TInfoSink& getInfoSink() const { return infoSink; }
  const ShCompilerOptions* getOptions() const { return options; }

 private:
  EShLanguage language;
  TInfoSink& infoSink;
  const ShCompilerOptions* options;
};
