/*
 * Checks that debug file paths under /data/vendor/gpu land in a temporary directory and that
 * opening, reading and path checks refuse what they should. Tests that touch files create a
 * GpuDirScope first, pass the fixed prefix to the pvx calls, and plant or inspect the same files
 * through scope.dir(). Buffers from ReadRegularFile go back through os_free.
 */
#include "platform/debug_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/pvx.h"
#include "support/temp_dir.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the text is flushed and closed
// before the caller goes on.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(DebugFiles, WriteUnderGpuDirCreatesPrivateFile) {
  vxtest::GpuDirScope scope;
  FILE* f = pvx::OpenFileForWrite("/data/vendor/gpu/a.txt", false);
  ASSERT_NE(f, nullptr);
  std::fputs("hello", f);
  std::fclose(f);
  struct stat st;
  ASSERT_EQ(stat(scope.dir().file("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // With true the file is appended to: 5 bytes of "hello" plus 6 of " world" give the 11 read back
  // below.
  f = pvx::OpenFileForWrite("/data/vendor/gpu/a.txt", true);
  ASSERT_NE(f, nullptr);
  std::fputs(" world", f);
  std::fclose(f);
  size_t n = 0;
  char* text = pvx::ReadRegularFile("/data/vendor/gpu/a.txt", 100, &n);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello world");
  EXPECT_EQ(n, 11u);
  os_free(text);
}

TEST(DebugFiles, SymlinkIsRefusedForWriting) {
  vxtest::GpuDirScope scope;
  std::string target = scope.dir().file("target.txt");
  WriteFile(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), scope.dir().file("link.txt").c_str()), 0);
  // Following the link with false would have emptied the target, so its unchanged "keep" shows it
  // was not opened.
  EXPECT_EQ(pvx::OpenFileForWrite("/data/vendor/gpu/link.txt", false), nullptr);
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
}

TEST(DebugFiles, ReadRefusesNonRegularAndOversizedFilesWithoutLeakingDescriptors) {
  vxtest::GpuDirScope scope;
  ASSERT_EQ(mkdir(scope.dir().file("dir").c_str(), 0700), 0);
  // The fifo has no writer, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo(scope.dir().file("fifo").c_str(), 0600), 0);
  WriteFile(scope.dir().file("big.txt"), std::string(101, 'x'));
  WriteFile(scope.dir().file("exact.txt"), std::string(100, 'y'));
  // Counted after the fixtures exist, so a difference at the end comes from the reads.
  int before = vxtest::OpenDescriptorCount();
  struct Case {
    const char* path;
    bool ok;
  };
  const Case cases[] = {
      {"/data/vendor/gpu/dir", false},
      {"/data/vendor/gpu/fifo", false},
      {"/data/vendor/gpu/big.txt", false},
      {"/data/vendor/gpu/missing.txt", false},
      {"/data/vendor/gpu/exact.txt", true},
  };
  for (const auto& c : cases) {
    // A nonzero start shows that a refused read sets the size to 0.
    size_t n = 1234;
    char* buf = pvx::ReadRegularFile(c.path, 100, &n);
    EXPECT_EQ(buf != nullptr, c.ok) << c.path;
    EXPECT_EQ(n, c.ok ? 100u : 0u) << c.path;
    os_free(buf);
  }
  EXPECT_EQ(vxtest::OpenDescriptorCount(), before);
}

TEST(DebugFiles, PathsOutsideThePrefixAreNotRedirected) {
  vxtest::GpuDirScope scope;
  char out[256];
  ASSERT_TRUE(pvx::MapDebugPath("/tmp/x.txt", out, sizeof out));
  EXPECT_STREQ(out, "/tmp/x.txt");
  ASSERT_TRUE(pvx::MapDebugPath("/data/vendor/gpu/sub/y.il", out, sizeof out));
  EXPECT_EQ(std::string(out), scope.dir().path() + "/sub/y.il");
  // Four bytes cannot hold the mapped path, and the call must fail, not cut it short.
  EXPECT_FALSE(pvx::MapDebugPath("/data/vendor/gpu/y.il", out, 4));
}

TEST(DebugFiles, SafePathComponent) {
  EXPECT_TRUE(pvx::IsSafePathComponent("shader_"));
  EXPECT_FALSE(pvx::IsSafePathComponent(""));
  EXPECT_FALSE(pvx::IsSafePathComponent(nullptr));
  EXPECT_FALSE(pvx::IsSafePathComponent("a/b"));
  EXPECT_FALSE(pvx::IsSafePathComponent(".."));
  EXPECT_FALSE(pvx::IsSafePathComponent("x..y"));
}

}  // namespace
