// A swizzled write of several channels of r, then writes that give some of
// those channels new values from other sources: the later write must stay.
// The two writes of one register may be issued together only where they
// write different channels; an instruction word that writes a channel twice
// keeps one of the two values, not necessarily the later one.
//
// Each row starts from r = u_a = (1, 2, 3, 4) and runs its writes under an
// if on u_k (0, so taken) or straight; a = (-1.625, 0.5, 0.25, 1.75). The
// colours are worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct RewriteCase {
  const char* name;
  const char* writes;
  bool underIf;
  Vec4 colour;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

const RewriteCase kCases[] = {
    // x, z, w = a.y * 2 = 1; x += a.x: 1 - 1.625 = -0.625; y += a.w: 2 + 1.75.
    {"AddToOneOfThreeUnderIf", "r.xzw = vec3(a.y * 2.0);\n    r.x += a.x;\n    r.y += a.w;", true,
     {-0.625f, 3.75f, 1.0f, 1.0f}},
    {"AddToOneOfThree", "r.xzw = vec3(a.y * 2.0);\n    r.x += a.x;\n    r.y += a.w;", false,
     {-0.625f, 3.75f, 1.0f, 1.0f}},
    // y, w = a.z * a.w = 0.4375; w = a.x * 2 = -3.25; x = a.w + 1 = 2.75.
    {"ProductOverOneOfTwoUnderIf", "r.yw = vec2(a.z * a.w);\n    r.w = a.x * 2.0;\n    r.x = a.w + 1.0;", true,
     {2.75f, 0.4375f, 3.0f, -3.25f}},
    // x, y, z = u_a.w * a.y = 2; z -= a.y: 1.5; y = a.x + a.z = -1.375.
    {"TwoOfThreeWrittenAgainUnderIf", "r.xyz = vec3(u_a.w * a.y);\n    r.z -= a.y;\n    r.y = a.x + a.z;", true,
     {2.0f, -1.375f, 1.5f, 4.0f}},
};

class ChannelWrittenAgain : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ChannelWrittenAgain, LaterWriteStays) {
  const RewriteCase& c = GetParam();
  const std::string body = std::string("  r = u_a;\n") + (c.underIf ? "  if (u_k == 0) {\n" : "  {\n") + "    " +
                           c.writes + "\n  }\n";
  ExpectColoursInEveryStage("uniform vec4 u_a; uniform int u_k;\n", body,
                            {{{{"u_a", {1, 2, 3, 4}}, {"u_k", {0}}}, {{"a", {-1.625f, 0.5f, 0.25f, 1.75f}}}, c.colour}});
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, ChannelWrittenAgain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vxtest
