// The IL instruction encoder: repeated matrix instructions, swizzled and
// run-time indexed destinations, source modifiers, integer opcodes, the MOV
// that becomes a conversion, relative addressing and uniform-block offsets.
// Expected tokens are written by hand; the integer-operations-off streams are
// also read through the back end's instruction iterator.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kHalfTemp = IL_REGTYPE_HALF_TEMP;
// Bit 23 marks a register token that has a modifier token after it. A plain one-source MOV is
// therefore five tokens: opcode, destination, destination modifier, source, source modifier. The
// fixed token positions checked below count on that layout.
constexpr uint32_t kMod = 1u << 23;
// Number in the low bits, type from bit 16 up, modifier bit set. Relative and immediate addressing
// set further bits above bit 23, so tests of those forms spell their tokens out instead of using
// this.
constexpr uint32_t Reg(uint32_t number, uint32_t type) { return number | type << 16 | kMod; }
// Copies the representation with memcpy, because reading a float through a uint32_t pointer would
// break the aliasing rules. 1.0f gives 0x3F800000.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The tests build Symbols with chosen register numbers, encode one instruction from them and
// compare the resulting tokens. Pinned demands an exact register; Named stands for a temporary
// that the encoder picks, and repeating the name ties a later use to the same register.
class TranslatorEmitEncoder : public vxtest::TranslatorEmitTest {
 protected:
  // The id becomes the register number in the tokens, and a matrix takes consecutive numbers from
  // it: a mat4 at 100 covers 100 to 103. The ids in a test are spaced so that such ranges do not
  // overlap.
  Symbol* Temp(uint32_t dimension, uint32_t id, uint32_t precision = EbpHigh, uint32_t basic = EbtFloat) {
    return Sym(Type(dimension, precision, basic), SF_TEMP, id);
  }
  // For streams made with integer operations off. The integer tests pass true as a third argument
  // to ReadTranslatedIL, so they call it directly.
  void ExpectReadable() {
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0) << vxtest::ILText(fn().code);
  }
};

// One ADD on a mat4 destination becomes four. The matrix operands step with the register while the
// vec4 source stays: for r = 2 the instruction adds 200 and 302 into 102.
TEST_F(TranslatorEmitEncoder, MatrixDestinationRepeatsPerRegister) {
  Symbol* d = Temp(SD_MAT4X4, 100);
  Symbol* v = Temp(SD_VEC4, 200);
  Symbol* m = Temp(SD_MAT4X4, 300);
  Operand srcs[2] = {Op(v), Op(m)};
  tr().appendOpCode(IL_OP_ADD, Op(d), srcs, 2);
  std::vector<ExpectIL> want;
  for (uint32_t r = 0; r < 4; ++r) {
    want.push_back(ExpectIL(IL_OP_ADD).Dst(Pinned(kTemp, 100 + r)).Src(Pinned(kTemp, 200)).Src(Pinned(kTemp, 300 + r)));
  }
  EXPECT_TRUE(MatchIL(fn().code, want));
  ExpectReadable();
}

TEST_F(TranslatorEmitEncoder, SwizzledDestinationGoesThroughATemporary) {
  Symbol* v = Temp(SD_VEC4, 100);
  Symbol* e = Temp(SD_VEC2, 200);
  // v.zx = e
  tr().appendOpCode(IL_OP_MOV, Op(v, 3 | 1 << 3), std::array<Operand, 1>{Op(e, 1 | 2 << 3)}.data(), 1);
  // The destination order z, x cannot be expressed by a write mask, so the value is first gathered
  // in t and then spread. With e = (5, 7), t is (5, 7, 7, 7); the second MOV gives v.x = t.y = 7
  // and v.z = t.x = 5. Lanes outside the mask select 0.0.
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t")).Src(Pinned(kTemp, 200), "xyyy"),
                                     ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 100), "x_z_").Src(Named(kTemp, "t"), "y0x0"),
                                 }));
  // The modifiers as tokens: x and z written; y, 0.0, x, 0.0.
  ASSERT_EQ(fn().code.size(), 10u);
  // Index 7 is the destination modifier of the second MOV. It holds two bits per component, so
  // 0x11 enables x and z, and 0x55 would enable all four.
  EXPECT_EQ(fn().code[7], 0x11u);
  // A source modifier holds one nibble per component, x in the lowest: 1 is y, 4 is 0.0, 0 is x, 4
  // is 0.0.
  EXPECT_EQ(fn().code[9], 0x4041u);
  ExpectReadable();
}

// The selector word has three bits per component, x lowest: 0 is empty, 1 to 4 are x to w, 5 and 6
// are the constants 0.0 and 1.0. The token has four bits per component holding the selector minus
// one. An empty selector repeats the one before it; with none before it the result is 6.
TEST_F(TranslatorEmitEncoder, SourceModifiers) {
  // 0x8D1 is 1 | 2 << 3 | 3 << 6 | 4 << 9, which is xyzw. Negation sets bit 3 in each nibble,
  // 0x3210 | 0x8888 = 0xBA98, while inversion sets the single bit 16.
  struct Case {
    uint32_t selectorWord;
    uint32_t modifier;
  } cases[] = {
      {0x001, 0x0000},           // .x reads x everywhere
      {2 << 3, 0x1116},          // x empty, y: none, then y repeated
      {0x8D1, 0x3210},           // identity
      {7, 0x6666},               // 7 is no component
      {5 | 6 << 3 | 5 << 6 | 6 << 9, 0x5454},  // the constants 0.0 and 1.0
      {0x8D1 | 1 << 13, 0xBA98},  // negate
      {0x8D1 | 1 << 12, 0x13210},  // invert
  };
  Symbol* d = Temp(SD_VEC4, 100);
  Symbol* s = Temp(SD_VEC4, 200);
  for (const Case& c : cases) {
    std::vector<uint32_t> tokens;
    Operand src = Op(s, c.selectorWord);
    // Writes into a vector of its own, so the indices start at zero for each case. The last
    // argument asks for the projective divide, which is off here.
    tr().AppendSimpleOpCode(tokens, IL_OP_MOV, Op(d), &src, 1, nullptr, true, false);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[4], c.modifier) << std::hex << c.selectorWord;
  }
  // Projective: divide by w on the coordinate, and on the reference of the
  // compare forms.
  Operand two[2] = {Op(s), Op(s)};
  // Both opcodes get the same two sources, so any difference in the tokens comes from the opcode
  // alone.
  for (uint32_t op : {IL_OP_SAMPLE, IL_OP_SAMPLE_C}) {
    std::vector<uint32_t> tokens;
    tr().AppendSimpleOpCode(tokens, op, Op(d), two, 2, nullptr, true, true);
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_EQ(tokens[4], 0x3210u | 3u << 21);
    // Index 6 is the modifier of the second source. Only the compare form carries the divide
    // there; for the plain sample that source stays an unmodified xyzw.
    EXPECT_EQ(tokens[6], op == IL_OP_SAMPLE_C ? 0x3210u | 3u << 21 : 0x3210u);
  }
}

// With integer operations on, the basic type of the operands decides which opcode is written.
// Subtraction has no opcode of its own here and becomes an addition with the second source
// negated.
TEST_F(TranslatorEmitEncoder, IntegerOpcodes) {
  struct Case {
    uint32_t op;
    uint32_t basic;
    bool secondNegated;
    uint32_t written;
    const char* negate;
  } cases[] = {
      {IL_OP_ADD, EbtInt, false, IL_OP_I_ADD, "____"},
      {IL_OP_SUB, EbtInt, false, IL_OP_I_ADD, "xyzw"},
      // a - (-b) is a + b.
      {IL_OP_SUB, EbtInt, true, IL_OP_I_ADD, "____"},
      {IL_OP_DIV, EbtInt, false, IL_OP_I_DIV, "____"},
      {IL_OP_DIV, EbtUInt, false, IL_OP_U_DIV, "____"},
      {IL_OP_MUL, EbtInt, false, IL_OP_U_MUL, "____"},
      {IL_OP_MUL, EbtUInt, false, IL_OP_U_MUL, "____"},
      {IL_OP_MAX, EbtInt, false, IL_OP_MAX, "____"},
  };
  // Make runs for each case, so the stream matched below holds just that case's instruction.
  // Signed and unsigned MUL share U_MUL because the low 32 bits of the product agree: 0xFFFFFFFF *
  // 2 ends in 0xFFFFFFFE, which is also -2. Division depends on the sign and keeps two opcodes.
  for (const Case& c : cases) {
    Make(EShLangFragment, 0, true);
    Symbol* d = Temp(SD_SCALAR, 100, EbpHigh, c.basic);
    Symbol* a = Temp(SD_SCALAR, 200, EbpHigh, c.basic);
    Symbol* b = Temp(SD_SCALAR, 300, EbpHigh, c.basic);
    // Bit 13 of the selector word negates the source. For SUB the encoder's own negation cancels
    // it, which the expected "____" shows.
    Operand srcs[2] = {Op(a, 1), Op(b, 1 | (c.secondNegated ? 1u << 13 : 0u))};
    tr().appendOpCode(c.op, Op(d, 1), srcs, 2);
    EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(c.written)
                                        .Dst(Pinned(kTemp, 100), "x___")
                                        .Src(Pinned(kTemp, 200), "xxxx")
                                        .Src(Pinned(kTemp, 300), "xxxx")
                                        .Neg(c.negate)}))
        << c.op;
  }
  // Float sources of an integer instruction are converted first.
  Make(EShLangFragment, 0, true);
  Symbol* d = Temp(SD_SCALAR, 100, EbpHigh, EbtInt);
  // Only the first source is a float, so one conversion is expected and register 300 is used as it
  // stands.
  Operand srcs[2] = {Op(Temp(SD_SCALAR, 200), 1), Op(Temp(SD_SCALAR, 300, EbpHigh, EbtInt), 1)};
  tr().appendOpCode(IL_OP_ADD, Op(d, 1), srcs, 2);
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_CVT, 0x20).Dst(Named(kTemp, "i"), "x___").Src(Pinned(kTemp, 200), "xxxx"),
                                     ExpectIL(IL_OP_I_ADD).Dst(Pinned(kTemp, 100), "x___").Src(Named(kTemp, "i"), "xxxx").Src(Pinned(kTemp, 300), "xxxx"),
                                 }));
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code, true), 0);
  // Without integer operations the opcodes stay.
  Make(EShLangFragment, 0, false);
  Operand plain[2] = {Op(Temp(SD_SCALAR, 200, EbpHigh, EbtInt), 1), Op(Temp(SD_SCALAR, 300, EbpHigh, EbtInt), 1)};
  tr().appendOpCode(IL_OP_SUB, Op(Temp(SD_SCALAR, 100, EbpHigh, EbtInt), 1), plain, 2);
  // Here even int operands keep the SUB opcode, since the choice depends on the integer setting as
  // well as on the type.
  EXPECT_EQ(fn().code[0], static_cast<uint32_t>(IL_OP_SUB));
  ExpectReadable();
}

// A MOV turns into a conversion only when the two precisions live in different register formats.
// Low and medium share the half format, so a copy between them remains a MOV.
TEST_F(TranslatorEmitEncoder, MovBetweenPrecisionsIsAConversion) {
  struct Case {
    uint32_t dst, src, token;
  } cases[] = {
      {EbpHigh, EbpMedium, 0x0003015C},
      {EbpMedium, EbpHigh, 0x0030015C},
      {EbpLow, EbpMedium, IL_OP_MOV},
      {EbpHigh, EbpHigh, IL_OP_MOV},
  };
  for (const Case& c : cases) {
    Make(EShLangFragment, 0, false);
    Operand src = Op(Temp(SD_VEC4, 200, c.src));
    tr().appendOpCode(IL_OP_MOV, Op(Temp(SD_VEC4, 100, c.dst)), &src, 1);
    ASSERT_EQ(fn().code.size(), 5u);
    // The conversion kind sits above the low 16 bits of the opcode token, destination format in
    // the upper nibble and source format in the lower. 0x0003015C is kind 0x03, full from half;
    // 0x0030015C is kind 0x30, the reverse.
    EXPECT_EQ(fn().code[0], c.token) << c.dst << " from " << c.src;
    ExpectReadable();
  }
}

TEST_F(TranslatorEmitEncoder, RunTimeComponentOfTheDestination) {
  // v[i] = e with a float index: one guarded copy per component.
  Symbol* v = Temp(SD_VEC4, 100);
  Operand dst = Op(v);
  // The index is a scalar in register 150, and selector 1 reads its x.
  dst.componentIndexSymbol = Temp(SD_SCALAR, 150);
  dst.componentIndexSwizzle = 1;
  Operand e = Op(Temp(SD_SCALAR, 200), 1);
  tr().appendOpCode(IL_OP_MOV, dst, &e, 1);
  const char* masks[] = {"x___", "_y__", "__z_", "___w"};
  const char* selects[] = {"xxxx", "yyyy", "zzzz", "wwww"};
  std::vector<ExpectIL> want;
  for (int k = 0; k < 4; ++k) {
    // The index is compared with lane k of a literal holding 0, 1, 2, 3. For i = 2 only the third
    // block is entered and only v.z is written; an index equal to no lane leaves v unchanged.
    want.push_back(ExpectIL(IL_OP_IFC, IL_RELOP_EQ)
                       .Src(Pinned(kTemp, 150), "xxxx")
                       .Src(Pinned(IL_REGTYPE_CONST_FLOAT, 0), selects[k]));
    want.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 100), masks[k]).Src(Pinned(kTemp, 200), "xxxx"));
    want.push_back(ExpectIL(IL_OP_ENDIF));
  }
  EXPECT_TRUE(MatchIL(fn().code, want));
  // The relation is stored above the opcode's low 16 bits: EQ is 1, so the first token is 1 << 16
  // | 0x34.
  EXPECT_EQ(fn().code[0], 0x10034u);
  // All four guards share this one definition, so the literal stream must hold a single DEF
  // however many components are tested.
  const std::vector<uint32_t> literal = {IL_OP_DEF, 0x10000, Bits(0), Bits(1), Bits(2), Bits(3)};
  EXPECT_EQ(fn().literalCode, literal);
  ExpectReadable();
}

TEST_F(TranslatorEmitEncoder, RunTimeIntegerComponentOfTheDestination) {
  Make(EShLangFragment, 0, true);
  Symbol* v = Temp(SD_VEC4, 100);
  Operand dst = Op(v);
  // An int index with integer operations on cannot use the float compare of the test above, so
  // each guard takes three instructions instead of one.
  dst.componentIndexSymbol = Temp(SD_SCALAR, 150, EbpHigh, EbtInt);
  dst.componentIndexSwizzle = 1;
  Operand e = Op(Temp(SD_SCALAR, 200), 1);
  tr().appendOpCode(IL_OP_MOV, dst, &e, 1);
  const char* masks[] = {"x___", "_y__", "__z_", "___w"};
  const char* selects[] = {"xxxx", "yyyy", "zzzz", "wwww"};
  std::vector<ExpectIL> want;
  for (int k = 0; k < 4; ++k) {
    const std::string c = "c" + std::to_string(k);
    const std::string t = "t" + std::to_string(k);
    // The float component number k becomes an integer, then index - k
    // decides the block.
    want.push_back(ExpectIL(IL_OP_CVT, 0x20).Dst(Named(kTemp, c.c_str()), "x___").Src(Pinned(IL_REGTYPE_CONST_FLOAT, 0), selects[k]));
    // The negated second source makes the sum index - k. For i = 2 the four results are 2, 1, 0
    // and -1.
    want.push_back(ExpectIL(IL_OP_I_ADD)
                       .Dst(Named(kTemp, t.c_str()), "x___")
                       .Src(Pinned(kTemp, 150), "xxxx")
                       .Src(Named(kTemp, c.c_str()), "xxxx")
                       .Neg("xyzw"));
    // Enters the block when the difference is zero, so i = 2 reaches the MOV of k = 2 and skips
    // the other three.
    want.push_back(ExpectIL(IL_OP_IF_LOGICALZ).Src(Named(kTemp, t.c_str()), "xxxx"));
    want.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 100), masks[k]).Src(Pinned(kTemp, 200), "xxxx"));
    want.push_back(ExpectIL(IL_OP_ENDIF));
  }
  EXPECT_TRUE(MatchIL(fn().code, want));
  // The stream contains integer opcodes, so the reader is called with its integer argument set.
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code, true), 0);
}

TEST_F(TranslatorEmitEncoder, IndexableTemporaryDestinationWithIndexRegister) {
  Symbol* a = Temp(SD_VEC4, 8300);
  // Array 7 starts at register 8300, the same number the Symbol has, so the constant part of the
  // address is zero and only the index register selects the element.
  a->SetITempAssociation(7, 8300, 8300, 4);
  Operand dst = Op(a);
  dst.indexRegister = 8400;
  Operand src = Op(Temp(SD_VEC4, 200));
  tr().appendOpCode(IL_OP_MOV, dst, &src, 1);
  // The index register holds a float with integer operations off, so it is converted to an integer
  // temporary before the MOV can address with it.
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_CVT, 0x20).Dst(Named(kTemp, "i"), "x___").Src(Pinned(kTemp, 8400), "xxxx"),
                                     ExpectIL(IL_OP_MOV).Dst(Pinned(IL_REGTYPE_ITEMP, 7)).Rel2(Named(kTemp, "i")).Src(Pinned(kTemp, 200)),
                                 }));
  // Register token in relative mode 2, the destination modifier, then the
  // index register and its source modifier 0.
  ASSERT_GE(fn().code.size(), 9u);
  // The CVT fills indices 0 to 4 and the MOV opcode is at 5, which puts the destination register
  // at 6. It names the array, 7, and not the Symbol's own register 8300.
  EXPECT_EQ(fn().code[6], 7u | IL_REGTYPE_ITEMP << 16 | kMod | 2u << 24);
  EXPECT_EQ(fn().code[7], 0x55u);
  // The index is read from the converted temporary, numbered 8192 here, and not from 8400.
  EXPECT_EQ(fn().code[8], Reg(8192, kTemp));
  EXPECT_EQ(fn().code[9], 0u);
  ExpectReadable();
}

TEST_F(TranslatorEmitEncoder, UniformBlockSourceCarriesItsOffset) {
  Symbol* block = Sym(Type(SD_MAT2X2, EbpHigh), SF_UNIFORM_BUFFER, 2);
  // The block offset, the register offset in the selector word and the matrix row are added
  // together: 5 + 1 + 0 = 6 for the first MOV and 5 + 1 + 1 = 7 for the second. The block number 2
  // stays the same in both.
  block->SetUboOffset(5);
  Symbol* d = Temp(SD_MAT2X2, 100);
  // Register offset 1 in the selector word.
  Operand src = Op(block, 0x8D1 | 1u << 14);
  tr().appendOpCode(IL_OP_MOV, Op(d), &src, 1);
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 100)).Src(Pinned(IL_REGTYPE_BUFF, 2)).Immediate(6),
                                     ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 101)).Src(Pinned(IL_REGTYPE_BUFF, 2)).Immediate(7),
                                 }));
  // Bit 27 announces the immediate offset. Without it a reader would take the offset token for the
  // next part of the stream.
  EXPECT_EQ(fn().code[3], 2u | IL_REGTYPE_BUFF << 16 | kMod | 1u << 27);
}

// A uniform block read through an index register: the index is converted
// into an integer temporary first. Without integer operations the index
// register holds a float, so the conversion reads a float (int32 from
// float32, or int16 from float16); with them it holds an integer.
TEST_F(TranslatorEmitEncoder, UniformBlockIndexIsConvertedFromWhatTheRegisterHolds) {
  // The upper nibble of the kind is the integer format wanted and the lower nibble the format
  // found: 0x20 reads float32 where 0x22 reads int32, and 0x53 reads float16 where 0x55 reads
  // int16.
  const struct {
    bool integerOperations;
    uint32_t precision;
    uint32_t kind;
  } cases[] = {
      {false, EbpHigh, 0x20}, {false, EbpMedium, 0x53}, {true, EbpHigh, 0x22}, {true, EbpMedium, 0x55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.integerOperations) + " " + std::to_string(c.precision));
    Make(EShLangFragment, 0, c.integerOperations);
    Symbol* block = Sym(Type(SD_VEC4, c.precision), SF_UNIFORM_BUFFER, 2);
    Operand src = Op(block);
    src.indexRegister = 8400;
    // The index register and the temporary it is converted into both follow the precision of the
    // block, so a medium block has its index in a half register.
    const uint32_t index = c.precision == EbpHigh ? kTemp : kHalfTemp;
    tr().appendOpCode(IL_OP_MOV, Op(Temp(SD_VEC4, 100, c.precision)), &src, 1);
    EXPECT_TRUE(MatchIL(fn().code, {
                                       ExpectIL(IL_OP_CVT, c.kind).Dst(Named(index, "i"), "x___").Src(Pinned(index, 8400), "xxxx"),
                                       ExpectIL(IL_OP_MOV).Dst(Pinned(index, 100)).Src(Pinned(IL_REGTYPE_BUFF, 2)).Rel2(Named(index, "i")),
                                   }))
        << vxtest::ILText(fn().code);
  }
}

TEST_F(TranslatorEmitEncoder, TexelOffsetMarkerIsNotARegisterOffset) {
  Symbol* d = Temp(SD_VEC4, 100);
  // The field from bit 14 up has two meanings. On a sample the 2 says that a texel offset is
  // present; on a MOV it moves the destination two registers on.
  Operand dst = Op(d, 0x8D1 | 2u << 14);
  dst.offsetWord = 0xABC;
  Operand coordinate = Op(Temp(SD_VEC2, 200));
  std::vector<uint32_t> tokens;
  tr().AppendSimpleOpCode(tokens, IL_OP_SAMPLE, dst, &coordinate, 1, nullptr, true, false);
  ASSERT_GE(tokens.size(), 3u);
  // The offset word goes directly after the opcode and shifts the destination to index 2, whose
  // number must still be 100.
  EXPECT_EQ(tokens[1], 0xABCu);
  EXPECT_EQ(tokens[2], Reg(100, kTemp));
  // On other instructions the field is a register offset.
  tokens.clear();
  // The same operand now yields 100 + 2 = 102, and its offset word is not written.
  tr().AppendSimpleOpCode(tokens, IL_OP_MOV, dst, &coordinate, 1, nullptr, true, false);
  EXPECT_EQ(tokens[1], Reg(102, kTemp));
}

// Five sources each need an address component, one more than the register has. The first four are
// loaded and the fifth is reported as an error.
TEST_F(TranslatorEmitEncoder, AddressRegisterHasFourComponents) {
  Symbol* d = Temp(SD_VEC4, 100);
  Operand srcs[5];
  for (int i = 0; i < 5; ++i) {
    srcs[i] = Op(Sym(Type(SD_VEC4, EbpHigh), SF_UNIFORM, 10 + i));
    srcs[i].indexRegister = 8300 + i;
  }
  std::vector<uint32_t> tokens;
  // Entry 0 belongs to the destination and entries 1 to 5 to the sources. Starting at 9, which is
  // no component, shows that each entry is written, including those that get no address.
  int components[6] = {9, 9, 9, 9, 9, 9};
  Operand dst = Op(d);
  tr().appendRelativeAddressSetup(tokens, dst, srcs, 5, components);
  std::vector<ExpectIL> want;
  const char* masks[] = {"x___", "_y__", "__z_", "___w"};
  for (int c = 0; c < 4; ++c) {
    // Each MOVA writes a single component, so it leaves the components loaded before it intact.
    want.push_back(ExpectIL(IL_OP_MOVA).Dst(Pinned(IL_REGTYPE_ADDR, 0), masks[c]).Src(Pinned(kTemp, 8300 + c), "xxxx"));
  }
  EXPECT_TRUE(MatchIL(tokens, want));
  // The destination has no index register and gets 0. Sources one to four get x to w, and the
  // fifth falls back to 0 without a MOVA of its own.
  const int expected[6] = {0, 0, 1, 2, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(components[i], expected[i]) << i;
  EXPECT_EQ(Log(), "Internal compiler error: Too many relatively addressed operands\n");
}

TEST_F(TranslatorEmitEncoder, CallWritesTheCalleeId) {
  // The id is wider than a token and only its low 32 bits are written: 0x100000007 becomes 7.
  tr().AddCallOp(0x100000007ul);
  const std::vector<uint32_t> want = {IL_OP_CALL, 7};
  EXPECT_EQ(fn().code, want);
}

}  // namespace
