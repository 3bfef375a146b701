// IL text printer: prints an IL token stream as IL assembly text, one line per
// statement, through the caller's print callback.
#ifndef VORNIX_INCLUDE_IL_DISASSEMBLE_SHADER_H
#define VORNIX_INCLUDE_IL_DISASSEMBLE_SHADER_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The print function: user pointer, prefix text (always empty from the printer),
// format and its arguments. The printer hands every finished line over as the
// format "%s" with the line as the only argument.
typedef void (*ILPrintCallback)(void* user, const char* prefix, const char* format, va_list args);

// Prints `count` 32-bit tokens starting at `tokens` through the first entry of
// `table`, with `user` handed to it unchanged. `count` is the number of tokens,
// not of bytes: a caller that holds the stream's size in bytes passes it divided
// by 4. Prints nothing when `count` is 0 or `tokens` or `table` is null. The
// printer reads no token at or past tokens + count.
__attribute__((visibility("default"))) void ILDisassembleShader(void* user, const uint32_t* tokens,
                                                                uint32_t count,
                                                                const ILPrintCallback* table);

#ifdef __cplusplus
}
#endif

#endif  // VORNIX_INCLUDE_IL_DISASSEMBLE_SHADER_H
