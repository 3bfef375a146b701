// The chip-50 fillers of the linker data: program words, attributes,
// varyings, samplers, fragment outputs, code streams with their control
// records and the vertex-fetch patches, from the linker's records and the
// Zentho hardware records of the compiled programs.
#pragma once

#include <stdint.h>

#include "driver/scl_state.h"
#include "driver/stage_il_processing.h"
#include "include/linker_data.h"
#include "include/sc_interface.h"
#include "include/sh_link_records.h"

// An os_malloc'd copy of `text` with its NUL; null for null and when the copy
// cannot be allocated.
char* CopyLinkerText(const char* text);

uint32_t KvaskSetProgramLinkerData(_linker_data2_t* data, const sclProgram* vertex,
                                   const sclProgram* fragment);
// `map` is the vertex program's attribute usage table (33 entries). An
// attribute without a map entry gets registers and location -1. 1 success, 0
// allocation failure.
uint32_t KvaskSetAttributeInfos(_sh_attribute_info_t* attributes, uint32_t count,
                                const ShAttributeInfo* records,
                                const _SC_ZENTHOVSHWSHADER* vertexRecord, const int32_t* map);
// `varyingMap` is the vertex program's varying usage table; a varying without
// a map entry gets slot -1. The attribute map is not used. 1 success, 0
// allocation failure.
uint32_t KvaskSetVaryingInfos(_sh_varying_info_t* varyings, uint32_t count,
                              const ShVaryingInfo* records,
                              const _SC_ZENTHOVSHWSHADER* vertexRecord, const int32_t* attributeMap,
                              const int32_t* varyingMap);
// 0 success, -1 allocation failure.
int32_t KvaskSetupVertexStreamAndCntl(_sh_code_stream_t* stream, _sh_vertex_cntl_t* cntl,
                                      const _SC_ZENTHOVSHWSHADER* record, uint32_t variantKind);
int32_t KvaskSetupFragmentStreamAndCntl(_sh_code_stream_t* stream, _sh_fragment_cntl_t* cntl,
                                        uint32_t* fragmentFlags,
                                        const _SC_ZENTHOPSHWSHADER* record, uint32_t variantKind);
int32_t KvaskSetupVertexPatchInfo(_sh_vertex_patch** patches, uint32_t* count,
                                  const _linker_data2_t* data,
                                  const _SC_ZENTHOVSHWSHADER* record);
int32_t KvaskSetSamplerInfos(_sh_sampler_info_t* samplers, _sh_uniform_info_t* samplerUniforms,
                             uint32_t count, const ShSamplerInfo* records);
int32_t KvaskSetFsOutputInfos(_sh_output_info_t* outputs, uint32_t count,
                              const ShOutputInfo* records);
// Deletes a hardware record as one object; null does nothing.
void KvaskFreeHardwareShader(_SC_HWSHADER* record, uint32_t variantKind);
