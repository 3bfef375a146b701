// Field-by-field comparison of two linker data records, as the program
// binary must restore them: names by content (empty and null alike), arrays by
// their counts, pointer lists by which record they point at.
#pragma once

#include "include/linker_data.h"

namespace vxtest {

void ExpectSameLinkerData(const _linker_data2_t& want, const _linker_data2_t& got);

}  // namespace vxtest
