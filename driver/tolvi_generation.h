// The later generation's (chips 55 and 100) stage compile, linker-data
// fillers and hardware-shader logging. This library has no back end for that
// generation: through the real back end its compiles fail (the vertex compile
// with status 2, the fragment compile with status 3); the fillers and the
// logging work on records that a back end for it would fill, or that are
// rebuilt from stored linker data.
#pragma once

#include <stdint.h>

#include "driver/compiler_params.h"
#include "driver/il_program_info.h"
#include "driver/scl_state.h"
#include "include/linker_data.h"
#include "include/sc_interface.h"
#include "include/sh_link_records.h"
#include "include/tolvi_hw_shader.h"

// A program's hardware record seen as the later generation's records; only
// their head (below the code area of _SC_HWSHADER) is shared with it.
const _SC_TOLVI_VSHWSHADER* TolviVertexRecord(const _SC_HWSHADER* record);
const _SC_TOLVI_PSHWSHADER* TolviPixelRecord(const _SC_HWSHADER* record);
// The nine words of "fConstantUsage" and "CodeLenInByte" of a record's head.
void TolviReadConstantUsage(const _SC_HWSHADER* record, uint32_t* usage);
uint32_t TolviCodeLength(const _SC_HWSHADER* record);

// The back-end call of the later generation's compiles: `records[1]` is null
// for a single compile (Compiler::CompileShader) and the binning record of a
// pair (Compiler::CompileVSPair with `pairMode`). Returns the back end's raw
// result. Tests put a double in that fills the records.
using TolviBackEndCompile = int (*)(CompilerExternal* handle, _SC_HWSHADER* records[2],
                                    const _SC_SRCSHADER* source, int pairMode);
extern TolviBackEndCompile g_tolviBackEndCompile;
int TolviCompileWithBackEnd(CompilerExternal* handle, _SC_HWSHADER* records[2],
                            const _SC_SRCSHADER* source, int pairMode);

// The back-end option words for the flag bits of `laterGenFlags` (option n is
// bit n % 32 of word n / 32); other bits set nothing.
uint32_t* TolviSetSCOptions(uint32_t* optionWords, uint32_t laterGenFlags);
// Option set by the vertex compile when bit 6 of the rotation word is set.
inline constexpr uint32_t kTolviVsPosRotationOption = 84;

// 1 success, 0 failure with the program's status set.
uint32_t TolviCompileVertexShader(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle linker,
                                  sclProgram* program, ILProgramInfo& info,
                                  const sclCompilerParams& params, cmArray<int>* attributeUsage,
                                  cmArray<int>* varyingUsage);
uint32_t TolviCompileFragmentShader(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params);
// The stage processing calls the two compiles above through these pointers,
// so that a test can see the status a compile leaves before the stage
// processing turns a failure into status 1.
using TolviVertexStageCompile = decltype(&TolviCompileVertexShader);
using TolviFragmentStageCompile = decltype(&TolviCompileFragmentShader);
extern TolviVertexStageCompile g_tolviVertexStageCompile;
extern TolviFragmentStageCompile g_tolviFragmentStageCompile;

// Linker-data fillers.
uint32_t TolviSetProgramLinkerData(_linker_data2_t* data, uint32_t vertexConstantLimit,
                                   uint32_t fragmentConstantLimit, const sclProgram* vertex,
                                   const sclProgram* fragment);
// 1 success, 0 failure.
uint32_t TolviSetAttributeInfos(_sh_attribute_info_t* attributes,
                                _sh_varying_vector_info_t* varyingVectors,
                                uint32_t varyingVectorCount, uint32_t variant, uint32_t count,
                                const ShAttributeInfo* records, const _SC_HWSHADER* vertexRecord,
                                const int32_t* attributeMap, uint32_t targetWord);
// 1 success, 0 failure.
uint32_t TolviSetVaryingInfos(_sh_varying_info_t* varyings, _sh_varying_info_t** elements,
                              uint32_t count, uint32_t* elementCount,
                              const ShVaryingInfo* records, const _SC_HWSHADER* vertexRecord,
                              const int32_t* attributeMap, const int32_t* varyingMap);
// One vector per fragment input of usage 6 or 25, into `vectors` with room
// for `capacity`; corrects the pixel record's selectors where they read what
// the vertex output does not write. 1 success, 0 when more vectors are needed
// than there is room for.
uint32_t TolviSetVaryingVectorInfos(_sh_varying_vector_info_t* vectors, uint32_t capacity,
                                    uint32_t* count, const _SC_HWSHADER* vertexRecord,
                                    _SC_HWSHADER* pixelRecord, uint32_t unused);
// 0 success, -1 failure.
int32_t TolviSetupVertexStreamAndCntl(_sh_code_stream_t* stream, _sh_vertex_cntl_t* cntl,
                                      const _sh_varying_vector_info_t* varyingVectors,
                                      uint32_t varyingVectorCount, const _SC_HWSHADER* record,
                                      uint32_t variantKind, uint32_t targetWord);
int32_t TolviSetupFragmentStreamAndCntl(_sh_code_stream_t* stream, _sh_fragment_cntl_t* cntl,
                                        uint32_t* fragmentFlags, uint32_t varyingVectorCount,
                                        const ShOutputInfo* outputs, uint32_t outputCount,
                                        const _SC_HWSHADER* pixelRecord,
                                        const _SC_HWSHADER* firstVertexRecord,
                                        uint32_t variantKind, uint32_t targetWord);
int32_t TolviSetupVertexPatchInfo(_sh_vertex_patch** patches, uint32_t* count,
                                  const _linker_data2_t* data, const _SC_HWSHADER* record);
// One sampler entry (and with `makeUniform` its uniform); `*unit` advances by
// the units the sampler's type takes. 0 success, -1 failed copy.
int32_t TolviSetSamplerInfo(_sh_sampler_info_t* entry, _sh_uniform_info_t* uniform,
                            const ShSamplerInfo& record, bool vertexEntry, bool fragmentEntry,
                            uint32_t* unit, bool makeUniform);
// 0 success, -1 failure; may reallocate `*samplers` and change `*count`.
int32_t TolviSetSamplerInfos(_sh_sampler_info_t** samplers, _sh_uniform_info_t* samplerUniforms,
                             uint32_t* count, const ShSamplerInfo* records);
int32_t TolviSetFsOutputInfos(_sh_output_info_t* outputs, uint32_t count,
                              const ShOutputInfo* records);
// 1; 0 when either is null.
uint32_t TolviSetShaderStats(_sh_stats_t* stats, const _SC_HWSHADER* record);
// True for target word 4 when a vertex output forwards an attribute.
bool isShaderVSBypassable(const _SC_HWSHADER* vertexRecord, uint32_t targetWord);
// The bypass mask and register of `column` of the attribute's variant, from
// the first forwarding generic output at `ilRegister` with a bypassed vector.
void FillVSBypass(_sh_attribute_info_t* attribute, const _SC_HWSHADER* vertexRecord,
                  const _sh_varying_vector_info_t* vectors, int32_t ilRegister,
                  uint32_t vectorCount, uint32_t variant, uint32_t column);
// Releases a later-generation hardware record (the pixel layout for variant
// kinds 5 and 6, the vertex layout otherwise); null does nothing.
void TolviFreeHardwareShader(_SC_HWSHADER* record, uint32_t variantKind);

// With logToFiles: the source record (when given) and the listing of the
// record's code appended to the vertex log, then for a pair "Binning VS:" and
// the binning record's listing; the fragment version to the fragment log.
void TolviLogVsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                        const _SC_SRCSHADER* source, const _SC_HWSHADER* record,
                        const _SC_HWSHADER* binning);
void TolviLogFsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                        const _SC_SRCSHADER* source, const _SC_HWSHADER* record);

// The hardware part of the cache-hit logging for instruction set 15 or 16:
// the records rebuilt from the cached linker data and their listings logged.
void TolviLogHwShaders(uint32_t instructionSet, CompilerExternal* backEndHandle,
                       const sclCompilerParams& params);
