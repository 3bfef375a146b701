// Code streams of the linker data: length caps and rounding of both
// generations, zero tail, owned copy and allocation failure.
#include "driver/code_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pvx.h"
#include "platform/pvx_test_hooks.h"

namespace {

struct SizeCase {
  uint32_t kind;
  uint32_t length;
  uint32_t selector;
  uint32_t expected;
};

class CodeStreamSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CodeStreamSizes, CopiesCodeAndZeroesTail) {
  const SizeCase c = GetParam();
  std::vector<uint8_t> code(c.length);
  for (uint32_t i = 0; i < c.length; ++i) code[i] = static_cast<uint8_t>(i * 7 + 1);

  _sh_code_stream_t s{};
  ASSERT_EQ(FillCodeStream(&s, c.kind, code.data(), c.length, SH_VARIANT_FRAGMENT, c.selector), 0);
  EXPECT_EQ(s.size, c.expected);
  EXPECT_EQ(s.kind, uint32_t{SH_VARIANT_FRAGMENT});
  ASSERT_NE(s.code, nullptr);
  ASSERT_NE(static_cast<void*>(s.code), static_cast<void*>(code.data()));
  const uint32_t copied = c.length < c.expected ? c.length : c.expected;
  for (uint32_t i = 0; i < copied; ++i) ASSERT_EQ(s.code[i], code[i]) << "byte " << i;
  for (uint32_t i = copied; i < c.expected; ++i) ASSERT_EQ(s.code[i], 0) << "tail byte " << i;
  os_free(s.code);
}

INSTANTIATE_TEST_SUITE_P(
    BothKinds, CodeStreamSizes,
    ::testing::Values(
        // Zentho: the code area holds at most 18,432 bytes.
        SizeCase{SH_LINKER_DATA_KIND_ZENTHO, 18431, 0, 18431},
        SizeCase{SH_LINKER_DATA_KIND_ZENTHO, 18432, 0, 18432},
        SizeCase{SH_LINKER_DATA_KIND_ZENTHO, 18433, 0, 18432},
        SizeCase{SH_LINKER_DATA_KIND_ZENTHO, 20000, 0, 18432},
        SizeCase{SH_LINKER_DATA_KIND_ZENTHO, 5, 4, 5},
        // Tolvi: multiples of 128 with selector 4, of 32 otherwise.
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 100, 4, 128},
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 100, 2, 128},
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 129, 4, 256},
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 129, 3, 160},
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 128, 4, 128},
        SizeCase{SH_LINKER_DATA_KIND_TOLVI, 1, 0, 32}));

TEST(CodeStream, EmptyCodeHoldsNoBuffer) {
  for (uint32_t kind : {uint32_t{SH_LINKER_DATA_KIND_ZENTHO}, uint32_t{SH_LINKER_DATA_KIND_TOLVI}}) {
    _sh_code_stream_t s{};
    EXPECT_EQ(FillCodeStream(&s, kind, nullptr, 0, SH_VARIANT_VERTEX, 4), 0);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.kind, uint32_t{SH_VARIANT_VERTEX});
    EXPECT_EQ(s.code, nullptr);
  }
}

TEST(CodeStream, FailuresLeaveAnEmptyStream) {
  uint8_t code[64] = {1, 2, 3};
  {
    _sh_code_stream_t s{};
    pvx::FailNthAllocation(1);
    EXPECT_EQ(FillCodeStream(&s, SH_LINKER_DATA_KIND_ZENTHO, code, sizeof code, 0, 0), -1);
    pvx::FailNthAllocation(0);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.code, nullptr);
  }
  {
    // No generation: nothing to copy for.
    _sh_code_stream_t s{};
    EXPECT_EQ(FillCodeStream(&s, SH_LINKER_DATA_KIND_NONE, code, sizeof code, 0, 0), -1);
    EXPECT_EQ(s.code, nullptr);
  }
  {
    // Rounding the largest length up would not fit the 32-bit size word.
    uint32_t size = 7;
    EXPECT_FALSE(CodeStreamSize(SH_LINKER_DATA_KIND_TOLVI, 0xFFFFFFF0u, 4, &size));
    EXPECT_TRUE(CodeStreamSize(SH_LINKER_DATA_KIND_ZENTHO, 0xFFFFFFF0u, 4, &size));
    EXPECT_EQ(size, kZenthoMaxCodeBytes);
  }
}

}  // namespace
