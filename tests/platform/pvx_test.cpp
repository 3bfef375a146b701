/*
 * Pins down the results of the string copy and append calls, the text of log messages, and the
 * allocation failure hook. Log output is observed in two ways, through LogCapture as separate
 * fields and through stderr as one formatted line, and the two treat newlines differently.
 */
#include "platform/pvx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pvx_test_hooks.h"
#include "support/log_capture.h"

namespace {

// One os_strlcpy call: size is the capacity passed in, result the full source length returned, and
// text what the buffer must then hold.
struct LcpyCase {
  const char* src;
  size_t size;
  size_t result;
  const char* text;
};

TEST(PvxStrings, StrlcpyTruncatesAndReportsSourceLength) {
  const LcpyCase cases[] = {
      {"hello", 10, 5, "hello"}, {"hello", 6, 5, "hello"}, {"hello", 5, 5, "hell"},
      {"hello", 1, 5, ""},       {"", 4, 0, ""},
  };
  for (const auto& c : cases) {
    char buf[16];
    // Filling with 'x' means a terminator found in buf was written by os_strlcpy. With size 5,
    // "hello" keeps four characters and a NUL but still returns 5.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(os_strlcpy(buf, c.src, c.size), c.result) << c.src << " " << c.size;
    EXPECT_STREQ(buf, c.text);
  }
  char untouched[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(os_strlcpy(untouched, "xyz", 0), 3u);
  EXPECT_EQ(untouched[0], 'a');
}

TEST(PvxStrings, StrlcatAppendsWithinSize) {
  struct Case {
    const char* dst;
    const char* src;
    size_t size;
    size_t result;
    const char* text;
  };
  // The result is the length an unlimited append would reach: "ab" and "cdef" in size 5 leave
  // "abcd" but return 2 + 4 = 6.
  const Case cases[] = {
      {"ab", "cd", 10, 4, "abcd"},
      {"ab", "cdef", 5, 6, "abcd"},
      {"abc", "de", 4, 5, "abc"},
      {"", "xy", 3, 2, "xy"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.dst);
    EXPECT_EQ(os_strlcat(buf, c.src, c.size), c.result) << c.dst << "+" << c.src;
    EXPECT_STREQ(buf, c.text);
  }
  // No NUL within size: nothing is appended and the result is size + strlen(src).
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(os_strlcat(full, "xy", 4), 6u);
  EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
}

TEST(PvxLog, CaptureSeesEachMessageOnce) {
  vxtest::LogCapture cap;
  os_alog(1, "Vornix-SC", nullptr, 146, "NewPoolTString", "%s", "Could not allocate pool memory for a TString");
  os_alog(2, "Vornix-SC", nullptr, 7, "f", "value %d%s", 42, "\n");
  ASSERT_EQ(cap.lines().size(), 2u);
  EXPECT_EQ(cap.lines()[0].level, 1);
  EXPECT_EQ(cap.lines()[0].tag, "Vornix-SC");
  EXPECT_EQ(cap.lines()[0].line, 146);
  EXPECT_EQ(cap.lines()[0].function, "NewPoolTString");
  EXPECT_EQ(cap.lines()[0].message, "Could not allocate pool memory for a TString");
  EXPECT_EQ(cap.lines()[1].message, "value 42\n");
}

TEST(PvxLog, StderrLineHasTagLevelLineFunctionMessage) {
  testing::internal::CaptureStderr();
  // The newline inside the argument comes out as a space, keeping the entry on one line; the space
  // before the final newline is from the format.
  os_alog(1, "Vornix-SC", nullptr, 852, "CPPErrorToInfoLog", "GLSL line %d: Error: %s ", 3, "a\nb");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Vornix-SC [1] 852 CPPErrorToInfoLog: GLSL line 3: Error: a b \n");
}

TEST(PvxAlloc, NthAllocationFailsOnceAcrossAllThreeCalls) {
  // The three functions share one count: malloc is 1, calloc 2, and realloc of null is 3 and
  // fails. The fourth call succeeds, so the failure does not repeat.
  pvx::FailNthAllocation(3);
  void* a = os_malloc(8);
  void* b = os_calloc(2, 8);
  void* c = os_realloc(nullptr, 8);
  void* d = os_malloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  os_free(a);
  os_free(b);
  os_free(d);
  // Zero asks for no failure, so the next allocation must succeed.
  pvx::FailNthAllocation(0);
  void* e = os_malloc(1);
  EXPECT_NE(e, nullptr);
  os_free(e);
}

}  // namespace
