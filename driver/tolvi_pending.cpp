// The later generation until it has a back end: its stage compiles fail (the
// vertex compile with status 2, the fragment compile with status 3), its
// linker-data fillers report failure, its hardware-shader logging writes
// nothing, and no record of it is ever made, so its release only frees.
#include "driver/tolvi_generation.h"
#include "platform/pvx.h"

// Fixed answers that read neither programs nor records, apart from the release, which hands its
// record to `os_free`. The two compiles store a status in the program before they return 0. Two
// fillers do not report failure: the program linker data returns 1, and the patch filler returns 0
// with an empty list.
uint32_t TolviCompileVertexShader(sclState*, const __GLKYVILStream&, CompilerExternal*, ShHandle,
                                  sclProgram* program, ILProgramInfo&, const sclCompilerParams&,
                                  cmArray<int>*, cmArray<int>*) {
  program->status = 2;
  return 0;
}

// Only `status` is written; the log, the IL and the variant chain stay as the caller passed them.
uint32_t TolviCompileFragmentShader(sclState*, const __GLKYVILStream&, CompilerExternal*,
                                    sclProgram* program, ILProgramInfo&,
                                    const sclCompilerParams&) {
  program->status = 3;
  return 0;
}

// `data` is left untouched, so it keeps what the caller put there.
uint32_t TolviSetProgramLinkerData(_linker_data2_t*, uint32_t, uint32_t, const sclProgram*,
                                   const sclProgram*) {
  return 1;
}

uint32_t TolviSetAttributeInfos(_sh_attribute_info_t*, _sh_varying_vector_info_t*, uint32_t,
                                uint32_t, uint32_t, const ShAttributeInfo*, const _SC_HWSHADER*,
                                const int32_t*, uint32_t) {
  return 0;
}

uint32_t TolviSetVaryingInfos(_sh_varying_info_t*, _sh_varying_info_t** elements, uint32_t,
                              uint32_t* elementCount, const ShVaryingInfo*, const _SC_HWSHADER*,
                              const int32_t*, const int32_t*) {
  // Both outputs are optional and are emptied before the failing return, so a cleanup that goes by
  // pointer and count finds nothing.
  if (elements != nullptr) *elements = nullptr;
  if (elementCount != nullptr) *elementCount = 0;
  return 0;
}

void TolviSetVaryingVectorInfos(_sh_varying_vector_info_t*, uint32_t, uint32_t* count,
                                const _SC_HWSHADER*, _SC_HWSHADER*, uint32_t) {
  if (count != nullptr) *count = 0;
}

// The signed fillers signal failure with -1 and the unsigned ones with 0, so a caller cannot share
// one test between them.
int32_t TolviSetupVertexStreamAndCntl(_sh_code_stream_t*, _sh_vertex_cntl_t*,
                                      const _sh_varying_vector_info_t*, uint32_t,
                                      const _SC_HWSHADER*, uint32_t, uint32_t) {
  return -1;
}

int32_t TolviSetupFragmentStreamAndCntl(_sh_code_stream_t*, _sh_fragment_cntl_t*, uint32_t*,
                                        uint32_t, const ShOutputInfo*, uint32_t,
                                        const _SC_HWSHADER*, const _SC_HWSHADER*, uint32_t,
                                        uint32_t) {
  return -1;
}

// The later generation has no vertex patches.
int32_t TolviSetupVertexPatchInfo(_sh_vertex_patch** patches, uint32_t* count,
                                  const _linker_data2_t*, const _SC_HWSHADER*) {
  *patches = nullptr;
  *count = 0;
  // Success with no patches; both pointers were written without a null test and must be valid.
  return 0;
}

int32_t TolviSetSamplerInfos(_sh_sampler_info_t**, _sh_uniform_info_t*, uint32_t*,
                             const ShSamplerInfo*) {
  // `*samplers` and `*count` keep the caller's values.
  return -1;
}

int32_t TolviSetFsOutputInfos(_sh_output_info_t*, uint32_t, const ShOutputInfo*) { return -1; }

uint32_t TolviSetShaderStats(_sh_stats_t*, const _SC_HWSHADER*) { return 0; }

void TolviFreeHardwareShader(_SC_HWSHADER* record, uint32_t) { os_free(record); }

void TolviLogHwShaders(uint32_t, CompilerExternal*, const sclCompilerParams&) {}
