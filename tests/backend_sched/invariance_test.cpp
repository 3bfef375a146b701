// Invariance marking over hand-built control flow (dominator parents and
// function entries set by hand).
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Builds small control flow graphs by hand, runs `MarkInstsAffectingInvariants` on them and checks
// which instructions get `kInstInvariant` and which blocks get `kBlockInvariant`. Marking starts
// from an export in the root set or from a member of the invariant set, then works back through
// operands and through the conditions that decide whether a block runs. Dominator parents,
// exit-dominance flags and edges are plain inputs here, so a test has to set them before it calls
// `Mark`.
bool Marked(const IRInst* i) { return (i->flags & kInstInvariant) != 0; }

struct SchedCoreInvariance : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    Kind(0);
  }
  // Sets the dominator parent but makes no edges; those come from `Chain` and `Edge`. The function
  // entry defaults to the main one, so subroutine blocks must overwrite it afterwards.
  template <class B = Block>
  B* Add(Block* parent, B* b = nullptr) {
    b = AddBlock<B>(b);
    b->domParent = parent;
    b->functionEntry = entry;
    return b;
  }
  IRInst* Position(IRInst* value) {
    IRInst* e = Export(O::kRegEP, 0, value);
    // The export has no reader, so the root set is what makes it a starting point.
    cfg->AddToRootSet(e);
    return e;
  }
  vxtest::JumpResult Mark() { return Run([&] { cfg->MarkInstsAffectingInvariants(); }); }
};

TEST_F(SchedCoreInvariance, APositionWrittenInsideAnIfMarksTheConditionAndItsFeeders) {
  entry->functionEntry = entry;
  exit->domParent = entry;
  IRInst* x = Value(entry);
  IRInst* cond = Op(entry, O::IrSetGEFloat, {x, x});
  IfHeader* h = Add<IfHeader>(entry, new (ir) IfHeader(compiler, false));
  h->condition = cond;
  Block* t = Add(h);
  Block* e = Add(h);
  Block* f = Add(h);
  // `entry`, `h`, `f` and `exit` lie on both paths; `t` and `e` stay unflagged because each runs
  // on one side of the branch.
  entry->flags |= kBlockDominatesExit;
  h->flags |= kBlockDominatesExit;
  f->flags |= kBlockDominatesExit;
  exit->flags |= kBlockDominatesExit;
  Chain({entry, h, t, f, exit});
  Edge(h, e);
  Edge(e, f);
  IRInst* vt = Value(t);
  IRInst* ve = Value(e);
  // The inputs follow the order in which the edges into `f` were made: `t` first, then `e`.
  IRInst* phi = Op(f, O::IrPhi, {vt, ve});
  IRInst* other = Value(entry);
  IRInst* ep = Position(phi);
  ASSERT_FALSE(Mark().jumped);
  for (IRInst* i : {ep, phi, vt, ve, cond, x}) EXPECT_TRUE(Marked(i)) << i->id;
  EXPECT_FALSE(Marked(other));
  EXPECT_TRUE(t->flags & kBlockInvariant);
  EXPECT_TRUE(e->flags & kBlockInvariant);
  EXPECT_FALSE(f->flags & kBlockInvariant);
  EXPECT_FALSE(entry->flags & kBlockInvariant);
}

TEST_F(SchedCoreInvariance, BlocksRunOnEveryPathBringNoControlDependence) {
  IRInst* x = Value(entry);
  IRInst* cond = Op(entry, O::IrSetGEFloat, {x, x});
  IfHeader* h = Add<IfHeader>(entry, new (ir) IfHeader(compiler, false));
  h->condition = cond;
  Block* t = Add(h);
  Block* f = Add(h);
  f->flags |= kBlockDominatesExit;
  Chain({entry, h, t, f, exit});
  // This edge skips `t`, so `cond` decides whether `t` runs but has no say over `f`.
  Edge(h, f);
  Value(t);
  IRInst* v = Value(f);
  Position(v);
  ASSERT_FALSE(Mark().jumped);
  EXPECT_TRUE(Marked(v));
  EXPECT_FALSE(Marked(cond));
}

TEST_F(SchedCoreInvariance, ALoopMarksItsInstructionAndTheConditionsThatLeaveOrContinueIt) {
  LoopHeader* loop = Add<LoopHeader>(entry, new (ir) LoopHeader(compiler));
  // Nothing reads this instruction, so its mark can come only from the loop around `v`.
  loop->loopInst = Op(loop, O::IrAddFloat, {});
  IRInst* c0 = Value(loop);
  IRInst* cond = Op(loop, O::IrSetGEFloat, {c0, c0});
  IfHeader* body = Add<IfHeader>(loop, new (ir) IfHeader(compiler, false));
  body->condition = cond;
  BreakBlock* brk = Add<BreakBlock>(body, new (ir) BreakBlock(compiler));
  ContinueBlock* cont = Add<ContinueBlock>(body, new (ir) ContinueBlock(compiler));
  LoopFooter* lf = Add<LoopFooter>(cont, new (ir) LoopFooter(compiler));
  PostLoopFooter* post = Add<PostLoopFooter>(loop, new (ir) PostLoopFooter(compiler));
  loop->loopFooter = lf;
  loop->postLoopFooter = post;
  Chain({entry, loop, body, brk, post, exit});
  // Gives `body` its second successor and closes the back edge from `lf` to `loop`.
  Chain({body, cont, lf, loop});
  IRInst* v = Value(body);
  Position(v);
  ASSERT_FALSE(Mark().jumped);
  EXPECT_TRUE(Marked(v));
  EXPECT_TRUE(Marked(loop->loopInst));
  EXPECT_TRUE(Marked(cond));
  EXPECT_TRUE(Marked(c0));
  EXPECT_TRUE(brk->flags & kBlockInvariant);
  EXPECT_TRUE(cont->flags & kBlockInvariant);
}

TEST_F(SchedCoreInvariance, ASubroutineValueMarksTheConditionsOfItsCalls) {
  IRInst* x = Value(entry);
  IRInst* cond = Op(entry, O::IrSetGEFloat, {x, x});
  IfHeader* h = Add<IfHeader>(entry, new (ir) IfHeader(compiler, false));
  h->condition = cond;
  CallBlock* call = Add<CallBlock>(h, new (ir) CallBlock(compiler));
  Chain({entry, h, call, exit});
  SubrEntryBlock* se = Add<SubrEntryBlock>(nullptr, new (ir) SubrEntryBlock(compiler));
  se->functionEntry = se;
  // No edge joins the call to the subroutine; this list leads from `v` in `sb` back to `call`, and
  // from there to `cond`.
  se->callers->Append(call);
  Block* sb = Add(se);
  sb->functionEntry = se;
  IRInst* v = Value(sb);
  Position(v);
  ASSERT_FALSE(Mark().jumped);
  EXPECT_TRUE(Marked(v));
  EXPECT_TRUE(call->flags & kBlockInvariant);
  EXPECT_TRUE(Marked(cond));
}

TEST_F(SchedCoreInvariance, InvariantSetMembersAreFollowedButNotMarked) {
  IRInst* x = Value(entry);
  IRInst* inv = Op(entry, O::IrMulFloat, {x, x});
  cfg->AddToInvariantSet(inv);
  ASSERT_FALSE(Mark().jumped);
  // `inv` is the sole starting point, so the mark on `x` shows that its operands were still
  // visited.
  EXPECT_FALSE(Marked(inv));
  EXPECT_TRUE(Marked(x));
}

}  // namespace
