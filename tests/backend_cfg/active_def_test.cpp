// Active definitions: the value of a register that reaches a block during
// renaming, with the entry phis and callee definitions that carry temporaries
// into and out of subroutine calls.
//
// The fixture's program: the main body m calls subroutine S twice (call1 then
// after1, call2 then after2); S's body is the block sb.
#include <gtest/gtest.h>

#include <vector>

#include "backend/opt/ssa/current_value.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct ActiveDefTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    entry->functionEntry = entry;
    exit->functionEntry = entry;
    m = Main(NewBlock());
    call1 = Main(new (ir) CallBlock(compiler));
    after1 = Main(NewBlock());
    call2 = Main(new (ir) CallBlock(compiler));
    after2 = Main(NewBlock());
    s = Subroutine();
    sb = In(s, NewBlock());
    Edge(entry, m);
    Calls(m, call1, s, after1);
    Calls(after1, call2, s, after2);
    Edge(after2, exit);
    ASSERT_FALSE(Run([&] { t = table()->FindOrCreate(O::kRegR, 1, 0); }).jumped);
  }

  template <class B>
  B* Main(B* b) {
    b->functionEntry = entry;
    return b;
  }
  SubrEntryBlock* Subroutine() {
    SubrEntryBlock* e = new (ir) SubrEntryBlock(compiler);
    e->functionEntry = e;
    return e;
  }
  Block* In(SubrEntryBlock* e, Block* b) {
    b->functionEntry = e;
    return b;
  }
  // from -> call -> (callee, returnTo); the call is the callee's next caller.
  static void Calls(Block* from, CallBlock* call, SubrEntryBlock* callee, Block* returnTo) {
    Edge(from, call);
    Edge(call, callee);
    Edge(call, returnTo);
    call->calleeEntry = callee;
    callee->callers->Append(call);
  }
  // Renaming walks the callee's body through its k-th caller.
  static void Walk(SubrEntryBlock* e, int k, std::vector<Block*> body) {
    for (uint32_t i = 0; i < e->callers->Count(); ++i) (*e->callers)[i]->active = static_cast<uint8_t>(i == static_cast<uint32_t>(k));
    e->callerIndex = k;
    for (Block* b : body) b->callerIndex = k;
  }
  // A move defining t in b, pushed as t's current value.
  CurrentValue* Define(Block* b, VRegInfo* r) {
    IRInst* i = New(O::IrMovFloat);
    b->Append(*i);
    i->operands[0].reg = r;
    CurrentValue* v = new (compiler->arenas[Compiler::kScratchArena]) CurrentValue(i, compiler);
    b->PushDefNode(r, v);
    return v;
  }
  CurrentValue* Ask(Block* b, VRegInfo* r = nullptr) {
    CurrentValue* v = nullptr;
    auto res = Run([&] { v = (r != nullptr ? r : t)->GetActiveDef(b, compiler); });
    EXPECT_FALSE(res.jumped) << res.code;
    return v;
  }
  int Count(Block* b, O::Op op) {
    int n = 0;
    for (IRInst* i : Insts(b)) n += i->opInfo->opcode == static_cast<uint32_t>(op);
    return n;
  }
  static IRInst* First(Block* b) { return static_cast<IRInst*>(static_cast<DListNode*>(b->entryInst->next)); }

  Block* m = nullptr;
  CallBlock* call1 = nullptr;
  Block* after1 = nullptr;
  CallBlock* call2 = nullptr;
  Block* after2 = nullptr;
  SubrEntryBlock* s = nullptr;
  Block* sb = nullptr;
  VRegInfo* t = nullptr;
};

TEST_F(ActiveDefTest, BothCallsOfASubroutineFillOneEntryPhi) {
  CurrentValue* outer = Define(m, t);
  Walk(s, 0, {sb});
  CurrentValue* first = Ask(sb);
  ASSERT_NE(first, nullptr);
  IRInst* phi = first->inst;
  EXPECT_EQ(phi->opInfo->opcode, O::IrPhi);
  EXPECT_EQ(First(s), phi);
  EXPECT_EQ(phi->numInputs, 2);
  EXPECT_EQ(phi->GetParm(1), outer->inst);
  EXPECT_EQ(phi->GetParm(2), nullptr);
  EXPECT_EQ(phi->operands[0].reg, t);
  EXPECT_EQ(phi->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_TRUE(Holds(t->defs, phi));
  EXPECT_EQ(PhiIncomingValue(phi), outer);
  EXPECT_EQ(PhiSourceValue(phi, 1), outer);
  // The phi's value is current inside the body.
  EXPECT_EQ(Ask(sb), first);

  // Leaving the body pops its definitions; the second call fills source 2.
  s->PopAllDefNodes();
  Walk(s, 1, {sb});
  CurrentValue* second = Ask(sb);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->inst, phi);
  EXPECT_EQ(phi->GetParm(2), outer->inst);
  EXPECT_EQ(Count(s, O::IrPhi), 1);
}

TEST_F(ActiveDefTest, APhiOfAnotherRegisterInFrontMeansANewPhi) {
  CurrentValue* outer = Define(m, t);
  VRegInfo* u = nullptr;
  ASSERT_FALSE(Run([&] { u = table()->FindOrCreate(O::kRegR, 2, 0); }).jumped);
  Define(m, u);
  Walk(s, 0, {sb});
  IRInst* phiT = Ask(sb)->inst;
  IRInst* phiU = Ask(sb, u)->inst;
  EXPECT_EQ(First(s), phiU);
  s->PopAllDefNodes();
  Walk(s, 1, {sb});
  IRInst* phiT2 = Ask(sb)->inst;
  EXPECT_NE(phiT2, phiT);
  EXPECT_EQ(First(s), phiT2);
  EXPECT_EQ(phiT2->GetParm(1), nullptr);
  EXPECT_EQ(phiT2->GetParm(2), outer->inst);
  EXPECT_EQ(phiT->GetParm(2), nullptr);
}

TEST_F(ActiveDefTest, AValueFromTheBodyReachesTheReturnPointThroughACalleeDefinition) {
  Walk(s, 0, {sb});
  CurrentValue* inner = Define(sb, t);
  // While the call is walked the value is current as it is.
  Block* sb2 = In(s, NewBlock());
  sb2->callerIndex = 0;
  EXPECT_EQ(Ask(sb2), inner);
  EXPECT_EQ(Count(after1, O::IrCalleeDef), 0);

  // After the call: one callee definition at the start of the return point.
  call1->active = 0;
  CurrentValue* after = Ask(after1);
  ASSERT_NE(after, nullptr);
  IRInst* def = after->inst;
  EXPECT_EQ(def->opInfo->opcode, O::IrCalleeDef);
  EXPECT_EQ(First(after1), def);
  EXPECT_EQ(Count(after1, O::IrCalleeDef), 1);
  EXPECT_EQ(def->GetParm(1), inner->inst);
  EXPECT_EQ(def->operands[0].reg, t);
  EXPECT_EQ(def->operands[0].regNum, static_cast<int32_t>(def->id));
  EXPECT_EQ(def->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_TRUE(Holds(t->defs, def));
  EXPECT_EQ(Ask(after1), after);  // now on the stack
  EXPECT_EQ(Count(after1, O::IrCalleeDef), 1);
}

TEST_F(ActiveDefTest, ACallWithoutAReturnPointFails) {
  CallBlock* lonely = Main(new (ir) CallBlock(compiler));
  SubrEntryBlock* e = Subroutine();
  Block* body = In(e, NewBlock());
  Edge(m, lonely);
  Edge(lonely, e);
  lonely->calleeEntry = e;
  e->callers->Append(lonely);
  Walk(e, 0, {body});
  Define(body, t);
  lonely->active = 0;
  auto r = Run([&] { t->GetActiveDef(after1, compiler); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(ActiveDefTest, NestedSubroutinesChainTheirPhis) {
  // S calls S2 from its body: main -> call1 -> S -> inner call -> S2 -> ib.
  CallBlock* innerCall = new (ir) CallBlock(compiler);
  In(s, innerCall);
  Block* back = In(s, NewBlock());
  SubrEntryBlock* s2 = Subroutine();
  Block* ib = In(s2, NewBlock());
  Calls(sb, innerCall, s2, back);
  CurrentValue* outer = Define(m, t);
  Walk(s, 0, {sb, innerCall, back});
  Walk(s2, 0, {ib});
  CurrentValue* v = Ask(ib);
  ASSERT_NE(v, nullptr);
  IRInst* p2 = v->inst;
  EXPECT_EQ(First(s2), p2);
  IRInst* p1 = First(s);
  ASSERT_EQ(p1->opInfo->opcode, O::IrPhi);
  EXPECT_EQ(p1->GetParm(1), outer->inst);
  EXPECT_EQ(p2->GetParm(1), p1);
  EXPECT_EQ(PhiIncomingValue(p2)->inst, p1);
  EXPECT_EQ(PhiIncomingValue(p1), outer);
}

TEST_F(ActiveDefTest, ARegisterWithoutDefinitionGetsItsInitialisationCode) {
  VRegInfo* c = nullptr;
  ASSERT_FALSE(Run([&] { c = table()->FindOrCreate(O::kRegC, 3, 0); }).jumped);
  const uint32_t defs = c->defs->Count();
  CurrentValue* v = Ask(sb, c);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->inst->opInfo->opcode, O::IrLoadConst);
  EXPECT_EQ(v->inst->block, entry);
  EXPECT_EQ(c->defs->Count(), defs + 1);
  EXPECT_EQ(Ask(m, c), v);
  EXPECT_EQ(c->defs->Count(), defs + 1);
  // A temporary read first in the main program gets the shared value.
  CurrentValue* tv = Ask(m);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->inst, cfg->tempInitInst);
}

TEST_F(ActiveDefTest, APhiWithNothingBelowFallsBackToTheInitialValue) {
  // The only value of t is the phi of S's first call; asked through the
  // second call before that call made its own, the value that reaches is the
  // one before every definition.
  Define(m, t);
  Walk(s, 0, {sb});
  CurrentValue* phiValue = Ask(sb);
  t->nameStack->Remove(0);  // only the phi is left
  ASSERT_EQ(t->nameStack->Count(), 1u);
  Walk(s, 1, {sb});
  call2->active = 0;  // not walked: the phi's current call is not active
  CurrentValue* v = Ask(after2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->inst, cfg->tempInitInst);
  // The initial value went below the phi, which stays on top.
  ASSERT_EQ(t->nameStack->Count(), 2u);
  EXPECT_EQ((*t->nameStack)[1], phiValue);
  bool listed = false;
  for (uint32_t k = 0; k < entry->defRegs->Count(); ++k) listed = listed || (*entry->defRegs)[k] == t;
  EXPECT_TRUE(listed);
}

}  // namespace
