// The rule dispatcher: which rules each opcode is asked for, in which order,
// and how their answers end the call; its gates (no written channel, a folded
// instruction, the opcode's own code, the fold limit, the IEEE rule sets).
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/ir/compiler.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Lets the dispatcher loose on recording values that note each rule they are asked and answer yes
// for the names a test lists, then compares the notes with the expected sequence. SetUp fixes a
// common starting point, flags 12 and 16 on and 13 off, which tests change where they need to.
// Transform makes one round and returns whether another is wanted, and FoldAndSimplify repeats the
// rounds. A test can also make the compute step fold the instruction or fill in single channels,
// to see which rules are then left out.
struct RuleDispatcher : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    compiler->SetOptFlag(12);
    compiler->SetOptFlag(16);
    compiler->ResetOptFlag(13);
  }
};

// Repeats the per-channel rules for channels x and y.
Calls XY(Calls head, const Calls& perChannel) {
  // Channels form the outer loop: head {"Compute"} with {"A", "B"} gives Compute, A(0), B(0),
  // A(1), B(1).
  for (int c = 0; c < 2; ++c) {
    for (const std::string& r : perChannel) head.push_back(r + "(" + std::to_string(c) + ")");
  }
  return head;
}

// One row of the opcode table. yes names the rules that answer true, flagsOff the flags cleared
// for this row alone, and result is what Transform returns, where true asks for another round.
struct Case {
  const char* name;
  O::Op op;
  bool ieee;
  std::set<std::string> yes;
  std::vector<int> flagsOff;
  Calls expected;
  bool result;
};

// What a yes does depends on the rule. MulZeroToMov ends the call with false, MadIdentityToMul
// ends it with true, and a yes from Negates changes nothing, so the remaining rules are still
// asked.
TEST_F(RuleDispatcher, EachOpcodeAsksItsRulesInOrder) {
  const Calls mulS = {"MulZeroToMovS", "MulIdentityToMovS", "MulNToMovWithShiftS"};
  // The ieee rows leave out the zero rules, since under IEEE arithmetic zero times infinity is NaN
  // and not zero. The IEEE opcode alone does not shorten the list; on Zentho it gets the full one.
  const Calls mul = {"Compute", "Negates", "MulZeroToMov", "MulIdentityToMov", "MulNToMovWithShift"};
  const Calls madS = {"MadZeroToMovS", "MadIdentityToMulS", "MadIdentityToAddS"};
  const Calls mad = {"Compute", "Negates", "MadZeroToMov", "MadIdentityToMul", "MadIdentityToAdd", "MadToAdd"};
  const std::vector<Case> cases = {
      {"mul", O::IrMulFloat, false, {}, {}, XY(mul, mulS), false},
      {"mul ieee opcode on Zentho", O::IrMulIEEE, false, {}, {}, XY(mul, mulS), false},
      {"mul ieee", O::IrMulIEEE, true, {}, {},
       XY({"Compute", "Negates", "MulIdentityToMov", "MulNToMovWithShift"}, {"MulIdentityToMovS", "MulNToMovWithShiftS"}),
       false},
      {"mul without flag 16", O::IrMulFloat, false, {}, {16},
       XY({"Compute", "Negates", "MulZeroToMov", "MulIdentityToMov"}, {"MulZeroToMovS", "MulIdentityToMovS"}), false},
      {"mul zero stops", O::IrMulFloat, false, {"MulZeroToMov"}, {}, {"Compute", "Negates", "MulZeroToMov"}, false},
      {"negates are ignored", O::IrMulFloat, false, {"Negates"}, {}, XY(mul, mulS), false},
      {"mad", O::IrMulAddFloat, false, {}, {}, XY(mad, madS), false},
      {"mad ieee opcode on Zentho", O::IrMulAddIEEE, false, {}, {}, XY(mad, madS), false},
      {"mad ieee", O::IrMulAddIEEE, true, {}, {},
       XY({"Compute", "Negates", "MadIdentityToAdd", "MadToAdd"}, {"MadIdentityToAddS"}), false},
      {"mad identity goes again", O::IrMulAddFloat, false, {"MadIdentityToMul"}, {},
       {"Compute", "Negates", "MadZeroToMov", "MadIdentityToMul"}, true},
      {"max", O::IrMaxFloat, false, {}, {},
       XY({"Compute", "MaxToMov", "MinMaxXXToMov", "MaxMinXmXToMov(max)"}, {"MinMaxXXToMovS", "MaxXmXToMovS"}), false},
      {"min", O::IrMinFloat, false, {}, {},
       XY({"Compute", "MinToMov", "MinMaxXXToMov", "MaxMinXmXToMov(min)"}, {"MinMaxXXToMovS", "MinXmXToMovS"}), false},
      {"dp3", O::IrDot3, false, {}, {}, {"Compute", "Negates", "Dp3ToMov", "DpToDpShift"}, false},
      {"dp3 shift goes again", O::IrDot3, false, {"DpToDpShift"}, {}, {"Compute", "Negates", "Dp3ToMov", "DpToDpShift"},
       true},
      {"dp4", O::IrDot4, false, {}, {}, {"Compute", "Negates", "Dp4ToMov", "DpToDpShift", "Dp4ToDp3"}, false},
      {"cnd", O::IrCndGEFloat, false, {}, {},
       XY({"Compute", "CndToMov(-1)", "CndXXToMov", "CndXXXToMovWithAbs"}, {"CndToMov", "CndXXToMovS"}), false},
      {"integer cnd", O::IrCndGTInt, false, {}, {},
       XY({"Compute", "CndToMov(-1)", "CndXXToMov", "CndXXXToMovWithAbs"}, {"CndToMov", "CndXXToMovS"}), false},
      {"cmp2", O::IrCmp2, false, {}, {}, {"Compute", "Cmp2Eval", "Cmp2XX", "Cmp2ChangeRelOp"}, false},
      {"cmp2 relop change is ignored", O::IrCmp2, false, {"Cmp2ChangeRelOp"}, {},
       {"Compute", "Cmp2Eval", "Cmp2XX", "Cmp2ChangeRelOp"}, false},
      {"cmp1d", O::IrCmp1D, false, {}, {}, {"Compute", "Cmp1DEval", "Cmp1DPropInferredVal"}, false},
      {"cmp1d without flag 12", O::IrCmp1D, false, {}, {12}, {"Compute", "Cmp1DEval"}, false},
      {"no rules", O::IrSubInt, false, {}, {}, {"Compute"}, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The IEEE target is made by the first row that needs it and then kept; later rows only switch
    // the compiler's target pointer between the two.
    if (t.ieee && ieee == nullptr) UseIEEETarget();
    if (!t.ieee && ieee != nullptr) compiler->target = ieeeReal;
    if (t.ieee) compiler->target = ieee;
    for (int f : t.flagsOff) compiler->ResetOptFlag(f);
    // Two written channels, which is why the expected lists are built with XY.
    IRInst* i = Inst(t.op, kXY);
    RecordingValue cv(i, compiler);
    cv.yes = t.yes;
    EXPECT_EQ(cv.Transform(), t.result);
    EXPECT_EQ(cv.asked, t.expected);
    // Flags are switched back on without looking at their earlier state, so a row may list only
    // flags that SetUp turns on. Listing 13 would leave it on for the rows after it.
    for (int f : t.flagsOff) compiler->SetOptFlag(f);
  }
}

TEST_F(RuleDispatcher, ASplitChannelEndsThePerChannelRules) {
  IRInst* i = Inst(O::IrMulFloat, kXY);
  RecordingValue cv(i, compiler);
  cv.yes = {"MulIdentityToMovS(0)"};
  // Narrows the mask to x, as a split would. The call then ends at once: neither the remaining
  // rule for x nor any rule for y is asked.
  cv.onYes = [&](const std::string&) { i->operands[0].swizzle = kX; };
  EXPECT_FALSE(cv.Transform());
  EXPECT_EQ(cv.asked, Calls({"Compute", "Negates", "MulZeroToMov", "MulIdentityToMov", "MulNToMovWithShift",
                             "MulZeroToMovS(0)", "MulIdentityToMovS(0)"}));
}

TEST_F(RuleDispatcher, NoWrittenChannelAndAFoldEndTheCallAtOnce) {
  IRInst* none = Inst(O::IrMulFloat, kNone);
  RecordingValue quiet(none, compiler);
  EXPECT_FALSE(quiet.Transform());
  // With no channel written not even Compute is asked.
  EXPECT_TRUE(quiet.asked.empty());

  IRInst* folded = Inst(O::IrMulFloat, kXY);
  RecordingValue cv(folded, compiler);
  // The fold itself is the end of the work, so no rule follows and no further round is asked for.
  cv.computeFolds = true;
  EXPECT_FALSE(cv.Transform());
  EXPECT_EQ(cv.asked, Calls({"Compute"}));
}

TEST_F(RuleDispatcher, TheOpcodesOwnCodeDecidesWhetherToGoAgain) {
  struct Code {
    O::Op op;
    std::set<std::string> yes;
    bool result;
  } codes[] = {
      {O::IrAddFloat, {"AddInverseToMov"}, false},                  // code 0
      {O::IrAddInt, {"AddCheckIfOffset", "AddOffset"}, true},       // code 1
      {O::IrMulLowUInt, {"MulLoToLShift"}, false},                  // code 2
  };
  // SetUp turns this flag off; the opcodes' own rules are tested with it on.
  compiler->SetOptFlag(13);
  for (const Code& t : codes) {
    SCOPED_TRACE(t.op);
    RecordingValue cv(Inst(t.op, kXY), compiler);
    cv.yes = t.yes;
    EXPECT_EQ(cv.Transform(), t.result);
    EXPECT_EQ(cv.asked.front(), "Compute");
    // The set is sorted, so for {AddCheckIfOffset, AddOffset} the last element is AddOffset, the
    // rule expected to end the call. The other rows hold a single name, which is then the last one
    // asked.
    EXPECT_EQ(cv.asked.back(), *t.yes.rbegin() == "AddOffset" ? "AddOffset" : *t.yes.begin());
  }
}

TEST_F(RuleDispatcher, ARuleThatAlwaysGoesAgainIsCalledSixteenTimes) {
  compiler->SetOptFlag(11);
  compiler->SetOptFlag(13);
  IRInst* i = Inst(O::IrAddInt, kXY);
  RecordingValue cv(i, compiler);
  cv.yes = {"AddCheckIfOffset", "AddOffset"};
  ASSERT_FALSE(Run([&] { cv.FoldAndSimplify(); }).jumped);
  // A round asks Compute once, so this counts rounds. The rules here ask for another one every
  // time, and the cap of sixteen is what ends the loop.
  EXPECT_EQ(std::count(cv.asked.begin(), cv.asked.end(), "Compute"), 16);
}

TEST_F(RuleDispatcher, KnownChannelsAreRecordedOnlyBelowTheFoldLimit) {
  const NumberRep two = {2.0f};
  for (int limit : {0x7fffffff, 0}) {
    SCOPED_TRACE(limit);
    // The first round leaves ample room. With a limit of 0 no fold is allowed, and channel y loses
    // its rules as well, although its value was never computed.
    compiler->foldLimit = limit;
    IRInst* i = Inst(O::IrMulFloat, kXY);
    RecordingValue cv(i, compiler);
    // Fills in channel x alone and leaves y unknown, so the two channels can be told apart in the
    // notes and in knownNumbers.
    cv.fill = [&](NumberRep* r) { r[0] = two; };
    EXPECT_FALSE(cv.Transform());
    if (limit == 0) {
      // The all-channel rules still run; no channel rule, no known number.
      EXPECT_EQ(cv.asked, Calls({"Compute", "Negates", "MulZeroToMov", "MulIdentityToMov", "MulNToMovWithShift"}));
      EXPECT_EQ(cv.knownNumbers[0], nullptr);
    } else {
      // The computed channel x gets no channel rule and its number is recorded.
      EXPECT_EQ(cv.asked, Calls({"Compute", "Negates", "MulZeroToMov", "MulIdentityToMov", "MulNToMovWithShift",
                                 "MulZeroToMovS(1)", "MulIdentityToMovS(1)", "MulNToMovWithShiftS(1)"}));
      ASSERT_NE(cv.knownNumbers[0], nullptr);
      EXPECT_EQ(cv.knownNumbers[0]->value.u, Bits(2.0f));
      EXPECT_EQ(cv.knownNumbers[1], nullptr);
    }
  }
}

}  // namespace
