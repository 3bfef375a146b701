// Reassociation of two-level add and multiply chains in the walk with use
// lists, through the peephole and through the Zentho hook (which merges the
// equal heads afterwards).
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Builds pairs of two-level add or multiply chains over the values x, y, z and w and checks
// whether one head is rebracketed to read the inner result of the other chain. Init prepares the
// flags and the block that Op and Out append to, so it has to run before either of them. Run1
// calls Reassociate directly and hands back its answer, while Hook goes in through the target. The
// tests then read the outcome from the operand links, the alive flags, the use counts and
// reassociationCount.
struct Reassociation : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    Init();
  }
  // A fresh shader: one block and the four values.
  void Fresh() {
    // Case tables call this at the start of a round, so use counts and reassociationCount start
    // over and the expected count of 1 holds for each case.
    NewShader(1);
    Init();
  }
  void Init() {
    // Set before any value or instruction is made, so the whole graph is built with both flags on.
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    b = AddBlock();
    frag = b;
    Edge(entry, b);
    Edge(b, exit);
    b->domParent = entry;
    x = Value();
    y = Value();
    z = Value();
    w = Value();
  }
  IRInst* Op(O::Op op, IRInst* first, IRInst* second) {
    IRInst* i = New(op);
    // Slot 0 is the destination and the sources start at 1, so GetParm(1) of a head is its link to
    // the inner instruction.
    i->operands[0].regType = O::kRegR;
    i->SetParm(1, first, true, compiler);
    i->SetParm(2, second, true, compiler);
    frag->Append(*i);
    return i;
  }
  // Gives d one reader. When two heads merge, the readers show where the surviving value went.
  IRInst* Out(IRInst* d) {
    IRInst* o = New(O::IrMovFloat);
    o->operands[0].regType = O::kRegR;
    o->SetParm(1, d, true, compiler);
    frag->Append(*o);
    return o;
  }
  bool Run1(IRInst* head) {
    bool r = false;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_FALSE(Run([&] { r = Reassociate(head, cfg); }).jumped);
    return r;
  }
  void Hook(IRInst* head) {
    ASSERT_FALSE(Run([&] { compiler->target->RewriteInstWithUseVector(head, cfg); }).jumped);
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

  Block* b = nullptr;
  IRInst* x = nullptr;
  IRInst* y = nullptr;
  IRInst* z = nullptr;
  IRInst* w = nullptr;
};

// The inner adds both sum x and y, but z occurs only in the first chain and w only in the second,
// so the heads stay as they are.
TEST_F(Reassociation, ChainsSharingNoOutsideOperandAreNeverCombined) {
  IRInst* l1 = Op(O::IrAddFloat, x, y);
  IRInst* h1 = Op(O::IrAddFloat, l1, z);
  IRInst* l2 = Op(O::IrAddFloat, y, x);
  IRInst* h2 = Op(O::IrAddFloat, l2, w);
  Out(h1);
  Out(h2);
  EXPECT_FALSE(Run1(h1));
  EXPECT_EQ(h1->GetParm(1), l1);
  EXPECT_EQ(h2->GetParm(1), l2);
  EXPECT_EQ(cfg->reassociationCount, 0u);
}

// h2 is made to read l1, which leaves l2 without a reader. Both heads are then l1 + z, and h2
// gives way to h1.
TEST_F(Reassociation, TwoSumsOfTheSameThreeValuesShareOneInnerAddAndTheHeadsMerge) {
  IRInst* l1 = Op(O::IrAddFloat, x, y);
  IRInst* h1 = Op(O::IrAddFloat, l1, z);
  IRInst* l2 = Op(O::IrAddFloat, y, x);
  IRInst* h2 = Op(O::IrAddFloat, l2, z);
  IRInst* o1 = Out(h1);
  IRInst* o2 = Out(h2);
  Hook(h1);
  EXPECT_EQ(cfg->reassociationCount, 1u);
  EXPECT_FALSE(Alive(l2)) << "the other inner add is removed";
  EXPECT_TRUE(Alive(l1));
  EXPECT_FALSE(Alive(h2)) << "the equal heads merge";
  EXPECT_EQ(o1->GetParm(1), h1);
  EXPECT_EQ(o2->GetParm(1), h1);
  EXPECT_EQ(h1->GetParm(1), l1);
  EXPECT_EQ(Uses(l1), 1);
  EXPECT_EQ(Uses(h1), 2);
  // x and y had two readers, l1 and l2. Removing l2 has to release its operands, or these counts
  // would stay at 2.
  EXPECT_EQ(Uses(x), 1);
  EXPECT_EQ(Uses(y), 1);
  EXPECT_EQ(Uses(z), 1);
}

TEST_F(Reassociation, AProductIsRebracketedToReadTheOtherChainsInnerProduct) {
  struct Case {
    const char* name;
    bool negated;  // the second chain reads -x
  } cases[] = {{"plain", false}, {"a negated link operand", true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Fresh();
    IRInst* l1 = Op(O::IrMulFloat, x, y);
    IRInst* h1 = Op(O::IrMulFloat, l1, z);
    IRInst* l2 = Op(O::IrMulFloat, x, w);
    // The flag sits on the operand edge of l2, not on x itself, so l1 goes on reading plain x.
    if (t.negated) l2->GetOperand(1)->flags |= kOperandNegate;
    IRInst* h2 = Op(O::IrMulFloat, l2, y);
    Out(h1);
    Out(h2);
    EXPECT_TRUE(Run1(h1));
    EXPECT_FALSE(Alive(l2));
    // (x w) y = (x y) w, and (-x w) y = -(x y) w.
    EXPECT_EQ(h2->GetParm(1), l1);
    EXPECT_EQ(h2->GetParm(2), w);
    EXPECT_EQ((h2->GetOperand(1)->flags & kOperandNegate) != 0, t.negated);
    // The sign has to move to h2's read of l1, since h1 reads l1 too. With x = 2, y = 3, w = 5:
    // (-2 * 5) * 3 = -30 = -(2 * 3) * 5.
    EXPECT_EQ(l1->GetOperand(1)->flags & kOperandNegate, 0u);
    EXPECT_EQ(Uses(l1), 2);
    EXPECT_EQ(Uses(x), 1);
    EXPECT_EQ(Uses(y), 1);
    EXPECT_EQ(Uses(w), 1);
    EXPECT_EQ(cfg->reassociationCount, 1u);
  }
}

TEST_F(Reassociation, WhatNeverTakesPart) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and the fixture comes in as s. Null
    // marks the control row.
    void (*spoil)(Reassociation* s, IRInst* l1, IRInst* l2, IRInst* h2);
  } cases[] = {
      {"nothing spoiled (combines)", nullptr},
      {"|x| against x", [](Reassociation*, IRInst*, IRInst* l2, IRInst*) { l2->GetOperand(1)->flags |= kOperandAbs; }},
      {"a clamped inner add", [](Reassociation*, IRInst*, IRInst* l2, IRInst*) { l2->clamp = true; }},
      {"a shifted inner add", [](Reassociation*, IRInst* l1, IRInst*, IRInst*) { l1->resultShift = 1; }},
      {"a partial-write link", [](Reassociation* s, IRInst*, IRInst* l2, IRInst*) {
         // The link now writes x and y alone and takes its other channels from a further value.
         l2->operands[0].swizzle = kXY;
         l2->SetPWInput(s->Value(), true, s->compiler);
       }},
      {"an absolute read of the link", [](Reassociation*, IRInst*, IRInst*, IRInst* h2) {
         h2->GetOperand(1)->flags |= kOperandAbs;
       }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Fresh();
    // (x + y) + z and (x + w) + y: the second becomes (x + y) + w unless
    // spoiled.
    IRInst* l1 = Op(O::IrAddFloat, x, y);
    IRInst* h1 = Op(O::IrAddFloat, l1, z);
    IRInst* l2 = Op(O::IrAddFloat, x, w);
    IRInst* h2 = Op(O::IrAddFloat, l2, y);
    Out(h1);
    Out(h2);
    // The control row shows that this shape does combine, so a refusal in the other rows comes
    // from the spoiling and not from the graph.
    if (t.spoil == nullptr) {
      EXPECT_TRUE(Run1(h1));
      EXPECT_EQ(h2->GetParm(1), l1);
      EXPECT_EQ(h2->GetParm(2), w);
      EXPECT_FALSE(Alive(l2));
      EXPECT_EQ(cfg->reassociationCount, 1u);
      continue;
    }
    t.spoil(this, l1, l2, h2);
    EXPECT_FALSE(Run1(h1));
    EXPECT_EQ(h2->GetParm(1), l2);
    EXPECT_EQ(h2->GetParm(2), y);
    EXPECT_TRUE(Alive(l2));
    // x is still read by both inner adds; a combination would have brought this down to 1.
    EXPECT_EQ(Uses(x), 2);
    EXPECT_EQ(cfg->reassociationCount, 0u);
  }
}

// z is shared by the heads, but any regrouping of x, y and z has an inner pair with x or y in it.
// Both have a single use, in l1, so no other chain can offer such a pair.
TEST_F(Reassociation, TwoSingleUseOperandsMeanNoSearch) {
  IRInst* l1 = Op(O::IrAddFloat, x, y);
  IRInst* h1 = Op(O::IrAddFloat, l1, z);
  // Another chain through z; x and y are read by l1 alone.
  IRInst* l2 = Op(O::IrAddFloat, w, Value());
  IRInst* h2 = Op(O::IrAddFloat, l2, z);
  Out(h1);
  Out(h2);
  EXPECT_FALSE(Run1(h1));
  EXPECT_EQ(h2->GetParm(1), l2);
  EXPECT_EQ(cfg->reassociationCount, 0u);
}

}  // namespace
