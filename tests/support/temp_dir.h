// A fresh temporary directory for one test, removed with its content.
#pragma once

#include <string>

namespace vxtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points VORNIX_GPU_DIR at a temporary directory while in scope.
class GpuDirScope {
 public:
  GpuDirScope();
  ~GpuDirScope();
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// Number of open file descriptors of this process.
int OpenDescriptorCount();

}  // namespace vxtest
