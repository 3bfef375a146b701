// The simplification hooks: which folding rules each opcode asks for, in which
// order, under which flags, and the code it answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/opt/ssa/current_value.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;
using Calls = std::vector<std::string>;

// A value-numbering record that notes every rule it is asked for and answers
// true for the calls the test names. A split takes the channel out of the
// instruction's write mask; the key knows the numbers the test gives it.
class RecordingValue : public CurrentValue {
 public:
  RecordingValue(IRInst* i, Compiler* c) : CurrentValue(i, c) {}

  int32_t OperandValueNumber(int k, int c) override { return vn[k][c]; }
  NumberRep KnownValueOf(int32_t v) override {
    NumberRep r;
    r.u = known.count(v) ? known[v] : kNoNumber;
    return r;
  }
  void ClearRHSOperands() override { Ask("ClearRHSOperands"); }
  void MakeReq() override { Ask("MakeReq"); }
  void MakeRHS() override { Ask("MakeRHS"); }
  void ConvertToMov(int i) override { Ask("ConvertToMov(" + std::to_string(i) + ")"); }
  void SplitScalarFromVector(int c) override {
    Ask("Split(" + std::to_string(c) + ")");
    inst->operands[0].swizzle.Set(c, 1);
  }

  bool AddInverseToMov() override { return Ask("AddInverseToMov"); }
  bool AddIdentityToMov() override { return Ask("AddIdentityToMov"); }
  bool AddXPlusXToMovWithShift() override { return Ask("AddXPlusXToMovWithShift"); }
  bool AddInverseToMovS(int c) override { return Ask("AddInverseToMovS", c); }
  bool AddIdentityToMovS(int c) override { return Ask("AddIdentityToMovS", c); }
  bool AddXPlusXToMovWithShiftS(int c) override { return Ask("AddXPlusXToMovWithShiftS", c); }
  bool OrZeroToMov() override { return Ask("OrZeroToMov"); }
  bool AddCheckIfOffset() override { return Ask("AddCheckIfOffset"); }
  bool AddOffset() override { return Ask("AddOffset"); }
  bool ShiftZeroToMov() override { return Ask("ShiftZeroToMov"); }
  bool MulCheckIfFactor() override { return Ask("MulCheckIfFactor"); }
  bool MulFactor() override { return Ask("MulFactor"); }
  bool MulLoOneToMov() override { return Ask("MulLoOneToMov"); }
  bool MulLoToLShift() override { return Ask("MulLoToLShift"); }
  bool IntegerDivToMov(bool s) override { return Ask(std::string("IntegerDivToMov(") + (s ? "signed)" : "unsigned)")); }
  bool IntegerDivToMovS(int c, bool s) override {
    return Ask("IntegerDivToMovS(" + std::to_string(c) + (s ? ", signed)" : ", unsigned)"));
  }
  bool IntegerDivToMulAndShift(bool s, bool skip) override {
    return Ask(std::string("IntegerDivToMulAndShift(") + (s ? "signed" : "unsigned") + (skip ? ", no powers)" : ")"));
  }
  bool UModToMov() override { return Ask("UModToMov"); }
  bool UModToMovS(int c) override { return Ask("UModToMovS", c); }
  bool UModToAndInt() override { return Ask("UModToAndInt"); }
  bool UModToAndIntS(int c) override { return Ask("UModToAndIntS", c); }
  bool UModToUMulAndUShift() override { return Ask("UModToUMulAndUShift"); }
  bool SplitKill() override { return Ask("SplitKill"); }
  bool ConvertSampleLToSampleLZ() override { return Ask("ConvertSampleLToSampleLZ"); }
  bool SetToMov() override { return Ask("SetToMov"); }
  bool SetToMovS(int c) override { return Ask("SetToMovS", c); }
  bool SetXXToMov() override { return Ask("SetXXToMov"); }
  bool SetXXToMovS(int c) override { return Ask("SetXXToMovS", c); }

  bool Ask(const std::string& call) {
    asked.push_back(call);
    if (yes.count(call) == 0) return false;
    if (onYes) onYes(call);
    return true;
  }
  bool Ask(const char* rule, int c) { return Ask(std::string(rule) + "(" + std::to_string(c) + ")"); }

  Calls asked;
  std::set<std::string> yes;
  std::function<void(const std::string&)> onYes;
  int32_t vn[6][4] = {{5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7}, {8, 8, 8, 8}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  std::map<int32_t, uint32_t> known;
};

struct OpcodeSimplifyTest : OpcodeFixture {
  void SetUp() override {
    OpcodeFixture::SetUp();
    for (int f : {2, 13, 16, 19}) compiler->ResetOptFlag(f);
  }
  // What the hook of op asks for and answers on an instruction with this
  // write mask, the channels folding already knows marked in knownMask.
  struct Outcome {
    Calls asked;
    int code;
  };
  Outcome Simplify(O::Op op, SwizzleOrMaskInfo mask, unsigned knownMask, std::set<std::string> yes = {},
                   void (*keys)(RecordingValue&) = nullptr) {
    IRInst* i = New(op);
    i->operands[0].swizzle = mask;
    RecordingValue cv(i, compiler);
    cv.yes = std::move(yes);
    if (keys != nullptr) keys(cv);
    NumberRep known[4];
    for (int c = 0; c < 4; ++c) known[c].u = (knownMask >> c) & 1 ? 0x3F800000u : kNoNumber;
    int code = i->opInfo->Simplify(&cv, known, compiler);
    last = i;
    return {cv.asked, code};
  }
  IRInst* last = nullptr;
};

const SwizzleOrMaskInfo kXYZW(0, 0, 0, 0);
const SwizzleOrMaskInfo kXY(0, 0, 1, 1);
const SwizzleOrMaskInfo kNone(1, 1, 1, 1);

TEST_F(OpcodeSimplifyTest, FloatAddAsksForTheIdentitiesOnlyWithoutIEEEMath) {
  // x + -x in every channel: the inverse rule makes it a move of 0.
  for (O::Op op : {O::IrAddFloat, O::IrAdd}) {
    Outcome o = Simplify(op, kXYZW, 0, {"AddInverseToMov"});
    EXPECT_EQ(o.code, 0) << op;
    EXPECT_EQ(o.asked, Calls{"AddInverseToMov"}) << op;
  }
  // Nothing applies: every rule, then the per-channel forms of the channels
  // written and not yet known (x and y here; z is known).
  compiler->SetOptFlag(16);
  Outcome all = Simplify(O::IrAddFloat, SwizzleOrMaskInfo(0, 0, 0, 1), 0x4);
  EXPECT_EQ(all.code, 3);
  EXPECT_EQ(all.asked, (Calls{"AddInverseToMov", "AddIdentityToMov", "AddXPlusXToMovWithShift", "AddInverseToMovS(0)",
                              "AddIdentityToMovS(0)", "AddXPlusXToMovWithShiftS(0)", "AddInverseToMovS(1)",
                              "AddIdentityToMovS(1)", "AddXPlusXToMovWithShiftS(1)"}));
  // One channel that simplifies makes the answer 0.
  EXPECT_EQ(Simplify(O::IrAddFloat, kXY, 0, {"AddIdentityToMovS(1)"}).code, 0);

  // With IEEE float math only the x + x rule can fire, under flag 16.
  Test()->ieee = true;
  Outcome ieee = Simplify(O::IrAddFloat, kXY, 0, {"AddInverseToMov", "AddXPlusXToMovWithShiftS(1)"});
  EXPECT_EQ(ieee.code, 0);
  EXPECT_EQ(ieee.asked, (Calls{"AddXPlusXToMovWithShift", "AddXPlusXToMovWithShiftS(0)", "AddXPlusXToMovWithShiftS(1)"}));
  compiler->ResetOptFlag(16);
  EXPECT_EQ(Simplify(O::IrAddFloat, kXY, 0, {"AddInverseToMov"}).asked, Calls{});
  // Flag 2 turns IEEE float math off again.
  compiler->SetOptFlag(2);
  EXPECT_EQ(Simplify(O::IrAddFloat, kXY, 0, {"AddInverseToMov"}).code, 0);
}

TEST_F(OpcodeSimplifyTest, LowMultiplySplitsThePowerOfTwoChannels) {
  // x * (8, 3, 8, 3): the shift rule fails on the whole instruction; x and z
  // are split off and shifted, y and w stay a multiply.
  auto keys = [](RecordingValue& v) {
    for (int c = 0; c < 4; ++c) v.vn[2][c] = c % 2 == 0 ? -10 : -11;
    v.known = {{-10, 8}, {-11, 3}};
  };
  Outcome o = Simplify(O::IrMulLowUInt, kXYZW, 0, {}, keys);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.asked, (Calls{"MulLoOneToMov", "MulLoToLShift", "Split(0)", "MulLoToLShift", "Split(2)", "MulLoToLShift"}));
  EXPECT_EQ(last->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 0));

  // A zero factor is split as well; an unknown one is not.
  auto zero = [](RecordingValue& v) {
    v.vn[2][0] = -12;
    v.known = {{-12, 0}};
  };
  EXPECT_EQ(Simplify(O::IrMulLowInt, kXY, 0, {}, zero).asked, (Calls{"MulLoOneToMov", "MulLoToLShift", "Split(0)", "MulLoToLShift"}));
  EXPECT_EQ(Simplify(O::IrMulLowInt, kXY, 0).code, 3);

  // The signed form first tries the factor relation under flag 13.
  EXPECT_EQ(Simplify(O::IrMulLowInt, kXY, 0, {"MulLoOneToMov"}).asked, (Calls{"MulLoOneToMov"}));
  compiler->SetOptFlag(13);
  Outcome factor = Simplify(O::IrMulLowInt, kXY, 0, {"MulFactor"});
  EXPECT_EQ(factor.code, 1);
  EXPECT_EQ(factor.asked, (Calls{"MulCheckIfFactor", "MulFactor"}));
  // The relation's own answer does not matter.
  EXPECT_EQ(Simplify(O::IrMulLowInt, kXY, 0, {"MulCheckIfFactor", "MulLoToLShift"}).asked,
            (Calls{"MulCheckIfFactor", "MulFactor", "MulLoOneToMov", "MulLoToLShift"}));
  EXPECT_EQ(Simplify(O::IrMulLowUInt, kXY, 0, {"MulLoOneToMov"}).asked, (Calls{"MulLoOneToMov"}));
}

TEST_F(OpcodeSimplifyTest, DivisionRulesAndThePreNumberingMove) {
  // An unknown divisor in every channel: the pre-numbering division becomes a
  // move of its computed result, with the key rebuilt.
  Outcome unknown = Simplify(O::IrUDivPreVn, kXY, 0);
  EXPECT_EQ(unknown.code, 0);
  EXPECT_EQ(unknown.asked, (Calls{"IntegerDivToMov(unsigned)", "IntegerDivToMulAndShift(unsigned, no powers)",
                                  "IntegerDivToMovS(0, unsigned)", "IntegerDivToMovS(1, unsigned)", "ConvertToMov(3)",
                                  "ClearRHSOperands", "MakeReq", "MakeRHS"}));
  // A known divisor in y: with flag 19 the channel is split off and divided.
  auto yKnown = [](RecordingValue& v) { v.vn[2][1] = -20; };
  compiler->SetOptFlag(19);
  Outcome split = Simplify(O::IrUDivPreVn, kXY, 0, {}, yKnown);
  EXPECT_EQ(split.code, 1);
  EXPECT_EQ(split.asked, (Calls{"IntegerDivToMov(unsigned)", "IntegerDivToMulAndShift(unsigned, no powers)",
                                "IntegerDivToMovS(0, unsigned)", "IntegerDivToMovS(1, unsigned)", "Split(1)",
                                "IntegerDivToMulAndShift(unsigned, no powers)"}));
  // The plain unsigned division allows powers of two and never becomes a move.
  Outcome plain = Simplify(O::IrDivUInt, kXY, 0, {"IntegerDivToMovS(1, unsigned)"}, yKnown);
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.asked, (Calls{"IntegerDivToMov(unsigned)", "IntegerDivToMulAndShift(unsigned)",
                                "IntegerDivToMovS(0, unsigned)", "IntegerDivToMovS(1, unsigned)"}));
  EXPECT_EQ(Simplify(O::IrDivUInt, kXY, 0, {"IntegerDivToMulAndShift(unsigned)"}).code, 1);
  compiler->ResetOptFlag(19);
  EXPECT_EQ(Simplify(O::IrDivUInt, kXY, 0, {}, yKnown).code, 3);
}

TEST_F(OpcodeSimplifyTest, SignedDivisionByMinusOneIsSimplifiedAgain) {
  // The rule turns the division into a negation (0 - x) or a move.
  struct Case {
    O::Op becomes;
    int code;
  };
  for (Case c : {Case{O::IrSubInt, 1}, Case{O::IrMovFloat, 0}}) {
    IRInst* i = New(O::IrDivSInt);
    RecordingValue cv(i, compiler);
    cv.yes = {"IntegerDivToMov(signed)"};
    cv.onYes = [&](const std::string&) { i->opInfo = compiler->opcodeTable[c.becomes]; };
    NumberRep known[4];
    for (NumberRep& k : known) k.u = kNoNumber;
    EXPECT_EQ(compiler->opcodeTable[O::IrDivSInt]->Simplify(&cv, known, compiler), c.code) << c.becomes;
    EXPECT_EQ(cv.asked, Calls{"IntegerDivToMov(signed)"});
  }
  EXPECT_EQ(Simplify(O::IrDivSInt, kXY, 0, {"IntegerDivToMulAndShift(signed)"}).code, 1);
}

TEST_F(OpcodeSimplifyTest, ModuloRules) {
  auto known = [](RecordingValue& v) { v.vn[2][0] = v.vn[2][1] = -30; };
  compiler->SetOptFlag(19);
  // The plain modulo never splits.
  Outcome plain = Simplify(O::IrModUInt, kXY, 0, {"UModToAndIntS(1)"}, known);
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(plain.asked, (Calls{"UModToMov", "UModToAndInt", "UModToMovS(0)", "UModToAndIntS(0)", "UModToMovS(1)",
                                "UModToAndIntS(1)"}));
  EXPECT_EQ(Simplify(O::IrModUInt, kXY, 0, {"UModToAndInt"}).code, 1);
  EXPECT_EQ(Simplify(O::IrModUInt, kXY, 0).code, 3);
  // The pre-numbering modulo answers 2, splits a known modulus, and becomes a
  // move of its computed result when nothing applies.
  EXPECT_EQ(Simplify(O::IrUModPreVn, kXY, 0, {"UModToAndInt"}).code, 2);
  EXPECT_EQ(Simplify(O::IrUModPreVn, kXY, 0, {"UModToUMulAndUShift"}).code, 2);
  Outcome split = Simplify(O::IrUModPreVn, SwizzleOrMaskInfo(0, 1, 1, 1), 0, {}, known);
  EXPECT_EQ(split.code, 2);
  EXPECT_EQ(split.asked, (Calls{"UModToMov", "UModToAndInt", "UModToUMulAndUShift", "UModToMovS(0)",
                                "UModToAndIntS(0)", "Split(0)", "UModToUMulAndUShift"}));
  Outcome none = Simplify(O::IrUModPreVn, SwizzleOrMaskInfo(0, 1, 1, 1), 0);
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.asked, (Calls{"UModToMov", "UModToAndInt", "UModToUMulAndUShift", "UModToMovS(0)", "UModToAndIntS(0)",
                               "ConvertToMov(3)", "ClearRHSOperands", "MakeReq", "MakeRHS"}));
}

TEST_F(OpcodeSimplifyTest, SetsTryTheWholeInstructionThenEachUnknownChannel) {
  // No channel written: only the two whole-instruction rules.
  for (O::Op op : {O::IrSetGTFloat, O::IrSetE, O::IrSetNE_Dx10, O::IrSetGEUint}) {
    Outcome o = Simplify(op, kNone, 0);
    EXPECT_EQ(o.code, 3) << op;
    EXPECT_EQ(o.asked, (Calls{"SetToMov", "SetXXToMov"})) << op;
  }
  Outcome channels = Simplify(O::IrSetEInt, SwizzleOrMaskInfo(0, 1, 0, 0), 0x4, {"SetXXToMovS(3)"});
  EXPECT_EQ(channels.code, 0);
  EXPECT_EQ(channels.asked, (Calls{"SetToMov", "SetXXToMov", "SetToMovS(0)", "SetXXToMovS(0)", "SetToMovS(3)", "SetXXToMovS(3)"}));
  EXPECT_EQ(Simplify(O::IrSetGTFloat, kXY, 0, {"SetXXToMov"}).asked, (Calls{"SetToMov", "SetXXToMov"}));
  // Once the shader's folds reach the limit, no channel is tried.
  compiler->foldLimit = 4;
  cfg->foldCount = 4;
  EXPECT_EQ(Simplify(O::IrSetNEInt, kXY, 0).asked, (Calls{"SetToMov", "SetXXToMov"}));
  cfg->foldCount = 3;
  EXPECT_EQ(Simplify(O::IrSetNEInt, SwizzleOrMaskInfo(0, 1, 1, 1), 0).asked.size(), 4u);
  // With IEEE float math the float and generic sets are left alone; the
  // integer sets are not.
  Test()->ieee = true;
  for (O::Op op : {O::IrSetEFloat, O::IrSetGE, O::IrSetGE_Dx10}) EXPECT_EQ(Simplify(op, kXY, 0).asked, Calls{}) << op;
  EXPECT_EQ(Simplify(O::IrSetGTInt, kXY, 0, {"SetToMov"}).code, 0);
}

TEST_F(OpcodeSimplifyTest, SingleRuleHooks) {
  const struct {
    O::Op op;
    const char* rule;
    int code;
  } cases[] = {
      {O::IrKillEFloat, "SplitKill", 1},     {O::IrKillNEInt, "SplitKill", 1},
      {O::IrKillGEUint, "SplitKill", 1},     {O::IrSampleL, "ConvertSampleLToSampleLZ", 1},
      {O::IrSampleCL_EXT, "ConvertSampleLToSampleLZ", 1}, {O::IrFetchTextureLOD, "ConvertSampleLToSampleLZ", 1},
      {O::IrOrInt, "OrZeroToMov", 0},        {O::IrXorInt, "OrZeroToMov", 0},
      {O::IrAddInt, "OrZeroToMov", 0},       {O::IrAshrInt, "ShiftZeroToMov", 0},
      {O::IrLshrInt, "ShiftZeroToMov", 0},   {O::IrLshlInt, "ShiftZeroToMov", 0},
  };
  for (const auto& c : cases) {
    Outcome yes = Simplify(c.op, kXY, 0, {c.rule});
    EXPECT_EQ(yes.code, c.code) << c.op;
    EXPECT_EQ(yes.asked, Calls{c.rule}) << c.op;
    EXPECT_EQ(Simplify(c.op, kXY, 0).code, 3) << c.op;
  }
  // The integer subtraction and opcodes without a hook ask nothing.
  for (O::Op op : {O::IrSubInt, O::IrMulFloat, O::IrSampleLZ}) {
    Outcome o = Simplify(op, kXY, 0);
    EXPECT_EQ(o.code, 3) << op;
    EXPECT_EQ(o.asked, Calls{}) << op;
  }
  // The integer add looks for an offset under flag 13, and adds it only when
  // it found one.
  compiler->SetOptFlag(13);
  Outcome offset = Simplify(O::IrAddInt, kXY, 0, {"AddCheckIfOffset", "AddOffset"});
  EXPECT_EQ(offset.code, 1);
  EXPECT_EQ(offset.asked, (Calls{"OrZeroToMov", "AddCheckIfOffset", "AddOffset"}));
  EXPECT_EQ(Simplify(O::IrAddInt, kXY, 0, {"AddOffset"}).asked, (Calls{"OrZeroToMov", "AddCheckIfOffset"}));
}

}  // namespace
