// Removal of empty graphs: ifs and loops that compute nothing, counting while
// loops that nobody reads, empty plain blocks, and the inversion of an if
// whose then side is empty.
#include <string>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct EmptyGraphRemoval : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    Numbering();
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  void Remove() {
    Build([&] { cfg->RemoveEmptyGraphs(); });
  }
  int Headers() { return CountKind("IF_HEADER") + CountKind("REP_HEADER") + CountKind("LOOP_HEADER"); }
  // An SSA-form instruction of op writing channel x of a temporary, reading
  // the given definitions.
  IRInst* Ssa(OpTables::Op op, IRInst* a = nullptr, IRInst* b = nullptr) {
    IRInst* m = New(op);
    m->numOutputs = 1;
    m->numInputs = b != nullptr ? 2 : (a != nullptr ? 1 : 0);
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    m->operands[0].swizzle = ScalarMask[0];
    if (a != nullptr) m->GetOperand(1)->parm = a;
    if (b != nullptr) m->GetOperand(2)->parm = b;
    return m;
  }
};

TEST_F(EmptyGraphRemoval, RegionsThatComputeNothingGo) {
  struct Case {
    const char* name;
    bool stays;
    void (*build)(vxtest::CfgBuilder&, IRInst*);
  };
  const Case cases[] = {
      {"empty if", false, [](vxtest::CfgBuilder& g, IRInst*) {
         g.If();
         g.Else();
         g.EndIf();
       }},
      {"nested empty ifs", false, [](vxtest::CfgBuilder& g, IRInst*) {
         g.If();
         g.If();
         g.EndIf();
         g.EndIf();
       }},
      {"if with a write", true, [](vxtest::CfgBuilder& g, IRInst*) {
         g.If();
         g.Write(2);
         g.EndIf();
       }},
      {"if with something in its footer", true, [](vxtest::CfgBuilder& g, IRInst* phi) {
         g.If();
         IfFooter* f = g.EndIf();
         f->Append(*phi);
       }},
      {"if with a break of the loop around it", true, [](vxtest::CfgBuilder& g, IRInst*) {
         g.Rep(3);
         g.Write(2);
         g.If();
         g.Break();
         g.EndIf();
         g.EndLoop();
       }},
      {"loop whose own break is all it holds", false, [](vxtest::CfgBuilder& g, IRInst*) {
         g.Rep(3);
         g.If();
         g.Break();
         g.EndIf();
         g.EndLoop();
       }},
      {"if around an inlined function's end", true, [](vxtest::CfgBuilder& g, IRInst*) {
         g.If();
         g.EndInlined(1);
         g.EndIf();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    compiler->SetOptFlag(57);
    IRInst* phi = New(OpTables::IrPhi);
    Build([&] {
      g->Write(1);
      c.build(*g, phi);
      g->Write(3);
      g->EndMain();
    });
    int before = Headers();
    ASSERT_GE(before, 1);
    Remove();
    if (c.stays) {
      EXPECT_GE(Headers(), 1);
    } else {
      EXPECT_EQ(Headers(), 0);
      // What is left is one straight line of plain blocks.
      EXPECT_EQ(CountKind("IF_FOOTER") + CountKind("LOOP_FOOTER") + CountKind("POST_LOOP_FOOTER"), 0);
    }
    EXPECT_EQ(Check(false), "");
  }
}

// A region with a call stays.
TEST_F(EmptyGraphRemoval, CallsStay) {
  Build([&] {
    SubrEntryBlock* e = g->Subroutine(1);
    g->If();
    g->Call(e);
    g->EndIf();
    g->EndMain();
    g->BeginSubroutine(e);
    g->EndSubroutine(e);
  });
  Remove();
  EXPECT_EQ(CountKind("IF_HEADER"), 1);
}

// Empty plain blocks between the entry block, plain blocks and the exit
// block disappear.
TEST_F(EmptyGraphRemoval, EmptyPlainBlocksGo) {
  Block* a = nullptr;
  Block* c = nullptr;
  Block* d = nullptr;
  Build([&] {
    a = g->current();  // empty, after the entry block
    c = new (ir) Block(compiler);
    cfg->InsertAfter(*a, *c);
    Block::MakePredAndSuccEdge(a, c);
    IRInst* m = g->Write(2);
    m->DListNode::Remove();
    cfg->BUAndDAppendValidate(m, c);
    m->flags |= kInstRoot;
    cfg->AddToRootSet(m);
    d = new (ir) Block(compiler);
    cfg->InsertAfter(*c, *d);
    Block::MakePredAndSuccEdge(c, d);
    Block::MakePredAndSuccEdge(d, cfg->exitBlock);
  });
  Remove();
  EXPECT_FALSE(Listed(a));
  EXPECT_FALSE(Listed(d));
  ASSERT_TRUE(Listed(c));
  EXPECT_EQ(SuccessorAt(cfg->entryBlock, 0), c);
  EXPECT_EQ(SuccessorAt(c, 0), cfg->exitBlock);
}

// An if with an empty then side and a busy else side is inverted.
TEST_F(EmptyGraphRemoval, EmptyThenSideIsInverted) {
  ASSERT_TRUE(compiler->OptFlagIsOn(43));
  IfHeader* h;
  IRInst* w;
  Build([&] {
    h = g->If();
    g->Else();
    w = g->Write(2);
    w->flags |= kInstRoot;  // kept by the dead-code elimination after a change
    cfg->AddToRootSet(w);
    g->EndIf();
    g->EndMain();
  });
  Remove();
  ASSERT_EQ(CountKind("IF_HEADER"), 1);
  EXPECT_EQ(w->block, h->thenBlock);
  EXPECT_EQ(SuccessorAt(h, 0), h->thenBlock);
  EXPECT_EQ(SuccessorAt(h->elseBlock, 0), h->footer);
  EXPECT_TRUE(h->elseBlock->insts.Length() == 2u);
}

// A while loop that only counts: its phi (read by the exit test and the
// increment) and the increment (read by the phi) are all it computes.
TEST_F(EmptyGraphRemoval, CountingWhileLoops) {
  struct Case {
    const char* name;
    bool goes;
    int phiUses;          // besides the compare and the increment
    bool testOtherValue;  // the compare reads something else
  };
  const Case cases[] = {
      {"counter only", true, 0, false},
      {"counter read after the loop", false, 1, false},
      {"test of another value", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LoopHeader* l;
    Block *before, *incBlock;
    IfHeader* h;
    IRInst* init = Ssa(OpTables::IrMovFloat);
    IRInst* other = Ssa(OpTables::IrMovFloat);
    IRInst* phi = Ssa(OpTables::IrPhi);
    IRInst* inc = Ssa(OpTables::IrAdd, phi, init);
    IRInst* cmp = New(OpTables::IrCmp2);
    cmp->numInputs = 2;
    cmp->GetOperand(1)->parm = c.testOtherValue ? other : phi;
    cmp->GetOperand(2)->parm = init;
    Build([&] {
      before = g->current();
      l = g->While();
      h = g->If(cmp);
      g->Break();
      g->Else();
      incBlock = g->current();
      g->EndIf();
      g->EndLoop();
      g->EndMain();
    });
    cfg->flags |= kCfgSsaForm;
    before->Append(*init);
    before->Append(*other);
    phi->numInputs = 2;
    phi->GetOperand(1)->parm = init;
    phi->GetOperand(2)->parm = inc;
    l->InsertAfterPhis(*phi);
    incBlock->Append(*inc);
    phi->useCount = 2 + c.phiUses;
    inc->useCount = 1;
    bool goes = false;
    Build([&] { goes = cfg->WhileLoopCanBeRemoved(l); });
    EXPECT_EQ(goes, c.goes);
    if (!c.goes) continue;
    Remove();
    EXPECT_EQ(CountKind("LOOP_HEADER") + CountKind("IF_HEADER"), 0);
    EXPECT_FALSE(Alive(inc));
    EXPECT_FALSE(Alive(phi));
  }
}

// Dead code left by a removal is cleaned once the walks are done (option
// 23); a walk that removes nothing runs no dead-code elimination.
TEST_F(EmptyGraphRemoval, DeadCodeEliminationFollowsARemoval) {
  struct Case {
    bool emptyIf, flag23, deadStays;
  };
  for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.emptyIf << c.flag23);
    TearDown();
    SetUp();
    if (c.flag23) {
      compiler->SetOptFlag(23);
      compiler->target->SetOptFlag(23);
    } else {
      compiler->ResetOptFlag(23);
    }
    IRInst* dead = nullptr;
    Build([&] {
      dead = g->Write(9);  // read by nothing, no root
      if (c.emptyIf) {
        g->If();
        g->EndIf();
      }
      IRInst* kept = g->Write(2);
      cfg->AddToRootSet(kept);
      g->EndMain();
    });
    Remove();
    EXPECT_EQ(Alive(dead), c.deadStays);
  }
}

// A removed region must be followed by a block to go on with: a footer that
// leads straight into another header breaks the canonical shape, and the
// pass fails with code 1 instead of walking on from nothing.
TEST_F(EmptyGraphRemoval, NoBlockToContinueWithFailsWithCodeOne) {
  IfFooter* f = nullptr;
  Build([&] {
    g->If();
    g->Else();
    f = g->EndIf();
    g->If();
    g->Write(2);
    g->EndIf();
    g->EndMain();
  });
  Block* between = SuccessorAt(f, 0);
  ASSERT_NE(between, nullptr);
  Block* next = SuccessorAt(between, 0);
  ASSERT_TRUE(next != nullptr && next->IsIfHeader());
  between->SpliceCleanly(f, next);
  auto r = Run([&] { cfg->RemoveEmptyGraphs(); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

}  // namespace
}  // namespace cfgopt
