// Tokenizer limits whose messages no other table checks: floating-point
// constants with too many mantissa digits, the f suffix on a full text, and the
// length limit shared by hexadecimal and octal constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pp_harness.h"
#include "support/log_capture.h"

namespace {

using pptest::PpHarness;

// The messages of the error reports in the info log, in order.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> out;
  const std::string marker = "GLSL compile error:  ";
  size_t pos = 0;
  while ((pos = log.find(marker, pos)) != std::string::npos) {
    pos += marker.size();
    const size_t end = log.find('\n', pos);
    out.push_back(log.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

struct LimitCase {
  const char* name;
  std::string source;
  std::vector<int> codes;
  std::vector<std::string> messages;
};

TEST(TokenizerLimits, MessagesAtTheLimits) {
  const std::string tooLong = "Floating point constant is too long";
  const std::string hexTooLong = "Hexadecimal constant is too long";
  const std::vector<LimitCase> cases = {
      // 256 mantissa digits (the 0 before the point and 255 after it) are read;
      // one more makes the constant too long and its value 0.
      {"256 mantissa digits", "0." + std::string(255, '0'), {267}, {}},
      {"257 mantissa digits", "0." + std::string(256, '0'), {267}, {tooLong}},
      {"301 mantissa digits", "1." + std::string(300, '0'), {267}, {tooLong}},
      // "1." and 1023 digits fill the 1025 characters; an f then ends the input.
      {"f on a full text", "1." + std::string(1023, '5') + "f x", {}, {tooLong}},
      // The text of a hexadecimal constant stops at 256 characters with its 0x;
      // more than 255 are reported. Octal stops at 255 digits, which it reports.
      {"hex text of 255", "0x" + std::string(253, '0'), {271}, {}},
      {"hex text of 256", "0x" + std::string(254, '0'), {271}, {hexTooLong}},
      {"hex text of 257 ends early", "0x" + std::string(255, '0'), {271, 271}, {hexTooLong}},
      {"octal of 254 digits", "0" + std::string(254, '0'), {271}, {}},
      {"octal of 255 digits", "0" + std::string(255, '0'), {271}, {hexTooLong}},
      // Leading zeros are not significant digits.
      {"hex nine digits, one significant", "0x000000001", {271}, {}},
      {"hex ten digits, nine significant", "0x0123456789", {271}, {"Hexadecimal constant overflow"}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::LogCapture log;
    PpHarness h;
    h.SetSource(c.source);
    std::vector<int> codes;
    std::vector<float> values;
    for (int t = h.Next(); t != -1; t = h.Next()) {
      codes.push_back(t);
      values.push_back(h.value.fval);
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(Messages(h.InfoLog()), c.messages);
    EXPECT_EQ(h.context.errorFlag, !c.messages.empty());
    if (!codes.empty() && codes[0] == 267) {
      EXPECT_EQ(values[0], 0.0f);
    }
  }
}

// Replaying a recorded constant recomputes its value without any message, also
// for spellings the tokenizer reported as overflowing.
TEST(TokenizerLimits, ReplayedConstantsGiveNoMessage) {
  struct Case {
    std::string source;
    int value;
  } cases[] = {
      {"4294967296u", 0},
      {"2147483648", INT32_MIN},
      {"0x0123456789", 0x12345678},
      {"077777777777", 0x3fffffff},  // 2^30 - 1 after ten digits; the eleventh is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    vxtest::LogCapture log;
    PpHarness h;
    ByteStream* s = pptest::Record(h, c.source);
    const std::string before = h.InfoLog();
    ASSERT_EQ(Messages(before).size(), 1u) << "the tokenizer reports once";
    const std::vector<pptest::Token> got = pptest::Replay(h, s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 271);
    EXPECT_EQ(got[0].ival, c.value);
    EXPECT_EQ(got[0].text, c.source);
    EXPECT_EQ(h.InfoLog(), before);
    delete s;
  }
}

}  // namespace
