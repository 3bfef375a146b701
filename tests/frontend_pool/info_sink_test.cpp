/*
 * Feeds text and located messages into info sinks and compares the collected string exactly. Each
 * test builds its own sink, so no text carries over between tests. The last test also pushes and
 * pops the process-wide pool, and that pair must stay balanced for other users of the pool.
 */
#include "frontend/info_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InfoSink, MessageLines) {
  struct Case {
    int prefix;
    const char* text;
    int location;
    const char* expected;
  };
  // A location packs the string number above the line: (3 << 16) | 5 prints as 3:5. A zero lower
  // half prints "? " in place of a number, hence "3:? :". Prefix 0 adds no label, and 7 and -1
  // share one fallback label.
  const Case cases[] = {
      {3, "Bad promotion node", 12, "INTERNAL ERROR: 0:12: Bad promotion node\n"},
      {0, "plain", (2 << 16) | 7, "2:7: plain\n"},
      {1, "w", 1, "WARNING: 0:1: w\n"},
      {2, "e", (3 << 16) | 5, "ERROR: 3:5: e\n"},
      {2, "e", 3 << 16, "ERROR: 3:? : e\n"},
      {4, "u", 0, "UNIMPLEMENTED: 0:? : u\n"},
      {5, "n", 0xffff, "NOTE: 0:65535: n\n"},
      {7, "x", 9, "UNKOWN ERROR: 0:9: x\n"},
      {-1, "x", 9, "UNKOWN ERROR: 0:9: x\n"},
      // The string number is the upper half taken with its sign.
      {2, "neg", static_cast<int>(0xffff0001u), "ERROR: -1:1: neg\n"},
  };
  for (const Case& c : cases) {
    TInfoSinkBase sink;
    sink.message(static_cast<TPrefixType>(c.prefix), c.text, c.location);
    EXPECT_EQ(sink.str(), c.expected) << c.prefix << " " << c.location;
  }
}

TEST(InfoSink, AppendOverloadsKeepOrder) {
  TInfoSinkBase sink;
  sink.append("ab");
  sink.append(3, '-');
  sink.append(0, '!');
  sink.append(std::string("cd"));
  sink.append(TString("ef"));
  sink.message(EPrefixNone, "g", 1);
  EXPECT_EQ(sink.str(), "ab---cdef0:1: g\n");
  sink.erase();
  EXPECT_EQ(sink.str(), "");
}

TEST(InfoSink, SinkWithoutStringFlagKeepsNothing) {
  TInfoSinkBase sink(0);
  sink.append("lost");
  sink.message(EPrefixError, "lost", 1);
  EXPECT_EQ(sink.size(), 0u);
}

TEST(InfoSink, LongTextGrowsByHalfItsCapacity) {
  TInfoSinkBase sink;
  std::string expected;
  size_t capacity = sink.capacity();
  for (int i = 0; i < 5000; ++i) {
    const char piece[2] = {static_cast<char>('a' + i % 26), 0};
    sink.append(piece);
    expected += piece;
    // Single-character appends expose each growth step: a capacity of 1000 may next be no less
    // than 1500.
    if (sink.capacity() != capacity) {
      EXPECT_GE(sink.capacity(), capacity + capacity / 2);
      capacity = sink.capacity();
    }
    // Room for two more characters is always kept.
    EXPECT_GE(sink.capacity(), sink.size() + 1);
  }
  EXPECT_EQ(sink.str(), expected);
  // One append can need more than a half-step of growth; 5,000 + 100,000 gives 105,000.
  sink.append(std::string(100000, 'z'));
  EXPECT_EQ(sink.size(), 105000u);
}

TEST(InfoSink, TextSurvivesThePool) {
  TInfoSink sink;
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  pool.push();
  TString* s = NewPoolTString("kept after the pop");
  sink.info.append(*s);
  sink.debug.append("debug");
  // The pop ends the life of s, so the sink must hold its own copy by now.
  pool.pop();
  EXPECT_EQ(sink.info.str(), "kept after the pop");
  EXPECT_EQ(sink.debug.str(), "debug");
}

}  // namespace
