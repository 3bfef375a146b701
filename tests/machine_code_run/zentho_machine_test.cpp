// The machine-code evaluator on hand-assembled images: the worked encodings
// of the machine-code description and small programs with hand-worked
// results, and its refusals of what it does not know.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/zentho_machine.h"

namespace vxtest {
namespace {

using Word = std::array<uint32_t, 3>;

// A CF word from its 48 bits.
uint64_t Cf(uint32_t opcode, uint64_t low44) { return uint64_t{opcode} << 44 | low44; }
uint64_t Exec(bool end, uint32_t addr, uint32_t count, uint32_t serialize) {
  return Cf(end ? 2 : 1, uint64_t{addr} | uint64_t{count} << 12 | uint64_t{serialize} << 16);
}

// CF words (padded to an even count) followed by the instruction words.
std::vector<uint8_t> Image(std::vector<uint64_t> cf, const std::vector<Word>& words) {
  if (cf.size() % 2 != 0) cf.push_back(0);
  std::vector<uint8_t> bytes;
  for (uint64_t w : cf)
    for (int b = 0; b < 6; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
  for (const Word& w : words)
    for (uint32_t d : w)
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(d >> (8 * b)));
  return bytes;
}

uint32_t Dword(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t{b0} | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

// The NOP ALU word: MAXv and MAXs with nothing written.
const Word kNop = {0x14000000u, 0u, 0xE2000000u};

// A vector export of register r (MAXv r, r) to target t with the vector
// write mask m and the scalar mask s (both bits: forced one).
Word ExportOf(uint32_t r, uint32_t t, uint32_t m, uint32_t s = 0, bool fill = false) {
  return {t | (fill ? 1u << 14 : 0u) | 1u << 15 | m << 16 | s << 20 | 5u << 26, 0u,
          r << 16 | r << 8 | 2u << 24 | 7u << 29};
}

struct ImageRun {
  ZenthoMachine m;
  bool ok = false;
  std::string error;
  void Go(const std::vector<uint64_t>& cf, const std::vector<Word>& words) {
    const std::vector<uint8_t> image = Image(cf, words);
    const uint32_t cfCount = static_cast<uint32_t>(cf.size() + cf.size() % 2);
    ok = m.Run(image.data(), static_cast<uint32_t>(image.size()), cfCount, error);
  }
  MachineVec4 Export(uint32_t t) const {
    auto it = m.Exports().find(t);
    return it == m.Exports().end() ? MachineVec4{-99, -99, -99, -99} : it->second.value;
  }
};

// The worked vector multiply: MULv R1.xyz = R2, C5.xxxx, bytes
// 01 00 07 14 / 00 6C 00 00 / 00 05 02 A1, in the worked clause of two words
// whose first word waits (EXEC_END ADDR 1 CNT 2 SERIALIZE 0x002: bytes
// 01 20 02 00 00 20), the second word exporting R1 to slot 0.
TEST(ZenthoMachine, WorkedVectorMultiplyAndItsPredicatedAndNegatedForms) {
  const Word mul = {Dword(0x01, 0x00, 0x07, 0x14), Dword(0x00, 0x6C, 0x00, 0x00), Dword(0x00, 0x05, 0x02, 0xA1)};
  const uint64_t cf = 0x200000022001ull;  // bytes 01 20 02 00 00 20
  ASSERT_EQ(cf, Exec(true, 1, 2, 0x002));
  struct Case {
    const char* form;
    uint32_t dword1;
    bool predicate;
    MachineVec4 expected;  // R1.xyz exported; w is R1's prior value 7
  };
  const Case cases[] = {
      {"plain", Dword(0x00, 0x6C, 0x00, 0x00), false, {3, 6, 9, 7}},
      {"where true, predicate true", Dword(0x00, 0x6C, 0x00, 0x18), true, {3, 6, 9, 7}},
      {"where true, predicate false", Dword(0x00, 0x6C, 0x00, 0x18), false, {5, 5, 5, 7}},
      {"constant negated", Dword(0x00, 0x6C, 0x00, 0x02), false, {-3, -6, -9, 7}},
  };
  for (const Case& c : cases) {
    ImageRun r;
    r.m.SetRegister(2, {1, 2, 3, 4});
    r.m.SetRegister(1, {5, 5, 5, 7});
    r.m.SetConstant(5, 0, 3.0f);
    r.m.SetConstant(5, 1, 100.0f);
    std::vector<uint64_t> program = {cf};
    std::vector<Word> words = {{mul[0], c.dword1, mul[2]}, ExportOf(1, 0, 0xF)};
    if (c.predicate) {
      // PRED_SETGTs on C5.x (3 > 0) in a clause before sets the predicate;
      // operand A is source 3's w channel, so its swizzle field holds
      // (0 - 3) mod 4 = 1 in bits 6-7.
      program = {Exec(false, 1, 1, 0), Exec(true, 2, 2, 0x002)};
      words.insert(words.begin(), Word{29u << 26, 0x40u, 5u | 2u << 24 | 3u << 30});
    }
    r.Go(program, words);
    ASSERT_TRUE(r.ok) << c.form << ": " << r.error;
    EXPECT_EQ(r.Export(0), c.expected) << c.form;
  }
}

// Swizzles in the relative encoding: .wzyx is 0x77, .xyzw is 0, .xxxx 0x6C.
TEST(ZenthoMachine, SwizzleFieldsSelectRelativeChannels) {
  struct Case {
    uint32_t field;
    MachineVec4 expected;
  };
  const Case cases[] = {{0x00, {1, 2, 3, 4}}, {0x77, {4, 3, 2, 1}}, {0x6C, {1, 1, 1, 1}}, {0x1B, {4, 4, 4, 4}}};
  for (const Case& c : cases) {
    ImageRun r;
    r.m.SetRegister(2, {1, 2, 3, 4});
    // MAXv R3 = R2.s, R2.s (a move), then export R3.
    const Word move = {3u | 0xFu << 16 | 5u << 26, c.field << 16 | c.field << 8, 2u << 16 | 2u << 8 | 2u << 24 | 7u << 29};
    r.Go({Exec(true, 1, 2, 0)}, {move, ExportOf(3, 0, 0xF)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Export(0), c.expected) << "swizzle field " << c.field;
  }
}

// The worked constant form: ADD_CONST_1s with a temporary in R37 (opcode 45,
// dword 2 bit 29 = 0, dword 1 bits 2-5 = 9) adds C7's selected channel and
// R37's; abs, negate and clamp on the vector unit.
TEST(ZenthoMachine, ScalarConstantFormAndSourceModifiers) {
  ImageRun r;
  r.m.SetRegister(37, {0, 2.5f, 0, 0});
  r.m.SetRegister(2, {-0.25f, 2, -3, 0.5f});
  r.m.SetConstant(7, 0, 4.0f);
  // Scalar: R4.x = C7.x + R37.y; source 3 swizzle: w field (0 - 3) mod 4 = 1,
  // bits 2-5 = 9, bits 0-1 = 1 (channel y of R37).
  // Vector: R5 = clamp(-|R2| + R2) with MAXv? Use ADDv R5 = -|R2|, R2 clamped.
  const Word w = {5u | 0xFu << 16 | 4u << 8 | 1u << 20 | 1u << 24 | 45u << 26,
                  (1u << 6 | 9u << 2 | 1u) | 1u << 26,
                  7u | (0x80u | 2u) << 16 | 2u << 8 | 0u << 24 | 3u << 30};
  r.Go({Exec(true, 1, 1, 0)}, {w});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.m.Register(4)[0], 6.5f);
  // -|x| + x: -0.5, 0, -6, 0, clamped to 0..1
  EXPECT_EQ(r.m.Register(5), (MachineVec4{0, 0, 0, 0}));
}

// A negated constant form: SUB_CONST_1s with the temporary R3 (opcode 47,
// dword 2 bit 29 = 1, dword 1 bits 2-5 = 0) and source 3 negated computes
// (-C0.x) - (-R3.y): the one negate bit covers both operands, which is how
// R3.y - C0.x is written with the constant first.
TEST(ZenthoMachine, NegatedScalarConstantFormNegatesBothOperands) {
  ImageRun r;
  r.m.SetRegister(3, {0, 2.5f, 0, 0});
  r.m.SetConstant(0, 0, 4.0f);
  const Word w = {4u << 8 | 1u << 20 | 47u << 26, 1u << 6 | 1u | 1u << 24, 2u << 24 | 7u << 29};
  r.Go({Exec(true, 1, 1, 0)}, {w});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.m.Register(4)[0], -1.5f);
}

// Literal-constant mode (dword 1 bit 29 alone) covers the whole word: both
// of two different constants read the absolute bank, not the float
// constants of the same numbers. ADDv R1 = K3 + K4.
TEST(ZenthoMachine, LiteralModeReadsEveryConstantFromTheAbsoluteBank) {
  ImageRun r;
  for (uint32_t c = 0; c < 4; ++c) {
    r.m.SetAbsoluteConstantBits(3, c, 0x3F800000u);  // 1.0
    r.m.SetAbsoluteConstantBits(4, c, 0x40000000u);  // 2.0
    r.m.SetConstant(3, c, 100.0f);
    r.m.SetConstant(4, c, 200.0f);
  }
  const Word w = {1u | 0xFu << 16 | 5u << 26, 1u << 29, 3u << 16 | 4u << 8 | 0u << 24 | 1u << 29};
  r.Go({Exec(true, 1, 1, 0)}, {w});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.m.Register(1), (MachineVec4{3, 3, 3, 3}));
}

// CUBEv of the direction (0.5, 0.25, -1) held in R2, read as R2.zzxy and
// R2.yxzz (swizzle fields 0xA6 and 0xCD): the major axis is -z, face 5,
// with s = -x and t = -y: (t, s, 2 * major, face) = (-0.25, -0.5, -2, 5).
// A SETTEXLOD before the sample writes nothing.
TEST(ZenthoMachine, CubeFaceCoordinatesAndStateSettingFetch) {
  ImageRun r;
  r.m.SetRegister(2, {0.5f, 0.25f, -1.0f, 0.0f});
  const Word cube = {1u | 0xFu << 16 | 5u << 26, 0xA6u << 16 | 0xCDu << 8, 2u << 16 | 2u << 8 | 18u << 24 | 7u << 29};
  // SETTEXLOD from R2 on fetch constant 0: destination selects all 7.
  const Word setLod = {24u | 2u << 5 | 3u << 12, 0xFFFu, 0x2u};
  r.Go({Exec(true, 1, 3, 0x10)}, {cube, ExportOf(1, 0, 0xF), setLod});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.Export(0), (MachineVec4{-0.25f, -0.5f, -2.0f, 5.0f}));
  EXPECT_TRUE(std::isnan(r.m.Register(3)[0])) << "SETTEXLOD wrote R3";  // still the unwritten NaN
}

// Export channels: written by the vector unit, forced one (both bits),
// forced zero (neither bit, fill bit set) and not written (neither, fill
// bit clear).
TEST(ZenthoMachine, ExportWriteMaskForms) {
  ImageRun r;
  r.m.SetRegister(1, {2, 3, 4, 5});
  r.Go({Exec(true, 1, 3, 0)}, {ExportOf(1, 62, 0xF, 0x8), ExportOf(1, 1, 0x3, 0, true), ExportOf(1, 2, 0x1)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.Export(62), (MachineVec4{2, 3, 4, 1}));
  EXPECT_EQ(r.Export(1), (MachineVec4{2, 3, 0, 0}));
  EXPECT_EQ(r.m.Exports().at(2).lanes, 1u);
}

// A loop on integer constant i0 (count 3) adding C1 to R0 each pass; the
// loop word at CF 1 jumps past its loop_end at CF 3, which returns to CF 2.
// Six CF words (five and the fill word): the instruction area starts at 3.
// A REP loop (bit 13 of the loop word) counts the same way.
TEST(ZenthoMachine, LoopRunsItsCountAndZeroCountSkipsTheBody) {
  for (const uint64_t rep : {uint64_t{0}, uint64_t{1} << 13})
  for (int32_t count : {3, 0}) {
    ImageRun r;
    r.m.SetRegister(0, {1, 1, 1, 1});
    r.m.SetConstant(1, 0, 1.5f);
    r.m.SetLoopConstant(0, count, 0, 1);
    const Word add = {0u | 0x1u << 16 | 5u << 26, 0x6Cu << 8, 0u << 16 | 1u << 8 | 0u << 24 | 5u << 29};
    r.Go({Exec(false, 3, 0, 0) /* empty clause */, Cf(7, 4 | rep), Exec(false, 3, 1, 0), Cf(8, 2), Exec(true, 4, 1, 0)},
         {add, ExportOf(0, 0, 0x1)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Export(0)[0], 1.0f + 1.5f * static_cast<float>(count)) << "count " << count << " rep " << (rep != 0);
  }
}

// An if/else with predicates: PRED_SETGTs on C0.x, a word predicated on
// true and one on false, then a call to a subroutine that writes R2.
TEST(ZenthoMachine, PredicatedWordsAndCalls) {
  for (float condition : {0.5f, -0.5f}) {
    ImageRun r;
    r.m.SetConstant(0, 0, condition);
    r.m.SetConstant(0, 1, 1.0f);
    r.m.SetConstant(0, 2, 2.0f);
    const Word pred = {29u << 26, 0x40u, 0u | 2u << 24 | 3u << 30};                     // PRED_SETGTs C0.x
    const Word ifTrue = {1u | 1u << 16 | 5u << 26, 0x01u << 16 | 0x01u << 8 | 3u << 27,  // R1.x = C0.y where true
                         0u << 16 | 0u << 8 | 2u << 24 | 1u << 29};
    const Word ifFalse = {1u | 1u << 16 | 5u << 26, 0x02u << 16 | 0x02u << 8 | 1u << 28,  // R1.x = C0.z where false
                          0u << 16 | 0u << 8 | 2u << 24 | 1u << 29};
    const Word sub = {2u | 1u << 16 | 5u << 26, 0x02u << 16 | 0x02u << 8, 0u << 16 | 0u << 8 | 2u << 24 | 1u << 29};
    // CF: 0 clause, 1 call 4, 2 exports (end), 3 nop, 4 subroutine clause, 5 ret
    r.Go({Exec(false, 3, 3, 0), Cf(9, 4 | 1u << 13), Exec(true, 6, 2, 0), 0, Exec(false, 8, 1, 0), Cf(10, 0)},
         {pred, ifTrue, ifFalse, ExportOf(1, 0, 0x1), ExportOf(2, 1, 0x1), sub});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Export(0)[0], condition > 0 ? 1.0f : 2.0f);
    EXPECT_EQ(r.Export(1)[0], 2.0f);
  }
}

// Calls nest and return in order: CF 0 and 1 call the subroutine at CF 4,
// which calls the one at CF 6 (R0.x += C1.x) and returns; each ret goes back
// to the word after its own call. R0.x = 1 + 1.5 + 1.5 = 4, after four calls.
TEST(ZenthoMachine, NestedCallsReturnToTheWordAfterTheirCall) {
  ImageRun r;
  r.m.SetRegister(0, {1, 1, 1, 1});
  r.m.SetConstant(1, 0, 1.5f);
  const Word add = {0u | 0x1u << 16 | 5u << 26, 0x6Cu << 8, 0u << 16 | 1u << 8 | 0u << 24 | 5u << 29};
  const uint64_t force = uint64_t{1} << 13;
  // Eight CF words: the instruction area starts at word 4.
  r.Go({Cf(9, 4 | force), Cf(9, 4 | force), Exec(true, 5, 1, 0), 0, Cf(9, 6 | force), Cf(10, 0), Exec(false, 4, 1, 0),
        Cf(10, 0)},
       {add, ExportOf(0, 0, 0x1)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.Export(0)[0], 4.0f);
  EXPECT_EQ(r.m.CallsRun(), 4u);
}

// The 16-bit float formats hold the element rounded to half precision:
// FMT_16_16_FLOAT of (pi, 1/3) gives (3.140625, 0.333251953125, 0, 1)
// (steps 2^-9 and 2^-12), FMT_16_FLOAT of 70000 gives infinity and of
// 2^-20 + 2^-26 the subnormal 2^-20.
TEST(ZenthoMachine, VertexFetchOfHalfFloatFormats) {
  struct Case {
    uint32_t format;
    MachineVec4 element, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {31, {3.14159274f, 1.0f / 3.0f, 9, 9}, {3.140625f, 0.333251953125f, 0, 1}},
      {30, {70000.0f, 9, 9, 9}, {inf, 0, 0, 1}},
      {30, {std::ldexp(1.0f, -20) + std::ldexp(1.0f, -26), 9, 9, 9}, {std::ldexp(1.0f, -20), 0, 0, 1}},
      {32, {-2.5f, 65504.0f, 0.1f, 1.0f}, {-2.5f, 65504.0f, 0.0999755859375f, 1.0f}},
  };
  for (const Case& c : cases) {
    ImageRun r;
    r.m.SetVertexElement(0, c.element);
    const uint64_t fetch = uint64_t{0} | 1u << 5 | 3u << 12 | 1u << 19 |
                           uint64_t{0 | 1 << 3 | 2 << 6 | 3 << 9} << 32 | uint64_t{c.format} << 48;
    const Word f = {static_cast<uint32_t>(fetch), static_cast<uint32_t>(fetch >> 32), 0u};
    r.Go({Exec(true, 1, 2, 0x001)}, {f, ExportOf(3, 0, 0xF)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Export(0), c.expected) << "format " << c.format;
  }
}

// A vertex fetch of fetch constant 0, FMT_32_32_FLOAT, into R3 with selects
// x, y, 0, 1, and
// a vector kill.
TEST(ZenthoMachine, VertexFetchOfFloatFormatAndKill) {
  ImageRun r;
  r.m.SetVertexElement(0, {0.5f, 1.5f, 9, 9});
  const uint64_t fetch = uint64_t{0} | 1u << 5 | 3u << 12 | 1u << 19 | 0u << 20 | uint64_t{0 | 1 << 3 | 4 << 6 | 5 << 9} << 32 |
                         uint64_t{37} << 48;
  const Word f = {static_cast<uint32_t>(fetch), static_cast<uint32_t>(fetch >> 32), 0u};
  // KILLGTv R3, R0 with R0 = 1: 1.5 > 1 in y fires.
  r.m.SetRegister(0, {1, 1, 1, 1});
  const Word kill = {5u << 26, 0u, 3u << 16 | 0u << 8 | 25u << 24 | 7u << 29};
  r.Go({Exec(true, 1, 3, 0x001)}, {f, ExportOf(3, 0, 0xF), kill});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.Export(0), (MachineVec4{0.5f, 1.5f, 0, 1}));
  EXPECT_TRUE(r.m.Killed());
}

// MOVA_FLOORs loads the address register from C3.x (floor of 2.75 is 2);
// a move of C0 under indexing mode 2 (dword 1 bits 29-31 = 0b111 for the two
// sources of a move) then reads C2, and so does the scalar constant form
// ADD_CONST_0s R4.x = C[a0 + 0].x + R2.x (mode 0b101, temporary R2: dword 2
// bit 29 set).
TEST(ZenthoMachine, AddressRegisterIndexesConstants) {
  ImageRun r;
  r.m.SetRegister(2, {0.5f, 0, 0, 0});
  r.m.SetConstant(3, 0, 2.75f);
  for (uint32_t c = 0; c < 4; ++c) {
    r.m.SetConstant(0, c, 1.0f);
    r.m.SetConstant(2, c, static_cast<float>(c) + 5.0f);
  }
  const Word mova = {24u << 26, 0x40u, 3u | 2u << 24 | 3u << 30};
  const Word move = {0x140F8000u, 0xE0000000u, 0x22000000u};  // export 0 = C[a0 + 0]
  const Word addConst = {4u << 8 | 1u << 20 | 44u << 26, 0xA0000000u | 1u << 6, 2u << 24 | 7u << 29};
  r.Go({Exec(true, 1, 3, 0)}, {mova, move, addConst});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.Export(0), (MachineVec4{5, 6, 7, 8}));
  EXPECT_EQ(r.m.Register(4)[0], 5.5f);
}

// What the evaluator does not know ends the run with a reason.
// The constant addressing bits of a word cover all its constant sources:
// bit 29 alone reads every constant from the absolute (literal) bank;
// otherwise bit 31 makes the first constant source relative, bit 30 the
// second, and bit 29 indexes them by the address register. ADDv R1 = c3, c4
// after MOVAv has loaded the address register with 2.
TEST(ZenthoMachine, ConstantAddressingNamesTheBankAndIndexOfEachConstant) {
  struct Case {
    uint32_t addressing;
    float sum;
  };
  const Case cases[] = {
      {0, 1 + 10},         // c3 + c4
      {1, 0.5f + 0.25f},   // absolute 3 + absolute 4
      {5, 100 + 10},       // c[3 + a0] + c4
      {3, 1 + 1000},       // c3 + c[4 + a0]
      {7, 100 + 1000},     // c[3 + a0] + c[4 + a0]
  };
  for (const Case& c : cases) {
    ImageRun r;
    r.m.SetRegister(2, {2, 0, 0, 0});
    const float file[] = {1, 10, 100, 1000};
    for (uint32_t n = 0; n < 4; ++n)
      for (uint32_t k = 0; k < 4; ++k) r.m.SetConstant(3 + n, k, file[n]);
    for (uint32_t k = 0; k < 4; ++k) {
      r.m.SetAbsoluteConstantBits(3, k, 0x3F000000u);  // 0.5
      r.m.SetAbsoluteConstantBits(4, k, 0x3E800000u);  // 0.25
    }
    const Word mova = {5u << 26, 0u, 2u << 16 | 2u << 8 | 29u << 24 | 7u << 29};
    const Word add = {1u | 0xFu << 16 | 5u << 26, c.addressing << 29, 3u << 16 | 4u << 8 | 0u << 24 | 1u << 29};
    r.Go({Exec(true, 1, 3, 0)}, {mova, add, ExportOf(1, 0, 0xF)});
    ASSERT_TRUE(r.ok) << "addressing " << c.addressing << ": " << r.error;
    EXPECT_EQ(r.Export(0), (MachineVec4{c.sum, c.sum, c.sum, c.sum})) << "addressing " << c.addressing;
  }
}

// A word's third constant source is addressed as its second: the
// addressing bits cover the first two constants of the word, and a third
// may only be of the second one's kind. MULADDv R1 = c3 * c4 + c5 with the
// address register at 2 (c3..c7 = 1, 10, 100, 1000, 10000) reads c5 + a0 =
// c7 as its third constant when the second is relative (0x3, 0x7), c5 when
// it is not (0x0, 0x5); and the scalar unit's constant, source 3 beside a
// vector ADDv of c3 and c4, is the third constant of that word.
TEST(ZenthoMachine, AThirdConstantSourceIsAddressedAsTheSecond) {
  struct Case {
    uint32_t addressing;
    float vector, scalar;
  };
  const Case cases[] = {
      {0, 1 * 10 + 100, 100},             // c3 * c4 + c5; scalar c5
      {3, 1 * 1000 + 10000, 10000},       // c3 * c[4 + a0] + c[5 + a0]; scalar c[5 + a0]
      {5, 100 * 10 + 100, 100},           // c[3 + a0] * c4 + c5; scalar c5
      {7, 100 * 1000 + 10000, 10000},     // c[3 + a0] * c[4 + a0] + c[5 + a0]; scalar c[5 + a0]
  };
  for (const Case& c : cases) {
    ImageRun r;
    r.m.SetRegister(2, {2, 0, 0, 0});
    const float file[] = {1, 10, 100, 1000, 10000};
    for (uint32_t n = 0; n < 5; ++n)
      for (uint32_t k = 0; k < 4; ++k) r.m.SetConstant(3 + n, k, file[n]);
    const Word mova = {5u << 26, 0u, 2u << 16 | 2u << 8 | 29u << 24 | 7u << 29};
    const Word mulAdd = {1u | 0xFu << 16 | 5u << 26, c.addressing << 29, 3u << 16 | 4u << 8 | 5u | 11u << 24};
    // ADDv R2 = c3 + c4 beside MAXs R3.x = c5.w, c5.w (a scalar move; the
    // source 3 swizzle's w field selects w: (3 - 3) mod 4 = 0).
    const Word addMove = {2u | 0xFu << 16 | 3u << 8 | 1u << 20 | 5u << 26, c.addressing << 29,
                          3u << 16 | 4u << 8 | 5u | 0u << 24};
    r.Go({Exec(true, 1, 4, 0)}, {mova, mulAdd, addMove, ExportOf(1, 0, 0xF)});
    ASSERT_TRUE(r.ok) << "addressing " << c.addressing << ": " << r.error;
    EXPECT_EQ(r.Export(0), (MachineVec4{c.vector, c.vector, c.vector, c.vector})) << "addressing " << c.addressing;
    EXPECT_EQ(r.m.Register(3)[0], c.scalar) << "addressing " << c.addressing;
  }
}

// A vertex fetch of a fetch constant no attribute is bound to writes
// channels that hold no value: a run that exports only the other register
// goes on; exporting a fetched channel ends it with the fetch as the reason.
TEST(ZenthoMachine, AFetchOfAnUnboundConstantDeliversNoValue) {
  const uint64_t fetch = uint64_t{0} | 1u << 5 | 3u << 12 | 1u << 19 | 2u << 20 |
                         uint64_t{0 | 1 << 3 | 2 << 6 | 3 << 9} << 32 | uint64_t{38} << 48;
  const Word f = {static_cast<uint32_t>(fetch), static_cast<uint32_t>(fetch >> 32), 0u};
  for (uint32_t exported : {4u, 3u}) {
    ImageRun r;
    r.m.SetUnboundVertexElement(2);
    r.m.SetRegister(4, {1, 2, 3, 4});
    r.Go({Exec(true, 1, 2, 0x001)}, {f, ExportOf(exported, 0, 0xF)});
    if (exported == 4) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.Export(0), (MachineVec4{1, 2, 3, 4}));
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error.find("fetch constant 2, to which no attribute is bound"), std::string::npos) << r.error;
    }
  }
}

// A scalar constant form whose operands do not all hold a value names the
// one without, as the other sources' reads do: MUL_CONST_1s R4.x = C8.x *
// R3.x (opcode 43, temporary R3: dword 2 bit 29 set, dword 1 bits 2-5 = 0,
// w selector of x), then PRED_SETNEs on R4.x. With both given the product
// is -2.75 * 2 = -5.5 and the run goes on; otherwise the predicate set ends
// it and names the fetch of an unbound attribute that filled R3, the
// channel of R3 nothing wrote, or the channel of C8 that was not given.
TEST(ZenthoMachine, ScalarConstantFormNamesTheOperandWithoutAValue) {
  const auto fetchInto = [](uint32_t dst) {
    const uint64_t f = uint64_t{0} | 1u << 5 | dst << 12 | 1u << 19 | 2u << 20 |
                       uint64_t{0 | 1 << 3 | 2 << 6 | 3 << 9} << 32 | uint64_t{38} << 48;
    return Word{static_cast<uint32_t>(f), static_cast<uint32_t>(f >> 32), 0u};
  };
  const Word mulConst = {4u << 8 | 1u << 20 | 43u << 26, 1u << 6, 8u | 2u << 24 | 1u << 29 | 3u << 30};
  const Word predSet = {28u << 26, 0x40u, 4u | 2u << 24 | 7u << 29};
  struct Case {
    const char* what;
    uint32_t fetched;  // the register the unbound fetch fills
    bool r3Given;
    bool c8Given;
    const char* reason;  // null: the run goes on
  };
  const Case cases[] = {
      {"both given", 5, true, true, nullptr},
      {"R3 from a fetch of an unbound attribute", 3, false, true, "(vertex fetch of fetch constant 2, to which no attribute is bound)"},
      {"R3 nothing wrote", 5, false, true, "(R3.x read in word 2)"},
      {"C8 not given", 5, true, false, "(c8.x read in word 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageRun r;
    r.m.SetUnboundVertexElement(2);
    if (c.r3Given) r.m.SetRegister(3, {2, 9, 9, 9});
    if (c.c8Given) r.m.SetConstant(8, 0, -2.75f);
    r.Go({Exec(true, 1, 3, 0x001)}, {fetchInto(c.fetched), mulConst, predSet});
    if (c.reason == nullptr) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.m.Register(4)[0], -5.5f);
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(std::string("sets the predicate or kills from a value nothing gave ") + c.reason),
              std::string::npos)
        << r.error;
  }
}

TEST(ZenthoMachine, UnknownOpcodesAndFieldsFailWithAReason) {
  struct Case {
    const char* what;
    std::vector<uint64_t> cf;
    std::vector<Word> words;
    const char* reason;
  };
  const Case cases[] = {
      {"CF opcode 13", {Cf(13, 0)}, {}, "CF opcode 13"},
      {"conditional exec", {Cf(4, 1 | 1u << 12)}, {kNop}, "CF opcode 4"},
      {"vector opcode 30", {Exec(true, 1, 1, 0)}, {{0x14000000u, 0u, 0xFE000000u}}, "vector opcode 30"},
      {"MUL_PREV2s", {Exec(true, 1, 1, 0)}, {{4u << 26 | 1u << 20, 0u, 0xE2000000u}}, "scalar opcode 4"},
      {"opcode_41", {Exec(true, 1, 1, 0)}, {{41u << 26 | 1u << 20, 0u, 0xE2000000u}}, "scalar opcode 41"},
      {"a state-setting fetch with a destination", {Exec(true, 1, 1, 0x1)}, {{24u, 0u, 0u}}, "state-setting fetch"},
      {"scalar opcode 63", {Exec(true, 1, 1, 0)}, {{63u << 26, 0u, 0xE2000000u}}, "scalar opcode 63"},
      {"fetch opcode 5", {Exec(true, 1, 1, 0x1)}, {{5u, 0u, 0u}}, "fetch opcode 5"},
      {"relative register", {Exec(true, 1, 1, 0)}, {{0x140F0001u, 0u, 0xE2404000u}}, "relative"},
      {"indexing mode 1 on a constant", {Exec(true, 1, 1, 0)}, {{0x140F0001u, 0x80000000u, 0x22090900u}},
       "constant addressing 0x4"},
      {"indexing mode 2 without MOVA", {Exec(true, 1, 1, 0)}, {{0x140F8000u, 0xE0000000u, 0x22000000u}},
       "no MOVA loaded it"},
      {"export of a constant not given", {Exec(true, 1, 2, 0)}, {{0x140F0001u, 0u, 0x22090900u}, ExportOf(1, 0, 0xF)},
       "c9.x"},
      {"export of a register nothing wrote", {Exec(true, 1, 1, 0)}, {ExportOf(7, 0, 0x2)}, "R7.y"},
      {"export of a register computed from a register nothing wrote",
       {Exec(true, 1, 2, 0)},
       {{0x140F0001u, 0u, 0xE2050500u}, ExportOf(1, 0, 0x4)},
       "R5.z read in word 1"},
      {"predicate from a register nothing wrote", {Exec(true, 1, 1, 0)}, {{29u << 26, 0x40u, 6u | 2u << 24 | 7u << 29}},
       "R6.x"},
      {"jump on a boolean not given", {Cf(11, 2 | uint64_t{4} << 34 | uint64_t{1} << 33), Exec(true, 1, 0, 0)}, {}, "b4"},
      {"a fetch slot holding the empty word", {Exec(true, 1, 1, 0x1)}, {kNop}, "no fetch was encoded"},
      {"ret without a call", {Cf(10, 0), Exec(true, 1, 0, 0)}, {}, "ret without a call"},
      {"a call without the force bit", {Cf(9, 1), Exec(true, 1, 0, 0)}, {}, "conditional call"},
  };
  for (const Case& c : cases) {
    ImageRun r;
    r.Go(c.cf, c.words);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
  }
}

}  // namespace
}  // namespace vxtest
