// The program-binary entries called with the null arguments a driver can pass
// by mistake: each answers with its failure result, names the argument in the
// system log and touches no memory it was not given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "binary_helpers.h"
#include "tests/support/log_capture.h"

namespace {

using namespace vxtest;

bool LoggedMissing(const LogCapture& log, const char* function, const char* argument) {
  for (const CapturedLog& l : log.lines()) {
    if (l.level == 2 && l.tag == "Vornix-SC" && l.function == function &&
        l.message == std::string(argument) + " is NULL")
      return true;
  }
  return false;
}

TEST(ProgramBinaryNullArguments, BuildRefusesEachMissingPointer) {
  _linker_data2_t* d = pb::RichTarget();
  std::vector<int> ints = pb::AttributeInts(*d);
  struct Case {
    const char* name;
    bool nullData, nullSize, nullBinary;
    const char* logged;
  };
  const Case cases[] = {
      {"linker data", true, false, false, "linker data"},
      {"size pointer", false, true, false, "size pointer"},
      {"binary pointer", false, false, true, "binary pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    uint32_t size = 77;
    void* binary = &size;  // must be cleared where it is given
    const int r = tvx_build_program_binary(c.nullData ? nullptr : d, ints.data(), "a", "b",
                                           c.nullSize ? nullptr : &size,
                                           c.nullBinary ? nullptr : &binary);
    EXPECT_EQ(r, -1);
    if (!c.nullSize) {
      EXPECT_EQ(size, 0u);
    }
    if (!c.nullBinary) {
      EXPECT_EQ(binary, nullptr);
    }
    EXPECT_TRUE(LoggedMissing(log, "tvx_build_program_binary", c.logged));
  }
  __free_linker_data(d);
}

TEST(ProgramBinaryNullArguments, LoadRefusesEachMissingPointer) {
  Bytes withAttributes = WriteSample(pb::RichTarget);
  ASSERT_FALSE(withAttributes.empty());
  // The reader must see only the bytes it was given: an exact-size heap copy.
  auto* bytes = static_cast<uint8_t*>(std::malloc(withAttributes.size()));
  std::memcpy(bytes, withAttributes.data(), withAttributes.size());
  const uint32_t size = static_cast<uint32_t>(withAttributes.size());

  {
    SCOPED_TRACE("null data with a positive size");
    LogCapture log;
    _linker_data2_t* d = reinterpret_cast<_linker_data2_t*>(&log);
    int ints[64] = {};
    EXPECT_EQ(tvx_load_program_binary(size, nullptr, &d, 64, ints, nullptr, nullptr), 2);
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(LoggedMissing(log, "tvx_load_program_binary", "binary data"));
  }
  {
    SCOPED_TRACE("null result pointer");
    LogCapture log;
    int ints[64] = {};
    char* s1 = reinterpret_cast<char*>(&log);  // must be cleared
    EXPECT_EQ(tvx_load_program_binary(size, bytes, nullptr, 64, ints, &s1, nullptr), 2);
    EXPECT_EQ(s1, nullptr);
    EXPECT_TRUE(LoggedMissing(log, "tvx_load_program_binary", "linker data pointer"));
  }
  {
    SCOPED_TRACE("attributes in the binary, no array for their integers");
    LogCapture log;
    _linker_data2_t* d = nullptr;
    EXPECT_EQ(tvx_load_program_binary(size, bytes, &d, 64, nullptr, nullptr, nullptr), 2);
    EXPECT_TRUE(LoggedMissing(log, "tvx_load_program_binary", "attribute array"));
    __free_linker_data(d);  // the caller frees whatever record it got back
  }
  std::free(bytes);
}

TEST(ProgramBinaryNullArguments, BinariesWithoutAttributesNeedNoArray) {
  // The array is only needed for attribute records: both directions take a
  // record without attributes and no array.
  _linker_data2_t* empty = pb::EmptyTarget();
  void* binary = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(tvx_build_program_binary(empty, nullptr, nullptr, nullptr, &size, &binary), 0);
  EXPECT_EQ(size, 198u);
  _linker_data2_t* d = nullptr;
  EXPECT_EQ(tvx_load_program_binary(size, binary, &d, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->num_attributes, 0u);
  __free_linker_data(d);
  tvx_destroy_program_binary(binary);
  __free_linker_data(empty);
}

}  // namespace
