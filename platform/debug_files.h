// Debugging files under "/data/vendor/gpu/". On a host build that prefix maps to
// the directory named by VORNIX_GPU_DIR when it is set.
#pragma once

#include <cstddef>
#include <cstdio>

namespace pvx {

inline constexpr const char kGpuDir[] = "/data/vendor/gpu/";

// Writes the host path of `path` into `out` (size `size`). Paths under the
// debugging prefix are redirected; others are copied. False when it does not fit.
bool MapDebugPath(const char* path, char* out, size_t size);

// Opens a file for writing (truncating, or appending when `append`) without
// following a symbolic link, creating it with mode 0600. Null on failure.
FILE* OpenFileForWrite(const char* path, bool append);

// Reads a whole regular file of at most `cap` bytes into an os_malloc'd buffer
// with a NUL after the last byte; `*size` gets the byte count. Directories,
// FIFOs, devices and larger files fail. The descriptor is always closed.
char* ReadRegularFile(const char* path, size_t cap, size_t* size);

// True when `name` is safe as one path component taken from a settings record:
// non-empty, no '/', and no "..".
bool IsSafePathComponent(const char* name);

}  // namespace pvx
