// The printer's entry, walk, line delivery, markers and the reads at the end of
// the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_print_fixture.h"

using namespace ilprint;

namespace {

TEST(ILPrintEntry, MissingInputMakesNoCall) {
  const uint32_t tokens[] = {kLangGl, kVs20, kEnd};
  Capture c;
  ILDisassembleShader(&c, tokens, 0, kTable);
  ILDisassembleShader(&c, nullptr, 3, kTable);
  ILDisassembleShader(&c, tokens, 3, nullptr);
  const ILPrintCallback nullEntry[1] = {nullptr};
  ILDisassembleShader(&c, tokens, 3, nullEntry);
  EXPECT_TRUE(c.lines.empty());
}

TEST(ILPrintEntry, EveryLineGoesOutAsPercentSWithEmptyPrefix) {
  // A comment holding "%d" (text "x%d" padded with a blank).
  const std::vector<uint32_t> t = Program({Op(15), 1, 0x6425'7820u});
  ExactTokens e(t);
  Capture c;
  ILDisassembleShader(&c, e.p.get(), e.n, kTable);
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0], "il_vs_2_0_gl\n");
  EXPECT_EQ(c.lines[1], ";==== x%d\n");
  EXPECT_EQ(c.lines[2], "end\n");
  for (size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(c.formats[i], "%s");
    EXPECT_EQ(c.prefixes[i], "");
  }
}

TEST(ILPrintWalk, VersionLine) {
  struct Case {
    uint32_t lang, version;
    const char* line;
  } cases[] = {
      {1, 0x10200, "il_ps_2_0_gl"},
      {0, 0x10200, "il_ps_2_0"},
      {0x101, 0x0301, "il_vs_3_1_gl"},  // only the low byte of the language counts
      {1, 0x20400, "il_gs_4_0_gl"},
      {1, 0x30500, "il_cs_5_0_gl"},
      {1, 0x40500, "il_hs_5_0_gl"},
      {1, 0x50500, "il_ds_5_0_gl"},
  };
  for (const Case& k : cases) {
    Result r = Print({k.lang, k.version, kEnd});
    ASSERT_EQ(r.lines.size(), 2u) << k.line;
    EXPECT_EQ(r.lines[0], k.line);
    EXPECT_EQ(r.errors, 0u);
  }
  // A shader type without a name is marked.
  Result r = Print({1, 0x60100, kEnd});
  EXPECT_EQ(r.lines[0], "il_!!!invalid!!!_1_0_gl");
  EXPECT_EQ(r.errors, 1u);
}

TEST(ILPrintWalk, MacroBlocksPrintBeforeTheVersionLine) {
  const std::vector<uint32_t> t = {
      Op(342, 1), (1u << 16) | 1u, Op(71), R(0), R(1), Op(343),
      Op(342, 2), 0, Op(343),
      kLangGl, kPs20, Op(344, 1), (1u << 16) | 1u, R(2), R(3), kEnd};
  Result r = Print(t);
  const std::vector<std::string> want = {
      "defmacro(1)_out(1)_in(1)", "mov r0, r1", "endmacro", "defmacro(2)_out(0)_in(0)",
      "endmacro", "il_ps_2_0_gl", "mcall(1)( r2),(r3)", "end"};
  EXPECT_EQ(r.lines, want);
}

TEST(ILPrintWalk, NothingAfterEndAndStopAtLastToken) {
  Result r = Print({kLangGl, kVs20, Op(71), R(0), R(1), kEnd, Op(71), R(2), R(3), kEnd});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"il_vs_2_0_gl", "mov r0, r1", "end"}));
  // Without `end` the walk stops at the end of the stream.
  r = Print({kLangGl, kVs20, Op(71), R(0), R(1)});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"il_vs_2_0_gl", "mov r0, r1"}));
}

TEST(ILPrintWalk, UnknownOpcodeMarkerGoesOutWithTheNextLine) {
  Result r = Print(Program({Op(54), Op(71), R(0), R(1)}));
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], "missed: 54\n!!!unknownOpcode!!!mov r0, r1");
  EXPECT_EQ(r.errors, 1u);
  // Opcode 0 and opcodes above 349 carry no "missed" text; one token each.
  r = Print(Program({Op(0), Op(350), Op(0xFFFF, 3)}));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], "!!!unknownOpcode!!!!!!unknownOpcode!!!!!!unknownOpcode!!!end");
  EXPECT_EQ(r.errors, 3u);
}

TEST(ILPrintWalk, IndentationFollowsBlocks) {
  const std::vector<uint32_t> body = {
      Op(62), R(0),                          // loop
      Op(52, 1), R(1), R(2),                 // ifc eq
      Op(71), R(3), R(4),                    // mov
      Op(39),                                // else
      Op(71), R(3), R(5),                    // mov
      Op(41),                                // endif
      Op(42),                                // endloop
      Op(41),                                // endif without an open if
      Op(71), R(6), R(7)};
  Result r = Print(Program(body));
  const std::vector<std::string> want = {
      "il_vs_2_0_gl",  "loop r0",     "   ifc_relop(eq) r1, r2", "      mov r3, r4",
      "   else",       "      mov r3, r5", "   endif", "endloop", "endif", "mov r6, r7", "end"};
  EXPECT_EQ(r.lines, want);
}

TEST(ILPrintWalk, IndentationWrapsAtThirtyLevels) {
  std::vector<uint32_t> body;
  for (int i = 0; i < 31; ++i) body.insert(body.end(), {Op(53), R(0)});  // ifnz
  body.insert(body.end(), {Op(75)});                                   // nop at level 31
  Result r = Print(Program(body));
  ASSERT_EQ(r.lines.size(), 34u);
  EXPECT_EQ(r.lines[30], std::string(87, ' ') + "ifnz r0");  // level 29
  EXPECT_EQ(r.lines[31], "ifnz r0");                        // level 30: no blanks
  EXPECT_EQ(r.lines[32], "   nop");                         // level 31: one step
}

TEST(ILPrintWalk, InstructionsOnlyForm) {
  ExactTokens t({Op(71), Reg(17, 0), R(1), kEnd, Op(71), R(0), R(1)});
  Capture c;
  ILDisassembler d;
  d.SetOutput(kTable, &c);
  d.DisassembleVSInst(t.p.get(), t.n);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"mov oT0, r1\n", "end\n"}));
}

TEST(ILPrintLine, LongLineIsCutAndLosesItsNewline) {
  std::vector<uint32_t> body = {Op(15), 150};
  for (int i = 0; i < 150; ++i) body.push_back(0x61616161u);  // "aaaa"
  Result r = Print(Program(body));
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_FALSE(r.allEndInNewline);
  EXPECT_EQ(r.lines[1], ";====" + std::string(506, 'a'));
}

// Statements that run past the end of the stream: the line goes out as far as it
// got, no token past the end is read (the buffers are exactly sized), and the
// walk stops.
TEST(ILPrintTruncation, StatementsRunningPastTheEnd) {
  struct Case {
    const char* what;
    std::vector<uint32_t> body;
    std::vector<std::string> lines;  // after the version line
  } cases[] = {
      {"destination modifier missing", {Op(71), R(0, kMod)}, {"mov"}},
      {"second source missing", {Op(3), R(0), R(1)}, {"add r0, r1, "}},
      {"address word missing", {Op(71), R(0), Reg(1, 0, kRel1)}, {"mov r0, "}},
      {"immediate missing", {Op(71), R(0), Reg(30, 1, kImm)}, {"mov r0, x1"}},
      {"nested operand missing", {Op(71), R(0), Reg(30, 1, kRel2)}, {"mov r0, x1["}},
      {"second index missing", {Op(71), R(0), Reg(31, 2, kTwoDim)}, {"mov r0, cb[2]"}},
      {"comment without NUL", {Op(15), 3, 0x64636261u}, {";====abcd"}},
      {"comment count missing", {Op(15)}, {}},
      {"immediate buffer count", {Op(118, 0x8000), 0xFFFFFFFFu, 1, 2},
       {"dcl_immed_cbcount = -1 ", "    0x1 ", "    0x2 "}},
      {"thread counts", {Op(212, 0x3FFF), 5}, {"dcl_num_thread_per_group 5,"}},
      {"function table", {Op(311), 0xFFFFFFFFu, 4}, {"dcl_function_table_id(0) = { 4, "}},
      {"interface pointer", {Op(312), 1, 2, 0xFFFFFFFFu}, {"dcl_interface_ptr_id(0)_dynamic(0)[1][2] = { "}},
      {"macro call outputs", {Op(344), 0x3FFF0000u, R(0)}, {"mcall(0)( r0,"}},
      {"macro call inputs", {Op(344), 0x0000FFFFu, R(0)}, {"mcall(0)(),(r0,"}},
      {"def values", {Op(28), Reg(1, 0), 0x3F800000u}, {"def c0, 1.000000(0x3f800000), "}},
      {"literal values", {Op(121), Reg(32, 0), 0, 0}, {"; l0"}},
      {"version token", {}, {}},
  };
  for (const Case& k : cases) {
    std::vector<uint32_t> t = {kLangGl, kVs20};
    t.insert(t.end(), k.body.begin(), k.body.end());
    std::vector<std::string> want = {"il_vs_2_0_gl"};
    want.insert(want.end(), k.lines.begin(), k.lines.end());
    if (k.body.empty()) {
      t.pop_back();  // the version token itself is missing
      want.clear();
    }
    Result r = Print(t);
    EXPECT_EQ(r.lines, want) << k.what;
  }
}

TEST(ILPrintTruncation, DeepRegisterRelativeNestingIsMarked) {
  // Each source is register-relative on the next: writers never nest, and a
  // crafted stream must not recurse once per token.
  std::vector<uint32_t> body = {Op(71), R(0)};
  for (int i = 0; i < 100000; ++i) body.push_back(Reg(30, 0, kRel2));
  Result r = Print(Program(body));
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].substr(0, 37), "mov r0, x0[x0[x0[x0[!!!invalid!!!]]]]");
  // One nesting marker, then every leftover token is an unknown opcode 0.
  EXPECT_EQ(r.errors, 1u + (100000u - 4u));
}

}  // namespace
