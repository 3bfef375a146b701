// If merging: diamond ifs that repeat one compare of the same values become
// one if, the code between them moving behind the later footer.
#include "backend/ir/dominator.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct IfMerging : CfgOptFixture {
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // An SSA-form move of def (or of nothing) appended to b, its input listed.
  IRInst* Move(Block* b, IRInst* def = nullptr) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->numOutputs = 1;
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    m->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    m->numInputs = def != nullptr ? 1 : 0;
    if (def != nullptr) m->SetParm(1, def, true, compiler);
    b->Append(*m);
    return m;
  }
  // h's condition becomes an IrCmp2 of a and b under the relation.
  IRInst* Condition(IfHeader* h, IRInst* a, IRInst* b, OpTables::RelOp rel = OpTables::RelOpLess) {
    if (h->condition != nullptr) h->condition->DListNode::Remove();
    IRInst* c = New(OpTables::IrCmp2);
    SetRelOp(c, rel);
    c->numInputs = 2;
    c->SetParm(1, a, true, compiler);
    c->SetParm(2, b, true, compiler);
    h->Append(*c);
    h->condition = c;
    return c;
  }
  std::vector<IfHeader*> ifs;
  Block* before = nullptr;
  std::vector<Block*> between;  // the plain block after each footer
  // n diamond ifs in a row, each then and else side holding one move.
  void Diamonds(int n) {
    Build([&] {
      before = g->current();
      for (int k = 0; k < n; ++k) {
        ifs.push_back(g->If());
        g->Else();
        g->EndIf();
        between.push_back(g->current());
      }
      g->EndMain();
    });
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    Build([&] { Dominator::Run(cfg); });
  }
  void Merge() {
    Build([&] { cfg->MergeIfStatements(); });
  }
};

TEST_F(IfMerging, EqualConditionsMerge) {
  Diamonds(2);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  Condition(ifs[0], a, b);
  Condition(ifs[1], a, b);
  IRInst* t0 = Move(ifs[0]->thenBlock, a);
  IRInst* e0 = Move(ifs[0]->elseBlock, b);
  IRInst* t1 = Move(ifs[1]->thenBlock, a);
  // Two values between the ifs, read only after the second.
  IRInst* m1 = Move(between[0], a);
  IRInst* m2 = Move(between[0], m1);
  Move(between[1], m2);
  Merge();
  EXPECT_EQ(t0->block, ifs[1]->thenBlock);
  EXPECT_EQ(e0->block, ifs[1]->elseBlock);
  // The earlier then side's move stands after the later's own.
  EXPECT_EQ(Insts(ifs[1]->thenBlock), (std::vector<IRInst*>{t1, t0}));
  EXPECT_TRUE(Insts(ifs[0]->thenBlock).empty());
  EXPECT_TRUE(Insts(ifs[0]->elseBlock).empty());
  // The code in between keeps its order behind the second footer.
  EXPECT_EQ(m1->block, between[1]);
  EXPECT_EQ(m2->block, between[1]);
  std::vector<IRInst*> after = Insts(between[1]);
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], m1);
  EXPECT_EQ(after[1], m2);
}

TEST_F(IfMerging, DifferentConditionsStay) {
  struct Case {
    const char* name;
    void (*change)(IRInst* c2, IRInst* between);
  };
  const Case cases[] = {
      {"swizzle", [](IRInst* c, IRInst*) { c->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u); }},
      {"negate", [](IRInst* c, IRInst*) { c->GetOperand(2)->flags |= kOperandNegate; }},
      {"absolute value", [](IRInst* c, IRInst*) { c->GetOperand(1)->flags |= kOperandAbs; }},
      {"relation", [](IRInst* c, IRInst*) { SetRelOp(c, OpTables::RelOpGreaterEqual); }},
      {"immovable code between", [](IRInst*, IRInst* m) { m->flags |= kInstStepOver; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ifs.clear();
    between.clear();
    Diamonds(2);
    IRInst* a = Move(before);
    IRInst* b = Move(before);
    Condition(ifs[0], a, b);
    IRInst* c2 = Condition(ifs[1], a, b);
    IRInst* t0 = Move(ifs[0]->thenBlock, a);
    IRInst* m = Move(between[0], a);
    Move(between[1], m);
    c.change(c2, m);
    Merge();
    EXPECT_EQ(t0->block, ifs[0]->thenBlock);
  }
}

// A value between the ifs that the second if reads ends the whole call.
TEST_F(IfMerging, ValueReadByTheLaterIfEndsTheCall) {
  Diamonds(2);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  Condition(ifs[0], a, b);
  Condition(ifs[1], a, b);
  IRInst* t0 = Move(ifs[0]->thenBlock, a);
  IRInst* m = Move(between[0], a);
  Move(ifs[1]->thenBlock, m);
  Merge();
  EXPECT_EQ(t0->block, ifs[0]->thenBlock);
  EXPECT_EQ(m->block, between[0]);
}

// Three equal ifs end up in the last one; the emptied ones are then
// removed as empty graphs.
TEST_F(IfMerging, ThreeIfsEndInTheLast) {
  Diamonds(3);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  std::vector<IRInst*> thens;
  for (IfHeader* h : ifs) {
    Condition(h, a, b);
    thens.push_back(Move(h->thenBlock, a));
    thens.back()->flags |= kInstRoot;
    cfg->AddToRootSet(thens.back());
  }
  Merge();
  for (IRInst* t : thens) EXPECT_EQ(t->block, ifs[2]->thenBlock);
  cfg->flags &= ~kCfgUseLists;
  Build([&] { cfg->RemoveEmptyGraphs(); });
  EXPECT_EQ(CountKind("IF_HEADER"), 1);
  EXPECT_TRUE(Listed(ifs[2]));
}

// ------------------------------------------------------------ conditional jumps

// while (...) { if (a) { if (b) break; x = ...; } else { y = ...; } }: the
// then side becomes the break itself, the inner if and the block after it go.
TEST_F(IfMerging, InnerConditionalBreakBecomesTheThenSide) {
  for (bool isContinue : {false, true}) {
    SCOPED_TRACE(isContinue);
    TearDown();
    SetUp();
    Numbering();
    IfHeader *h = nullptr, *inner = nullptr;
    Block *t = nullptr, *jump = nullptr, *x = nullptr, *e = nullptr, *it = nullptr, *ie = nullptr;
    IRInst* xWork = nullptr;
    IfFooter* innerFooter = nullptr;
    Build([&] {
      g->While();
      h = g->If();
      t = g->current();
      inner = g->If();
      it = g->current();
      jump = isContinue ? static_cast<Block*>(g->Continue()) : static_cast<Block*>(g->Break());
      innerFooter = g->EndIf();
      ie = inner->elseBlock;
      x = g->current();
      xWork = g->Write(4);
      g->Else();
      e = g->current();
      g->Write(5);
      g->EndIf();
      g->Break();
      g->EndLoop();
      g->EndMain();
    });
    ASSERT_NE(inner, nullptr);
    IRInst* innerCondition = inner->condition;
    const int level = static_cast<BreakOrContinueBlock*>(jump)->level;
    cfg->SimplifyConditionalBreakOrContinue(h);
    EXPECT_EQ(static_cast<BreakOrContinueBlock*>(jump)->level, level - 1);
    ASSERT_EQ(t->NumSuccessors(), 1u);
    EXPECT_EQ(t->GetSuccessor(0), jump);
    ASSERT_EQ(jump->NumPredecessors(), 1u);
    EXPECT_EQ(jump->GetPredecessor(0), t);
    ASSERT_EQ(e->NumSuccessors(), 1u);
    EXPECT_EQ(e->GetSuccessor(0), h->footer);
    ASSERT_EQ(h->footer->NumPredecessors(), 1u);
    EXPECT_EQ(h->footer->GetPredecessor(0), e);
    for (Block* gone : {static_cast<Block*>(inner), it, ie, static_cast<Block*>(innerFooter), x})
      EXPECT_FALSE(Listed(gone));
    EXPECT_FALSE(Alive(innerCondition));
    EXPECT_FALSE(Alive(xWork));
  }
}

TEST_F(IfMerging, OutputHooksAnswerTheirFirstArgument) {
  IfHeader* h = nullptr;
  Build([&] {
    h = g->If();
    g->EndIf();
  });
  EXPECT_EQ(OutputMergeIfStatements(h, nullptr, compiler), h);
  EXPECT_EQ(OutputMergeIfStatements1(h->thenBlock, h, nullptr, compiler), h->thenBlock);
}

}  // namespace
}  // namespace cfgopt
