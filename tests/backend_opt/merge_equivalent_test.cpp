// Merging of equivalent adds and multiplies in the walk with use lists: hand
// built fragments whose lists and counts are checked after each merge.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/merge_equivalent.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Works with use lists switched on, so a merge has to keep three things in step: the reader's
// operand, the use count and the list of the definition. The block b sits between entry and exit,
// with its dominator links set by hand.
struct MergeEquivalent : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    // Set before the tests link any reads, so the lists are complete from the first read on.
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    b = AddBlock();
    frag = b;
    Edge(entry, b);
    Edge(b, exit);
    b->domParent = entry;
    exit->domParent = b;
  }
  // op reading the given definitions, through the use lists.
  IRInst* Op(O::Op op, std::initializer_list<IRInst*> reads, Block* in = nullptr) {
    // Passing true to SetParm records the read with the definition, so nothing is counted by hand
    // here. A phi takes as many inputs as it is given, so its number is set here: after two reads
    // k is 3 and numInputs becomes 2.
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, true, compiler);
    if (op == O::IrPhi) i->numInputs = k - 1;
    (in != nullptr ? in : frag)->Append(*i);
    return i;
  }
  IRInst* Reader(IRInst* d, Block* in = nullptr) { return Op(O::IrMovFloat, {d}, in); }
  // The leading colons are needed: inside the fixture the plain name means the fixture type, not
  // the function being tested.
  void Merge(IRInst* i) { ASSERT_FALSE(Run([&] { ::MergeEquivalent(i, cfg); }).jumped); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // Counts entries instead of stopping at the first, so a reader entered twice shows up as 2. A
  // definition without a list counts as 0.
  static int Listed(const IRInst* def, const IRInst* user) {
    int n = 0;
    for (uint32_t k = 0; def->useList != nullptr && k < def->useList->Count(); ++k) {
      n += (*def->useList)[k] == user;
    }
    return n;
  }

  Block* b = nullptr;
};

// Addition does not depend on operand order, so the second add is redundant. Its reader moves to
// the survivor, and its own reads are given back: a and bb fall from two uses to one, and a no
// longer lists the dead add.
TEST_F(MergeEquivalent, AnAddOfTheSameInputsInTheOtherOrderMerges) {
  IRInst* a = Value();
  IRInst* bb = Value();
  IRInst* keep = Op(O::IrAddFloat, {a, bb});
  IRInst* other = Op(O::IrAddFloat, {bb, a});
  IRInst* r1 = Reader(keep);
  IRInst* r2 = Reader(other);
  Merge(keep);
  EXPECT_FALSE(Alive(other));
  EXPECT_TRUE(Alive(keep));
  EXPECT_EQ(r1->GetParm(1), keep);
  EXPECT_EQ(r2->GetParm(1), keep);
  EXPECT_EQ(Uses(keep), 2);
  EXPECT_EQ(Listed(keep, r2), 1);
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(bb), 1);
  EXPECT_EQ(Listed(a, other), 0);
}

// All four factors are the same definition, so only the swizzles tell them apart: x times y
// against y times x. Comparing the operands in order would find a mismatch; the match appears
// crosswise. The uses of a fall from four to two.
TEST_F(MergeEquivalent, ProductsOfTwoChannelsOfOneValueMergeCrosswise) {
  IRInst* a = Value();
  IRInst* keep = Op(O::IrMulFloat, {a, a});
  keep->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
  keep->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  IRInst* other = Op(O::IrMulFloat, {a, a});
  other->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  other->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
  IRInst* r = Reader(other);
  Merge(keep);
  EXPECT_FALSE(Alive(other));
  EXPECT_EQ(r->GetParm(1), keep);
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Uses(keep), 1);
}

TEST_F(MergeEquivalent, WhatKeepsTwoInstructionsApart) {
  struct Case {
    const char* name;
    O::Op otherOp;
    // Applied to the second instruction before the merge; null where the differing opcode is
    // already enough.
    void (*spoil)(IRInst* other);
  } cases[] = {
      {"an add and a multiply", O::IrMulFloat, nullptr},
      {"another write mask", O::IrAddFloat, [](IRInst* o) { o->operands[0].swizzle = kXY; }},
      {"one clamp", O::IrAddFloat, [](IRInst* o) { o->clamp = true; }},
      {"another shift", O::IrAddFloat, [](IRInst* o) { o->resultShift = 1; }},
      {"a negated operand", O::IrAddFloat, [](IRInst* o) { o->GetOperand(1)->flags |= kOperandNegate; }},
      {"another swizzle", O::IrAddFloat, [](IRInst* o) { o->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1); }},
      {"a kept write", O::IrAddFloat, [](IRInst* o) { o->flags |= kInstRoot; }},
      {"a fixed register", O::IrAddFloat, [](IRInst* o) { o->flags |= kInstFinalRegister; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // New inputs for each row, so instructions left from earlier rows do not read the same values.
    IRInst* a = Value();
    IRInst* bb = Value();
    IRInst* keep = Op(O::IrAddFloat, {a, bb});
    IRInst* other = Op(t.otherOp, {bb, a});
    if (t.spoil != nullptr) t.spoil(other);
    IRInst* r = Reader(other);
    Merge(keep);
    EXPECT_TRUE(Alive(other));
    EXPECT_EQ(r->GetParm(1), other);
    EXPECT_EQ(Uses(a), 2);
    EXPECT_EQ(Uses(other), 1);
    // The survivor candidate must not have picked up the reader, even when the instructions differ
    // merely in a flag.
    EXPECT_EQ(Uses(keep), 0);
  }
}

TEST_F(MergeEquivalent, ASingleUseInputWithoutTheInvariantMarkMeansNoSearch) {
  for (bool invariant : {false, true}) {
    SCOPED_TRACE(invariant ? "invariant" : "plain");
    IRInst* a = Value();
    IRInst* bb = Value();
    IRInst* keep = Op(O::IrAddFloat, {a, bb});
    // other reads bb and a copy of a: a has one use.
    IRInst* other = Op(O::IrAddFloat, {bb, a});
    // Replaces the read of a, which leaves keep as its one user. The two adds now have different
    // inputs, so they must stay apart with or without the mark.
    other->SetParm(2, Value(), true, compiler);
    if (invariant) a->flags |= kInstInvariant;
    Merge(keep);
    EXPECT_TRUE(Alive(other)) << "never equal anyway; only the inputs' counts are asked";
    EXPECT_EQ(Uses(a), 1);
  }
}

// Once other is replaced, the phi reads keep on both sides and chooses nothing. Its reader is sent
// to keep directly, which leaves the phi without uses and keep with three: two from the phi and
// one from the reader.
TEST_F(MergeEquivalent, APhiMadeRedundantIsBypassed) {
  IfHeader* h = AddBlock<IfHeader>();
  Block* t = AddBlock();
  Block* e = AddBlock();
  Block* j = AddBlock();
  for (Block* x : {static_cast<Block*>(h), t, e}) x->domParent = b;
  h->domParent = b;
  t->domParent = h;
  e->domParent = h;
  // The join can be reached from either side, so its dominator is the header and neither t nor e.
  j->domParent = h;
  IRInst* a = Value();
  IRInst* bb = Value();
  IRInst* keep = Op(O::IrAddFloat, {a, bb});
  IRInst* other = Op(O::IrAddFloat, {bb, a});
  IRInst* phi = Op(O::IrPhi, {keep, other}, j);
  IRInst* r = Reader(phi, j);
  Merge(keep);
  EXPECT_FALSE(Alive(other));
  EXPECT_EQ(phi->GetParm(1), keep);
  EXPECT_EQ(phi->GetParm(2), keep);
  EXPECT_EQ(r->GetParm(1), keep) << "the phi's reader reads the value itself";
  EXPECT_EQ(Uses(phi), 0);
  EXPECT_EQ(Uses(keep), 3);
}

// Neither side of the if dominates the other, so an add in t cannot serve a reader in e. The
// survivor first has to move up to b, where both inputs are defined and which dominates both
// sides; a mark that pins it therefore prevents the merge.
TEST_F(MergeEquivalent, EqualAddsOnTwoSidesOfAnIfStayApartWhenTheSurvivorCannotMove) {
  IfHeader* h = AddBlock<IfHeader>();
  Block* t = AddBlock();
  Block* e = AddBlock();
  h->domParent = b;
  t->domParent = h;
  e->domParent = h;
  IRInst* a = Value();
  IRInst* bb = Value();
  for (bool pinned : {true, false}) {
    SCOPED_TRACE(pinned ? "pinned survivor" : "movable survivor");
    IRInst* keep = Op(O::IrAddFloat, {a, bb}, t);
    IRInst* other = Op(O::IrAddFloat, {bb, a}, e);
    if (pinned) keep->flags |= kInstStepOver;
    IRInst* r = Reader(other, e);
    Merge(keep);
    EXPECT_EQ(Alive(other), pinned);
    EXPECT_EQ(r->GetParm(1), pinned ? other : keep);
    // Moved up, the survivor follows the later of its inputs.
    EXPECT_EQ(keep->block, pinned ? t : b);
    if (!pinned) {
      // bb was created after a, so directly behind bb is the earliest place where both inputs
      // exist.
      EXPECT_EQ(keep->prev, static_cast<DListLink*>(bb));
    }
  }
}

// The phi a belongs to the loop header and is read once inside the loop and once behind it. The
// survivor must stay in the header, and both reads of a must remain.
TEST_F(MergeEquivalent, AnInputOfTheLoopHeaderUsedInsideAndAfterTheLoopKeepsTheTwoApart) {
  LoopHeader* h = AddBlock<LoopHeader>();
  PostLoopFooter* post = AddBlock<PostLoopFooter>();
  h->postLoopFooter = post;
  h->domParent = b;
  post->domParent = h;
  IRInst* bb = Value();
  IRInst* a = Op(O::IrPhi, {bb}, h);
  IRInst* keep = Op(O::IrAddFloat, {a, bb}, h);
  IRInst* other = Op(O::IrAddFloat, {bb, a}, post);
  Merge(keep);
  EXPECT_TRUE(Alive(other));
  EXPECT_EQ(keep->block, h);
  EXPECT_EQ(Uses(a), 2);
}

// The sole input is defined in the loop header and x stands behind the loop. No place to move to
// is found, and the move ends the compile through the failure jump with result code 1 instead of
// returning.
TEST_F(MergeEquivalent, MovingUpWithoutATargetBelowTheLoopFailsTheCompile) {
  LoopHeader* h = AddBlock<LoopHeader>();
  PostLoopFooter* post = AddBlock<PostLoopFooter>();
  h->postLoopFooter = post;
  h->domParent = b;
  post->domParent = h;
  IRInst* a = Op(O::IrAddFloat, {Value(), Value()}, h);
  IRInst* x = Op(O::IrMulFloat, {a, a}, post);
  // The jump is the expected outcome here, so the result of Run is kept and not asserted away as
  // in Merge.
  const auto r = Run([&] { cfg->MoveUpToLowestParm(x); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(compiler->resultCode, 1);
}

// Within one block the earlier instruction dominates the later one; across blocks the dominator
// links decide, here from t through h to b. No instruction reads another, so position alone is
// tested.
TEST_F(MergeEquivalent, InstructionDominance) {
  IfHeader* h = AddBlock<IfHeader>();
  Block* t = AddBlock();
  h->domParent = b;
  t->domParent = h;
  IRInst* first = Value();
  IRInst* second = Value();
  IRInst* inside = Op(O::IrMovFloat, {}, t);
  EXPECT_TRUE(InstIsDominant(first, second, cfg));
  EXPECT_FALSE(InstIsDominant(second, first, cfg));
  EXPECT_TRUE(InstIsDominant(first, inside, cfg));
  EXPECT_FALSE(InstIsDominant(inside, first, cfg));
}

}  // namespace
