// The rewrite protocol: the loop that offers an instruction to its opcode's
// Rewrite, the move-peephole gate, and the tree-rebalancing consumer test.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "backend/opcodes/rewrite_protocol.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;

// An opcode object whose Rewrite answers from a script and notes each call.
struct ScriptedOpcode : OpcodeInfo {
  explicit ScriptedOpcode(O::Op op) : OpcodeInfo(op) {}
  int Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler*) override {
    calls.push_back({consumer, index, inst});
    int r = next < answers.size() ? answers[next] : 0;
    if (next < moveTo.size() && moveTo[next] != nullptr) inst->opInfo = moveTo[next];
    ++next;
    return r;
  }
  struct Call {
    IRInst* consumer;
    int index;
    IRInst* inst;
  };
  std::vector<int> answers;
  std::vector<OpcodeInfo*> moveTo;  // the opcode object inst has after call k
  std::vector<Call> calls;
  size_t next = 0;
};

// What the move peepholes were asked, and what they answer.
struct Peepholes {
  int calls = 0;
  IRInst* inst = nullptr;
  MovePeepholeResult answer = {false, nullptr};
};
Peepholes* gPeepholes = nullptr;
MovePeepholeResult RecordPeepholes(IRInst*, int, IRInst* inst, Compiler*) {
  ++gPeepholes->calls;
  gPeepholes->inst = inst;
  return gPeepholes->answer;
}

struct RewriteProtocolTest : OpcodeFixture {
  void SetUp() override {
    OpcodeFixture::SetUp();
    gPeepholes = &peepholes;
    compiler->SetOptFlag(35);
  }
  void TearDown() override {
    gPeepholes = nullptr;
    OpcodeFixture::TearDown();
  }
  // The table's object for op becomes a scripted one.
  ScriptedOpcode* Script(O::Op op, std::vector<int> answers) {
    ScriptedOpcode* s = &scripted.emplace_back(op);
    s->answers = std::move(answers);
    compiler->opcodeTable[op] = s;
    return s;
  }
  IRInst* Of(ScriptedOpcode* s) {
    IRInst* i = New(O::IrAddFloat);
    i->opInfo = s;
    return i;
  }
  bool Offer(IRInst* consumer, int index, IRInst* inst) {
    bool changed = false;
    EXPECT_FALSE(Run([&] { changed = RewriteThroughOpcode(consumer, index, inst, compiler, &RecordPeepholes); }).jumped);
    return changed;
  }
  Peepholes peepholes;
  std::list<ScriptedOpcode> scripted;
};

TEST_F(RewriteProtocolTest, BitZeroCallsAgainAndOnlyBitOneTellsTheWalk) {
  const struct {
    std::vector<int> answers;
    size_t calls;
    bool changed;
  } cases[] = {
      {{1, 1, 0}, 3, false},  // rewritten twice, nothing for the walk
      {{1, 3, 0}, 3, true},   // the second rewrite asks for a revisit
      {{2}, 1, true},
      {{0}, 1, false},
      {{3, 1, 0}, 3, true},
  };
  IRInst* consumer = New(O::IrMovFloat);
  for (const auto& c : cases) {
    ScriptedOpcode* s = Script(O::IrMulFloat, c.answers);
    IRInst* inst = Of(s);
    EXPECT_EQ(Offer(consumer, 2, inst), c.changed);
    ASSERT_EQ(s->calls.size(), c.calls);
    for (const auto& call : s->calls) {
      EXPECT_EQ(call.consumer, consumer);
      EXPECT_EQ(call.index, 2);
      EXPECT_EQ(call.inst, inst);
    }
  }
  EXPECT_EQ(peepholes.calls, 0);
}

TEST_F(RewriteProtocolTest, TheNextCallGoesToTheOpcodeTheInstructionHasNow) {
  ScriptedOpcode* mul = Script(O::IrMulFloat, {1});
  ScriptedOpcode* mad = Script(O::IrMulAddFloat, {2});
  mul->moveTo = {mad};
  IRInst* inst = Of(mul);
  EXPECT_TRUE(Offer(nullptr, 0, inst));
  EXPECT_EQ(mul->calls.size(), 1u);
  ASSERT_EQ(mad->calls.size(), 1u);
  EXPECT_EQ(mad->calls[0].inst, inst);
  EXPECT_EQ(mad->calls[0].consumer, nullptr);
}

TEST_F(RewriteProtocolTest, MovePeepholesTakeOnlyUnhandledOpcodesUnderFlag35) {
  // An opcode without a rewrite of its own answers 4.
  IRInst* move = New(O::IrMovFloat);
  compiler->ResetOptFlag(35);
  EXPECT_FALSE(Offer(nullptr, 0, move));
  EXPECT_EQ(peepholes.calls, 0);

  compiler->SetOptFlag(35);
  EXPECT_FALSE(Offer(nullptr, 0, move));
  EXPECT_EQ(peepholes.calls, 1);
  EXPECT_EQ(peepholes.inst, move);
  peepholes.answer = {true, nullptr};
  EXPECT_TRUE(Offer(nullptr, 0, move));
  EXPECT_EQ(peepholes.calls, 2);

  // An opcode that handled the instruction keeps the peepholes away.
  Script(O::IrMulFloat, {0});
  EXPECT_FALSE(Offer(nullptr, 0, Of(static_cast<ScriptedOpcode*>(compiler->opcodeTable[O::IrMulFloat]))));
  EXPECT_EQ(peepholes.calls, 2);
  // And no peepholes at all where the target gives none.
  bool changed = true;
  ASSERT_FALSE(Run([&] { changed = RewriteThroughOpcode(nullptr, 0, move, compiler, nullptr); }).jumped);
  EXPECT_FALSE(changed);
}

TEST_F(RewriteProtocolTest, ANewDefinitionFromThePeepholesIsRewrittenInTurn) {
  ScriptedOpcode* s = Script(O::IrMulFloat, {2});
  IRInst* replacement = Of(s);
  peepholes.answer = {false, replacement};
  IRInst* consumer = New(O::IrAddFloat);
  EXPECT_TRUE(Offer(consumer, 1, New(O::IrMovFloat)));
  ASSERT_EQ(s->calls.size(), 1u);
  EXPECT_EQ(s->calls[0].inst, replacement);
  EXPECT_EQ(s->calls[0].consumer, consumer);
  EXPECT_EQ(s->calls[0].index, 1);
}

TEST_F(RewriteProtocolTest, TreeRebalancingStartsOnlyAtTheTopOfAChain) {
  IRInst* add = New(O::IrAddFloat);       // two operation inputs
  IRInst* otherAdd = New(O::IrAddFloat);
  IRInst* mul = New(O::IrMulFloat);
  IRInst* scatter = New(O::IrScatter);    // a kind without a fixed count: its input count, 3
  OpcodeInfo* op = add->opInfo;
  EXPECT_TRUE(op->TreeRebalancingMayStart(nullptr, 0, add));  // a root
  EXPECT_TRUE(op->TreeRebalancingMayStart(nullptr, 2, add));
  EXPECT_TRUE(op->TreeRebalancingMayStart(mul, 1, add));
  EXPECT_FALSE(op->TreeRebalancingMayStart(otherAdd, 1, add));  // inside a chain of adds
  EXPECT_FALSE(op->TreeRebalancingMayStart(mul, 3, add));       // beyond the operation inputs
  EXPECT_TRUE(scatter->opInfo->TreeRebalancingMayStart(nullptr, 3, scatter));
  EXPECT_FALSE(scatter->opInfo->TreeRebalancingMayStart(nullptr, 4, scatter));
}

}  // namespace
