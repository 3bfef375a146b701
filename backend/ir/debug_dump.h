// Text dumps of the IL-level interface: a source shader record, and thin
// wrappers that hand IL streams to the IL printer and hardware shader records to
// the target's disassembler and record dumps. All text goes through the
// client's print callback, passed as a table whose first entry is the callback.
#pragma once

#include <cstdint>

#include "sc_interface.h"

using PrintCallback = SC_PRINT_FUNC;

// Calls printCallbacks[0] with the context, an empty text, the format and the
// arguments.
void DumpPrint(void* context, const PrintCallback* printCallbacks, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void DumpSrcShaderData(void* context, const _SC_SRCSHADER* src,
                       const PrintCallback* printCallbacks);
void DumpILShader(void* context, const uint32_t* tokens, uint32_t count,
                  const PrintCallback* printCallbacks);
void DumpHwShader(void* context, const _SC_HWSHADER* hw, const void* code, const void* fourth,
                  const PrintCallback* printCallbacks);
void DumpHwShaderData(void* context, const _SC_HWSHADER* hw, const PrintCallback* printCallbacks);
void DumpHwFetchShader();

// The shader type of the record's IL version token; 1 (pixel) without a stream
// of at least two tokens.
uint32_t GetShaderType(const _SC_SRCSHADER* src);

// The value formatted with "%f" into buffer (at most size bytes, terminated).
char* ShFloatToString(float value, uint32_t size, char* buffer);

// The target's listings (machine code, vertex and pixel record data).
void DumpHwShaderCode(void* context, const _SC_HWSHADER* hw, const void* code,
                      const PrintCallback* printCallbacks);
int DumpVSDataZentho(void* context, const _SC_HWSHADER* record,
                     const PrintCallback* printCallbacks);
int DumpPSDataZentho(void* context, const _SC_HWSHADER* record,
                     const PrintCallback* printCallbacks);
