#include "driver/used_constants.h"

uint32_t DetermineConstantsUsed(sclState*, const _SC_HWSHADER*, sclProgram*,
                                _sh_constant_info_t** table, uint32_t* count, uint32_t,
                                _sh_tf_constant_metadata_t*) {
  *table = nullptr;
  *count = 0;
  return 0;
}
void SetConstantComponent(_sh_constant_info_t*, uint32_t*, const _SC_INTERNAL_CONSTANT&, uint32_t,
                          uint32_t, uint32_t, uint32_t) {}
