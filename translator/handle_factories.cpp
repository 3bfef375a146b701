// The factories of the front end's compiler, linker and uniform-map handles.
// Every object comes from the general heap and outlives the pool.
#include "translator/il_linker.h"
#include "translator/stage_compilers.h"
#include "translator/translator.h"

TCompiler* ConstructCompiler(EShLanguage language, int version) {
  const bool es300 = version != 0;
  switch (language) {
    case EShLangVertex:
      return es300 ? static_cast<TCompiler*>(new TKyvVertexCompilerHalti) : new TKyvVertexCompiler;
    case EShLangFragment:
      if (es300) {
        // The pointer handed out is that of the translator part.
        TKyvCompilerHalti* part = new TKyvFragmentCompilerHalti;
        return part;
      }
      return new TKyvFragmentCompiler;
    default:
      return nullptr;
  }
}

TShHandleBase* ConstructLinker(int kind, int debugOptions, int version) {
  if (kind != 0 && kind != 3 && kind != 4) return nullptr;
  TKyvLinker* linker = version == 300 ? new TKyvLinkerHalti : new TKyvLinker;
  if (version == 300) linker->usesVertexID = false;
  if ((debugOptions & 0x10) != 0) linker->scalarKill = true;
  return linker;
}

TShHandleBase* ConstructUniformMap() { return new TUniformLinkedMap; }

void DeleteCompiler(TCompiler* compiler) { delete compiler; }
void DeleteLinker(TShHandleBase* linker) { delete linker; }
void DeleteUniformMap(TUniformMap* map) { delete map; }
