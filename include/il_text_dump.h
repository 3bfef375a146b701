// The driver layer's IL text dump: an IL token stream printed as IL assembly
// text into an open file.
#ifndef VORNIX_INCLUDE_IL_TEXT_DUMP_H
#define VORNIX_INCLUDE_IL_TEXT_DUMP_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Prints the IL text of `count` tokens (a count of tokens, not bytes) to `file`
// when `tokens` is not null and `count` is not 0, then flushes the file. A null
// file is ignored.
__attribute__((visibility("default"))) void zr_dumpIL(const uint32_t* tokens, uint32_t count,
                                                      FILE* file);
// The same function under its second name.
__attribute__((visibility("default"))) void xyz(const uint32_t* tokens, uint32_t count,
                                                FILE* file);

#ifdef __cplusplus
}
#endif

#endif  // VORNIX_INCLUDE_IL_TEXT_DUMP_H
