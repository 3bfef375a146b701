// The IL usage summary and the token walker step over the fetch instructions
// by one rule: when they disagree about where an instruction ends, the
// summary misses what follows it (and a patcher could then take a constant
// the stage reads).
#include <gtest/gtest.h>

#include "driver/il_program_info.h"
#include "driver/il_scanner.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;

TEST(DriverPatchOperandLayout, SummaryAndWalkerAgreeOnFetches) {
  const Tokens dst = R(kT, 0);
  const Tokens src = R(kT, 1);
  const Tokens resource = R(IL_REGTYPE_CONST_INT, 3);
  const Tokens sampler = R(IL_REGTYPE_CONST_INT, 4);
  const struct {
    const char* what;
    Tokens fetch;
  } cases[] = {
      {"load with a modifier word", I(Op(IL_OP_LOAD, 0x8000), {{0x11}, dst, src})},
      {"load_ext: resource type and two more sources", I(Op(IL_OP_LOAD, 0x1000), {{2}, dst, src, resource, sampler})},
      {"sample_ext", I(Op(IL_OP_SAMPLE, 0x1001), {{2}, dst, src, resource, sampler})},
      {"sample_ext with modifier and offset words",
       I(Op(IL_OP_SAMPLE, 0xB001), {{0x11}, {2}, {0x00020202}, dst, src, resource, sampler})},
      {"sample_c_g_ext", I(Op(IL_OP_SAMPLE_C_G, 0x1000), {{9}, dst, src, src, src, src, resource, sampler})},
      {"resinfo_ext", I(Op(IL_OP_RESINFO, 0x1000), {{2}, dst, src, resource, sampler})},
      {"resinfo: bit 29 announces no word", I(Op(IL_OP_RESINFO, 0x2000), {dst, src})},
      {"texld: bits 29 and 28 announce nothing", I(Op(IL_OP_TEXLD, 0x3000), {dst, src})},
  };
  const Tokens add = I(Op(IL_OP_ADD), {R(kT, 4), R(IL_REGTYPE_CONST_FLOAT, 5), R(kT, 1)});
  for (const auto& c : cases) {
    const Tokens t = Cat({{kLang, kPixelVersion}, c.fetch, add, {Op(IL_OP_END)}});
    Stream in(t);
    const ILProgramInfo info(in.stream, 50);
    EXPECT_FALSE(info.freeConstants[0] & (1u << 5)) << c.what;

    Output out;
    ILBasePatcher copy(&out.stream);
    EXPECT_FALSE(ILScanner::Scan(&copy, in.stream)) << c.what << ": " << copy.GetError();
    EXPECT_EQ(out.tokens(), t) << c.what;
  }
}

}  // namespace
