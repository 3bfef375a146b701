// Statements through the front-end interface: selections, switch, loops,
// return, break, continue and discard, down to the IL tokens of the
// functions. Expected shapes are the lowering's block structure written out
// by hand; registers are named where their numbers do not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::ILStatementView;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

// Compiles short shader strings and checks the tokens stored in the resulting KyvFunction. Build
// has to run first, because Body, Instructions and Read all look the function up in what that
// compile produced. Most tests compare decoded statements or whole instruction lists, while a few
// scan the raw words or the translator's own state, such as the kill register and the early return
// flag. One test also executes a translated loop in the evaluator, and the last one feeds that
// evaluator hand-assembled tokens, so its loop handling is checked without the translator.
constexpr uint32_t kIfcNe = IL_OP_IFC | IL_RELOP_NE << 16;
// The comparison sits above the 16-bit opcode, the same packing Instructions() rebuilds from a
// decoded statement. The constants can therefore be compared with its output directly, and a wrong
// comparison fails just as a wrong opcode does.
constexpr uint32_t kIfcEq = IL_OP_IFC | IL_RELOP_EQ << 16;
constexpr uint32_t kIfcGt = IL_OP_IFC | IL_RELOP_GT << 16;
constexpr uint32_t kIfcLe = IL_OP_IFC | IL_RELOP_LE << 16;

class TranslatorStatementFlow : public vxtest::TranslatorTest {
 protected:
  // With integerOperations left off, a loop counter is handled as a float. Tests that need real
  // integer compares, conversions or a switch turn it on, and version 300 goes with sources that
  // begin with #version 300 es.
  int Build(const char* source, EShLanguage stage = EShLangFragment, bool integerOperations = false,
            int version = 100) {
    ShCompilerOptions options = vxtest::TranslatorOptions(version);
    options.integerOperations = integerOperations ? 1 : 0;
    return Compile(source, stage, options);
  }
  // The code between FUNC and RET of the function.
  std::vector<uint32_t> Body(const char* name = "main(") {
    // Names carry the opening parenthesis, so a function without parameters is found as "f(". FUNC
    // takes two words and RET one, hence the minimum of three. A missing function and one with no
    // statements both give an empty vector, so a test that must tell them apart asks Function()
    // itself.
    const KyvFunction* f = Function(name);
    if (f == nullptr || f->code.size() < 3) return {};
    return std::vector<uint32_t>(f->code.begin() + 2, f->code.end() - 1);
  }
  // The instruction tokens (opcode and control) of the body, in order.
  std::vector<uint32_t> Instructions(const char* name = "main(") {
    std::vector<ILStatementView> s;
    std::string error;
    std::vector<uint32_t> out;
    if (!vxtest::DecodeILStatements(Body(name), s, error)) {
      // ADD_FAILURE is used because gtest's ASSERT macros need a void function. The test is marked
      // failed and goes on with an empty list.
      ADD_FAILURE() << error;
      return out;
    }
    // Plain opcodes such as IL_OP_MOV match an entry only when its control bits are 0. Tests that
    // don't care about the control mask with 0xFFFF first.
    for (const ILStatementView& v : s) out.push_back(v.opcode | v.control << 16);
    return out;
  }
  int Read(const char* name = "main(") {
    const KyvFunction* f = Function(name);
    // A missing function gives -1, so the callers' comparison with 0 fails instead of passing
    // unnoticed.
    return f != nullptr ? vxtest::ReadTranslatedIL(f->literalCode, f->code) : -1;
  }
};

const auto kTemp = IL_REGTYPE_TEMP;
const auto kHalfTemp = IL_REGTYPE_HALF_TEMP;
const auto kHalfConst = IL_REGTYPE_CONST_HALF;

// Whole ES 1.00 shaders whose main is written out statement by statement.
TEST_F(TranslatorStatementFlow, MainRoadShapes) {
  struct Case {
    const char* name;
    EShLanguage stage;
    const char* source;
    std::vector<uint32_t> instructions;
  };
  // The lists are complete, so an extra or missing instruction fails the case. The ?: row has one
  // more mov than if/else because the chosen value is stored after the endif. A discard shows up
  // as a mov between ifc and endif. In the while row the first break is the source's own and the
  // second, after else, is the loop's exit when the test fails.
  const Case cases[] = {
      {"if/else", EShLangFragment,
       "precision mediump float; uniform bool b; uniform vec4 p, q;"
       "void main(){ if (b) gl_FragColor = p; else gl_FragColor = q; }",
       {kIfcNe, IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV, IL_OP_ENDIF}},
      {"?:", EShLangFragment,
       "precision mediump float; uniform bool b; uniform vec4 p, q;"
       "void main(){ gl_FragColor = b ? p : q; }",
       {kIfcNe, IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV, IL_OP_ENDIF, IL_OP_MOV}},
      {"discard", EShLangFragment,
       "precision mediump float; uniform bool b; uniform vec4 p;"
       "void main(){ if (b) discard; gl_FragColor = p; }",
       {kIfcNe, IL_OP_MOV, IL_OP_ENDIF, IL_OP_MOV}},
      {"while in a vertex shader", EShLangVertex,
       "uniform bool b; uniform vec4 p; void main(){ while (b) { gl_Position = p; break; } }",
       {IL_OP_LOOP, kIfcGt, IL_OP_MOV, IL_OP_BREAK, IL_OP_ELSE, IL_OP_BREAK, IL_OP_ENDIF, IL_OP_ENDLOOP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed compile ends the whole test here, so the remaining cases don't run.
    ASSERT_EQ(Build(c.source, c.stage), 1) << log;
    EXPECT_EQ(Instructions(), c.instructions) << vxtest::ILText(Body());
    EXPECT_EQ(Read(), 0);
  }
}

TEST_F(TranslatorStatementFlow, IfWritesTheConditionAgainstZeroAndNoElse) {
  ASSERT_EQ(Build("precision mediump float; uniform bool b; uniform vec4 p;"
                  "void main(){ if (b) gl_FragColor = p; }"),
            1)
      << log;
  const auto b = Named(kHalfConst, "b");
  // The 0000 swizzle supplies the zero itself, so the register it is applied to may be any
  // temporary. The pattern covers the whole body, which is how an unwanted else would be caught.
  EXPECT_TRUE(MatchIL(Body(), {ExpectIL(IL_OP_IFC, IL_RELOP_NE).Src(b, "xxxx").Src(Named(kHalfTemp, "any"), "0000"),
                               ExpectIL(IL_OP_MOV).Dst(Named(kHalfTemp, "out")).Src(Named(kHalfConst, "p")),
                               ExpectIL(IL_OP_ENDIF)}));
}

TEST_F(TranslatorStatementFlow, ConditionalExpressionFillsOneTemporaryLeftForTheAssignment) {
  ASSERT_EQ(Build("precision mediump float; uniform bool b; uniform vec4 p, q;"
                  "void main(){ gl_FragColor = b ? p : q; }"),
            1)
      << log;
  // The same name stands in both branch moves and in the last source, so the two branches must
  // fill one register and the assignment must read that one.
  const auto r = Named(kHalfTemp, "r");
  EXPECT_TRUE(MatchIL(Body(), {ExpectIL(IL_OP_IFC, IL_RELOP_NE).Src(Named(kHalfConst, "b"), "xxxx").Src(
                                   Named(kHalfTemp, "zero"), "0000"),
                               ExpectIL(IL_OP_MOV).Dst(r).Src(Named(kHalfConst, "p")),
                               ExpectIL(IL_OP_ELSE),
                               ExpectIL(IL_OP_MOV).Dst(r).Src(Named(kHalfConst, "q")),
                               ExpectIL(IL_OP_ENDIF),
                               ExpectIL(IL_OP_MOV).Dst(Named(kHalfTemp, "out")).Src(r)}));
}

TEST_F(TranslatorStatementFlow, IntegerConditionIsConvertedBeforeTheTest) {
  // Integer operations are on so that i stays an integer and bool(i) needs a conversion.
  ASSERT_EQ(Build("precision mediump float; uniform int i; uniform vec4 p;"
                  "void main(){ if (bool(i)) gl_FragColor = p; }",
                  EShLangFragment, true),
            1)
      << log;
  const std::vector<uint32_t> ops = Instructions();
  // ... a cvt into a float temporary, then the ifc on it.
  const auto ifc = std::find(ops.begin(), ops.end(), kIfcNe);
  ASSERT_NE(ifc, ops.end()) << vxtest::ILText(Body());
  // The next check reads the instruction before the ifc, so the ifc must not be the first one.
  ASSERT_NE(ifc, ops.begin());
  // Only the opcode is compared; the mask drops whatever control bits the cvt carries.
  EXPECT_EQ(*(ifc - 1) & 0xFFFFu, static_cast<uint32_t>(IL_OP_CVT)) << vxtest::ILText(Body());
}

TEST_F(TranslatorStatementFlow, SwitchWritesTheLabelWords) {
  ASSERT_EQ(Build("#version 300 es\nprecision mediump float; uniform int i; out vec4 o;"
                  "void main(){ switch (i) { case 1: o = vec4(1.0); break; case -2: o = vec4(2.0);"
                  " default: o = vec4(3.0); } }",
                  EShLangFragment, true, 300),
            1)
      << log;
  const std::vector<uint32_t> body = Body();
  ASSERT_FALSE(body.empty());
  // switch with the selector as its only source, no destination.
  EXPECT_EQ(body[0], static_cast<uint32_t>(IL_OP_SWITCH));
  std::vector<uint32_t> labels;
  std::vector<uint32_t> blocks;
  // This walks the undecoded words: a case label is the plain word straight after its case token,
  // not an operand.
  for (size_t k = 0; k < body.size(); ++k) {
    const uint32_t op = body[k] & 0xFFFFu;
    if (op == IL_OP_CASE && k + 1 < body.size()) labels.push_back(body[k + 1]);
    if (op == IL_OP_CASE || op == IL_OP_DEFAULT || op == IL_OP_ENDSWITCH) blocks.push_back(op);
  }
  // Labels keep source order, and -2 is stored in two's complement: 2^32 - 2 = 0xFFFFFFFE.
  EXPECT_EQ(labels, (std::vector<uint32_t>{1u, 0xFFFFFFFEu}));
  EXPECT_EQ(blocks, (std::vector<uint32_t>{IL_OP_CASE, IL_OP_CASE, IL_OP_DEFAULT, IL_OP_ENDSWITCH}));
  // Nothing may follow endswitch, since each branch stores to the output inside the switch.
  EXPECT_EQ(body.back(), static_cast<uint32_t>(IL_OP_ENDSWITCH));
}

// Every loop defines its own control constant (65535, 0, 1, 0) as an integer
// constant and reads it in `loop`.
TEST_F(TranslatorStatementFlow, LoopsDefineTheirControlConstant) {
  ASSERT_EQ(Build("precision mediump float; uniform bool b; uniform vec4 p;"
                  "void main(){ for (int i = 0; i < 4; i += 1) { gl_FragColor = p; }"
                  " do { gl_FragColor = p; } while (b); }"),
            1)
      << log;
  const KyvFunction* f = Function("main(");
  ASSERT_NE(f, nullptr);
  std::vector<uint32_t> defs;
  // Each literal definition takes six words: the def token, the destination register and four
  // values.
  for (size_t k = 0; k + 5 < f->literalCode.size(); k += 6) {
    // The register type is in bits 16 to 22 of the destination token. Float literals used by the
    // shader share this list and are skipped here.
    if (((f->literalCode[k + 1] >> 16) & 0x7Fu) != IL_REGTYPE_CONST_INT) continue;
    EXPECT_EQ(f->literalCode[k], static_cast<uint32_t>(IL_OP_DEF));
    EXPECT_EQ(std::vector<uint32_t>(f->literalCode.begin() + static_cast<long>(k) + 2,
                                    f->literalCode.begin() + static_cast<long>(k) + 6),
              (std::vector<uint32_t>{65535, 0, 1, 0}));
    defs.push_back(f->literalCode[k + 1]);
  }
  ASSERT_EQ(defs.size(), 2u);
  // Two loops in one function must not share a control register, even though their constants hold
  // the same values.
  EXPECT_NE(defs[0], defs[1]);
  std::vector<uint32_t> loops;
  const std::vector<uint32_t> body = Body();
  for (size_t k = 0; k + 1 < body.size(); ++k) {
    // The word after loop is the register it reads. Comparing these with defs checks both the
    // pairing and the order: the first loop reads the first constant defined.
    if (body[k] == IL_OP_LOOP) loops.push_back(body[k + 1]);
  }
  EXPECT_EQ(loops, defs);
  // Loops still being translated are tracked here, so an entry left over would mean one was opened
  // and not closed.
  EXPECT_TRUE(translator().openLoops.empty());
  // for: the test, body, increment, then leave when the test fails; do-while:
  // the body, then leave when the test is 0.
  const std::vector<uint32_t> ops = Instructions();
  // Arithmetic and moves are dropped so that only the branching is compared. The full token is
  // kept, because the for loop's gt and the do-while's eq are what tell the two exits apart.
  std::vector<uint32_t> flow;
  for (uint32_t op : ops) {
    const uint32_t code = op & 0xFFFFu;
    if (code == IL_OP_LOOP || code == IL_OP_IFC || code == IL_OP_ELSE || code == IL_OP_BREAK ||
        code == IL_OP_ENDIF || code == IL_OP_ENDLOOP) {
      flow.push_back(op);
    }
  }
  EXPECT_EQ(flow, (std::vector<uint32_t>{IL_OP_LOOP, kIfcGt, IL_OP_ELSE, IL_OP_BREAK, IL_OP_ENDIF, IL_OP_ENDLOOP,
                                         IL_OP_LOOP, kIfcEq, IL_OP_BREAK, IL_OP_ENDIF, IL_OP_ENDLOOP}))
      << vxtest::ILText(body);
  EXPECT_EQ(Read(), 0);
}

TEST_F(TranslatorStatementFlow, DiscardsShareOneKillRegisterPerFunction) {
  ASSERT_EQ(Build("precision mediump float; uniform bool a, b; uniform vec4 p;"
                  "void k(){ discard; }"
                  "void main(){ if (a) discard; if (b) discard; k(); gl_FragColor = p; }"),
            1)
      << log;
  const KyvFunction* main = Function("main(");
  const KyvFunction* k = Function("k(");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(k, nullptr);
  // Collects the kill registers among the globals a function refers to; a second entry would mean
  // its discards don't share one.
  auto kills = [](const KyvFunction* f) {
    std::vector<const Symbol*> out;
    for (const Symbol* g : f->globals) {
      if (g->GetName() == "__killReg") out.push_back(g);
    }
    return out;
  };
  ASSERT_EQ(kills(main).size(), 1u);
  ASSERT_EQ(kills(k).size(), 1u);
  // The register belongs to the function, not the shader: k() has its own even though main calls
  // it.
  EXPECT_NE(kills(main)[0]->GetILID(), kills(k)[0]->GetILID());
  EXPECT_GE(kills(main)[0]->GetILID(), 4608u);
  // Each discard: mov kill.x, -1.0.
  const Symbol* reg = kills(main)[0];
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(Body(), s, error)) << error;
  int moves = 0;
  for (const ILStatementView& v : s) {
    // Matching on the destination number leaves out the colour output's mov.
    if (v.opcode == IL_OP_MOV && v.hasDst && v.dst.number == reg->GetILID()) {
      ++moves;
      EXPECT_EQ(v.srcs.size(), 1u);
      EXPECT_EQ(v.srcs[0].component[0], 5u);  // reads 1.0 ...
      EXPECT_TRUE(v.srcs[0].negate[0]);       // ... negated
    }
  }
  // One move for each discard written in main; the one in k() lies in that function's own code and
  // isn't counted.
  EXPECT_EQ(moves, 2);
  // The slot holds the register's place among the translator's Symbols.
  ASSERT_GE(main->killRegister, 0);
  EXPECT_EQ(translator().GetOwnedSymbols()[static_cast<size_t>(main->killRegister)], reg);
}

TEST_F(TranslatorStatementFlow, PlainReturnWritesNothing) {
  ASSERT_EQ(Build("precision mediump float; uniform vec4 p; void main(){ gl_FragColor = p; return; }"), 1) << log;
  // A return that is main's last statement needs neither a jump nor a flag, so the colour move is
  // all that remains.
  EXPECT_EQ(Instructions(), (std::vector<uint32_t>{IL_OP_MOV}));
}

// An early return inside a loop: the return is guarded by the flag, sets
// it, and the loop test is multiplied by (1 - flag).
TEST_F(TranslatorStatementFlow, EarlyReturnInALoopSetsTheFlagAndEndsTheLoop) {
  ASSERT_EQ(Build("precision mediump float; uniform bool b; uniform float u;"
                  "float f(){ while (b) { return u; } return 2.0; }"
                  "void main(){ gl_FragColor = vec4(f()); }"),
            1)
      << log;
  const KyvFunction* f = Function("f(");
  ASSERT_NE(f, nullptr);
  // The flag has to exist before the checks below can look for its register by type and number.
  ASSERT_NE(f->earlyReturnFlag.symbol, nullptr);
  const Symbol* flag = f->earlyReturnFlag.symbol;
  const auto F = Pinned(flag->GetRegType(), flag->GetILID());
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(Body("f("), s, error)) << error;
  // Find the loop's test: mul T, test, (1 - F), then ifc (gt) T.
  size_t at = 0;
  while (at < s.size() && s[at].opcode != IL_OP_LOOP) ++at;
  // The search stops at the end of the list if there is no loop, and this check then fails before
  // anything past the end is read.
  ASSERT_LT(at + 3, s.size()) << vxtest::ILText(Body("f("));
  const ILStatementView& mul = s[at + 1];
  EXPECT_EQ(mul.opcode, static_cast<uint32_t>(IL_OP_MUL));
  ASSERT_EQ(mul.srcs.size(), 2u);
  EXPECT_EQ(mul.srcs[1].number, flag->GetILID());
  // The inverted source reads as 1 - F. With F = 0 the product is b, so the loop runs as written;
  // with F = 1 it is 0, the gt test fails and the loop takes its break.
  EXPECT_TRUE(mul.srcs[1].invert);
  EXPECT_EQ(s[at + 2].opcode | s[at + 2].control << 16, kIfcGt);
  EXPECT_EQ(s[at + 2].srcs[0].number, mul.dst.number);
  // The return in the body: ifc (le) F, the move into argument register 0,
  // F = 1.0, endif.
  const size_t r = at + 3;
  ASSERT_LT(r + 3, s.size());
  // F <= 0 holds only while no return has run, so a later pass can't overwrite the value already
  // returned.
  EXPECT_EQ(s[r].opcode | s[r].control << 16, kIfcLe);
  EXPECT_EQ(s[r].srcs[0].number, flag->GetILID());
  EXPECT_EQ(s[r + 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[r + 1].dst.number, 0u);
  const std::vector<uint32_t> body = Body("f(");
  // The at fields are word offsets into the body. The slice runs from the flag's mov through the
  // endif, whose single word is the reason for the + 1.
  EXPECT_TRUE(MatchIL(std::vector<uint32_t>(body.begin() + static_cast<long>(s[r + 2].at),
                                            body.begin() + static_cast<long>(s[r + 3].at) + 1),
                      {ExpectIL(IL_OP_MOV).Dst(F, "x___").Src(Named(kHalfTemp, "one"), "1111"), ExpectIL(IL_OP_ENDIF)}))
      << vxtest::ILText(body);
  EXPECT_EQ(Read("f("), 0);
}

TEST_F(TranslatorStatementFlow, ContinueRunsTheIncrementOrTheTestFirst) {
  ASSERT_EQ(Build("precision mediump float; uniform bool b; uniform vec4 p;"
                  "void main(){ for (int i = 0; i < 4; i += 1) { if (b) continue; gl_FragColor = p; } }"),
            1)
      << log;
  std::vector<uint32_t> ops = Instructions();
  // Inside the if: the increment (an add), then continue, then endif.
  auto c = std::find(ops.begin(), ops.end(), static_cast<uint32_t>(IL_OP_CONTINUE));
  ASSERT_NE(c, ops.end()) << vxtest::ILText(Body());
  EXPECT_EQ(*(c - 1) & 0xFFFFu, static_cast<uint32_t>(IL_OP_ADD)) << vxtest::ILText(Body());
  EXPECT_EQ(*(c + 1), static_cast<uint32_t>(IL_OP_ENDIF));

  ASSERT_EQ(Build("precision mediump float; uniform bool a, b; uniform vec4 p;"
                  "void main(){ do { if (a) continue; gl_FragColor = p; } while (b); }"),
            1)
      << log;
  // Replacing ops invalidates the iterator c, so it is looked up again before use.
  ops = Instructions();
  c = std::find(ops.begin(), ops.end(), static_cast<uint32_t>(IL_OP_CONTINUE));
  ASSERT_NE(c, ops.end());
  // The checks below reach back four instructions from the continue.
  ASSERT_GE(c - ops.begin(), 4);
  // ifc (ne) a, then the loop's test: ifc (eq) b, break, endif, continue.
  EXPECT_EQ(std::vector<uint32_t>(c - 3, c + 1),
            (std::vector<uint32_t>{kIfcEq, IL_OP_BREAK, IL_OP_ENDIF, IL_OP_CONTINUE}))
      << vxtest::ILText(Body());
  // Directly before the copied test stands the ifc of the source's if (a), so the copy runs only
  // on the continue path.
  EXPECT_EQ(*(c - 4), kIfcNe);
}

// The integer compare's all-ones truth reaches the return register as 1: an
// `inegate` comes before the final move into register 0.
TEST_F(TranslatorStatementFlow, BoolFunctionReturningAnIntegerComparisonNegatesIt) {
  ASSERT_EQ(Build("#version 300 es\nprecision mediump float; uniform int i; out vec4 o;"
                  "bool f(){ return i < 3; } void main(){ o = vec4(f()); }",
                  EShLangFragment, true, 300),
            1)
      << log;
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(Body("f("), s, error)) << error;
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s.back().dst.number, 0u) << vxtest::ILText(Body("f("));
  // Negation turns 0xFFFFFFFF, which is -1, into 1 and leaves 0 as it is, so both truth values
  // come out as 0 or 1.
  EXPECT_EQ(s[s.size() - 2].opcode, static_cast<uint32_t>(IL_OP_I_NEGATE)) << vxtest::ILText(Body("f("));
  // The final move must read what the inegate wrote, not the raw comparison.
  EXPECT_EQ(s.back().srcs[0].number, s[s.size() - 2].dst.number);
}

// Run through the reference evaluator: the loop adds 1.0 four times, then its
// test fails and `break` leaves it.
TEST_F(TranslatorStatementFlow, LoopSummingOneFourTimesGivesFour) {
  // With highp the sum is kept apart from the output's precision, so the last statement is a
  // conversion that can be cut off before the code is run.
  ASSERT_EQ(Build("precision highp float; void main(){ float s = 0.0;"
                  " for (int i = 0; i < 4; i += 1) { s += 1.0; } gl_FragColor = vec4(s); }"),
            1)
      << log;
  const KyvFunction* f = Function("main(");
  ASSERT_NE(f, nullptr);
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(Body(), s, error)) << error;
  ASSERT_FALSE(s.empty());
  const ILStatementView& store = s.back();
  ASSERT_TRUE(store.hasDst);
  // Everything before the output's conversion.
  std::vector<uint32_t> code(f->code.begin(), f->code.begin() + 2 + static_cast<long>(store.at));
  vxtest::ILEvaluator eval;
  ASSERT_TRUE(eval.Run(f->literalCode, code, error)) << error << "\n" << vxtest::ILText(Body());
  // The output takes a precision conversion; its source holds the value.
  ASSERT_EQ(store.srcs.size(), 1u);
  // Components 0 and 3 stand for the whole vec4(s). Exact comparison is fine, as 1.0 added four
  // times is exact in a float.
  EXPECT_EQ(eval.Get(store.srcs[0].type, store.srcs[0].number, 0), 4.0f) << vxtest::ILText(Body());
  EXPECT_EQ(eval.Get(store.srcs[0].type, store.srcs[0].number, 3), 4.0f);
}

// The evaluator's loops: break inside an if, continue skipping the rest of
// an iteration, and the bound of the control constant.
TEST(TranslatorStatementEvaluator, CountedLoopsBreakAndContinue) {
  using vxtest::ILEvaluator;
  // An operand token holds the register number in its low 16 bits and the type from bit 16. Bit 23
  // is set on operands that are followed by a modifier word, which is why c stands alone after
  // loop.
  const uint32_t c = 0 | IL_REGTYPE_CONST_INT << 16;
  const uint32_t one = 1 | IL_REGTYPE_CONST_FLOAT << 16 | 1u << 23;
  const uint32_t three = 2 | IL_REGTYPE_CONST_FLOAT << 16 | 1u << 23;
  const uint32_t acc = 0 | IL_REGTYPE_TEMP << 16 | 1u << 23;
  // In the programs below x follows each source operand and all follows each destination.
  const uint32_t x = 0x3210, all = 0x55;
  // Defines the loop constant in integer register 0, with bound as its first value, then 1.0
  // (0x3F800000) and 3.0 (0x40400000) in all components of float registers 1 and 2.
  auto defs = [&](uint32_t bound) {
    return std::vector<uint32_t>{IL_OP_DEF, c, bound, 0, 1, 0, IL_OP_DEF, 1 | IL_REGTYPE_CONST_FLOAT << 16,
                                 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
                                 IL_OP_DEF, 2 | IL_REGTYPE_CONST_FLOAT << 16,
                                 0x40400000, 0x40400000, 0x40400000, 0x40400000};
  };
  // loop: acc += 1; if (acc >= 3) break; endloop -> 3
  const std::vector<uint32_t> withBreak = {IL_OP_LOOP, c, IL_OP_ADD, acc, all, acc, x, one, x,
                                           IL_OP_IFC | IL_RELOP_GE << 16, acc, x, three, x, IL_OP_BREAK,
                                           IL_OP_ENDIF, IL_OP_ENDLOOP};
  // loop: acc += 1; if (acc >= 3) continue; acc += 1; bounded at three
  // iterations: 1, 2 | 3, continue | 4, continue -> 4
  const std::vector<uint32_t> withContinue = {IL_OP_LOOP, c, IL_OP_ADD, acc, all, acc, x, one, x,
                                              IL_OP_IFC | IL_RELOP_GE << 16, acc, x, three, x, IL_OP_CONTINUE,
                                              IL_OP_ENDIF, IL_OP_ADD, acc, all, acc, x, one, x, IL_OP_ENDLOOP};
  struct Case {
    const char* name;
    std::vector<uint32_t> code;
    // The break case gets 65535 so that only the break can end it at 3. The continue case has no
    // break, so the bound of 3 must stop it; if continue skipped nothing, two adds in three passes
    // would give 6 instead of 4.
    uint32_t bound;
    float expected;
  } cases[] = {{"break", withBreak, 65535, 3.0f}, {"continue", withContinue, 3, 4.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Neither program sets acc first and the expected sums count from zero, so each case gets a
    // new evaluator.
    ILEvaluator e;
    std::string error;
    ASSERT_TRUE(e.Run(defs(k.bound), k.code, error)) << error;
    EXPECT_EQ(e.Get(IL_REGTYPE_TEMP, 0, 0), k.expected);
  }
}

}  // namespace
