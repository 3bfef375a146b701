// The reader's section readers, run by tvx_load_program_binary between the
// header and the trailer over one cursor.
#pragma once

#include <cstdint>

#include "driver/program_binary/read_cursor.h"
#include "include/linker_data.h"
#include "platform/pvx.h"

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

// A zero-filled array of `count` records stored through `out`; a count below 1
// stores null. False (with error 1) when the allocation fails.
template <class T>
bool AllocateArray(ProgramBinReadBuffer_* c, T** out, int64_t count) {
  *out = nullptr;
  if (count <= 0) return true;
  *out = static_cast<T*>(os_calloc(1, static_cast<size_t>(count) * sizeof(T)));
  if (*out != nullptr) return true;
  c->error = kReadOutOfMemory;
  return false;
}

void read_uniform_info(ProgramBinReadBuffer_* c, _sh_uniform_info_t* record, uint32_t* flag_out);
void program_binary_read_constants(ProgramBinReadBuffer_* c, int32_t count,
                                   _sh_constant_info_t** out);
// Program-level sections: attributes to uniform blocks.
void ReadProgramSections(ReadContext& ctx);
// Vertex and fragment shader sections, then the transform-feedback varyings.
void ReadShaderSections(ReadContext& ctx);
void program_bin_read_fragment_shaders(ProgramBinReadBuffer_* c, _linker_data2_t* d);

}  // namespace vx::program_binary
