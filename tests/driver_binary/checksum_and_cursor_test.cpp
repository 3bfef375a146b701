// Checksum, masked strings and the reader's bounded cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/output_buffer.h"
#include "driver/program_binary/read_cursor.h"
#include "include/program_binary.h"
#include "platform/pvx.h"
#include "platform/pvx_test_hooks.h"

namespace {

using namespace vx::program_binary;

// One row per string: its checksum and its masked form, both worked out by hand.
struct StringCase {
  const char* text;  // null for a missing string
  size_t length;     // bytes hashed (the text without its NUL)
  uint32_t hash;
  std::vector<uint8_t> masked;
};

const StringCase kStringCases[] = {
    {"abc", 3, 0x9F8D3869u, {0x9E, 0x9D, 0x9C, 0xFF}},
    {"abcd", 4, 0x7F704A65u, {0x9E, 0x9D, 0x9C, 0x9B, 0xFF}},
    {"abcdefg", 7, 0x746305BAu, {0x9E, 0x9D, 0x9C, 0x9B, 0x9A, 0x99, 0x98, 0xFF}},
    {"ab", 2, 0, {0x9E, 0x9D, 0xFF}},
    {"", 0, 0, {0xFF}},
    {nullptr, 0, 0, {0xFF}},
    {"\xFF" "a", 2, 0, {0x00, 0x9E, 0xFF}},
};

TEST(ChecksumAndMasking, TableOfStrings) {
  for (const StringCase& c : kStringCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    if (c.hash != 0 || c.length == 0) {  // rows with a hand-computed checksum
      EXPECT_EQ(__program_binary_hash(c.text ? c.text : "", static_cast<uint32_t>(c.length)),
                c.hash);
    }

    OutputBuffer out;
    uint64_t end = out.StringAt(2, c.text);
    ASSERT_FALSE(out.failed);
    ASSERT_EQ(out.length, 2 + c.masked.size());
    EXPECT_EQ(end, out.length);
    EXPECT_EQ(out.data[0], 0);  // grown with zero bytes up to the offset
    EXPECT_EQ(out.data[1], 0);
    EXPECT_EQ(std::vector<uint8_t>(out.data + 2, out.data + out.length), c.masked);

    // Reading back: "" and null both come back null.
    ProgramBinReadBuffer_ cur{out.data, static_cast<uint32_t>(out.length), 2, 0};
    char* back = reinterpret_cast<char*>(1);
    uint32_t len = 99;
    prg_bin_rd_string(&cur, &back, &len);
    EXPECT_EQ(cur.error, 0u);
    EXPECT_EQ(cur.highWater, out.length);
    EXPECT_EQ(len, c.length);
    if (c.length == 0) {
      EXPECT_EQ(back, nullptr);
    } else {
      ASSERT_NE(back, nullptr);
      EXPECT_STREQ(back, c.text);
    }
    os_free(back);
    out.Release();
  }
}

TEST(ChecksumAndMasking, NoBytesHashToZero) { EXPECT_EQ(__program_binary_hash(nullptr, 0), 0u); }

TEST(OutputBuffer, WordsAreLittleEndianAndGapsZero) {
  OutputBuffer out;
  out.WordAt(5, 0x11223344u);
  ASSERT_EQ(out.length, 9u);
  const uint8_t want[] = {0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(out.data, want, sizeof want), 0);
  out.WordAt(1, 0xBA5EBA11u);  // an earlier offset overwrites in place
  EXPECT_EQ(out.length, 9u);
  EXPECT_EQ(out.data[1], 0x11);
  EXPECT_EQ(out.data[4], 0xBA);
  out.Release();
}

TEST(OutputBuffer, FailedGrowthIsRemembered) {
  OutputBuffer out;
  pvx::FailNthAllocation(1);
  out.WordAt(0, 1);
  pvx::FailNthAllocation(0);
  EXPECT_TRUE(out.failed);
  out.WordAt(0, 1);  // stays failed, writes nothing
  EXPECT_EQ(out.length, 0u);
  out.Release();
}

// Cursor over a small buffer: word, byte and half reads with their bounds.
TEST(ReadCursor, FixedReadsAndBounds) {
  const uint8_t bytes[] = {0x11, 0xBA, 0x5E, 0xBA, 0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD};
  ProgramBinReadBuffer_ c{bytes, sizeof bytes, 0, 0};
  EXPECT_EQ(prg_bin_rd_word(&c, 4), 0x12345678u);
  EXPECT_EQ(c.highWater, 8u);
  EXPECT_EQ(prg_bin_rd_word(&c, 0), kMarker);
  EXPECT_EQ(c.highWater, 8u);  // highWater only grows
  EXPECT_EQ(prg_bin_rd_half(&c, 8), 0xCDABu);
  EXPECT_EQ(c.highWater, 10u);
  EXPECT_EQ(prg_bin_rd_byte(&c, 4), 0x78u);
  EXPECT_EQ(c.error, 0u);
  // A byte field occupies a whole word slot: at 8 it passes the end.
  EXPECT_EQ(prg_bin_rd_byte(&c, 8), 0u);
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  // Sticky: a read in bounds now yields 0.
  EXPECT_EQ(prg_bin_rd_word(&c, 0), 0u);
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
}

TEST(ReadCursor, OffsetsNearFourGiBDoNotWrap) {
  const uint8_t bytes[8] = {};
  ProgramBinReadBuffer_ c{bytes, sizeof bytes, 0, 0};
  EXPECT_EQ(prg_bin_rd_word(&c, 0xFFFFFFFEu), 0u);
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  c = {bytes, sizeof bytes, 0, 0};
  EXPECT_EQ(prg_bin_rd_half(&c, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  c = {bytes, sizeof bytes, 4, 0};
  uint8_t* code = nullptr;
  prg_bin_rd_bytes(&c, 0xFFFFFFFEu, &code);  // 4 + count wraps in 32 bits
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  EXPECT_EQ(code, nullptr);
}

TEST(ReadCursor, Markers) {
  const uint8_t bytes[] = {0x11, 0xBA, 0x5E, 0xBA, 0x11, 0xBA, 0x5E, 0xBB, 0x11, 0xBA};
  ProgramBinReadBuffer_ c{bytes, sizeof bytes, 0, 0};
  EXPECT_TRUE(prg_bin_rd_marker(&c));
  EXPECT_EQ(c.highWater, 4u);
  EXPECT_FALSE(prg_bin_rd_marker(&c));  // wrong word
  EXPECT_EQ(c.error, uint32_t{kReadBadMarker});
  EXPECT_EQ(c.highWater, 8u);
  c = {bytes, sizeof bytes, 8, 0};
  EXPECT_FALSE(prg_bin_rd_marker(&c));  // only two bytes left
  EXPECT_EQ(c.error, uint32_t{kReadBadMarker});
  c = {bytes, sizeof bytes, 0, kReadPastEnd};
  EXPECT_FALSE(prg_bin_rd_marker(&c));  // any earlier error fails the marker
  EXPECT_EQ(c.error, uint32_t{kReadBadMarker});
}

TEST(ReadCursor, StringsEndAtTheBuffer) {
  const uint8_t unterminated[] = {0x9E, 0x9D};
  ProgramBinReadBuffer_ c{unterminated, sizeof unterminated, 0, 0};
  char* s = nullptr;
  unsigned long before = pvx::AllocationCalls();
  prg_bin_rd_string(&c, &s);
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(pvx::AllocationCalls(), before);  // no allocation for a cut string

  // Without a destination the string is skipped but the cursor moves on.
  const uint8_t two[] = {0x9E, 0xFF, 0x9D, 0xFF};
  c = {two, sizeof two, 0, 0};
  prg_bin_rd_string(&c, nullptr);
  EXPECT_EQ(c.highWater, 2u);
  prg_bin_rd_string(&c, &s);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "b");
  os_free(s);

  // A failed allocation is error 1.
  c = {two, sizeof two, 0, 0};
  s = nullptr;
  pvx::FailNthAllocation(1);
  prg_bin_rd_string(&c, &s);
  pvx::FailNthAllocation(0);
  EXPECT_EQ(c.error, uint32_t{kReadOutOfMemory});
  EXPECT_EQ(s, nullptr);
}

TEST(ReadCursor, RawBytes) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  ProgramBinReadBuffer_ c{bytes, sizeof bytes, 2, 0};
  uint8_t* code = reinterpret_cast<uint8_t*>(1);
  prg_bin_rd_bytes(&c, 0, &code);  // empty code: nothing allocated
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(c.error, 0u);
  prg_bin_rd_bytes(&c, 4, &code);  // exactly the remaining bytes
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(c.highWater, 6u);
  EXPECT_EQ(code[0], 3);
  EXPECT_EQ(code[3], 6);
  os_free(code);
  c = {bytes, sizeof bytes, 2, 0};
  code = nullptr;
  prg_bin_rd_bytes(&c, 5, &code);  // one too many
  EXPECT_EQ(c.error, uint32_t{kReadPastEnd});
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(c.highWater, 2u);
}

}  // namespace
