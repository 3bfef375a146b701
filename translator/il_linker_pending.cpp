// The parts of the IL linker still to come: the link itself fails, and the
// declarations and final code of a stage add nothing.
#include "translator/il_linker.h"

bool TKyvLinker::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }
bool TKyvLinkerHalti::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }

void TKyvLinker::AddRegisterDeclarations(std::vector<uint32_t>*, std::vector<uint32_t>*, SymbolMapByName&,
                                         SymbolMapByName*, bool, Symbol*, Symbol*, TKyvCompiler*) {}

int TKyvLinker::generateFinalCode(std::vector<uint32_t>&, std::vector<KyvFunction*>&, int, std::vector<int32_t>&,
                                  std::vector<int32_t>&, std::vector<int32_t>&, int, std::vector<uint32_t>&,
                                  std::vector<uint32_t>&, SymbolMapByName&, bool, SymbolMapByName&,
                                  SymbolMapByName&, SymbolMapById&, SymbolMapById&, Symbol*) {
  return 0;
}
