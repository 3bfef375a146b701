// The instruction-building toolbox: result and operand modifiers on known
// values, compare relations, zero inputs through moves, multipliers as result
// shifts, building instructions from registers and exchanging sources.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "backend/ir/inst_toolbox.h"
#include "backend/ir/vreg_info.h"
#include "tests/backend_cfg/rewrite_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::F;
using cfgtest::RewriteFixture;

// Equal to +0.0 in a float comparison, so only a comparison of the bits tells the two zeros apart.
constexpr uint32_t kNegZero = 0x80000000u;
constexpr uint32_t kQuietNaN = 0x7FC00000u;

struct ToolboxTest : RewriteFixture {
  // Fills the union through its integer member, so NaN payloads and the sign of zero arrive
  // exactly as written.
  static NumberRep Num(uint32_t bits) {
    NumberRep r;
    r.u = bits;
    return r;
  }
};

TEST_F(ToolboxTest, ModifiersOnKnownValues) {
  // What the instruction carries, the function, the value in and out (bits).
  struct Case {
    const char* name;
    O::Op op;
    // set prepares the instruction and apply then calls the function under test on it, so one
    // table covers four functions.
    std::function<void(IRInst*)> set;
    std::function<NumberRep(const IRInst*, NumberRep)> apply;
    uint32_t in;
    uint32_t out;
  };
  auto clamp = [](IRInst* i) { i->clamp = true; };
  auto shift = [](int s) { return [s](IRInst* i) { i->resultShift = s; }; };
  // The flag goes on operand 1, the same source index that negate and abs pass on; the two must
  // agree or the flag would not be seen.
  auto flag = [](uint32_t f) { return [f](IRInst* i) { i->operands[1].flags |= f; }; };
  auto applyClamp = [](const IRInst* i, NumberRep v) { return ApplyClamp(i, v); };
  auto applyShift = [](const IRInst* i, NumberRep v) { return ApplyShift(i, v); };
  auto negate = [](const IRInst* i, NumberRep v) { return ApplyNegate(i, 1, v); };
  auto abs = [](const IRInst* i, NumberRep v) { return ApplyAbsVal(i, 1, v); };
  // The edge rows fix exact bits. Clamping sends NaN to 0 but keeps -0.0, which is not below zero.
  // Shift 0 has to hand the value back untouched: 0x7F800001 is a signalling NaN, and even a
  // multiplication by 1.0 could change its bits. Negation flips the sign bit whatever the opcode's
  // type, so the integer 5 becomes 0x80000005 and not -5. Phis ignore both operand modifiers.
  const Case cases[] = {
      {"clamp 1.5", O::IrAddFloat, clamp, applyClamp, Bits(1.5f), Bits(1.0f)},
      {"clamp -0.25", O::IrAddFloat, clamp, applyClamp, Bits(-0.25f), 0},
      {"clamp NaN", O::IrAddFloat, clamp, applyClamp, kQuietNaN, 0},
      {"clamp -0.0", O::IrAddFloat, clamp, applyClamp, kNegZero, kNegZero},
      {"clamp 0.75", O::IrAddFloat, clamp, applyClamp, Bits(0.75f), Bits(0.75f)},
      {"no clamp flag", O::IrAddFloat, [](IRInst*) {}, applyClamp, Bits(1.5f), Bits(1.5f)},
      {"shift -1 halves", O::IrAddFloat, shift(-1), applyShift, Bits(3.0f), Bits(1.5f)},
      {"shift 3", O::IrAddFloat, shift(3), applyShift, Bits(0.5f), Bits(4.0f)},
      {"shift 0 keeps the bits", O::IrAddFloat, shift(0), applyShift, 0x7F800001u, 0x7F800001u},
      {"negate", O::IrAddFloat, flag(kOperandNegate), negate, Bits(2.0f), Bits(-2.0f)},
      {"negate flag clear", O::IrAddFloat, [](IRInst*) {}, negate, Bits(2.0f), Bits(2.0f)},
      {"negate on a phi", O::IrPhi, flag(kOperandNegate), negate, Bits(2.0f), Bits(2.0f)},
      {"negate an integer's sign bit", O::IrAddInt, flag(kOperandNegate), negate, 5u, 0x80000005u},
      {"absolute value", O::IrMulFloat, flag(kOperandAbs), abs, Bits(-3.0f), Bits(3.0f)},
      {"absolute value of -0.0", O::IrMulFloat, flag(kOperandAbs), abs, kNegZero, 0},
      {"absolute value on a phi", O::IrPhi, flag(kOperandAbs), abs, Bits(-3.0f), Bits(-3.0f)},
  };
  for (const Case& c : cases) {
    IRInst* i = New(c.op);
    // Gives the phi a source 1 before the setter puts a flag on it.
    if (c.op == O::IrPhi) i->numInputs = 1;
    c.set(i);
    // Compared as integers: as floats, NaN would differ from itself and -0.0 would pass for 0.
    EXPECT_EQ(c.apply(i, Num(c.in)).u, c.out) << c.name;
  }
  // The multiplier is two to the power of the shift, so -3 gives 1/8 and 2 gives 4.
  EXPECT_EQ(GetShiftMultiplier(-3), 0.125f);
  EXPECT_EQ(GetShiftMultiplier(2), 4.0f);
}

TEST_F(ToolboxTest, RelationsOfComparesAndSets) {
  // The relation follows from the opcode alone and is the same for float, signed and unsigned
  // variants. The multiplication and the conditional move have none, although the latter has GT in
  // its name.
  const struct {
    O::Op op;
    O::RelOp relation;
  } table[] = {
      {O::IrSetGTUint, O::RelOpGreater}, {O::IrMulFloat, O::RelOpNone},     {O::IrKillNEInt, O::RelOpNotEqual},
      {O::IrCndGEInt, O::RelOpGreaterEqual}, {O::IrSetE_Dx10, O::RelOpEqual}, {O::IrCndEFloat, O::RelOpEqual},
      {O::IrKillGTUint, O::RelOpGreater}, {O::IrSetNEFloat, O::RelOpNotEqual}, {O::IrCmovGT, O::RelOpNone},
  };
  for (const auto& row : table) EXPECT_EQ(GetRelOp(New(row.op)), row.relation) << row.op;

  // A compare keeps its own relation; every other opcode ignores the store.
  IRInst* cmp = New(O::IrCmp2);
  SetRelOp(cmp, O::RelOpLess);
  EXPECT_EQ(GetRelOp(cmp), O::RelOpLess);
  // The relation of a compare is kept in kindData[0]; RelOpLess is stored there as 4.
  EXPECT_EQ(cmp->kindData[0], 4u);
  IRInst* set = New(O::IrSetEFloat);
  SetRelOp(set, O::RelOpLess);
  // The slot stays 0 and the relation still comes from the opcode, so a caller cannot turn an
  // equality set into a less-than one this way.
  EXPECT_EQ(set->kindData[0], 0u);
  EXPECT_EQ(GetRelOp(set), O::RelOpEqual);
}

TEST_F(ToolboxTest, ComparisonsOnFloatValues) {
  // SetRelOp only has an effect on the compare opcodes, so the rows for sets, kills and
  // conditional selects pass RelOpNone and rely on the relation built into the opcode.
  auto compare = [&](O::Op op, O::RelOp r, float a, float b) {
    IRInst* i = New(op);
    SetRelOp(i, r);
    NumberRep x, y;
    x.f = a;
    y.f = b;
    return ComputeComparison(i, x, y);
  };
  const float nan = std::nanf("");
  EXPECT_TRUE(compare(O::IrSetGTFloat, O::RelOpNone, 3.0f, 2.0f));
  EXPECT_FALSE(compare(O::IrSetGTFloat, O::RelOpNone, 2.0f, 2.0f));
  EXPECT_TRUE(compare(O::IrKillGEFloat, O::RelOpNone, 2.0f, 2.0f));
  // IEEE rules apply: NaN is unequal even to itself, and the next row needs the two zeros to be
  // equal.
  EXPECT_TRUE(compare(O::IrSetNEFloat, O::RelOpNone, nan, nan));
  EXPECT_TRUE(compare(O::IrCndEFloat, O::RelOpNone, 0.0f, -0.0f));
  // The integer compares are compared as floats: 0xFFFFFFFF, above 0 as an
  // unsigned integer, is a NaN.
  {
    IRInst* i = New(O::IrSetGTUint);
    NumberRep allOnes, zero;
    allOnes.u = 0xFFFFFFFFu;
    zero.u = 0;
    EXPECT_FALSE(ComputeComparison(i, allOnes, zero));
  }
  EXPECT_TRUE(compare(O::IrCmp2, O::RelOpLess, 1.0f, 2.0f));
  EXPECT_FALSE(compare(O::IrCmp2, O::RelOpLess, 2.0f, 1.0f));
  EXPECT_TRUE(compare(O::IrCmp2, O::RelOpLess, nan, 1.0f));  // not (a >= b)
  EXPECT_TRUE(compare(O::IrCmp1S, O::RelOpLessEqual, 2.0f, 2.0f));
  // The integer relation yields false even for equal values; it is not treated as a float
  // equality.
  EXPECT_FALSE(compare(O::IrCmp2, O::RelOpIntEqual, 1.0f, 1.0f));
  EXPECT_FALSE(compare(O::IrMovFloat, O::RelOpNone, 1.0f, 1.0f));  // no relation
  EXPECT_FALSE(compare(O::IrAddFloat, O::RelOpNone, 1.0f, 1.0f));  // below the compare opcodes
}

TEST_F(ToolboxTest, ZeroInputsThroughMoves) {
  // l holds -0.0 in x, +0.0 in y, 1.0 in z and leaves w undefined.
  IRInst* l = RawLiteral({Konst{kKonstFloat, kNegZero}, F(0.0f), F(1.0f)}, 0x7);
  // The swizzle on operand 1 picks source channels, while the one on operand 0 is a write mask: 0
  // writes the channel, 1 leaves it alone, and 2 or 3 force it. In the source swizzles below, 4
  // stands where no channel is picked.
  auto move = [&](IRInst* from, SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask) {
    IRInst* m = Place(O::IrMovFloat);
    m->SetParm(1, from, true, compiler);
    m->operands[1].swizzle = swizzle;
    m->operands[0].swizzle = mask;
    return m;
  };
  // m1 = l.yxzw written in x and y; m2 writes z from the other literal and
  // leaves x, y to its previous value m1.
  IRInst* m1 = move(l, SwizzleOrMaskInfo(1, 0, 2, 3), SwizzleOrMaskInfo(0, 0, 1, 1));
  IRInst* other = RawLiteral({F(2.0f), F(2.0f), F(2.0f), F(2.0f)}, 0xF);
  IRInst* m2 = move(other, SwizzleOrMaskInfo(kIdentitySwizzle), SwizzleOrMaskInfo(1, 1, 0, 1));
  // Reading m2.yx therefore leads through m1.yx to l.xy. For example m2.y is m1.y, which the
  // swizzle of m1 takes from l.x, that is -0.0. Both signs count as zero.
  m2->SetPWInput(m1, true, compiler);
  // The mask decides which channels of the source matter: InputIsZero must only answer true if
  // each channel looked at is known to be zero.
  auto reader = [&](IRInst* def, SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask) {
    IRInst* r = Place(O::IrAddFloat);
    r->SetParm(1, def, true, compiler);
    r->operands[1].swizzle = swizzle;
    r->operands[0].swizzle = mask;
    return r;
  };
  const struct {
    const char* name;
    IRInst* def;
    SwizzleOrMaskInfo swizzle;
    SwizzleOrMaskInfo mask;
    bool zero;
  } cases[] = {
      {"both signs of zero through a move", m1, SwizzleOrMaskInfo(0, 1, 4, 4), SwizzleOrMaskInfo(0, 0, 1, 1), true},
      {"a channel the move leaves to its previous value", m2, SwizzleOrMaskInfo(1, 0, 4, 4),
       SwizzleOrMaskInfo(0, 0, 1, 1), true},
      {"the channel the move writes", m2, SwizzleOrMaskInfo(2, 2, 2, 2), SwizzleOrMaskInfo(0, 1, 1, 1), false},
      {"a one", l, SwizzleOrMaskInfo(0, 2, 4, 4), SwizzleOrMaskInfo(0, 0, 1, 1), false},
      {"an undefined channel", l, SwizzleOrMaskInfo(0, 3, 4, 4), SwizzleOrMaskInfo(0, 0, 1, 1), false},
      {"unwritten channels are not looked at", l, SwizzleOrMaskInfo(0, 3, 2, 3), SwizzleOrMaskInfo(0, 1, 1, 1),
       true},
      {"a move channel its previous value does not define", m1, SwizzleOrMaskInfo(2, 4, 4, 4),
       SwizzleOrMaskInfo(0, 1, 1, 1), false},
      {"a forced channel of the written mask is looked at", l, SwizzleOrMaskInfo(0, 2, 4, 4),
       SwizzleOrMaskInfo(0, 2, 1, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(InputIsZero(reader(c.def, c.swizzle, c.mask), 1), c.zero) << c.name;
  // A channel a move forces to a constant is not its previous value.
  IRInst* forced = move(other, SwizzleOrMaskInfo(kIdentitySwizzle), SwizzleOrMaskInfo(3, 1, 1, 1));
  // m1.x is +0.0, so a lookup that fell through to the previous value would answer true here.
  forced->SetPWInput(m1, true, compiler);
  EXPECT_FALSE(InputIsZero(reader(forced, SwizzleOrMaskInfo(0, 4, 4, 4), SwizzleOrMaskInfo(0, 1, 1, 1)), 1));
}

TEST_F(ToolboxTest, MultipliersAndShifts) {
  // Only the powers of two from 1/8 to 8 can become a result shift. 16 would need shift 4, -0.5
  // has the wrong sign and 3 is no power of two. GetShift answers 0 for these, the same as for
  // 1.0, so its result means something only once MulGeneratedWithShift has said yes.
  const struct {
    float f;
    bool multiplier;
    int shift;
  } cases[] = {
      {0.125f, true, -3}, {0.25f, true, -2}, {0.5f, true, -1}, {1.0f, true, 0}, {2.0f, true, 1},
      {4.0f, true, 2},    {8.0f, true, 3},   {3.0f, false, 0}, {-0.5f, false, 0}, {16.0f, false, 0},
      {std::nanf(""), false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulGeneratedWithShift(c.f), c.multiplier) << c.f;
    EXPECT_EQ(GetShift(c.f), c.shift) << c.f;
    // 99 is no valid shift, so it shows that FloatToShift leaves the output alone when it returns
    // false.
    int s = 99;
    EXPECT_EQ(FloatToShift(c.f, &s), c.multiplier) << c.f;
    EXPECT_EQ(s, c.multiplier ? c.shift : 99) << c.f;
  }
}

TEST_F(ToolboxTest, IndexingModes) {
  // The values checked for each function include two that differ only in their lowest bits, so the
  // upper digits alone do not settle the answer.
  EXPECT_TRUE(A0Indexing(0x402));
  EXPECT_FALSE(A0Indexing(0x401));
  EXPECT_TRUE(LoopIndexing(0x301));
  EXPECT_FALSE(LoopIndexing(0x302));
  EXPECT_TRUE(AccessA0(0x600));
  EXPECT_TRUE(AccessA0(0x502));
  EXPECT_FALSE(AccessA0(0x601));
}

TEST_F(ToolboxTest, InstructionsBuiltFromRegisters) {
  IRInst* mad = nullptr;
  IRInst* indexed = nullptr;
  VRegInfo* dst = nullptr;
  VRegInfo* a = nullptr;
  VRegInfo* c = nullptr;
  AddrIndexedSet* set = nullptr;
  // The pointers live outside the lambda because they are checked after Run. If the run was cut
  // short by a jump they could still be null, hence the assertion before any is used.
  ASSERT_FALSE(Run([&] {
                 dst = table()->FindOrCreate(O::kRegR, 7, 0);
                 a = table()->FindOrCreate(O::kRegR, 8, 0);
                 c = table()->FindOrCreate(O::kRegC, 3, 0);
                 mad = MakeInstOp3(O::IrMulAddFloat, dst, SwizzleOrMaskInfo(0, 0, 1, 1), a,
                                   SwizzleOrMaskInfo(1, 1, 1, 1), nullptr, SwizzleOrMaskInfo(2, 2, 2, 2), c,
                                   SwizzleOrMaskInfo(3, 2, 1, 0), cfg);
                 set = static_cast<AddrIndexedSet*>(table()->FindOrCreate(O::kRegTBI, 2, 0));
                 // An address-indexed destination brings its own offset, which MakeInstOp1 has to
                 // copy into destRelOffset; mad writes a plain register and keeps 0.
                 set->relAddrOffset = 5;
                 indexed = MakeInstOp1(O::IrMovFloat, set, SwizzleOrMaskInfo(0u), a, SwizzleOrMaskInfo(kIdentitySwizzle),
                                       cfg);
               }).jumped);
  EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMulAddFloat));
  EXPECT_EQ(mad->operands[0].reg, dst);
  // The operand records the effective name of the register, which need not be the number it was
  // created with.
  EXPECT_EQ(mad->operands[0].regNum, dst->GetEffectiveName());
  EXPECT_EQ(mad->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_EQ(mad->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
  EXPECT_EQ(mad->operands[1].reg, a);
  EXPECT_EQ(mad->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  // No register for source 2: as the setup left it.
  EXPECT_EQ(mad->operands[2].reg, nullptr);
  EXPECT_EQ(mad->operands[2].regType, kNoRegType);
  // The swizzle 2,2,2,2 passed along with the null register is dropped too.
  EXPECT_EQ(mad->operands[2].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
  EXPECT_EQ(mad->operands[3].reg, c);
  EXPECT_EQ(mad->operands[3].regType, static_cast<uint32_t>(O::kRegC));
  EXPECT_EQ(mad->operands[3].swizzle, SwizzleOrMaskInfo(3, 2, 1, 0));
  // The result is only bound to registers: it is in no block, has no links to definitions and is
  // not entered among the register's uses. Placing and linking it is left to the caller.
  EXPECT_EQ(mad->block, nullptr);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(mad->GetParm(k), nullptr);
  EXPECT_TRUE(a->uses == nullptr || a->uses->Count() == 0u);
  EXPECT_EQ(indexed->destRelOffset, 5u);
  EXPECT_EQ(mad->destRelOffset, 0u);
}

TEST_F(ToolboxTest, ExchangingSourcesMovesWholeRecords) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* add = Op2(O::IrAddFloat, a, b);
  // Source 2 keeps its default fields, so a field that fails to move shows up on both sides. The
  // extra bit 0x100 checks that the whole flag word travels and not just the modifiers.
  add->operands[1].flags |= kOperandNegate | 0x100;
  add->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  add->operands[1].regNum = 11;
  // operandWords is an array apart from the operand records and has to be exchanged along with
  // them.
  add->operandWords[1] = 1;
  add->ExchangeSourceOperands(1, 2, compiler);
  EXPECT_EQ(add->GetParm(1), b);
  EXPECT_EQ(add->GetParm(2), a);
  EXPECT_EQ(add->operands[2].flags, kOperandNegate | 0x100u);
  EXPECT_EQ(add->operands[1].flags, 0u);
  EXPECT_EQ(add->operands[2].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(add->operands[2].regNum, 11);
  EXPECT_EQ(add->operandWords[2], 1u);
  EXPECT_EQ(add->operandWords[1], 0u);
  // The same definitions are read: use lists stay.
  EXPECT_EQ(Readers(a), std::vector<IRInst*>{add});
  EXPECT_EQ(Readers(b), std::vector<IRInst*>{add});
  ExpectUsesMatchReaders();
}

}  // namespace
