// The copy of a row-major block matrix into a column-major temporary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

constexpr uint32_t kBuff = IL_REGTYPE_BUFF;
constexpr uint32_t kTemp = IL_REGTYPE_TEMP;

class TranslatorUniformMatrixLayout : public vxtest::TranslatorNodeTest {
 protected:
  // A row-major block matrix member at UBO offset b of block 3.
  Operand RowMajor(uint32_t dimension, int32_t b, uint32_t arraySize = 1) {
    SymbolType t = Type(dimension, EbpHigh, EbtFloat, arraySize);
    t.matrixLayout = 2;
    Symbol* s = Sym(t, SF_UNIFORM_BUFFER, 3);
    s->SetUboOffset(b);
    return Op(s);
  }
  // The source is pushed first and the destination on top, the order ChangeMatrixLayout expects.
  // It takes both and leaves the destination, hence the depth of 1. The destination's columns are
  // temporaries 8400, 8401 and so on; k picks the element of a source array.
  Operand Copy(const Operand& source, uint32_t dimension, int k) {
    Operand d = Op(Sym(Type(dimension, EbpHigh), SF_TEMP, 8400));
    tr().Push(source);
    tr().Push(d);
    tr().ChangeMatrixLayout(k);
    EXPECT_EQ(tr().StackDepth(), 1u);
    return tr().Pop();
  }
  // (row register read, component read, column written, component written)
  struct Move {
    uint32_t row, readComponent, column, writeComponent;
  };
  // Turns the emitted code into one Move per statement and checks on the way that each is a mov
  // from the block with a single index word.
  std::vector<Move> Moves() {
    std::vector<Move> m;
    for (const auto& s : Decode()) {
      EXPECT_EQ(s.opcode, static_cast<uint32_t>(IL_OP_MOV));
      EXPECT_EQ(s.srcs[0].type, kBuff);
      EXPECT_EQ(s.srcs[0].words.size(), 1u);
      Move x{};
      // The size check above does not stop the test, so an empty list must not be indexed here.
      x.row = s.srcs[0].words.empty() ? 0 : s.srcs[0].words[0];
      x.readComponent = s.srcs[0].component[0];
      x.column = s.dst.number - 8400;
      // A destination lane marked 1 is written; its position is the row within the column.
      for (uint32_t c = 0; c < 4; ++c) {
        if (s.dst.component[c] == 1) x.writeComponent = c;
      }
      m.push_back(x);
    }
    return m;
  }
};

TEST_F(TranslatorUniformMatrixLayout, Mat2x3MovesColumnByColumn) {
  const Operand s = RowMajor(SD_MAT2X3, 5);
  const Operand d = Copy(s, SD_MAT2X3, 0);
  const std::vector<Move> m = Moves();
  // Columns run in the outer loop and rows in the inner one. Row r of column c is read from
  // register 5 + r, component c, and written to temporary c, component r: {7, 1, 1, 2} is row 2 of
  // column 1.
  const std::vector<std::vector<uint32_t>> want = {{5, 0, 0, 0}, {6, 0, 0, 1}, {7, 0, 0, 2},
                                                   {5, 1, 1, 0}, {6, 1, 1, 1}, {7, 1, 1, 2}};
  ASSERT_EQ(m.size(), want.size());
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ((std::vector<uint32_t>{m[i].row, m[i].readComponent, m[i].column, m[i].writeComponent}), want[i])
        << "move " << i;
  }
  // The operand left on the stack names the whole matrix, without a leftover column offset or
  // component selection from the last move.
  EXPECT_EQ(d.swizzle & (operand_bits::kSelectors | operand_bits::kRegisterOffset), operand_bits::kIdentity);
  // The source is as it was.
  EXPECT_EQ(s.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT2X3));
  EXPECT_EQ(s.symbol->GetUboOffset(), 5);
  EXPECT_EQ(d.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT2X3));
}

TEST_F(TranslatorUniformMatrixLayout, Mat4x4IsTheTransposeOfItsRows) {
  const Operand s = RowMajor(SD_MAT4X4, 2);
  Copy(s, SD_MAT4X4, 0);
  EXPECT_EQ(Decode().size(), 16u);
  // Row r of the stored matrix holds (10r + c) in component c.
  vxtest::ILEvaluator eval;
  for (uint32_t r = 0; r < 4; ++r) {
    const float b = static_cast<float>(10 * r);
    // The evaluator's register is the block's id 3 plus the member's offset 2 plus the row.
    eval.Set(kBuff, 3 + 2 + r, b, b + 1, b + 2, b + 3);
  }
  std::string error;
  ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
  for (uint32_t c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Column 2, row 1 is 10 * 1 + 2 = 12, read from component 2 of the second row.
      EXPECT_EQ(eval.Get(kTemp, 8400 + c, r), static_cast<float>(10 * r + static_cast<int>(c))) << c << " " << r;
    }
  }
}

TEST_F(TranslatorUniformMatrixLayout, ElementOfAnArrayAndNonMatrixSource) {
  // k = 2 of an array of mat3x2 (two rows each): rows b + 4 and b + 5.
  Copy(RowMajor(SD_MAT3X2, 1, 3), SD_MAT3X2, 2);
  for (const Move& m : Moves()) EXPECT_TRUE(m.row == 5 || m.row == 6) << m.row;
  EXPECT_EQ(Decode().size(), 6u);
  // A vector source writes nothing; the destination comes back whole.
  fn().code.clear();
  const Operand d = Copy(RowMajor(SD_VEC4, 1), SD_VEC4, 0);
  EXPECT_TRUE(fn().code.empty());
  EXPECT_EQ(d.swizzle & operand_bits::kSelectors, operand_bits::kIdentity);
}

TEST_F(TranslatorUniformMatrixLayout, MissingSymbolsAreReported) {
  tr().Push(Operand());
  tr().Push(Op(Sym(Type(SD_MAT2X2, EbpHigh), SF_TEMP, 8400)));
  tr().ChangeMatrixLayout(0);
  // On a missing symbol both operands are still taken off and nothing is pushed, so the second
  // half starts from an empty stack.
  EXPECT_EQ(tr().StackDepth(), 0u);
  EXPECT_NE(Log().find("Invalid source symbol"), std::string::npos);
  tr().Push(RowMajor(SD_MAT2X2, 0));
  tr().Push(Operand());
  tr().ChangeMatrixLayout(0);
  EXPECT_NE(Log().find("Invalid dest symbol"), std::string::npos);
  EXPECT_EQ(tr().StackDepth(), 0u);
}

}  // namespace
