// Instruction conversions: selects into conditional moves, operations into
// moves, the scalar and vector forms, the normal operand order, compares into
// sets, phis into selects or moves and the compare constructors. Every
// conversion runs with use lists kept and ends with lists and counts that
// match the real readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_toolbox.h"
#include "tests/backend_cfg/rewrite_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::F;
using cfgtest::RewriteFixture;
using L = std::vector<IRInst*>;

struct ConversionTest : RewriteFixture {};

// A select takes input 2 when its condition holds and input 3 otherwise; the move overwrites its
// prior value only when its own condition holds. Keeping input 3 therefore leaves the relation as
// it is, while keeping input 2 needs the opposite one. For c > 0 that is c <= 0, written as -c >=
// 0, hence GE with a negated condition. With c = 3, -3 >= 0 fails and input 2 stays; with c = 0
// the move takes input 3. Equality turns into NE and needs no negation.
TEST_F(ConversionTest, SelectsBecomeConditionalMoves) {
  // The select, the input kept as the prior value, the move, whether the
  // condition is negated, and the old inputs that become input 2 and the
  // extra input.
  const struct {
    O::Op select;
    int kept;
    O::Op move;
    bool negated;
    int second;
  } rows[] = {
      {O::IrCndGTFloat, 3, O::IrCmovGT, false, 2}, {O::IrCndGTFloat, 2, O::IrCmovGE, true, 3},
      {O::IrCndGEFloat, 3, O::IrCmovGE, false, 2}, {O::IrCndGEFloat, 2, O::IrCmovGT, true, 3},
      {O::IrCndEFloat, 3, O::IrCmovEQ, false, 2},  {O::IrCndEFloat, 2, O::IrCmovNE, false, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.select) + " keeping input " + std::to_string(r.kept));
    // Slot 0 stays null so that the index matches the operand number, where 0 is the result.
    IRInst* in[4] = {nullptr, Leaf(), Leaf(), Leaf()};
    // before and after enclose the select in the block, so the prev and next checks below show
    // that the conversion leaves it in its place.
    IRInst* before = Leaf();
    IRInst* cnd = Op3(r.select, in[1], in[2], in[3]);
    IRInst* after = Leaf();
    const SwizzleOrMaskInfo swizzles[4] = {{}, SwizzleOrMaskInfo(1, 1, 1, 1), SwizzleOrMaskInfo(2, 1, 0, 3),
                                           SwizzleOrMaskInfo(3, 3, 0, 0)};
    // Each input gets its own swizzle and modifiers, so an operand that moved without them, or
    // took those of another, shows up.
    const uint32_t mods[4] = {0, kOperandAbs, kOperandNegate, kOperandAbs | kOperandNegate};
    for (int k = 1; k <= 3; ++k) {
      cnd->operands[k].swizzle = swizzles[k];
      cnd->operands[k].flags = mods[k];
    }
    cnd->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    cnd->operands[0].regNum = 42;
    cnd->operands[0].regType = O::kRegR;
    IRInst* user = Op2(O::IrAddFloat, cnd, Leaf());
    const uint32_t oldId = cnd->id;

    // Run reports whether the call left by a jump instead of returning. The checks after it need a
    // finished conversion, hence the assert.
    ASSERT_FALSE(Run([&] { ConvertCndToCMov(cnd, r.kept, compiler); }).jumped);
    EXPECT_EQ(OpOf(cnd), static_cast<uint32_t>(r.move));
    // The instruction object stays the same and its reader stays attached, but it gets a new id.
    // An id noted before the call no longer names it.
    EXPECT_NE(cnd->id, oldId);
    EXPECT_EQ(cnd->prev, static_cast<DListLink*>(before));
    EXPECT_EQ(cnd->next, static_cast<DListLink*>(after));
    EXPECT_EQ(cnd->block, block);
    EXPECT_EQ(cnd->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
    EXPECT_EQ(cnd->operands[0].regNum, 42);
    EXPECT_EQ(cnd->operands[0].regType, static_cast<uint32_t>(O::kRegR));
    EXPECT_EQ(Readers(cnd), L{user});
    EXPECT_EQ(Uses(cnd), 1);
    ASSERT_EQ(cnd->numInputs, 3);
    EXPECT_EQ(cnd->GetParm(1), in[1]);
    EXPECT_EQ(cnd->operands[1].swizzle, swizzles[1]);
    // The negation is added on top of the absolute value the condition already has: |c| > 0 turns
    // into -|c| >= 0.
    EXPECT_EQ(cnd->operands[1].flags & (kOperandNegate | kOperandAbs), kOperandAbs | (r.negated ? kOperandNegate : 0));
    EXPECT_EQ(cnd->GetParm(2), in[r.second]);
    EXPECT_EQ(cnd->operands[2].swizzle, swizzles[r.second]);
    EXPECT_EQ(cnd->operands[2].flags & (kOperandNegate | kOperandAbs), mods[r.second]);
    EXPECT_EQ(cnd->GetParm(3), in[r.kept]);
    ExpectUsesMatchReaders();
  }
}

TEST_F(ConversionTest, ASelectsPreviousValueIsTheMovesPriorValue) {
  IRInst* c = Leaf();
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* previous = Leaf();
  IRInst* cnd = Op3(O::IrCndGTFloat, c, a, b);
  // The select now carries a previous value of its own, and that one becomes input 3 of the move
  // instead of the kept input. Keeping input 2 still selects GE and makes b input 2, so a ends up
  // with no reader.
  cnd->SetPWInput(previous, true, compiler);
  ASSERT_FALSE(Run([&] { ConvertCndToCMov(cnd, 2, compiler); }).jumped);
  EXPECT_EQ(OpOf(cnd), static_cast<uint32_t>(O::IrCmovGE));
  ASSERT_EQ(cnd->numInputs, 3);
  EXPECT_EQ(cnd->GetParm(2), b);
  EXPECT_EQ(cnd->GetParm(3), previous);
  // a is read no more.
  EXPECT_EQ(Readers(a), L{});
  ExpectUsesMatchReaders();
}

TEST_F(ConversionTest, OperationsBecomeMovesOfOneInput) {
  const struct {
    const char* name;
    // keepInputs decides only whether inputs left without a reader are deleted. In the third case
    // a and x stay alive, yet the move has stopped reading them and the use lists must say so.
    bool keepInputs;
    bool firstReadElsewhere;
    bool firstAlive, thirdAlive;
  } cases[] = {
      {"unused inputs go", false, false, false, false},
      {"an input with another reader stays", false, true, true, false},
      {"kept inputs stay", true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* x = Leaf();
    IRInst* mad = Op3(O::IrMulAddFloat, a, b, x);
    // A second reader of a, so its use count does not drop to zero when the multiply-add lets go
    // of it.
    if (c.firstReadElsewhere) Op2(O::IrAddFloat, a, Leaf());
    // Input 2 is the one the move keeps. Its swizzle and negation have to travel with it to
    // operand 1, while the mask, clamp and shift set below belong to the result and stay.
    mad->operands[2].swizzle = SwizzleOrMaskInfo(2, 2, 1, 0);
    mad->operands[2].flags |= kOperandNegate;
    mad->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
    mad->clamp = true;
    mad->resultShift = 1;
    IRInst* user = Op2(O::IrAddFloat, mad, Leaf());
    const uint32_t id = mad->id;
    ASSERT_FALSE(Run([&] { ConvertToMov(mad, 2, c.keepInputs, compiler); }).jumped);
    EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMovFloat));
    // Unlike ConvertCndToCMov, this conversion keeps the id.
    EXPECT_EQ(mad->id, id);
    EXPECT_EQ(mad->numInputs, 1);
    EXPECT_EQ(mad->GetParm(1), b);
    EXPECT_EQ(mad->operands[1].swizzle, SwizzleOrMaskInfo(2, 2, 1, 0));
    EXPECT_EQ(mad->operands[1].flags & kOperandNegate, kOperandNegate);
    EXPECT_EQ(mad->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
    EXPECT_TRUE(mad->clamp);
    EXPECT_EQ(mad->resultShift, 1);
    EXPECT_EQ(Alive(a), c.firstAlive);
    EXPECT_EQ(Alive(x), c.thirdAlive);
    EXPECT_TRUE(Alive(b));
    EXPECT_EQ(Readers(mad), L{user});
    ExpectUsesMatchReaders();
  }
}

TEST_F(ConversionTest, AMoveOfAnInputThatAlsoStandsInADroppedOne) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  // a is both the input to keep and one to drop. Dropping input 2 must not delete it, and a must
  // end with the move listed once as its reader.
  IRInst* mad = Op3(O::IrMulAddFloat, a, a, b);
  ASSERT_FALSE(Run([&] { ConvertToMov(mad, 1, false, compiler); }).jumped);
  EXPECT_TRUE(Alive(a));
  EXPECT_FALSE(Alive(b));
  EXPECT_EQ(mad->GetParm(1), a);
  EXPECT_EQ(Readers(a), L{mad});
  ExpectUsesMatchReaders();
}

TEST_F(ConversionTest, ScalarAndVectorForms) {
  IRInst* add = Op2(O::IrAddFloat, Leaf(), Leaf());
  add->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
  // The first two arguments are the channels that sources 1 and 2 read, each spread over all four
  // swizzle positions. The result mask is left alone.
  add->ChangeToScalar(1, 2, 0, false, compiler);
  EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAdd));
  EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(add->operands[2].swizzle, SwizzleOrMaskInfo(2, 2, 2, 2));
  EXPECT_EQ(add->operands[2].flags & kOperandNegate, 0u);
  EXPECT_EQ(add->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));

  IRInst* sub = Op2(O::IrAddFloat, Leaf(), Leaf());
  // Asking for a subtraction also negates source 2, which keeps the value: 3 + 2 becomes 3 - (-2).
  sub->ChangeToScalar(3, 0, 0, true, compiler);
  EXPECT_EQ(OpOf(sub), static_cast<uint32_t>(O::IrSub));
  EXPECT_EQ(sub->operands[1].swizzle, SwizzleOrMaskInfo(3, 3, 3, 3));
  EXPECT_EQ(sub->operands[2].flags & kOperandNegate, kOperandNegate);

  // Back to the vector unit: a subtraction negates source 2 again.
  sub->operands[1].swizzle = SwizzleOrMaskInfo(4, 1, 4, 4);
  sub->operands[2].swizzle = SwizzleOrMaskInfo(4, 4, 4, 4);
  EXPECT_TRUE(sub->ChangeToVector(compiler));
  EXPECT_EQ(OpOf(sub), static_cast<uint32_t>(O::IrAddFloat));
  // The one channel still read, 1, is spread over the positions marked 4. Source 2 reads nothing
  // at all and keeps its four 4s.
  EXPECT_EQ(sub->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_EQ(sub->operands[2].swizzle, SwizzleOrMaskInfo(4, 4, 4, 4));
  EXPECT_EQ(sub->operands[2].flags & kOperandNegate, 0u);
  // False does not mean that nothing happened: the opcode still changes to the vector form.
  EXPECT_FALSE(add->ChangeToVector(compiler));
  EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
}

// The normal order puts a register before a constant and the larger of two literals first.
// Literals compare as numbers, not as bit patterns: -1.0 (0xBF800000) and 4.0 (0x40800000) are
// exchanged although the first has the larger bits. A NaN blocks the exchange, even against a
// register, and an operation that does not commute is left alone.
TEST_F(ConversionTest, CommutativeOperandsInNormalOrder) {
  enum Kind { kReg, kNamed, kLit };
  const float nan = std::nanf("");
  const struct {
    const char* name;
    O::Op op;
    Kind k1;
    float v1;
    Kind k2;
    float v2;
    bool exchanged;
  } cases[] = {
      {"a literal and a register", O::IrAddFloat, kLit, 2.0f, kReg, 0, true},
      {"a register and a literal", O::IrAddFloat, kReg, 0, kLit, 2.0f, false},
      {"2.0 and 3.0", O::IrAddFloat, kLit, 2.0f, kLit, 3.0f, true},
      {"3.0 and 2.0", O::IrAddFloat, kLit, 3.0f, kLit, 2.0f, false},
      {"-1.0 and 4.0", O::IrMulFloat, kLit, -1.0f, kLit, 4.0f, true},
      {"1.0 and -2.0", O::IrMulFloat, kLit, 1.0f, kLit, -2.0f, false},
      {"a NaN and a register", O::IrAddFloat, kLit, nan, kReg, 0, false},
      {"3.0 and a NaN", O::IrAddFloat, kLit, 3.0f, kLit, nan, false},
      {"a constant register and a temporary", O::IrAddFloat, kNamed, 0, kReg, 0, true},
      {"a temporary and a constant register", O::IrAddFloat, kReg, 0, kNamed, 0, false},
      {"no commuting", O::IrSub, kLit, 2.0f, kReg, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IRInst* i = Place(c.op);
    auto source = [&](int k, Kind kind, float v) {
      if (kind == kLit) {
        ConstF(i, k, v);
      } else if (kind == kNamed) {
        // A load without literal values, retyped to kRegC, stands for a constant register.
        IRInst* named = RawLiteral({}, 0);
        named->operands[0].regType = O::kRegC;
        i->SetParm(k, named, true, compiler);
      } else {
        i->SetParm(k, Leaf(), true, compiler);
      }
    };
    source(1, c.k1, c.v1);
    source(2, c.k2, c.v2);
    // Noted before the call, so the checks compare the instructions themselves and hold for every
    // kind of source.
    IRInst* first = i->GetParm(1);
    IRInst* second = i->GetParm(2);
    i->PutInstInNormalFormForKnownPatterns(compiler);
    EXPECT_EQ(i->GetParm(1), c.exchanged ? second : first);
    EXPECT_EQ(i->GetParm(2), c.exchanged ? first : second);
  }
  ExpectUsesMatchReaders();
}

// There are no less-than sets in the table, so those relations exchange their operands: a < b
// becomes b > a, as 1 < 2 is 2 > 1. Equality and inequality need no exchange.
TEST_F(ConversionTest, ComparesBecomeSets) {
  const struct {
    O::RelOp relation;
    O::Op set;
    bool exchanged;
  } rows[] = {
      {O::RelOpLess, O::IrSetGTFloat, true},     {O::RelOpLessEqual, O::IrSetGEFloat, true},
      {O::RelOpEqual, O::IrSetEFloat, false},    {O::RelOpGreater, O::IrSetGTFloat, false},
      {O::RelOpIntNotEqual, O::IrSetNEInt, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.relation);
    IfHeader* header = AddBlock(new (ir) IfHeader(compiler));
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* cmp = New(O::IrCmp2);
    header->Append(*cmp);
    // The header refers to the compare as its condition. The conversion has to clear that pointer
    // as well as unlink the compare, or the header would go on naming an instruction that is now a
    // set.
    header->condition = cmp;
    cmp->SetParm(1, a, true, compiler);
    cmp->SetParm(2, b, true, compiler);
    cmp->operands[1].swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
    cmp->operands[1].flags = kOperandNegate;
    cmp->operands[2].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    SetRelOp(cmp, r.relation);
    // Read before the call because the set writes a temporary numbered by the id the compare had
    // until then.
    const uint32_t oldId = cmp->id;
    ASSERT_FALSE(Run([&] { ConvertCmp2ToSet(cmp, compiler); }).jumped);
    EXPECT_EQ(OpOf(cmp), static_cast<uint32_t>(r.set));
    EXPECT_EQ(header->condition, nullptr);
    EXPECT_TRUE(Insts(header).empty());
    // The lowest byte is channel x and 0 marks a written channel, so the set writes x alone.
    EXPECT_EQ(cmp->operands[0].swizzle, SwizzleOrMaskInfo(0x01010100u));
    EXPECT_EQ(cmp->operands[0].regNum, static_cast<int32_t>(oldId));
    EXPECT_EQ(cmp->operands[0].regType, static_cast<uint32_t>(O::kRegR));
    const int ia = r.exchanged ? 2 : 1;
    // Operands 1 and 2 add up to 3, so this is the other one: 2 when a is in 1, and 1 when a is in
    // 2.
    const int ib = 3 - ia;
    EXPECT_EQ(cmp->GetParm(ia), a);
    EXPECT_EQ(cmp->operands[ia].swizzle, SwizzleOrMaskInfo(0, 0, 0, 0));
    EXPECT_EQ(cmp->operands[ia].flags & kOperandNegate, kOperandNegate);
    EXPECT_EQ(cmp->GetParm(ib), b);
    EXPECT_EQ(cmp->operands[ib].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));
    EXPECT_EQ(cmp->operands[ib].flags & kOperandNegate, 0u);
    // The caller places the set.
    block->Append(*cmp);
    ExpectUsesMatchReaders();
  }
}

TEST_F(ConversionTest, PhisBecomeSelectsOrMoves) {
  enum Outcome { kMoveOfFirst, kMoveOfSecond, kSelect };
  const struct {
    const char* name;
    std::vector<Konst> condition;  // a raw literal; empty: a computed value
    uint32_t defined;
    SwizzleOrMaskInfo swizzle;
    Outcome outcome;
  } cases[] = {
      {"a condition of -0.0", {Konst{kKonstFloat, 0x80000000u}}, 0x1, SwizzleOrMaskInfo(0, 0, 0, 0), kMoveOfSecond},
      {"a condition of 1.0", {F(0.0f), F(1.0f)}, 0x3, SwizzleOrMaskInfo(1, 1, 1, 1), kMoveOfFirst},
      {"an undefined condition channel", {F(1.0f)}, 0x1, SwizzleOrMaskInfo(2, 2, 2, 2), kSelect},
      {"a computed condition", {}, 0, SwizzleOrMaskInfo(3, 3, 3, 3), kSelect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IRInst* x = Leaf();
    IRInst* y = Leaf();
    IRInst* cond = c.condition.empty() ? Leaf() : RawLiteral(c.condition, c.defined);
    IRInst* phi = Place(O::IrPhi);
    phi->numInputs = 2;
    phi->SetParm(1, x, true, compiler);
    phi->SetParm(2, y, true, compiler);
    phi->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 3, 2);
    phi->operands[2].swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
    phi->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 1);
    phi->operands[0].regNum = 9;
    phi->flags |= kInstInvariant;
    IRInst* user = Op2(O::IrAddFloat, phi, Leaf());
    ASSERT_FALSE(Run([&] { ConvertPhiToCnde(phi, cond, c.swizzle, compiler); }).jumped);
    // The caller places the converted phi.
    std::vector<IRInst*> listed = Insts(block);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), phi), 0);
    // The phi comes back unlinked, so it has to go in front of its reader to keep the definition
    // ahead of the use.
    block->InsertBefore(*user, *phi);
    EXPECT_NE(phi->flags & kInstInvariant, 0u);
    EXPECT_EQ(phi->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 1));
    EXPECT_EQ(phi->operands[0].regNum, 9);
    EXPECT_EQ(Readers(phi), L{user});
    switch (c.outcome) {
      case kMoveOfFirst:
      case kMoveOfSecond: {
        const bool first = c.outcome == kMoveOfFirst;
        EXPECT_EQ(OpOf(phi), static_cast<uint32_t>(O::IrMovFloat));
        EXPECT_EQ(phi->GetParm(1), first ? x : y);
        EXPECT_EQ(phi->operands[1].swizzle, first ? SwizzleOrMaskInfo(1, 0, 3, 2) : SwizzleOrMaskInfo(2, 2, 2, 2));
        // The input not chosen had the phi as its only reader, so it is deleted.
        EXPECT_EQ(Alive(x), first);
        EXPECT_EQ(Alive(y), !first);
        break;
      }
      case kSelect:
        EXPECT_EQ(OpOf(phi), static_cast<uint32_t>(O::IrCndEFloat));
        EXPECT_EQ(phi->GetParm(1), cond);
        EXPECT_EQ(phi->operands[1].swizzle, c.swizzle);
        // The inputs change places, because the select takes its input 2 when the condition equals
        // zero, the case that picks the phi's input 2.
        EXPECT_EQ(phi->GetParm(2), y);
        EXPECT_EQ(phi->operands[2].swizzle, SwizzleOrMaskInfo(2, 2, 2, 2));
        EXPECT_EQ(phi->GetParm(3), x);
        EXPECT_EQ(phi->operands[3].swizzle, SwizzleOrMaskInfo(1, 0, 3, 2));
        EXPECT_EQ(Uses(cond), 1);
        break;
    }
    ExpectUsesMatchReaders();
  }
}

// GetSetForCmp builds the set for the opposite relation: r < 2.5 yields r >= 2.5. For r > 2.5 the
// opposite is r <= 2.5, which is expressed as 2.5 >= r with the constant as source 1. With r = 3
// the relation holds and the set's own test, 2.5 >= 3, fails.
TEST_F(ConversionTest, CompareConstructors) {
  const struct {
    O::RelOp relation;
    O::Op set;
    bool constantFirst;
  } rows[] = {
      {O::RelOpEqual, O::IrSetNEFloat, false},   {O::RelOpNotEqual, O::IrSetEFloat, false},
      {O::RelOpLess, O::IrSetGEFloat, false},    {O::RelOpLessEqual, O::IrSetGTFloat, false},
      {O::RelOpGreater, O::IrSetGEFloat, true},  {O::RelOpGreaterEqual, O::IrSetGTFloat, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.relation);
    // Internal temporaries are numbered downwards, so the set takes the counter's value minus 1
    // and leaves the counter there.
    const int32_t temp = compiler->internalTempCounter;
    IRInst* set = nullptr;
    ASSERT_FALSE(Run([&] { set = GetSetForCmp(r.relation, 6, O::kRegC, 2.5f, compiler); }).jumped);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(OpOf(set), static_cast<uint32_t>(r.set));
    EXPECT_EQ(set->operands[0].regNum, temp - 1);
    EXPECT_EQ(compiler->internalTempCounter, temp - 1);
    EXPECT_EQ(set->operands[0].regType, static_cast<uint32_t>(O::kRegR));
    // The highest byte is channel w, the only one written here.
    EXPECT_EQ(set->operands[0].swizzle, SwizzleOrMaskInfo(0x00010101u));
    const int reg = r.constantFirst ? 2 : 1;
    EXPECT_EQ(set->operands[reg].regNum, 6);
    EXPECT_EQ(set->operands[reg].regType, static_cast<uint32_t>(O::kRegC));
    uint32_t bits = 0;
    // The constant is the source that is not the register, and it is checked in channel 3, the one
    // the set writes.
    EXPECT_TRUE(ReadsConstant(set, 3 - reg, 3, &bits));
    EXPECT_EQ(bits, Bits(2.5f));
  }
  // An integer relation has no set here and gives null, so a caller has to check the result.
  EXPECT_EQ(GetSetForCmp(O::RelOpIntEqual, 6, O::kRegC, 2.5f, compiler), nullptr);

  IRInst* cmp = GetCmp1D(4, compiler);
  EXPECT_EQ(OpOf(cmp), static_cast<uint32_t>(O::IrCmp1D));
  EXPECT_EQ(GetRelOp(cmp), O::RelOpEqual);
  EXPECT_EQ(cmp->operands[1].regNum, 4);
  EXPECT_EQ(cmp->operands[1].regType, static_cast<uint32_t>(O::kRegR));
  // Every position reads channel 3, w, the same channel that the sets above write.
  EXPECT_EQ(cmp->operands[1].swizzle, SwizzleOrMaskInfo(0x03030303u));
}

}  // namespace
