// Exec clauses, allocations and the end of the main program.
#include <gtest/gtest.h>

#include <vector>

#include "assembler_fixture.h"
#include "backend/ir/block.h"
#include "backend/target/vertex_fetch_fields.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

struct AssemblerClauses : AssemblerFixture {
  // r(n) = r1 + r2, a vector operation.
  IRInst* VectorAdd(int n) {
    IRInst* i = Emit(IrAddFloat, n);
    Read(i, 1, Value(1));
    Read(i, 2, Value(2));
    return i;
  }
  // r(n).x = r3.x + r3.y, a scalar operation.
  IRInst* ScalarAdd(int n) {
    IRInst* i = Emit(IrAdd, n, SwizzleOrMaskInfo(0, 1, 1, 1));
    Read(i, 1, Value(3), SwizzleOrMaskInfo(0, 0, 0, 0));
    Read(i, 2, Value(3), SwizzleOrMaskInfo(1, 1, 1, 1));
    return i;
  }
  IRInst* VertexFetch(int reg, int input) {
    IRInst* f = Emit(IrFetchVertex, reg);
    Read(f, 1, Value(0));
    SetVertexFetchInput(f, input);
    return f;
  }
  std::vector<uint8_t> CfBytes() const {
    const uint8_t* p = ma->CfWordAt(0);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(ma->numCfWords) * kCfWordBytes);
  }
  void Finish() {
    auto r = Run([&] {
      ma->FinishShaderMain();
      ma->FinishUp();
    });
    ASSERT_FALSE(r.jumped) << r.code;
  }
};

// Seven ALU words: a clause of six, the first waiting, then a clause of
// one; after the end of the program and the final pass the two CF words are
// EXEC (ADDR 1, CNT 6, SERIALIZE 0x002) and EXEC_END (ADDR 7, CNT 1).
TEST_F(AssemblerClauses, SevenAluWordsGiveTwoClausesByteForByte) {
  Start(1);
  for (int k = 0; k < 7; ++k) VectorAdd(10 + k);
  auto r = AssembleList(true);
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(ma->numInstWords, 7);
  Finish();
  const std::vector<uint8_t> expected = {0x01, 0x60, 0x02, 0x00, 0x00, 0x10, 0x07, 0x10, 0x00, 0x00, 0x00, 0x20};
  EXPECT_EQ(CfBytes(), expected);
  EXPECT_EQ(Word(0).Get(alu::kVecOpcode), kVecADD);
  EXPECT_EQ(Word(6).Get(alu::kVecDst), 16u);
}

// A wait mark on an instruction sets the high serialize bit of its slot.
TEST_F(AssemblerClauses, WaitMarkSetsItsSlotsSerializeBit) {
  Start(1);
  VectorAdd(10);
  VectorAdd(11)->flags |= kInstWaitMark;
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numCfWords, 1);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x8u);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 2u);
}

// An IrLit met when the clause already has four words closes it; its six
// instructions fill three paired words of a new clause.
TEST_F(AssemblerClauses, LitAfterFourWordsStartsNewClause) {
  Start(1);
  for (int k = 0; k < 4; ++k) VectorAdd(10 + k);
  IRInst* lit = Emit(IrLit, 20);
  Read(lit, 1, Value(5));
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 7);
  ASSERT_EQ(ma->numCfWords, 2);
  EXPECT_EQ(Cf(0).Get(cf::kExecAddr), 0u);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 4u);
  EXPECT_EQ(Cf(1).Get(cf::kExecAddr), 4u);
  EXPECT_EQ(Cf(1).Get(cf::kExecCount), 3u);
  // Each of the three words holds a vector and a scalar operation.
  const uint32_t vec[3] = {kVecADD, 4 /* SETEv */, kVecMAX};
  const uint32_t scl[3] = {16 /* LOG_IEEEs */, 4 /* MUL_PREV2s */, 14 /* EXP_IEEEs */};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Word(4 + k).Get(alu::kVecOpcode), vec[k]) << k;
    EXPECT_EQ(Word(4 + k).Get(alu::kSclOpcode), scl[k]) << k;
  }
}

// With fewer than four words the literal's words join the open clause.
TEST_F(AssemblerClauses, LitAfterThreeWordsStaysInClause) {
  Start(1);
  for (int k = 0; k < 3; ++k) VectorAdd(10 + k);
  IRInst* lit = Emit(IrLit, 20);
  Read(lit, 1, Value(5));
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 6);
  ASSERT_EQ(ma->numCfWords, 1);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 6u);
}

// A program whose first clause is one fetch makes that fetch wait.
TEST_F(AssemblerClauses, LeadingSingleFetchClauseWaits) {
  Start(0);
  VertexFetch(1, 0)->flags |= kInstEndOfClause;
  VectorAdd(2);
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numCfWords, 2);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x3u);  // fetch + wait in slot 0
  EXPECT_EQ(Cf(1).Get(cf::kExecSerialize), 0x0u);
  EXPECT_EQ(ma->numFetches, 1);
  EXPECT_EQ(cfg->firstIsFetchOrAlloc, 1);
}

// A fetch in the second slot marks its slot as a fetch only.
TEST_F(AssemblerClauses, FetchAfterAluMarksItsSlot) {
  Start(0);
  VectorAdd(2);
  VertexFetch(1, 0);
  ASSERT_FALSE(AssembleList().jumped);
  ASSERT_EQ(ma->numCfWords, 1);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x4u);
  EXPECT_EQ(cfg->firstIsFetchOrAlloc, 0);
}

// A vector instruction paired with a scalar one fills one word.
TEST_F(AssemblerClauses, PairedVectorAndScalarShareOneWord) {
  Start(1);
  VectorAdd(10)->flags |= kInstPairedWithNext;
  ScalarAdd(11);
  VectorAdd(12);
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 2);
  ASSERT_EQ(ma->numCfWords, 1);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 2u);
  const InstWord w = Word(0);
  EXPECT_EQ(w.Get(alu::kVecOpcode), kVecADD);
  EXPECT_EQ(w.Get(alu::kVecDst), 10u);
  EXPECT_EQ(w.Get(alu::kSclOpcode), kSclADD);
  EXPECT_EQ(w.Get(alu::kSclDst), 11u);
  EXPECT_EQ(w.Get(alu::kSclMask), 0x1u);
}

// A paired instruction left last in a list still gets its word.
TEST_F(AssemblerClauses, PendingWordAtListEndIsClosed) {
  Start(1);
  VectorAdd(10)->flags |= kInstPairedWithNext;
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 1);
  ASSERT_EQ(ma->numCfWords, 1);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 1u);
}

// Words beyond the instruction buffer's end fail the compile with 1
// instead of writing past it.
TEST_F(AssemblerClauses, InstructionBufferEndIsChecked) {
  Start(1);
  VectorAdd(10);
  VectorAdd(11);
  ma->instEnd = ma->instBase + kInstWordBytes;
  auto r = AssembleList();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
  EXPECT_EQ(ma->numInstWords, 1);
}

// An allocation between two ALU instructions ends the clause: EXEC, ALLOC
// POSITION, and after the end of the program the second clause's EXEC_END.
TEST_F(AssemblerClauses, AllocationBetweenAluWordsSplitsClauses) {
  Start(0);
  VectorAdd(10);
  IRInst* alloc = Emit(IrAllocPos, 0);
  alloc->kindData[0] = 1;
  VectorAdd(11);
  ASSERT_FALSE(AssembleList().jumped);
  Finish();
  ASSERT_EQ(ma->numCfWords, 4);  // three words and the fill NOP
  EXPECT_EQ(Cf(0).Opcode(), kCfExec);
  EXPECT_EQ(Cf(0).Get(cf::kExecAddr), 2u);
  EXPECT_EQ(Cf(0).Get(cf::kExecCount), 1u);
  EXPECT_EQ(Cf(1).Opcode(), kCfAlloc);
  EXPECT_EQ(Cf(1).Get(cf::kAllocKindField), kAllocPosition);
  EXPECT_EQ(Cf(1).Get(cf::kAllocSize), 1u);
  EXPECT_EQ(Cf(2).Opcode(), kCfExecEnd);
  EXPECT_EQ(Cf(2).Get(cf::kExecAddr), 3u);
  EXPECT_EQ(Cf(2).Get(cf::kExecCount), 1u);
  EXPECT_EQ(Cf(3).bits, 0u);
}

// An allocation that comes first marks the program as starting with one.
TEST_F(AssemblerClauses, LeadingAllocationMarksTheProgram) {
  Start(0);
  Emit(IrAllocColor, 0);
  VectorAdd(11);
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(cfg->firstIsFetchOrAlloc, 1);
  EXPECT_EQ(Cf(0).Get(cf::kAllocKindField), kAllocParamOrPixel);
}

// The window-position interpolator load records its register for the
// pixel record; other pseudo instructions write nothing.
TEST_F(AssemblerClauses, WindowPositionLoadRecordsParameterGeneration) {
  Start(1);
  IRInst* other = Emit(IrLoadInterp, 2);
  IRInst* wincoord = Emit(IrLoadInterp, 7);
  wincoord->kindData[0] = 10u << 16;  // WINCOORDINTERP in channel x
  VectorAdd(10);
  ASSERT_EQ(other->opInfo->opKind, 33u);
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(z->psParamGen, 1);
  EXPECT_EQ(z->psScreenXY, 1);
  EXPECT_EQ(z->psParamGenPos, 7);
  EXPECT_EQ(ma->numInstWords, 1);
}

// An instruction that writes no channel counts in the fourth statistic,
// unless it is flagged as writing or its destination is an address or kill
// register.
TEST_F(AssemblerClauses, InstructionsWritingNothingAreCounted) {
  Start(1);
  VectorAdd(10)->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
  IRInst* flagged = VectorAdd(11);
  flagged->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
  flagged->flags |= 0x8;
  IRInst* address = VectorAdd(12);
  address->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
  address->operands[0].regType = kRegA;
  VectorAdd(13);
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(as.statistics[3], 1u);
  EXPECT_EQ(ma->numInstWords, 4);
}

// A straight-line program ends with its last clause's word as EXEC_END and
// no empty closing word.
TEST_F(AssemblerClauses, StraightLineEndsWithOneExecEnd) {
  Start(1);
  VectorAdd(10);
  VectorAdd(11);
  ASSERT_FALSE(AssembleList(true).jumped);
  Finish();
  // The smallest image: EXEC_END (1, 2, 0x002) and the fill NOP.
  ASSERT_EQ(ma->numCfWords, 2);
  const std::vector<uint8_t> expected = {0x01, 0x20, 0x02, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(CfBytes(), expected);
}

struct EndWalkCase {
  const char* name;
  std::vector<CfWord> before;  // CF words before the end of the program
  int instWords;
  std::vector<CfWord> after;   // after the end step and the final pass
};

// The end-of-program walk over prepared CF programs.
TEST_F(AssemblerClauses, EndOfProgramWalk) {
  const std::vector<EndWalkCase> cases = {
      {"loop then a last clause keeps the empty EXEC_END",
       {MakeExecCf(kCfExec, 0, 2, 0), MakeLoopCf(4, false, 0), MakeExecCf(kCfExec, 2, 3, 0),
        MakeLoopEndCf(2, 0, false, false), MakeExecCf(kCfExec, 5, 1, 0)},
       6,
       {MakeExecCf(kCfExec, 3, 2, 0), MakeLoopCf(4, false, 0), MakeExecCf(kCfExec, 5, 3, 0),
        MakeLoopEndCf(2, 0, false, false), MakeExecCf(kCfExecEnd, 8, 1, 0), MakeExecCf(kCfExecEnd, 9, 0, 0)}},
      {"loop ending the program keeps loop_end and the empty EXEC_END",
       {MakeExecCf(kCfExec, 0, 1, 0), MakeLoopCf(4, false, 0), MakeExecCf(kCfExec, 1, 2, 0),
        MakeLoopEndCf(2, 0, false, false)},
       3,
       {MakeExecCf(kCfExec, 3, 1, 0), MakeLoopCf(4, false, 0), MakeExecCf(kCfExec, 4, 2, 0),
        MakeLoopEndCf(2, 0, false, false), MakeExecCf(kCfExecEnd, 6, 0, 0), CfWord{}}},
      {"single clause becomes EXEC_END, the closing word goes",
       {MakeExecCf(kCfExec, 0, 3, 0x2)},
       3,
       {MakeExecCf(kCfExecEnd, 1, 3, 0x2), CfWord{}}},
      {"conditional exec before the end takes its end form and stays",
       {MakeExecCf(kCfExec, 0, 1, 0), MakeExecCf(kCfExecCond, 1, 1, 0)},
       2,
       {MakeExecCf(kCfExec, 2, 1, 0), MakeExecCf(kCfCondExecEnd, 3, 1, 0), MakeExecCf(kCfExecEnd, 4, 0, 0),
        CfWord{}}},
  };
  for (const EndWalkCase& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    Start(1);
    auto r = Run([&] {
      for (const CfWord& w : k.before) ma->AppendCfWord(w);
    });
    ASSERT_FALSE(r.jumped);
    ma->numInstWords = k.instWords;
    Finish();
    ASSERT_EQ(ma->numCfWords, static_cast<int>(k.after.size()));
    for (size_t i = 0; i < k.after.size(); ++i) EXPECT_EQ(Cf(static_cast<int>(i)).bits, k.after[i].bits) << i;
  }
}

// A dropped redundant copy that carries the wait mark passes it to the next
// ALU instruction; the copy is counted and writes no word.
TEST_F(AssemblerClauses, DroppedCopyPassesItsWait) {
  Start(1);
  IRInst* copy = Emit(IrMovFloat, 4);
  Read(copy, 1, Value(4));
  copy->flags |= kInstWaitMark;
  IRInst* next = VectorAdd(10);
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 1);
  EXPECT_EQ(as.statistics[2], 1u);
  EXPECT_EQ(copy->flags & kInstAlive, 0u);
  EXPECT_NE(next->flags & kInstWaitMark, 0u);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x2u);
  EXPECT_EQ(Word(0).Get(alu::kVecDst), 10u);
}

// A copy the register allocator inserted is kept even when it is redundant.
TEST_F(AssemblerClauses, KeptCopyIsEncoded) {
  Start(1);
  IRInst* copy = Emit(IrMovFloat, 4);
  Read(copy, 1, Value(4));
  copy->flags |= kInstKeepMove;
  ASSERT_FALSE(AssembleList().jumped);
  EXPECT_EQ(ma->numInstWords, 1);
  EXPECT_EQ(as.statistics[2], 0u);
}

// A block with the first-wait flag that yields no instruction word hands the
// flag to its successors; one that yields a word keeps it to itself.
TEST_F(AssemblerClauses, FirstWaitPassesThroughEmptyBlock) {
  Start(1);
  Block* s1 = AddBlock();
  Block* s2 = AddBlock();
  b->AddSuccessor(s1);
  b->AddSuccessor(s2);
  b->flags |= kBlockAssembleFlag;
  Literal(3, {1.0f});  // a pseudo instruction: no word
  ASSERT_FALSE(Run([&] { ma->AssembleBlock(b); }).jumped);
  EXPECT_NE(s1->flags & kBlockAssembleFlag, 0u);
  EXPECT_NE(s2->flags & kBlockAssembleFlag, 0u);

  // s1 now writes a word: its successor gets nothing.
  Block* s3 = AddBlock();
  s1->AddSuccessor(s3);
  IRInst* add = New(IrAddFloat);
  add->operands[0].regNum = 10;
  add->flags |= kInstFinalRegister;
  Read(add, 1, Value(1));
  Read(add, 2, Value(2));
  s1->Append(*add);
  ASSERT_FALSE(Run([&] { ma->AssembleBlock(s1); }).jumped);
  EXPECT_EQ(s3->flags & kBlockAssembleFlag, 0u);
  EXPECT_EQ(Cf(0).Get(cf::kExecSerialize), 0x2u);  // the passed flag made it wait
}

// The block's loop depth raises the deepest nesting seen; the predicate
// state on top of the stack is written into the block's instructions.
TEST_F(AssemblerClauses, BlockRecordsLoopDepthAndPredicate) {
  Start(1);
  b->loopDepth = 3;
  IRInst* add = VectorAdd(10);
  ma->predicateStack->Append(3);
  ASSERT_FALSE(Run([&] { ma->AssembleBlock(b); }).jumped);
  EXPECT_EQ(ma->maxLoopDepth, 3);
  EXPECT_EQ(add->predSense, 3u);
  EXPECT_EQ(Word(0).Get(alu::kPredicated), 1u);
  EXPECT_EQ(Word(0).Get(alu::kPredSense), 1u);
}

// Generated lists of vector, scalar, paired, fetch, end-of-clause and
// allocation instructions: the clauses cover every word exactly once, in
// order, none holds more than six words, and the fetch bits of each clause
// mark exactly its fetch words.
TEST_F(AssemblerClauses, GeneratedListsKeepClauseInvariants) {
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TearDown();
    SetUp();
    Start(0);
    std::vector<bool> isFetch;  // per word, in order
    int fetches = 0;
    const int n = 10 + static_cast<int>(next(40));
    for (int k = 0; k < n; ++k) {
      switch (next(6)) {
        case 0:
          VectorAdd(10)->flags |= kInstPairedWithNext;
          ScalarAdd(11);
          isFetch.push_back(false);
          break;
        case 1:
          ScalarAdd(11);
          isFetch.push_back(false);
          break;
        case 2:
          if (fetches < 16) {
            VertexFetch(3, fetches++);
            isFetch.push_back(true);
          }
          break;
        case 3:
          Emit(next(2) == 0 ? IrAllocPos : IrAllocColor, 0);
          break;
        case 4:
          VectorAdd(12)->flags |= kInstEndOfClause;
          isFetch.push_back(false);
          break;
        default:
          VectorAdd(13);
          isFetch.push_back(false);
          break;
      }
    }
    ASSERT_FALSE(AssembleList().jumped);
    const int expectedWords = static_cast<int>(isFetch.size());
    ASSERT_EQ(ma->numInstWords, expectedWords);
    ASSERT_EQ(ma->numFetches, fetches);
    int covered = 0;
    for (int i = 0; i < ma->numCfWords; ++i) {
      const CfWord w = Cf(i);
      if (w.Opcode() == kCfAlloc) continue;
      ASSERT_EQ(w.Opcode(), kCfExec) << i;
      const int count = static_cast<int>(w.Get(cf::kExecCount));
      ASSERT_GE(count, 1);
      ASSERT_LE(count, 6);
      ASSERT_EQ(static_cast<int>(w.Get(cf::kExecAddr)), covered) << i;
      const uint32_t serialize = w.Get(cf::kExecSerialize);
      for (int s = 0; s < count; ++s) {
        ASSERT_LT(covered + s, expectedWords);
        EXPECT_EQ(((serialize >> (2 * s)) & 1) != 0, isFetch[static_cast<size_t>(covered + s)]) << i << " " << s;
      }
      covered += count;
    }
    EXPECT_EQ(covered, expectedWords);
  }
}

}  // namespace
}  // namespace zt
