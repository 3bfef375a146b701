// Switch statements on the Zentho table: the reader delivers the case
// blocks (fall-through copied into each, the default block last), the
// translation makes an if chain on the selector. The translated graph is run
// for several selector values: from the entry block, every block's
// instructions through the opcodes' own evaluation, an if header's condition
// choosing its then or else side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "ir_evaluator.h"

namespace trt {
namespace {

using SwitchTranslateTest = DriverTest;

constexpr uint32_t kVS = IL_SHADER_VERTEX;

// c0 holds the selector; c1 the values 1, 2, 10, 100 that the cases add.
std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> t;
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}
std::vector<uint32_t> AddC1(uint32_t component) {
  // add r2, r2, c1.<component>
  return {OpTok(IL_OP_ADD), R(2), R(2), C(1) | kMod, Sel(component, component, component, component)};
}
const std::vector<uint32_t> kClear = {OpTok(IL_OP_MOV), R(2), C(2)};  // c2 is 0
const std::vector<uint32_t> kSwitch = {OpTok(IL_OP_SWITCH), C(0) | kMod, Sel(0, 0, 0, 0)};
std::vector<uint32_t> Case(uint32_t label) { return {OpTok(IL_OP_CASE), label}; }
const std::vector<uint32_t> kDefault = {OpTok(IL_OP_DEFAULT)};
const std::vector<uint32_t> kBreak = {OpTok(IL_OP_BREAK)};
const std::vector<uint32_t> kEndSwitch = {OpTok(IL_OP_ENDSWITCH)};
const std::vector<uint32_t> kResult = {OpTok(IL_OP_MOV), R(3), R(2)};
const std::vector<uint32_t> kEndMain = {OpTok(IL_OP_ENDMAIN)};

// r3.x after running the translated graph with selector k.
float RunGraph(Compiler* c, CFG* cfg, float k) {
  IrEvaluator ev(c);
  ev.SetF(0, {k, k, k, k}, OpTables::kRegC);
  ev.SetF(1, {1.0f, 2.0f, 10.0f, 100.0f}, OpTables::kRegC);
  ev.SetF(2, {0.0f, 0.0f, 0.0f, 0.0f}, OpTables::kRegC);
  Block* b = cfg->entryBlock;
  for (int steps = 0; b != nullptr && b != cfg->exitBlock && steps < 1000; ++steps) {
    std::vector<IRInst*> straight;
    IRInst* condition = nullptr;
    for (IRInst* i : BlockInsts(b)) {
      if (OpOf(i) == Op::IrCmp1D) {
        condition = i;
      } else if (OpOf(i) != Op::IrLoadConst) {  // literals are read through their definitions
        straight.push_back(i);
      }
    }
    ev.Run(straight);
    if (b->IsIfHeader()) {
      auto* h = static_cast<IfHeader*>(b);
      EXPECT_NE(condition, nullptr);
      if (condition == nullptr) return -1.0f;
      const IRInst::Operand* in = condition->GetOperand(1);
      const float v = ev.Get(in->regNum, in->swizzle[0] & 3, in->regType).f;
      EXPECT_EQ(condition->kindData[0], static_cast<uint32_t>(OpTables::RelOpEqual));
      b = v == 0.0f ? h->thenBlock : h->elseBlock;
    } else {
      b = b->NumSuccessors() > 0 ? b->GetSuccessor(0) : nullptr;
    }
  }
  EXPECT_EQ(b, cfg->exitBlock) << "the walk did not reach the exit block";
  return ev.Get(3, 0).f;
}

struct SwitchCase {
  const char* name;
  std::vector<uint32_t> body;
  std::vector<std::pair<float, float>> selectorAndResult;
};

TEST_F(SwitchTranslateTest, CasesFallThroughAndDefaultRunsWhereNoneMatched) {
  const SwitchCase cases[] = {
      // case 1: +1 break; case 2: +2 (falls); default: +10 (falls); case 3: +100 break.
      {"DefaultBetweenCases",
       Cat({kClear, kSwitch, Case(1), AddC1(0), kBreak, Case(2), AddC1(1), kDefault, AddC1(2), Case(3), AddC1(3),
            kBreak, kEndSwitch, kResult, kEndMain}),
       {{1.0f, 1.0f}, {2.0f, 112.0f}, {3.0f, 100.0f}, {0.0f, 110.0f}, {7.0f, 110.0f}}},
      // default first: +10 (falls into case 1); case 1: +1 break; case 2: +2, the last case not closed.
      {"DefaultFirstAndLastCaseOpen",
       Cat({kClear, kSwitch, kDefault, AddC1(2), Case(1), AddC1(0), kBreak, Case(2), AddC1(1), kEndSwitch, kResult,
            kEndMain}),
       {{1.0f, 1.0f}, {2.0f, 2.0f}, {5.0f, 11.0f}}},
      // no default: an unmatched selector runs nothing.
      {"NoDefault",
       Cat({kClear, kSwitch, Case(2), AddC1(1), kBreak, Case(3), AddC1(3), kBreak, kEndSwitch, kResult, kEndMain}),
       {{2.0f, 2.0f}, {3.0f, 100.0f}, {4.0f, 0.0f}}},
      // statements after a case's break never run, in no case.
      {"DeadStatementsAfterABreak",
       Cat({kClear, kSwitch, Case(1), AddC1(0), kBreak, AddC1(3), Case(2), AddC1(1), kBreak, kEndSwitch, kResult,
            kEndMain}),
       {{1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 0.0f}}},
      // only a default.
      {"OnlyDefault", Cat({kClear, kSwitch, kDefault, AddC1(2), kEndSwitch, kResult, kEndMain}), {{9.0f, 10.0f}}},
  };
  for (const SwitchCase& k : cases) {
    ASSERT_EQ(Run(kVS, k.body), kCaseDone) << k.name;
    for (const auto& [selector, result] : k.selectorAndResult) {
      EXPECT_EQ(RunGraph(c, cfg, selector), result) << k.name << ", selector " << selector;
    }
  }
}

}  // namespace
}  // namespace trt
