// Our stand-in for the platform system library (libpvx): memory, string and
// system-log services with the names and results the library expects.
#pragma once

#include <cstdarg>
#include <cstddef>

extern "C" {

// Memory.
void* os_malloc(size_t size);
void* os_calloc(size_t count, size_t size);
void* os_realloc(void* p, size_t size);
void os_free(void* p);
void* os_memcpy(void* dst, const void* src, size_t n);
void* os_memset(void* dst, int value, size_t n);

// Strings. os_strlcpy and os_strlcat return the length of the string they
// tried to create (BSD semantics), so a result >= size means truncation.
size_t os_strlen(const char* s);
int os_strcmp(const char* a, const char* b);
int os_strncmp(const char* a, const char* b, size_t n);
size_t os_strlcpy(char* dst, const char* src, size_t size);
size_t os_strlcat(char* dst, const char* src, size_t size);
char* os_strtok_r(char* s, const char* delim, char** save);
unsigned long os_strtoul(const char* s, char** end, int base);
double os_atof(const char* s);
int os_snprintf(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// System log. One line per message on standard error:
// "Vornix-SC" style tag, level, source line, function, formatted message.
void os_alog(int level, const char* tag, const char* file, int line, const char* function,
             const char* format, ...) __attribute__((format(printf, 6, 7)));

}  // extern "C"

namespace pvx {

// Accounts for an allocation that the caller serves from blocks it kept for
// reuse instead of asking os_malloc: it counts as one os_malloc call of `size`
// bytes, so that injected allocation failures and the call counts of the
// test hooks see the same calls with or without such a cache. False when
// this call is the one made to fail.
bool AdmitReusedAllocation(size_t size);

}  // namespace pvx
