#include "driver/kvask_fillers.h"

#include "platform/pvx.h"

uint32_t KvaskSetProgramLinkerData(_linker_data2_t*, const sclProgram*, const sclProgram*) {
  return 1;
}
uint32_t KvaskSetAttributeInfos(_sh_attribute_info_t*, uint32_t, const ShAttributeInfo*,
                                const _SC_ZENTHOVSHWSHADER*, const int32_t*) {
  return 0;
}
uint32_t KvaskSetVaryingInfos(_sh_varying_info_t*, uint32_t, const ShVaryingInfo*,
                              const _SC_ZENTHOVSHWSHADER*, const int32_t*, const int32_t*) {
  return 0;
}
int32_t KvaskSetupVertexStreamAndCntl(_sh_code_stream_t*, _sh_vertex_cntl_t*,
                                      const _SC_ZENTHOVSHWSHADER*, uint32_t) {
  return -1;
}
int32_t KvaskSetupFragmentStreamAndCntl(_sh_code_stream_t*, _sh_fragment_cntl_t*, uint32_t*,
                                        const _SC_ZENTHOPSHWSHADER*, uint32_t) {
  return -1;
}
int32_t KvaskSetupVertexPatchInfo(_sh_vertex_patch**, uint32_t*, const _linker_data2_t*,
                                  const _SC_ZENTHOVSHWSHADER*) {
  return -1;
}
int32_t KvaskSetSamplerInfos(_sh_sampler_info_t*, _sh_uniform_info_t*, uint32_t,
                             const ShSamplerInfo*) {
  return -1;
}
int32_t KvaskSetFsOutputInfos(_sh_output_info_t*, uint32_t, const ShOutputInfo*) { return -1; }
void KvaskFreeHardwareShader(_SC_HWSHADER* record, uint32_t) { os_free(record); }
