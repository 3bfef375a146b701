// A partial write whose previous value sits in another register, in a
// schedule group that also reads its own register, is computed into the
// partial-write register and copied back after the group. The copy back is a
// plain copy of every channel: the negate of the instruction's first source
// (a scalar r.y - c assembled as -c - -r.y) stays with the computation and
// is not applied again to the channels copied back, the previous value's
// among them.
//
// The shape that needs the relocation: an unrolled loop around a do-while
// whose body subtracts from one channel of r and then rebuilds r from a and
// that channel. With a = (2.625, 0.125, 2.75, -3) and u_n = 0 (the do-while
// runs once per trip):
//   trip 1: r = (1, 1, -3, 2.75) after r.wz = a.zw; r.y = 1 - 0.625 = 0.375;
//           r = (a.y, a.x, a.x, 0.375) = (0.125, 2.625, 2.625, 0.375)
//   trip 2: r.wz = a.zw; r.y = 2.625 - 0.625 = 2; r = (0.125, 2.625, 2.625, 2)
// The same with the subtrahend from a uniform u_f = 0.625, and with r.z
// scaled by a.w instead of r.wz written (r.y, and so the colour, are the
// same).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct CopyBackCase {
  const char* name;
  const char* outer;     // the outer loop's write of r before the do-while
  const char* subtract;  // the do-while's write of r.y
};

void PrintTo(const CopyBackCase& c, std::ostream* os) { *os << c.name; }

class PartialWriteCopyBack : public ::testing::TestWithParam<CopyBackCase> {};

TEST_P(PartialWriteCopyBack, CopiesTheChannelsUnchanged) {
  const CopyBackCase& c = GetParam();
  const std::string body = std::string("  r = vec4(1.0);\n  for (int i = 0; i < 2; i++) {\n    ") + c.outer +
                           "\n    int k = 0;\n    do {\n      k++;\n      " + c.subtract +
                           "\n      r = vec4(a.yxx, r.y);\n    } while (k < u_n);\n  }";
  ExpectColoursInEveryStage("uniform int u_n;\nuniform float u_f;\n", body,
                            {{{{"u_n", {0}}, {"u_f", {0.625f}}}, {{"a", {2.625f, 0.125f, 2.75f, -3}}}, {0.125f, 2.625f, 2.625f, 2}}});
}

const CopyBackCase kCases[] = {
    {"SubtractOfAConstant", "r.wz = a.zw;", "r.y -= 0.625;"},
    {"SubtractOfAUniform", "r.wz = a.zw;", "r.y -= u_f;"},
    {"ScaledChannelBeforeTheLoop", "r.z *= a.w;", "r.y -= 0.625;"},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, PartialWriteCopyBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CopyBackCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
