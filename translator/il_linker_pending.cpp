// The part of the IL linker still to come: the link itself, which orders
// the matching, numbering, record and assembly routines, fails.
#include "translator/il_linker.h"

bool TKyvLinker::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }
bool TKyvLinkerHalti::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }

