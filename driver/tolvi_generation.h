// The later generation's (chips 55 and 100) stage compile, linker-data
// fillers and hardware-shader logging. This library has no back end for that
// generation: its compiles fail, its fillers report failure and its logging
// writes nothing.
#pragma once

#include <stdint.h>

#include "driver/compiler_params.h"
#include "driver/il_program_info.h"
#include "driver/scl_state.h"
#include "include/linker_data.h"
#include "include/sc_interface.h"
#include "include/sh_link_records.h"

// 1 success, 0 failure with the program's status set.
uint32_t TolviCompileVertexShader(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle linker,
                                  sclProgram* program, ILProgramInfo& info,
                                  const sclCompilerParams& params, cmArray<int>* attributeUsage,
                                  cmArray<int>* varyingUsage);
uint32_t TolviCompileFragmentShader(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params);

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
void TolviSetVaryingVectorInfos(_sh_varying_vector_info_t* vectors, uint32_t unused0,
                                uint32_t* count, const _SC_HWSHADER* vertexRecord,
                                _SC_HWSHADER* pixelRecord, uint32_t unused1);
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
// 0 success, -1 failure; may reallocate `*samplers` and change `*count`.
int32_t TolviSetSamplerInfos(_sh_sampler_info_t** samplers, _sh_uniform_info_t* samplerUniforms,
                             uint32_t* count, const ShSamplerInfo* records);
int32_t TolviSetFsOutputInfos(_sh_output_info_t* outputs, uint32_t count,
                              const ShOutputInfo* records);
// 1; 0 when either is null.
uint32_t TolviSetShaderStats(_sh_stats_t* stats, const _SC_HWSHADER* record);
// Releases a later-generation hardware record; null does nothing.
void TolviFreeHardwareShader(_SC_HWSHADER* record, uint32_t variantKind);

// The hardware part of the cache-hit logging for instruction set 15 or 16.
void TolviLogHwShaders(uint32_t instructionSet, CompilerExternal* backEndHandle,
                       const sclCompilerParams& params);
