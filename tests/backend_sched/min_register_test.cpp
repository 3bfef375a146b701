// The minimum-register order of a block: which instruction goes first among
// those that become available together, and what never moves.
#include <vector>

#include "backend/sched/block_local_index.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct OptionalPassMinRegister : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // A value without in-block inputs.
  IRInst* Leaf() { return Op(b, O::IrAddFloat, {Lit(), Lit()}); }
  IRInst* Add(IRInst* x, IRInst* y) { return Op(b, O::IrAddFloat, {x, y}); }
  vxtest::JumpResult Order() { return Run([&] { cfg->MinRegScheduleBlock(b); }); }
  // The whole instruction list, markers included.
  std::vector<IRInst*> All() {
    std::vector<IRInst*> out;
    for (DListLink* p = b->insts.head.next; p != nullptr && p->next != nullptr; p = p->next) {
      out.push_back(static_cast<IRInst*>(static_cast<DListNode*>(p)));
    }
    return out;
  }
  int At(const IRInst* i) {
    std::vector<IRInst*> all = All();
    for (size_t n = 0; n < all.size(); ++n) {
      if (all[n] == i) return static_cast<int>(n);
    }
    return -1;
  }
  std::vector<IRInst*> Body() { return Insts(b); }
  // Every in-block input stands before its reader.
  void ExpectInputsFirst() {
    for (IRInst* x : Body()) {
      for (int k = 1; k <= x->numInputs; ++k) {
        IRInst* d = x->GetParm(k);
        if (d != nullptr && d->block == b) {
          EXPECT_LT(At(d), At(x)) << d->id << " before " << x->id;
        }
      }
    }
  }
  Block* b = nullptr;
};

TEST_F(OptionalPassMinRegister, TheInputNeedingMoreRegistersGoesFirst) {
  // t = p1 + p2 needs two registers (key 2 - 1 = 1); p3 needs none (key -1).
  IRInst* p3 = Leaf();
  IRInst* p1 = Leaf();
  IRInst* p2 = Leaf();
  IRInst* t = Add(p1, p2);
  IRInst* r = Add(p3, t);
  ASSERT_FALSE(Order().jumped);
  ExpectInputsFirst();
  EXPECT_LT(At(t), At(p3));
  EXPECT_EQ(Body().back(), r);
  EXPECT_EQ(At(b->entryInst), 0);
  EXPECT_EQ(All().back(), b->exitInst);
}

TEST_F(OptionalPassMinRegister, AValueReadTwiceWaitsForBothReaders) {
  IRInst* v = Leaf();
  IRInst* a = Add(v, Leaf());
  IRInst* c = Add(Leaf(), v);
  IRInst* r = Add(a, c);
  // Read twice by one reader: one use, so it is available as soon as that
  // reader is placed.
  IRInst* w = Leaf();
  IRInst* sq = Add(w, w);
  IRInst* top = Add(r, sq);
  ASSERT_FALSE(Order().jumped);
  ExpectInputsFirst();
  EXPECT_EQ(Body().back(), top);
  EXPECT_EQ(At(w) + 1, At(sq));
  EXPECT_LT(At(v), At(a));
  EXPECT_LT(At(v), At(c));
}

TEST_F(OptionalPassMinRegister, EqualRootsKeepTheirOrderAndMarkersStay) {
  IRInst* phi = Op(b, O::IrPhi, {Lit(), Lit()});
  IRInst* r1 = Leaf();
  IRInst* r2 = Leaf();
  ASSERT_FALSE(Order().jumped);
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0], phi);
  // The later root is placed first, next to the exit marker.
  EXPECT_EQ(body[1], r1);
  EXPECT_EQ(body[2], r2);
  EXPECT_EQ(At(b->entryInst), 0);
  EXPECT_EQ(All().back(), b->exitInst);
}

// Exports and stores are ordered by key alone otherwise: a kill could pass an
// export and stores each other.
TEST_F(OptionalPassMinRegister, SideEffectsKeepTheirOrder) {
  IRInst* p1 = Leaf();
  IRInst* p2 = Leaf();
  IRInst* deep = Add(Add(p1, p2), Add(Leaf(), Leaf()));
  IRInst* e1 = Op(b, O::IrExportFloat, {Leaf()});
  IRInst* e2 = Op(b, O::IrExportFloat, {deep});
  IRInst* e3 = Op(b, O::IrExportFloat, {Leaf()});
  for (IRInst* e : {e1, e2, e3}) {
    e->flags |= kInstRoot;
    cfg->AddToRootSet(e);
  }
  ASSERT_FALSE(Order().jumped);
  ExpectInputsFirst();
  EXPECT_LT(At(e1), At(e2));
  EXPECT_LT(At(e2), At(e3));
  EXPECT_EQ(Body().back(), e3);
}

// The whole-tree form regroups each tree in front of its root, the input
// subtree needing more registers first. Needs are worked by hand: a leaf value
// reads only constants (need 0) and holds one register (extra 1).
struct OptionalPassSethiUllman : OptionalPassMinRegister {
  vxtest::JumpResult Sort() { return Run([&] { cfg->SethiUllmanSort(); }); }
};

TEST_F(OptionalPassSethiUllman, TheDeeperSubtreeIsEvaluatedFirst) {
  // t = p1 + p2 needs 2 (key 1); p3 needs 0 (key -1), so t's subtree goes
  // first; p1 and p2 tie and are visited in reverse sorted order.
  IRInst* p3 = Leaf();
  IRInst* p1 = Leaf();
  IRInst* p2 = Leaf();
  IRInst* t = Add(p1, p2);
  IRInst* r = Add(p3, t);
  ASSERT_FALSE(Sort().jumped);
  EXPECT_EQ(Body(), (std::vector<IRInst*>{p2, p1, t, p3, r}));
  EXPECT_EQ(BlockLocalIndex(t), 2);
  EXPECT_EQ(BlockLocalIndex(r), 2);
  EXPECT_EQ(At(b->entryInst), 0);
  EXPECT_EQ(All().back(), b->exitInst);
}

TEST_F(OptionalPassSethiUllman, AValueReadTwiceIsALeafAndStays) {
  // v is read by a and c: it belongs to neither tree and is not moved. Both
  // a and c need 2, so c (the later of the tie) is placed first.
  IRInst* v = Leaf();
  IRInst* x = Leaf();
  IRInst* a = Add(v, x);
  IRInst* y = Leaf();
  IRInst* c = Add(y, v);
  IRInst* r = Add(a, c);
  ASSERT_FALSE(Sort().jumped);
  EXPECT_EQ(Body(), (std::vector<IRInst*>{v, y, c, x, a, r}));
  ExpectInputsFirst();
}

TEST_F(OptionalPassSethiUllman, APhisBackEdgeInputIsNotPulledInFront) {
  // d is read once, by the phi over the back edge, and stands after it:
  // moving d in front of the phi would break the phis-first block shape.
  IRInst* phi = Op(b, O::IrPhi, {Lit(), Lit()});
  IRInst* d = Add(phi, Lit());
  phi->SetOperand(2, d, compiler);
  ++d->useCount;
  IRInst* e = Leaf();
  ASSERT_FALSE(Sort().jumped);
  EXPECT_EQ(Body(), (std::vector<IRInst*>{phi, d, e}));
}

}  // namespace
