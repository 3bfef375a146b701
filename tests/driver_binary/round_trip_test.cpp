// Round trip over the table of hand-built linker data: reading a sample's
// binary gives the sample again, and writing that gives the same bytes.
#include <gtest/gtest.h>

#include "binary_helpers.h"
#include "linker_data_compare.h"

namespace {

using namespace vxtest;

TEST(ProgramBinaryRoundTrip, EverySampleComesBack) {
  for (const pb::Sample& s : pb::RoundTripSamples()) {
    SCOPED_TRACE(s.name);
    Sample want(s.make());
    Bytes first = Write(want.d);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(WordAt(first, 0), first.size());

    Loaded got(first);
    ASSERT_EQ(got.result, 0);
    ASSERT_NE(got.data, nullptr);
    ExpectSameLinkerData(*want.d, *got.data);
    std::vector<int> ints = pb::AttributeInts(*want.d);
    for (size_t a = 0; a < ints.size(); ++a) EXPECT_EQ(got.ints[a], ints[a]) << "attribute " << a;
    EXPECT_STREQ(got.string1, pb::kString1);
    EXPECT_STREQ(got.string2, pb::kString2);

    std::vector<int> back(got.ints.begin(), got.ints.begin() + ints.size());
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(tvx_build_program_binary(got.data, back.data(), got.string1, got.string2, &size, &out),
              0);
    Bytes second(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    tvx_destroy_program_binary(out);
    EXPECT_TRUE(second == first) << "the second write differs";
  }
}

}  // namespace
