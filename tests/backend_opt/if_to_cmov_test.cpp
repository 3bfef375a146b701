// If to conditional move: the coherence marks and the conversion of a small
// diamond into selects in front of the if.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/opt/peephole/if_to_cmov.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// p -> h -> {t, e} -> f; the values the sides move are made in p.
struct IfToCmov : OptFixture {
  // The base SetUp runs first because Graph() reads cfg, compiler, ir, entry and exit.
  void SetUp() override {
    OptFixture::SetUp();
    Graph();
  }
  // A fresh shader holding the graph.
  void Fresh() {
    NewShader(1);
    Graph();
  }
  // The diamond is described twice and both must agree: the header's then, else and footer links,
  // and the block edges. Edge(t, f) comes before Edge(e, f), the same order in which Select()
  // lists the phi's inputs.
  void Graph() {
    cfg->flags |= kCfgSsaForm;
    p = AddBlock();
    // Instructions put without a block go to frag, so Value() and Lit() land in p, ahead of the
    // if.
    frag = p;
    h = AddBlock(new (ir) IfHeader(compiler, false));
    t = AddBlock();
    e = AddBlock();
    f = AddBlock(new (ir) IfFooter(compiler));
    h->thenBlock = t;
    h->elseBlock = e;
    h->footer = f;
    f->header = h;
    Edge(entry, p);
    Edge(p, h);
    Edge(h, t);
    Edge(h, e);
    Edge(t, f);
    Edge(e, f);
    Edge(f, exit);
  }
  IRInst* Condition(O::Op op, std::initializer_list<IRInst*> reads, OpTables::RelOp r = O::RelOpEqual) {
    IRInst* c = Put(op, reads, h);
    SetRelOp(c, r);
    h->condition = c;
    // The one-input compare is entered as a root; the conversion is later expected to clear both
    // flags.
    if (op == O::IrCmp1D) {
      c->flags |= kInstRoot | kInstStepOver;
      cfg->AddToRootSet(c);
    }
    return c;
  }
  // A footer phi of a then-side and an else-side move of the given values.
  IRInst* Select(IRInst* thenValue, IRInst* elseValue) {
    // The then move is phi input 1 and the else move input 2; the tests rely on this order to tell
    // the sides apart.
    IRInst* a = Put(O::IrMovFloat, {thenValue}, t);
    IRInst* b = Put(O::IrMovFloat, {elseValue}, e);
    IRInst* phi = Put(O::IrPhi, {a, b}, f);
    phi->numInputs = 2;
    return phi;
  }
  // Each call takes a new walk number, so visits recorded by an earlier walk over the same graph
  // do not count. A failed ASSERT here leaves the helper but not the calling test.
  void Mark() {
    stack<IRInst*>* work = stack<IRInst*>::Create(compiler->arenas[Compiler::kScratchArena]);
    ASSERT_FALSE(Run([&] { CheckForCoherence(h, work, ++cfg->walkNumber); }).jumped);
  }
  void Convert() { ASSERT_FALSE(Run([&] { ConsiderConvertToCmov(h, cfg, compiler); }).jumped); }
  size_t Count(Block* b) { return Insts(b).size(); }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  IRInst* Interpolant() {
    IRInst* i = Put(O::IrLoadInterp, {});
    return i;
  }
  IRInst* Fetch(Block* in) { return Put(O::IrFetchTextureMap, {Value()}, in); }

  Block* p = nullptr;
  IfHeader* h = nullptr;
  Block* t = nullptr;
  Block* e = nullptr;
  IfFooter* f = nullptr;
};

TEST_F(IfToCmov, TheMarksFollowWhatFeedsTheCondition) {
  struct Case {
    const char* name;
    bool fetch;
    bool fetchInThen;
    uint32_t mark;
  } cases[] = {
      {"an interpolant alone keeps the branch", false, false, kBlockKeepBranch},
      {"an interpolant and a fetch diverge", true, false, kBlockDivergentCondition},
      {"a fetch inside the then side keeps the branch", true, true, kBlockKeepBranch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one header, so the marks of the case before must be cleared or they would
    // show up in this one.
    h->flags &= ~(kBlockKeepBranch | kBlockDivergentCondition);
    IRInst* in = Interpolant();
    IRInst* other = c.fetch ? Fetch(p) : Lit(0.5f);
    // The fetch reaches the compare through an add.
    IRInst* sum = Put(O::IrAddFloat, {other, Lit(1.0f)});
    Condition(O::IrCmp2, {in, sum});
    IRInst* side = c.fetchInThen ? Fetch(t) : nullptr;
    Mark();
    EXPECT_EQ(h->flags & (kBlockKeepBranch | kBlockDivergentCondition), c.mark);
    // Empties the then side again, so that a fetch left behind cannot decide the mark of a case
    // added after this one.
    if (side != nullptr) side->RemoveFromBlock();
  }
}

// The diamond has the plain two-move shape that converts elsewhere, so the keep-branch mark is
// what stops it. Mark() has to run before Convert() for that reason.
TEST_F(IfToCmov, AKeptBranchIsNeverConverted) {
  Condition(O::IrCmp2, {Interpolant(), Lit(0.5f)});
  IRInst* phi = Select(Value(), Value());
  Mark();
  ASSERT_NE(h->flags & kBlockKeepBranch, 0u);
  Convert();
  EXPECT_TRUE(IsOp(phi, O::IrPhi));
  EXPECT_EQ(phi->block, static_cast<Block*>(f));
}

TEST_F(IfToCmov, ACompareOfTwoValuesBecomesASetAndTheirSelectInFrontOfTheIf) {
  IRInst* x = Value();
  IRInst* y = Value();
  IRInst* cond = Condition(O::IrCmp2, {x, y}, O::RelOpGreater);
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* phi = Select(a, b);
  // The moves are fetched before Convert(), which rewrites the phi in place: afterwards its input
  // 1 is the compare.
  IRInst* thenMove = phi->GetParm(1);
  IRInst* elseMove = phi->GetParm(2);
  IRInst* after = Put(O::IrMovFloat, {phi}, f);
  Convert();
  EXPECT_EQ(cond->block, p);
  EXPECT_TRUE(IsOp(phi, O::IrCndEFloat));
  EXPECT_EQ(phi->block, p);
  // Yields operand 1 (the then value) when the set is non-zero.
  EXPECT_EQ(phi->GetParm(1), cond);
  // All four channels test x of the set, so one scalar result picks the whole vector.
  EXPECT_EQ(phi->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 0, 0, 0));
  // The select takes operand 2 at zero and operand 3 otherwise, hence else before then. With x = 3
  // and y = 1 the set is non-zero and a is taken; with x = 1 and y = 3 it is zero and b is taken.
  EXPECT_EQ(phi->GetParm(2), elseMove);
  EXPECT_EQ(phi->GetParm(3), thenMove);
  EXPECT_EQ(thenMove->block, p);
  EXPECT_EQ(elseMove->block, p);
  EXPECT_EQ(after->block, p) << "a footer instruction follows the select";
  EXPECT_EQ(p->exitInst->prev, static_cast<DListLink*>(after));
  EXPECT_EQ(Count(t), 0u);
  EXPECT_EQ(Count(e), 0u);
  EXPECT_EQ(Count(f), 0u);
}

// With one input the select can test the value itself against zero, without a set. For v = 0,
// equal takes the then value and not equal the else value, so the two relations differ just in
// operand order. A zero test cannot express greater.
TEST_F(IfToCmov, AOneInputCompareSelectsOnZeroForEqualAndNotEqualOnly) {
  struct Case {
    const char* name;
    OpTables::RelOp relation;
    bool converts;
    bool thenFirst;  // the select's operand 2 (taken at zero) is the then value
  } cases[] = {
      {"equal: the then value at zero", O::RelOpEqual, true, true},
      {"not equal: the then value at non-zero", O::RelOpNotEqual, true, false},
      {"greater", O::RelOpGreater, false, false},
      {"integer equal", O::RelOpIntEqual, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A conversion moves instructions and changes flags, so each case starts from a new shader.
    Fresh();
    IRInst* v = Value();
    IRInst* cond = Condition(O::IrCmp1D, {v}, c.relation);
    // Reading y instead of x shows that the select takes over the compare's own swizzle.
    cond->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    IRInst* phi = Select(Value(), Value());
    IRInst* thenMove = phi->GetParm(1);
    IRInst* elseMove = phi->GetParm(2);
    Convert();
    if (!c.converts) {
      EXPECT_TRUE(IsOp(phi, O::IrPhi));
      // A refused case leaves the then move in its side and the compare a root.
      EXPECT_EQ(Count(t), 1u);
      EXPECT_NE(cond->flags & kInstRoot, 0u);
      continue;
    }
    ASSERT_TRUE(IsOp(phi, O::IrCndEFloat));
    EXPECT_EQ(phi->GetParm(1), v);
    EXPECT_EQ(phi->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
    EXPECT_EQ(phi->GetParm(2), c.thenFirst ? thenMove : elseMove);
    EXPECT_EQ(phi->GetParm(3), c.thenFirst ? elseMove : thenMove);
    EXPECT_EQ(cond->block, static_cast<Block*>(h)) << "the compare stays, no longer a root";
    EXPECT_EQ(cond->flags & (kInstRoot | kInstStepOver), 0u);
  }
}

// Each case takes a diamond that would convert and spoils one thing. The lambdas capture nothing,
// as the function pointer type demands, so the fixture is passed in as s.
TEST_F(IfToCmov, WhatBlocksTheConversion) {
  struct Case {
    const char* name;
    void (*spoil)(IfToCmov* s, IRInst* phi);
  } cases[] = {
      {"an extra instruction in a side", [](IfToCmov* s, IRInst*) { s->Put(O::IrMovFloat, {s->Value()}, s->t); }},
      {"a move with two readers",
       [](IfToCmov* s, IRInst* phi) { s->Put(O::IrMovFloat, {phi->GetParm(1)}, s->f); }},
      {"a phi input made in the header",
       [](IfToCmov* s, IRInst* phi) {
         // The else move is taken out first, which leaves e empty; what remains wrong is that the
         // phi input is defined in h.
         phi->GetParm(2)->RemoveFromBlock();
         IRInst* x = s->Put(O::IrMovFloat, {s->Value()}, s->h);
         phi->SetOperand(2, x, s->compiler);
       }},
      {"a negated move", [](IfToCmov*, IRInst* phi) { phi->GetParm(1)->GetOperand(1)->flags |= kOperandNegate; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Condition(O::IrCmp2, {Value(), Value()}, O::RelOpGreater);
    IRInst* phi = Select(Value(), Value());
    c.spoil(this, phi);
    Convert();
    EXPECT_TRUE(IsOp(phi, O::IrPhi));
    EXPECT_EQ(phi->block, static_cast<Block*>(f));
    // The compare must be unchanged too: a refusal may not leave it already turned into a set.
    EXPECT_TRUE(IsOp(h->condition, O::IrCmp2));
  }
}

}  // namespace

namespace {

using namespace opttest;

// The coherence marks come from the rewrite phase's use-list part, which
// option flag 25 gates.
TEST_F(IfToCmov, WithFlag25OffTheRewritePhaseMarksNothing) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "flag 25 on" : "flag 25 off");
    Fresh();
    // The flag is written in both cases, so the result does not depend on its default.
    if (on) compiler->SetOptFlag(25);
    else compiler->ResetOptFlag(25);
    Condition(O::IrCmp2, {Interpolant(), Lit(0.5f)});
    // Runs the whole rewrite phase instead of calling the marking directly as Mark() does, because
    // the gate sits in the phase.
    ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
    EXPECT_EQ(h->flags & (kBlockKeepBranch | kBlockDivergentCondition), on ? kBlockKeepBranch : 0u);
  }
}

}  // namespace
