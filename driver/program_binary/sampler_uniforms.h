// Number of uniform records that stand for the samplers of linker data. The
// later generation splits a sampler used by both stages into two consecutive
// sampler entries with one name and one uniform record, so every entry whose
// name equals the previous entry's (both non-null) adds none. The writer, the
// reader and the release of linker data all count with this one rule.
#pragma once

#include <cstdint>

#include "include/linker_data.h"

namespace vx {

int32_t SamplerUniformCount(const _sh_sampler_info_t* samplers, int32_t num_samplers);

}  // namespace vx
