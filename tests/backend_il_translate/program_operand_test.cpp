// The operand layer of the expansion programs: destination write masks from
// the IL write modes and the program's mask, the operand codes that name
// destinations and sources of the current statement, the copies of constant
// sources, the further rows of a matrix, and the channel-letter codes.
#include "backend/il/il_operands.h"
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

constexpr uint32_t kR = OpTables::kRegR;
constexpr uint32_t kC = OpTables::kRegC;
// Operand codes are passed as rows of their table: code - 2.
constexpr int Row(int code) { return code - 2; }
// A mask with the bytes given (0 written, 1 not, 2 forced 0.0, 3 forced 1.0).
constexpr uint32_t Bytes(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 8 | z << 16 | w << 24; }

class ProgramOperandTest : public TranslateTest {
 protected:
  // A block of its own for the copies, before the exit block.
  Block* NewBlock() {
    Block* b = new (IrArena()) Block(c);
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  }
};

TEST_F(ProgramOperandTest, DestinationMaskCombinesTheILModesWithTheProgramsMask) {
  struct Case {
    const char* name;
    bool withDst;  // r0 with write modes 1 2 3 0 (IL codes 0 2 3 1), else no IL destination
    uint32_t programMask;
    bool ilMaskOnly;
    uint32_t want;
  };
  const std::vector<Case> cases = {
      // Where the program writes, the IL destination decides, forced channels
      // included.
      {"program writes all", true, Bytes(0, 0, 0, 0), false, Bytes(0, 2, 3, 1)},
      {"program's channels win", true, Bytes(1, 0, 2, 0), false, Bytes(1, 2, 2, 1)},
      // The IL destination can only take channels away.
      {"IL mask only, program writes all", true, Bytes(0, 0, 0, 0), true, Bytes(0, 0, 0, 1)},
      {"IL mask only, program forces", true, Bytes(3, 1, 0, 2), true, Bytes(3, 1, 0, 1)},
      {"no IL destination", false, Bytes(0, 1, 2, 3), false, Bytes(0, 1, 2, 3)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t got = 0;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0) | kMod, Modes(1, 2, 3, 0), R(1)},
                  [&](ILInstIterator& it) {
                    IRInst* inst = Inst(OpTables::IrMovFloat);
                    cfg->SetDstModifiers(nullptr, SwizzleOrMaskInfo(k.programMask), k.withDst ? Dst(it) : nullptr, 0,
                                         inst, k.ilMaskOnly);
                    got = inst->operands[0].swizzle.Value();
                    EXPECT_FALSE(inst->clamp);
                  }),
              kCaseDone);
    EXPECT_EQ(got, k.want);
  }
}

TEST_F(ProgramOperandTest, SaturateAndAddressRelativeVertexOutput) {
  bool clamp = false;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0) | kMod, Modes(1, 1, 1, 1) | kSat, R(1)},
                [&](ILInstIterator& it) {
                  IRInst* inst = Inst(OpTables::IrMovFloat);
                  cfg->SetDstModifiers(nullptr, SwizzleOrMaskInfo(0), Dst(it), 0, inst, false);
                  clamp = inst->clamp;
                }),
            kCaseDone);
  EXPECT_TRUE(clamp) << "the target clamps every register type";

  // o3[a0.x] in a vertex shader writes a loop-indexed output set based at 3.
  IRInst* inst = nullptr;
  ASSERT_EQ(Run(0, {OpTok(IL_OP_MOV), Reg(IL_REGTYPE_OUTPUT, 3) | kRel1, A0(0), R(1)},
                [&](ILInstIterator& it) {
                  inst = Inst(OpTables::IrMovFloat);
                  inst->operands[0].regType = OpTables::kRegPIVO;
                  inst->operands[0].regNum = 3;
                  cfg->SetDstModifiers(nullptr, SwizzleOrMaskInfo(0), Dst(it), 0, inst, false);
                }),
            kCaseDone);
  EXPECT_EQ(inst->operands[0].regType, static_cast<uint32_t>(OpTables::kRegOLI));
  EXPECT_EQ(inst->operands[0].regNum, 1);
  ASSERT_NE(inst->operands[0].reg, nullptr);
  EXPECT_EQ(inst->operands[0].reg->GetRelAddrOffset(), 3);
  EXPECT_EQ(inst->destRelOffset, 3u);
  EXPECT_EQ(cfg->rangeFlags & 0x10u, 0x10u);
  EXPECT_EQ(cfg->indexedOutputElementType, static_cast<int32_t>(OpTables::kRegPIVO));
}

TEST_F(ProgramOperandTest, OperandCodesNameTheStatementsOperands) {
  // MAD r0.xy, r2.zyxw negated, c3, r4 in a pixel shader.
  const std::vector<uint32_t> stmt = {OpTok(IL_OP_MAD), R(0) | kMod, Modes(1, 1, 0, 0),
                                      R(2) | kMod,      Sel(2, 1, 0, 3) | kNegAll,
                                      C(3),             R(4)};
  struct Case {
    const char* name;
    int code;
    int slot;
    Opd want;
  };
  const std::vector<Case> cases = {
      {"code 7, source 0", 7, 1, Rg(kR, 2, 0x03000102u, kOperandNegate)},
      {"code 20, source 0", 20, 1, Rg(kR, 2, 0x03000102u, kOperandNegate)},
      {"code 12, source 1 in slot 7", 12, 7, Rg(kC, 3)},
      {"code 16, source 2", 16, 3, Rg(kR, 4)},
      // A destination code in a source slot reads the destination register
      // without the IL modifiers.
      {"code 2 in a source slot", 2, 2, Rg(kR, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IRInst* inst = nullptr;
    IRInst* post = nullptr;
    ASSERT_EQ(Run(1, stmt,
                  [&](ILInstIterator& it) {
                    inst = Inst(OpTables::IrMulAddFloat);
                    SwizzleOrMaskInfo swizzle(kIdentitySwizzle);
                    post = cfg->ExpandOperandForExpansion(Row(k.code), k.slot, it, inst, 0, SwizzleOrMaskInfo(0),
                                                          swizzle, nullptr, false, nullptr);
                    EXPECT_EQ(swizzle.Value(), kIdentitySwizzle);
                  }),
              kCaseDone);
    EXPECT_EQ(post, nullptr);
    ExpectOperand(inst, k.slot, k.want, k.name);
  }
}

TEST_F(ProgramOperandTest, DestinationCodes) {
  struct Case {
    const char* name;
    int code;
    std::vector<uint32_t> dst;
    uint32_t mask;  // the program's
    bool post;      // a move after the expansion
    uint32_t instMask;
  };
  const std::vector<Case> cases = {
      {"code 2, direct", 2, {R(0) | kMod, Modes(1, 1, 0, 0)}, 0, false, Mask(1, 1, 0, 0)},
      {"code 6, all written", 6, {R(0)}, 0, false, kAll},
      {"code 6, x y written", 6, {R(0) | kMod, Modes(1, 1, 0, 0)}, 0, true, kAll},
      {"code 6, the program writes x only", 6, {R(0)}, Mask(1, 0, 0, 0), true, kAll},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IRInst* inst = nullptr;
    IRInst* post = nullptr;
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV)};
    stmt.insert(stmt.end(), k.dst.begin(), k.dst.end());
    stmt.push_back(R(1));
    ASSERT_EQ(Run(1, stmt,
                  [&](ILInstIterator& it) {
                    inst = Inst(OpTables::IrMovFloat);
                    SwizzleOrMaskInfo swizzle(kIdentitySwizzle);
                    post = cfg->ExpandOperandForExpansion(Row(k.code), 0, it, inst, 0, SwizzleOrMaskInfo(k.mask),
                                                          swizzle, nullptr, false, nullptr);
                  }),
              kCaseDone);
    const uint32_t ilMask = ilfmt::HasMod(k.dst[0]) ? Mask(1, 1, 0, 0) : kAll;
    const uint32_t combined = k.mask != 0 ? k.mask : ilMask;
    if (!k.post) {
      EXPECT_EQ(post, nullptr);
      ExpectOperand(inst, 0, Rg(kR, 0, k.instMask), "destination");
      continue;
    }
    ASSERT_NE(post, nullptr);
    // The instruction writes all of a temporary, the move copies it on.
    ExpectInsts({post}, {{OpTables::IrMovFloat, Rg(kR, 0, combined), {Tmp(-1)}}}, k.name);
    ExpectOperand(inst, 0, Tmp(-1, k.instMask), "destination");
  }
}

TEST_F(ProgramOperandTest, ConstantSourcesAreCopiedForCodesWithoutThePlainSourceBit) {
  // MOV c1, c3.wzyx: code 8 copies the source in place, a destination code
  // in a source slot copies the destination.
  IRInst* inst = nullptr;
  IRInst* later = nullptr;
  Block* block = nullptr;
  uint32_t token = 0;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), C(1), C(3) | kMod, Sel(3, 2, 1, 0)},
                [&](ILInstIterator& it) {
                  block = NewBlock();
                  inst = Inst(OpTables::IrAddFloat);
                  SwizzleOrMaskInfo swizzle(kXXXX);
                  EXPECT_EQ(cfg->ExpandOperandForExpansion(Row(8), 1, it, inst, 0, SwizzleOrMaskInfo(0), swizzle,
                                                           nullptr, false, block),
                            nullptr);
                  token = it.Src(0, 0)[0];
                  cfg->ExpandOperandForExpansion(Row(2), 2, it, inst, 0, SwizzleOrMaskInfo(0), swizzle, nullptr,
                                                 false, block);
                  // A later code naming the same source reads the copy.
                  later = Inst(OpTables::IrMovFloat);
                  cfg->ExpandOperandForExpansion(Row(7), 1, it, later, 0, SwizzleOrMaskInfo(0), swizzle, nullptr,
                                                 false, block);
                }),
            kCaseDone);
  // The program reads x of the source: the copy reads w of c3.
  ExpectInsts(BlockInsts(block),
              {{OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kC, 3, kWWWW)}},
               {OpTables::IrMovFloat, Tmp(-2, kAll), {Rg(kC, 1, kIdent)}}},
              "copies");
  ExpectOperand(inst, 1, Tmp(-1), "code 8");
  ExpectOperand(inst, 2, Tmp(-2), "code 2 as a source");
  EXPECT_EQ(token, Temp(-1)) << "the modifier is spent on the copy";
  ExpectOperand(later, 1, Tmp(-1, kIdent), "code 7 after the copy");
}

TEST_F(ProgramOperandTest, FurtherMatrixRowsOfThePrimaryColourReadTheSecondaryColour) {
  // M4X4 r0, r1, vPriColor0 and M4X4 r0, r1, r4 in a pixel shader: the
  // matrix's rows 1-3 are codes 13-15.
  struct Case {
    const char* name;
    uint32_t matrix;
    int code;
    Opd want;
  };
  const std::vector<Case> cases = {
      {"primary colour, row 0", Reg(IL_REGTYPE_PRICOLOR, 0), 12, Rg(OpTables::kRegINC0, 0)},
      {"primary colour, row 1", Reg(IL_REGTYPE_PRICOLOR, 0), 13, Rg(OpTables::kRegINC1, 0)},
      {"primary colour, row 3", Reg(IL_REGTYPE_PRICOLOR, 0), 15, Rg(OpTables::kRegINC1, 0)},
      {"temporary, row 2", R(4), 14, Rg(kR, 6)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IRInst* inst = nullptr;
    // The stream names the matrix product by MMUL and its shape.
    ASSERT_EQ(Run(1, {OpTok(IL_OP_MMUL, 0), R(0), R(1), k.matrix},
                  [&](ILInstIterator& it) {
                    inst = Inst(OpTables::IrDot4);
                    SwizzleOrMaskInfo swizzle(kIdentitySwizzle);
                    cfg->ExpandOperandForExpansion(Row(k.code), 2, it, inst, 0, SwizzleOrMaskInfo(0), swizzle, nullptr,
                                                   false, nullptr);
                  }),
              kCaseDone);
    ExpectOperand(inst, 2, k.want, k.name);
  }
}

TEST_F(ProgramOperandTest, ChannelLetterCodes) {
  const std::vector<std::pair<char, uint32_t>> cases = {
      {'x', 4}, {'y', 5}, {'z', 6}, {'w', 7}, {'0', 2}, {'1', 3}, {'_', 1},
      // Outside the letters it is defined for.
      {'a', 0}, {'2', 0}, {'~', 0}, {'/', 0}, {'\0', 0},
  };
  for (const auto& [ch, want] : cases) EXPECT_EQ(GetChMask(ch), want) << "'" << ch << "'";
}

}  // namespace
}  // namespace trt
