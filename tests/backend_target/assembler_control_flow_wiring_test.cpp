// A pixel IL stream with an if/else and a loop holding a conditional break,
// compiled through SCCompileShader with every pass the real one: the record
// passes the record checker and its listing shows the loop words, the
// predicated words of both sides and the closing EXEC_END that is kept.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/machine_code_check.h"
#include "tests/support/print_capture.h"

namespace {

constexpr uint32_t OpTok(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t n) { return (type << 16) | n; }

int g_marked = 0;

// The if outside the loop holds no nested flow: its predicate can live in
// the predicate flag alone, so its else side runs on the inverted flag.
void MarkTopLevelIfs(CFG* cfg, Compiler* c) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (!b->IsIfHeader() || b->IsStatic() || b->loopDepth != 0) continue;
    static_cast<IfHeader*>(b)->noPredicateStackReg = 1;
    ++g_marked;
  }
  DefaultCompilePasses().assignPhysInternalKonstRegisters(cfg, c);
}

std::vector<std::string> Lines(const std::string& text, const std::string& with) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(with) != std::string::npos) out.push_back(line);
  }
  return out;
}

// One compile of an IL stream (version word and END added) through
// SCCompileShader, with the pass table when one is given: the result, the
// record checker's problems and the record's listing.
struct Compiled {
  uint32_t result = ~0u;
  std::vector<std::string> problems;
  std::string text;
};

Compiled CompileStream(uint32_t shaderType, const std::vector<uint32_t>& body,
                       const CompilePasses* passes = nullptr, int option = -1) {
  Compiled out;
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return out;
  if (passes != nullptr) SetCompilePasses(passes);
  std::vector<uint32_t> il = {1, shaderType << 16 | 0x200};
  il.insert(il.end(), body.begin(), body.end());
  il.push_back(OpTok(IL_OP_END));
  _SC_SRCSHADER src = {};
  src.ilStream = il.data();
  src.ilSize = static_cast<uint32_t>(il.size());
  if (option >= 0) SCSetSCOption(src.u32SCOptions, static_cast<uint32_t>(option), true);
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  _SC_HWSHADER* record = shaderType == IL_SHADER_PIXEL ? &ps->common : &vs->common;
  out.result = SCCompileShader(handle, &src, record);
  if (passes != nullptr) SetCompilePasses(nullptr);
  out.problems = vxtest::CheckHwRecord(record);
  vxtest::PrintCapture print;
  SCDumpHwShader(&print, record, record->code, nullptr, &vxtest::PrintCapture::Print);
  out.text = print.text;
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
  return out;
}

void ExpectCompiled(const Compiled& run) {
  EXPECT_EQ(run.result, 0u);
  for (const std::string& problem : run.problems) ADD_FAILURE() << problem;
}

TEST(AsmFlowWiring, PixelIfElseAndLoopWithBreakAreAssembled) {
  CompilePasses passes = DefaultCompilePasses();
  passes.assignPhysInternalKonstRegisters = &MarkTopLevelIfs;
  g_marked = 0;

  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      // if (v0 > c0) r1 = v0 * c1 else r1 = c0 + c1
      OpTok(IL_OP_IFC, 3), v0, c0,
      OpTok(IL_OP_MUL), r1, v0, c1,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_ADD), r1, c0, c1,
      OpTok(IL_OP_ENDIF),
      // loop i0 { r1 = r1 * c1; breakc (r1 < c0) }
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0),
      OpTok(IL_OP_MUL), r1, r1, c1,
      OpTok(IL_OP_BREAKC, 5), r1, c0,
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_ADD), r0, r1, v0,
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r0,
  };
  const Compiled run = CompileStream(IL_SHADER_PIXEL, il, &passes);
  ExpectCompiled(run);
  EXPECT_GE(g_marked, 1);
  const std::string& text = run.text;
  const std::vector<std::string> loops = Lines(text, " loop jump_address");
  const std::vector<std::string> ends = Lines(text, " loop_end start_address");
  ASSERT_EQ(loops.size(), 1u) << text;
  ASSERT_EQ(ends.size(), 1u) << text;
  const std::string id = loops[0].substr(loops[0].find("loop_id = "), 12);
  EXPECT_NE(ends[0].find(id), std::string::npos) << text;
  EXPECT_NE(text.find("?(p) "), std::string::npos) << text;
  EXPECT_NE(text.find("?(!p) "), std::string::npos) << text;
  // The program's last word is the empty EXEC_END after the loop.
  const std::vector<std::string> execEnds = Lines(text, "EXEC_END");
  ASSERT_FALSE(execEnds.empty()) << text;
  EXPECT_NE(execEnds.back().find("CNT(0x0)"), std::string::npos) << text;
}

// A static if on a boolean constant: a conditional JUMP on the constant
// skips the then side, an unconditional one the else side.
TEST(AsmFlowWiring, PixelStaticIfElseOnABooleanConstant) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_IFNZ), Reg(IL_REGTYPE_CONST_BOOL, 3),
      OpTok(IL_OP_MUL), r0, v0, c0,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_ADD), r0, v0, c0,
      OpTok(IL_OP_ENDIF),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r0,
  };
  const Compiled run = CompileStream(IL_SHADER_PIXEL, il);
  ExpectCompiled(run);
  const std::string& text = run.text;
  // 00 ALLOC, 01 the conditional JUMP, 02 the then side, 03 the
  // unconditional JUMP, 04 the else side, 05 the footer: != tests COND 0.
  EXPECT_NE(text.find("01 JUMP ADDR(0x4(4)) FW_ONLY BOOL(0x3) COND(0x0) \n"), std::string::npos) << text;
  EXPECT_NE(text.find("03 JUMP ADDR(0x5(5)) FORCE_JMP FW_ONLY BOOL(0x0) COND(0x0) \n"), std::string::npos) << text;
  EXPECT_NE(text.find("05 EXEC_END ADDR(0x5) CNT(0x0)"), std::string::npos) << text;
}

// Nested flow: an if inside a loop holding another loop with a conditional
// break. The inner if pushes the predicate, the inner loop saves and
// restores it; both loops close with their own loop_end.
TEST(AsmFlowWiring, PixelNestedLoopsInsideAnIf) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_MOV), r1, v0,
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0),
      OpTok(IL_OP_MUL), r1, r1, c1,
      OpTok(IL_OP_BREAKC, 5), r1, c0,
      OpTok(IL_OP_IFC, 3), r1, c1,
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 1),
      OpTok(IL_OP_ADD), r1, r1, c0,
      OpTok(IL_OP_BREAKC, 3), r1, c1,
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_ENDIF),
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r1,
  };
  const Compiled run = CompileStream(IL_SHADER_PIXEL, il);
  ExpectCompiled(run);
  const std::string& text = run.text;
  // The if inside the loop pushes and its footer pops; two conditional
  // breaks reset the predicate, the inner loop's header turns the pixels
  // that are off at its entry to broken ones, and the block after the inner
  // loop restores the saved predicate.
  EXPECT_EQ(Lines(text, "PRED_SETE_PUSHv").size(), 1u) << text;
  EXPECT_EQ(Lines(text, "PRED_SET_POPs").size(), 1u) << text;
  EXPECT_EQ(Lines(text, "PRED_SET_RESTOREs").size(), 4u) << text;
  const std::vector<std::string> loops = Lines(text, " loop jump_address");
  ASSERT_EQ(loops.size(), 2u) << text;
  EXPECT_NE(loops[0].find("loop_id = 0 "), std::string::npos) << text;
  EXPECT_NE(loops[1].find("loop_id = 1 "), std::string::npos) << text;
  // Both loop_ends break on the predicate (it is pushed at both loops).
  EXPECT_EQ(Lines(text, "pred_break = 0x1").size(), 2u) << text;
}

// A vertex shader whose position comes out of a loop with a conditional
// break.
TEST(AsmFlowWiring, VertexLoopWithBreak) {
  const uint32_t v0 = Reg(IL_REGTYPE_VERTEX, 0);
  const uint32_t r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLV, 0), v0,
      OpTok(IL_OP_DCLVOUT, 0), Reg(IL_REGTYPE_VOUTPUT, 0),
      OpTok(IL_OP_MOV), r1, v0,
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0),
      OpTok(IL_OP_MUL), r1, r1, c1,
      OpTok(IL_OP_BREAKC, 5), r1, c0,
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_VOUTPUT, 0), r1,
  };
  const Compiled run = CompileStream(IL_SHADER_VERTEX, il);
  ExpectCompiled(run);
  const std::string& text = run.text;
  // The position export follows the loop's end, outside predication.
  const size_t end = text.find(" loop_end ");
  const size_t position = text.find("export62");
  ASSERT_NE(end, std::string::npos) << text;
  ASSERT_NE(position, std::string::npos) << text;
  EXPECT_LT(end, position) << text;
  EXPECT_EQ(text.find("?(p) MAXv export62"), std::string::npos) << text;
}

// A loop with a conditional continue and a conditional break: the loop
// footer lets continued pixels in again (compare with 10000.0, then reset)
// before loop_end.
TEST(AsmFlowWiring, PixelLoopWithContinueAndBreak) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_MOV), r1, v0,
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0),
      OpTok(IL_OP_MUL), r1, r1, c1,
      OpTok(IL_OP_CONTINUEC, 3), r1, c1,
      OpTok(IL_OP_ADD), r1, r1, c0,
      OpTok(IL_OP_BREAKC, 5), r1, c0,
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r1,
  };
  const Compiled run = CompileStream(IL_SHADER_PIXEL, il);
  ExpectCompiled(run);
  const std::string& text = run.text;
  // The footer's compare is not predicated and reads the literal that the
  // continue multiplies by (10000.0); it comes before loop_end.
  const std::vector<std::string> compares = Lines(text, "SETGTv R");
  ASSERT_EQ(compares.size(), 1u) << text;
  EXPECT_EQ(compares[0].find("?(p)"), std::string::npos) << text;
  const size_t k = compares[0].find("k[");
  ASSERT_NE(k, std::string::npos) << text;
  const std::string literal = compares[0].substr(k, compares[0].find(']', k) - k + 1);
  size_t multiplies = 0;
  for (const std::string& line : Lines(text, "?(p) MULv")) multiplies += line.find(literal) != std::string::npos;
  EXPECT_EQ(multiplies, 1u) << text;
  EXPECT_LT(text.find("SETGTv R"), text.find(" loop_end ")) << text;
}

// With inlining off (SC option 42), a function called twice stays a
// subroutine: both CCALLs target its first CF word, which follows the main
// program's EXEC_END, and it ends with ret.
TEST(AsmFlowWiring, PixelSubroutineCalledTwice) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0);
  const std::vector<uint32_t> il = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_MOV), r0, v0,
      OpTok(IL_OP_CALL), 5,
      OpTok(IL_OP_CALL), 5,
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r0,
      OpTok(IL_OP_ENDMAIN),
      OpTok(IL_OP_FUNC), 5,
      OpTok(IL_OP_MUL), r0, r0, c0,
      OpTok(IL_OP_RET),
  };
  const Compiled run = CompileStream(IL_SHADER_PIXEL, il, nullptr, 42);
  ExpectCompiled(run);
  const std::string& text = run.text;
  // 00 ALLOC, 01 the call's predicate set, 02 and 03 the calls, 04 the main
  // program's end, 05 the subroutine's clause, 06 ret.
  EXPECT_NE(text.find("02 CCALL (target = 5)"), std::string::npos) << text;
  EXPECT_NE(text.find("03 CCALL (target = 5)"), std::string::npos) << text;
  EXPECT_NE(text.find("04 EXEC_END "), std::string::npos) << text;
  EXPECT_NE(text.find("05 EXEC "), std::string::npos) << text;
  EXPECT_NE(text.find("06 ret "), std::string::npos) << text;
}

}  // namespace
