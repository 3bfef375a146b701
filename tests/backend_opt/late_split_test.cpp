// The two move clean-up steps that only a target with capabilities 62 (late
// split) and 70 (fetch output swizzle) reaches: on Zentho both do nothing.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Zentho with the capability bits of the late split and the fetch swizzle.
struct SplittingTarget : Zentho {
  // Shares the operation and expansion tables of the fixture's own target, so opcodes are
  // described by the same entries under either target; beyond those tables the two SetOptFlag
  // calls are what this target adds to a plain Zentho.
  SplittingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    SetOptFlag(62);
    SetOptFlag(70);
  }
};

// Swaps the compiler's target for a SplittingTarget for the length of one test. A test that needs
// plain Zentho behaviour puts real back itself, and TearDown then merely stores the same pointer
// again.
struct CleanupSteps : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    real = compiler->target;
    // Built in the fixture's own aligned buffer, so there is nothing to delete. real has to be
    // saved first, because this line overwrites the one pointer to it.
    compiler->target = new (storage) SplittingTarget(compiler, real);
  }
  void TearDown() override {
    // Restored before the base class tears down, so that OptFixture does not meet a target living
    // inside this fixture's storage.
    compiler->target = real;
    OptFixture::TearDown();
  }
  // Run reports whether the step left through the compiler's failure jump instead of returning.
  // The assertion ends this helper only, so a test goes on with its own checks after a failure
  // here.
  void Split(IRInst* m) { ASSERT_FALSE(Run([&] { SeparateWithLateSplit(m, cfg); }).jumped); }
  bool Swizzle(IRInst* u, int k) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = SwizzleTfetchOutput(u, k, cfg); }).jumped);
    return r;
  }
  IRInst* Fetch(SwizzleOrMaskInfo select, Block* in = nullptr) {
    IRInst* f = Put(O::IrFetchTextureMap, {Value()}, in);
    SetFetchOutputSelect(f, select);
    return f;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static SwizzleOrMaskInfo Sw(const IRInst* i, int k) { return i->GetOperand(k)->swizzle; }

  HwLimits* real = nullptr;
  alignas(SplittingTarget) unsigned char storage[sizeof(SplittingTarget)] = {};
};

// A read of y for both x and y. The 4s stand in z and w, which a move masked to xy does not write.
const SwizzleOrMaskInfo kYYAny(1, 1, 4, 4);

// The move copies add.y into x and y. Afterwards the add computes that value into x and y itself,
// and the move reads it straight as x, y. The add has no other reader, so it is changed in place
// and the use counts stay as they were.
TEST_F(CleanupSteps, ASingleReaderMoveOfOneChannelGetsThatChannelComputedIntoItsOwn) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* add = Put(O::IrAddFloat, {a, b});
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
  IRInst* m = Put(O::IrMovFloat, {add});
  m->operands[0].swizzle = kXY;
  m->GetOperand(1)->swizzle = kYYAny;
  m->clamp = true;
  // Gives m its single use, the condition under which the clamp may pass to the add.
  Put(O::IrMovFloat, {m});
  Split(m);
  EXPECT_EQ(m->GetParm(1), add);
  EXPECT_EQ(add->operands[0].swizzle, kXY);
  // Channel y of the add read a.y and b.z; both channels of the move now do.
  EXPECT_EQ(Sw(add, 1), SwizzleOrMaskInfo(1, 1, 4, 4));
  EXPECT_EQ(Sw(add, 2), SwizzleOrMaskInfo(2, 2, 4, 4));
  EXPECT_EQ(Sw(m, 1), SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_TRUE(add->clamp) << "a single-use move hands over its clamp";
  EXPECT_FALSE(m->clamp);
  EXPECT_EQ(Uses(add), 1);
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(b), 1);
}

// Here the product has a second reader, so narrowing it in place would change what that reader
// sees. The move gets a copy instead, and the presubtract is copied along with it. The reads add
// up accordingly: mul drops from two uses to one, while x, y and v rise from one to two.
TEST_F(CleanupSteps, ASharedProducerIsCopiedWithItsPresubtractInputs) {
  IRInst* x = Value();
  IRInst* y = Value();
  IRInst* ps = Put(O::IrPresubSub, {x, y});
  ps->operands[0].regType = O::kRegPSB;
  IRInst* v = Value();
  IRInst* mul = Put(O::IrMulFloat, {ps, v});
  IRInst* other = Put(O::IrMovFloat, {mul});
  IRInst* m = Put(O::IrMovFloat, {mul});
  // The move wants z four times, so the copy's first factor reads 2, 2, 2, 2 where the original
  // reads 0, 1, 2, 3.
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
  Split(m);
  IRInst* copy = m->GetParm(1);
  ASSERT_NE(copy, mul);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(IsOp(copy, O::IrMulFloat));
  EXPECT_EQ(copy->prev, static_cast<DListLink*>(mul)) << "linked right after the original";
  // The copy must write a register of its own, numbered by its id; sharing the product's register
  // would overwrite the value that other still reads.
  EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
  EXPECT_EQ(Sw(copy, 1), SwizzleOrMaskInfo(2, 2, 2, 2));
  EXPECT_EQ(Sw(mul, 1), SwizzleOrMaskInfo(0, 1, 2, 3)) << "the original keeps its shape";
  EXPECT_EQ(mul->operands[0].swizzle, kXYZW);
  EXPECT_EQ(Sw(m, 1), SwizzleOrMaskInfo(0, 1, 2, 3));
  EXPECT_EQ(other->GetParm(1), mul);
  IRInst* psCopy = copy->GetParm(1);
  ASSERT_NE(psCopy, ps) << "every presubtract keeps a single reader";
  EXPECT_TRUE(IsOp(psCopy, O::IrPresubSub));
  // In this place the copied presubtract still follows x and y and comes ahead of the copied
  // product that reads it.
  EXPECT_EQ(psCopy->next, static_cast<DListLink*>(ps)) << "linked right before the presubtract it copies";
  EXPECT_EQ(copy->GetParm(2), v);
  EXPECT_EQ(Uses(mul), 1);
  EXPECT_EQ(Uses(copy), 1);
  EXPECT_EQ(Uses(ps), 1);
  EXPECT_EQ(Uses(psCopy), 1);
  EXPECT_EQ(Uses(x), 2);
  EXPECT_EQ(Uses(y), 2);
  EXPECT_EQ(Uses(v), 2);
}

// Each row breaks one condition of the split, and the move and the add must then come out exactly
// as they went in.
TEST_F(CleanupSteps, WhatTheLateSplitLeavesAlone) {
  struct Case {
    const char* name;
    // read and modifiers go onto the move's source operand, producerMask onto the add's
    // destination.
    SwizzleOrMaskInfo read;
    SwizzleOrMaskInfo producerMask;
    uint32_t modifiers;
    bool zentho;
  } cases[] = {
      {"two source channels", SwizzleOrMaskInfo(0, 1, 0, 0), kXYZW, 0, false},
      {"a single-channel producer", SwizzleOrMaskInfo(0, 0, 0, 0), kX, 0, false},
      {"a negated source", SwizzleOrMaskInfo(1, 1, 1, 1), kXYZW, kOperandNegate, false},
      {"capability 62 off (Zentho)", SwizzleOrMaskInfo(1, 1, 1, 1), kXYZW, 0, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The target is not switched back inside the loop, so this row has to stay last: a row after
    // it would run without capability 62 and pass for the wrong reason.
    if (t.zentho) compiler->target = real;
    IRInst* add = Put(O::IrAddFloat, {Value(), Value()});
    add->operands[0].swizzle = t.producerMask;
    IRInst* m = Put(O::IrMovFloat, {add});
    m->GetOperand(1)->swizzle = t.read;
    m->GetOperand(1)->flags = t.modifiers;
    Split(m);
    EXPECT_EQ(m->GetParm(1), add);
    EXPECT_EQ(Sw(m, 1), t.read);
    EXPECT_EQ(add->operands[0].swizzle, t.producerMask);
    EXPECT_EQ(Sw(add, 1), SwizzleOrMaskInfo(0, 1, 2, 3));
  }
}

// The dominator links are set by hand: inside hangs below the if header, outside directly below
// entry. The same derivative is refused in the first and allowed in the second, and the add shows
// that the block alone does not forbid a copy.
TEST_F(CleanupSteps, ADerivativeUserIsNotDuplicatedUnderAnIf) {
  IfHeader* h = AddBlock<IfHeader>();
  Block* inside = AddBlock();
  inside->domParent = h;
  h->domParent = entry;
  Block* outside = AddBlock();
  outside->domParent = entry;
  IRInst* under = Put(O::IrDsx, {Value()}, inside);
  IRInst* plain = Put(O::IrDsx, {Value()}, outside);
  IRInst* add = Put(O::IrAddFloat, {Value(), Value()}, inside);
  EXPECT_FALSE(CanSplitDSXDSY(under, cfg));
  EXPECT_TRUE(CanSplitDSXDSY(plain, cfg));
  EXPECT_TRUE(CanSplitDSXDSY(add, cfg)) << "no derivatives: duplication is always safe";
}

// The move is rewritten in place into the fetch and the old fetch dies. Because m keeps its id and
// its identity, its reader needs no relinking. The two selections combine: the move's x takes
// channel 1 of the fetch and its y channel 0, giving 1, 0, 4, 4.
TEST_F(CleanupSteps, AMoveReadingAFetchInAnotherOrderBecomesTheFetch) {
  IRInst* f = Fetch(SwizzleOrMaskInfo(0, 1, 2, 3));
  IRInst* m = Put(O::IrMovFloat, {f});
  m->operands[0].swizzle = kXY;
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 4, 4);
  IRInst* reader = Put(O::IrMovFloat, {m});
  // Taken now, since the fetch is dead after the step. The input still ends with one use, m's read
  // having replaced that of f.
  IRInst* input = f->GetParm(1);
  const uint32_t id = m->id;
  EXPECT_TRUE(Swizzle(m, 1));
  EXPECT_TRUE(IsOp(m, O::IrFetchTextureMap));
  EXPECT_EQ(m->id, id);
  EXPECT_EQ(FetchOutputSelect(m), SwizzleOrMaskInfo(1, 0, 4, 4));
  EXPECT_EQ(m->operands[0].swizzle, kXY);
  EXPECT_EQ(m->GetParm(1), input);
  EXPECT_FALSE(Alive(f));
  EXPECT_EQ(reader->GetParm(1), m);
  EXPECT_EQ(Uses(m), 1);
  EXPECT_EQ(Uses(input), 1);
}

TEST_F(CleanupSteps, AFetchOutsideTheMovesControlFlowIsReselectedButNotMoved) {
  IRInst* f = Fetch(SwizzleOrMaskInfo(0, 1, 2, 3));
  Block* inside = AddBlock();
  // This frontier entry is what sets the move's block apart; the test gives the fetch's block
  // none. The fetch may then change its channel order where it stands, but it is not pulled into
  // the conditional block.
  inside->AddDomFrontier(exit);
  IRInst* m = Put(O::IrMovFloat, {f}, inside);
  m->operands[0].swizzle = kXY;
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 4, 4);
  EXPECT_TRUE(Swizzle(m, 1));
  EXPECT_TRUE(IsOp(m, O::IrMovFloat));
  EXPECT_TRUE(Alive(f));
  EXPECT_EQ(FetchOutputSelect(f), SwizzleOrMaskInfo(1, 0, 4, 4));
  EXPECT_EQ(f->operands[0].swizzle, kXY);
  // The reordering now happens in the fetch, so the move has to read straight; keeping 1, 0 here
  // would swap the channels twice.
  EXPECT_EQ(Sw(m, 1), SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(Uses(f), 1);
}

// With two readers a new channel order would also reach the other one. With a partial write, z and
// w of the result come from w, the earlier value, so the channels of f cannot be reordered freely.
TEST_F(CleanupSteps, AFetchWithTwoReadersOrItsOwnPartialWriteIsLeftAlone) {
  for (bool twoReaders : {true, false}) {
    SCOPED_TRACE(twoReaders ? "two readers" : "partial-write input");
    IRInst* f = Fetch(SwizzleOrMaskInfo(0, 1, 2, 3));
    if (twoReaders) {
      Put(O::IrMovFloat, {f});
    } else {
      IRInst* w = Value();
      ASSERT_FALSE(Run([&] { f->SetPWInput(w, false, compiler); }).jumped);
      // SetPWInput with false does not count the read, so the use is added by hand.
      CountOneMoreUse(w);
      f->operands[0].swizzle = kXY;
    }
    IRInst* m = Put(O::IrMovFloat, {f});
    m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 4, 4);
    m->operands[0].swizzle = kXY;
    EXPECT_FALSE(Swizzle(m, 1));
    EXPECT_EQ(FetchOutputSelect(f), SwizzleOrMaskInfo(0, 1, 2, 3));
    EXPECT_EQ(Sw(m, 1), SwizzleOrMaskInfo(1, 0, 4, 4));
    EXPECT_TRUE(IsOp(m, O::IrMovFloat));
  }
}

// The fixed register belongs to the move, so the move survives and still reads f; the swap of x
// and y goes into the fetch alone.
TEST_F(CleanupSteps, AMoveIntoAFixedRegisterKeepsItsPlaceAndTheFetchIsOnlyReselected) {
  IRInst* f = Fetch(SwizzleOrMaskInfo(0, 1, 2, 3));
  IRInst* m = Put(O::IrMovFloat, {f});
  m->flags |= kInstFinalRegister;
  m->operands[0].swizzle = kXY;
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 4, 4);
  EXPECT_TRUE(Swizzle(m, 1));
  EXPECT_TRUE(IsOp(m, O::IrMovFloat));
  EXPECT_EQ(m->GetParm(1), f);
  EXPECT_EQ(FetchOutputSelect(f), SwizzleOrMaskInfo(1, 0, 4, 4));
}

TEST_F(CleanupSteps, OnZenthoTheFetchSwizzleNeverRuns) {
  // The plain target lacks capability 70, so the step must return false and leave both
  // instructions as built.
  compiler->target = real;
  IRInst* f = Fetch(SwizzleOrMaskInfo(0, 1, 2, 3));
  IRInst* m = Put(O::IrMovFloat, {f});
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 4, 4);
  m->operands[0].swizzle = kXY;
  EXPECT_FALSE(Swizzle(m, 1));
  EXPECT_TRUE(IsOp(m, O::IrMovFloat));
  EXPECT_EQ(FetchOutputSelect(f), SwizzleOrMaskInfo(0, 1, 2, 3));
}

}  // namespace
