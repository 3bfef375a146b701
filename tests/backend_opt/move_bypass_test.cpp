// Move forwarding: hand-built SSA fragments of a move M of a value P read by
// a user U; after each rewrite the use counts of everything touched are
// checked.
#include <gtest/gtest.h>

#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/move_bypass.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Each test builds a small fragment, hands Bypass a reader, an operand index and the instruction
// read there, then compares operands, flags, live bits and use counts with the expected result.
// SetUp marks the graph as SSA and links one block between entry and exit, where instructions land
// unless a test names another. Use counts tie the checks together: forwarding moves one read from
// the move to its source, and a move left without readers dies and gives back its own read.
// MixOverMix extends the fixture to a mix that reads another mix through a move.
struct MoveBypass : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    b = AddBlock();
    frag = b;
    Edge(entry, b);
    Edge(b, exit);
  }
  // Counts one use of d by hand after SetPWInput, so that the later Uses checks see the
  // partial-write read as a reader like any other.
  void PartialWriteInput(IRInst* i, IRInst* d) {
    ASSERT_FALSE(Run([&] { i->SetPWInput(d, false, compiler); }).jumped);
    CountOneMoreUse(d);
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // Runs BypassMov inside Run so that a jump out of it fails the test, and requires the changed
  // flag, false on entry, to agree with the return value. EXPECT is used because the ASSERT macros
  // need a function that returns void.
  bool Bypass(IRInst* u, int k, IRInst* m) {
    bool changed = false;
    bool r = false;
    EXPECT_FALSE(Run([&] { r = BypassMov(u, k, m, cfg, changed); }).jumped);
    EXPECT_EQ(changed, r);
    return r;
  }

  Block* b = nullptr;
};

// Swizzles compose and modifiers merge as if the move were applied first. An outer abs therefore
// drops the move's negate, while an outer negate keeps the move's abs and adds its own flag.
TEST_F(MoveBypass, ASourceReadsTheMovesSourceWithTheModifiersMerged) {
  struct Case {
    const char* name;
    uint32_t moveFlags;  // on M's source
    uint32_t userFlags;  // on U's operand
    uint32_t expected;
  } cases[] = {
      {"plain", 0, 0, 0},
      {"-x read plainly", kOperandNegate, 0, kOperandNegate},
      {"-(-x) is x", kOperandNegate, kOperandNegate, 0},
      {"abs(-x) is abs(x)", kOperandNegate, kOperandAbs, kOperandAbs},
      {"abs(x) read negated", kOperandAbs, kOperandNegate, kOperandAbs | kOperandNegate},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The cases share one graph, so the counter keeps growing and only its difference is checked.
    const int32_t before = cfg->moveBypassCount;
    IRInst* p = Value();
    IRInst* m = Put(O::IrMovFloat, {p});
    m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 2, 0, 3);  // yzxw
    m->GetOperand(1)->flags = t.moveFlags;
    IRInst* other = Value();
    IRInst* u = Put(O::IrAddFloat, {other, m});
    u->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 1, 2);  // xxyz
    u->GetOperand(2)->flags = t.userFlags;
    EXPECT_TRUE(Bypass(u, 2, m));
    EXPECT_EQ(u->GetParm(2), p);
    // x -> M's y, x -> y, y -> M's z, z -> M's x.
    EXPECT_EQ(u->GetOperand(2)->swizzle, SwizzleOrMaskInfo(1, 1, 2, 0));
    EXPECT_EQ(u->GetOperand(2)->flags & (kOperandNegate | kOperandAbs), t.expected);
    EXPECT_FALSE(Alive(m));
    // U's new read adds a use of p and the dead move gives one back, so the count ends at 1.
    EXPECT_EQ(Uses(p), 1);
    EXPECT_EQ(Uses(other), 1);
    EXPECT_EQ(cfg->moveBypassCount, before + 1);
  }
}

// Each case spoils one property of an otherwise plain move. Clamp, shift and a forced channel
// change the value: with mask (0, 2, 0, 0) the move yields zero in y, and a reader sent straight
// to P would get P's y instead.
TEST_F(MoveBypass, WhatIsNeverForwarded) {
  struct Case {
    const char* name;
    void (*spoil)(IRInst* m, IRInst* u, Compiler* c);
  } cases[] = {
      {"a clamped move", [](IRInst* m, IRInst*, Compiler*) { m->clamp = true; }},
      {"a shifted move", [](IRInst* m, IRInst*, Compiler*) { m->resultShift = 1; }},
      {"a move into an indexed set", [](IRInst* m, IRInst*, Compiler*) { m->operands[0].regType = O::kRegTRI; }},
      {"a move forcing a channel", [](IRInst* m, IRInst*, Compiler*) { m->operands[0].swizzle = SwizzleOrMaskInfo(0, 2, 0, 0); }},
      {"a kept move", [](IRInst* m, IRInst*, Compiler*) { m->flags |= kInstRoot; }},
      {"no firing budget", [](IRInst*, IRInst*, Compiler* c) { c->moveBypassLimit = 0; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const int32_t limit = compiler->moveBypassLimit;
    IRInst* p = Value();
    IRInst* m = Put(O::IrMovFloat, {p});
    // U reads M through both operands, so an untouched M shows exactly 2 uses after a refusal.
    IRInst* u = Put(O::IrAddFloat, {m, m});
    t.spoil(m, u, compiler);
    EXPECT_FALSE(Bypass(u, 1, m));
    // Puts the budget back, so that the case that sets it to 0 does not decide the result of
    // another case.
    compiler->moveBypassLimit = limit;
    EXPECT_EQ(u->GetParm(1), m);
    EXPECT_TRUE(Alive(m));
    EXPECT_EQ(Uses(m), 2);
    EXPECT_EQ(Uses(p), 1);
  }
}

// With one reader, the move was the presubtract's only user, so U can take the presubtract itself
// once the move dies. With two, the move stays alive and goes on reading the original, and U needs
// its own copy to keep one reader on each.
TEST_F(MoveBypass, APresubtractKeepsASingleReader) {
  for (int readers : {1, 2}) {
    SCOPED_TRACE(readers);
    IRInst* x = Value();
    IRInst* y = Value();
    IRInst* ps = Put(O::IrPresubSub, {x, y});
    ps->operands[0].regType = O::kRegPSB;
    IRInst* m = Put(O::IrMovFloat, {ps});
    IRInst* u = Put(O::IrMulFloat, {m, Value()});
    IRInst* second = readers == 2 ? Put(O::IrMovFloat, {m}) : nullptr;
    EXPECT_TRUE(Bypass(u, 1, m));
    IRInst* read = u->GetParm(1);
    if (readers == 1) {
      EXPECT_EQ(read, ps);
      EXPECT_FALSE(Alive(m));
      EXPECT_EQ(Uses(ps), 1);
      EXPECT_EQ(Uses(x), 1);
      continue;
    }
    // A copy of the presubtract for this reader, numbered by its own id.
    ASSERT_NE(read, ps);
    EXPECT_EQ(read->opInfo->opcode, static_cast<uint32_t>(O::IrPresubSub));
    EXPECT_EQ(read->operands[0].regType, static_cast<uint32_t>(O::kRegPSB));
    EXPECT_EQ(read->operands[0].regNum, static_cast<int32_t>(read->id));
    EXPECT_EQ(read->prev, static_cast<DListLink*>(ps));
    EXPECT_EQ(Uses(read), 1);
    // The original and the copy both read x and y, so each input gains one use.
    EXPECT_EQ(Uses(x), 2);
    EXPECT_EQ(Uses(y), 2);
    EXPECT_EQ(Uses(ps), 1);
    EXPECT_TRUE(Alive(m));
    EXPECT_EQ(Uses(m), 1);
    EXPECT_EQ(second->GetParm(1), m);
  }
}

// The copy must sit in the reader's own block, directly before the reader, although the projection
// it repeats was computed in another block.
TEST_F(MoveBypass, AnAddressProjectionFromAnotherBlockIsCopiedBeforeItsReader) {
  Block* other = AddBlock();
  IRInst* a = Put(O::IrMovFloat, {}, other);
  IRInst* proj = Put(O::IrProjection, {a}, other);
  proj->operands[0].regType = O::kRegCBI;
  IRInst* m = Put(O::IrMovFloat, {proj});
  IRInst* u = Put(O::IrAddFloat, {m, Value()});
  EXPECT_TRUE(Bypass(u, 1, m));
  IRInst* read = u->GetParm(1);
  ASSERT_NE(read, proj);
  EXPECT_EQ(read->opInfo->opcode, static_cast<uint32_t>(O::IrProjection));
  EXPECT_EQ(read->operands[0].regType, static_cast<uint32_t>(O::kRegCBI));
  EXPECT_EQ(read->block, b);
  EXPECT_EQ(read->next, static_cast<DListLink*>(u));
  EXPECT_EQ(Uses(read), 1);
  // The old projection has no reader left, but its read of a is still counted beside the copy's.
  EXPECT_EQ(Uses(a), 2);
  EXPECT_FALSE(Alive(m));
  EXPECT_EQ(Uses(proj), 0);
}

// A move that swizzles or negates has to stay in front of the phi; only the straight one can be
// dropped.
TEST_F(MoveBypass, APhiOnlyReceivesAStraightPlainMoveOfARenameableValue) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo swizzle;
    uint32_t flags;
    bool forwards;
  } cases[] = {
      {"straight", SwizzleOrMaskInfo(kIdentitySwizzle), 0, true},
      {"swizzled", SwizzleOrMaskInfo(1, 0, 2, 3), 0, false},
      {"negated", SwizzleOrMaskInfo(kIdentitySwizzle), kOperandNegate, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Value();
    IRInst* m = Put(O::IrMovFloat, {p});
    m->GetOperand(1)->swizzle = t.swizzle;
    m->GetOperand(1)->flags = t.flags;
    IRInst* phi = Put(O::IrPhi, {m, Value()});
    phi->numInputs = 2;
    EXPECT_EQ(Bypass(phi, 1, m), t.forwards);
    EXPECT_EQ(phi->GetParm(1), t.forwards ? p : m);
    // One use in both outcomes: the phi reads p after forwarding, otherwise the move still does.
    EXPECT_EQ(Uses(p), 1);
    EXPECT_EQ(Alive(m), !t.forwards);
  }
}

TEST_F(MoveBypass, AMemoryReaderTakesNoConstantRegisterThroughAMove) {
  IRInst* k = Put(O::IrLoadConst, {});
  k->operands[0].regType = O::kRegK;
  IRInst* m = Put(O::IrMovFloat, {k});
  IRInst* u = Put(O::IrFetchTextureMap, {m});
  EXPECT_FALSE(Bypass(u, 1, m));
  EXPECT_EQ(u->GetParm(1), m);
  EXPECT_EQ(Uses(k), 1);
  // An arithmetic reader takes it.
  IRInst* add = Put(O::IrAddFloat, {m, m});
  // Only operand 1 is forwarded. M keeps the fetch and the add's operand 2 as readers, and k is
  // read by M and by the add, so both counts are 2.
  EXPECT_TRUE(Bypass(add, 1, m));
  EXPECT_EQ(add->GetParm(1), k);
  EXPECT_EQ(Uses(k), 2);
  EXPECT_EQ(Uses(m), 2);
}

// M writes x and y only. Once the export reads P directly, its z would pick up a P channel that M
// never passed on, so z turns from written to unwritten. The forced one in w reads no source and
// stays.
TEST_F(MoveBypass, AnExportStopsWritingWhatItsSourceLeavesUnwritten) {
  IRInst* p = Value();
  IRInst* m = Put(O::IrMovFloat, {p});
  m->operands[0].swizzle = kXY;
  IRInst* e = Put(O::IrMovFloat, {m});
  e->operands[0].regType = O::kRegEC;
  e->flags |= kInstOutputSlot;
  e->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 3);  // xyz written, w forced one
  EXPECT_TRUE(Bypass(e, 1, m));
  EXPECT_EQ(e->GetParm(1), p);
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 3));
  EXPECT_EQ(Uses(p), 1);
}

TEST_F(MoveBypass, IntoThePartialWriteInput) {
  // U = mov P.x into x over M, M = mov P.y into y: one move writes both.
  IRInst* p = Value();
  IRInst* m = Put(O::IrMovFloat, {p});
  m->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 1, 4, 4);
  IRInst* u = Put(O::IrMovFloat, {p});
  PartialWriteInput(u, m);
  u->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 2);  // x written, w forced zero
  u->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  // Operand 2 is the partial-write input, after U's single source. Both moves read P, so selectors
  // (0, 4, 4, 4) and (4, 1, 4, 4) fit into one operand, and with no older value left to merge the
  // partial-write flag goes.
  EXPECT_TRUE(Bypass(u, 2, m));
  EXPECT_EQ(u->numInputs, 1);
  EXPECT_EQ(u->flags & kInstPartialWrite, 0u);
  // x and y written; w keeps its forced zero.
  EXPECT_EQ(u->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 2));
  EXPECT_EQ(u->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_FALSE(Alive(m));
  // Two reads of P became one.
  EXPECT_EQ(Uses(p), 1);

  // With another reader of M, U's partial-write input becomes P.
  IRInst* q = Value();
  IRInst* m2 = Put(O::IrMovFloat, {q});
  IRInst* u2 = Put(O::IrAddFloat, {Value(), Value()});
  // The add has two sources, so its partial-write input is operand 3.
  PartialWriteInput(u2, m2);
  u2->operands[0].swizzle = kX;
  IRInst* reader = Put(O::IrMovFloat, {m2});
  EXPECT_TRUE(Bypass(u2, 3, m2));
  EXPECT_EQ(u2->GetParm(3), q);
  EXPECT_EQ(Uses(q), 2);
  EXPECT_EQ(Uses(m2), 1);
  EXPECT_EQ(reader->GetParm(1), m2);
}

TEST_F(MoveBypass, AMoveThatOnlyReMergesAPartialWriteIsSkipped) {
  // Q writes x over P; M moves P into yzw over Q: M's value is Q's.
  IRInst* p = Value();
  IRInst* q = Put(O::IrAddFloat, {Value(), Value()});
  PartialWriteInput(q, p);
  q->operands[0].swizzle = kX;
  IRInst* m = Put(O::IrMovFloat, {p});
  PartialWriteInput(m, q);
  m->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 0, 0);
  IRInst* u = Put(O::IrMulFloat, {m, Value()});
  // M takes x from Q and y, z, w from P, which is exactly what Q already holds, so U can read Q. P
  // keeps Q's partial-write read as its only use.
  EXPECT_TRUE(Bypass(u, 1, m));
  EXPECT_EQ(u->GetParm(1), q);
  EXPECT_FALSE(Alive(m));
  EXPECT_EQ(Uses(q), 1);
  EXPECT_EQ(Uses(p), 1);
}

// One flag bit picks the operand to follow: clear means operand 1, set means operand 2, and
// OtherIndex gives the remaining one.
TEST_F(MoveBypass, OperandFollowFlag) {
  IRInst* i = Value();
  EXPECT_EQ(FollowIndex(i), 1);
  EXPECT_EQ(OtherIndex(i), 2);
  SetFollowRhs(i);
  EXPECT_EQ(i->flags & kInstPathMark, kInstPathMark);
  EXPECT_EQ(FollowIndex(i), 2);
  EXPECT_EQ(OtherIndex(i), 1);
  SetFollowLhs(i);
  EXPECT_EQ(FollowIndex(i), 1);
  // The first pair has selector 4 in y and w, where the mask is 1. The second still selects a
  // channel in y, which its mask leaves unwritten, and the answer is false.
  EXPECT_TRUE(AllMaskedChannelsAny(SwizzleOrMaskInfo(0, 4, 1, 4), SwizzleOrMaskInfo(0, 1, 2, 1)));
  EXPECT_FALSE(AllMaskedChannelsAny(SwizzleOrMaskInfo(0, 1, 4, 4), SwizzleOrMaskInfo(0, 1, 1, 1)));
}

}  // namespace

namespace {

using namespace opttest;

// U reads the mix D over the move M of the mix P, which takes x and y from a
// and z and w from a literal 0.0; D takes x, y, z from M (x and y crossed)
// and w from its own literal.
struct MixOverMix : MoveBypass {
  // For each channel, the input whose selector is not 4 supplies it, so s1 and s2 must not both
  // name a source for one channel.
  IRInst* Mix(IRInst* first, SwizzleOrMaskInfo s1, IRInst* second, SwizzleOrMaskInfo s2) {
    IRInst* x = Put(O::IrMix, {first, second});
    x->operands[0].regType = O::kRegMix;
    x->numInputs = 2;
    x->GetOperand(1)->swizzle = s1;
    x->GetOperand(2)->swizzle = s2;
    return x;
  }
  void Build(IRInst* own) {
    a = Value();
    zero = Lit(0.0f);
    p = Mix(a, SwizzleOrMaskInfo(0, 1, 4, 4), zero, SwizzleOrMaskInfo(4, 4, 0, 0));
    m = Put(O::IrMovFloat, {p});
    d = Mix(m, SwizzleOrMaskInfo(1, 0, 2, 4), own, SwizzleOrMaskInfo(4, 4, 4, 0));
    u = Put(O::IrMovFloat, {d});
  }
  // The value D now holds in channel 2, through the input that supplies it.
  float ChannelZ() {
    // Starts at input 2 because input 1 is a, which is no literal and cannot go to GetKonst.
    // Without a supplier the result is -1.0, which fails the comparison with zero.
    for (int i = 2; i <= d->numInputs; ++i) {
      const int sel = d->GetOperand(i)->swizzle[2];
      if (sel < 4) return Float(GetKonst(d->GetParm(i), sel).value);
    }
    return -1.0f;
  }
  IRInst* a = nullptr;
  IRInst* zero = nullptr;
  IRInst* p = nullptr;
  IRInst* m = nullptr;
  IRInst* d = nullptr;
  IRInst* u = nullptr;
};

// D's selector (1, 0, 2, 4) is followed through M into P: x finds a.y, y finds a.x, and z finds
// P's literal zero. Operand 1 becomes (1, 0, 4, 4), and z needs a 0.0 from D's own literal or from
// a third input.
TEST_F(MixOverMix, TheOuterMixReadsTheInnerSourceAndTakesTheConstantChannelsFromItsOwn) {
  struct Case {
    const char* name;
    float y;  // channel y of D's own literal (x, z, w hold 1.0)
    int inputs;
  } cases[] = {
      {"a new zero literal is appended", 1.0f, 3},
      {"D's literal already holds zero in y", 0.0f, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* own = Lit(1.0f, t.y, 1.0f, 1.0f);
    Build(own);
    ASSERT_TRUE(Bypass(u, 1, d));
    EXPECT_EQ(u->GetParm(1), d);
    EXPECT_EQ(d->GetParm(1), a);
    EXPECT_EQ(d->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 0, 4, 4));
    EXPECT_EQ(d->numInputs, t.inputs);
    EXPECT_EQ(ChannelZ(), 0.0f);
    EXPECT_EQ(d->GetOperand(2)->swizzle[3], 0) << "w still from D's own literal";
    EXPECT_FALSE(Alive(m));
    EXPECT_FALSE(Alive(p)) << "the inner mix lost its only reader";
    EXPECT_EQ(Uses(a), 1);
    EXPECT_EQ(Uses(d), 1);
    // One operand counts as one use, even when it supplies both z and w.
    EXPECT_EQ(Uses(own), 1);
    if (t.inputs == 3) {
      EXPECT_GE(Uses(d->GetParm(3)), 1);
    }
  }
}

// The rewrite changes the mix itself, so with a second reader it has to work on a copy. Own is
// then read by D and the copy, and a by P and the copy.
TEST_F(MixOverMix, ASharedOuterMixIsCopiedBeforeTheReader) {
  IRInst* own = Lit(1.0f, 0.0f, 1.0f, 1.0f);
  Build(own);
  IRInst* other = Put(O::IrMovFloat, {d});
  ASSERT_TRUE(Bypass(u, 1, d));
  IRInst* copy = u->GetParm(1);
  ASSERT_NE(copy, d);
  EXPECT_EQ(copy->next, static_cast<DListLink*>(u));
  EXPECT_EQ(copy->operands[0].regType, static_cast<uint32_t>(O::kRegMix));
  EXPECT_EQ(copy->GetParm(1), a);
  EXPECT_EQ(other->GetParm(1), d);
  EXPECT_EQ(d->GetParm(1), m) << "the other reader's mix is unchanged";
  EXPECT_TRUE(Alive(m));
  EXPECT_EQ(Uses(m), 1);
  EXPECT_EQ(Uses(d), 1);
  EXPECT_EQ(Uses(copy), 1);
  EXPECT_EQ(Uses(own), 2);
  EXPECT_EQ(Uses(a), 2);
}

}  // namespace
