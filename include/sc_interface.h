// IL-level compiler interface: the client callbacks and the records exchanged
// with clients of the back end (the driver layer is one such client).
#ifndef VORNIX_INCLUDE_SC_INTERFACE_H
#define VORNIX_INCLUDE_SC_INTERFACE_H

#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Client callbacks. Every callback takes the client context first. The back end
// itself only calls allocate (which must return zero-filled storage) and free;
// the others are required or kept but never called.
typedef void* (*SC_ALLOCATE_FUNC)(void* context, uint32_t size);
typedef int (*SC_FREE_FUNC)(void* context, void* pointer);
typedef int (*SC_QUERY_REGISTRY_FUNC)(void* context, const char* key, uint32_t* value);
typedef void (*SC_PRINT_FUNC)(void* context, const char* text, const char* format, va_list args);
typedef void* (*SC_OPEN_FILE_FUNC)(void* context, const char* name, uint32_t mode);
typedef bool (*SC_CLOSE_FILE_FUNC)(void* context, void* file);
typedef uint32_t (*SC_WRITE_FILE_FUNC)(void* context, void* file, const void* buffer, uint32_t size,
                                       uint32_t count);
typedef uint32_t (*SC_READ_FILE_FUNC)(void* context, void* file, void* buffer, uint32_t size);
typedef void* (*SC_ALLOCATE_SHADER_MEMORY_FUNC)(void* context, uint32_t size, void* pointer);

#ifdef __cplusplus
}
#endif

#endif  // VORNIX_INCLUDE_SC_INTERFACE_H
