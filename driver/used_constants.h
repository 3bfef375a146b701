// The table of used constants of a compiled stage: the hardware record's
// literal, internal and absolute constants condensed into one entry per
// register (and addressing), as the driver loads them at draw time.
#pragma once

#include <stdint.h>

#include "driver/scl_state.h"
#include "include/linker_data.h"
#include "include/sc_interface.h"

// Fills a new os_malloc'd table (null when no constants) and its count from
// `record`, and `tfMetadata` with the transform-feedback constants. 1, or 0
// when the table cannot be allocated.
uint32_t DetermineConstantsUsed(sclState* state, const _SC_HWSHADER* record, sclProgram* program,
                                _sh_constant_info_t** table, uint32_t* count, uint32_t isVertex,
                                _sh_tf_constant_metadata_t* tfMetadata);

// Enters one constant component: updates every matching entry (register and
// addressing; names 5 and 6 also the component) or appends one. The table
// must have room for one more entry.
void SetConstantComponent(_sh_constant_info_t* table, uint32_t* count,
                          const _SC_INTERNAL_CONSTANT& element, uint32_t value, uint32_t dataType,
                          uint32_t addressing, uint32_t name);
