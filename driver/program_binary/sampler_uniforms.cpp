#include "driver/program_binary/sampler_uniforms.h"

#include "platform/pvx.h"

namespace vx {

int32_t SamplerUniformCount(const _sh_sampler_info_t* samplers, int32_t num_samplers) {
  if (num_samplers < 1) return 0;
  int32_t n = num_samplers;
  if (samplers == nullptr) return n;
  for (int32_t s = 1; s < num_samplers; ++s) {
    const char* a = samplers[s - 1].name;
    const char* b = samplers[s].name;
    if (a != nullptr && b != nullptr && os_strcmp(a, b) == 0) --n;
  }
  return n;
}

}  // namespace vx
