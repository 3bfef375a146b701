// Record writers shared by the program-level part of the writer and its shader
// sections.
#pragma once

#include <cstdint>

#include "driver/program_binary/output_buffer.h"
#include "include/linker_data.h"

namespace vx::program_binary {

// Writes the whole binary; false when the buffer could not grow.
bool generate_program_binary(OutputBuffer& b, _linker_data2_t& d, const int* attribute_ints,
                             const char* string1, const char* string2);
void add_uniform_info(OutputBuffer& b, const _sh_uniform_info_t& u, uint32_t flag);
void program_binary_append_constants(OutputBuffer& b, int32_t count,
                                     const _sh_constant_info_t* constants);
void program_bin_add_vertex_shaders(OutputBuffer& b, const _linker_data2_t& d);
void program_bin_add_fragment_shaders(OutputBuffer& b, const _linker_data2_t& d);

}  // namespace vx::program_binary
