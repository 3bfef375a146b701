// The binary visitor: operand order of the operator table, the integer and
// unsigned compares, compound assignments and the assignment rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::ILStatementView;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kHalfConst = IL_REGTYPE_CONST_HALF;
constexpr uint32_t kHalfTemp = IL_REGTYPE_HALF_TEMP;

class TranslatorVisitorBinary : public vxtest::TranslatorTest {
 protected:
  // Compiles main; answers the statements of its body (empty on failure).
  std::vector<ILStatementView> Statements(const char* source, bool integerOperations = false,
                                          EShLanguage stage = EShLangVertex, int version = 300) {
    ShCompilerOptions options = vxtest::TranslatorOptions(version);
    options.integerOperations = integerOperations ? 1 : 0;
    Compile(source, stage, options);
    std::vector<ILStatementView> out;
    const KyvFunction* f = Function("main(");
    if (f == nullptr) return out;
    body = std::vector<uint32_t>(f->code.begin() + 2, f->code.end() - 1);
    // The integer forms are refused by the reader's table; those cases read
    // the tokens with First.
    std::string error;
    if (!vxtest::DecodeILStatements(body, out, error)) out.clear();
    return out;
  }
  // The first instruction read from the tokens alone (the integer forms are
  // refused by the reader's table): opcode and the register numbers of the
  // destination and n sources, each operand one token and its modifier.
  struct Raw {
    uint32_t opcode = 0;
    std::vector<uint32_t> registers;
  };
  Raw First(int sources) const {
    Raw raw;
    if (body.empty()) return raw;
    raw.opcode = body[0] & 0xFFFFu;
    size_t at = 1;
    for (int i = 0; i <= sources && at < body.size(); ++i) {
      raw.registers.push_back(body[at] & 0xFFFFu);
      at += (body[at] >> 23 & 1u) != 0 ? 2 : 1;
    }
    return raw;
  }
  static std::vector<uint32_t> Opcodes(const std::vector<ILStatementView>& s) {
    std::vector<uint32_t> ops;
    for (const ILStatementView& v : s) ops.push_back(v.opcode);
    return ops;
  }
  std::vector<uint32_t> body;
};

TEST_F(TranslatorVisitorBinary, SubtractionTakesTheLeftOperandFirst) {
  Statements("precision mediump float; uniform float a; uniform float b; void main(){ float r; r = a - b; }", false,
             EShLangFragment, 100);
  ASSERT_TRUE(translator().Succeeded()) << log;
  EXPECT_TRUE(MatchIL(body, {ExpectIL(IL_OP_SUB)
                                 .Dst(Named(kHalfTemp, "t"), "x___")
                                 .Src(Pinned(kHalfConst, 0x8000), "xxxx")
                                 .Src(Pinned(kHalfConst, 0x8001), "xxxx"),
                             ExpectIL(IL_OP_MOV).Dst(Pinned(kHalfTemp, 8192), "x___").Src(Named(kHalfTemp, "t"), "xxxx")}));
  const KyvFunction* f = Function("main(");
  EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0);
}

TEST_F(TranslatorVisitorBinary, IntegerComparesChooseOpcodeAndOrder) {
  // a is uniform 0x8000, b 0x8001; the first source tells the order.
  struct Case {
    const char* type;
    const char* op;
    uint32_t opcode;
    uint32_t firstSource;
  } cases[] = {
      {"int", ">", IL_OP_I_LT, 0x8001},  {"int", "<", IL_OP_I_LT, 0x8000},
      {"uint", ">", IL_OP_U_LT, 0x8001}, {"uint", "<=", IL_OP_U_GE, 0x8001},
      {"uint", ">=", IL_OP_U_GE, 0x8000}, {"int", ">=", IL_OP_I_GE, 0x8000},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("#version 300 es\nuniform ") + c.type + " a; uniform " + c.type +
                               " b; void main(){ bool r; r = a " + c.op + " b; }";
    Statements(source.c_str(), true);
    const Raw first = First(2);
    EXPECT_EQ(first.opcode, c.opcode) << source;
    ASSERT_EQ(first.registers.size(), 3u) << source;
    EXPECT_EQ(first.registers[1], c.firstSource) << source;
    // The compare result is converted into the bool temporary and
    // normalised: ine against a zero literal, then inegate.
    bool ine = false;
    bool inegate = false;
    for (uint32_t t : body) {
      ine = ine || t == IL_OP_I_NE;
      inegate = inegate || (ine && t == IL_OP_I_NEGATE);
    }
    EXPECT_TRUE(ine && inegate) << source;
  }
}

TEST_F(TranslatorVisitorBinary, IntegerEqualityIsNotNormalised) {
  const std::vector<ILStatementView> s =
      Statements("#version 300 es\nuniform int a; uniform int b; void main(){ bool r; r = a == b; }", true);
  ASSERT_FALSE(s.empty()) << log;
  for (const ILStatementView& v : s) EXPECT_NE(v.opcode, IL_OP_I_NEGATE) << vxtest::ILText(body);
}

TEST_F(TranslatorVisitorBinary, FloatComparesWithoutIntegerOperationsNeedNoConversion) {
  // a > b is computed as b < a.
  const std::vector<ILStatementView> s = Statements(
      "precision mediump float; uniform float a; uniform float b; void main(){ bool r; r = a > b; }", false,
      EShLangFragment, 100);
  ASSERT_TRUE(translator().Succeeded()) << log;
  ASSERT_FALSE(s.empty());
  for (const ILStatementView& v : s) EXPECT_NE(v.opcode, IL_OP_CVT);
  // The compare starts with the difference of the two sides, b first.
  EXPECT_EQ(s[0].opcode, IL_OP_SUB);
  ASSERT_EQ(s[0].srcs.size(), 2u);
  EXPECT_EQ(s[0].srcs[0].number, 0x8001u);
  const KyvFunction* f = Function("main(");
  EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0);
}

TEST_F(TranslatorVisitorBinary, ShiftsAndRemaindersByType) {
  struct Case {
    const char* statement;
    uint32_t opcode;
  } cases[] = {
      {"uint x; uint n; x = x >> n;", IL_OP_U_SHR}, {"int x; int n; x = x >> n;", IL_OP_I_SHR},
      {"uint x; uint n; x >>= n;", IL_OP_U_SHR},    {"int x; int n; x >>= n;", IL_OP_I_SHR},
      {"int x; int n; x = x << n;", IL_OP_I_SHL},   {"int x; int n; x = x % n;", IL_OP_U_MOD},
      {"int x; int n; x %= n;", IL_OP_U_MOD},       {"uint x; uint n; x %= n;", IL_OP_U_MOD},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("#version 300 es\nvoid main(){ ") + c.statement + " }";
    Statements(source.c_str(), true);
    EXPECT_EQ(First(2).opcode, c.opcode) << c.statement;
  }
}

TEST_F(TranslatorVisitorBinary, CompoundAssignmentWritesIntoTheVariable) {
  // b = (a += c): the add writes a, and b receives a.
  Statements("precision mediump float; uniform vec4 c; void main(){ vec4 a; vec4 b; b = (a += c); }", false,
             EShLangFragment, 100);
  ASSERT_TRUE(translator().Succeeded()) << log;
  const auto a = Pinned(kHalfTemp, 8193);
  EXPECT_TRUE(MatchIL(body, {ExpectIL(IL_OP_ADD).Dst(a).Src(a).Src(Pinned(kHalfConst, 0x8000)),
                             ExpectIL(IL_OP_MOV).Dst(Pinned(kHalfTemp, 8192)).Src(a)}));
}

TEST_F(TranslatorVisitorBinary, StructureAssignmentPrecision) {
  // In a highp shader: members of mixed precision leave the Symbols as they
  // are; members all mediump make both Symbols mediump.
  struct Case {
    const char* members;
    bool medium;
  } cases[] = {{"highp vec4 a; mediump vec4 b;", false}, {"mediump vec4 a; mediump vec4 b;", true}};
  for (const Case& c : cases) {
    const std::string source =
        std::string("precision highp float; struct S { ") + c.members + " }; void main(){ S x; S y; x = y; }";
    Statements(source.c_str(), false, EShLangFragment, 100);
    ASSERT_TRUE(translator().Succeeded()) << log;
    const KyvFunction* f = Function("main(");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->localSymbols.size(), 2u);
    for (const auto& entry : f->localSymbols) {
      EXPECT_EQ(entry.second->GetType().precision == EbpMedium, c.medium) << c.members;
    }
  }
}

TEST_F(TranslatorVisitorBinary, GlobalInitialiserMustBeConstant) {
  Statements("precision mediump float; uniform float u; float g = u; void main(){}", false, EShLangFragment, 100);
  EXPECT_FALSE(translator().Succeeded());
  EXPECT_NE(log.find("Right side must be a constant expression"), std::string::npos) << log;
  // Inside a function the same assignment is a move.
  const std::vector<ILStatementView> s = Statements(
      "precision mediump float; uniform float u; void main(){ float g = u; }", false, EShLangFragment, 100);
  EXPECT_TRUE(translator().Succeeded()) << log;
  EXPECT_EQ(Opcodes(s), std::vector<uint32_t>{IL_OP_MOV});
}

TEST_F(TranslatorVisitorBinary, StructureEqualityComparesEveryMember) {
  // Without integer operations == on structures is the float compare of all
  // their registers: one difference per member register, every component
  // folded, and nothing the reader refuses.
  const std::vector<ILStatementView> s = Statements(
      "precision mediump float; struct S { vec4 a; vec4 b; }; void main(){ S x; S y; bool r; r = x == y; }", false,
      EShLangFragment, 100);
  ASSERT_TRUE(translator().Succeeded()) << log;
  int differences = 0;
  for (const ILStatementView& v : s) differences += v.opcode == IL_OP_SUB ? 1 : 0;
  EXPECT_EQ(differences, 2) << vxtest::ILText(body);
  const KyvFunction* f = Function("main(");
  EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0);
}

TEST_F(TranslatorVisitorBinary, DeepOperandTreesAreRefusedNotWalked) {
  // The walk recurses per level; trees deeper than it allows fail the
  // compile with a report instead of exhausting the stack.
  struct Case {
    const char* prefix;
    const char* link;
    const char* suffix;
    int count;
    bool integer;
    bool passes;
  } cases[] = {
      {"precision mediump float; uniform float a; void main(){ float x = a", "+a", "; }", 100000, false, false},
      {"precision mediump float; uniform float a; void main(){ float x = a", "*a", "; }", 100000, false, false},
      {"precision mediump float; uniform float a; void main(){ float x = a", "-a", "; }", 400, false, true},
      {"#version 300 es\nuniform int a; void main(){ int x = a", "|a", "; }", 100000, true, false},
      {"#version 300 es\nuniform int a; void main(){ int x = a", "<<a", "; }", 100000, true, false},
      {"precision mediump float; uniform vec4 a; void main(){ vec4 x = ", "-(", "a", 1500, false, false},
      {"precision mediump float; uniform vec4 a; void main(){ vec4 x = ", "vec4(", "a", 5000, false, false},
  };
  for (const Case& c : cases) {
    std::string source = c.prefix;
    for (int i = 0; i < c.count; ++i) source += c.link;
    source += c.suffix;
    if (c.link[std::string(c.link).size() - 1] == '(') {
      source += std::string(static_cast<size_t>(c.count), ')') + "; }";
    }
    Statements(source.c_str(), c.integer, EShLangVertex, c.integer ? 300 : 100);
    EXPECT_EQ(translator().Succeeded(), c.passes) << c.link << log.substr(0, 200);
    if (!c.passes) {
      EXPECT_NE(log.find("Running out of stack depth"), std::string::npos) << c.link;
    }
  }
}

class TranslatorVisitorBinaryNodes : public vxtest::TranslatorEmitTest {};

TEST_F(TranslatorVisitorBinaryNodes, OperatorOutsideTheTableLeavesOneOperand) {
  TIntermBinary* node = new TIntermBinary(EOpComma);
  TType t(EbtFloat, EvqTemporary, 4, false, false, EbpHigh);
  node->setType(t);
  node->setLeft(new TIntermSymbol(1, TString("a"), t));
  node->setRight(new TIntermSymbol(2, TString("b"), t));
  tr().TraverseBinaryNode(node);
  EXPECT_EQ(tr().StackDepth(), 1u);
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Internal compiler error: unexpected operator\n"), std::string::npos);
  EXPECT_TRUE(fn().code.empty());
}

}  // namespace
