// Compare and select lowering: the float and integer compare forms, the folds
// of vectors, matrices and structures into one truth value, structure
// equality and the test against zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"
#include "support/type_makers.h"

namespace {

using vxtest::ExpectIL;
using vxtest::ILStatementView;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

// Lowers compares and selects on hand-made operands and checks the statements this emits.
// Compare() runs one compare: it empties the code, pushes B, A and the result placeholder, calls
// AddCompareOp and keeps the popped operand in result; the helpers after it decode the code anew
// on each call. The compares subtract first and test the difference against zero, and the truth
// values of components, columns and members are then folded into one. Whether integer opcodes are
// used depends on how Make() built the translator, so it has to run before the compare.
constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
// Three bits per selector: 1, 2 and 3 for x, y and z. The fourth stays 0, unused, and a source
// then reads back as xyzz.
constexpr uint32_t kXYZ = 1 | 2 << 3 | 3 << 6;

class TranslatorLoweringCompare : public vxtest::TranslatorEmitTest {
 protected:
  // Ids from 8300 up keep these Symbols clear of the temporaries the lowering reserves for itself,
  // which start at 8192.
  Symbol* Temp(uint32_t dim, uint32_t id, uint32_t basic = EbtFloat) {
    return Sym(Type(dim, EbpHigh, basic), SF_TEMP, id);
  }
  // Stack B, A, R and the compare.
  void Compare(ILRelOp relop, const Operand& a, const Operand& b, const Operand& r, bool reduce, ILOpCode fold) {
    // Only the code is emptied. The temporary counter is not reset, so the tests must not expect
    // particular numbers for the registers that the lowering reserves.
    fn().code.clear();
    tr().Push(b);
    tr().Push(a);
    tr().Push(r);
    tr().AddCompareOp(relop, 3, reduce, fold);
    EXPECT_EQ(tr().StackDepth(), 1u);
    result = tr().Pop();
  }
  Operand result;
  std::vector<ILStatementView> Statements() {
    std::vector<ILStatementView> got;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
    return got;
  }
  std::vector<uint32_t> Opcodes() {
    std::vector<uint32_t> ops;
    for (const ILStatementView& s : Statements()) ops.push_back(s.opcode);
    return ops;
  }
  // A structure of front-end member types, highp, as a Symbol at id.
  Symbol* Struct(const std::vector<TType>& members, uint32_t id) {
    TTypeList* list = new TTypeList;
    // Taken by value, so setting the precision does not touch the caller's list.
    for (TType t : members) {
      t.setPrecision(EbpHigh);
      list->push_back({new TType(t), 0});
    }
    TType* s = new TType(EbtStruct);
    s->setStruct(list);
    s->setPrecision(EbpHigh);
    SymbolType type = tr().GetTypeFromTType(s);
    type.precision = type.defaultPrecision = EbpHigh;
    return Sym(type, SF_TEMP, id);
  }
  // The first source registers of the statements with the opcode.
  std::vector<uint32_t> FirstSources(uint32_t opcode) {
    std::vector<uint32_t> regs;
    for (const ILStatementView& s : Statements()) {
      if (s.opcode == opcode && !s.srcs.empty()) regs.push_back(s.srcs[0].number);
    }
    return regs;
  }
};

TEST_F(TranslatorLoweringCompare, FloatLessThanSelectsOnTheDifference) {
  // a < b becomes a - b < 0: with a = 1 and b = 3 the difference -2 selects 1, with a = 3 and b =
  // 1 the difference 2 selects 0. One component leaves nothing to fold, so the fold opcode passed
  // in is not emitted.
  Compare(IL_RELOP_LT, Op(Temp(SD_SCALAR, 8300), 1), Op(Temp(SD_SCALAR, 8301), 1), Op(Temp(SD_SCALAR, 8302), 1),
          true, IL_OP_MUL);
  const auto t = Named(kTemp, "t");
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_SUB).Dst(t, "x___").Src(Pinned(kTemp, 8300), "xxxx").Src(
                                      Pinned(kTemp, 8301), "xxxx"),
                                  ExpectIL(IL_OP_CMP, 0x5).Dst(t, "x___").Src(t, "xxxx").Src(t, "1111").Src(t, "0000")}));
  EXPECT_TRUE(tr().Succeeded());
}

TEST_F(TranslatorLoweringCompare, VectorCompareFoldsSaturated) {
  struct Case {
    ILRelOp relop;
    ILOpCode fold;
    uint32_t control;
  } cases[] = {{IL_RELOP_EQ, IL_OP_MUL, 0x1}, {IL_RELOP_NE, IL_OP_ADD, 0x0}};
  for (const Case& c : cases) {
    // Equality of all components is an and, done as a product; inequality of at least one is an
    // or, done as a sum. Two differing components would add up to 2, and saturation brings that
    // back to 1. Three components take two folds, the second one continuing in f.
    Compare(c.relop, Op(Temp(SD_VEC3, 8300), kXYZ), Op(Temp(SD_VEC3, 8301), kXYZ), Op(Temp(SD_SCALAR, 8302), 1),
            true, c.fold);
    const auto t = Named(kTemp, "t");
    const auto f = Named(kTemp, "f");
    EXPECT_TRUE(MatchIL(
        fn().code,
        {ExpectIL(IL_OP_SUB).Dst(t, "xyz_").Src(Pinned(kTemp, 8300), "xyzz").Src(Pinned(kTemp, 8301), "xyzz"),
         ExpectIL(IL_OP_CMP, c.control).Dst(t, "xyz_").Src(t, "xyzz").Src(t, "1111").Src(t, "0000"),
         ExpectIL(c.fold).Dst(f, "x___").Saturate().Src(t, "xxxx").Src(t, "yyyy"),
         ExpectIL(c.fold).Dst(f, "x___").Saturate().Src(f, "xxxx").Src(t, "zzzz")}))
        << c.relop;
  }
}

TEST_F(TranslatorLoweringCompare, MatrixCompareFoldsColumnsThenAcrossColumns) {
  Compare(IL_RELOP_EQ, Op(Temp(SD_MAT3X3, 8300)), Op(Temp(SD_MAT3X3, 8310)), Op(Temp(SD_SCALAR, 8320), 1), true,
          IL_OP_MUL);
  const std::vector<ILStatementView> got = Statements();
  // sub, cmp and both folds once per column register, then two across.
  ASSERT_EQ(got.size(), 14u) << vxtest::ILText(fn().code);
  // Statements 0 to 2 are the subtractions, 3 to 5 the compares and 6 to 11 the two folds of each
  // column, so 6 writes the register of the first column's truth value. Columns two and three have
  // theirs in f + 1 and f + 2.
  const uint32_t f = got[6].dst.number;
  EXPECT_EQ(got[12].opcode, static_cast<uint32_t>(IL_OP_MUL));
  EXPECT_EQ(got[12].srcs[0].number, f);
  EXPECT_EQ(got[12].srcs[1].number, f + 1);
  EXPECT_EQ(got[13].srcs[0].number, got[12].dst.number);
  EXPECT_EQ(got[13].srcs[1].number, f + 2);
  EXPECT_TRUE(got[13].dst.saturate);
}

TEST_F(TranslatorLoweringCompare, IntegerComparesUseIntegerOpcodes) {
  Make(EShLangFragment, 0, true);
  Compare(IL_RELOP_EQ, Op(Temp(SD_IVEC3, 8300, EbtInt), kXYZ), Op(Temp(SD_IVEC3, 8301, EbtInt), kXYZ),
          Op(Temp(SD_SCALAR, 8302, EbtBool), 1), true, IL_OP_MUL);
  // Integer truth values are folded with and, although the caller passed mul. Three components
  // need two of them, and a conversion of the folded value ends the sequence.
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_ADD, IL_OP_I_EQ, IL_OP_AND, IL_OP_AND, IL_OP_CVT}));
  std::vector<ILStatementView> got = Statements();
  ASSERT_EQ(got.size(), 5u);
  // The difference a - b is formed as an add with the second source negated.
  EXPECT_TRUE(got[0].srcs[1].negate[0]);
  // ieq T, T, {0,0,0,0}
  EXPECT_EQ(got[1].srcs[0].number, got[0].dst.number);
  EXPECT_EQ(got[1].srcs[1].type, static_cast<uint32_t>(IL_REGTYPE_CONST_FLOAT));
  EXPECT_EQ(got[4].control, 0x22u);

  Compare(IL_RELOP_LT, Op(Temp(SD_SCALAR, 8303, EbtInt), 1), Op(Temp(SD_SCALAR, 8304, EbtInt), 1),
          Op(Temp(SD_SCALAR, 8305, EbtBool), 1), true, IL_OP_MUL);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_ADD, IL_OP_I_LT}));
  // Component-wise, without a fold: the compare and its copy.
  Compare(IL_RELOP_LT, Op(Temp(SD_IVEC3, 8306, EbtInt), kXYZ), Op(Temp(SD_IVEC3, 8307, EbtInt), kXYZ),
          Op(Temp(SD_BVEC3, 8308, EbtBool), kXYZ), false, IL_OP_MUL);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_ADD, IL_OP_I_LT, IL_OP_CVT}));
}

TEST_F(TranslatorLoweringCompare, SingleComponentNeedsNoFold) {
  // A is a vec4 but selects only x. The selectors decide how many components are compared, so no
  // fold follows and the result is a scalar.
  Compare(IL_RELOP_LT, Op(Temp(SD_VEC4, 8300), 1), Op(Temp(SD_SCALAR, 8301), 1), Op(Temp(SD_SCALAR, 8302), 1), true,
          IL_OP_MUL);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_SUB, IL_OP_CMP}));
  EXPECT_EQ(result.symbol->GetType().dimension, static_cast<uint32_t>(SD_SCALAR));
}

TEST_F(TranslatorLoweringCompare, StructureMembersAreReadAtTheirOwnRegisters) {
  using fetypes::ArrayOf;
  using fetypes::Mat;
  using fetypes::Scalar;
  const TType f = Scalar(EbtFloat);
  struct Case {
    std::vector<TType> members;
    // Relative to the start of the difference temporary. In {mat2, float} the matrix fills
    // registers 0 and 1, so the float is at 2.
    std::vector<uint32_t> movedFrom;  // register offsets of the scalar parts
  } cases[] = {
      {{Mat(2, 2), f}, {2}},                 // after a two-register member
      {{f, f, f, f, f}, {0, 1, 2, 3, 4}},    // past four members
      {{ArrayOf(f, 3)}, {0, 1, 2}},          // every element of an array
  };
  for (const Case& c : cases) {
    // Integer operations off: the placeholder is a float scalar and the
    // members are folded out of the difference temporary.
    Symbol* a = Struct(c.members, 8300);
    // Ten registers apart, more than the five the largest case needs, so A and B do not overlap.
    Symbol* b = Struct(c.members, 8310);
    Compare(IL_RELOP_EQ, Op(a), Op(b), Op(Temp(SD_SCALAR, 8320), 1), true, IL_OP_MUL);
    const std::vector<ILStatementView> got = Statements();
    ASSERT_FALSE(got.empty());
    // The difference is computed first, so the destination of the first statement is the base of
    // that temporary.
    const uint32_t t = got[0].dst.number;
    std::vector<uint32_t> want;
    for (uint32_t o : c.movedFrom) want.push_back(t + o);
    EXPECT_EQ(FirstSources(IL_OP_MOV), want) << vxtest::ILText(fn().code);
  }
}

TEST_F(TranslatorLoweringCompare, StructureEqualityComparesEveryElement) {
  using fetypes::ArrayOf;
  using fetypes::Scalar;
  Make(EShLangFragment, 0, true);
  TTypeList* list = new TTypeList;
  TType member = ArrayOf(Scalar(EbtFloat), 3);
  member.setPrecision(EbpHigh);
  list->push_back({new TType(member), 0});
  TType* s = new TType(EbtStruct);
  s->setStruct(list);
  SymbolType type = tr().GetTypeFromTType(s);
  type.precision = type.defaultPrecision = EbpHigh;
  type.dimension = SD_STRUCT;
  Symbol* a = Sym(type, SF_TEMP, 8300);
  Symbol* b = Sym(type, SF_TEMP, 8310);
  Compare(IL_RELOP_EQ, Op(a), Op(b), Op(Sym(type, SF_TEMP, 8320)), true, IL_OP_MUL);
  // One subtraction per element, each reading its own registers.
  std::vector<std::pair<uint32_t, uint32_t>> subs;
  for (const ILStatementView& st : Statements()) {
    if (st.opcode == IL_OP_SUB) subs.push_back({st.srcs[0].number, st.srcs[1].number});
  }
  // Register 8300 + i is paired with 8310 + i for each of the three elements; a compare of the
  // first element alone would give a single pair.
  EXPECT_EQ(subs, (std::vector<std::pair<uint32_t, uint32_t>>{{8300, 8310}, {8301, 8311}, {8302, 8312}}));
  const std::vector<uint32_t> ops = Opcodes();
  ASSERT_GE(ops.size(), 3u);
  // Only the tail is pinned, not the folding before it. The size check above keeps size() - 2 from
  // wrapping around.
  EXPECT_EQ(ops[ops.size() - 2], static_cast<uint32_t>(IL_OP_I_EQ));
  EXPECT_EQ(ops.back(), static_cast<uint32_t>(IL_OP_I_NEGATE));
}

TEST_F(TranslatorLoweringCompare, NestedStructureLeavesOneResult) {
  using fetypes::Scalar;
  using fetypes::Vec;
  Make(EShLangFragment, 0, true);
  TTypeList* innerList = new TTypeList;
  innerList->push_back({new TType(Vec(EbtFloat, 2)), 0});
  TType* inner = new TType(EbtStruct);
  inner->setStruct(innerList);
  TTypeList* outerList = new TTypeList;
  outerList->push_back({new TType(*inner), 0});
  outerList->push_back({new TType(Scalar(EbtInt)), 0});
  TType* outer = new TType(EbtStruct);
  outer->setStruct(outerList);
  SymbolType type = tr().GetTypeFromTType(outer);
  type.precision = type.defaultPrecision = EbpHigh;
  // Compare() itself expects a single stack entry afterwards, so a partial result left behind by
  // the inner structure would fail there.
  Compare(IL_RELOP_NE, Op(Sym(type, SF_TEMP, 8300)), Op(Sym(type, SF_TEMP, 8310)), Op(Sym(type, SF_TEMP, 8320)),
          true, IL_OP_ADD);
  EXPECT_TRUE(tr().Succeeded()) << Log();
  EXPECT_EQ(Opcodes().back(), static_cast<uint32_t>(IL_OP_I_NEGATE));
}

TEST_F(TranslatorLoweringCompare, SelectAndZeroTest) {
  // Float select: cmp D, A, B, S2 with relation and value in the control.
  Symbol* d = Temp(SD_VEC4, 8400);
  // Pushed in reverse, S2 first and the destination last, so that the destination is on top.
  tr().Push(Op(Temp(SD_VEC4, 8303)));
  tr().Push(Op(Temp(SD_VEC4, 8302)));
  tr().Push(Op(Temp(SD_VEC4, 8301)));
  tr().Push(Op(d));
  // The return value tells the two forms apart: false for the float select, true for the integer
  // one below. Either way an operand stays on the stack and has to be popped.
  EXPECT_FALSE(tr().AddSelectOp(IL_RELOP_GE, IL_CMPVAL_1_0));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_CMP, 0x2 | 2u << 6)
                                      .Dst(Pinned(kTemp, 8400))
                                      .Src(Pinned(kTemp, 8301))
                                      .Src(Pinned(kTemp, 8302))
                                      .Src(Pinned(kTemp, 8303))}));
  tr().Pop();
  // Integer select: gt and le swap the two compared operands.
  Make(EShLangFragment, 0, true);
  struct Case {
    ILRelOp relop;
    uint32_t opcode;
    // Ordered compares are emitted as lt or ge only: a > b turns into b < a, and a <= b into b >=
    // a.
    bool swapped;
  } cases[] = {{IL_RELOP_NE, IL_OP_I_NE, false}, {IL_RELOP_EQ, IL_OP_I_EQ, false}, {IL_RELOP_GE, IL_OP_I_GE, false},
               {IL_RELOP_GT, IL_OP_I_LT, true},  {IL_RELOP_LE, IL_OP_I_GE, true},  {IL_RELOP_LT, IL_OP_I_LT, false}};
  for (const Case& c : cases) {
    fn().code.clear();
    Symbol* t = Temp(SD_SCALAR, 8500, EbtInt);
    tr().Push(Op(Temp(SD_SCALAR, 8501, EbtInt), 1));
    tr().Push(Op(Temp(SD_SCALAR, 8502, EbtInt), 1));
    tr().Push(Op(Temp(SD_SCALAR, 8503, EbtInt), 1));
    // The integer form compares the top operand with the deepest one, 8500 with 8501; 8502 and
    // 8503 do not appear among its sources.
    tr().Push(Op(t, 1));
    EXPECT_TRUE(tr().AddSelectOp(c.relop, IL_CMPVAL_0_0));
    tr().Pop();
    const std::vector<ILStatementView> got = Statements();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].opcode, c.opcode);
    ASSERT_EQ(got[0].srcs.size(), 2u);
    EXPECT_EQ(got[0].srcs[0].number, c.swapped ? 8501u : 8500u) << c.relop;
    EXPECT_EQ(got[0].srcs[1].number, c.swapped ? 8500u : 8501u) << c.relop;
  }
  // value != 0 against a zero literal of the value's type.
  fn().code.clear();
  tr().Push(Op(Temp(SD_IVEC2, 8600, EbtInt), 1 | 2 << 3));
  Operand result;
  tr().AddIntCompareWithZero(Type(SD_IVEC2, EbpHigh, EbtInt), result);
  // The result is stored in the out parameter and also left on the stack, and both name the same
  // Symbol.
  EXPECT_EQ(tr().Pop().symbol, result.symbol);
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_NE}));
  // The value is the second source and the zero literal the first, which makes no difference to a
  // test for inequality.
  EXPECT_EQ(Statements()[0].srcs[1].number, 8600u);
  EXPECT_FALSE(fn().literalCode.empty());
}

}  // namespace
