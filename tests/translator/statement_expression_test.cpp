// Division, the logical operators and the depth limit, increments, the
// structure and array constructor, indexing and swizzles and the matrix
// compound assignments, on hand-made nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::ILStatementView;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

// Builds small operator trees by hand, translates them and checks the result in two ways: the
// written IL as a token pattern or opcode list, and the values it yields when the evaluator runs
// it. Checks by value matter where a wrong operand order or rounding would still give the expected
// opcodes.
class TranslatorStatementExpressions : public vxtest::TranslatorNodeTest {
 protected:
  // No parser works out types here, so the caller passes the result type; the cases depend on it,
  // for instance to choose signed or unsigned division.
  static TIntermBinary* Bin(TOperator op, TIntermTyped* l, TIntermTyped* r, const TType& type) {
    TIntermBinary* b = new TIntermBinary(op);
    b->setLeft(l);
    b->setRight(r);
    b->setType(type);
    return b;
  }
  // The type comes in by value, so marking it as an array leaves the caller's own type as it was.
  // Array(Mat(2, 3), 3) is three mat2x3 elements.
  static TType Array(TType t, int size) {
    t.setArray(true);
    t.setArraySize(size);
    return t;
  }
  // A swizzle of the given component numbers.
  static TIntermBinary* Swizzle(TIntermTyped* v, std::initializer_list<float> fields, const TType& type) {
    // The right side of a swizzle is a sequence of constant nodes, one for each selected component
    // and counted from x = 0, so {2, 0} stands for .zx.
    TIntermAggregate* seq = new TIntermAggregate(EOpSequence);
    for (float f : fields) seq->getSequence().push_back(Const({f}));
    TIntermBinary* b = new TIntermBinary(EOpVectorSwizzle);
    b->setLeft(v);
    b->setRight(seq);
    b->setType(type);
    return b;
  }
  // The IL id of the latest Symbol of the variable's name.
  uint32_t IdOf(const char* name) {
    // Searched from the back because tests that loop over operators use the same variable names
    // again after NewFunction, and an older Symbol of that name may come earlier in the list.
    const std::vector<Symbol*>& owned = tr().GetOwnedSymbols();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      if ((*it)->GetName() == name) return (*it)->GetILID();
    }
    // A non-fatal failure, so the caller goes on with id 0; the message names the variable that
    // had no Symbol.
    ADD_FAILURE() << "no Symbol " << name;
    return 0;
  }
  // The list covers the function's whole code. Tests that call Run twice in a row compare it with
  // the second tree alone, so they count on Run not keeping the first tree's code.
  std::vector<uint32_t> Opcodes() {
    std::vector<ILStatementView> s;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
    std::vector<uint32_t> ops;
    for (const ILStatementView& v : s) ops.push_back(v.opcode);
    return ops;
  }
  // Runs the literal definitions together with the code, since the instructions read their
  // constants from there. A failure is recorded here already, so callers need only stop on false
  // and do not repeat it for hundreds of inputs.
  bool Eval(vxtest::ILEvaluator& eval) {
    std::string error;
    const bool ok = eval.Run(fn().literalCode, fn().code, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

// Dividends and divisors with |a| < 2^22 and b != 0, with the worked cases.
std::vector<std::pair<int, int>> DivisionCases() {
  // 4194303 is 2^22 - 1, the largest magnitude covered. 4194302 / 4194303 is the hard case: the
  // quotient lies just below 1 and must still truncate to 0. {6, 3} and {9, 3} are exact quotients
  // that must not drop to 1 or 2.
  std::vector<std::pair<int, int>> cases = {{7, 2}, {-7, 2}, {6, 3}, {9, 3}, {1, 3}, {0, 5}, {-6, 3}, {7, -2},
                                            {4194303, 1}, {-4194303, 4194303}, {4194302, 4194303}, {5, 5}};
  // The fixed seed gives the same pairs in each run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the shift drops the low bits, which vary least in such a
  // generator.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 400; ++i) {
    // The remainder runs from 0 to 8388606, so a covers -4194303 to 4194303, both ends included.
    // The generator yields 24 bits, enough to reach that whole range.
    const int a = static_cast<int>(next() % (2u * 4194303u + 1u)) - 4194303;
    int b = static_cast<int>(next() % 2001u) - 1000;
    // Small divisors from -1000 to 1000 give mostly large quotients; every fourth pair takes its
    // divisor from the full range instead, where quotients are mostly near zero.
    if (i % 4 == 0) b = static_cast<int>(next() % (2u * 4194303u + 1u)) - 4194303;
    // The tests work out the expected values with C++ / and %, which are undefined for a zero
    // divisor.
    if (b == 0) b = 1;
    cases.push_back({a, b});
  }
  return cases;
}

TEST_F(TranslatorStatementExpressions, FloatDivisionAndDivideAssign) {
  const TType f = Ty(EbtFloat);
  // Registers are handed out in order of first use: a gets 8192, b 8193 and the quotient a new
  // one, 8194.
  Operand q = Run(Bin(EOpDiv, Var(1, "a", f), Var(2, "b", f), f));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DIV, 3)
                                      .Dst(Named(kTemp, "q"), "x___")
                                      .Src(Pinned(kTemp, 8192), "xxxx")
                                      .Src(Pinned(kTemp, 8193), "xxxx")}));
  EXPECT_EQ(q.symbol->GetILID(), 8194u);

  // The variables keep their registers from the first Run. The quotient goes straight into a's
  // register and the operand left behind is a itself, with no extra temporary or move.
  Operand a = Run(Bin(EOpDivAssign, Var(1, "a", f), Var(2, "b", f), f));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DIV, 3)
                                      .Dst(Pinned(kTemp, 8192), "x___")
                                      .Src(Pinned(kTemp, 8192), "xxxx")
                                      .Src(Pinned(kTemp, 8193), "xxxx")}));
  EXPECT_EQ(a.symbol->GetILID(), 8192u);
}

TEST_F(TranslatorStatementExpressions, IntegerDivisionEmulationTruncatesTowardZero) {
  const TType i = Ty(EbtInt);
  // Both forms must give the same four opcodes, so the assignment has no separate move after the
  // truncation.
  for (TOperator op : {EOpDiv, EOpDivAssign}) {
    SCOPED_TRACE(op == EOpDiv ? "i / j" : "i /= j");
    NewFunction();
    Operand q = Run(Bin(op, Var(1, "i", i), Var(2, "j", i), i));
    EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_SGN, IL_OP_MAD, IL_OP_DIV, IL_OP_TRC}));
    ASSERT_NE(q.symbol, nullptr);
    for (const auto& [a, b] : DivisionCases()) {
      vxtest::ILEvaluator eval;
      eval.Set(kTemp, IdOf("i"), static_cast<float>(a));
      eval.Set(kTemp, IdOf("j"), static_cast<float>(b));
      // Leaves only the loop over the inputs; the other operator is still tried.
      if (!Eval(eval)) break;
      // C++ division also truncates toward zero: -7 / 2 is -3, where rounding down would give -4.
      // Exact comparison works because a float holds integers of this size without loss.
      ASSERT_EQ(eval.Get(kTemp, q.symbol->GetILID(), 0), static_cast<float>(a / b)) << a << " / " << b;
    }
  }
}

// The remainder of emulated integers is that of the truncating division
// above, a % b == a - b * (a / b), so it keeps the dividend's sign, over the
// division's own cases: -7 % 3 = -1, 7 % -2 = 1, -7 % -2 = -1, -6 % 3 = 0.
TEST_F(TranslatorStatementExpressions, IntegerRemainderEmulationIsThatOfTheTruncatingDivision) {
  const TType i = Ty(EbtInt);
  struct Worked {
    int a, b, remainder;
  };
  // These remainders are written out as numbers, so the sign rule is checked without leaning on
  // the C++ operator that supplies the other cases.
  const Worked worked[] = {{-7, 3, -1}, {7, -2, 1}, {-7, -2, -1}, {-6, 3, 0}, {7, 2, 1}, {-7, 2, -1}};
  std::vector<Worked> cases(std::begin(worked), std::end(worked));
  for (const auto& [a, b] : DivisionCases()) cases.push_back({a, b, a % b});
  for (TOperator op : {EOpMod, EOpModAssign}) {
    SCOPED_TRACE(op == EOpMod ? "i % j" : "i %= j");
    NewFunction();
    Operand m = Run(Bin(op, Var(1, "i", i), Var(2, "j", i), i));
    // The opcodes are left open here; only the values are fixed, so the remainder may be computed
    // in another way as long as these hold.
    ASSERT_NE(m.symbol, nullptr);
    for (const Worked& c : cases) {
      vxtest::ILEvaluator eval;
      eval.Set(kTemp, IdOf("i"), static_cast<float>(c.a));
      eval.Set(kTemp, IdOf("j"), static_cast<float>(c.b));
      if (!Eval(eval)) break;
      // A result of -0.0 passes where 0 is expected, as for -6 % 3, because the two compare equal
      // as floats.
      ASSERT_EQ(eval.Get(kTemp, m.symbol->GetILID(), 0), static_cast<float>(c.remainder)) << c.a << " % " << c.b;
    }
  }
}

TEST_F(TranslatorStatementExpressions, IntegerDivisionWithIntegerOperations) {
  // Builds the translator anew with integer operations on. Division is then a single native
  // instruction, and the operand type picks the signed or the unsigned one.
  Make(EShLangVertex, 300, true);
  const TType i = Ty(EbtInt);
  const TType u = Ty(EbtUInt);
  Run(Bin(EOpDiv, Var(1, "i", i), Var(2, "j", i), i));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_DIV}));
  Run(Bin(EOpDiv, Var(3, "u", u), Var(4, "v", u), u));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_U_DIV}));

  // a[k++] /= j: the left side, with its increment, is translated once.
  const TType arr = Array(Ty(EbtInt), 4);
  TIntermBinary* element = Bin(EOpIndexIndirect, Var(5, "a", arr), Un(EOpPostIncrement, Var(6, "k", i), i), i);
  Run(Bin(EOpDivAssign, element, Var(7, "j", i), i));
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  // k++ is the iadd k <- (1, 1, 1, 1), k.
  int increments = 0;
  int divisions = 0;
  for (const ILStatementView& v : s) {
    divisions += v.opcode == IL_OP_I_DIV;
    // Requiring k as both second source and destination tells k++ apart from other integer adds,
    // such as those that might compute the element's address. Translating the left side once to
    // read and again to write would count two.
    increments += v.opcode == IL_OP_I_ADD && v.srcs.size() == 2 && v.srcs[1].number == IdOf("k") &&
                  v.dst.number == IdOf("k");
  }
  EXPECT_EQ(divisions, 1);
  EXPECT_EQ(increments, 1);
  // The write-back into a[k] (an int move is written as a same-type
  // conversion), through the index register.
  EXPECT_EQ(s.back().dst.relMode, 2u);
}

TEST_F(TranslatorStatementExpressions, IntegerDivideCodeByItself) {
  SymbolType type = Type(SD_SCALAR, EbpHigh, EbtInt);
  Symbol* a = Sym(type, SF_TEMP, 8000);
  Symbol* b = Sym(type, SF_TEMP, 8001);
  // 0x249 is 1 | 1 << 3 | 1 << 6 | 1 << 9: selector x in each of the four three-bit places, the
  // "xxxx" of the patterns above. Two operands go onto the stack and exactly one must remain.
  tr().Push(Op(b, 0x249));
  tr().Push(Op(a, 0x249));
  tr().AddIntegerDivideCode(type);
  // The type must still say int after the call, and so must the quotient, although the division
  // between the conversions is done in float.
  EXPECT_EQ(type.basicType, static_cast<uint32_t>(EbtInt));
  EXPECT_EQ(tr().StackDepth(), 1u);
  const Operand q = tr().Pop();
  EXPECT_EQ(q.symbol->GetBasicType(), static_cast<uint32_t>(EbtInt));
  // One conversion for each operand, then the sgn, mad, div of the emulation; the closing
  // conversion back to int stands where the emulation has its trc.
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_CVT, IL_OP_CVT, IL_OP_SGN, IL_OP_MAD, IL_OP_DIV, IL_OP_CVT}));
}

TEST_F(TranslatorStatementExpressions, ShortCircuitOperatorsKeepTheRightSideInside) {
  const TType b = Ty(EbtBool);
  const TType f = Ty(EbtFloat);
  // The right operand is an assignment z = 1.0, so its effect shows.
  auto rightSide = [&]() { return Bin(EOpAssign, Var(3, "z", f), Const({1.0f}), f); };
  // The mov just before the inner ifc is the assignment z = 1.0. For || it must lie after the
  // else, for && directly inside the outer ifc; hoisted above the outer ifc, it would run whatever
  // a holds.
  struct Case {
    TOperator op;
    std::vector<uint32_t> opcodes;
  } cases[] = {
      {EOpLogicalOr,
       {IL_OP_MOV, IL_OP_IFC, IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV, IL_OP_IFC, IL_OP_MOV, IL_OP_ENDIF, IL_OP_ENDIF}},
      {EOpLogicalAnd, {IL_OP_MOV, IL_OP_IFC, IL_OP_MOV, IL_OP_IFC, IL_OP_MOV, IL_OP_ENDIF, IL_OP_ENDIF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op == EOpLogicalOr ? "||" : "&&");
    NewFunction();
    const Operand r = Run(Bin(c.op, Var(1, "a", b), rightSide(), b));
    EXPECT_EQ(Opcodes(), c.opcodes);
    // The node's type is bool, but the result is a float holding 0.0 or 1.0.
    EXPECT_EQ(r.symbol->GetBasicType(), static_cast<uint32_t>(EbtFloat));
    for (float a : {0.0f, 1.0f}) {
      vxtest::ILEvaluator eval;
      eval.Set(kTemp, IdOf("a"), a);
      // Starting z at 0 makes a later 1 proof that the right side ran.
      eval.Set(kTemp, IdOf("z"), 0.0f);
      if (!Eval(eval)) break;
      const bool rightRuns = c.op == EOpLogicalOr ? a == 0.0f : a == 1.0f;
      EXPECT_EQ(eval.Get(kTemp, IdOf("z"), 0), rightRuns ? 1.0f : 0.0f) << a;
      // The right operand has the value 1.0, so || gives 1 for both values of a, while && gives a
      // itself.
      EXPECT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 0), c.op == EOpLogicalOr || a == 1.0f ? 1.0f : 0.0f) << a;
    }
  }
}

TEST_F(TranslatorStatementExpressions, LogicalTruthTables) {
  const TType b = Ty(EbtBool);
  for (TOperator op : {EOpLogicalOr, EOpLogicalAnd, EOpLogicalXor}) {
    NewFunction();
    // Translated once and then evaluated for all four input pairs, each with a new evaluator so
    // that no register value carries over.
    const Operand r = Run(Bin(op, Var(1, "a", b), Var(2, "c", b), b));
    for (int a = 0; a < 2; ++a) {
      for (int c = 0; c < 2; ++c) {
        vxtest::ILEvaluator eval;
        eval.Set(kTemp, IdOf("a"), static_cast<float>(a));
        eval.Set(kTemp, IdOf("c"), static_cast<float>(c));
        if (!Eval(eval)) return;
        const bool want = op == EOpLogicalOr ? (a | c) : op == EOpLogicalAnd ? (a & c) : (a ^ c);
        EXPECT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 0), want ? 1.0f : 0.0f) << op << " " << a << " " << c;
      }
    }
  }
  // With integer operations on, ^^ is one ixor and || stays a float 0/1.
  Make(EShLangVertex, 300, true);
  Run(Bin(EOpLogicalXor, Var(1, "a", b), Var(2, "c", b), b));
  ASSERT_FALSE(fn().code.empty());
  // The opcode sits in the low 16 bits of an instruction's first token; the control bits above are
  // masked away.
  EXPECT_EQ(fn().code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_I_XOR));
  const Operand r = Run(Bin(EOpLogicalOr, Var(1, "a", b), Var(2, "c", b), b));
  EXPECT_EQ(r.symbol->GetBasicType(), static_cast<uint32_t>(EbtFloat));
}

TEST_F(TranslatorStatementExpressions, DepthLimitOfBinaryChains) {
  const TType f = Ty(EbtFloat);
  const TType b = Ty(EbtBool);
  // Builds a chain leaning to the left, ((x + x) + x) and so on, with one operator node fewer than
  // terms: 501 terms make 500 nodes. All leaves are the same variable.
  auto chain = [&](TOperator op, const TType& t, int terms) {
    TIntermTyped* e = Var(1, "x", t);
    for (int i = 1; i < terms; ++i) e = Bin(op, e, Var(1, "x", t), t);
    return e;
  };
  // 500 add nodes translate; 501 fail before any term is translated.
  Run(chain(EOpAdd, f, 501));
  EXPECT_TRUE(tr().Succeeded()) << Log();
  EXPECT_EQ(Opcodes().size(), 500u);
  Make(EShLangFragment, 0, false);
  Run(chain(EOpAdd, f, 502));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Running out of stack depth"), std::string::npos);
  // Only the top add, on the two placeholders.
  EXPECT_EQ(Opcodes().size(), 1u);

  struct Case {
    TOperator op;
    TType type;
  } cases[] = {{EOpAdd, f}, {EOpLogicalAnd, b}, {EOpEqual, b}, {EOpInclusiveOr, Ty(EbtInt)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Make(EShLangFragment, 0, false);
    // This chain is 99999 nodes deep. Recursing through all of it could exhaust the process's own
    // stack, so the limit has to stop the walk early, and for arithmetic, logical, comparison and
    // bitwise operators alike.
    Run(chain(c.op, c.type, 100000));
    EXPECT_FALSE(tr().Succeeded());
    EXPECT_NE(Log().find("Running out of stack depth"), std::string::npos);
  }
}

TEST_F(TranslatorStatementExpressions, IncrementsAndDecrements) {
  // Float: --x is one add of -1.0 into x; x++ leaves the old value.
  const TType f = Ty(EbtFloat);
  // A prefix operator needs no copy: the operand left behind is the variable's own register, which
  // already holds the new value.
  Operand x = Run(Un(EOpPreDecrement, Var(1, "x", f), f));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_ADD}));
  EXPECT_EQ(x.symbol->GetILID(), 8192u);
  {
    vxtest::ILEvaluator eval;
    eval.Set(kTemp, 8192, 2.5f);
    ASSERT_TRUE(Eval(eval));
    EXPECT_EQ(eval.Get(kTemp, 8192, 0), 1.5f);
  }
  // Integer operations off: an int increment stays float.
  const TType i = Ty(EbtInt);
  // A postfix operator first saves the old value with a mov and then adds, so i = 3 leaves 3 in
  // the saved copy and 4 in i. In the other order the copy would hold 4.
  Operand old = Run(Un(EOpPostIncrement, Var(2, "i", i), i));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV, IL_OP_ADD}));
  {
    vxtest::ILEvaluator eval;
    // x took register 8192 earlier in this test, so i is at 8193.
    eval.Set(kTemp, 8193, 3.0f);
    ASSERT_TRUE(Eval(eval));
    EXPECT_EQ(eval.Get(kTemp, old.symbol->GetILID(), 0), 3.0f);
    EXPECT_EQ(eval.Get(kTemp, 8193, 0), 4.0f);
  }

  // On: mov T <- i, iadd i <- (1, 1, 1, 1), i; T is left.
  Make(EShLangVertex, 300, true);
  old = Run(Un(EOpPostIncrement, Var(1, "i", i), i));
  // (An int move is written as a same-type conversion.)
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_CVT, 0x22).Dst(Pinned(kTemp, 8193), "x___").Src(Pinned(kTemp, 8192), "xxxx"),
                                  ExpectIL(IL_OP_I_ADD)
                                      .Dst(Pinned(kTemp, 8192), "x___")
                                      .Src(Named(IL_REGTYPE_CONST_FLOAT, "k"), "xxxx")
                                      .Src(Pinned(kTemp, 8192), "xxxx")}));
  EXPECT_EQ(old.symbol->GetILID(), 8193u);
  // Must be fatal, since the next check steps four words back from the end of the literals. An
  // integer 1 is the word 1; a float 1.0 would be 0x3F800000.
  ASSERT_EQ(fn().literalCode.size() >= 6, true);
  // The constant's four lanes hold the int 1.
  EXPECT_EQ(std::vector<uint32_t>(fn().literalCode.end() - 4, fn().literalCode.end()), std::vector<uint32_t>(4, 1u));
}

TEST_F(TranslatorStatementExpressions, ArrayConstructorMovesIntoConsecutiveRegisters) {
  const TType v2 = Ty(EbtFloat, 2);
  TIntermAggregate* a = Ctor(EOpConstructStruct, Array(v2, 3), {Var(1, "p", v2), Var(2, "q", v2), Var(3, "r", v2)});
  // The constructor is called directly and not through Run, so earlier code is cleared by hand and
  // the result popped by hand.
  fn().code.clear();
  tr().TraverseConstructStruct(a);
  ASSERT_EQ(tr().StackDepth(), 1u);
  const Operand r = tr().Pop();
  const uint32_t base = r.symbol->GetILID();
  // Each alias names one register of the result with the full selection.
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, base), "xyzw").Src(Named(kTemp, "p"), "xyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, base + 1), "xyzw").Src(Named(kTemp, "q"), "xyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, base + 2), "xyzw").Src(Named(kTemp, "r"), "xyyy")}));
}

TEST_F(TranslatorStatementExpressions, SwizzlesAndConstantVectorIndexes) {
  const TType v4 = Ty(EbtFloat, 4);
  struct Case {
    TIntermTyped* node;
    // Three bits for each place: 0 is no selector, 1 to 4 are x to w. So .zx is 3 | 1 << 3 = 11;
    // .y of that .zx resolves to x, which is 1; and index 5, past the end of a vec4, leaves 0.
    uint32_t selectors;
  } cases[] = {
      {Swizzle(Var(1, "v", v4), {2.0f, 0.0f}, Ty(EbtFloat, 2)), 3u | 1u << 3},
      {Swizzle(Swizzle(Var(1, "v", v4), {2.0f, 0.0f}, Ty(EbtFloat, 2)), {1.0f}, Ty(EbtFloat)), 1u},
      {Bin(EOpIndexDirect, Var(1, "v", v4), Const({2.0f}), Ty(EbtFloat)), 3u},
      {Bin(EOpIndexDirect, Var(1, "v", v4), Const({5.0f}), Ty(EbtFloat)), 0u},
      // More selectors than places: the first four count.
      {Swizzle(Var(1, "v", v4), {3.0f, 2.0f, 1.0f, 0.0f, 1.0f, 2.0f}, v4), 4u | 3u << 3 | 2u << 6 | 1u << 9},
  };
  for (const Case& c : cases) {
    const Operand r = Run(c.node);
    // Selecting components only changes the operand's swizzle, so no instruction may appear.
    EXPECT_TRUE(fn().code.empty());
    EXPECT_EQ(r.swizzle & operand_bits::kSelectors, c.selectors);
  }
}

TEST_F(TranslatorStatementExpressions, ConstantIndexesOfMatricesAndArrays) {
  // A mat3 fills three registers, 8192 to 8194, one for each column, so column 1 is found by
  // adding 1 to the register number while translating.
  Operand col = Run(Bin(EOpIndexDirect, Var(1, "m", Mat(3, 3)), Const({1.0f}), Ty(EbtFloat, 3)));
  EXPECT_EQ(col.symbol->GetILID(), 8192u + 1u);
  // mat2x3 takes two registers per element: element 2 starts 4 on.
  Operand el = Run(Bin(EOpIndexDirect, Var(2, "a", Array(Mat(2, 3), 3)), Const({2.0f}), Mat(2, 3)));
  EXPECT_EQ(el.symbol->GetILID(), 8195u + 4u);
  EXPECT_TRUE(fn().code.empty());
}

TEST_F(TranslatorStatementExpressions, RunTimeIndexOfUniformArray) {
  const TType i = Ty(EbtFloat);
  // The index is summed up in a temporary that starts at 0. A vec4 element takes one register, so
  // the index is added as it is, without a multiply.
  Operand e = Run(Bin(EOpIndexIndirect, Uniform(1, "u", Array(Ty(EbtFloat, 4), 4)), Var(2, "i", i), Ty(EbtFloat, 4)));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t"), "x___").Src(Named(kTemp, "t"), "0000"),
                                  ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t2"), "x___").Src(Named(kTemp, "i"), "xxxx"),
                                  ExpectIL(IL_OP_ADD)
                                      .Dst(Named(kTemp, "t"), "x___")
                                      .Src(Named(kTemp, "t"), "xxxx")
                                      .Src(Named(kTemp, "t2"), "xxxx")}));
  EXPECT_GE(e.indexRegister, 8192u);
  // A uniform array is not copied into an indexable temporary: none is listed for the function,
  // and the element carries -1 in place of an id.
  EXPECT_TRUE(fn().temps.empty());
  EXPECT_EQ(e.symbol->GetITempILID(), -1);
}

TEST_F(TranslatorStatementExpressions, RunTimeIndexOfLocalArrays) {
  const TType i = Ty(EbtFloat);
  const TType arr = Array(Ty(EbtFloat), 5);
  // Read beforehand so that the checks speak of growth by one and do not depend on the counter's
  // starting value.
  const uint32_t first = tr().itempCounter;
  // The local array sits in one indexable temporary of five registers; the
  // element carries it, and a second run-time index allocates no other.
  Operand e = Run(Bin(EOpIndexIndirect, Var(1, "t", arr), Var(2, "i", i), Ty(EbtFloat)));
  EXPECT_EQ(tr().itempCounter, first + 1);
  EXPECT_EQ(e.symbol->GetITempILID(), static_cast<int32_t>(first));
  EXPECT_EQ(e.symbol->GetITempSize(), 5u);
  // The array's own Symbol is looked up by name because e holds the element's. A run-time index
  // may reach any element, so all five must be marked.
  for (const Symbol* s : tr().GetOwnedSymbols()) {
    if (s->GetName() != "t") continue;
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(s->hasArrayElement(k)) << k;
  }
  Run(Bin(EOpIndexIndirect, Var(1, "t", arr), Var(2, "i", i), Ty(EbtFloat)));
  EXPECT_EQ(tr().itempCounter, first + 1);

  // mat2[]: stride 2 through mov T2 <- 2, mul.
  Run(Bin(EOpIndexIndirect, Var(3, "m", Array(Mat(2, 2), 3)), Var(2, "i", i), Mat(2, 2)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV, IL_OP_MOV, IL_OP_MUL, IL_OP_ADD}));

  // m[i][1] on mat3[]: the column offset 1.0 joins the index temporary.
  Run(Bin(EOpIndexDirect, Bin(EOpIndexIndirect, Var(4, "n", Array(Mat(3, 3), 2)), Var(2, "i", i), Mat(3, 3)),
          Const({1.0f}), Ty(EbtFloat, 3)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV, IL_OP_MOV, IL_OP_MUL, IL_OP_ADD, IL_OP_ADD}));
}

TEST_F(TranslatorStatementExpressions, RunTimeVectorComponent) {
  const TType i = Ty(EbtFloat);
  Operand v = Run(Bin(EOpIndexIndirect, Var(1, "v", Ty(EbtFloat, 4)), Var(2, "i", i), Ty(EbtFloat)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_MOV}));
  EXPECT_EQ(v.symbol->GetILID(), 8192u);
  // A component chosen at run time travels with the operand as the Symbol of i. The operand still
  // names v's own register and the index register stays 0, since a vector lies in one register and
  // there is no register offset to compute.
  ASSERT_NE(v.componentIndexSymbol, nullptr);
  EXPECT_EQ(v.componentIndexSymbol->GetILID(), IdOf("i"));
  EXPECT_EQ(v.indexRegister, 0u);
}

TEST_F(TranslatorStatementExpressions, SamplerIndirectIndexingDetection) {
  const TType f = Ty(EbtFloat);
  const TType arr = Array(Ty(EbtFloat, 4), 3);
  auto x = [&]() { return Var(1, "x", arr); };
  auto indirect = [&]() { return Bin(EOpIndexIndirect, x(), Var(2, "i", Ty(EbtInt)), Ty(EbtFloat, 4)); };
  // A run-time index counts even below a member access or a constant index, as in x[i][2].
  // Constant indexes, member accesses and plain variables alone do not.
  struct Case {
    TIntermNode* node;
    bool want;
  } cases[] = {
      {indirect(), true},
      {Bin(EOpIndexDirectStruct, indirect(), Const({0.0f}), f), true},
      {Bin(EOpIndexDirect, indirect(), Const({2.0f}), f), true},
      {Bin(EOpIndexDirect, x(), Const({2.0f}), Ty(EbtFloat, 4)), false},
      {Bin(EOpIndexDirectStruct, Var(3, "s", f), Const({0.0f}), f), false},
      {x(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSamplerIndirectIndexing(c.node), c.want);
}

TEST_F(TranslatorStatementExpressions, MatrixCompoundAssignments) {
  // M takes the four registers 8192 to 8195, which leaves 8196 for v.
  Operand v = Run(Bin(EOpVectorTimesMatrixAssign, Var(1, "v", Ty(EbtFloat, 4)), Var(2, "M", Mat(4, 4)),
                      Ty(EbtFloat, 4)));
  // Right operand first: M gets the first register.
  EXPECT_EQ(v.symbol->GetILID(), 8192u + 4u);
  std::vector<uint32_t> ops = Opcodes();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), static_cast<uint32_t>(IL_OP_MOV));
  // The single mov comes last: the product is built elsewhere and then copied into v. Each
  // component of the product reads all of the old v, so writing v piece by piece would spoil the
  // later components.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), static_cast<uint32_t>(IL_OP_MOV)), 1);

  Operand a = Run(Bin(EOpMatrixTimesMatrixAssign, Var(3, "A", Mat(4, 4)), Var(4, "B", Mat(4, 4)), Mat(4, 4)));
  ops = Opcodes();
  ASSERT_GE(ops.size(), 4u);
  // The matrix form ends in the same way, with one mov for each of the four columns of A, after
  // the product has been computed.
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - 4, ops.end()), std::vector<uint32_t>(4, IL_OP_MOV));
  EXPECT_EQ(a.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT4X4));
}

}  // namespace
