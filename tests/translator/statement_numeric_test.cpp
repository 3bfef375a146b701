// Whole shaders through the front-end interface, run by the reference
// evaluator on hand-worked inputs: structure construction, increments and
// decrements, int to bool, counted loops; and the integer division and
// component selection routines run by themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ILEvaluator;
using vxtest::ILStatementView;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
uint32_t Int(int32_t i) { return static_cast<uint32_t>(i); }

class TranslatorStatementNumeric : public vxtest::TranslatorTest {
 protected:
  // One uniform's lanes, as the driver layer loads them: float bits, or the
  // integer pattern when integer operations are on.
  struct UniformValue {
    const char* name;
    ILEvaluator::Lanes lanes;
  };
  int Build(const char* source, bool integerOperations, int version = 100) {
    ShCompilerOptions options = vxtest::TranslatorOptions(version);
    options.integerOperations = integerOperations ? 1 : 0;
    integerOperations_ = integerOperations;
    return Compile(source, EShLangFragment, options);
  }
  // Runs main with the uniforms set and answers the lanes of the register
  // its last instruction reads: the value stored into the colour output's
  // shadow, before that store's precision conversion.
  bool RunMain(const std::vector<UniformValue>& uniforms, ILEvaluator::Lanes& out) {
    ILEvaluator eval;
    return RunMain(uniforms, eval, out);
  }
  bool RunMain(const std::vector<UniformValue>& uniforms, ILEvaluator& eval, ILEvaluator::Lanes& out) {
    const KyvFunction* f = Function("main(");
    if (f == nullptr) {
      ADD_FAILURE() << "no main";
      return false;
    }
    // The back end's reader refuses the integer opcodes (code 18), so only
    // float-only code goes through its check.
    if (!integerOperations_) {
      EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0);
    }
    for (const UniformValue& u : uniforms) {
      bool found = false;
      for (Symbol* s : f->uniforms) {
        if (s->GetName() != u.name) continue;
        eval.SetBits(translator().GetRegType(s), s->GetILID(), u.lanes);
        found = true;
      }
      if (!found) {
        ADD_FAILURE() << "no uniform " << u.name;
        return false;
      }
    }
    std::vector<ILStatementView> s;
    std::string error;
    const std::vector<uint32_t> body(f->code.begin() + 2, f->code.end() - 1);
    if (!vxtest::DecodeILStatements(body, s, error) || s.empty() || s.back().srcs.size() != 1) {
      ADD_FAILURE() << "main does not end in a store: " << error;
      return false;
    }
    if (!eval.Run(f->literalCode, f->code, error)) {
      ADD_FAILURE() << error << "\n" << vxtest::ILText(body);
      return false;
    }
    out = eval.GetBits(s.back().srcs[0].type, s.back().srcs[0].number);
    text = vxtest::ILText(body);
    return true;
  }
  std::string text;

 private:
  bool integerOperations_ = false;
};

TEST_F(TranslatorStatementNumeric, WholeShadersComputeTheHandWorkedValues) {
  const float one = 1.0f;
  struct Case {
    const char* name;
    bool integerOperations;
    int version;
    const char* source;
    std::vector<UniformValue> uniforms;
    ILEvaluator::Lanes expected;
  };
  const Case cases[] = {
      // j = i++ keeps the old value; i is one more.
      {"i++ with integer operations", true, 100,
       "precision highp float; precision highp int; uniform int n;"
       "void main(){ int i = n; int j = i++; gl_FragColor = vec4(float(i), float(j), 0.0, 1.0); }",
       {{"n", {Int(5), 0, 0, 0}}},
       {Bits(6.0f), Bits(5.0f), 0, Bits(one)}},
      {"++i and i-- without integer operations", false, 100,
       "precision highp float; precision highp int; uniform int n;"
       "void main(){ int i = n; int j = ++i; int k = i--; gl_FragColor = vec4(float(i), float(j), float(k), 1.0); }",
       {{"n", {Bits(-3.0f), 0, 0, 0}}},
       {Bits(-3.0f), Bits(-2.0f), Bits(-2.0f), Bits(one)}},
      // A non-zero component is true, whatever its sign.
      {"ivec3(0, 5, -2) to bool, integer operations", true, 100,
       "precision highp float; precision highp int; uniform ivec3 v;"
       "void main(){ bvec3 b = bvec3(v); gl_FragColor = vec4(b, 1.0); }",
       {{"v", {Int(0), Int(5), Int(-2), 0}}},
       {0, Bits(one), Bits(one), Bits(one)}},
      {"ivec3(0, 5, -2) to bool, float integers", false, 100,
       "precision highp float; precision highp int; uniform ivec3 v;"
       "void main(){ bvec3 b = bvec3(v); gl_FragColor = vec4(b, 1.0); }",
       {{"v", {Bits(0.0f), Bits(5.0f), Bits(-2.0f), 0}}},
       {0, Bits(one), Bits(one), Bits(one)}},
      {"u-- on a uint 5", true, 300,
       "#version 300 es\nprecision highp float; precision highp int; uniform uint u; out vec4 o;"
       "void main(){ uint x = u; x--; o = vec4(float(x)); }",
       {{"u", {5u, 0, 0, 0}}},
       {Bits(4.0f), Bits(4.0f), Bits(4.0f), Bits(4.0f)}},
      // Without integer operations the remainder is the dividend less the
      // divisor times the truncated quotient: 7 % 3, 9 % 3, 2 % 5, 17 % 4.
      {"ivec4 % ivec4 without integer operations", false, 300,
       "#version 300 es\nprecision highp float; precision highp int; uniform ivec4 a; uniform ivec4 b;"
       " out vec4 o; void main(){ o = vec4(a % b); }",
       {{"a", {Bits(7.0f), Bits(9.0f), Bits(2.0f), Bits(17.0f)}},
        {"b", {Bits(3.0f), Bits(3.0f), Bits(5.0f), Bits(4.0f)}}},
       {Bits(1.0f), Bits(0.0f), Bits(2.0f), Bits(1.0f)}},
      {"int %= by a scalar without integer operations", false, 300,
       "#version 300 es\nprecision highp float; precision highp int; uniform ivec4 a; uniform int k;"
       " out vec4 o; void main(){ ivec4 x = a; x %= k; o = vec4(x); }",
       {{"a", {Bits(10.0f), Bits(11.0f), Bits(12.0f), Bits(3.0f)}}, {"k", {Bits(4.0f), 0, 0, 0}}},
       {Bits(2.0f), Bits(3.0f), Bits(0.0f), Bits(3.0f)}},
      {"uint % uint without integer operations", false, 300,
       "#version 300 es\nprecision highp float; precision highp int; uniform uint a; uniform uint b;"
       " out vec4 o; void main(){ o = vec4(float(a % b)); }",
       {{"a", {Bits(100.0f), 0, 0, 0}}, {"b", {Bits(7.0f), 0, 0, 0}}},
       {Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f)}},
      // for with i++: the body runs four times.
      {"for loop with i++", false, 100,
       "precision highp float; precision highp int; void main(){ float s = 0.0;"
       " for (int i = 0; i < 4; i++) { s += 1.0; } gl_FragColor = vec4(s); }",
       {},
       {Bits(4.0f), Bits(4.0f), Bits(4.0f), Bits(4.0f)}},
      // 0 + 1 + 2 + 3 through the loop counter itself.
      {"loop counter summed", false, 100,
       "precision highp float; precision highp int; void main(){ float s = 0.0;"
       " for (int i = 0; i < 4; i++) { s += float(i); } gl_FragColor = vec4(s); }",
       {},
       {Bits(6.0f), Bits(6.0f), Bits(6.0f), Bits(6.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Build(c.source, c.integerOperations, c.version), 1) << log;
    ILEvaluator::Lanes out{};
    if (!RunMain(c.uniforms, out)) continue;
    EXPECT_EQ(out, c.expected) << text;
  }
}

// S(a, b) moves a into the structure's register at offset 0 and b into the
// one at offset 1. (Members are read back through the structure's registers:
// member selection is not lowered yet.)
TEST_F(TranslatorStatementNumeric, StructureConstructionFillsTheMembersInOrder) {
  ASSERT_EQ(Build("precision highp float; struct S { float f; vec3 v; }; uniform float a; uniform vec3 b;"
                  "void main(){ S s = S(a, b); gl_FragColor = vec4(a); }",
                  false),
            1)
      << log;
  ILEvaluator eval;
  ILEvaluator::Lanes out{};
  ASSERT_TRUE(RunMain({{"a", {Bits(2.0f), 0, 0, 0}}, {"b", {Bits(3.0f), Bits(4.0f), Bits(5.0f), 0}}}, eval, out));
  const Symbol* local = nullptr;
  for (const Symbol* sym : translator().GetOwnedSymbols()) {
    if (sym->GetName() == "s") local = sym;
  }
  ASSERT_NE(local, nullptr);
  const uint32_t type = local->GetRegType();
  EXPECT_EQ(eval.GetBits(type, local->GetILID())[0], Bits(2.0f)) << text;
  const ILEvaluator::Lanes v = eval.GetBits(type, local->GetILID() + 1);
  EXPECT_EQ((std::vector<uint32_t>{v[0], v[1], v[2]}), (std::vector<uint32_t>{Bits(3.0f), Bits(4.0f), Bits(5.0f)}))
      << text;
}

}  // namespace

namespace {

// The emission routines run on their own, with Symbols of the test's making.
class TranslatorStatementNumericEmit : public vxtest::TranslatorEmitTest {
 protected:
  bool Eval(ILEvaluator& eval) {
    std::string error;
    const bool ok = eval.Run(fn().literalCode, fn().code, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

// Dividends and divisors with |a| < 2^22 and b != 0: the worked cases, the
// edges of the range and a fixed-seed sample.
std::vector<std::pair<int32_t, int32_t>> DivisionCases() {
  std::vector<std::pair<int32_t, int32_t>> cases = {{7, 2},   {-7, 2},       {6, 3},       {9, 3},
                                                    {1, 3},   {0, 5},        {-6, 3},      {7, -2},
                                                    {-7, -2}, {4194303, 1},  {-4194303, 1}, {4194303, -4194303},
                                                    {4194302, 4194303},      {1, -1},      {-1, 4194303}};
  uint32_t seed = 0x2545F491u;
  auto next = [&]() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (int i = 0; i < 500; ++i) {
    const int32_t a = static_cast<int32_t>(next() % 8388607u) - 4194303;
    int32_t b = static_cast<int32_t>(i % 3 == 0 ? next() % 8388607u : next() % 201u) - (i % 3 == 0 ? 4194303 : 100);
    if (b == 0) b = 3;
    cases.push_back({a, b});
  }
  return cases;
}

// The expansion converts both operands to float, pushes the dividend half a
// unit away from zero, divides and truncates: C++ truncating division.
TEST_F(TranslatorStatementNumericEmit, IntegerDivideCodeMatchesTruncatingDivision) {
  // High precision throughout: the reference evaluator runs float opcodes in
  // single precision on the lanes as they are, so a half-precision chain
  // would not be modelled.
  {
    SymbolType type = Type(SD_VEC2, EbpHigh, EbtInt);
    Symbol* a = Sym(type, SF_TEMP, 8000);
    Symbol* b = Sym(type, SF_TEMP, 8001);
    tr().Push(Op(b));
    tr().Push(Op(a));
    tr().AddIntegerDivideCode(type);
    ASSERT_EQ(tr().StackDepth(), 1u);
    const Operand q = tr().Pop();
    ASSERT_NE(q.symbol, nullptr);
    const std::vector<std::pair<int32_t, int32_t>> cases = DivisionCases();
    // Two quotients per run, one in each component.
    for (size_t k = 0; k + 1 < cases.size(); k += 2) {
      ILEvaluator eval;
      const auto [a0, b0] = cases[k];
      const auto [a1, b1] = cases[k + 1];
      eval.SetBits(tr().GetRegType(a), a->GetILID(), {Int(a0), Int(a1), 0, 0});
      eval.SetBits(tr().GetRegType(b), b->GetILID(), {Int(b0), Int(b1), 1, 1});
      if (!Eval(eval)) break;
      const ILEvaluator::Lanes r = eval.GetBits(tr().GetRegType(q.symbol), q.symbol->GetILID());
      ASSERT_EQ(static_cast<int32_t>(r[0]), a0 / b0) << a0 << " / " << b0;
      ASSERT_EQ(static_cast<int32_t>(r[1]), a1 / b1) << a1 << " / " << b1;
    }
  }
}

// The select chain over a vec3: index 0, 1, 2 pick x, y, z; anything past
// the last compared index falls to z.
TEST_F(TranslatorStatementNumericEmit, ComponentSelectPicksTheIndexedComponent) {
  SymbolType scalar = Type(SD_SCALAR, EbpHigh);
  SymbolType vec3 = Type(SD_VEC3, EbpHigh);
  Symbol* index = Sym(scalar, SF_TEMP, 8000);
  Symbol* source = Sym(vec3, SF_TEMP, 8001);
  Symbol* result = Sym(scalar, SF_TEMP, 8002);
  Operand r = Op(result);
  r.SetMask();
  tr().Push(Op(index, 0x249));  // x x x x
  Operand src = Op(source);
  tr().Push(src);
  tr().Push(r);
  tr().AddComponentSelectOp();
  ASSERT_EQ(tr().StackDepth(), 0u);
  const std::pair<float, float> cases[] = {{0.0f, 10.0f}, {1.0f, 20.0f}, {2.0f, 30.0f}, {7.0f, 30.0f}};
  for (const auto& [i, expected] : cases) {
    ILEvaluator eval;
    eval.Set(tr().GetRegType(index), index->GetILID(), i);
    eval.Set(tr().GetRegType(source), source->GetILID(), 10.0f, 20.0f, 30.0f, 40.0f);
    if (!Eval(eval)) break;
    EXPECT_EQ(eval.Get(tr().GetRegType(result), result->GetILID(), 0), expected) << "index " << i;
  }
}

}  // namespace
