// Folding of built-in calls with two or three arguments, all constants.
#include <array>
#include <cmath>

#include "frontend/intermediate.h"

namespace {

// Computes built-in calls such as clamp, dot or refract at compile time and yields one constant
// node in their place. foldAggregate turns the operator into a CallFold through the kCallFolds
// table, wraps the argument cells in Arg views, sizes the result by kind and fills it in one
// switch. A null return means that nothing was folded. kCallNone has to stay the first enumerator,
// because table entries that are not set are zero and must read as not folded.
enum CallFold : unsigned char {
  kCallNone,
  kCallMatrixCompMult,
  kCallEqual,
  kCallNotEqual,
  kCallRelational,
  kCallAtan,
  kCallPow,
  kCallMod,
  kCallMin,
  kCallMax,
  kCallClamp,
  kCallMix,
  kCallStep,
  kCallSmoothStep,
  kCallDistance,
  kCallDot,
  kCallCross,
  kCallFaceForward,
  kCallReflect,
  kCallRefract,
  kCallMixBool,
  kCallOuterProduct,
};

// The folded operators; every other operator is left to run time. equal and
// notEqual carry the vector operators 34 and 35, which compare as 32 and 33.
constexpr auto kCallFolds = [] {
  // The table ends at EOpOuterProduct, so an operator numbered above it needs a larger array as
  // well as a wider range check in foldAggregate.
  std::array<CallFold, EOpOuterProduct + 1> t{};
  t[EOpMul] = kCallMatrixCompMult;
  t[EOpEqual] = t[EOpVectorEqual] = kCallEqual;
  t[EOpNotEqual] = t[EOpVectorNotEqual] = kCallNotEqual;
  t[EOpMixBool] = kCallMixBool;
  t[EOpOuterProduct] = kCallOuterProduct;
  t[EOpLessThan] = t[EOpGreaterThan] = t[EOpLessThanEqual] = t[EOpGreaterThanEqual] = kCallRelational;
  t[EOpAtan] = kCallAtan;
  t[EOpPow] = kCallPow;
  t[EOpMod] = kCallMod;
  t[EOpMin] = kCallMin;
  t[EOpMax] = kCallMax;
  t[EOpClamp] = kCallClamp;
  t[EOpMix] = kCallMix;
  t[EOpStep] = kCallStep;
  t[EOpSmoothStep] = kCallSmoothStep;
  t[EOpDistance] = kCallDistance;
  t[EOpDot] = kCallDot;
  t[EOpCross] = kCallCross;
  t[EOpFaceForward] = kCallFaceForward;
  t[EOpReflect] = kCallReflect;
  t[EOpRefract] = kCallRefract;
  return t;
}();

// A kind that reads the third argument must be listed here; otherwise foldAggregate leaves that
// view with a null pointer and zero cells.
bool NeedsThird(CallFold k) {
  return k == kCallClamp || k == kCallMix || k == kCallSmoothStep || k == kCallFaceForward || k == kCallRefract ||
         k == kCallMixBool;
}

// One argument: its cells and count. A one-cell argument serves every component
// ("scalar allowed"); a short one is never read past its end.
struct Arg {
  // Borrowed from the argument's constant node; the view frees nothing.
  const constUnion* cells;
  int n;
  // An index past the end gives the last cell, so in max(vec3, float) the float's cell 0 answers
  // for 0, 1 and 2. The count must be at least 1, since a count of 0 would read cell -1.
  const constUnion& operator[](int i) const { return cells[i < n ? i : n - 1]; }
  float f(int i) const { return (*this)[i].getFConst(); }
};

constUnion Float(float f) {
  constUnion c;
  c.setFConst(f);
  return c;
}

// The smaller (or larger) of two cells by x's type: int signed, uint unsigned,
// anything else as float.
constUnion MinMax(const constUnion& x, const constUnion& y, bool larger) {
  constUnion c;
  switch (x.getType()) {
    case EbtInt: {
      const int a = x.getIConst(), b = y.getIConst();
      c.setIConst(larger ? (b > a ? b : a) : (b < a ? b : a));
      break;
    }
    case EbtUInt: {
      const unsigned a = x.getUConst(), b = y.getUConst();
      c.setUConst(larger ? (b > a ? b : a) : (b < a ? b : a));
      break;
    }
    default: {
      // Both comparisons are false when either value is NaN, so x is returned: min(NaN, 1) gives
      // NaN, while min(1, NaN) gives 1.
      const float a = x.getFConst(), b = y.getFConst();
      c.setFConst(larger ? (b > a ? b : a) : (b < a ? b : a));
      break;
    }
  }
  return c;
}

// The caller sets the length n. The sum runs from component 0 upward in float, and its rounding
// depends on that order.
float Dot(const Arg& x, const Arg& y, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += x.f(i) * y.f(i);
  return sum;
}

}  // namespace

TIntermTyped* TIntermediate::foldAggregate(TOperator op, TIntermSequence& sequence, TInfoSink&) {
  if (sequence.empty() || sequence.size() < 2) return nullptr;
  TIntermConstantUnion* c1 = sequence[0] != nullptr ? sequence[0]->getAsConstantUnion() : nullptr;
  TIntermConstantUnion* c2 = sequence[1] != nullptr ? sequence[1]->getAsConstantUnion() : nullptr;
  if (c1 == nullptr || c2 == nullptr || c1->getUnionArrayPointer() == nullptr ||
      c2->getUnionArrayPointer() == nullptr)
    return nullptr;
  // Must come before the table lookup, which has no bounds check of its own.
  if (op < EOpMul || op > EOpOuterProduct) return nullptr;
  const CallFold kind = kCallFolds[op];
  if (kind == kCallNone) return nullptr;

  const Arg x{c1->getUnionArrayPointer(), c1->getSize()};
  const Arg y{c2->getUnionArrayPointer(), c2->getSize()};
  if (x.n <= 0 || y.n <= 0) return nullptr;
  Arg a{nullptr, 0};
  if (NeedsThird(kind)) {
    TIntermConstantUnion* c3 =
        sequence.size() >= 3 && sequence[2] != nullptr ? sequence[2]->getAsConstantUnion() : nullptr;
    if (c3 == nullptr || c3->getUnionArrayPointer() == nullptr || c3->getSize() <= 0) return nullptr;
    a = Arg{c3->getUnionArrayPointer(), c3->getSize()};
  }

  // Componentwise kinds take the size of the first argument. The exceptions have their size
  // elsewhere: step(float, vec3) needs 3 cells from its second argument, and an outer product of 2
  // by 3 components needs 6.
  int count = x.n;
  switch (kind) {
    case kCallStep: count = y.n; break;
    case kCallSmoothStep: count = a.n; break;
    case kCallDistance: case kCallDot: count = 1; break;
    case kCallCross: count = 3; break;
    case kCallOuterProduct: count = x.n * y.n; break;
    default: break;
  }
  constUnion* cells = new constUnion[static_cast<size_t>(count)];
  const int n = x.n;

  switch (kind) {
    case kCallMatrixCompMult:
      for (int i = 0; i < n; ++i) cells[i] = Float(y.f(i) * x.f(i));
      break;
    case kCallEqual:
    case kCallNotEqual:
      for (int i = 0; i < n; ++i) {
        const constUnion& p = x[i];
        const constUnion& q = y[i];
        bool equal;
        // Floats compare by value, not by bits, so 0.0 equals -0.0 and NaN differs from itself.
        // Two ints or two uints compare by their bits; any other pair compares as truth values
        // taken from the low byte.
        if (p.getType() == q.getType() && p.getType() == EbtFloat)
          equal = p.getFConst() == q.getFConst();
        else if (p.getType() == q.getType() && (p.getType() == EbtInt || p.getType() == EbtUInt))
          equal = p.getBits() == q.getBits();
        else
          equal = ((p.getBits() & 0xff) != 0) == ((q.getBits() & 0xff) != 0);
        cells[i].setBConst(kind == kCallEqual ? equal : !equal);
      }
      break;
    case kCallRelational:
      for (int i = 0; i < n; ++i) {
        const constUnion& p = x[i];
        const constUnion& q = y[i];
        // One kind covers four operators, so op picks the comparison. The operand type matters
        // too: the bits 0xffffffff are below 1 as int but above 1 as uint.
        auto compare = [op](auto l, auto r) {
          switch (op) {
            case EOpLessThan: return l < r;
            case EOpGreaterThan: return l > r;
            case EOpLessThanEqual: return l <= r;
            default: return l >= r;
          }
        };
        bool r;
        if (p.getType() == EbtInt && q.getType() == EbtInt)
          r = compare(p.getIConst(), q.getIConst());
        else if (p.getType() == EbtUInt && q.getType() == EbtUInt)
          r = compare(p.getUConst(), q.getUConst());
        else
          r = compare(p.getFConst(), q.getFConst());
        cells[i].setBConst(r);
      }
      break;
    case kCallAtan:
      for (int i = 0; i < n; ++i) cells[i] = Float(std::atan2(x.f(i), y.f(i)));
      break;
    case kCallPow:
      for (int i = 0; i < n; ++i) cells[i] = Float(std::pow(x.f(i), y.f(i)));
      break;
    case kCallMod:
      // floor makes the result follow the sign of y: mod(-1, 3) is -1 - 3 * -1 = 2, where
      // std::fmod would give -1.
      for (int i = 0; i < n; ++i) cells[i] = Float(x.f(i) - y.f(i) * std::floor(x.f(i) / y.f(i)));
      break;
    case kCallMin:
    case kCallMax:
      for (int i = 0; i < n; ++i) cells[i] = MinMax(x[i], y[i], kind == kCallMax);
      break;
    case kCallClamp:
      // The lower bound is applied first, so the upper bound wins if the two cross: clamp(5, 8, 3)
      // goes to 8 and then to 3.
      for (int i = 0; i < n; ++i) cells[i] = MinMax(MinMax(x[i], y[i], true), a[i], false);
      break;
    case kCallMix:
      for (int i = 0; i < n; ++i) {
        const constUnion& p = x[i];
        if (p.getType() == EbtInt || p.getType() == EbtUInt) {
          // Wrapping 32-bit arithmetic.
          const uint32_t s = a[i].getUConst();
          // Unsigned arithmetic keeps overflow defined. With x = 10, y = 20 and s = 3, 1 - s
          // wraps, yet the sum comes back to 60 - 20 = 40. The result keeps x's type.
          cells[i].setBits(s * y[i].getUConst() + (1u - s) * p.getUConst(), p.getType());
        } else {
          cells[i] = Float(p.getFConst() * (1.0f - a.f(i)) + y.f(i) * a.f(i));
        }
      }
      break;
    case kCallStep:
      // A value equal to the edge gives 1.
      for (int i = 0; i < count; ++i) cells[i] = Float(y.f(i) < x.f(i) ? 0.0f : 1.0f);
      break;
    case kCallSmoothStep:
      for (int i = 0; i < count; ++i) {
        float t = (a.f(i) - x.f(i)) / (y.f(i) - x.f(i));
        // Equal edges with the value on them give 0/0; NaN fails this comparison and becomes 0. In
        // the ordinary case smoothstep(0, 4, 1) has t = 0.25 and yields 0.0625 * 2.5 = 0.15625.
        t = t > 0.0f ? t : 0.0f;
        t = t < 1.0f ? t : 1.0f;
        cells[i] = Float(t * t * (3.0f - 2.0f * t));
      }
      break;
    case kCallDistance: {
      float sum = 0.0f;
      for (int i = 0; i < n; ++i) {
        const float d = x.f(i) - y.f(i);
        sum += d * d;
      }
      cells[0] = Float(std::sqrt(sum));
      break;
    }
    case kCallDot:
      cells[0] = Float(Dot(x, y, n));
      break;
    case kCallCross:
      cells[0] = Float(x.f(1) * y.f(2) - x.f(2) * y.f(1));
      cells[1] = Float(x.f(2) * y.f(0) - x.f(0) * y.f(2));
      cells[2] = Float(x.f(0) * y.f(1) - x.f(1) * y.f(0));
      break;
    case kCallFaceForward: {
      const float d = Dot(a, y, n);  // Nref . I
      // A dot product of exactly zero takes the negated branch.
      for (int i = 0; i < n; ++i) cells[i] = Float(d < 0.0f ? x.f(i) : -x.f(i));
      break;
    }
    case kCallReflect: {
      const float d = Dot(y, x, n);  // N . I
      // For I = (1, -1) and N = (0, 1), d is -1 and the result is (1, 1).
      for (int i = 0; i < n; ++i) cells[i] = Float(x.f(i) - 2.0f * d * y.f(i));
      break;
    }
    case kCallRefract: {
      const float d = Dot(y, x, n);  // N . I
      const float eta = a.f(0);
      // A negative s means total internal reflection, and the result is then all zeros; the test
      // also keeps sqrt from a negative operand. With eta = 1.5 and d = 0, s is 1 - 2.25 = -1.25.
      const float s = 1.0f - eta * eta * (1.0f - d * d);
      for (int i = 0; i < n; ++i)
        cells[i] = Float(s < 0.0f ? 0.0f : eta * x.f(i) - (eta * d + std::sqrt(s)) * y.f(i));
      break;
    }
    // Whole cells are copied, so the chosen component keeps its own type.
    case kCallMixBool:
      // mix(x, y, a) with a bool selector: y where a is true, else x.
      for (int i = 0; i < n; ++i) cells[i] = a[i].getBConst() ? y[i] : x[i];
      break;
    // Cells are stored column by column: with c of 2 components and r of 3, component 1 of column
    // 2 lands in cell 2 * 2 + 1 = 5.
    case kCallOuterProduct:
      // outerProduct(c, r): column j is c times component j of r.
      for (int j = 0; j < y.n; ++j)
        for (int i = 0; i < n; ++i) cells[j * n + i] = Float(x.f(i) * y.f(j));
      break;
    default:
      return nullptr;
  }

  // The node carries the first argument's type even where the result differs: dot of two vec3 has
  // one cell under a three-component type. ActFunctionCall then sets the return type, and another
  // caller has to do the same before relying on the node's type or size.
  TIntermConstantUnion* node = new TIntermConstantUnion(cells, c1->getTypeRef());
  node->setLine(c1->getLine());
  return node;
}
