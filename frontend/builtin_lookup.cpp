// The lazy built-in function library: declares a standard function the first
// time a shader names it. Until the library's declarations exist, no name is
// recognised.
#include "frontend/symbol_table.h"

bool TSymbolTable::addBuiltin(const TString& /*mangledName*/) { return false; }
