// The standard functions declared on demand: which lookups reach the lazy
// library and what they change, the decoding of a call's first and last
// argument, the overload each function declares for them, and the precision
// settings.
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "frontend/standard_functions.h"
#include "support/log_capture.h"
#include "platform/pvx_test_hooks.h"

namespace builtintest {
namespace {

using BuiltinFunctionLazy = BuiltinFunctionTest;

// Lookups that are no call of a standard function leave the table and the
// pool as they were.
TEST_F(BuiltinFunctionLazy, RefusedNamesChangeNothing) {
  Compile(EShLangFragment, 300);
  const char* names[] = {
      "",
      "abs",          // a variable
      "abs(",         // a call without arguments
      "Abs(f1;",      // upper-case initial
      "vabs(f1;",     // initial after "u"
      "bar(f1;",      // letters without candidates
      "hypot(f1;",
      "join(f1;",
      "kernel(f1;",
      "quad(f1;",
      "absolute(f1;",  // a candidate as a prefix only
      "greaterThanEqualTo(vf2;vf2;",
      "max(vf3;vf2;",  // a last size that is neither 1 nor the first
      "all(b1;",       // a scalar
      "abs(x;",        // no size digit at all
      "transpose(mf2x;",
      "abs(x2;",
  };
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The string is built before the counts below are read, so any memory it takes is not charged
    // to the lookup.
    const TString mangled(name);
    const size_t entries = Level0Size();
    const int id = table->getUniqueId();
    // The allocation count shows more than the entry count and the id: a name must be refused
    // before anything is built for it, not built and then dropped.
    const size_t allocations = pool.getAllocCount();
    EXPECT_FALSE(table->addBuiltin(mangled));
    EXPECT_EQ(Level0Size(), entries);
    EXPECT_EQ(table->getUniqueId(), id);
    EXPECT_EQ(pool.getAllocCount(), allocations);
  }
}

// Passes the candidate and its index straight to validateAddFuncName, bypassing the choice
// addBuiltin makes from the name. The candidate has to end exactly where the parenthesis stands:
// atanh(vf3; starts with atan, but the next character is h, so the atan row is refused and only
// the atanh row declares something.
TEST_F(BuiltinFunctionLazy, NameMustBeTheCandidateFollowedByParenthesis) {
  Compile(EShLangFragment, 100);
  const struct {
    const char* mangled;
    const char* candidate;
    // Selects the function that is declared; the candidate text only guards it. Here 0 goes with
    // abs, 7 with atan and 8 with atanh.
    int index;
    bool declared;
  } cases[] = {
      {"atanh(vf3;", "atan", 7, false},
      {"atanh(vf3;", "atanh", 8, true},
      {"abs(vf3;", "ab", 0, false},
      {"abs", "abs", 0, false},
      {"abs(", "abs", 0, false},
      {"abs(f2x", "abs", 0, false},  // a matrix code cut short
      {"abs(vi2;", "abs", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mangled);
    EXPECT_EQ(table->validateAddFuncName(TString(c.mangled), c.candidate, c.index), c.declared);
  }
  // The rows share one table, so what is left in level 0 shows which of the two similar names was
  // declared, and under which operator.
  const TFunction* atanh = InLevel0("atanh(vf3;");
  ASSERT_NE(atanh, nullptr);
  EXPECT_EQ(atanh->getBuiltInOp(), EOpAtanh);
  EXPECT_EQ(InLevel0("atan(vf3;"), nullptr);
}

// The decoder works on the mangled text alone. A vector or scalar code gives its digit as the
// size, and a matrix code gives both digits as one number: mf2x3 becomes 23 and mf3x2 becomes 32.
// With a single vector or scalar argument size2 is 0 while type2 repeats the type, as for
// abs(vf3;. With matrix arguments type2 stays EbtVoid.
TEST_F(BuiltinFunctionLazy, DecoderReadsFirstAndLastArgument) {
  const struct {
    const char* mangled;
    // Index of the opening parenthesis, which equals the length of the name: 3 for max, 14 for
    // matrixCompMult.
    size_t open;
    int size1, size2;
    TBasicType type1, type2;
  } cases[] = {
      {"abs(vf3;", 3, 3, 0, EbtFloat, EbtFloat},
      {"max(vf3;f1;", 3, 3, 1, EbtFloat, EbtFloat},
      {"mix(vf4;vf4;vb4;", 3, 4, 4, EbtFloat, EbtBool},
      {"matrixCompMult(mf2x3;mf2x3;", 14, 23, 23, EbtFloat, EbtVoid},
      {"transpose(mf3x2;", 9, 32, 0, EbtFloat, EbtVoid},
      {"outerProduct(vf2;vu4;", 12, 2, 4, EbtFloat, EbtUInt},
      {"abs(f1[3];", 3, 1, 3, EbtFloat, EbtVoid},  // the array size taken as the last size
      {"clamp(vi2;i1;i1;", 5, 2, 1, EbtInt, EbtInt},
      {"f(is21;f1;", 1, 2, 1, EbtInt, EbtFloat},  // the integer sampler's letter
      {"f(s21;", 1, 2, 0, EbtVoid, EbtVoid},
      {"exp2(vb2;", 4, 2, 0, EbtBool, EbtBool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mangled);
    // The fields start with values that no row expects, so one the decoder leaves unwritten makes
    // the row fail.
    TStandardCallArguments d{-1, -1, EbtStruct, EbtStruct};
    ASSERT_TRUE(DecodeStandardCall(TString(c.mangled), c.open, d));
    EXPECT_EQ(d.size1, c.size1);
    EXPECT_EQ(d.size2, c.size2);
    EXPECT_EQ(d.type1, c.type1);
    EXPECT_EQ(d.type2, c.type2);
  }
  // No size digit, or a matrix code without one of its digits.
  for (const char* bad : {"abs(x;", "abs(f2x", "abs(f2x;", "abs(x2;", "abs(", "abs(f5;"}) {
    // The names here all begin with abs, which puts the parenthesis at index 3. In abs(f5; there
    // is a digit, but 5 is not accepted as a size.
    TStandardCallArguments d{};
    EXPECT_FALSE(DecodeStandardCall(TString(bad), 3, d)) << bad;
  }
}

// A call whose decoded arguments select an overload of another signature
// declares that overload and still misses; the overload serves a later call.
TEST_F(BuiltinFunctionLazy, DeclaredOverloadMayDifferFromTheRequest) {
  // Follows from decoding only the first and last argument. For clamp(vf3;vi2;f1; the decoder
  // yields size 3 and float, then size 1 and float, which selects clamp(vf3;f1;f1;. For acos(vi3;
  // the size 3 is kept, but the overload declared takes floats.
  Compile(EShLangFragment, 100);
  const struct {
    const char* request;
    const char* declared;
  } cases[] = {
      {"acos(vi3;", "acos(vf3;"},
      {"abs(f1[3];", "abs(f1;"},
      {"clamp(vf3;vi2;f1;", "clamp(vf3;f1;f1;"},  // the middle argument is not read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // True means that an overload was selected, not that the requested signature now exists, so a
    // caller still has to search level 0 afterwards.
    EXPECT_TRUE(table->addBuiltin(TString(c.request)));
    EXPECT_NE(InLevel0(c.declared), nullptr);
    // The request is still absent from level 0, so this find goes to the library a second time and
    // misses again.
    EXPECT_EQ(table->find(TString(c.request)), nullptr);
  }
  // Through the parser the same miss becomes an error in the info sink, although acos(vf3; is
  // already declared by the loop above.
  EXPECT_EQ(Resolve("acos", {Vec(EbtInt, 3)}), nullptr);
  EXPECT_NE(Log().find("'acos' : no matching overloaded function found"), std::string::npos) << Log();
  const TFunction* acos = Resolve("acos", {Vec(EbtFloat, 3)});
  EXPECT_EQ(acos, InLevel0("acos(vf3;"));
}

TEST_F(BuiltinFunctionLazy, LaterLookupsAreAnsweredFromLevel0) {
  Compile(EShLangVertex, 100);
  const size_t entries = Level0Size();
  TSymbol* first = table->find(TString("abs(vf3;"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Level0Size(), entries + 1);
  const int id = table->getUniqueId();
  // The counter holds the last id handed out, so right after the declaration it equals the id of
  // the new function.
  EXPECT_EQ(first->getUniqueId(), id);
  // A second declaration would take an id.
  EXPECT_EQ(table->find(TString("abs(vf3;")), first);
  EXPECT_EQ(table->getUniqueId(), id);
  EXPECT_EQ(Level0Size(), entries + 1);
}

// The counter advances for a declaration that level 0 refuses because it
// already holds the name; the held symbol stays.
TEST_F(BuiltinFunctionLazy, HeldNameKeepsItsSymbolButTakesAnId) {
  Compile(EShLangFragment, 100);
  const TSymbol* held = table->find(TString("acos(vf3;"));
  ASSERT_NE(held, nullptr);
  const int id = table->getUniqueId();
  const size_t entries = Level0Size();
  // The request is not in level 0, so the library runs and selects acos(vf3; again. An id is taken
  // before level 0 turns the duplicate down, which leaves a gap in the numbering.
  EXPECT_EQ(table->find(TString("acos(vi3;")), nullptr);
  EXPECT_EQ(table->getUniqueId(), id + 1);
  // Index 1 with size 3 and float is acos(vf3; once more, without the decoding step. The result is
  // true even though nothing was entered, so it must not be read as a count of new entries.
  EXPECT_TRUE(table->initStandardFunction(1, 3, 0, EbtFloat, EbtVoid));
  EXPECT_EQ(table->getUniqueId(), id + 2);
  EXPECT_EQ(Level0Size(), entries);
  EXPECT_EQ(InLevel0("acos(vf3;"), held);
  EXPECT_EQ(held->getUniqueId(), id);
}

// Whoever looks a name up reaches the library: a user's prototype of a
// standard function finds the standard overload, as a built-in.
TEST_F(BuiltinFunctionLazy, PrototypeLookupFindsTheStandardOverload) {
  Compile(EShLangFragment, 100);
  // Both flags start with the opposite of what is expected, so the checks fail if find does not
  // write them. The scope differs because the symbol lies in level 0 while the global level is the
  // current one.
  bool builtIn = false;
  bool sameScope = true;
  TSymbol* sin = table->find(TString("sin(f1;"), &builtIn, &sameScope);
  ASSERT_NE(sin, nullptr);
  EXPECT_TRUE(builtIn);
  EXPECT_FALSE(sameScope);
  EXPECT_EQ(sin, InLevel0("sin(f1;"));
  EXPECT_EQ(static_cast<TFunction*>(sin)->getBuiltInOp(), EOpSin);
}

// The lookup happens two scopes below the global level. Were the overload entered in the current
// level, it would be lost when that scope is popped, and it would not be reported as a built-in.
TEST_F(BuiltinFunctionLazy, DeclarationsGoToLevel0AtAnyDepth) {
  Compile(EShLangFragment, 100);
  table->push();
  table->push();
  bool builtIn = false;
  const TFunction* dot = Resolve("dot", {Vec(EbtFloat, 2), Vec(EbtFloat, 2)}, &builtIn);
  ASSERT_NE(dot, nullptr);
  EXPECT_TRUE(builtIn);
  EXPECT_EQ(dot, InLevel0("dot(vf2;vf2;"));
  // Level 1 is the global level. It and the innermost scope must stay empty, since a declaration
  // made by the library belongs to neither.
  EXPECT_TRUE(table->getInnermostLevel()->entries().empty());
  EXPECT_TRUE(table->getLevel(1)->entries().empty());
}

// A name the pool cannot supply gives the declaration up.
TEST_F(BuiltinFunctionLazy, DeclarationWithoutNameIsGivenUp) {
  Compile(EShLangFragment, 100);
  const size_t entries = Level0Size();
  const int id = table->getUniqueId();
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  // The request is made while the pool still has memory and before the mark is pushed, so it stays
  // valid after the pop and can be looked up again at the end.
  const TString request("abs(vf3;");
  pool.push();      // the next allocation needs a page ...
  pool.flushMem();  // ... and no free page is left to take
  vxtest::LogCapture log;
  // Makes the next allocation fail; the call with 0 below switches this off again before the
  // checks and the final lookup need memory.
  pvx::FailNthAllocation(1);
  EXPECT_FALSE(table->addBuiltin(request));
  pvx::FailNthAllocation(0);
  EXPECT_EQ(Level0Size(), entries);
  // The name is obtained before an id is taken, so a declaration that is given up leaves no gap in
  // the ids, unlike one that level 0 refuses as a duplicate.
  EXPECT_EQ(table->getUniqueId(), id);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().message, "Could not allocate pool memory for a TString");
  pool.pop();
  // With memory the same request is declared.
  EXPECT_NE(table->find(request), nullptr);
}

// --- The table ---------------------------------------------------------------

struct Expected {
  const char* mangled;  // the declaration; null when nothing is declared
  // Compared as a plain number with getBuiltInOp, so inserting an operator ahead of these in the
  // enumeration makes rows fail. Overloads may share one: atan has 60 with one argument and with
  // two, while mix has 86 with a float last argument and 87 with a bool one.
  int op;
  TType result;
  const char* params;      // names
  const char* qualifiers;  // "i" in, "o" out, per parameter
};

struct TableCase {
  int version;
  const char* name;
  // The lookup name is mangled from these types, so a row may ask for a signature that the library
  // does not offer.
  std::vector<TType> args;
  Expected expected;
};

// Joins the parameter names in order with single spaces, for example "x minVal maxVal" for clamp.
std::string Names(const TFunction& f) {
  std::string out;
  for (int i = 0; i < f.getParamCount(); ++i) {
    if (i > 0) out += ' ';
    out += f.getParam(i).name->c_str();
  }
  return out;
}
// Gives one letter per parameter, so modf with its out parameter yields "io". A qualifier other
// than in or out becomes a question mark, which matches no expected string.
std::string Qualifiers(const TFunction& f) {
  std::string out;
  for (int i = 0; i < f.getParamCount(); ++i) {
    const TQualifier q = f.getParam(i).type->getQualifier();
    out += q == EvqIn ? 'i' : q == EvqOut ? 'o' : '?';
  }
  return out;
}

class BuiltinFunctionTable : public BuiltinFunctionTest {
 protected:
  // Runs one row against a table of its own. The lookup through find makes the library declare the
  // overload, and the row then compares the whole signature: names, operator, qualifiers and
  // result. With a shared table, an overload declared for an earlier row could answer a later one.
  void Check(const TableCase& c) {
    TFunction* call = Call(c.name, c.args);
    SCOPED_TRACE(::testing::Message() << c.version << " " << call->getMangledName());
    // An inner mark releases the table of this row at the pop, so the long case list does not pile
    // up one table per row until TearDown. The call above lies outside the mark.
    GetGlobalPoolAllocator().push();
    Compile(EShLangFragment, c.version);
    const size_t entries = Level0Size();
    TSymbol* s = table->find(call->getMangledName());
    // A miss alone is not enough for a refusal, because a library that declared a different
    // overload would miss as well. The unchanged entry count rules that out.
    if (c.expected.mangled == nullptr) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(Level0Size(), entries);
      GetGlobalPoolAllocator().pop();
      return;
    }
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->isFunction());
    const TFunction& f = *static_cast<const TFunction*>(s);
    EXPECT_EQ(f.getMangledName(), c.expected.mangled);
    EXPECT_EQ(f.getName(), c.name);
    EXPECT_EQ(f.getBuiltInOp(), c.expected.op);
    EXPECT_EQ(Names(f), c.expected.params);
    EXPECT_EQ(Qualifiers(f), c.expected.qualifiers);
    EXPECT_EQ(f.getExtensionMask(), 0u);
    EXPECT_FALSE(f.isDefined());
    const TType& r = f.getReturnType();
    EXPECT_EQ(r.getBasicType(), c.expected.result.getBasicType());
    EXPECT_EQ(r.getNominalSize(), c.expected.result.getNominalSize());
    EXPECT_EQ(r.isMatrix(), c.expected.result.isMatrix());
    EXPECT_EQ(r.getColumnSize(), c.expected.result.getColumnSize());
    EXPECT_EQ(r.getQualifier(), EvqTemporary);
    // Compile is given no precision record here, so the result must come out without a precision.
    // The settings are tested separately below.
    EXPECT_EQ(r.getPrecision(), EbpUndefined);
    EXPECT_FALSE(r.isArray());
    GetGlobalPoolAllocator().pop();
  }
};

// Only the null name counts: Check returns for it before reading the other members.
const Expected kNothing = {nullptr, 0, TType(EbtVoid), "", ""};

// Covers which argument shapes are accepted. Where a trailing scalar is allowed it stands beside a
// vector of any size, as in mix(vf3;vf3;f1;, while a last vector has to match the first, so vf3
// with vb2 declares nothing. Some functions are stricter: refract wants a scalar at the end, and
// modf refuses one.
TEST_F(BuiltinFunctionTable, OverloadsByArguments) {
  const TType f1 = Scalar(EbtFloat), v2 = Vec(EbtFloat, 2), v3 = Vec(EbtFloat, 3), v4 = Vec(EbtFloat, 4);
  const TType b1 = Scalar(EbtBool), bv2 = Vec(EbtBool, 2), bv3 = Vec(EbtBool, 3), bv4 = Vec(EbtBool, 4);
  const TType i1 = Scalar(EbtInt), iv2 = Vec(EbtInt, 2), iv3 = Vec(EbtInt, 3), iv4 = Vec(EbtInt, 4);
  const TType u1 = Scalar(EbtUInt), uv3 = Vec(EbtUInt, 3);
  // For matrix results, mind the order of columns and rows: outerProduct of a 2-vector and a
  // 3-vector has 3 columns, from the second argument, and 2 rows, from the first. transpose turns
  // mf2x3 into Mat(3, 2). determinant and inverse refuse matrices that are not square. The version
  // matters for some rows: intBitsToFloat(vi2; is declared for 300 and refused for 100, whereas
  // floatBitsToUint(vf4; is declared for 100 as well.
  const TableCase cases[] = {
      {100, "clamp", {v3, f1, f1}, {"clamp(vf3;f1;f1;", 85, v3, "x minVal maxVal", "iii"}},
      {100, "clamp", {iv2, iv2, iv2}, {"clamp(vi2;vi2;vi2;", 85, iv2, "x minVal maxVal", "iii"}},
      {100, "mix", {v3, v3, f1}, {"mix(vf3;vf3;f1;", 86, v3, "x y a", "iii"}},
      {100, "mix", {v3, v3, bv3}, {"mix(vf3;vf3;vb3;", 87, v3, "x y a", "iii"}},
      {100, "mix", {v3, v3, bv2}, kNothing},
      {100, "step", {f1, v4}, {"step(f1;vf4;", 88, v4, "edge x", "ii"}},
      {100, "step", {v2, v4}, kNothing},
      {100, "smoothstep", {f1, f1, v2}, {"smoothstep(f1;f1;vf2;", 89, v2, "edge0 edge1 x", "iii"}},
      {100, "refract", {v3, v3, f1}, {"refract(vf3;vf3;f1;", 107, v3, "I N eta", "iii"}},
      {100, "refract", {v3, v3, v3}, kNothing},
      {100, "outerProduct", {v2, v3}, {"outerProduct(vf2;vf3;", 109, Mat(3, 2), "x y", "ii"}},
      {100, "transpose", {Mat(2, 3)}, {"transpose(mf2x3;", 110, Mat(3, 2), "x", "i"}},
      {100, "determinant", {Mat(2, 3)}, kNothing},
      {100, "inverse", {Mat(2, 3)}, kNothing},
      {100, "determinant", {Mat(3, 3)}, {"determinant(mf3x3;", 111, f1, "x", "i"}},
      {100, "inverse", {Mat(4, 4)}, {"inverse(mf4x4;", 112, Mat(4, 4), "x", "i"}},
      {100, "matrixCompMult", {Mat(2, 3), Mat(2, 3)}, {"matrixCompMult(mf2x3;mf2x3;", 25, Mat(2, 3), "x y", "ii"}},
      {100, "intBitsToFloat", {iv2}, kNothing},
      {300, "intBitsToFloat", {iv2}, {"intBitsToFloat(vi2;", 92, v2, "value", "i"}},
      {100, "uintBitsToFloat", {uv3}, kNothing},
      {300, "uintBitsToFloat", {uv3}, {"uintBitsToFloat(vu3;", 93, v3, "value", "i"}},
      {100, "floatBitsToUint", {v4}, {"floatBitsToUint(vf4;", 91, Vec(EbtUInt, 4), "value", "i"}},
      {100, "modf", {v3, v3}, {"modf(vf3;vf3;", 115, v3, "x y", "io"}},
      {100, "modf", {v3, f1}, kNothing},
      {100, "all", {b1}, kNothing},
      {100, "all", {bv3}, {"all(vb3;", 121, b1, "x", "i"}},
      {100, "any", {bv2}, {"any(vb2;", 120, b1, "x", "i"}},
      {100, "not", {bv4}, {"not(vb4;", 7, bv4, "x", "i"}},
      {100, "atan", {f1}, {"atan(f1;", 60, f1, "y_over_x", "i"}},
      {100, "atan", {v2, v2}, {"atan(vf2;vf2;", 60, v2, "y x", "ii"}},
      {100, "abs", {iv2}, {"abs(vi2;", 74, iv2, "x", "i"}},
      {100, "abs", {bv2}, kNothing},
      {300, "abs", {u1}, kNothing},
      {100, "sign", {iv3}, {"sign(vi3;", 75, iv3, "x", "i"}},
      {100, "max", {bv2, bv2}, {"max(vb2;vb2;", 84, bv2, "x y", "ii"}},
      {100, "min", {v4, f1}, {"min(vf4;f1;", 83, v4, "x y", "ii"}},
      {100, "mod", {v4, f1}, {"mod(vf4;f1;", 82, v4, "x y", "ii"}},
      {100, "equal", {bv2, bv2}, {"equal(vb2;vb2;", 34, bv2, "x y", "ii"}},
      {100, "notEqual", {iv4, iv4}, {"notEqual(vi4;vi4;", 35, bv4, "x y", "ii"}},
      {100, "lessThan", {bv2, bv2}, kNothing},
      {300, "lessThan", {uv3, uv3}, {"lessThan(vu3;vu3;", 36, bv3, "x y", "ii"}},
      {100, "lessThanEqual", {v2, v2}, {"lessThanEqual(vf2;vf2;", 38, bv2, "x y", "ii"}},
      {100, "greaterThan", {iv3, iv3}, {"greaterThan(vi3;vi3;", 37, bv3, "x y", "ii"}},
      {100, "greaterThanEqual", {iv4, iv4}, {"greaterThanEqual(vi4;vi4;", 39, bv4, "x y", "ii"}},
      {100, "equal", {f1, f1}, kNothing},
      {100, "length", {v3}, {"length(vf3;", 100, f1, "x", "i"}},
      {100, "distance", {v2, v2}, {"distance(vf2;vf2;", 101, f1, "p0 p1", "ii"}},
      {100, "dot", {v4, v4}, {"dot(vf4;vf4;", 102, f1, "x y", "ii"}},
      {100, "cross", {v3, v3}, {"cross(vf3;vf3;", 103, v3, "x y", "ii"}},
      {100, "cross", {v2, v2}, kNothing},
      {100, "faceforward", {v3, v3, v3}, {"faceforward(vf3;vf3;vf3;", 105, v3, "N I Nref", "iii"}},
      {100, "reflect", {v2, v2}, {"reflect(vf2;vf2;", 106, v2, "I N", "ii"}},
      {100, "normalize", {v3}, {"normalize(vf3;", 104, v3, "x", "i"}},
      {100, "pow", {v3, v3}, {"pow(vf3;vf3;", 67, v3, "x y", "ii"}},
      {100, "exp2", {v2}, {"exp2(vf2;", 70, v2, "x", "i"}},
      {100, "log2", {f1}, {"log2(f1;", 71, f1, "x", "i"}},
      {100, "inversesqrt", {v4}, {"inversesqrt(vf4;", 73, v4, "x", "i"}},
      {100, "radians", {f1}, {"radians(f1;", 53, f1, "degrees", "i"}},
      {100, "degrees", {v2}, {"degrees(vf2;", 54, v2, "radians", "i"}},
      {100, "trunc", {v2}, {"trunc(vf2;", 77, v2, "x", "i"}},
      {100, "roundEven", {v3}, {"roundEven(vf3;", 79, v3, "x", "i"}},
      {100, "isnan", {v2}, {"isnan(vf2;", 113, bv2, "x", "i"}},
      {100, "isinf", {f1}, {"isinf(f1;", 114, b1, "x", "i"}},
      {100, "packHalf2x16", {v2}, {"packHalf2x16(vf2;", 98, u1, "v", "i"}},
      {300, "packUnorm2x16", {v2}, {"packUnorm2x16(vf2;", 96, u1, "v", "i"}},
      {300, "packSnorm2x16", {v3}, kNothing},
      {300, "unpackHalf2x16", {u1}, {"unpackHalf2x16(u1;", 99, v2, "p", "i"}},
      {300, "unpackSnorm2x16", {u1}, {"unpackSnorm2x16(u1;", 95, v2, "p", "i"}},
      {300, "unpackUnorm2x16", {i1}, kNothing},
  };
  for (const TableCase& c : cases) Check(c);
}

TEST_F(BuiltinFunctionTable, OuterProductDescribesItsMatrix) {
  Compile(EShLangFragment, 100);
  const TFunction* f = Resolve("outerProduct", {Vec(EbtFloat, 2), Vec(EbtFloat, 3)});
  ASSERT_NE(f, nullptr);
  // The description puts columns before rows, so arguments of sizes 2 and 3 read as 3X2.
  EXPECT_NE(f->getReturnType().getCompleteString().find("3X2 matrix of float"), TString::npos)
      << f->getReturnType().getCompleteString();
}

// Calls initStandardFunction directly to reach both ends of its index range. 70 is the last valid
// index. The totals at the end grow by exactly one entry and one id, so the refused calls for 71
// and -1 used up neither.
TEST_F(BuiltinFunctionTable, IndexOutOfRangeDeclaresNothing) {
  Compile(EShLangFragment, 300);
  const size_t entries = Level0Size();
  const int id = table->getUniqueId();
  EXPECT_FALSE(table->initStandardFunction(71, 1, 0, EbtFloat, EbtFloat));
  EXPECT_FALSE(table->initStandardFunction(-1, 1, 0, EbtFloat, EbtFloat));
  EXPECT_TRUE(table->initStandardFunction(70, 1, 0, EbtUInt, EbtUInt));
  EXPECT_EQ(Level0Size(), entries + 1);
  EXPECT_EQ(table->getUniqueId(), id + 1);
}

// --- Precision ---------------------------------------------------------------

enum Mask { kTrigonometry, kCommon, kGeometric, kExponential, kMatrix };

// Writes one mask and leaves the others as the record was constructed, so a row can tell whether a
// function listens to that mask only. The switch has a case for each enumerator and needs no
// default.
void SetMask(ShBuiltinFunctionPrecision& p, Mask mask, uint32_t bits) {
  switch (mask) {
    case kTrigonometry: p.trigonometryMask = bits; break;
    case kCommon: p.commonMask = bits; break;
    case kGeometric: p.geometricMask = bits; break;
    case kExponential: p.exponentialMask = bits; break;
    case kMatrix: p.matrixMask = bits; break;
  }
}

using BuiltinFunctionPrecision = BuiltinFunctionTest;

// A bit number has meaning only together with its mask: bit 3 makes determinant high in the matrix
// mask and does nothing for it in the common mask. Rows with high set to false hold either a
// neighbouring bit or the right bit in a wrong mask. One bit may serve several functions, as 19
// does for packSnorm2x16 and packUnorm2x16.
TEST_F(BuiltinFunctionPrecision, MaskBitsMakeTheirFunctionsHigh) {
  const TType f1 = Scalar(EbtFloat), v2 = Vec(EbtFloat, 2), v3 = Vec(EbtFloat, 3), v4 = Vec(EbtFloat, 4);
  const struct {
    Mask mask;
    int bit;
    const char* name;
    std::vector<TType> args;
    bool high;
  } cases[] = {
      {kCommon, 0, "abs", {v4}, true},
      {kCommon, 1, "abs", {v4}, false},
      {kTrigonometry, 0, "abs", {v4}, false},  // the bit of another mask
      {kTrigonometry, 6, "acos", {v2}, true},
      {kTrigonometry, 6, "asin", {v2}, false},
      {kGeometric, 2, "dot", {v3, v3}, true},
      {kExponential, 0, "pow", {v3, v3}, true},
      {kExponential, 0, "dot", {v3, v3}, false},
      {kMatrix, 3, "determinant", {Mat(2, 2)}, true},
      {kCommon, 3, "determinant", {Mat(2, 2)}, false},
      {kMatrix, 2, "transpose", {Mat(3, 2)}, true},
      {kCommon, 19, "packSnorm2x16", {v2}, true},
      {kCommon, 19, "packUnorm2x16", {v2}, true},
      {kCommon, 25, "isinf", {v3}, true},  // also the bool result
      {kCommon, 27, "modf", {v2, v2}, true},
      {kCommon, 9, "mix", {v2, v2, f1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " mask " << c.mask << " bit " << c.bit);
    GetGlobalPoolAllocator().push();
    // The record has to live past the find below and not just past Compile, because the function
    // is declared only when it is looked up.
    ShBuiltinFunctionPrecision precision;
    SetMask(precision, c.mask, 1u << c.bit);
    Compile(EShLangFragment, 300, &precision);
    TFunction* call = Call(c.name, c.args);
    TSymbol* s = table->find(call->getMangledName());
    ASSERT_NE(s, nullptr);
    const TFunction& f = *static_cast<const TFunction*>(s);
    // One bit governs the whole signature: the result and the parameters are either high together
    // or unset together, including the out parameter of modf.
    const TPrecision expected = c.high ? EbpHigh : EbpUndefined;
    EXPECT_EQ(f.getReturnType().getPrecision(), expected);
    // The setting goes into the precision itself; the separate default precision of the type stays
    // untouched even when the bit is set.
    EXPECT_EQ(f.getReturnType().getDefPrecision(), EbpUndefined);
    for (int i = 0; i < f.getParamCount(); ++i) {
      EXPECT_EQ(f.getParam(i).type->getPrecision(), expected) << i;
      EXPECT_EQ(f.getParam(i).type->getDefPrecision(), EbpUndefined) << i;
    }
    GetGlobalPoolAllocator().pop();
  }
}

// Functions without a bit never change, and bits without a function change
// nothing.
TEST_F(BuiltinFunctionPrecision, UnassignedBitsAndFunctionsStayUnset) {
  // Checked with the bits of all five masks set, so a precision found on one of these means that
  // some bit has been assigned to it.
  const char* noBit[] = {"normalize(vf3;", "all(vb2;", "any(vb3;", "not(vb4;", "equal(vi2;vi2;", "notEqual(vb2;vb2;",
                         "lessThan(vf3;vf3;", "lessThanEqual(vi4;vi4;", "greaterThan(vu2;vu2;",
                         "greaterThanEqual(vf2;vf2;"};
  // Functions from the common group, checked with only the unassigned bits of that mask set. That
  // would expose a bit lookup that is off by some positions.
  const char* common[] = {"abs(vf4;", "mix(vf2;vf2;f1;", "packSnorm2x16(vf2;", "packHalf2x16(vf2;",
                          "unpackHalf2x16(u1;", "clamp(f1;f1;f1;", "isnan(vf2;"};
  // The first row sets everything. The second sets only common bits 21 and 28 to 31, which
  // together make 0xf0200000, and clears the other four masks.
  const struct {
    uint32_t all;
    uint32_t commonBits;
    const std::vector<const char*> names;
  } cases[] = {
      {0xffffffffu, 0xffffffffu, std::vector<const char*>(std::begin(noBit), std::end(noBit))},
      {0, 1u << 21 | 0xf0000000u, std::vector<const char*>(std::begin(common), std::end(common))},
  };
  for (const auto& c : cases) {
    GetGlobalPoolAllocator().push();
    ShBuiltinFunctionPrecision precision;
    precision.trigonometryMask = precision.geometricMask = precision.exponentialMask = precision.matrixMask = c.all;
    precision.commonMask = c.commonBits;
    Compile(EShLangFragment, 300, &precision);
    // The names of a row can share one table because they are distinct functions, so none is
    // answered by the declaration made for another.
    for (const char* name : c.names) {
      SCOPED_TRACE(name);
      TSymbol* s = table->find(TString(name));
      ASSERT_NE(s, nullptr);
      const TFunction& f = *static_cast<const TFunction*>(s);
      EXPECT_EQ(f.getReturnType().getPrecision(), EbpUndefined);
      for (int i = 0; i < f.getParamCount(); ++i) EXPECT_EQ(f.getParam(i).type->getPrecision(), EbpUndefined);
    }
    GetGlobalPoolAllocator().pop();
  }
}

// A null record is a valid setting and must act like one without any bits. abs is a telling
// choice, since bit 0 of the common mask does make it high when a record is present.
TEST_F(BuiltinFunctionPrecision, NoRecordMeansNoPrecision) {
  Compile(EShLangFragment, 300, nullptr);
  const TFunction* abs = Resolve("abs", {Vec(EbtFloat, 4)});
  ASSERT_NE(abs, nullptr);
  EXPECT_EQ(abs->getReturnType().getPrecision(), EbpUndefined);
  EXPECT_EQ(abs->getParam(0).type->getPrecision(), EbpUndefined);
}

}  // namespace
}  // namespace builtintest
