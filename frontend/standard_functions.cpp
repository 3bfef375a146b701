// The standard built-in functions (trigonometry, exponential, common,
// geometric, matrix and vector-relational functions, bit casts, packing),
// declared on demand: when a lookup misses in every level, the symbol table
// hands the mangled call name here. A call of a standard function is
// recognised by its name, its first and last arguments are decoded from the
// mangled signature, and the one overload that fits those two arguments is
// declared into level 0. The lookup then tries the requested name once more,
// so an overload that fits the two decoded arguments but not the whole call
// (a middle argument of another type, say) stays declared without answering
// the request.
#include "frontend/standard_functions.h"

#include <cstring>


#include "frontend/builtin_function_decl.h"
#include "frontend/symbol_table.h"
#include "sh_interface.h"

namespace {

constexpr int kStandardFunctionCount = 71;

// Which precision mask holds a function's high-precision bit.
enum class Group : uint8_t { None, Trigonometry, Common, Geometric, Exponential, Matrix };

// The basic type of a declared type: fixed, or the first argument's as decoded.
enum class Kind : uint8_t { Float, Int, UInt, Bool, First };

// The size of a declared type, from the decoded size codes S1 and S2 (a matrix
// code is ten times the nominal size plus the column size).
enum class Size : uint8_t {
  S1,
  S2,
  One,
  Two,
  Three,
  Matrix,      // S1 as nominal size S1 / 10 and column size S1 % 10
  Transposed,  // S1 with nominal and column size swapped
  Outer,       // nominal size S2, column size S1
};

struct Shape {
  Kind kind;
  Size size;
};

// The condition under which a form is declared; names only what is tested.
enum class When : uint8_t {
  Never,  // marks an unused second form
  Always,
  FloatOrInt,           // T1 float or int
  BoolVector,           // T1 bool, S1 2 to 4
  SameTypeScalarOrSame,  // T1 = T2; S2 = 1 or S2 = S1
  Cross,                // T1 = T2 = float; S1 = S2 = 3
  SquareMatrix,         // S1 is 22, 33 or 44
  FloatSameSize,        // T1 = T2 = float; S1 = S2
  EqualityTypes,        // T1 = T2, one of float, int, bool, uint; S1 2 to 4
  FirstFloat,           // T1 float
  OrderTypes,           // T1 = T2, one of float, int, uint; S1 2 to 4
  Es300Int,             // ES 3.00; T1 int
  Es300UInt,            // ES 3.00; T1 uint
  MatrixPair,           // S1 = S2, a matrix code with both sizes 2 to 4
  MixFloat,             // T2 float; S2 = 1 or S2 = S1
  MixBool,              // T2 bool; S2 = S1
  FloatScalarOrSame,    // T1 = T2 = float; S2 = 1 or S2 = S1
  Outer,                // T1 = T2 = float; S1 and S2 each 2 to 4
  FirstIsPair,          // S1 = 2
  Refract,              // T1 = T2 = float; S2 = 1
  StepLike,             // T1 = T2 = float; S1 = 1 or S1 = S2
  MatrixCode,           // S1 a matrix code with both sizes 2 to 4
  UIntScalar,           // S1 = 1; T1 uint
  OneArgument,          // S2 = 0
  TwoArguments,         // S2 != 0
};

struct Param {
  Shape shape;
  const char* name;
  bool out = false;
};

struct Form {
  When when = When::Never;
  TOperator op = EOpNull;
  Shape result = {Kind::Float, Size::S1};
  int count = 0;
  Param params[3] = {};
};

struct StandardFunction {
  const char* name;
  Group group;
  int8_t bit;  // in the group's mask; unused for Group::None
  Form forms[2];
};

constexpr Shape FS1{Kind::Float, Size::S1};
constexpr Shape FS2{Kind::Float, Size::S2};
constexpr Shape F1{Kind::Float, Size::One};
constexpr Shape F2{Kind::Float, Size::Two};
constexpr Shape F3{Kind::Float, Size::Three};
constexpr Shape T1S1{Kind::First, Size::S1};
constexpr Shape T1S2{Kind::First, Size::S2};
constexpr Shape BS1{Kind::Bool, Size::S1};
constexpr Shape B1{Kind::Bool, Size::One};
constexpr Shape IS1{Kind::Int, Size::S1};
constexpr Shape US1{Kind::UInt, Size::S1};
constexpr Shape U1{Kind::UInt, Size::One};
constexpr Shape M{Kind::Float, Size::Matrix};
constexpr Shape MT{Kind::Float, Size::Transposed};
constexpr Shape MOuter{Kind::Float, Size::Outer};

constexpr Form Form1(When when, TOperator op, Shape result, Param a) { return Form{when, op, result, 1, {a}}; }
constexpr Form Form2(When when, TOperator op, Shape result, Param a, Param b) {
  return Form{when, op, result, 2, {a, b}};
}
constexpr Form Form3(When when, TOperator op, Shape result, Param a, Param b, Param c) {
  return Form{when, op, result, 3, {a, b, c}};
}
// The most common row: always declared, F(S1) x giving F(S1).
constexpr StandardFunction Unary(const char* name, TOperator op, Group group, int bit) {
  return StandardFunction{name, group, static_cast<int8_t>(bit), {Form1(When::Always, op, FS1, {FS1, "x"})}};
}
constexpr StandardFunction Row(const char* name, Group group, int bit, Form form) {
  return StandardFunction{name, group, static_cast<int8_t>(bit), {form}};
}

constexpr Group kTrig = Group::Trigonometry;
constexpr Group kCommon = Group::Common;
constexpr Group kGeo = Group::Geometric;
constexpr Group kExp = Group::Exponential;
constexpr Group kMat = Group::Matrix;
constexpr Group kNone = Group::None;

// By index, in alphabetical order of the names.
constexpr StandardFunction kStandardFunctions[kStandardFunctionCount] = {
    /* 0 */ Row("abs", kCommon, 0, Form1(When::FloatOrInt, EOpAbs, T1S1, {T1S1, "x"})),
    /* 1 */ Unary("acos", EOpAcos, kTrig, 6),
    /* 2 */ Unary("acosh", EOpAcosh, kTrig, 12),
    /* 3 */ Row("all", kNone, 0, Form1(When::BoolVector, EOpAll, B1, {BS1, "x"})),
    /* 4 */ Row("any", kNone, 0, Form1(When::BoolVector, EOpAny, B1, {BS1, "x"})),
    /* 5 */ Unary("asin", EOpAsin, kTrig, 5),
    /* 6 */ Unary("asinh", EOpAsinh, kTrig, 11),
    /* 7 */
    {"atan",
     kTrig,
     7,
     {Form1(When::OneArgument, EOpAtan, FS1, {FS1, "y_over_x"}),
      Form2(When::TwoArguments, EOpAtan, FS1, {FS1, "y"}, {FS1, "x"})}},
    /* 8 */ Unary("atanh", EOpAtanh, kTrig, 13),
    /* 9 */ Unary("ceil", EOpCeil, kCommon, 3),
    /* 10 */
    Row("clamp", kCommon, 8,
        Form3(When::SameTypeScalarOrSame, EOpClamp, T1S1, {T1S1, "x"}, {T1S2, "minVal"}, {T1S2, "maxVal"})),
    /* 11 */ Unary("cos", EOpCos, kTrig, 3),
    /* 12 */ Unary("cosh", EOpCosh, kTrig, 9),
    /* 13 */ Row("cross", kGeo, 7, Form2(When::Cross, EOpCross, F3, {F3, "x"}, {F3, "y"})),
    /* 14 */ Row("degrees", kTrig, 1, Form1(When::Always, EOpDegrees, FS1, {FS1, "radians"})),
    /* 15 */ Row("determinant", kMat, 3, Form1(When::SquareMatrix, EOpDeterminant, F1, {M, "x"})),
    /* 16 */ Row("distance", kGeo, 1, Form2(When::FloatSameSize, EOpDistance, F1, {FS1, "p0"}, {FS1, "p1"})),
    /* 17 */ Row("dot", kGeo, 2, Form2(When::FloatSameSize, EOpDot, F1, {FS1, "x"}, {FS1, "y"})),
    /* 18 */ Row("equal", kNone, 0, Form2(When::EqualityTypes, EOpVectorEqual, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 19 */ Unary("exp", EOpExp, kExp, 1),
    /* 20 */ Unary("exp2", EOpExp2, kExp, 2),
    /* 21 */
    Row("faceforward", kGeo, 4,
        Form3(When::FloatSameSize, EOpFaceForward, FS1, {FS1, "N"}, {FS1, "I"}, {FS1, "Nref"})),
    /* 22 */ Row("floatBitsToInt", kCommon, 12, Form1(When::FirstFloat, EOpFloatBitsToInt, IS1, {FS1, "value"})),
    /* 23 */ Row("floatBitsToUint", kCommon, 13, Form1(When::FirstFloat, EOpFloatBitsToUint, US1, {FS1, "value"})),
    /* 24 */ Unary("floor", EOpFloor, kCommon, 2),
    /* 25 */ Unary("fract", EOpFract, kCommon, 4),
    /* 26 */ Row("greaterThan", kNone, 0, Form2(When::OrderTypes, EOpGreaterThan, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 27 */
    Row("greaterThanEqual", kNone, 0,
        Form2(When::OrderTypes, EOpGreaterThanEqual, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 28 */ Row("intBitsToFloat", kCommon, 14, Form1(When::Es300Int, EOpIntBitsToFloat, FS1, {IS1, "value"})),
    /* 29 */ Row("inverse", kMat, 4, Form1(When::SquareMatrix, EOpInverse, M, {M, "x"})),
    /* 30 */ Unary("inversesqrt", EOpInverseSqrt, kExp, 6),
    /* 31 */ Row("isinf", kCommon, 25, Form1(When::Always, EOpIsInf, BS1, {FS1, "x"})),
    /* 32 */ Row("isnan", kCommon, 26, Form1(When::Always, EOpIsNan, BS1, {FS1, "x"})),
    /* 33 */ Row("length", kGeo, 0, Form1(When::Always, EOpLength, F1, {FS1, "x"})),
    /* 34 */ Row("lessThan", kNone, 0, Form2(When::OrderTypes, EOpLessThan, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 35 */
    Row("lessThanEqual", kNone, 0, Form2(When::OrderTypes, EOpLessThanEqual, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 36 */ Unary("log", EOpLog, kExp, 3),
    /* 37 */ Unary("log2", EOpLog2, kExp, 4),
    /* 38 */ Row("matrixCompMult", kMat, 0, Form2(When::MatrixPair, EOpMul, M, {M, "x"}, {M, "y"})),
    /* 39 */ Row("max", kCommon, 7, Form2(When::SameTypeScalarOrSame, EOpMax, T1S1, {T1S1, "x"}, {T1S2, "y"})),
    /* 40 */ Row("min", kCommon, 6, Form2(When::SameTypeScalarOrSame, EOpMin, T1S1, {T1S1, "x"}, {T1S2, "y"})),
    /* 41 */
    {"mix",
     kCommon,
     9,
     {Form3(When::MixFloat, EOpMix, FS1, {FS1, "x"}, {FS1, "y"}, {FS2, "a"}),
      Form3(When::MixBool, EOpMixBool, FS1, {FS1, "x"}, {FS1, "y"}, {BS1, "a"})}},
    /* 42 */ Row("mod", kCommon, 5, Form2(When::FloatScalarOrSame, EOpMod, FS1, {FS1, "x"}, {FS2, "y"})),
    /* 43 */ Row("modf", kCommon, 27, Form2(When::FloatSameSize, EOpModf, FS1, {FS1, "x"}, {FS1, "y", true})),
    /* 44 */ Row("normalize", kNone, 0, Form1(When::Always, EOpNormalize, FS1, {FS1, "x"})),
    /* 45 */ Row("not", kNone, 0, Form1(When::BoolVector, EOpVectorLogicalNot, BS1, {BS1, "x"})),
    /* 46 */
    Row("notEqual", kNone, 0, Form2(When::EqualityTypes, EOpVectorNotEqual, BS1, {T1S1, "x"}, {T1S1, "y"})),
    /* 47 */ Row("outerProduct", kMat, 1, Form2(When::Outer, EOpOuterProduct, MOuter, {FS1, "x"}, {FS2, "y"})),
    /* 48 */ Row("packHalf2x16", kCommon, 23, Form1(When::FirstIsPair, EOpPackHalf2x16, U1, {F2, "v"})),
    /* 49 */ Row("packSnorm2x16", kCommon, 19, Form1(When::FirstIsPair, EOpPackSnorm2x16, U1, {F2, "v"})),
    /* 50 */ Row("packUnorm2x16", kCommon, 19, Form1(When::FirstIsPair, EOpPackUnorm2x16, U1, {F2, "v"})),
    /* 51 */ Row("pow", kExp, 0, Form2(When::FloatSameSize, EOpPow, FS1, {FS1, "x"}, {FS1, "y"})),
    /* 52 */ Row("radians", kTrig, 0, Form1(When::Always, EOpRadians, FS1, {FS1, "degrees"})),
    /* 53 */ Row("reflect", kGeo, 5, Form2(When::FloatSameSize, EOpReflect, FS1, {FS1, "I"}, {FS1, "N"})),
    /* 54 */
    Row("refract", kGeo, 6, Form3(When::Refract, EOpRefract, FS1, {FS1, "I"}, {FS1, "N"}, {F1, "eta"})),
    /* 55 */ Unary("round", EOpRound, kCommon, 17),
    /* 56 */ Unary("roundEven", EOpRoundEven, kCommon, 18),
    /* 57 */ Row("sign", kCommon, 1, Form1(When::Always, EOpSign, T1S1, {T1S1, "x"})),
    /* 58 */ Unary("sin", EOpSin, kTrig, 2),
    /* 59 */ Unary("sinh", EOpSinh, kTrig, 8),
    /* 60 */
    Row("smoothstep", kCommon, 11,
        Form3(When::StepLike, EOpSmoothStep, FS2, {FS1, "edge0"}, {FS1, "edge1"}, {FS2, "x"})),
    /* 61 */ Unary("sqrt", EOpSqrt, kExp, 5),
    /* 62 */ Row("step", kCommon, 10, Form2(When::StepLike, EOpStep, FS2, {FS1, "edge"}, {FS2, "x"})),
    /* 63 */ Unary("tan", EOpTan, kTrig, 4),
    /* 64 */ Unary("tanh", EOpTanh, kTrig, 10),
    /* 65 */ Row("transpose", kMat, 2, Form1(When::MatrixCode, EOpTranspose, MT, {M, "x"})),
    /* 66 */ Unary("trunc", EOpTrunc, kCommon, 16),
    /* 67 */ Row("uintBitsToFloat", kCommon, 15, Form1(When::Es300UInt, EOpUintBitsToFloat, FS1, {US1, "value"})),
    /* 68 */ Row("unpackSnorm2x16", kCommon, 20, Form1(When::UIntScalar, EOpUnpackSnorm2x16, F2, {U1, "p"})),
    /* 69 */ Row("unpackUnorm2x16", kCommon, 22, Form1(When::UIntScalar, EOpUnpackUnorm2x16, F2, {U1, "p"})),
    /* 70 */ Row("unpackHalf2x16", kCommon, 24, Form1(When::UIntScalar, EOpUnpackHalf2x16, F2, {U1, "p"})),
};

// --- Recognising a call by its name ------------------------------------------

// The order in which the names are tried: by index, except that unpackHalf2x16
// (the last index) comes before the other two unpack functions. The names that
// share an initial letter are consecutive.
constexpr int kTryOrder[kStandardFunctionCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 70, 68, 69,
};

// For each initial letter "a" to "u", the candidates' span in kTryOrder (empty
// for letters that start no name).
struct Candidates {
  int begin = 0;
  int end = 0;
};
constexpr int kLetterCount = 'u' - 'a' + 1;

struct CandidateTable {
  Candidates letters[kLetterCount];
  bool grouped = true;  // every letter's names form one span
};

constexpr CandidateTable BuildCandidates() {
  CandidateTable t;
  for (int k = 0; k < kStandardFunctionCount; ++k) {
    const int letter = kStandardFunctions[kTryOrder[k]].name[0] - 'a';
    if (letter < 0 || letter >= kLetterCount) {
      t.grouped = false;
      continue;
    }
    Candidates& c = t.letters[letter];
    if (c.begin == c.end) {
      c.begin = k;
    } else if (c.end != k) {
      t.grouped = false;
    }
    c.end = k + 1;
  }
  return t;
}
constexpr CandidateTable kCandidates = BuildCandidates();
static_assert(kCandidates.grouped, "standard function names must be grouped by initial letter");
static_assert(kCandidates.letters['a' - 'a'].end - kCandidates.letters['a' - 'a'].begin == 9,
              "a miss tries at most nine names");

// --- Decoding the mangled signature ------------------------------------------

bool IsSizeDigit(char c) { return c >= '1' && c <= '4'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TBasicType TypeOfLetter(char c) {
  switch (c) {
    case 'f': return EbtFloat;
    case 'i': return EbtInt;
    case 'b': return EbtBool;
    case 'u': return EbtUInt;
    default: return EbtVoid;
  }
}

// --- Declaring an overload ---------------------------------------------------

using Decoded = TStandardCallArguments;

bool InRange(int v, int low, int high) { return v >= low && v <= high; }
bool IsMatrixCode(int code) { return InRange(code / 10, 2, 4) && InRange(code % 10, 2, 4); }

bool Holds(When when, const Decoded& d, bool es300) {
  const bool bothFloat = d.type1 == EbtFloat && d.type2 == EbtFloat;
  switch (when) {
    case When::Never: return false;
    case When::Always: return true;
    case When::FloatOrInt: return d.type1 == EbtFloat || d.type1 == EbtInt;
    case When::BoolVector: return d.type1 == EbtBool && InRange(d.size1, 2, 4);
    case When::SameTypeScalarOrSame: return d.type1 == d.type2 && (d.size2 == 1 || d.size2 == d.size1);
    case When::Cross: return bothFloat && d.size1 == 3 && d.size2 == 3;
    case When::SquareMatrix: return d.size1 == 22 || d.size1 == 33 || d.size1 == 44;
    case When::FloatSameSize: return bothFloat && d.size1 == d.size2;
    case When::EqualityTypes:
      return d.type1 == d.type2 && InRange(d.type1, EbtFloat, EbtUInt) && InRange(d.size1, 2, 4);
    case When::FirstFloat: return d.type1 == EbtFloat;
    case When::OrderTypes:
      return d.type1 == d.type2 && d.type1 != EbtBool && InRange(d.type1, EbtFloat, EbtUInt) &&
             InRange(d.size1, 2, 4);
    case When::Es300Int: return es300 && d.type1 == EbtInt;
    case When::Es300UInt: return es300 && d.type1 == EbtUInt;
    case When::MatrixPair: return d.size1 == d.size2 && IsMatrixCode(d.size1);
    case When::MixFloat: return d.type2 == EbtFloat && (d.size2 == 1 || d.size2 == d.size1);
    case When::MixBool: return d.type2 == EbtBool && d.size2 == d.size1;
    case When::FloatScalarOrSame: return bothFloat && (d.size2 == 1 || d.size2 == d.size1);
    case When::Outer: return bothFloat && InRange(d.size1, 2, 4) && InRange(d.size2, 2, 4);
    case When::FirstIsPair: return d.size1 == 2;
    case When::Refract: return bothFloat && d.size2 == 1;
    case When::StepLike: return bothFloat && (d.size1 == 1 || d.size1 == d.size2);
    case When::MatrixCode: return IsMatrixCode(d.size1);
    case When::UIntScalar: return d.size1 == 1 && d.type1 == EbtUInt;
    case When::OneArgument: return d.size2 == 0;
    case When::TwoArguments: return d.size2 != 0;
  }
  return false;
}

// A declared type: the qualifier and shape given, no precision, no array.
TType MakeType(Shape shape, const Decoded& d, TQualifier qualifier) {
  TBasicType basic = EbtFloat;
  switch (shape.kind) {
    case Kind::Float: basic = EbtFloat; break;
    case Kind::Int: basic = EbtInt; break;
    case Kind::UInt: basic = EbtUInt; break;
    case Kind::Bool: basic = EbtBool; break;
    case Kind::First: basic = d.type1; break;
  }
  switch (shape.size) {
    case Size::S1: return TType(basic, qualifier, d.size1);
    case Size::S2: return TType(basic, qualifier, d.size2);
    case Size::One: return TType(basic, qualifier, 1);
    case Size::Two: return TType(basic, qualifier, 2);
    case Size::Three: return TType(basic, qualifier, 3);
    case Size::Matrix: return TType(basic, qualifier, d.size1 / 10, true, false, EbpUndefined, d.size1 % 10);
    case Size::Transposed: return TType(basic, qualifier, d.size1 % 10, true, false, EbpUndefined, d.size1 / 10);
    case Size::Outer: return TType(basic, qualifier, d.size2, true, false, EbpUndefined, d.size1);
  }
  return TType(basic, qualifier, 1);
}

uint32_t MaskOf(Group group, const ShBuiltinFunctionPrecision& p) {
  switch (group) {
    case Group::Trigonometry: return p.trigonometryMask;
    case Group::Common: return p.commonMask;
    case Group::Geometric: return p.geometricMask;
    case Group::Exponential: return p.exponentialMask;
    case Group::Matrix: return p.matrixMask;
    case Group::None: break;
  }
  return 0;
}

}  // namespace

bool DecodeStandardCall(const TString& mangledName, size_t open, TStandardCallArguments& out) {
  const size_t length = mangledName.size();
  // The first argument: its size is the first size digit after "(", or with
  // "x" and a column digit after it a matrix code; the last type letter before
  // it gives its type.
  TStandardCallArguments d{0, 0, EbtVoid, EbtVoid};
  size_t firstDigit = length;
  for (size_t i = open + 1; i < length; ++i) {
    const char ch = mangledName[i];
    if (IsSizeDigit(ch)) {
      d.size1 = ch - '0';
      if (i + 1 < length && mangledName[i + 1] == 'x') {
        // A matrix code needs its column digit; a name cut short has none.
        if (i + 2 >= length || !IsDigit(mangledName[i + 2])) return false;
        d.size1 = 10 * d.size1 + (mangledName[i + 2] - '0');
      }
      firstDigit = i;
      break;
    }
    const TBasicType t = TypeOfLetter(ch);
    if (t != EbtVoid) d.type1 = t;
  }
  if (firstDigit == length) return false;

  // The last argument: the last size digit of the name (found at the latest at
  // the first argument's digit), a matrix code when "x" and a digit precede it.
  size_t last = length - 1;
  while (!IsSizeDigit(mangledName[last])) --last;
  size_t position = 0;
  if (mangledName[last - 1] == 'x') {
    const size_t columns = last - 2;
    if (columns <= open || !IsDigit(mangledName[columns])) return false;
    d.size2 = 10 * (mangledName[columns] - '0') + (mangledName[last] - '0');
    position = columns;
  } else {
    d.size2 = mangledName[last] - '0';
    d.type2 = TypeOfLetter(mangledName[last - 1]);
    position = last - 1;
  }
  // A last digit that belongs to the first argument: a call with one argument.
  if (position <= firstDigit) d.size2 = 0;
  out = d;
  return true;
}

bool TSymbolTable::addBuiltin(const TString& mangledName) {
  // Variables, types and calls without arguments end in anything but ";".
  if (mangledName.empty() || mangledName.back() != ';') return false;
  const int letter = mangledName[0] - 'a';
  if (letter < 0 || letter >= kLetterCount) return false;
  const Candidates& c = kCandidates.letters[letter];
  for (int k = c.begin; k < c.end; ++k) {
    const int index = kTryOrder[k];
    if (validateAddFuncName(mangledName, kStandardFunctions[index].name, index)) return true;
  }
  return false;
}

bool TSymbolTable::validateAddFuncName(const TString& mangledName, const char* functionName, int index) {
  const size_t length = mangledName.size();
  const size_t n = std::strlen(functionName);
  if (length <= n || mangledName.compare(0, n, functionName) != 0 || mangledName[n] != '(') return false;

  Decoded d;
  if (!DecodeStandardCall(mangledName, n, d)) return false;
  return initStandardFunction(index, d.size1, d.size2, d.type1, d.type2);
}

bool TSymbolTable::initStandardFunction(int index, int size1, int size2, TBasicType type1, TBasicType type2) {
  if (index < 0 || index >= kStandardFunctionCount || levels.empty()) return false;
  const StandardFunction& function = kStandardFunctions[index];
  const Decoded d{size1, size2, type1, type2};
  const Form* form = nullptr;
  for (const Form& f : function.forms) {
    if (Holds(f.when, d, isEs300 != 0)) {
      form = &f;
      break;
    }
  }
  // Nothing is allocated for a call that no form fits.
  if (form == nullptr) return false;

  TFunction* declared = NewBuiltinFunction(function.name, MakeType(form->result, d, EvqTemporary), form->op);
  if (declared == nullptr) return false;
  for (int i = 0; i < form->count; ++i) {
    const Param& p = form->params[i];
    if (!AddBuiltinParameter(*this, *declared, p.name, MakeType(p.shape, d, p.out ? EvqOut : EvqIn))) return false;
  }
  declared->setUniqueId(++uniqueId);

  if (builtinPrecision != nullptr && function.group != Group::None &&
      (MaskOf(function.group, *builtinPrecision) >> function.bit & 1u) != 0) {
    declared->getReturnType().setPrecision(EbpHigh);
    for (int i = 0; i < declared->getParamCount(); ++i) declared->getParam(i).type->setPrecision(EbpHigh);
  }

  // Level 0 whatever the scope depth; a name it already holds keeps its symbol.
  if (!levels[0]->insert(*declared)) delete declared;
  return true;
}
