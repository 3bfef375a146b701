// Trip counts of counting loops: worked counts of source loops in the forms
// the translator writes them (a set instruction compared with zero), and a
// differential check against a loop that runs the counter itself.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "backend/opcodes/op_tables.h"
#include "backend/opt/cfg/induction_variable.h"

namespace cfgopt {
namespace {

using R = OpTables::RelOp;

// The source-level condition that keeps a loop running, `i OP b` (or, with
// the bound first, `b OP i`).
enum class Src { Less, LessEq, Greater, GreaterEq, Eq, NotEq };

// The record for `while (i OP b)` in the translator's form: a set of the
// counter against the bound, tested against zero, the continuing side on
// then (break on else) or, inverted, the exit side on then.
IDV LoopRecord(Src op, bool boundFirst, bool breakOnElse) {
  IDV r;
  r.relationFromSet = true;
  r.boundPosition = boundFirst ? 1 : 2;
  // The set and whether "keep running" is the set being clear (EQ test) or set.
  R set = R::RelOpGreaterEqual;
  bool runWhenClear = true;
  // i < b is "not (i >= b)"; with the bound first, b > i is "b > i" itself.
  switch (op) {
    case Src::Less: set = boundFirst ? R::RelOpGreater : R::RelOpGreaterEqual, runWhenClear = !boundFirst; break;
    case Src::LessEq: set = boundFirst ? R::RelOpGreaterEqual : R::RelOpGreater, runWhenClear = !boundFirst; break;
    case Src::Greater: set = boundFirst ? R::RelOpGreaterEqual : R::RelOpGreater, runWhenClear = boundFirst; break;
    case Src::GreaterEq: set = boundFirst ? R::RelOpGreater : R::RelOpGreaterEqual, runWhenClear = boundFirst; break;
    case Src::Eq: set = R::RelOpNotEqual, runWhenClear = true; break;
    case Src::NotEq: set = R::RelOpEqual, runWhenClear = true; break;
  }
  r.relation = set;
  // The if's then side runs when the compare with zero holds: an EQ test
  // (equality mark) takes then when the set is clear.
  const bool thenRuns = breakOnElse;  // then side is the continuing side
  r.equalityMark = runWhenClear == thenRuns;
  return r;
}

// A record with the side its exit test breaks on.
struct Loop {
  IDV r;
  bool breakOnElse;
  int Count() const { return r.ComputeIters(breakOnElse); }
};

Loop IntLoop(int start, int step, int bound, Src op, bool boundFirst = false, bool breakOnElse = true) {
  IDV r = LoopRecord(op, boundFirst, breakOnElse);
  r.counterType = 1;
  r.startValue = static_cast<uint32_t>(start);
  r.step = static_cast<uint32_t>(step);
  r.bound = bound;
  r.boundFloat = static_cast<float>(bound);
  return {r, breakOnElse};
}
Loop FloatLoop(float start, float step, float bound, Src op, bool boundFirst = false, bool breakOnElse = true) {
  IDV r = LoopRecord(op, boundFirst, breakOnElse);
  r.counterType = 2;
  r.startValue = std::bit_cast<uint32_t>(start);
  r.step = std::bit_cast<uint32_t>(step);
  r.boundFloat = bound;
  return {r, breakOnElse};
}

// The source condition as the machine evaluates it: a set instruction of the
// counter against the bound that the if tests against zero. For every value
// but NaN this is the condition itself; a NaN makes every set false.
template <class T>
bool Holds(Src op, T i, T b, bool boundFirst) {
  switch (op) {
    case Src::Less: return boundFirst ? b > i : !(i >= b);
    case Src::LessEq: return boundFirst ? b >= i : !(i > b);
    case Src::Greater: return boundFirst ? !(b >= i) : i > b;
    case Src::GreaterEq: return boundFirst ? !(b > i) : i >= b;
    case Src::Eq: return !(i != b);
    case Src::NotEq: return !(i == b);
  }
  return false;
}

// ------------------------------------------------------------ worked counts

TEST(TripCount, WorkedCounts) {
  struct Case {
    const char* text;
    Loop loop;
    int expected;
  };
  Loop preIncrement = IntLoop(0, 1, 10, Src::Less);
  preIncrement.r.incrementFirst = true;
  Loop integerThroughConvert = FloatLoop(0, 0, 2.5f, Src::LessEq);
  integerThroughConvert.r.counterType = 1;
  integerThroughConvert.r.startValue = 0;
  integerThroughConvert.r.step = 1;
  integerThroughConvert.r.counterConverted = true;
  const Case cases[] = {
      {"for (i = 0; i < 4; i++)", IntLoop(0, 1, 4, Src::Less), 4},
      {"for (f = 0.0; f < 4.0; f += 1.0)", FloatLoop(0, 1, 4, Src::Less), 4},
      {"for (i = 0; i <= 4; i += 2)", IntLoop(0, 2, 4, Src::LessEq), 3},
      // Ten float additions of 0.1 give 1.0000001, which fails <= 1.0.
      {"for (f = 0.0; f <= 1.0; f += 0.1)", FloatLoop(0, 0.1f, 1.0f, Src::LessEq), 10},
      {"for (f = 0.0; f <= 20.0; f += 0.1)", FloatLoop(0, 0.1f, 20.0f, Src::LessEq), 200},
      {"for (f = 0.0; f <= 2.5; f += 1.0)", FloatLoop(0, 1, 2.5f, Src::LessEq), 3},
      {"for (f = 0.0; f < 2.5; f += 0.5)", FloatLoop(0, 0.5f, 2.5f, Src::Less), 5},
      {"for (i = 0; float(i) <= 2.5; i++)", integerThroughConvert, 3},
      {"while (f == 10.0) from 0.0 by 1.0", FloatLoop(0, 1, 10, Src::Eq), 0},
      {"for (i = 5; i > 3; i++) never ends", IntLoop(5, 1, 3, Src::Greater), -1},
      {"for (i = 5; 3 < i; i++) never ends", IntLoop(5, 1, 3, Src::Greater, true), -1},
      {"0, 3, 6, 9 while < 10", IntLoop(0, 3, 10, Src::Less), 4},
      {"0 by 1 < 10, incremented before the test", preIncrement, 9},
      {"12 by 1 < 10 exits at its start", IntLoop(12, 1, 10, Src::Less), 0},
      {"-3 by -1 > 0 exits at its start", IntLoop(-3, -1, 0, Src::Greater), 0},
      {"step 0 never exits", IntLoop(0, 0, 10, Src::Less), -1},
      {"f from 0.0 by 0.25 < 1.0", FloatLoop(0, 0.25f, 1.0f, Src::Less), 4},
      {"10 by -2 > 0 (bound first)", IntLoop(10, -2, 0, Src::Greater, true), 5},
      {"0 by 1 != 7, exit side on then", IntLoop(0, 1, 7, Src::NotEq, false, false), 7},
      {"exactly 4095 passes", IntLoop(0, 1, 4095, Src::Less), 4095},
      {"4098 passes is beyond the search", IntLoop(0, 1, 4098, Src::Less), -1},
      {"a counter that leaves int32 gives none", IntLoop(INT_MAX - 1, 1, INT_MIN, Src::NotEq), -1},
      {"INT_MAX - 2 by 1 < INT_MAX", IntLoop(INT_MAX - 2, 1, INT_MAX, Src::Less), 2},
      {"INT_MIN by -1 > INT_MIN exits at once", IntLoop(INT_MIN, -1, INT_MIN, Src::Greater), 0},
      {"INT_MIN + 1 by -1 >= INT_MIN leaves int32", IntLoop(INT_MIN + 1, -1, INT_MIN, Src::GreaterEq), -1},
      {"INT_MIN + 2 by -1 > INT_MIN", IntLoop(INT_MIN + 2, -1, INT_MIN, Src::Greater), 2},
      {"i < NaN, tested as !(i >= NaN), never exits", FloatLoop(0, 1, std::nanf(""), Src::Less), -1},
      {"i > NaN exits at once", FloatLoop(0, 1, std::nanf(""), Src::Greater), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.loop.Count(), c.expected);
  }
}

// ------------------------------------------------------------ differential

// The count of passes of the loop as written: the counter runs from its start
// (advanced once before the first test when the increment comes first), each
// pass tests the source condition directly. Integer counters run in 64 bits
// and give no count once they leave int32; none after kIdvSearchLimit.
int64_t IntReference(int64_t start, int64_t step, int64_t bound, Src op, bool boundFirst, bool first) {
  int64_t i = first ? start + step : start;
  for (int n = 0; n <= kIdvSearchLimit; ++n, i += step) {
    if (i < INT32_MIN || i > INT32_MAX) return -1;
    if (!Holds(op, i, bound, boundFirst)) return n;
  }
  return -1;
}
int FloatReference(float start, float step, float bound, Src op, bool boundFirst, bool first) {
  float i = first ? start + step : start;
  for (int n = 0; n <= kIdvSearchLimit; ++n, i += step)
    if (!Holds(op, i, bound, boundFirst)) return n;
  return -1;
}

constexpr Src kOps[] = {Src::Less, Src::LessEq, Src::Greater, Src::GreaterEq, Src::Eq, Src::NotEq};

TEST(TripCount, IntegerCountsMatchTheLoopAsWritten) {
  const int starts[] = {INT_MIN, INT_MIN + 1, -7, -1, 0, 3, 100, INT_MAX - 1, INT_MAX};
  const int steps[] = {-3, -1, 0, 1, 2, 7};
  const int bounds[] = {INT_MIN, -10, 0, 4, 9, 10, 4095, INT_MAX};
  int checked = 0;
  for (int s : starts)
    for (int d : steps)
      for (int b : bounds)
        for (Src op : kOps)
          for (bool boundFirst : {false, true})
            for (bool first : {false, true})
              for (bool breakOnElse : {false, true}) {
                // The increment that comes first must itself stay in int32.
                if (first && (int64_t{s} + d < INT32_MIN || int64_t{s} + d > INT32_MAX)) continue;
                Loop l = IntLoop(s, d, b, op, boundFirst, breakOnElse);
                l.r.incrementFirst = first;
                const int64_t want = IntReference(s, d, b, op, boundFirst, first);
                ASSERT_EQ(l.Count(), want) << "start " << s << " step " << d << " bound " << b << " op "
                                           << static_cast<int>(op) << " bound first " << boundFirst
                                           << " pre " << first << " break on else " << breakOnElse;
                ++checked;
              }
  EXPECT_GT(checked, 10000);
}

TEST(TripCount, FloatCountsMatchTheLoopAsWritten) {
  const float starts[] = {-1.0f, -0.0f, 0.0f, 0.5f, 3.0f};
  const float steps[] = {-0.5f, 0.0f, 0.1f, 0.25f, 1.0f};
  const float bounds[] = {-2.5f, 0.0f, 1.0f, 2.5f, 20.0f, std::nanf("")};
  for (float s : starts)
    for (float d : steps)
      for (float b : bounds)
        for (Src op : kOps)
          for (bool boundFirst : {false, true})
            for (bool first : {false, true})
              for (bool breakOnElse : {false, true}) {
                Loop l = FloatLoop(s, d, b, op, boundFirst, breakOnElse);
                l.r.incrementFirst = first;
                ASSERT_EQ(l.Count(), FloatReference(s, d, b, op, boundFirst, first))
                    << "start " << s << " step " << d << " bound " << b << " op " << static_cast<int>(op)
                    << " bound first " << boundFirst << " pre " << first << " break on else " << breakOnElse;
              }
}

// An integer counter compared through a conversion to float against a
// non-integral bound runs as float(i) OP bound.
TEST(TripCount, ConvertedIntegerCounterMeetsAFloatBound) {
  for (float b : {2.5f, -2.5f, 3.0f, 0.25f})
    for (Src op : kOps)
      for (int d : {-1, 1, 2}) {
        Loop l = FloatLoop(0, 0, b, op);
        l.r.counterType = 1;
        l.r.startValue = 0;
        l.r.step = static_cast<uint32_t>(d);
        l.r.counterConverted = true;
        int want = -1;
        int64_t i = 0;
        for (int n = 0; n <= kIdvSearchLimit; ++n, i += d)
          if (!Holds(op, static_cast<float>(i), b, false)) {
            want = n;
            break;
          }
        EXPECT_EQ(l.Count(), want) << b << " " << static_cast<int>(op) << " " << d;
      }
}

}  // namespace
}  // namespace cfgopt
