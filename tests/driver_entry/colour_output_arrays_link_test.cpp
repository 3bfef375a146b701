// Colour outputs of ES 3.00 fragment shaders on the draw buffers of the
// device, through the entry table: an output array at location L takes
// buffers L to L + size - 1, so another output located on one of them fails
// the link with the reason in the link log, whichever is declared or named
// first, and outputs on free buffers link.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/pair_link.h"

namespace {

const char kVertex[] = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";

std::string Fragment(const std::string& outputs, const std::string& writes) {
  return "#version 300 es\nprecision mediump float;\n" + outputs + "void main() { " + writes + " }\n";
}

struct OutputCase {
  const char* name;
  uint32_t selector;  // the device: 2 has four draw buffers, 0 one
  const char* outputs;
  const char* writes;
  const char* reason;  // empty: the pair links
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ColourOutputArrays : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ColourOutputArrays, LinkOrRefusalWithTheReason) {
  const OutputCase& c = GetParam();
  const vxtest::PairLinkResult r = vxtest::LinkPair(kVertex, Fragment(c.outputs, c.writes), c.selector);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]) << r.compileLog[0] << r.compileLog[1];
  if (c.reason[0] == '\0') {
    EXPECT_TRUE(r.Built()) << r.linkLog;
    return;
  }
  EXPECT_FALSE(r.Built());
  const size_t fragment = r.linkLog.find("--From Fragment Shader:");
  ASSERT_NE(fragment, std::string::npos) << r.linkLog;
  EXPECT_NE(r.linkLog.find(c.reason, fragment), std::string::npos) << r.linkLog;
  EXPECT_NE(r.linkLog.find("Fragment shader failed"), std::string::npos) << r.linkLog;
}

const OutputCase kCases[] = {
    // a[1] is on buffer 1.
    {"SingleOutputOnTheArraysSecondBuffer", 2,
     "layout(location = 0) out vec4 a[2];\nlayout(location = 1) out vec4 b;\n",
     "a[0] = vec4(1.0); a[1] = vec4(0.5); b = vec4(0.25);", "draw buffer attempted by color out is already in use"},
    // The same buffers, the single output declared first.
    {"SingleOutputDeclaredBeforeTheArray", 2,
     "layout(location = 1) out vec4 b;\nlayout(location = 0) out vec4 a[2];\n",
     "a[0] = vec4(1.0); a[1] = vec4(0.5); b = vec4(0.25);", "draw buffer attempted by color out is already in use"},
    // The single output's name comes first: the array finds buffer 1 taken.
    {"ArrayPlacedAfterTheSingleOutput", 2,
     "layout(location = 0) out vec4 c[2];\nlayout(location = 1) out vec4 b;\n",
     "c[0] = vec4(1.0); c[1] = vec4(0.5); b = vec4(0.25);",
     "location attempted by color output array already in use"},
    // a[1] and b[0] share buffer 1.
    {"ArrayElementsSharingABuffer", 2,
     "layout(location = 0) out vec4 a[2];\nlayout(location = 1) out vec4 b[2];\n",
     "a[0] = vec4(1.0); a[1] = vec4(0.5); b[0] = vec4(0.25); b[1] = vec4(0.125);",
     "location attempted by color output array already in use"},
    // Buffers 0 and 1 for the array, 2 for the single output.
    {"SingleOutputPastTheArray", 2, "layout(location = 0) out vec4 a[2];\nlayout(location = 2) out vec4 b;\n",
     "a[0] = vec4(1.0); a[1] = vec4(0.5); b = vec4(0.25);", ""},
    {"ArraysSideBySide", 2, "layout(location = 0) out vec4 a[2];\nlayout(location = 2) out vec4 b[2];\n",
     "a[0] = vec4(1.0); a[1] = vec4(0.5); b[0] = vec4(0.25); b[1] = vec4(0.125);", ""},
    // A device with one draw buffer has no room for a[1].
    {"ArrayBeyondTheOnlyBuffer", 0, "layout(location = 0) out vec4 a[2];\n", "a[0] = vec4(1.0); a[1] = vec4(0.5);",
     "not enough draw buffers for color output array"},
};

INSTANTIATE_TEST_SUITE_P(DriverEntry, ColourOutputArrays, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
