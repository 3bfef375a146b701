// Local tree-height reduction: which chains are taken apart, the shape of the
// one-channel tree that combines their scalars, and that the value of the
// chain's root is what it was.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "backend/ir/konst.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Books nothing; answers the two questions the pass asks as a test sets them.
struct HeightModel : ResourceModel {
  explicit HeightModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  int ComputeResourceHeight() override { return resourceHeight; }
  bool NeedMoreFlexibleInsts() override { return needFlexible; }
  // High enough for the pass to go to work on the blocks built here; a test sets 0 to make it
  // leave a block alone.
  int resourceHeight = 100;
  bool needFlexible = true;
};

// A stand-alone target that behaves like the real one, except that flag 81 is on, result shifts
// from -3 to 3 are allowed and the scheduling model is the one above. A test can change the
// model's answers or the shift range through the target.
struct HeightTarget : Zentho {
  HeightTarget(Compiler* c, const HwLimits* real) : Zentho(false, c), model(c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    // The copy comes before flag 81 is set, so it cannot undo that.
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
    SetOptFlag(81);
    resultShiftMin = -3;
    resultShiftMax = 3;
  }
  ResourceModel* GetTargetSchedModel() override { return &model; }
  HeightModel model;
};

using Vec = std::vector<float>;

// Runs the pass on hand-built chains under a HeightTarget. A test builds a chain with Vector and
// Link, keeps its root in use with UseBy, takes Eval of the root, calls Reduce and then compares
// both the new shape and the value. The target is swapped in after the base SetUp, which provides
// the compiler, and swapped out before the base TearDown.
struct OptionalPassHeightReduction : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    real = compiler->target;
    // Placement new into the fixture's own storage, so TearDown has to call the destructor itself.
    target = new (storage) HeightTarget(compiler, real);
    compiler->target = target;
    b = Main();
    Chain({entry, b, exit});
  }
  void TearDown() override {
    // The real target goes back first, so the compiler never points at a destroyed one.
    compiler->target = real;
    target->~HeightTarget();
    SchedFixture::TearDown();
  }

  // A literal load of four channel values in the entry block.
  IRInst* Lit4(Vec v) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    // The instruction's id serves as register number, which keeps the literals apart.
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    for (int c = 0; c < 4; ++c) SetKonst(l, c, cfgtest::F(v[static_cast<size_t>(c)]));
    SetDefinedChannels(l, 0xF);
    // Literals live in the entry block, so they add nothing to the size of b or to LiveIn(b).
    entry->Append(*l);
    return l;
  }
  // A vector value of b: literal + 0.
  IRInst* Vector(Vec v) { return Op(b, O::IrAddFloat, {Lit4(v), Lit4({0, 0, 0, 0})}); }
  // a op (s read in channel c).
  IRInst* Link(O::Op op, IRInst* a, IRInst* s, int c) {
    IRInst* i = Op(b, op, {a, s});
    // One channel of s is spread over all four positions, which makes s the scalar of the link;
    // operand 1 stays the vector that runs along the chain.
    i->GetOperand(2)->swizzle = Swz(c, c, c, c);
    return i;
  }
  // The export gives v a reader outside the chain. On a root it keeps the result in use; on an
  // inner link it is a second use.
  void UseBy(IRInst* v) { Export(O::kRegEZ, 0, v); }

  vxtest::JumpResult Reduce() {
    Sched();
    return Run([&] { s.LocalHeightReduction(cfg); });
  }

  // The value an instruction leaves in its written channels (NaN in the
  // others), evaluated from the literal loads up.
  Vec Eval(const IRInst* i) {
    const uint32_t op = i->opInfo->opcode;
    // NaN compares unequal even to itself, so a result that depends on an unwritten channel fails
    // any EXPECT_EQ.
    Vec out(4, NAN);
    if (op == O::IrLoadConst) {
      for (int c = 0; c < 4; ++c) {
        uint32_t bits = GetKonst(i, c).value;
        std::memcpy(&out[static_cast<size_t>(c)], &bits, 4);
      }
      return out;
    }
    // Only literal loads, adds, multiplies and multiply-adds are understood: any other opcode
    // would be computed as a two-input multiply.
    const int n = op == O::IrMulAddFloat ? 3 : 2;
    std::vector<Vec> in;
    for (int k = 1; k <= n; ++k) {
      Vec v = Eval(i->GetParm(k));
      const IRInst::Operand* o = i->GetOperand(k);
      Vec r(4);
      for (int c = 0; c < 4; ++c) {
        // 4 marks an unused position. It is read as channel 0 to keep the index in range; in the
        // trees checked here such positions belong to channels that are not written.
        const int from = o->swizzle[c] == 4 ? 0 : o->swizzle[c];
        float x = v[static_cast<size_t>(from)];
        // The absolute value is taken before the sign is changed, so both flags together give
        // -|x|.
        if (o->flags & kOperandAbs) x = std::fabs(x);
        if (o->flags & kOperandNegate) x = -x;
        r[static_cast<size_t>(c)] = x;
      }
      in.push_back(r);
    }
    for (int c = 0; c < 4; ++c) {
      if (i->operands[0].swizzle[c] == 1) continue;
      const size_t k = static_cast<size_t>(c);
      float x = op == O::IrAddFloat ? in[0][k] + in[1][k] : in[0][k] * in[1][k];
      if (op == O::IrMulAddFloat) x += in[2][k];
      // The shift scales the finished result, including the added term, by a power of two: a shift
      // of 3 multiplies by 8, one of -2 divides by 4.
      out[k] = std::ldexp(x, i->resultShift);
    }
    return out;
  }
  int LiveIn(Block* blk) {
    int n = 0;
    // The block's own entry and exit instructions are left out, so an empty block counts 0.
    for (IRInst* i : Insts(blk)) n += Alive(i) && i != blk->entryInst && i != blk->exitInst;
    return n;
  }

  HwLimits* real = nullptr;
  HeightTarget* target = nullptr;
  // Raw room for the target, which can only be built in SetUp because its constructor needs the
  // compiler and the real target.
  alignas(HeightTarget) unsigned char storage[sizeof(HeightTarget)] = {};
  Block* b = nullptr;
};

TEST_F(OptionalPassHeightReduction, AMultiplyChainCombinesItsScalarsFirst) {
  IRInst* v = Vector({1, 2, 3, 4});
  IRInst* a = Vector({2, 5, 7, 9});
  IRInst* bb = Vector({11, 3, 13, 17});
  IRInst* c = Vector({19, 23, 0.5f, 29});
  IRInst* m1 = Link(O::IrMulFloat, v, a, 0);
  IRInst* m2 = Link(O::IrMulFloat, m1, bb, 1);
  IRInst* m3 = Link(O::IrMulFloat, m2, c, 2);
  UseBy(m3);
  const Vec before = Eval(m3);
  ASSERT_FALSE(Reduce().jumped);
  EXPECT_FALSE(Alive(m1));
  EXPECT_FALSE(Alive(m2));
  // The root survives with new operands, so whoever reads it needs no change.
  ASSERT_TRUE(Alive(m3));
  // m3 = v * ((b.y * a.x) * c.z), the scalar tree in channel w.
  EXPECT_EQ(m3->GetParm(1), v);
  // There are still three multiplies, but only the root works on a whole vector; the other two
  // need one channel each.
  IRInst* t = m3->GetParm(2);
  EXPECT_EQ(m3->GetOperand(2)->swizzle, Swz(3, 3, 3, 3));
  ASSERT_EQ(t->opInfo->opcode, static_cast<uint32_t>(O::IrMulFloat));
  EXPECT_EQ(t->operands[0].swizzle, ScalarMask[3]);
  EXPECT_EQ(t->GetParm(2), c);
  // Only w is written, so only the last position matters, and it fetches c.z.
  EXPECT_EQ(t->GetOperand(2)->swizzle, Swz(4, 4, 4, 2));
  // With three scalars the two innermost links pair up, and c, the root's own scalar, joins
  // afterwards.
  IRInst* pair = t->GetParm(1);
  EXPECT_EQ(pair->GetParm(1), bb);
  EXPECT_EQ(pair->GetOperand(1)->swizzle, Swz(4, 4, 4, 1));
  EXPECT_EQ(pair->GetParm(2), a);
  EXPECT_EQ(pair->GetOperand(2)->swizzle, Swz(4, 4, 4, 0));
  EXPECT_EQ(pair->block, b);
  EXPECT_EQ(Eval(m3), before);
  // Worked out by hand, so that an error in Eval cannot hide behind two equal wrong results: the
  // scalars 2, 3 and 0.5 multiply to 3, giving 3, 6, 9 and 12.
  EXPECT_EQ(before, (Vec{1 * 2 * 3 * 0.5f, 2 * 2 * 3 * 0.5f, 3 * 2 * 3 * 0.5f, 4 * 2 * 3 * 0.5f}));
}

TEST_F(OptionalPassHeightReduction, FourLinksPairFromTheEnd) {
  // Links in collection order: l0 the root, l1, l2, l3 the innermost.
  IRInst* v = Vector({1, 2, 3, 4});
  IRInst* sc[4];
  // The scalars in x are 2, 3, 4 and 5. They add up to 14, which turns v into 15, 16, 17 and 18.
  for (int k = 0; k < 4; ++k) sc[k] = Vector({static_cast<float>(k + 2), 1, 1, 1});
  IRInst* l3 = Link(O::IrAddFloat, v, sc[3], 0);
  IRInst* l2 = Link(O::IrAddFloat, l3, sc[2], 0);
  IRInst* l1 = Link(O::IrAddFloat, l2, sc[1], 0);
  IRInst* l0 = Link(O::IrAddFloat, l1, sc[0], 0);
  UseBy(l0);
  const Vec before = Eval(l0);
  ASSERT_FALSE(Reduce().jumped);
  // (l2 + l3) + (l0 + l1)
  IRInst* t = l0->GetParm(2);
  // Both pairs can be computed side by side, so four adds in a row become three levels: the pairs,
  // their sum and the root.
  IRInst* left = t->GetParm(1);
  IRInst* right = t->GetParm(2);
  EXPECT_EQ(left->GetParm(1), sc[2]);
  EXPECT_EQ(left->GetParm(2), sc[3]);
  EXPECT_EQ(right->GetParm(1), sc[0]);
  EXPECT_EQ(right->GetParm(2), sc[1]);
  EXPECT_EQ(l0->GetParm(1), v);
  EXPECT_EQ(Eval(l0), before);
  EXPECT_EQ(before, (Vec{15, 16, 17, 18}));
}

// Negations and absolute values on the inner links move into operands, and
// shifts into the new instructions, so the root's value stays; the inputs are
// exactly representable so that regrouping cannot round differently.
TEST_F(OptionalPassHeightReduction, ModifiersAndShiftsKeepTheRootsValue) {
  // An absolute value can move into the factors of a product, since |a * b| is |a| * |b|, but not
  // into the terms of a sum, so it is tried with multiplies only. Shifts of 3 and 3 add up to 6,
  // more than the 3 that one instruction may carry.
  const struct {
    O::Op op;
    uint32_t m2Reads;  // modifiers on the operand by which the root reads its inner link
    uint32_t m1Reads;
    int shift1, shift2;
  } cases[] = {
      {O::IrMulFloat, kOperandNegate, 0, 0, 0},
      {O::IrMulFloat, kOperandAbs, kOperandNegate, 0, 0},
      {O::IrMulFloat, kOperandAbs | kOperandNegate, kOperandAbs, 0, 0},
      {O::IrMulFloat, 0, 0, 1, 2},
      {O::IrMulFloat, kOperandNegate, 0, 3, 3},
      {O::IrMulFloat, 0, 0, -2, -3},
      {O::IrAddFloat, kOperandNegate, 0, 0, 0},
      {O::IrAddFloat, kOperandNegate, kOperandNegate, 0, 0},
  };
  for (const auto& k : cases) {
    b = Main();
    Chain({entry, b, exit});
    // The signs are mixed so that a lost modifier shows. In the second case x gives m1 = -1 * -2 =
    // 2, m2 = -2 * -3 = 6 and m3 = |6| * -0.5 = -3.
    IRInst* v = Vector({-1, 2, -3, 4});
    IRInst* a = Vector({-2, 5, 7, 9});
    IRInst* bb = Vector({11, -3, 13, 17});
    IRInst* c = Vector({19, 23, -0.5f, 29});
    IRInst* m1 = Link(k.op, v, a, 0);
    IRInst* m2 = Link(k.op, m1, bb, 1);
    IRInst* m3 = Link(k.op, m2, c, 2);
    m1->resultShift = k.shift1;
    m2->resultShift = k.shift2;
    m2->GetOperand(1)->flags |= k.m1Reads;
    m3->GetOperand(1)->flags |= k.m2Reads;
    UseBy(m3);
    const Vec before = Eval(m3);
    ASSERT_FALSE(Reduce().jumped);
    // Without this check the comparison of values would also pass if the chain had been left
    // alone.
    EXPECT_FALSE(Alive(m2)) << k.op << " " << k.m2Reads << " " << k.m1Reads;
    EXPECT_EQ(Eval(m3), before) << k.op << " " << k.m2Reads << " " << k.m1Reads << " " << k.shift1 << k.shift2;
  }
}

TEST_F(OptionalPassHeightReduction, ShiftsTheNewInstructionsCannotTakeKeepTheChain) {
  // With no shift allowed, the shift of 1 set on m1 below has nowhere to go, and that keeps the
  // whole chain, not just the link that carries it.
  target->resultShiftMin = 0;
  target->resultShiftMax = 0;
  IRInst* v = Vector({1, 2, 3, 4});
  IRInst* m1 = Link(O::IrMulFloat, v, Vector({2, 1, 1, 1}), 0);
  IRInst* m2 = Link(O::IrMulFloat, m1, Vector({1, 3, 1, 1}), 1);
  IRInst* m3 = Link(O::IrMulFloat, m2, Vector({1, 1, 5, 1}), 2);
  m1->resultShift = 1;
  UseBy(m3);
  const int count = LiveIn(b);
  ASSERT_FALSE(Reduce().jumped);
  EXPECT_TRUE(Alive(m1));
  EXPECT_TRUE(Alive(m2));
  EXPECT_EQ(m3->GetParm(1), m2);
  // An equal count shows that no partly built tree was left in the block.
  EXPECT_EQ(LiveIn(b), count);
}

// Each condition makes the middle link a root: the chain above it stops
// there (the root keeps reading it).
TEST_F(OptionalPassHeightReduction, RootConditionsStopAChain) {
  enum What { kShiftedAdd, kClamp, kPartial, kOneChannel, kInvariant, kTwoUses, kReadByMad };
  for (What w : {kShiftedAdd, kClamp, kPartial, kOneChannel, kInvariant, kTwoUses, kReadByMad}) {
    b = Main();
    Chain({entry, b, exit});
    // The shift is tested on an add because there it scales both terms, whereas in a product it is
    // one more factor that can move along the chain.
    const O::Op op = w == kShiftedAdd ? O::IrAddFloat : O::IrMulFloat;
    IRInst* v = Vector({1, 2, 3, 4});
    IRInst* m1 = Link(op, v, Vector({2, 1, 1, 1}), 0);
    IRInst* m2 = Link(op, m1, Vector({1, 3, 1, 1}), 1);
    IRInst* m3 = nullptr;
    if (w == kReadByMad) {
      // The reader is a different operation, so m2 cannot be a link of its chain even though it is
      // one of the factors.
      m3 = Op(b, O::IrMulAddFloat, {m2, Vector({1, 1, 5, 1}), Vector({1, 1, 1, 1})});
      m3->GetOperand(2)->swizzle = Swz(2, 2, 2, 2);
    } else {
      m3 = Link(op, m2, Vector({1, 1, 5, 1}), 2);
    }
    switch (w) {
      case kShiftedAdd: m2->resultShift = 1; break;
      // Clamping m2 before the last multiply is not the same as clamping the final product.
      case kClamp: m2->clamp = true; break;
      case kPartial: PW(m2, Vector({0, 0, 0, 0})); break;
      case kOneChannel: m2->operands[0].swizzle = Mask(0, 1, 1, 1); break;
      case kInvariant: m2->flags |= kInstInvariant; break;
      // The export still needs m2's own value, so m2 cannot be dissolved into the tree.
      case kTwoUses: UseBy(m2); break;
      case kReadByMad: break;
    }
    UseBy(m3);
    const Vec before = Eval(m3);
    ASSERT_FALSE(Reduce().jumped) << w;
    // Nothing is asked about m1: m2 is the root of a shorter chain of its own, which may still be
    // rewritten.
    EXPECT_TRUE(Alive(m2)) << w;
    EXPECT_EQ(m3->GetParm(1), m2) << w;
    // Eval does not follow a partial-write input, and with one channel written the other three are
    // NaN, which would never compare equal.
    if (w != kPartial && w != kOneChannel) {
      EXPECT_EQ(Eval(m3), before) << w;
    }
  }
}

TEST_F(OptionalPassHeightReduction, BlocksThatOfferNothingStayAsTheyAre) {
  enum What { kOneMixedLink, kNotResourceBound, kNoFlexibleNeed, kTwoInstructions };
  for (What w : {kOneMixedLink, kNotResourceBound, kNoFlexibleNeed, kTwoInstructions}) {
    b = Main();
    Chain({entry, b, exit});
    target->model.resourceHeight = w == kNotResourceBound ? 0 : 100;
    target->model.needFlexible = w != kNoFlexibleNeed;
    // Inputs of the two-instruction block come from the entry block.
    Block* home = w == kTwoInstructions ? entry : b;
    // Builds a vector in the chosen block. With entry as home, b holds nothing but the two links.
    auto value = [&](Vec x) { return Op(home, O::IrAddFloat, {Lit4(x), Lit4({0, 0, 0, 0})}); };
    IRInst* v = value({1, 2, 3, 4});
    IRInst* m1 = Link(O::IrMulFloat, v, value({2, 1, 1, 1}), 0);
    IRInst* m2 = Link(O::IrMulFloat, m1, value({1, 3, 1, 1}), 1);
    // Each position reads its own channel, so this operand is a full vector and not a scalar,
    // which leaves m1 as the only link with one.
    if (w == kOneMixedLink) m2->GetOperand(2)->swizzle = Swz(0, 1, 2, 3);
    UseBy(m2);
    const int count = LiveIn(b);
    ASSERT_FALSE(Reduce().jumped) << w;
    EXPECT_TRUE(Alive(m1)) << w;
    EXPECT_EQ(m2->GetParm(1), m1) << w;
    EXPECT_EQ(LiveIn(b), count) << w;
  }
  // The same two links in a block of three are rewritten.
  b = Main();
  Chain({entry, b, exit});
  target->model.resourceHeight = 100;
  target->model.needFlexible = true;
  IRInst* v = Vector({1, 2, 3, 4});
  IRInst* m1 = Link(O::IrMulFloat, v, Vector({2, 1, 1, 1}), 0);
  IRInst* m2 = Link(O::IrMulFloat, m1, Vector({1, 3, 1, 1}), 1);
  UseBy(m2);
  ASSERT_FALSE(Reduce().jumped);
  // The counterpart of the cases above: with both model answers favourable and the inputs in b,
  // the same chain is rewritten, so it was the condition in each case that held the pass back.
  EXPECT_FALSE(Alive(m1));
  EXPECT_EQ(m2->GetParm(1), v);
}

}  // namespace
