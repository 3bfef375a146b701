// Computation-tree rearrangement on hand-built chains: constants folded into
// one, the integer add/subtract split, the interleaving of a linear chain, the
// narrowing of broadcast vector chains, and the one-operand move across a
// nested add or multiply. Integer results are checked as linear combinations
// of the leaves, worked out by hand from the expression built.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "backend/opcodes/chain_search.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/tree_rearrange.h"
#include "tests/backend_cfg/rewrite_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;

// The value of an integer expression: leaf coefficients and a constant.
struct Linear {
  std::map<const IRInst*, int> leaves;
  int64_t constant = 0;
  bool operator==(const Linear& o) const {
    std::map<const IRInst*, int> a, b;
    for (auto& [l, n] : leaves)
      if (n != 0) a[l] = n;
    for (auto& [l, n] : o.leaves)
      if (n != 0) b[l] = n;
    return a == b && static_cast<int32_t>(constant) == static_cast<int32_t>(o.constant);
  }
};

struct RearrangeTest : RewriteFixture {
  void SetUp() override {
    RewriteFixture::SetUp();
    ASSERT_TRUE(compiler->OptFlagIsOn(36));
    ASSERT_EQ(compiler->treeDepthLimit, 4);
  }

  IRInst* Add(IRInst* a, IRInst* b) { return Op2(O::IrAddInt, a, b); }
  IRInst* Sub(IRInst* a, IRInst* b) { return Op2(O::IrSubInt, a, b); }
  // x op k and k op x with an integer literal k.
  IRInst* WithConst(O::Op op, IRInst* x, int k, bool constantFirst = false) {
    IRInst* i = Place(op);
    i->SetParm(constantFirst ? 2 : 1, x, true, compiler);
    ConstI(i, constantFirst ? 1 : 2, k);
    return i;
  }
  // The integer k as the program defines it (its records are float records;
  // the target finds the constant by its bits).
  IRInst* Present(int k) { return DefinedLiteral(Konst{kKonstFloat, static_cast<uint32_t>(k)}); }

  bool Bushy(IRInst* top) {
    bool r = false;
    EXPECT_FALSE(Run([&] {
                   r = compiler->Lookup(static_cast<O::Op>(top->opInfo->opcode))
                           ->ReWriteMakeComputationTreeBushy(nullptr, 0, top, compiler);
                 }).jumped);
    return r;
  }

  // The value source k of reader adds to the result, with sign.
  static void Term(const IRInst* reader, int k, int sign, Linear& out) {
    const IRInst* d = reader->GetParm(k);
    if (d != nullptr && IsLiteralLoad(d)) {
      const int s = reader->GetOperand(k)->swizzle[0];
      out.constant += sign * static_cast<int64_t>(static_cast<int32_t>(GetKonst(d, s > 3 ? 0 : s).value));
      return;
    }
    Value(d, sign, out);
  }
  static void Value(const IRInst* d, int sign, Linear& out) {
    switch (d == nullptr ? 0u : d->opInfo->opcode) {
      case O::IrAddInt:
        Term(d, 1, sign, out);
        Term(d, 2, sign, out);
        return;
      case O::IrSubInt:
        Term(d, 1, sign, out);
        Term(d, 2, -sign, out);
        return;
      case O::IrMovFloat:
        if (d->numInputs == 1 && d->GetParm(1) != nullptr) {
          Term(d, 1, sign, out);
          return;
        }
        break;
      default:
        break;
    }
    out.leaves[d] += sign;
  }
  static Linear Of(const IRInst* top) {
    Linear l;
    Value(top, 1, l);
    return l;
  }
  static Linear Expect(std::map<const IRInst*, int> leaves, int64_t constant) {
    Linear l;
    l.leaves = std::move(leaves);
    l.constant = constant;
    return l;
  }

  // inst = q * P, P = a * v with q a broadcast literal, a read as one channel
  // and v a vector.
  struct OneMove {
    IRInst* a;
    IRInst* v;
    IRInst* p;
    IRInst* q;
    IRInst* inst;
  };
  OneMove BuildOneMove(O::Op op = O::IrMulFloat) {
    OneMove m{};
    m.a = Leaf();
    m.v = Leaf();
    m.p = Op2(op, m.a, m.v);
    m.p->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    m.p->operands[2].swizzle = SwizzleOrMaskInfo(2, 3, 0, 1);
    Leaf();  // between P and inst, so that P's move shows
    m.inst = Place(op);
    ConstF(m.inst, 1, 2.0f);
    m.q = m.inst->GetParm(1);
    m.inst->SetParm(2, m.p, true, compiler);
    return m;
  }
  bool RearrOne(IRInst* inst, bool abs, bool negate) {
    bool r = false;
    EXPECT_FALSE(Run([&] {
                   r = compiler->Lookup(static_cast<O::Op>(inst->opInfo->opcode))
                           ->ReWriteRearrOne(inst, 2, abs, negate, compiler);
                 }).jumped);
    return r;
  }

  struct Snapshot {
    const IRInst* inst;
    IRInstRecord record;
    DListLink* prev;
    DListLink* next;
  };
  static Snapshot Take(const IRInst* i) { return Snapshot{i, *i, i->prev, i->next}; }
  static void ExpectUnchanged(const std::vector<Snapshot>& before) {
    for (const Snapshot& s : before) {
      ExpectSameRecord(s.record, *s.inst, "instruction " + std::to_string(s.inst->id));
      EXPECT_EQ(s.inst->prev, s.prev);
      EXPECT_EQ(s.inst->next, s.next);
    }
  }
};

TEST_F(RearrangeTest, AChainOfOneIsLeftAlone) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* top = Add(a, b);
  const std::vector<Snapshot> before = {Take(top), Take(a), Take(b)};
  EXPECT_FALSE(Bushy(top));
  ExpectUnchanged(before);
}

TEST_F(RearrangeTest, IntegerConstantsFoldIntoOne) {
  IRInst* a = Leaf();
  IRInst* inner = WithConst(O::IrAddInt, a, 5);
  IRInst* top = WithConst(O::IrAddInt, inner, 3);
  // Without a literal 8 in the program nothing is folded.
  {
    const std::vector<Snapshot> before = {Take(top), Take(inner)};
    EXPECT_FALSE(Bushy(top));
    ExpectUnchanged(before);
  }
  IRInst* eight = Present(8);
  const uint32_t folds = cfg->treeFoldCount;
  EXPECT_FALSE(Bushy(top));
  EXPECT_EQ(cfg->treeFoldCount, folds + 1);
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(OpOf(top), static_cast<uint32_t>(O::IrAddInt));
  EXPECT_EQ(top->GetParm(1), a);
  EXPECT_EQ(top->GetParm(2), eight);
  EXPECT_EQ(Of(top), Expect({{a, 1}}, 8));
  ExpectUsesMatchReaders({eight});
}

TEST_F(RearrangeTest, AMixedChainsSumIsReceivedNegatedByASubtraction) {
  // (a + 5) - 3 = a - (-2).
  IRInst* a = Leaf();
  IRInst* inner = WithConst(O::IrAddInt, a, 5);
  IRInst* top = WithConst(O::IrSubInt, inner, 3);
  IRInst* minusTwo = Present(-2);
  EXPECT_FALSE(Bushy(top));
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(OpOf(top), static_cast<uint32_t>(O::IrSubInt));
  EXPECT_EQ(top->GetParm(1), a);
  EXPECT_EQ(top->GetParm(2), minusTwo);
  EXPECT_EQ(Of(top), Expect({{a, 1}}, 2));
  ExpectUsesMatchReaders({minusTwo});
}

TEST_F(RearrangeTest, TheDeepestKMinusXReceivesTheSum) {
  // ((3 - x) + 4) + 5 = 12 - x, the top a move of it.
  IRInst* x = Leaf();
  IRInst* sub = WithConst(O::IrSubInt, x, 3, true);
  IRInst* middle = WithConst(O::IrAddInt, sub, 4);
  IRInst* top = WithConst(O::IrAddInt, middle, 5);
  IRInst* user = Op2(O::IrAddFloat, top, Leaf());
  IRInst* twelve = Present(12);
  EXPECT_TRUE(Bushy(top));
  EXPECT_FALSE(Alive(middle));
  EXPECT_EQ(OpOf(top), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(top->GetParm(1), sub);
  EXPECT_EQ(OpOf(sub), static_cast<uint32_t>(O::IrSubInt));
  EXPECT_EQ(sub->GetParm(1), twelve);
  EXPECT_EQ(sub->GetParm(2), x);
  EXPECT_EQ(Of(top), Expect({{x, -1}}, 12));
  EXPECT_EQ(user->GetParm(1), top);
  ExpectUsesMatchReaders({twelve});
}

TEST_F(RearrangeTest, TheWrappingSumOfLargeConstants) {
  // (a - INT_MIN) + 1: the signed sum 1 - INT_MIN wraps in 32 bits to
  // 0x80000001, which the top add receives: a + 0x80000001.
  IRInst* a = Leaf();
  IRInst* inner = WithConst(O::IrSubInt, a, INT32_MIN);
  IRInst* top = WithConst(O::IrAddInt, inner, 1);
  IRInst* k = Present(static_cast<int32_t>(0x80000001u));
  EXPECT_FALSE(Bushy(top));
  EXPECT_EQ(top->GetParm(2), k);
  EXPECT_EQ(Of(top), Expect({{a, 1}}, static_cast<int32_t>(0x80000001u)));
  ExpectUsesMatchReaders({k});
}

TEST_F(RearrangeTest, AScalarChainsConstantIsReadThroughItsSourcesEntry) {
  // (a + 5.0) + 3.0 on the scalar add writing x: the folded 8.0 is read by
  // source 2, whose channel stands in the x entry.
  IRInst* a = Leaf();
  IRInst* inner = Place(O::IrAdd);
  inner->SetParm(1, a, true, compiler);
  ConstF(inner, 2, 5.0f);
  IRInst* top = Place(O::IrAdd);
  top->SetParm(1, inner, true, compiler);
  ConstF(top, 2, 3.0f);
  top->operands[0].swizzle = ScalarMask[0];
  inner->operands[0].swizzle = ScalarMask[0];
  // The program's 8.0 stands in channel y of its constant.
  IRInst* eight = RawLiteral({cfgtest::F(1.0f), cfgtest::F(8.0f)}, 0x3);
  unsigned none[4] = {};
  ASSERT_FALSE(table()->IsDefinedConstMismatchedElseAdd(eight, 0, none));
  const SwizzleOrMaskInfo aRead = inner->operands[1].swizzle;
  EXPECT_FALSE(Bushy(top));
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(top->GetParm(1), a);
  EXPECT_EQ(top->operands[1].swizzle, aRead);
  EXPECT_EQ(top->GetParm(2), eight);
  EXPECT_EQ(top->operands[2].swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  ExpectUsesMatchReaders();
}

namespace {

// An add whose Fold turns the deepest subtraction into a move of a literal,
// as the folding classes do with nodes whose inputs are all constants.
struct FoldingAdd : OpcodeInfo {
  FoldingAdd(IRInst* node, IRInst* literal) : OpcodeInfo(OpTables::IrAddInt), node(node), literal(literal) {}
  bool Fold(IRInst* i, Compiler* c) override {
    if (i != node) return false;
    i->SetParm(2, nullptr, true, c);
    i->SetOpCodeAndAdjustInputs(OpTables::IrMovFloat, c);
    i->SetParm(1, literal, true, c);
    i->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    return true;
  }
  IRInst* node;
  IRInst* literal;
};

}  // namespace

TEST_F(RearrangeTest, AReceivingNodeThatFoldsLeavesTheChain) {
  IRInst* x = Leaf();
  IRInst* sub = WithConst(O::IrSubInt, x, 3, true);
  IRInst* middle = WithConst(O::IrAddInt, sub, 4);
  IRInst* top = WithConst(O::IrAddInt, middle, 5);
  Present(12);
  IRInst* seven = RawLiteral({Konst{kKonstInt, 0}, Konst{kKonstInt, 7}}, 0x3);
  FoldingAdd* folding = new (ir) FoldingAdd(sub, seven);
  bool result = false;
  ASSERT_FALSE(Run([&] { result = folding->ReWriteMakeComputationTreeBushy(nullptr, 0, top, compiler); }).jumped);
  EXPECT_TRUE(result);
  EXPECT_FALSE(Alive(sub));
  EXPECT_FALSE(Alive(middle));
  EXPECT_EQ(OpOf(top), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(top->GetParm(1), seven);
  EXPECT_EQ(top->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(Of(top), Expect({}, 7));
  ExpectUsesMatchReaders();
}

TEST_F(RearrangeTest, ALinearChainBecomesTwoHalves) {
  // ((a + b) + c) + d becomes (a + b) + (d + c); with d defined after the
  // middle node, that node moves below d.
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "d defined late" : "d defined early");
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* c = Leaf();
    IRInst* d = late ? nullptr : Leaf();
    IRInst* deepest = Add(a, b);
    IRInst* middle = Add(deepest, c);
    if (late) d = Leaf();
    IRInst* top = Place(O::IrAddInt);
    top->SetParm(1, middle, true, compiler);
    top->SetParm(2, d, true, compiler);
    IRInst* found = nullptr;
    ASSERT_EQ(FindDeepest(top, cfg, &found), 3);
    ASSERT_EQ(found, deepest);
    ASSERT_FALSE(Run([&] { RearrangeTree(top, deepest, 3, compiler); }).jumped);
    EXPECT_EQ(top->GetParm(1), deepest);
    EXPECT_EQ(top->GetParm(2), middle);
    EXPECT_EQ(middle->GetParm(1), d);
    EXPECT_EQ(middle->GetParm(2), c);
    EXPECT_EQ(Of(top), Expect({{a, 1}, {b, 1}, {c, 1}, {d, 1}}, 0));
    EXPECT_EQ(top->flags & kInstRearrangeMark, 0u);
    EXPECT_EQ(middle->flags & kInstRearrangeMark, 0u);
    ExpectDefinitionsBeforeReaders();
    ExpectUsesMatchReaders();
  }
}

TEST_F(RearrangeTest, ADeepChainIsRebalancedFromItsTop) {
  // (((a + b) + c) + d) + e = ((a + b) + c) + (e + d).
  IRInst* l[5];
  for (IRInst*& x : l) x = Leaf();
  IRInst* n4 = Add(l[0], l[1]);
  IRInst* n3 = Add(n4, l[2]);
  IRInst* n2 = Add(n3, l[3]);
  IRInst* top = Add(n2, l[4]);
  const uint32_t ids[] = {n4->id, n3->id, n2->id, top->id};
  const uint32_t rearrangements = cfg->treeFoldCount;
  EXPECT_FALSE(Bushy(top));
  EXPECT_EQ(cfg->treeFoldCount, rearrangements + 1);
  EXPECT_EQ(top->GetParm(1), n3);
  EXPECT_EQ(top->GetParm(2), n2);
  EXPECT_EQ(n2->GetParm(1), l[4]);
  EXPECT_EQ(n2->GetParm(2), l[3]);
  EXPECT_EQ(n3->GetParm(1), n4);
  EXPECT_EQ(Of(top), Expect({{l[0], 1}, {l[1], 1}, {l[2], 1}, {l[3], 1}, {l[4], 1}}, 0));
  // The ids used as positions are back.
  EXPECT_EQ(n4->id, ids[0]);
  EXPECT_EQ(n3->id, ids[1]);
  EXPECT_EQ(n2->id, ids[2]);
  EXPECT_EQ(top->id, ids[3]);
  ExpectDefinitionsBeforeReaders();
  ExpectUsesMatchReaders();
}

TEST_F(RearrangeTest, BroadcastVectorChainsNarrowToTheFirstWrittenChannel) {
  const struct {
    SwizzleOrMaskInfo mask;
    int channel;
    SwizzleOrMaskInfo topReads;
  } cases[] = {
      {SwizzleOrMaskInfo(0u), 0, SwizzleOrMaskInfo(0, 0, 0, 0)},
      {SwizzleOrMaskInfo(1, 0, 0, 1), 1, SwizzleOrMaskInfo(4, 1, 1, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    IRInst* l[5];
    for (int k = 0; k < 5; ++k) l[k] = Leaf();
    auto node = [&](IRInst* x, IRInst* y) { return Op2(O::IrAddFloat, x, y); };
    IRInst* n4 = node(l[0], l[1]);
    IRInst* n3 = node(n4, l[2]);
    IRInst* n2 = node(n3, l[3]);
    IRInst* top = node(n2, l[4]);
    // Every leaf is read as one channel in all four.
    const SwizzleOrMaskInfo broadcast[] = {SwizzleOrMaskInfo(1, 1, 1, 1), SwizzleOrMaskInfo(3, 3, 3, 3),
                                           SwizzleOrMaskInfo(0, 0, 0, 0), SwizzleOrMaskInfo(2, 2, 2, 2),
                                           SwizzleOrMaskInfo(1, 1, 1, 1)};
    n4->operands[1].swizzle = broadcast[0];
    n4->operands[2].swizzle = broadcast[1];
    n3->operands[2].swizzle = broadcast[2];
    n2->operands[2].swizzle = broadcast[3];
    top->operands[2].swizzle = broadcast[4];
    top->operands[0].swizzle = c.mask;
    EXPECT_FALSE(Bushy(top));
    for (IRInst* n : {n2, n3, n4}) {
      EXPECT_EQ(n->operands[0].swizzle, ScalarMask[c.channel]) << n->id;
      EXPECT_EQ(n->flags & kInstRearrangeMark, 0u);
    }
    EXPECT_EQ(top->operands[0].swizzle, c.mask);
    EXPECT_EQ(top->GetParm(1), n3);
    EXPECT_EQ(top->GetParm(2), n2);
    EXPECT_EQ(top->operands[1].swizzle, c.topReads);
    EXPECT_EQ(top->operands[2].swizzle, c.topReads);
    ExpectUsesMatchReaders();
  }
}

TEST_F(RearrangeTest, ALongMixedChainSplitsIntoASubtraction) {
  // ((((a - b) + c) - d) + e) = (a + c + e) - (b + d). e, the top's
  // off-chain term, is read by the first subtraction afterwards; defined late
  // it must still stand before it (on its own, and when its own input stands
  // between that subtraction and it).
  enum Late { kEarly, kLate, kLateWithInput };
  for (Late late : {kEarly, kLate, kLateWithInput}) {
    SCOPED_TRACE(late);
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* c = Leaf();
    IRInst* d = Leaf();
    IRInst* e = late == kEarly ? Leaf() : nullptr;
    IRInst* n4 = Sub(a, b);
    IRInst* n3 = Add(n4, c);
    IRInst* n2 = Sub(n3, d);
    IRInst* q = nullptr;
    if (late == kLate) e = Leaf();
    if (late == kLateWithInput) {
      q = Leaf();
      e = Place(O::IrMovFloat);
      e->SetParm(1, q, true, compiler);
    }
    IRInst* top = Add(n2, e);
    EXPECT_FALSE(Bushy(top));
    EXPECT_EQ(OpOf(top), static_cast<uint32_t>(O::IrSubInt));
    for (IRInst* n : {n2, n3, n4}) EXPECT_EQ(OpOf(n), static_cast<uint32_t>(O::IrAddInt)) << n->id;
    const IRInst* plus = top->GetParm(1);
    const IRInst* minus = top->GetParm(2);
    Linear added, subtracted;
    Value(plus, 1, added);
    Value(minus, 1, subtracted);
    EXPECT_EQ(added, Expect({{a, 1}, {c, 1}, {late == kLateWithInput ? q : e, 1}}, 0));
    EXPECT_EQ(subtracted, Expect({{b, 1}, {d, 1}}, 0));
    EXPECT_EQ(Of(top), Expect({{a, 1}, {b, -1}, {c, 1}, {d, -1}, {late == kLateWithInput ? q : e, 1}}, 0));
    ExpectDefinitionsBeforeReaders();
    ExpectUsesMatchReaders();
  }
}

TEST_F(RearrangeTest, HighHalfProductsAreNotReassociated) {
  // 3 * 5 = 15 is present: the low product folds, the high products do not.
  IRInst* fifteen = Present(15);
  for (O::Op op : {O::IrMulHiInt, O::IrMulHiUInt}) {
    SCOPED_TRACE(op);
    IRInst* a = Leaf();
    IRInst* inner = WithConst(op, a, 3);
    IRInst* top = WithConst(op, inner, 5);
    const std::vector<Snapshot> before = {Take(top), Take(inner)};
    EXPECT_FALSE(Bushy(top));
    ExpectUnchanged(before);
  }
  IRInst* a = Leaf();
  IRInst* inner = WithConst(O::IrMulLowInt, a, 3);
  IRInst* top = WithConst(O::IrMulLowInt, inner, 5);
  EXPECT_FALSE(Bushy(top));
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(top->GetParm(1), a);
  EXPECT_EQ(top->GetParm(2), fifteen);
  ExpectUsesMatchReaders({fifteen});
}

// ------------------------------------------------------- one operand moved

TEST_F(RearrangeTest, TheBroadcastsMeetInAOneChannelProduct) {
  Answering()->legalInput = true;
  OneMove m = BuildOneMove();
  const SwizzleOrMaskInfo sq = m.inst->operands[1].swizzle;
  const uint32_t moved = cfg->rearrOneCount;
  EXPECT_TRUE(RearrOne(m.inst, true, false));
  EXPECT_EQ(cfg->rearrOneCount, moved + 1);
  // inst = v.zwxy * P.xxxx, P = a.y * q.
  EXPECT_EQ(m.inst->GetParm(1), m.v);
  EXPECT_EQ(m.inst->operands[1].swizzle, SwizzleOrMaskInfo(2, 3, 0, 1));
  EXPECT_EQ(m.inst->GetParm(2), m.p);
  EXPECT_EQ(m.inst->operands[2].swizzle, SwizzleOrMaskInfo(0, 0, 0, 0));
  EXPECT_EQ(m.p->operands[0].swizzle, ScalarMask[0]);
  EXPECT_EQ(m.p->GetParm(1), m.a);
  EXPECT_EQ(m.p->operands[1].swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  EXPECT_EQ(m.p->GetParm(2), m.q);
  EXPECT_EQ(m.p->operands[2].swizzle, SwizzleOrMaskInfo(sq[0], 4, 4, 4));
  EXPECT_EQ(m.inst->prev, static_cast<DListLink*>(m.p));
  ExpectDefinitionsBeforeReaders();
  ExpectUsesMatchReaders();
}

TEST_F(RearrangeTest, ARefusedInputFormLeavesBothAsTheyWere) {
  Answering()->legalInput = false;
  OneMove m = BuildOneMove();
  const std::vector<Snapshot> before = {Take(m.inst), Take(m.p)};
  const uint32_t moved = cfg->rearrOneCount;
  EXPECT_FALSE(RearrOne(m.inst, true, false));
  EXPECT_GE(answering->legalInputQuestions, 1);
  ExpectUnchanged(before);
  EXPECT_EQ(cfg->rearrOneCount, moved);
  ExpectUsesMatchReaders();
}

TEST_F(RearrangeTest, AbsoluteValuesAndNegationsOfTheNestedOperation) {
  Answering()->legalInput = false;
  // q + |p| on a float add: an absolute value does not distribute over a sum.
  OneMove add = BuildOneMove(O::IrAddFloat);
  add.inst->operands[2].flags |= kOperandAbs;
  const std::vector<Snapshot> before = {Take(add.inst), Take(add.p)};
  EXPECT_FALSE(RearrOne(add.inst, false, true));
  ExpectUnchanged(before);
  // q * |a * b|: |a * b| = |a| * |b|, kept even though the target refuses.
  OneMove mul = BuildOneMove(O::IrMulFloat);
  mul.inst->operands[2].flags |= kOperandAbs;
  mul.p->operands[1].flags |= kOperandNegate;
  EXPECT_FALSE(RearrOne(mul.inst, true, false));
  EXPECT_EQ(mul.inst->operands[2].flags & kOperandAbs, 0u);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(mul.p->operands[k].flags & (kOperandAbs | kOperandNegate), kOperandAbs) << k;
  }
  // -(a + b) = -a + -b on the add.
  OneMove negated = BuildOneMove(O::IrAddFloat);
  negated.inst->operands[2].flags |= kOperandNegate;
  EXPECT_FALSE(RearrOne(negated.inst, false, true));
  EXPECT_EQ(negated.inst->operands[2].flags & kOperandNegate, 0u);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(negated.p->operands[k].flags & kOperandNegate, kOperandNegate) << k;
}

TEST_F(RearrangeTest, WhichOperandStaysWhenBothAreBroadcast) {
  Answering()->legalInput = true;
  enum Kind { kLeaf, kLiteral, kInterp };
  const struct {
    const char* name;
    Kind q, a, b;
    int bUses;  // uses of b (and of a) besides P
    int moved;  // the operand of P that moves up, 0 for no rewrite
  } cases[] = {
      {"a literal q meets the interpolator", kLiteral, kInterp, kLeaf, 0, 2},
      {"a literal q and no interpolator", kLiteral, kLeaf, kLeaf, 0, 0},
      {"a literal q and two interpolators", kLiteral, kInterp, kInterp, 0, 0},
      {"an interpolated q meets the literal", kInterp, kLiteral, kLeaf, 0, 2},
      {"an interpolated q and two literals", kInterp, kLiteral, kLiteral, 0, 0},
      {"an interpolated q meets the other interpolator", kInterp, kLeaf, kInterp, 0, 1},
      {"interpolators only, the single-use one stays", kInterp, kInterp, kInterp, 1, 2},
      {"interpolators only, both single-use", kInterp, kInterp, kInterp, 0, 0},
      {"q is neither", kLeaf, kInterp, kLeaf, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = [&](Kind k) -> IRInst* {
      if (k == kInterp) return Place(O::IrLoadInterp);
      if (k == kLiteral) {
        IRInst* holder = Leaf();
        ConstF(holder, 1, 3.0f);
        IRInst* lit = holder->GetParm(1);
        // Read through the holder only so far; P adds its own use.
        return lit;
      }
      return Leaf();
    };
    IRInst* qv = value(c.q);
    IRInst* av = value(c.a);
    IRInst* bv = value(c.b);
    if (c.bUses > 0) Op2(O::IrAddFloat, bv, Leaf());
    IRInst* pv = Op2(O::IrMulFloat, av, bv);
    pv->operands[1].swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
    pv->operands[2].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    IRInst* iv = Op2(O::IrMulFloat, qv, pv);
    iv->operands[1].swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
    const bool done = RearrOne(iv, true, false);
    EXPECT_EQ(done, c.moved != 0);
    if (done) {
      EXPECT_EQ(iv->GetParm(1), c.moved == 1 ? av : bv);
      EXPECT_EQ(pv->GetParm(c.moved), qv);
      EXPECT_EQ(pv->GetParm(3 - c.moved), c.moved == 1 ? bv : av);
    } else {
      EXPECT_EQ(iv->GetParm(1), qv);
      EXPECT_EQ(pv->GetParm(1), av);
    }
    ExpectUsesMatchReaders();
  }
}

}  // namespace
