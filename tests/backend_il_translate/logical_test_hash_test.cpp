// The if headers of the integer logical tests, the key functions of the
// integer-keyed lists, and the two lists every translation sets up.
#include <cstdint>

#include "backend/il/il_table_keys.h"
#include "expansion_fixture.h"

namespace trt {
namespace {

constexpr uint32_t kVS = IL_SHADER_VERTEX;

class LogicalTestHashTest : public ExpansionFixture {
 protected:
  void SetUp() override {
    ExpansionFixture::SetUp();
    // ifnz carries the non-zero test (a test may make ifc carry the zero
    // test instead of the relation).
    UseProgram(IL_OP_IFNZ, {EXP_IF, EXP_IF_INT_NONZERO});
    UseProgram(IL_OP_IFC, {EXP_IF, EXP_IF_RELATION});
    UseProgram(IL_OP_ENDIF, {EXP_ENDIF});
    UseProgram(IL_OP_LOOP, {EXP_LOOP});
    UseProgram(IL_OP_ENDLOOP, {EXP_ENDLOOP});
  }
};

const std::vector<uint32_t> kLoop = {OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0)};
const std::vector<uint32_t> kIfc = {OpTok(IL_OP_IFC, IL_RELOP_LT), R(1), R(2)};
const std::vector<uint32_t> kEndIf = {OpTok(IL_OP_ENDIF)};
const std::vector<uint32_t> kEndLoop = {OpTok(IL_OP_ENDLOOP)};
// Non-zero test of r0.y (the later selects differ, so only the first may
// count).
const std::vector<uint32_t> kNzY = {OpTok(IL_OP_IFNZ), R(0) | kMod, Sel(1, 2, 3, 0)};

TEST_F(LogicalTestHashTest, ConditionTestsTheFirstSelectOfSourceZero) {
  UseProgram(IL_OP_IFC, {EXP_IF, EXP_IF_INT_ZERO});
  struct Case {
    std::vector<uint32_t> stmt;
    int32_t relop;
    uint32_t swizzle;
  } cases[] = {
      {kNzY, OpTables::RelOpIntNotEqual, kYYYY},
      {{OpTok(IL_OP_IFC), R(3) | kMod, Sel(3, 0, 0, 0), R(4)}, OpTables::RelOpIntEqual, kWWWW},
      {{OpTok(IL_OP_IFC), R(3), R(4)}, OpTables::RelOpIntEqual, kXXXX},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(kVS, Stream({k.stmt, kEndIf})), kCaseDone);
    auto ifs = Find<IfHeader>(&Block::IsIfHeader);
    ASSERT_EQ(ifs.size(), 1u);
    IRInst* cond = ifs[0]->condition;
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(OpOf(cond), Op::IrCmp1D);
    EXPECT_EQ(static_cast<int32_t>(cond->kindData[0]), k.relop);
    ExpectOperand(cond, 1, Tmp(static_cast<int32_t>(k.stmt[1] & 0xFFFFu), k.swizzle), "condition");
    // Built uses: the register lists the condition as a use.
    ASSERT_NE(cond->GetOperand(1)->reg, nullptr);
    EXPECT_EQ(cond->block, ifs[0]);
  }
}

// The builder on its own, inside an open loop and an open if.
class LogicalTestDirect : public TranslateTest {};

TEST_F(LogicalTestDirect, InsideALoopAndAnotherIf) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, kNzY, [&](ILInstIterator& it) {
              stack<LoopHeader*>* loops = Loops();
              LoopHeader* loop = OpenLoop(loops);
              stack<IfHeader*>* ifs = stack<IfHeader*>::Create(IrArena());
              IfHeader* outer = new (IrArena()) IfHeader(c);
              ifs->Push(outer);
              IRInst* cond = Inst(Op::IrCmp1D);
              cond->kindData[0] = OpTables::RelOpIntNotEqual;
              IfHeader* inner = cfg->GenLogicalTest(cond, 1, outer, ifs, loops, it, cfg->entryBlock);
              ASSERT_NE(inner, nullptr);
              EXPECT_EQ(loop->nestCount, 1);
              EXPECT_EQ(ifs->Top(), inner);
              EXPECT_EQ(inner->enclosingIf, outer);
              EXPECT_EQ(inner->condition, cond);
              // Only the innermost open if keeps its mark.
              EXPECT_EQ(outer->innermost, 0);
              EXPECT_EQ(inner->innermost, 1);
              EXPECT_EQ(inner->loopDepth, 1);
              EXPECT_EQ(inner->thenBlock->loopDepth, 1);
              EXPECT_EQ(inner->footer->loopDepth, 1);
              ExpectOperand(cond, 1, Tmp(0, kYYYY), "condition");
            }),
            kCaseDone);
}

TEST_F(LogicalTestHashTest, ClosedInsideALoop) {
  // Closed again, the count falls back and the blocks link as any if's.
  ASSERT_EQ(RunPrograms(kVS, Stream({kLoop, kNzY, kEndIf, kEndLoop})), kCaseDone);
  auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
  auto ifs = Find<IfHeader>(&Block::IsIfHeader);
  ASSERT_EQ(loops.size(), 1u);
  ASSERT_EQ(ifs.size(), 1u);
  EXPECT_EQ(loops[0]->nestCount, 0);
  EXPECT_EQ(ifs[0]->innermost, 1);
  EXPECT_EQ(ifs[0]->footer->NumSuccessors(), 1u);
  ASSERT_NE(ifs[0]->elseBlock, nullptr);
}

TEST_F(LogicalTestHashTest, HashAndCompare) {
  auto key = [](int64_t v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); };
  struct HashCase {
    int64_t key;
    int hash;
  } hashes[] = {{40, 3}, {37, 0}, {36, 36}, {0, 0}, {-40, -3}, {(int64_t{1} << 32) + 40, 3}};
  for (const HashCase& h : hashes) EXPECT_EQ(HashTableIndex(key(h.key)), h.hash) << h.key;
  struct CmpCase {
    int64_t a, b;
    int result;
  } cmps[] = {{2, 5, -1}, {5, 2, 1}, {5, 5, 0}, {-1, 1, 1}, {1, -1, -1}};
  for (const CmpCase& k : cmps) EXPECT_EQ(CmpTableIndex(key(k.a), key(k.b)), k.result) << k.a << " " << k.b;
}

TEST_F(LogicalTestHashTest, EveryTranslationSetsUpTheTwoTableLists) {
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_MOV), R(0), R(1)}), kCaseDone);
  for (AssociatedList<Vector<int>*>* l : {cfg->functionTables, cfg->interfacePointers}) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->BucketCount(), 32u);
    EXPECT_EQ(l->ElementCount(), 0u);
  }
  EXPECT_NE(cfg->functionTables, cfg->interfacePointers);
  // Keyed by value mod 37, masked to 32 buckets: 40 in bucket 3, 70 (33) in
  // bucket 1; equal keys are found by value.
  Vector<int>* v = Vector<int>::Create(c->MakeAp(Compiler::kIRArena));
  cfg->functionTables->Insert(reinterpret_cast<void*>(intptr_t{40}), v);
  cfg->functionTables->Insert(reinterpret_cast<void*>(intptr_t{70}), v);
  EXPECT_EQ(cfg->functionTables->Bucket(3)->Count(), 1u);
  EXPECT_EQ(cfg->functionTables->Bucket(1)->Count(), 1u);
  EXPECT_EQ(cfg->functionTables->Lookup(reinterpret_cast<void*>(intptr_t{70})), v);
  EXPECT_EQ(cfg->functionTables->Lookup(reinterpret_cast<void*>(intptr_t{41})), nullptr);
}

}  // namespace
}  // namespace trt
