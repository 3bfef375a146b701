// Building blocks shared by the built-in function declarations (the texture and
// derivative functions declared before parsing, and the standard functions
// declared on demand). Every function name is a new pool string and every
// parameter name a pool string of the table; when the pool cannot supply one
// the declaration is given up, so no level is ever handed a function or a
// parameter without a name.
#pragma once

#include "frontend/pool_alloc.h"
#include "frontend/symbol_table.h"

// A function with a pool copy of the name; null when the pool cannot supply the
// name (the pool string routine has logged it). The name is made before the
// function, so a refused name allocates nothing else.
inline TFunction* NewBuiltinFunction(const char* name, const TType& returnType, TOperator op) {
  TString* poolName = NewPoolTString(name);
  if (poolName == nullptr) return nullptr;
  return new TFunction(poolName, returnType, op);
}

// Appends a parameter with a pool name and a pool copy of the type, extending
// the mangled name; false (nothing appended) when the pool cannot supply the
// name. The name and the type's mangled-name code are the table's shared
// ones: no declaration changes a built-in parameter's name or code.
inline bool AddBuiltinParameter(TSymbolTable& table, TFunction& function, const char* name, const TType& type) {
  TString* poolName = table.sharedParameterName(name);
  if (poolName == nullptr) return false;
  TParameter parameter{poolName, new TType(type)};
  parameter.type->setMangledNameCache(table.sharedParameterCode(type));
  function.addParameter(parameter);
  return true;
}

// The type of a built-in's parameter: an "in" value with no precision.
inline TType BuiltinParameterType(TBasicType basic, int size) { return TType(basic, EvqIn, size); }
