/*
 * Manages temporary directories and the environment variable that points at one, and counts open
 * descriptors through /proc/self/fd.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vxtest {

TempDir::TempDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/vornix-test-XXXXXX";
  // mkdtemp fills in the X characters in place, so it needs a writable buffer; on failure path_ is
  // empty and the destructor removes nothing.
  char* p = mkdtemp(tmpl.data());
  path_ = p ? p : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

GpuDirScope::GpuDirScope() { setenv("VORNIX_GPU_DIR", dir_.path().c_str(), 1); }

GpuDirScope::~GpuDirScope() { unsetenv("VORNIX_GPU_DIR"); }

int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
    n -= 3;  // ".", ".." and the directory's own descriptor
  }
  return n;
}

}  // namespace vxtest
