// The structured control flow the expansion programs build, on streams whose
// flow statements run hand-made programs with the codes of the catalogue's
// flow programs.
#include <algorithm>

#include "backend/opt/cfg/cfg_opt.h"
#include "expansion_fixture.h"

namespace trt {
namespace {

// Translates short IL streams whose flow statements run hand-made expansion programs, then checks
// the block graph left behind: headers, footers, edges, depths and counters. SetUp registers one
// program for each flow opcode the tests share, and a test may register more before it calls
// RunPrograms, which lays the programs over a copy of the target's table. After a finished run the
// tests pick blocks by kind with Find, whose results are in block-list order, and follow edges
// from there. That order is what makes index 0 the outer or earlier header and index 1 the inner
// or later one.
constexpr uint32_t kVS = IL_SHADER_VERTEX;

class ExpansionFlowTest : public ExpansionFixture {
 protected:
  // The programs stay registered for each RunPrograms call of a test. UseProgram adds EXP_BEGIN
  // and EXP_END itself, so the lists hold only the codes in between. Overrides are applied in the
  // order they were registered, so a test that calls UseProgram again for an opcode replaces the
  // program given here.
  void SetUp() override {
    ExpansionFixture::SetUp();
    // EXP_IF is followed by one word that gives the kind of condition; leaving it out would make
    // the next code be read as the kind.
    UseProgram(IL_OP_IFC, {EXP_IF, EXP_IF_RELATION});
    UseProgram(IL_OP_IFNZ, {EXP_IF, EXP_IF_STATIC});
    UseProgram(IL_OP_ELSE, {EXP_ELSE});
    UseProgram(IL_OP_ENDIF, {EXP_ENDIF});
    UseProgram(IL_OP_LOOP, {EXP_LOOP});
    UseProgram(IL_OP_ENDLOOP, {EXP_ENDLOOP});
    UseProgram(IL_OP_BREAK, {EXP_BREAK});
    // One statement opens and closes its own if here, so a stream with BREAKC carries no ENDIF for
    // it.
    UseProgram(IL_OP_BREAKC, {EXP_IF, EXP_IF_RELATION, EXP_BREAK, EXP_ENDIF});
    UseProgram(IL_OP_CONTINUE, {EXP_CONTINUE});
  }

  // Keeps the edge order, so comparing the result with == checks the number and order of the
  // successors as well as the blocks themselves.
  static std::vector<Block*> Succs(const Block* b) {
    std::vector<Block*> out;
    for (uint32_t i = 0; i < b->NumSuccessors(); ++i) out.push_back(b->GetSuccessor(static_cast<int>(i)));
    return out;
  }
  static std::vector<Block*> Preds(const Block* b) {
    std::vector<Block*> out;
    for (uint32_t i = 0; i < b->NumPredecessors(); ++i) out.push_back(b->GetPredecessor(static_cast<int>(i)));
    return out;
  }
  // For checks where the position of the edge, or what other edges exist, does not matter.
  static bool Has(const std::vector<Block*>& v, const Block* b) { return std::find(v.begin(), v.end(), b) != v.end(); }
};

// The relation travels in the opcode token's control field; r1 and r2 are the values compared.
const std::vector<uint32_t> kIfc = {OpTok(IL_OP_IFC, IL_RELOP_LT), R(1), R(2)};
const std::vector<uint32_t> kMovR0 = {OpTok(IL_OP_MOV), R(0), R(1)};
const std::vector<uint32_t> kLoop = {OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0)};

// A statement that is its opcode token alone, without operands.
std::vector<uint32_t> Op0(uint32_t op) { return {OpTok(op)}; }

// The full diamond. Each of the three moves must land in a different block: the then part, the
// else part and the block after the ENDIF.
TEST_F(ExpansionFlowTest, IfElseEndIfEdges) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kIfc, kMovR0, Op0(IL_OP_ELSE), kMovR0, Op0(IL_OP_ENDIF), kMovR0})), kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 1u);
  IfHeader* h = ifs[0];
  ASSERT_NE(h->elseBlock, nullptr);
  // Successor 0 is the then part and successor 1 the else part; swapping them would invert the
  // condition for whoever reads the edges by index.
  EXPECT_EQ(Succs(h), (std::vector<Block*>{h->thenBlock, h->elseBlock}));
  EXPECT_EQ(Succs(h->thenBlock), (std::vector<Block*>{h->footer}));
  EXPECT_EQ(Succs(h->elseBlock), (std::vector<Block*>{h->footer}));
  ASSERT_EQ(h->footer->NumSuccessors(), 1u);
  Block* next = h->footer->GetSuccessor(0);
  // The footer's only edge goes to the block that also follows it in the block list, so list order
  // and flow agree after the if.
  EXPECT_EQ(static_cast<DListNode*>(next), h->footer->Next());
  EXPECT_EQ(BlockInsts(next).size(), 1u) << "the statement after the ENDIF";
  EXPECT_EQ(BlockInsts(h->thenBlock).size(), 1u);
  EXPECT_EQ(BlockInsts(h->elseBlock).size(), 1u);
  EXPECT_NE(h->condition, nullptr);
}

// Without an ELSE the header still gets two successors: the false path runs through an empty block
// to the footer. Code that reads elseBlock of a closed if therefore finds a block there, and the
// footer has two predecessors, one from each part.
TEST_F(ExpansionFlowTest, IfWithoutElseGetsAnEmptyElseBlock) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kIfc, kMovR0, Op0(IL_OP_ENDIF)})), kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 1u);
  IfHeader* h = ifs[0];
  ASSERT_NE(h->elseBlock, nullptr);
  EXPECT_TRUE(BlockInsts(h->elseBlock).empty());
  EXPECT_TRUE(Has(Succs(h), h->elseBlock));
  EXPECT_EQ(Succs(h->elseBlock), (std::vector<Block*>{h->footer}));
  EXPECT_EQ(h->footer->NumPredecessors(), 2u);
}

// Each part jumps to the loop's post-loop footer, so no path arrives at the if's footer. It stays
// in the block list but gets no edge in either direction, not even to the block after it.
TEST_F(ExpansionFlowTest, BothPartsBreakingLeaveTheFooterUnlinked) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, kIfc, Op0(IL_OP_BREAK), Op0(IL_OP_ELSE), Op0(IL_OP_BREAK),
                                     Op0(IL_OP_ENDIF), Op0(IL_OP_ENDLOOP)})),
            kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 1u);
  EXPECT_EQ(ifs[0]->footer->NumPredecessors(), 0u);
  EXPECT_EQ(ifs[0]->footer->NumSuccessors(), 0u);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]->breakCount, 2);
  for (BreakBlock* b : Find<BreakBlock>(&Block::IsBreak)) {
    EXPECT_EQ(Succs(b), (std::vector<Block*>{loops[0]->postLoopFooter}));
    EXPECT_EQ(b->level, 1) << "made inside one open if";
  }
}

// The BREAKC program expands to if, break, endif. The break is a block of its own behind the then
// block, and since it leaves the loop, only the else block leads on to the footer and so to the
// move after it.
TEST_F(ExpansionFlowTest, ConditionalBreakEndsTheThenPart) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, {OpTok(IL_OP_BREAKC, IL_RELOP_EQ), R(1), R(2)}, kMovR0,
                                     Op0(IL_OP_ENDLOOP)})),
            kCaseDone);
  auto breaks = Find<BreakBlock>(&Block::IsBreak);
  ASSERT_EQ(breaks.size(), 1u);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 1u);
  IfHeader* h = ifs[0];
  EXPECT_EQ(Succs(h->thenBlock), (std::vector<Block*>{breaks[0]}));
  EXPECT_EQ(Preds(h->footer), (std::vector<Block*>{h->elseBlock}));
}

// The CONTINUE is the last statement of the body, so the loop footer must have the continue block
// as its only predecessor: ENDLOOP adds no second edge from the end of a body that has already
// jumped.
TEST_F(ExpansionFlowTest, LoopEdgesAndAContinueAtTheEndOfTheBody) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, kMovR0, Op0(IL_OP_CONTINUE), Op0(IL_OP_ENDLOOP), kMovR0})), kCaseDone);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  ASSERT_EQ(loops.size(), 1u);
  LoopHeader* h = loops[0];
  auto conts = Find<ContinueBlock>(&Block::IsContinue);
  ASSERT_EQ(conts.size(), 1u);
  EXPECT_EQ(Preds(h->loopFooter), (std::vector<Block*>{conts[0]}));
  EXPECT_TRUE(Has(Succs(h->loopFooter), h)) << "back edge";
  EXPECT_EQ(h->continueCount, 1);
  // header -> body, header -> exit block -> post-loop block -> next.
  ASSERT_EQ(h->NumSuccessors(), 2u);
  // Successor 0 enters the body and successor 1 leaves the loop through a separate exit block,
  // which leads to the post-loop footer.
  Block* body = h->GetSuccessor(0);
  Block* exit = h->GetSuccessor(1);
  EXPECT_EQ(body->loopDepth, 1);
  EXPECT_EQ(Succs(exit), (std::vector<Block*>{h->postLoopFooter}));
  // The post-loop footer already counts as outside the loop, depth 0, while the loop footer with
  // the back edge is still inside, depth 1.
  EXPECT_EQ(h->postLoopFooter->loopDepth, 0);
  EXPECT_EQ(h->loopFooter->loopDepth, 1);
  ASSERT_EQ(h->postLoopFooter->NumSuccessors(), 1u);
  EXPECT_EQ(BlockInsts(h->postLoopFooter->GetSuccessor(0)).size(), 1u);
}

// The then part holds a whole closed loop, so the part ends in a different block from the one it
// began in. ENDIF must get past the loop's blocks to find its own header, and must link the block
// after the loop, not h->thenBlock, to the if's footer.
TEST_F(ExpansionFlowTest, EndIfWalkSkipsANestedLoop) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kIfc, kLoop, kMovR0, Op0(IL_OP_ENDLOOP), Op0(IL_OP_ENDIF)})), kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  ASSERT_EQ(ifs.size(), 1u);
  ASSERT_EQ(loops.size(), 1u);
  ASSERT_EQ(loops[0]->postLoopFooter->NumSuccessors(), 1u);
  Block* afterLoop = loops[0]->postLoopFooter->GetSuccessor(0);
  EXPECT_EQ(Succs(afterLoop), (std::vector<Block*>{ifs[0]->footer}));
}

// Opening an if inside another takes the mark from the outer one, and closing the inner one does
// not give it back. Siblings both keep it, because the first is closed before the second opens.
TEST_F(ExpansionFlowTest, OnlyTheInnermostOpenIfKeepsItsMark) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kIfc, kIfc, Op0(IL_OP_ENDIF), Op0(IL_OP_ENDIF)})), kCaseDone);
  auto nested = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0]->innermost, 0);
  EXPECT_EQ(nested[1]->innermost, 1);
  EXPECT_EQ(nested[1]->enclosingIf, nested[0]);
  // The second run builds a new block list: Find returns two headers again, not four.
  ASSERT_EQ(RunPrograms(kVS, Stream({kIfc, Op0(IL_OP_ENDIF), kIfc, Op0(IL_OP_ENDIF)})), kCaseDone);
  auto siblings = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(siblings.size(), 2u);
  EXPECT_EQ(siblings[0]->innermost, 1);
  EXPECT_EQ(siblings[1]->innermost, 1);
}

// IFNZ has a single source, so its condition is the one-source compare. Operand 0 is the result
// and operand 1 the source, which keeps its IL register number 4.
TEST_F(ExpansionFlowTest, StaticIfReadsTheSourceRegister) {
  ASSERT_EQ(RunPrograms(kVS, Stream({{OpTok(IL_OP_IFNZ), R(4)}, Op0(IL_OP_ENDIF)})), kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 1u);
  EXPECT_TRUE(ifs[0]->IsStatic());
  ASSERT_NE(ifs[0]->condition, nullptr);
  EXPECT_EQ(OpOf(ifs[0]->condition), Op::IrCmp1S);
  EXPECT_EQ(ifs[0]->condition->GetOperand(1)->regNum, 4);
}

// DIV only carries the program; with its table entry replaced nothing is divided. One statement
// may open and close several ifs, and Find returns them in program order.
TEST_F(ExpansionFlowTest, AlwaysTrueAndTargetIntegerIfs) {
  UseProgram(IL_OP_DIV, {EXP_IF, EXP_IF_ALWAYS, EXP_ENDIF, EXP_IF, EXP_IF_TARGET_INT, EXP_ENDIF});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(ifs.size(), 2u);
  // This kind takes nothing from the statement's operands: the condition compares the constant 1.0
  // with itself.
  IRInst* always = ifs[0]->condition;
  ASSERT_NE(always, nullptr);
  EXPECT_EQ(OpOf(always), Op::IrCmp2);
  ExpectOperand(always, 1, Float(1.0f), "always: first source");
  ExpectOperand(always, 2, Float(1.0f), "always: second source");
  EXPECT_NE(ifs[1]->condition, nullptr);
  // Both are closed: footer to the next block.
  for (IfHeader* h : ifs) EXPECT_EQ(h->footer->NumSuccessors(), 1u);
}

TEST_F(ExpansionFlowTest, SwitchCaseIfOutsideASwitchIsBroken) {
  // A switch case's if compares the open switch's selector: without an open
  // switch the program is broken, before any block is built; so is a kind no
  // program names. (The logical tests: logical_test_hash_test.cpp; switches
  // themselves: switch_translate_test.cpp.)
  struct Case {
    uint32_t kind;
    int result;
  };
  for (const Case& k : {Case{EXP_IF_SWITCH_CASE, kResultInternal}, Case{99, kResultInternal}}) {
    // Each round registers one more DIV program; the newest wins, so the second round runs kind 99
    // and not the first round's program.
    UseProgram(IL_OP_DIV, {EXP_IF, k.kind, EXP_ENDIF});
    EXPECT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), k.result) << k.kind;
    EXPECT_TRUE(Find<IfHeader>(&Block::IsIfHeader).empty()) << k.kind;
  }
}

// Replaces the BREAK program of SetUp. With two loops open, loops[0] is the outer and loops[1] the
// inner one; the edge must go to the inner post-loop footer, while the break block itself lies at
// depth 2, inside both.
TEST_F(ExpansionFlowTest, BreakOutLeavesTheInnermostLoop) {
  UseProgram(IL_OP_BREAK, {EXP_BREAK_OUT});
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, kLoop, Op0(IL_OP_BREAK), Op0(IL_OP_ENDLOOP), Op0(IL_OP_ENDLOOP)})),
            kCaseDone);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  ASSERT_EQ(loops.size(), 2u);
  auto breaks = Find<BreakBlock>(&Block::IsBreak);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0]->loop, loops[1]);
  EXPECT_EQ(Succs(breaks[0]), (std::vector<Block*>{loops[1]->postLoopFooter}));
  EXPECT_EQ(loops[1]->enclosingLoop, loops[0]);
  EXPECT_EQ(breaks[0]->loopDepth, 2);
}

// Level is the number of ifs open where the jump is made: 1 for the break, 2 for the continue
// inside both nested ifs, and 0 for the last continue, made after they are closed. nestCount stays
// 0 with three ifs in the body, so ifs do not add to it.
TEST_F(ExpansionFlowTest, CountsOfBreaksContinuesAndOpenIfs) {
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, kIfc, Op0(IL_OP_BREAK), Op0(IL_OP_ENDIF), kIfc, kIfc,
                                     Op0(IL_OP_CONTINUE), Op0(IL_OP_ENDIF), Op0(IL_OP_ENDIF), Op0(IL_OP_CONTINUE),
                                     Op0(IL_OP_ENDLOOP)})),
            kCaseDone);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]->breakCount, 1);
  EXPECT_EQ(loops[0]->continueCount, 2);
  EXPECT_EQ(loops[0]->nestCount, 0);
  auto breaks = Find<BreakBlock>(&Block::IsBreak);
  auto conts = Find<ContinueBlock>(&Block::IsContinue);
  ASSERT_EQ(breaks.size(), 1u);
  ASSERT_EQ(conts.size(), 2u);
  EXPECT_EQ(breaks[0]->level, 1);
  EXPECT_EQ(conts[0]->level, 2);
  EXPECT_EQ(conts[1]->level, 0);
}

// With the early lowering of breaks and continues (option flag 56), the
// breaks and continues inside ifs are listed; a loop's only break leaves the
// list again at the end of its loop.
TEST_F(ExpansionFlowTest, ConditionalBreakAndContinueLists) {
  // Runs after the target and table are in place and before the translation, and stays set for
  // each row below. The flag is set in the compiler and in the target.
  extra = [](CFG* g) {
    Compiler* comp = g->compiler;
    comp->SetOptFlag(56);
    comp->target->SetOptFlag(56);
  };
  const std::vector<uint32_t> breakInIf = Stream({kIfc, Op0(IL_OP_BREAK), Op0(IL_OP_ENDIF)});
  const std::vector<uint32_t> continueInIf = Stream({kIfc, Op0(IL_OP_CONTINUE), Op0(IL_OP_ENDIF)});
  struct Case {
    const char* name;
    std::vector<uint32_t> body;
    // Entries left in the lists after ENDLOOP. Only a lone break is taken out again: two breaks
    // stay as 2, and a lone continue stays as 1. The unconditional break is made with no if open,
    // so it is not listed at all.
    uint32_t breaks, continues;
  } cases[] = {
      {"one conditional break", breakInIf, 0, 0},
      {"two conditional breaks", Stream({breakInIf, breakInIf}), 2, 0},
      {"a conditional continue", continueInIf, 0, 1},
      {"an unconditional break", Op0(IL_OP_BREAK), 0, 0},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, k.body, Op0(IL_OP_ENDLOOP)})), kCaseDone) << k.name;
    ASSERT_NE(cfg->breakBlocks, nullptr);
    EXPECT_EQ(cfg->breakBlocks->Count(), k.breaks) << k.name;
    EXPECT_EQ(cfg->continueBlocks->Count(), k.continues) << k.name;
  }
}

// With no loop open, both codes are passed over without failing the translation or ending the
// program: the move behind them is still built and is the only instruction in the body.
TEST_F(ExpansionFlowTest, BreakOutsideAnyLoopDoesNothing) {
  UseProgram(IL_OP_DIV, {EXP_BREAK, EXP_CONTINUE, EXP_INST, Ir(Op::IrMovFloat), EXP_DST0, EXP_SRC0});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  EXPECT_TRUE(Find<BreakBlock>(&Block::IsBreak).empty());
  EXPECT_TRUE(Find<ContinueBlock>(&Block::IsContinue).empty());
  EXPECT_EQ(Body().size(), 1u);
}

// Inside a loop EXP_BREAK does make a block. An instruction placed there would follow the jump, so
// it is discarded, and the translation still succeeds.
TEST_F(ExpansionFlowTest, InstructionsInABreakBlockAreDropped) {
  // A program whose move completes while its break block is current.
  UseProgram(IL_OP_DIV, {EXP_BREAK, EXP_INST, Ir(Op::IrMovFloat), EXP_DST0, EXP_SRC0});
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}, Op0(IL_OP_ENDLOOP)})), kCaseDone);
  auto breaks = Find<BreakBlock>(&Block::IsBreak);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_TRUE(BlockInsts(breaks[0]).empty());
}

// Nesting errors are reported, not repaired. In the two crossed streams the closing statement
// meets an open construct of the other kind before its own header, and that alone must fail the
// run.
TEST_F(ExpansionFlowTest, BrokenNestingFails) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stream;
  } cases[] = {
      {"ELSE without IF", Op0(IL_OP_ELSE)},
      {"ENDIF without IF", Op0(IL_OP_ENDIF)},
      {"ENDLOOP without LOOP", Op0(IL_OP_ENDLOOP)},
      {"second ELSE", Stream({kIfc, Op0(IL_OP_ELSE), Op0(IL_OP_ELSE), Op0(IL_OP_ENDIF)})},
      {"if closed inside a loop", Stream({kIfc, kLoop, Op0(IL_OP_ENDIF), Op0(IL_OP_ENDLOOP)})},
      {"loop closed inside an if", Stream({kLoop, kIfc, Op0(IL_OP_ENDLOOP), Op0(IL_OP_ENDIF)})},
  };
  for (const Case& k : cases) EXPECT_EQ(RunPrograms(kVS, k.stream), kResultInternal) << k.name;
}

// An inlined function left by a return inside an if: the return and the end
// of the function carry one identifier, the function's call depth.
TEST_F(ExpansionFlowTest, InlinedReturnAndFunctionEndShareTheIdentifier) {
  // Main calls function 5, whose body returns from inside an if before its final RET. The call,
  // function and return opcodes have no program in SetUp and run the target's own.
  const std::vector<uint32_t> s = Stream({{OpTok(IL_OP_CALL), 5}, Op0(IL_OP_ENDMAIN), {OpTok(IL_OP_FUNC), 5}, kIfc,
                                          Op0(IL_OP_RET_DYN), Op0(IL_OP_ENDIF), kMovR0, Op0(IL_OP_RET)});
  ASSERT_EQ(RunPrograms(kVS, s), kCaseDone);
  IRInst* ret = nullptr;
  for (IRInst* i : Body()) {
    if (OpOf(i) == Op::IrDynamicReturn) ret = i;
  }
  ASSERT_NE(ret, nullptr);
  auto ends = Find<InlineFuncEndBlock>(&Block::IsInlineFuncEnd);
  ASSERT_EQ(ends.size(), 1u);
  // The identifier is 1, the depth of this single call, and not the function's label 5.
  EXPECT_EQ(ends[0]->functionNumber, 1);
  EXPECT_EQ(ReturnFunctionId(ret), ends[0]->functionNumber);
}

}  // namespace
}  // namespace trt
