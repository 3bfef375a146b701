// The driver layer's program link: a vertex and a fragment shader object of
// the compiler state become a program set with both stages compiled; the
// release of a set; and the logging of a pair the driver found in its own
// program cache.
#pragma once

#include <stdint.h>

#include "driver/compiler_params.h"
#include "driver/scl_state.h"

// The IL linker of a link: the ES 3.00 linker for language version 300, the
// ES 1.00 one otherwise; profiles 30 and 40 kill on a scalar condition.
ShHandle sclCreateLinker(uint32_t profileId, int32_t languageVersion);

// The link options handed to ShLink.
ShLinkerOptions MakeLinkerOptions(const sclCompilerParams& params);

// Releases a set: every program of the vertex chain, the fragment program
// (each with what its stage compile left and the linker data did not take),
// then the linker. Null does nothing.
void __free_program_set(sclProgramSet* set);

// The hardware part of the cache-hit logging: the banner in both stage logs,
// then the chip's record listings of the cached linker data.
void sclLogCachedShaders(sclState* state, const sclCompilerParams& params);
// Chip 100 and 55 log through the later generation, chip 50 through
// KvaskLogHwShaders, any other chip logs nothing.
void zr_LogCachedHwShaders(uint32_t chipId, CompilerExternal* backEndHandle,
                           const sclCompilerParams& params);
// Rebuilds a vertex and a pixel record from the cached linker data of the
// parameters' cache-logging record and lists them in the stage logs. Without
// a record, or without linker data of the target generation, nothing is
// written; counts taken from the linker data are clamped to the records' and
// the linker data's capacities.
void KvaskLogHwShaders(CompilerExternal* backEndHandle, const sclCompilerParams& params);
// The records KvaskLogHwShaders lists, rebuilt into zeroed `vs` and `ps`: the
// last vertex variant of kind 4 and the last fragment variant of kind 5 give
// their code (at most kZenthoMaxCodeBytes) and control words; the first 16
// attributes and 48 varyings give the semantics' registers.
void KvaskRebuildCachedRecords(const _linker_data2_t& data, _SC_ZENTHOVSHWSHADER* vs,
                               _SC_ZENTHOPSHWSHADER* ps);

// The cache-hit banner of both stage logs.
extern const char kCacheHitBanner[];
