// The texture and derivative built-in functions of each stage: until their
// declarations exist, these declare nothing.
#include "frontend/builtins.h"

void InitVertexFunctions(TSymbolTable&) {}
void InitFragmentFunctions(TSymbolTable&) {}
void InitVertexFunctionsHalti(TSymbolTable&) {}
void InitFragmentFunctionsHalti(TSymbolTable&) {}
