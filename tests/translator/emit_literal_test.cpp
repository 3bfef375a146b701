// Literal definitions, constant-union nodes, the shared literal rows and the
// constant of a whole shader compiled through the front-end interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/translator_fixture.h"
#include "support/type_makers.h"

namespace {

using Tokens = std::vector<uint32_t>;

// Expected lanes are compared as bit patterns, so that -0.0 and 0.0 differ and a NaN can equal
// itself.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Register type shifted into place for a DEF. Adding a number selects the register, so kHigh | 5
// is full-precision constant 5. No modifier bit is set, as a definition carries no modifier
// tokens.
constexpr uint32_t kHigh = IL_REGTYPE_CONST_FLOAT << 16;
constexpr uint32_t kHalf = IL_REGTYPE_CONST_HALF << 16;

// One definition is six tokens: opcode, register and four lanes. The sizes and offsets used in the
// tests below are multiples of that.
Tokens Def(uint32_t reg, uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {IL_OP_DEF, reg, x, y, z, w}; }
Tokens Cat(std::initializer_list<Tokens> parts) {
  Tokens t;
  for (const Tokens& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

// Literals are created either by direct calls or by visiting hand-built constant nodes. Both paths
// append DEF records to the current function's literalCode, which the tests compare as a whole or
// lane by lane.
class TranslatorEmitLiteral : public vxtest::TranslatorEmitTest {
 protected:
  // A constant node of the type with the values.
  TIntermConstantUnion* Node(const TType& type, const std::vector<constUnion>& values) {
    // The cells are a flat list, in the order in which the type's components are laid out. Their
    // number must match the type, since the node itself is given no count.
    constUnion* cells = new constUnion[values.size()];
    for (size_t i = 0; i < values.size(); ++i) cells[i] = values[i];
    return new TIntermConstantUnion(cells, type);
  }
  static constUnion F(float f) {
    constUnion c;
    c.setFConst(f);
    return c;
  }
  static constUnion I(int i) {
    constUnion c;
    c.setIConst(i);
    return c;
  }
  static constUnion U(unsigned u) {
    constUnion c;
    c.setUConst(u);
    return c;
  }
  static constUnion B(bool b) {
    constUnion c;
    c.setBConst(b);
    return c;
  }
  // Takes the type by value, so the caller's type is untouched. The precision matters because it
  // selects the full or the half constant registers.
  static TType Const(TType t, TPrecision p = EbpHigh) {
    t.changeQualifier(EvqConst);
    t.setPrecision(p);
    return t;
  }
  // A visit must leave exactly one operand on the stack. Popping it here restores the depth, so
  // several nodes can be visited in one test.
  Operand Visit(TIntermConstantUnion* node) {
    const size_t depth = tr().StackDepth();
    tr().TraverseConstantNode(node);
    EXPECT_EQ(tr().StackDepth(), depth + 1);
    return tr().Pop();
  }
};

TEST_F(TranslatorEmitLiteral, FirstLiteralOfAFunction) {
  struct Case {
    TPrecision p;
    uint32_t reg;
  } cases[] = {{EbpHigh, kHigh}, {EbpMedium, kHalf}, {EbpLow, kHalf}, {EbpUndefined, kHalf}};
  // A new function starts numbering at 0 again, so each precision gets literal 0. Only high
  // precision uses the full registers; undefined precision goes with medium and low.
  for (const Case& c : cases) {
    NewFunction();
    IL_Float v = IL_Float::Of(1.0f, -2.0f, 0.5f, 4.0f);
    Symbol* s = tr().SymbolFromFloatConstantDefinition(&v, c.p);
    EXPECT_EQ(s->GetILID(), 0u);
    EXPECT_EQ(s->GetFreq(), SF_CONSTANT);
    EXPECT_EQ(fn().literalCode, Def(c.reg, Bits(1), Bits(-2), Bits(0.5f), Bits(4)));
  }
  // Equal values make two Symbols and two records.
  IL_Float v = IL_Float::Of(1.0f, 0, 0, 0);
  // The function of the last case is still current, so this definition is number 1 and the stream
  // grows from 6 to 12 tokens.
  Symbol* again = tr().SymbolFromFloatConstantDefinition(&v, EbpUndefined);
  EXPECT_EQ(again->GetILID(), 1u);
  EXPECT_EQ(fn().literalCode.size(), 12u);
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, {}), 0);
}

// The same int array is read according to the type: with integer operations on the lanes keep
// their bits, with them off they become floats. 16777217 is 2^24 + 1, which a float cannot hold,
// so it becomes 16777216.0 in the float case but stays 0x01000001 in the integer one.
TEST_F(TranslatorEmitLiteral, NumberLiterals) {
  struct Case {
    bool integerOps;
    TBasicType type;
    int values[4];
    Tokens lanes;
  } cases[] = {
      {false, EbtInt, {1, 2, 3, 4}, {Bits(1), Bits(2), Bits(3), Bits(4)}},
      {true, EbtInt, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {true, EbtBool, {1, 0, 0, 0}, {1, 0, 0, 0}},
      // Integers are written exactly, uint values taken as unsigned.
      {true, EbtInt, {16777217, -16777217, 0, 0}, {0x01000001, 0xFEFFFFFF, 0, 0}},
      {true, EbtUInt, {static_cast<int>(3000000000u), -1, 0, 1}, {0xB2D05E00, 0xFFFFFFFF, 0, 1}},
      {false, EbtUInt, {16777217, 0, 0, 0}, {Bits(16777216.0f), 0, 0, 0}},
  };
  for (Case& c : cases) {
    Make(EShLangFragment, 0, c.integerOps);
    Symbol* s = tr().SymbolFromNumberConstantDefinition(c.values, EbpHigh, c.type);
    ASSERT_EQ(fn().literalCode.size(), 6u);
    // Skips the opcode and the register, so only the four lanes are compared.
    EXPECT_EQ(Tokens(fn().literalCode.begin() + 2, fn().literalCode.end()), c.lanes) << c.integerOps << c.type;
    // Bool lanes are written as integers 1 and 0 when integer operations are on, yet the Symbol
    // still gets the float vector type.
    EXPECT_EQ(s->GetType().dimension, c.integerOps && c.type == EbtInt    ? SD_IVEC4
                                      : c.integerOps && c.type == EbtUInt ? SD_UVEC4
                                                                          : SD_VEC4);
  }
}

// Float lanes defined as int or uint: truncated toward zero, NaN 0, int
// saturating, uint 0 below zero and all ones above its range. The reference
// works in double arithmetic.
TEST_F(TranslatorEmitLiteral, FloatLanesToIntegersAgainstReference) {
  Make(EShLangFragment, 0, true);
  // The values sit on both sides of each limit: 2147483520 is the largest float below 2^31,
  // 4294967040 the largest below 2^32, and -2147483904 the first below -2^31. 1e-45f rounds to the
  // smallest denormal.
  std::vector<float> values = {0.0f, -0.0f, 2147483648.0f, -2147483648.0f, 2147483520.0f, 4294967296.0f,
                               4294967040.0f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                               0.5f, 0.999f, -0.999f, 1.5f, -1.5f, 2.5f, -2147483904.0f, 1e-45f};
  // Runs through the exponents from the smallest denormal to the largest finite power of two, in
  // both signs. The list is then padded with zeros, because a definition takes four lanes at a
  // time.
  for (int e = -149; e <= 127; ++e) {
    for (float m : {1.0f, 1.75f}) {
      values.push_back(std::ldexp(m, e));
      values.push_back(-std::ldexp(m, e));
    }
  }
  while (values.size() % 4 != 0) values.push_back(0.0f);
  // Double holds each float and both int limits exactly, so the comparisons do not round. They
  // must come before the cast, since casting an out-of-range value is undefined in C++; NaN is
  // handled first because it would fail both comparisons. 2147483648.0 gives 0x7FFFFFFF and -1.5
  // gives 0xFFFFFFFF.
  auto refInt = [](float f) -> uint32_t {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    if (t < -2147483648.0) return 0x80000000u;
    if (t > 2147483647.0) return 0x7FFFFFFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(t));
  };
  auto refUint = [](float f) -> uint32_t {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    // Also catches values between -1 and 0, which truncate to -0.0.
    if (t <= 0.0) return 0;
    if (t > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
  };
  for (TBasicType type : {EbtInt, EbtUInt, EbtBool}) {
    // The stream is emptied for each type so that the index arithmetic below starts at the first
    // record.
    fn().literalCode.clear();
    for (size_t i = 0; i < values.size(); i += 4) {
      const IL_Float v = IL_Float::Of(values[i], values[i + 1], values[i + 2], values[i + 3]);
      // Each group is defined as register 0, as only the lanes are checked here.
      tr().AddConstantDefinition(&v, EbpHigh, 0, type);
    }
    ASSERT_EQ(fn().literalCode.size(), values.size() / 4 * 6);
    for (size_t i = 0; i < values.size(); ++i) {
      // Record i / 4 starts at six times its number, and two tokens precede its lanes. Value 5 is
      // at 1 * 6 + 2 + 1 = 9, the y lane of the second record.
      const uint32_t got = fn().literalCode[i / 4 * 6 + 2 + i % 4];
      // Bool lanes are held to the int reference, so 2.5 as bool is 2 and not 1.
      const uint32_t want = type == EbtUInt ? refUint(values[i]) : refInt(values[i]);
      EXPECT_EQ(got, want) << type << " " << values[i];
    }
  }
  // Float lanes, and any type with integer operations off, keep their bits.
  Make(EShLangFragment, 0, false);
  const IL_Float v = IL_Float::Of(-1.0f, 2.5f, std::numeric_limits<float>::quiet_NaN(), 3e9f);
  tr().AddConstantDefinition(&v, EbpMedium, 7, EbtUInt);
  // Compared through the stored bits, so the NaN lane can be checked too. The register token
  // combines the half type with number 7.
  EXPECT_EQ(fn().literalCode, Def(kHalf | 7, v.bits[0], v.bits[1], v.bits[2], v.bits[3]));
}

TEST_F(TranslatorEmitLiteral, ConstantNodes) {
  using fetypes::ArrayOf;
  using fetypes::Mat;
  using fetypes::Scalar;
  using fetypes::Vec;
  {
    const Operand op = Visit(Node(Const(Scalar(EbtFloat)), {F(1.5f)}));
    // Only the first selector is filled for a scalar; the others stay empty. Lanes with no value
    // are defined as 0.
    EXPECT_EQ(op.swizzle & 0xFFF, 0x001u);
    EXPECT_EQ(fn().literalCode, Def(kHigh, Bits(1.5f), 0, 0, 0));
  }
  {
    NewFunction();
    const Operand op = Visit(Node(Const(Vec(EbtFloat, 3), EbpMedium), {F(1), F(2), F(3)}));
    // 0xD1 is 1 | 2 << 3 | 3 << 6, selecting x, y, z and leaving the fourth selector empty.
    EXPECT_EQ(op.swizzle & 0xFFF, 0xD1u);
    EXPECT_EQ(fn().literalCode, Def(kHalf, Bits(1), Bits(2), Bits(3), 0));
  }
  {
    NewFunction();
    // Starting at 4 instead of 0 shows that the array's registers and the start recorded in its
    // Symbol follow the function's counter.
    fn().literalConstantCount = 4;
    const Operand op = Visit(Node(Const(ArrayOf(Scalar(EbtFloat), 3)), {F(4), F(5), F(6)}));
    EXPECT_EQ(fn().literalCode, Cat({Def(kHigh | 4, Bits(4), 0, 0, 0), Def(kHigh | 5, Bits(5), 0, 0, 0),
                                     Def(kHigh | 6, Bits(6), 0, 0, 0)}));
    // The array is addressed by its first register, 4, and spans three registers, one per element
    // even though each element is a scalar. The Symbol is also entered in constArrays, and the
    // counter moves to 4 + 3 = 7.
    EXPECT_EQ(op.symbol->GetITempILID(), 4);
    EXPECT_EQ(op.symbol->GetITempStartReg(), 4u);
    EXPECT_EQ(op.symbol->GetStructStartReg(), 4);
    EXPECT_EQ(op.symbol->GetITempSize(), 3u);
    ASSERT_EQ(fn().constArrays.size(), 1u);
    EXPECT_EQ(fn().constArrays[0], op.symbol);
    EXPECT_EQ(fn().literalConstantCount, 7u);
  }
  {
    NewFunction();
    // mat2x3: two columns of three rows, column by column.
    Visit(Node(Const(Mat(2, 3)), {F(1), F(2), F(3), F(4), F(5), F(6)}));
    // Each column takes a register of its own, so 4.0 starts register 1 instead of filling the
    // free w lane of register 0.
    EXPECT_EQ(fn().literalCode, Cat({Def(kHigh, Bits(1), Bits(2), Bits(3), 0), Def(kHigh | 1, Bits(4), Bits(5), Bits(6), 0)}));
    EXPECT_EQ(fn().literalConstantCount, 2u);
  }
}

TEST_F(TranslatorEmitLiteral, StructureConstants) {
  using fetypes::ArrayOf;
  using fetypes::Mat;
  using fetypes::Scalar;
  using fetypes::Vec;
  // Builds a constant structure type from its members. Each member is copied to the heap because
  // the list holds pointers, and high precision is set on members and structure alike to match the
  // kHigh registers expected below.
  auto structOf = [](std::initializer_list<TType> members) {
    TTypeList* list = new TTypeList;
    for (const TType& m : members) {
      TType* t = new TType(m);
      t->setPrecision(EbpHigh);
      list->push_back({t, 0});
    }
    TType s(EbtStruct, EvqConst);
    s.setStruct(list);
    s.setPrecision(EbpHigh);
    return s;
  };
  {
    // {float f; vec2 v[2]; mat2 m;}: registers 0, 1-2, 3-4.
    const TType s = structOf({Scalar(EbtFloat), ArrayOf(Vec(EbtFloat, 2), 2), Mat(2, 2)});
    // The nine values are consumed in member order: 1 for f, 2 to 5 for the two array elements, 6
    // to 9 for the two matrix columns. Each member, element and column begins a new register.
    Visit(Node(s, {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9)}));
    EXPECT_EQ(fn().literalCode,
              Cat({Def(kHigh, Bits(1), 0, 0, 0), Def(kHigh | 1, Bits(2), Bits(3), 0, 0), Def(kHigh | 2, Bits(4), Bits(5), 0, 0),
                   Def(kHigh | 3, Bits(6), Bits(7), 0, 0), Def(kHigh | 4, Bits(8), Bits(9), 0, 0)}));
    EXPECT_EQ(fn().literalConstantCount, 5u);
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, {}), 0);
  }
  {
    // Every element of an array of structures is defined.
    NewFunction();
    // One element takes three values and two registers, so the second element starts with value 4
    // at register 2.
    TType s = structOf({Scalar(EbtFloat), Vec(EbtFloat, 2)});
    s.setArray(true);
    s.setArraySize(2);
    Visit(Node(s, {F(1), F(2), F(3), F(4), F(5), F(6)}));
    EXPECT_EQ(fn().literalCode, Cat({Def(kHigh, Bits(1), 0, 0, 0), Def(kHigh | 1, Bits(2), Bits(3), 0, 0),
                                     Def(kHigh | 2, Bits(4), 0, 0, 0), Def(kHigh | 3, Bits(5), Bits(6), 0, 0)}));
    EXPECT_EQ(fn().literalConstantCount, 4u);
  }
}

TEST_F(TranslatorEmitLiteral, IntegerAndBoolConstantNodes) {
  using fetypes::Scalar;
  using fetypes::Vec;
  // The constUnion kind must agree with the basic type of the node. With integer operations off,
  // true becomes 1.0 and 3000000000 becomes 3e9f, which a float holds exactly; with them on the
  // lanes hold the integer bits and true is 1.
  struct Case {
    bool integerOps;
    TType type;
    std::vector<constUnion> values;
    Tokens lanes;
  } cases[] = {
      {false, Const(Scalar(EbtInt)), {I(3)}, {Bits(3), 0, 0, 0}},
      {false, Const(Vec(EbtBool, 2)), {B(true), B(false)}, {Bits(1), 0, 0, 0}},
      {false, Const(Scalar(EbtUInt)), {U(3000000000u)}, {Bits(3e9f), 0, 0, 0}},
      {true, Const(Scalar(EbtInt)), {I(16777217)}, {0x01000001, 0, 0, 0}},
      {true, Const(Scalar(EbtUInt)), {U(3000000000u)}, {0xB2D05E00, 0, 0, 0}},
      {true, Const(Vec(EbtInt, 2)), {I(-1), I(7)}, {0xFFFFFFFF, 7, 0, 0}},
      {true, Const(Vec(EbtBool, 3)), {B(true), B(false), B(true)}, {1, 0, 1, 0}},
  };
  for (Case& c : cases) {
    Make(EShLangFragment, 0, c.integerOps);
    Visit(Node(c.type, c.values));
    ASSERT_EQ(fn().literalCode.size(), 6u);
    EXPECT_EQ(Tokens(fn().literalCode.begin() + 2, fn().literalCode.end()), c.lanes) << c.type.getBasicType();
  }
}

// A shared row is defined the first time one of its values is asked for, and later requests reuse
// it. Its register number follows the order of first use, not the position of the row.
TEST_F(TranslatorEmitLiteral, SharedRowsAreDefinedOncePerFunction) {
  const Operand half = tr().GetConstOperand(4, EbpMedium);
  const Operand full = tr().GetConstOperand(4, EbpHigh);
  // The first request fixes the precision: the later high-precision request returns the same
  // Symbol and adds no second definition, so the row stays in a half register.
  EXPECT_EQ(half.symbol, full.symbol);
  EXPECT_EQ(half.swizzle & 0xFFF, 0x249u);  // x in all four
  EXPECT_EQ(fn().literalCode, Def(kHalf, 0x3F000000, 0, 0, 0));
  // Index 2 lies in a different row from index 4, so a second definition is added, as register 1.
  const Operand degrees = tr().GetConstOperand(2, EbpHigh);
  EXPECT_EQ(degrees.swizzle & 0xFFF, 0x6DBu);  // z in all four
  EXPECT_EQ(degrees.symbol->GetILID(), 1u);
  const Tokens row0 = Def(kHigh, 0x40400000, 0x40000000, 0x42652EE1, 0x3C8EFA35);
  EXPECT_EQ(Tokens(fn().literalCode.begin() + 6, fn().literalCode.end()), Def(kHigh | 1, 0x40400000, 0x40000000, 0x42652EE1, 0x3C8EFA35));
  // Another function defines the row again.
  NewFunction();
  // Index 1 belongs to the same row as index 2 above. In the new function it is literal 0 again,
  // which is the register in row0.
  tr().GetConstOperand(1, EbpHigh);
  EXPECT_EQ(fn().literalCode, row0);
}

// Unlike the other fixture, this one starts from shader source, so the literal passes through the
// front end before it is translated.
class TranslatorEmitShader : public vxtest::TranslatorTest {};

TEST_F(TranslatorEmitShader, ExpressionStatementKeepsItsLiteral) {
  ASSERT_EQ(Compile("precision mediump float; void main(){ 1.5; }"), 1) << log;
  const KyvFunction* main = Function("main(");
  ASSERT_NE(main, nullptr);
  // The expression has no effect, so the body is only the function header and the return.
  EXPECT_EQ(main->code, Tokens({IL_OP_FUNC, 0, IL_OP_RET}));
  // The literal is still defined, once, and in a half register because the shader's default float
  // precision is medium.
  EXPECT_EQ(main->literalCode, Def(kHalf, 0x3FC00000, 0, 0, 0));
  EXPECT_EQ(vxtest::ReadTranslatedIL(main->literalCode, main->code), 0);
}

}  // namespace
