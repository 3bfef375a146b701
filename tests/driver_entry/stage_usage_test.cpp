// The usage tables of the stage processing: attribute slots, varying slots
// with the window coordinate's interpolator, and the uniform end and depth
// range registers.
#include <gtest/gtest.h>

#include <vector>

#include "driver/stage_il_processing.h"
#include "link_double.h"
#include "tests/driver_patch/patch_fixture.h"

namespace {

using linktest::Attribute;
using linktest::ListLinker;
using linktest::Uniform;
using linktest::Varying;

// Checks the three table builders of the stage processing directly, without a back end. Each test
// fills a list-backed linker with attributes, varyings or uniforms, runs one builder, and reads
// its results from the caller's table, the program info or the program. A result of 1 means
// everything fitted, and 0 means something did not.
constexpr uint32_t kVec4 = 0x8B52, kFloat = 0x1406, kMat2 = 0x8B5A, kMat3 = 0x8B5B, kMat4 = 0x8B5C,
                   kBool = 0x8B56, kMat4x3 = 0x8B6A;

// The tests read -1 as an entry nobody filled, so each table starts out full of it.
std::vector<int32_t> Table() { return std::vector<int32_t>(kUsageTableEntries, -1); }

TEST(DriverEntryStageUsage, AttributeSlots) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> attributes;  // type, location
    uint32_t result;
    std::vector<std::pair<uint32_t, int32_t>> entries;  // table entry, slot
  };
  // The table is indexed by requested location plus row and holds the slot given. In the second
  // case slot 3 is taken, so the mat3 at location 2 finds no three slots in a row until 4, 5 and
  // 6; its second row then replaces the vec4's value in entry 3. In the fourth case the attribute
  // after the bad one is still entered, although the result is 0. Slot 32 is the last: a mat4 at
  // 30 would need 33, while a mat4x3 at 29 ends exactly on 32.
  const Case cases[] = {
      {"separate locations keep their slots",
       {{kVec4, 0}, {kMat2, 1}, {kFloat, 5}},
       1,
       {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {3, -1}}},
      {"a matrix behind a taken slot moves up",
       {{kVec4, 3}, {kMat3, 2}},
       1,
       {{2, 4}, {3, 5}, {4, 6}}},
      {"a second attribute at a filled entry is skipped", {{kVec4, 4}, {kMat2, 4}}, 1, {{4, 4}, {5, -1}}},
      {"location 33 is out of range", {{kVec4, 33}, {kVec4, 1}}, 0, {{1, 1}}},
      {"a matrix that runs past slot 32", {{kMat4, 30}}, 0, {{30, -1}}},
      {"mat4x3 at 29 fits exactly", {{kMat4x3, 29}}, 1, {{29, 29}, {32, 32}}},
      {"a type that is no attribute type", {{kBool, 2}}, 0, {{2, -1}}},
  };
  for (const Case& c : cases) {
    ListLinker linker;
    for (const auto& [type, location] : c.attributes)
      linker.attributes.push_back(Attribute("a", type, location));
    std::vector<int32_t> table = Table();
    EXPECT_EQ(GetAttributeUsage(&linker, table.data()), c.result) << c.what;
    for (const auto& [entry, slot] : c.entries) EXPECT_EQ(table[entry], slot) << c.what << " entry " << entry;
  }
}

// A stream with nothing but its two header tokens, so the program info starts without requests and
// each test sets the ones it needs.
struct Summary {
  explicit Summary(uint32_t chip = 50)
      : in({iltest::kLang, iltest::kPixelVersion}), state(iltest::ProfileOf(iltest::ProfileFor(chip))),
        info(in.stream, state.chipId) {}
  // The order of the members matters: info is built from the stream and the state's chip id, so
  // both must come before it.
  iltest::Stream in;
  sclState state;
  ILProgramInfo info;
};

TEST(DriverEntryStageUsage, VaryingSlotsAndTheWindowCoordinate) {
  ListLinker linker;
  for (uint32_t r = 0; r < 5; ++r) linker.varyings.push_back(Varying("v", kVec4, r));
  {
    Summary s;
    s.info.windowCoordZWRead = 1;
    std::vector<int32_t> table = Table();
    ASSERT_EQ(GetVaryingUsage(&s.state, &linker, table.data(), 8, s.info), 1u);
    EXPECT_EQ(s.info.positionInterpolator, 5);
    for (uint32_t r = 0; r < 5; ++r) EXPECT_EQ(table[r], static_cast<int32_t>(r));
    // The chosen interpolator is reported through the info alone; the table gets no entry for it
    // here.
    EXPECT_EQ(table[5], -1);
  }
  {
    Summary s;
    s.info.windowCoordZWRead = 1;
    std::vector<int32_t> table = Table();
    // Slots 0 to 4 are full and the limit is 5, so the request fails and the interpolator stays
    // -1.
    EXPECT_EQ(GetVaryingUsage(&s.state, &linker, table.data(), 5, s.info), 0u);
    EXPECT_EQ(s.info.positionInterpolator, -1);
  }
  {
    // Without the request nothing is placed, and other chips never place it.
    Summary plain;
    std::vector<int32_t> table = Table();
    EXPECT_EQ(GetVaryingUsage(&plain.state, &linker, table.data(), 5, plain.info), 1u);
    EXPECT_EQ(plain.info.positionInterpolator, -1);
    Summary later(55);
    later.info.windowCoordZWRead = 1;
    // The same request and the same limit succeed on chip 55, because no slot is looked for there.
    EXPECT_EQ(GetVaryingUsage(&later.state, &linker, table.data(), 5, later.info), 1u);
    EXPECT_EQ(later.info.positionInterpolator, -1);
  }
}

TEST(DriverEntryStageUsage, VaryingEndCountsRowsOfEveryRecord) {
  ListLinker linker;
  linker.varyings.push_back(Varying("m", kMat3, 0, 2));  // rows 0-5
  linker.varyings.push_back(Varying("a", kVec4, 6, 3));  // rows 6-8
  ShVaryingInfo unnamed = Varying("x", kVec4, 9);
  // The name is an owned array, so it is released before the pointer is set to null to make the
  // record unnamed.
  delete[] unnamed.name;
  unnamed.name = nullptr;
  linker.varyings.push_back(unnamed);                    // counts, not entered
  linker.varyings.push_back(Varying("far", kVec4, 40));  // beyond the table
  Summary s;
  s.info.windowCoordZWRead = 1;
  std::vector<int32_t> table = Table();
  ASSERT_EQ(GetVaryingUsage(&s.state, &linker, table.data(), 64, s.info), 1u);
  // The furthest record ends the count: row 40 plus one gives 41, even though that row lies beyond
  // the table and is not entered.
  EXPECT_EQ(s.info.positionInterpolator, 41);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[6], 6);
  EXPECT_EQ(table[9], -1);
  for (int32_t e : table) EXPECT_LT(e, 32);
}

// Each uniform has two register numbers, and the last argument of GetUniformUsage picks one: 1 the
// first, 0 the second. The end is one past the highest register in use, with a matrix counting one
// per row.
TEST(DriverEntryStageUsage, UniformEndAndDepthRange) {
  ListLinker linker;
  linker.uniforms.push_back(Uniform("m", kMat3, 2, 10));
  linker.uniforms.push_back(Uniform("gl_DepthRange.near", kFloat, 20, 4));
  linker.uniforms.push_back(Uniform("gl_DepthRange.far", kFloat, 20, 4));
  linker.uniforms.push_back(Uniform("gl_DepthRange.diff", kFloat, 21, 5));
  linker.uniforms.push_back(Uniform("unused", kMat4, -1, -1));
  {
    Summary s;
    sclProgram program(50);
    GetUniformUsage(&s.state, &program, &linker, s.info, 1);
    // The diff uniform at 21 is the highest, so the end is 22; the mat3 at 2 stops at 5.
    EXPECT_EQ(s.info.uniformEnd, 22);
    EXPECT_EQ(program.depthRangeUsed, 1u);
    const int32_t registers[4] = {21, 20, 20, 21};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(program.depthRangeRegisters[k], registers[k]) << k;
  }
  {
    Summary s;
    sclProgram program(50);
    GetUniformUsage(&s.state, &program, &linker, s.info, 0);
    EXPECT_EQ(s.info.uniformEnd, 13);  // mat3 at 10: three rows
    // Entry 3 follows the diff uniform: 21 with the first number, 5 with the second.
    EXPECT_EQ(program.depthRangeRegisters[3], 5);
  }
}

}  // namespace
