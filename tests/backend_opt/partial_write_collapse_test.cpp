// Partial-write collapse on Zentho and on a target with the collapse feature
// bit that encodes every constant, in the walk without use lists.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/collapse_rules.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Builds instructions that write some channels and take the others from an earlier instruction
// through an extra last input, then checks when the rules fold that input away.
// RemovePWofAddMulOrMad is tried where an operand already reads the partial-write input,
// CollapsePWAddsAndMovs where adds and moves share an operand. Over builds the later instruction,
// and tests adjust its masks and swizzles before running a rule. In a source swizzle 4 reads
// nothing; in a destination 0 marks a written channel and 1 an unwritten one. Refusals are checked
// as closely as successes, since a refused rule must leave the instructions as they were.
struct PartialWriteCollapse : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    UseCapableTarget()->featureBits |= 1u << 8;
  }
  // op over p writing x, whose operands read the given definitions through
  // channel x; p is also its partial-write input.
  IRInst* Over(O::Op op, std::initializer_list<IRInst*> reads, IRInst* p) {
    IRInst* i = Put(op, reads);
    const int n = static_cast<int>(reads.size());
    // Operands count from 1, as operand 0 is the destination. Each read starts out as channel x
    // alone, so a test that needs another channel sets the swizzle afterwards.
    for (int k = 1; k <= n; ++k) i->GetOperand(k)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
    i->SetParm(n + 1, p, false, compiler);
    // The partial-write input counts as a use of its own: a p that is also an operand has two uses
    // before a collapse and one after it.
    CountOneMoreUse(p);
    i->numInputs = n + 1;
    i->flags |= kInstPartialWrite;
    i->operands[0].swizzle = kX;
    return i;
  }
  bool Remove(IRInst* i0) {
    bool answer = false;
    EXPECT_FALSE(Run([&] { answer = RemovePWofAddMulOrMad(i0, cfg); }).jumped);
    return answer;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  // Operand k of i reads a select over def: def in x, the constant v in y,
  // z and w.
  static void ExpectIdentity(IRInst* i, int k, IRInst* def, float v) {
    SCOPED_TRACE("operand " + std::to_string(k));
    IRInst* mix = i->GetParm(k);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next check.
    ASSERT_TRUE(IsOp(mix, O::IrMix));
    EXPECT_EQ(i->GetOperand(k)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
    EXPECT_EQ(mix->GetParm(1), def);
    EXPECT_EQ(mix->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
    for (int c = 1; c < 4; ++c) {
      // The constant may sit in any channel of the literal, so it is looked up through the
      // swizzle. A 4 would read nothing and cannot index a channel, hence the bound below.
      const int s = mix->GetOperand(2)->swizzle[c];
      ASSERT_LT(s, 4);
      EXPECT_EQ(Float(GetKonst(mix->GetParm(2), s).value), v) << "channel " << c;
    }
    EXPECT_EQ(mix->operands[0].swizzle, kXYZW);
  }

};

TEST_F(PartialWriteCollapse, OnZenthoTheRuleAnswersFalse) {
  // capableReal is the Zentho target that SetUp replaced. The instruction has the shape of the add
  // accepted in the next test, so the target alone makes the rule refuse.
  compiler->target = capableReal;
  IRInst* p = Value();
  IRInst* i0 = Over(O::IrAddFloat, {p, Value()}, p);
  EXPECT_FALSE(Remove(i0));
  EXPECT_EQ(i0->GetParm(3), p);
}

TEST_F(PartialWriteCollapse, TheOperandReadingThePartialWriteComputesItsChannels) {
  struct Case {
    const char* name;
    O::Op op;
    int reads;  // the operand that reads p
    std::vector<float> identities;  // per other operand, in operand order
  } cases[] = {
      {"an add", O::IrAddFloat, 1, {0.0f}},
      {"a multiply", O::IrMulFloat, 2, {1.0f}},
      {"a multiply-add through a factor", O::IrMulAddFloat, 1, {1.0f, 0.0f}},
      {"a multiply-add through its addend", O::IrMulAddFloat, 3, {0.0f, 0.0f}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Value();
    const int n = t.op == O::IrMulAddFloat ? 3 : 2;
    std::vector<IRInst*> defs;
    for (int k = 1; k <= n; ++k) defs.push_back(k == t.reads ? p : Value());
    IRInst* i0 = n == 3 ? Over(t.op, {defs[0], defs[1], defs[2]}, p) : Over(t.op, {defs[0], defs[1]}, p);
    // The channels p supplied must come out unchanged, so the other operands read identities
    // there: p.y + 0.0, 1.0 * p.y, p.y * 1.0 + 0.0, and 0.0 * 0.0 + p.y when p is the addend.
    ASSERT_TRUE(Remove(i0));
    EXPECT_EQ(i0->operands[0].swizzle, kXYZW);
    EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
    // The input count drops from n + 1 to n, because the partial-write input sat behind the
    // operands.
    EXPECT_EQ(i0->numInputs, n);
    EXPECT_EQ(i0->GetParm(t.reads), p);
    EXPECT_EQ(i0->GetOperand(t.reads)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
    EXPECT_EQ(Uses(p), 1) << "only the operand's read is left";
    size_t next = 0;
    for (int k = 1; k <= n; ++k) {
      // The index moves on only for operands other than p's, which is why the identity lists are
      // one shorter than the operand lists.
      if (k != t.reads) ExpectIdentity(i0, k, defs[static_cast<size_t>(k - 1)], t.identities[next++]);
    }
  }
}

// i0 writes x and y, its identity operand q is read in x only: the select
// built for q writes x and the channels the partial write supplied (z, w), so
// q's operand keeps reading nothing in y instead of the select's unwritten y.
TEST_F(PartialWriteCollapse, AnIdentityOperandReadsOnlyWhatItsSelectWrites) {
  IRInst* p = Value();
  IRInst* q = Value();
  IRInst* i0 = Over(O::IrAddFloat, {p, q}, p);
  i0->operands[0].swizzle = kXY;
  // i0 writes y as well now, so p's operand has to read it. The operand for q keeps the swizzle
  // from Over and reads x alone.
  i0->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  ASSERT_TRUE(Remove(i0));
  EXPECT_EQ(i0->operands[0].swizzle, kXYZW);
  EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
  IRInst* mix = i0->GetParm(2);
  ASSERT_TRUE(IsOp(mix, O::IrMix));
  EXPECT_EQ(mix->GetParm(1), q);
  EXPECT_EQ(mix->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 0));
  EXPECT_EQ(i0->GetOperand(2)->swizzle, SwizzleOrMaskInfo(0, 4, 2, 3));
  // The loop starts at z: the select leaves y unwritten, so there is no constant to look up there.
  for (int c = 2; c < 4; ++c) {
    const int s = mix->GetOperand(2)->swizzle[c];
    ASSERT_LT(s, 4);
    EXPECT_EQ(Float(GetKonst(mix->GetParm(2), s).value), 0.0f) << "channel " << c;
  }
}

TEST_F(PartialWriteCollapse, WhatKeepsThePartialWrite) {
  struct Case {
    const char* name;
    O::Op op;
    void (*spoil)(IRInst* i0);
  } cases[] = {
      {"an add reading it negated", O::IrAddFloat, [](IRInst* i) { i->GetOperand(1)->flags |= kOperandNegate; }},
      {"a product of factors of differing sign", O::IrMulFloat,
       [](IRInst* i) { i->GetOperand(2)->flags |= kOperandNegate; }},
      {"a clamp", O::IrAddFloat, [](IRInst* i) { i->clamp = true; }},
      {"a result shift", O::IrAddFloat, [](IRInst* i) { i->resultShift = 1; }},
      {"a move", O::IrMovFloat, nullptr},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Value();
    IRInst* i0 = t.op == O::IrMovFloat ? Over(t.op, {p}, p) : Over(t.op, {p, Value()}, p);
    // Computing p's channels in i0 would change them in these cases: with p.y = 3 either negation
    // gives -3 and a shift of 1 gives 6, while a clamp would start to act on channels that passed
    // through untouched. The move needs no change, since its opcode alone is refused.
    if (t.spoil != nullptr) t.spoil(i0);
    const int inputs = i0->numInputs;
    EXPECT_FALSE(Remove(i0));
    EXPECT_EQ(i0->numInputs, inputs);
    EXPECT_EQ(i0->GetParm(inputs), p);
    EXPECT_EQ(i0->operands[0].swizzle, kX);
    // One use is the operand and the other the partial-write input, so a refusal must not have
    // released either.
    EXPECT_EQ(Uses(p), 2);
  }
}

TEST_F(PartialWriteCollapse, ReadingAnOperandThroughASelect) {
  IRInst* v = Value();
  IRInst* mix = Put(O::IrMix, {v, Lit(1.0f)});
  mix->numInputs = 2;
  IRInst* add = Put(O::IrAddFloat, {mix, v});
  // Operand 1 names the select, so the answer is the select's own first operand. Operand 2 names v
  // directly and comes back as it is.
  EXPECT_EQ(GetParmOrMixParm(add, 1), v);
  EXPECT_EQ(GetParmOrMixParm(add, 2), v);
}

}  // namespace

namespace {

using namespace opttest;

// Keeps the definitions and both adds as members so that a test can inspect each of them after the
// rule has run. They are null until Build runs, so a test calls Build first.
struct TwoAdds : PartialWriteCollapse {
  // i0 = b + s writing x, over p = s + c writing y.
  void Build() {
    s = Value();
    b = Value();
    cc = Value();
    p = Put(O::IrAddFloat, {s, cc});
    // The mask writes y alone, and the two swizzles below make it y = s.z + cc.w.
    p->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
    p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
    p->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 3, 4, 4);
    i0 = Over(O::IrAddFloat, {b, s}, p);
    // Over would read s.x here; this makes the sum x = b.x + s.y. The shared s is operand 2 in i0
    // but operand 1 in p, so the rule has to line the operands up first.
    i0->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
  }
  bool Collapse() {
    bool answer = false;
    EXPECT_FALSE(Run([&] { answer = CollapsePWAddsAndMovs(i0, cfg); }).jumped);
    return answer;
  }
  IRInst* s = nullptr;
  IRInst* b = nullptr;
  IRInst* cc = nullptr;
  IRInst* p = nullptr;
  IRInst* i0 = nullptr;
};

TEST_F(TwoAdds, TwoAddsOverASharedOperandBecomeOneMultiplyAdd) {
  Build();
  ASSERT_TRUE(Collapse());
  // The unshared operands b and cc become the two factors, each a select holding 1.0 in the
  // other's channel. With b.x = 5, s.y = 2, s.z = 3 and cc.w = 7, x is 5 * 1 + 2 = 7 and y is 1 *
  // 7 + 3 = 10, as the two adds gave.
  ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXY);
  EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
  // x: b.x · 1.0 + s.y; y: 1.0 · c.w + s.z.
  IRInst* f1 = i0->GetParm(1);
  IRInst* f2 = i0->GetParm(2);
  ASSERT_TRUE(IsOp(f1, O::IrMix));
  ASSERT_TRUE(IsOp(f2, O::IrMix));
  EXPECT_EQ(f1->GetParm(1), b);
  EXPECT_EQ(f1->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
  EXPECT_EQ(Float(GetKonst(f1->GetParm(2), f1->GetOperand(2)->swizzle[1]).value), 1.0f);
  EXPECT_EQ(f2->GetParm(1), cc);
  EXPECT_EQ(f2->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 3, 4, 4));
  EXPECT_EQ(Float(GetKonst(f2->GetParm(2), f2->GetOperand(2)->swizzle[0]).value), 1.0f);
  EXPECT_EQ(i0->GetParm(3), s);
  EXPECT_EQ(i0->GetOperand(3)->swizzle, SwizzleOrMaskInfo(1, 2, 4, 4));
  EXPECT_FALSE((p->flags & kInstAlive) != 0);
  // Both adds read s before; the merged instruction reads it through one operand, and the dead p
  // no longer counts.
  EXPECT_EQ(Uses(s), 1);
  EXPECT_EQ(Uses(cc), 1);
  EXPECT_EQ(Uses(b), 1);
}

TEST_F(TwoAdds, AFailureAfterExchangingOperandsRestoresTheirOrder) {
  Build();
  // Only i0 clamps, so one instruction for both channels would either clamp p's y as well or lose
  // the clamp on x.
  i0->clamp = true;
  EXPECT_FALSE(Collapse());
  EXPECT_TRUE(IsOp(i0, O::IrAddFloat));
  EXPECT_EQ(i0->GetParm(1), b);
  EXPECT_EQ(i0->GetParm(2), s);
  // The swizzle has to return together with its operand: s read through b's swizzle would yield
  // s.x instead of s.y.
  EXPECT_EQ(i0->GetOperand(2)->swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  EXPECT_EQ(p->GetParm(1), s);
  EXPECT_EQ(p->GetParm(2), cc);
}

}  // namespace

namespace {

using namespace opttest;

// x = b.x + s.y from the add and y = s.z from the move of the add's operand
// s, whichever of the two is i0: one add of s (channels y then z) and a
// select of b with 0.0 in y.
TEST_F(PartialWriteCollapse, AnAddAndAMoveOfItsOperandBecomeOneAdd) {
  for (bool addFirst : {true, false}) {
    SCOPED_TRACE(addFirst ? "i0 the add" : "i0 the move");
    IRInst* s = Value();
    IRInst* b = Value();
    IRInst* i0 = nullptr;
    IRInst* p = nullptr;
    if (addFirst) {
      p = Put(O::IrMovFloat, {s});
      p->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
      p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
      i0 = Over(O::IrAddFloat, {b, s}, p);
      i0->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
    } else {
      p = Put(O::IrAddFloat, {b, s});
      p->operands[0].swizzle = kX;
      p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
      p->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
      i0 = Over(O::IrMovFloat, {s}, p);
      // Over makes its result write x, so the move's mask and source channel are set again to give
      // y = s.z.
      i0->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
      i0->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
    }
    bool answer = false;
    ASSERT_FALSE(Run([&] { answer = CollapsePWAddsAndMovs(i0, cfg); }).jumped);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(IsOp(i0, O::IrAddFloat));
    EXPECT_EQ(i0->operands[0].swizzle, kXY);
    EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
    // The add came in with three inputs and the move with two, counting the partial-write input.
    // Both end as a plain two-operand add.
    EXPECT_EQ(i0->numInputs, 2);
    // The shared operand ends up first in both orders, although the add held it second.
    EXPECT_EQ(i0->GetParm(1), s);
    EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 2, 4, 4));
    IRInst* mix = i0->GetParm(2);
    ASSERT_TRUE(IsOp(mix, O::IrMix));
    EXPECT_EQ(i0->GetOperand(2)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
    EXPECT_EQ(mix->GetParm(1), b);
    EXPECT_EQ(mix->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
    // Adding 0.0 lets s.z through in y: with b.x = 5, s.y = 2 and s.z = 3 the result is x = 7 and
    // y = 3.
    EXPECT_EQ(Float(GetKonst(mix->GetParm(2), mix->GetOperand(2)->swizzle[1]).value), 0.0f);
    EXPECT_EQ(mix->operands[0].swizzle, kXY);
    EXPECT_FALSE((p->flags & kInstAlive) != 0);
    EXPECT_EQ(Uses(s), 1);
    EXPECT_EQ(Uses(b), 1);
  }
}

TEST_F(PartialWriteCollapse, WhatKeepsAnAddAndAMove) {
  struct Case {
    const char* name;
    bool negateMove, moveOther, clampAdd;
  } cases[] = {
      {"the move negates its source", true, false, false},
      {"the move reads no operand of the add", false, true, false},
      {"only the add clamps", false, false, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* s = Value();
    IRInst* p = Put(O::IrMovFloat, {t.moveOther ? Value() : s});
    p->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
    // The negate flag covers a whole operand, so one read of s cannot be added in x and subtracted
    // in y.
    if (t.negateMove) p->GetOperand(1)->flags |= kOperandNegate;
    IRInst* i0 = Over(O::IrAddFloat, {Value(), s}, p);
    i0->clamp = t.clampAdd;
    // Starting from true makes sure that the false checked below was written by the rule.
    bool answer = true;
    ASSERT_FALSE(Run([&] { answer = CollapsePWAddsAndMovs(i0, cfg); }).jumped);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(IsOp(i0, O::IrAddFloat));
    EXPECT_TRUE((p->flags & kInstAlive) != 0);
  }
}

}  // namespace

namespace {

using namespace opttest;

// i0 = p + sel writing x over p, where sel passes v.z in x: the channels p
// supplies read 0.0 from a channel of sel that x does not read.
TEST_F(PartialWriteCollapse, AnOperandThatIsASelectGetsTheIdentityInAFreeChannel) {
  struct Case {
    const char* name;
    bool shared;      // the select has a second reader
    bool holdsZero;   // the select already passes 0.0 in y
  } cases[] = {
      {"a shared select is copied", true, false},
      {"a select of its own that holds 0.0 is reused", false, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* v = Value();
    IRInst* zero = Lit(0.0f);
    zero->operands[0].regType = O::kRegENC;
    IRInst* sel = t.holdsZero ? Put(O::IrMix, {v, zero}) : Put(O::IrMix, {v});
    sel->numInputs = t.holdsZero ? 2 : 1;
    sel->operands[0].regType = O::kRegMix;
    sel->operands[0].swizzle = t.holdsZero ? kXY : kX;
    sel->GetOperand(1)->swizzle = SwizzleOrMaskInfo(2, 4, 4, 4);
    // The second input fills y from the literal's channel x, so the select passes v.z in x and 0.0
    // in y.
    if (t.holdsZero) sel->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 0, 4, 4);
    // The second reader exists only as a count; no instruction is built for it.
    if (t.shared) CountOneMoreUse(sel);
    IRInst* p = Value();
    IRInst* i0 = Over(O::IrAddFloat, {p, sel}, p);
    ASSERT_TRUE(Remove(i0));
    EXPECT_EQ(i0->operands[0].swizzle, kXYZW);
    EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
    IRInst* own = i0->GetParm(2);
    ASSERT_TRUE(IsOp(own, O::IrMix));
    EXPECT_EQ(own != sel, t.shared);
    // A shared select loses i0 as a reader and keeps the one counted by hand. An unshared one is
    // still read by i0 alone.
    EXPECT_EQ(Uses(sel), 1);
    // After a copy both selects read v; with the select reused there is still one reader.
    EXPECT_EQ(Uses(v), t.shared ? 2 : 1);
    // x reads v.z; y, z and w read the one channel holding 0.0.
    const SwizzleOrMaskInfo s = i0->GetOperand(2)->swizzle;
    EXPECT_EQ(s[0], 0);
    ASSERT_LT(s[1], 4);
    // Channel x of the select already carries v.z, so the constant has to come from another
    // channel; which one is left open.
    EXPECT_NE(s[1], 0);
    EXPECT_EQ(s[2], s[1]);
    EXPECT_EQ(s[3], s[1]);
    EXPECT_EQ(own->GetParm(1), v);
    EXPECT_EQ(own->GetOperand(1)->swizzle[0], 2);
    EXPECT_EQ(own->operands[0].swizzle[s[1]], 0);
    int supplier = 0;
    // Counting down leaves the lowest-numbered operand that supplies the channel. It must be at
    // least 2, because operand 1 is v and the constant has to come from a later one.
    for (int k = own->numInputs; k >= 1; --k) {
      if (own->GetOperand(k)->swizzle[s[1]] != 4) supplier = k;
    }
    ASSERT_GE(supplier, 2);
    IRInst* lit = own->GetParm(supplier);
    EXPECT_EQ(Float(GetKonst(lit, own->GetOperand(supplier)->swizzle[s[1]]).value), 0.0f);
    if (t.holdsZero) {
      EXPECT_EQ(own->numInputs, 2) << "the 0.0 already there is read";
    }
  }
}

}  // namespace
