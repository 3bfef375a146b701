// The IL instruction iterator: statement sequences compared token by token,
// stage selection, and the failures of malformed streams.
#include <gtest/gtest.h>

#include "tests/backend_il/iterator_harness.h"

namespace {

using namespace iltest;
using Tokens = std::vector<uint32_t>;

// Runs the instruction iterator over token streams built by hand and compares the statements it
// delivers, token by token, with the expected ones. Small helpers build statements, Cat joins them
// and Stream puts the two header tokens in front; the harness then reads the stream to its end,
// collects the statements and returns a result code, where 0 is success. A StepCheck lets a test
// look at the iterator while a statement is current. Parameterised suites cover matrix rows,
// control flow forms and malformed streams. The tests build their own harness, so nothing carries
// over between them.
Tokens Stream(uint32_t shaderType, const Tokens& body) {
  Tokens s = {kLangGL, Version(shaderType)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// Drops what else a Statement holds, such as its merge mark, so that one comparison covers the
// order, the number and the content of the statements.
std::vector<Tokens> TokensOf(const std::vector<Statement>& st) {
  std::vector<Tokens> v;
  for (const Statement& s : st) v.push_back(s.tokens);
  return v;
}

// The register numbers serve as labels: distinct pairs such as Mov(0, 1) and Mov(2, 3) show which
// parts of a program were delivered and in what order.
Tokens Mov(uint32_t d, uint32_t s) { return {Op(IL_OP_MOV), R(d), R(s)}; }
// The boundaries between the parts disappear, so the iterator has to find the statements again
// from opcodes and operand lengths.
Tokens Cat(std::initializer_list<Tokens> parts) {
  Tokens t;
  for (const Tokens& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}
// Takes a finished register token such as C(0) and always writes four values, which makes a DEF
// six tokens long.
Tokens Def(uint32_t reg, float x, float y, float z, float w) {
  return {Op(IL_OP_DEF), reg, F(x), F(y), F(z), F(w)};
}

TEST(ILInstIterator, BreakcBecomesIfBreakEndif) {
  Harness h;
  std::vector<Statement> out;
  Tokens s = Stream(0, Cat({{Op(IL_OP_LOOP), I(0)},
                            {Op(IL_OP_BREAKC, IL_RELOP_LT), R(0), R(1)},
                            Mov(2, 3),
                            {Op(IL_OP_ENDLOOP), Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  // The one BREAKC turns into three statements. The relation in the control field and both
  // operands move to the IFC unchanged. END closes the reading and does not appear as a statement.
  std::vector<Tokens> want = {{Op(IL_OP_LOOP), I(0)},
                              {Op(IL_OP_IFC, IL_RELOP_LT), R(0), R(1)},
                              {Op(IL_OP_BREAK)},
                              {Op(IL_OP_ENDIF)},
                              Mov(2, 3),
                              {Op(IL_OP_ENDLOOP)}};
  EXPECT_EQ(TokensOf(out), want);
}

// The two constants agree in x alone, (1, 2, 3, 4) against (1, 5, 6, 7), and the if still counts
// as equal: without a modifier the comparison looks at x.
TEST(ILInstIterator, IfOnEqualConstantsDeliversOnlyTheThenBranch) {
  Tokens s = Stream(0, Cat({Def(C(0), 1.0f, 2.0f, 3.0f, 4.0f), Def(C(1), 1.0f, 5.0f, 6.0f, 7.0f),
                            {Op(IL_OP_IFC, IL_RELOP_EQ), C(0), C(1)},
                            Mov(0, 1),
                            {Op(IL_OP_ELSE)},
                            Mov(2, 3),
                            {Op(IL_OP_ENDIF)},
                            Mov(4, 5),
                            {Op(IL_OP_END)}}));
  {
    Harness h;
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(s, &out), 0);
    // The IFC, ELSE and ENDIF go away together with the else branch, so Mov(0, 1) and Mov(4, 5)
    // end up next to each other.
    std::vector<Tokens> want = {Def(C(0), 1.0f, 2.0f, 3.0f, 4.0f), Def(C(1), 1.0f, 5.0f, 6.0f, 7.0f),
                                Mov(0, 1), Mov(4, 5)};
    EXPECT_EQ(TokensOf(out), want);
  }
  {
    // Without literal recording the if is decided at run time: delivered whole.
    Harness h;
    // The definitions are still delivered with this flag off; they just no longer decide anything.
    h.SetFlag(1, false);
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(s, &out), 0);
    std::vector<Tokens> want = {Def(C(0), 1.0f, 2.0f, 3.0f, 4.0f),
                                Def(C(1), 1.0f, 5.0f, 6.0f, 7.0f),
                                {Op(IL_OP_IFC, IL_RELOP_EQ), C(0), C(1)},
                                Mov(0, 1),
                                {Op(IL_OP_ELSE)},
                                Mov(2, 3),
                                {Op(IL_OP_ENDIF)},
                                Mov(4, 5)};
    EXPECT_EQ(TokensOf(out), want);
  }
}

TEST(ILInstIterator, IfComparesTheSecondSource) {
  struct Case {
    Tokens ifc;
    bool thenBranch;
  } cases[] = {
      // c0.x = 1, c1.x = 2: c0 == c0 would hold, c0 == c1 does not.
      {{Op(IL_OP_IFC, IL_RELOP_EQ), C(0), C(1)}, false},
      {{Op(IL_OP_IFC, IL_RELOP_LT), C(0), C(1)}, true},
      // The second source with a modifier selecting y (3.0), the first without.
      {{Op(IL_OP_IFC, IL_RELOP_GT), C(0), C(1) | kMod, 0x0001}, false},
      {{Op(IL_OP_IFC, IL_RELOP_LT), C(0), C(1) | kMod, 0x0001}, true},
      // The first source with a modifier: -c0.x = -1 < c1.x
      {{Op(IL_OP_IFC, IL_RELOP_LT), C(0) | kMod, 0x0008, C(1)}, true},
      {{Op(IL_OP_IFC, IL_RELOP_NE), C(0), C(1)}, true},
      {{Op(IL_OP_IFC, IL_RELOP_GE), C(1), C(0)}, true},
      {{Op(IL_OP_IFC, IL_RELOP_LE), C(1), C(0)}, false},
      // Relations 6 and 7 decide false.
      {{Op(IL_OP_IFC, 6), C(0), C(1)}, false},
      // The clamp (bit 24) applies to the folded value: c1.x = 2 clamps to 1.
      {{Op(IL_OP_IFC, IL_RELOP_GT), C(1) | kMod, 0x01003210, C(0)}, false},
      {{Op(IL_OP_IFC, IL_RELOP_EQ), C(1) | kMod, 0x01003210, C(0)}, true},
      {{Op(IL_OP_IFC, IL_RELOP_LT), C(0), C(1) | kMod, 0x01003210}, false},
      // Negated then clamped: -c0.x = -1 clamps to 0.
      {{Op(IL_OP_IFC, IL_RELOP_LT), C(0) | kMod, 0x01003218, C(0)}, true},
      {{Op(IL_OP_IFC, IL_RELOP_GE), C(0) | kMod, 0x01003218, C(0)}, false},
  };
  // The modifier 0x0001 has select 1 in the x position, so the comparison reads c1.y: GT asks
  // whether 1 > 3 and takes the else branch, LT asks whether 1 < 3 and takes the then branch.
  for (const Case& c : cases) {
    Harness h;
    std::vector<Statement> out;
    Tokens s = Stream(0, Cat({Def(C(0), 1.0f, 0.0f, 0.0f, 0.0f), Def(C(1), 2.0f, 3.0f, 0.0f, 0.0f), c.ifc,
                              Mov(0, 1), {Op(IL_OP_ELSE)}, Mov(2, 3), {Op(IL_OP_ENDIF), Op(IL_OP_END)}}));
    ASSERT_EQ(h.Run(s, &out), 0);
    // Two definitions and one move. A larger count would mean that the if was left for run time or
    // that both branches came through; the ASSERT also protects the index below.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].tokens, c.thenBranch ? Mov(0, 1) : Mov(2, 3)) << std::hex << c.ifc[0];
  }
}

TEST(ILInstIterator, IfnzOnARecordedBoolean) {
  // Shared by the three blocks below: the then branch is Mov(0, 1), the else branch Mov(2, 3).
  Tokens body = Cat({Mov(0, 1), {Op(IL_OP_ELSE)}, Mov(2, 3), {Op(IL_OP_ENDIF), Op(IL_OP_END)}});
  {
    Harness h;
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(Stream(0, Cat({{Op(IL_OP_DEFB), B(2), 0}, {Op(IL_OP_IFNZ), B(2)}, body})), &out), 0);
    std::vector<Tokens> want = {{Op(IL_OP_DEFB), B(2), 0}, Mov(2, 3)};
    EXPECT_EQ(TokensOf(out), want);
    // A recorded false reads as 0 and a boolean that was never recorded as all ones. The two must
    // stay apart, because an unknown boolean leaves its if undecided.
    EXPECT_EQ(h.last()->GetBool(2), 0u);
    EXPECT_EQ(h.last()->GetBool(3), 0xFFFFFFFFu);
  }
  {
    Harness h;
    std::vector<Statement> out;
    // Any nonzero value counts as true, here 7.
    ASSERT_EQ(h.Run(Stream(0, Cat({{Op(IL_OP_DEFB), B(2), 7}, {Op(IL_OP_IFNZ), B(2)}, body})), &out), 0);
    std::vector<Tokens> want = {{Op(IL_OP_DEFB), B(2), 7}, Mov(0, 1)};
    EXPECT_EQ(TokensOf(out), want);
  }
  {
    // A temporary with the same number is not the boolean constant.
    Harness h;
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(Stream(0, Cat({{Op(IL_OP_DEFB), B(2), 0}, {Op(IL_OP_IFNZ), R(2)}, body})), &out), 0);
    std::vector<Tokens> want = {{Op(IL_OP_DEFB), B(2), 0}, {Op(IL_OP_IFNZ), R(2)}, Mov(0, 1),
                                {Op(IL_OP_ELSE)}, Mov(2, 3), {Op(IL_OP_ENDIF)}};
    EXPECT_EQ(TokensOf(out), want);
  }
}

TEST(ILInstIterator, TheShadersOwnDefinitionDecidesOverADrawTimeValue) {
  // Draw-time values recorded before the stream is read: c3 = 2.0, c5 = 1.0,
  // b2 true. The shader defines c3 = 1.0, c4 = 1.0 and b2 false; its own values
  // are the ones the program computes with.
  StepCheck drawTime = [](ILInstIterator* it) {
    // c3 differs from the shader's own 1.0 in x, the component compared. If the draw-time value
    // won, c3 == c4 would become 2.0 == 1.0 and the else branch would be delivered.
    const float c3[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    // The stream never defines c5, so this value has to survive and make c5 == c4 hold.
    const float c5[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    it->SetFloatConst(3, c3);
    it->SetFloatConst(5, c5);
    it->SetBool(2, true);
  };
  Tokens defs = Cat({Def(C(3), 1.0f, 0, 0, 0), Def(C(4), 1.0f, 0, 0, 0), {Op(IL_OP_DEFB), B(2), 0}});
  Tokens branches = Cat({Mov(0, 1), {Op(IL_OP_ELSE)}, Mov(2, 3), {Op(IL_OP_ENDIF), Op(IL_OP_END)}});
  struct Case {
    const char* name;
    Tokens condition;
    bool thenBranch;
  } cases[] = {
      {"defined float", {Op(IL_OP_IFC, IL_RELOP_EQ), C(3), C(4)}, true},
      {"draw-time only", {Op(IL_OP_IFC, IL_RELOP_EQ), C(5), C(4)}, true},
      {"defined boolean", {Op(IL_OP_IFNZ), B(2)}, false},
  };
  for (const Case& c : cases) {
    Harness h;
    // Has to come before Run, since the values must be recorded before the first definition in the
    // stream is read.
    h.BeforeReading(drawTime);
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(Stream(0, Cat({defs, c.condition, branches})), &out), 0) << c.name;
    // The three definitions are followed by the one statement of the branch taken.
    ASSERT_EQ(out.size(), 4u) << c.name;
    EXPECT_EQ(out[3].tokens, c.thenBranch ? Mov(0, 1) : Mov(2, 3)) << c.name;
    float f[4];
    // 0x3210 is the identity swizzle, so f receives c3 as recorded: the shader's 1.0 and not the
    // 2.0 set earlier.
    ASSERT_TRUE(h.last()->GetFloatConsts(3, f, 0x3210));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(h.last()->GetBool(2), 0u);
  }
}

// Both constants are 1.0 in x, so an iterator that ignored the index would find them equal, drop
// the if and deliver three statements instead of five.
TEST(ILInstIterator, IfsOnIndexedConstantsAreNotDecided) {
  // c[a0.x + 2] is not c2; an immediate index or a second index names another
  // element as well.
  const Tokens ifs[] = {
      {Op(IL_OP_IFC, IL_RELOP_EQ), C(2) | kRel1, 0, C(5)},
      {Op(IL_OP_IFC, IL_RELOP_EQ), C(5), C(2) | kRel1, 0},
      {Op(IL_OP_IFC, IL_RELOP_EQ), C(2) | kImm, 1, C(5)},
      {Op(IL_OP_IFC, IL_RELOP_EQ), C(5), C(2) | k2D, R(0)},
      {Op(IL_OP_IFC, IL_RELOP_EQ), C(2) | kRel2, R(1) | kMod, 0, C(5)},
  };
  for (const Tokens& ifc : ifs) {
    Harness h;
    std::vector<Statement> out;
    Tokens s = Stream(0, Cat({Def(C(2), 1.0f, 0, 0, 0), Def(C(5), 1.0f, 0, 0, 0), ifc, Mov(0, 1),
                              {Op(IL_OP_ENDIF), Op(IL_OP_END)}}));
    ASSERT_EQ(h.Run(s, &out), 0);
    // The two definitions, the if, the move and the ENDIF: the construct arrives whole, and the if
    // stands at position 2 with its index tokens untouched.
    ASSERT_EQ(out.size(), 5u) << std::hex << ifc[1];
    EXPECT_EQ(out[2].tokens, ifc);
  }
}

TEST(ILInstIterator, MatrixMultiplyRows) {
  {
    Harness h;
    std::vector<Statement> out;
    int checked = 0;
    StepCheck check = [&](ILInstIterator* it) {
      ++checked;
      // The stream holds MMUL; the iterator replaces the opcode according to the shape in the
      // control field, and shape 0 becomes M4X4.
      EXPECT_EQ(it->Inst()[0], Op(IL_OP_M4X4, 0));
      ASSERT_EQ(it->NumSrc(), 2u);
      EXPECT_EQ(it->Dst(0, 0)[0], R(0));
      // Src takes the row first and the source second. Source 1 is the matrix and moves on through
      // c4 to c7, while source 0 is the vector and answers r1 for all rows.
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(it->Src(k, 1)[0], C(4 + k)) << "row " << k;
        EXPECT_EQ(it->Src(k, 0)[0], R(1)) << "row " << k;
      }
    };
    ASSERT_EQ(h.Run(Stream(0, {Op(IL_OP_MMUL, 0), R(0), R(1), C(4), Op(IL_OP_END)}), &out, nullptr, &check), 0);
    // Proves that the check ran. Its expectations sit in a callback and would pass silently if no
    // statement were delivered.
    EXPECT_EQ(checked, 1);
  }
  {
    // The control field is kept; three rows for a 3x3 matrix.
    Harness h;
    std::vector<Statement> out;
    StepCheck check = [&](ILInstIterator* it) {
      EXPECT_EQ(it->Src(1, 1)[0], C(5));
      EXPECT_EQ(it->Src(2, 1)[0], C(6));
    };
    ASSERT_EQ(h.Run(Stream(0, {Op(IL_OP_MMUL, 3), R(0), R(1), C(4), Op(IL_OP_END)}), &out, nullptr, &check), 0);
    ASSERT_EQ(out.size(), 1u);
    // Shape 3 selects the opcode M3X3, and the 3 itself remains in the control field of the
    // delivered token.
    EXPECT_EQ(out[0].tokens[0], Op(IL_OP_M3X3, 3));
  }
}

// Rows of every matrix-like operand: row k names the register k above the
// first (16-bit wrap, type bits kept); rows past the operand's count answer row
// 0. Operand -1 is the destination, 0 and 1 the sources.
struct RowCase {
  // Becomes the last part of the test name, so it has to be unique within the list and made of
  // letters, digits or underscores.
  const char* name;
  Tokens statement;
  int operand;
  // Must hold four entries even for operands with fewer rows, because the test asks for rows 0 to
  // 3 in any case.
  Tokens rows;  // first tokens of rows 0-3
};

class ILInstIteratorRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(ILInstIteratorRows, RowsFollowTheShape) {
  const RowCase& c = GetParam();
  Harness h;
  std::vector<Statement> out;
  StepCheck check = [&](ILInstIterator* it) {
    for (uint32_t k = 0; k < 4; ++k) {
      // Requesting a row the operand does not have is part of the test: the answer must be a
      // usable pointer to row 0.
      uint32_t* row = c.operand < 0 ? it->Dst(k, 0) : it->Src(k, static_cast<uint32_t>(c.operand));
      EXPECT_EQ(row[0], c.rows[k]) << "row " << k;
    }
  };
  ASSERT_EQ(h.Run(Stream(0, Cat({c.statement, {Op(IL_OP_END)}})), &out, nullptr, &check), 0);
  // One delivered statement also means that the callback had something to check.
  EXPECT_EQ(out.size(), 1u);
}

// Two cases traced: the MMUL with control 1 is a three-row matrix, so rows 0 to 2 are c4, c5 and
// c6 and row 3 falls back to c4. R(0xFFFF) steps to R(0), because the sum wraps within the 16-bit
// number instead of carrying into the type bits.
const RowCase kRowCases[] = {
    {"DetSource", {Op(IL_OP_DET), R(0), C(4)}, 0, {C(4), C(5), C(6), C(7)}},
    {"DetDestinationHasOneRow", {Op(IL_OP_DET), R(0), C(4)}, -1, {R(0), R(0), R(0), R(0)}},
    {"TransposeDestination", {Op(IL_OP_TRANSPOSE), R(8), C(4)}, -1, {R(8), R(9), R(10), R(11)}},
    {"TransposeSource", {Op(IL_OP_TRANSPOSE), R(8), C(4)}, 0, {C(4), C(5), C(6), C(7)}},
    {"TransposeDestinationWraps", {Op(IL_OP_TRANSPOSE), R(0xFFFF), C(4)}, -1,
     {R(0xFFFF), R(0), R(1), R(2)}},
    {"M4x3ThreeRows", {Op(IL_OP_MMUL, 1), R(0), R(1), C(4)}, 1, {C(4), C(5), C(6), C(4)}},
    {"M3x4FourRows", {Op(IL_OP_MMUL, 2), R(0), R(1), C(4)}, 1, {C(4), C(5), C(6), C(7)}},
    {"M3x2TwoRows", {Op(IL_OP_MMUL, 4), R(0), R(1), C(4)}, 1, {C(4), C(5), C(4), C(4)}},
    {"MatrixVectorHasOneRow", {Op(IL_OP_MMUL, 0), R(0), R(1), C(4)}, 0, {R(1), R(1), R(1), R(1)}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ILInstIteratorRows, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

TEST(ILInstIterator, MatrixRowsOfALongSourceOperand) {
  // Source 1 with modifier, register-relative index, immediate and a second
  // index operand: ten tokens, copied whole into each row.
  Tokens src = {C(4) | kMod | kRel2 | kImm | k2D, 0x3210, R(7) | kMod, 0x0000, 9,
                R(8) | kMod | kRel2 | kImm, 0x1111, R(9) | kMod, 0x0000, 3};
  Harness h;
  std::vector<Statement> out;
  StepCheck check = [&](ILInstIterator* it) {
    for (uint32_t k = 0; k < 4; ++k) {
      // Copies as many tokens as the operand has in the stream, so a row cut short or mixed with
      // its neighbour would differ.
      Tokens row(it->Src(k, 1), it->Src(k, 1) + src.size());
      Tokens want = src;
      // Only the register number in the first token grows with the row. The nested operands name
      // the index registers, which are the same for all rows.
      want[0] += k;
      EXPECT_EQ(row, want) << "row " << k;
    }
  };
  ASSERT_EQ(h.Run(Stream(0, Cat({{Op(IL_OP_MMUL, 0), R(0), R(1)}, src, {Op(IL_OP_END)}})), &out, nullptr, &check), 0);
  EXPECT_EQ(out.size(), 1u);
}

// The registers follow the labels: function 2 moves r9 and is never called, function 3 moves r2.
// Seeing Mov(9, 9) therefore tells whether a body came through without a call.
TEST(ILInstIterator, CallsInlinedOrDelivered) {
  Tokens s = Stream(0, Cat({Mov(0, 0), {Op(IL_OP_CALL), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN)},
                            {Op(IL_OP_FUNC), 2}, Mov(9, 9), {Op(IL_OP_RET)},
                            {Op(IL_OP_FUNC), 3}, Mov(2, 2), {Op(IL_OP_RET)}, {Op(IL_OP_END)}}));
  {
    Harness h;
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(s, &out), 0);
    // The body of function 3 takes the place of the call. Its FUNC and RET, the ENDMAIN and the
    // uncalled function 2 leave no trace.
    std::vector<Tokens> want = {Mov(0, 0), Mov(2, 2), Mov(1, 1)};
    EXPECT_EQ(TokensOf(out), want);
  }
  {
    Harness h;
    // With inlining off the functions are delivered where they stand, so the result is the stream
    // without its header and END, uncalled function included.
    h.SetInlineCalls(false);
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(s, &out), 0);
    std::vector<Tokens> want = {Mov(0, 0), {Op(IL_OP_CALL), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN)},
                                {Op(IL_OP_FUNC), 2}, Mov(9, 9), {Op(IL_OP_RET)},
                                {Op(IL_OP_FUNC), 3}, Mov(2, 2), {Op(IL_OP_RET)}};
    EXPECT_EQ(TokensOf(out), want);
  }
}

// Every call's search starts over at the first instruction and stops at the
// first FUNC of its label, whatever earlier searches have read: calls in any
// order, repeated calls, calls from inside a function, and a label given to
// two bodies (the earlier one is meant).
TEST(ILInstIterator, EachCallFindsTheFirstBodyOfItsLabel) {
  struct Case {
    const char* name;
    Tokens stream;
    std::vector<Tokens> want;
  };
  // Label 4 has two bodies, Mov(4, 4) and, as the last function, Mov(9, 9); any 9 in the output
  // means that the wrong one was found. Function 5 calls function 4, which lies before it in the
  // stream.
  const Tokens funcs = Cat({{Op(IL_OP_FUNC), 4}, Mov(4, 4), {Op(IL_OP_RET)},
                            {Op(IL_OP_FUNC), 5}, Mov(5, 5), {Op(IL_OP_CALL), 4}, {Op(IL_OP_RET)},
                            {Op(IL_OP_FUNC), 6}, Mov(6, 6), {Op(IL_OP_RET)},
                            {Op(IL_OP_FUNC), 4}, Mov(9, 9), {Op(IL_OP_RET)}, {Op(IL_OP_END)}});
  // In the third case the two calls of 5 each give Mov(5, 5) and Mov(4, 4), the second through the
  // nested call, and the call of 6 stands between them. The result must not depend on what the
  // earlier searches passed.
  const Case cases[] = {
      {"LastThenFirst", Stream(0, Cat({{Op(IL_OP_CALL), 6}, {Op(IL_OP_CALL), 4}, {Op(IL_OP_ENDMAIN)}, funcs})),
       {Mov(6, 6), Mov(4, 4)}},
      {"FirstThenLast", Stream(0, Cat({{Op(IL_OP_CALL), 4}, {Op(IL_OP_CALL), 6}, {Op(IL_OP_ENDMAIN)}, funcs})),
       {Mov(4, 4), Mov(6, 6)}},
      {"SameTwiceAroundAnother",
       Stream(0, Cat({{Op(IL_OP_CALL), 5}, Mov(1, 1), {Op(IL_OP_CALL), 6}, {Op(IL_OP_CALL), 5}, {Op(IL_OP_ENDMAIN)},
                      funcs})),
       {Mov(5, 5), Mov(4, 4), Mov(1, 1), Mov(6, 6), Mov(5, 5), Mov(4, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(c.stream, &out), 0);
    EXPECT_EQ(TokensOf(out), c.want);
  }
  // A label that no body has fails the search even after other searches read
  // most of the stream.
  Harness h;
  std::vector<Statement> out;
  // The call of 6 succeeds first, and its search has already read past functions 4 and 5. Label 7
  // then has no body, which ends the reading with code 1.
  EXPECT_EQ(h.Run(Stream(0, Cat({{Op(IL_OP_CALL), 6}, {Op(IL_OP_CALL), 7}, {Op(IL_OP_ENDMAIN)}, funcs})), &out), 1);
}

TEST(ILInstIterator, MergedPairDeliversOneMergePoint) {
  Harness h;
  std::vector<Statement> out;
  Tokens first = Stream(0, Cat({Mov(0, 1), {Op(IL_OP_END)}}));
  Tokens second = Stream(0, Cat({Mov(2, 3), {Op(IL_OP_END)}}));
  // The third argument is a second stream with a header of its own, read after the first. The END
  // of the first stream does not finish the run.
  ASSERT_EQ(h.Run(first, &out, &second), 0);
  // The entry in the middle carries the merge mark, while the statements on both sides belong to
  // their own streams and have none.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].tokens, Mov(0, 1));
  EXPECT_FALSE(out[0].merge);
  EXPECT_TRUE(out[1].merge);
  EXPECT_EQ(out[2].tokens, Mov(2, 3));
  EXPECT_FALSE(out[2].merge);
}

TEST(ILInstIterator, SwitchIsFlattenedIntoCaseBlocks) {
  // switch with cases 1 (break), 2 (falls into default), default, 3 (break).
  Harness h(TableKind::kTest);
  std::vector<Statement> out;
  Tokens s = Stream(0, Cat({{Op(IL_OP_SWITCH), R(0)},
                            {Op(IL_OP_CASE), 1}, Mov(1, 1), {Op(IL_OP_BREAK)},
                            {Op(IL_OP_CASE), 2}, Mov(2, 2),
                            {Op(IL_OP_DEFAULT)}, Mov(8, 8),
                            {Op(IL_OP_CASE), 3}, Mov(3, 3), {Op(IL_OP_BREAK)},
                            {Op(IL_OP_ENDSWITCH)}, Mov(4, 4), {Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  // Fall-through is resolved by copying. Case 2 has no break, so its block also takes the bodies
  // of the default and of case 3, up to the BREAK there. The default is delivered last, wherever
  // it stood, with its copied Mov(3, 3) and without the closing BREAK.
  std::vector<Tokens> want = {
      {Op(IL_OP_SWITCH), R(0)},
      {Op(IL_OP_CASE), 1}, Mov(1, 1), {Op(IL_OP_BREAK)},
      {Op(IL_OP_CASE), 2}, Mov(2, 2), Mov(8, 8), Mov(3, 3), {Op(IL_OP_BREAK)},
      {Op(IL_OP_CASE), 3}, Mov(3, 3), {Op(IL_OP_BREAK)},
      {Op(IL_OP_DEFAULT)}, Mov(8, 8), Mov(3, 3),
      {Op(IL_OP_ENDSWITCH)},
      Mov(4, 4)};
  EXPECT_EQ(TokensOf(out), want);
}

TEST(ILInstIterator, StatementsAfterABreakAreDropped) {
  Harness h(TableKind::kTest);
  std::vector<Statement> out;
  // The skipped part after the first BREAK contains a whole WHILE with an ENDLOOP of its own. That
  // ENDLOOP must not end the skipping; only the ENDIF of the block that holds the BREAK does.
  // Mov(3, 3), which follows the inner loop, is therefore dropped as well.
  Tokens s = Stream(0, Cat({{Op(IL_OP_LOOP), I(0)}, {Op(IL_OP_IF_LOGICALNZ), R(0)}, {Op(IL_OP_BREAK)},
                            Mov(1, 1), {Op(IL_OP_WHILE)}, Mov(2, 2), {Op(IL_OP_ENDLOOP)}, Mov(3, 3),
                            {Op(IL_OP_ENDIF)}, Mov(4, 4), {Op(IL_OP_BREAK)}, Mov(5, 5),
                            {Op(IL_OP_ENDLOOP)}, Mov(6, 6), {Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  // After the ENDIF delivery resumes with Mov(4, 4), and the second BREAK drops Mov(5, 5) up to
  // the ENDLOOP of the outer loop.
  std::vector<Tokens> want = {{Op(IL_OP_LOOP), I(0)}, {Op(IL_OP_IF_LOGICALNZ), R(0)}, {Op(IL_OP_BREAK)},
                              {Op(IL_OP_ENDIF)}, Mov(4, 4), {Op(IL_OP_BREAK)}, {Op(IL_OP_ENDLOOP)},
                              Mov(6, 6)};
  EXPECT_EQ(TokensOf(out), want);
}

TEST(ILInstIterator, CommentsAreNeverDelivered) {
  Harness h;
  std::vector<Statement> out;
  // The token after the opcode gives the number of payload tokens, so this comment is 1,002 tokens
  // long. The second comment in the stream has a count of 0 and ends right after it.
  Tokens body = {Op(IL_OP_COMMENT), 1000};
  body.insert(body.end(), 1000, 0x20202020);
  Tokens s = Stream(0, Cat({Mov(0, 1), body, Mov(2, 3), {Op(IL_OP_COMMENT), 0}, {Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  std::vector<Tokens> want = {Mov(0, 1), Mov(2, 3)};
  EXPECT_EQ(TokensOf(out), want);
}

// A bare scalar register gains a modifier: as a destination the mask 0x1, which writes x alone,
// and as a source the swizzle 0x0000, which reads x into all components. The statement grows by
// one token, from three to four. A modifier already in the stream stays as written, even 0x55 on
// the depth register.
TEST(ILInstIterator, ImplicitModifiersOfScalarRegisterTypes) {
  const uint32_t oDepth = Reg(IL_REGTYPE_DEPTH, 0);
  const uint32_t vFace = Reg(IL_REGTYPE_FACE, 0);
  struct Case {
    Tokens in, out;
  } cases[] = {
      {{Op(IL_OP_MOV), oDepth, R(0)}, {Op(IL_OP_MOV), oDepth | kMod, 0x1, R(0)}},
      {{Op(IL_OP_MOV), R(0), vFace}, {Op(IL_OP_MOV), R(0), vFace | kMod, 0x0000}},
      {{Op(IL_OP_MOV), oDepth | kMod, 0x55, R(0)}, {Op(IL_OP_MOV), oDepth | kMod, 0x55, R(0)}},
      {{Op(IL_OP_MOV), R(0), vFace | kMod, 0x3210}, {Op(IL_OP_MOV), R(0), vFace | kMod, 0x3210}},
      // DCLPI's destination gets none.
      {{Op(IL_OP_DCLPI), vFace}, {Op(IL_OP_DCLPI), vFace}},
  };
  for (const Case& c : cases) {
    Harness h(TableKind::kZentho);
    std::vector<Statement> out;
    Tokens body = c.in;
    body.push_back(Op(IL_OP_END));
    // The stream type is 1, a pixel shader.
    ASSERT_EQ(h.Run(Stream(1, body), &out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tokens, c.out);
  }
}

TEST(ILInstIterator, LanguageAndStageTarget) {
  // Here type is the shader type in the version token, language what the graph records, and stage
  // what the target selection is asked for. Language token 0 leaves the choice to the type: 5 for
  // type 0 and 4 for types 1, 4 and 5. Token 0x101 gives 1 for both types tried.
  struct Case {
    uint32_t lang, type, language;
    int stage;
  } cases[] = {
      {0, 0, 5, 0}, {0, 1, 4, 1}, {0x101, 0, 1, 0}, {0x101, 1, 1, 1}, {0, 4, 4, 0}, {0, 5, 4, 0},
  };
  for (const Case& c : cases) {
    Harness h;
    std::vector<Statement> out;
    // Written out instead of using Stream, which puts a fixed language token in front.
    Tokens s = {c.lang, Version(c.type), Op(IL_OP_END)};
    ASSERT_EQ(h.Run(s, &out), 0);
    EXPECT_EQ(h.cfg().language, c.language);
    // Types 4 and 5 keep their own number here even though they select stage 0, so the kind and
    // the stage are not interchangeable.
    EXPECT_EQ(h.cfg().shaderKind, static_cast<int32_t>(c.type));
    EXPECT_EQ(h.chip().adjusted, c.stage);
    EXPECT_EQ(h.compiler().target, h.target());
  }
}

TEST(ILInstIterator, GeometryComputeAndUnknownStagesHaveNoTarget) {
  for (uint32_t type : {2u, 3u, 6u, 0xFFu}) {
    Harness h;
    std::vector<Statement> out;
    // The refusal happens while the header is read: code 12 arrives with no target set, and the
    // recorded stage keeps its initial -1.
    EXPECT_EQ(h.Run({kLangGL, Version(type), Op(IL_OP_END)}, &out), 12) << type;
    EXPECT_EQ(h.compiler().target, nullptr);
    EXPECT_EQ(h.chip().adjusted, -1);
  }
}

TEST(ILInstIterator, LiteralQueries) {
  Harness h;
  std::vector<Statement> out;
  // The integer and the float constants are recorded separately: i3 is asked for through
  // GetIntConst and c1 through GetFloatConsts. The repeated definition of c1 tests which of the
  // two wins.
  Tokens s = Stream(0, Cat({{Op(IL_OP_DEF), I(3), 7, 8, 9, 10},
                            Def(C(1), 1.0f, -2.0f, 0.5f, 4.0f), Def(C(1), 9.0f, 9.0f, 9.0f, 9.0f),
                            {Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  ILInstIterator* it = h.last();
  uint32_t v = 0;
  // Selects 0 to 3 read the four defined values; 4 and 5 supply the constants 0 and 1, which the
  // definition does not contain.
  const uint32_t wantInt[6] = {7, 8, 9, 10, 0, 1};
  for (uint32_t sel = 0; sel < 6; ++sel) {
    ASSERT_TRUE(it->GetIntConst(3, sel, &v));
    EXPECT_EQ(v, wantInt[sel]);
  }
  // Two different refusals: select 6 has no value that could be given at compile time, and i4 has
  // no definition.
  EXPECT_FALSE(it->GetIntConst(3, 6, &v));
  EXPECT_FALSE(it->GetIntConst(4, 0, &v));
  float f[4];
  // The first definition answers; the modifier is applied (select y x w z).
  ASSERT_TRUE(it->GetFloatConsts(1, f, 0x2301));
  // Reading 0x2301 from the lowest four bits up, the selects are 1, 0, 3 and 2, so x takes c1.y,
  // which is -2, and z takes c1.w, which is 4.
  EXPECT_EQ(f[0], -2.0f);
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_EQ(f[2], 4.0f);
  EXPECT_EQ(f[3], 0.5f);
  EXPECT_FALSE(it->GetFloatConsts(1, f, 0x3216));   // select 6
  EXPECT_FALSE(it->GetFloatConsts(1, f, 0x7210));   // select 7
  EXPECT_FALSE(it->GetFloatConsts(1, f, 0x3210 | (4u << 21)));  // divcomp 4
  // c2 was never defined, so even the identity swizzle has nothing to work on.
  EXPECT_FALSE(it->GetFloatConsts(2, f, 0x3210));
}

TEST(ILInstIterator, DefsDroppedWithOptionFlag0) {
  Harness h;
  // With flag 0 set the DEF statements are not delivered, and their values decide nothing either:
  // the if on two equal constants stays in the output.
  h.SetFlag(0, true);
  std::vector<Statement> out;
  Tokens s = Stream(0, Cat({Def(C(0), 1, 1, 1, 1), Def(C(1), 1, 1, 1, 1), {Op(IL_OP_IFC, IL_RELOP_EQ), C(0), C(1)},
                            Mov(0, 1), {Op(IL_OP_ENDIF), Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  std::vector<Tokens> want = {{Op(IL_OP_IFC, IL_RELOP_EQ), C(0), C(1)}, Mov(0, 1), {Op(IL_OP_ENDIF)}};
  EXPECT_EQ(TokensOf(out), want);
}

TEST(ILInstIterator, ConditionalCallAndReturnForms) {
  Harness h(TableKind::kTest);
  std::vector<Statement> out;
  // The second condition tests for zero and keeps that sense as IF_LOGICALZ. Because the body
  // contains a return inside an if, its closing RET is delivered as ENDFUNC; a body without one
  // ends with no statement of its own.
  Tokens s = Stream(0, Cat({{Op(IL_OP_CALL_LOGICALNZ), R(5), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN)},
                            {Op(IL_OP_FUNC), 3}, {Op(IL_OP_RET_LOGICALZ), R(6)}, Mov(2, 2),
                            {Op(IL_OP_RET)}, {Op(IL_OP_END)}}));
  ASSERT_EQ(h.Run(s, &out), 0);
  // The call's body: the conditional return becomes an if around RET_DYN, which
  // carries the call depth; the function then ends as ENDFUNC with its depth.
  std::vector<Tokens> want = {{Op(IL_OP_IF_LOGICALNZ), R(5)},
                              {Op(IL_OP_IF_LOGICALZ), R(6)},
                              {Op(IL_OP_RET_DYN), 1},
                              {Op(IL_OP_ENDIF)},
                              Mov(2, 2),
                              {Op(IL_OP_ENDFUNC), 1},
                              {Op(IL_OP_ENDIF)},
                              Mov(1, 1)};
  EXPECT_EQ(TokensOf(out), want);
}

// The conditional call this back end's table reads (CALLNZ) becomes an if
// around the call, inlined or delivered, and decided like any other if; a
// CONTINUE drops what follows it up to the end of its block.
struct FlowCase {
  const char* name;
  // Passed to the harness before the run; it decides whether a CALL is replaced by the function's
  // body or handed on with the functions behind it.
  bool inlineCalls;
  Tokens body;
  std::vector<Tokens> want;
};

class ILInstIteratorFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(ILInstIteratorFlow, DeliversTheStatedSequence) {
  const FlowCase& c = GetParam();
  Harness h;
  h.SetInlineCalls(c.inlineCalls);
  std::vector<Statement> out;
  ASSERT_EQ(h.Run(Stream(0, c.body), &out), 0);
  EXPECT_EQ(TokensOf(out), c.want);
}

// Puts the given statements in front of a conditional call of function 3. That function is Mov(2,
// 2) and the main program goes on with Mov(1, 1), so a Mov(2, 2) ahead of the other shows that the
// call was taken.
Tokens CallnzProgram(Tokens head, uint32_t cond) {
  return Cat({head, {Op(IL_OP_CALLNZ), cond, 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN)}, {Op(IL_OP_FUNC), 3}, Mov(2, 2),
              {Op(IL_OP_RET)}, {Op(IL_OP_END)}});
}

// On a recorded boolean the if around the call is decided like a written one: b5 = 0 leaves Mov(1,
// 1), and b5 = 1 gives the body without any if. A dynamic return directly in an inlined function
// simply ends it, so Mov(9, 9) is lost and no ENDFUNC appears. Inside a loop it is delivered with
// depth 1, and the function then closes with ENDFUNC 1.
const FlowCase kFlowCases[] = {
    {"CallnzInlined", true, CallnzProgram({}, R(5)),
     {{Op(IL_OP_IFNZ), R(5)}, Mov(2, 2), {Op(IL_OP_ENDIF)}, Mov(1, 1)}},
    {"CallnzDelivered", false, CallnzProgram({}, R(5)),
     {{Op(IL_OP_IFNZ), R(5)}, {Op(IL_OP_CALL), 3}, {Op(IL_OP_ENDIF)}, Mov(1, 1), {Op(IL_OP_ENDMAIN)},
      {Op(IL_OP_FUNC), 3}, Mov(2, 2), {Op(IL_OP_RET)}}},
    {"CallnzOnAFalseBoolean", true, CallnzProgram({Op(IL_OP_DEFB), B(5), 0}, B(5)),
     {{Op(IL_OP_DEFB), B(5), 0}, Mov(1, 1)}},
    {"CallnzOnATrueBoolean", true, CallnzProgram({Op(IL_OP_DEFB), B(5), 1}, B(5)),
     {{Op(IL_OP_DEFB), B(5), 1}, Mov(2, 2), Mov(1, 1)}},
    {"ContinueDropsTheRestOfTheLoop", true,
     Cat({{Op(IL_OP_LOOP), I(0), Op(IL_OP_CONTINUE)}, Mov(1, 1), {Op(IL_OP_ENDLOOP)}, Mov(2, 2), {Op(IL_OP_END)}}),
     {{Op(IL_OP_LOOP), I(0)}, {Op(IL_OP_CONTINUE)}, {Op(IL_OP_ENDLOOP)}, Mov(2, 2)}},
    // A dynamic return outside control flow is a plain return; inside it, it
    // carries the call depth and ends the function as ENDFUNC.
    {"RetDynAtTopLevelIsARet", false, Cat({Mov(0, 0), {Op(IL_OP_RET_DYN), Op(IL_OP_END)}}),
     {Mov(0, 0), {Op(IL_OP_RET)}}},
    {"RetDynInAnIfIsKept", false,
     Cat({{Op(IL_OP_IFNZ), R(0), Op(IL_OP_RET_DYN), Op(IL_OP_ENDIF), Op(IL_OP_END)}}),
     {{Op(IL_OP_IFNZ), R(0)}, {Op(IL_OP_RET_DYN), 0}, {Op(IL_OP_ENDIF)}}},
    {"RetDynEndsAnInlinedFunction", true,
     Cat({{Op(IL_OP_CALL), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 3}, Mov(2, 2),
          {Op(IL_OP_RET_DYN)}, Mov(9, 9), {Op(IL_OP_RET), Op(IL_OP_END)}}),
     {Mov(2, 2), Mov(1, 1)}},
    {"RetDynInALoopOfAnInlinedFunction", true,
     Cat({{Op(IL_OP_CALL), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 3, Op(IL_OP_LOOP), I(0),
          Op(IL_OP_RET_DYN)}, Mov(9, 9), {Op(IL_OP_ENDLOOP), Op(IL_OP_RET), Op(IL_OP_END)}}),
     {{Op(IL_OP_LOOP), I(0)}, {Op(IL_OP_RET_DYN), 1}, {Op(IL_OP_ENDLOOP)}, {Op(IL_OP_ENDFUNC), 1}, Mov(1, 1)}},
};

// The generator takes the names from the list, so a failing case is reported under its own name
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Forms, ILInstIteratorFlow, ::testing::ValuesIn(kFlowCases),
                         [](const ::testing::TestParamInfo<FlowCase>& i) { return std::string(i.param.name); });

TEST(ILInstIterator, ADynamicReturnCarriesItsDepthAsAnAdditionalToken) {
  // Inlined, the depth is the call depth of the function (1); with calls kept
  // the statement carries depth 0 in the same place.
  const struct {
    bool inlineCalls;
    uint32_t depth;
  } cases[] = {{true, 1}, {false, 0}};
  Tokens s = Stream(0, Cat({{Op(IL_OP_CALL), 3}, Mov(1, 1), {Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 3},
                            {Op(IL_OP_IFNZ), R(0), Op(IL_OP_RET_DYN), Op(IL_OP_ENDIF)}, Mov(2, 2),
                            {Op(IL_OP_RET), Op(IL_OP_END)}}));
  for (const auto& c : cases) {
    Harness h;
    h.SetInlineCalls(c.inlineCalls);
    int seen = 0;
    StepCheck check = [&](ILInstIterator* it) {
      // The callback runs for all statements; the others are passed over.
      if (it->GetOp() != IL_OP_RET_DYN) return;
      ++seen;
      EXPECT_EQ(it->NumAdditional(), 1u);
      // Stops the check if the position is wrong, because the next line uses it as an index into
      // the statement.
      ASSERT_EQ(it->AdditionalStart(), 1u);
      EXPECT_EQ(it->Inst()[it->AdditionalStart()], c.depth);
    };
    std::vector<Statement> out;
    ASSERT_EQ(h.Run(s, &out, nullptr, &check), 0);
    // The function contains one dynamic return, and it must be met exactly once in both modes; a
    // count of 0 would mean that nothing was checked.
    EXPECT_EQ(seen, 1) << c.inlineCalls;
  }
}

TEST(ILInstIterator, InitSharedRegistersIsReplacedByTheCannedSequence) {
  Harness h(TableKind::kTest);
  std::vector<Statement> out;
  // One token in the stream expands to nine statements. The NOP behind it shows that reading
  // continues in the stream once the inserted sequence is used up.
  ASSERT_EQ(h.Run(Stream(3 - 3, {Op(IL_OP_INIT_SHARED_REGISTERS), Op(IL_OP_NOP), Op(IL_OP_END)}), &out), 0);
  std::vector<Tokens> want = {{0x76, 0x081F0000, 1},
                              {0x47, 0x00040000, 0x081F0000, 0},
                              {0x71},
                              {0x98, 0x00840000, 0x40, 0x00840000, 0x0000, 0x00840000, 0x1111},
                              {0x70, 0x00840000, 0x3333},
                              {0x6},
                              {0x29},
                              {0xD3},
                              {0x2A},
                              {Op(IL_OP_NOP)}};
  EXPECT_EQ(TokensOf(out), want);
}

TEST(ILInstIterator, ModifierAndInlineDataTokens) {
  struct Case {
    Tokens in, out;
  } cases[] = {
      // The iterator reads a token for bit 30 of DCLPIN (writers leave it clear).
      {{Op(IL_OP_DCLPIN) | kB30, 0x77, R(1)}, {Op(IL_OP_DCLPIN) | kB30, 0x77, R(1)}},
      {{Op(IL_OP_MOV) | kB31 | kB30, 5, 6, R(0), R(1)}, {Op(IL_OP_MOV) | kB31 | kB30, 5, 6, R(0), R(1)}},
      // Inline constant-buffer data: the count, then the offset of the count
      // token from the stream start; the data itself is not in the statement.
      {{Op(IL_OP_DCLCB) | kB31, 3, 10, 11, 12}, {Op(IL_OP_DCLCB) | kB31, 3, 3}},
  };
  // The offset in the last case is counted from the first header token: language at 0, version at
  // 1, DCLCB at 2, count at 3. That the count is 3 as well is a coincidence of this example.
  for (const Case& c : cases) {
    Harness h;
    std::vector<Statement> out;
    Tokens body = c.in;
    // The move behind the tested statement shows that the right number of tokens was consumed; one
    // too many or too few would garble it.
    body.insert(body.end(), {Op(IL_OP_MOV), R(2), R(3), Op(IL_OP_END)});
    ASSERT_EQ(h.Run(Stream(0, body), &out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].tokens, c.out);
    EXPECT_EQ(out[1].tokens, Mov(2, 3));
  }
}

TEST(ILInstIterator, OrdinaryStatementsAllocateNothing) {
  Harness h;
  Tokens body;
  for (uint32_t i = 0; i < 2000; ++i) {
    // Eight tokens with two modifiers and a relative index, so that operands of different lengths
    // are covered too.
    Tokens m = {Op(IL_OP_MAD), R(i % 8) | kMod, 0x15, R(1) | kMod, 0x1032, C(i % 50), R(2) | kRel1, 0};
    body.insert(body.end(), m.begin(), m.end());
  }
  body.push_back(Op(IL_OP_END));
  std::vector<size_t> sizes;
  StepCheck check = [&](ILInstIterator*) {
    // Samples the scratch arena while each statement is current.
    sizes.push_back(h.compiler().arenas[Compiler::kScratchArena]->Size());
  };
  std::vector<Statement> out;
  ASSERT_EQ(h.Run(Stream(0, body), &out, nullptr, &check), 0);
  ASSERT_EQ(sizes.size(), 2000u);
  // Were each MAD to take memory from the arena, the last sample would lie above the first after
  // 2,000 statements.
  EXPECT_EQ(sizes.front(), sizes.back());
}

TEST(ILInstIterator, SetVersionSelectsTheStage) {
  Harness h;
  Compiler& c = h.compiler();
  // A failure in the decoder leaves the call by a jump instead of returning, so it has to run
  // under a jump point, which reports whether it jumped and with which code.
  vxtest::JumpResult r = vxtest::RunUnderJumpPoint(&c, [&] {
    ILFormatDecode::SetLanguage(0x304, &c);
    ILFormatDecode::SetVersion(Version(IL_SHADER_PIXEL), &c);
  });
  EXPECT_FALSE(r.jumped);
  // Language token 0x304 is recorded as 4 and is not changed by the version token that follows it.
  EXPECT_EQ(h.cfg().language, 4u);
  EXPECT_EQ(h.cfg().shaderKind, 1);
  EXPECT_EQ(h.chip().adjusted, static_cast<int>(IL_SHADER_PIXEL));
  EXPECT_EQ(c.target, h.target());
  // Run on the same compiler after a successful selection, to see what a refused stage leaves
  // behind.
  r = vxtest::RunUnderJumpPoint(&c, [&] { ILFormatDecode::SetVersion(Version(IL_SHADER_COMPUTE), &c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 12);
  // The refusal comes before the chip is asked for a stage, so the pixel stage chosen earlier is
  // still the recorded one.
  EXPECT_EQ(h.chip().adjusted, static_cast<int>(IL_SHADER_PIXEL));
}

// ---------------------------------------------------------------------------
// Malformed streams: each ends in a result code and reads nothing past the
// stream (the harness gives the iterator an exactly sized heap copy).

struct FailCase {
  const char* name;
  // Chooses the opcode table the iterator reads with; several constructs, such as a CASE, are
  // tried with kTest.
  TableKind table;
  Tokens stream;
  // Three codes occur in the list: 1 for a stream that breaks off or is put together wrongly, 18
  // for an opcode or matrix shape that is refused, and 21 for a program beyond one of the reader's
  // limits.
  int code;
};

class ILInstIteratorFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ILInstIteratorFailure, EndsWithTheResultCode) {
  const FailCase& c = GetParam();
  Harness h(c.table);
  std::vector<Statement> out;
  EXPECT_EQ(h.Run(c.stream, &out), c.code);
}

// The 200 in the control field matches the 200 tokens that follow, so the statement is complete
// and the stream goes on to its END. What makes it fail is its length, not a cut-off.
Tokens LongStatement() {
  Tokens t = {Op(IL_OP_DCL_NUM_THREAD_PER_GROUP, 200)};
  t.insert(t.end(), 200, 1);
  t.push_back(Op(IL_OP_END));
  return Stream(3 - 3, t);
}

// Functions 1-24 each call the next one twice: 2^24 inlined calls.
Tokens ExponentialInlining() {
  // The main program calls function 1 once, and the number of calls doubles from one function to
  // the next, so function 25 would be inlined 16,777,216 times from a stream of fewer than 200
  // tokens. The nesting is just 25 deep.
  Tokens body = {Op(IL_OP_CALL), 1, Op(IL_OP_ENDMAIN)};
  for (uint32_t f = 1; f < 25; ++f) {
    body.insert(body.end(), {Op(IL_OP_FUNC), f, Op(IL_OP_CALL), f + 1, Op(IL_OP_CALL), f + 1, Op(IL_OP_RET)});
  }
  body.insert(body.end(), {Op(IL_OP_FUNC), 25, Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_RET), Op(IL_OP_END)});
  return Stream(0, body);
}

// The condition is a temporary, unknown while reading, so the recursion cannot be cut short by
// deciding it. Each level opens another if and inlines function 1 again until the depth limit
// stops it.
Tokens DeepConditionalRecursion() {
  return Stream(0, {Op(IL_OP_CALL), 1, Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 1, Op(IL_OP_CALL_LOGICALNZ), R(0), 1,
                    Op(IL_OP_RET), Op(IL_OP_END)});
}

// The plain form of the same recursion, without a condition and so without open ifs.
Tokens DeepRecursion() {
  return Stream(0, {Op(IL_OP_CALL), 1, Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 1, Op(IL_OP_CALL), 1,
                    Op(IL_OP_RET), Op(IL_OP_END)});
}

// M4X4 is an opcode the iterator produces from MMUL, and one found in the stream itself is
// refused. An untranslated opcode fails even in a branch that is being skipped. In
// BreakInInlinedCall the loop belongs to the caller, and a BREAK in the called function may not
// reach out to it.
const FailCase kFailures[] = {
    {"NoEnd", TableKind::kZentho, Stream(0, {Op(IL_OP_MOV), R(0), R(1)}), 1},
    {"OperandCutOff", TableKind::kZentho, Stream(0, {Op(IL_OP_ADD), R(0), R(1)}), 1},
    {"ModifierCutOff", TableKind::kZentho, Stream(0, {Op(IL_OP_MOV), R(0), R(1) | kMod}), 1},
    {"CommentLongerThanStream", TableKind::kZentho, Stream(0, {Op(IL_OP_COMMENT), 5, 0, Op(IL_OP_END)}), 1},
    {"InlineBufferLongerThanStream", TableKind::kZentho,
     Stream(0, {Op(IL_OP_DCLCB) | kB31, 100, 1, 2, Op(IL_OP_END)}), 1},
    {"OnlyALanguageToken", TableKind::kZentho, {kLangGL}, 1},
    {"EmptyStream", TableKind::kZentho, {}, 1},
    {"StatementLongerThanBuffer", TableKind::kTest, LongStatement(), 1},
    {"ReaderOpcodeInStream", TableKind::kZentho, Stream(0, {Op(IL_OP_M4X4), R(0), R(1), C(0), Op(IL_OP_END)}), 18},
    {"OpcodeAboveTable", TableKind::kZentho, Stream(0, {0xFFFF, Op(IL_OP_END)}), 18},
    {"MatrixShape5", TableKind::kZentho, Stream(0, {Op(IL_OP_MMUL, 5), R(0), R(1), C(0), Op(IL_OP_END)}), 18},
    {"UntranslatedOpcode", TableKind::kZentho, Stream(0, {Op(IL_OP_I_ADD), R(0), R(1), R(2), Op(IL_OP_END)}), 18},
    {"SwitchNeverClosed", TableKind::kZentho, Stream(0, {Op(IL_OP_SWITCH), R(0), Op(IL_OP_END)}), 1},
    {"OutputOnThisBackEnd", TableKind::kZentho, Stream(0, {Op(IL_OP_OUTPUT), R(0), Op(IL_OP_END)}), 18},
    {"UntranslatedInSkippedBranch", TableKind::kZentho,
     Stream(0, {Op(IL_OP_DEFB), B(0), 0, Op(IL_OP_IFNZ), B(0), Op(IL_OP_I_ADD), Op(IL_OP_ENDIF), Op(IL_OP_END)}), 18},
    {"BreakOutsideLoop", TableKind::kZentho, Stream(0, {Op(IL_OP_BREAK), Op(IL_OP_END)}), 1},
    {"BreakInInlinedCall", TableKind::kZentho,
     Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_CALL), 1, Op(IL_OP_ENDLOOP), Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 1,
                Op(IL_OP_BREAK), Op(IL_OP_RET), Op(IL_OP_END)}), 1},
    {"ElseWithoutIf", TableKind::kZentho, Stream(0, {Op(IL_OP_ELSE), Op(IL_OP_END)}), 1},
    {"EndifWithoutIf", TableKind::kZentho, Stream(0, {Op(IL_OP_ENDIF), Op(IL_OP_END)}), 1},
    {"EndloopWithoutLoop", TableKind::kZentho, Stream(0, {Op(IL_OP_ENDLOOP), Op(IL_OP_END)}), 1},
    {"EndloopClosingASwitch", TableKind::kTest,
     Stream(0, {Op(IL_OP_SWITCH), R(0), Op(IL_OP_ENDLOOP), Op(IL_OP_END)}), 1},
    {"CaseOutsideSwitch", TableKind::kTest, Stream(0, {Op(IL_OP_CASE), 1, Op(IL_OP_END)}), 1},
    {"DefaultOutsideSwitch", TableKind::kTest, Stream(0, {Op(IL_OP_DEFAULT), Op(IL_OP_END)}), 1},
    {"EndswitchInLoop", TableKind::kTest,
     Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_ENDSWITCH), Op(IL_OP_END)}), 1},
    {"CallWithoutFunction", TableKind::kZentho,
     Stream(0, {Op(IL_OP_CALL), 7, Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 6, Op(IL_OP_RET),
                Op(IL_OP_END)}), 1},
    // Deeper than the reader inlines: a refused construct, not a broken one.
    {"CallsNestedTooDeep", TableKind::kZentho, DeepRecursion(), 21},
    // Beyond the work limit: refused by the limit, not as broken.
    {"ExponentialInliningHitsTheWorkLimit", TableKind::kZentho, ExponentialInlining(), 21},
    {"EndswitchWithOpenIf", TableKind::kTest,
     Stream(0, {Op(IL_OP_SWITCH), R(0), Op(IL_OP_CASE), 1, Op(IL_OP_IF_LOGICALZ), R(1), Op(IL_OP_ENDSWITCH),
                Op(IL_OP_END)}), 1},
    {"EndloopWithOpenIf", TableKind::kZentho,
     Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_IFC), R(0), R(1), Op(IL_OP_ENDLOOP), Op(IL_OP_END)}), 1},
    {"ConditionalCallsNestedTooDeep", TableKind::kTest, DeepConditionalRecursion(), 21},
    {"DecidedFalseIfNeverClosed", TableKind::kZentho,
     Stream(0, {Op(IL_OP_DEFB), B(0), 0, Op(IL_OP_IFNZ), B(0), Op(IL_OP_END)}), 1},
    // The end of the stream inside a construct: what was read is no program.
    {"InlinedFunctionWithoutRet", TableKind::kZentho,
     Stream(0, {Op(IL_OP_CALL), 3, Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 3, Op(IL_OP_MOV),
                R(2), R(3), Op(IL_OP_END)}), 1},
    {"LoopOpenAtTheEnd", TableKind::kZentho,
     Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_END)}), 1},
    {"RuntimeIfOpenAtTheEnd", TableKind::kZentho,
     Stream(0, {Op(IL_OP_IFNZ), R(0), Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_END)}), 1},
    {"IfcOpenAtTheEnd", TableKind::kZentho, Stream(0, {Op(IL_OP_IFC), R(0), R(1), Op(IL_OP_END)}), 1},
    {"DecidedTrueIfOpenAtTheEnd", TableKind::kZentho,
     Stream(0, {Op(IL_OP_DEFB), B(0), 1, Op(IL_OP_IFNZ), B(0), Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_END)}), 1},
    {"WhileOpenAtTheEnd", TableKind::kTest, Stream(0, {Op(IL_OP_WHILE), Op(IL_OP_END)}), 1},
    {"LoopOpenAtEndmain", TableKind::kZentho,
     Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_ENDMAIN), Op(IL_OP_END)}), 1},
};

// The names in kFailures become parts of the test names, so a new entry needs a name that no other
// entry has.
INSTANTIATE_TEST_SUITE_P(Malformed, ILInstIteratorFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// 4,095 inlined calls (functions 1-11 each call the next twice, function 12
// is a leaf) behind a main program of 3,000 tokens. Each call's search finds
// its function where an earlier one passed it, stepping over the main
// program without reading it again: only what the reader reads counts toward
// its work limit, so the stream is read whole (counted, the tokens stepped
// over were some 12 million, beyond the limit of about 4.2 million).
TEST(ILInstIterator, ManyCallsOfFunctionsBehindALongMainProgramAreRead) {
  Tokens body;
  // Three tokens per move make up the 3,000 tokens that separate the calls from the functions.
  for (int k = 0; k < 1000; ++k) body.insert(body.end(), {Op(IL_OP_MOV), R(1), R(2)});
  body.insert(body.end(), {Op(IL_OP_CALL), 1, Op(IL_OP_ENDMAIN)});
  for (uint32_t f = 1; f < 12; ++f) {
    body.insert(body.end(), {Op(IL_OP_FUNC), f, Op(IL_OP_CALL), f + 1, Op(IL_OP_CALL), f + 1, Op(IL_OP_RET)});
  }
  body.insert(body.end(), {Op(IL_OP_FUNC), 12, Op(IL_OP_MOV), R(0), R(1), Op(IL_OP_RET), Op(IL_OP_END)});
  Harness h;
  std::vector<Statement> out;
  ASSERT_EQ(h.Run(Stream(0, body), &out), 0) << h.compiler().resultDetail;
  // The main program gives 1,000 moves. The leaf, function 12, is reached 2 to the power of 11
  // times, which is 2,048, and gives one move per call; functions 1 to 11 contain only calls and
  // add nothing.
  ASSERT_EQ(out.size(), 1000u + 2048u);
  // The call closes the main program, so the last statement has to come from the leaf.
  EXPECT_EQ(out.back().tokens, Mov(0, 1));
}

// Inlining without end (2^24 calls) meets the work limit, which refuses the
// program by name.
TEST(ILInstIterator, TheWorkLimitIsNamed) {
  Harness h;
  std::vector<Statement> out;
  ASSERT_EQ(h.Run(ExponentialInlining(), &out), 21);
  // rfind with position 0 matches at the start of the string alone, so this tests the beginning of
  // the message; the limit's value behind it is left open.
  EXPECT_EQ(std::string(h.compiler().resultDetail).rfind("calls inlined or switch cases flattened beyond the IL "
                                                         "reader's work limit of ", 0),
            0u)
      << h.compiler().resultDetail;
}

// The second stream would supply the missing ENDLOOP. It does not help, because constructs have to
// be closed within the stream that opened them, and the reading ends with code 1.
TEST(ILInstIterator, AFirstStreamEndingInALoopIsNoMergePoint) {
  Harness h;
  std::vector<Statement> out;
  Tokens first = Stream(0, {Op(IL_OP_LOOP), I(0), Op(IL_OP_END)});
  Tokens second = Stream(0, Cat({Mov(2, 3), {Op(IL_OP_ENDLOOP), Op(IL_OP_END)}}));
  EXPECT_EQ(h.Run(first, &out, &second), 1);
}

TEST(ILInstIterator, SecondStreamShorterThanItsHeader) {
  Harness h;
  std::vector<Statement> out;
  // A complete program without statements, so the failure can only come from the second stream,
  // which lacks its version token.
  Tokens first = Stream(0, {Op(IL_OP_END)});
  Tokens second = {kLangGL};
  EXPECT_EQ(h.Run(first, &out, &second), 1);
}

}  // namespace
