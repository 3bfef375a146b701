// The evaluator on whole streams built by hand: flow control, indexing,
// calls, declarations, modifiers and the integer opcodes, each against a
// result worked out by hand; and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/il_eval.h"

namespace {

using vxtest::ILEvaluator;

enum : uint32_t { kC = 1, kI = 2, kA = 3, kR = 4, kV = 5, kPos = 14, kInterp = 15, kX = 30, kColour = 25 };

uint32_t Op(uint32_t op, uint32_t control = 0) { return op | control << 16; }
// A register token with a modifier token to follow.
uint32_t Reg(uint32_t type, uint32_t number, uint32_t more = 0) { return number | type << 16 | 1u << 23 | more; }
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
constexpr uint32_t kAll = 0x3210, kXXXX = 0x0000, kYYYY = 0x1111, kWrite = 0x55, kWriteX = 0x01;
constexpr uint32_t kRelAddress = 1u << 24, kRelRegister = 2u << 24, kImmediate = 1u << 27;

std::vector<uint32_t> Def(uint32_t type, uint32_t number, float x, float y = 0, float z = 0, float w = 0) {
  return {Op(28), number | type << 16, Bits(x), Bits(y), Bits(z), Bits(w)};
}
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> t;
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}
std::vector<uint32_t> Program(uint32_t shaderType, const std::vector<uint32_t>& body,
                              const std::vector<uint32_t>& functions = {}) {
  std::vector<uint32_t> t = {1u, shaderType << 16 | 2u << 8};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(43);
  t.insert(t.end(), functions.begin(), functions.end());
  t.push_back(40);
  return t;
}
// mov dst, src with modifiers.
std::vector<uint32_t> Mov(uint32_t dt, uint32_t dn, uint32_t dm, uint32_t st, uint32_t sn, uint32_t sm) {
  return {Op(71), Reg(dt, dn), dm, Reg(st, sn), sm};
}
std::vector<uint32_t> Add(uint32_t dt, uint32_t dn, uint32_t dm, uint32_t at, uint32_t an, uint32_t am, uint32_t bt,
                          uint32_t bn, uint32_t bm) {
  return {Op(3), Reg(dt, dn), dm, Reg(at, an), am, Reg(bt, bn), bm};
}

TEST(ILStreamEval, LoopWithConditionalBreakAndContinue) {
  // r1 counts 1, 2, 3, 4; 2 is skipped by continuec, 4 leaves by breakc:
  // r0.x = 1 + 3. The loop constant allows ten iterations.
  const auto t = Program(0, Join({
      Def(kC, 0, 0.0f), Def(kC, 1, 1.0f), Def(kC, 2, 3.5f, 2.0f),
      Mov(kR, 0, kWrite, kC, 0, kAll), Mov(kR, 1, kWrite, kC, 0, kAll),
      {Op(62), Reg(kI, 0), kAll},
      Add(kR, 1, kWriteX, kR, 1, kXXXX, kC, 1, kXXXX),
      {Op(7, 3), Reg(kR, 1), kXXXX, Reg(kC, 2), kXXXX},   // breakc gt r1.x, c2.x
      {Op(17, 1), Reg(kR, 1), kXXXX, Reg(kC, 2), kYYYY},  // continuec eq r1.x, c2.y
      Add(kR, 0, kWriteX, kR, 0, kXXXX, kR, 1, kXXXX),
      {Op(42)},
  }));
  ILEvaluator eval;
  eval.SetBits(kI, 0, {10, 0, 1, 0});  // the loop constant's integer lanes
  std::string error;
  ASSERT_TRUE(eval.RunStream(t, error)) << error;
  EXPECT_EQ(eval.Get(kR, 0, 0), 4.0f);
  EXPECT_EQ(eval.Get(kR, 1, 0), 4.0f);
}

TEST(ILStreamEval, LoopCountAndLoopCounterIndexing) {
  // Three iterations with the counter at 1, 3, 5: c1 + c3 + c5 = 111. A
  // loop constant with a count of 0 runs its body never.
  ILEvaluator eval;
  eval.SetBits(kI, 0, {3, 1, 2, 0});
  eval.SetBits(kI, 1, {0, 0, 1, 0});
  const auto t = Program(0, Join({
      Def(kC, 0, 0.0f), Def(kC, 1, 1.0f), Def(kC, 3, 10.0f), Def(kC, 5, 100.0f), Def(kC, 2, 7.0f),
      Mov(kR, 0, kWrite, kC, 0, kAll),
      {Op(62), Reg(kI, 0), kAll},
      {Op(3), Reg(kR, 0), kWrite, Reg(kR, 0), kAll, Reg(kC, 0, kRelAddress), kAll, 1u << 16},
      {Op(42)},
      {Op(62), Reg(kI, 1), kAll},
      Add(kR, 0, kWrite, kR, 0, kAll, kC, 2, kAll),
      {Op(42)},
  }));
  std::string error;
  ASSERT_TRUE(eval.RunStream(t, error)) << error;
  EXPECT_EQ(eval.Get(kR, 0, 0), 111.0f);
}

TEST(ILStreamEval, AddressRegisterIndexing) {
  // mova floors 1.7 to 1 and, with its control bit, rounds 1.7 to 2; the
  // read c2[a0.x] is c3, c1[a0.y] is c3 as well, and the constant address
  // component 1 reads c2[1].
  ILEvaluator eval;
  const auto t = Program(0, Join({
      Def(kC, 0, 1.7f), Def(kC, 2, 2.0f), Def(kC, 3, 3.0f, 3.0f, 3.0f),
      {Op(72), Reg(kA, 0), 0x01, Reg(kC, 0), kXXXX},
      {Op(72, 1), Reg(kA, 0), 0x04, Reg(kC, 0), kXXXX},
      Mov(kR, 0, kWrite, 0, 0, 0),
  }));
  // Replace the placeholder move by the three relative reads.
  std::vector<uint32_t> s(t.begin(), t.end() - 7);
  for (uint32_t v : {Op(71), Reg(kR, 0), 0x01u, Reg(kC, 2, kRelAddress), kAll, 0u << 17,
                     Op(71), Reg(kR, 0), 0x04u, Reg(kC, 1, kRelAddress), kAll, 1u << 17,
                     Op(71), Reg(kR, 0), 0x10u, Reg(kC, 2, kRelAddress), kAll, 5u << 17, 43u, 40u})
    s.push_back(v);
  std::string error;
  ASSERT_TRUE(eval.RunStream(s, error)) << error;
  EXPECT_EQ(static_cast<int32_t>(eval.GetBits(kA, 0)[0]), 1);
  EXPECT_EQ(static_cast<int32_t>(eval.GetBits(kA, 0)[1]), 2);
  EXPECT_EQ(eval.Get(kR, 0, 0), 3.0f);
  EXPECT_EQ(eval.Get(kR, 0, 1), 3.0f);
  EXPECT_EQ(eval.Get(kR, 0, 2), 3.0f);
}

TEST(ILStreamEval, AddressRegisterReadBeforeLoadFails) {
  ILEvaluator eval;
  const auto t = Program(0, Join({Def(kC, 0, 1.0f), {Op(71), Reg(kR, 0), kWrite, Reg(kC, 0, kRelAddress), kAll, 0u}}));
  std::string error;
  EXPECT_FALSE(eval.RunStream(t, error));
  EXPECT_NE(error.find("before it is loaded"), std::string::npos) << error;
}

TEST(ILStreamEval, IndexedTempArrays) {
  // x0[3]: element 1 by immediate, element 2 through r5.x (integer 2);
  // reading element r5.x + 1 = 3 is outside the array and fails.
  const std::vector<uint32_t> declare = {Op(119), Reg(kX, 0, kImmediate) & ~(1u << 23), 3};
  const std::vector<uint32_t> body = Join({
      declare, Def(kC, 0, 0.25f, 0.5f), Def(kC, 1, 7.0f, 8.0f),
      {Op(71), Reg(kX, 0, kImmediate), kWrite, 1, Reg(kC, 0), kAll},
      {Op(71), Reg(kX, 0, kRelRegister | kImmediate), kWrite, Reg(kR, 5), kXXXX, 0, Reg(kC, 1), kAll},
      {Op(71), Reg(kR, 0), kWrite, Reg(kX, 0, kImmediate), kYYYY, 1},
      {Op(71), Reg(kR, 1), kWrite, Reg(kX, 0, kRelRegister | kImmediate), kAll, Reg(kR, 5), kXXXX, 0},
  });
  ILEvaluator eval;
  eval.SetBits(kR, 5, {2, 0, 0, 0});
  std::string error;
  ASSERT_TRUE(eval.RunStream(Program(0, body), error)) << error;
  EXPECT_EQ(eval.Get(kR, 0, 0), 0.5f);
  EXPECT_EQ(eval.Get(kR, 1, 1), 8.0f);
  EXPECT_EQ(eval.GetElement(0, 1, 0), 0.25f);
  EXPECT_EQ(eval.GetElement(0, 2, 0), 7.0f);
  ASSERT_EQ(eval.Declarations().size(), 1u);
  EXPECT_EQ(eval.Declarations()[0].size, 3u);

  ILEvaluator outside;
  outside.SetBits(kR, 5, {2, 0, 0, 0});
  std::vector<uint32_t> past = body;
  past.back() = 1;  // the last read's immediate: element 2 + 1
  EXPECT_FALSE(outside.RunStream(Program(0, past), error));
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;

  ILEvaluator undeclared;
  std::vector<uint32_t> noDeclaration(body.begin() + 3, body.end());
  undeclared.SetBits(kR, 5, {2, 0, 0, 0});
  EXPECT_FALSE(undeclared.RunStream(Program(0, noDeclaration), error));
  EXPECT_NE(error.find("not declared"), std::string::npos) << error;
}

TEST(ILStreamEval, CallsAndEarlyReturn) {
  // Function 7 writes r0.x = c0.x and returns early when c0.y is not zero;
  // otherwise it goes on to r0.x = c1.x. Main calls it twice, once inside a
  // loop that a break then leaves.
  const std::vector<uint32_t> function = Join({
      {Op(50), 7},
      Mov(kR, 0, kWriteX, kC, 0, kXXXX),
      {Op(53), Reg(kC, 0), kYYYY},
      {Op(115)},
      {Op(41)},
      Mov(kR, 0, kWriteX, kC, 1, kXXXX),
      {Op(83)},
  });
  for (float early : {0.0f, 1.0f}) {
    ILEvaluator eval;
    eval.SetBits(kI, 0, {5, 0, 1, 0});
    eval.Set(kC, 0, 2.0f, early);
    eval.Set(kC, 1, 3.0f);
    const auto t = Program(0, Join({
        {Op(8), 7},
        Mov(kR, 1, kWriteX, kR, 0, kXXXX),
        {Op(62), Reg(kI, 0), kAll},
        {Op(8), 7},
        Add(kR, 1, kWriteX, kR, 1, kXXXX, kR, 0, kXXXX),
        {Op(6)},
        {Op(42)},
    }), function);
    std::string error;
    ASSERT_TRUE(eval.RunStream(t, error)) << error;
    EXPECT_EQ(eval.Get(kR, 1, 0), early != 0.0f ? 4.0f : 6.0f);
  }
}

TEST(ILStreamEval, CallOfAMissingFunctionFails) {
  ILEvaluator eval;
  std::string error;
  EXPECT_FALSE(eval.RunStream(Program(0, {Op(8), 3}), error));
  EXPECT_NE(error.find("function 3"), std::string::npos) << error;
}

TEST(ILStreamEval, SourceAndDestinationModifiers) {
  // c0 = (0.25, -2, 4, 0.5). Per lane, in order: invert 1 - x; bias x - 0.5;
  // invert with bias 0.5 - x; x2; sign; abs; divide by w; and the result
  // shift and saturate of the destination.
  struct Case {
    uint32_t modifier;  // select x y z w unless stated
    uint32_t destination;
    float x, y, z, w;
  };
  const Case cases[] = {
      {kAll | 1u << 16, kWrite, 0.75f, 3.0f, -3.0f, 0.5f},
      {kAll | 1u << 17, kWrite, -0.25f, -2.5f, 3.5f, 0.0f},
      {kAll | 3u << 16, kWrite, 0.25f, 2.5f, -3.5f, 0.0f},
      {kAll | 1u << 18, kWrite, 0.5f, -4.0f, 8.0f, 1.0f},
      {kAll | 1u << 19, kWrite, 1.0f, -1.0f, 1.0f, 1.0f},
      {kAll | 1u << 20 | 0x8888, kWrite, -0.25f, -2.0f, -4.0f, -0.5f},
      {kAll | 3u << 21, kWrite, 0.5f, -4.0f, 8.0f, 1.0f},
      {0x5432, kWrite, 4.0f, 0.5f, 0.0f, 1.0f},
      {kAll, kWrite | 1u << 9, 0.5f, -4.0f, 8.0f, 1.0f},
      {kAll, kWrite | 5u << 9 | 1u << 8, 0.0625f, 0.0f, 1.0f, 0.125f},
      {kAll, 0x2 | 3u << 2 | 1u << 4 | 0u << 6, 0.0f, 1.0f, 4.0f, 9.0f},
  };
  for (const Case& c : cases) {
    ILEvaluator eval;
    eval.Set(kR, 0, 9.0f, 9.0f, 9.0f, 9.0f);
    const auto t = Program(0, Join({Def(kC, 0, 0.25f, -2.0f, 4.0f, 0.5f), Mov(kR, 0, c.destination, kC, 0, c.modifier)}));
    std::string error;
    ASSERT_TRUE(eval.RunStream(t, error)) << error;
    EXPECT_EQ(eval.Get(kR, 0, 0), c.x) << std::hex << c.modifier << " " << c.destination;
    EXPECT_EQ(eval.Get(kR, 0, 1), c.y) << std::hex << c.modifier << " " << c.destination;
    EXPECT_EQ(eval.Get(kR, 0, 2), c.z) << std::hex << c.modifier << " " << c.destination;
    EXPECT_EQ(eval.Get(kR, 0, 3), c.w) << std::hex << c.modifier << " " << c.destination;
  }
  // A select of 6 or 7 is no component.
  ILEvaluator eval;
  std::string error;
  EXPECT_FALSE(eval.RunStream(Program(0, Join({Def(kC, 0, 1.0f), Mov(kR, 0, kWrite, kC, 0, 0x3216)})), error));
  EXPECT_NE(error.find("select 6"), std::string::npos) << error;
}

TEST(ILStreamEval, IntegerOpcodes) {
  // On integer lanes: 7 + -(3) = 4 (i_add with a negated source), -7 / 2 =
  // -3 (toward zero), 7 mod 3 = 1 (unsigned), ftoi of -2.75 = -2, itof of -5
  // = -5.0; a division by zero fails.
  ILEvaluator eval;
  eval.SetBits(kR, 1, {7, static_cast<uint32_t>(-7), 7, Bits(-2.75f)});
  eval.SetBits(kR, 2, {3, 2, 3, static_cast<uint32_t>(-5)});
  const auto t = Program(0, Join({
      {Op(145), Reg(kR, 0), 0x01, Reg(kR, 1), kAll, Reg(kR, 2), kAll | 0x8888},
      {Op(349), Reg(kR, 0), 0x04, Reg(kR, 1), kAll, Reg(kR, 2), kAll},
      {Op(160), Reg(kR, 0), 0x10, Reg(kR, 1), kAll, Reg(kR, 2), kAll},
      {Op(168), Reg(kR, 3), 0x01, Reg(kR, 1), 0x3333},
      {Op(170), Reg(kR, 3), 0x04, Reg(kR, 2), 0x3333},
  }));
  std::string error;
  ASSERT_TRUE(eval.RunStream(t, error)) << error;
  EXPECT_EQ(static_cast<int32_t>(eval.GetBits(kR, 0)[0]), 4);
  EXPECT_EQ(static_cast<int32_t>(eval.GetBits(kR, 0)[1]), -3);
  EXPECT_EQ(eval.GetBits(kR, 0)[2], 1u);
  EXPECT_EQ(static_cast<int32_t>(eval.GetBits(kR, 3)[0]), -2);
  EXPECT_EQ(eval.Get(kR, 3, 1), -5.0f);

  ILEvaluator zero;
  zero.SetBits(kR, 1, {7, 0, 0, 0});
  zero.SetBits(kR, 2, {0, 0, 0, 0});
  EXPECT_FALSE(zero.RunStream(Program(0, {Op(349), Reg(kR, 0), 0x01, Reg(kR, 1), kAll, Reg(kR, 2), kAll}), error));
  EXPECT_NE(error.find("division by zero"), std::string::npos) << error;
}

TEST(ILStreamEval, ConversionsAsTheTargetComputesThem) {
  // cvt control: source format in its low, destination format in its high
  // four bits (0 f32, 1 u32, 2 i32, 3 f16, 4 u16, 5 i16). A 16-bit float is
  // a single-precision value in its lane; a float becomes a 16-bit integer
  // by truncation, from f16 with the clamps 32767 and 32768; an i16 source
  // is its low 16 bits, sign-extended.
  struct Case {
    uint32_t control;
    uint32_t in;
    uint32_t out;
  };
  const Case cases[] = {
      {0x53, Bits(2.75f), 2u},
      {0x50, Bits(-1.5f), 0xFFFFFFFFu},
      {0x50, Bits(70000.0f), 70000u},
      {0x53, Bits(40000.0f), 32767u},
      {0x53, Bits(-40000.0f), 0x8000u},
      {0x20, Bits(-2.5f), static_cast<uint32_t>(-2)},
      {0x30, Bits(0.1f), Bits(0.1f)},
      {0x03, Bits(0.1f), Bits(0.1f)},
      {0x05, 0x0001FFFEu, Bits(-2.0f)},
      {0x25, 0x0001FFFFu, 0xFFFFFFFFu},
      {0x02, static_cast<uint32_t>(-7), Bits(-7.0f)},
      {0x10, Bits(-3.0f), 0u},
  };
  for (const Case& c : cases) {
    ILEvaluator eval;
    eval.SetBits(kR, 1, {c.in, 0, 0, 0});
    std::string error;
    ASSERT_TRUE(eval.RunStream(Program(0, {Op(348, c.control), Reg(kR, 0), kWriteX, Reg(kR, 1), kAll}), error))
        << error;
    EXPECT_EQ(eval.GetBits(kR, 0)[0], c.out) << std::hex << "control 0x" << c.control << " of 0x" << c.in;
  }
  // A 32-bit integer to a 16-bit one is no conversion the target defines.
  ILEvaluator eval;
  std::string error;
  eval.SetBits(kR, 1, {5, 0, 0, 0});
  EXPECT_FALSE(eval.RunStream(Program(0, {Op(348, 0x52), Reg(kR, 0), kWriteX, Reg(kR, 1), kAll}), error));
  EXPECT_NE(error.find("cvt"), std::string::npos) << error;
}

TEST(ILStreamEval, DeclarationsInputsAndKill) {
  // A pixel stream: vInterp0 declares x imported, y the constant 1, z the
  // constant 0, w not imported; kill on a negative lane; oC0 written.
  const uint32_t control = 3u | 2u << 2 | 1u << 4;
  const auto t = Program(1, Join({
      {Op(22, control), Reg(kInterp, 0) & ~(1u << 23)},
      Def(kC, 0, -1.0f, 1.0f),
      Mov(kColour, 0, kWrite, kInterp, 0, kAll),
      {Op(55), Reg(kC, 0), kXXXX},
  }));
  ILEvaluator eval;
  eval.Set(kInterp, 0, 0.5f, 7.0f, 7.0f, 7.0f);
  std::string error;
  ASSERT_TRUE(eval.RunStream(t, error)) << error;
  EXPECT_EQ(eval.ShaderType(), 1u);
  EXPECT_EQ(eval.Get(kColour, 0, 0), 0.5f);
  EXPECT_EQ(eval.Get(kColour, 0, 1), 1.0f);
  EXPECT_EQ(eval.Get(kColour, 0, 2), 0.0f);
  EXPECT_TRUE(eval.Killed());
  ASSERT_EQ(eval.Declarations().size(), 1u);
  EXPECT_EQ(eval.Declarations()[0].type, static_cast<uint32_t>(kInterp));

  // An interpolator the stream does not declare reads as NaN whatever was
  // handed over; a vertex input it does not declare, or a constant no
  // literal or uniform gave a value, fails; an unwritten temporary reads 0.
  ILEvaluator undeclared;
  undeclared.Set(kInterp, 1, 1.0f);
  ASSERT_TRUE(undeclared.RunStream(Program(1, Mov(kColour, 0, kWrite, kInterp, 1, kAll)), error)) << error;
  EXPECT_TRUE(std::isnan(undeclared.Get(kColour, 0, 0)));
  ILEvaluator vertexInput;
  vertexInput.Set(kV, 1, 1.0f);
  EXPECT_FALSE(vertexInput.RunStream(Program(0, Mov(kR, 0, kWrite, kV, 1, kAll)), error));
  EXPECT_NE(error.find("input v1 is read but not declared"), std::string::npos) << error;
  ILEvaluator unset;
  EXPECT_FALSE(unset.RunStream(Program(1, Mov(kColour, 0, kWrite, kC, 4, kAll)), error));
  EXPECT_NE(error.find("holds no value"), std::string::npos) << error;
  ILEvaluator temporary;
  ASSERT_TRUE(temporary.RunStream(Program(1, Mov(kColour, 0, kWrite, kR, 9, kAll)), error)) << error;
  EXPECT_EQ(temporary.Get(kColour, 0, 3), 0.0f);
  EXPECT_EQ(temporary.WrittenLanes(kColour, 0), 0xFu);
}

// clg is the ceiling: (2.25, -2.25, -0.5, 3) gives (3, -2, -0, 3).
TEST(ILStreamEval, CeilingRoundsUp) {
  ILEvaluator eval;
  std::string error;
  ASSERT_TRUE(eval.RunStream(Program(0, Join({Def(kC, 0, 2.25f, -2.25f, -0.5f, 3.0f),
                                               {Op(11), Reg(kR, 0), kWrite, Reg(kC, 0), kAll}})),
                             error))
      << error;
  EXPECT_EQ(eval.Get(kR, 0, 0), 3.0f);
  EXPECT_EQ(eval.Get(kR, 0, 1), -2.0f);
  EXPECT_EQ(eval.Get(kR, 0, 2), 0.0f);
  EXPECT_TRUE(std::signbit(eval.Get(kR, 0, 2)));
  EXPECT_EQ(eval.Get(kR, 0, 3), 3.0f);
}

// switch c0.x: case 1 adds 1 and breaks; case 2 adds 10 and falls through
// to case -2 (label 0xFFFFFFFE), which adds 100 unless c0.y is set, where a
// break inside an if leaves the switch first; default adds 1000 and falls
// through to case 3, which adds 10000. A selector that matches no case
// takes the default; one that is no integer ends the run.
TEST(ILStreamEval, SwitchJumpsToItsCaseAndFallsThroughToTheNextBreak) {
  const std::vector<uint32_t> add1 = Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 1, kXXXX);
  const std::vector<uint32_t> add10 = Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 1, kYYYY);
  const std::vector<uint32_t> add100 = Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 1, 0x2222);
  const std::vector<uint32_t> add1000 = Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 1, 0x3333);
  const std::vector<uint32_t> add10000 = Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 2, kXXXX);
  const std::vector<uint32_t> body = Join({
      Def(kC, 1, 1.0f, 10.0f, 100.0f, 1000.0f), Def(kC, 2, 10000.0f), Mov(kR, 0, kWrite, kC, 2, 0x4444),
      {Op(114), Reg(kC, 0), kXXXX},
      {Op(105), 1}, add1, {Op(6)},
      {Op(105), 2}, add10,
      {Op(105), 0xFFFFFFFEu}, {Op(53), Reg(kC, 0), kYYYY}, {Op(6)}, {Op(41)}, add100, {Op(6)},
      {Op(108)}, add1000,
      {Op(105), 3}, add10000, {Op(6)},
      {Op(109)},
  });
  struct Case {
    float selector, leave;
    float sum;
  };
  const Case cases[] = {{1, 0, 1}, {2, 0, 110}, {-2, 0, 100}, {2, 1, 10}, {3, 0, 10000}, {7, 0, 11000}, {0, 0, 11000}};
  for (const Case& c : cases) {
    ILEvaluator eval;
    eval.Set(kC, 0, c.selector, c.leave);
    std::string error;
    ASSERT_TRUE(eval.RunStream(Program(1, body), error)) << error;
    EXPECT_EQ(eval.Get(kR, 0, 0), c.sum) << "selector " << c.selector << " leave " << c.leave;
  }
  ILEvaluator fraction;
  fraction.Set(kC, 0, 1.5f);
  std::string error;
  EXPECT_FALSE(fraction.RunStream(Program(1, body), error));
  EXPECT_NE(error.find("no integer"), std::string::npos) << error;
}

// In a loop, a switch's break leaves the switch and a continue inside it
// goes on with the loop: three iterations of case 1 (continue) and case 2
// (break, then the add after the switch) give 3 * 0 and 3 * 10.
TEST(ILStreamEval, BreakLeavesTheSwitchAndContinueGoesOnWithItsLoop) {
  const std::vector<uint32_t> body = Join({
      Def(kC, 1, 10.0f), Mov(kR, 0, kWrite, kC, 1, 0x4444),
      {Op(62), Reg(kI, 0), kAll},
      {Op(114), Reg(kC, 0), kXXXX},
      {Op(105), 1}, {Op(16)},
      {Op(105), 2}, {Op(6)},
      {Op(109)},
      Add(kR, 0, kWriteX, kR, 0, kXXXX, kC, 1, kXXXX),
      {Op(42)},
  });
  for (float selector : {1.0f, 2.0f}) {
    ILEvaluator eval;
    eval.SetBits(kI, 0, {3, 0, 1, 0});
    eval.Set(kC, 0, selector);
    std::string error;
    ASSERT_TRUE(eval.RunStream(Program(0, body), error)) << error;
    EXPECT_EQ(eval.Get(kR, 0, 0), selector == 1.0f ? 0.0f : 30.0f);
  }
  // A case outside any switch is malformed.
  ILEvaluator eval;
  std::string error;
  EXPECT_FALSE(eval.RunStream(Program(0, {Op(105), 1}), error));
  EXPECT_NE(error.find("outside its switch"), std::string::npos) << error;
}

// A vertex stream's outputs are the interpolators it writes, declared or
// not (the window-coordinate patch writes oInterp65535 undeclared); a pixel
// stream may not write an interpolator it does not declare.
TEST(ILStreamEval, VertexStreamWritesInterpolatorsItDoesNotDeclare) {
  ILEvaluator vertex;
  std::string error;
  ASSERT_TRUE(vertex.RunStream(Program(0, Join({Def(kC, 0, 0.5f, 1.5f, 2.5f, 3.5f),
                                                 Mov(kInterp, 65535, kWrite, kC, 0, kAll)})),
                               error))
      << error;
  EXPECT_EQ(vertex.WrittenRegisters(kInterp), std::vector<uint32_t>{65535});
  EXPECT_EQ(vertex.Get(kInterp, 65535, 3), 3.5f);
  ILEvaluator pixel;
  EXPECT_FALSE(pixel.RunStream(Program(1, Join({Def(kC, 0, 1.0f), Mov(kInterp, 2, kWrite, kC, 0, kAll)})), error));
  EXPECT_NE(error.find("vInterp2 is written but not declared"), std::string::npos) << error;
}

// Lanes that hold no value: vInterp0.y is marked so. A lane computed from
// it holds none (mov of .yyyy, add lane by lane), a lane that does not read
// it keeps its value, a dot product of all four lanes holds none, and a
// lane written with a constant or from defined lanes holds one again.
TEST(ILStreamEval, ALaneComputedFromAValueNothingGaveHoldsNone) {
  const uint32_t control = 3u | 3u << 2 | 3u << 4 | 3u << 6;  // every lane imported
  ILEvaluator eval;
  eval.Set(kInterp, 0, 1.0f, 2.0f, 3.0f, 4.0f);
  eval.SetUndefined(kInterp, 0, 0x2, "vInterp0.y, which no vertex output feeds");
  const auto t = Program(1, Join({
      {Op(22, control), Reg(kInterp, 0) & ~(1u << 23)},
      Def(kC, 0, 1.0f, 1.0f, 1.0f, 1.0f),
      Mov(kR, 0, kWrite, kInterp, 0, kYYYY),
      Add(kR, 1, kWrite, kInterp, 0, kAll, kC, 0, kAll),
      {Op(35), Reg(kR, 2), kWrite, Reg(kInterp, 0), kAll, Reg(kC, 0), kAll},
      Mov(kR, 3, kWrite, kInterp, 0, kAll), Mov(kR, 3, 0x04, kC, 0, kAll),
  }));
  std::string error;
  ASSERT_TRUE(eval.RunStream(t, error)) << error;
  EXPECT_EQ(eval.UndefinedLanes(kR, 0), 0xFu);
  EXPECT_EQ(eval.UndefinedLanes(kR, 1), 0x2u);
  EXPECT_EQ(eval.Get(kR, 1, 2), 4.0f);
  EXPECT_EQ(eval.UndefinedLanes(kR, 2), 0xFu);
  EXPECT_EQ(eval.UndefinedLanes(kR, 3), 0x0u);
  EXPECT_NE(eval.UndefinedOrigin(kR, 2).find("vInterp0.y"), std::string::npos) << eval.UndefinedOrigin(kR, 2);
}

// A branch on a lane that holds no value runs the rest of the program both
// ways: when both give the same colour the run goes on (r0 is 0.5 either
// way), otherwise it ends with the branch's origin; a kill or an index
// register computed from such a lane ends the run too.
TEST(ILStreamEval, ABranchOnAValueNothingGaveRunsBothWays) {
  const uint32_t control = 3u | 3u << 2 | 3u << 4 | 3u << 6;
  const std::vector<uint32_t> declare = {Op(22, control), Reg(kInterp, 0) & ~(1u << 23)};
  auto run = [&](const std::vector<uint32_t>& body, std::string& error) {
    ILEvaluator eval;
    eval.Set(kInterp, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    eval.SetUndefined(kInterp, 0, 0x1, "vInterp0.x, which no vertex output feeds");
    const bool ok = eval.RunStream(Program(1, Join({declare, Def(kC, 0, 0.5f, 0.25f), body})), error);
    return std::make_pair(ok, ok ? eval.Get(kColour, 0, 0) : 0.0f);
  };
  std::string error;
  const auto same = run(Join({{Op(52, 3), Reg(kInterp, 0), kXXXX, Reg(kC, 0), kXXXX},
                              Mov(kR, 0, kWriteX, kC, 0, kXXXX), {Op(39)}, Mov(kR, 0, kWriteX, kC, 0, kXXXX),
                              {Op(41)}, Mov(kColour, 0, kWrite, kR, 0, kXXXX)}),
                        error);
  ASSERT_TRUE(same.first) << error;
  EXPECT_EQ(same.second, 0.5f);
  const auto differ = run(Join({{Op(52, 3), Reg(kInterp, 0), kXXXX, Reg(kC, 0), kXXXX},
                                Mov(kR, 0, kWriteX, kC, 0, kXXXX), {Op(39)}, Mov(kR, 0, kWriteX, kC, 0, kYYYY),
                                {Op(41)}, Mov(kColour, 0, kWrite, kR, 0, kXXXX)}),
                          error);
  EXPECT_FALSE(differ.first);
  EXPECT_NE(error.find("the outputs depend on a branch on vInterp0.x"), std::string::npos) << error;
  EXPECT_FALSE(run({Op(55), Reg(kInterp, 0), kAll}, error).first);
  EXPECT_NE(error.find("kill or switch on vInterp0.x"), std::string::npos) << error;
  const std::vector<uint32_t> indexed = Join({
      {Op(119), Reg(kX, 0, kImmediate) & ~(1u << 23), 8},
      Mov(kR, 5, kWrite, kInterp, 0, kAll),
      {Op(71), Reg(kColour, 0), kWrite, Reg(kX, 0, kRelRegister | kImmediate), kAll, Reg(kR, 5), kXXXX, 0},
  });
  EXPECT_FALSE(run(indexed, error).first);
  EXPECT_NE(error.find("index register r5 is computed from vInterp0.x"), std::string::npos) << error;
}

// An if block on such a lane whose sides jump nowhere is run side by side
// and joined at its endif: a lane both sides leave equal keeps its value,
// one they leave different holds none (from the branch). So twelve blocks in
// a row, each writing r1.x one way or the other, cost twelve joins (the rest
// of the program is not run both ways at each, 4096 runs), the colour from
// r0 is 0.5, and r1.x, which no output reads, holds no value; a colour read
// from r1.x ends the run with the branch's origin.
TEST(ILStreamEval, IfBlocksOnAValueNothingGaveJoinAtTheirEndif) {
  const uint32_t control = 3u | 3u << 2 | 3u << 4 | 3u << 6;
  const std::vector<uint32_t> declare = {Op(22, control), Reg(kInterp, 0) & ~(1u << 23)};
  std::vector<uint32_t> blocks;
  for (int k = 0; k < 12; ++k) {
    blocks = Join({blocks, {Op(52, 3), Reg(kInterp, 0), kXXXX, Reg(kC, 0), kXXXX},
                   Mov(kR, 0, kWriteX, kC, 0, kXXXX), Mov(kR, 1, kWriteX, kC, 0, kYYYY), {Op(39)},
                   Mov(kR, 0, kWriteX, kC, 0, kXXXX), Mov(kR, 1, kWriteX, kC, 0, kXXXX), {Op(41)}});
  }
  auto run = [&](ILEvaluator& eval, uint32_t read, std::string& error) {
    eval.Set(kInterp, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    eval.SetUndefined(kInterp, 0, 0x1, "vInterp0.x, which no vertex output feeds");
    return eval.RunStream(
        Program(1, Join({declare, Def(kC, 0, 0.5f, 0.25f), blocks, Mov(kColour, 0, kWrite, kR, read, kXXXX)})), error);
  };
  std::string error;
  ILEvaluator eval;
  ASSERT_TRUE(run(eval, 0, error)) << error;
  EXPECT_EQ(eval.Get(kColour, 0, 0), 0.5f);
  EXPECT_EQ(eval.UndefinedLanes(kR, 0), 0x0u);
  EXPECT_EQ(eval.UndefinedLanes(kR, 1), 0x1u);
  EXPECT_NE(eval.UndefinedOrigin(kR, 1).find("a branch on vInterp0.x"), std::string::npos);
  ILEvaluator reading;
  EXPECT_FALSE(run(reading, 1, error));
  EXPECT_NE(error.find("the outputs depend on a branch on vInterp0.x"), std::string::npos) << error;
}

// The ways of a branch on a lane that holds no value meet again at its
// endif: in a loop of 100 trips both ways of each if write r0.x = 0.5, so
// the colour is 0.5 and r1.x counts 100 * 0.25 = 25 (running the rest of
// the program both ways at each of the 100 branches could not end); when
// the ways write 0.5 and 0.25 the colour holds the branch's choice and
// the run ends with its origin.
TEST(ILStreamEval, TheWaysOfABranchOnAValueNothingGaveMeetAtItsEndif) {
  const uint32_t control = 3u | 3u << 2 | 3u << 4 | 3u << 6;
  const std::vector<uint32_t> declare = {Op(22, control), Reg(kInterp, 0) & ~(1u << 23)};
  auto run = [&](uint32_t otherWay, std::string& error, float& colour, float& count) {
    ILEvaluator eval;
    eval.Set(kInterp, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    eval.SetUndefined(kInterp, 0, 0x1, "vInterp0.x, which no vertex output feeds");
    eval.SetBits(kI, 0, {100, 0, 1, 0});
    const bool ok = eval.RunStream(
        Program(1, Join({declare, Def(kC, 0, 0.5f, 0.25f), Def(kC, 1, 0.0f),
                         Mov(kR, 1, kWrite, kC, 1, kAll),
                         {Op(62), Reg(kI, 0), kAll},
                         {Op(52, 3), Reg(kInterp, 0), kXXXX, Reg(kC, 0), kXXXX},
                         Mov(kR, 0, kWriteX, kC, 0, kXXXX), {Op(39)}, Mov(kR, 0, kWriteX, kC, 0, otherWay),
                         {Op(41)},
                         Add(kR, 1, kWriteX, kR, 1, kXXXX, kC, 0, kYYYY),
                         {Op(42)},
                         Mov(kColour, 0, kWrite, kR, 0, kXXXX)})),
        error);
    colour = ok ? eval.Get(kColour, 0, 0) : 0.0f;
    count = ok ? eval.Get(kR, 1, 0) : 0.0f;
    return ok;
  };
  std::string error;
  float colour = 0, count = 0;
  ASSERT_TRUE(run(kXXXX, error, colour, count)) << error;
  EXPECT_EQ(colour, 0.5f);
  EXPECT_EQ(count, 25.0f);
  EXPECT_FALSE(run(kYYYY, error, colour, count));
  EXPECT_NE(error.find("the outputs depend on a branch on vInterp0.x"), std::string::npos) << error;
}

TEST(ILStreamEval, UnknownTokensFailWithAReason) {
  struct Case {
    const char* what;
    std::vector<uint32_t> body;
    const char* reason;
  };
  const Case cases[] = {
      {"texture sample", {Op(93), Reg(kR, 0), kWrite, Reg(kR, 1), kAll}, "opcode 93"},
      {"derivative", {Op(37), Reg(kR, 0), kWrite, Reg(kR, 1), kAll}, "opcode 37"},
      {"else without if", {Op(39)}, "else without"},
      {"loop without endloop", {Op(62), Reg(kI, 0), kAll}, "ends inside an if or a loop"},
      {"break outside a loop", {Op(6)}, "outside a loop"},
      {"instruction modifier", {Op(71) | 1u << 31, 0, Reg(kR, 0), kWrite, Reg(kR, 1), kAll}, "instruction modifiers"},
      {"two-dimensional operand", {Op(71), Reg(kR, 0), kWrite, Reg(kR, 1, 1u << 26), kAll}, "two-dimensional"},
  };
  for (const Case& c : cases) {
    ILEvaluator eval;
    std::string error;
    EXPECT_FALSE(eval.RunStream(Program(0, c.body), error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // A stream without its end.
  ILEvaluator eval;
  std::string error;
  EXPECT_FALSE(eval.RunStream({1u, 2u << 8, 43u}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
