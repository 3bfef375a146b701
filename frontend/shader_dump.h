// The debugging records the front end appends to the shader log file: one per
// compile or link whose options ask for it, and the driver layer's shader-cache
// statistics (ShDumpCachedShaderStats, declared with the interface). A file
// that cannot be opened is skipped; a dump never changes a result.
#pragma once

#include <cstdio>

#include "frontend/pool_alloc.h"
#include "frontend/shader_handles.h"

// The log file's path, "/data/vendor/gpu/glsl_shader_log.txt" unless changed;
// every dump opens it for appending and closes it again.
extern const char* GlslShaderLogFile;

// The record of one compile: its handle, result, info log and source strings.
void DumpShader(void* handle, const char* const* strings, int count, bool success, TCompiler* compiler);
// The record of one link: the handles, sizes, info log and, after a successful
// link, the symbol lists.
void DumpProgram(void* linkHandle, void* const* handles, int count, bool success, const TVector<TCompiler*>& compilers,
                 TLinker* linker);
// Writes the 10-character text of a GL type enumerant ("  vec4    ").
void PrintType(FILE* file, int glType);
