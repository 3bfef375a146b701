// Register types a stream operand may not name are refused while the stream
// is read, as unsupported operands (result 13): the types above the format's
// last one, among them the translation's own internal types, and "out" (68),
// whose map entry is the translation's address-indexed constant. Read as
// that constant without the index computation that defines it, such a source
// used to reach the later passes without a definition, which ended the
// compile as internal. So are results written to a constant file.
#include <cstring>

#include "driver_fixture.h"

namespace trt {
namespace {

using StreamRegisterTypeTest = DriverTest;

TEST_F(StreamRegisterTypeTest, TypesWithoutAStreamMeaningAreUnsupportedOperands) {
  struct Case {
    uint32_t ilType;
    int expected;
  } cases[] = {
      {IL_REGTYPE_TEMP, kCaseDone},
      {IL_REGTYPE_CONST_FLOAT, kCaseDone},
      {IL_REGTYPE_OUT, kResultUnsupportedOperand},
      {IL_REGTYPE_INTERNAL_CLI, kResultUnsupportedOperand},  // the loop-indexed constant set
      {IL_REGTYPE_INTERNAL_ORI, kResultUnsupportedOperand},
      {127, kResultUnsupportedOperand},  // the widest value the field holds
  };
  for (const Case& t : cases) {
    const uint32_t reg = Reg(t.ilType, 3);
    // As the source of a pixel stream's arithmetic and of a vertex stream's
    // move, and as a destination.
    EXPECT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_ACOS), Reg(IL_REGTYPE_PCOLOR, 0), reg}), t.expected)
        << "source of type " << t.ilType;
    EXPECT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_MOV), R(1), reg}), t.expected) << "source of type " << t.ilType;
    if (t.ilType != IL_REGTYPE_CONST_FLOAT) {
      EXPECT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_MOV), reg, R(1)}), t.expected)
          << "destination of type " << t.ilType;
    }
    if (t.expected == kResultUnsupportedOperand) {
      // The last run refused the type as the destination of a move.
      const std::string detail = "IL register type " + std::to_string(t.ilType) + " of IL operation MOV";
      EXPECT_STREQ(c->resultDetail, detail.c_str());
    }
  }
}

// An operation's result cannot go to a constant file: a read of the written
// register found the value of no instruction and ended the compile as
// internal. The declarations that name constants still translate.
TEST_F(StreamRegisterTypeTest, ResultsWrittenToConstantsAreUnsupportedOperands) {
  const uint32_t constants[] = {IL_REGTYPE_CONST_BOOL, IL_REGTYPE_CONST_FLOAT, IL_REGTYPE_CONST_INT,
                                IL_REGTYPE_LITERAL,    IL_REGTYPE_CONST_HALF,  IL_REGTYPE_BUFF};
  for (uint32_t t : constants) {
    EXPECT_EQ(Run(IL_SHADER_PIXEL, {OpTok(IL_OP_MOV), Reg(t, 0), R(1)}), kResultUnsupportedOperand) << "type " << t;
    EXPECT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_ACOS), Reg(t, 2), C(3)}), kResultUnsupportedOperand) << "type " << t;
    const std::string detail = "IL register type " + std::to_string(t) + " as destination of IL operation ACOS";
    EXPECT_STREQ(c->resultDetail, detail.c_str());
  }
  // Read, they stay sources; declared, constants keep their values.
  EXPECT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_MOV), R(1), Reg(IL_REGTYPE_CONST_BOOL, 0)}), kCaseDone);
  EXPECT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_DEF), C(4), Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f),  //
                                   OpTok(IL_OP_MOV), R(1), C(4)}),
            kCaseDone);
}

}  // namespace
}  // namespace trt
