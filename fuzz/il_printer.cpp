// Prints random and mutated IL token streams. The tokens are copied into a heap
// block of exactly their size, so any read past the end of the stream is caught
// by the address sanitizer; the printed text is formatted and then discarded.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "il_disassemble_shader.h"

namespace {

void Discard(void* user, const char* prefix, const char* format, va_list args) {
  char buf[1024];
  vsnprintf(buf, sizeof(buf), format, args);
  (void)user;
  (void)prefix;
}

const ILPrintCallback kTable[1] = {&Discard};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = size / 4;
  if (count == 0 || count > 0xFFFFFFFFu) return 0;
  uint32_t* tokens = static_cast<uint32_t*>(malloc(count * 4));
  if (tokens == nullptr) return 0;
  memcpy(tokens, data, count * 4);
  ILDisassembleShader(nullptr, tokens, (uint32_t)count, kTable);
  free(tokens);
  return 0;
}
