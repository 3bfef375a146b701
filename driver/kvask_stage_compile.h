// The chip-50 stage compile: one stage's processed IL through its IL patcher,
// the precision patcher and the back end into a Zentho hardware record, then
// the record's constants condensed into the table the driver loads at draw
// time. The fragment compile leaves its input semantics and integer-constant
// usage in the state for the vertex compile of the same link. With a binning
// limit the vertex stage is compiled in several variants.
#pragma once

#include <stdint.h>

#include "driver/il_program_info.h"
#include "driver/scl_state.h"

// The back-end call of a stage compile: the handle's source and hardware
// record slots point at `source` and `record` when it is made. Returns the
// back end's result (0 success).
using KvaskBackEndCompile = int (*)(CompilerExternal* handle, _SC_HWSHADER* record,
                                    const _SC_SRCSHADER* source);
// Compiler::CompileShader with the source record's tokens, their count and
// option words; tests put a recording double in.
extern KvaskBackEndCompile g_kvaskBackEndCompile;
int KvaskCompileWithBackEnd(CompilerExternal* handle, _SC_HWSHADER* record,
                            const _SC_SRCSHADER* source);

// 1 success, 0 failure with the program's status set (7 unsupported IL, the
// patcher's code, 3 internal error, 2 out of memory).
uint32_t KvaskCompileFragmentShader(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params);
// 1 success, 0 failure (status on the main program or the failed variant).
// On success the main program owns both usage arrays; `linker` is not used.
uint32_t KvaskCompileVertexShader(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle linker,
                                  sclProgram* program, ILProgramInfo& info,
                                  const sclCompilerParams& params, cmArray<int>* attributeUsage,
                                  cmArray<int>* varyingUsage);

// The stage compile of the state's chip: rotation copied from the parameters,
// then chip 50's or the later generation's compile; 0 for any other chip.
uint32_t zr_CompileFragmentShaderIL(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params);
uint32_t zr_CompileVertexShaderIL(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle linker,
                                  sclProgram* program, ILProgramInfo& info,
                                  const sclCompilerParams& params, cmArray<int>* attributeUsage,
                                  cmArray<int>* varyingUsage);

// The stage's free float constants (`info.freeConstants`) without the
// registers from `count` up to 271, into nine words at `out`.
void CopyFreeConstants(const ILProgramInfo& info, uint32_t count, uint32_t* out);
// An os_malloc'd 33-entry copy of a usage table (-1 past its entries), or null.
cmArray<int>* CopyUsage(const cmArray<int>* usage);

// Sizes of the driver-provided constant arrays of a stage record.
inline constexpr uint32_t kIntrlFloatConstants = 256;
inline constexpr uint32_t kIntrlIntConstants = 32;
inline constexpr uint32_t kDefFloatConstants = 256;
inline constexpr uint32_t kDefIntConstants = 32;

