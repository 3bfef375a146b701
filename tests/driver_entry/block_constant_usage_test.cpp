// The stage processing keeps a uniform block's constants for the block: the
// registers of every element the stage reads are taken out of the free
// constants handed to the back end and the patches, and the uniform end
// covers them, whether the code reads each register or not.
#include <gtest/gtest.h>

#include "driver/stage_il_processing.h"
#include "link_double.h"
#include "tests/driver_patch/patch_fixture.h"

namespace {

struct Summary {
  Summary() : in({iltest::kLang, iltest::kPixelVersion}), state(iltest::ProfileOf(iltest::ProfileFor(50))),
              info(in.stream, state.chipId) {}
  iltest::Stream in;
  sclState state;
  ILProgramInfo info;
};

ShUniformBufferInfo Block(int32_t vsRegister, int32_t fsRegister, int32_t elementSize) {
  ShUniformBufferInfo b;
  b.vsRegister = vsRegister;
  b.fsRegister = fsRegister;
  b.elementSize = elementSize;
  b.elementCount = 1;
  return b;
}

bool Free(const ILProgramInfo& info, uint32_t reg) { return (info.freeConstants[reg / 32] >> (reg % 32) & 1u) != 0; }

TEST(BlockConstantUsage, EveryElementRegisterOfTheStageIsTaken) {
  linktest::ListLinker linker;
  linker.blocks.push_back(Block(4, -1, 12));   // vertex c4-c6
  linker.blocks.push_back(Block(-1, 2, 8));    // fragment c2-c3
  linker.blocks.push_back(Block(30, 40, 4));   // vertex c30, fragment c40
  {
    Summary s;
    sclProgram program(50);
    GetUniformUsage(&s.state, &program, &linker, s.info, 1);
    for (uint32_t r : {4u, 5u, 6u, 30u}) EXPECT_FALSE(Free(s.info, r)) << "c" << r;
    for (uint32_t r : {2u, 3u, 7u, 29u, 31u, 40u}) EXPECT_TRUE(Free(s.info, r)) << "c" << r;
    EXPECT_EQ(s.info.uniformEnd, 31);
  }
  {
    Summary s;
    sclProgram program(50);
    GetUniformUsage(&s.state, &program, &linker, s.info, 0);
    for (uint32_t r : {2u, 3u, 40u}) EXPECT_FALSE(Free(s.info, r)) << "c" << r;
    for (uint32_t r : {4u, 30u, 41u}) EXPECT_TRUE(Free(s.info, r)) << "c" << r;
    EXPECT_EQ(s.info.uniformEnd, 41);
  }
}

}  // namespace
