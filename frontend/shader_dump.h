// The debugging records a compile or link appends to the shader log file when
// its options ask for them.
#pragma once

#include "frontend/pool_alloc.h"
#include "frontend/shader_handles.h"

// The record of one compile: its handle, result, info log and source strings.
void DumpShader(void* handle, const char* const* strings, int count, bool success, TCompiler* compiler);
// The record of one link: the handles, sizes, info log and, after a successful
// link, the symbol lists.
void DumpProgram(void* linkHandle, void* const* handles, int count, bool success,
                 const TVector<TCompiler*>& compilers, TLinker* linker);
