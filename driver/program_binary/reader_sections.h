// The reader's section readers, run by tvx_load_program_binary between the
// header and the trailer over one cursor.
#pragma once

#include <cstdint>

#include "driver/program_binary/read_cursor.h"
#include "include/linker_data.h"

namespace vx::program_binary {

struct ReadContext {
  ProgramBinReadBuffer_* cursor;
  _linker_data2_t* data;
  int* attribute_ints;
  // Entries that active_uniforms has room for; every append is checked against it.
  uint64_t active_capacity;
};

// True when `count` records of at least `min_size` bytes each fit in the bytes
// left; otherwise sets the cursor's error. A negative count never fits.
bool CountFits(ProgramBinReadBuffer_* c, int64_t count, uint64_t min_size);

void read_uniform_info(ProgramBinReadBuffer_* c, _sh_uniform_info_t* record, uint32_t* flag_out);
void program_binary_read_constants(ProgramBinReadBuffer_* c, int32_t count,
                                   _sh_constant_info_t** out);
// Program-level sections: attributes to uniform blocks.
void ReadProgramSections(ReadContext& ctx);
// Vertex and fragment shader sections, then the transform-feedback varyings.
void ReadShaderSections(ReadContext& ctx);
void program_bin_read_fragment_shaders(ProgramBinReadBuffer_* c, _linker_data2_t* d);

}  // namespace vx::program_binary
