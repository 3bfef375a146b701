#include "platform/debug_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/pvx.h"

namespace pvx {

bool MapDebugPath(const char* path, char* out, size_t size) {
  const size_t prefix = sizeof kGpuDir - 1;
  const char* dir = std::getenv("VORNIX_GPU_DIR");
  if (dir && *dir && std::strncmp(path, kGpuDir, prefix) == 0) {
    int n = std::snprintf(out, size, "%s/%s", dir, path + prefix);
    return n >= 0 && static_cast<size_t>(n) < size;
  }
  return os_strlcpy(out, path, size) < size;
}

FILE* OpenFileForWrite(const char* path, bool append) {
  char host[4096];
  if (!MapDebugPath(path, host, sizeof host)) return nullptr;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = open(host, flags, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, append ? "a" : "w");
  if (!f) close(fd);
  return f;
}

char* ReadRegularFile(const char* path, size_t cap, size_t* size) {
  char host[4096];
  if (size) *size = 0;
  if (!MapDebugPath(path, host, sizeof host)) return nullptr;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = open(host, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  char* buf = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= cap) {
    size_t want = static_cast<size_t>(st.st_size);
    buf = static_cast<char*>(os_malloc(want + 1));
    size_t got = 0;
    while (buf && got < want) {
      ssize_t r = read(fd, buf + got, want - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    if (buf && got == want) {
      buf[got] = '\0';
      if (size) *size = got;
    } else {
      os_free(buf);
      buf = nullptr;
    }
  }
  close(fd);
  return buf;
}

bool IsSafePathComponent(const char* name) {
  return name && *name && std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

}  // namespace pvx
