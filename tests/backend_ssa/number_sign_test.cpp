// The sign and bound tables against reference arithmetic: every code stands
// for a set of sample values, and for every combination of samples the
// opcodes' own evaluation must give a result the table's answer allows. Also
// the folded copy of a constant against the toolbox's shift and clamp.
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "backend/ir/inst_toolbox.h"
#include "backend/opt/ssa/number_sign.h"
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

// Builds the NumberRep whose bits are those of f, so the tests can hand floats to code that also
// looks at the same bits as u or i.
NumberRep F(float f) {
  NumberRep r;
  r.f = f;
  return r;
}
NumberRep I(int32_t i) {
  NumberRep r;
  r.i = i;
  return r;
}

const float kInf = std::numeric_limits<float>::infinity();
// Both zeros, both infinities, values too small for a normal float (1e-40f) and values whose
// product underflows (1e-30f) are here because sign and bound rules tend to break at them. There
// is no NaN among the inputs, though an operation may still produce one.
const std::vector<float> kFloats = {0.0f, -0.0f, 1e-40f, -1e-40f, 1e-30f, -1e-30f, 0.5f,  -0.5f,
                                    1.0f, -1.0f, 2.0f,   -2.0f,   3e38f,  -3e38f,  kInf, -kInf};
const std::vector<int32_t> kInts = {0, 1, -1, INT_MIN, INT_MAX};

// Drops the sign bit before comparing, so 0.0f and -0.0f both count as zero while 1e-40f, whose
// bits are small but not zero, does not.
bool IsZero(NumberRep v) { return (v.u & 0x7FFFFFFFu) == 0; }

// Whether a float result lies in what a sign code stands for (a NaN only in
// "nothing known").
bool SignHolds(uint32_t code, NumberRep v) {
  // Must come before the NaN test: this is the one code that a NaN result may satisfy.
  if (code == kSignUnknown) return true;
  if (std::isnan(v.f)) return false;
  switch (code) {
    // -0.0f < 0.0f is false, so -0.0f is not a sample of the strict codes; it belongs to zero,
    // non-positive and non-negative alike.
    case kSignNegative: return v.f < 0.0f;
    case kSignNonPositive: return v.f <= 0.0f;
    case kSignZero: return IsZero(v);
    case kSignNonZero: return !IsZero(v);
    case kSignNonNegative: return v.f >= 0.0f;
    case kSignPositive: return v.f > 0.0f;
    default: return true;
  }
}
// Integers need their own check: INT_MIN has the bits of -0.0f, which IsZero would take for zero,
// yet as an integer it is negative and non-zero.
bool IntSignHolds(uint32_t code, int32_t v) {
  switch (code) {
    case kSignNegative: return v < 0;
    case kSignNonPositive: return v <= 0;
    case kSignZero: return v == 0;
    case kSignNonZero: return v != 0;
    case kSignNonNegative: return v >= 0;
    case kSignPositive: return v > 0;
    default: return true;
  }
}
// Same contract as SignHolds, for ranges. The unit ranges include both ends, and either zero lies
// in both of them; 0.5f fits only kBoundUnit or kBoundUnknown.
bool BoundHolds(uint32_t code, NumberRep v) {
  if (code == kBoundUnknown) return true;
  if (std::isnan(v.f)) return false;
  switch (code) {
    case kBoundOne: return v.f == 1.0f;
    case kBoundZero: return IsZero(v);
    case kBoundMinusOne: return v.f == -1.0f;
    case kBoundUnit: return v.f >= 0.0f && v.f <= 1.0f;
    case kBoundMinusUnit: return v.f >= -1.0f && v.f <= 0.0f;
    default: return true;
  }
}

// The samples a code stands for.
std::vector<NumberRep> SignSamples(uint32_t code) {
  // Filtering with the same predicate that later judges results keeps inputs and answers on one
  // definition of each code. kSignZero yields the two zeros, kSignUnknown all sixteen samples.
  std::vector<NumberRep> out;
  for (float f : kFloats)
    if (SignHolds(code, F(f))) out.push_back(F(f));
  return out;
}
std::vector<NumberRep> BoundSamples(uint32_t code) {
  // A point code leaves few samples: kBoundOne yields just 1.0f, while kBoundUnit yields 0.0f,
  // -0.0f, 1e-40f, 1e-30f, 0.5f and 1.0f.
  std::vector<NumberRep> out;
  for (float f : kFloats)
    if (BoundHolds(code, F(f))) out.push_back(F(f));
  return out;
}

struct ValueNumberTables : SsaFixture {
  // op evaluated on the given inputs (index 1 up).
  NumberRep Eval(O::Op op, std::initializer_list<NumberRep> inputs) {
    // Slot 0 stays zero because operand numbering starts at 1, the result being operand 0. That
    // leaves room for at most three inputs.
    NumberRep in[4] = {};
    int k = 1;
    for (NumberRep v : inputs) in[k++] = v;
    NumberRep r;
    r.u = 0;
    // A false return is recorded as a failure but does not stop the test; r was zeroed above so
    // that the caller still gets a defined value.
    EXPECT_TRUE(compiler->Lookup(op)->EvalBool(r, in, compiler)) << op;
    return r;
  }
  // Any non-zero bit pattern counts as true, which lets float and integer compares share this
  // helper.
  bool Outcome(O::Op op, NumberRep a, NumberRep b) { return Eval(op, {a, b}).u != 0; }
};

TEST_F(ValueNumberTables, ResultSignsHoldForEverySampledCombination) {
  struct Table {
    const char* name;
    O::Op op;
    // Pointer to the table's rows: the row is the first operand's code, the column the second's.
    const uint32_t (*table)[kSignCodes];
  };
  const Table tables[] = {
      {"add", O::IrAddFloat, AddOp_NumberSign},
      {"mul", O::IrMulFloat, MulOp_NumberSign},
      {"max", O::IrMaxFloat, MaxOp_NumberSign},
      {"min", O::IrMinFloat, MinOp_NumberSign},
  };
  for (const Table& t : tables) {
    for (uint32_t sa = 0; sa <= kSignPositive; ++sa) {
      for (uint32_t sb = 0; sb <= kSignPositive; ++sb) {
        for (NumberRep a : SignSamples(sa)) {
          for (NumberRep b : SignSamples(sb)) {
            const NumberRep r = Eval(t.op, {a, b});
            // A cell must cover all sample pairs of its two codes. For add of positive and
            // negative, 2.0 + -1.0 = 1.0, 0.5 + -1.0 = -0.5 and 1.0 + -1.0 = 0.0 together leave
            // only kSignUnknown.
            EXPECT_TRUE(SignHolds(t.table[sa][sb], r))
                << t.name << " " << a.f << " " << b.f << " = " << r.f << " code " << t.table[sa][sb];
          }
        }
      }
    }
  }
  // A select of either operand.
  for (uint32_t sa = 0; sa <= kSignPositive; ++sa) {
    for (uint32_t sb = 0; sb <= kSignPositive; ++sb) {
      for (NumberRep a : SignSamples(sa)) {
        for (NumberRep b : SignSamples(sb)) {
          // One condition on each side of zero, so that each operand gets selected once and the
          // cell has to hold for both.
          for (float cond : {1.0f, -1.0f}) {
            const NumberRep r = Eval(O::IrCndGEFloat, {F(cond), a, b});
            EXPECT_TRUE(SignHolds(CndOp_NumberSign[sa][sb], r)) << a.f << " " << b.f;
          }
        }
      }
    }
  }
}

TEST_F(ValueNumberTables, ResultBoundsHoldForEverySampledCombination) {
  struct Table {
    const char* name;
    O::Op op;
    const uint32_t (*table)[kBoundCodes];
  };
  const Table tables[] = {
      {"add", O::IrAddFloat, AddOp_NumberBound},
      {"mul", O::IrMulFloat, MulOp_NumberBound},
      {"max", O::IrMaxFloat, MaxOp_NumberBound},
      {"min", O::IrMinFloat, MinOp_NumberBound},
  };
  for (const Table& t : tables) {
    // Runs over all bound codes, the unknown one included, so a cell with one unknown operand is
    // tested against every sample on that side.
    for (uint32_t ba = 0; ba < kBoundCodes; ++ba) {
      for (uint32_t bb = 0; bb < kBoundCodes; ++bb) {
        for (NumberRep a : BoundSamples(ba)) {
          for (NumberRep b : BoundSamples(bb)) {
            const NumberRep r = Eval(t.op, {a, b});
            // For example, unit plus unit cannot be answered with kBoundUnit, since 1.0 + 1.0 =
            // 2.0 lies outside the range.
            EXPECT_TRUE(BoundHolds(t.table[ba][bb], r)) << t.name << " " << a.f << " " << b.f << " = " << r.f;
          }
        }
      }
    }
  }
  for (uint32_t ba = 0; ba < kBoundCodes; ++ba) {
    for (uint32_t bb = 0; bb < kBoundCodes; ++bb) {
      for (NumberRep a : BoundSamples(ba)) {
        for (NumberRep b : BoundSamples(bb)) {
          for (float cond : {1.0f, -1.0f}) {
            EXPECT_TRUE(BoundHolds(CndOp_NumberBound[ba][bb], Eval(O::IrCndGEFloat, {F(cond), a, b})));
          }
        }
      }
    }
  }
}

// Decided compares come out as decided; max and min return the operand the
// table names (equal values count as that operand).
TEST_F(ValueNumberTables, ComparesAndWhichOperandAnswersHold) {
  // Relations in table order over floats: == != > >= < <=.
  const std::function<bool(NumberRep, NumberRep)> rel[6] = {
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetEFloat, a, b); },
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetNEFloat, a, b); },
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetGTFloat, a, b); },
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetGEFloat, a, b); },
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetGTFloat, b, a); },
      [&](NumberRep a, NumberRep b) { return Outcome(O::IrSetGEFloat, b, a); },
  };
  for (uint32_t sa = 0; sa <= kSignPositive; ++sa) {
    for (uint32_t sb = 0; sb <= kSignPositive; ++sb) {
      for (NumberRep a : SignSamples(sa)) {
        for (NumberRep b : SignSamples(sb)) {
          for (int op = 0; op < 6; ++op) {
            // The middle index is the relation: 0 to 5 are the float compares in the order of rel,
            // 6 and 7 are integer equality and inequality.
            const uint32_t answer = EvalOp_NumberSign_REL[sa][op][sb];
            // 0 means the signs alone do not decide the compare, so there is nothing to check.
            if (answer == 0) continue;
            // A decided answer of kPicksA means the compare is true, and any other non-zero answer
            // means it is false.
            EXPECT_EQ(rel[op](a, b), answer == kPicksA) << op << " " << a.f << " " << b.f;
          }
          const NumberRep mx = Eval(O::IrMaxFloat, {a, b});
          const NumberRep mn = Eval(O::IrMinFloat, {a, b});
          if (EvalOp_NumberSign_MAX[sa][sb] != 0) {
            // Compared as floats and not as bits, so a maximum of 0.0f and -0.0f may return either
            // zero.
            EXPECT_EQ(mx.f, EvalOp_NumberSign_MAX[sa][sb] == kPicksA ? a.f : b.f) << a.f << " " << b.f;
          }
          if (EvalOp_NumberSign_MIN[sa][sb] != 0) {
            EXPECT_EQ(mn.f, EvalOp_NumberSign_MIN[sa][sb] == kPicksA ? a.f : b.f) << a.f << " " << b.f;
          }
        }
      }
    }
  }
  // Integer equality over integer samples.
  for (int32_t a : kInts) {
    for (int32_t b : kInts) {
      for (uint32_t ca = 0; ca <= kSignPositive; ++ca) {
        for (uint32_t cb = 0; cb <= kSignPositive; ++cb) {
          // Each pair is tried under all codes that fit it: 0 takes part as zero, non-positive,
          // non-negative and unknown, but not as negative, positive or non-zero.
          if (!IntSignHolds(ca, a) || !IntSignHolds(cb, b)) continue;
          if (uint32_t answer = EvalOp_NumberSign_REL[ca][6][cb]) {
            EXPECT_EQ(Outcome(O::IrSetEInt, I(a), I(b)), answer == kPicksA) << a << " " << b;
          }
          if (uint32_t answer = EvalOp_NumberSign_REL[ca][7][cb]) {
            EXPECT_EQ(Outcome(O::IrSetNEInt, I(a), I(b)), answer == kPicksA) << a << " " << b;
          }
        }
      }
    }
  }
  // A value known to differ from -1 may be 0: nothing is decided against 0.
  EXPECT_EQ(EvalOp_NumberSign_REL[kSignNotMinusOne][0][kSignZero], 0u);
  EXPECT_EQ(EvalOp_NumberSign_REL[kSignNotMinusOne][1][kSignZero], 0u);
  // The same question with the operands exchanged, since the table has a separate cell for each
  // order.
  EXPECT_EQ(EvalOp_NumberSign_REL[kSignZero][0][kSignNotMinusOne], 0u);
}

TEST_F(ValueNumberTables, ModifierRowsHold) {
  // Belongs to no block; it only carries the clamp flag that ApplyClamp reads.
  IRInst* clamped = New(O::IrMovFloat);
  clamped->clamp = true;
  for (uint32_t s = 0; s <= kSignPositive; ++s) {
    for (NumberRep v : SignSamples(s)) {
      NumberRep abs = v;
      // Absolute value and negation are done on the sign bit, so they also act on zeros and
      // infinities: -0.0f becomes 0.0f, and negating 0.0f gives -0.0f.
      abs.u &= 0x7FFFFFFFu;
      NumberRep neg = v;
      neg.u ^= 0x80000000u;
      EXPECT_TRUE(SignHolds(ApplyAbsVal_NumberSign[s], abs)) << v.f;
      EXPECT_TRUE(SignHolds(ApplyNegate_NumberSign[s], neg)) << v.f;
      // Clamping can weaken a sign: -2.0f becomes zero, so the row for negative inputs must allow
      // zero.
      EXPECT_TRUE(SignHolds(ApplyClamp_NumberSign[s], ApplyClamp(clamped, v))) << v.f;
    }
  }
  for (uint32_t b = 0; b < kBoundCodes; ++b) {
    for (NumberRep v : BoundSamples(b)) {
      NumberRep abs = v;
      abs.u &= 0x7FFFFFFFu;
      NumberRep neg = v;
      neg.u ^= 0x80000000u;
      EXPECT_TRUE(BoundHolds(ApplyAbsVal_NumberBound[b], abs)) << v.f;
      EXPECT_TRUE(BoundHolds(ApplyNegate_NumberBound[b], neg)) << v.f;
      EXPECT_TRUE(BoundHolds(ApplyClamp_NumberBound[b], ApplyClamp(clamped, v))) << v.f;
    }
  }
}

// Products of tiny values underflow to zero: the sign tables allow it.
TEST_F(ValueNumberTables, ProductsThatUnderflowAreOnlyKnownNonStrict) {
  // The exact product, 1e-60, is below the smallest float above zero (about 1.4e-45), so two
  // strictly positive inputs give +0.0.
  EXPECT_EQ(Eval(O::IrMulFloat, {F(1e-30f), F(1e-30f)}).u, 0u);
  EXPECT_EQ(MulOp_NumberSign[kSignPositive][kSignPositive], kSignNonNegative);
  EXPECT_EQ(MulOp_NumberSign[kSignNegative][kSignNegative], kSignNonNegative);
  EXPECT_EQ(MulOp_NumberSign[kSignNegative][kSignPositive], kSignNonPositive);
  EXPECT_EQ(MulOp_NumberSign[kSignPositive][kSignNegative], kSignNonPositive);
  // mad(neg, neg, pos) is still positive.
  EXPECT_EQ(AddOp_NumberSign[MulOp_NumberSign[1][1]][6], kSignPositive);
}

// A move of a constant under each shift and clamp gets the number of the
// toolbox's shifted and clamped value, bit for bit.
struct ValueNumberConstantCopy : SsaFixture {};

TEST_F(ValueNumberConstantCopy, FoldedCopiesMatchTheToolbox) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* m = New(O::IrMovFloat);
  a->Append(*m);
  std::vector<uint32_t> values;
  for (float f : kFloats) values.push_back(F(f).u);
  // Two NaNs of different sign and payload, the smallest denormal, and the floats just below and
  // just above 1.0, where the clamp starts to matter.
  for (uint32_t u : {0x7FC00000u, 0xFFC00001u, 0x00000001u, 0x3F7FFFFFu, 0x3F800001u}) values.push_back(u);
  // Steps of 1/16 from -2.5 to 2.5, which cross both clamp limits under the shifts tried below.
  for (int k = -40; k <= 40; ++k) values.push_back(F(static_cast<float>(k) * 0.0625f).u);
  CurrentValue* cv = nullptr;
  // The value tables have to exist before the CurrentValue is made. ASSERT is used because cv
  // would still be null if the body did not finish.
  ASSERT_FALSE(Run([&] {
                 compiler->ResetVN();
                 compiler->CreateValueTables();
                 cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(m, compiler);
               })
                   .jumped);
  for (uint32_t u : values) {
    // A shift is a power of two applied to the result, so these run from 1/8 to 8.
    for (int shift = -3; shift <= 3; ++shift) {
      for (bool clamp : {false, true}) {
        NumberRep v;
        v.u = u;
        // cv was built from m once and is reused, so each case changes the modifiers on m itself.
        m->resultShift = shift;
        m->clamp = clamp;
        ASSERT_FALSE(Run([&] {
                       const int32_t vn = compiler->FindOrCreateKnownVN(v)->vn;
                       for (int c = 0; c < 4; ++c) cv->SetKeyNumber(1, c, vn);
                       for (int c = 0; c < 4; ++c) {
                         // Empties the per-channel entries left by the previous case, so that this
                         // one starts without them.
                         cv->knownNumbers[c] = nullptr;
                         cv->unknownNumbers[c] = nullptr;
                       }
                       cv->MakeOperationValue();
                     })
                         .jumped);
        // Set again so that the expected value uses this case's clamp whatever the folding did to
        // the flag.
        m->clamp = clamp;
        // Shift first, then clamp. The order shows in the result: 2.0 shifted by 1 is 4.0 and
        // clamps to 1.0, whereas clamping first would give 2.0.
        const NumberRep expected = ApplyClamp(m, ApplyShift(m, v));
        // Bits are compared because a NaN never equals itself as a float and the two zeros would
        // wrongly match.
        EXPECT_EQ(compiler->FindKnownVN(cv->operation.vn[0])->value.u, expected.u)
            << std::hex << u << " " << shift << " " << clamp;
      }
    }
  }
  // Worked by hand: 2.0 x 2 clamped is 1.0; a NaN clamps to +0.0 and -0.0
  // stays.
  auto folded = [&](uint32_t u, int shift, bool clamp) {
    m->resultShift = shift;
    m->clamp = clamp;
    NumberRep v;
    v.u = u;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
    // returns one.
    EXPECT_FALSE(Run([&] {
                   const int32_t vn = compiler->FindOrCreateKnownVN(v)->vn;
                   for (int c = 0; c < 4; ++c) cv->SetKeyNumber(1, c, vn);
                   cv->MakeOperationValue();
                 })
                     .jumped);
    return compiler->FindKnownVN(cv->operation.vn[0])->value.u;
  };
  EXPECT_EQ(folded(F(2.0f).u, 1, true), F(1.0f).u);
  EXPECT_EQ(folded(0x7FC00000u, 0, true), 0u);
  EXPECT_EQ(folded(0x80000000u, 2, true), 0x80000000u);
  // A negative shift divides: 3.0 / 2 = 1.5, which stays above 1.0 because clamp is off.
  EXPECT_EQ(folded(F(3.0f).u, -1, false), F(1.5f).u);
}

}  // namespace
