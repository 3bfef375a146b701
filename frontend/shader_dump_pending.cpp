// The shader, program and cache-statistics dumps until they are built: they
// write nothing.
#include "frontend/shader_dump.h"
#include "sh_interface.h"

void DumpShader(void*, const char* const*, int, bool, TCompiler*) {}

void DumpProgram(void*, void* const*, int, bool, const TVector<TCompiler*>&, TLinker*) {}

extern "C" void ShDumpCachedShaderStats(const _cached_shader_logging_t*, bool) {}
