// Constructors: vector assembly through the staging register, constant
// folding of arguments, matrix constructors and the GL type enumerants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

// Checks the code and operands that constructor nodes produce. Ctor builds the node from uniforms
// and constants, Run walks it and hands back the result operand, and the tests then match the
// tokens in fn().code, execute them, or read the log and the operand stack. Uniform registers are
// numbered from 0x8000 in the order of the arguments, a matrix taking one per column. A test that
// walks a second node calls NewFunction first, which gives it empty code and numbering from 0x8000
// again.
constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

class TranslatorVisitorConstruct : public vxtest::TranslatorNodeTest {
 protected:
  // A decoding failure is reported but does not stop the caller, which then gets whatever list was
  // filled. Tests that index the statements therefore assert the size first.
  std::vector<vxtest::ILStatementView> Decode() {
    std::vector<vxtest::ILStatementView> s;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
    return s;
  }
};

TEST_F(TranslatorVisitorConstruct, VectorFromScalarsAndAPair) {
  // vec4(a, b, c): a, c floats, b a vec2 (uniforms 0x8000, 0x8001, 0x8002).
  TIntermAggregate* node = Ctor(EOpConstructVec4, Ty(EbtFloat, 4),
                                {Uniform(1, "a", Ty(EbtFloat)), Uniform(2, "b", Ty(EbtFloat, 2)),
                                 Uniform(3, "c", Ty(EbtFloat))});
  Operand r = Run(node);
  const auto R = Pinned(kTemp, r.symbol->GetILID());
  const auto H = Named(kTemp, "h");
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(H).Src(Pinned(kConst, 0x8000), "xxxx"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "x___").Src(H, "xyzw"),
                                  ExpectIL(IL_OP_MOV).Dst(H).Src(Pinned(kConst, 0x8001), "xyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "_yz_").Src(H, "wxyz"),
                                  ExpectIL(IL_OP_MOV).Dst(H).Src(Pinned(kConst, 0x8002), "xxxx"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "___w").Src(H, "yzwx")}));
  // The components are already in place, so the result is read with plain xyzw selectors.
  EXPECT_EQ(r.swizzle & operand_bits::kSelectors, operand_bits::kIdentity);
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
}

// The second vec2 starts at z and is written whole, although a vec3 needs only its first
// component. The move of zero into w must come last, or the surplus component would remain there.
// Its selectors are all the constant 0, so what H still holds does not matter.
TEST_F(TranslatorVisitorConstruct, ShortVectorEndsWithZero) {
  // vec3(p, r) of two vec2: R.xy from p, R.zw from r, then R.w = 0.0.
  Operand r = Run(Ctor(EOpConstructVec3, Ty(EbtFloat, 3),
                       {Uniform(1, "p", Ty(EbtFloat, 2)), Uniform(2, "r", Ty(EbtFloat, 2))}));
  const auto R = Pinned(kTemp, r.symbol->GetILID());
  const auto H = Named(kTemp, "h");
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(H).Src(Pinned(kConst, 0x8000), "xyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "xy__").Src(H, "xyzw"),
                                  ExpectIL(IL_OP_MOV).Dst(H).Src(Pinned(kConst, 0x8001), "xyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "__zw").Src(H, "zwxy"),
                                  ExpectIL(IL_OP_MOV).Dst(R, "___w").Src(H, "0000")}));
}

// With one argument nothing has to be rotated, so the staging move is skipped and the write mask
// alone cuts the vec4 down to its first two components.
TEST_F(TranslatorVisitorConstruct, SingleArgumentIsOneMove) {
  Operand r = Run(Ctor(EOpConstructVec2, Ty(EbtFloat, 2), {Uniform(1, "q", Ty(EbtFloat, 4))}));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV)
                                      .Dst(Pinned(kTemp, r.symbol->GetILID()), "xy__")
                                      .Src(Pinned(kConst, 0x8000), "xyzw")}));
  // The staging register is made all the same.
  EXPECT_EQ(fn().tempCount, 2u);
}

TEST_F(TranslatorVisitorConstruct, IntegerTargetStagesThroughItsOwnType) {
  // Makes the translator anew with integer operations on, before the nodes are walked; the
  // conversions expected below depend on it.
  Make(EShLangVertex, 300, true);
  Operand r = Run(Ctor(EOpConstructIVec2, Ty(EbtInt, 2),
                       {Uniform(1, "f", Ty(EbtFloat)), Uniform(2, "g", Ty(EbtFloat))}));
  std::vector<vxtest::ILStatementView> s = Decode();
  // Two statements for each of the two floats, convert and move, plus the final move that clears z
  // and w. The assert also guards the indexing up to s[4].
  ASSERT_EQ(s.size(), 5u) << vxtest::ILText(fn().code);
  // Each float is converted into the ivec2 staging temporary, then moved;
  // z and w of the result read 0.
  EXPECT_EQ(s[0].opcode, IL_OP_CVT);
  EXPECT_EQ(s[2].opcode, IL_OP_CVT);
  const uint32_t staging = s[0].dst.number;
  // The converted value must go through a register apart from the result: the conversion writes
  // the staging temporary, and the following move reads it from there.
  EXPECT_NE(staging, r.symbol->GetILID());
  EXPECT_EQ(s[1].srcs[0].number, staging);
  EXPECT_EQ(s[1].dst.number, r.symbol->GetILID());
  EXPECT_EQ(s[4].dst.number, r.symbol->GetILID());
  // Selector 4 is the constant 0, following 0-3 for x to w.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s[4].srcs[0].component[i], 4u) << i;
  EXPECT_EQ(r.symbol->GetBasicType(), static_cast<uint32_t>(EbtInt));
}

// Folding rewrites the node's own argument list, which is why the tests look at getSequence()
// after Run. Four constants become one constant of size 4, and the constructor then has a single
// argument and needs a single move.
TEST_F(TranslatorVisitorConstruct, ConstantArgumentsFold) {
  TIntermAggregate* all = Ctor(EOpConstructVec4, Ty(EbtFloat, 4),
                               {Const({1.0f}), Const({2.0f}), Const({3.0f}), Const({4.0f})});
  Run(all);
  ASSERT_EQ(all->getSequence().size(), 1u);
  TIntermConstantUnion* folded = all->getSequence()[0]->getAsConstantUnion();
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->getSize(), 4);
  EXPECT_EQ(folded->getUnionArrayPointer()[3].getFConst(), 4.0f);
  EXPECT_EQ(Decode().size(), 1u) << vxtest::ILText(fn().code);

  // Only the middle pair of vec4(x, 1.0, 2.0, y) is constant.
  TIntermAggregate* mixed = Ctor(EOpConstructVec4, Ty(EbtFloat, 4),
                                 {Uniform(1, "x", Ty(EbtFloat)), Const({1.0f}), Const({2.0f}),
                                  Uniform(2, "y", Ty(EbtFloat))});
  NewFunction();
  Run(mixed);
  // The run of two neighbouring constants becomes one argument, so four arguments turn into three:
  // x, the pair (1.0, 2.0), y. Constants are joined only where they are adjacent, which keeps the
  // component order.
  ASSERT_EQ(mixed->getSequence().size(), 3u);
  TIntermConstantUnion* pair = mixed->getSequence()[1]->getAsConstantUnion();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->getSize(), 2);
  EXPECT_EQ(pair->getUnionArrayPointer()[0].getFConst(), 1.0f);
  EXPECT_EQ(pair->getUnionArrayPointer()[1].getFConst(), 2.0f);
  EXPECT_EQ(mixed->getSequence()[0]->getAsConstantUnion(), nullptr);
}

// The scalar goes on the diagonal and the zeros come from the selectors: column 0 is x0 and column
// 1 is 0x, each under an xy mask. No literal is needed, so literalCode has to stay empty.
TEST_F(TranslatorVisitorConstruct, ScalarMatrixUsesConstantSelectors) {
  Operand r = Run(Ctor(EOpConstructMat2x2, Mat(2, 2), {Uniform(1, "s", Ty(EbtFloat))}));
  const uint32_t id = r.symbol->GetILID();
  const auto s = Pinned(kConst, 0x8000);
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id), "xy__").Src(s, "x000"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id + 1), "xy__").Src(s, "0x00")}));
  EXPECT_TRUE(fn().literalCode.empty());
}

TEST_F(TranslatorVisitorConstruct, MatrixFromMatrix) {
  // mat3(m2): m2's columns with 0.0 in row 2; column 2 from the identity.
  Operand r = Run(Ctor(EOpConstructMat3x3, Mat(3, 3), {Uniform(1, "m", Mat(2, 2))}));
  uint32_t id = r.symbol->GetILID();
  // The last move names its own destination as source, but its selectors are the constants 0, 0,
  // 1, so the unset register is not actually read.
  EXPECT_TRUE(MatchIL(fn().code,
                      {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id), "xyz_").Src(Pinned(kConst, 0x8000), "xy00"),
                       ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id + 1), "xyz_").Src(Pinned(kConst, 0x8001), "xy00"),
                       ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id + 2), "xyz_").Src(Pinned(kTemp, id + 2), "0010")}));
  // mat3(mat3x2 m): column 2 = (m[2].x, m[2].y, 1.0).
  NewFunction();
  // Here the source does have a column 2 and lacks only row 2. That element is on the diagonal, so
  // it is filled with 1 and not 0, giving xy10 where the shorter columns above have xy00.
  r = Run(Ctor(EOpConstructMat3x3, Mat(3, 3), {Uniform(1, "m", Mat(3, 2))}));
  id = r.symbol->GetILID();
  std::vector<vxtest::ILStatementView> s = Decode();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2].srcs[0].number, 0x8002u);
  // Decode gives the token position of each statement, so the code can be cut at the third one and
  // that column matched alone.
  EXPECT_TRUE(MatchIL(std::vector<uint32_t>(fn().code.begin() + static_cast<std::ptrdiff_t>(s[2].at), fn().code.end()),
                      {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id + 2), "xyz_").Src(Pinned(kConst, 0x8002), "xy10")}));
  // mat2(m3): the upper-left block.
  NewFunction();
  // The selectors still name z, but the xy mask drops it. The source's third column, 0x8002, is
  // not read at all.
  r = Run(Ctor(EOpConstructMat2x2, Mat(2, 2), {Uniform(1, "m", Mat(3, 3))}));
  id = r.symbol->GetILID();
  EXPECT_TRUE(MatchIL(fn().code,
                      {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id), "xy__").Src(Pinned(kConst, 0x8000), "xyz0"),
                       ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, id + 1), "xy__").Src(Pinned(kConst, 0x8001), "xyz0")}));
}

// The arguments are one stream of 2 + 4 + 3 = 9 components that fills the columns in turn, without
// regard to where an argument ends. p gives x and y of column 0, q finishes that column with 3 and
// fills column 1 with 4, 5, 6, and t fills column 2. The code is executed because only the
// placement matters, not the moves that achieve it.
TEST_F(TranslatorVisitorConstruct, MatrixFromVectorsPlacesEveryComponent) {
  // mat3(p, q, t): p vec2, q vec4, t vec3.
  Operand r = Run(Ctor(EOpConstructMat3x3, Mat(3, 3),
                       {Uniform(1, "p", Ty(EbtFloat, 2)), Uniform(2, "q", Ty(EbtFloat, 4)),
                        Uniform(3, "t", Ty(EbtFloat, 3))}));
  vxtest::ILEvaluator eval;
  // The uniforms must be set before Run, which reads them while executing.
  eval.Set(kConst, 0x8000, 1.0f, 2.0f);
  eval.Set(kConst, 0x8001, 3.0f, 4.0f, 5.0f, 6.0f);
  eval.Set(kConst, 0x8002, 7.0f, 8.0f, 9.0f);
  std::string error;
  ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
  const uint32_t id = r.symbol->GetILID();
  const float expected[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) {
      // Columns are in consecutive registers from the result's id, and rows are the components
      // within each.
      EXPECT_EQ(eval.Get(kTemp, id + static_cast<uint32_t>(c), row), expected[c][row]) << c << " " << row;
    }
  }
  EXPECT_TRUE(tr().Succeeded());
}

TEST_F(TranslatorVisitorConstruct, MatrixArgumentsThatDoNotFitAreReported) {
  // mat2(t, t) with a vec3 t: the first three components are written, the
  // second t does not fit and stays under the result.
  tr().TraverseNode(
      Ctor(EOpConstructMat2x2, Mat(2, 2), {Uniform(1, "t", Ty(EbtFloat, 3)), Uniform(1, "t", Ty(EbtFloat, 3))}));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Only 1-float, n-vector, and float matrix constructors are supported."), std::string::npos);
  // The result is on top and the unused t below it. Both arguments are the same uniform, id 1, so
  // the one left over is register 0x8000.
  ASSERT_EQ(tr().StackDepth(), 2u);
  const Operand r = tr().Pop();
  EXPECT_EQ(r.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT2X2));
  EXPECT_EQ(tr().Pop().symbol->GetILID(), 0x8000u);
  std::vector<vxtest::ILStatementView> s = Decode();
  // After the first t only one of the four components is free, so the second cannot fit. The first
  // needs two moves because it crosses a column: two components go to column 0 and one to column
  // 1.
  ASSERT_EQ(s.size(), 2u) << vxtest::ILText(fn().code);
  EXPECT_EQ(s[0].dst.number, r.symbol->GetILID());
  EXPECT_EQ(s[1].dst.number, r.symbol->GetILID() + 1);
}

// A vec2 supplies two of the four components. The same message as for too many is logged, and a
// mat2 operand is still left, so the node's parent finds one to take.
TEST_F(TranslatorVisitorConstruct, TooFewMatrixComponentsAreReported) {
  Operand r = Run(Ctor(EOpConstructMat2x2, Mat(2, 2), {Uniform(1, "v", Ty(EbtFloat, 2))}));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Only 1-float, n-vector, and float matrix constructors are supported."), std::string::npos);
  EXPECT_EQ(r.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT2X2));
}

// Unlike a matrix, a vector constructor that is already full reports no error for further
// arguments; the test also makes sure no move reads h's register, 0x8002.
TEST_F(TranslatorVisitorConstruct, SurplusVectorArgumentsAreDropped) {
  // vec2(f, g, h): h supplies nothing and leaves the stack with the result.
  Operand r = Run(Ctor(EOpConstructVec2, Ty(EbtFloat, 2),
                       {Uniform(1, "f", Ty(EbtFloat)), Uniform(2, "g", Ty(EbtFloat)), Uniform(3, "h", Ty(EbtFloat))}));
  EXPECT_TRUE(tr().Succeeded());
  for (const vxtest::ILStatementView& s : Decode()) {
    EXPECT_EQ(s.opcode, IL_OP_MOV);
    for (const vxtest::ILOperandView& src : s.srcs) EXPECT_NE(src.number, 0x8002u);
  }
  EXPECT_EQ(r.symbol->GetType().dimension, static_cast<uint32_t>(SD_VEC2));
}

TEST_F(TranslatorVisitorConstruct, ArrayConstructorGetsAnIndexableTemporary) {
  // The array is described by the node's type alone; the operator is that of a single float.
  TType arrayType = Ty(EbtFloat);
  arrayType.setArray(true);
  arrayType.setArraySize(3);
  Operand r = Run(Ctor(EOpConstructFloat, arrayType,
                       {Uniform(1, "a", Ty(EbtFloat)), Uniform(2, "b", Ty(EbtFloat)), Uniform(3, "c", Ty(EbtFloat))}));
  ASSERT_NE(r.symbol, nullptr);
  EXPECT_NE(r.symbol->GetITempILID(), -1);
  EXPECT_EQ(r.symbol->GetITempSize(), 3u);
  // The function's list of temporaries has the array Symbol as its only entry; the staging
  // register used below is not in it.
  ASSERT_EQ(fn().temps.size(), 1u);
  EXPECT_EQ(fn().temps[0], r.symbol);
  // Element e of the indexable temporary gets argument e in x and 0.0 in
  // y, z, w.
  const auto x = Pinned(IL_REGTYPE_ITEMP, static_cast<uint32_t>(r.symbol->GetITempILID()));
  const auto h = Named(kTemp, "h");
  std::vector<ExpectIL> expected;
  // Three moves for each element: stage the argument, write x, clear the rest. The element index
  // is the immediate on the destination, so all three elements share one register number.
  for (uint32_t e = 0; e < 3; ++e) {
    expected.push_back(ExpectIL(IL_OP_MOV).Dst(h).Src(Pinned(kConst, 0x8000 + e), "xxxx"));
    expected.push_back(ExpectIL(IL_OP_MOV).Dst(x, "x___").Immediate(e).Src(h));
    expected.push_back(ExpectIL(IL_OP_MOV).Dst(x, "_yzw").Immediate(e).Src(h, "0000"));
  }
  EXPECT_TRUE(MatchIL(fn().code, expected));
}

// Needs no translator, since the mapping depends on the type alone. The matrix cases give the two
// dimensions separately, so 2 by 3 and 4 by 3 must map to different values. EbtStruct and EbtVoid
// share one value, so the result cannot tell them apart.
TEST(TranslatorVisitorGLTypes, EnumerantsOfFrontEndTypes) {
  struct Case {
    TType type;
    uint32_t expected;
  } cases[] = {
      {TType(EbtFloat), 0x1406},
      {TType(EbtFloat, EvqTemporary, 3), 0x8B51},
      {TType(EbtFloat, EvqTemporary, 2, true, false, EbpHigh, 3), 0x8B65},
      {TType(EbtFloat, EvqTemporary, 4, true, false, EbpHigh, 3), 0x8B6A},
      {TType(EbtFloat, EvqTemporary, 3, true, false, EbpHigh, 3), 0x8B5B},
      {TType(EbtInt, EvqTemporary, 4), 0x8B55},
      {TType(EbtUInt), 0x1405},
      {TType(EbtBool, EvqTemporary, 2), 0x8B57},
      {TType(EbtSamplerCube), 0x8B5E},
      {TType(EbtSamplerExternalOES), 0x8B5E},
      {TType(EbtStruct), 0x1404},
      {TType(EbtVoid), 0x1404},
  };
  for (const Case& c : cases) EXPECT_EQ(GetARBTypeFromTType(&c.type), c.expected) << c.expected;
}

}  // namespace
