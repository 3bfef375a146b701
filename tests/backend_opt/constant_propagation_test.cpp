// Constant propagation after unrolling, on hand-built SSA fragments: the
// evaluation of instructions with known sources (rewriting and recording
// modes), conditional selects, source folding through moves, constant reads,
// constant indexes and scratch forwarding. Use counts are checked after the
// folds that move readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "backend/il/il_inst_fields.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/constant_propagation.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;
using namespace constprop;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Kept as bits because -0.0 == 0.0 as floats; only a bit comparison tells the two zeros apart.
constexpr uint32_t kNegZero = 0x80000000u;

// Graph entry -> b -> exit in SSA form, with b as the block that receives the test's instructions.
// Tests start in the rewriting mode, where a folded instruction turns into a move of a literal;
// Recording switches to the mode that leaves instructions alone and stores the known values on
// them.
struct PropagationFixture : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    b = AddBlock();
    // LitBits appends to frag, so literals land in b ahead of the instructions built after them.
    frag = b;
    Edge(entry, b);
    Edge(b, exit);
    Rewriting();
  }
  void Rewriting() { compiler->retry.restrictComputedConstants = 1; }
  void Recording() { compiler->retry.restrictComputedConstants = 0; }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // A value that is no move (the fixture's Value is one).
  IRInst* Opaque() { return Put(O::IrFloorFloat, {}); }

  // Takes raw words, so negative zeros, NaN payloads and integers reach the literal unchanged.
  IRInst* LitBits(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t kind = kKonstFloat) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    const uint32_t v[4] = {x, y, z, w};
    for (int c = 0; c < 4; ++c) SetKonst(l, c, Konst{kind, v[c]});
    // Marks all four channels as holding a value.
    SetDefinedChannels(l, 0xF);
    frag->Append(*l);
    return l;
  }
  // A move with the swizzle and modifier flags on its source, not on its result.
  IRInst* Move(IRInst* from, SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle), uint32_t flags = 0) {
    IRInst* m = Put(O::IrMovFloat, {from});
    m->GetOperand(1)->swizzle = swizzle;
    m->GetOperand(1)->flags = flags;
    return m;
  }
  // The bits an operand reads from its literal in channel c.
  static uint32_t ReadBits(IRInst* inst, int k, int c) {
    const IRInst::Operand* op = inst->GetOperand(k);
    IRInst* l = op->parm;
    EXPECT_NE(l, nullptr);
    if (l == nullptr) return 0xDEADBEEF;
    EXPECT_TRUE(IsLiteralLoad(l));
    const int s = op->swizzle[c];
    EXPECT_TRUE(s >= 0 && s < 4);
    return GetKonst(l, s).value;
  }
  // True means only that the pass returned without jumping out. An instruction that is declined
  // also gives true, so callers check the opcode to learn whether it folded.
  bool Eval(IRInst* i) { return !Run([&] { EvaluateInstruction(i, compiler); }).jumped; }
  bool Fold(IRInst* i, int k) { return !Run([&] { FoldSourceOperand(i, k, compiler); }).jumped; }
  // The value means something only if the channel's bit is set in DefinedChannels.
  uint32_t Known(IRInst* i, int c) { return GetKonst(i, c).value; }

  Block* b = nullptr;
};

// ------------------------------------------------------------ evaluation

using ConstantPropagation = PropagationFixture;

TEST_F(ConstantPropagation, AnAddOfLiteralsBecomesAMoveOfTheSums) {
  IRInst* a = Lit(1.0f, 2.0f, 3.0f, 4.0f);
  IRInst* h = Lit(0.5f);
  IRInst* add = Put(O::IrAddFloat, {a, h});
  IRInst* reader = Put(O::IrMovFloat, {add});
  ASSERT_TRUE(Eval(add));
  // The add itself is turned into the move, which is why the reader's operand needs no update and
  // still points at the same instruction.
  EXPECT_EQ(add->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  const float expected[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ReadBits(add, 1, c), Bits(expected[c])) << c;
  // The sums sit in a literal that only the rewritten add reads.
  EXPECT_EQ(Uses(add->GetParm(1)), 1);
  // The two old literals lost their only reader.
  EXPECT_EQ(Uses(a), 0);
  EXPECT_EQ(Uses(h), 0);
  EXPECT_EQ(reader->GetParm(1), add);
}

TEST_F(ConstantPropagation, ClampAndShiftApplyToTheResult) {
  struct Case {
    const char* name;
    uint32_t in;
    bool clamp;
    int shift;
    uint32_t expected;
  } cases[] = {
      {"-5 clamps to +0", Bits(-5.0f), true, 0, 0u},
      {"3 clamps to 1", Bits(3.0f), true, 0, Bits(1.0f)},
      {"-0 stays under clamp", kNegZero, true, 0, kNegZero},
      {"shift 2 on 1.5", Bits(1.5f), false, 2, Bits(6.0f)},
      {"shift -3 on 8", Bits(8.0f), false, -3, Bits(1.0f)},
      {"shift 1 then clamp", Bits(0.75f), true, 1, Bits(1.0f)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* v = LitBits(t.in, t.in, t.in, t.in);
    // max(v, v) is v, negative zero included.
    IRInst* m = Put(O::IrMaxFloat, {v, v});
    m->clamp = t.clamp;
    m->resultShift = t.shift;
    ASSERT_TRUE(Eval(m));
    ASSERT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    // The shift is already in the literal and must be cleared, or it would apply twice: 1.5 at
    // shift 2 is 6.0, and a second time 24.0. The clamp may stay, since clamping a clamped value
    // changes nothing.
    EXPECT_EQ(m->resultShift, 0);
    EXPECT_EQ(m->clamp, t.clamp);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ReadBits(m, 1, c), t.expected) << c;
  }
}

TEST_F(ConstantPropagation, NaNSourcesAndResults) {
  // expected is compared only when folds is true, and there 0 stands for any NaN, because the
  // payload is not fixed. A NaN blocks the fold when a source modifier would touch it, or when a
  // NaN result would pass through clamp or shift.
  struct Case {
    const char* name;
    O::Op op;
    float a, b;
    uint32_t sourceFlags;  // on source 1
    bool clamp;
    int shift;
    bool folds;
    uint32_t expected;
  } cases[] = {
      // max ignores a NaN operand: the NaN reaches the evaluation.
      {"NaN source, no modifier", O::IrMaxFloat, kNaN, 2.0f, 0, false, 0, true, Bits(2.0f)},
      {"NaN source under negate", O::IrMaxFloat, kNaN, 2.0f, kOperandNegate, false, 0, false, 0},
      {"NaN source under abs", O::IrMaxFloat, kNaN, 2.0f, kOperandAbs, false, 0, false, 0},
      {"NaN result kept", O::IrAddFloat, kNaN, 1.0f, 0, false, 0, true, 0},
      {"NaN result under clamp", O::IrAddFloat, kNaN, 1.0f, 0, true, 0, false, 0},
      {"NaN result under shift", O::IrAddFloat, kNaN, 1.0f, 0, false, 1, false, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Put(t.op, {Lit(t.a), Lit(t.b)});
    // Source 1 is the operand that holds the NaN in every case.
    i->GetOperand(1)->flags = t.sourceFlags;
    i->clamp = t.clamp;
    i->resultShift = t.shift;
    // Declining is a normal return, so this holds for the cases that do not fold as well.
    ASSERT_TRUE(Eval(i));
    EXPECT_EQ(i->opInfo->opcode == static_cast<uint32_t>(O::IrMovFloat), t.folds);
    if (!t.folds) continue;
    const uint32_t r = ReadBits(i, 1, 0);
    if (t.expected == 0) {
      EXPECT_TRUE(std::isnan(Float(r)));
    } else {
      EXPECT_EQ(r, t.expected);
    }
  }
}

TEST_F(ConstantPropagation, AbsoluteValueOfNegativeZeroIsPositiveZero) {
  // 1/-0.0 folds to -inf; 1/+0.0 is declined by the reciprocal. A negate
  // that only applied below zero would leave |-0.0| at -0.0 and fold -inf.
  for (bool abs : {false, true}) {
    SCOPED_TRACE(abs ? "|-0.0|" : "-0.0");
    IRInst* z = LitBits(kNegZero, kNegZero, kNegZero, kNegZero);
    IRInst* r = Put(O::IrRecipIEEE, {z});
    // Writes and reads x alone, so a single channel decides whether the reciprocal folds.
    r->operands[0].swizzle = kX;
    r->GetOperand(1)->swizzle = ScalarSwizzle[0];
    if (abs) r->GetOperand(1)->flags = kOperandAbs;
    ASSERT_TRUE(Eval(r));
    if (abs) {
      EXPECT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrRecipIEEE));
      // A declined evaluation must leave the operand on the original literal.
      EXPECT_EQ(r->GetParm(1), z);
    } else {
      ASSERT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
      EXPECT_EQ(ReadBits(r, 1, 0), Bits(-std::numeric_limits<float>::infinity()));
    }
  }
}

TEST_F(ConstantPropagation, WhatIsNeverEvaluated) {
  // A dot product has no evaluation of its own.
  IRInst* dot = Put(O::IrDot4_8S, {Lit(1.0f), Lit(2.0f)});
  ASSERT_TRUE(Eval(dot));
  EXPECT_EQ(dot->opInfo->opcode, static_cast<uint32_t>(O::IrDot4_8S));

  // An instruction that writes no channel is not evaluated by the walk; its
  // sources still read through the moves.
  IRInst* l = Lit(3.0f);
  IRInst* m = Move(l);
  IRInst* none = Put(O::IrAddFloat, {m, Lit(1.0f)});
  none->operands[0].swizzle = kNone;
  // Nothing reads this instruction, so it is marked as a root of its own.
  none->flags |= kInstRoot;
  ASSERT_FALSE(Run([&] { cfg->PropagateConstant(); }).jumped);
  EXPECT_EQ(none->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(none->GetParm(1), l);
  EXPECT_FALSE(Alive(m));
  // With the move bypassed and gone, the add is the literal's one reader.
  EXPECT_EQ(Uses(l), 1);
}

TEST_F(ConstantPropagation, AMoveOfAConstantIsOnlyRecorded) {
  IRInst* l = Lit(1.0f, 2.0f, 3.0f, 4.0f);
  IRInst* m = Move(l, SwizzleOrMaskInfo(3, 2, 1, 0));
  ASSERT_TRUE(Eval(m));
  EXPECT_EQ(m->GetParm(1), l);
  // The rewriting mode records nothing on a move that already reads a literal, so no channel is
  // marked.
  EXPECT_EQ(DefinedChannels(m), 0u);

  Recording();
  // The same move is evaluated again after the mode switch. Its reversed swizzle makes x record
  // the literal's w, 4.0, and w record its x, 1.0.
  ASSERT_TRUE(Eval(m));
  EXPECT_EQ(m->GetParm(1), l);
  EXPECT_EQ(DefinedChannels(m), 0xFu);
  const float expected[4] = {4.0f, 3.0f, 2.0f, 1.0f};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Known(m, c), Bits(expected[c])) << c;
}

TEST_F(ConstantPropagation, RecordingFollowsAForwardChainInOneWalk) {
  // No instruction is rewritten in this mode, so each step can fold only from the values recorded
  // on the one before. Had the walk visited the multiply before the first add, the multiply would
  // have found no known source.
  Recording();
  IRInst* a = Put(O::IrAddFloat, {Lit(1.0f), Lit(2.0f)});         // 3
  IRInst* m = Put(O::IrMulFloat, {a, Lit(4.0f)});                  // 12
  IRInst* s = Put(O::IrAddFloat, {m, Lit(-2.0f)});                 // 10
  s->operands[0].swizzle = kXY;
  s->flags |= kInstRoot;
  ASSERT_FALSE(Run([&] { cfg->PropagateConstant(); }).jumped);
  EXPECT_EQ(a->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMulFloat));
  EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(Known(m, 3), Bits(12.0f));
  // Only x and y are written, so only their bits are set although every source channel is known.
  EXPECT_EQ(DefinedChannels(s), 0x3u);
  EXPECT_EQ(Known(s, 0), Bits(10.0f));
  EXPECT_EQ(Known(s, 1), Bits(10.0f));
}

TEST_F(ConstantPropagation, ConditionalSelectsWithAConstantCondition) {
  // The condition is compared with zero in the opcode's own type. The word 0x80000000 is -0.0 and
  // equals zero as a float but not as an integer, so the two equality selects choose different
  // sources for it. A NaN fails the greater-than test.
  struct Case {
    const char* name;
    O::Op op;
    uint32_t condition;
    int chosen;  // 2, 3, or 0 when nothing changes
  } cases[] = {
      {"CndE -0.0 holds", O::IrCndEFloat, kNegZero, 2},
      {"CndE 1.0 fails", O::IrCndEFloat, Bits(1.0f), 3},
      {"CndEInt 0x80000000 fails", O::IrCndEInt, 0x80000000u, 3},
      {"CndEInt 0 holds", O::IrCndEInt, 0u, 2},
      {"CndGT NaN fails", O::IrCndGTFloat, Bits(kNaN), 3},
      {"CndGE 0.0 holds", O::IrCndGEFloat, 0u, 2},
      {"CndGEInt -1 fails", O::IrCndGEInt, 0xFFFFFFFFu, 3},
      {"CndGTInt 1 holds", O::IrCndGTInt, 1u, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* cond = LitBits(t.condition, t.condition, t.condition, t.condition);
    IRInst* x = Value();
    IRInst* y = Value();
    IRInst* sel = Put(t.op, {cond, x, y});
    // The two candidates carry different swizzles and only the second is negated, so the move
    // shows whose modifiers it took: source 2 reads channel 1 and source 3 reads channel 2, that
    // is t.chosen - 1.
    sel->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    sel->GetOperand(3)->swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
    sel->GetOperand(3)->flags = kOperandNegate;
    ASSERT_FALSE(Run([&] { FoldConditionalSelect(sel, compiler); }).jumped);
    ASSERT_EQ(sel->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    IRInst* kept = t.chosen == 2 ? x : y;
    IRInst* dropped = t.chosen == 2 ? y : x;
    EXPECT_EQ(sel->GetParm(1), kept);
    EXPECT_EQ(sel->GetOperand(1)->swizzle, SwizzleOrMaskInfo(t.chosen - 1, t.chosen - 1, t.chosen - 1, t.chosen - 1));
    EXPECT_EQ((sel->GetOperand(1)->flags & kOperandNegate) != 0, t.chosen == 3);
    EXPECT_EQ(Uses(kept), 1);
    // The rejected source and the condition must both lose their use, or they would look needed
    // later.
    EXPECT_EQ(Uses(dropped), 0);
    EXPECT_EQ(Uses(cond), 0);
  }

  // x, z and w satisfy the condition but y does not, so no single source serves all channels and
  // the select stays.
  IRInst* mixed = Lit(0.0f, 1.0f, 0.0f, 0.0f);
  IRInst* sel = Put(O::IrCndEFloat, {mixed, Value(), Value()});
  ASSERT_FALSE(Run([&] { FoldConditionalSelect(sel, compiler); }).jumped);
  EXPECT_EQ(sel->opInfo->opcode, static_cast<uint32_t>(O::IrCndEFloat));
  EXPECT_EQ(Uses(mixed), 1);
}

TEST_F(ConstantPropagation, AScalarResultIsReadInEveryWrittenChannel) {
  IRInst* l = Lit(4.0f, 8.0f, 16.0f, 32.0f);
  IRInst* r = Put(O::IrRecipIEEE, {l});
  // In a mask, 0 marks a written channel and 1 an unwritten one.
  r->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);  // y only
  // The reciprocal takes its one input from the first position, the literal's x = 4.0. The result
  // belongs in y, so the move needs a valid swizzle at position 1; keeping this one would leave y
  // without a source.
  r->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  ASSERT_TRUE(Eval(r));
  ASSERT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  // x is not written, so its position in the swizzle names no particular channel.
  EXPECT_EQ(r->GetOperand(1)->swizzle[0], kAnyChannel);
  EXPECT_EQ(ReadBits(r, 1, 1), Bits(0.25f));
}

// Reference results of the differential test, computed here from the
// operations' definitions (operands are finite and non-zero for the float
// products, so the zero rule of the multiplies does not arise).
struct RefOp {
  O::Op op;
  int sources;
  bool isFloat;
  uint32_t (*ref)(uint32_t, uint32_t, uint32_t);
};
uint32_t RAdd(uint32_t a, uint32_t b, uint32_t) { return Bits(Float(a) + Float(b)); }
uint32_t RMul(uint32_t a, uint32_t b, uint32_t) { return Bits(Float(a) * Float(b)); }
// The reference is a product followed by a sum, not one fused operation.
uint32_t RMad(uint32_t a, uint32_t b, uint32_t c) {
  const float p = Float(a) * Float(b);
  return Bits(p + Float(c));
}
uint32_t RMax(uint32_t a, uint32_t b, uint32_t) { return Bits(Float(a) > Float(b) ? Float(a) : Float(b)); }
uint32_t RMin(uint32_t a, uint32_t b, uint32_t) { return Bits(Float(a) < Float(b) ? Float(a) : Float(b)); }
// Rounds toward zero, so -2.7 gives -2. The cast is defined only for values that fit 32 bits,
// which the operands between -100 and 100 do.
uint32_t RF2I(uint32_t a, uint32_t, uint32_t) { return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(Float(a)))); }
uint32_t RAddI(uint32_t a, uint32_t b, uint32_t) { return a + b; }
uint32_t RSubI(uint32_t a, uint32_t b, uint32_t) { return a - b; }
uint32_t RAnd(uint32_t a, uint32_t b, uint32_t) { return a & b; }
uint32_t ROr(uint32_t a, uint32_t b, uint32_t) { return a | b; }
uint32_t RXor(uint32_t a, uint32_t b, uint32_t) { return a ^ b; }
// The count uses its low five bits: 33 shifts by 1. Without the mask, a C++ shift by 32 or more
// would be undefined.
uint32_t RShl(uint32_t a, uint32_t b, uint32_t) { return a << (b & 31u); }
uint32_t RShr(uint32_t a, uint32_t b, uint32_t) { return a >> (b & 31u); }
// The comparison is signed, so 0xFFFFFFFF is -1 and loses to 0; the unsigned minimum below treats
// the same word as the largest value.
uint32_t RMaxI(uint32_t a, uint32_t b, uint32_t) {
  return static_cast<int32_t>(a) >= static_cast<int32_t>(b) ? a : b;
}
uint32_t RMinU(uint32_t a, uint32_t b, uint32_t) { return a <= b ? a : b; }

TEST_F(ConstantPropagation, EvaluationMatchesReferenceResultsBitForBit) {
  // Recording keeps the opcodes and lets the results be read straight from the instruction,
  // without a literal in between.
  Recording();
  const RefOp ops[] = {
      {O::IrAddFloat, 2, true, RAdd},  {O::IrMulFloat, 2, true, RMul},   {O::IrMulAddFloat, 3, true, RMad},
      {O::IrMaxFloat, 2, true, RMax},  {O::IrMinFloat, 2, true, RMin},   {O::IrF2Int, 1, false, RF2I},
      {O::IrAddInt, 2, false, RAddI},  {O::IrSubInt, 2, false, RSubI},   {O::IrAndInt, 2, false, RAnd},
      {O::IrOrInt, 2, false, ROr},     {O::IrXorInt, 2, false, RXor},    {O::IrLshlInt, 2, false, RShl},
      {O::IrLshrInt, 2, false, RShr},  {O::IrMaxInt, 2, false, RMaxI},   {O::IrMinUInt, 2, false, RMinU},
  };
  // The fixed seed repeats the same words on each run. The floats drawn from them may differ
  // between standard libraries, since the distribution's algorithm is not specified.
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> fd(-100.0f, 100.0f);
  auto nonZero = [&] {
    float f = fd(gen);
    return f == 0.0f ? 1.0f : f;
  };
  // Multipliers for shifts -3 to 3, indexed by shift + 3.
  const float kScale[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
  for (const RefOp& op : ops) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(testing::Message() << "op " << op.op << " round " << round);
      uint32_t v[3][4];
      // All three sources are filled even for one-source operations, so the reference never
      // receives an uninitialised word.
      for (auto& src : v) {
        for (uint32_t& x : src) {
          // Float-to-int operands stay within the 32-bit range.
          x = op.isFloat || op.op == O::IrF2Int ? Bits(nonZero()) : static_cast<uint32_t>(gen());
        }
      }
      IRInst* lits[3] = {};
      for (int k = 0; k < op.sources; ++k) lits[k] = LitBits(v[k][0], v[k][1], v[k][2], v[k][3]);
      IRInst* i = op.sources == 1   ? Put(op.op, {lits[0]})
                  : op.sources == 2 ? Put(op.op, {lits[0], lits[1]})
                                    : Put(op.op, {lits[0], lits[1], lits[2]});
      // Source 1 reads its channels reversed and negated on odd rounds
      // (float operations only: the integer ones take the bits as they are).
      i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
      const bool negate = op.isFloat && round % 2 == 1;
      if (negate) i->GetOperand(1)->flags = kOperandNegate;
      // Rounds 0 to 6 run through shifts -3 to 3, and round 7 starts again at -3. With the clamp
      // on every third round and the negate on odd ones, the twelve rounds mix the modifiers.
      const int shift = op.isFloat ? round % 7 - 3 : 0;
      const bool clamp = op.isFloat && round % 3 == 0;
      i->resultShift = shift;
      i->clamp = clamp;
      ASSERT_TRUE(Eval(i));
      ASSERT_EQ(DefinedChannels(i), 0xFu);
      for (int c = 0; c < 4; ++c) {
        // Mirrors the reversed swizzle of source 1: result channel 0 uses word 3.
        uint32_t a = v[0][3 - c];
        if (negate) a ^= 0x80000000u;
        uint32_t r = op.ref(a, v[1][c], v[2][c]);
        if (op.isFloat) {
          // The shift is applied before the clamp, the same order the evaluation must follow: 0.75
          // at shift 1 is 1.5 and then clamps to 1.0.
          float f = Float(r) * kScale[shift + 3];
          if (clamp) f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
          r = Bits(f);
        }
        EXPECT_EQ(Known(i, c), r) << "channel " << c;
      }
    }
  }
}

// ------------------------------------------------------------ source folding

using SourceFolding = PropagationFixture;

TEST_F(SourceFolding, ModifiersThroughAChainOfMoves) {
  // The reader sees m1, which reads m2, which reads p. firstMove modifies m1's source and
  // secondMove modifies m2's. Two negates cancel and an absolute value swallows the negate beneath
  // it, so expected holds the flags left on the reader.
  struct Case {
    const char* name;
    uint32_t firstMove;   // on the first move's source
    uint32_t secondMove;  // on the second move's source
    uint32_t reader;
    bool folds;
    uint32_t expected;
  } cases[] = {
      {"plain chain", 0, 0, 0, true, 0},
      {"a later move's negate is composed", 0, kOperandNegate, 0, true, kOperandNegate},
      {"-(-x) is x", 0, kOperandNegate, kOperandNegate, true, 0},
      {"|-x| is |x|", 0, kOperandNegate, kOperandAbs, true, kOperandAbs},
      {"a negated first move is never bypassed", kOperandNegate, 0, 0, false, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Opaque();
    IRInst* m2 = Move(p, SwizzleOrMaskInfo(kIdentitySwizzle), t.secondMove);
    // The swap sits on the move next to the reader, so it must show up in the reader's swizzle
    // once both moves are bypassed.
    IRInst* m1 = Move(m2, SwizzleOrMaskInfo(1, 0, 3, 2), t.firstMove);
    IRInst* u = Put(O::IrAddFloat, {m1, Value()});
    u->GetOperand(1)->flags = t.reader;
    ASSERT_TRUE(Fold(u, 1));
    if (!t.folds) {
      EXPECT_EQ(u->GetParm(1), m1);
      EXPECT_EQ(Uses(m1), 1);
      continue;
    }
    EXPECT_EQ(u->GetParm(1), p);
    EXPECT_EQ(u->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 0, 3, 2));
    EXPECT_EQ(u->GetOperand(1)->flags & (kOperandNegate | kOperandAbs), t.expected);
    EXPECT_FALSE(Alive(m1));
    EXPECT_EQ(Uses(p), 2);  // the reader, and the second move still standing
    // The second move has no reader left but is not claimed to be removed, which is why p still
    // counts two uses above.
    EXPECT_EQ(Uses(m2), 0);
  }
}

TEST_F(SourceFolding, APhiStopsAtAMoveThatCarriesAModifier) {
  // phi <- M1 <- M2 = -P: the phi cannot carry the negate, so it reads M2.
  IRInst* p = Opaque();
  IRInst* m2 = Move(p, SwizzleOrMaskInfo(kIdentitySwizzle), kOperandNegate);
  IRInst* m1 = Move(m2);
  IRInst* phi = Put(O::IrPhi, {m1, Opaque()});
  ASSERT_TRUE(Fold(phi, 1));
  EXPECT_EQ(phi->GetParm(1), m2);
  // The bypassed move carried no modifier, so the operand gains none.
  EXPECT_EQ(phi->GetOperand(1)->flags & (kOperandNegate | kOperandAbs), 0u);
  EXPECT_FALSE(Alive(m1));
  EXPECT_EQ(Uses(m2), 1);
}

TEST_F(SourceFolding, SwizzleRestrictions) {
  // A move that writes only x, read through y.
  IRInst* m = Move(Value());
  m->operands[0].swizzle = kX;
  IRInst* u = Put(O::IrAddFloat, {m, Value()});
  // The reader asks for y, which this move does not write. Going past it would fetch the source's
  // y, a value the move never passed on.
  u->GetOperand(1)->swizzle = ScalarSwizzle[1];
  ASSERT_TRUE(Fold(u, 1));
  EXPECT_EQ(u->GetParm(1), m);

  // The value of a scratch store is read only through its own channels.
  IRInst* v = Opaque();
  IRInst* mv = Move(v);
  IRInst* store = Put(O::IrScratchStore, {mv, Lit(4.0f), Value()});
  // The stored x would come from channel y here, so the move is kept.
  store->GetOperand(1)->swizzle = ScalarSwizzle[1];
  ASSERT_TRUE(Fold(store, 1));
  EXPECT_EQ(store->GetParm(1), mv);
  // Each used channel now reads its own position, x from x and z from z, and the same store folds
  // on the second attempt.
  store->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 2, 4);
  ASSERT_TRUE(Fold(store, 1));
  EXPECT_EQ(store->GetParm(1), v);
}

// A Zentho that answers the constant requests with one literal of the
// test's choice, found in channel y.
struct FinderTarget : Zentho {
  // Borrows the real target's tables so that opcode lookups keep working while this target is
  // installed.
  FinderTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  IRInst* GetConstant(CFG*, NumberRep* values, SwizzleOrMaskInfo& swizzle) override {
    // Noted before the null check, so a test can inspect the request even when no literal is
    // offered.
    asked = values[0].u;
    askedSwizzle = swizzle;
    if (found == nullptr) return nullptr;
    // The swizzle works in both directions: it brings in the channels wanted and carries back
    // where the value was found, here y for the first channel.
    swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
    return found;
  }
  IRInst* found = nullptr;
  uint32_t asked = 0;
  SwizzleOrMaskInfo askedSwizzle;
};

TEST_F(SourceFolding, AnAddressReadsChannelXOfALiteral) {
  // The target lives in stack storage and must be taken out of the compiler before the test
  // returns. From the switch to the restore the test uses only EXPECT, since a failing ASSERT
  // would return early and leave the compiler pointing at dead storage.
  alignas(FinderTarget) unsigned char storage[sizeof(FinderTarget)];
  HwLimits* real = compiler->target;
  auto* finder = new (storage) FinderTarget(compiler, real);
  compiler->target = finder;

  IRInst* far = Lit(7.0f, 8.0f, 9.0f, 10.0f);
  IRInst* m = Move(far, ScalarSwizzle[2]);  // z: 9.0
  IRInst* store = Put(O::IrScratchStore, {Value(), m, Value()});
  // The address reads the move's x, which is the literal's z, so the value to look for is 9.0.
  store->GetOperand(2)->swizzle = ScalarSwizzle[0];
  // The target finds no literal: nothing changes.
  EXPECT_TRUE(Fold(store, 2));
  EXPECT_EQ(finder->asked, Bits(9.0f));
  EXPECT_EQ(finder->askedSwizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
  EXPECT_EQ(store->GetParm(2), m);
  EXPECT_EQ(Uses(m), 1);

  IRInst* nine = Lit(0.0f, 9.0f, 0.0f, 0.0f);
  finder->found = nine;
  EXPECT_TRUE(Fold(store, 2));
  EXPECT_EQ(store->GetParm(2), nine);
  // The operand takes over the swizzle the target returned and so reads the 9.0 in channel y.
  EXPECT_EQ(store->GetOperand(2)->swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  EXPECT_EQ(Uses(nine), 1);
  // Switching the address drops the move's only use, and with the move goes the last use of the
  // old literal.
  EXPECT_FALSE(Alive(m));
  EXPECT_EQ(Uses(far), 0);
  compiler->target = real;
}

TEST_F(SourceFolding, ConstantReadsThroughMovesAndRecords) {
  NumberRep v[4] = {};
  const SwizzleOrMaskInfo xOnly = ScalarMask[0];
  // Runs the query for the channels marked 0 in needed and leaves their bits in the shared v.
  // After a false result, v should not be read.
  auto read = [&](IRInst* d, SwizzleOrMaskInfo needed) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = ComputedSrcIsConst(d, v, needed, compiler); }).jumped);
    return r;
  };
  // Shift 1 over 0.75 reads 1.5; with the clamp 1.0.
  IRInst* m = Move(Lit(0.75f));
  m->resultShift = 1;
  ASSERT_TRUE(read(m, xOnly));
  EXPECT_EQ(v[0].u, Bits(1.5f));
  // The same move is asked again: 0.75 doubles to 1.5, which now clamps to 1.0.
  m->clamp = true;
  ASSERT_TRUE(read(m, xOnly));
  EXPECT_EQ(v[0].u, Bits(1.0f));

  // A negated NaN flips its sign bit and stays a NaN.
  const uint32_t nan = 0x7FC00001u;
  IRInst* n = Move(LitBits(nan, nan, nan, nan), SwizzleOrMaskInfo(kIdentitySwizzle), kOperandNegate);
  ASSERT_TRUE(read(n, xOnly));
  // The negate works on the sign bit alone: 0x7FC00001 becomes 0xFFC00001 with its payload intact.
  EXPECT_EQ(v[0].u, nan ^ 0x80000000u);

  // Forced channels read 0.0 and 1.0, not the source's channels.
  IRInst* f = Move(Lit(5.0f, 6.0f, 7.0f, 8.0f));
  // In a destination mask, 2 forces 0.0 and 3 forces 1.0. x comes from the source as 5.0, while y
  // and z ignore its 6.0 and 7.0.
  f->operands[0].swizzle = SwizzleOrMaskInfo(0, 2, 3, 1);
  ASSERT_TRUE(read(f, SwizzleOrMaskInfo(0, 0, 0, 1)));
  EXPECT_EQ(v[0].u, Bits(5.0f));
  EXPECT_EQ(v[1].u, Bits(0.0f));
  EXPECT_EQ(v[2].u, Bits(1.0f));

  // A literal of type SMI is no constant.
  IRInst* smi = Lit(1.0f);
  smi->operands[0].regType = O::kRegSMI;
  EXPECT_FALSE(read(smi, xOnly));

  // A conversion to half precision is no copy of its source.
  IRInst* half = Put(O::IrFlt32ToFlt16, {Lit(1.0f)});
  EXPECT_FALSE(read(half, xOnly));

  // Recorded values answer only in the recording mode.
  IRInst* rec = Put(O::IrAddFloat, {Value(), Value()});
  // The record is set by hand for x alone; the sources are unknown, so an answer can come only
  // from it.
  SetKonst(rec, 0, Konst{kKonstFloat, Bits(2.0f)});
  SetDefinedChannels(rec, 0x1);
  EXPECT_FALSE(read(rec, xOnly));
  Recording();
  ASSERT_TRUE(read(rec, xOnly));
  EXPECT_EQ(v[0].u, Bits(2.0f));
  // y was never recorded, so the query fails even in the recording mode.
  EXPECT_FALSE(read(rec, ScalarMask[1]));
}

// ------------------------------------------------------------ constant indexes

struct ConstantIndex : PropagationFixture {
  // A projection into set type reading index from its source 1 through x.
  IRInst* Projection(uint32_t type, IRInst* index) {
    IRInst* p = Put(O::IrProjection, {index});
    p->operands[0].regType = type;
    p->GetOperand(1)->swizzle = ScalarSwizzle[0];
    return p;
  }
  // True means the pass did not jump out. An index that cannot be resolved also gives true and
  // leaves the operand on its projection.
  bool Resolve(IRInst* i, int k) { return !Run([&] { ResolveConstantRegisterIndex(i, k, cfg); }).jumped; }
  // Places a load of one C register in the entry block, where the resolver looks for an existing
  // load before it makes one.
  IRInst* EntryLoadOfC(int number, SwizzleOrMaskInfo mask) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegC;
    l->operands[0].regNum = number;
    l->operands[0].swizzle = mask;
    entry->Append(*l);
    return l;
  }
  IRInst* Reader(IRInst* p, SwizzleOrMaskInfo swizzle) {
    IRInst* u = Put(O::IrMovFloat, {p});
    u->GetOperand(1)->swizzle = swizzle;
    return u;
  }
};

TEST_F(ConstantIndex, AnIndexedConstantReadsTheConstantRegister) {
  IRInst* c5 = EntryLoadOfC(5, kX);
  IRInst* p = Projection(O::kRegCBI, Lit(5.0f));
  // The reader needs x and y but the existing load writes only x, so the resolver has to widen the
  // load's mask as well as redirect the operand.
  IRInst* u = Reader(p, SwizzleOrMaskInfo(0, 1, 4, 4));
  u->operands[0].swizzle = kXY;
  ASSERT_TRUE(Resolve(u, 1));
  EXPECT_EQ(u->GetParm(1), c5);
  EXPECT_EQ(c5->operands[0].swizzle, kXY);
  // The projection is dead once its only reader has moved to the register load.
  EXPECT_EQ(Uses(c5), 1);
  EXPECT_FALSE(Alive(p));

  // Without a load of C6 in the entry block a new one is appended there.
  IRInst* p6 = Projection(O::kRegCBI, Lit(6.0f));
  IRInst* u6 = Reader(p6, ScalarSwizzle[2]);
  ASSERT_TRUE(Resolve(u6, 1));
  IRInst* c6 = u6->GetParm(1);
  ASSERT_NE(c6, nullptr);
  EXPECT_EQ(c6->block, entry);
  EXPECT_EQ(c6->operands[0].regType, static_cast<uint32_t>(O::kRegC));
  EXPECT_EQ(c6->operands[0].regNum, 6);
  // A 0 in the mask means written: the new load must provide z, the channel the reader uses.
  EXPECT_EQ(c6->operands[0].swizzle[2], 0);
}

TEST_F(ConstantIndex, TheIndexValueByTheProjectionsFlags) {
  // Rounding to nearest takes 2.5 up to 3; otherwise the index is rounded down. The offset is
  // added afterwards: -0.5 goes to -1 and plus 4 is 3, where cutting toward zero would give 4.
  // Results outside the registers read register 0, as with 300 or -3 + 1 = -2, and so do NaN and
  // infinity; the NaN case shows that its offset of 2 is not added.
  struct Case {
    const char* name;
    uint32_t bits;
    bool integer;
    bool round;
    int32_t offset;
    int expected;
  } cases[] = {
      {"2.5 rounded to nearest", Bits(2.5f), false, true, 0, 3},
      {"2.5 rounded down", Bits(2.5f), false, false, 0, 2},
      {"-0.5 rounds down to -1 before the offset", Bits(-0.5f), false, false, 4, 3},
      {"an integer index", 7u, true, false, 1, 8},
      {"300 is past the registers", Bits(300.0f), false, false, 0, 0},
      {"a negative sum", static_cast<uint32_t>(-3), true, false, 1, 0},
      {"NaN", 0x7FC00000u, false, false, 2, 0},
      {"infinity", 0x7F800000u, false, true, 0, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Projection(O::kRegCBI, LitBits(t.bits, t.bits, t.bits, t.bits));
    if (t.integer) MarkProjectionIndexInteger(p);
    if (t.round) SetProjectionRounding(p, 1);
    p->destRelOffset = static_cast<uint32_t>(t.offset);
    IRInst* u = Reader(p, ScalarSwizzle[0]);
    ASSERT_TRUE(Resolve(u, 1));
    IRInst* w = u->GetParm(1);
    ASSERT_NE(w, p);
    EXPECT_EQ(w->operands[0].regType, static_cast<uint32_t>(O::kRegC));
    EXPECT_EQ(w->operands[0].regNum, t.expected);
  }

  // Index channels that differ do not resolve.
  IRInst* p = Projection(O::kRegCBI, Lit(1.0f, 2.0f, 1.0f, 1.0f));
  // The two index channels hold 1.0 and 2.0, so no one register is meant.
  p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  IRInst* u = Reader(p, ScalarSwizzle[0]);
  ASSERT_TRUE(Resolve(u, 1));
  EXPECT_EQ(u->GetParm(1), p);
}

TEST_F(ConstantIndex, AnIndexedTemporaryGathersItsWritersChannels) {
  // Two writers of the same register P7, each supplying one channel that the reader needs; neither
  // is enough alone.
  IRInst* wx = Put(O::IrAddFloat, {Value(), Value()});
  wx->operands[0].regType = O::kRegP;
  wx->operands[0].regNum = 7;
  wx->operands[0].swizzle = kX;
  IRInst* wz = Put(O::IrAddFloat, {Value(), Value()});
  wz->operands[0].regType = O::kRegP;
  wz->operands[0].regNum = 7;
  wz->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 0, 1);
  IRInst* p = Projection(O::kRegTBI, LitBits(7, 7, 7, 7));
  // The literal holds the integer 7, so the index bits must not be read as a float.
  MarkProjectionIndexInteger(p);
  IRInst* u = Reader(p, SwizzleOrMaskInfo(0, 4, 2, 4));
  u->operands[0].swizzle = kXZ;
  ASSERT_TRUE(Resolve(u, 1));
  // M1 (nearest writer, z) and M2 (x) stand before the reader, M2 taking M1
  // as its partial-write input.
  std::vector<IRInst*> in = Insts(b);
  // Guards the indexing from the end of the list below.
  ASSERT_GE(in.size(), 3u);
  IRInst* m2 = u->GetParm(1);
  ASSERT_EQ(in[in.size() - 1], u);
  ASSERT_EQ(in[in.size() - 2], m2);
  IRInst* m1 = in[in.size() - 3];
  EXPECT_EQ(m1->GetParm(1), wz);
  EXPECT_EQ(m1->operands[0].swizzle, SwizzleOrMaskInfo(1, 1, 0, 1));
  EXPECT_EQ(m2->GetParm(1), wx);
  EXPECT_EQ(m2->operands[0].swizzle, kX);
  ASSERT_TRUE((m2->flags & kInstPartialWrite) != 0);
  // The partial-write input sits just past the ordinary inputs. The reader sees x from m2 and,
  // through this link, z from m1.
  EXPECT_EQ(m2->GetParm(m2->numInputs), m1);
  EXPECT_EQ(Uses(m1), 1);
  EXPECT_EQ(Uses(m2), 1);
  // Each writer is now read by its own move and no longer through the projection.
  EXPECT_EQ(Uses(wx), 1);
  EXPECT_EQ(Uses(wz), 1);
}

TEST_F(ConstantIndex, AWriterOffTheSearchedChainLeavesTheReadAlone) {
  // P7 written fully before the read, and again inside an if arm that does
  // not dominate the reader.
  IRInst* w = Put(O::IrAddFloat, {Value(), Value()});
  w->operands[0].regType = O::kRegP;
  w->operands[0].regNum = 7;
  Block* arm = AddBlock();
  IRInst* inArm = Put(O::IrAddFloat, {Value(), Value()}, arm);
  inArm->operands[0].regType = O::kRegP;
  inArm->operands[0].regNum = 7;
  Block* join = AddBlock();
  Edge(b, arm);
  Edge(arm, join);
  Edge(b, join);
  // The dominator links are set by hand. From the join they lead to b and then to entry, so the
  // arm lies off that path although control can pass through it.
  arm->domParent = b;
  join->domParent = b;
  b->domParent = entry;
  IRInst* p = Projection(O::kRegTBI, LitBits(7, 7, 7, 7));
  MarkProjectionIndexInteger(p);
  // The projection is built in b and then moved, so that both it and its reader stand after the
  // two paths meet.
  p->RemoveFromBlock();
  join->Append(*p);
  IRInst* u = Put(O::IrMovFloat, {p}, join);
  ASSERT_TRUE(Resolve(u, 1));
  EXPECT_EQ(u->GetParm(1), p);

  // Without the write in the arm the reader reads the one writer.
  inArm->flags &= ~kInstAlive;
  ASSERT_TRUE(Resolve(u, 1));
  EXPECT_EQ(u->GetParm(1), w);
}

// The third source of a store links to the state before it, so the search runs from s3 back to s1.
// At address 4, s3 supplies x and s1 supplies y; s2 is passed over because its address 8 is known
// to differ.
TEST_F(ConstantIndex, ScratchStoresForwardIntoALoad) {
  IRInst* a4 = Lit(4.0f);
  IRInst* a8 = Lit(8.0f);
  IRInst* init = Value();
  IRInst* vOld = Value();
  IRInst* vFar = Value();
  IRInst* vNear = Value();
  IRInst* s1 = Put(O::IrScratchStore, {vOld, a4, init});
  s1->operands[0].swizzle = kXY;
  IRInst* s2 = Put(O::IrScratchStore, {vFar, a8, s1});
  IRInst* s3 = Put(O::IrScratchStore, {vNear, a4, s2});
  s3->operands[0].swizzle = kX;
  IRInst* load = Put(O::IrScratchLoad, {s3, a4});
  load->operands[0].swizzle = kXY;
  // Says that x and y are still wanted. Each matching store takes its channels out of the request
  // until none is left.
  load->walkChannels = RequiredChannels(1, 1, 0, 0);
  ASSERT_FALSE(Run([&] { ForwardScratchStores(load, cfg); }).jumped);
  ASSERT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(load->GetParm(1), vNear);
  EXPECT_EQ(load->operands[0].swizzle, kX);
  // The load becomes the move for x and takes y from an older move through its partial-write
  // input, so the newer store wins where both wrote x.
  ASSERT_TRUE((load->flags & kInstPartialWrite) != 0);
  IRInst* older = load->GetParm(load->numInputs);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->GetParm(1), vOld);
  EXPECT_EQ(older->operands[0].swizzle[1], 0);
  EXPECT_EQ(older->block, b);
  // The nearest store lost its only reader and went, with its count of the
  // value the load now reads.
  EXPECT_FALSE(Alive(s3));
  EXPECT_EQ(Uses(vNear), 1);
  EXPECT_EQ(Uses(vOld), 2);  // the older store and the move
  EXPECT_EQ(Uses(older), 1);
}

TEST_F(ConstantIndex, ScratchForwardingThatFails) {
  // The first case could find all channels in the older store, but the store in between has an
  // unknown address and might overwrite them. In the second the addresses are known, but no store
  // writes y, z or w.
  struct Case {
    const char* name;
    bool unknownAddress;
    SwizzleOrMaskInfo storeMask;
  } cases[] = {
      {"a store with an unknown address", true, kXYZW},
      // A never narrowed pending word asks for every channel the load writes.
      {"a vec4 load after a store of x alone", false, kX},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a4 = Lit(4.0f);
    IRInst* s1 = Put(O::IrScratchStore, {Value(), a4, Value()});
    s1->operands[0].swizzle = t.storeMask;
    IRInst* s2 = Put(O::IrScratchStore, {Value(), t.unknownAddress ? Value() : Lit(12.0f), s1});
    IRInst* load = Put(O::IrScratchLoad, {s2, a4});
    ASSERT_FALSE(Run([&] { ForwardScratchStores(load, cfg); }).jumped);
    EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrScratchLoad));
    // A failed attempt must leave the pending word at zero and the load on its original store.
    EXPECT_EQ(load->walkChannels.bits, 0u);
    EXPECT_EQ(load->GetParm(1), s2);
  }

  // With the pending word cleared and a store of every channel, the load
  // becomes a move of that store's value.
  IRInst* a4 = Lit(4.0f);
  IRInst* v = Value();
  IRInst* s = Put(O::IrScratchStore, {v, a4, Value()});
  IRInst* load = Put(O::IrScratchLoad, {s, a4});
  ASSERT_FALSE(Run([&] { ForwardScratchStores(load, cfg); }).jumped);
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(load->GetParm(1), v);
  EXPECT_EQ(load->operands[0].swizzle, kXYZW);
}

TEST_F(ConstantIndex, AnImmediateBufferLoadReadsItsWords) {
  // The first word is the number of data words after it. Entry n covers the four words starting at
  // 1 + 4n: entry 1 is 4 to 7, and entry 3 finds 112 and 113 and then runs out, so its last two
  // channels read 0.
  static const uint32_t kBuffer[15] = {14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 112, 113};
  struct Case {
    const char* name;
    uint32_t index;
    uint32_t kind;
    uint32_t expected[4];
  } cases[] = {
      {"entry 3 runs past the end", 3, kKonstInt, {112, 113, 0, 0}},
      {"entry 1", 1, kKonstInt, {4, 5, 6, 7}},
      {"a negative entry", static_cast<uint32_t>(-1), kKonstInt, {0, 0, 0, 0}},
      {"a huge entry", 0x40000001u, kKonstInt, {0, 0, 0, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* buffer = Put(O::IrImmedConstBuffer, {});
    SetImmedConstBufferData(buffer, kBuffer);
    IRInst* idx = LitBits(t.index, t.index, t.index, t.index, t.kind);
    IRInst* load = Put(O::IrImmedConstLoad, {idx, buffer});
    load->numInputs = 2;
    load->GetOperand(1)->swizzle = ScalarSwizzle[0];
    // Set before the fold to check that the flag survives the change into a move.
    load->flags |= kInstInvariant;
    ASSERT_FALSE(Run([&] { FoldImmedConstLoad(load, cfg); }).jumped);
    ASSERT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ReadBits(load, 1, c), t.expected[c]) << c;
    EXPECT_NE(load->flags & kInstInvariant, 0u);
    EXPECT_EQ(Uses(idx), 0);
    EXPECT_EQ(Uses(buffer), 0);
  }

  // A NaN index is left alone.
  IRInst* buffer = Put(O::IrImmedConstBuffer, {});
  SetImmedConstBufferData(buffer, kBuffer);
  IRInst* load = Put(O::IrImmedConstLoad, {Lit(kNaN), buffer});
  load->GetOperand(1)->swizzle = ScalarSwizzle[0];
  ASSERT_FALSE(Run([&] { FoldImmedConstLoad(load, cfg); }).jumped);
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrImmedConstLoad));
}

TEST_F(ConstantIndex, TheScratchExportGoesWithTheLastScratchLoad) {
  // killed tells whether the export instruction dies, and inRoots whether the root set still lists
  // it. The two are separate: in the geometry case the dead export remains listed.
  struct Case {
    const char* name;
    int shaderKind;
    bool scratchLoad;
    bool killed;
    bool inRoots;
  } cases[] = {
      {"a scratch load keeps it", 0, true, false, true},
      {"only constant-buffer loads", 0, false, true, false},
      {"a geometry shader keeps it rooted", 2, false, true, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    NewShader(t.shaderKind);
    // Each case gets a new shader, so the SSA flag and the block for new instructions have to be
    // set up again.
    cfg->flags |= kCfgSsaForm;
    b = AddBlock();
    frag = b;
    IRInst* e = Put(O::IrExportFloat, {Value()});
    e->MarkInstructionAsExport(cfg, O::kRegSMB, 0);
    // A geometry shader's exports stand outside the set unless put there.
    if (!Holds(cfg->rootSet, e)) cfg->AddToRootSet(e);
    // Present in every case, and rooted, to show that a constant-buffer load does not count as a
    // scratch load.
    IRInst* cb = Put(O::IrCbLoad, {Value(), Lit(1.0f)});
    cb->flags |= kInstRoot;
    if (t.scratchLoad) Put(O::IrScratchLoad, {Value(), Lit(2.0f)});
    ASSERT_FALSE(Run([&] { DropScratchExport(cfg); }).jumped);
    // The pass also refreshes this flag from the loads it finds.
    EXPECT_EQ(cfg->hasScratchLoads != 0, t.scratchLoad);
    EXPECT_EQ(!Alive(e), t.killed);
    EXPECT_EQ(Holds(cfg->rootSet, e), t.inRoots);
  }
}

TEST_F(ConstantIndex, AnIndexedOutputMoveWritesTheFixedRegister) {
  // Registers 0 to 3 are the outputs that may be indexed; a constant index outside them leaves the
  // move as it is.
  cfg->indexedRange.first = 0;
  cfg->indexedRange.last = 3;
  struct Case {
    const char* name;
    uint32_t index;
    bool resolves;
  } cases[] = {
      {"integer 2", 2u, true},
      // The float 2.0's bits name no register of the range.
      {"float 2.0", Bits(2.0f), false},
      {"past the range", 4u, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Only y holds the index. A read of any other channel would give 0, a register inside the
    // range, and so show up as a wrong result.
    IRInst* idx = LitBits(0, t.index, 0, 0);
    IRInst* p = Put(O::IrProjection, {idx});
    p->operands[0].regType = O::kRegTBI;
    p->GetOperand(1)->swizzle = ScalarSwizzle[1];
    IRInst* m = Put(O::IrMovFloat, {Value(), p});
    m->numInputs = 2;
    m->operands[0].regType = O::kRegORI;
    ASSERT_FALSE(Run([&] { ResolveConstantOutputIndex(m, cfg); }).jumped);
    EXPECT_EQ(m->operands[0].regType == O::kRegR, t.resolves);
    if (!t.resolves) {
      EXPECT_EQ(m->numInputs, 2);
      continue;
    }
    EXPECT_EQ(m->operands[0].regNum, 2);
    // The move now writes a fixed output and has no reader, so it must be marked as a root to be
    // kept.
    EXPECT_NE(m->flags & kInstFinalRegister, 0u);
    EXPECT_NE(m->flags & kInstRoot, 0u);
    // The index input is dropped with the indexed destination, which leaves the projection unread
    // and dead.
    EXPECT_EQ(m->numInputs, 1);
    EXPECT_FALSE(Alive(p));
  }
}

}  // namespace
