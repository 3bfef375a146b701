// Source operand translation: the instructions of the selects of 0.0 and 1.0
// and of the modifier chain, the rewritten token, what SetSrcModifiers copies
// onto the operand, constant buffers read as constants, and the refusals.
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

constexpr uint32_t kNeg = kOperandNegate;
constexpr uint32_t kAbsF = kOperandAbs;
constexpr uint32_t kR = OpTables::kRegR;

struct SrcCase {
  const char* name;
  std::vector<uint32_t> src;  // the source operand of MOV r0, src
  std::vector<Want> want;
  uint32_t token;        // the source token afterwards
  uint32_t swizzle;      // what SetSrcModifiers gives an identity-read operand
  uint32_t flags;        // and its negate and abs flags
};

class SrcOperandTest : public TranslateTest {
 protected:
  // MOV r0, src in a pixel shader: the source prepared, then its modifiers
  // set on operand 1 of a fresh move.
  int Prepare(const std::vector<uint32_t>& srcTokens, uint32_t* token, IRInst** read) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), srcTokens.begin(), srcTokens.end());
    return Run(1, stmt, [&](ILInstIterator& it) {
      IL_Src* s = Src(it, 0);
      cfg->ExpandSrcModifiers(&list, Opcode(it), s, nullptr, nullptr);
      *token = s->token;
      *read = Inst(OpTables::IrMovFloat);
      SwizzleOrMaskInfo sw(kIdentitySwizzle);
      cfg->SetSrcModifiers(sw, s, 1, *read);
      EXPECT_EQ(sw.Value(), kIdentitySwizzle) << "the swizzle is reset";
    });
  }
};

TEST_F(SrcOperandTest, PreparesSelectsAndModifiers) {
  const uint32_t t1 = Temp(-1) | kMod;
  const std::vector<SrcCase> cases = {
      {"plain register", {R(1)}, {}, R(1), kIdent, 0},
      {"all selects 0.0", {R(1) | kMod, Sel(4, 4, 4, 4)},
       {{OpTables::IrMovFloat, Tmp(-1, kAll), {Floats(0, 0, 0, 0)}}}, t1, kXXXX, 0},
      {"selects x 0 z 1", {R(1) | kMod, Sel(0, 4, 2, 5)},
       {{OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 1, kIdent)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(0, 1, 0, 1)), {Floats(0, 0, 0, 1)}}},
       t1, kIdent, 0},
      {"selects 1.0 negated in all channels", {R(1) | kMod, Sel(5, 5, 5, 5) | kNegAll},
       {{OpTables::IrMovFloat, Tmp(-1, kAll), {Floats(1, 1, 1, 1)}}}, t1, kXXXX, kNeg},
      {"negated value", {R(0) | kMod, kXYZW | kNegAll}, {}, R(0) | kMod, kIdent, kNeg},
      {"x negated alone", {R(0) | kMod, kXYZW | 0x8},
       {{OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 0, kIdent)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(1, 0, 0, 0)), {Rg(kR, 0, kIdent, kNeg)}}},
       t1, kIdent, 0},
      {"invert and x2", {R(1) | kMod, kXYZW | kInvert | kX2},
       {{OpTables::IrAddFloat, Tmp(-1, kAll), {Rg(kR, 1, kIdent, kNeg), Float(1)}},
        {OpTables::IrMulFloat, Tmp(-1, kAll), {Tmp(-1), Float(2)}}},
       t1, kIdent, 0},
      {"bias and x2", {R(1) | kMod, Sel(2, 2, 2, 2) | kBias | kX2},
       {{OpTables::IrMulAddFloat, Tmp(-1, kAll), {Rg(kR, 1, kZZZZ), Float(2), Float(1, kNeg)}}}, t1, kIdent, 0},
      {"bias", {R(1) | kMod, kXYZW | kBias},
       {{OpTables::IrAddFloat, Tmp(-1, kAll), {Rg(kR, 1, kIdent), Float(0.5f, kNeg)}}}, t1, kIdent, 0},
      {"sign", {R(1) | kMod, Sel(1, 1, 1, 1) | kSign},
       {{OpTables::IrCndGTFloat, Tmp(-1, kAll), {Rg(kR, 1, kYYYY), Float(1), Rg(kR, 1, kYYYY)}},
        {OpTables::IrCndGEFloat, Tmp(-1, kAll), {Tmp(-1), Tmp(-1), Float(1, kNeg)}}},
       t1, kIdent, 0},
      {"divide by w", {R(1) | kMod, kXYZW | DivComp(3)},
       {{OpTables::IrRecipIEEE, Tmp(-1, Mask(0, 0, 0, 1)), {Rg(kR, 1, kWWWW)}},
        {OpTables::IrMulFloat, Tmp(-1, Mask(1, 1, 1, 0)), {Rg(kR, 1, kIdent), Tmp(-1, kWWWW)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(0, 0, 0, 1)), {Rg(kR, 1, kIdent)}}},
       t1, kIdent, 0},
      // The divisor is the channel the swizzle puts in position y: z.
      {"divide by y of w z y x", {R(1) | kMod, Sel(3, 2, 1, 0) | DivComp(1)},
       {{OpTables::IrRecipIEEE, Tmp(-1, Mask(0, 0, 0, 1)), {Rg(kR, 1, kZZZZ)}},
        {OpTables::IrMulFloat, Tmp(-1, Mask(1, 0, 0, 0)), {Rg(kR, 1, 0x00010203u), Tmp(-1, kWWWW)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(0, 1, 1, 1)), {Rg(kR, 1, 0x00010203u)}}},
       t1, kIdent, 0},
      {"clamp of the negated absolute value", {R(1) | kMod, kXYZW | kNegAll | kAbs | kClamp},
       {{OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 1, kIdent, kNeg | kAbsF)}, true}}, t1, kIdent, 0},
      // The chain stages after the first read the temporary of the one before.
      {"invert then clamp", {R(1) | kMod, kXYZW | kInvert | kClamp},
       {{OpTables::IrAddFloat, Tmp(-1, kAll), {Rg(kR, 1, kIdent, kNeg), Float(1)}},
        {OpTables::IrMovFloat, Tmp(-1, kAll), {Tmp(-1)}, true}},
       t1, kIdent, 0},
      {"absolute value only", {R(1) | kMod, Sel(3, 3, 3, 3) | kAbs}, {}, R(1) | kMod, kWWWW, kAbsF},
      {"constant buffer by immediate", {Reg(IL_REGTYPE_BUFF, 0) | kImm, 7}, {}, C(7), kIdent, 0},
      {"constant buffer by second index", {Reg(IL_REGTYPE_BUFF, 2) | k2D, Reg(IL_REGTYPE_BUFF, 9)}, {},
       C(9) | k2D, kIdent, 0},
  };
  for (const SrcCase& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    IRInst* read = nullptr;
    ASSERT_EQ(Prepare(k.src, &token, &read), kCaseDone);
    ExpectInsts(Insts(list), k.want, k.name);
    EXPECT_EQ(token, k.token);
    EXPECT_EQ(read->operands[1].swizzle.Value(), k.swizzle);
    EXPECT_EQ(read->operands[1].flags, k.flags);
  }
}

TEST_F(SrcOperandTest, LiteralRegisterNeedsItsDefinitionInTheEntryBlock) {
  uint32_t token = 0;
  IRInst* read = nullptr;
  EXPECT_EQ(Prepare({Reg(IL_REGTYPE_LITERAL, 3)}, &token, &read), kResultUndeclaredLiteral);

  // Defined the way a literal declaration defines it.
  std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0), Reg(IL_REGTYPE_LITERAL, 3)};
  ASSERT_EQ(Run(1, stmt, [&](ILInstIterator& it) {
              unsigned v[4] = {1, 2, 3, 4};
              cfg->SetConstValDuringExpansion(IL_REGTYPE_LITERAL, 3, 4, v, true);
              cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
              token = Src(it, 0)->token;
            }),
            kCaseDone);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(token, Reg(IL_REGTYPE_LITERAL, 3));
}

TEST_F(SrcOperandTest, RefusesForms) {
  struct Refused {
    const char* name;
    std::vector<uint32_t> src;
    int code;
  };
  const std::vector<Refused> cases = {
      // Selects 6 and 7 name no channel.
      {"select 6", {R(1) | kMod, Sel(0, 6, 2, 3)}, kResultUnsupportedOperand},
      {"select 7", {R(1) | kMod, Sel(7, 7, 7, 7) | kInvert}, kResultUnsupportedOperand},
      // A constant buffer read as a constant needs its element.
      {"constant buffer without element", {Reg(IL_REGTYPE_BUFF, 0)}, kResultUnsupportedOperand},
      {"constant buffer element relative to a register",
       {Reg(IL_REGTYPE_BUFF, 0) | k2D, Reg(IL_REGTYPE_BUFF, 0) | kRel2, R(1) | kMod, 0}, kResultUnsupportedOperand},
      // Only the indexed files have register-relative forms.
      {"temporary relative to a register", {R(2) | kRel2, R(1) | kMod, 0}, kResultUnsupportedOperand},
  };
  for (const Refused& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    IRInst* read = nullptr;
    EXPECT_EQ(Prepare(k.src, &token, &read), k.code);
  }
}

TEST_F(SrcOperandTest, SetSrcModifiersComposesTheCallersSwizzle) {
  // A scalar operation reads w of the IL source in all four channels: the
  // IL selects w z y x then read x.
  std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0), R(1) | kMod, Sel(3, 2, 1, 0) | kNegAll | kAbs};
  IRInst* inst = nullptr;
  IRInst* phi = nullptr;
  ASSERT_EQ(Run(1, stmt, [&](ILInstIterator& it) {
              inst = Inst(OpTables::IrMulFloat);
              inst->operands[2].flags = kOperandNegate;  // set by the caller before
              SwizzleOrMaskInfo w(kWWWW);
              cfg->SetSrcModifiers(w, Src(it, 0), 2, inst);
              // Operands above 5 get their record.
              SwizzleOrMaskInfo x(kXXXX);
              cfg->SetSrcModifiers(x, Src(it, 0), 7, inst);
              // A phi's operand is negated, not toggled.
              phi = Inst(OpTables::IrPhi);
              phi->operands[1].flags = kOperandNegate;
              SwizzleOrMaskInfo id(kIdentitySwizzle);
              cfg->SetSrcModifiers(id, Src(it, 0), 1, phi);
            }),
            kCaseDone);
  EXPECT_EQ(inst->operands[2].swizzle.Value(), kXXXX);
  EXPECT_EQ(inst->operands[2].flags, kOperandAbs);  // the negation toggled off
  ASSERT_NE(inst->GetOperand(7), nullptr);
  EXPECT_EQ(inst->GetOperand(7)->swizzle.Value(), kWWWW);
  EXPECT_EQ(inst->GetOperand(7)->flags, kOperandNegate | kOperandAbs);
  EXPECT_EQ(phi->operands[1].flags, kOperandNegate | kOperandAbs);
}

TEST_F(SrcOperandTest, FogInputReadsRegister15WhereTheTargetSaysSo) {
  // The fog input is a one-channel register; its selects come from the
  // reader.
  target->featureBits |= 0x80;
  uint32_t token = 0;
  IRInst* read = nullptr;
  ASSERT_EQ(Prepare({Reg(IL_REGTYPE_FOG, 2)}, &token, &read), kCaseDone);
  EXPECT_EQ(token, Reg(IL_REGTYPE_FOG, 15) | kMod);
}

}  // namespace
}  // namespace trt
