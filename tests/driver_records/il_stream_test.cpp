// The growable IL token buffer: growth steps, comments, disabled streams and a
// failed growth.
#include "driver/il_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StreamOwner {
  __GLKYVILStream s;
  ~StreamOwner() { delete[] s.tokens; }
  std::vector<uint32_t> tokens() const { return std::vector<uint32_t>(s.tokens, s.tokens + s.count); }
};

TEST(ILStream, StartsEmptyAndEnabled) {
  const __GLKYVILStream s;
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(s.capacity, 0u);
  EXPECT_EQ(s.enabled, 1u);
  EXPECT_EQ(s.tokens, nullptr);
}

TEST(ILStream, GrowsBy128AndKeepsTokens) {
  StreamOwner o;
  const struct {
    uint32_t appended;
    uint32_t capacity;
  } steps[] = {{1, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 384}};
  uint32_t n = 0;
  for (const auto& step : steps) {
    while (n < step.appended) o.s.addILToken(0x1000 + n++);
    EXPECT_EQ(o.s.count, step.appended);
    EXPECT_EQ(o.s.capacity, step.capacity) << "after " << step.appended << " tokens";
  }
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(o.s.tokens[i], 0x1000 + i);
}

TEST(ILStream, CommentsArePaddedWords) {
  const struct {
    std::string text;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"abcde", {15, 2, 0x64636261, 0x20202065}},
      {"", {15, 0}},
      {"abcd", {15, 1, 0x64636261}},
      {"x", {15, 1, 0x20202078}},
  };
  for (const auto& c : cases) {
    StreamOwner o;
    o.s.addILToken(7);
    o.s.addILComment(static_cast<uint32_t>(c.text.size()), c.text.c_str());
    std::vector<uint32_t> expected = {7};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(o.tokens(), expected) << '"' << c.text << '"';
  }
}

TEST(ILStream, CommentGrowsForItsWords) {
  // 300 bytes need 75 words: the buffer grows by the words plus 128.
  StreamOwner o;
  const std::string text(300, 'q');
  o.s.addILComment(300, text.c_str());
  EXPECT_EQ(o.s.count, 77u);
  EXPECT_EQ(o.s.capacity, 75u + 128u);
  EXPECT_EQ(o.s.tokens[1], 75u);
  EXPECT_EQ(o.s.tokens[76], 0x71717171u);
}

TEST(ILStream, LongestCommentKeepsItsWordCountExact) {
  // The word count is a 16-bit field: a longer text is cut to 0xFFFF words so
  // that no text word is left outside the comment.
  StreamOwner o;
  const uint32_t length = 0xFFFF * 4 + 9;
  const std::string text(length, 'z');
  o.s.addILComment(length, text.c_str());
  EXPECT_EQ(o.s.count, 0xFFFFu + 2);
  EXPECT_EQ(o.s.tokens[1], 0xFFFFu);
}

TEST(ILStream, DisabledStreamIgnoresAppends) {
  StreamOwner o;
  o.s.addILToken(1);
  o.s.addILToken(2);
  const uint32_t* buffer = o.s.tokens;
  o.s.enabled = 0;
  o.s.addILToken(3);
  o.s.addILComment(5, "abcde");
  EXPECT_EQ(o.s.count, 2u);
  EXPECT_EQ(o.s.capacity, 128u);
  EXPECT_EQ(o.s.tokens, buffer);
  EXPECT_EQ(o.tokens(), (std::vector<uint32_t>{1, 2}));
}

TEST(ILStream, FailedGrowthKeepsStreamAndDisablesIt) {
  // A capacity that cannot grow any further within 32 bits stands in for a
  // failed allocation; the buffer is never touched on that path.
  uint32_t buffer[2] = {11, 12};
  __GLKYVILStream s;
  s.tokens = buffer;
  s.count = 0xFFFFFFA0u;
  s.capacity = 0xFFFFFFA0u;
  s.addILToken(5);
  EXPECT_EQ(s.enabled, 0u);
  EXPECT_EQ(s.count, 0xFFFFFFA0u);
  EXPECT_EQ(s.capacity, 0xFFFFFFA0u);
  EXPECT_EQ(s.tokens, buffer);
  s.enabled = 1;
  s.addILComment(4, "abcd");
  EXPECT_EQ(s.enabled, 0u);
  EXPECT_EQ(s.count, 0xFFFFFFA0u);
  EXPECT_EQ(s.tokens, buffer);
  s.tokens = nullptr;
}

}  // namespace
