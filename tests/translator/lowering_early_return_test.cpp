// The early-return analysis of function definitions, the guards it leads to,
// and the operand-stack primitives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;

class TranslatorLoweringAnalyser : public vxtest::TranslatorTest {
 protected:
  // The early-return byte of the first translated function named f(...).
  int EarlyReturnOfF(const char* source) {
    Compile(source);
    // Translated names carry an opening parenthesis, and rfind with position 0 tests only the
    // start of the string, so "f(" picks f with whatever parameters it has and skips main(.
    for (const KyvFunction* f : translator().GetFunctions()) {
      if (f->name.rfind("f(", 0) == 0) return f->earlyReturnInUse;
    }
    // Neither expected answer is -1, so a shader whose f is not found fails the check and cannot
    // pass as 0.
    return -1;
  }
};

// The flag is needed when a return sits inside an if or a loop. A return that ends the body needs
// none, and discard, break and continue do not count, even inside a loop.
TEST_F(TranslatorLoweringAnalyser, ReturnsThatNeedTheFlag) {
  struct Case {
    const char* source;
    int early;
  } cases[] = {
      {"precision mediump float; float f() { return 1.0; } void main() {}", 0},
      {"precision mediump float; float f(bool b) { if (b) return 1.0; return 2.0; } void main() {}", 1},
      {"precision mediump float; float x; void f(bool b) { if (b) return; x = 1.0; } void main() {}", 1},
      {"precision mediump float; void f() { for (int i = 0; i < 2; i++) { return; } } void main() {}", 1},
      {"precision mediump float; void f() { return; } void main() {}", 0},
      {"precision mediump float; void f() { discard; } void main() {}", 0},
      {"precision mediump float; void f() { for (int i = 0; i < 2; i++) { break; } } void main() {}", 0},
      {"precision mediump float; void f() { for (int i = 0; i < 2; i++) { continue; } } void main() {}", 0},
      {"precision mediump float; void f() { discard; discard; } void main() {}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(EarlyReturnOfF(c.source), c.early) << c.source;
}

TEST_F(TranslatorLoweringAnalyser, AnalyserAnswersPerDefinition) {
  // Each definition is analysed afresh: an early return in one function does
  // not carry into the next.
  Compile(
      "precision mediump float;"
      "float f(bool b) { if (b) return 1.0; return 2.0; }"
      "float g() { return 3.0; }"
      "void main() {}");
  // Counts the functions found, since the checks inside the loop would pass unnoticed if neither
  // name turned up.
  int seen = 0;
  for (const KyvFunction* f : translator().GetFunctions()) {
    if (f->name.rfind("f(", 0) == 0) {
      EXPECT_EQ(f->earlyReturnInUse, 1);
      ++seen;
    }
    if (f->name.rfind("g(", 0) == 0) {
      EXPECT_EQ(f->earlyReturnInUse, 0);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(TranslatorLoweringAnalyser, LongLeftChainDoesNotExhaustTheStack) {
  // The grammar builds a + a + ... + a without recursion as one left-leaning
  // chain; the analysis must walk it without one call frame per addition.
  std::string source = "precision mediump float; float f(float a) { return a";
  // The chain nests one level deeper on the left per addition. The sole return is the last
  // statement, so the answer is 0; a walk that recursed per level could run out of stack before
  // giving it.
  for (int i = 0; i < 100000; ++i) source += "+a";
  source += "; } void main() {}";
  EXPECT_EQ(EarlyReturnOfF(source.c_str()), 0);
}

// Lowers single writes into a hand-prepared function and compares the code with one of two shapes:
// Bare, the instruction alone, or Wrapped, the same instruction inside a test of the return flag.
class TranslatorLoweringGuard : public vxtest::TranslatorEmitTest {
 protected:
  // A current function that has an early return and has written its first
  // return; the flag is a highp scalar temporary.
  void Returned(const char* name) {
    fn().name = name;
    fn().earlyReturnInUse = 1;
    // Both marks are needed: with earlyReturnInUse alone, writes stay bare.
    fn().returnedMark = 1;
    fn().earlyReturnFlag = Op(Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 8192), 1);
  }
  // mov dst, src through the vector lowering.
  void Move(Symbol* dst) {
    fn().code.clear();
    // The source goes on first and the destination last. AddVectorOp takes both and leaves one
    // result, popped below so that the next Move starts from the same depth.
    tr().Push(Op(Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8300)));
    tr().Push(Op(dst));
    tr().AddVectorOp(IL_OP_MOV, 2);
    EXPECT_EQ(tr().StackDepth(), 1u);
    tr().Pop();
  }
  static std::vector<ExpectIL> Bare(uint32_t dst) {
    return {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, dst)).Src(Pinned(kTemp, 8300))};
  }
  static std::vector<ExpectIL> Wrapped(uint32_t dst) {
    // The write runs only while the flag's x is not above zero. The second source reads as 0
    // through its 0000 swizzle, whatever its register holds.
    return {ExpectIL(IL_OP_IFC, IL_RELOP_LE).Src(Pinned(kTemp, 8192), "xxxx").Src(Pinned(kTemp, 0), "0000"),
            ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, dst)).Src(Pinned(kTemp, 8300)), ExpectIL(IL_OP_ENDIF)};
  }
  Symbol* Local() { return Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8400); }
  Symbol* OutParameter() {
    Symbol* s = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8401);
    // Register 8401 lies outside the global range, so this mark alone is what makes a write to the
    // symbol count as outliving the function.
    s->SetIsOutOrInOut(1);
    return s;
  }
  Symbol* GlobalTemp(uint32_t id) { return Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, id); }
};

TEST_F(TranslatorLoweringGuard, NothingIsGuardedWithoutAnEarlyReturn) {
  fn().name = "main(";
  Move(OutParameter());
  EXPECT_TRUE(MatchIL(fn().code, Bare(8401)));
  // An early return that has not been written yet guards nothing either.
  fn().earlyReturnInUse = 1;
  Move(GlobalTemp(4608));
  EXPECT_TRUE(MatchIL(fn().code, Bare(4608)));
}

TEST_F(TranslatorLoweringGuard, WritesThatOutliveTheFunctionAreGuarded) {
  Returned("f(vf4;");
  Move(Local());
  EXPECT_TRUE(MatchIL(fn().code, Bare(8400)));
  Move(OutParameter());
  EXPECT_TRUE(MatchIL(fn().code, Wrapped(8401)));
  // Global temporaries span 4608-8191.
  for (uint32_t id : {4608u, 8191u}) {
    Move(GlobalTemp(id));
    EXPECT_TRUE(MatchIL(fn().code, Wrapped(id))) << id;
  }
  Move(GlobalTemp(8192 + 50));
  EXPECT_TRUE(MatchIL(fn().code, Bare(8242)));
}

TEST_F(TranslatorLoweringGuard, OnlyMainItselfGuardsEveryWrite) {
  struct Case {
    const char* name;
    bool guarded;
  } cases[] = {{"main(", true}, {"main(f1;", false}, {"main", false}, {"f(", false}};
  // The name has to be exactly main( for a local write to be guarded. An overload with a
  // parameter, the bare word and another function all leave it unguarded, although the return
  // state is the same.
  for (const Case& c : cases) {
    Returned(c.name);
    Move(Local());
    EXPECT_TRUE(MatchIL(fn().code, c.guarded ? Wrapped(8400) : Bare(8400))) << c.name;
  }
}

TEST_F(TranslatorLoweringGuard, ScalarOperationIsGuardedOnceForAllItsComponents) {
  Returned("main(");
  Symbol* d = Sym(Type(SD_VEC2, EbpHigh), SF_TEMP, 8400);
  // Swizzles hold three bits per component, with x as 1 and y as 2, so 1 | 2 << 3 is 0x11, the
  // pair xy. The scalar opcode is written once per component, yet both instructions share a single
  // guard.
  tr().Push(Op(Sym(Type(SD_VEC2, EbpHigh), SF_TEMP, 8300), 1 | 2 << 3));
  tr().Push(Op(d, 1 | 2 << 3));
  tr().AddScalarOp(IL_OP_RCP, 2);
  EXPECT_TRUE(MatchIL(
      fn().code, {ExpectIL(IL_OP_IFC, IL_RELOP_LE).Src(Pinned(kTemp, 8192), "xxxx").Src(Pinned(kTemp, 0), "0000"),
                  ExpectIL(IL_OP_RCP, 3).Dst(Pinned(kTemp, 8400), "x___").Src(Pinned(kTemp, 8300), "xxxx"),
                  ExpectIL(IL_OP_RCP, 3).Dst(Pinned(kTemp, 8400), "_y__").Src(Pinned(kTemp, 8300), "yyyy"),
                  ExpectIL(IL_OP_ENDIF)}));
}

TEST_F(TranslatorLoweringGuard, StackSwapExchangesTheTopTwoWhole) {
  // The operands differ in symbol, size and swizzle, and a also carries index and base registers;
  // a swap that moved only the symbols would leave those behind.
  Operand a = Op(Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8300), 2 | 1u << 13);
  a.indexRegister = 9;
  a.baseRegister = 4;
  Operand b = Op(Sym(Type(SD_VEC2, EbpLow), SF_TEMP, 8301), 1 | 1u << 16);
  tr().Push(a);
  tr().Push(b);
  tr().StackSwap();
  ASSERT_EQ(tr().StackDepth(), 2u);
  const Operand top = tr().Pop();
  const Operand below = tr().Pop();
  EXPECT_EQ(top.symbol, a.symbol);
  EXPECT_EQ(top.swizzle, a.swizzle);
  EXPECT_EQ(top.indexRegister, 9u);
  EXPECT_EQ(top.baseRegister, 4);
  EXPECT_EQ(below.symbol, b.symbol);
  EXPECT_EQ(below.swizzle, b.swizzle);
}

TEST_F(TranslatorLoweringGuard, CommentsWriteNothing) {
  tr().InsertILComment(std::string("x = 1"));
  tr().InsertILComment(7);
  EXPECT_TRUE(fn().code.empty());
  EXPECT_TRUE(fn().literalCode.empty());
}

}  // namespace
