// What value numbering knows about the sign and the range of a value: the
// NumberSign and bound codes, the fixed tables that combine them through
// modifiers and operations, the compare and which-operand tables the folding
// rules decide with, and the classification of a constant's 32 bits.
//
// The tables are constant data shared read-only by every compile.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"

class Compiler;
class IRInst;

// NumberSign codes.
inline constexpr uint32_t kSignUnknown = 0;    // nothing known (also a NaN)
inline constexpr uint32_t kSignNegative = 1;   // below zero
inline constexpr uint32_t kSignNonPositive = 2;
inline constexpr uint32_t kSignZero = 3;       // +0.0, -0.0 or integer 0
inline constexpr uint32_t kSignNonZero = 4;
inline constexpr uint32_t kSignNonNegative = 5;
inline constexpr uint32_t kSignPositive = 6;   // above zero
// Code 8: known to differ from the integer -1 (made by compare inference);
// 7, 9 and 10 are distinguished only by the equality rows of the compare
// table.
inline constexpr uint32_t kSignNotMinusOne = 8;
inline constexpr int kSignCodes = 11;

// Bound codes.
inline constexpr uint32_t kBoundUnknown = 0;
inline constexpr uint32_t kBoundOne = 1;        // exactly 1.0 or integer 1
inline constexpr uint32_t kBoundZero = 2;
inline constexpr uint32_t kBoundMinusOne = 3;   // exactly -1.0 or integer -1
inline constexpr uint32_t kBoundUnit = 4;       // within [0, 1]
inline constexpr uint32_t kBoundMinusUnit = 5;  // within [-1, 0]
inline constexpr int kBoundCodes = 6;

// Evaluation types of a constant's bits.
inline constexpr int kEvalNeither = 0;
inline constexpr int kEvalInt = 1;
inline constexpr int kEvalFloat = 2;

// Which-operand and compare answers.
inline constexpr uint32_t kPicksA = 1;  // also: the compare is true
inline constexpr uint32_t kPicksB = 2;  // also: the compare is false

inline constexpr int kRelOps = 8;  // ==, !=, >, >=, <, <=, int ==, int !=

// ------------------------------------------------------------ modifiers

inline constexpr uint32_t ApplyAbsVal_NumberSign[kSignCodes] = {5, 6, 5, 3, 0, 5, 6, 5, 5, 5, 5};
inline constexpr uint32_t ApplyNegate_NumberSign[kSignCodes] = {0, 6, 5, 3, 0, 2, 1, 0, 0, 0, 0};
inline constexpr uint32_t ApplyClamp_NumberSign[kSignCodes] = {5, 3, 5, 3, 5, 5, 6, 5, 5, 5, 5};

inline constexpr uint32_t ApplyAbsVal_NumberBound[kBoundCodes] = {0, 1, 2, 1, 4, 4};
inline constexpr uint32_t ApplyNegate_NumberBound[kBoundCodes] = {0, 3, 2, 1, 5, 4};
inline constexpr uint32_t ApplyClamp_NumberBound[kBoundCodes] = {4, 1, 2, 2, 4, 2};

// ------------------------------------------------- result-sign tables
// [sign of A][sign of B]; codes 0 and 7-10 on either side give 0.

inline constexpr uint32_t AddOp_NumberSign[kSignCodes][kSignCodes] = {
    {0}, {0, 1, 1, 1, 0, 0, 0}, {0, 1, 2, 2, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6},
    {0, 0, 0, 4, 0, 0, 0}, {0, 0, 0, 5, 0, 5, 6}, {0, 0, 0, 6, 0, 6, 6},
};

// Products of two values of one strict sign may underflow to +0.0 (denormals
// are kept, not flushed, so 1e-30 * 1e-30 is zero): such a product is only
// known to be zero or of the product's sign.
inline constexpr uint32_t MulOp_NumberSign[kSignCodes][kSignCodes] = {
    {0}, {0, 5, 5, 3, 0, 2, 2}, {0, 5, 5, 3, 0, 2, 2}, {0, 3, 3, 3, 3, 3, 3},
    {0, 0, 0, 3, 0, 0, 0}, {0, 2, 2, 3, 0, 5, 5}, {0, 2, 2, 3, 0, 5, 5},
};

inline constexpr uint32_t MaxOp_NumberSign[kSignCodes][kSignCodes] = {
    {0}, {0, 1, 2, 3, 0, 5, 6}, {0, 2, 2, 3, 0, 5, 6}, {0, 3, 3, 3, 0, 5, 6},
    {0}, {0, 5, 5, 5, 0, 5, 6}, {0, 6, 6, 6, 0, 6, 6},
};

inline constexpr uint32_t MinOp_NumberSign[kSignCodes][kSignCodes] = {
    {0}, {0, 1, 1, 1, 0, 1, 1}, {0, 1, 2, 2, 0, 2, 2}, {0, 1, 2, 3, 0, 3, 3},
    {0}, {0, 1, 2, 3, 0, 5, 5}, {0, 1, 2, 3, 0, 5, 6},
};

inline constexpr uint32_t CndOp_NumberSign[kSignCodes][kSignCodes] = {
    {0}, {0, 1, 2, 2, 0, 0, 0}, {0, 2, 2, 2, 0, 0, 0}, {0, 2, 2, 3, 0, 5, 5},
    {0}, {0, 0, 0, 5, 0, 5, 5}, {0, 0, 0, 5, 0, 5, 6},
};

// ------------------------------------------------ which-operand tables
// [sign of A][sign of B]: 1 the operation returns A, 2 it returns B.

inline constexpr uint32_t EvalOp_NumberSign_MAX[kSignCodes][kSignCodes] = {
    {0}, {0, 0, 0, 2, 0, 2, 2}, {0, 0, 0, 2, 0, 2, 2}, {0, 1, 1, 1, 0, 2, 2},
    {0}, {0, 1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0},
};

namespace number_sign_detail {
struct Table11 {
  uint32_t v[kSignCodes][kSignCodes];
};
constexpr Table11 SwapPicks(const uint32_t (&t)[kSignCodes][kSignCodes]) {
  Table11 out = {};
  for (int a = 0; a < kSignCodes; ++a) {
    for (int b = 0; b < kSignCodes; ++b) out.v[a][b] = t[a][b] == 1 ? 2u : t[a][b] == 2 ? 1u : t[a][b];
  }
  return out;
}
}  // namespace number_sign_detail

// The minimum returns the other operand wherever the maximum returns one.
inline constexpr number_sign_detail::Table11 kMinPicks = number_sign_detail::SwapPicks(EvalOp_NumberSign_MAX);
inline constexpr const uint32_t (&EvalOp_NumberSign_MIN)[kSignCodes][kSignCodes] = kMinPicks.v;

// ------------------------------------------------------- compare table
// [sign of A][relational operator][sign of B]: 1 true, 2 false, 0 undecided.

namespace number_sign_detail {
struct RelTable {
  uint32_t v[kSignCodes][kRelOps][kSignCodes];
};
struct Pair {
  int a;
  int b;
};
// The pairs a value of sign A is known to differ from a value of sign B.
inline constexpr Pair kDiffer[] = {{1, 3}, {1, 5}, {1, 6}, {2, 6}, {3, 1}, {3, 4}, {3, 6}, {4, 3}, {5, 1}, {6, 1},
                                   {6, 2}, {6, 3}, {7, 3}, {7, 8}, {7, 9}, {8, 7}, {9, 3}, {9, 7}, {9, 10}, {10, 9}};
inline constexpr Pair kSame[] = {{3, 3}, {7, 7}, {9, 9}};
// The first twelve pairs of kDiffer hold for integer equality too.
inline constexpr int kIntDiffer = 12;
inline constexpr Pair kGreater[] = {{3, 1}, {5, 1}, {6, 1}, {6, 2}, {6, 3}};
inline constexpr Pair kNotGreater[] = {{1, 3}, {1, 5}, {1, 6}, {2, 3}, {2, 5}, {2, 6}, {3, 3}, {3, 5}, {3, 6}};
inline constexpr Pair kGreaterEqual[] = {{3, 1}, {3, 2}, {3, 3}, {5, 1}, {5, 2}, {5, 3}, {6, 1}, {6, 2}, {6, 3}};
inline constexpr Pair kNotGreaterEqual[] = {{1, 3}, {1, 5}, {1, 6}, {2, 6}, {3, 6}};

template <int N>
constexpr void Mark(RelTable& t, int op, const Pair (&pairs)[N], uint32_t answer, int count = N) {
  for (int k = 0; k < count; ++k) t.v[pairs[k].a][op][pairs[k].b] = answer;
}

constexpr RelTable BuildRel() {
  RelTable t = {};
  Mark(t, 0, kSame, 1);
  Mark(t, 0, kDiffer, 2);
  Mark(t, 1, kDiffer, 1);
  Mark(t, 1, kSame, 2);
  Mark(t, 2, kGreater, 1);
  Mark(t, 2, kNotGreater, 2);
  Mark(t, 3, kGreaterEqual, 1);
  Mark(t, 3, kNotGreaterEqual, 2);
  // a < b is b > a; a <= b is b >= a.
  Mark(t, 4, kNotGreaterEqual, 1);
  Mark(t, 4, kGreaterEqual, 2);
  Mark(t, 5, kNotGreater, 1);
  Mark(t, 5, kGreater, 2);
  t.v[3][6][3] = 1;
  Mark(t, 6, kDiffer, 2, kIntDiffer);
  Mark(t, 7, kDiffer, 1, kIntDiffer);
  t.v[3][7][3] = 2;
  // A value known to differ from -1 may well be zero: (8, 3) stays
  // undecided under == and !=, like (3, 8).
  t.v[8][0][3] = 0;
  t.v[8][1][3] = 0;
  return t;
}
}  // namespace number_sign_detail

inline constexpr number_sign_detail::RelTable kRelTable = number_sign_detail::BuildRel();
inline constexpr const uint32_t (&EvalOp_NumberSign_REL)[kSignCodes][kRelOps][kSignCodes] = kRelTable.v;
static_assert(sizeof EvalOp_NumberSign_REL / sizeof(uint32_t) == 968);

// ------------------------------------------------ result-bound tables
// [bound of A][bound of B].

inline constexpr uint32_t AddOp_NumberBound[kBoundCodes][kBoundCodes] = {
    {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 4}, {0, 1, 2, 3, 4, 5},
    {0, 2, 3, 0, 5, 0}, {0, 0, 4, 5, 0, 0}, {0, 4, 5, 0, 0, 0},
};
inline constexpr uint32_t MulOp_NumberBound[kBoundCodes][kBoundCodes] = {
    {0, 0, 2, 0, 0, 0}, {0, 1, 2, 0, 4, 5}, {2, 2, 2, 2, 2, 2},
    {0, 0, 2, 0, 0, 0}, {0, 4, 2, 0, 0, 0}, {0, 5, 2, 0, 0, 0},
};
inline constexpr uint32_t MaxOp_NumberBound[kBoundCodes][kBoundCodes] = {
    {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1}, {0, 1, 2, 2, 4, 4},
    {0, 1, 2, 3, 4, 5}, {0, 1, 4, 4, 4, 4}, {0, 1, 2, 5, 4, 5},
};
inline constexpr uint32_t MinOp_NumberBound[kBoundCodes][kBoundCodes] = {
    {0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}, {0, 2, 2, 3, 2, 5},
    {0, 3, 3, 3, 3, 3}, {0, 4, 2, 3, 4, 5}, {0, 5, 5, 3, 5, 5},
};
inline constexpr uint32_t CndOp_NumberBound[kBoundCodes][kBoundCodes] = {
    {0, 0, 0, 0, 0, 0}, {0, 1, 4, 0, 4, 0}, {0, 4, 2, 5, 4, 5},
    {0, 0, 5, 3, 0, 5}, {0, 4, 4, 0, 4, 0}, {0, 0, 5, 5, 0, 5},
};

// ------------------------------------------------------ classification

// How the bits in channel c of operand i (0 the result) of inst are read:
// kEvalInt, kEvalFloat or kEvalNeither. Moves are followed to the value they
// copy.
int KnownNumberEvalType(IRInst* inst, int operand, int channel, Compiler* compiler);
// Sign and bound of 32 bits read with an evaluation type.
uint32_t NumberSignOf(NumberRep value, int evalType);
uint32_t NumberBoundOf(NumberRep value, int evalType);
// The same with the evaluation type of that operand channel.
uint32_t ConvertNumberToNumberSign(NumberRep value, IRInst* inst, int operand, int channel, Compiler* compiler);
uint32_t ConvertNumberToNumberBound(NumberRep value, IRInst* inst, int operand, int channel, Compiler* compiler);

// Codes out of range read as 0 (nothing known).
constexpr uint32_t SignIndex(uint32_t s) { return s < static_cast<uint32_t>(kSignCodes) ? s : 0u; }
constexpr uint32_t BoundIndex(uint32_t b) { return b < static_cast<uint32_t>(kBoundCodes) ? b : 0u; }
