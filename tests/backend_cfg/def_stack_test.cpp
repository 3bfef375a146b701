// The definitions a block pushes on the registers' SSA name stacks, and how
// they are undone and pushed again.
#include <gtest/gtest.h>

#include <vector>

#include "backend/opt/ssa/current_value.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct DefStackTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    scratch = compiler->MakeAp(Compiler::kScratchArena);
    b = AddBlock();
  }
  VRegInfo* Reg(int n) { return table()->FindOrCreate(O::kRegR, n, 0); }
  CurrentValue* Value(IRInst* i) { return new (scratch) CurrentValue(i, compiler); }
  CurrentValue* Value() { return Value(New(O::IrMovFloat)); }
  static std::vector<CurrentValue*> Stack(VRegInfo* r) {
    std::vector<CurrentValue*> v;
    for (uint32_t k = 0; k < r->nameStack->Count(); ++k) v.push_back((*r->nameStack)[k]);
    return v;
  }
  static std::vector<VRegInfo*> Regs(Block* blk) {
    std::vector<VRegInfo*> v;
    for (uint32_t k = 0; k < blk->defRegs->Count(); ++k) v.push_back((*blk->defRegs)[k]);
    return v;
  }
  static std::vector<IRInst*> Outs(Block* blk) {
    std::vector<IRInst*> v;
    for (uint32_t k = 0; k < blk->outDefs->Count(); ++k) v.push_back((*blk->outDefs)[k]);
    return v;
  }
  using S = std::vector<CurrentValue*>;
  Arena* scratch = nullptr;
  Block* b = nullptr;
};

TEST_F(DefStackTest, ASecondPushFromOneBlockReplacesTheTop) {
  VRegInfo* r = Reg(1);
  CurrentValue* v1 = Value();
  CurrentValue* v2 = Value();
  b->PushDefNode(r, v1);
  b->PushDefNode(r, v2);
  EXPECT_EQ(Regs(b), std::vector<VRegInfo*>{r});
  EXPECT_EQ(Stack(r), S{v2});
  // Another block pushes on top.
  Block* c = AddBlock();
  CurrentValue* v3 = Value();
  c->PushDefNode(r, v3);
  EXPECT_EQ(Stack(r), (S{v2, v3}));
}

TEST_F(DefStackTest, AddOutDefInstAfterPushDefNodeChangesNothing) {
  VRegInfo* r = Reg(1);
  VRegInfo* s = Reg(2);
  CurrentValue* v1 = Value();
  b->PushDefNode(r, v1);
  b->AddOutDefInst(r, Value());
  EXPECT_EQ(Regs(b), std::vector<VRegInfo*>{r});
  EXPECT_EQ(Outs(b), std::vector<IRInst*>{});
  EXPECT_EQ(Stack(r), S{v1});
  // A register not yet listed joins both lists and its stack.
  CurrentValue* v2 = Value();
  b->AddOutDefInst(s, v2);
  EXPECT_EQ(Regs(b), (std::vector<VRegInfo*>{r, s}));
  EXPECT_EQ(Outs(b), std::vector<IRInst*>{v2->inst});
  EXPECT_EQ(Stack(s), S{v2});
}

TEST_F(DefStackTest, PopsRestoreTheStacks) {
  VRegInfo* r = Reg(1);
  VRegInfo* s = Reg(2);
  Block* before = AddBlock();
  CurrentValue* older = Value();
  before->PushDefNode(r, older);
  CurrentValue* vr = Value();
  CurrentValue* vs = Value();
  b->PushDefNode(r, vr);
  b->PushDefNode(s, vs);
  AddBlock()->PopAllDefNodes();  // a block without definitions: nothing
  EXPECT_EQ(Stack(r), (S{older, vr}));
  b->PopAllDefNodes();
  EXPECT_EQ(Stack(r), S{older});
  EXPECT_EQ(Stack(s), S{});
  EXPECT_EQ(Regs(b), (std::vector<VRegInfo*>{r, s}));
  EXPECT_EQ(r->lastPushBlock, -1);
  EXPECT_EQ(r->lastPushCaller, -1);
  // The next push from the same block is a real push again.
  CurrentValue* again = Value();
  b->PushDefNode(r, again);
  EXPECT_EQ(Stack(r), (S{older, again}));
}

TEST_F(DefStackTest, CollectOutDefInstsTakesTheTopsInRegisterOrder) {
  VRegInfo* regs[3] = {Reg(3), Reg(1), Reg(2)};
  IRInst* ends[3];
  for (int k = 0; k < 3; ++k) {
    CurrentValue* v = Value();
    ends[k] = v->inst;
    b->PushDefNode(regs[k], v);
  }
  b->outDefs->Append(New(O::IrMovFloat));  // whatever it held before
  b->CollectOutDefInsts();
  EXPECT_EQ(Outs(b), (std::vector<IRInst*>{ends[0], ends[1], ends[2]}));
}

TEST_F(DefStackTest, PushOutDefInstsPushesTheRecordedEndValues) {
  VRegInfo* r = Reg(1);
  VRegInfo* s = Reg(2);
  IRInst* phi = New(O::IrPhi);
  CurrentValue* own = Value(phi);
  phi->SetValueData(0, own);
  // The value that flowed into the phi from one caller stays recorded, but
  // is not what the register holds at the block's end.
  SetPhiIncomingValue(phi, Value());
  IRInst* mov = New(O::IrMovFloat);
  b->PushDefNode(r, own);
  b->PushDefNode(s, Value(mov));
  b->CollectOutDefInsts();
  b->PopAllDefNodes();
  ASSERT_EQ(Stack(r), S{});
  ASSERT_FALSE(Run([&] { b->PushOutDefInsts(); }).jumped);
  // The phi's own record, not a new one; a new record for mov.
  EXPECT_EQ(Stack(r), S{own});
  ASSERT_EQ(Stack(s).size(), 1u);
  EXPECT_EQ(Stack(s)[0]->inst, mov);
}

TEST_F(DefStackTest, MissingEndValuesFail) {
  // A register pushed after the last collection has no recorded end value.
  VRegInfo* r = Reg(1);
  b->PushDefNode(r, Value());
  b->CollectOutDefInsts();
  b->PushDefNode(Reg(2), Value());
  vxtest::JumpResult push = Run([&] { b->PushOutDefInsts(); });
  EXPECT_TRUE(push.jumped);
  EXPECT_EQ(push.code, 1);
  // A register whose stack is empty has no value at the block's end.
  compiler->resultCode = 0;
  b->PopAllDefNodes();
  vxtest::JumpResult collect = Run([&] { b->CollectOutDefInsts(); });
  EXPECT_TRUE(collect.jumped);
  EXPECT_EQ(collect.code, 1);
}

}  // namespace
