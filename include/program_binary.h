// Program binary: saves one linked program's linker data, with one integer per
// attribute and two strings of the caller, as a flat byte container, and
// restores it without compiling. Also the release of linker data, which the
// reader's caller uses whatever the load's result.
#pragma once

#include <stdint.h>

#include "linker_data.h"

#define VX_PROGRAM_BINARY_EXPORT __attribute__((visibility("default")))

extern "C" {

// Checksum of `length` bytes at `data` (the binary's word at offset 4 covers
// the bytes from offset 8 to the end).
VX_PROGRAM_BINARY_EXPORT uint32_t __program_binary_hash(const void* data, uint32_t length);

// Writes `linker_data` (with `attribute_ints[a]` stored beside attribute a and
// the two strings, null stored as "") into a new binary. On success answers 0
// with the binary in *out_binary and its size in *out_size; answers -1 with
// null and 0 when the result cannot be allocated. Updates the `block_index` of
// the active members of every listed uniform block to the block's list position.
VX_PROGRAM_BINARY_EXPORT int tvx_build_program_binary(_linker_data2_t* linker_data,
                                                      const int* attribute_ints,
                                                      const char* string1, const char* string2,
                                                      uint32_t* out_size, void** out_binary);

// Frees a binary made by tvx_build_program_binary.
VX_PROGRAM_BINARY_EXPORT void tvx_destroy_program_binary(void* binary);

// Reads a binary back into new linker data. Answers 0 when it was read
// completely, 1 when the record or its active-uniform list cannot be
// allocated, 2 for anything else (damaged, cut, hostile or out of memory
// inside a section). *out_linker_data receives the record as far as it was
// filled and must be released with __free_linker_data whenever it is not
// null, whatever the result; the two strings (null when stored empty) are the
// caller's to os_free. `attribute_ints` has room for `max_attributes` entries.
VX_PROGRAM_BINARY_EXPORT int tvx_load_program_binary(uint32_t size, const void* data,
                                                     _linker_data2_t** out_linker_data,
                                                     int max_attributes, int* attribute_ints,
                                                     char** out_string1, char** out_string2);

// Releases linker data and everything it owns; null does nothing.
VX_PROGRAM_BINARY_EXPORT void __free_linker_data(_linker_data2_t* linker_data);

}  // extern "C"
