// ALU instruction assembly: sources, constant forms, destinations and
// exports, moves, kills, literal bookkeeping and the IrLit expansion.
#include <gtest/gtest.h>

#include <vector>

#include "assembler_fixture.h"
#include "support/machine_code_samples.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

struct AssemblerAlu : AssemblerFixture {
  // A float constant register c(n) (type C), defined outside the block.
  IRInst* ConstReg(int n) { return Value(n, kRegC); }
  InstWord Alu(IRInst* i, InstWord start = InstWord{}) {
    return Encode([&](char* w) { ma->AssembleAlu(i, w, c); }, start);
  }
  InstWord Move(IRInst* i, InstWord start = InstWord{}) {
    return Encode([&](char* w) { ma->AssembleMove(i, w, c); }, start);
  }
};

// A scalar IrAdd of a constant and r37 takes the constant form: opcode
// ADD_CONST_1s (45, r37 is odd), register bit 1 of r37 (0) in dword 2 bit 29,
// bits 2-5 of r37 (9) in dword 1 bits 2-5.
TEST_F(AssemblerAlu, ScalarAddOfConstantAndTemporaryUsesConstantForm) {
  Start(1);
  IRInst* add = Emit(IrAdd, 5, SwizzleOrMaskInfo(0, 1, 1, 1));
  Read(add, 1, ConstReg(3), SwizzleOrMaskInfo(0, 0, 0, 0));
  Read(add, 2, Value(37), SwizzleOrMaskInfo(2, 2, 2, 2));
  const InstWord w = Alu(add);
  EXPECT_EQ(w.Get(alu::kSclOpcode), 45u);
  EXPECT_EQ(w.Get(alu::kSrc3IsReg), 0u);
  EXPECT_EQ(w.Get({34, 4}), 9u);
  EXPECT_EQ(w.Get({32, 2}), 2u);  // input 2's x selector
  EXPECT_EQ(w.Get(alu::kSrc3), 3u);
  EXPECT_EQ(w.Get(alu::kSrc3SwizzleW), 1u);  // (x + 1) mod 4
  EXPECT_EQ(w.Get(alu::kSclDst), 5u);
  EXPECT_EQ(w.Get(alu::kSclMask), 0x1u);
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMAX);  // the vector half is untouched
}

// The constant forms by operation; other scalar operations get opcode 63,
// and the previous-result forms never take it.
TEST_F(AssemblerAlu, ScalarConstantFormOpcodes) {
  struct Case {
    OpTables::Op op;
    int temp;
    uint32_t opcode;
  };
  const Case cases[] = {
      {IrMul, 4, 42}, {IrMul, 5, 43}, {IrSub, 6, 46}, {IrSub, 7, 47}, {IrAdd, 2, 44}, {IrAddPrev, 5, 1},
  };
  Start(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.op));
    IRInst* i = Emit(k.op, 9, SwizzleOrMaskInfo(0, 1, 1, 1));
    Read(i, 1, ConstReg(3), SwizzleOrMaskInfo(0, 0, 0, 0));
    Read(i, 2, Value(k.temp));
    const InstWord w = Alu(i);
    EXPECT_EQ(w.Get(alu::kSclOpcode), k.opcode);
  }
  // A scalar operation outside add, subtract and multiply: 63.
  IRInst* i = Emit(IrMulPrev2, 9, SwizzleOrMaskInfo(0, 1, 1, 1));
  Read(i, 1, ConstReg(3));
  Read(i, 2, Value(6));
  EXPECT_EQ(Alu(i).Get(alu::kSclOpcode), 63u);
}

// A vector IrMulAddFloat of three registers: three register bits, three
// source fields and three swizzle fields.
TEST_F(AssemblerAlu, VectorMulAddOfThreeRegisters) {
  Start(1);
  IRInst* mad = Emit(IrMulAddFloat, 7, SwizzleOrMaskInfo(0, 0, 0, 1));
  Read(mad, 1, Value(1));
  Read(mad, 2, Value(2), SwizzleOrMaskInfo(1, 2, 3, 0));  // .yzwx: 0x55
  Read(mad, 3, Value(3), SwizzleOrMaskInfo(3, 2, 1, 0));  // .wzyx: 0x77
  const InstWord w = Alu(mad);
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMULADD);
  EXPECT_EQ(w.dw[2] >> 29, 0x7u);
  EXPECT_EQ(w.Get(alu::kSrc1), 1u);
  EXPECT_EQ(w.Get(alu::kSrc2), 2u);
  EXPECT_EQ(w.Get(alu::kSrc3), 3u);
  EXPECT_EQ(w.Get(alu::kSrc1Swizzle), 0x00u);
  EXPECT_EQ(w.Get(alu::kSrc2Swizzle), 0x55u);
  EXPECT_EQ(w.Get(alu::kSrc3Swizzle), 0x77u);
  EXPECT_EQ(w.Get(alu::kVecDst), 7u);
  EXPECT_EQ(w.Get(alu::kVecMask), 0x7u);
  EXPECT_EQ(w.Get(alu::kSclOpcode), kSclMAX);
}

// The worked MULv word: r1.xyz = r2 * c5.xxxx, then predicated and with the
// constant negated.
TEST_F(AssemblerAlu, VectorMultiplyMatchesWorkedBytes) {
  struct Case {
    int predicate;
    bool negate;
  };
  Start(1);
  for (const Case k : {Case{0, false}, Case{3, false}, Case{0, true}}) {
    IRInst* mul = Emit(IrMulFloat, 1, SwizzleOrMaskInfo(0, 0, 0, 1));
    Read(mul, 1, Value(2));
    Read(mul, 2, ConstReg(5), SwizzleOrMaskInfo(0, 0, 0, 0), k.negate ? kOperandNegate : 0);
    mul->predSense = static_cast<uint32_t>(k.predicate);
    const InstWord w = Alu(mul);
    const InstWord e = vxtest::WorkedMul(k.predicate, k.negate);
    EXPECT_EQ(w.dw[0], e.dw[0]);
    EXPECT_EQ(w.dw[1], e.dw[1]);
    EXPECT_EQ(w.dw[2], e.dw[2]);
  }
  // 01 00 07 14, 00 6C 00 00, 00 05 02 A1.
  const InstWord e = vxtest::WorkedMul();
  EXPECT_EQ(e.dw[0], 0x14070001u);
  EXPECT_EQ(e.dw[1], 0x00006C00u);
  EXPECT_EQ(e.dw[2], 0xA1020500u);
}

// Constant addressing: a constant of indexing mode 1 that is the word's only
// constant sets dword 1 bit 31 (and clears bit 29); its source field holds
// the indexing offset.
TEST_F(AssemblerAlu, IndexedConstantSetsRelativeAddressing) {
  Start(1);
  IRInst* base = Value(0, kRegCLI);
  base->destRelOffset = 7;
  IRInst* add = Emit(IrAddFloat, 4);
  Read(add, 1, Value(1));
  Read(add, 2, base);
  const InstWord w = Alu(add);
  EXPECT_EQ(w.Get(alu::kConstAddr31), 1u);
  EXPECT_EQ(w.Get(alu::kConstAddr29), 0u);
  EXPECT_EQ(w.Get(alu::kSrc2IsReg), 0u);
  EXPECT_EQ(w.Get(alu::kSrc2), 7u);
}

// A literal (type K) constant sets bit 29 as the first constant; an
// absolute-value register source sets bit 7 of its field.
TEST_F(AssemblerAlu, LiteralAndAbsoluteSources) {
  Start(1);
  IRInst* lit = Literal(6, {2.0f});
  IRInst* add = Emit(IrAddFloat, 4);
  Read(add, 1, Value(9), SwizzleOrMaskInfo(kIdentitySwizzle), kOperandAbs | kOperandNegate);
  Read(add, 2, lit, SwizzleOrMaskInfo(0, 0, 0, 0));
  const InstWord w = Alu(add);
  EXPECT_EQ(w.Get(alu::kConstAddr29), 1u);
  EXPECT_EQ(w.Get(alu::kConstAddr30), 0u);
  EXPECT_EQ(w.Get(alu::kConstAddr31), 0u);
  EXPECT_EQ(w.Get(alu::kSrc1), 0x80u | 9u);
  EXPECT_EQ(w.Get(alu::kSrc1Negate), 1u);
  EXPECT_EQ(w.Get(alu::kSrc2), 6u);
}

// An export move to EP: destination 62 with the export bit; written
// channels set the vector mask, a forced-one channel both masks, a forced
// zero sets the fill bit.
TEST_F(AssemblerAlu, ExportMoveToPosition) {
  Start(0);
  IRInst* mov = Emit(IrMovFloat, 0, SwizzleOrMaskInfo(0, 0, 2, 3), kRegEP);
  mov->flags |= kInstOutputSlot;
  Read(mov, 1, Value(3));
  const InstWord w = Move(mov);
  EXPECT_EQ(w.Get(alu::kVecDst), 62u);
  EXPECT_EQ(w.Get(alu::kExport), 1u);
  EXPECT_EQ(w.Get(alu::kVecMask), 0x0Bu);  // x, y written, w forced one
  EXPECT_EQ(w.Get(alu::kSclMask), 0x08u);  // w forced one
  EXPECT_EQ(w.Get(alu::kSclDstRel), 1u);   // z forced zero
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMAX);
  EXPECT_EQ(w.Get(alu::kSrc1), 3u);
  EXPECT_EQ(w.Get(alu::kSrc2), 3u);
}

// The fixed export targets of the destination field.
TEST_F(AssemblerAlu, ExportTargets) {
  struct Case {
    RegType t;
    uint32_t field;
  };
  const Case cases[] = {{kRegEP, 62}, {kRegES, 63}, {kRegEZ, 61}, {kRegEZVEC4, 61}, {kRegEC, 2}};
  Start(1);
  for (const Case& k : cases) {
    IRInst* mov = Emit(IrMovFloat, 2, SwizzleOrMaskInfo(0u), k.t);
    mov->flags |= kInstOutputSlot;
    Read(mov, 1, Value(3));
    EXPECT_EQ(Move(mov).Get(alu::kVecDst), k.field) << static_cast<int>(k.t);
  }
}

// A scalar move of the literal 0.0 in a word whose vector half reads c5 in
// source 2 becomes SUBs c5 - c5 through source 3 (swizzle xxxx, 0x6C).
TEST_F(AssemblerAlu, ScalarMoveOfZeroReusesTheWordsConstant) {
  Start(1);
  IRInst* zero = Literal(8, {0.0f});
  IRInst* mov = Emit(IrMov, 6, SwizzleOrMaskInfo(1, 0, 1, 1));
  Read(mov, 1, zero, SwizzleOrMaskInfo(0, 0, 0, 0));
  const InstWord start = vxtest::WorkedMul();
  const InstWord w = Move(mov, start);
  EXPECT_EQ(w.Get(alu::kSclOpcode), kSclSUB);
  EXPECT_EQ(w.Get(alu::kSrc3), 5u);
  EXPECT_EQ(w.Get(alu::kSrc3IsReg), 0u);
  EXPECT_EQ(w.Get(alu::kSrc3Swizzle), 0x6Cu);
  EXPECT_EQ(w.Get(alu::kSclDst), 6u);
  EXPECT_EQ(w.Get(alu::kSclMask), 0x2u);
  // The vector half is the worked word's.
  EXPECT_EQ(w.Get(alu::kSrc2), 5u);
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecMUL);
}

// A constant's number is its source field's whole eight bits, so the reused
// constant keeps bits 6 and 7: c200 in source 2, or c130 in source 1 beside
// r3 in source 2, is read as itself (not as c8 or c2).
TEST_F(AssemblerAlu, ScalarMoveOfZeroReusesAHighConstantWhole) {
  struct Case {
    bool inSource1;
    uint32_t constant;
  };
  const Case cases[] = {{false, 200}, {true, 130}, {false, 64}};
  Start(1);
  IRInst* zero = Literal(8, {0.0f});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.constant);
    IRInst* mov = Emit(IrMov, 6, SwizzleOrMaskInfo(1, 0, 1, 1));
    Read(mov, 1, zero, SwizzleOrMaskInfo(0, 0, 0, 0));
    InstWord start = vxtest::WorkedMul();
    if (k.inSource1) {
      start.Set(alu::kSrc1, k.constant);
      start.Set(alu::kSrc1IsReg, 0);
      start.Set(alu::kSrc2, 3);
      start.Set(alu::kSrc2IsReg, 1);
    } else {
      start.Set(alu::kSrc2, k.constant);
    }
    const InstWord w = Move(mov, start);
    EXPECT_EQ(w.Get(alu::kSclOpcode), kSclSUB);
    EXPECT_EQ(w.Get(alu::kSrc3), k.constant);
    EXPECT_EQ(w.Get(alu::kSrc3IsReg), 0u);
    EXPECT_EQ(w.Get(alu::kSrc3Swizzle), 0x6Cu);
  }
}

// With both other sources registers the 0.0 literal itself is read.
TEST_F(AssemblerAlu, ScalarMoveOfZeroWithoutConstantInWord) {
  Start(1);
  IRInst* zero = Literal(8, {1.0f, 0.0f});
  IRInst* mov = Emit(IrMov, 6, SwizzleOrMaskInfo(0, 1, 1, 1));
  Read(mov, 1, zero, SwizzleOrMaskInfo(1, 1, 1, 1));
  const InstWord w = Move(mov);
  EXPECT_EQ(w.Get(alu::kSclOpcode), kSclSUB);
  EXPECT_EQ(w.Get(alu::kSrc3), 8u);
  EXPECT_EQ(w.Get(alu::kSrc3IsReg), 0u);
  // Another scalar move is a MAXs.
  IRInst* other = Emit(IrMov, 6, SwizzleOrMaskInfo(0, 1, 1, 1));
  Read(other, 1, zero, SwizzleOrMaskInfo(0, 0, 0, 0));
  EXPECT_EQ(Move(other).Get(alu::kSclOpcode), kSclMAX);
}

// A literal whose channels were placed elsewhere in its register: every
// selector that reads it goes through the channel map exactly once, also
// when one input fills two sources and for the second input of a scalar op.
TEST_F(AssemblerAlu, LiteralChannelMapAppliedOnce) {
  Start(1);
  IRInst* lit = Literal(6, {1.0f, 2.0f, 3.0f, 4.0f});
  lit->constPlacement = SwizzleOrMaskInfo(1, 0, 3, 2);
  IRInst* mov = Emit(IrMovFloat, 4);
  Read(mov, 1, lit);
  const InstWord w = Move(mov);
  // (1, 0, 3, 2) relative to (x, y, z, w): 1, 3, 1, 3.
  EXPECT_EQ(w.Get(alu::kSrc1Swizzle), 0xDDu);
  EXPECT_EQ(w.Get(alu::kSrc2Swizzle), 0xDDu);
  EXPECT_EQ(mov->operands[1].swizzle, SwizzleOrMaskInfo(1, 0, 3, 2));

  IRInst* add = Emit(IrAdd, 5, SwizzleOrMaskInfo(0, 1, 1, 1));
  Read(add, 1, lit, SwizzleOrMaskInfo(0, 0, 0, 0));
  Read(add, 2, lit, SwizzleOrMaskInfo(2, 2, 2, 2));
  const InstWord s2 = Alu(add);
  EXPECT_EQ(s2.Get(alu::kSrc3SwizzleX), 3u);  // z was placed in w
  EXPECT_EQ(s2.Get(alu::kSrc3SwizzleW), 2u);  // x was placed in y: (1 + 1) mod 4
}

// An address-register load writes nothing of its own.
TEST_F(AssemblerAlu, MoveBaseWritesRegisterZeroNothing) {
  Start(1);
  IRInst* mova = Emit(IrMovaRoundFloat, 12, SwizzleOrMaskInfo(0, 1, 1, 1), kRegA);
  Read(mova, 1, Value(3));
  const InstWord w = Encode([&](char* wd) { ma->AssembleMoveBase(mova, wd, c); });
  EXPECT_EQ(w.Get(alu::kVecMask) | w.Get(alu::kSclMask), 0u);
  EXPECT_EQ(mova->operands[0].regNum, 0);
  EXPECT_NE(mova->flags & kInstFinalRegister, 0u);
}

// A kill in a pixel shader marks the pixel record; a kill with a live
// companion writes the companion's destination.
TEST_F(AssemblerAlu, KillMarksPixelRecord) {
  Start(1);
  IRInst* kill = Emit(IrKillGT, 0, SwizzleOrMaskInfo(0u));
  Read(kill, 1, Value(3));
  IRInst* companion = Emit(IrAddFloat, 9, SwizzleOrMaskInfo(1, 0, 1, 1));
  SetKillCompanion(kill, companion);
  Encode([&](char* wd) { ma->AssembleKill(kill, wd, c); });
  EXPECT_EQ(Ps().alukillInst, 1u);
  EXPECT_EQ(kill->operands[0].regNum, 9);
  EXPECT_EQ(kill->operands[0].swizzle, companion->operands[0].swizzle);
}

TEST_F(AssemblerAlu, KillInVertexShaderLeavesPixelRecord) {
  Start(0);
  IRInst* kill = Emit(IrKillGT, 0, SwizzleOrMaskInfo(0u));
  Read(kill, 1, Value(3));
  Encode([&](char* wd) { ma->AssembleKill(kill, wd, c); });
  EXPECT_EQ(Ps().alukillInst, 0u);
  EXPECT_EQ(kill->operands[0].swizzle, SwizzleOrMaskInfo(0x01010101u));
}

// IR ops beyond the hardware opcode table (118 on) or the row table (182
// on) end the compile with 13.
TEST_F(AssemblerAlu, OpsOutsideTheTablesFail) {
  struct Case {
    uint32_t op;
    bool fails;
  };
  Start(1);
  for (const Case k : {Case{117, false}, Case{118, true}, Case{181, true}, Case{182, true}}) {
    IRInst* i = Emit(IrAddFloat, 4);
    Read(i, 1, Value(1));
    Read(i, 2, Value(2));
    i->opInfo = c->Lookup(static_cast<OpTables::Op>(k.op));
    uint8_t bytes[kInstWordBytes] = {};
    auto r = Run([&] { ma->AssembleAlu(i, reinterpret_cast<char*>(bytes), c); });
    EXPECT_EQ(r.jumped, k.fails) << k.op;
    if (k.fails) {
      EXPECT_EQ(r.code, kResultUnsupportedOperand) << k.op;
    }
  }
}

// ------------------------------------------------------------ literals

struct AssemblerLiterals : AssemblerAlu {
  uint32_t& Count() { return Vs().numAbsConstants; }
  _SC_INTERNAL_CONSTANT& Entry(int k) { return Vs().AbsConstants[k]; }
  vxtest::JumpResult Load(IRInst* i) {
    return Run([&] { ma->AssembleLoadConst(i, c); });
  }
};

TEST_F(AssemblerLiterals, LiteralLoadedTwiceIsRecordedOnce) {
  Start(0);
  IRInst* a = Literal(4, {0.5f, 2.0f});
  IRInst* again = Literal(4, {0.5f, 2.0f});
  IRInst* other = Literal(5, {NAN, NAN, 3.0f});
  ASSERT_FALSE(Load(a).jumped);
  ASSERT_FALSE(Load(again).jumped);
  ASSERT_FALSE(Load(other).jumped);
  ASSERT_EQ(Count(), 3u);
  EXPECT_EQ(Entry(0).reg, 4u);
  EXPECT_EQ(Entry(0).component, 0u);
  EXPECT_EQ(Entry(0).type, 1u);
  EXPECT_EQ(Entry(0).value, Bits(0.5f));
  EXPECT_EQ(Entry(1).component, 1u);
  EXPECT_EQ(Entry(1).value, Bits(2.0f));
  EXPECT_EQ(Entry(2).reg, 5u);
  EXPECT_EQ(Entry(2).component, 2u);
  EXPECT_EQ(Entry(2).value, Bits(3.0f));
}

// A named channel stores its id, and for ids 16-24 its component.
TEST_F(AssemblerLiterals, NamedChannels) {
  Start(1);
  IRInst* a = Literal(4, {1.0f});
  SetKonst(a, 1, Konst{kKonstNamed, 3u << 16 | 18u});
  SetKonst(a, 2, Konst{kKonstNamed, 2u << 16 | 7u});
  ASSERT_FALSE(Load(a).jumped);
  ASSERT_EQ(Ps().numAbsConstants, 3u);
  EXPECT_EQ(Ps().AbsConstants[1].type, 18u);
  EXPECT_EQ(Ps().AbsConstants[1].desc[1], 3u);
  EXPECT_EQ(Ps().AbsConstants[2].type, 7u);
  EXPECT_EQ(Ps().AbsConstants[2].desc[1], 0u);
}

// The table holds 128 entries: the 128th is written, the 129th fails the
// attempt with 10 instead of overwriting what follows the table.
TEST_F(AssemblerLiterals, AbsoluteTableBound) {
  Start(0);
  const uint64_t after = reinterpret_cast<uint64_t>(Vs().pExternalCode);
  Count() = 127;
  IRInst* a = Literal(9, {1.0f});
  ASSERT_FALSE(Load(a).jumped);
  EXPECT_EQ(Count(), 128u);
  EXPECT_EQ(Entry(127).reg, 9u);
  IRInst* b2 = Literal(10, {2.0f});
  auto r = Load(b2);
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultNoConstRegister);
  EXPECT_EQ(Count(), 128u);
  EXPECT_EQ(reinterpret_cast<uint64_t>(Vs().pExternalCode), after);
}

// ------------------------------------------------------------ IrLit

// IrLit expands into six instructions in three paired words; writing only
// y leaves every other channel unwritten in all of them.
TEST_F(AssemblerLiterals, LitWritingOnlyY) {
  Start(1);
  IRInst* lit = Emit(IrLit, 20, SwizzleOrMaskInfo(1, 0, 1, 1));
  Read(lit, 1, Value(5), SwizzleOrMaskInfo(0, 1, 4, 3));
  lit->clamp = true;
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numInstWords, 3);
  const uint32_t vecMask[3] = {0x2, 0x0, 0x2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Word(k).Get(alu::kVecMask), vecMask[k]) << k;
    EXPECT_EQ(Word(k).Get(alu::kSclMask), 0u) << k;
  }
  // The words that write something name the destination; the one that
  // writes nothing names no register.
  EXPECT_EQ(Word(0).Get(alu::kVecDst), 20u);
  EXPECT_EQ(Word(2).Get(alu::kVecDst), 20u);
  // Only the last word's two operations carry the clamp.
  EXPECT_EQ(Word(0).Get(alu::kVecClamp), 0u);
  EXPECT_EQ(Word(2).Get(alu::kVecClamp), 1u);
  EXPECT_EQ(Word(2).Get(alu::kSclClamp), 1u);
  EXPECT_EQ(lit->flags & kInstAlive, 0u);
}

// The six instructions, their channels and what they read.
TEST_F(AssemblerLiterals, LitExpansionShape) {
  Start(1);
  IRInst* s = Value(5);
  IRInst* lit = Emit(IrLit, 20, SwizzleOrMaskInfo(0u));
  Read(lit, 1, s, SwizzleOrMaskInfo(4, 1, 2, 3), kOperandAbs);
  IRInst* first = nullptr;
  ASSERT_FALSE(Run([&] { first = ma->ReplaceLit(lit); }).jumped);
  std::vector<IRInst*> made = Insts(b);
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made[0], first);
  const OpTables::Op ops[6] = {IrAddFloat, IrLogIEEE, IrSetEFloat, IrMulPrev2, IrMaxFloat, IrExp};
  const SwizzleOrMaskInfo masks[6] = {SwizzleOrMaskInfo(1, 0, 1, 1), SwizzleOrMaskInfo(1, 1, 0, 1),
                                      SwizzleOrMaskInfo(0, 1, 1, 0), SwizzleOrMaskInfo(1, 1, 0, 1),
                                      SwizzleOrMaskInfo(1, 0, 1, 1), SwizzleOrMaskInfo(1, 1, 0, 1)};
  const bool paired[6] = {true, false, true, false, true, false};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(made[k]->opInfo->opcode, static_cast<uint32_t>(ops[k])) << k;
    EXPECT_EQ(made[k]->operands[0].swizzle, masks[k]) << k;
    EXPECT_EQ((made[k]->flags & kInstPairedWithNext) != 0, paired[k]) << k;
  }
  // r is y (x selects nothing); #1 reads S.y and -S.y, both absolute.
  EXPECT_EQ(made[0]->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(made[0]->operands[2].flags & (kOperandNegate | kOperandAbs), kOperandNegate | kOperandAbs);
  EXPECT_EQ(made[0]->operands[1].flags & kOperandNegate, 0u);
  // #4 reads S.w and S.x; #5 reads #1's y; #6 reads #4's z.
  EXPECT_EQ(made[3]->operands[1].swizzle, SwizzleOrMaskInfo(3, 3, 3, 3));
  EXPECT_EQ(made[3]->operands[2].swizzle, SwizzleOrMaskInfo(4, 4, 4, 4));
  EXPECT_EQ(made[4]->GetParm(2), made[0]);
  EXPECT_EQ(made[4]->operands[2].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(made[5]->GetParm(1), made[3]);
  EXPECT_EQ(made[5]->operands[1].swizzle, SwizzleOrMaskInfo(2, 2, 2, 2));
}

}  // namespace
}  // namespace zt
